// `kex a`: makes a new archive from files and folders, every entry stored (method 0x30) with
// its times and attributes; names beyond ASCII are stored with their UTF-16 form. A comment
// file (-z) becomes the archive comment, the script of an installer.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/terminal_front_end.h"
#include "extract/error_state.h"
#include "pack/archive_builder.h"
#include "platform/file.h"

namespace {

void PrintAddUsage() {
  std::fputs(
      "usage: kex a [-r] [-z COMMENTFILE] ARCHIVE FILES-OR-FOLDERS...\n"
      "  -r              add the folders' subfolders too\n"
      "  -z COMMENTFILE  store the file's text as the archive comment\n",
      stderr);
}

// The whole file `name` into `out`; false (message 109) when it cannot be opened.
bool ReadWholeFile(const char* name, Bytes& out) {
  File file;
  if (!file.OpenOrReport(name, nullptr)) return false;
  uint8_t buffer[65536];
  for (int got; (got = file.Read(buffer, sizeof buffer)) > 0;) out.insert(out.end(), buffer, buffer + got);
  return true;
}

// "dir/" and "dir" name the same folder.
std::string WithoutTrailingSeparators(const char* path) {
  std::string s = path;
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

}  // namespace

int RunAdd(int argc, char** argv) {
  TerminalFrontEnd frontEnd;
  SetFrontEnd(&frontEnd);
  ErrorState::Reset();
  bool recurse = false;
  const char* commentFile = nullptr;
  int i = 0;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; ++i) {
    if (std::strcmp(argv[i], "-r") == 0) {
      recurse = true;
    } else if (std::strcmp(argv[i], "-z") == 0 && i + 1 < argc) {
      commentFile = argv[++i];
    } else if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    } else {
      PrintAddUsage();
      return kExitFatal;
    }
  }
  if (argc - i < 2) {
    PrintAddUsage();
    return kExitFatal;
  }
  Bytes comment;
  if (commentFile && !ReadWholeFile(commentFile, comment)) {
    ErrorState::SetCode(kExitOpen);
    return ErrorState::ExitCode();
  }
  StoreEncoder store;
  ArchiveBuilder builder(store);
  if (!builder.Create(argv[i], comment)) return ErrorState::ExitCode();
  for (int k = i + 1; k < argc; ++k) builder.AddPath(WithoutTrailingSeparators(argv[k]).c_str(), recurse);
  builder.Finish();
  std::printf("%s: %u file%s, %u folder%s\n", argv[i], builder.files, builder.files == 1 ? "" : "s", builder.folders,
              builder.folders == 1 ? "" : "s");
  SetFrontEnd(nullptr);
  return ErrorState::ExitCode();
}
