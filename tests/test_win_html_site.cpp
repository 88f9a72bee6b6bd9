// The browser container's COM tables, called as the browser control calls
// them: through interface pointers obtained by QueryInterface. Also the view's
// fallback into the dialog's own control (what runs where no browser engine
// delivers a document).
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "htmlview/html_view.h"

namespace zol {
namespace {

HWND MakeWindow(const char* className, HWND parent = nullptr, DWORD style = WS_OVERLAPPEDWINDOW) {
  return CreateWindowExA(0, className, "", style, 10, 20, 300, 200, parent, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

TEST(WinHtmlSite, QueryInterfaceTablesAndSharedCount) {
  HWND host = MakeWindow("STATIC");
  ASSERT_NE(host, nullptr);
  HtmlSite* site = new HtmlSite(host);
  EXPECT_EQ(site->RefCount(), 1);

  struct Case {
    const IID* iid;
    void* table;
  };
  const Case cases[] = {
      {&IID_IUnknown, static_cast<IOleClientSite*>(site)},
      {&IID_IOleClientSite, static_cast<IOleClientSite*>(site)},
      {&IID_IOleInPlaceSite, static_cast<IOleInPlaceSite*>(site)},
      {&IID_IOleInPlaceFrame, static_cast<IOleInPlaceFrame*>(site)},
      {&IID_IDispatch, static_cast<IDispatch*>(site)},
  };
  IUnknown* unknown = static_cast<IOleClientSite*>(site);
  LONG expected = 1;
  for (const Case& c : cases) {
    void* out = nullptr;
    EXPECT_EQ(unknown->QueryInterface(*c.iid, &out), S_OK);
    EXPECT_EQ(out, c.table);
    EXPECT_EQ(site->RefCount(), ++expected);
  }
  // The four tables are four different pointers.
  EXPECT_NE(cases[2].table, cases[1].table);
  EXPECT_NE(cases[3].table, cases[2].table);
  EXPECT_NE(cases[4].table, cases[3].table);

  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(unknown->QueryInterface(IID_IOleObject, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(site->RefCount(), expected);

  // AddRef/Release through any table move the one count.
  auto* frame = static_cast<IOleInPlaceFrame*>(site);
  auto* dispatch = static_cast<IDispatch*>(site);
  EXPECT_EQ(frame->AddRef(), ULONG(expected + 1));
  EXPECT_EQ(dispatch->Release(), ULONG(expected));
  while (expected > 1) {
    EXPECT_EQ(static_cast<IOleInPlaceSite*>(site)->Release(), ULONG(--expected));
  }
  EXPECT_EQ(unknown->Release(), 0u);  // frees the site
  DestroyWindow(host);
}

TEST(WinHtmlSite, FixedAnswers) {
  HWND host = MakeWindow("STATIC");
  ASSERT_NE(host, nullptr);
  HtmlSite* site = new HtmlSite(host);
  IOleClientSite* client = site;
  IOleInPlaceSite* inPlace = site;
  IOleInPlaceFrame* frame = site;
  IDispatch* dispatch = site;

  EXPECT_EQ(client->SaveObject(), E_NOTIMPL);
  EXPECT_EQ(client->GetMoniker(0, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(client->GetContainer(nullptr), E_NOINTERFACE);
  EXPECT_EQ(client->ShowObject(), S_OK);
  EXPECT_EQ(client->OnShowWindow(TRUE), S_OK);
  EXPECT_EQ(client->RequestNewObjectLayout(), E_NOTIMPL);

  EXPECT_EQ(inPlace->ContextSensitiveHelp(TRUE), E_NOTIMPL);
  EXPECT_EQ(frame->ContextSensitiveHelp(TRUE), E_NOTIMPL);
  EXPECT_EQ(inPlace->CanInPlaceActivate(), S_OK);
  EXPECT_EQ(inPlace->OnInPlaceActivate(), S_OK);
  EXPECT_EQ(inPlace->OnUIActivate(), S_OK);
  EXPECT_EQ(inPlace->OnInPlaceDeactivate(), S_OK);
  EXPECT_EQ(inPlace->OnPosRectChange(nullptr), S_OK);
  EXPECT_EQ(inPlace->Scroll(SIZE{1, 1}), E_NOTIMPL);
  EXPECT_EQ(inPlace->OnUIDeactivate(FALSE), E_NOTIMPL);
  EXPECT_EQ(inPlace->DiscardUndoState(), E_NOTIMPL);
  EXPECT_EQ(inPlace->DeactivateAndUndo(), E_NOTIMPL);

  EXPECT_EQ(frame->GetBorder(nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->RequestBorderSpace(nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->SetBorderSpace(nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->SetActiveObject(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->InsertMenus(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->SetMenu(nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->RemoveMenus(nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->EnableModeless(TRUE), E_NOTIMPL);
  EXPECT_EQ(frame->SetStatusText(L"status"), S_OK);
  EXPECT_EQ(frame->TranslateAccelerator(nullptr, 0), S_OK);

  UINT count = 7;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(dispatch->GetTypeInfo(0, 0, nullptr), E_NOTIMPL);
  DISPID ids[2] = {5, 6};
  LPOLESTR names[1] = {const_cast<LPOLESTR>(L"Anything")};
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(ids[1], 6);
  EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);

  // The window context: this frame (one more reference), no document
  // window, the host's client area, frame information of the host.
  IOleInPlaceFrame* gotFrame = nullptr;
  IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(1);
  RECT position = {9, 9, 9, 9}, clip = {};
  OLEINPLACEFRAMEINFO info = {};
  LONG before = site->RefCount();
  EXPECT_EQ(inPlace->GetWindowContext(&gotFrame, &document, &position, &clip, &info), S_OK);
  EXPECT_EQ(gotFrame, frame);
  EXPECT_EQ(site->RefCount(), before + 1);
  EXPECT_EQ(document, nullptr);
  RECT area;
  GetClientRect(host, &area);
  EXPECT_EQ(position.left, 0);
  EXPECT_EQ(position.top, 0);
  EXPECT_EQ(position.right, area.right);
  EXPECT_EQ(position.bottom, area.bottom);
  EXPECT_TRUE(EqualRect(&clip, &position));
  EXPECT_EQ(info.cb, 20u);
  EXPECT_FALSE(info.fMDIApp);
  EXPECT_EQ(info.hwndFrame, host);
  EXPECT_EQ(info.haccel, nullptr);
  EXPECT_EQ(info.cAccelEntries, 0u);
  gotFrame->Release();

  // GetWindow answers with the host while it exists, then S_FALSE without
  // touching the out-value.
  HWND window = nullptr;
  EXPECT_EQ(inPlace->GetWindow(&window), S_OK);
  EXPECT_EQ(window, host);
  window = nullptr;
  EXPECT_EQ(frame->GetWindow(&window), S_OK);
  EXPECT_EQ(window, host);
  DestroyWindow(host);
  HWND untouched = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(inPlace->GetWindow(&untouched), S_FALSE);
  EXPECT_EQ(untouched, reinterpret_cast<HWND>(0x1234));
  EXPECT_EQ(frame->GetWindow(&untouched), S_FALSE);

  // Without a control the operations of the view do nothing.
  EXPECT_EQ(site->ControlUnknown(), nullptr);
  site->SetSiteRect(1, 2, 3, 4);
  site->CloseControl();
  EXPECT_EQ(client->Release(), 0u);
}

// Where no browser delivers a document (Wine here), the text lands in the
// dialog's own control, rendered (entities as their characters, tags as
// formatting) or, when it is not HTML, as written; no host window stays; a
// second call replaces the first.
TEST(WinHtmlSite, ViewFallsBackToThePlainControl) {
  HWND parent = MakeWindow("STATIC");
  ASSERT_NE(parent, nullptr);
  HWND edit = MakeWindow("EDIT", parent, WS_CHILD | WS_VISIBLE | ES_MULTILINE);
  ASSERT_NE(edit, nullptr);
  HtmlView view;
  view.ShowText(GetModuleHandleA(nullptr), edit, "<b>Bold</b> &amp; <i>more</i>");
  char text[256];
  GetWindowTextA(edit, text, sizeof(text));
  if (!view.DocumentLoaded()) {
    EXPECT_EQ(view.Host(), nullptr);
    EXPECT_TRUE(IsWindowVisible(edit) || !IsWindowVisible(parent));
    EXPECT_STREQ(text, "Bold & more");
    view.ShowText(GetModuleHandleA(nullptr), edit, "plain  two spaces");
    GetWindowTextA(edit, text, sizeof(text));
    EXPECT_STREQ(text, "plain  two spaces");
  }
  view.DestroyHost();
  DestroyWindow(parent);
}

}  // namespace
}  // namespace zol
#endif  // _WIN32
