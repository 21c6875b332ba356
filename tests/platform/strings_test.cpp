// EscapeControls: what a hostile name can carry to a terminal (escape sequences, cursor moves,
// C1 controls in UTF-8) comes out as visible \xHH, everything else unchanged, and a buffer that
// runs short never ends inside an escape.
#include <gtest/gtest.h>

#include <string>

#include "platform/strings.h"

namespace {

struct EscapeCase {
  const char* in;
  const char* keep;
  bool utf8;
  size_t size;
  const char* out;
};

TEST(EscapeControls, WritesControlCharactersAsHex) {
  const EscapeCase cases[] = {
      {"plain\\name.txt", "", true, 64, "plain\\name.txt"},
      {"\x1b[2Jgone", "", true, 64, "\\x1B[2Jgone"},
      {"a\rb\nc\td\x7f", "", true, 64, "a\\x0Db\\x0Ac\\x09d\\x7F"},
      {"line\nnext\tcol\r", "\n\t", true, 64, "line\nnext\tcol\\x0D"},
      // U+009B (CSI) in UTF-8; U+00A0 and U+4E2D pass.
      {"\xc2\x9b" "1m\xc2\xa0\xe4\xb8\xad", "", true, 64, "\\xC2\\x9B1m\xc2\xa0\xe4\xb8\xad"},
      // In a double-byte code page 0xC2 0x9B is one character: left alone.
      {"\xc2\x9b" "x", "", false, 64, "\xc2\x9bx"},
      // Short buffers: an escape is written whole or not at all.
      {"ab\x1b" "cd", "", true, 6, "ab"},
      {"ab\x1b" "cd", "", true, 7, "ab\\x1B"},
      {"abcdef", "", true, 4, "abc"},
      {"\xc2\x85z", "", true, 8, ""},
      {"\xc2\x85z", "", true, 9, "\\xC2\\x85"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.in);
    char out[64];
    ASSERT_LE(c.size, sizeof out);
    EscapeControls(out, c.in, c.size, c.keep, c.utf8);
    EXPECT_EQ(std::string(out), c.out);
    EXPECT_LT(std::string(out).size(), c.size);
  }
}

}  // namespace
