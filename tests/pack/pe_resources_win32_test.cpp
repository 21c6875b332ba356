// Rewriting the resources of a real program: this test program's own image (which carries the
// string table) gets a bitmap added and replaced, an icon group and version information;
// Windows then reads the rewritten file's resources back and runs it. Malformed images are
// refused and left unchanged.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pack/icon_resources.h"
#include "pack/pe_resources.h"
#include "pack/version_resource.h"
#include "platform/charset.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, the same as an empty file. The last fread
// may return fewer bytes than the buffer holds, so only `got` bytes are appended.
Bytes ReadAll(const std::string& path) {
  Bytes data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + got);
  std::fclose(f);
  return data;
}

std::string OwnPath() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

// GetTempPathA ends the directory with a backslash, so the name is appended directly. The path is
// returned even when the file could not be created; loading or reading it then fails in the test.
// Deleting the file is left to the caller.
std::string WriteTemp(const Bytes& image, const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
  }
  return path;
}

// The i >> 8 term keeps the bytes from repeating every 256: i * 7 alone is back at 0 modulo 256
// when i = 256, and data shifted by a whole 256 bytes would compare equal. With seed 1 the bytes
// start 1, 8, 15, and byte 256 is 2, not 1.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

// Bitmap 101 of a program file as Windows finds it, or empty.
Bytes BitmapOf(HMODULE module) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(kResourceTypeBitmap));
  if (!found) return {};
  // LockResource points into the mapped module, so the bytes are copied out here and stay valid
  // after FreeLibrary.
  const uint8_t* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
  return Bytes(data, data + SizeofResource(module, found));
}

// Every string of the table below id 4096, as one text.
std::wstring StringsOf(HMODULE module) {
  // Each string is written with its id, as "7=text", so a string that moved to another id also
  // changes the result. Ids without a string load with length 0 and are skipped.
  std::wstring all;
  for (UINT id = 0; id < 4096; ++id) {
    wchar_t text[2048];
    int n = LoadStringW(module, id, text, 2048);
    if (n > 0) all += std::to_wstring(id) + L"=" + std::wstring(text, n) + L"\n";
  }
  return all;
}

TEST(PeResources, BitmapAddedThenReplacedKeepsTheStringsAndTheProgramRuns) {
  const Bytes original = ReadAll(OwnPath());
  ASSERT_FALSE(original.empty());
  const std::wstring strings = StringsOf(GetModuleHandleA(nullptr));
  // With no strings to begin with, the comparison after each rewrite would hold even if nothing
  // had been kept.
  ASSERT_FALSE(strings.empty());

  struct Step { size_t size; uint8_t seed; const char* file; };
  // The image is carried from step to step: 5000 bytes are added, then replaced by 70000, then by
  // 300. The resources thus grow and shrink again, and each step works on the output of the one
  // before.
  Bytes image = original;
  for (const Step& step : {Step{5000, 1, "kex_pe_added.exe"}, Step{70000, 9, "kex_pe_replaced.exe"},
                           Step{300, 4, "kex_pe_smaller.exe"}}) {
    SCOPED_TRACE(step.file);
    const Bytes picture = Pattern(step.size, step.seed);
    std::string error;
    ASSERT_TRUE(ReplaceResource(&image, kResourceTypeBitmap, 101, 0x0804, picture, &error)) << error;
    const std::string path = WriteTemp(image, step.file);
    // These flags map the file for reading resources only: no code in it runs and its imports are
    // not resolved.
    HMODULE data = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr) << GetLastError();
    EXPECT_EQ(BitmapOf(data), picture);
    EXPECT_EQ(StringsOf(data), strings);
    // The file must be unmapped before it can be deleted below; the bitmap and strings compared
    // above are copies.
    FreeLibrary(data);

    // The rewritten program still starts and runs (its relocations moved with the section).
    std::string command = "\"" + path + "\" --gtest_filter=PeResources.NoSuchTest";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The filter matches no test, so the child loads, runs nothing and exits with 0. If it matched
    // this test, each child would start further children. The path is quoted because the temporary
    // directory may contain spaces.
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &process));
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 1;
    // A child still running after the 60 seconds reports STILL_ACTIVE (259), and a failed call
    // leaves the 1 set above, so both fail the check for 0. The file is deleted only afterwards,
    // since Windows does not delete the image of a running program.
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(code, 0u);
    DeleteFileA(path.c_str());
  }
}

// Offsets into this program's headers, for the damage table.
struct Headers {
  // All three are offsets in the file, not in memory. resourceSection stays 0 when no section is
  // named .rsrc.
  size_t optional, sections, resourceSection;
  uint16_t sectionCount;
};

// Nothing is checked against the size of the image, so it must hold complete PE headers. The
// optional header follows the 4-byte signature and the 20-byte file header, and the section table
// follows the optional header. With the PE header at 0x80 and an optional header of 0xE0 bytes,
// they lie at 0x98 and 0x178.
Headers Find(const Bytes& image) {
  Headers h{};
  size_t pe = image[0x3C] | image[0x3D] << 8;
  h.sectionCount = static_cast<uint16_t>(image[pe + 6] | image[pe + 7] << 8);
  h.optional = pe + 24;
  h.sections = h.optional + (image[pe + 20] | image[pe + 21] << 8);
  for (size_t i = 0; i < h.sectionCount; ++i)
    if (std::string(reinterpret_cast<const char*>(&image[h.sections + 40 * i]), 5) == ".rsrc")
      h.resourceSection = h.sections + 40 * i;
  return h;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The top byte is widened before its shift: as a plain int, a value of 0x80 or more shifted by 24
// would reach the sign bit.
uint32_t Get32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24; }

TEST(PeResources, ImagesThatCannotBeRewrittenAreRefusedUnchanged) {
  const Bytes original = ReadAll(OwnPath());
  const Headers h = Find(original);
  ASSERT_NE(h.resourceSection, 0u);
  const size_t treeAt = Get32(original, h.resourceSection + 20);  // the root directory in the file
  struct Damage {
    const char* what;
    const char* reason;  // part of the error text
    // A plain function pointer takes only lambdas without captures, so the offsets are passed as
    // arguments.
    void (*apply)(Bytes&, const Headers&, size_t treeAt);
  };
  // In a PE32 optional header the data directories start at 96, 8 bytes each: 2 is the resources,
  // 4 the certificates, whose size is at +4. In a section header, +16 is the size of the raw data.
  // The root resource directory has its count of id entries at +14 and its first entry at +16;
  // 0x80000000 in that entry's second half means a subdirectory at offset 0, the root itself.
  const Damage damages[] = {
      {"no MZ", "not a 32-bit", [](Bytes& b, const Headers&, size_t) { b[0] = 'X'; }},
      {"PE header past the end", "not a 32-bit", [](Bytes& b, const Headers&, size_t) { Put32(b, 0x3C, 0x7FFFFFF0); }},
      {"PE32+ magic", "not a 32-bit", [](Bytes& b, const Headers& h, size_t) { b[h.optional + 1] = 0x02; }},
      {"signed", "signed", [](Bytes& b, const Headers& h, size_t) { Put32(b, h.optional + 96 + 8 * 4 + 4, 0x100); }},
      {"symbol table", "symbol table", [](Bytes& b, const Headers& h, size_t) { Put32(b, h.optional - 20 + 8, 0x1000); }},
      {"a data section after the resources", "other than relocations",
       [](Bytes& b, const Headers& h, size_t) { std::memcpy(&b[h.sections + 40 * (h.sectionCount - 1)], ".data2", 6); }},
      {"resources not at a section start", "do not start a section",
       [](Bytes& b, const Headers& h, size_t) { Put32(b, h.optional + 96 + 8 * 2, Get32(b, h.optional + 96 + 16) + 16); }},
      {"a directory pointing at itself (depth)", "malformed",
       [](Bytes& b, const Headers&, size_t t) { Put32(b, t + 16 + 4, 0x80000000u); }},
      {"an entry count past the section", "malformed",
       [](Bytes& b, const Headers&, size_t t) { b[t + 14] = 0xFF; b[t + 15] = 0x7F; }},
      {"section raw data past the file", "outside the program's file",
       [](Bytes& b, const Headers& h, size_t) { Put32(b, h.resourceSection + 16, 0x7FFFFFF0); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    Bytes image = original;
    d.apply(image, h, treeAt);
    // Taken after the damage and before the call, so the comparison below shows that a refused
    // image keeps every byte. The reason is checked too: a refusal for some other cause does not
    // pass.
    const Bytes damaged = image;
    std::string error;
    EXPECT_FALSE(ReplaceResource(&image, kResourceTypeBitmap, 101, 0x0804, Pattern(100, 3), &error));
    EXPECT_NE(error.find(d.reason), std::string::npos) << error;
    EXPECT_EQ(image, damaged);
  }
  // 100 bytes hold the whole 64-byte DOS header, including the offset of the PE header, but not
  // the PE headers themselves.
  Bytes cut(original.begin(), original.begin() + 100);
  std::string error;
  EXPECT_FALSE(ReplaceResource(&cut, kResourceTypeBitmap, 101, 0x0804, Pattern(100, 3), &error));
}

// The version strings through the version API, as Explorer and the elevation prompt read them.
TEST(PeResources, VersionInformationReadsBackThroughTheVersionApi) {
  // A description beyond ASCII, in the ANSI code page as on the command line: Chinese under
  // code page 936, else Latin.
  std::wstring description = GetACP() == 936 ? L"\u5B89\u88C5" : L"caf\u00E9";
  char ansi[64];
  ASSERT_TRUE(WideToAnsi(description.c_str(), ansi, sizeof ansi));
  VersionInfo info;
  std::string error;
  for (std::string s : {std::string("ProductName=Kex Demo"), "FileDescription=" + std::string(ansi),
                        std::string("CompanyName=Example Co"), std::string("ProductVersion=2.5.0.17"),
                        std::string("LegalCopyright=(c) 2026 Example")})
    ASSERT_TRUE(AddVersionSetting(s, &info, &error)) << error;
  Bytes image = ReadAll(OwnPath());
  // The version API looks for the version resource under id 1.
  ASSERT_TRUE(ReplaceResource(&image, kResourceTypeVersion, 1, 0x0804, VersionResource(info, 0x0804), &error)) << error;
  const std::string path = WriteTemp(image, "kex_pe_version.exe");
  const std::wstring wide(path.begin(), path.end());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  ASSERT_NE(size, 0u) << GetLastError();
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(wide.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // VerQueryValueW returns pointers into `block`, which must therefore outlive `fixed`,
  // `translation` and each `value` below.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020005u);  // the product version stands for the file version
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000011u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020005u);
  DWORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // The low word is the language 0x0804, the high word code page 0x04B0 (1200, Unicode). The
  // string table's key in the queries below has the same two numbers as hex text, language first:
  // 080404b0.
  EXPECT_EQ(*translation, 0x04B00804u);
  // Six values are expected from five settings: FileVersion was not given and takes the product
  // version.
  const struct { const wchar_t* key; const wchar_t* value; } expected[] = {
      {L"ProductName", L"Kex Demo"}, {L"FileDescription", description.c_str()}, {L"CompanyName", L"Example Co"},
      {L"ProductVersion", L"2.5.0.17"}, {L"FileVersion", L"2.5.0.17"}, {L"LegalCopyright", L"(c) 2026 Example"}};
  for (const auto& e : expected) {
    const std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + e.key;
    wchar_t* value = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << query.size();
    EXPECT_EQ(std::wstring(value), e.value);
  }
  DeleteFileA(path.c_str());
}

// `count` icon images of sizes 16, 32, ...: a bitmap header's size field and patterned bytes.
std::vector<IconImage> Images(size_t count, uint8_t seed) {
  std::vector<IconImage> images(count);
  for (size_t i = 0; i < count; ++i) {
    IconImage& image = images[i];
    // Length and seed both change with i, so images that were swapped or cut short do not compare
    // equal.
    image.data = Pattern(300 + 100 * i, static_cast<uint8_t>(seed + i));
    Put32(image.data, 0, 40);
    std::memset(image.entry, 0, sizeof image.entry);
    // Width and height are one byte each, so 16 << i fits for up to four images (16 to 128); a
    // fifth would store 0, which the icon format reads as 256.
    image.entry[0] = image.entry[1] = static_cast<uint8_t>(16 << i);
    image.entry[4] = 1, image.entry[6] = 32;
    const uint32_t size = static_cast<uint32_t>(image.data.size());
    std::memcpy(image.entry + 8, &size, 4);
  }
  return images;
}

// The images group `id` lists, in order, as Windows finds them.
std::vector<Bytes> GroupImages(HMODULE module, int id) {
  std::vector<Bytes> out;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(kResourceTypeGroupIcon));
  if (!found) return out;
  const uint8_t* group = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
  // The group starts with a 6-byte header holding the count at 4, followed by 14-byte entries that
  // end in the id of their icon resource. The third entry is at 34 and its id at 46.
  for (int i = 0; i < (group[4] | group[5] << 8); ++i) {
    const uint8_t* entry = group + 6 + 14 * i;
    HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(entry[12] | entry[13] << 8), MAKEINTRESOURCEA(kResourceTypeIcon));
    // One missing image empties the whole result, so a group with a dangling id cannot match the
    // expected list.
    if (!image) return {};
    const uint8_t* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, image)));
    out.emplace_back(data, data + SizeofResource(module, image));
  }
  return out;
}

TEST(PeResources, IconGroupReplacedWithItsImagesAndOtherIconsKept) {
  Bytes image = ReadAll(OwnPath());
  std::string error;
  // The new group's images must get ids other than 1, or this icon would be overwritten; its bytes
  // are compared at the end of each pass.
  const Bytes other = Pattern(120, 77);  // an icon outside the group, under id 1
  ASSERT_TRUE(ReplaceResource(&image, kResourceTypeIcon, 1, 0x0804, other, &error)) << error;
  // The second pass replaces the group written by the first. It must leave 3 icons, its own 2 and
  // the one under id 1; with the first group's 4 left behind there would be 7. The seed follows
  // the count, so old images also differ in content from new ones.
  for (size_t count : {4, 2}) {
    SCOPED_TRACE(count);
    const std::vector<IconImage> images = Images(count, static_cast<uint8_t>(count));
    ASSERT_TRUE(ReplaceIconGroup(&image, 100, 0x0804, images, &error)) << error;
    std::vector<uint16_t> ids;
    ASSERT_TRUE(ResourceIds(image, kResourceTypeIcon, &ids, &error));
    EXPECT_EQ(ids.size(), count + 1) << "the old group's images are gone";
    const std::string path = WriteTemp(image, "kex_pe_icon.exe");
    HMODULE data = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr) << GetLastError();
    std::vector<Bytes> expected;
    for (const IconImage& i : images) expected.push_back(i.data);
    EXPECT_EQ(GroupImages(data, 100), expected);
    HRSRC kept = FindResourceA(data, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(kResourceTypeIcon));
    ASSERT_NE(kept, nullptr);
    // Both calls return the same address in the mapped file, so they give the start and the end of
    // one range.
    EXPECT_EQ(Bytes(static_cast<const uint8_t*>(LockResource(LoadResource(data, kept))),
                    static_cast<const uint8_t*>(LockResource(LoadResource(data, kept))) + SizeofResource(data, kept)),
              other);
    FreeLibrary(data);
    DeleteFileA(path.c_str());
  }
}

}  // namespace
