// LoadMessage: the text of a message by string id, in the user's language (Chinese or English),
// translated by the message catalog when one is installed. LoadMessageW gives UTF-16 for the
// module's windows; LoadMessage the same text in the ANSI code page (natively UTF-8). Empty for
// ids without a text. Each form has 8 rotating 256-character buffers: a text stays valid until
// eight more calls of the same form.
#ifndef KEX_TEXTS_LOAD_MESSAGE_H
#define KEX_TEXTS_LOAD_MESSAGE_H

#include <cstddef>

#include "texts/message_ids.h"

constexpr size_t kMessageBufferSize = 256;
constexpr int kMessageBufferCount = 8;

const char* LoadMessage(int id);
const wchar_t* LoadMessageW(int id);

// The two languages the program carries its texts in.
enum class TextLanguage { Chinese, English };

// The language LoadMessage uses. Until SetTextLanguage is called it is UserTextLanguage().
TextLanguage CurrentTextLanguage();
void SetTextLanguage(TextLanguage language);
// The user's language as the system reports it: on Win32 the user interface language (Chinese
// for every Chinese variant), natively the locale of the environment (LanguageFromLocale).
TextLanguage UserTextLanguage();
// The language named by the locale variables in their order of precedence: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty decides, Chinese for "zh..." and
// English for anything else ("C" included); `otherwise` when none is set. Null means unset.
TextLanguage LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang,
                                TextLanguage otherwise);
// LanguageFromLocale over the process environment.
TextLanguage LanguageFromEnvironment(TextLanguage otherwise);

// The message catalog's hook: writes the translation of `text` (the default text of a message)
// into `out` of `size` characters and returns true, or returns false when it has none.
using MessageTranslator = bool (*)(const wchar_t* text, wchar_t* out, size_t size);
// Installs `translator` (null: none); returns the previous one.
MessageTranslator SetMessageTranslator(MessageTranslator translator);

// The built-in text of `id` in `language`, UTF-8, or null when the table has no entry for it (an
// id listed without a text gives ""). Used natively by LoadMessage and by the tests.
const char* FindMessageText(int id, TextLanguage language = TextLanguage::Chinese);

#endif
