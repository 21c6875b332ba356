// `kex x` and `kex t`: extract an archive (or an installer) below a folder, or test it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/kex_text.h"
#include "cli/password_input.h"
#include "cli/summary.h"
#include "cli/terminal_front_end.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "platform/charset.h"
#include "platform/file_system.h"
#include "platform/long_path.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "texts/message_ids.h"

namespace {

const SwitchRule kExtractSwitches[] = {
    {"-o", SwitchValue::kRequired}, {"-y", SwitchValue::kNone}, {"-n", SwitchValue::kNone},
    {"-p", SwitchValue::kAttached}, {nullptr, SwitchValue::kNone},
};
const SwitchRule kTestSwitches[] = {{"-p", SwitchValue::kAttached}, {nullptr, SwitchValue::kNone}};

// Runs the extractor with `command` 'X' or 'T' over `argv` (options, archive, masks).
int ExtractCommand(char command, int argc, char** argv) {
  const Summary summary;
  const char* name = command == 'X' ? "x" : "t";
  CommandLine line;
  int done = FinishParse(line.Parse(name, command == 'X' ? kExtractSwitches : kTestSwitches, argc, argv),
                         KexText(kTxExtractUsage));
  if (done >= 0) return done;
  if (line.operands.empty()) return UsageError(name, KexText(kTxNoArchive));
  TerminalFrontEnd frontEnd;
  SetFrontEnd(&frontEnd);
  ErrorState::Reset();
  const char* destination = nullptr;
  PasswordSwitches passwords;
  for (const FoundSwitch& s : line.switches) {
    if (passwords.Take(s.word, false)) continue;
    if (s.word[1] == 'o') destination = s.value;
    if (s.word[1] == 'y') frontEnd.replaceMode = TerminalFrontEnd::ReplaceMode::All;
    if (s.word[1] == 'n') frontEnd.replaceMode = TerminalFrontEnd::ReplaceMode::Never;
  }
  ExtractOptions options;
  options.command = command;
  CopyBounded(options.password, passwords.password, sizeof options.password);
  // The archive by its full path: the destination becomes the current folder first.
  const ArgumentName archive(line.operands[0], true);
  options.archiveNames.Append(archive.Name(), archive.Wide());
  std::string explicitMasks;  // the masks as given, for the message when none matched
  for (size_t k = 1; k < line.operands.size(); ++k) {
    explicitMasks += (k > 1 ? " " : "") + std::string(line.operands[k]);
    std::string text = line.operands[k];  // UTF-8: a '/' byte is always the character
    std::replace(text.begin(), text.end(), '/', '\\');
    const ArgumentName mask(text.c_str());  // as kex.exe matched by its UTF-16 form
    options.fileMasks.Append(mask.Name(), mask.Wide());
  }
  if (options.fileMasks.Count() == 0) options.fileMasks.Append("*");

  if (destination != nullptr) {
    const ArgumentName folder(destination);
    if (!IsDirAttr(GetFileAttr(folder.Name(), folder.Wide()))) CreatePath(folder.Name(), folder.Wide(), false);
    // A folder too long to be the current one (Windows without its long-path setting) is
    // written below by name instead.
    if (!EnterFolder(folder)) {
      if (std::strlen(folder.Name()) < kLongPathLimit || !IsDirAttr(GetFileAttr(folder.Name(), folder.Wide()))) {
        char shown[kUtf8NameSize];
        std::fprintf(stderr, KexText(kTxCannotEnter), "x", ConsoleText(destination, shown, sizeof shown));
        return kExitCreate;
      }
      CopyBounded(options.destination, folder.Name(), kNameSize);
      if (folder.Wide()) CopyBounded(options.wideDestination, folder.Wide(), kNameSize);
    }
  }
  Extractor::Totals totals;
  int selected;
  {
    Extractor extractor;
    extractor.Run(options);
    totals = extractor.RunTotals();
    selected = extractor.OutputCount();
  }
  frontEnd.EndStatusLine();
  // The masks matched nothing: said in words (the extractor's report of it has no text).
  if (selected == 0 && !explicitMasks.empty() && ErrorState::ExitCode() == kExitWarning) {
    const ArgumentName masks(explicitMasks.c_str());
    ErrorState::Report(kMsgNoEntryMatches, masks.Name(), masks.Wide());
  }
  if (ErrorState::ExitCode() == kExitSuccess)
    summary.Print(line.operands[0], totals.files, totals.folders, totals.bytes, KexText(command == 'X' ? kTxExtracted : kTxTested));
  SetFrontEnd(nullptr);
  return ErrorState::ExitCode();
}

}  // namespace

int RunExtract(int argc, char** argv) { return ExtractCommand('X', argc, argv); }
int RunTest(int argc, char** argv) { return ExtractCommand('T', argc, argv); }
