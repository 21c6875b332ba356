// The HTML view's document builder and the plain-text fallback converters (portable).
#include "htmlview/html_document.h"

#include <cstring>

#include "platform/heap.h"

namespace {

// Ends right before the charset value, so the end of this piece within a document is the offset
// that BuildHtmlDocument returns.
constexpr char kHeadStart[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
constexpr char kHeadEnd[] = "utf-8\"></head>";

// Only `text` is folded, so `prefix` must be lower case. A shorter text fails at its terminator.
bool StartsNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text, b = *prefix;
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// An "&" followed within 19 characters by ";": the length up to and including it, else 0.
size_t EntityLength(const char* p) {
  for (size_t i = 1; i <= 19 && p[i]; ++i)
    if (p[i] == ';') return i + 1;
  return 0;
}

// Appends `text` at `used` within `size` bytes; the terminator is written too.
void Put(char* out, size_t& used, size_t size, const char* text) {
  size_t length = std::strlen(text);
  // Cuts what doesn't fit, keeping a byte for the terminator: with size 10, used 7 and length 5,
  // two characters go in and the 0 lands at index 9.
  if (used + length >= size) length = used < size ? size - used - 1 : 0;
  std::memcpy(out + used, text, length);
  used += length;
  out[used] = 0;
}

}  // namespace

// A closing tag is required, so a text with only "<br>" or "<b>" counts as plain.
bool LooksLikeHtml(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (p[0] != '<' || p[1] != '/') continue;
    for (int i = 2; i <= 19 && p[i]; ++i)
      if (p[i] == '>') return true;
  }
  return false;
}

// The largest growth is one space becoming the six characters of "&nbsp;"; the constant leaves
// room for the style, head and html tags.
size_t HtmlBufferSize(const char* text) { return std::strlen(text) * 6 + 256; }

void PlainToHtml(char* buffer) {
  size_t length = std::strlen(buffer);
  size_t size = length * 6 + 256;  // what the caller allocated for this text
  char* result = static_cast<char*>(HeapAllocate(size));
  // Without memory the buffer keeps its unconverted text.
  if (!result) return;
  size_t used = 0;
  result[0] = 0;
  Put(result, used, size, kPlainTextStyle);
  for (size_t i = 0; i < length;) {
    const char* p = buffer + i;
    // Three pairs in a row give two "<br>"; a single pair is copied through unchanged.
    if (std::strncmp(p, "\r\n\r\n", 4) == 0) {
      i += 2;  // the first pair ends the line; every further pair of the run is a blank line
      while (std::strncmp(buffer + i, "\r\n", 2) == 0) {
        Put(result, used, size, "<br>");
        i += 2;
      }
      continue;
    }
    // Looks back in the source, not the result, so three spaces become one plain space and two
    // "&nbsp;".
    if (*p == ' ' && i > 0 && buffer[i - 1] == ' ') {
      Put(result, used, size, "&nbsp;");
    } else {
      char one[2] = {*p, 0};
      Put(result, used, size, one);
    }
    ++i;
  }
  std::memcpy(buffer, result, used + 1);
  HeapRelease(result);
}

size_t BuildHtmlDocument(const char* text, bool utf8, char* block, size_t blockSize) {
  // Must be decided before the wrapping: the added "</head>" or "</html>" would make any text look
  // like HTML.
  bool isHtml = LooksLikeHtml(text);
  size_t used = 0;
  block[0] = 0;
  Put(block, used, blockSize, "<html>");
  if (utf8) {
    Put(block, used, blockSize, kHeadStart);
    Put(block, used, blockSize, kHeadEnd);
  }
  const char* start = text;
  while (*start == ' ') ++start;
  if (StartsNoCase(start, "<html>")) {
    Put(block, used, blockSize, start + 6);
  } else {
    Put(block, used, blockSize, text);
    Put(block, used, blockSize, "</html>");
  }
  if (!isHtml) PlainToHtml(block);
  if (!utf8) return 0;
  // PlainToHtml may have put the style element in front and moved the head, so its place is
  // searched for.
  const char* head = std::strstr(block, kHeadStart);
  return head ? size_t(head - block) + sizeof(kHeadStart) - 1 : 0;
}

char* HtmlToPlain(const char* text) {
  size_t length = std::strlen(text);
  // No replacement is longer than its source ("</p>" gives four characters, "<br>" two), so the
  // input's length suffices.
  char* out = static_cast<char*>(HeapAllocate(length + 1));
  if (!out) return nullptr;
  bool isHtml = LooksLikeHtml(text);
  size_t n = 0;
  auto endsWithSpace = [&] { return n > 0 && out[n - 1] == ' '; };
  for (const char* p = text; *p;) {
    if (*p == '<') {
      if (StartsNoCase(p, "</p>")) {
        std::memcpy(out + n, "\r\n\r\n", 4);
        n += 4;
      } else if (StartsNoCase(p, "<br>")) {
        std::memcpy(out + n, "\r\n", 2);
        n += 2;
      }
      if (StartsNoCase(p, "<style>")) {
        const char* end = p;
        while (*end && !StartsNoCase(end, "</style>")) ++end;
        // An unclosed style element swallows the rest of the text.
        p = *end ? end + 8 : end;
      } else {
        while (*p && *p != '>') ++p;
        if (*p) ++p;
      }
      continue;
    }
    char c = *p;
    // CR LF gives one space, as the LF finds the CR's space already there.
    if (isHtml && (c == '\r' || c == '\n')) {
      if (!endsWithSpace()) out[n++] = ' ';
    } else if (isHtml && c == '&' && EntityLength(p)) {
      p += EntityLength(p);
      continue;
    } else if (c == ' ' && endsWithSpace()) {
    } else {
      out[n++] = c;
    }
    ++p;
  }
  out[n] = 0;
  return out;
}
