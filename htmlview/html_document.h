// The document of the HTML view and its plain-text fallback, as portable code: whether a text
// is HTML, plain text turned into HTML (a style element, "<br>" for blank lines, "&nbsp;" for
// runs of spaces), the complete document loaded into the browser control, and the plain text
// shown in the dialog's own text area when there is no control.
#ifndef KEX_HTMLVIEW_HTML_DOCUMENT_H
#define KEX_HTMLVIEW_HTML_DOCUMENT_H

#include <cstddef>

// The style element put in front of converted plain text.
constexpr char kPlainTextStyle[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

// True when the text holds "</" followed by ">" at one of the next 18 positions (p + 2 to p + 19).
bool LooksLikeHtml(const char* text);

// Bytes a buffer for `text` must hold for PlainToHtml and BuildHtmlDocument: six times its
// length plus 256.
size_t HtmlBufferSize(const char* text);

// In place: the style element, then the text with each run of CR LF pairs after a first CR LF
// CR LF turned into one "<br>" per further pair, and each space after a space into "&nbsp;".
// `buffer` holds HtmlBufferSize of the text it holds.
void PlainToHtml(char* buffer);

// The document loaded into the browser control, built into `block` (HtmlBufferSize(text) bytes,
// zero-filled by the caller): "<html>", with `utf8` the head declaring the character set utf-8,
// then the text (without its own opening "<html>", or followed by "</html>"), all of it behind
// the style element unless the text is HTML. Returns the offset of the "u" of "utf-8" in the
// head (so that it can be spoiled when the conversion to UTF-8 fails), or 0 without `utf8`.
size_t BuildHtmlDocument(const char* text, bool utf8, char* block, size_t blockSize);

// The plain text of an HTML or plain text: a new heap text (free with HeapRelease), null when
// it cannot be allocated. Tags are dropped ("<br>" gives a line break, "</p>" two, the style
// element goes whole); in HTML, line ends become spaces and entities are dropped; runs of
// spaces become one.
char* HtmlToPlain(const char* text);

#endif
