// The Windows password and next-volume prompts, driven the way a user would:
// a thread timer fires inside the dialog's modal loop, finds the prompt among
// this thread's windows, fills the entry field and presses a button.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/install_state.h"
#include "frontend/messages.h"
#include "frontend/ui.h"
#include "frontend/win32/dialog_ui.h"
#include "frontend/win32/prompt_dialog.h"
#include "platform/text.h"

namespace zol {
namespace {

// How the timer dismisses a prompt: the OK button, the Cancel button, or WM_CLOSE, which is what
// the close box sends.
enum class Action { kOk, kCancel, kClose };

// What the timer does and what it saw.
struct Driver {
  const char* entry = nullptr;  // text put into the field first, when not null
  Action action = Action::kOk;
  // Set only once the timer has located a dialog; each test asserts it before trusting any of the
  // captured fields below.
  bool found = false;
  // Timer firings that saw no dialog; at 500 ticks of 10 ms the driver gives up after about five
  // seconds.
  int ticks = 0;
  // Read from the dialog before the entry is changed, so initialEntry holds what the prompt
  // prefilled.
  std::string caption, fileLabel, initialEntry;
  bool masked = false;
  HWND owner = nullptr;
};

// Globals because a thread timer callback gets no user pointer; Arm points them at the current
// Driver, so only one prompt can be driven at a time.
Driver* driver = nullptr;
UINT_PTR timerId = 0;

// Stops the enumeration at the first window of the standard dialog class and stores it through
// result; when none matches, result stays null.
BOOL CALLBACK FindPrompt(HWND window, LPARAM result) {
  char className[32];
  if (GetClassNameA(window, className, sizeof(className)) > 0 && strcmp(className, "#32770") == 0) {
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
  }
  return TRUE;
}

std::string ItemText(HWND dialog, int id) {
  char text[2048];
  GetDlgItemTextA(dialog, id, text, sizeof(text));
  return text;
}

// A timer with no window is dispatched by whatever message loop runs on this thread, which is how
// it fires inside the prompt's modal loop while the prompt call blocks.
void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindPrompt, reinterpret_cast<LPARAM>(&dialog));
  // Give up after a few hundred ticks so a missing dialog cannot hang the run.
  if (dialog == nullptr && ++driver->ticks < 500) return;
  // Killed before any button is pressed so it cannot fire again and act on a later prompt.
  KillTimer(nullptr, timerId);
  if (dialog == nullptr) return;
  driver->found = true;
  char caption[256];
  GetWindowTextA(dialog, caption, sizeof(caption));
  driver->caption = caption;
  driver->fileLabel = ItemText(dialog, kPromptFileNameId);
  driver->initialEntry = ItemText(dialog, kPromptEditId);
  HWND edit = GetDlgItem(dialog, kPromptEditId);
  driver->masked = (GetWindowLongA(edit, GWL_STYLE) & ES_PASSWORD) != 0;
  driver->owner = GetWindow(dialog, GW_OWNER);
  if (driver->entry != nullptr) SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(driver->entry));
  switch (driver->action) {
    case Action::kOk:
      // A BN_CLICKED command carrying the button's own handle, as a real click would send.
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
      break;
    case Action::kCancel:
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   LPARAM(GetDlgItem(dialog, IDCANCEL)));
      break;
    case Action::kClose:
      SendMessageA(dialog, WM_CLOSE, 0, 0);
      break;
  }
}

// Must come before the blocking prompt call; on failure the ASSERT returns from Arm only, and the
// test goes on.
void Arm(Driver& d) {
  driver = &d;
  timerId = SetTimer(nullptr, 0, 10, OnTimer);
  ASSERT_NE(timerId, 0u);
}

// 200 characters exceed the password field; the "longer than the field" case expects only the
// first 127 to come back.
const std::string kLong(200, 'p');

struct PasswordCase {
  const char* name;
  const char* entry;
  Action action;
  size_t capacity;
  bool ok;
  std::string expected;
};

TEST(WinPrompts, PasswordPromptReturnsEntryOrCancel) {
  // With capacity 5, "abcdefghij" comes back as "abcd": four characters plus the terminator.
  const PasswordCase cases[] = {
      {"typed", "s3cret pass", Action::kOk, kPasswordSize, true, "s3cret pass"},
      {"empty entry", "", Action::kOk, kPasswordSize, true, ""},
      {"longer than the field", kLong.c_str(), Action::kOk, kPasswordSize, true, kLong.substr(0, 127)},
      {"small caller buffer", "abcdefghij", Action::kOk, 5, true, "abcd"},
      {"cancel after typing", "typed", Action::kCancel, kPasswordSize, false, ""},
      {"close box", "typed", Action::kClose, kPasswordSize, false, ""},
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    d.entry = c.entry;
    d.action = c.action;
    Arm(d);
    char password[kPasswordSize];
    // The 'x' fill makes any byte written at or beyond the caller's capacity visible.
    memset(password, 'x', sizeof(password));
    bool ok = RunPasswordPrompt(nullptr, "dir\\secret file.txt", password, c.capacity);
    ASSERT_TRUE(d.found);
    EXPECT_EQ(d.caption, "Enter password");
    EXPECT_EQ(d.fileLabel, "dir\\secret file.txt");
    EXPECT_EQ(d.initialEntry, "");
    EXPECT_TRUE(d.masked);
    EXPECT_EQ(d.owner, nullptr);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(std::string(password), c.expected);
    // Nothing is written past the caller's capacity.
    if (c.capacity < sizeof(password)) {
      EXPECT_EQ(password[c.capacity], 'x');
    }
  }
}

struct VolumeCase {
  const char* name;
  const char* entry;
  Action action;
  bool ok;
  const char* expected;
};

TEST(WinPrompts, NextVolumePromptEditsName) {
  const VolumeCase cases[] = {
      {"confirmed as shown", nullptr, Action::kOk, true, "C:\\setup\\data.part2.rar"},
      {"edited", "D:\\other\\data.part2.rar", Action::kOk, true, "D:\\other\\data.part2.rar"},
      {"cancel after editing", "D:\\other.rar", Action::kCancel, false, "C:\\setup\\data.part2.rar"},
      {"close box", nullptr, Action::kClose, false, "C:\\setup\\data.part2.rar"},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    d.entry = c.entry;
    d.action = c.action;
    Arm(d);
    char name[kPathSize];
    // Cancel and close must leave this preset name untouched, as their expected values show.
    CopyText(name, sizeof(name), "C:\\setup\\data.part2.rar");
    bool ok = RunNextVolumePrompt(nullptr, name, sizeof(name));
    ASSERT_TRUE(d.found);
    EXPECT_EQ(d.caption, "Next volume is required");
    EXPECT_EQ(d.initialEntry, "C:\\setup\\data.part2.rar");
    EXPECT_FALSE(d.masked);
    EXPECT_EQ(ok, c.ok);
    EXPECT_STREQ(name, c.expected);
  }
}

TEST(WinPrompts, NextVolumeNameBoundedByBuffer) {
  Driver d;
  std::string longName(1500, 'v');
  d.entry = longName.c_str();
  Arm(d);
  char name[kPathSize + 1];
  CopyText(name, kPathSize, "a.part2.rar");
  // Sentinel one past the declared capacity; the 1500-character entry must be cut to kPathSize - 1
  // characters plus terminator, leaving '#' in place.
  name[kPathSize] = '#';
  ASSERT_TRUE(RunNextVolumePrompt(nullptr, name, kPathSize));
  ASSERT_TRUE(d.found);
  EXPECT_EQ(std::string(name), longName.substr(0, kPathSize - 1));
  EXPECT_EQ(name[kPathSize], '#');
}

// Through the module's Ui and the front door: the prompts belong to the start
// dialog while it exists, the password is asked once, and Cancel requests a
// break.
TEST(WinPrompts, ModuleUiPromptsOwnedByStartDialogAndPasswordKept) {
  // Clears global options and install state so earlier tests cannot change this one's outcome.
  ResetSfxOptions();
  ResetInstallState();
  HWND start = CreateWindowExA(0, "STATIC", "start", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(start, nullptr);
  // With dialogWindow set, prompts are expected to take the start window as owner.
  installState.dialogWindow = start;
  DialogUi ui;
  Ui* previous = SetUi(&ui);

  Driver first;
  first.entry = "pw1";
  Arm(first);
  char result[kPasswordSize] = {};
  EXPECT_TRUE(AskPassword(result, "a.txt"));
  ASSERT_TRUE(first.found);
  EXPECT_EQ(first.owner, start);
  EXPECT_STREQ(result, "pw1");
  // The second encrypted file takes the kept password without a dialog.
  char again[kPasswordSize] = {};
  // No driver is armed here, so a dialog appearing would block the test; the kept password must be
  // returned instead.
  EXPECT_TRUE(AskPassword(again, "b.txt"));
  EXPECT_STREQ(again, "pw1");

  Driver volume;
  Arm(volume);
  char name[kPathSize];
  CopyText(name, sizeof(name), "x.part3.rar");
  EXPECT_EQ(AskNextVolume(name), 1);
  EXPECT_EQ(volume.owner, start);

  // Dropping the kept password makes the next AskPassword show the dialog again.
  WipePassword();
  Driver cancel;
  cancel.entry = "pw2";
  cancel.action = Action::kCancel;
  Arm(cancel);
  EXPECT_FALSE(AskPassword(result, "c.txt"));
  ASSERT_TRUE(cancel.found);
  EXPECT_STREQ(result, "");
  // Cancelling the password prompt through the Ui must record a break request in the install
  // state.
  EXPECT_EQ(installState.cancelState, int(kBreakRequested));

  // Restores the Ui that SetUi replaced, then destroys the window and resets state for later
  // tests.
  SetUi(previous);
  DestroyWindow(start);
  ResetSfxOptions();
  ResetInstallState();
}

// Sizes in the replace prompt: grouped by the user's thousands separator
// (English here), low 32 bits only.
TEST(WinPrompts, FormatByteCountGroupsDigits) {
  // (1 << 32) + 5 formats as "5" because only the low 32 bits are used.
  struct Case {
    uint64_t count;
    const char* text;
  } const cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1200000, "1,200,000"},
      {4294967295u, "4,294,967,295"}, {(uint64_t(1) << 32) + 5, "5"},
  };
  for (const Case& c : cases) {
    char text[32];
    FormatByteCount(c.count, text, sizeof(text));
    EXPECT_STREQ(text, c.text) << c.count;
  }
}

}  // namespace
}  // namespace zol
#endif  // _WIN32
