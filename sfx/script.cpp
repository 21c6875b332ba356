// The script interpreter: line reading, parameters, text blocks and the thirteen commands.
// The script is read from its start on every RunScript call and never changed.
#include "sfx/script.h"

#include <cstdlib>
#include <cstring>

namespace {

// Carries out the installer script line by line for one phase of the workflow. RunScript reads a
// line with NextScriptLine, splits its value with NextParameter, looks the name up in the command
// table and passes the line to RunCommand, which ignores most commands outside their own phase.
// Results go into the shared sfxState or straight to the host held here, which must be set before
// the first run. Silent, Overwrite and Update have no phase test and act on every run, so
// repeating them has to be harmless.
ScriptHost* host = nullptr;

constexpr int kMaxLine = kScriptLineSize - 1;  // characters of one line, "=" included
// The 5 bytes held back cover the CR LF that ReadTextBlock leaves out of its count, the CR LF
// after the new line and the terminator: 65531 + 2 + 2 + 1 = 65536.
constexpr int kBlockLimit = kTextBlockSize - 5;  // line + collected text may not exceed this
constexpr int kQuestionLimit = 2048;             // TempMode question after unescaping
constexpr int kTempFolderAttempts = 16;          // TempMode names drawn before giving up

// One script line split for a command: name, expanded value, its six parameters.
struct ScriptLine {
  // While a line is being read this holds the name and the raw value together, so it needs the
  // full line size.
  char name[kScriptLineSize];
  char value[kScriptLineSize];
  char params[kScriptParameters][kScriptLineSize];
  bool hasValue;
  const char* next;  // cursor after the line: where a text block starts
};

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (UpperAscii(*a) != UpperAscii(*b)) return false;
  // Both texts must end here, so "Tex" does not match "Text".
  return *a == *b;
}

bool AppendText(char*& target, const char* text) {
  // Room for the text, and 5 bytes for the "<br>" of a later line and the terminator.
  size_t used = target ? std::strlen(target) : 0;
  char* grown = static_cast<char*>(std::realloc(target, used + std::strlen(text) + 5));
  // A failed realloc keeps the old block, so target and its text stay valid for the caller.
  if (!grown) return false;
  // A fresh block holds no string yet, and strcat needs a terminator to start from.
  if (!target) grown[0] = 0;
  target = grown;
  std::strcat(target, text);
  return true;
}

void DoText(const ScriptLine& line) {
  // The "<br>" goes into the 5 spare bytes; when growing fails it is taken back, so that the
  // spare bytes stay free for the break of a later line.
  size_t before = sfxState.textHtml ? std::strlen(sfxState.textHtml) : 0;
  // With "a" stored, AppendText took 0 + 1 + 5 = 6 bytes, which "a<br>" and its terminator fill
  // exactly.
  if (sfxState.textHtml) std::strcat(sfxState.textHtml, "<br>");
  bool appended;
  // "Text=" with nothing after it counts as a value and adds an empty text; "Text" without "="
  // reads the block below it.
  if (line.hasValue) {
    appended = AppendText(sfxState.textHtml, line.value);
  } else {
    char* block = ReadTextBlock(line.next);
    appended = AppendText(sfxState.textHtml, block ? block : "");
    FreeScriptText(block);
  }
  if (!appended && sfxState.textHtml) sfxState.textHtml[before] = 0;
}

// Turns the value into a destination: ".\Tools" becomes the relative "Tools", a path that starts
// with a backslash or has a colon second stays as it is, and other text goes below the program
// files folder.
void DoPath(SfxHandle dialog, const char* value) {
  if (sfxState.switchDestination[0]) return;
  const char* text = value[0] == '"' ? value + 1 : value;
  size_t length = std::strlen(text);
  if (length >= kSfxNameSize) return;
  char path[kSfxNameSize];
  if (text[0] == '.' && text[1] == '\\') {
    CopyBounded(path, text + 2, kSfxNameSize);
  } else if (text[0] == '\\' || (text[0] && text[1] == ':')) {
    CopyBounded(path, text, kSfxNameSize);
  } else {
    host->GetProgramFilesDir(path, kSfxNameSize);
    size_t base = std::strlen(path);
    if (base > 0 && path[base - 1] != '\\' && base + 1 < kSfxNameSize) {
      path[base++] = '\\';
      path[base] = 0;
    }
    if (base + length < kSfxNameSize - 1) std::strcat(path, text);
  }
  char* lastQuote = std::strrchr(path, '"');
  // The opening quote was skipped above, but the closing one is still there; a quote elsewhere in
  // the path is kept.
  if (lastQuote && lastQuote[1] == 0) *lastQuote = 0;
  // Stored before LoadSavedPath, which may overwrite path. The box then shows the saved folder
  // while its list offers both.
  CopyBounded(sfxState.scriptPath, path, kSfxNameSize);
  host->LoadSavedPath(path);
  host->SetDestination(dialog, path);
  host->AddDestinationChoice(dialog, sfxState.scriptPath);
  if (std::strcmp(path, sfxState.scriptPath) != 0) host->AddDestinationChoice(dialog, path);
}

void DoSilent(const char* value) {
  // Mode 1 is kept, so a Silent line cannot turn an invisible run into a visible one.
  if (sfxState.silentMode == 1) return;
  sfxState.silentMode = (value[0] >= '0' && value[0] <= '9') ? value[0] - '0' : 2;
}

void DoOverwrite(const char* value) {
  // An empty value works like 1. The accepted values write both flags, so this command never
  // leaves replacing and skipping on together; other values change nothing.
  switch (value[0]) {
    case 0:
    case '1':
      sfxState.replaceAll = true;
      sfxState.skipAll = false;
      break;
    case '0':
      sfxState.replaceAll = sfxState.skipAll = false;
      break;
    case '2':
      sfxState.skipAll = true;
      sfxState.replaceAll = false;
      break;
    default:
      break;
  }
}

// F and U each set just their own flag, so a script with both lines ends with both on. Another
// value, or an empty one, clears the two.
void DoUpdate(const char* value) {
  char c = UpperAscii(value[0]);
  if (c == 'F') {
    sfxState.freshenOnly = true;
  } else if (c == 'U') {
    sfxState.updateOnly = true;
  } else {
    sfxState.freshenOnly = sfxState.updateOnly = false;
  }
}

void AskTempQuestion(SfxHandle dialog, const ScriptLine& line) {
  char question[kScriptLineSize];
  char caption[kScriptLineSize];
  const char* at = std::strchr(line.value, '@');
  caption[0] = 0;
  // Without a comma, "Install now?@Setup" splits at the "@" into a question of n = 12 characters
  // and the caption "Setup". With a comma, or when no caption results, the first two parameters
  // are used instead.
  if (!std::strchr(line.value, ',') && at) {
    size_t n = size_t(at - line.value);
    std::memcpy(question, line.value, n);
    question[n] = 0;
    CopyBounded(caption, at + 1, kScriptLineSize);
  }
  if (caption[0] == 0) {
    CopyBounded(question, line.params[0], kScriptLineSize);
    CopyBounded(caption, line.params[1], kScriptLineSize);
  }
  UnescapeText(question);
  if (std::strlen(question) > kQuestionLimit) question[kQuestionLimit] = 0;
  if (!host->AskYesNo(sfxState.startDialog, question, caption)) {
    sfxState.keepCurrentFolder = true;
    sfxState.cancelState = 1;
    host->EndDialog(dialog, 1);
  }
}

// Works in two steps: the Init phase only records the mode and moves silent mode 0 to 2, and the
// Temp phase makes the folder and asks the question. A silent switch suppresses the question, not
// the folder.
void DoTempMode(SfxHandle dialog, const ScriptLine& line, ScriptPhase phase) {
  if (phase == InitPhase) {
    sfxState.tempMode = true;
    if (sfxState.silentMode == 0) sfxState.silentMode = 2;
    return;
  }
  char temp[kSfxNameSize];
  host->GetTempFolder(temp, kSfxNameSize);
  size_t length = std::strlen(temp);
  if ((length == 0 || temp[length - 1] != '\\') && length + 1 < kSfxNameSize) {
    temp[length] = '\\';
    temp[length + 1] = 0;
  }
  // "KexSFX" and 16 hexadecimal digits of random bytes, made at once: the name cannot be
  // foreseen, and a link planted under it before it is made only costs one more draw. Nothing
  // is made when no folder can be: the Install step then refuses the empty name.
  char name[kSfxNameSize + 32];
  bool made = false;
  for (int attempt = 0; attempt < kTempFolderAttempts && !made; ++attempt) {
    unsigned char random[8];
    if (!host->RandomBytes(random)) break;
    std::strcpy(name, temp);
    std::strcat(name, "KexSFX");
    size_t at = std::strlen(name);
    for (unsigned char byte : random) {
      // High half first: the byte 0x3F gives "3F".
      name[at++] = "0123456789ABCDEF"[byte >> 4];
      name[at++] = "0123456789ABCDEF"[byte & 15];
    }
    name[at] = 0;
    // A name of 1024 characters or more is not made: its copy in tempFolder would be cut and would
    // name a different folder.
    made = at < size_t(kSfxNameSize) && host->CreateNewFolder(name);
  }
  // Without a folder, name holds a refused draw, or nothing at all if the first RandomBytes call
  // failed.
  if (!made) name[0] = 0;
  CopyBounded(sfxState.tempFolder, name, kSfxNameSize);
  host->SetDestination(dialog, name);
  if (line.value[0] && !sfxState.silentSwitch) AskTempQuestion(dialog, line);
}

void DoLicense(SfxHandle dialog, const ScriptLine& line) {
  if (line.value[0]) host->SetWindowText(dialog, line.value);
  // The record owns its text, so a second License line frees the first block before replacing it.
  FreeScriptText(sfxState.licenseText);
  sfxState.licenseText = ReadTextBlock(line.next);
}

// The order must match kScriptCommandNames, because RunScript casts the index of the matching name
// to a Command. The assertion below checks only the count.
enum Command {
  kDelete, kText, kTitle, kPath, kSilent, kOverwrite, kSetup, kTempMode, kLicense, kPresetup,
  kShortcut, kSavePath, kUpdate, kCommandCount
};

static_assert(kCommandCount == kScriptCommandCount, "one name per command");

void RunCommand(Command command, SfxHandle window, const ScriptLine& line, ScriptPhase phase) {
  switch (command) {
    case kDelete:
      if (phase == DeletePhase) host->DeleteMatching(line.value);
      break;
    case kText:
      if (phase == DialogPhase) DoText(line);
      break;
    case kTitle:
      if (phase == DialogPhase) host->SetWindowText(window, line.value);
      break;
    case kPath:
      if (phase == DialogPhase) DoPath(window, line.value);
      break;
    case kSilent:
      DoSilent(line.value);
      break;
    case kOverwrite:
      DoOverwrite(line.value);
      break;
    case kSetup:
      if (phase == SetupPhase) host->LaunchProgram(line.value, false);
      break;
    case kTempMode:
      if (phase == InitPhase || phase == TempPhase) DoTempMode(window, line, phase);
      break;
    case kLicense:
      if (phase == LicensePhase) DoLicense(window, line);
      break;
    case kPresetup:
      if (phase == PresetupPhase) host->LaunchProgram(line.value, true);
      break;
    case kShortcut:
      if (phase == ShortcutPhase) {
        const char* params[kScriptParameters];
        // These pointers lead into the line buffer, which the next line read overwrites.
        for (int i = 0; i < kScriptParameters; ++i) params[i] = line.params[i];
        host->MakeShortcut(params);
      }
      break;
    case kSavePath:
      if (phase == InitPhase) sfxState.savePath = true;
      break;
    case kUpdate:
      DoUpdate(line.value);
      break;
    case kCommandCount:
      break;
  }
}

}  // namespace

const char* const kScriptCommandNames[kScriptCommandCount] = {
    "Delete", "Text",     "Title",    "Path",     "Silent",   "Overwrite", "Setup",
    "TempMode", "License", "Presetup", "Shortcut", "SavePath", "Update"};

// Keeps the pointer without owning it, so the host must outlive its use here. NextScriptLine also
// expands values through it.
void SetScriptHost(ScriptHost* newHost) { host = newHost; }

void RunScript(SfxHandle window, const char* script, ScriptPhase phase) {
  if (!script || !host) return;
  // Eight buffers of 4096 bytes make more than 32 KB, taken from the heap instead of the stack.
  ScriptLine* line = static_cast<ScriptLine*>(std::malloc(sizeof(ScriptLine)));
  if (!line) return;
  const char* cursor = script;
  bool tooLong;
  while ((cursor = NextScriptLine(cursor, line->name, line->value, kScriptLineSize, tooLong,
                                  line->hasValue)) != nullptr) {
    line->next = cursor;
    const char* p = line->value;
    // Once the value is used up p is null, and NextParameter still empties its buffer, so the six
    // parameters are valid strings.
    for (int i = 0; i < kScriptParameters; ++i) p = NextParameter(p, line->params[i]);
    for (int c = 0; c < kCommandCount; ++c) {
      // A name that matches no command, such as a brace or ordinary block text, is passed over.
      if (EqualNoCase(line->name, kScriptCommandNames[c])) {
        RunCommand(Command(c), window, *line, phase);
        break;
      }
    }
  }
  std::free(line);
}

bool ScriptNamesCommand(const char* script, const char* const commands[]) {
  if (!script) return false;
  char* name = static_cast<char*>(std::malloc(2 * kScriptLineSize));
  if (!name) return true;
  bool found = false;
  bool tooLong, hasValue;
  for (const char* cursor = script; !found && (cursor = NextScriptLine(cursor, name, name + kScriptLineSize,
                                                                      kScriptLineSize, tooLong, hasValue)) != nullptr;)
    for (int c = 0; !found && commands[c] != nullptr; ++c) found = EqualNoCase(name, commands[c]);
  std::free(name);
  return found;
}

const char* NextScriptLine(const char* cursor, char* name, char* value, int size, bool& tooLong,
                           bool& hasValue) {
  tooLong = hasValue = false;
  if (value) value[0] = 0;
  if (!cursor || *cursor == 0) return nullptr;
  int limit = size - 1 < kMaxLine ? size - 1 : kMaxLine;
  int length = 0;    // characters of the line read, "=" included
  int copied = 0;    // characters stored in `name`
  int valueAt = -1;  // where the value starts in `name`
  while (*cursor && *cursor != '\r' && *cursor != '\n') {
    // The cursor stays inside an overlong line, so the next call returns the rest. A line of
    // exactly the limit meets its end first and is not too long.
    if (length == limit) {
      tooLong = true;
      break;
    }
    char c = *cursor++;
    ++length;
    // Only the first "=" splits, and it is not stored. When value is null it stays in the text, as
    // text blocks need.
    if (c == '=' && value && valueAt < 0) {
      valueAt = copied;
      hasValue = true;
      continue;
    }
    name[copied++] = c;
  }
  if (!tooLong) {
    // A line ends with CR LF, a lone CR or a lone LF; a CR pairs only with the LF after it.
    if (*cursor == '\r') {
      ++cursor;
      if (*cursor == '\n') ++cursor;
    } else if (*cursor == '\n') {
      ++cursor;
    }
  }
  name[copied] = 0;
  if (hasValue) {
    // "Path=Tools" is stored as "PathTools" with valueAt 4: the value is expanded from offset 4,
    // and only then is the name cut there.
    const char* raw = name + valueAt;
    if (!host || !host->ExpandEnvironment(raw, value, size)) CopyBounded(value, raw, size);
    name[valueAt] = 0;
  }
  return cursor;
}

const char* NextParameter(const char* cursor, char* out) {
  out[0] = 0;
  if (!cursor || *cursor == 0) return nullptr;
  bool inQuotes = false;
  int length = 0;
  const char* p = cursor;
  auto put = [&](char c) {
    // Characters beyond the buffer are dropped, but reading goes on, so the next parameter is
    // still found.
    if (length < kScriptLineSize - 1) out[length++] = c;
  };
  while (*p) {
    char c = *p;
    // A doubled quote stands for one quote, inside quotes too, so it is tested before the single
    // quote. At the very start, before a comma or the end, it means an empty parameter instead.
    if (c == '"' && p[1] == '"') {
      if (!inQuotes && length == 0 && p == cursor && (p[2] == ',' || p[2] == 0)) {
        p += 2;  // an empty quoted parameter
        continue;
      }
      put('"');
      p += 2;
      continue;
    }
    if (c == '"') {
      if (inQuotes) {
        inQuotes = false;
      } else if (std::strchr(p + 1, '"')) {
        inQuotes = true;
      } else {
        // No closing quote follows, so this one is plain text: 5" disk, x still splits at its
        // comma.
        put('"');
      }
      ++p;
      continue;
    }
    if (c == ',' && !inQuotes) {
      out[length] = 0;
      ++p;
      while (*p == ' ' || *p == '\t') ++p;
      return p;
    }
    put(c);
    ++p;
  }
  out[length] = 0;
  // Points at the terminator rather than being null, since this parameter existed; the next call
  // then returns null.
  return p;
}

char* ReadTextBlock(const char* cursor) {
  char* block = static_cast<char*>(std::malloc(kTextBlockSize));
  if (!block) return nullptr;
  block[0] = 0;
  char line[kScriptLineSize];
  bool tooLong, hasValue;
  size_t used = 0;
  while ((cursor = NextScriptLine(cursor, line, nullptr, kScriptLineSize, tooLong, hasValue)) !=
         nullptr) {
    // An opening brace is skipped only while nothing is collected; later it is text.
    if (used == 0 && line[0] == '{') continue;
    if (line[0] == '}') break;
    size_t lineLength = std::strlen(line);
    size_t collected = used;
    if (collected >= 2 && block[collected - 2] == '\r' && block[collected - 1] == '\n')
      collected -= 2;
    if (lineLength + collected > size_t(kBlockLimit)) break;
    std::memcpy(block + used, line, lineLength + 1);
    used += lineLength;
    // A piece of an overlong line gets no CR LF and keeps its trailing spaces, so the next piece
    // joins on directly.
    if (!tooLong) {
      while (used > 0 && block[used - 1] == ' ') --used;
      block[used++] = '\r';
      block[used++] = '\n';
      block[used] = 0;
    }
  }
  return block;
}

void FreeScriptText(char* text) { std::free(text); }

void UnescapeText(char* text) {
  char* out = text;
  for (const char* in = text; *in; ++in) {
    // The pair of backslashes is tested first, so "\\n" yields a backslash and the letter n. Other
    // escapes stay unchanged, and the output never overtakes the input.
    if (in[0] == '\\' && in[1] == '\\') {
      *out++ = '\\';
      ++in;
    } else if (in[0] == '\\' && in[1] == 'n') {
      *out++ = '\n';
      ++in;
    } else {
      *out++ = *in;
    }
  }
  *out = 0;
}
