// The browser host window and its OLE container.
#ifdef _WIN32
#include "htmlview/html_view.h"

#include <commctrl.h>
#include <ocidl.h>

#include <new>

#include "htmlview/html_text.h"
#include "htmlview/rich_edit_view.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zol {

namespace {

// {D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}
const IID kIidWebBrowser2 = {0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
// {7FD52380-4E07-101B-AE2D-08002B2EC713}
const IID kIidPersistStreamInit = {0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};

// A browser that works hands its first document over within a fraction of
// a second; one that has not after this long will not (a system without the
// browser engine), and the text is shown without it.
constexpr DWORD kDocumentWaitMs = 1000;

// Once a view found the browser unable to show a document, no view of this
// run asks it again: each would wait the same second for nothing.
bool browserUnavailable = false;

// Dispatches one waiting message, if any.
void DispatchWaiting() {
  // PM_NOREMOVE only checks that a message is waiting, so the GetMessageA after it does not block.
  // A WM_QUIT makes GetMessageA return 0, and that message is then neither translated nor
  // dispatched.
  MSG msg;
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Waits (dispatching messages) for the browser's document and loads the
// stream into it. True when the document took the stream.
bool LoadIntoBrowser(IWebBrowser2* browser, IStream* stream) {
  // Polls get_Document until it gives a non-null document or kDocumentWaitMs has passed. Messages
  // are pumped between tries so the browser can finish the about:blank navigation that
  // LoadDocument started. The unsigned subtraction of tick counts stays correct when the counter
  // wraps.
  DWORD start = GetTickCount();
  IDispatch* document = nullptr;
  for (;;) {
    if (SUCCEEDED(browser->get_Document(&document)) && document != nullptr) break;
    document = nullptr;
    if (GetTickCount() - start > kDocumentWaitMs) break;
    DispatchWaiting();
  }
  if (document == nullptr) return false;
  IPersistStreamInit* persist = nullptr;
  bool loaded = false;
  // The document is reset with InitNew before Load. The result is true only when Load succeeds,
  // and both interfaces are released on every path.
  if (SUCCEEDED(document->QueryInterface(kIidPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
    if (SUCCEEDED(persist->InitNew())) loaded = SUCCEEDED(persist->Load(stream));
    persist->Release();
  }
  document->Release();
  return loaded;
}

// Windows 95 before OSR2 cannot take a UTF-8 document.
bool DeclareUtf8() {
  // UTF-8 is declared when the version cannot be read. Otherwise only the
  // VER_PLATFORM_WIN32_WINDOWS platform with a low-word build number under 1998 gets false; any
  // other platform id gets true.
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExA(&version)) return true;
  return !(version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && (version.dwBuildNumber & 0xFFFF) < 1998);
}

}  // namespace

// ---- HtmlSite -------------------------------------------------------------

HRESULT STDMETHODCALLTYPE HtmlSite::QueryInterface(REFIID iid, void** out) {
  // IUnknown is answered with the IOleClientSite base, so every IUnknown request yields the same
  // pointer. Each successful answer adds one reference to the single shared count.
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IOleClientSite) || IsEqualIID(iid, IID_IUnknown)) {
    *out = static_cast<IOleClientSite*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceSite)) {
    *out = static_cast<IOleInPlaceSite*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceFrame)) {
    *out = static_cast<IOleInPlaceFrame*>(this);
  } else if (IsEqualIID(iid, IID_IDispatch)) {
    *out = static_cast<IDispatch*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE HtmlSite::AddRef() { return ULONG(++refCount_); }

ULONG STDMETHODCALLTYPE HtmlSite::Release() {
  // At zero, the site drops its own reference to the control and then deletes itself. The value
  // returned is the count after the decrement.
  LONG count = --refCount_;
  if (count == 0) {
    if (control_ != nullptr) control_->Release();
    control_ = nullptr;
    delete this;
  }
  return ULONG(count);
}

HRESULT STDMETHODCALLTYPE HtmlSite::GetWindow(HWND* window) {
  if (!IsWindow(host_)) return S_FALSE;
  *window = host_;
  return S_OK;
}

// The site itself serves as the in-place frame, with one reference for the caller, and there is no
// document window. Position and clip both cover the host's client area: a 300 by 200 client gives
// {0, 0, 300, 200} for each. The frame info names the host and lists no accelerators.
HRESULT STDMETHODCALLTYPE HtmlSite::GetWindowContext(IOleInPlaceFrame** frame,
                                                     IOleInPlaceUIWindow** document, LPRECT position,
                                                     LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  *frame = static_cast<IOleInPlaceFrame*>(this);
  AddRef();
  *document = nullptr;
  RECT client = {0, 0, 0, 0};
  GetClientRect(host_, &client);
  position->left = 0;
  position->top = 0;
  position->right = client.right;
  position->bottom = client.bottom;
  *clip = *position;
  info->cb = 20;
  info->fMDIApp = FALSE;
  info->hwndFrame = host_;
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HtmlSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) {
  ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

// The ANSI identifier is widened into 64 characters; a longer one fails the conversion and returns
// false. CLSIDFromString accepts a ProgID such as "Shell.Explorer" as well as a braced GUID.
bool HtmlSite::CreateControl(const char* progId) {
  WCHAR wide[64];
  if (MultiByteToWideChar(CP_ACP, 0, progId, -1, wide, 64) == 0) return false;
  CLSID clsid;
  if (FAILED(CLSIDFromString(wide, &clsid))) return false;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&control_)))) {
    control_ = nullptr;
    return false;
  }
  // The site is attached and the control initialised when the control offers those interfaces.
  // Their absence does not change the true result, and control_ keeps the reference from
  // CoCreateInstance.
  IOleObject* object = nullptr;
  if (SUCCEEDED(control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
    object->SetClientSite(static_cast<IOleClientSite*>(this));
    object->Release();
  }
  IPersistStreamInit* persist = nullptr;
  if (SUCCEEDED(control_->QueryInterface(kIidPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
    persist->InitNew();
    persist->Release();
  }
  return true;
}

// Showing runs two verbs in order, in-place activation and then show. Both use objectRect_, the
// last rectangle given to SetSiteRect. Hiding passes no rectangle.
void HtmlSite::ActivateControl(bool show) {
  if (control_ == nullptr) return;
  IOleObject* object = nullptr;
  if (FAILED(control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) return;
  IOleClientSite* site = static_cast<IOleClientSite*>(this);
  if (show) {
    object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, host_, &objectRect_);
    object->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, host_, &objectRect_);
  } else {
    object->DoVerb(OLEIVERB_HIDE, nullptr, site, 0, host_, nullptr);
  }
  object->Release();
}

void HtmlSite::UiActivateControl() {
  if (control_ == nullptr) return;
  IOleObject* object = nullptr;
  if (FAILED(control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) return;
  object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0, host_, &objectRect_);
  object->Release();
}

IUnknown* HtmlSite::ControlUnknown() {
  if (control_ != nullptr) control_->AddRef();
  return control_;
}

// The rectangle is stored even without a control, so a later activation uses it; with a control it
// becomes both position and clip. WM_SIZE passes the host's new client size, e.g. {0, 0, 400,
// 250}.
void HtmlSite::SetSiteRect(LONG left, LONG top, LONG right, LONG bottom) {
  objectRect_ = {left, top, right, bottom};
  if (control_ == nullptr) return;
  IOleInPlaceObject* inPlace = nullptr;
  if (SUCCEEDED(control_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
    inPlace->SetObjectRects(&objectRect_, &objectRect_);
    inPlace->Release();
  }
}

// The order is close without saving, detach the site, leave UI and in-place activation, then drop
// the reference. Nulling control_ keeps the site's final Release from releasing the control a
// second time.
void HtmlSite::CloseControl() {
  if (control_ == nullptr) return;
  IOleObject* object = nullptr;
  if (SUCCEEDED(control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    object->Release();
  }
  IOleInPlaceObject* inPlace = nullptr;
  if (SUCCEEDED(control_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
    inPlace->UIDeactivate();
    inPlace->InPlaceDeactivate();
    inPlace->Release();
  }
  control_->Release();
  control_ = nullptr;
}

// ---- HtmlView -------------------------------------------------------------

HtmlView::~HtmlView() {
  if (oleInitialised_) OleUninitialize();
}

LRESULT CALLBACK HtmlView::HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The view pointer arrives as CreateWindowExA's create parameter and is stored in GWLP_USERDATA
  // at WM_NCCREATE. Before that it reads as null, which is why each case checks it.
  auto* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrA(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
      break;
    case WM_CREATE:
      // WM_CREATE is sent before CreateWindowExA returns. So the browser is started and
      // documentLoaded_ is set by the time ShowText tests it.
      if (view != nullptr) view->StartBrowser(window);
      break;
    case WM_SIZE:
      if (view != nullptr && view->site_ != nullptr) view->site_->SetSiteRect(0, 0, LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_DESTROY:
      if (view != nullptr) {
        // host_ is cleared only when it still names this window. The browser interface is released
        // before the site closes the control and gives up its own reference.
        if (view->host_ == window) view->host_ = nullptr;
        if (view->browser_ != nullptr) view->browser_->Release();
        view->browser_ = nullptr;
        if (view->site_ != nullptr) {
          view->site_->CloseControl();
          view->site_->Release();
          view->site_ = nullptr;
        }
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void HtmlView::StartBrowser(HWND host) {
  // For WinNtVersion values 1 through 4 no site is made. browser_ then stays null, LoadDocument
  // does nothing, and ShowText falls back to the control.
  int nt = WinNtVersion();
  if (nt >= 1 && nt <= 4) return;
  host_ = host;
  site_ = new (std::nothrow) HtmlSite(host);
  if (site_ == nullptr) return;
  // The result is not tested: each later step does nothing without a control, which leaves
  // browser_ null.
  site_->CreateControl("Shell.Explorer");
  site_->ActivateControl(true);
  site_->UiActivateControl();
  IUnknown* unknown = site_->ControlUnknown();
  if (unknown != nullptr) {
    if (SUCCEEDED(unknown->QueryInterface(kIidWebBrowser2, reinterpret_cast<void**>(&browser_)))) {
      browser_->put_Offline(VARIANT_TRUE);
    } else {
      browser_ = nullptr;
    }
    unknown->Release();
  }
  LoadDocument(text_);
}

void HtmlView::LoadDocument(const char* text) {
  // Navigating to about:blank first gives the browser a document to hand over. The HTML, built
  // with DeclareUtf8's answer, is then streamed into that document.
  if (browser_ == nullptr || text == nullptr) return;
  BSTR blank = SysAllocString(L"about:blank");
  browser_->Navigate(blank, nullptr, nullptr, nullptr, nullptr);
  SysFreeString(blank);
  void* document = BuildHtmlDocument(text, DeclareUtf8());
  if (document == nullptr) return;
  IStream* stream = nullptr;
  // With delete-on-release set, the stream's Release frees the memory. Only when no stream can be
  // made is the memory freed directly.
  if (FAILED(CreateStreamOnHGlobal(static_cast<HGLOBAL>(document), TRUE, &stream))) {
    FreeHtmlDocument(document);
    return;
  }
  documentLoaded_ = LoadIntoBrowser(browser_, stream);
  stream->Release();
}

void HtmlView::ShowText(HINSTANCE instance, HWND control, const char* text) {
  if (text == nullptr) text = "";
  if (!oleInitialised_) {
    OleInitialize(nullptr);
    InitCommonControls();
    oleInitialised_ = true;
  }
  documentLoaded_ = false;
  ShowWindow(control, SW_HIDE);

  WNDCLASSA windowClass = {};
  windowClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kHtmlClassName;
  RegisterClassA(&windowClass);  // fails harmlessly when already there
  instance_ = instance;
  text_ = text;

  // The control's screen rectangle is mapped into the parent's client coordinates. For example,
  // screen {110, 220, 410, 470} under a client origin at (100, 200) becomes {10, 20, 310, 270}.
  // The host is then placed at x 11, width 298, height 250.
  HWND parent = ::GetParent(control);
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  DestroyHost();
  if (!browserUnavailable) {
    HWND created = CreateWindowExA(0, kHtmlClassName, nullptr, WS_CHILD, r.left + 1, r.top,
                                   r.right - r.left - 2, r.bottom - r.top, parent, nullptr, instance, this);
    if (created != nullptr) {
      host_ = created;
      ShowWindow(created, SW_SHOW);
      UpdateWindow(created);
    }
    // Success keeps the browser view. Otherwise browserUnavailable makes every later ShowText in
    // this run, in any view, skip the browser and its one-second wait.
    if (documentLoaded_) return;
    browserUnavailable = true;
  }

  // Without the browser: the text with its formatting in the control itself.
  DestroyHost();
  ShowWindow(control, SW_SHOW);
  ShowRichText(control, text);
}

// host_ is cleared before DestroyWindow, so the check in WM_DESTROY finds no match. The handle is
// destroyed only while it still names a window.
void HtmlView::DestroyHost() {
  if (host_ != nullptr) {
    HWND host = host_;
    host_ = nullptr;
    if (IsWindow(host)) DestroyWindow(host);
  }
}

}  // namespace zol
#endif  // _WIN32
