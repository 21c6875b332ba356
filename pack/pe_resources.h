// Changing one resource of a 32-bit Windows program's image (the module, before an archive is
// appended): the resource section is read into a tree, the resource replaced or added, and the
// section written anew. Only base relocations may follow the resource section; they move with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t kResourceTypeBitmap = 2;

// Puts `data` as resource `type`/`id` into `image`: every language version of an existing
// resource is replaced; a missing one is added with `language`. False with a reason in `error`
// when the image is not one this can rewrite (not PE32, signed, resource section not last but
// for relocations, malformed resource tree); `image` is then unchanged.
bool ReplaceResource(std::vector<uint8_t>* image, uint16_t type, uint16_t id, uint16_t language,
                     const std::vector<uint8_t>& data, std::string* error);

// The bitmap resource's bytes from a .bmp file: the file without its 14-byte file header, once
// the header and the information header (40 bytes or more) are found consistent.
bool BitmapResourceFromFile(const std::vector<uint8_t>& file, std::vector<uint8_t>* dib, std::string* error);
