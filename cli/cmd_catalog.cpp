// `kex catalog`: makes a message catalog from a translation source. Each source line is
// KIND<TAB>CONTEXT<TAB>DEFAULT<TAB>TRANSLATION (UTF-8; "#" starts a remark); the key of an entry
// is computed from the kind, the context and the default text (a built-in Chinese text) in code
// page 936, the translation is written in the catalog's code page, which its "CP" entry names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/kex_text.h"
#include "cli/terminal_front_end.h"
#include "platform/charset.h"
#include "texts/message_catalog.h"

namespace {

// "\n", "\t" and "\\" in a default text.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char next = text[i + 1];
      if (next == 'n' || next == 't' || next == '\\') {
        out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool ToCodePage(const std::string& utf8, int codePage, std::string& out) {
  if (codePage == 65001) {  // UTF-8 stays as it is, once it is known to be well formed
    wchar_t check[kNameSize];
    out = utf8;
    return utf8.size() < kNameSize && CodePageToWide(65001, utf8.c_str(), check, kNameSize);
  }
#ifdef _WIN32
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), int(utf8.size()), nullptr, 0);
  if (utf8.empty()) {
    out.clear();
    return true;
  }
  if (units <= 0) return false;
  std::wstring wide(size_t(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), &wide[0], units);
  BOOL lossy = FALSE;
  int bytes = WideCharToMultiByte(UINT(codePage), 0, wide.c_str(), units, nullptr, 0, nullptr, &lossy);
  out.assign(size_t(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(UINT(codePage), 0, wide.c_str(), units, &out[0], bytes, nullptr, &lossy);
  return bytes > 0 && !lossy;
#else
  std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open(name.c_str(), "UTF-8");
  if (cd == iconv_t(-1)) return false;
  out.assign(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* to = &out[0];
  size_t toLeft = out.size();
  bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != size_t(-1);
  iconv_close(cd);
  out.resize(out.size() - toLeft);
  return ok;
#endif
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

int RunCatalog(int argc, char** argv) {
  static const SwitchRule switches[] = {{"-cp", SwitchValue::kRequired}, {nullptr, SwitchValue::kNone}};
  CommandLine args;
  int done = FinishParse(args.Parse("catalog", switches, argc, argv), KexText(kTxCatalogUsage));
  if (done >= 0) return done;
  int codePage = 936;
  for (const FoundSwitch& s : args.switches) codePage = std::atoi(s.value);
  if (codePage <= 0) return UsageError("catalog", "%s", KexText(kTxBadCodePage));
  if (args.operands.size() != 2) return UsageError("catalog", "%s", KexText(kTxSourceAndOut));
  // The names as the console shows them, for the messages.
  char sourceShown[kUtf8NameSize], outShown[kUtf8NameSize];
  const char* source = ConsoleText(args.operands[0], sourceShown);
  const char* outName = ConsoleText(args.operands[1], outShown);
  FILE* in = OpenArgumentFile(args.operands[0], "rb");
  if (!in) {
    std::fprintf(stderr, KexText(kTxCannotRead), "catalog", source);
    return 6;
  }
  std::string catalog = "***messages**\r\n";  // the marker line
  // The code page entry comes first: the module reads every translation in it.
  char key[9];
  FormatCatalogKey(CatalogKey(kCatalogDialog, "CP", "CP"), key);
  catalog += std::string(key) + "=\"" + std::to_string(codePage) + "\"\r\n";
  char buffer[8192];
  int lineNumber = 0, bad = 0;
  while (std::fgets(buffer, sizeof(buffer), in)) {
    ++lineNumber;
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    std::string defaultText, translation;
    if (f.size() != 4 || f[0].size() != 1) {
      std::fprintf(stderr, KexText(kTxCatalogLineFields), source, lineNumber);
      ++bad;
      continue;
    }
    if (!ToCodePage(Unescape(f[2]), int(kCatalogKeyCodePage), defaultText)) {
      std::fprintf(stderr, KexText(kTxCatalogDefaultCodePage), source, lineNumber,
                   kCatalogKeyCodePage);
      ++bad;
      continue;
    }
    if (!ToCodePage(f[3], codePage, translation)) {
      std::fprintf(stderr, KexText(kTxCatalogTranslationCodePage), source, lineNumber,
                   codePage);
      ++bad;
      continue;
    }
    FormatCatalogKey(CatalogKey(f[0][0], f[1].empty() ? nullptr : f[1].c_str(), defaultText.c_str()), key);
    catalog += std::string(key) + "=\"" + translation + "\"\r\n";
  }
  std::fclose(in);
  if (bad) return 1;
  FILE* out = OpenArgumentFile(args.operands[1], "wb");
  if (!out || std::fwrite(catalog.data(), 1, catalog.size(), out) != catalog.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, KexText(kTxCannotWrite), "catalog", outName);
    return 9;
  }
  return 0;
}
