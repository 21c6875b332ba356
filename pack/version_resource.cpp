// Version resources. Every block is: length (of the block with its children), value length
// (in characters for text, else in bytes), type (1 text, 0 binary), the key in UTF-16 with its
// terminator, padding to 4 bytes, the value, padding to 4 bytes, then the child blocks, each
// starting at a multiple of 4. The root "VS_VERSION_INFO" holds the 52-byte fixed information
// and two children: "StringFileInfo" (one table per language, named by language and code page
// in 8 hexadecimal digits, holding the strings) and "VarFileInfo" (the "Translation" list).
#include "pack/version_resource.h"

#include <cstdio>
#include <cstring>

#include "platform/charset.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a Windows version resource from key and value settings, and reads the strings back out of
// one. AddVersionSetting checks one setting and stores it in a VersionInfo; VersionResource turns
// that into a tree of Block values, which Write lays out as bytes, depth first. ReadVersionStrings
// goes the other way with ReadOne and Children, which yield offsets into the resource and not
// copies of the values. Both directions align offsets from the start of the buffer, so the root
// block must lie at offset 0.
constexpr uint16_t kUnicodeCodePage = 1200;  // the string table's code page: UTF-16
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStructVersion = 0x00010000;
constexpr uint32_t kFixedFlagsMask = 0x3F;
constexpr uint32_t kOsNtWindows32 = 0x00040004;
constexpr uint32_t kTypeApplication = 1;
constexpr size_t kFixedSize = 13 * 4;

// Overwrites two bytes that must already exist, low byte first.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
uint32_t Get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
void Append32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Pads with zero bytes: a size of 30 becomes 32, and 32 stays.
void Align4(Bytes& b) { b.resize((b.size() + 3) & ~size_t{3}, 0); }
size_t Aligned4(size_t v) { return (v + 3) & ~size_t{3}; }

void AppendText(Bytes& b, const std::u16string& text) {
  for (char16_t c : text) b.push_back(static_cast<uint8_t>(c)), b.push_back(static_cast<uint8_t>(c >> 8));
  b.push_back(0), b.push_back(0);
}

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

struct Block {
  std::u16string key;
  bool text = false;
  Bytes value;          // for text blocks the UTF-16 characters with their terminator
  std::vector<Block> children;
};

void Write(const Block& block, Bytes& out) {
  Align4(out);
  const size_t start = out.size();
  // Room for the three 16-bit header fields. They are filled in last, because the length is known
  // only once the children are written.
  out.resize(start + 6, 0);
  AppendText(out, block.key);
  Align4(out);
  out.insert(out.end(), block.value.begin(), block.value.end());
  // Each child aligns its own start, so the padding between two children counts in the parent's
  // length and not in that of the child before it.
  for (const Block& child : block.children) Write(child, out);
  // For the key "FileVersion" with the value "1.0", 6 header bytes and 24 of key make 30, padded
  // to 32; 8 bytes of value give a length of 40 and a value length of 4 characters, terminator
  // included.
  Put16(out, start, static_cast<uint32_t>(out.size() - start));
  Put16(out, start + 2, static_cast<uint32_t>(block.text ? block.value.size() / 2 : block.value.size()));
  Put16(out, start + 4, block.text ? 1 : 0);
}

// "1.2.3.4" (1 to 4 numbers of 0 to 65535) as four numbers; false otherwise.
bool ParseVersion(const std::string& text, uint16_t parts[4]) {
  std::memset(parts, 0, 4 * sizeof parts[0]);
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t value = 0;
    size_t digits = 0;
    // Six digits keep value below 1,000,000, so it cannot overflow. A longer run fails the range
    // test or, with leading zeros, the test for a dot.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6)
      value = value * 10 + (text[at++] - '0'), ++digits;
    if (digits == 0 || value > 0xFFFF) return false;
    parts[i] = static_cast<uint16_t>(value);
    // Success means the text ends right after a number: "1.2." fails on its empty third part, and
    // "1.2.3.4.5" leaves the loop after the fourth dot.
    if (at == text.size()) return true;
    if (text[at++] != '.') return false;
  }
  return false;
}

// Case counts here, which works for keys that AddVersionSetting stored in the table's spelling.
// The pointer leads into info and holds only while its strings are not changed.
const std::u16string* Find(const VersionInfo& info, const char* key) {
  for (const auto& s : info.strings)
    if (s.first == key) return &s.second;
  return nullptr;
}

void FixedVersion(const VersionInfo& info, const char* key, const char* otherKey, Bytes& out) {
  const std::u16string* text = Find(info, key);
  if (!text) text = Find(info, otherKey);
  uint16_t parts[4] = {0, 0, 0, 0};
  if (text) ParseVersion(std::string(text->begin(), text->end()), parts);
  Append32(out, uint32_t{parts[0]} << 16 | parts[1]);
  Append32(out, uint32_t{parts[2]} << 16 | parts[3]);
}

}  // namespace

// The null at the end stops the loops that walk this list.
const char* const kVersionKeys[] = {"Comments",        "CompanyName",      "FileDescription", "FileVersion",
                                    "InternalName",    "LegalCopyright",   "LegalTrademarks", "OriginalFilename",
                                    "ProductName",     "ProductVersion",   nullptr};

bool AddVersionSetting(const std::string& setting, VersionInfo* info, std::string* error) {
  const size_t equals = setting.find('=');
  if (equals == std::string::npos || equals == 0) {
    *error = "a version setting is Key=Value, not \"" + setting + "\"";
    return false;
  }
  const std::string key = setting.substr(0, equals), text = setting.substr(equals + 1);
  const char* known = nullptr;
  // known takes the table's spelling, so "fileversion=1.0" is stored as FileVersion, the form Find
  // looks for.
  for (const char* const* k = kVersionKeys; *k; ++k)
    if (CompareNoCase(key.c_str(), *k) == 0 && key.size() == std::strlen(*k)) known = *k;
  if (!known) {
    *error = "unknown version key " + key + " (known:";
    for (const char* const* k = kVersionKeys; *k; ++k) *error += std::string(" ") + *k;
    *error += ")";
    return false;
  }
  if (text.empty()) {
    *error = std::string("the version value of ") + known + " is empty";
    return false;
  }
  // Holds one character over the limit and the terminator, so a value just too long can still be
  // measured.
  std::vector<wchar_t> wide(kMaxVersionValue + 2);
  // The byte count is a rough first bound at four bytes per character; the exact count is made on
  // the converted text.
  if (text.size() > 4 * kMaxVersionValue || !AnsiToWide(text.c_str(), wide.data(), wide.size()) ||
      std::char_traits<wchar_t>::length(wide.data()) > kMaxVersionValue) {
    *error = std::string("the version value of ") + known + " is longer than " + std::to_string(kMaxVersionValue) +
             " characters";
    return false;
  }
  uint16_t parts[4];
  const bool numeric = std::strcmp(known, "FileVersion") == 0 || std::strcmp(known, "ProductVersion") == 0;
  // The numbers are only checked here. The text is stored as typed and parsed again for the fixed
  // information.
  if (numeric && !ParseVersion(text, parts)) {
    *error = std::string(known) + " must be 1 to 4 numbers of 0 to 65535 joined by dots, not \"" + text + "\"";
    return false;
  }
  std::u16string value;
  for (const wchar_t* w = wide.data(); *w; ++w) value.push_back(static_cast<char16_t>(*w));
  // A key given twice keeps its place in the list and takes the later value. Nothing in info is
  // touched before all checks have passed.
  for (auto& s : info->strings)
    if (s.first == known) {
      s.second = value;
      return true;
    }
  info->strings.emplace_back(known, value);
  return true;
}

Bytes VersionResource(const VersionInfo& info, uint16_t language) {
  Block root;
  root.key = Ascii("VS_VERSION_INFO");
  Append32(root.value, kFixedSignature);
  Append32(root.value, kFixedStructVersion);
  FixedVersion(info, "FileVersion", "ProductVersion", root.value);
  FixedVersion(info, "ProductVersion", "FileVersion", root.value);
  Append32(root.value, kFixedFlagsMask);
  Append32(root.value, 0);  // flags: none (no debug, pre-release or patched build)
  Append32(root.value, kOsNtWindows32);
  Append32(root.value, kTypeApplication);
  Append32(root.value, 0);  // subtype
  Append32(root.value, 0);  // date, high and low
  Append32(root.value, 0);
  static_assert(kFixedSize == 52, "the fixed information has 13 fields of 4 bytes");

  char tableName[9];
  // Language 0x0409 gives "040904b0", as 1200 is 0x04b0; the ninth character is the terminator.
  std::snprintf(tableName, sizeof tableName, "%04x%04x", unsigned{language}, unsigned{kUnicodeCodePage});
  Block table;
  table.key = Ascii(tableName);
  table.text = true;
  VersionInfo all = info;  // a version given once is shown as both file and product version
  // Both pointers lead into info and not into all, so adding to all cannot invalidate them.
  const std::u16string* file = Find(info, "FileVersion");
  const std::u16string* product = Find(info, "ProductVersion");
  if (file && !product) all.strings.emplace_back("ProductVersion", *file);
  if (product && !file) all.strings.emplace_back("FileVersion", *product);
  for (const auto& s : all.strings) {
    Block string;
    string.key = Ascii(s.first.c_str());
    string.text = true;
    AppendText(string.value, s.second);
    table.children.push_back(std::move(string));
  }
  Block strings;
  strings.key = Ascii("StringFileInfo");
  strings.text = true;
  strings.children.push_back(std::move(table));

  Block translation;
  translation.key = Ascii("Translation");
  // The same pair as in the table's name and to be kept equal to it, but binary: the language in
  // the low half and the code page in the high half, so 0x0409 gives 0x04B00409.
  Append32(translation.value, language | uint32_t{kUnicodeCodePage} << 16);
  Block vars;
  vars.key = Ascii("VarFileInfo");
  vars.text = true;
  vars.children.push_back(std::move(translation));

  root.children.push_back(std::move(strings));
  root.children.push_back(std::move(vars));
  Bytes out;
  Write(root, out);
  return out;
}

namespace {

// One block of a resource as read: its key, where its value and its children lie.
struct ReadBlock {
  std::u16string key;
  // Offsets from the start of the resource. end is where the stored length stops, before any
  // padding that follows.
  size_t valueAt = 0, end = 0, childrenAt = 0;
  bool text = false;
};

bool ReadOne(const Bytes& r, size_t at, size_t limit, ReadBlock* b) {
  if (at + 6 > limit) return false;
  const size_t length = Get16(r, at), valueLength = Get16(r, at + 2);
  // At least 6 bytes are left after the first test, so limit - at cannot wrap. The minimum length
  // of 6 also makes the loop in Children move forward each time.
  if (length < 6 || length > limit - at) return false;
  b->end = at + length;
  b->text = Get16(r, at + 4) == 1;
  b->key.clear();
  size_t p = at + 6;
  for (;; p += 2) {
    // A key must have its terminator inside the block; otherwise the block is refused.
    if (p + 2 > b->end) return false;
    const char16_t c = static_cast<char16_t>(Get16(r, p));
    if (c == 0) break;
    b->key.push_back(c);
  }
  b->valueAt = Aligned4(p + 2);
  // Value lengths count characters for text, hence the doubling. The result may lie past end when
  // the block has no children; Children then finds none.
  b->childrenAt = Aligned4(b->valueAt + (b->text ? 2 * valueLength : valueLength));
  return b->valueAt <= b->end;
}

// The blocks directly inside `parent`.
bool Children(const Bytes& r, const ReadBlock& parent, std::vector<ReadBlock>* out) {
  out->clear();
  for (size_t at = parent.childrenAt; at < parent.end; ) {
    ReadBlock child;
    if (!ReadOne(r, at, parent.end, &child)) return false;
    out->push_back(child);
    at = Aligned4(child.end);
  }
  return true;
}

}  // namespace

// Reads the first language table only. Strings are added after all block lists have been read, so
// a false result leaves the list empty. A resource without a StringFileInfo block, or without a
// table in it, gives true and an empty list.
bool ReadVersionStrings(const Bytes& resource, std::vector<std::pair<std::u16string, std::u16string>>* strings) {
  strings->clear();
  ReadBlock root;
  std::vector<ReadBlock> top, tables, items;
  if (!ReadOne(resource, 0, resource.size(), &root) || root.key != u"VS_VERSION_INFO" || !Children(resource, root, &top))
    return false;
  for (const ReadBlock& info : top) {
    if (info.key != u"StringFileInfo") continue;
    if (!Children(resource, info, &tables)) return false;
    if (tables.empty()) return true;
    if (!Children(resource, tables.front(), &items)) return false;
    for (const ReadBlock& item : items) {
      std::u16string value;
      // Stops at the terminator or at the block's end, whichever comes first, and does not rely on
      // the stored value length.
      for (size_t p = item.valueAt; p + 2 <= item.end && Get16(resource, p) != 0; p += 2)
        value.push_back(static_cast<char16_t>(Get16(resource, p)));
      strings->emplace_back(item.key, value);
    }
    return true;
  }
  return true;
}
