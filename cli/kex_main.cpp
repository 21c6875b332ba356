// `kex`: makes, lists, tests and extracts KEX archives and installers. The commands live one
// per file (cmd_*.cpp) and are entered in the table below.
#include <cstdio>
#include <cstring>
#include <new>

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "cli/kex_text.h"
#include "cli/terminal_front_end.h"
#include "run/error_state.h"
#include "texts/load_message.h"

const KexCommand kKexCommands[] = {
    {"a", kTxSummaryAdd, RunAdd},
    {"l", kTxSummaryList, RunList},
    {"sfx", kTxSummarySfx, RunSfx},
    {"catalog", kTxSummaryCatalog, RunCatalog},
    {"t", kTxSummaryTest, RunTest},
    {"x", kTxSummaryExtract, RunExtract},
    {nullptr, kKexTextCount, nullptr},
};

#ifndef _WIN32
// Natively the main thread's stack grows a page at a time, and once the address space is used up
// (ulimit -v) a page it has not used before cannot be had: the out-of-memory report, made on
// top of the packer's deepest frames (printf to stderr alone takes some KB), then died of
// SIGSEGV with code 139. The first 1 MB is mapped here, before any work; a packing thread's
// stack is mapped whole when the thread starts, and Windows reserves a thread's stack up front.
__attribute__((noinline)) static void MapMainStack() {
  volatile char area[1 << 20];
  for (size_t i = 0; i < sizeof area; i += 4096) area[i] = 0;
}
#endif

static void PrintUsage(FILE* out) {
  std::fputs(KexText(kTxMainUsage), out);
  for (const KexCommand* c = kKexCommands; c->name; ++c) std::fprintf(out, "  %-8s %s\n", c->name, KexText(c->summary));
  std::fputs(KexText(kTxMainUsageEnd), out);
}

int main(int argc, char** argv) {
  TakeWideArguments(argc, argv);  // every word in UTF-8 from here on
  // Messages follow the locale variables; without them (as usual on Windows) the user's
  // interface language.
  SetTextLanguage(LanguageFromEnvironment(UserTextLanguage()));
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", kKexVersion);
    return 0;
  }
  InstallInterruptHandlers();
#ifndef _WIN32
  MapMainStack();
#endif
  // Memory that cannot be had ends the run as every fatal error does: message 107, code 8, the
  // files of the run closed and its temporaries removed (not an abort that leaves them).
  std::set_new_handler([] { ErrorState::OutOfMemory(); });
  for (const KexCommand* c = kKexCommands; c->name; ++c) {
    if (std::strcmp(argv[1], c->name) == 0) return c->run(argc - 2, argv + 2);
  }
  char shown[kUtf8NameSize];
  std::fprintf(stderr, KexText(kTxUnknownCommand), ConsoleText(argv[1], shown));
  PrintUsage(stderr);
  return 2;
}
