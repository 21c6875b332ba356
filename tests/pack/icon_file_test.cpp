// An .ico file becomes the images of an icon group: every image with its directory entry and
// bytes, bitmaps and PNG images alike; damaged files are refused for their own reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pack/icon_resources.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian, lowest byte first: Put(b, 4, 300, 2) stores 0x2C at 4 and 0x01 at 5. Nothing is
// bounds-checked, so at + n must lie within b.
void Put(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An image's bytes: a PNG signature and a tail, or a 40-byte bitmap header and bits.
Bytes Image(bool png, size_t size, uint8_t seed) {
  Bytes b(size);
  // The seed gives each image its own byte pattern, so returning one image's bytes for another
  // would fail the comparison.
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + 3 * i);
  if (png) {
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::memcpy(b.data(), signature, 8);
  } else {
    // Only the header's size field is set; the rest of the 40 bytes keeps the pattern, and the
    // tests expect such images to be accepted.
    Put(b, 0, 40, 4);
  }
  return b;
}

// An icon file of the images, sizes 16, 32, ... (a width byte of 0 stands for 256).
Bytes IcoFile(const std::vector<Bytes>& images) {
  // The header and the whole directory are allocated first, so the images follow them directly.
  // With two images the first starts at 6 + 32 = 38.
  Bytes file(6 + 16 * images.size());
  Put(file, 2, 1, 2);
  Put(file, 4, static_cast<uint32_t>(images.size()), 2);
  for (size_t i = 0; i < images.size(); ++i) {
    const size_t entry = 6 + 16 * i;
    const uint8_t side = static_cast<uint8_t>(16u << i);  // 16, 32, 64, 128, then 0 (256)
    file[entry] = file[entry + 1] = side;
    Put(file, entry + 4, 1, 2);
    Put(file, entry + 6, 32, 2);
    Put(file, entry + 8, static_cast<uint32_t>(images[i].size()), 4);
    // The offset is the file's size before the append below; taken after the insert it would point
    // at the image's end.
    Put(file, entry + 12, static_cast<uint32_t>(file.size()), 4);
    file.insert(file.end(), images[i].begin(), images[i].end());
  }
  return file;
}

TEST(IconFile, EveryImageWithItsEntryAndBytes) {
  const std::vector<Bytes> images = {Image(false, 1128, 1), Image(false, 4264, 2), Image(true, 900, 3),
                                     Image(false, 40, 4), Image(true, 5000, 5)};
  const Bytes file = IcoFile(images);
  std::vector<IconImage> read;
  std::string error;
  ASSERT_TRUE(IconImagesFromFile(file, &read, &error)) << error;
  ASSERT_EQ(read.size(), images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].data, images[i]);
    // The last 4 of the 16 directory bytes are the image's offset in the file; the comparison
    // covers the 12 before it.
    EXPECT_EQ(0, std::memcmp(read[i].entry, &file[6 + 16 * i], 12));
  }
  EXPECT_EQ(read[4].entry[0], 0);  // the 256-pixel PNG image keeps its width byte of 0
}

TEST(IconFile, DamagedFilesAreRefusedForTheirReason) {
  // Layout the damages rely on: directory entries at 6 and 22, image 1 at 38 to 237, image 2 at
  // 238 to 537, 538 bytes in all. Image 2 ends exactly at the end of the file, so losing one byte
  // cuts it.
  const Bytes good = IcoFile({Image(false, 200, 1), Image(true, 300, 2)});
  struct Case {
    const char* what;
    const char* reason;  // part of the error text
    void (*damage)(Bytes&);
  };
  // Each damage breaks one rule of the good file. A count of 40 needs 6 + 640 = 646 bytes, more
  // than the 538 there are. An offset of 0xFFFFFFF0 plus the size 300 wraps to 284 in 32 bits,
  // which would look like a place inside the file, so the case also catches a bounds check that
  // adds in 32 bits.
  const Case cases[] = {
      {"empty", "not an icon file", [](Bytes& b) { b.clear(); }},
      {"cut inside the header", "not an icon file", [](Bytes& b) { b.resize(5); }},
      {"a cursor file (type 2)", "not an icon file", [](Bytes& b) { b[2] = 2; }},
      {"reserved word set", "not an icon file", [](Bytes& b) { b[0] = 1; }},
      {"a bitmap file", "not an icon file", [](Bytes& b) { b[0] = 'B', b[1] = 'M'; }},
      {"no images", "1 to 256 images, this one says 0", [](Bytes& b) { Put(b, 4, 0, 2); }},
      {"too many images", "1 to 256 images, this one says 300", [](Bytes& b) { Put(b, 4, 300, 2); }},
      {"count past the directory", "ends inside its list of 40 images", [](Bytes& b) { Put(b, 4, 40, 2); }},
      {"cut inside the directory", "ends inside its list of 2 images", [](Bytes& b) { b.resize(30); }},
      {"truncated inside the last image", "image 2 of the icon file lies outside", [](Bytes& b) { b.pop_back(); }},
      {"size past the file", "image 1 of the icon file lies outside",
       [](Bytes& b) { Put(b, 6 + 8, 0x7FFFFFFF, 4); }},
      {"offset past the file", "image 2 of the icon file lies outside",
       [](Bytes& b) { Put(b, 22 + 12, 0xFFFFFFF0u, 4); }},
      {"empty image", "image 1 of the icon file lies outside", [](Bytes& b) { Put(b, 6 + 8, 0, 4); }},
      {"image inside the directory", "image 1 of the icon file lies outside", [](Bytes& b) { Put(b, 6 + 12, 6, 4); }},
      {"image neither bitmap nor PNG", "image 1 of the icon file is neither",
       [](Bytes& b) { Put(b, 6 + 16 * 2, 12, 4); }},
      {"PNG signature damaged", "image 2 of the icon file is neither",
       [](Bytes& b) { b[6 + 16 * 2 + 200 + 1] = 'J'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps the damages from adding up.
    Bytes file = good;
    c.damage(file);
    std::vector<IconImage> read;
    std::string error;
    EXPECT_FALSE(IconImagesFromFile(file, &read, &error));
    // Being refused is not enough: the text must hold the expected reason, so a case stopped by a
    // different check fails here.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
