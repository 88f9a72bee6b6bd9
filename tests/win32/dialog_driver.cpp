// Drives an installer's dialogs the way a user does, from another process:
//   dialog_driver STEPS-FILE SHOT-DIR PROGRAM [ARGS...]
// starts PROGRAM in the current folder, then runs the steps of STEPS-FILE,
// one per line (blank lines and lines starting with # are skipped):
//   wait CAPTION          wait for a visible dialog (class #32770) of the
//                         program whose caption starts with CAPTION
//   waitis CAPTION        the same with exactly that caption
//   gone                  wait until the current dialog has closed
//   expect ID TEXT        the control's text equals TEXT (the rest of the line)
//   contains ID TEXT      the control's text contains TEXT
//   waittext ID TEXT      wait until the control's text contains TEXT
//   enabled ID 0|1        the control is (not) enabled
//   visible ID 0|1        the control is (not) visible
//   progress MIN          the progress bar (104) stands at MIN or more
//   set ID TEXT           puts TEXT into the control
//   click ID              presses the button (posted, so a modal dialog it
//                         opens does not block the driver)
//   close                 the dialog's close box
//   dump                  prints every control: id, class, text, states,
//                         window rectangle relative to the dialog's, client
//                         placement, and the dialog's frame measures
//   shot NAME             saves the dialog as SHOT-DIR/NAME.bmp
//   save ID NAME          saves the control's text as SHOT-DIR/NAME.txt (UTF-8)
//   sleep MS
//   exit CODE             waits for the program to end with CODE
// ID is a decimal control identifier, or "msg" for the text of a message box.
// Texts are read and written through the wide-character interfaces; the
// steps file, the comparisons and the output are UTF-8.
// Every check prints "ok: ..." or "FAILED: ..."; the driver's exit code is 0
// only when every step passed. Waits give up after 60 seconds.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitMs = 60000;
DWORD processId = 0;
HANDLE process = nullptr;
HWND current = nullptr;
int failures = 0;
std::string shotDir;

DWORD startTicks = 0;

std::string Utf8(const wchar_t* wide) {
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string out(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &out[0], size, nullptr, nullptr);
  out.resize(size_t(size - 1));
  return out;
}

std::wstring Wide(const std::string& utf8) {
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (size <= 1) return L"";
  std::wstring out(size_t(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], size);
  out.resize(size_t(size - 1));
  return out;
}

void Report(bool ok, const std::string& what) {
  printf("%s: %s [%.1f s]\n", ok ? "ok" : "FAILED", what.c_str(), (GetTickCount() - startTicks) / 1000.0);
  fflush(stdout);
  if (!ok) failures++;
}

struct Search {
  std::string caption;
  bool exact;
  HWND found;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != processId || !IsWindowVisible(window)) return TRUE;
  char className[64];
  wchar_t wideCaption[512] = {};
  GetClassNameA(window, className, sizeof(className));
  if (strcmp(className, "#32770") != 0) return TRUE;
  GetWindowTextW(window, wideCaption, 512);
  std::string caption = Utf8(wideCaption);
  if (search->exact ? search->caption != caption
                    : caption.compare(0, search->caption.size(), search->caption) != 0) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

HWND FindTopDialog(const std::string& caption, bool exact) {
  Search search{caption, exact, nullptr};
  EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string TextOf(HWND window) {
  if (window == nullptr) return "";
  static wchar_t text[65536];
  text[0] = 0;
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 65536, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &result);
  text[65535] = 0;
  return Utf8(text);
}

// A message box's text: the static control that is not the icon.
HWND MessageText(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    char className[32];
    GetClassNameA(child, className, sizeof(className));
    if (_stricmp(className, "Static") == 0 && !TextOf(child).empty()) return child;
  }
  return nullptr;
}

HWND Control(const std::string& id) {
  if (current == nullptr) return nullptr;
  if (id == "msg") return MessageText(current);
  return GetDlgItem(current, atoi(id.c_str()));
}

void SaveShot(HWND window, const std::string& name) {
  SetForegroundWindow(window);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  Sleep(600);
  RECT r;
  GetWindowRect(window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  GdiFlush();
  std::string path = shotDir + "\\" + name + ".bmp";
  FILE* f = fopen(path.c_str(), "wb");
  bool ok = f != nullptr && bits != nullptr;
  if (ok) {
    DWORD stride = ((w * 3 + 3) / 4) * 4;
    DWORD size = stride * h;
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
    header.bfSize = header.bfOffBits + size;
    fwrite(&header, sizeof(header), 1, f);
    fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, f);
    fwrite(bits, 1, size, f);
  }
  if (f != nullptr) fclose(f);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  Report(ok, "screenshot " + name);
}

BOOL CALLBACK ListWindow(HWND window, LPARAM) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != processId || !IsWindowVisible(window)) return TRUE;
  char className[64];
  GetClassNameA(window, className, sizeof(className));
  printf("window class=%s caption=\"%s\"%s\n", className, TextOf(window).c_str(),
         window == current ? " (current)" : "");
  return TRUE;
}

void Dump() {
  EnumWindows(ListWindow, 0);
  RECT outer, client;
  GetWindowRect(current, &outer);
  GetClientRect(current, &client);
  printf("dialog caption=\"%s\" outer=%ld,%ld client=%ld,%ld dlgframe=%d rtl=%d\n", TextOf(current).c_str(),
         outer.right - outer.left, outer.bottom - outer.top, client.right, client.bottom,
         GetSystemMetrics(SM_CYDLGFRAME), (GetWindowLongA(current, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) ? 1 : 0);
  for (HWND child = GetWindow(current, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    char className[64];
    GetClassNameA(child, className, sizeof(className));
    RECT r;
    GetWindowRect(child, &r);
    RECT placed = r;
    MapWindowPoints(nullptr, current, reinterpret_cast<POINT*>(&placed), 2);
    std::string text = TextOf(child);
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    if (text.size() > 120) text = text.substr(0, 120) + "...";
    printf("control id=%d class=%s enabled=%d visible=%d window=%ld,%ld,%ld,%ld placed=%ld,%ld,%ld,%ld text=\"%s\"\n",
           GetDlgCtrlID(child), className, IsWindowEnabled(child) ? 1 : 0, IsWindowVisible(child) ? 1 : 0,
           r.left - outer.left, r.top - outer.top, r.right - r.left, r.bottom - r.top, placed.left, placed.top,
           placed.right - placed.left, placed.bottom - placed.top, text.c_str());
  }
  fflush(stdout);
}

template <typename Test>
bool WaitFor(Test test) {
  DWORD start = GetTickCount();
  for (;;) {
    if (test()) return true;
    if (GetTickCount() - start > kWaitMs) return false;
    Sleep(50);
  }
}

// Splits "verb id rest" into its parts.
void Split(const std::string& line, std::string& verb, std::string& id, std::string& rest) {
  size_t a = line.find(' ');
  verb = line.substr(0, a);
  rest = a == std::string::npos ? "" : line.substr(a + 1);
  size_t b = rest.find(' ');
  id = rest.substr(0, b);
  std::string after = b == std::string::npos ? "" : rest.substr(b + 1);
  if (verb != "wait" && verb != "waitis" && verb != "shot") rest = after;
}

void RunStep(const std::string& line) {
  std::string verb, id, rest;
  Split(line, verb, id, rest);
  if (verb == "wait" || verb == "waitis") {
    HWND found = nullptr;
    bool ok = WaitFor([&] { return (found = FindTopDialog(rest, verb == "waitis")) != nullptr; });
    if (ok) current = found;
    Sleep(300);  // let the dialog finish its initialisation
    Report(ok, "window \"" + rest + "\"");
  } else if (verb == "gone") {
    HWND window = current;
    Report(WaitFor([&] { return !IsWindow(window) || !IsWindowVisible(window); }), "window closed");
  } else if (verb == "expect") {
    std::string text = TextOf(Control(id));
    Report(text == rest, "control " + id + " reads \"" + text + "\" (want \"" + rest + "\")");
  } else if (verb == "contains") {
    std::string text = TextOf(Control(id));
    Report(text.find(rest) != std::string::npos, "control " + id + " contains \"" + rest + "\"");
    if (text.find(rest) == std::string::npos) printf("  text: %s\n", text.c_str());
  } else if (verb == "waittext") {
    bool ok = WaitFor([&] { return TextOf(Control(id)).find(rest) != std::string::npos; });
    Report(ok, "control " + id + " shows \"" + rest + "\"");
    if (!ok) printf("  text: %s\n", TextOf(Control(id)).c_str());
  } else if (verb == "enabled" || verb == "visible") {
    HWND control = Control(id);
    bool state = verb == "enabled" ? IsWindowEnabled(control) != 0 : IsWindowVisible(control) != 0;
    Report(control != nullptr && state == (rest == "1"), "control " + id + " " + verb + " " + rest);
  } else if (verb == "progress") {
    LRESULT position = SendMessageA(Control("104"), PBM_GETPOS, 0, 0);
    Report(position >= atoi(id.c_str()), "progress " + std::to_string(position) + " >= " + id);
  } else if (verb == "set") {
    HWND control = Control(id);
    // A combo box takes the text into its edit field.
    HWND inner = FindWindowExA(control, nullptr, "ComboBox", nullptr);
    HWND edit = FindWindowExA(inner != nullptr ? inner : control, nullptr, "Edit", nullptr);
    if (edit != nullptr) control = edit;
    DWORD_PTR result;
    std::wstring wide = Wide(rest);
    SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), SMTO_ABORTIFHUNG, 5000,
                        &result);
    Report(control != nullptr, "set " + id);
  } else if (verb == "click") {
    HWND control = Control(id);
    PostMessageA(current, WM_COMMAND, MAKEWPARAM(atoi(id.c_str()), BN_CLICKED), reinterpret_cast<LPARAM>(control));
    Report(current != nullptr, "click " + id);
  } else if (verb == "close") {
    PostMessageA(current, WM_SYSCOMMAND, SC_CLOSE, 0);
    Report(current != nullptr, "close box");
  } else if (verb == "dump") {
    Dump();
  } else if (verb == "save") {
    std::string text = TextOf(Control(id));
    FILE* f = fopen((shotDir + "\\" + rest + ".txt").c_str(), "wb");
    if (f != nullptr) {
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
    }
    Report(f != nullptr, "saved control " + id + " as " + rest + ".txt");
  } else if (verb == "shot") {
    SaveShot(current, rest);
  } else if (verb == "sleep") {
    Sleep(DWORD(atoi(id.c_str())));
  } else if (verb == "exit") {
    bool ended = WaitForSingleObject(process, kWaitMs) == WAIT_OBJECT_0;
    DWORD code = 999;
    if (ended) GetExitCodeProcess(process, &code);
    Report(ended && code == DWORD(atoi(id.c_str())), "exit code " + std::to_string(code) + " (want " + id + ")");
  } else {
    Report(false, "unknown step: " + line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: dialog_driver STEPS-FILE SHOT-DIR PROGRAM [ARGS...]\n");
    return 2;
  }
  shotDir = argv[2];
  std::string commandLine = std::string("\"") + argv[3] + "\"";
  for (int i = 4; i < argc; i++) commandLine += std::string(" ") + argv[i];
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    fprintf(stderr, "cannot start %s (%lu)\n", argv[3], GetLastError());
    return 2;
  }
  startTicks = GetTickCount();
  processId = info.dwProcessId;
  process = info.hProcess;
  FILE* steps = fopen(argv[1], "r");
  if (steps == nullptr) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    TerminateProcess(process, 1);
    return 2;
  }
  char line[4096];
  while (fgets(line, sizeof(line), steps) != nullptr) {
    std::string step = line;
    while (!step.empty() && (step.back() == '\n' || step.back() == '\r')) step.pop_back();
    if (step.empty() || step[0] == '#') continue;
    RunStep(step);
  }
  fclose(steps);
  if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
    Report(false, "program still running at the end; ended");
    TerminateProcess(process, 1);
  }
  return failures == 0 ? 0 : 1;
}
