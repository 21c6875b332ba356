// The installer script (the archive comment): line and parameter syntax, text blocks, and
// RunScript, which carries out the commands of one workflow phase. What a command does to the
// system goes through ScriptHost, which the Win32 front end implements over dialogs, the
// registry and the shell, and tests implement with recorded calls.
#ifndef KEX_SFX_SCRIPT_H
#define KEX_SFX_SCRIPT_H

#include "sfx/sfx_state.h"

constexpr int kScriptLineSize = 4096;    // a line or value holds at most 4095 characters
constexpr int kTextBlockSize = 65536;    // buffer of one text block
constexpr int kScriptParameters = 6;     // parameters split from a value
constexpr int kScriptCommandCount = 13;

// The command names in lookup order (compared without regard to case).
extern const char* const kScriptCommandNames[kScriptCommandCount];

// Points of the workflow at which the script runs; the values are the phase codes.
enum ScriptPhase {
  DialogPhase = 0,
  TempPhase = 1,
  DeletePhase = 2,
  LicensePhase = 3,
  SetupPhase = 4,
  PresetupPhase = 5,
  ShortcutPhase = 6,
  InitPhase = 7,
};

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // The caption of a dialog ("Title", "License").
  virtual void SetWindowText(SfxHandle window, const char* text) = 0;
  // The destination box of the start dialog: its text, and one more entry of its list.
  virtual void SetDestination(SfxHandle dialog, const char* text) = 0;
  virtual void AddDestinationChoice(SfxHandle dialog, const char* text) = 0;
  // Expands %NAME% forms into `out` (size bytes). False when the result does not fit.
  virtual bool ExpandEnvironment(const char* text, char* out, int size) = 0;
  // The system's program files folder, empty when unknown.
  virtual void GetProgramFilesDir(char* out, int size) = 0;
  // The temporary folder, ending with a backslash.
  virtual void GetTempFolder(char* out, int size) = 0;
  // Creates the folder `name` itself (not the folders above it); false when anything of that
  // name exists already (a link too) or it cannot be made.
  virtual bool CreateNewFolder(const char* name) = 0;
  // Eight bytes no other program can foresee; false when the system gives none.
  virtual bool RandomBytes(unsigned char out[8]) = 0;
  // A Yes/No question with a question icon owned by `owner`; true for Yes.
  virtual bool AskYesNo(SfxHandle owner, const char* question, const char* caption) = 0;
  virtual void EndDialog(SfxHandle dialog, int result) = 0;
  // The installer actions.
  virtual void DeleteMatching(const char* mask) = 0;
  virtual void LaunchProgram(const char* command, bool presetup) = 0;
  virtual void MakeShortcut(const char* const params[kScriptParameters]) = 0;
  virtual void LoadSavedPath(char* path) = 0;
};

// Installs the host used by RunScript (null: none; RunScript then does nothing).
void SetScriptHost(ScriptHost* host);

// Runs every line of `script` for `phase`; `window` is the dialog of that phase (or null).
void RunScript(SfxHandle window, const char* script, ScriptPhase phase);
// Whether a line of the script names one of `commands` (a null-ended list, compared ignoring
// case); lines inside text blocks count too, so the answer errs towards yes.
bool ScriptNamesCommand(const char* script, const char* const commands[]);

// Reads one line. `name` receives the name (or the whole line when `value` is null); `value`
// the expanded value after the first "=". Both buffers hold `size` bytes. Returns the cursor
// after the line, or null at the end of the text.
const char* NextScriptLine(const char* cursor, char* name, char* value, int size, bool& tooLong,
                           bool& hasValue);

// Reads one comma-separated parameter of a value into `out` (kScriptLineSize bytes). Returns the
// cursor at the next parameter, or null when there is none (`out` then empty).
const char* NextParameter(const char* cursor, char* out);

// Reads a text block from `cursor`: an optional "{" line, lines of text each ending with CR LF
// (trailing spaces removed), up to a line that begins with "}". Heap text owned by the caller
// (free with FreeScriptText); null when it cannot be allocated.
char* ReadTextBlock(const char* cursor);
void FreeScriptText(char* text);

// In place: "\\" becomes "\" and "\n" a line feed.
void UnescapeText(char* text);

#endif
