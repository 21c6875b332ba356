// Icon files and icon groups. An .ico file is a 6-byte header (0, type 1, count) and 16-byte
// entries (the 12 bytes of the image's description and the image's offset in the file); a
// group resource is the same header with 14-byte entries (the 12 bytes and the id of the icon
// resource that holds the image).
#include "pack/icon_resources.h"

#include <algorithm>
#include <cstring>

#include "pack/pe_resources.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kIconHeader = 6;
constexpr size_t kFileEntry = 16;
constexpr size_t kGroupEntry = 14;
constexpr size_t kMaxImages = 256;         // more than any icon file holds (sizes 16 to 256 x depths)
constexpr size_t kBitmapHeader = 40;       // an icon's DIB starts with a BITMAPINFOHEADER
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Fields are little-endian. Neither reader checks bounds, so callers must compare the size first.
uint32_t Get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The caller must have checked that the range lies inside `file`. The size tests come first in
// each condition so that a tiny image is not read past its end.
bool ImageLooksSound(const Bytes& file, size_t at, size_t size) {
  if (size >= sizeof kPngSignature && std::memcmp(&file[at], kPngSignature, sizeof kPngSignature) == 0) return true;
  return size >= kBitmapHeader && Get32(file, at) == kBitmapHeader;
}

// The icon ids of the group resource `group`, or none when it is not a sound group.
std::vector<uint16_t> GroupIds(const Bytes& group) {
  std::vector<uint16_t> ids;
  if (group.size() < kIconHeader || Get16(group, 2) != 1) return ids;
  const size_t count = Get16(group, 4);
  // Get16 limits the count to 65,535, so the product cannot overflow. A group cut short yields no
  // ids at all rather than a partial list.
  if (group.size() < kIconHeader + count * kGroupEntry) return ids;
  for (size_t i = 0; i < count; ++i) ids.push_back(static_cast<uint16_t>(Get16(group, kIconHeader + i * kGroupEntry + 12)));
  return ids;
}

}  // namespace

bool IconImagesFromFile(const Bytes& file, std::vector<IconImage>* images, std::string* error) {
  images->clear();
  if (file.size() < kIconHeader || Get16(file, 0) != 0 || Get16(file, 2) != 1) {
    *error = "not an icon file";
    return false;
  }
  const size_t count = Get16(file, 4);
  if (count == 0 || count > kMaxImages) {
    *error = "an icon file holds 1 to 256 images, this one says " + std::to_string(count);
    return false;
  }
  // Two images need 6 + 2 * 16 = 38 bytes. Once this holds, the entry reads in the loop stay
  // inside the file.
  if (file.size() < kIconHeader + count * kFileEntry) {
    *error = "the icon file ends inside its list of " + std::to_string(count) + " images";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kIconHeader + i * kFileEntry;
    const size_t size = Get32(file, entry + 8), at = Get32(file, entry + 12);
    const std::string which = "image " + std::to_string(i + 1) + " of the icon file";
    // The offset is tested before the subtraction, which would otherwise wrap. In a 100-byte file
    // an image at 90 may have at most 10 bytes. The last test refuses an image that overlaps the
    // header or the list.
    if (size == 0 || at > file.size() || size > file.size() - at || at < kIconHeader + count * kFileEntry) {
      *error = which + " lies outside the file";
      return false;
    }
    if (!ImageLooksSound(file, at, size)) {
      *error = which + " is neither a bitmap nor a PNG image";
      return false;
    }
    IconImage image;
    // Only the description is kept; the file offset behind it has no meaning in a group, where
    // ReplaceIconGroup puts an id instead.
    std::memcpy(image.entry, &file[entry], sizeof image.entry);
    image.data.assign(file.begin() + at, file.begin() + at + size);
    images->push_back(std::move(image));
  }
  return true;
}

// Collects the removals, the new icons and the new group in one list and applies it with a single
// ChangeResources call, so the earlier error returns come before any change is made.
bool ReplaceIconGroup(Bytes* image, uint16_t groupId, uint16_t language, const std::vector<IconImage>& images,
                      std::string* error) {
  std::vector<ResourceChange> changes;
  Bytes oldGroup;
  std::string missing;
  std::vector<uint16_t> oldIds;
  // A program without this group is no error: the message goes to `missing`, which is not
  // reported, and there are then no old icons to remove.
  if (ReadResource(*image, kResourceTypeGroupIcon, groupId, &oldGroup, &missing)) oldIds = GroupIds(oldGroup);
  std::vector<uint16_t> taken;
  if (!ResourceIds(*image, kResourceTypeIcon, &taken, error)) return false;
  for (uint16_t id : oldIds) {
    ResourceChange remove;
    remove.type = kResourceTypeIcon;
    remove.id = id;
    remove.remove = true;
    changes.push_back(remove);
    // Ids of the old group count as free again. With 1, 2, 3 and 5 taken and an old group of 1 to
    // 3, five new images get 1, 2, 3, 4 and 6.
    taken.erase(std::remove(taken.begin(), taken.end(), id), taken.end());
  }
  ResourceChange group;
  group.type = kResourceTypeGroupIcon;
  group.id = groupId;
  group.language = language;
  // Zero filling also sets the header's first field, which must be 0. Two images give 6 + 2 * 14 =
  // 34 bytes.
  group.data.assign(kIconHeader + images.size() * kGroupEntry, 0);
  Put16(group.data, 2, 1);
  Put16(group.data, 4, static_cast<uint32_t>(images.size()));
  uint32_t nextId = 1;
  for (size_t i = 0; i < images.size(); ++i) {
    while (std::find(taken.begin(), taken.end(), nextId) != taken.end()) ++nextId;
    // Resource ids have 16 bits; this test must precede the cast below, which would wrap 0x10000
    // to 0.
    if (nextId > 0xFFFF) {
      *error = "the program has no free icon ids";
      return false;
    }
    ResourceChange add;
    add.type = kResourceTypeIcon;
    add.id = static_cast<uint16_t>(nextId);
    add.language = language;
    add.data = images[i].data;
    changes.push_back(std::move(add));
    const size_t entry = kIconHeader + i * kGroupEntry;
    std::memcpy(&group.data[entry], images[i].entry, sizeof images[i].entry);
    // Links the entry to the icon just added. The increment keeps ids distinct between images, as
    // new ids are not entered in `taken`.
    Put16(group.data, entry + 12, nextId++);
  }
  // The group is moved into the list only now, after the loop has filled in its ids.
  changes.push_back(std::move(group));
  return ChangeResources(image, changes, error);
}
