// The resources of a 32-bit Windows program's image (the module, before an archive is appended):
// read one, or change several at once: the resource section is read into a tree, the changes
// made, and the section written anew. Only base relocations may follow the resource section;
// they move with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t kResourceTypeBitmap = 2;
constexpr uint16_t kResourceTypeIcon = 3;
constexpr uint16_t kResourceTypeGroupIcon = 14;
constexpr uint16_t kResourceTypeVersion = 16;
constexpr uint16_t kResourceTypeManifest = 24;

// One change of ChangeResources: with `remove` every language version of type/id goes;
// otherwise `data` replaces every language version, or is added with `language` when the
// resource is missing.
struct ResourceChange {
  uint16_t type = 0;
  uint16_t id = 0;
  uint16_t language = 0;
  bool remove = false;
  std::vector<uint8_t> data;
};

// Makes the changes in order. False with a reason in `error` when the image is not one this
// can rewrite (not PE32, signed, carrying a symbol table, resource section not last but for
// relocations, malformed resource tree); `image` is then unchanged.
bool ChangeResources(std::vector<uint8_t>* image, const std::vector<ResourceChange>& changes, std::string* error);

// One change: `data` as resource `type`/`id`.
bool ReplaceResource(std::vector<uint8_t>* image, uint16_t type, uint16_t id, uint16_t language,
                     const std::vector<uint8_t>& data, std::string* error);

// The first language version of resource type/id (signed images are read too). False with a
// reason when the image cannot be read or has no such resource.
bool ReadResource(const std::vector<uint8_t>& image, uint16_t type, uint16_t id, std::vector<uint8_t>* data,
                  std::string* error);

// The numeric ids of the resources of `type`, in increasing order (empty when there are none).
bool ResourceIds(const std::vector<uint8_t>& image, uint16_t type, std::vector<uint16_t>* ids, std::string* error);

// Whether the image carries a certificate table (an Authenticode signature).
bool ImageIsSigned(const std::vector<uint8_t>& image);

// The bitmap resource's bytes from a .bmp file: the file without its 14-byte file header, once
// the header and the information header (40 bytes or more) are found consistent.
bool BitmapResourceFromFile(const std::vector<uint8_t>& file, std::vector<uint8_t>* dib, std::string* error);

// The width and height in pixels of a bitmap resource (BitmapResourceFromFile's result); a
// top-down bitmap's negative height counts as its size.
void BitmapSize(const std::vector<uint8_t>& dib, uint32_t* width, uint32_t* height);
