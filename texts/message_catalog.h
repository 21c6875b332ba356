// MessageCatalog: translated interface texts carried in the host file ahead of the archive. The
// block starts with the marker "***messages**" and holds lines KEY="TEXT", KEY being the CRC-32
// (eight lowercase hex digits) of a kind character, a context and the default text. Finding,
// rewriting and translating are portable; dialog localisation is Win32 (sfx/).
#ifndef KEX_TEXTS_MESSAGE_CATALOG_H
#define KEX_TEXTS_MESSAGE_CATALOG_H

#include <cstddef>
#include <cstdint>

struct HWND__;  // a Win32 window (HWND); only the module's dialog code passes one

// Where the catalog is searched: the host file, or memory in tests.
class CatalogSource {
 public:
  virtual ~CatalogSource() = default;
  // Moves to `position` from the start; false on failure.
  virtual bool Seek(int64_t position) = 0;
  // Reads up to `count` bytes: the number read, 0 at the end, -1 on failure.
  virtual int Read(void* buffer, int count) = 0;
};

constexpr int kCatalogMaxText = 131072;   // bytes of catalog text read at most
constexpr int kCatalogSearchBlock = 8192;  // bytes read per search step
constexpr int kCatalogSearchSteps = 64;    // search steps at most
constexpr int kCatalogOverlap = 16;        // consecutive search blocks overlap by this

constexpr unsigned kCatalogKeyCodePage = 936;  // code page of the default texts in the keys

// Kinds of translated text.
constexpr char kCatalogMessage = 's';  // a string-table message, no context
constexpr char kCatalogDialog = '$';   // a dialog caption, control text, size or direction

class MessageCatalog {
 public:
  // Finds the catalog in the named file (a name without a backslash is taken beside the program)
  // and sets the layout direction. Win32 (sfx/dialog_localize_win32.cpp).
  static void Load(const wchar_t* name);
  // Finds and loads the catalog block of `source`. False when there is none (the catalog then
  // stays empty).
  static bool LoadFrom(CatalogSource& source);
  // The translation of `text` (kind and optional context) into `out` of `size` bytes, or the
  // text itself when there is none. `out` may be `text`.
  static void Translate(const char* text, char* out, int size, const char* context, char kind);
  // The same, but only when the catalog has an entry: false (and `out` untouched) otherwise.
  static bool Lookup(const char* text, char* out, int size, const char* context, char kind);
  // The translation of a UTF-16 default text into UTF-16. Keys are computed over the text in
  // code page 936 (kCatalogKeyCodePage), the code page of the built-in Chinese texts, whatever
  // the system's code page, so that one catalog serves every system; the translation is read in
  // CodePage(). False (and `out` untouched) when there is no entry or it cannot be converted.
  static bool TranslateWide(const wchar_t* text, wchar_t* out, size_t size, const char* context, char kind);
  // The code page of the catalog's translations: the number its "CP" entry gives (kind '$',
  // context "CP", text "CP"), or the ANSI code page when there is none.
  static unsigned CodePage();
  // The dialog's size entry: width and height in percent (100 when absent). True when either
  // differs from 100.
  static bool GetDialogScale(const char* name, int& widthPercent, int& heightPercent);
  // Win32 (sfx/dialog_localize_win32.cpp): resizes and translates a dialog and its controls;
  // adds right-to-left layout to a window when RightToLeft is set.
  static void LocalizeDialog(HWND__* window, const char* name);
  static void ApplyDirection(HWND__* window);

  // Right-to-left when `hasRtlResource` (the program carries a dialog resource "RTL"), else when
  // the catalog translates "LTR" (context "LTR") to "RTL".
  static void SetDirection(bool hasRtlResource);
  static bool RightToLeft();
  static const char* Text();  // the rewritten text, or null without a catalog
  static int TextSize();
  // Drops the catalog (tests).
  static void Clear();
};

// The key of a text: standard CRC-32 over the kind character, the context and the text.
uint32_t CatalogKey(char kind, const char* context, const char* text);
// The key as eight lowercase hex digits and a terminator.
void FormatCatalogKey(uint32_t key, char out[9]);

// One length of a scaled dialog: `length` * `percent` / 100 (the fraction dropped toward zero)
// + `offset`, kept within the range of int. Catalog percentages are not limited, so the product
// is formed in 64 bits from a length cut to +-2^31.
int ScaleDialogLength(int64_t length, int percent, int64_t offset);

// Translates an id's text in place (kind 's', no context); `size` bytes.
void TranslateCatalogMessage(char* text, int size);
// LoadMessage's translator over the catalog (kind 's', no context, TranslateWide).
bool TranslateCatalogMessageWide(const wchar_t* text, wchar_t* out, size_t size);

#endif
