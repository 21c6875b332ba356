// The plain-text view of HtmlView: tags are dropped, "</p>" gives a blank line and "<br>" a
// line break, entities are dropped, and runs of spaces and line ends in HTML collapse.
#include "htmlview/html_view.h"

#include <cstring>

namespace {

bool StartsNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text, b = *prefix;
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// "</" followed by ">" within the next 18 characters.
bool LooksLikeHtml(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (p[0] != '<' || p[1] != '/') continue;
    for (int i = 2; i <= 19 && p[i]; ++i)
      if (p[i] == '>') return true;
  }
  return false;
}

// An "&" followed within 19 characters by ";": the length up to and including it, else 0.
int EntityLength(const char* p) {
  for (int i = 1; i <= 19 && p[i]; ++i)
    if (p[i] == ';') return i + 1;
  return 0;
}

}  // namespace

char* HtmlToPlain(const char* text) {
  size_t length = std::strlen(text);
  char* out = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, length * 2 + 1));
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
        p = *end ? end + 8 : end;
      } else {
        while (*p && *p != '>') ++p;
        if (*p) ++p;
      }
      continue;
    }
    char c = *p;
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

void HtmlView::Show(HINSTANCE instance, HWND textArea, const char* text) {
  Close();
  ShowWindow(textArea, SW_SHOW);
  char* plain = HtmlToPlain(text);
  if (!plain) return;
  SetWindowTextA(textArea, plain);
  HeapFree(GetProcessHeap(), 0, plain);
}

void HtmlView::Close() {
  if (window) {
    DestroyWindow(window);
    window = nullptr;
  }
}
