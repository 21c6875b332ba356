// The commands of `kex`, one function each: argc/argv start after the command word.
// Each returns the process exit code.
#ifndef KEX_CLI_COMMANDS_H
#define KEX_CLI_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/kex_text.h"

struct KexCommand {
  const char* name;     // the command word: "a", "l", "t", "x", "sfx"
  KexTextId summary;    // one line for the usage text
  int (*run)(int argc, char** argv);
};

// The table of commands, ended by an entry with a null name (kex_main.cpp).
extern const KexCommand kKexCommands[];

// kex a (cmd_add.cpp), kex l (cmd_list.cpp), kex x and kex t (cmd_extract.cpp), kex sfx
// (cmd_sfx.cpp) and kex catalog (cmd_catalog.cpp).
int RunAdd(int argc, char** argv);
// What kex sfx asks of kex a, and what it gets back.
struct InstallerPacking {
  std::string neverAdd;              // the installer's full path: an older one is not packed
  uint64_t firstVolumeRoom = 0;      // with -v: the bytes put in front of the first volume
  std::vector<std::string> volumes;  // with -v: the volumes made, first to last (not printed)
};
// kex a for kex sfx.
int RunAddFor(InstallerPacking* installer, int argc, char** argv);
int RunList(int argc, char** argv);
int RunExtract(int argc, char** argv);
int RunTest(int argc, char** argv);
int RunSfx(int argc, char** argv);
int RunCatalog(int argc, char** argv);

// The switches of kex a, which kex sfx hands on to it (cmd_add.cpp).
struct SwitchRule;
extern const SwitchRule kAddSwitches[];

#endif
