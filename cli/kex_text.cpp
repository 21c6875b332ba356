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

// The enum in kex_text.h expands the same list, so the entry at index i belongs to the id with
// value i.
const KexTextEntry kTexts[] = {
#define KEX_TEXT(name, english, chinese) {english, chinese},
#include "cli/kex_text_table.inc"
#undef KEX_TEXT
};

// A text converted to the ANSI code page, once per id and language.
std::string converted[2][kKexTextCount];
// Kept apart from the strings because a failed conversion is stored as an empty text, which must
// also count as done.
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
    // UTF-16 never needs more units than UTF-8 needs bytes, so length + 1 always leaves room for
    // the terminator.
    std::vector<wchar_t> wide(length + 1);
    Utf8ToWide(text, wide.data(), wide.size());
    std::vector<char> ansi(3 * length + 1);
    if (!WideToAnsi(wide.data(), ansi.data(), ansi.size())) ansi[0] = 0;
    converted[which][id] = ansi.data();
    convertedYet[which][id] = true;
  }
  return converted[which][id].c_str();
}

int TextColumns(const char* text) {
  std::vector<wchar_t> wide(std::char_traits<char>::length(text) + 1);
  // Text that cannot be converted counts as one column per byte.
  if (!AnsiToWide(text, wide.data(), wide.size())) return int(wide.size() - 1);
  int columns = 0;
  for (const wchar_t* p = wide.data(); *p != 0; ++p) {
    const unsigned c = unsigned(*p);
    // U+4E2D falls in 0x2E80 to 0xA4CF and takes two columns, while U+303F in the same range is
    // excepted and takes one.
    const bool wideChar = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
    columns += wideChar ? 2 : 1;
  }
  return columns;
}
