// The module's texts at the Win32 calls. The front end keeps every text it owns (script, paths,
// switches, messages) in UTF-8 and uses the wide calls, so nothing depends on the ANSI code page;
// WideText makes the UTF-16 form for one call. The texts and names the core hands over through
// the front-end seam are UTF-8 too; the core's own narrow names are in the ANSI code page, and
// the core bridge installs the ANSI lead-byte table for the core's calls (UseFrontEndLeadBytes,
// AnsiLeadBytes).
#ifndef KEX_SFX_WIDE_TEXT_WIN32_H
#define KEX_SFX_WIDE_TEXT_WIN32_H

#include <windows.h>

#include "sfx/sfx_state.h"

// The UTF-16 form of a UTF-8 (or, with fromAnsi, an ANSI) text. Texts up to 1023 characters
// stay in the object; longer ones (licence and HTML texts) go to the process heap.
class WideText {
 public:
  explicit WideText(const char* text, bool fromAnsi = false);
  ~WideText();
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  const wchar_t* get() const { return text; }
  operator const wchar_t*() const { return text; }

 private:
  wchar_t local[kSfxNameSize];  // the text when it fits
  wchar_t* text;                // local, or the heap copy
};

// UTF-16 to UTF-8 into `out` of `size` bytes, cut at a character boundary; always terminated.
void WideToFrontEnd(const wchar_t* wide, char* out, int size);
// An ANSI text of the core to UTF-8 (`out` of `size` bytes).
void AnsiToFrontEnd(const char* ansi, char* out, int size);
// UTF-8 to the ANSI code page for the core ("?" for what the code page lacks).
void FrontEndToAnsi(const char* text, char* out, int size);

// The front end steps through UTF-8, in which no byte is a lead byte; the core steps through
// the ANSI code page. UseFrontEndLeadBytes installs the UTF-8 table (at start-up); an
// AnsiLeadBytes object installs the ANSI table for its lifetime (around calls into the core).
void UseFrontEndLeadBytes();
class AnsiLeadBytes {
 public:
  AnsiLeadBytes();
  ~AnsiLeadBytes();
  AnsiLeadBytes(const AnsiLeadBytes&) = delete;
  AnsiLeadBytes& operator=(const AnsiLeadBytes&) = delete;

 private:
  bool wasFrontEnd;  // the UTF-8 table was installed before
};

// Window and dialog texts in UTF-8.
void SetTextOf(HWND window, const char* text);
void SetItemText(HWND dialog, int id, const char* text);
// The text of a control in UTF-8; false (and `out` empty) when it has none.
bool GetItemText(HWND dialog, int id, char* out, int size);
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);

#endif
