// Fuzz harness for the message catalog: the block search in a host file image, the rewrite of
// the block, Translate of every message and of dialog texts into buffers of several sizes placed
// against the end of their allocations, dialog scales with the geometry they lead to, and the
// layout direction. Input: one options byte (bits 0-1 how the image is read: whole, in pieces
// of 1000 or 17 bytes, or failing at its end; bits 3-7 zero bytes put in front of the image, in
// steps of 16,880, so that the search limit of 523,264 is reached), then the image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "texts/load_message.h"
#include "texts/message_catalog.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_catalog: %s\n", what);
  std::abort();
}

constexpr int64_t kPrefixStep = 16880;

// The image behind a run of zero bytes that take no memory.
class ImageSource : public CatalogSource {
 public:
  ImageSource(const uint8_t* data, size_t size, int64_t prefix, int mode)
      : data(data), size(int64_t(size)), prefix(prefix), mode(mode) {}
  bool Seek(int64_t to) override {
    if (to < 0) return false;
    position = to;
    return true;
  }
  int Read(void* buffer, int count) override {
    Require(count > 0, "read of nothing");
    int64_t end = prefix + size;
    if (position >= end) return mode == 3 ? -1 : 0;
    int64_t n = end - position;
    if (n > count) n = count;
    if (mode == 1 && n > 1000) n = 1000;
    if (mode == 2 && n > 17) n = 17;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t zeros = position < prefix ? prefix - position : 0;
    if (zeros > n) zeros = n;
    std::memset(out, 0, size_t(zeros));
    if (n > zeros) std::memcpy(out + zeros, data + (position + zeros - prefix), size_t(n - zeros));
    position += n;
    return int(n);
  }

 private:
  const uint8_t* data;
  int64_t size;
  int64_t prefix;
  int mode;
  int64_t position = 0;
};

// Translates `text` into a buffer of one of several sizes (chosen by `turn`) that ends its
// allocation, or in place in a message buffer as LoadMessage does. The result is terminated
// within its buffer, and without a catalog it is the text itself, cut.
void Translate(const char* text, const char* context, char kind, unsigned turn) {
  static const int kSizes[] = {1, 2, 9, 1024, int(kMessageBufferSize)};
  const int size = kSizes[turn % 5];
  std::vector<char> out(static_cast<size_t>(size));
  const bool inPlace = size == int(kMessageBufferSize);
  if (inPlace) std::strncpy(out.data(), text, out.size() - 1);
  MessageCatalog::Translate(inPlace ? out.data() : text, out.data(), size, context, kind);
  Require(std::memchr(out.data(), 0, out.size()) != nullptr, "translation not terminated");
  if (MessageCatalog::Text() == nullptr)
    Require(std::strncmp(out.data(), text, out.size() - 1) == 0, "text changed without a catalog");
}

void CheckScale(const char* dialog) {
  int width = 0, height = 0;
  bool scaled = MessageCatalog::GetDialogScale(dialog, width, height);
  Require(scaled == (width != 100 || height != 100), "scaled flag");
  // The lengths LocalizeDialog scales: window and control sizes and offsets, and the extremes.
  const int64_t lengths[] = {0, 1, -7, 640, -32768, 65535, int64_t(INT32_MAX) * 2, int64_t(INT32_MIN) * 2};
  for (int64_t length : lengths) {
    for (int percent : {width, height}) {
      int64_t exact = std::max<int64_t>(-(int64_t(1) << 31), std::min<int64_t>(length, int64_t(1) << 31)) *
                      percent / 100;
      int scaledLength = ScaleDialogLength(length, percent, 0);
      Require(scaledLength == std::max<int64_t>(INT32_MIN, std::min<int64_t>(exact, INT32_MAX)),
              "scaled length");
      ScaleDialogLength(length, percent, INT32_MAX);
      ScaleDialogLength(length, percent, INT32_MIN);
    }
  }
}

const char* const kDialogs[] = {"STARTDLG",       "LICENSEDLG", "GETPASSWORD1",
                                "ASKNEXTVOL",     "REPLACEFILEDLG", "RENAMEDLG"};

// A few control texts of the dialog templates, which the English catalog translates.
const char* const kControlTexts[][2] = {
    {"STARTDLG", "安装"},        {"STARTDLG", "浏览(&W)..."}, {"LICENSEDLG", "接受"},
    {"REPLACEFILEDLG", "是(&Y)"}, {"RENAMEDLG", "为:"},        {"ASKNEXTVOL", "取消"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] & 3;
  const int64_t prefix = (data[0] >> 3) * kPrefixStep;
  // The image against the end of its own allocation.
  std::vector<uint8_t> image(data + 1, data + size);

  MessageCatalog::Clear();
  ImageSource source(image.data(), image.size(), prefix, mode);
  bool loaded = MessageCatalog::LoadFrom(source);
  const char* text = MessageCatalog::Text();
  Require(loaded == (text != nullptr), "loaded but no text");
  if (text) {
    int length = MessageCatalog::TextSize();
    Require(length >= 0 && length <= kCatalogMaxText, "text size");
    Require(std::strlen(text) == size_t(length), "text size differs from its length");
  }

  unsigned turn = 0;
  for (int id = 0; id < 2000; ++id) {
    const char* message = FindMessageText(id);
    if (message) Translate(message, nullptr, kCatalogMessage, turn++);
  }
  for (const auto& control : kControlTexts) Translate(control[1], control[0], kCatalogDialog, turn++);
  for (const char* dialog : kDialogs) CheckScale(dialog);
  MessageCatalog::SetDirection(false);
  MessageCatalog::SetDirection(true);
  Require(MessageCatalog::RightToLeft(), "an RTL resource is right to left");
  MessageCatalog::Clear();
  return 0;
}
