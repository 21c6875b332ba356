// LoadMessage's rotating buffers, the language choice and the catalog hook; the default text
// comes from the backend (the string tables on Win32, the built-in table natively).
#include "texts/load_message.h"

#include <cstdlib>

#include "platform/charset.h"
#include "texts/message_source.h"

namespace {

char buffers[kMessageBufferCount][kMessageBufferSize];         // LoadMessage's buffers
wchar_t wideBuffers[kMessageBufferCount][kMessageBufferSize];  // LoadMessageW's buffers
int bufferIndex = 0;                                           // last buffer LoadMessage used
int wideBufferIndex = 0;                                       // last buffer LoadMessageW used
MessageTranslator translator = nullptr;                        // the catalog, once loaded
bool languageChosen = false;                                   // SetTextLanguage has run
TextLanguage language = TextLanguage::Chinese;                 // valid once languageChosen

struct MessageEntry {
  int id;
  const char* chinese;
  const char* english;
};

const MessageEntry kMessages[] = {
#define KEX_MESSAGE(id, name, chinese, english) {id, chinese, english},
#define KEX_NO_TEXT(id, name) {id, "", ""},
#include "texts/message_table.inc"
#undef KEX_MESSAGE
#undef KEX_NO_TEXT
};

bool IsSet(const char* value) { return value != nullptr && value[0] != 0; }

}  // namespace

const char* FindMessageText(int id, TextLanguage textLanguage) {
  for (const MessageEntry& entry : kMessages) {
    if (entry.id == id) return textLanguage == TextLanguage::Chinese ? entry.chinese : entry.english;
  }
  return nullptr;
}

TextLanguage CurrentTextLanguage() {
  if (!languageChosen) SetTextLanguage(UserTextLanguage());
  return language;
}

void SetTextLanguage(TextLanguage newLanguage) {
  language = newLanguage;
  languageChosen = true;
}

TextLanguage LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang,
                                TextLanguage otherwise) {
  const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : IsSet(lang) ? lang : nullptr;
  if (locale == nullptr) return otherwise;
  return locale[0] == 'z' && locale[1] == 'h' ? TextLanguage::Chinese : TextLanguage::English;
}

TextLanguage LanguageFromEnvironment(TextLanguage otherwise) {
  return LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"),
                            otherwise);
}

const wchar_t* LoadMessageW(int id) {
  wideBufferIndex = (wideBufferIndex + 1) % kMessageBufferCount;
  wchar_t* buffer = wideBuffers[wideBufferIndex];
  LoadDefaultMessage(id, CurrentTextLanguage(), buffer, kMessageBufferSize);
  if (translator != nullptr) {
    wchar_t translated[kMessageBufferSize];
    if (translator(buffer, translated, kMessageBufferSize)) {
      for (size_t i = 0; i < kMessageBufferSize; ++i) {
        buffer[i] = translated[i];
        if (translated[i] == 0) break;
      }
      buffer[kMessageBufferSize - 1] = 0;
    }
  }
  return buffer;
}

const char* LoadMessage(int id) {
  bufferIndex = (bufferIndex + 1) % kMessageBufferCount;
  char* buffer = buffers[bufferIndex];
  // A character outside the ANSI code page becomes "?". 256 UTF-16 units take at most 768
  // bytes in any ANSI code page (UTF-8 included), so the conversion fits kNameSize; the result
  // is then cut to the buffer without splitting a character.
  char converted[kNameSize];
  if (!WideToAnsi(LoadMessageW(id), converted, sizeof converted)) converted[0] = 0;
  size_t length = 0;
  for (const char* p = converted; *p != 0;) {
    const char* next = NextChar(p);
    while ((static_cast<unsigned char>(*next) & 0xC0) == 0x80 && AnsiCodePage() == 65001) ++next;
    if (size_t(next - converted) > kMessageBufferSize - 1) break;
    length = size_t(next - converted);
    p = next;
  }
  for (size_t i = 0; i < length; ++i) buffer[i] = converted[i];
  buffer[length] = 0;
  return buffer;
}

MessageTranslator SetMessageTranslator(MessageTranslator newTranslator) {
  MessageTranslator previous = translator;
  translator = newTranslator;
  return previous;
}
