// Fuzz harness for what kex reads from a program's resources and from the publisher's files:
// the resource tree (kex l reads an installer's version information; kex sfx rewrites the
// module), version resources, and icon files. Input: one byte choosing the use of the rest:
//   0  the rest is the resource section of a small PE32 image made here: its version and icon
//      resources are read, then a version resource and the icon group are put in and read back
//   1  the rest is a version resource, read as kex l reads it
//   2  the rest is an icon file, read as kex sfx -i reads it
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pack/icon_resources.h"
#include "pack/pe_resources.h"
#include "pack/version_resource.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxSection = 1 << 16;
constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kFileAlignment = 0x200;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_resources: %s\n", what);
  std::abort();
}

void Put(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// MZ header, PE header, one ".rsrc" section holding `section`, the resource directory on it.
Bytes ImageAround(const uint8_t* section, size_t size) {
  const size_t raw = (size + kFileAlignment - 1) / kFileAlignment * kFileAlignment;
  Bytes image(kFileAlignment + raw, 0);
  image[0] = 'M', image[1] = 'Z';
  Put(image, 0x3C, 0x40, 4);
  Put(image, 0x40, 0x4550, 4);           // "PE\0\0"
  Put(image, 0x44, 0x14C, 2);            // i386
  Put(image, 0x46, 1, 2);                // one section
  Put(image, 0x54, 224, 2);              // optional header size
  const size_t optional = 0x58;
  Put(image, optional, 0x10B, 2);        // PE32
  Put(image, optional + 32, 0x1000, 4);  // section alignment
  Put(image, optional + 36, kFileAlignment, 4);
  Put(image, optional + 56, kSectionRva + 0x10000, 4);
  Put(image, optional + 60, kFileAlignment, 4);
  Put(image, optional + 92, 16, 4);      // data directories
  Put(image, optional + 96 + 8 * 2, kSectionRva, 4);
  Put(image, optional + 96 + 8 * 2 + 4, static_cast<uint32_t>(size), 4);
  const size_t header = optional + 224;
  const char name[8] = ".rsrc";
  for (int i = 0; i < 8; ++i) image[header + i] = static_cast<uint8_t>(name[i]);
  Put(image, header + 8, static_cast<uint32_t>(size), 4);
  Put(image, header + 12, kSectionRva, 4);
  Put(image, header + 16, static_cast<uint32_t>(raw), 4);
  Put(image, header + 20, kFileAlignment, 4);
  for (size_t i = 0; i < size; ++i) image[kFileAlignment + i] = section[i];
  return image;
}

void FuzzImage(const uint8_t* data, size_t size) {
  Bytes image = ImageAround(data, size);
  Bytes resource;
  std::string error;
  std::vector<std::pair<std::u16string, std::u16string>> strings;
  if (ReadResource(image, kResourceTypeVersion, 1, &resource, &error)) ReadVersionStrings(resource, &strings);
  std::vector<uint16_t> ids;
  ResourceIds(image, kResourceTypeIcon, &ids, &error);

  VersionInfo info;
  Require(AddVersionSetting("ProductName=Fuzz", &info, &error), "a sound version setting was refused");
  const Bytes version = VersionResource(info, 0x0409);
  const Bytes before = image;
  if (!ReplaceResource(&image, kResourceTypeVersion, 1, 0x0409, version, &error)) {
    Require(image == before, "a refused rewrite changed the image");
    return;
  }
  Require(ReadResource(image, kResourceTypeVersion, 1, &resource, &error), "the version put in is not found");
  Require(resource == version, "the version read back differs");
  IconImage icon;
  for (int i = 0; i < 12; ++i) icon.entry[i] = 0;
  icon.data.assign(48, 0);
  icon.data[0] = 40;
  Require(ReplaceIconGroup(&image, 100, 0x0409, {icon, icon}, &error), "the icon group was refused after a rewrite");
  Require(ResourceIds(image, kResourceTypeIcon, &ids, &error) && ids.size() >= 2, "the icons put in are not listed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > kMaxSection) return 0;
  const uint8_t use = data[0];
  const Bytes rest(data + 1, data + size);
  std::string error;
  if (use == 0) {
    FuzzImage(rest.data(), rest.size());
  } else if (use == 1) {
    std::vector<std::pair<std::u16string, std::u16string>> strings;
    ReadVersionStrings(rest, &strings);
  } else if (use == 2) {
    std::vector<IconImage> images;
    if (IconImagesFromFile(rest, &images, &error)) Require(!images.empty(), "an icon file without images was taken");
  }
  return 0;
}
