// Native message texts: the built-in table (UTF-8); the user's language comes from the locale
// variables, English when none is set.
#include "platform/charset.h"
#include "texts/message_source.h"

void LoadDefaultMessage(int id, TextLanguage language, wchar_t* buffer, size_t size) {
  const char* text = FindMessageText(id, language);
  Utf8ToWide(text != nullptr ? text : "", buffer, size);
}

TextLanguage UserTextLanguage() { return LanguageFromEnvironment(TextLanguage::English); }
