// `kex sfx`: makes a self-extracting installer: the module, an optional message catalog, and an
// archive whose comment is the installer script, written one after the other into OUT.exe.
// The archive is either given (-a) or made from files and folders by `kex a` itself, with its
// options, so that installers store names, times and methods exactly as archives do.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "cli/kex_text.h"
#include "cli/terminal_front_end.h"
#include "pack/block_writer.h"
#include "pack/icon_resources.h"
#include "pack/manifest.h"
#include "pack/pe_resources.h"
#include "pack/script_check.h"
#include "pack/version_resource.h"
#include "platform/charset.h"
#include "run/error_state.h"

namespace fs = std::filesystem;

namespace {

// The command line's names are UTF-8 (as kex.exe too): paths are made from them and turned back
// into them so, never through the ANSI code page.
fs::path PathOf(const std::string& utf8) { return fs::u8path(utf8); }
std::string NameOf(const fs::path& path) { return path.u8string(); }
// A name as the console shows it, for the messages.
std::string Shown(const std::string& name) {
  char text[kUtf8NameSize];
  return ConsoleText(name.c_str(), text);
}

constexpr uintmax_t kModuleLimit = 524272;  // the module searches its archive within this
constexpr uint16_t kPictureId = 101;         // the start and licence dialogs' picture
constexpr uint16_t kIconGroupId = 100;       // the program's icon
constexpr uint16_t kVersionId = 1;           // the version resource
constexpr uint16_t kManifestId = 1;          // the manifest Windows reads at process creation
constexpr uint16_t kModuleLanguage = 0x0804;  // the language of the module's resources
// The room for the picture in the start and licence dialogs at normal font sizes: the picture
// control at 6, 9 dialog units may grow to the text column at 75 units and down to the
// dialog's bottom margin; with the dialogs' 9-point font a unit is about 1.48 x 1.38 pixels.
constexpr uint32_t kPictureMaxWidth = 100;
constexpr uint32_t kPictureMaxHeight = 300;

bool ReadFile(const std::string& name, Bytes& out) {
  FILE* f = OpenArgumentFile(name.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.insert(out.end(), buffer, buffer + got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::string DefaultModule() {
  std::error_code error;
  fs::path self = fs::canonical("/proc/self/exe", error);
  fs::path dir = error ? fs::path(".") : self.parent_path();
  for (fs::path candidate : {dir / "kexsfx.exe", dir / ".." / ".." / "cross" / "sfx" / "kexsfx.exe"})
    if (fs::exists(candidate, error)) return NameOf(candidate);
  return "kexsfx.exe";
}

bool WriteAll(const std::string& name, const std::vector<const Bytes*>& parts) {
  FILE* f = OpenArgumentFile(name.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (const Bytes* part : parts)
    if (!part->empty() && std::fwrite(part->data(), 1, part->size(), f) != part->size()) ok = false;
  if (std::fclose(f) != 0) ok = false;
  std::error_code ignored;
  if (!ok) fs::remove(PathOf(name), ignored);
  return ok;
}

bool EndsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

// The deepest folder that holds both `a` and `b` (empty when they share no root).
fs::path CommonFolder(const fs::path& a, const fs::path& b) {
  fs::path common;
  for (auto i = a.begin(), j = b.begin(); i != a.end() && j != b.end() && *i == *j; ++i, ++j) common /= *i;
  return common;
}

// Where `kex a` runs and what it is given for each input: the deepest folder that holds every
// input, and each input's path below it, or, for "folder/", "." (its contents at the top; the
// folder itself must then be that folder). Inputs that do not exist or cannot be placed so are
// reported; the result is the exit code then (2, wrong usage), else 0.
int PlanInputs(const std::vector<std::string>& inputs, fs::path& base, std::vector<std::string>& names) {
  std::vector<fs::path> paths;
  const std::string* contentsInput = nullptr;  // an input written as "folder/"
  for (const std::string& input : inputs) {
    std::error_code error;
    fs::path path = fs::absolute(PathOf(input), error).lexically_normal();
    if (error || !fs::exists(path, error)) {
      std::fprintf(stderr, KexText(kTxSfxNoSuchInput), Shown(input).c_str());
      return 2;
    }
    bool contents = EndsWithSeparator(input) && fs::is_directory(path, error);
    std::string trimmed = NameOf(path);
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    path = PathOf(trimmed);
    fs::path folder = contents ? path : path.parent_path();
    if (!contents && path.filename().empty()) {
      std::fprintf(stderr, KexText(kTxSfxNamesNothing), Shown(input).c_str());
      return 2;
    }
    base = paths.empty() ? folder : CommonFolder(base, folder);
    if (contents && contentsInput) {
      std::fprintf(stderr, KexText(kTxSfxOneContents), Shown(*contentsInput).c_str(),
                   Shown(input).c_str());
      return 2;
    }
    if (contents) contentsInput = &input;
    paths.push_back(contents ? fs::path() : path);
  }
  if (contentsInput && paths.size() > 1) {
    std::fprintf(stderr, KexText(kTxSfxContentsAlone), Shown(*contentsInput).c_str());
    return 2;
  }
  if (base.empty()) {
    std::fputs(KexText(kTxSfxNoCommonFolder), stderr);
    return 2;
  }
  for (const fs::path& path : paths) names.push_back(path.empty() ? std::string(".") : NameOf(path.lexically_relative(base)));
  return 0;
}

// What the inputs hold, for the summary.
struct InputTotals {
  uint64_t files = 0, folders = 0, bytes = 0;
};

// Counts what `kex a` will store from `names` below `base`, and warns about names that differ
// only in case within one folder: on Windows the second would replace the first.
InputTotals SurveyInputs(const fs::path& base, const std::vector<std::string>& names) {
  InputTotals totals;
  std::vector<fs::path> stored;  // paths below base, as kex a stores them
  for (const std::string& name : names) {
    std::error_code error;
    const fs::path top = base / PathOf(name);
    if (name != ".") stored.push_back(PathOf(name).lexically_normal());
    if (!fs::is_directory(top, error)) {
      ++totals.files;
      totals.bytes += fs::file_size(top, error);
      continue;
    }
    if (name != ".") ++totals.folders;
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
      const bool folder = it->is_directory(error);
      if (folder) ++totals.folders;
      else ++totals.files, totals.bytes += it->file_size(error);
      stored.push_back(it->path().lexically_relative(base));
    }
  }
  std::sort(stored.begin(), stored.end(), [](const fs::path& a, const fs::path& b) {
    const int c = CompareNoCase(NameOf(a).c_str(), NameOf(b).c_str());
    return c != 0 ? c < 0 : NameOf(a) < NameOf(b);
  });
  for (size_t i = 1; i < stored.size(); ++i) {
    const fs::path& a = stored[i - 1];
    const fs::path& b = stored[i];
    if (CompareNoCase(NameOf(a).c_str(), NameOf(b).c_str()) == 0 && a != b && a.parent_path() == b.parent_path())
      std::fprintf(stderr, KexText(kTxSfxCaseClash),
                   Shown(NameOf(a)).c_str(), Shown(NameOf(b)).c_str());
  }
  return totals;
}

// Packs the inputs with `kex a` (and the given archive options) into `archive`. 0 when it is
// made (also when kex a left a file out with a warning, which it has reported), 2 for wrong
// usage, 1 when packing failed.
int PackWithAdd(const std::vector<std::string>& inputs, const std::vector<std::string>& addOptions,
                const std::string& script, const std::string& archive, InstallerPacking* packing,
                InputTotals* totals) {
  fs::path base;
  std::vector<std::string> names;
  if (int code = PlanInputs(inputs, base, names)) return code;
  *totals = SurveyInputs(base, names);
  std::vector<std::string> args = addOptions;
  if (!script.empty()) {
    args.push_back("-z");
    std::error_code error;
    args.push_back(NameOf(fs::absolute(PathOf(script), error)));
  }
  args.push_back("--");
  args.push_back(archive);
  args.insert(args.end(), names.begin(), names.end());
  std::error_code error;
  fs::path previous = fs::current_path(error);
  fs::current_path(base, error);
  if (error) {
    std::fprintf(stderr, KexText(kTxCannotEnter), "sfx", Shown(NameOf(base)).c_str());
    return 1;
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  int code = RunAddFor(packing, int(argv.size()), argv.data());
  fs::current_path(previous, error);
  return code <= kExitWarning ? 0 : code == kExitFatal ? 2 : 1;
}

// A volume set for an installer: the set is made beside OUT.exe, and its first volume becomes
// the installer, named so that the reader's next-volume rule leads to the second one: with the
// new names setup.exe becomes setup.part1.exe (followed by setup.part2.kex), with the old names
// it stays setup.exe (followed by setup.k00). `*out` is changed to the installer's name. The result is
// PackWithAdd's.
int PackVolumeSet(const std::vector<std::string>& inputs, const std::vector<std::string>& addOptions,
                  const std::string& script, bool oldNaming, InstallerPacking* packing, std::string* out,
                  Bytes& firstVolume, InputTotals* totals) {
  std::error_code error;
  fs::path outPath = fs::absolute(PathOf(*out), error);
  fs::path stem = outPath.parent_path() / outPath.stem();
  std::string setName = NameOf(stem) + ".kex";
  std::string installer = oldNaming ? NameOf(stem) + ".exe" : NameOf(stem) + ".part1.exe";
  packing->neverAdd = installer;
  if (int code = PackWithAdd(inputs, addOptions, script, setName, packing, totals)) return code;
  for (const std::string& volume : packing->volumes) RemoveOnFailure(volume);
  const std::string first = packing->volumes.front();
  if (!ReadFile(first, firstVolume)) return 1;
  fs::remove(PathOf(first), error);  // its bytes are the installer's archive
  KeepFile(first);
  *out = installer;
  return 0;
}

// What the publisher changes in the module's resources.
struct ModuleChanges {
  std::string picture;       // -b: a .bmp file
  std::string icon;          // -i: an .ico file
  VersionInfo version;       // -V: the version strings, none when empty
  std::string level;         // -e: the requested execution level, empty to keep the module's
};

// The module with PICTURE as its bitmap: 0, or the exit code after a message (6 for a picture
// that cannot be read, 2 for one that is not a bitmap or a module that cannot take it).
int SetPicture(const std::string& picture, Bytes* module) {
  Bytes file, dib;
  std::string error;
  if (!ReadFile(picture, file)) {
    std::fprintf(stderr, KexText(kTxSfxCannotReadPicture), Shown(picture).c_str());
    return 6;
  }
  if (!BitmapResourceFromFile(file, &dib, &error)) {
    std::fprintf(stderr, KexText(kTxSfxBadPicture), Shown(picture).c_str(), error.c_str());
    return 2;
  }
  uint32_t width = 0, height = 0;
  BitmapSize(dib, &width, &height);
  if (width > kPictureMaxWidth || height > kPictureMaxHeight) {
    std::fprintf(stderr, KexText(kTxSfxPictureTooLarge), Shown(picture).c_str(), width, height, kPictureMaxWidth, kPictureMaxHeight);
    return 2;
  }

  if (!ReplaceResource(module, kResourceTypeBitmap, kPictureId, kModuleLanguage, dib, &error)) {
    std::fprintf(stderr, KexText(kTxSfxCannotPutPicture), error.c_str());
    return 2;
  }
  return 0;
}

// The module with ICON's images as its icon: 0, or 6 / 2 as for the picture.
int SetIcon(const std::string& icon, Bytes* module) {
  Bytes file;
  std::vector<IconImage> images;
  std::string error;
  if (!ReadFile(icon, file)) {
    std::fprintf(stderr, KexText(kTxSfxCannotReadIcon), Shown(icon).c_str());
    return 6;
  }
  if (!IconImagesFromFile(file, &images, &error)) {
    std::fprintf(stderr, KexText(kTxSfxBadIcon), Shown(icon).c_str(), error.c_str());
    return 2;
  }
  if (!ReplaceIconGroup(module, kIconGroupId, kModuleLanguage, images, &error)) {
    std::fprintf(stderr, KexText(kTxSfxCannotPutIcon), error.c_str());
    return 2;
  }
  return 0;
}

// The module with its manifest asking for `level`: 0, or 2 after a message.
int SetLevel(const std::string& level, Bytes* module) {
  Bytes manifest;
  std::string error;
  if (!ReadResource(*module, kResourceTypeManifest, kManifestId, &manifest, &error) ||
      !SetExecutionLevel(&manifest, level, &error) ||
      !ReplaceResource(module, kResourceTypeManifest, kManifestId, kModuleLanguage, manifest, &error)) {
    std::fprintf(stderr, KexText(kTxSfxCannotSetLevel), error.c_str());
    return 2;
  }
  return 0;
}

// Reads the module and makes the changes: 0, or the exit code after a message. A signed module
// is refused: its signature would not cover what is appended, and a signature must be made last.
int BuildModule(const std::string& module, const ModuleChanges& changes, Bytes* moduleBytes) {
  if (!ReadFile(module, *moduleBytes)) {
    std::fprintf(stderr, KexText(kTxSfxCannotReadModule), Shown(module).c_str());
    return 6;
  }
  if (ImageIsSigned(*moduleBytes)) {
    std::fprintf(stderr, KexText(kTxSfxModuleSigned),
                 Shown(module).c_str());
    return 2;
  }
  if (int code = changes.picture.empty() ? 0 : SetPicture(changes.picture, moduleBytes)) return code;
  if (int code = changes.icon.empty() ? 0 : SetIcon(changes.icon, moduleBytes)) return code;
  if (int code = changes.level.empty() ? 0 : SetLevel(changes.level, moduleBytes)) return code;
  std::string error;
  if (!changes.version.strings.empty() &&
      !ReplaceResource(moduleBytes, kResourceTypeVersion, kVersionId, kModuleLanguage,
                       VersionResource(changes.version, kModuleLanguage), &error)) {
    std::fprintf(stderr, KexText(kTxSfxCannotPutVersion), error.c_str());
    return 2;
  }
  return 0;
}

// The script kex a stores: SCRIPT itself, or with a licence file SCRIPT and the licence's block
// in `temp`, a file beside OUT that the caller removes. The script's warnings go to standard
// error. 0, or the exit code after a message.
int PrepareScript(const std::string& script, const std::string& licence, const std::string& out,
                  std::string* packScript, std::string* temp) {
  Bytes scriptBytes, licenceBytes;
  if (!script.empty() && !ReadFile(script, scriptBytes)) {
    std::fprintf(stderr, KexText(kTxSfxCannotReadScript), Shown(script).c_str());
    return 6;
  }
  std::string text(scriptBytes.begin(), scriptBytes.end());
  for (const ScriptWarning& w : CheckScript(text))
    std::fprintf(stderr, KexText(kTxSfxScriptWarning), Shown(script).c_str(), w.line, w.text.c_str());
  *packScript = script;
  if (licence.empty()) return 0;
  std::string error;
  if (!ReadFile(licence, licenceBytes)) {
    std::fprintf(stderr, KexText(kTxSfxCannotReadLicence), Shown(licence).c_str());
    return 6;
  }
  if (!AddLicense(&text, std::string(licenceBytes.begin(), licenceBytes.end()), &error)) {
    std::fprintf(stderr, KexText(kTxSfxBadLicence), Shown(licence).c_str(), error.c_str());
    return 2;
  }
  std::error_code ignored;
  *temp = NameOf(fs::absolute(PathOf(out), ignored)) + ".script-part";
  RemoveOnFailure(*temp);
  Bytes merged(text.begin(), text.end());
  if (!WriteAll(*temp, {&merged})) {
    std::fprintf(stderr, KexText(kTxCannotWrite), "sfx", Shown(*temp).c_str());
    return 9;
  }
  *packScript = *temp;
  return 0;
}

void RemoveTemporaryScript(const std::string& temp) {
  if (temp.empty()) return;
  std::error_code ignored;
  fs::remove(PathOf(temp), ignored);
  KeepFile(temp);
}

// Whether the switches handed to kex a choose how to pack; without any the installer gets the
// best level in one solid stream (made once, downloaded often: the smallest file wins).
bool ChoosesPacking(const std::vector<std::string>& addOptions) {
  for (const std::string& option : addOptions)
    if ((option.size() > 2 && option.compare(0, 2, "-m") == 0) || option == "-s") return true;
  return false;
}

// "OUT: 3 files, 1 folder, N bytes packed into M (R %); installer S bytes, T s", on standard
// output only when it is a terminal (as kex a's summary), so that pipes get nothing extra.
void PrintSummary(const std::string& out, const InputTotals* totals, size_t archiveSize, size_t installerSize,
                  double seconds) {
  if (!StreamIsTerminal(stdout)) return;
  char shown[kUtf8NameSize];
  std::printf("%s: ", ConsoleText(out.c_str(), shown));
  if (totals) {
    std::printf(KexText(kTxSfxSummaryPacked), totals->files, KexText(totals->files == 1 ? kTxOneFile : kTxFiles),
                totals->folders, KexText(totals->folders == 1 ? kTxOneFolder : kTxFolders), totals->bytes, archiveSize);
    if (totals->bytes) std::printf(" (%.1f %%)", 100.0 * double(archiveSize) / double(totals->bytes));
    std::printf("; ");
  }
  std::printf(KexText(kTxSfxSummaryInstaller), installerSize, seconds);
}

}  // namespace

const SwitchRule kSfxSwitches[] = {
    {"-m", SwitchValue::kNextWord}, {"--module", SwitchValue::kRequired}, {"-b", SwitchValue::kRequired},
    {"-c", SwitchValue::kRequired}, {"-z", SwitchValue::kRequired},       {"-a", SwitchValue::kRequired},
    {"-i", SwitchValue::kRequired}, {"-V", SwitchValue::kRequired},       {"-e", SwitchValue::kRequired},
    {"-l", SwitchValue::kRequired},
    {nullptr, SwitchValue::kNone},
};

namespace {

// What the command line asks of kex sfx.
struct SfxOptions {
  std::string module, catalog, script, licence, archive, out;
  ModuleChanges changes;
  std::vector<std::string> inputs;      // the files and folders to pack
  std::vector<std::string> addOptions;  // kex a's switches, each value written after the letters
  bool volumes = false;                 // -v: the archive is made as a volume set
  bool oldNaming = false;               // -vn: with the old volume names
};

// Sorts the parsed switches and operands into `o`: 0, or the exit code after a message.
int ReadOptions(const CommandLine& line, SfxOptions* o) {
  for (const FoundSwitch& s : line.switches) {
    const std::string name = s.rule->name;
    std::string* target = name == "-m" && s.rule->value == SwitchValue::kNextWord ? &o->module
                          : name == "--module" ? &o->module : name == "-b" ? &o->changes.picture
                          : name == "-c" ? &o->catalog : name == "-z" ? &o->script : name == "-a" ? &o->archive
                          : name == "-i" ? &o->changes.icon : name == "-e" ? &o->changes.level
                          : name == "-l" ? &o->licence : nullptr;
    if (target) {
      *target = s.value;
      continue;
    }
    if (name == "-V") {
      std::string error;
      if (!AddVersionSetting(s.value, &o->changes.version, &error)) return UsageError("sfx", KexText(kTxVersionSetting), Shown(error).c_str());
      continue;
    }
    o->volumes = o->volumes || name == "-v";
    o->oldNaming = o->oldNaming || name == "-vn";
    o->addOptions.push_back(name + s.value);
  }
  if (line.operands.empty()) return UsageError("sfx", KexText(kTxNoInstallerName));
  o->out = line.operands[0];
  o->inputs.assign(line.operands.begin() + 1, line.operands.end());
  if (o->archive.empty() == o->inputs.empty())
    return UsageError("sfx", o->archive.empty() ? KexText(kTxNoFilesToPack) : KexText(kTxArchiveTakesNoFiles));
  if (!o->archive.empty() && (!o->script.empty() || !o->licence.empty() || !o->addOptions.empty())) {
    std::fputs(KexText(kTxSfxArchiveOptionsNeedFiles), stderr);
    return 2;
  }
  // The best LZ level in one stream: -m5 -s alone takes PPM for text too, which installs slower.
  if (o->archive.empty() && !ChoosesPacking(o->addOptions))
    o->addOptions.insert(o->addOptions.begin(), {"-m5", "-s", "-mt=lz"});
  if (o->module.empty()) o->module = DefaultModule();
  return 0;
}

}  // namespace

int RunSfx(int argc, char** argv) {
  CommandLine line;
  int done = FinishParse(line.Parse("sfx", kSfxSwitches, argc, argv, kAddSwitches), KexText(kTxSfxUsage));
  if (done >= 0) return done;
  const auto start = std::chrono::steady_clock::now();
  SfxOptions o;
  if (int code = ReadOptions(line, &o)) return code;
  std::string& out = o.out;
  const std::string &module = o.module, &catalog = o.catalog, &archive = o.archive;
  const std::vector<std::string>& inputs = o.inputs;
  const std::vector<std::string>& addOptions = o.addOptions;
  Bytes moduleBytes, catalogBytes, archiveBytes;
  if (int code = BuildModule(module, o.changes, &moduleBytes)) return code;
  if (!catalog.empty() && !ReadFile(catalog, catalogBytes)) {
    std::fprintf(stderr, KexText(kTxSfxCannotReadCatalog), Shown(catalog).c_str());
    return 6;
  }
  if (!catalogBytes.empty() && catalogBytes.back() != 0) catalogBytes.push_back(0);  // ends the catalog text
  if (moduleBytes.size() + catalogBytes.size() >= kModuleLimit) {
    std::fprintf(stderr, KexText(kTxSfxModuleTooLarge),
                 moduleBytes.size() + catalogBytes.size(), kModuleLimit);
    return 2;
  }
  std::string packScript, tempScript;
  if (archive.empty())
    if (int code = PrepareScript(o.script, o.licence, out, &packScript, &tempScript)) return code;
  InputTotals totals;
  InstallerPacking packing;
  packing.firstVolumeRoom = moduleBytes.size() + catalogBytes.size();
  std::error_code error;
  packing.neverAdd = NameOf(fs::absolute(PathOf(out), error));
  if (!archive.empty()) {
    if (!ReadFile(archive, archiveBytes)) {
      std::fprintf(stderr, KexText(kTxSfxCannotReadArchive), Shown(archive).c_str());
      return 6;
    }
  } else if (o.volumes) {
    const int code = PackVolumeSet(inputs, addOptions, packScript, o.oldNaming, &packing, &out, archiveBytes, &totals);
    RemoveTemporaryScript(tempScript);
    if (code) return code;
  } else {
    const std::string packed = packing.neverAdd + ".kex-part";
    RemoveOnFailure(packed);
    int code = PackWithAdd(inputs, addOptions, packScript, packed, &packing, &totals);
    RemoveTemporaryScript(tempScript);
    if (code == 0 && !ReadFile(packed, archiveBytes)) code = 1;
    fs::remove(PathOf(packed), error);
    KeepFile(packed);
    if (code) return code;
  }
  // The installer is written under a temporary name and renamed once complete: an interrupted or
  // failed run leaves an older installer as it was and no part of the new one.
  const std::string temporary = TemporaryNameFor(out);
  RemoveOnFailure(temporary);
  if (!WriteAll(temporary, {&moduleBytes, &catalogBytes, &archiveBytes})) {
    KeepFile(temporary);
    std::fprintf(stderr, KexText(kTxCannotWrite), "sfx", Shown(out).c_str());
    RemoveFilesOfFailedRun();
    return 9;
  }
  if (!CommitTemporary(temporary, out)) {
    RemoveFilesOfFailedRun();
    return 9;
  }
  if (o.volumes) {
    char shown[kUtf8NameSize];
    std::printf("%s\n", ConsoleText(out.c_str(), shown));
    for (size_t i = 1; i < packing.volumes.size(); ++i) std::printf("%s\n", ConsoleText(packing.volumes[i].c_str(), shown));
  }
  for (const std::string& volume : packing.volumes) KeepFile(volume);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  PrintSummary(out, archive.empty() ? &totals : nullptr, archiveBytes.size(),
               moduleBytes.size() + catalogBytes.size() + archiveBytes.size(), seconds);
  return 0;
}
