// HtmlView: shows a text of the start or licence dialog as HTML in a window of its own laid
// over the dialog's text area, hosting the Web browser control ("Shell.Explorer") through OLE
// in-place activation, with the document loaded from a memory stream. When the control cannot
// be created or loaded, the text area itself shows the text as plain text (html_document.h).
#ifndef KEX_HTMLVIEW_HTML_VIEW_H
#define KEX_HTMLVIEW_HTML_VIEW_H

#include <windows.h>

#include "htmlview/html_document.h"

class HtmlSite;
struct IWebBrowser2;

class HtmlView {
 public:
  HtmlView() = default;
  ~HtmlView();
  HtmlView(const HtmlView&) = delete;
  HtmlView& operator=(const HtmlView&) = delete;

  // Shows `text` (HTML or plain) over `textArea`, a control of a dialog.
  void Show(HINSTANCE instance, HWND textArea, const char* text);
  // Moves the view window over `textArea` again, as Show placed it (after a DPI change has moved
  // the dialog's controls); nothing when no view is shown.
  void FitTo(HWND textArea);
  // Destroys the view window (and its control); the text area stays as it is.
  void Close();
  // Close, then releases what Show set up: the control and its site if still held, and the OLE
  // initialisation of the first Show. The view can be shown again afterwards.
  void Destroy();

  // The view window's handlers (HtmlViewWndProc).
  void CreateBrowser(HWND viewWindow);
  void DestroyBrowser();
  void Resize(int width, int height);

 private:
  void LoadHtml(const char* html);
  void ShowPlain(HWND textArea);

  HINSTANCE instance = nullptr;    // module of the window class and the view window
  HWND window = nullptr;           // the view window, a child of the dialog
  HtmlSite* site = nullptr;        // hosts the control; one reference owned
  IWebBrowser2* browser = nullptr; // the control's browser interface; one reference
  const char* text = nullptr;      // the text being shown; valid during Show only
  bool oleStarted = false;         // this view called OleInitialize
  bool loaded = false;             // the last document was loaded into the control
};

LRESULT CALLBACK HtmlViewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
