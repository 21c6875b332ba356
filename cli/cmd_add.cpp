// `kex a`: makes a new archive from files and folders, every entry with its times and
// attributes; names beyond ASCII are stored with their UTF-16 form. Entries are packed with the
// LZ encoder at the chosen level (-m1 to -m5, -m0 stores), one stream per entry or one for all
// (-s), parsed by a thread per processor (-jTHREADS), or with -mt by PPM or the choice per file.
// A comment file (-z) becomes the archive comment, the script of an installer. -p encrypts the
// files' data, -hp the headers too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "cli/kex_text.h"
#include "cli/summary.h"
#include "cli/password_input.h"
#include "cli/terminal_front_end.h"
#include "pack/archive_builder.h"
#include "pack/cores.h"
#include "pack/lz_encoder_entry.h"
#include "pack/parallel_entries.h"
#include "pack/ppm_entry_encoder.h"
#include "pack/volume_splitter.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "run/error_state.h"

namespace {

constexpr int kDefaultLevel = 3;
constexpr uint64_t kSmallestVolume = 4096;  // what an installer's first volume keeps for the archive
constexpr int kMaxThreads = 64;  // each LZ thread holds a match finder and a segment: about 50 MB

// Progress on the terminal's status line, once a run has taken longer than a second.
class AddProgress : public EncodeProgress {
 public:
  explicit AddProgress(TerminalFrontEnd& frontEnd) : frontEnd(frontEnd), start(Clock::now()) {}
  void EntryProgress(const char* name, uint64_t done, uint64_t size) override {
    if (!shown && Clock::now() - start < std::chrono::seconds(1)) return;
    shown = true;
    if (name && lastName != name) {
      lastName = name;
      char shown[kUtf8NameSize];  // the front end takes UTF-8; the encoder's names are ANSI
      NameToUtf8(name, nullptr, shown, sizeof shown);
      frontEnd.AnnounceFile(shown, false);
    }
    if (size) frontEnd.UpdateProgress(size, done, size, done);
  }

 private:
  using Clock = std::chrono::steady_clock;
  TerminalFrontEnd& frontEnd;
  Clock::time_point start;
  bool shown = false;
  std::string lastName;   // the entry on the status line
};

// The whole file `name` into `out`; false (message 109) when it cannot be opened.
bool ReadWholeFile(const char* name, Bytes& out) {
  File file;
  const ArgumentName given(name);
  if (!file.OpenOrReport(given.Name(), given.Wide())) return false;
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

// "100k", "2m", "1g" or plain bytes; 0 when the text is not a size.
uint64_t ParseVolumeSize(const char* text) {
  uint64_t value = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value > (uint64_t(1) << 50)) return 0;
    value = value * 10 + uint64_t(*p - '0');
  }
  if (p == text) return 0;
  switch (*p | 0x20) {
    case 'k': value <<= 10; ++p; break;
    case 'm': value <<= 20; ++p; break;
    case 'g': value <<= 30; ++p; break;
    default: break;
  }
  return *p == 0 ? value : 0;
}

// Splits the finished archive `temp` into volumes named after `archive`, then removes it, and
// prints the volumes' names (for an installer it hands them back instead). An interrupt during
// the split removes the volumes (they make no whole set). Every volume is made by its UTF-16
// name, as every file named on the command line; the names handed back are UTF-8.
bool MakeVolumes(const char* temp, const char* archive, uint64_t volumeSize, bool oldNaming,
                 InstallerPacking* installer) {
  std::vector<std::string> names;
  const uint64_t room = installer ? installer->firstVolumeRoom : 0;
  const ArgumentName tempName(temp), firstName(FirstVolumeName(archive, oldNaming).c_str());
  bool ok = SplitIntoVolumes(tempName.Name(), tempName.Wide(), firstName.Name(), firstName.Wide(), volumeSize,
                             oldNaming, &names, volumeSize - room);
  DeleteFileByName(tempName.Name(), tempName.Wide());
  KeepFile(temp);
  for (const std::string& name : names) {
    const ArgumentName volume(name.c_str());
    if (!ok) DeleteFileByName(volume.Name(), volume.Wide());
    else RemoveOnFailure(name);
  }
  if (Interrupted()) ErrorState::Abort(kExitUserBreak);
  for (const std::string& name : names) {
    KeepFile(name);
    char shown[kUtf8NameSize];
    if (ok && !installer) std::printf("%s\n", ConsoleText(name.c_str(), shown));
  }
  if (ok && installer) installer->volumes = names;
  return ok;
}

// A number switch value ("-mo=8"): false unless it is a whole number from `low` to `high`.
bool ParseNumber(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

// -m0 to -m5, -mt, -mo and -mm; false for a switch that is not one of them or has a bad value.
bool ParseMethodSwitch(const char* arg, int* level, PpmEntrySettings* settings) {
  if (arg[2] >= '0' && arg[2] <= '5' && arg[3] == 0) {
    *level = arg[2] - '0';
  } else if (std::strncmp(arg, "-mt=", 4) == 0) {
    const char* m = arg + 4;
    if (std::strcmp(m, "lz") == 0) {
      settings->method = PackMethod::kLz;
    } else if (std::strcmp(m, "ppm") == 0) {
      settings->method = PackMethod::kPpm;
    } else if (std::strcmp(m, "auto") == 0) {
      settings->method = PackMethod::kAuto;
    } else {
      return false;
    }
  } else if (std::strncmp(arg, "-mo=", 4) == 0) {
    if (!ParseNumber(arg + 4, 2, 64, &settings->ppm.order)) return false;
  } else if (std::strncmp(arg, "-mm=", 4) == 0) {
    if (!ParseNumber(arg + 4, 1, 256, &settings->ppm.memoryMb)) return false;
  } else {
    return false;
  }
  return true;
}

// -m5 -s: the best level in one stream chooses between LZ and PPM run by run unless -mt says
// otherwise, and its PPM blocks get a model of higher order and more memory than the default
// unless -mo and -mm say otherwise (measured on a tree of 5,328 files: order 12 in 32 MB packed
// it 0.5 % smaller than order 8 in 16 MB and 0.13 % smaller than order 12 in 16 MB, for the
// same unpacking time per byte saved; 64 MB saved 0.05 % more and unpacked its PPM runs 1.6
// times slower).
constexpr int kBestSolidOrder = 12;
constexpr int kBestSolidMemoryMb = 32;
void BestSolidPacking(const CommandLine& line, PpmEntrySettings* packing) {
  bool method = false, order = false, memory = false;
  for (const FoundSwitch& s : line.switches) {
    method = method || std::strncmp(s.word, "-mt=", 4) == 0;
    order = order || std::strncmp(s.word, "-mo=", 4) == 0;
    memory = memory || std::strncmp(s.word, "-mm=", 4) == 0;
  }
  if (!method) packing->method = PackMethod::kAuto;
  if (!order) packing->ppm.order = kBestSolidOrder;
  if (!memory) packing->ppm.memoryMb = kBestSolidMemoryMb;
}

// The pool's packer for entries of a non-solid PPM or auto archive.
class PpmWholeEntryPacker : public WholeEntryPacker {
 public:
  explicit PpmWholeEntryPacker(const PpmEntryEncoder& ppm) : ppm(ppm) {}
  bool Pack(const uint8_t* data, size_t size, std::vector<uint8_t>* packed, int* kind) override {
    bool usedPpm = false;
    const bool ok = ppm.PackEntry(data, size, packed, &usedPpm);
    *kind = usedPpm ? 1 : 0;
    return ok;
  }

 private:
  const PpmEntryEncoder& ppm;
};

// The entry encoder for the switches: -m0 stores; LZ goes through the LZ encoder (solid or not),
// PPM and auto through the PPM encoder, which packs its LZ entries at the same level. Without
// -s and with more than one thread, the entries are packed side by side by a pool.
class Encoders {
 public:
  Encoders(int level, bool solid, int threads, PpmEntrySettings packing, EncodeProgress* progress)
      : ppm(WithLevel(packing, level, solid, threads)) {
    if (level > 0 && packing.method == PackMethod::kLz) {
      lz.reset(new LzEntryEncoder(level, solid, threads));
      if (!lz->Init()) ErrorState::OutOfMemory();
      lz->SetProgress(progress);
      chosen = lz.get();
      if (!solid && threads > 1)
        pool.reset(new ParallelEntryEncoder(*lz, [level] { return MakeLzWholeEntryPacker(level); }, threads));
    } else if (level > 0) {
      chosen = &ppm;
      ppm.SetProgress(progress);
      if (!solid && threads > 1)
        pool.reset(new ParallelEntryEncoder(
            ppm, [this] { return std::unique_ptr<WholeEntryPacker>(new PpmWholeEntryPacker(ppm)); }, threads,
            [this](int kind) { ppm.Count(kind != 0); }));
    }
    if (pool) chosen = pool.get();
  }
  EntryEncoder& Chosen() { return *chosen; }

 private:
  static PpmEntrySettings WithLevel(PpmEntrySettings packing, int level, bool solid, int threads) {
    packing.lzLevel = level > 0 ? level : kDefaultLevel;
    packing.solid = solid;
    packing.threads = threads;
    return packing;
  }
  StoreEncoder store;
  PpmEntryEncoder ppm;
  std::unique_ptr<LzEntryEncoder> lz;
  std::unique_ptr<ParallelEntryEncoder> pool;  // last: its threads end before what they use
  EntryEncoder* chosen = &store;
};

// Checks the password switches and asks for the password when none was given with them.
bool PreparePassword(PasswordSwitches& passwords, bool volumes) {
  if (!passwords.given) return true;
  if (passwords.conflict) {
    std::fputs(KexText(kTxPasswordsDiffer), stderr);
    return false;
  }
  if (passwords.headers && volumes) {
    std::fputs(KexText(kTxNoEncryptedVolumes), stderr);
    return false;
  }
  return passwords.password[0] || ReadNewPassword(passwords.password, sizeof passwords.password);
}

}  // namespace

const SwitchRule kAddSwitches[] = {
    {"-r", SwitchValue::kNone},      {"-s", SwitchValue::kNone},     {"-z", SwitchValue::kRequired},
    {"-v", SwitchValue::kRequired},  {"-vn", SwitchValue::kNone},    {"-m", SwitchValue::kAttached},
    {"-p", SwitchValue::kAttached},  {"-hp", SwitchValue::kAttached}, {"-L", SwitchValue::kNone},
    {"-j", SwitchValue::kRequired},
    {nullptr, SwitchValue::kNone},
};

int RunAddFor(InstallerPacking* installer, int argc, char** argv) {
  const Summary summary;
  CommandLine line;
  int done = FinishParse(line.Parse("a", kAddSwitches, argc, argv), KexText(kTxAddUsage));
  if (done >= 0) return done;
  if (line.operands.size() < 2)
    return UsageError("a", line.operands.empty() ? KexText(kTxNoArchive) : KexText(kTxNoFilesToAdd));
  TerminalFrontEnd frontEnd;
  SetFrontEnd(&frontEnd);
  ErrorState::Reset();
  const char* commentFile = nullptr;
  uint64_t volumeSize = 0;
  const char* volumeText = "";  // -v as written
  bool oldVolumeNaming = false;
  bool solid = false;
  bool followLinks = false;  // -L
  int level = kDefaultLevel;
  int threads = AvailableCores();
  PpmEntrySettings packing;
  packing.method = PackMethod::kLz;
  PasswordSwitches passwords;
  char shown[kUtf8NameSize];  // a switch value as the console shows it
  for (const FoundSwitch& s : line.switches) {
    const std::string name = s.rule->name;
    if (passwords.Take(s.word, true)) continue;
    if (name == "-s") solid = true;
    if (name == "-L") followLinks = true;
    if (name == "-z") commentFile = s.value;
    if (name == "-vn") oldVolumeNaming = true;
    if (name == "-v") volumeText = s.value;
    if (name == "-v" && (volumeSize = ParseVolumeSize(s.value)) == 0)
      return UsageError("a", KexText(kTxBadVolumeSize), ConsoleText(s.value, shown));
    if (name == "-m" && !ParseMethodSwitch(s.word, &level, &packing))
      return UsageError("a", KexText(kTxBadSwitch), ConsoleText(s.word, shown));
    if (name == "-j" && !ParseNumber(s.value, 1, kMaxThreads, &threads))
      return UsageError("a", KexText(kTxBadThreadCount), ConsoleText(s.value, shown));
  }
  if (level == 5 && solid) BestSolidPacking(line, &packing);
  const char* archiveName = line.operands[0];
  // The first volume of an installer holds the module too; a volume needs about 4 KB at least.
  if (installer && volumeSize && installer->firstVolumeRoom + kSmallestVolume > volumeSize)
    return UsageError("sfx", KexText(kTxVolumeTooSmall), ConsoleText(volumeText, shown));
  if (!PreparePassword(passwords, volumeSize != 0)) return kExitFatal;
  Bytes comment;
  if (commentFile && !ReadWholeFile(commentFile, comment)) {
    ErrorState::SetCode(kExitOpen);
    return ErrorState::ExitCode();
  }
  AddProgress progress(frontEnd);
  frontEnd.actionVerb = KexText(kTxAdding);
  Encoders encoders(level, solid, std::min(threads, kMaxThreads), packing, &progress);
  ArchiveBuilder builder(encoders.Chosen());
  if (passwords.given && !builder.SetEncryption(passwords.password, passwords.headers)) return kExitFatal;
  // The archive is written under a temporary name and renamed when complete; a set is first
  // written so as one archive, then split.
  const std::string target = TemporaryNameFor(archiveName);
  const ArgumentName finalName(archiveName);
  builder.NeverAdd(finalName.Name(), finalName.Wide());
  builder.SetFollowLinks(followLinks);
  if (installer) {
    const ArgumentName installerName(installer->neverAdd.c_str());
    builder.NeverAdd(installerName.Name(), installerName.Wide());
  }
  RemoveOnFailure(target);
  const ArgumentName targetName(target.c_str());
  if (!builder.Create(targetName.Name(), comment, targetName.Wide())) return ErrorState::ExitCode();
  for (size_t k = 1; k < line.operands.size(); ++k) {
    const ArgumentName path(WithoutTrailingSeparators(line.operands[k]).c_str());
    builder.AddPath(path.Name(), true, path.Wide());
  }
  builder.Finish();
  frontEnd.EndStatusLine();
  if (volumeSize) {
    if (!MakeVolumes(target.c_str(), archiveName, volumeSize, oldVolumeNaming, installer)) {
      ErrorState::SetCode(kExitCreate);
      return ErrorState::ExitCode();
    }
  } else if (!CommitTemporary(target, archiveName)) {
    return ErrorState::ExitCode();
  }
  if (!installer)  // kex sfx ends with a summary of its own
    summary.Print(archiveName, builder.files, builder.folders, builder.fileBytes, KexText(kTxAdded));
  SetFrontEnd(nullptr);
  return ErrorState::ExitCode();
}

int RunAdd(int argc, char** argv) { return RunAddFor(nullptr, argc, argv); }
