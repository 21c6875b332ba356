// The command-line parser every `kex` command shares: switches anywhere among the operands, as
// archivers do ("kex x A -o out -y"), "--" ending them, values written after the letters or as
// the next word (-oDIR, -o DIR), -h/--help and --version, and an unknown switch refused with a
// hint instead of being taken as a file name.
#ifndef KEX_CLI_COMMAND_LINE_H
#define KEX_CLI_COMMAND_LINE_H

#include <vector>

// The version `kex --version` and `kex COMMAND --version` print.
extern const char kKexVersion[];

enum class SwitchValue {
  kNone,      // exactly the switch ("-y", "-vn")
  kAttached,  // anything written directly after the letters, also nothing ("-p", "-pSECRET", "-m3")
  kRequired,  // a value after the letters or, when there is none, the next word ("-oDIR", "-o DIR")
  kNextWord,  // exactly the switch followed by its value as the next word ("-m MODULE" of kex sfx)
};

struct SwitchRule {
  const char* name;   // with its dashes: "-o", "--module"
  SwitchValue value;  // how its value is written
};

// One switch as found: its rule, the word it came in (writable, so that a password can be wiped
// in place), and its value (empty for kNone; points into `word` or is the next word).
struct FoundSwitch {
  const SwitchRule* rule;
  char* word;
  char* value;
};

enum class ParseResult {
  kOk,       // switches and operands are filled in
  kHelp,     // -h or --help: print the usage to standard output, exit 0
  kVersion,  // --version: print kKexVersion, exit 0
  kError,    // a message went to standard error: exit 2
};

// Sorts `argv` into switches (in their order) and operands. `rules` (and `moreRules`, the
// switches a command hands on to another) end with a null name; a word matches the longest rule
// it fits, the earlier one of two as long. Words after "--", and "-" alone, are operands.
struct CommandLine {
  std::vector<FoundSwitch> switches;
  std::vector<char*> operands;

  ParseResult Parse(const char* command, const SwitchRule* rules, int argc, char** argv,
                    const SwitchRule* moreRules = nullptr);
};

// The common ending of a command's parse: the usage or the version on standard output for
// kHelp and kVersion. Returns the exit code to end with, or -1 to go on (kOk).
int FinishParse(ParseResult result, const char* usage);

// "kex x: MESSAGE; see kex x --help" on standard error; returns 2 (wrong usage).
int UsageError(const char* command, const char* format, ...);

#endif
