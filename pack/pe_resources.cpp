// The resource section of a PE32 image as a tree (types, names or ids, languages, data),
// resources replaced, added or removed, and the section written back: directories first, then the data
// entries, the names and the data, each datum 8-byte aligned. Sections after it move.
#include "pack/pe_resources.h"

#include <algorithm>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;

// The reader refuses a directory at this depth, which also stops a tree whose subdirectory offset
// leads back to a directory above.
constexpr int kResourceDepth = 3;            // type, name or id, language
constexpr size_t kMaxResourceEntries = 65536;  // against trees whose entries share subtrees
// The same top bit serves both words of a directory entry: in the first it marks a name offset
// instead of an id, in the second a subdirectory instead of a data entry.
constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr size_t kDirectoryIndex = 2;   // resources
constexpr size_t kSecurityIndex = 4;    // a signature
constexpr size_t kSectionHeaderSize = 40;

// Neither this nor the helpers below check bounds; the caller must know the bytes exist.
uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | static_cast<uint32_t>(Get16(b, at + 2)) << 16; }
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
// Works for any nonzero `a`, not just powers of two: AlignUp(89, 8) is 96 / 8 * 8 = 96, and 88
// stays 88.
uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

struct ResourceNode;

struct ResourceEntry {
  bool named = false;
  uint16_t id = 0;
  std::u16string name;
  std::unique_ptr<ResourceNode> dir;  // set for directories, else the entry is a datum
  Bytes data;
  uint32_t codePage = 0;
  uint32_t nameOffset = 0, dataEntryOffset = 0, dataOffset = 0;  // layout while writing
};

struct ResourceNode {
  uint32_t characteristics = 0, timeStamp = 0, version = 0;
  std::vector<ResourceEntry> entries;  // named ones first, then ids in increasing order
  uint32_t offset = 0;                 // layout while writing
};

// Reads the resource tree of one section's bytes; `sectionRva` turns data addresses into offsets.
class ResourceReader {
 public:
  ResourceReader(const Bytes& section, uint32_t sectionRva) : sec(section), rva(sectionRva) {}

  // Fills `node` from the directory at `offset`, counted from the section's start, and reads each
  // subtree before the next entry. After false the node may be half filled.
  bool ReadDirectory(uint32_t offset, int depth, ResourceNode* node) {
    if (depth >= kResourceDepth || !Fits(offset, 16)) return false;
    node->characteristics = Get32(sec, offset);
    node->timeStamp = Get32(sec, offset + 4);
    node->version = Get32(sec, offset + 8);
    const size_t count = size_t{Get16(sec, offset + 12)} + Get16(sec, offset + 14);
    const uint16_t named = Get16(sec, offset + 12);
    // The entries must lie in the section before the loop reads them. The running total spans the
    // whole tree, so a subtree reached twice counts twice and the limit bounds the work.
    if (!Fits(offset + 16, count * 8) || (entriesSeen += count) > kMaxResourceEntries) return false;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t at = static_cast<uint32_t>(offset + 16 + 8 * i);
      ResourceEntry entry;
      const uint32_t nameField = Get32(sec, at), target = Get32(sec, at + 4);
      entry.named = i < named;
      // Position and top bit must agree, since WriteResources stores only the two counts and
      // relies on named entries coming first.
      if (entry.named != ((nameField & kSubdirectory) != 0)) return false;
      if (entry.named && !ReadName(nameField & ~kSubdirectory, &entry.name)) return false;
      if (!entry.named) entry.id = static_cast<uint16_t>(nameField);
      // A datum is accepted at the language level alone: a type or id entry must lead to a
      // directory, and a directory below a language fails the depth check.
      if (target & kSubdirectory) {
        entry.dir = std::make_unique<ResourceNode>();
        if (!ReadDirectory(target & ~kSubdirectory, depth + 1, entry.dir.get())) return false;
      } else if (depth != kResourceDepth - 1 || !ReadDatum(target, &entry)) {
        return false;
      }
      node->entries.push_back(std::move(entry));
    }
    return true;
  }

 private:
  // Subtracts instead of adding, so nothing can wrap: with 100 bytes and offset 90, size 16 fails
  // because 16 > 10.
  bool Fits(size_t offset, size_t size) const { return offset <= sec.size() && size <= sec.size() - offset; }

  bool ReadName(uint32_t offset, std::u16string* name) {
    if (!Fits(offset, 2)) return false;
    const size_t length = Get16(sec, offset);
    if (!Fits(offset + 2, 2 * length)) return false;
    for (size_t i = 0; i < length; ++i) name->push_back(static_cast<char16_t>(Get16(sec, offset + 2 + 2 * i)));
    return true;
  }

  bool ReadDatum(uint32_t offset, ResourceEntry* entry) {
    if (!Fits(offset, 16)) return false;
    const uint32_t dataRva = Get32(sec, offset), size = Get32(sec, offset + 4);
    // The address test comes first, because the subtraction would wrap for data placed before the
    // section.
    if (dataRva < rva || !Fits(dataRva - rva, size)) return false;
    // Each datum is copied: data shared by many entries (no linker writes that) could otherwise
    // cost far more memory than the section holds.
    if ((dataSeen += size) > sec.size()) return false;
    entry->data.assign(sec.begin() + (dataRva - rva), sec.begin() + (dataRva - rva) + size);
    entry->codePage = Get32(sec, offset + 8);
    return true;
  }

  const Bytes& sec;
  uint32_t rva;
  size_t entriesSeen = 0;
  size_t dataSeen = 0;  // bytes of data copied so far, at most the section's size
};

// The directory's entry for `id`, added in its place among the ids when missing.
ResourceEntry* FindOrAddId(ResourceNode* node, uint16_t id, bool* added) {
  // Named entries are passed over, so an added id lands behind them. An insertion can move the
  // entries, which voids earlier pointers into this directory but not pointers to its
  // subdirectories.
  auto at = node->entries.begin();
  while (at != node->entries.end() && (at->named || at->id < id)) ++at;
  *added = at == node->entries.end() || at->id != id;
  if (*added) {
    at = node->entries.insert(at, ResourceEntry{});
    at->id = id;
  }
  return &*at;
}

// The entry for `id` in `node`, or null.
ResourceEntry* FindId(ResourceNode* node, uint16_t id) {
  for (ResourceEntry& e : node->entries)
    if (!e.named && e.id == id) return &e;
  return nullptr;
}

// Creates the levels that are missing. `language` matters only when no version exists yet: if 1031
// and 1033 are present, both get the new data whatever was asked. False when a type or id entry
// has no directory.
bool PutResource(ResourceNode* root, uint16_t type, uint16_t id, uint16_t language, const Bytes& data) {
  bool added = false;
  ResourceEntry* typeEntry = FindOrAddId(root, type, &added);
  if (added) typeEntry->dir = std::make_unique<ResourceNode>();
  if (!typeEntry->dir) return false;
  ResourceEntry* idEntry = FindOrAddId(typeEntry->dir.get(), id, &added);
  if (added) idEntry->dir = std::make_unique<ResourceNode>();
  if (!idEntry->dir) return false;
  if (idEntry->dir->entries.empty()) {  // new, or a directory that lists no language
    FindOrAddId(idEntry->dir.get(), language, &added)->data = data;
    return true;
  }
  for (ResourceEntry& languageEntry : idEntry->dir->entries) languageEntry.data = data;
  return true;
}

// Removes every language version of type/id; a type left without resources goes too.
bool RemoveResource(ResourceNode* root, uint16_t type, uint16_t id) {
  ResourceEntry* typeEntry = FindId(root, type);
  // A missing type counts as already removed; only a type entry without a directory fails.
  if (!typeEntry || !typeEntry->dir) return typeEntry == nullptr;
  std::vector<ResourceEntry>& ids = typeEntry->dir->entries;
  ids.erase(std::remove_if(ids.begin(), ids.end(), [id](const ResourceEntry& e) { return !e.named && e.id == id; }),
            ids.end());
  // typeEntry is still valid, since the erase above touched only the child's vector. After this
  // one neither it nor `ids` may be used.
  if (ids.empty())
    root->entries.erase(root->entries.begin() + (typeEntry - root->entries.data()));
  return true;
}

// Lays the tree out (directories breadth first, data entries, names, data) and writes it.
Bytes WriteResources(ResourceNode* root, uint32_t sectionRva) {
  // Offsets are fixed for all parts before any byte is written, because directories refer to parts
  // behind them. With one type, id and language the directories sit at 0, 24 and 48, the data
  // entry at 72 and the data at 88; a one-unit name would take 88 to 91 and push the data to 96.
  // The index loop is needed because `nodes` grows while it is walked.
  std::vector<ResourceNode*> nodes{root};
  for (size_t i = 0; i < nodes.size(); ++i)
    for (ResourceEntry& e : nodes[i]->entries)
      if (e.dir) nodes.push_back(e.dir.get());
  uint32_t size = 0;
  for (ResourceNode* n : nodes) {
    n->offset = size;
    size += static_cast<uint32_t>(16 + 8 * n->entries.size());
  }
  for (ResourceNode* n : nodes)
    for (ResourceEntry& e : n->entries)
      if (!e.dir) e.dataEntryOffset = size, size += 16;
  for (ResourceNode* n : nodes)
    for (ResourceEntry& e : n->entries)
      if (e.named) e.nameOffset = size, size += static_cast<uint32_t>(2 + 2 * e.name.size());
  for (ResourceNode* n : nodes)
    for (ResourceEntry& e : n->entries)
      if (!e.dir) size = AlignUp(size, 8), e.dataOffset = size, size += static_cast<uint32_t>(e.data.size());
  // Zero filled, which supplies the gaps between data and the last word of each data entry.
  Bytes out(size);
  for (ResourceNode* n : nodes) {
    const size_t named = static_cast<size_t>(std::count_if(n->entries.begin(), n->entries.end(),
                                                           [](const ResourceEntry& e) { return e.named; }));
    Put32(out, n->offset, n->characteristics);
    Put32(out, n->offset + 4, n->timeStamp);
    Put32(out, n->offset + 8, n->version);
    Put16(out, n->offset + 12, static_cast<uint32_t>(named));
    Put16(out, n->offset + 14, static_cast<uint32_t>(n->entries.size() - named));
    uint32_t at = n->offset + 16;
    for (ResourceEntry& e : n->entries) {
      Put32(out, at, e.named ? kSubdirectory | e.nameOffset : e.id);
      Put32(out, at + 4, e.dir ? kSubdirectory | e.dir->offset : e.dataEntryOffset);
      at += 8;
      if (e.named) {
        Put16(out, e.nameOffset, static_cast<uint32_t>(e.name.size()));
        for (size_t i = 0; i < e.name.size(); ++i) Put16(out, e.nameOffset + 2 + 2 * i, e.name[i]);
      }
      if (!e.dir) {
        // Data is given by address while the other links are section offsets, so the result fits
        // only a section that stays at sectionRva.
        Put32(out, e.dataEntryOffset, sectionRva + e.dataOffset);
        Put32(out, e.dataEntryOffset + 4, static_cast<uint32_t>(e.data.size()));
        Put32(out, e.dataEntryOffset + 8, e.codePage);
        std::copy(e.data.begin(), e.data.end(), out.begin() + e.dataOffset);
      }
    }
  }
  return out;
}

// The image checksum: the 16-bit words of the file (its checksum field zero) summed with the
// carries folded back, plus the file's length.
uint32_t ImageChecksum(const Bytes& image) {
  uint64_t sum = 0;
  for (size_t i = 0; i < image.size(); i += 2) {
    sum += image[i] | (i + 1 < image.size() ? image[i + 1] << 8 : 0);
    // For example 0xFFFF + 0x0002 = 0x10001 folds to 0x0001 + 1 = 0x0002.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + image.size());
}

// Where the headers of a PE32 image are, once found sound.
struct PeLayout {
  size_t coff = 0, optional = 0, sections = 0;
  uint32_t sectionCount = 0, directoryCount = 0, fileAlignment = 0, sectionAlignment = 0;
  size_t Directory(size_t i) const { return optional + 96 + 8 * i; }
  size_t Section(size_t i) const { return sections + kSectionHeaderSize * i; }
};

// Each test covers the reads that come after it. The message is set beforehand, so `error` means
// something only after false.
bool ReadLayout(const Bytes& image, PeLayout* pe, std::string* error) {
  *error = "not a 32-bit Windows program";
  if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') return false;
  const size_t header = Get32(image, 0x3C);
  // The 24 bytes are the signature and the COFF header; with at least 64 bytes the subtraction
  // can't wrap.
  if (header > image.size() - 24 || Get32(image, header) != 0x4550) return false;
  pe->coff = header + 4;
  pe->optional = pe->coff + 20;
  const size_t optionalSize = Get16(image, pe->coff + 16);
  pe->sectionCount = Get16(image, pe->coff + 2);
  pe->sections = pe->optional + optionalSize;
  // Puts the first 96 bytes of the optional header and the whole section table inside the file, as
  // the reads below need.
  if (optionalSize < 96 || pe->sections + kSectionHeaderSize * pe->sectionCount > image.size()) return false;
  if (Get16(image, pe->optional) != 0x10B) return false;
  pe->sectionAlignment = Get32(image, pe->optional + 32);
  pe->fileAlignment = Get32(image, pe->optional + 36);
  // The stated count is cut to what the header has room for: 224 bytes hold (224 - 96) / 8 = 16
  // directories.
  pe->directoryCount = std::min<uint32_t>(Get32(image, pe->optional + 92), static_cast<uint32_t>((optionalSize - 96) / 8));
  return pe->fileAlignment != 0 && pe->sectionAlignment != 0 && pe->directoryCount > kDirectoryIndex;
}

bool HasSignature(const Bytes& image, const PeLayout& pe) {
  return pe.directoryCount > kSecurityIndex && Get32(image, pe.Directory(kSecurityIndex) + 4) != 0;
}

// An image's resource section, found and read into a tree.
struct ResourceSection {
  PeLayout pe;
  uint32_t index = 0;      // the section's number
  uint32_t rva = 0;        // its address, where the resource directory points
  uint32_t raw = 0, rawSize = 0;
  uint32_t fileEnd = 0;    // end in the file of the last section
  ResourceNode root;
};

// Needs a fresh `r`, because `index` and `fileEnd` build up from zero. It makes no demands about
// signatures; those are left to CanRewrite.
bool ReadSection(const Bytes& in, ResourceSection* r, std::string* error) {
  PeLayout& pe = r->pe;
  if (!ReadLayout(in, &pe, error)) return false;
  r->rva = Get32(in, pe.Directory(kDirectoryIndex));
  while (r->index < pe.sectionCount && Get32(in, pe.Section(r->index) + 12) != r->rva) ++r->index;
  *error = "the program's resources do not start a section of their own";
  // The directory must sit exactly at a section's address, because the root is read at section
  // offset 0 and WriteImage replaces the section as a whole.
  if (r->rva == 0 || r->index == pe.sectionCount) return false;
  // Sections after the resources must follow one another in the file without overlap, since
  // WriteImage copies them in table order and takes what lies behind fileEnd as trailing data.
  for (uint32_t i = 0; i < pe.sectionCount; ++i) {
    const uint32_t raw = Get32(in, pe.Section(i) + 20), rawSize = Get32(in, pe.Section(i) + 16);
    if (raw > in.size() || rawSize > in.size() - raw || (i > r->index && raw < r->fileEnd)) {
      *error = "a section lies outside the program's file";
      return false;
    }
    if (i >= r->index) r->fileEnd = raw + rawSize;
  }
  r->raw = Get32(in, pe.Section(r->index) + 20);
  r->rawSize = Get32(in, pe.Section(r->index) + 16);
  Bytes section(in.begin() + r->raw, in.begin() + r->raw + r->rawSize);
  if (!ResourceReader(section, r->rva).ReadDirectory(0, 0, &r->root)) {
    *error = "the program's resource tree is malformed";
    return false;
  }
  return true;
}

// The checks before a rewrite: nothing but relocations may follow the resources (they move),
// and a signature would no longer match.
bool CanRewrite(const Bytes& in, const ResourceSection& r, std::string* error) {
  // The symbol table is given as a file offset, which would go stale when bytes behind the
  // resources move.
  if (Get32(in, r.pe.coff + 8) != 0) {
    *error = "the program carries a symbol table";
    return false;
  }
  if (HasSignature(in, r.pe)) {
    *error = "the program is signed, and a changed resource would break its signature";
    return false;
  }
  for (uint32_t i = r.index + 1; i < r.pe.sectionCount; ++i) {
    if (std::string(reinterpret_cast<const char*>(&in[r.pe.Section(i)]), 6) != ".reloc") {
      *error = "sections other than relocations follow the program's resources";
      return false;
    }
  }
  return true;
}

// The image with the section's tree written in place of its resources.
Bytes WriteImage(const Bytes& in, ResourceSection& r) {
  // Headers are patched in `out` but read from `in`, so each step sees the old values. Call it
  // only after CanRewrite.
  const PeLayout& pe = r.pe;
  const Bytes resources = WriteResources(&r.root, r.rva);
  Bytes out(in.begin(), in.begin() + r.raw);
  out.insert(out.end(), resources.begin(), resources.end());
  // With raw 0x400, 0x123 bytes of resources and alignment 0x200, 0x523 becomes 0x600 and the raw
  // size 0x200, while the virtual size is 0x123.
  out.resize(AlignUp(static_cast<uint32_t>(out.size()), pe.fileAlignment));
  const uint32_t newRawSize = static_cast<uint32_t>(out.size()) - r.raw;
  Put32(out, pe.Section(r.index) + 8, static_cast<uint32_t>(resources.size()));
  Put32(out, pe.Section(r.index) + 16, newRawSize);
  Put32(out, pe.Directory(kDirectoryIndex) + 4, static_cast<uint32_t>(resources.size()));
  uint32_t nextRva = AlignUp(r.rva + static_cast<uint32_t>(resources.size()), pe.sectionAlignment);
  for (uint32_t i = r.index + 1; i < pe.sectionCount; ++i) {
    const size_t at = pe.Section(i);
    const uint32_t oldRva = Get32(in, at + 12), virtualSize = Get32(in, at + 8);
    const uint32_t raw = Get32(in, at + 20), rawSize = Get32(in, at + 16);
    const uint32_t span = std::max(virtualSize, rawSize);
    for (uint32_t d = 0; d < pe.directoryCount; ++d) {
      const uint32_t dirRva = Get32(in, pe.Directory(d));
      // A directory keeps its distance from the section's start: 0x4010 in a section going from
      // 0x4000 to 0x5000 becomes 0x5010. Testing the value from `in` keeps a directory already
      // shifted from matching a later section and moving twice.
      if (dirRva >= oldRva && dirRva - oldRva < span) Put32(out, pe.Directory(d), dirRva - oldRva + nextRva);
    }
    Put32(out, at + 12, nextRva);
    Put32(out, at + 20, rawSize ? static_cast<uint32_t>(out.size()) : 0);
    out.insert(out.end(), in.begin() + raw, in.begin() + raw + rawSize);
    nextRva = AlignUp(nextRva + virtualSize, pe.sectionAlignment);
  }
  out.insert(out.end(), in.begin() + r.fileEnd, in.end());  // whatever follows the sections
  Put32(out, pe.optional + 56, nextRva);                     // SizeOfImage
  // SizeOfInitializedData changes by the difference; unsigned wraparound cancels out when the
  // section shrinks.
  Put32(out, pe.optional + 8, Get32(in, pe.optional + 8) - r.rawSize + newRawSize);
  // Must come after all other changes, since the sum covers the whole file with this field zero.
  Put32(out, pe.optional + 64, 0);
  Put32(out, pe.optional + 64, ImageChecksum(out));
  return out;
}

// The resource's first language version, or null.
const ResourceEntry* FindDatum(ResourceNode* root, uint16_t type, uint16_t id) {
  ResourceEntry* typeEntry = FindId(root, type);
  ResourceEntry* idEntry = typeEntry && typeEntry->dir ? FindId(typeEntry->dir.get(), id) : nullptr;
  if (!idEntry || !idEntry->dir || idEntry->dir->entries.empty()) return nullptr;
  const ResourceEntry& first = idEntry->dir->entries.front();
  return first.dir ? nullptr : &first;
}

}  // namespace

// Applies the changes in order to one tree, so a later one sees the result of an earlier one, and
// writes the image once. The result is built aside and swapped in last, so on false the image is
// as before.
bool ChangeResources(Bytes* image, const std::vector<ResourceChange>& changes, std::string* error) {
  ResourceSection r;
  if (!ReadSection(*image, &r, error) || !CanRewrite(*image, r, error)) return false;
  for (const ResourceChange& c : changes) {
    const bool done = c.remove ? RemoveResource(&r.root, c.type, c.id) : PutResource(&r.root, c.type, c.id, c.language, c.data);
    if (!done) {
      *error = "the program's resource tree is malformed";
      return false;
    }
  }
  Bytes out = WriteImage(*image, r);
  image->swap(out);
  return true;
}

bool ReplaceResource(Bytes* image, uint16_t type, uint16_t id, uint16_t language, const Bytes& data,
                     std::string* error) {
  ResourceChange change;
  change.type = type;
  change.id = id;
  change.language = language;
  change.data = data;
  return ChangeResources(image, {change}, error);
}

// Skips CanRewrite, so signed programs can be read too. The data is copied out because the tree
// dies with `r`.
bool ReadResource(const Bytes& image, uint16_t type, uint16_t id, Bytes* data, std::string* error) {
  ResourceSection r;
  if (!ReadSection(image, &r, error)) return false;
  const ResourceEntry* found = FindDatum(&r.root, type, id);
  if (!found) {
    *error = "the program has no such resource";
    return false;
  }
  *data = found->data;
  return true;
}

// A type the program lacks is no failure: the list is empty and the result true. Named resources
// are left out.
bool ResourceIds(const Bytes& image, uint16_t type, std::vector<uint16_t>* ids, std::string* error) {
  ResourceSection r;
  if (!ReadSection(image, &r, error)) return false;
  ids->clear();
  if (ResourceEntry* typeEntry = FindId(&r.root, type))
    if (typeEntry->dir)
      for (const ResourceEntry& e : typeEntry->dir->entries)
        if (!e.named) ids->push_back(e.id);
  return true;
}

bool ImageIsSigned(const Bytes& image) {
  PeLayout pe;
  std::string error;
  return ReadLayout(image, &pe, &error) && HasSignature(image, pe);
}

// Drops the 14-byte file header. The colour table's size is worked out only to find where the
// table ends.
bool BitmapResourceFromFile(const Bytes& file, Bytes* dib, std::string* error) {
  *error = "not a BMP file";
  if (file.size() < 14 + 12 || file[0] != 'B' || file[1] != 'M') return false;
  const uint32_t bitsAt = Get32(file, 10), headerSize = Get32(file, 14);
  if (headerSize < 12 || headerSize > file.size() - 14) return false;
  uint32_t paletteBytes = 0;
  if (headerSize == 12) {  // the core header: 3-byte palette entries
    const uint16_t bitCount = Get16(file, 14 + 10);
    if (bitCount <= 8) paletteBytes = 3u << bitCount;
  } else {
    if (headerSize < 40) return false;
    const uint16_t bitCount = Get16(file, 14 + 14);
    const uint32_t compression = Get32(file, 14 + 16), colorsUsed = Get32(file, 14 + 32);
    if (colorsUsed > 256) return false;
    // A count of 0 means a full table at 8 bits or less and no table above that.
    paletteBytes = 4 * (colorsUsed ? colorsUsed : bitCount <= 8 ? 1u << bitCount : 0);
    // Colour masks follow a 40-byte header as three or four 4-byte words; longer headers hold them
    // inside.
    if (headerSize == 40 && (compression == 3 || compression == 6)) paletteBytes += compression == 3 ? 12 : 16;
  }
  // A 40-byte header with 8 bits and a full table ends at 14 + 40 + 1024 = 1078; bits at 1080
  // would lose a gap of 2 bytes.
  const size_t tableEnd = size_t{14} + headerSize + paletteBytes;
  if (bitsAt < tableEnd || bitsAt >= file.size()) return false;
  // The resource holds header, colour table and bits without a gap.
  dib->assign(file.begin() + 14, file.begin() + tableEnd);
  dib->insert(dib->end(), file.begin() + bitsAt, file.end());
  return true;
}

// Reads without a length check, so `dib` must hold a whole header, as the result of
// BitmapResourceFromFile does.
void BitmapSize(const Bytes& dib, uint32_t* width, uint32_t* height) {
  if (Get32(dib, 0) == 12) {  // the core header: 16-bit sizes
    *width = Get16(dib, 4);
    *height = Get16(dib, 6);
    return;
  }
  // A negative height marks rows stored from the top down. Negating in 64 bits keeps -2147483648
  // defined: it gives 2147483648, which fits the result.
  const int32_t w = static_cast<int32_t>(Get32(dib, 4)), h = static_cast<int32_t>(Get32(dib, 8));
  *width = static_cast<uint32_t>(w < 0 ? -int64_t{w} : w);
  *height = static_cast<uint32_t>(h < 0 ? -int64_t{h} : h);
}
