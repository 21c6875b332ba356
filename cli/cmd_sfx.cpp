// `kex sfx`: makes a self-extracting installer: the module, an optional message catalog, and an
// archive whose comment is the installer script, written one after the other into OUT.exe.
// The archive is either given (-a) or made from files and folders, stored.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "pack/block_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kModuleLimit = 524272;  // the module searches its archive within this

const char kUsage[] =
    "usage: kex sfx [-m MODULE] [-c CATALOG] [-z SCRIPT] [-a ARCHIVE] OUT.exe [FILES-OR-FOLDERS...]\n"
    "  -m MODULE   the self-extracting module (default: kexsfx.exe beside kex, or the cross build's)\n"
    "  -c CATALOG  a message catalog to place in front of the archive\n"
    "  -z SCRIPT   the installer script, stored as the archive comment\n"
    "  -a ARCHIVE  use this archive as it is instead of packing FILES-OR-FOLDERS\n";

bool ReadFile(const std::string& name, Bytes& out) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.insert(out.end(), buffer, buffer + got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

uint32_t DosTime(std::time_t t) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  if (local.tm_year < 80) return (1 << 21) | (1 << 16);  // 1980-01-01, the earliest DOS date
  return uint32_t(local.tm_year - 80) << 25 | uint32_t(local.tm_mon + 1) << 21 | uint32_t(local.tm_mday) << 16 |
         uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 | uint32_t(local.tm_sec / 2);
}

std::time_t ModificationTime(const fs::path& path) {
  struct stat st {};
  return ::stat(path.string().c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
}

bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Adds one file or folder (and everything below a folder) under the archive name `name`.
bool AddPath(BlockWriter& writer, const fs::path& path, const std::string& name) {
  std::error_code error;
  EntrySpec spec;
  spec.name = name;
  spec.nameForm = IsAscii(name) ? NameForm::Oem : NameForm::Utf8;
  spec.dosTime = DosTime(ModificationTime(path));
  if (fs::is_directory(path, error)) {
    spec.flags = EntryFlag::Directory;
    spec.attributes = 0x10;
    writer.WriteEntry(spec, {});
    std::vector<fs::path> children;
    for (const fs::directory_entry& e : fs::directory_iterator(path, error)) children.push_back(e.path());
    if (error) {
      std::fprintf(stderr, "kex sfx: cannot read the folder %s\n", path.string().c_str());
      return false;
    }
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children)
      if (!AddPath(writer, child, name + "\\" + child.filename().string())) return false;
    return true;
  }
  Bytes data;
  if (!ReadFile(path.string(), data)) {
    std::fprintf(stderr, "kex sfx: cannot read %s\n", path.string().c_str());
    return false;
  }
  spec.attributes = 0x20;
  if (writer.WriteEntry(spec, data).header == BlockWriter::npos) {
    std::fprintf(stderr, "kex sfx: the name %s is too long\n", name.c_str());
    return false;
  }
  return true;
}

bool BuildArchive(const std::vector<std::string>& inputs, const Bytes* script, Bytes& out) {
  BlockWriter writer;
  writer.WriteMarker();
  writer.WriteMainHeader(MainSpec{});
  if (script && !script->empty()) writer.WriteComment(*script);
  for (const std::string& input : inputs) {
    fs::path path(input);
    std::string name = path.lexically_normal().filename().string();
    if (name.empty()) name = path.lexically_normal().parent_path().filename().string();
    std::error_code error;
    if (!fs::exists(path, error)) {
      std::fprintf(stderr, "kex sfx: %s does not exist\n", input.c_str());
      return false;
    }
    if (!AddPath(writer, path, name)) return false;
  }
  writer.WriteEnd(EndSpec{});
  out = writer.Output();
  return true;
}

std::string DefaultModule(const char* argv0) {
  std::error_code error;
  fs::path self = fs::canonical("/proc/self/exe", error);
  if (error) self = fs::path(argv0 ? argv0 : "");
  fs::path dir = self.parent_path();
  for (fs::path candidate : {dir / "kexsfx.exe", dir / ".." / ".." / "cross" / "sfx" / "kexsfx.exe"})
    if (fs::exists(candidate, error)) return candidate.string();
  return "kexsfx.exe";
}

bool WriteAll(const std::string& name, const std::vector<const Bytes*>& parts) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (const Bytes* part : parts)
    if (!part->empty() && std::fwrite(part->data(), 1, part->size(), f) != part->size()) ok = false;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) std::remove(name.c_str());
  return ok;
}

}  // namespace

int RunSfx(int argc, char** argv) {
  std::string module, catalog, script, archive, out;
  std::vector<std::string> inputs;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    std::string* target = arg == "-m" ? &module : arg == "-c" ? &catalog : arg == "-z" ? &script
                          : arg == "-a" ? &archive : nullptr;
    if (target) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kex sfx: %s needs a value\n%s", arg.c_str(), kUsage);
        return 2;
      }
      *target = argv[++i];
    } else if (out.empty()) {
      out = arg;
    } else {
      inputs.push_back(arg);
    }
  }
  if (out.empty() || archive.empty() == inputs.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!archive.empty() && !script.empty()) {
    std::fputs("kex sfx: -z needs files to pack; a given archive keeps its own comment\n", stderr);
    return 2;
  }
  if (module.empty()) module = DefaultModule(nullptr);
  Bytes moduleBytes, catalogBytes, scriptBytes, archiveBytes;
  if (!ReadFile(module, moduleBytes)) {
    std::fprintf(stderr, "kex sfx: cannot read the module %s (use -m)\n", module.c_str());
    return 6;
  }
  if (!catalog.empty() && !ReadFile(catalog, catalogBytes)) {
    std::fprintf(stderr, "kex sfx: cannot read the catalog %s\n", catalog.c_str());
    return 6;
  }
  if (!catalogBytes.empty() && catalogBytes.back() != 0) catalogBytes.push_back(0);  // ends the catalog text
  if (moduleBytes.size() + catalogBytes.size() >= kModuleLimit) {
    std::fprintf(stderr, "kex sfx: module and catalog take %zu bytes; the archive must start below %ju\n",
                 moduleBytes.size() + catalogBytes.size(), kModuleLimit);
    return 2;
  }
  if (!script.empty() && !ReadFile(script, scriptBytes)) {
    std::fprintf(stderr, "kex sfx: cannot read the script %s\n", script.c_str());
    return 6;
  }
  if (!archive.empty()) {
    if (!ReadFile(archive, archiveBytes)) {
      std::fprintf(stderr, "kex sfx: cannot read the archive %s\n", archive.c_str());
      return 6;
    }
  } else if (!BuildArchive(inputs, &scriptBytes, archiveBytes)) {
    return 1;
  }
  if (!WriteAll(out, {&moduleBytes, &catalogBytes, &archiveBytes})) {
    std::fprintf(stderr, "kex sfx: cannot write %s\n", out.c_str());
    return 9;
  }
  return 0;
}
