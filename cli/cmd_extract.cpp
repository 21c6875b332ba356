// `kex x` and `kex t`: extract an archive (or an installer) below a folder, or test it.
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "cli/password_input.h"
#include "cli/terminal_front_end.h"
#include "extract/error_state.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "platform/charset.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/strings.h"

#ifdef _WIN32
#include <direct.h>
#define KEX_CHDIR _chdir
#else
#include <unistd.h>
#define KEX_CHDIR chdir
#endif

namespace {

void PrintExtractUsage() {
  std::fputs(
      "usage: kex x [-o DIR] [-y | -n] [-p[PASSWORD]] ARCHIVE [FILE-MASKS...]\n"
      "       kex t [-p[PASSWORD]] ARCHIVE [FILE-MASKS...]\n"
      "  -o DIR  extract below DIR (created when missing; default: the current folder)\n"
      "  -y      replace existing files without asking\n"
      "  -n      keep existing files without asking\n"
      "  -p[PASSWORD]  the password of encrypted entries or headers; without it (or with -p\n"
      "          alone) it is asked for on the terminal when needed\n",
      stderr);
}

// Runs the extractor with `command` 'X' or 'T' over `argv` (options, archive, masks).
int ExtractCommand(char command, int argc, char** argv) {
  TerminalFrontEnd frontEnd;
  SetFrontEnd(&frontEnd);
  ErrorState::Reset();
  const char* destination = nullptr;
  PasswordSwitches passwords;
  int i = 0;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; ++i) {
    const char* option = argv[i];
    if (passwords.Take(argv[i], false)) {
      continue;
    } else if (command == 'X' && std::strcmp(option, "-o") == 0 && i + 1 < argc) {
      destination = argv[++i];
    } else if (command == 'X' && std::strcmp(option, "-y") == 0) {
      frontEnd.replaceMode = TerminalFrontEnd::ReplaceMode::All;
    } else if (command == 'X' && std::strcmp(option, "-n") == 0) {
      frontEnd.replaceMode = TerminalFrontEnd::ReplaceMode::Never;
    } else if (std::strcmp(option, "--") == 0) {
      ++i;
      break;
    } else {
      std::fprintf(stderr, "kex %c: unknown option %s\n", command | 0x20, option);
      PrintExtractUsage();
      return 2;
    }
  }
  if (i >= argc) {
    PrintExtractUsage();
    return 2;
  }
  ExtractOptions options;
  options.command = command;
  CopyBounded(options.password, passwords.password, sizeof options.password);
  char archive[kNameSize];
  FullPathName(argv[i++], archive);
  options.archiveNames.Append(archive);
  for (; i < argc; ++i) {
    char mask[kNameSize];
    ToBackslashes(argv[i], mask, sizeof mask);
    options.fileMasks.Append(mask);
  }
  if (options.fileMasks.Count() == 0) options.fileMasks.Append("*");

  if (destination != nullptr) {
    char folder[kNameSize];
    FormatText(folder, sizeof folder, "%s", destination);
    if (!IsDirAttr(GetFileAttr(folder, nullptr))) CreatePath(folder, nullptr, false);
    if (KEX_CHDIR(destination) != 0) {
      std::fprintf(stderr, "kex x: cannot enter %s\n", destination);
      return kExitCreate;
    }
  }
  {
    Extractor extractor;
    extractor.Run(options);
  }
  frontEnd.EndStatusLine();
  SetFrontEnd(nullptr);
  return ErrorState::ExitCode();
}

}  // namespace

int RunExtract(int argc, char** argv) { return ExtractCommand('X', argc, argv); }
int RunTest(int argc, char** argv) { return ExtractCommand('T', argc, argv); }
