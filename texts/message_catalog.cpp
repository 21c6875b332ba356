// The message catalog: the block search in the host file, the in-place rewrite of its lines and
// the lookup by key. The catalog is read once at start-up and never changes afterwards.
#include "texts/message_catalog.h"

#include "crypt/crc32.h"
#include "platform/charset.h"

#include <cstdlib>
#include <cstring>

namespace {

char* catalogText = nullptr;  // rewritten catalog: entries separated by form feeds
int catalogSize = 0;          // characters in catalogText
bool rightToLeft = false;

constexpr char kEntrySeparator = 0x0C;     // CR and LF become this in memory
constexpr int kLastEntryCopy = 255;        // characters copied from an entry that ends the text
constexpr int kScaleBufferSize = 512;

// The marker "***messages**" is tested as two asterisks by value and the eleven bytes below, so
// that the program's own image never holds the whole marker.
const char kMarkerTail[] = "*messages***";
constexpr int kMarkerTailLength = 11;
// The stop pattern: "K" and "e" by value, then these four bytes.
const char kStopTail[] = "x!\x1a\x07";
constexpr int kStopTailLength = 4;

bool MarkerAt(const unsigned char* p) {
  return p[0] == '*' && p[1] == '*' && std::memcmp(p + 2, kMarkerTail, kMarkerTailLength) == 0;
}

bool StopAt(const unsigned char* p) {
  return p[0] == 'K' && p[1] == 'e' && std::memcmp(p + 2, kStopTail, kStopTailLength) == 0;
}

// Searches at most 64 overlapping blocks; -1 when the marker is not found first.
int64_t FindMarker(CatalogSource& source) {
  unsigned char block[kCatalogSearchBlock];
  int64_t position = 0;
  for (int step = 0; step < kCatalogSearchSteps; ++step) {
    if (!source.Seek(position)) return -1;
    int got = source.Read(block, kCatalogSearchBlock);
    if (got < kCatalogOverlap) return -1;
    for (int i = 0; i <= got - kCatalogOverlap; ++i) {
      if (MarkerAt(block + i)) return position + i;
      if (StopAt(block + i)) return -1;
    }
    position += got - kCatalogOverlap;
  }
  return -1;
}

char EscapedChar(char c) {
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '"': return '"';
    case '\\': return '\\';
    default: return 0;
  }
}

// In place: line ends become form feeds, escapes their single character. Returns the length.
int RewriteText(char* text, int size) {
  int out = 0;
  for (int in = 0; in < size && text[in]; ++in) {
    char c = text[in];
    if (c == '\r' || c == '\n') {
      text[out++] = kEntrySeparator;
    } else if (c == '\\' && in + 1 < size && EscapedChar(text[in + 1])) {
      text[out++] = EscapedChar(text[++in]);
    } else {
      text[out++] = c;
    }
  }
  text[out] = 0;
  return out;
}

void CopyText(const char* text, char* out, int size) {
  if (out == text || size <= 0) return;
  int n = int(std::strlen(text));
  if (n > size - 1) n = size - 1;
  std::memmove(out, text, size_t(n));
  out[n] = 0;
}

// Start of the entry whose key is `key`, at the character after KEY=", or null.
const char* FindEntry(const char key[9]) {
  const char* p = catalogText;
  while (*p) {
    if (std::memcmp(p, key, 8) == 0 && p[8] == '=' && p[9] == '"') return p + 10;
    while (*p && *p != kEntrySeparator) ++p;
    while (*p == kEntrySeparator) ++p;
  }
  return nullptr;
}

}  // namespace

uint32_t CatalogKey(char kind, const char* context, const char* text) {
  uint32_t crc = Crc32(0xFFFFFFFFu, &kind, 1);
  if (context) crc = Crc32(crc, context, std::strlen(context));
  return ~Crc32(crc, text, std::strlen(text));
}

void FormatCatalogKey(uint32_t key, char out[9]) {
  const char digits[] = "0123456789abcdef";
  for (int i = 7; i >= 0; --i, key >>= 4) out[i] = digits[key & 15];
  out[8] = 0;
}

bool MessageCatalog::LoadFrom(CatalogSource& source) {
  int64_t start = FindMarker(source);
  if (start < 0 || !source.Seek(start)) return false;
  char* text = static_cast<char*>(std::malloc(kCatalogMaxText + 1024));
  if (!text) return false;
  text[kCatalogMaxText] = 0;
  int got = source.Read(text, kCatalogMaxText);
  if (got < 0) got = 0;
  text[got] = 0;
  std::free(catalogText);
  catalogText = text;
  catalogSize = RewriteText(text, got);
  return true;
}

void MessageCatalog::Translate(const char* text, char* out, int size, const char* context,
                               char kind) {
  if (!Lookup(text, out, size, context, kind)) CopyText(text, out, size);
}

bool MessageCatalog::Lookup(const char* text, char* out, int size, const char* context, char kind) {
  if (!catalogText || size <= 0) return false;
  char key[9];
  FormatCatalogKey(CatalogKey(kind, context, text), key);
  const char* entry = FindEntry(key);
  if (!entry) return false;
  const char* end = std::strchr(entry, kEntrySeparator);
  int length = end ? int(end - entry) + 1 : int(std::strlen(entry));
  if (!end && length > kLastEntryCopy) length = kLastEntryCopy;
  if (length > size - 1) length = size - 1;
  std::memmove(out, entry, size_t(length));
  out[length] = 0;
  char* lastQuote = std::strrchr(out, '"');
  if (lastQuote) *lastQuote = 0;
  return true;
}

bool MessageCatalog::TranslateWide(const wchar_t* text, wchar_t* out, size_t size, const char* context,
                                   char kind) {
  if (!catalogText || size == 0) return false;
  char keyText[4 * kNameSize];
  if (!WideToCodePage(kCatalogKeyCodePage, text, keyText, sizeof keyText) &&
      !WideToAnsi(text, keyText, sizeof keyText))
    return false;
  char translated[4 * kNameSize];
  if (!Lookup(keyText, translated, int(sizeof translated), context, kind)) return false;
  wchar_t wide[4 * kNameSize];
  if (!CodePageToWide(CodePage(), translated, wide, 4 * kNameSize)) return false;
  size_t i = 0;
  for (; i + 1 < size && wide[i] != 0; ++i) out[i] = wide[i];
  out[i] = 0;
  return true;
}

unsigned MessageCatalog::CodePage() {
  char number[16];
  if (!Lookup("CP", number, int(sizeof number), "CP", kCatalogDialog) || !IsDigit(number[0]))
    return AnsiCodePage();
  return ParseDecimal(number);
}

bool MessageCatalog::GetDialogScale(const char* name, int& widthPercent, int& heightPercent) {
  char buffer[kScaleBufferSize];
  Translate("", buffer, kScaleBufferSize, name, kCatalogDialog);
  widthPercent = heightPercent = 100;
  const char* star = std::strchr(buffer, '*');
  if (star) {
    // Unsigned digits without an overflow test: a value past 2^32 wraps, one past 2^31 is negative.
    widthPercent = int(ParseDecimal(buffer));
    heightPercent = int(ParseDecimal(star + 1));
  }
  return widthPercent != 100 || heightPercent != 100;
}

int ScaleDialogLength(int64_t length, int percent, int64_t offset) {
  constexpr int64_t kLengthLimit = int64_t(1) << 31;
  if (length > kLengthLimit) length = kLengthLimit;
  if (length < -kLengthLimit) length = -kLengthLimit;
  int64_t value = length * percent / 100;  // |product| < 2^62
  if (offset > kLengthLimit) offset = kLengthLimit;
  if (offset < -kLengthLimit) offset = -kLengthLimit;
  value += offset;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int(value);
}

void MessageCatalog::SetDirection(bool hasRtlResource) {
  if (hasRtlResource) {
    rightToLeft = true;
    return;
  }
  char direction[8];
  Translate("LTR", direction, sizeof(direction), "LTR", kCatalogDialog);
  rightToLeft = std::strcmp(direction, "RTL") == 0;
}

bool MessageCatalog::RightToLeft() { return rightToLeft; }
const char* MessageCatalog::Text() { return catalogText; }
int MessageCatalog::TextSize() { return catalogSize; }

void MessageCatalog::Clear() {
  std::free(catalogText);
  catalogText = nullptr;
  catalogSize = 0;
  rightToLeft = false;
}

void TranslateCatalogMessage(char* text, int size) {
  MessageCatalog::Translate(text, text, size, nullptr, kCatalogMessage);
}

bool TranslateCatalogMessageWide(const wchar_t* text, wchar_t* out, size_t size) {
  return MessageCatalog::TranslateWide(text, out, size, nullptr, kCatalogMessage);
}
