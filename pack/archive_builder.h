// ArchiveBuilder: writes a new KEX archive file from files and folders on disk: the marker and
// main header, an optional comment, one header per entry with its data, and the end block.
// Entry data goes through an EntryEncoder: StoreEncoder copies (method 0x30); compressing
// encoders plug in through the same interface.
#ifndef KEX_PACK_ARCHIVE_BUILDER_H
#define KEX_PACK_ARCHIVE_BUILDER_H

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pack/aes_encryptor.h"
#include "pack/block_writer.h"
#include "pack/encryption.h"
#include "pack/lz_encoder.h"
#include "platform/file.h"
#include "platform/file_system.h"

// The bytes of one entry as read from its file, with their count and running CRC-32.
class EntrySource {
 public:
  explicit EntrySource(File& file) : file(file) {}
  // Up to `count` bytes; 0 at the end of the file.
  int Read(uint8_t* buffer, int count);
  // Starts reading again from the file's start, the count and CRC afresh (for an encoder that
  // reads a large entry twice); false when the file cannot seek.
  bool Rewind();

  uint64_t size = 0;          // bytes read so far
  uint32_t crc = 0xFFFFFFFFu; // running CRC-32 of them
  const char* name = nullptr; // the file's name (for progress reports)
  uint64_t expectedSize = 0;  // its size as the folder scan reported it

 private:
  File& file;
};

// Where an encoder puts packed bytes: the archive file, counted. With a cipher the bytes are
// encrypted on the way, whole 16-byte blocks at a time; Finish pads the last one with zeros.
class PackedSink {
 public:
  explicit PackedSink(File& file, AesEncryptor* cipher = nullptr) : file(file), cipher(cipher) {}
  void Write(const uint8_t* data, size_t size);
  // Writes what is still pending (encrypted sinks only): the last block, padded with zeros.
  void Finish();

  uint64_t written = 0;  // bytes written to the file so far

 private:
  void WriteEncrypted(const uint8_t* data, size_t size);

  File& file;
  AesEncryptor* cipher;       // null: bytes go out as they are
  uint8_t pending[16] = {};   // bytes of an encrypted sink's incomplete block
  size_t pendingSize = 0;     // how many of them are valid
};

class EntryEncoder {
 public:
  virtual ~EntryEncoder() = default;
  virtual uint8_t Method() const = 0;         // 0x30 stored, 0x31..0x35 compressed
  virtual uint8_t UnpackVersion() const = 0;  // decoder version the output needs
  // True when entries continue one compression stream (the archive is marked solid).
  virtual bool Solid() const { return false; }
  // Flags for the header of the file entry encoded next (SolidEntry in a solid stream).
  virtual uint16_t EntryFlags() const { return 0; }
  // Reads `source` to its end and writes the packed form to `sink`.
  virtual void Encode(EntrySource& source, PackedSink& sink) = 0;
  // The comment packed with this encoder's method; false keeps it stored.
  virtual bool PackComment(const Bytes& text, Bytes* packed) { return false; }
  // After Encode: true when the entry is better stored (the builder then stores it instead).
  virtual bool PreferStored(uint64_t packedSize, uint64_t unpackedSize) const { return false; }
  // True when entries' data may come out after Encode returns (a solid stream parsed by
  // threads in batches). The builder then calls SetDeferredOutput once before the first entry;
  // each Encode reads its source and the packed data goes to `output`, entry after entry in
  // order, each ended by EndPacked (the `sink` argument is not used). Flush completes the rest.
  virtual bool Defers() const { return false; }
  // With Defers: whether an entry of `size` bytes is deferred too; one that is not is packed in
  // place, after Flush has completed the entries before it.
  virtual bool DefersEntry(uint64_t size) const { return true; }
  virtual void SetDeferredOutput(PackedOutput* output) {}
  // With Defers, asked at each EndPacked: whether the data just ended is the entry's bytes as
  // they are (the entry is then written as stored).
  virtual bool DeferredEntryStored() const { return false; }
  virtual void Flush() {}
};

class StoreEncoder : public EntryEncoder {
 public:
  uint8_t Method() const override { return kMethodStore; }
  uint8_t UnpackVersion() const override { return 29; }
  void Encode(EntrySource& source, PackedSink& sink) override;
};

class ArchiveBuilder {
 public:
  explicit ArchiveBuilder(EntryEncoder& encoder) : encoder(encoder) {}

  // Creates the archive file (message 110 and code 9 on failure) and writes the marker, the
  // main header and, when `comment` is not empty, the comment. `wideName`, when given, is the
  // name the file is made by.
  bool Create(const char* name, const Bytes& comment, const wchar_t* wideName = nullptr);
  // A file never to add besides the archive itself: the name the archive gets once complete
  // when it is written under a temporary one (an older archive of that name), an installer.
  // `wideName`, when given, is the name the file is looked up by. Files are kept out by their
  // identity (volume and file number), whatever name they are met by; a name that names no file
  // keeps nothing out.
  void NeverAdd(const char* name, const wchar_t* wideName = nullptr);
  // Whether symbolic links met inside folders are followed (-L): without, each is skipped with
  // message 2300 and a warning, as the format has no entry for a link. Names given to AddPath
  // are always followed. Either way no file is added twice under two hard links (2301) and no
  // folder twice, so looping links end (2302), also where links look like plain folders.
  void SetFollowLinks(bool follow) { followLinks = follow; }
  // Adds a file, or a folder with the files in it (and below it with `recurse`). Problems with
  // single files are reported and counted as warnings. `widePath`, when given, is the path the
  // file system is asked by and the stored name's UTF-16 form is made from.
  // A path with wildcards in its last part adds every file and folder it matches (message 109
  // and a warning when none does).
  void AddPath(const char* path, bool recurse, const wchar_t* widePath = nullptr);
  // Writes the end block and closes the file.
  bool Finish();
  // Before Create: encrypt every file's data with `password` (-p), and with `headers` (-hp)
  // every header after the main header and the comment's data too. One fresh salt from the
  // system's random source serves all entries and another all headers, so a reader derives
  // two keys in all. False (with a message) when the random source fails.
  bool SetEncryption(const char* password, bool headers);
  ~ArchiveBuilder();

  unsigned files = 0;    // file entries written
  unsigned folders = 0;  // folder entries written
  uint64_t fileBytes = 0;  // the files' sizes, summed

 private:
  // False (with its message and a warning) when `found` is a link not to follow, or a file or
  // folder added before; else notes it as added.
  bool FirstTimeSeen(const FindData& found, bool named);
  void AddFound(const FindData& found, const std::string& stored, const std::u16string& storedWide, bool recurse,
                int depth);
  void AddMatches(const char* mask, bool recurse, const wchar_t* wideMask);
  void AddFolderContents(const FindData& folder, const std::string& stored, const std::u16string& storedWide,
                         bool recurse, int depth);
  bool AddFile(const FindData& found, EntrySpec& desc);
  uint64_t StoreInstead(File& source, EntrySpec& desc, int64_t dataAt, EntrySource& input);
  void WriteBytes(const Bytes& bytes);
  // A writer for a block after the main header: encrypting headers when that is on.
  void Prepare(BlockWriter& w);
  void WriteCommentBlock(BlockWriter& w, const Bytes& comment);

  // Deferred entries (EntryEncoder::Defers): file entries whose data is not complete yet and
  // the folder entries after them, written in this order as the data comes.
  struct PendingEntry {
    EntrySpec desc;
    std::string name;                      // the file's name, for messages
    bool folder = false;
    bool started = false;                  // its header is written and its data is coming
    int64_t headerAt = 0;                  // where the header is (to write it again at the end)
    size_t headerSize = 0;
    std::unique_ptr<AesEncryptor> cipher;  // with -p
    std::unique_ptr<PackedSink> sink;
  };
  // The encoder's deferred output: the bytes of the first pending file entry.
  class PendingOutput : public PackedOutput {
   public:
    explicit PendingOutput(ArchiveBuilder& builder) : builder(builder) {}
    void WritePacked(const uint8_t* data, size_t count) override { builder.PendingData(data, count); }
    void EndPacked() override { builder.PendingEnd(); }

   private:
    ArchiveBuilder& builder;
  };
  bool AddFileDeferred(File& source, const FindData& found, EntrySpec& desc);
  PendingEntry& StartPending();
  void PendingData(const uint8_t* data, size_t count);
  void PendingEnd();
  void WriteReadyFolders();
  void WriteFolder(const EntrySpec& desc);
  void WriteHeaderAgain(int64_t headerAt, size_t headerSize, const EntrySpec& desc, const std::string& name);

  EntryEncoder& encoder;
  std::deque<PendingEntry> pending;
  PendingOutput pendingOutput{*this};
  File out;                    // the archive being written
  char outFullName[kNameSize] = {};  // its full path, for messages
  // A file never to add: the archive itself first, then those of NeverAdd. By identity; by the
  // full path only where the identity of an existing file could not be read.
  struct KeptOut {
    bool known;            // `identity` was read
    FileIdentity identity;
    std::string fullName;  // when not known
  };
  void KeepOut(const char* name, const wchar_t* wideName);
  bool IsKeptOut(const FindData& found, const FileIdentity* identity) const;
  std::vector<KeptOut> keptOut;
  bool followLinks = false;    // -L: links inside folders are followed
  std::set<std::pair<uint64_t, uint64_t>> seenFiles;    // volume and number of files with more names
  std::set<std::pair<uint64_t, uint64_t>> seenFolders;  // volume and number of every folder walked
  char password[kPackPasswordSize] = {};  // -p / -hp password (UTF-8), empty: no encryption; wiped at the end
  bool encryptHeaders = false; // -hp
  std::array<uint8_t, 8> dataSalt{};    // salt of every entry's data
  std::array<uint8_t, 8> headerSalt{};  // salt of every encrypted header
  std::unique_ptr<PasswordHeaderCipher> headerCipher;  // with -hp
};

// The comment bytes to store for a comment file's contents: UTF-16 LE (and `unicode` set)
// when the text is UTF-8 with characters beyond ASCII, else the bytes unchanged.
Bytes CommentBytes(const Bytes& text, bool* unicode);

// Where a file or folder found in a folder goes among the others (a folder's contents are
// added sorted by it): files first, grouped by extension and then by name, so that files of one
// kind follow each other and a solid stream finds their likeness within its window; then the
// subfolders by name. Letters compare without case, so the order is the same on every system.
std::string FolderOrderKey(const char* leaf, bool folder);

// The name an entry is stored under: `path` with `\` separators and without its root, drive,
// and "." or ".." parts.
std::string StoredName(const char* path);

#endif
