// UTF-8 and UTF-16 at the module's Win32 calls, and the two lead-byte tables.
#include "sfx/wide_text_win32.h"

#include "platform/charset.h"

namespace {

LeadByteTable ansiTable;      // the table of the ANSI code page, saved at start-up
bool ansiTableSaved = false;  // ansiTable holds it
bool frontEndTable = false;   // the UTF-8 table is installed

// Bytes of a UTF-8 text up to the terminator.
size_t Length(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

WideText::WideText(const char* source, bool fromAnsi) : text(local) {
  local[0] = 0;
  if (source == nullptr) return;
  // A UTF-8 or ANSI text never needs more UTF-16 units than it has bytes.
  size_t units = Length(source) + 1;
  if (units > size_t(kSfxNameSize)) {
    void* heap = HeapAlloc(GetProcessHeap(), 0, units * sizeof(wchar_t));
    if (heap == nullptr) return;
    text = static_cast<wchar_t*>(heap);
  } else {
    units = kSfxNameSize;
  }
  UINT codePage = fromAnsi ? CP_ACP : CP_UTF8;
  if (MultiByteToWideChar(codePage, 0, source, -1, text, int(units)) == 0) text[0] = 0;
}

WideText::~WideText() {
  if (text != local) HeapFree(GetProcessHeap(), 0, text);
}

void WideToFrontEnd(const wchar_t* wide, char* out, int size) {
  if (size <= 0) return;
  int done = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, nullptr, nullptr);
  if (done > 0) return;
  // Too long: the longest whole-character beginning that fits.
  out[0] = 0;
  int length = 0;
  for (const wchar_t* p = wide; *p; ++p) {
    int step = (*p >= 0xD800 && *p <= 0xDBFF && p[1] != 0) ? 2 : 1;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, p, step, out + length, size - 1 - length, nullptr, nullptr);
    if (bytes <= 0) break;
    length += bytes;
    p += step - 1;
  }
  out[length] = 0;
}

void AnsiToFrontEnd(const char* ansi, char* out, int size) {
  WideText wide(ansi, true);
  WideToFrontEnd(wide, out, size);
}

void FrontEndToAnsi(const char* text, char* out, int size) {
  if (size <= 0) return;
  WideText wide(text);
  if (WideCharToMultiByte(CP_ACP, 0, wide, -1, out, size, nullptr, nullptr) == 0) out[0] = 0;
}

void UseFrontEndLeadBytes() {
  if (!ansiTableSaved) {
    ansiTable = CurrentLeadByteTable();
    ansiTableSaved = true;
  }
  LeadByteTable utf8{};
  utf8.multiByte = true;  // characters of several bytes, none of them a lead byte
  SetLeadByteTable(utf8);
  frontEndTable = true;
}

AnsiLeadBytes::AnsiLeadBytes() : wasFrontEnd(frontEndTable) {
  if (wasFrontEnd) {
    SetLeadByteTable(ansiTable);
    frontEndTable = false;
  }
}

AnsiLeadBytes::~AnsiLeadBytes() {
  if (wasFrontEnd) UseFrontEndLeadBytes();
}

void SetTextOf(HWND window, const char* text) { SetWindowTextW(window, WideText(text)); }

void SetItemText(HWND dialog, int id, const char* text) { SetDlgItemTextW(dialog, id, WideText(text)); }

bool GetItemText(HWND dialog, int id, char* out, int size) {
  wchar_t wide[kSfxNameSize];
  if (GetDlgItemTextW(dialog, id, wide, kSfxNameSize) == 0) {
    out[0] = 0;
    return false;
  }
  WideToFrontEnd(wide, out, size);
  return out[0] != 0;
}

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  return MessageBoxW(owner, WideText(text), WideText(caption), type);
}
