// The HTML view's document builder and the plain-text fallback: what counts as HTML, plain text
// turned into HTML, the document given to the browser control, and the fallback's plain text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlview/html_document.h"
#include "platform/heap.h"

namespace {

const std::string kStyle = kPlainTextStyle;
const std::string kHead = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";

std::string ToHtml(const std::string& text) {
  std::vector<char> buffer(HtmlBufferSize(text.c_str()), 0);
  text.copy(buffer.data(), text.size());
  PlainToHtml(buffer.data());
  return buffer.data();
}

std::string Document(const std::string& text, bool utf8, size_t* charsetAt = nullptr) {
  std::vector<char> block(HtmlBufferSize(text.c_str()), 0);
  size_t at = BuildHtmlDocument(text.c_str(), utf8, block.data(), block.size());
  if (charsetAt) *charsetAt = at;
  return block.data();
}

std::string Plain(const std::string& text) {
  char* plain = HtmlToPlain(text.c_str());
  std::string result = plain ? plain : "<null>";
  HeapRelease(plain);
  return result;
}

TEST(HtmlDocument, LooksLikeHtml) {
  struct {
    const char* text;
    bool html;
  } const cases[] = {
      {"plain text\r\n\r\nmore", false},
      {"<b>bold</b>", true},
      {"a</>", true},                            // ">" right after "</"
      {"</12345678901234567>", true},            // ">" at p + 19
      {"</123456789012345678>", false},          // ">" at p + 20
      {"</abc", false},
      {"<br>only openings<p>", false},
      {" <ul><li>x</ul>", true},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeHtml(c.text), c.html) << c.text;
}

TEST(HtmlDocument, PlainToHtml) {
  struct {
    const char* text;
    const char* html;  // after the style element
  } const cases[] = {
      {"one\r\n\r\ntwo", "one<br>two"},           // a blank line gives one <br>
      {"one\r\n\r\n\r\ntwo", "one<br><br>two"},   // two blank lines, two
      {"one\r\ntwo", "one\r\ntwo"},               // a single line break is copied
      {"a  b   c", "a &nbsp;b &nbsp;&nbsp;c"},    // the first space of a run stays
      {" x", " x"},
      {"", ""},
      {"end\r\n\r\n", "end<br>"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToHtml(c.text), kStyle + c.html) << c.text;
}

TEST(HtmlDocument, PlainToHtmlFitsTheWorstCase) {
  std::string spaces(1000, ' ');
  std::string html = ToHtml(spaces);
  EXPECT_EQ(html.size(), kStyle.size() + 1 + 999 * 6);
  EXPECT_LE(html.size() + 1, HtmlBufferSize(spaces.c_str()));
}

TEST(HtmlDocument, Documents) {
  size_t at = 0;
  // Plain text: the style element goes in front of everything, the blank line becomes <br>.
  EXPECT_EQ(Document("one\r\n\r\ntwo", true, &at), kStyle + "<html>" + kHead + "one<br>two</html>");
  EXPECT_EQ(Document("one\r\n\r\ntwo", true).substr(at, 6), "utf-8\"");
  // HTML with its own opening tag (after spaces, in capitals): no second tag, no </html>.
  EXPECT_EQ(Document("  <HTML><b>x</b></HTML>", true), "<html>" + kHead + "<b>x</b></HTML>");
  // HTML without the tag gets both.
  EXPECT_EQ(Document(" <p>x</p>", true), "<html>" + kHead + " <p>x</p></html>");
  // Without UTF-8 there is no head and no offset.
  EXPECT_EQ(Document("<i>y</i>", false, &at), "<html><i>y</i></html>");
  EXPECT_EQ(at, 0u);
  // The introductory text holds closing tags, so it is taken as HTML.
  EXPECT_TRUE(LooksLikeHtml(" <ul><li>one</li></ul>"));
}

TEST(HtmlDocument, FallbackPlainText) {
  struct {
    const char* text;
    const char* plain;
  } const cases[] = {
      {"<b>bold</b> text", "bold text"},
      {"a<br>b", "a\r\nb"},
      {"<p>one</p><p>two</p>", "one\r\n\r\ntwo\r\n\r\n"},
      {"<P>caps</P>", "caps\r\n\r\n"},
      {"<style>body{x:1}</style>after</i>", "after"},
      {"x&amp;y;z</b>", "xy;z"},                  // only the entity goes
      {"a & b</b>", "a & b"},                     // no ";" within 19: an ordinary "&"
      {"line one\r\nline two</b>", "line one line two"},  // HTML line ends become spaces
      {"plain\r\nlines", "plain\r\nlines"},      // not HTML: kept
      {"many    spaces", "many spaces"},
      {"<style>never closed", ""},
      {"&nbsp;&nbsp;x</b>", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(Plain(c.text), c.plain) << c.text;
}

TEST(HtmlDocument, FallbackOfPlainTextKeepsOneBreakPerBlankLine) {
  // What the fallback shows for a plain text: converted to HTML first, then back.
  std::string html = ToHtml("First line\r\nsecond line\r\n\r\nNext  paragraph");
  EXPECT_EQ(Plain(html), "First line second line\r\nNext paragraph");
}

}  // namespace
