// The shared command-line parser of `kex`: see command_line.h.
#include "cli/command_line.h"
#include "cli/kex_text.h"
#include "cli/terminal_front_end.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Splits a command's words into switches and operands in one pass from left to right, and turns
// the outcome into an exit code. Parse looks up each switch through Match and stops at the first
// help, version or error; what it collected by then stays in the vectors, so FinishParse has to
// return -1 before they are used.
const char kKexVersion[] = "kex 0.9 (KEX archives of unpack versions 29 and 36)";

namespace {

// The rule `word` fits, the longest one when several do; null when none.
const SwitchRule* Match(const SwitchRule* rules, const char* word, const SwitchRule* best = nullptr) {
  size_t bestLength = best ? std::strlen(best->name) : 0;
  for (const SwitchRule* s = rules; s && s->name; ++s) {
    size_t length = std::strlen(s->name);
    if (std::strncmp(word, s->name, length) != 0) continue;
    bool exact = word[length] == 0;
    bool fits = exact || s->value == SwitchValue::kAttached || s->value == SwitchValue::kRequired;
    // Strictly longer, so on a tie the earlier rule stays, also one passed in as `best` from the
    // first table.
    if (fits && length > bestLength) {
      best = s;
      bestLength = length;
    }
  }
  return best;
}

// Writable because FoundSwitch holds a char*; every kNone switch shares it.
char emptyValue[1] = {0};

}  // namespace

ParseResult CommandLine::Parse(const char* command, const SwitchRule* rules, int argc, char** argv,
                               const SwitchRule* moreRules) {
  bool switchesEnded = false;
  for (int i = 0; i < argc; ++i) {
    char* word = argv[i];
    if (switchesEnded || word[0] != '-' || word[1] == 0) {
      operands.push_back(word);
      continue;
    }
    if (std::strcmp(word, "--") == 0) {
      switchesEnded = true;
      continue;
    }
    if (std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0) return ParseResult::kHelp;
    if (std::strcmp(word, "--version") == 0) return ParseResult::kVersion;
    const SwitchRule* rule = Match(moreRules, word, Match(rules, word));
    if (rule == nullptr) {
      char shown[kUtf8NameSize];
      UsageError(command, KexText(kTxUnknownSwitch), ConsoleText(word, shown));
      return ParseResult::kError;
    }
    char* value = word + std::strlen(rule->name);
    if (*value == '=' && rule->name[1] == '-') ++value;  // --module=FILE
    bool needsNext = rule->value == SwitchValue::kNextWord || (rule->value == SwitchValue::kRequired && *value == 0);
    if (rule->value == SwitchValue::kNone) {
      value = emptyValue;
    } else if (needsNext) {
      if (i + 1 >= argc) {
        UsageError(command, KexText(kTxNeedsValue), rule->name);
        return ParseResult::kError;
      }
      value = argv[++i];
    }
    switches.push_back({rule, word, value});
  }
  return ParseResult::kOk;
}

int FinishParse(ParseResult result, const char* usage) {
  switch (result) {
    case ParseResult::kHelp:
      std::fputs(usage, stdout);
      return 0;
    case ParseResult::kVersion:
      std::printf("%s\n", kKexVersion);
      return 0;
    case ParseResult::kError:
      return 2;
    case ParseResult::kOk:
      break;
  }
  // No exit code here is negative, so -1 can only mean go on.
  return -1;
}

int UsageError(const char* command, const char* format, ...) {
  char text[1200];
  va_list args;
  va_start(args, format);
  // Cuts a longer message to 1199 characters.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, KexText(kTxUsageError), command, text, command);
  return 2;
}
