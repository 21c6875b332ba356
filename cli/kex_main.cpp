// `kex`: makes, lists, tests and extracts KEX archives and installers. The commands live one
// per file (cmd_*.cpp) and are entered in the table below.
#include <cstdio>
#include <cstring>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "texts/load_message.h"

const KexCommand kKexCommands[] = {
    {"a", "make an archive of files and folders (packed; -m0 stores)", RunAdd},
    {"l", "list an archive or an installer", RunList},
    {"sfx", "make a self-extracting installer: module, catalog and archive", RunSfx},
    {"catalog", "make a message catalog from a translation source", RunCatalog},
    {"t", "test an archive or an installer", RunTest},
    {"x", "extract an archive or an installer", RunExtract},
    {nullptr, nullptr, nullptr},
};

static void PrintUsage(FILE* out) {
  std::fputs("usage: kex COMMAND [OPTIONS] ARCHIVE [FILES...]\ncommands:\n", out);
  for (const KexCommand* c = kKexCommands; c->name; ++c) std::fprintf(out, "  %-8s %s\n", c->name, c->summary);
  std::fputs("kex COMMAND --help shows the command's switches; kex --version the version.\n", out);
}

int main(int argc, char** argv) {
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
  for (const KexCommand* c = kKexCommands; c->name; ++c) {
    if (std::strcmp(argv[1], c->name) == 0) return c->run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "kex: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
