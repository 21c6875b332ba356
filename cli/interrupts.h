// Interrupts of `kex` (SIGINT and SIGTERM, the console's Ctrl-C, Ctrl-Break and close on
// Windows) and the files to remove when a run fails or is interrupted. An interrupt only sets a
// flag: the terminal front end's cancel state, which UserBreakCheck turns into the fatal exit
// with 255 at the next check, after the open output files have been closed and deleted.
#ifndef KEX_CLI_INTERRUPTS_H
#define KEX_CLI_INTERRUPTS_H

#include <string>

// Installs the handlers; once per process, before any work.
void InstallInterruptHandlers();
// True once an interrupt arrived.
bool Interrupted();
// Sets the flag as an interrupt does (tests, and the handlers themselves).
void NoteInterrupt();

// The names here are UTF-8, as kex's command line (cli/arguments.h).
// `name` is a file of this run that must not survive a failure: a temporary archive or
// installer, a volume just written. RemoveFilesOfFailedRun deletes every such file not kept.
void RemoveOnFailure(const std::string& name);
// `name` is done (renamed to its final name, or removed): it is no longer removed on failure.
void KeepFile(const std::string& name);
void RemoveFilesOfFailedRun();

// The name a new archive or installer is written under until it is complete, in the same folder
// as `finalName` so that the last step is a rename.
std::string TemporaryNameFor(const std::string& finalName);
// Renames the complete `temporary` to `finalName`, replacing an older file of that name;
// false (with message 110 and code 9, the temporary removed) when that fails. An interrupt that
// arrived before ends the run with 255 instead, and the temporary is removed.
bool CommitTemporary(const std::string& temporary, const std::string& finalName);

#endif
