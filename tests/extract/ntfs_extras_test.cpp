// NTFS extras: the stream path rules (host name, the ".\" for one-character names, the
// 1026-unit room, the ':' the stream name must begin with, unsafe prefixes cut from the stream
// name), and archives whose files carry "ACL" and "STM" subheaders extracting whole.
#include <gtest/gtest.h>

#include <string>

#include "extract/ntfs_extras.h"
#include "extract_fixture.h"

namespace {

Bytes Utf16(const std::u16string& s) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back(uint8_t(c & 0xFF));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

std::u16string ToU16(const wchar_t* w) {
  std::u16string s;
  for (; *w; ++w) s += char16_t(*w);
  return s;
}

// The stream path for a host and a stream name, or "<refused>".
std::u16string StreamPath(const char* hostName, const wchar_t* host, const std::u16string& stream) {
  Bytes bytes = Utf16(stream);
  wchar_t path[kStreamPathSize];
  if (!BuildStreamPath(hostName, host, bytes.data(), bytes.size(), path)) return u"<refused>";
  return ToU16(path);
}

TEST(StreamPath, Rules) {
  struct {
    const char* hostName;
    const wchar_t* host;
    std::u16string stream;
    std::u16string path;
  } const cases[] = {
      {"a", nullptr, u":x", u".\\a:x"},                    // not read as the drive a:
      {"dir\\file.txt", nullptr, u":stream:$DATA", u"dir\\file.txt:stream:$DATA"},
      {"f.txt", nullptr, u":s:$DATA", u"f.txt:$DATA"},      // a one-letter name looks like a drive
      {"narrow.txt", L"wide.txt", u":x", u"wide.txt:x"},    // the wide name wins
      {"narrow.txt", L"", u":x", u"narrow.txt:x"},          // an empty wide name is none
      {"f.txt", nullptr, u":..\\..\\x", u"f.txt:x"},        // unsafe prefix cut from the stream name
      {"f.txt", nullptr, u":\\\\server\\share\\x", u"f.txt:x"},
      {"f.txt", nullptr, u"x", u"<refused>"},               // no ':'
      {"f.txt", nullptr, u"", u"<refused>"},
  };
  for (const auto& c : cases) EXPECT_EQ(StreamPath(c.hostName, c.host, c.stream), c.path) << c.hostName;
}

TEST(StreamPath, RoomOf1026Units) {
  std::string host(1000, 'h');
  // 1000 units of host and 25 of stream name: 1025, which fits with the terminator.
  std::u16string fits = u":" + std::u16string(24, u'y');
  EXPECT_EQ(StreamPath(host.c_str(), nullptr, fits).size(), 1025u);
  // One unit more makes 1026: refused.
  EXPECT_EQ(StreamPath(host.c_str(), nullptr, fits + u"y"), u"<refused>");
  // An odd byte count: the last byte is no unit.
  Bytes odd = Utf16(u":ab");
  odd.push_back(0x41);
  wchar_t path[kStreamPathSize];
  ASSERT_TRUE(BuildStreamPath("f", nullptr, odd.data(), odd.size(), path));
  EXPECT_EQ(ToU16(path), u".\\f:ab");
}

// A file with a security descriptor and a stream after it, and one more file: the subheaders
// never stop the extraction of the files around them. (Natively they are passed over; under
// Wine the descriptor and the stream are tried and what cannot be applied is only reported.)
TEST_F(ExtractTest, SubheadersAfterAFileLeaveTheFilesWhole) {
  TestArchive archive;
  archive.File("a.txt", "alpha");
  archive.writer.WriteSubheader(kSubSecurity, ToBytes("not a security descriptor"));
  archive.writer.WriteSubheader(kSubStream, ToBytes("stream data"), Utf16(u":extra"));
  archive.File("b.txt", "beta");
  int code = Extract(archive.Finish());
  EXPECT_EQ(ReadOut("a.txt"), "alpha");
  EXPECT_EQ(ReadOut("b.txt"), "beta");
  EXPECT_EQ(frontEnd.announced.size(), 2u);
#ifndef _WIN32
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(frontEnd.reports.empty());
#else
  EXPECT_LE(code, 9) << "a failed extra is reported with its code, never fatal";
#endif
}

}  // namespace
