// kex's own texts (usage and messages) in the user's language: the language LoadMessage uses
// (CurrentTextLanguage), so kex's texts and the core's messages always agree.
#ifndef KEX_CLI_KEX_TEXT_H
#define KEX_CLI_KEX_TEXT_H

#include "texts/load_message.h"

// Fixed as int, so that an id from outside the table (a negative one too) is a value the lookup can
// refuse rather than undefined behaviour.
enum KexTextId : int {
#define KEX_TEXT(name, english, chinese) name,
#include "cli/kex_text_table.inc"
#undef KEX_TEXT
  kKexTextCount
};

// The text of `id` in the current language, in the ANSI code page (natively UTF-8); valid for
// the whole run.
const char* KexText(KexTextId id);
// The built-in UTF-8 text of `id` in `language`; null for an id outside the table.
const char* KexTextIn(KexTextId id, TextLanguage language);
// The terminal columns a text in the ANSI code page takes: two for an East Asian wide or full-width
// character (CJK, Hangul, full-width forms), one for any other; so tables line up in both languages.
int TextColumns(const char* text);

#endif
