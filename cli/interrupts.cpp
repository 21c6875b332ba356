// The interrupt flag and the files removed when a run fails; the handlers themselves are in
// interrupts_posix.cpp and interrupts_win32.cpp.
#include "cli/interrupts.h"

#include <signal.h>

#include <list>
#include <mutex>

#include "cli/arguments.h"
#include "platform/file_system.h"
#include "run/error_state.h"

namespace {

volatile sig_atomic_t interrupted = 0;   // set by the handlers, never cleared
// The files of this run that must not survive a failure. The fatal exit may remove them on a
// packing thread while the main thread adds one: the lock is never held while memory is taken
// (a new name's node is made before it), so a thread that runs out of memory and waits in the
// fatal exit never holds it.
std::mutex removeLock;
std::list<std::string> removeOnFailure;

}  // namespace

bool Interrupted() { return interrupted != 0; }

void NoteInterrupt() { interrupted = 1; }

void RemoveOnFailure(const std::string& name) {
  std::list<std::string> added(1, name);
  const std::lock_guard<std::mutex> hold(removeLock);
  removeOnFailure.splice(removeOnFailure.end(), added);
}

void KeepFile(const std::string& name) {
  const std::lock_guard<std::mutex> hold(removeLock);
  removeOnFailure.remove(name);
}

void RemoveFilesOfFailedRun() {
  const std::lock_guard<std::mutex> hold(removeLock);
  for (const std::string& name : removeOnFailure) {
    const ArgumentName file(name.c_str());
    DeleteFileByName(file.Name(), file.Wide());
  }
  removeOnFailure.clear();
}

std::string TemporaryNameFor(const std::string& finalName) { return finalName + ".kex-tmp"; }

bool CommitTemporary(const std::string& temporary, const std::string& finalName) {
  if (Interrupted()) ErrorState::Abort(kExitUserBreak);
  const ArgumentName from(temporary.c_str()), to(finalName.c_str());
  if (!RenameReplacing(from.Name(), from.Wide(), to.Name(), to.Wide())) {
    DeleteFileByName(from.Name(), from.Wide());
    KeepFile(temporary);
    ErrorState::CannotCreate(nullptr, to.Name(), to.Wide());
    ErrorState::SetCode(kExitCreate);
    return false;
  }
  KeepFile(temporary);
  return true;
}
