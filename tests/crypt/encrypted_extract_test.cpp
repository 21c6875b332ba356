// Encrypted archives through the Extractor: stored and LZ-packed entries, solid and not, with
// the data encrypted (-p) or the headers too (-hp), extract byte for byte; a wrong password
// gives message 112 and code 3 and leaves no file; the two password prompts, answered once or
// cancelled (code 255, and message 115 for entries); a typed password that fails is asked for
// again, and the entry redone from the archive's start without writing or asking anything twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "pack/encryption.h"
#include "pack/lz_encoder.h"
#include "platform/charset.h"
#include "run/error_state.h"
#include "run/front_end.h"
#include "support/scratch_dir.h"
#include "texts/load_message.h"
#include "texts/message_ids.h"
#include "support/seam_format.h"

namespace {

const char kPassword[] = "s3cret pass";

// Answers password prompts from a queue (empty: cancel; the prompt after a failure answers
// `againUnanswered` then) and records prompts, replace prompts, notices, reports and error lines.
class PasswordFrontEnd : public FrontEnd {
 public:
  PasswordFrontEnd() : previous(SetFrontEnd(this)) {}
  ~PasswordFrontEnd() override { SetFrontEnd(previous); }
  bool AskPassword(int kind, const char* subject, char* out, int size) override {
    prompts.push_back(std::to_string(kind) + ":" + subject);
    if (answers.empty()) return false;
    std::snprintf(out, size_t(size), "%s", answers.front().c_str());
    answers.pop_front();
    return true;
  }
  int AskPasswordAgain(int kind, const char* subject, char* out, int size) override {
    prompts.push_back((kind == 2 ? std::string("again2:") : std::string("again:")) + subject);
    if (answers.empty()) return againUnanswered;
    std::snprintf(out, size_t(size), "%s", answers.front().c_str());
    answers.pop_front();
    return 1;
  }
  // "Y", or "R<new name>".
  char AskReplace(char* name, uint64_t, uint32_t) override {
    replacePrompts.push_back(name);
    std::string answer = replaceAnswers.empty() ? "N" : replaceAnswers.front();
    if (!replaceAnswers.empty()) replaceAnswers.pop_front();
    if (answer[0] != 'R') return answer[0];
    std::snprintf(name, 1024, "%s", answer.c_str() + 1);
    return 'R';
  }
  bool AnnounceFile(const char* name, bool) override {
    announced.push_back(name);
    return true;
  }
  void UpdateProgress(uint64_t, uint64_t position, uint64_t, uint64_t) override { positions.push_back(position); }
  void ReportMessage(const char* text) override {
    if (text && text[0]) reports.push_back(text);
  }
  void ShowErrorLine(const char* text) override {
    if (text && text[0]) errorLines.push_back(text);
  }

  std::deque<std::string> answers, replaceAnswers;
  std::vector<std::string> prompts, reports, errorLines, replacePrompts, announced;
  std::vector<uint64_t> positions;  // of the progress reports, in order
  int againUnanswered = 0;

 private:
  FrontEnd* previous;
};

std::string Message(int id, const std::string& argument) {
  char text[2048];
  FormatText(text, sizeof text, SeamFormat(id), argument.c_str());
  return text;
}

struct Input {
  const char* name;
  Bytes data;
};

std::vector<Input> Inputs() {
  Bytes text, binary(70000);
  for (int i = 0; i < 300; ++i) {
    std::string line = "line " + std::to_string(i) + " of a text that repeats itself\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = uint8_t((i * 2654435761u) >> 13);
  return {{"a.txt", text}, {"dir\\b.bin", binary}, {"empty.txt", {}}, {"c.txt", text}};
}

// Collects the LZ encoder's output entry by entry.
class EntrySink : public PackedOutput {
 public:
  void WritePacked(const uint8_t* data, size_t count) override {
    if (entries.size() == done) entries.emplace_back();
    entries.back().insert(entries.back().end(), data, data + count);
  }
  void EndPacked() override {
    if (entries.size() == done) entries.emplace_back();
    ++done;
  }
  std::vector<Bytes> entries;
  size_t done = 0;
};

std::vector<Bytes> PackLz(const std::vector<Input>& inputs, bool solid) {
  EntrySink sink;
  LzEncoder encoder(&sink);
  EXPECT_TRUE(encoder.Init(LzEncoderOptions{}));
  for (const Input& in : inputs) {
    encoder.BeginEntry(solid);
    encoder.Write(in.data.data(), in.data.size());
    encoder.EndEntry();
  }
  return sink.entries;
}

struct Layout {
  bool packed;   // LZ level 3, else stored
  bool solid;
  bool headers;  // -hp: headers encrypted too
};

std::string Describe(const Layout& l) {
  return std::string(l.packed ? "packed" : "stored") + (l.solid ? " solid" : "") + (l.headers ? " -hp" : " -p");
}

// The archive the packer would make: one salt for the data, another for the headers. The first
// `plainEntries` entries are left unencrypted.
Bytes MakeArchive(const Layout& l, const std::vector<Input>& inputs, size_t plainEntries = 0) {
  const Salt dataSalt = {1, 3, 5, 7, 9, 11, 13, 15}, headerSalt = {2, 4, 6, 8, 10, 12, 14, 16};
  std::vector<Bytes> packed;
  if (l.packed) {
    packed = PackLz(inputs, l.solid);
  } else {
    for (const Input& in : inputs) packed.push_back(in.data);
  }
  EXPECT_EQ(packed.size(), inputs.size());
  PasswordHeaderCipher cipher(kPassword);
  BlockWriter w;
  w.WriteMarker();
  MainSpec main;
  if (l.solid) main.flags |= MainFlag::SolidArchive;
  if (l.headers) MarkHeadersEncrypted(main);
  w.WriteMainHeader(main);
  if (l.headers) w.EncryptHeaders(&cipher, headerSalt, false);
  for (size_t i = 0; i < inputs.size(); ++i) {
    EntrySpec entry;
    entry.name = inputs[i].name;
    entry.dosTime = 0x39307236;
    entry.method = l.packed ? uint8_t(0x33) : kMethodStore;
    entry.unpackedSize = inputs[i].data.size();
    entry.dataCrc = ~Crc32(0xFFFFFFFF, inputs[i].data.data(), inputs[i].data.size());
    if (l.solid && i > 0) entry.flags |= EntryFlag::SolidEntry;
    Bytes data = packed[i];
    if (i >= plainEntries) {
      EXPECT_TRUE(EncryptEntry(kPassword, dataSalt, entry, data));
    }
    w.WriteEntry(entry, data);
  }
  w.WriteEnd({});
  return w.Output();
}

const Layout kLayouts[] = {
    {false, false, false}, {false, false, true}, {true, false, false}, {true, false, true},
    {true, true, false},   {true, true, true},   {false, true, true},
};

class EncryptedExtract : public testing::Test {
 protected:
  void SetUp() override {
    ErrorState::Reset();
    saved = std::filesystem::current_path();
  }
  void TearDown() override {
    std::filesystem::current_path(saved);
    ErrorState::Reset();
  }

  // Extracts `archive` into a fresh folder with `password` in the options; returns the code.
  int Extract(const Bytes& archive, const char* password) {
    archivePath = scratch.Write("archive.kex", std::string(archive.begin(), archive.end()));
    out = NextOut();
    ++runs;
    std::filesystem::create_directories(out);
    ExtractOptions options;
    options.archiveNames.Append(archivePath.c_str());
    options.fileMasks.Append("*");
    std::snprintf(options.password, sizeof options.password, "%s", password);
    std::filesystem::current_path(out);
    {
      Extractor extractor;
      extractor.Run(options);
    }
    std::filesystem::current_path(saved);
    return ErrorState::ExitCode();
  }

  std::string Read(const std::string& leaf) const { return scratch.Read(leaf); }
  // The folder the next Extract writes into.
  std::string NextOut() const { return scratch.Path("out" + std::to_string(runs)); }
  // The file `name` of `input` as extracted by the last run.
  std::string ReadOut(const char* name) const {
    std::string leaf = name;
    for (char& c : leaf)
      if (c == '\\') c = '/';
    return Read("out" + std::to_string(runs - 1) + "/" + leaf);
  }
  static std::string Text(const Bytes& data) { return std::string(data.begin(), data.end()); }

  int FilesOut() const {
    int n = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(out)) n += e.is_regular_file();
    return n;
  }

  ScratchDir scratch;
  PasswordFrontEnd frontEnd;
  std::filesystem::path saved;
  std::string archivePath, out;
  int runs = 0;
};

TEST_F(EncryptedExtract, RoundTripsStoredAndPackedSolidAndNot) {
  const std::vector<Input> inputs = Inputs();
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(Describe(l));
    EXPECT_EQ(Extract(MakeArchive(l, inputs), kPassword), 0);
    for (const Input& in : inputs) {
      std::string leaf = in.name;
      for (char& c : leaf)
        if (c == '\\') c = '/';
      EXPECT_EQ(Read("out" + std::to_string(runs - 1) + "/" + leaf), std::string(in.data.begin(), in.data.end()))
          << in.name;
    }
    EXPECT_TRUE(frontEnd.prompts.empty());
    EXPECT_TRUE(frontEnd.reports.empty()) << frontEnd.reports[0];
    ErrorState::Reset();
  }
}

TEST_F(EncryptedExtract, WrongPasswordGivesMessage112AndCode3AndNoFiles) {
  const std::vector<Input> inputs = Inputs();
  for (const Layout& l : {kLayouts[0], kLayouts[1], kLayouts[4], kLayouts[5]}) {
    SCOPED_TRACE(Describe(l));
    frontEnd.reports.clear();
    EXPECT_EQ(Extract(MakeArchive(l, inputs), "wrong password"), 3);
    // With plain headers the empty file is still made: it has no data that could be checked.
    EXPECT_EQ(FilesOut(), l.headers ? 0 : 1);
    if (l.headers) {
      // The first encrypted header already fails: one report, with the archive's name.
      ASSERT_EQ(frontEnd.reports.size(), 1u);
      EXPECT_EQ(frontEnd.reports[0], Message(kMsgEncryptedCrcFailed, archivePath));
    } else {
      // Every file with data fails its CRC; the empty one has nothing to decrypt.
      EXPECT_EQ(frontEnd.reports.size(), 3u);
      EXPECT_EQ(frontEnd.reports[0], Message(kMsgEncryptedCrcFailed, "a.txt"));
    }
    ErrorState::Reset();
  }
}

TEST_F(EncryptedExtract, EntryPromptIsAskedOnceForAllEntries) {
  frontEnd.answers = {kPassword};
  EXPECT_EQ(Extract(MakeArchive(kLayouts[2], Inputs()), ""), 0);
  ASSERT_EQ(frontEnd.prompts.size(), 1u);
  EXPECT_EQ(frontEnd.prompts[0], "1:a.txt");
  EXPECT_EQ(FilesOut(), 4);
}

TEST_F(EncryptedExtract, HeaderPromptServesTheEntriesToo) {
  frontEnd.answers = {kPassword};
  EXPECT_EQ(Extract(MakeArchive(kLayouts[3], Inputs()), ""), 0);
  ASSERT_EQ(frontEnd.prompts.size(), 1u);
  EXPECT_EQ(frontEnd.prompts[0], "2:" + archivePath);
  EXPECT_EQ(FilesOut(), 4);
}

// A cancelled entry prompt (or none that can be shown) is a user break, 255, whether or not an
// entry was extracted before it; a warning met earlier keeps its 1 (255 is taken only over 0).
TEST_F(EncryptedExtract, CancelledEntryPromptGivesMessage115AndCode255) {
  struct Case {
    size_t plainEntries;  // unencrypted entries in front of the first encrypted one
    int codeBefore;       // the code the run starts with
    int code;
    const char* asked;    // the entry the prompt names
    int filesOut;
  };
  const Case cases[] = {
      {0, 0, 255, "a.txt", 0},
      {2, 0, 255, "empty.txt", 2},
      {2, 1, 1, "empty.txt", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plainEntries);
    ErrorState::Reset();
    ErrorState::SetCode(c.codeBefore);
    frontEnd.prompts.clear();
    frontEnd.errorLines.clear();
    frontEnd.reports.clear();
    EXPECT_EQ(Extract(MakeArchive(kLayouts[0], Inputs(), c.plainEntries), ""), c.code);
    ASSERT_EQ(frontEnd.prompts.size(), 1u);
    EXPECT_EQ(frontEnd.prompts[0], std::string("1:") + c.asked);
    ASSERT_EQ(frontEnd.errorLines.size(), 1u);
    EXPECT_EQ(frontEnd.errorLines[0], Message(kMsgBadPassword, c.asked));
    EXPECT_TRUE(frontEnd.reports.empty());  // no "nothing extracted" after a cancel
    EXPECT_EQ(FilesOut(), c.filesOut);
  }
}

TEST_F(EncryptedExtract, CancelledHeaderPromptEndsWithCode255) {
  const Bytes archive = MakeArchive(kLayouts[1], Inputs());
  EXPECT_EXIT(
      {
        Extract(archive, "");
        std::exit(0);
      },
      testing::ExitedWithCode(255), "");
}

// Encrypted headers: a typed password that fails the first header's check is asked for again
// (three in all) and the header read again; nothing was written before it. A password given in
// the options, or one the front end does not ask for again, ends at once with 112 and 3.
TEST_F(EncryptedExtract, FailedTypedHeaderPasswordIsAskedAgain) {
  const std::vector<Input> inputs = Inputs();
  struct Case {
    const char* name;
    const char* given;
    std::deque<std::string> answers;
    int code;
    size_t againPrompts;  // of kind 2, each naming the archive
  } cases[] = {
      {"wrong then right", "", {"wrong", kPassword}, 0, 1},
      {"right at the third try", "", {"wrong", "also wrong", kPassword}, 0, 2},
      {"three wrong", "", {"wrong", "wrong", "wrong", kPassword}, 3, 2},
      {"not asked again", "", {"wrong"}, 3, 1},
      {"given in the options", "wrong", {kPassword}, 3, 0},
  };
  for (const Layout& l : {kLayouts[1], kLayouts[5]}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Describe(l) + ", " + c.name);
      ErrorState::Reset();
      frontEnd.prompts.clear();
      frontEnd.reports.clear();
      frontEnd.answers = c.answers;
      frontEnd.againUnanswered = 0;
      const int code = Extract(MakeArchive(l, inputs), c.given);
      EXPECT_EQ(code, c.code);
      std::vector<std::string> expected;
      if (c.given[0] == 0) expected.push_back("2:" + archivePath);
      for (size_t i = 0; i < c.againPrompts; ++i) expected.push_back("again2:" + archivePath);
      EXPECT_EQ(frontEnd.prompts, expected);
      if (c.code == 0) {
        for (const Input& in : inputs) EXPECT_EQ(ReadOut(in.name), Text(in.data)) << in.name;
        EXPECT_TRUE(frontEnd.reports.empty());
      } else {
        EXPECT_EQ(FilesOut(), 0);
        ASSERT_EQ(frontEnd.reports.size(), 1u);
        EXPECT_EQ(frontEnd.reports[0], Message(kMsgEncryptedCrcFailed, archivePath));
      }
    }
  }
}

TEST_F(EncryptedExtract, CancelledSecondHeaderPromptEndsWithCode255) {
  const Bytes archive = MakeArchive(kLayouts[1], Inputs());
  EXPECT_EXIT(
      {
        frontEnd.answers = {"wrong"};
        frontEnd.againUnanswered = -1;
        Extract(archive, "");
        std::exit(0);
      },
      testing::ExitedWithCode(255), "");
}

// A typed password that fails the first check is asked for again (three passwords in all); the
// archive is read again from its start, the entries before the failed one passed over (decoded
// without output where the archive is solid). A password given in the options is not asked
// again, nor one the front end does not ask for again; a cancelled second prompt is a user break.
TEST_F(EncryptedExtract, FailedTypedPasswordIsAskedAgain) {
  const std::vector<Input> inputs = Inputs();
  const std::string again = "again:dir\\b.bin";  // a.txt is plain: the first encrypted entry
  struct Case {
    const char* name;
    const char* given;                 // the options' password
    std::deque<std::string> answers;   // typed, in order
    int againUnanswered;
    int code;
    std::vector<std::string> prompts;
    bool extracted;                    // every file came out intact
    size_t crcReports;                 // message 112
  } cases[] = {
      {"wrong then right", "", {"wrong", kPassword}, 0, 0, {"1:dir\\b.bin", again}, true, 0},
      {"right at the third try", "", {"wrong", "also wrong", kPassword}, 0, 0,
       {"1:dir\\b.bin", again, again}, true, 0},
      // After the third the run goes on as with a wrong password: every encrypted file fails.
      {"three wrong", "", {"wrong", "wrong", "wrong", kPassword}, 0, 3, {"1:dir\\b.bin", again, again}, false, 2},
      {"second prompt cancelled", "", {"wrong"}, -1, 255, {"1:dir\\b.bin", again}, false, 0},
      {"not asked again", "", {"wrong"}, 0, 3, {"1:dir\\b.bin", again}, false, 2},
      {"given in the options", "wrong", {kPassword}, 0, 3, {}, false, 2},
  };
  for (const Layout& l : {kLayouts[0], kLayouts[2], kLayouts[4]}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Describe(l) + ", " + c.name);
      ErrorState::Reset();
      frontEnd.prompts.clear();
      frontEnd.reports.clear();
      frontEnd.errorLines.clear();
      frontEnd.announced.clear();
      frontEnd.positions.clear();
      frontEnd.answers = c.answers;
      frontEnd.againUnanswered = c.againUnanswered;
      EXPECT_EQ(Extract(MakeArchive(l, inputs, 1), c.given), c.code);
      // The progress only goes forward: the second reading does not start it over.
      for (size_t i = 1; i < frontEnd.positions.size(); ++i)
        EXPECT_GE(frontEnd.positions[i], frontEnd.positions[i - 1]) << "report " << i;
      EXPECT_EQ(frontEnd.prompts, c.prompts);
      EXPECT_EQ(frontEnd.reports.size(), c.crcReports);
      if (c.crcReports && !frontEnd.reports.empty()) {
        EXPECT_EQ(frontEnd.reports[0], Message(kMsgEncryptedCrcFailed, "dir\\b.bin"));
      }
      EXPECT_EQ(ReadOut("a.txt"), Text(inputs[0].data));
      if (c.extracted) {
        for (const Input& in : inputs) EXPECT_EQ(ReadOut(in.name), Text(in.data)) << in.name;
        EXPECT_EQ(FilesOut(), 4);
      } else {
        // No broken file is left; the empty one has nothing to check.
        EXPECT_EQ(FilesOut(), c.code == 255 ? 1 : 2);
      }
      if (c.code == 255) {
        ASSERT_EQ(frontEnd.errorLines.size(), 1u);
        EXPECT_EQ(frontEnd.errorLines[0], Message(kMsgBadPassword, "dir\\b.bin"));
      }
      // a.txt, written before the failure, is announced (and written) once.
      EXPECT_EQ(std::count(frontEnd.announced.begin(), frontEnd.announced.end(), "a.txt"), 1);
    }
  }
}

// The entry redone after a new password keeps the name its replace prompt gave it, and no
// replace prompt is asked again: neither for the file written before it nor for the entry itself.
TEST_F(EncryptedExtract, RedoneEntryAsksNoReplacePromptAgain) {
  const std::vector<Input> inputs = Inputs();
  for (const Layout& l : {kLayouts[2], kLayouts[4]}) {
    SCOPED_TRACE(Describe(l));
    ErrorState::Reset();
    const std::string next = NextOut();
    std::filesystem::create_directories(next + "/dir");
    scratch.Write("out" + std::to_string(runs) + "/a.txt", "old a");
    scratch.Write("out" + std::to_string(runs) + "/dir/b.bin", "old b");
    frontEnd.prompts.clear();
    frontEnd.replacePrompts.clear();
    frontEnd.answers = {"wrong", kPassword};
    frontEnd.replaceAnswers = {"Y", "Rrenamed.bin"};
    EXPECT_EQ(Extract(MakeArchive(l, inputs, 1), ""), 0);
    EXPECT_EQ(frontEnd.prompts.size(), 2u);
    ASSERT_EQ(frontEnd.replacePrompts.size(), 2u);
    EXPECT_EQ(frontEnd.replacePrompts[0], "a.txt");
    EXPECT_EQ(frontEnd.replacePrompts[1], "dir\\b.bin");
    EXPECT_EQ(ReadOut("a.txt"), Text(inputs[0].data));
    EXPECT_EQ(ReadOut("dir/renamed.bin"), Text(inputs[1].data));
    EXPECT_EQ(ReadOut("dir/b.bin"), "old b");
    EXPECT_EQ(FilesOut(), 5);
  }
}

}  // namespace
