// A script text shown in a dialog over one of its controls: a child window
// that hosts the system's web-browser control, or, when the browser cannot be
// used, the control itself with a plain rendering of the text. Windows only.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <exdisp.h>
#include <ole2.h>

namespace zol {

// The window class of the host window.
constexpr const char kHtmlClassName[] = "ZolHtmlClassName";

// The OLE container of the browser control: client site, in-place site,
// in-place frame and an empty dispatch interface, all on one reference count
// (1 at creation, held by the view). Nearly every method is a fixed answer.
class HtmlSite final : public IOleClientSite,
                 public IOleInPlaceSite,
                 public IOleInPlaceFrame,
                 public IDispatch {
 public:
  explicit HtmlSite(HWND host) : host_(host) {}

  // ---- operations of the view
  // Creates the control from a programmatic identifier and attaches it.
  bool CreateControl(const char* progId);
  void ActivateControl(bool show);
  void UiActivateControl();
  // The control's IUnknown with one reference, or null.
  IUnknown* ControlUnknown();
  void SetSiteRect(LONG left, LONG top, LONG right, LONG bottom);
  // Closes, detaches and releases the control.
  void CloseControl();
  LONG RefCount() const { return refCount_; }

  // ---- IUnknown (shared by the four interfaces)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // ---- IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // ---- IOleWindow (in-place site and frame alike)
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // ---- IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                             LPRECT position, LPRECT clip,
                                             LPOLEINPLACEFRAMEINFO info) override;
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

  // ---- IOleInPlaceUIWindow / IOleInPlaceFrame
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_OK; }

  // ---- IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  ~HtmlSite() = default;  // freed by the last Release

  LONG refCount_ = 1;
  HWND host_;
  IUnknown* control_ = nullptr;
  RECT objectRect_ = {0, 0, 0, 0};
};

class HtmlView {
 public:
  HtmlView() = default;
  ~HtmlView();
  HtmlView(const HtmlView&) = delete;
  HtmlView& operator=(const HtmlView&) = delete;

  // Shows `text` (HTML or plain; UTF-8 or ANSI) over the dialog control
  // `control`: hides the control and covers its rectangle with a browser
  // host window, or, when the browser cannot show it (remembered for the
  // rest of the run), puts the text with its formatting into the control.
  void ShowText(HINSTANCE instance, HWND control, const char* text);
  // Destroys the host window, if any.
  void DestroyHost();

  HWND Host() const { return host_; }
  bool DocumentLoaded() const { return documentLoaded_; }

 private:
  static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void StartBrowser(HWND host);
  void LoadDocument(const char* text);

  HINSTANCE instance_ = nullptr;
  HWND host_ = nullptr;
  HtmlSite* site_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
  const char* text_ = nullptr;
  bool oleInitialised_ = false;
  bool documentLoaded_ = false;
};

}  // namespace zol
#endif  // _WIN32
