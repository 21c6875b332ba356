// ArchiveBuilder: folder walks, entry headers from what the file system reports (names, sizes,
// times, attributes), the data through the encoder, and the header rewritten once the packed
// size and CRC are known.
#include "pack/archive_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "crypt/crc32.h"
#include "crypt/wipe.h"
#include "pack/aes_encryptor.h"
#include "pack/encryption.h"
#include "platform/charset.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "texts/message_ids.h"

namespace {

constexpr int kCopyBuffer = 1 << 16;
constexpr int kMaxDepth = 256;  // folder nesting followed at most (links may loop)
// Sizes from here on get the 64-bit halves even when the packed size ends up smaller, so that
// the header keeps its length when it is rewritten.
constexpr uint64_t kLargeFrom = 0xFFFF0000ull;

ExtTimeSlot SlotOf(const FileTime& t, bool withDos) {
  ExtTimeSlot s;
  if (!t.IsSet()) return s;
  s.present = true;
  s.dosTime = withDos ? t.ToDos() : 0;
  s.addSecond = (t.Second & 1) != 0;
  s.fractionBytes = 3;
  s.fraction = uint32_t(t.Remainder) & 0xFFFFFF;
  return s;
}

std::u16string ToU16(const wchar_t* w) {
  std::u16string s;
  for (; *w; ++w) s += char16_t(*w);
  return s;
}

// Names go in as OEM when they are plain ASCII, else as an OEM name with the packed UTF-16 name.
// A narrow name that only looks plain ("?" for characters the ANSI code page lacks) keeps its
// UTF-16 form.
void SetEntryName(EntrySpec& desc, const std::string& stored, const std::u16string& storedWide) {
  desc.name = stored;
  if (IsPrintableAscii(stored.c_str()) &&
      (storedWide.empty() || storedWide == std::u16string(stored.begin(), stored.end())))
    return;
  char oem[kNameSize];
  AnsiToOem(stored.c_str(), oem, sizeof oem);
  desc.name = oem;
  desc.nameForm = NameForm::PackedWide;
  desc.wideName = storedWide;
}

EntrySpec SpecOf(const FindData& found, const std::string& stored, const std::u16string& storedWide) {
  EntrySpec desc;
  desc.hostSystem = 2;
  desc.attributes = found.Attributes;
  desc.dosTime = found.DosTime;
  SetEntryName(desc, stored, storedWide);
  ExtendedTimes times;
  times.slot[0] = SlotOf(found.ModificationTime, false);
  times.slot[1] = SlotOf(found.CreationTime, true);
  times.slot[2] = SlotOf(found.AccessTime, true);
  desc.times = times;
  return desc;
}

// The wide form of a narrow path part: the found wide name when the file system gave one.
std::u16string WidePart(const char* narrow, const wchar_t* wide) {
  if (wide && wide[0]) return ToU16(wide);
  static wchar_t converted[kNameSize];
  if (!AnsiToWide(narrow, converted, kNameSize)) return std::u16string();
  return ToU16(converted);
}

}  // namespace

std::string FolderOrderKey(const char* leaf, bool folder) {
  std::string name;
  for (const char* p = leaf; *p; ++p) name += (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 'a') : *p;
  if (folder) return "\x02" + name;
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
  return "\x01" + extension + '\x01' + name;
}

int EntrySource::Read(uint8_t* buffer, int count) {
  UserBreakCheck();  // an interrupt ends the run here or in PackedSink::Write
  int got = file.Read(buffer, count);
  if (got <= 0) return 0;
  size += uint64_t(got);
  crc = Crc32(crc, buffer, size_t(got));
  return got;
}

bool EntrySource::Rewind() {
  if (!file.SeekRaw(0, kSeekBegin)) return false;
  size = 0;
  crc = 0xFFFFFFFFu;
  return true;
}

void PackedSink::Write(const uint8_t* data, size_t size) {
  UserBreakCheck();
  if (cipher) {
    WriteEncrypted(data, size);
    return;
  }
  file.Write(data, uint32_t(size));
  written += size;
}

void PackedSink::WriteEncrypted(const uint8_t* data, size_t size) {
  constexpr size_t kBlock = AesEncryptor::kBlockSize;
  if (pendingSize) {
    size_t take = std::min(size, kBlock - pendingSize);
    std::memcpy(pending + pendingSize, data, take);
    pendingSize += take;
    data += take;
    size -= take;
    if (pendingSize < kBlock) return;
    cipher->EncryptCbc(pending, kBlock);
    file.Write(pending, kBlock);
    written += kBlock;
    pendingSize = 0;
  }
  uint8_t work[kCopyBuffer];
  while (size >= kBlock) {
    size_t n = std::min(size, sizeof work) / kBlock * kBlock;
    std::memcpy(work, data, n);
    cipher->EncryptCbc(work, n);
    file.Write(work, uint32_t(n));
    written += n;
    data += n;
    size -= n;
  }
  std::memcpy(pending, data, size);
  pendingSize = size;
}

void PackedSink::Finish() {
  if (!cipher || pendingSize == 0) return;
  std::memset(pending + pendingSize, 0, sizeof pending - pendingSize);
  cipher->EncryptCbc(pending, sizeof pending);
  file.Write(pending, sizeof pending);
  written += sizeof pending;
  pendingSize = 0;
}

void StoreEncoder::Encode(EntrySource& source, PackedSink& sink) {
  std::vector<uint8_t> buffer(kCopyBuffer);
  for (int got; (got = source.Read(buffer.data(), kCopyBuffer)) > 0;) sink.Write(buffer.data(), size_t(got));
}

namespace {

template <typename C>
std::basic_string<C> StoredPath(const C* path) {
  static const C kDot[] = {C('.'), 0}, kDotDot[] = {C('.'), C('.'), 0};
  std::basic_string<C> out, part;
  const C* p = path;
  if (p[0] && p[1] == C(':')) p += 2;  // drive letter
  for (;; ++p) {
    if (*p == 0 || *p == C('/') || *p == C('\\')) {
      if (!part.empty() && part != kDot && part != kDotDot) {
        if (!out.empty()) out += C('\\');
        out += part;
      }
      part.clear();
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
  return out;
}

}  // namespace

std::string StoredName(const char* path) { return StoredPath(path); }

Bytes CommentBytes(const Bytes& text, bool* unicode) {
  *unicode = false;
  std::string s(text.begin(), text.end());
  bool ascii = true;
  for (uint8_t b : text) ascii = ascii && b < 0x80;
  if (ascii) return text;
  std::u16string wide = Utf8ToUtf16(s);
  if (Utf16ToUtf8(wide) != s) return text;  // not UTF-8: stored as it is
  *unicode = true;
  return Utf16LeBytes(wide);
}

void ArchiveBuilder::WriteBytes(const Bytes& bytes) { out.Write(bytes.data(), uint32_t(bytes.size())); }

ArchiveBuilder::~ArchiveBuilder() { WipeMemory(password, sizeof password); }

bool ArchiveBuilder::SetEncryption(const char* given, bool headers) {
  CopyPasswordText(password, sizeof password, given);
  encryptHeaders = headers && password[0] != 0;
  if (password[0] && (!NewSalt(dataSalt) || !NewSalt(headerSalt))) {
    std::fputs("kex a: the system's random source failed; no salt for the encryption\n", stderr);
    return false;
  }
  if (encryptHeaders) headerCipher.reset(new PasswordHeaderCipher(password));
  return true;
}

void ArchiveBuilder::Prepare(BlockWriter& w) {
  if (!encryptHeaders) return;
  w.EncryptHeaders(headerCipher.get(), headerSalt, false);
  w.ContinueArchive();
}

// With encrypted headers the comment's data is encrypted too: whoever reads its header has the
// password by then. With -p alone it stays plain, so that an installer can show its script
// before it asks for anything.
// The comment is packed with the entries' method when that makes it smaller.
void ArchiveBuilder::WriteCommentBlock(BlockWriter& w, const Bytes& comment) {
  bool unicode = false;
  Bytes text = CommentBytes(comment, &unicode);
  Bytes packed;
  const bool pack = encoder.PackComment(text, &packed) && packed.size() < text.size();
  if (!pack && !encryptHeaders) {
    w.WriteComment(text, unicode);
    return;
  }
  EntrySpec cmt;
  cmt.type = BlockType::Subheader;
  cmt.name = kSubComment;
  cmt.attributes = unicode ? kUnicodeComment : 0;
  cmt.hostSystem = 2;
  if (pack) {
    cmt.method = encoder.Method();
    cmt.unpackVersion = encoder.UnpackVersion();
    cmt.unpackedSize = text.size();
    cmt.dataCrc = ~Crc32(0xFFFFFFFFu, text.data(), text.size());
    text.swap(packed);
  }
  if (encryptHeaders) EncryptEntry(password, dataSalt, cmt, text);
  w.WriteEntry(cmt, text);
}

bool ArchiveBuilder::Create(const char* name, const Bytes& comment, const wchar_t* wideName) {
  if (!out.CreateOrReport(name, wideName)) return false;
  FullPathName(name, outFullName);
  KeepOut(name, wideName);
  BlockWriter w;
  w.WriteMarker();
  MainSpec main;
  if (encoder.Solid()) main.flags |= MainFlag::SolidArchive;
  if (encryptHeaders) MarkHeadersEncrypted(main);
  w.WriteMainHeader(main);
  if (encryptHeaders) w.EncryptHeaders(headerCipher.get(), headerSalt, false);
  if (!comment.empty()) WriteCommentBlock(w, comment);
  WriteBytes(w.Output());
  return true;
}

void ArchiveBuilder::NeverAdd(const char* name, const wchar_t* wideName) { KeepOut(name, wideName); }

void ArchiveBuilder::KeepOut(const char* name, const wchar_t* wideName) {
  KeptOut k{};
  k.known = GetFileIdentity(name, wideName, &k.identity);
  if (!k.known) {
    if (!FileExists(name, wideName)) return;  // nothing of that name can be met
    char full[kNameSize];
    FullPathName(name, full);
    k.fullName = full;
  }
  keptOut.push_back(k);
}

// Names are compared only where an identity is missing: the ANSI names of two files may be the
// same ("?????.kex" for Архив.kex and Вадим.kex under 1252).
bool ArchiveBuilder::IsKeptOut(const FindData& found, const FileIdentity* identity) const {
  std::string full;
  for (const KeptOut& k : keptOut) {
    if (k.known && identity) {
      if (k.identity.volume == identity->volume && k.identity.index == identity->index) return true;
      continue;
    }
    if (k.known) continue;
    if (full.empty()) {
      char name[kNameSize];
      FullPathName(found.Name, name);
      full = name;
    }
    if (full == k.fullName) return true;
  }
  return false;
}

void ArchiveBuilder::AddPath(const char* path, bool recurse, const wchar_t* widePath) {
  if (HasWildcards(path, widePath)) {
    AddMatches(path, recurse, widePath);
    return;
  }
  FindData found;
  if (!DirScanner::FastFind(path, widePath, &found)) {
    ErrorState::CannotOpen(nullptr, path, widePath);
    ErrorState::SetCode(kExitWarning);
    return;
  }
  // The search names what it found by the folder part of the path and the name the system
  // lists, which for "." or "sub\.." is no path to it (Windows lists the folder's own name):
  // a folder is walked from the path as given.
  if (found.IsDirectory) {
    CopyBounded(found.Name, path, kNameSize);
    if (widePath) CopyBounded(found.WideName, widePath, kNameSize);
  }
  if (!FirstTimeSeen(found, true)) return;
  std::string stored = StoredName(path);
  std::u16string storedWide;
  if (widePath) storedWide = ToU16(StoredPath(widePath).c_str());
  else storedWide = WidePart(stored.c_str(), nullptr);
  AddFound(found, stored, storedWide, recurse, 0);
}

// A name with wildcards in its last part, as cmd.exe hands it over, adds every file and folder
// it matches, in the order of a folder's contents, each as if named on its own.
void ArchiveBuilder::AddMatches(const char* mask, bool recurse, const wchar_t* wideMask) {
  DirScanner scanner;
  scanner.SetMask(mask, wideMask);
  std::vector<FindData> matches;
  for (FindData found; scanner.Next(&found);) matches.push_back(found);
  if (matches.empty()) {
    ErrorState::CannotOpen(nullptr, mask, wideMask);
    ErrorState::SetCode(kExitWarning);
    return;
  }
  std::sort(matches.begin(), matches.end(), [](const FindData& a, const FindData& b) {
    return FolderOrderKey(PointToName(a.Name), a.IsDirectory) < FolderOrderKey(PointToName(b.Name), b.IsDirectory);
  });
  std::string folder = StoredName(mask);
  folder.resize(size_t(PointToName(folder.c_str()) - folder.c_str()));
  std::u16string wideFolder = WidePart(folder.c_str(), nullptr);
  if (wideMask) {
    wideFolder = ToU16(StoredPath(wideMask).c_str());
    wideFolder.resize(wideFolder.find_last_of(u'\\') + 1);  // npos + 1: no folder part
  }
  for (const FindData& found : matches) {
    if (!FirstTimeSeen(found, true)) continue;
    const char* leaf = PointToName(found.Name);
    std::u16string wide = wideFolder + WidePart(leaf, found.WideName[0] ? PointToName(found.WideName) : nullptr);
    AddFound(found, folder + leaf, wide, recurse, 0);
  }
}

bool ArchiveBuilder::FirstTimeSeen(const FindData& found, bool named) {
  if (found.IsLink && !followLinks && !named) {
    ErrorState::Report(kMsgLinkSkipped, found.Name, found.WideName);
    ErrorState::SetCode(kExitWarning);
    return false;
  }
  FileIdentity id;
  const wchar_t* wide = found.WideName[0] ? found.WideName : nullptr;
  const bool known = GetFileIdentity(found.Name, wide, &id);
  // The archive itself and the files never to add are left out without a word.
  if (!found.IsDirectory && IsKeptOut(found, known ? &id : nullptr)) return false;
  // A file is met twice only when it has more names. Every folder is noted, links followed or
  // not: a system may show a link as a plain folder (Wine shows POSIX links so), and a walk
  // must end all the same.
  if (!known || (!found.IsDirectory && id.links < 2)) return true;
  auto& seen = found.IsDirectory ? seenFolders : seenFiles;
  if (seen.insert({id.volume, id.index}).second) return true;
  ErrorState::Report(found.IsDirectory ? kMsgFolderAgain : kMsgHardLinkSkipped, found.Name, wide);
  ErrorState::SetCode(kExitWarning);
  return false;
}

void ArchiveBuilder::AddFound(const FindData& found, const std::string& stored, const std::u16string& storedWide,
                              bool recurse, int depth) {
  EntrySpec desc = SpecOf(found, stored, storedWide);
  if (found.IsDirectory) {
    if (!stored.empty()) {
      desc.flags |= EntryFlag::Directory;
      desc.unpackVersion = encoder.UnpackVersion();
      if (pending.empty()) {
        WriteFolder(desc);
      } else {
        pending.emplace_back();  // after the files before it, whose data is still coming
        pending.back().desc = desc;
        pending.back().folder = true;
      }
      ++folders;
    }
    if (depth == 0 || recurse) AddFolderContents(found, stored, storedWide, recurse, depth + 1);
    return;
  }
  if (AddFile(found, desc)) ++files;
}

void ArchiveBuilder::AddFolderContents(const FindData& folder, const std::string& stored,
                                       const std::u16string& storedWide, bool recurse, int depth) {
  if (depth > kMaxDepth) return;
  char mask[kNameSize];
  CopyBounded(mask, folder.Name, sizeof mask);
  AppendBounded(mask, "\\*", sizeof mask);
  wchar_t wideMask[kNameSize] = {};
  if (folder.WideName[0]) {
    CopyBounded(wideMask, folder.WideName, kNameSize);
    AppendBounded(wideMask, L"\\*", kNameSize);
  }
  DirScanner scanner;
  scanner.SetMask(mask, wideMask);
  std::vector<FindData> children;
  for (FindData found; scanner.Next(&found);) children.push_back(found);
  std::vector<size_t> order(children.size());
  std::vector<std::string> keys(children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    order[i] = i;
    keys[i] = FolderOrderKey(PointToName(children[i].Name), children[i].IsDirectory);
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  for (size_t i : order) {
    const FindData& found = children[i];
    const char* leaf = PointToName(found.Name);
    std::string childStored = stored.empty() ? std::string(leaf) : stored + "\\" + leaf;
    std::u16string childWide = storedWide;
    if (!childWide.empty()) childWide += u'\\';
    childWide += WidePart(leaf, found.WideName[0] ? PointToName(found.WideName) : nullptr);
    if (FirstTimeSeen(found, false)) AddFound(found, childStored, childWide, recurse, depth);
  }
}

bool ArchiveBuilder::AddFile(const FindData& found, EntrySpec& desc) {
  File source;
  if (!source.OpenOrReport(found.Name, found.WideName[0] ? found.WideName : nullptr)) {
    ErrorState::SetCode(kExitWarning);
    return false;
  }
  desc.method = encoder.Method();
  desc.unpackVersion = encoder.UnpackVersion();
  desc.flags |= encoder.EntryFlags();
  desc.largeSizes = found.Size >= kLargeFrom;
  desc.packedSize = 0;
  desc.unpackedSize = found.Size;
  desc.dataCrc = 0;
  if (password[0]) MarkEntryEncrypted(desc, dataSalt);
  if (encoder.Defers() && encoder.DefersEntry(found.Size)) return AddFileDeferred(source, found, desc);
  if (encoder.Defers()) {
    encoder.Flush();  // the entries before this one come first
    WriteReadyFolders();
  }
  BlockWriter first;
  Prepare(first);
  first.WriteEntry(desc, {});
  int64_t headerAt = out.Tell();
  WriteBytes(first.Output());

  EntrySource input(source);
  input.name = found.Name;
  input.expectedSize = found.Size;
  int64_t dataAt = out.Tell();
  AesEncryptor cipher;
  if (password[0]) cipher.InitFromPassword(password, dataSalt.data());
  PackedSink sink(out, password[0] ? &cipher : nullptr);
  encoder.Encode(input, sink);
  sink.Finish();
  uint64_t packedSize = sink.written;
  if (encoder.Method() != kMethodStore && encoder.PreferStored(packedSize, input.size)) {
    packedSize = StoreInstead(source, desc, dataAt, input);
  }
  desc.packedSize = packedSize;
  desc.unpackedSize = input.size;
  fileBytes += input.size;
  desc.dataCrc = ~input.crc;
  WriteHeaderAgain(headerAt, first.Size(), desc, found.Name);
  return true;
}

// The header of a finished entry over its first form (written with the sizes unknown).
void ArchiveBuilder::WriteHeaderAgain(int64_t headerAt, size_t headerSize, const EntrySpec& desc,
                                      const std::string& name) {
  BlockWriter rewritten;
  Prepare(rewritten);
  rewritten.WriteEntry(desc, {});
  if (rewritten.Size() != headerSize) {
    // Only a packed size far beyond the file's size could change the header's length.
    ErrorState::Report(kMsgCannotCreate, name.c_str());
    ErrorState::Abort(kExitCreate);
  }
  int64_t end = out.Tell();
  out.Seek(headerAt, kSeekBegin);
  WriteBytes(rewritten.Output());
  out.Seek(end, kSeekBegin);
}

void ArchiveBuilder::WriteFolder(const EntrySpec& desc) {
  BlockWriter w;
  Prepare(w);
  w.WriteEntry(desc, {});
  WriteBytes(w.Output());
}

// The file's bytes go into the encoder; its header and data are written when its data comes
// (PendingData), perhaps only while later files are read. Its size and CRC are known once it
// is read: before its data is complete, so the header written again at the end has them.
bool ArchiveBuilder::AddFileDeferred(File& source, const FindData& found, EntrySpec& desc) {
  encoder.SetDeferredOutput(&pendingOutput);
  pending.emplace_back();
  PendingEntry& entry = pending.back();  // stays in place: only its own end removes it
  entry.desc = desc;
  entry.name = found.Name;
  EntrySource input(source);
  input.name = found.Name;
  input.expectedSize = found.Size;
  PackedSink unused(out);
  encoder.Encode(input, unused);
  entry.desc.unpackedSize = input.size;
  entry.desc.dataCrc = ~input.crc;
  fileBytes += input.size;
  return true;
}

void ArchiveBuilder::WriteReadyFolders() {
  while (!pending.empty() && pending.front().folder) {
    WriteFolder(pending.front().desc);
    pending.pop_front();
  }
}

// The first pending file entry, its header written when its data begins.
ArchiveBuilder::PendingEntry& ArchiveBuilder::StartPending() {
  WriteReadyFolders();
  if (pending.empty()) {
    // More entries than files given to the encoder: a fault of the encoder.
    ErrorState::Report(kMsgCannotCreate, outFullName);
    ErrorState::Abort(kExitCreate);
  }
  PendingEntry& entry = pending.front();
  if (entry.started) return entry;
  BlockWriter first;
  Prepare(first);
  first.WriteEntry(entry.desc, {});
  entry.headerAt = out.Tell();
  entry.headerSize = first.Size();
  WriteBytes(first.Output());
  if (password[0]) {
    entry.cipher.reset(new AesEncryptor);
    entry.cipher->InitFromPassword(password, dataSalt.data());
  }
  entry.sink.reset(new PackedSink(out, entry.cipher.get()));
  entry.started = true;
  return entry;
}

void ArchiveBuilder::PendingData(const uint8_t* data, size_t count) { StartPending().sink->Write(data, count); }

void ArchiveBuilder::PendingEnd() {
  PendingEntry& entry = StartPending();
  if (encoder.DeferredEntryStored()) {
    entry.desc.method = kMethodStore;
    entry.desc.flags &= static_cast<uint16_t>(~EntryFlag::SolidEntry);
  }
  entry.sink->Finish();
  entry.desc.packedSize = entry.sink->written;
  WriteHeaderAgain(entry.headerAt, entry.headerSize, entry.desc, entry.name);
  pending.pop_front();
  WriteReadyFolders();
}

// Rewrites the entry's data stored: from the start of the file again over the packed bytes.
// Returns the stored size.
uint64_t ArchiveBuilder::StoreInstead(File& source, EntrySpec& desc, int64_t dataAt, EntrySource& input) {
  source.Seek(0, kSeekBegin);
  out.Seek(dataAt, kSeekBegin);
  input.size = 0;
  input.crc = 0xFFFFFFFFu;
  AesEncryptor cipher;
  if (password[0]) cipher.InitFromPassword(password, dataSalt.data());
  PackedSink sink(out, password[0] ? &cipher : nullptr);
  StoreEncoder store;
  store.Encode(input, sink);
  sink.Finish();
  out.Truncate();
  desc.method = kMethodStore;
  desc.flags &= static_cast<uint16_t>(~EntryFlag::SolidEntry);
  return sink.written;
}

bool ArchiveBuilder::Finish() {
  if (encoder.Defers()) encoder.Flush();
  WriteReadyFolders();
  BlockWriter w;
  Prepare(w);
  w.WriteEnd({});
  WriteBytes(w.Output());
  return out.Close();
}
