// SfxState: the front end's one process-wide record, shared by the entry, the script, the start
// dialog and the prompts. Texts are UTF-8 (the module shows and uses them through the wide
// calls), except moduleName; "chars" counts the terminator.
// Window, icon, bitmap and process handles are kept as opaque pointers so that the portable
// parts (switches, script) compile and run natively.
#ifndef KEX_SFX_SFX_STATE_H
#define KEX_SFX_SFX_STATE_H

#include <cstdint>

#include "crypt/password_text.h"

constexpr int kSfxNameSize = 1024;     // names and paths, terminator included
constexpr int kSfxPasswordSize = kPasswordSize;  // passwords (UTF-8), terminator included
constexpr int kSfxPipeNameSize = 64;   // a hand-over pipe's name below \\.\pipe\, terminator included

using SfxHandle = void*;  // HWND, HICON, HBITMAP or HANDLE in the Win32 front end

struct SfxState {
  char switchDestination[kSfxNameSize];   // -d; wins over the script's Path when not empty
  char switchPassword[kSfxPasswordSize];  // -p, or the first password typed
  char switchSetupParams[kSfxNameSize];   // -sp; replaces Setup/Presetup parameters
  int32_t silentMode;                     // 0 wait for Install, 1 invisible, 2+ shown and started
  bool silentSwitch;                      // -s, -s1 or -s2 was given: TempMode asks nothing
  bool elevatedRun;                       // -el: this is the elevated relaunch
  bool quietMode;                         // -q: nothing waits; every question takes its default
  bool logRequested;                      // -log or -log=FILE: events go to a log file
  char logSwitchFile[kSfxNameSize];       // -log=FILE; empty: a file under %TEMP%
  char handOverPipe[kSfxPipeNameSize];    // -ch=NAME: the elevated copy reads its password there
  char moduleName[kSfxNameSize];          // own full path in the ANSI code page (the core's messages)
  wchar_t moduleWideName[kSfxNameSize];   // own full path in UTF-16: the one the file is opened by
  SfxHandle appIcon;                      // icon 100
  SfxHandle appBitmap;                    // bitmap 101, or null
  char* scriptText;                       // archive comment, zero-terminated (heap), or null
  int32_t scriptLength;                   // its length; 0 or less: no script
  char* textHtml;                         // joined "Text" commands (heap), or null
  char* licenseText;                      // "License" text block (heap), or null
  bool tempMode;                          // extract into a new temporary folder
  bool keepCurrentFolder;                 // the TempMode question was declined
  char tempFolder[kSfxNameSize];          // the folder TempMode chose; the only one ever removed
  bool savePath;                          // remember the chosen destination
  char scriptPath[kSfxNameSize];          // destination computed by "Path"
  bool replaceAll;                        // replace existing files without asking
  bool skipAll;                           // keep existing files without asking
  bool freshenOnly;                       // "Update=F"
  bool updateOnly;                        // "Update=U"
  SfxHandle startDialog;                  // the start dialog while it exists
  SfxHandle errorOwner;                   // owner of the error state's message boxes
  int32_t cancelState;                    // 0 running, 1 stop requested, 2 closing
  int32_t errorCount;                     // error lines written to the log
  bool extracting;                        // the Install step runs
  bool completed;                         // Install has become Close
  bool fatalWait;                         // the fatal-exit wait runs
  bool messageMode;                       // the text area shows the message log
  SfxHandle elevatedProcess;              // the elevated copy started with "runas", or null
  char typedPassword[kSfxPasswordSize];   // last password typed into the password prompt
};

// The process-wide record, zero-initialised before the entry runs.
extern SfxState sfxState;

// Sets the record back to all zeros (tests; the program never needs it).
void ResetSfxState();

// Bounded copy: at most size - 1 characters and a terminator (size > 0).
void CopyBounded(char* out, const char* text, int size);

#endif
