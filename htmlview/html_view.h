// HtmlView: shows a text of the start or licence dialog over the dialog's text area. This build
// shows every text through the plain-text view (tags dropped, paragraph and line breaks kept);
// hosting the browser control comes with the HTML view proper.
#ifndef KEX_HTMLVIEW_HTML_VIEW_H
#define KEX_HTMLVIEW_HTML_VIEW_H

#include <windows.h>

class HtmlView {
 public:
  HtmlView() = default;
  HtmlView(const HtmlView&) = delete;
  HtmlView& operator=(const HtmlView&) = delete;

  // Shows `text` (HTML or plain) in `textArea`, a control of a dialog.
  void Show(HINSTANCE instance, HWND textArea, const char* text);
  // Ends the view; the text area stays as it is.
  void Close();

 private:
  HWND window = nullptr;  // the view window over the text area, none in the plain-text view
};

// The plain text of an HTML or plain text: a new heap text (HeapFree), null without memory.
char* HtmlToPlain(const char* text);

#endif
