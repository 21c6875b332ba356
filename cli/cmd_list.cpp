// `kex l`: lists the archive in a file (a KEX archive, or any file with one appended within the
// search range): the archive's flags and comment, then one line per entry with its sizes, time,
// attributes, method, version and flags. The exit code is the error state's.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/raw_reader.h"
#include "archive/volume.h"
#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/kex_text.h"
#include "cli/password_input.h"
#include "cli/terminal_front_end.h"
#include "pack/pe_resources.h"
#include "pack/version_resource.h"
#include "platform/charset.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "texts/message_ids.h"

namespace {

struct ListTotals {
  unsigned files = 0;
  unsigned folders = 0;
  uint64_t size = 0;
  uint64_t packed = 0;
};

const char* MethodName(uint8_t method) {
  static const char* const names[] = {"store", "fastest", "fast", "normal", "good", "best"};
  if (method >= kMethodStore && method <= kMethodBest) return names[method - kMethodStore];
  return "unknown";
}

// The entry's name for the terminal as kex prints every name (ConsoleText): in UTF-8 from the
// wide name when there is one, else from the OEM name; control characters escaped.
const char* DisplayName(const EntryHeader& h) {
  static char name[kUtf8NameSize];
  static char shown[4 * kUtf8NameSize];
  if (!NameToUtf8(OemToAnsiStatic(h.name), h.Has(EntryFlag::UnicodeName) ? h.wideName : nullptr, name, sizeof name))
    name[0] = 0;
  return ConsoleText(name, shown);
}

// The archive's (or volume's) name as kex prints every name (ConsoleText): in UTF-8 from the
// wide name it was opened by when there is one.
template <size_t N>
const char* ArchiveNameShown(const Archive& archive, char (&shown)[N]) {
  char name[kUtf8NameSize];
  if (!NameToUtf8(archive.Name, archive.WideName, name, sizeof name)) name[0] = 0;
  return ConsoleText(name, shown);
}

void AttributeText(const EntryHeader& h, char* out) {
  if (h.hostSystem > kHighestWindowsHost) {
    std::snprintf(out, 9, "%08" PRIX32, h.attributes);
    return;
  }
  const char letters[] = "DRHSA";
  const uint32_t bits[] = {0x10, 0x01, 0x02, 0x04, 0x20};
  for (int i = 0; i < 5; ++i) out[i] = (h.attributes & bits[i]) || (i == 0 && h.IsFolder()) ? letters[i] : '.';
  out[5] = 0;
}

void FlagText(const EntryHeader& h, char* out) {
  out[0] = h.Has(EntryFlag::SolidEntry) ? 'S' : '-';
  out[1] = h.Has(EntryFlag::EncryptedEntry) ? 'E' : '-';
  out[2] = h.Has(EntryFlag::ContinuedFromPrevious) ? '<' : '-';
  out[3] = h.Has(EntryFlag::ContinuesInNext) ? '>' : '-';
  out[4] = h.IsFolder() ? 'D' : '-';
  out[5] = 0;
}

void PrintEntry(const EntryHeader& h, bool damaged, ListTotals& totals) {
  char attributes[16], flags[8];
  AttributeText(h, attributes);
  FlagText(h, flags);
  const FileTime& t = h.modified;
  std::printf("%12" PRIu64 " %12" PRIu64 " %04d-%02d-%02d %02d:%02d:%02d %-8s %-7s %3u %s %s%s\n",
              h.unpackedSize64, h.packedSize64, t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, attributes,
              MethodName(h.method), unsigned(h.unpackVersion), flags, DisplayName(h),
              damaged ? KexText(kTxListDamaged) : "");
  // A file split over volumes has a line per part; it counts once, with its size once.
  if (h.Has(EntryFlag::ContinuedFromPrevious)) {
  } else if (h.IsFolder()) {
    ++totals.folders;
  } else {
    ++totals.files;
    totals.size += h.unpackedSize64;
  }
  totals.packed += h.packedSize64;
}

// The comment as text: tabs and line ends kept, other control characters (a zero byte too)
// escaped, ended with a line end.
void PrintComment(const ByteArray& comment) {
  std::string text(reinterpret_cast<const char*>(comment.Data()), comment.Size());
  std::vector<char> shown(4 * text.size() + 1);
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    std::fputs(TerminalText(text.c_str() + at, shown.data(), shown.size(), "\t\r\n"), stdout);
    if (end < text.size()) std::fputs("\\x00", stdout);
    at = end + 1;
  }
  if (text.empty() || text.back() != '\n') std::putchar('\n');
}

// The version strings of the program in front of the archive (an installer's module), one
// line each; nothing when there is no program or it carries no version information.
void PrintVersion(Archive& archive) {
  if (archive.archiveOffset <= 0 || archive.archiveOffset > kMarkerSearchBuffer) return;
  std::vector<uint8_t> image(static_cast<size_t>(archive.archiveOffset));
  {
    SavedPosition saved(archive);
    archive.Seek(0, kSeekBegin);
    if (archive.Read(image.data(), static_cast<int32_t>(image.size())) != static_cast<int32_t>(image.size())) return;
  }
  std::vector<uint8_t> resource;
  std::vector<std::pair<std::u16string, std::u16string>> strings;
  std::string error;
  if (!ReadResource(image, kResourceTypeVersion, 1, &resource, &error) || !ReadVersionStrings(resource, &strings) ||
      strings.empty())
    return;
  std::fputs(KexText(kTxListVersion), stdout);
  for (const auto& s : strings) {
    char key[kNameSize], value[4 * kMaxVersionValue + 4];
    std::vector<wchar_t> wide(s.first.begin(), s.first.end());
    wide.push_back(0);
    if (!WideToAnsi(wide.data(), key, sizeof key)) continue;
    wide.assign(s.second.begin(), s.second.end());
    wide.push_back(0);
    if (!WideToAnsi(wide.data(), value, sizeof value)) CopyBounded(value, "?", sizeof value);
    char shownKey[4 * kNameSize], shownValue[4 * sizeof value];
    std::printf("  %s: %s\n", TerminalText(key, shownKey), TerminalText(value, shownValue));
  }
}

void PrintArchiveHeader(Archive& archive) {
  char shown[4 * kNameSize];
  std::printf(KexText(kTxListArchive), ArchiveNameShown(archive, shown));
  if (archive.archiveOffset != 0) std::printf(KexText(kTxListOffset), archive.archiveOffset);
  PrintVersion(archive);
  char flags[128] = "";
  if (archive.isSolid) AppendBounded(flags, " solid", sizeof flags);
  if (archive.isVolume) AppendBounded(flags, " volume", sizeof flags);
  if (archive.headersEncrypted) AppendBounded(flags, " encrypted-headers", sizeof flags);
  if (archive.hasComment) AppendBounded(flags, " comment", sizeof flags);
  std::printf(KexText(kTxListFlags), flags[0] ? flags : " none");
  ByteArray comment;
  if (archive.LoadComment(comment)) {
    std::fputs(KexText(kTxListComment), stdout);
    PrintComment(comment);
  }
}

// The heading line of the listing: each heading in a column of a fixed number of terminal
// columns and a space, as the entry lines print theirs. A heading wider than its column (some
// Chinese ones) takes its room from the padding that follows, so later columns stay in line.
class HeadingLine {
 public:
  // `right`: aligned right, as the number columns are.
  void Add(KexTextId id, int width, bool right) {
    const char* text = KexText(id);
    const int textColumns = TextColumns(text);
    end_ += width;
    const int pad = end_ - columns_ - textColumns;
    if (right && pad > 0) Pad(pad);
    line_ += text;
    columns_ += textColumns;
    if (end_ > columns_) Pad(end_ - columns_);
    Pad(1);
    ++end_;
  }
  void AddLast(KexTextId id) { line_ += KexText(id); }
  const char* Text() const { return line_.c_str(); }

 private:
  void Pad(int count) {
    line_.append(size_t(count), ' ');
    columns_ += count;
  }

  std::string line_;  // the headings so far, in the ANSI code page
  int columns_ = 0;   // terminal columns line_ takes
  int end_ = 0;       // terminal column where the columns placed so far end, separators included
};

// Walks the headers from the first block after the main header; returns when no header is
// left or at the end block.
void ListEntries(Archive& archive) {
  ListTotals totals;
  HeadingLine headings;
  headings.Add(kTxListSize, 12, true);
  headings.Add(kTxListPacked, 12, true);
  headings.Add(kTxListModified, 19, false);
  headings.Add(kTxListAttributes, 8, false);
  headings.Add(kTxListMethod, 7, false);
  headings.Add(kTxListUnpackVersion, 3, true);
  headings.Add(kTxListEntryFlags, 5, false);
  headings.AddLast(kTxListName);
  std::puts(headings.Text());
  archive.Seek(archive.archiveOffset + kMarkerSize + archive.mainHeader.headerSize, kSeekBegin);
  for (unsigned count = 1; archive.ReadBlockHeader() != 0; ++count) {
    if (archive.currentType == BlockType::FileEntry) {
      const EntryHeader& h = archive.fileHeader;
      bool damaged = !h.Has(EntryFlag::InlineComment) && archive.computedCrc != h.crc16;
      PrintEntry(h, damaged, totals);
    }
    if (archive.currentType == BlockType::EndOfArchive) {
      if ((archive.endHeader.flags & EndFlag::MoreVolumes) == 0) break;
      // The set goes on: its next volume is listed too, as kex t and kex x read it.
      if (!SwitchVolume(archive, nullptr, 'L')) {
        std::fputs(KexText(kTxListVolumeMissing), stdout);
        ErrorState::SetCode(kExitWarning);
        break;
      }
      char shown[4 * kNameSize];
      std::printf(KexText(kTxListVolume), ArchiveNameShown(archive, shown));
      archive.Seek(archive.blockStart, kSeekBegin);
      continue;
    }
    archive.SkipToNextBlock();
    if (count % 128 == 0) UserBreakCheck();
  }
  std::printf(KexText(kTxListTotals), totals.files, KexText(totals.files == 1 ? kTxOneFile : kTxFiles), totals.folders,
              KexText(totals.folders == 1 ? kTxOneFolder : kTxFolders), totals.size, totals.packed);
}

const SwitchRule kListSwitches[] = {{"-p", SwitchValue::kAttached}, {nullptr, SwitchValue::kNone}};

}  // namespace

int RunList(int argc, char** argv) {
  CommandLine line;
  int done = FinishParse(line.Parse("l", kListSwitches, argc, argv), KexText(kTxListUsage));
  if (done >= 0) return done;
  if (line.operands.size() != 1)
    return UsageError("l", line.operands.empty() ? KexText(kTxNoArchive) : KexText(kTxOneArchive));
  TerminalFrontEnd frontEnd;
  frontEnd.quiet = true;
  SetFrontEnd(&frontEnd);
  ErrorState::Reset();
  PasswordSwitches passwords;
  for (const FoundSwitch& s : line.switches) passwords.Take(s.word, false);
  Archive archive;  // its own password buffer, wiped at destruction
  CopyBounded(archive.password, passwords.password, kPasswordSize);
  const ArgumentName archiveName(line.operands[0]);
  if (!archive.OpenOrReport(archiveName.Name(), archiveName.Wide())) {
    ErrorState::SetCode(kExitOpen);
    return ErrorState::ExitCode();
  }
  if (!archive.Identify(true)) {
    // A header that failed decryption (message 112) has closed the archive already.
    if (archive.IsOpen()) ErrorState::Report(kMsgUnknownFormat, nullptr);
    ErrorState::SetCode(kExitFatal);
    return ErrorState::ExitCode();
  }
  // A damaged main header was reported (message 124) and the listing goes on; the run counts
  // as a checksum error. The comment scan has read further headers since, so it is read again.
  archive.Seek(archive.archiveOffset + kMarkerSize, kSeekBegin);
  if (archive.ReadBlockHeader() == 0 || archive.currentType != BlockType::Main ||
      archive.computedCrc != archive.mainHeader.crc16)
    ErrorState::SetCode(kExitCrc);
  PrintArchiveHeader(archive);
  ListEntries(archive);
  std::fflush(stdout);
  SetFrontEnd(nullptr);
  return ErrorState::ExitCode();
}
