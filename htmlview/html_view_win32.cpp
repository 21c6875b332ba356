// HtmlView on Win32: the view window of class "KexHtmlClassName", HtmlSite (the COM object that
// hosts the Web browser control in place), loading the document from a memory stream, and the
// fallback to the dialog's own text area. Every failure on the way leads to that fallback.
#include "htmlview/html_view.h"

#include <exdisp.h>
#include <ocidl.h>
#include <oleidl.h>

#include <cstring>

#include "platform/file.h"
#include "platform/heap.h"
#include "platform/system_libs_win32.h"

namespace {

constexpr wchar_t kClassName[] = L"KexHtmlClassName";
constexpr UINT kClassStyle = 0x828;      // CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS
// Compared with GetTickCount differences in LoadStream; past this the load counts as failed and
// the dialog's text area takes over.
constexpr DWORD kDocumentWait = 10000;   // ms to wait for the control's document
constexpr DWORD kLegacyBuildLimit = 1998; // Windows 9x builds below this get no UTF-8

const IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidOleClientSite = {0x00000118, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidOleInPlaceSite = {0x00000119, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidOleInPlaceFrame = {0x00000116, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidOleObject = {0x00000112, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidOleInPlaceObject = {0x00000113, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidPersistStreamInit = {0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
const IID kIidWebBrowser2 = {0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};

bool SameIid(REFIID a, const IID& b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

// The result carries its own reference, which the caller releases. A null `object`, such as a
// control that was never created, gives null, so callers need no check of their own. T must be the
// interface `iid` names: the cast from void* cannot check it.
template <typename T>
T* Query(IUnknown* object, const IID& iid) {
  void* out = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, &out))) return nullptr;
  return static_cast<T*>(out);
}

}  // namespace

// The container side of the browser control: client site, in-place site, in-place frame and
// an IDispatch that answers no ambient property, all on one reference count.
class HtmlSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame, public IDispatch {
 public:
  explicit HtmlSite(HWND window) : window(window) {}

  // IUnknown, shared by the four interfaces.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // Each interface has its own vtable pointer within the object, so every branch casts to the
    // exact base asked for before storing into the untyped `out`. IUnknown is answered through one
    // fixed base, which keeps the object's COM identity the same for every caller.
    if (SameIid(iid, kIidUnknown) || SameIid(iid, kIidOleClientSite)) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (SameIid(iid, kIidOleInPlaceSite)) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (SameIid(iid, kIidOleInPlaceFrame)) {
      *out = static_cast<IOleInPlaceFrame*>(this);
    } else if (SameIid(iid, kIidDispatch)) {
      *out = static_cast<IDispatch*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refCount); }
  // The last reference deletes the site. The control is released here only if ReleaseControl has
  // not already done it and cleared the pointer.
  ULONG STDMETHODCALLTYPE Release() override {
    if (--refCount > 0) return ULONG(refCount);
    if (control) control->Release();
    delete this;
    return 0;
  }

  // IOleClientSite.
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, the base of the in-place site and the frame.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override {
    // S_FALSE tells the control that the view window is gone, instead of handing out a dead
    // handle.
    if (!IsWindow(window)) return S_FALSE;
    *out = window;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite.
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                             LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    // The frame handed out is this same object, so the caller gets a reference of its own to
    // release. The null document window below tells the control that frame and document window are
    // one.
    AddRef();
    *document = nullptr;
    // Position and clip are both the whole client area, so the control fills the view window and
    // nothing of it is cut off.
    RECT client{};
    GetClientRect(window, &client);
    *position = *clip = client;
    info->cb = sizeof(OLEINPLACEFRAMEINFO);  // 20 bytes
    info->fMDIApp = FALSE;
    info->hwndFrame = window;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow and IOleInPlaceFrame.
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_OK; }

  // IDispatch: no ambient property is known, so the control keeps its defaults.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  // Creates the control and gives it this site.
  void CreateControl();
  // In-place activation and showing, then UI activation.
  void Activate();
  void UIActivate();
  void SetRect(int left, int top, int right, int bottom);
  // Closes, deactivates and releases the control.
  void ReleaseControl();

  IUnknown* Control() const { return control; }

 private:
  void DoVerb(LONG verb);

  // Starts at 1 for the creator, which HtmlView::DestroyBrowser gives up. It is changed without
  // interlocking, so the site and its control must stay on one thread.
  LONG refCount = 1;           // references; the view holds one
  HWND window;                 // the view window
  // One reference owned. The control in turn refers to this site as its client site, a cycle that
  // ReleaseControl has to break.
  IUnknown* control = nullptr; // the browser control, or none
  // Empty until the first SetRect. Activation runs during WM_CREATE, before the WM_SIZE that ends
  // window creation, so the control is first activated with an empty rectangle and gets its real
  // one through Resize.
  RECT objectRect{};           // where the control lies in the view window
};

// The entries of systemLibs can be null and are tested before use. Every early return leaves
// `control` null, which turns the later verbs, SetRect and ReleaseControl into no-ops.
void HtmlSite::CreateControl() {
  CLSID clsid;
  if (!systemLibs.CLSIDFromString || !systemLibs.CoCreateInstance ||
      FAILED(systemLibs.CLSIDFromString(L"Shell.Explorer", &clsid)))
    return;
  void* object = nullptr;
  if (FAILED(systemLibs.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, kIidUnknown,
                                         &object)))
    return;
  control = static_cast<IUnknown*>(object);
  if (IOleObject* ole = Query<IOleObject>(control, kIidOleObject)) {
    // The site is set before the control is initialised and activated, because in-place activation
    // asks it for the window and the frame.
    ole->SetClientSite(static_cast<IOleClientSite*>(this));
    ole->Release();
  }
  // InitNew puts the control into its fresh default state, as there is no saved state to load.
  if (IPersistStreamInit* persist = Query<IPersistStreamInit>(control, kIidPersistStreamInit)) {
    persist->InitNew();
    persist->Release();
  }
}

// Runs a verb in the view window at the last rectangle SetRect stored; without a control nothing
// happens.
void HtmlSite::DoVerb(LONG verb) {
  if (IOleObject* ole = Query<IOleObject>(control, kIidOleObject)) {
    ole->DoVerb(verb, nullptr, static_cast<IOleClientSite*>(this), 0, window, &objectRect);
    ole->Release();
  }
}

void HtmlSite::Activate() {
  DoVerb(OLEIVERB_INPLACEACTIVATE);
  DoVerb(OLEIVERB_SHOW);
}

void HtmlSite::UIActivate() { DoVerb(OLEIVERB_UIACTIVATE); }

// The rectangle is kept even when there is no control to tell, since DoVerb passes it on. It
// serves as both position and clip.
void HtmlSite::SetRect(int left, int top, int right, int bottom) {
  objectRect = {left, top, right, bottom};
  if (IOleInPlaceObject* inPlace = Query<IOleInPlaceObject>(control, kIidOleInPlaceObject)) {
    inPlace->SetObjectRects(&objectRect, &objectRect);
    inPlace->Release();
  }
}

// Takes the control down while this site is still alive to answer its calls. Clearing `control` at
// the end makes a second call do nothing and keeps Release from releasing it twice.
void HtmlSite::ReleaseControl() {
  if (!control) return;
  if (IOleObject* ole = Query<IOleObject>(control, kIidOleObject)) {
    ole->Close(OLECLOSE_NOSAVE);
    // Makes the control drop its references to this site; otherwise the site's count could not
    // reach zero.
    ole->SetClientSite(nullptr);
    ole->Release();
  }
  if (IOleInPlaceObject* inPlace = Query<IOleInPlaceObject>(control, kIidOleInPlaceObject)) {
    inPlace->UIDeactivate();
    inPlace->InPlaceDeactivate();
    inPlace->Release();
  }
  control->Release();
  control = nullptr;
}

namespace {

// Waits for the control's document (dispatching messages meanwhile) and loads the stream
// into it.
bool LoadStream(IWebBrowser2* browser, IStream* stream) {
  // The unsigned difference stays right when the tick counter wraps: started at 0xFFFFFFF0 and
  // read again at 0x10, it gives 0x20, or 32 ms.
  DWORD started = GetTickCount();
  IDispatch* document = nullptr;
  // The document appears only after the navigation to about:blank has progressed, which needs
  // messages dispatched on this thread. Success with a null document counts as not ready yet.
  while (FAILED(browser->get_Document(&document)) || !document) {
    document = nullptr;
    if (GetTickCount() - started > kDocumentWait) return false;
    MSG msg;
    // GetMessageW blocks on an empty queue, so it is called only when a message is waiting;
    // otherwise the time limit above would not be looked at.
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    } else {
      // Sleeps until a message arrives or 10 ms pass, then asks for the document again.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);  // no busy loop
    }
  }
  bool ok = false;
  // A document without this interface leaves `ok` false, which the caller treats like a failed
  // load.
  if (IPersistStreamInit* persist = Query<IPersistStreamInit>(document, kIidPersistStreamInit)) {
    ok = SUCCEEDED(persist->InitNew()) && SUCCEEDED(persist->Load(stream));
    persist->Release();
  }
  document->Release();
  return ok;
}

bool UseUtf8() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);
  // When the version cannot be read, UTF-8 is assumed.
  if (!GetVersionExA(&version)) return true;
  // On Windows 9x the high word of the build number holds the version, so only the low word is
  // compared: 0x040003B6 gives 950 and no UTF-8, 0x040A07CE gives 1998 and UTF-8. The NT family
  // gets UTF-8 whatever its build.
  return !(version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS &&
           (version.dwBuildNumber & 0xFFFF) < kLegacyBuildLimit);
}

// The document (UTF-8, the front end's texts) after a byte order mark; when the mark does not
// fit, the declared character set is spoiled ("_tf-8") so that the control guesses.
void MarkAsUtf8(char* block, size_t size, size_t charsetAt) {
  size_t length = std::strlen(block);
  // Room for the 3 bytes of the mark and the terminator: in a block of 256 bytes a text of 252
  // still fits, one of 253 does not.
  if (length + 4 <= size) {
    // The ranges overlap, hence memmove; length + 1 takes the terminator along. This shifts the
    // text by 3, so `charsetAt` is valid only in the other branch, where nothing has moved.
    std::memmove(block + 3, block, length + 1);
    block[0] = char(0xEF);
    block[1] = char(0xBB);
    block[2] = char(0xBF);
  } else if (charsetAt) {
    block[charsetAt] = '_';
  }
}

}  // namespace

HtmlView::~HtmlView() { Destroy(); }

void HtmlView::Destroy() {
  // Close normally reaches DestroyBrowser through WM_DESTROY; the direct call then finds null
  // pointers and does nothing. Both come before OleUninitialize, because the COM objects must be
  // gone by then.
  Close();
  DestroyBrowser();
  if (oleStarted && systemLibs.OleUninitialize) systemLibs.OleUninitialize();
  // Keeps a second Destroy, such as the destructor's, from uninitialising twice, and lets the next
  // Show initialise again.
  oleStarted = false;
}

void HtmlView::Show(HINSTANCE module, HWND textArea, const char* shown) {
  if (!oleStarted) {
    if (systemLibs.OleInitialize) systemLibs.OleInitialize(nullptr);
    if (systemLibs.InitCommonControls) systemLibs.InitCommonControls();
    oleStarted = true;
  }
  // Must be reset before the window is created: LoadHtml sets it from within CreateWindowExW, and
  // the test near the end relies on it.
  loaded = false;
  ShowWindow(textArea, SW_HIDE);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);  // 48 bytes
  windowClass.style = kClassStyle;
  windowClass.lpfnWndProc = HtmlViewWndProc;
  windowClass.hInstance = module;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);  // fails harmlessly once the class exists
  instance = module;
  // Set before CreateWindowExW, whose WM_CREATE handler loads this text before the call returns.
  text = shown;
  HWND parent = GetParent(textArea);
  RECT r{};
  GetWindowRect(textArea, &r);
  // From screen coordinates to the dialog's client coordinates, which a child window is placed by;
  // the rectangle is converted as its two corner points.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  // An earlier view goes first, while `window` still names it and before its control and site
  // pointers are overwritten.
  Close();
  // `this` reaches HtmlViewWndProc as the creation parameter. The view is one pixel narrower on
  // each side: a text area from 10 to 210 gives left 11 and width 198, so it ends at 209.
  window = CreateWindowExW(0, kClassName, L"", WS_CHILD, r.left + 1, r.top, r.right - r.left - 2, r.bottom - r.top,
                           parent, nullptr, instance, this);
  if (window) {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }
  // Decided by the load and not by the window, since the window can exist without a working
  // control.
  if (!loaded) ShowPlain(textArea);
  text = nullptr;
}

void HtmlView::FitTo(HWND textArea) {
  if (!window) return;
  RECT r{};
  GetWindowRect(textArea, &r);
  MapWindowPoints(nullptr, GetParent(textArea), reinterpret_cast<POINT*>(&r), 2);
  // The same geometry as in Show; change both together. A new size also sends WM_SIZE, through
  // which Resize adjusts the control.
  MoveWindow(window, r.left + 1, r.top, r.right - r.left - 2, r.bottom - r.top, TRUE);
}

void HtmlView::ShowPlain(HWND textArea) {
  // Removes a view window whose control failed, so that it does not cover the text area; FitTo
  // then has nothing to move.
  Close();
  ShowWindow(textArea, SW_SHOW);
  // HtmlBufferSize allows for PlainToHtml growing the text in place: a space can become the six
  // characters of "&nbsp;". If the allocation fails, the text area is visible but keeps its former
  // text.
  char* buffer = static_cast<char*>(HeapAllocate(HtmlBufferSize(text)));
  if (!buffer) return;
  std::strcpy(buffer, text);
  // Plain text is made HTML first, so that HtmlToPlain handles both kinds by one route and keeps
  // line breaks that it would otherwise turn into spaces.
  if (!LooksLikeHtml(buffer)) PlainToHtml(buffer);
  if (char* plain = HtmlToPlain(buffer)) {
    // With length -1 the count includes the terminator, so the buffer needs no extra unit. A count
    // of 0 means the conversion failed, and the text area is left unchanged.
    int units = MultiByteToWideChar(CP_UTF8, 0, plain, -1, nullptr, 0);
    wchar_t* wide = units > 0 ? static_cast<wchar_t*>(HeapAllocate(size_t(units) * sizeof(wchar_t))) : nullptr;
    if (wide && MultiByteToWideChar(CP_UTF8, 0, plain, -1, wide, units) > 0) SetWindowTextW(textArea, wide);
    if (wide) HeapRelease(wide);
    HeapRelease(plain);
  }
  HeapRelease(buffer);
}

void HtmlView::Close() {
  if (!window) return;
  DestroyWindow(window);  // WM_DESTROY releases the control and the site
  window = nullptr;
}

// Runs inside CreateWindowExW, on WM_CREATE. Failures are not reported: they leave `loaded` false,
// which Show looks at afterwards.
void HtmlView::CreateBrowser(HWND viewWindow) {
  int nt = NtMajorVersion();
  if (nt >= 1 && nt <= 4) return;  // no usable control there: the fallback shows the text
  // Show has not received the handle yet, but LoadStream dispatches messages during this call, and
  // handlers reaching this view need it.
  window = viewWindow;
  site = new HtmlSite(viewWindow);
  site->CreateControl();
  site->Activate();
  site->UIActivate();
  if (site->Control()) {
    browser = Query<IWebBrowser2>(site->Control(), kIidWebBrowser2);
    if (browser) browser->put_Offline(VARIANT_BOOL(1));
  }
  LoadHtml(text);
}

void HtmlView::LoadHtml(const char* html) {
  if (!browser || !html) return;
  if (systemLibs.SysAllocString && systemLibs.SysFreeString) {
    // Navigating to a blank page gives the control a document, the object LoadStream waits for and
    // loads the stream into.
    BSTR blank = systemLibs.SysAllocString(L"about:blank");
    if (blank) {
      browser->Navigate(blank, nullptr, nullptr, nullptr, nullptr);
      systemLibs.SysFreeString(blank);
    }
  }
  size_t size = HtmlBufferSize(html);
  // BuildHtmlDocument requires a zero-filled block.
  HGLOBAL memory = GlobalAlloc(GMEM_ZEROINIT, size);  // fixed and zero-filled
  if (!memory) return;
  char* block = static_cast<char*>(GlobalLock(memory));
  bool utf8 = UseUtf8();
  size_t charsetAt = BuildHtmlDocument(html, utf8, block, size);
  if (utf8) MarkAsUtf8(block, size, charsetAt);
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // TRUE hands the block over to the stream, which frees it on its last release. If no stream is
  // made, the block still belongs to this method and is freed here.
  if (!systemLibs.CreateStreamOnHGlobal || FAILED(systemLibs.CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    GlobalFree(memory);
    return;
  }
  loaded = LoadStream(browser, stream);
  stream->Release();  // frees the block
}

void HtmlView::Resize(int width, int height) {
  if (site) site->SetRect(0, 0, width, height);
}

// Reached from WM_DESTROY and again from Destroy, so every pointer is cleared once released.
// ReleaseControl must come before the site's Release: it makes the control let go of the site, and
// the view's reference keeps the site alive meanwhile.
void HtmlView::DestroyBrowser() {
  window = nullptr;  // going with its dialog too: a later Close must not name a stale handle
  if (browser) {
    browser->Release();
    browser = nullptr;
  }
  if (site) {
    site->ReleaseControl();
    site->Release();
    site = nullptr;
  }
}

LRESULT CALLBACK HtmlViewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The creation parameter is the HtmlView passed by Show. It is stored here so that WM_CREATE,
  // which follows, already finds it; messages arriving earlier see null and get default handling
  // only.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view) {
    switch (message) {
      case WM_CREATE:
        view->CreateBrowser(window);
        break;
      case WM_DESTROY:
        view->DestroyBrowser();
        break;
      case WM_SIZE:
        view->Resize(LOWORD(lParam), HIWORD(lParam));
        break;
      default:
        break;
    }
  }
  // Handled messages come here too, so WM_CREATE returns the default result and the window is kept
  // even when no control could be made.
  return DefWindowProcW(window, message, wParam, lParam);
}
