// kex's text table and its lookup: see kex_text.h.
#include "cli/kex_text.h"

#include <cinttypes>
#include <string>
#include <vector>

#include "platform/charset.h"

namespace {

struct KexTextEntry {
  const char* english;
  const char* chinese;
};

const KexTextEntry kTexts[] = {
#define KEX_TEXT(name, english, chinese) {english, chinese},
#include "cli/kex_text_table.inc"
#undef KEX_TEXT
};

// A text converted to the ANSI code page, once per id and language.
std::string converted[2][kKexTextCount];
bool convertedYet[2][kKexTextCount];

}  // namespace

const char* KexTextIn(KexTextId id, TextLanguage language) {
  if (id < 0 || id >= kKexTextCount) return nullptr;
  return language == TextLanguage::Chinese ? kTexts[id].chinese : kTexts[id].english;
}

const char* KexText(KexTextId id) {
  const TextLanguage language = CurrentTextLanguage();
  const char* text = KexTextIn(id, language);
  if (text == nullptr) return "";
  if (AnsiCodePage() == 65001) return text;
  // Elsewhere (kex.exe) the console takes the ANSI code page; a character outside it becomes "?".
  const int which = language == TextLanguage::Chinese ? 1 : 0;
  if (!convertedYet[which][id]) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    std::vector<wchar_t> wide(length + 1);
    Utf8ToWide(text, wide.data(), wide.size());
    std::vector<char> ansi(3 * length + 1);
    if (!WideToAnsi(wide.data(), ansi.data(), ansi.size())) ansi[0] = 0;
    converted[which][id] = ansi.data();
    convertedYet[which][id] = true;
  }
  return converted[which][id].c_str();
}
