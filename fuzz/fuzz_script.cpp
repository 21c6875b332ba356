// Fuzz harness for the installer script: RunScript through every phase in workflow order against
// a host that records nothing and touches nothing, then the line, parameter, text block and
// unescape functions on their own with buffers placed against the end of their allocations.
// Input: one options byte (bit 0 -s given, bit 1 -d given, bit 2 Yes to the TempMode question,
// bit 3 long folder names from the host, bit 4 a remembered destination, bits 5-7 how many
// "KexSFX" names exist), one byte for the line buffer size of the direct calls, then the script
// (up to its first zero byte, at most kMaxScript bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sfx/script.h"

namespace {

// Each "Text" line without "=" reads the rest of the script again as its block, so the joined
// text grows with the square of the number of such lines: keep scripts small.
constexpr size_t kMaxScript = 8192;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_script: %s\n", what);
  std::abort();
}

// A terminated string of fewer than `size` bytes (the terminator included).
void RequireText(const char* text, size_t size, const char* what) {
  Require(text != nullptr && std::memchr(text, 0, size) != nullptr, what);
}

SfxHandle const kStartDialog = reinterpret_cast<SfxHandle>(0x100);
SfxHandle const kLicenseDialog = reinterpret_cast<SfxHandle>(0x200);

class FuzzHost : public ScriptHost {
 public:
  bool longNames = false;     // folders from the host fill their buffers
  bool answerYes = false;     // the TempMode question's answer
  bool remembered = false;    // LoadSavedPath has a destination
  unsigned existing = 0;      // the first `existing` TempMode names drawn are taken
  unsigned tempProbes = 0;    // CreateNewFolder calls of the current TempMode line

  void SetWindowText(SfxHandle window, const char* text) override {
    Require(window == kStartDialog || window == kLicenseDialog, "caption of no dialog");
    RequireText(text, kScriptLineSize, "caption");
  }
  void SetDestination(SfxHandle dialog, const char* text) override {
    RequireText(text, kSfxNameSize, "destination");
    tempProbes = 0;
  }
  void AddDestinationChoice(SfxHandle dialog, const char* text) override {
    RequireText(text, kSfxNameSize, "destination choice");
  }
  bool ExpandEnvironment(const char* text, char* out, int size) override {
    // %A% is short, %B% fills most of a line, anything else stays as written.
    std::string result;
    for (const char* p = text; *p;) {
      if (p[0] == '%' && (p[1] == 'A' || p[1] == 'B') && p[2] == '%') {
        result += p[1] == 'A' ? std::string("C:\\Temp") : std::string(3000, 'b');
        p += 3;
      } else {
        result += *p++;
      }
    }
    if (result.size() >= size_t(size)) return false;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return true;
  }
  void GetProgramFilesDir(char* out, int size) override {
    std::string dir = longNames ? std::string(size_t(size) - 1, 'p') : "C:\\Program Files";
    CopyBounded(out, dir.c_str(), size);
  }
  void GetTempFolder(char* out, int size) override {
    // Long: the whole buffer without the final backslash the script has to add.
    std::string dir = longNames ? std::string(size_t(size) - 1, 't') : "C:\\Temp\\";
    CopyBounded(out, dir.c_str(), size);
  }
  bool CreateNewFolder(const char* name) override {
    RequireText(name, kSfxNameSize, "TempMode folder");
    Require(++tempProbes <= 16, "TempMode draws past its 16 names");
    return tempProbes > existing;
  }
  bool RandomBytes(unsigned char out[8]) override {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(tempProbes * 8 + i);
    return true;
  }
  bool AskYesNo(SfxHandle owner, const char* question, const char* caption) override {
    RequireText(question, 2049, "question");
    RequireText(caption, kScriptLineSize, "question caption");
    return answerYes;
  }
  void EndDialog(SfxHandle dialog, int result) override {}
  void DeleteMatching(const char* mask) override { RequireText(mask, kScriptLineSize, "delete mask"); }
  void LaunchProgram(const char* command, bool presetup) override {
    RequireText(command, kScriptLineSize, "program");
  }
  void MakeShortcut(const char* const params[kScriptParameters]) override {
    for (int i = 0; i < kScriptParameters; ++i) RequireText(params[i], kScriptLineSize, "shortcut parameter");
  }
  void LoadSavedPath(char* path) override {
    RequireText(path, kSfxNameSize, "path before LoadSavedPath");
    if (remembered) CopyBounded(path, std::string(kSfxNameSize - 1, 'r').c_str(), kSfxNameSize);
  }
};

void RunAllPhases(const char* script) {
  static const ScriptPhase kOrder[] = {InitPhase,     DialogPhase,   LicensePhase,  TempPhase,
                                       PresetupPhase, DeletePhase,   ShortcutPhase, SetupPhase};
  const bool stuckSilent = sfxState.silentMode == 1;
  for (ScriptPhase phase : kOrder) {
    RunScript(phase == LicensePhase ? kLicenseDialog : kStartDialog, script, phase);
    Require(sfxState.silentMode >= 0 && sfxState.silentMode <= 9, "silent mode out of range");
    Require(!stuckSilent || sfxState.silentMode == 1, "silent mode 1 did not stick");
    RequireText(sfxState.scriptPath, kSfxNameSize, "script path");
  }
  if (sfxState.textHtml) Require(std::strlen(sfxState.textHtml) < (size_t(1) << 30), "text");
  if (sfxState.licenseText) {
    Require(std::strlen(sfxState.licenseText) < size_t(kTextBlockSize), "licence text too long");
  }
}

// The line reader with a smaller buffer, each parameter of each value, the unescaping of each
// value and a text block after each of the first lines, checked for bounds and for progress.
void ReadDirectly(const char* script, int size) {
  constexpr int kBlockLines = 4;  // a block read scans the rest of the script
  std::vector<char> name(static_cast<size_t>(size));
  std::vector<char> value(static_cast<size_t>(size));
  std::vector<char> param(kScriptLineSize);
  const char* cursor = script;
  const char* end = script + std::strlen(script);
  bool tooLong, hasValue;
  for (int lines = 0;; ++lines) {
    const char* line = cursor;
    cursor = NextScriptLine(cursor, name.data(), value.data(), size, tooLong, hasValue);
    if (cursor == nullptr) break;
    Require(cursor > line && cursor <= end, "line reader made no progress");
    RequireText(name.data(), size_t(size), "name");
    RequireText(value.data(), size_t(size), "value");
    Require(hasValue || value[0] == 0, "value without =");
    const size_t valueLength = std::strlen(value.data());

    size_t count = 0;
    for (const char* p = value.data(); (p = NextParameter(p, param.data())) != nullptr; ++count) {
      Require(count <= valueLength, "more parameters than characters");
      RequireText(param.data(), kScriptLineSize, "parameter");
    }
    UnescapeText(value.data());
    Require(std::strlen(value.data()) <= valueLength, "unescaping made the value longer");
    if (lines >= kBlockLines) continue;
    char* block = ReadTextBlock(cursor);
    if (block) Require(std::strlen(block) < size_t(kTextBlockSize), "text block too long");
    FreeScriptText(block);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const int lineSize = 2 + int(data[1]) * (kScriptLineSize - 2) / 255;  // 2 .. 4096
  data += 2;
  size -= 2;
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t length = zero ? size_t(zero - data) : size;
  if (length > kMaxScript) return 0;
  // The script, terminated, at the very end of its allocation.
  std::vector<char> script(data, data + length);
  script.push_back(0);

  static FuzzHost host;
  host.answerYes = options & 4;
  host.longNames = options & 8;
  host.remembered = options & 16;
  host.existing = options >> 5;
  host.tempProbes = 0;
  ResetSfxState();
  SetScriptHost(&host);
  sfxState.silentSwitch = options & 1;
  if (sfxState.silentSwitch) sfxState.silentMode = 1;
  if (options & 2) CopyBounded(sfxState.switchDestination, "D:\\Chosen", kSfxNameSize);
  sfxState.startDialog = kStartDialog;

  RunAllPhases(script.data());
  FreeScriptText(sfxState.textHtml);
  FreeScriptText(sfxState.licenseText);
  ResetSfxState();

  ReadDirectly(script.data(), lineSize);
  SetScriptHost(nullptr);
  return 0;
}
