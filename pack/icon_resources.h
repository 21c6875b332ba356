// An .ico file as a program's icon: its images become icon resources and its directory the
// icon group that lists them, in place of the group the program had and that group's images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One image of an icon file: its directory entry (the group entry's first 12 bytes: width,
// height, colour count, reserved, planes, bit count, size) and its bytes (a DIB or a PNG file).
struct IconImage {
  uint8_t entry[12];
  std::vector<uint8_t> data;
};

// The images of an icon file, once its directory and every image are found sound: type 1,
// 1 to 256 images, each within the file, holding a PNG signature or a bitmap header. False
// with a reason in `error` otherwise.
bool IconImagesFromFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images, std::string* error);

// Makes `images` the program's icon group `groupId`: the images of the group it had are
// removed, the new ones added under ids not otherwise taken, and the group written anew. False
// with a reason when the image cannot be rewritten (left unchanged).
bool ReplaceIconGroup(std::vector<uint8_t>* image, uint16_t groupId, uint16_t language,
                      const std::vector<IconImage>& images, std::string* error);
