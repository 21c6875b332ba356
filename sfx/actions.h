// The installer actions' rules that need no system: how a Setup or Presetup command splits into
// file and parameters, the waits after a launch, which folder TempMode may remove, where Delete
// stops, the shortcut's target, arguments and link path, and the registry value name of a
// remembered destination. actions_win32.cpp carries them out over the shell and the registry.
#ifndef KEX_SFX_ACTIONS_H
#define KEX_SFX_ACTIONS_H

#include "sfx/sfx_state.h"

constexpr int kLaunchCommandLimit = 1014;  // a command this long or longer is not run

// A Setup or Presetup command as ShellExecuteExA gets it.
struct LaunchCommand {
  char file[kSfxNameSize];        // the file, without the leading quotation mark
  char retryFile[kSfxNameSize];   // the file part as cut, with its leading quotation mark
  char parameters[kSfxNameSize];  // the parameters, empty when none
};

// Splits `command`: a leading quoted part runs to its closing quotation mark; the file ends at
// the first space after it, or before a "/" that follows a character directly (a switch
// written right after the file name: "setup.exe/S" starts setup.exe with /S). The parameters
// are the rest, or `setupParams` (the -sp switch) whenever that is not empty. False when the
// command is too long to run.
bool SplitLaunchCommand(const char* command, const char* setupParams, LaunchCommand& out);

// ".inf" files are started with the verb "Install".
bool IsInfFile(const char* file);

// Milliseconds to give the program that opens a document before going on: 0 for ".exe"; else
// 7,000 with TempMode for Setup, 200 for Presetup, 1,000 for Setup.
int DocumentWait(const char* file, bool tempMode, bool presetup);

// Whether the name part of `folder` begins with "KexSFX" (any case): only such a folder is
// removed at the end of a TempMode run.
bool IsTempFolderName(const char* folder);

// Whether Delete must stop before removing a matched folder: the current folder is a drive or
// share root (or shorter than 4 characters) and the mask has wildcards.
bool DeleteStopsAtRoot(const char* currentFolder, const char* mask);

// The registry value name of a script destination: ":", "\" and "/" become "%".
void PathValueName(const char* path, char* out, int size);

// The special folder of a shortcut by the first character of its first parameter: "P" programs
// (2), "S" start menu (11), "T" startup (7), anything else the desktop (16).
int ShortcutFolderId(const char* where);

// Splits a shortcut's target into file and arguments. A quoted file ends at its closing
// quotation mark, the arguments follow it. An unquoted target that is no existing file is cut
// at the longest beginning (ended by a space or a "/") that exists: after a space the arguments
// start behind the spaces, at a "/" they start with it. `exists` tells whether a name exists.
void SplitShortcutTarget(const char* target, bool (*exists)(const char* name, void* context),
                         void* context, char* file, char* arguments);

// The link file of a shortcut: `special` (the special folder) with a backslash, `folder` and a
// backslash when given, then the name part of `name`, or of `target` as written when `name` is
// empty, and ".lnk" unless it ends so already. `folderPath` receives the folder part (empty when
// `special` is). False when the result does not fit in kSfxNameSize.
bool ShortcutLinkPath(const char* special, const char* folder, const char* name, const char* target,
                      char* link, char* folderPath);

#endif
