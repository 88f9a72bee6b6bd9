#include "platform/secret_input.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace zol {

namespace {

#ifdef _WIN32

// The console's input mode while echo is off, for the Ctrl-C handler.
HANDLE consoleInput = nullptr;
DWORD savedConsoleMode = 0;

BOOL WINAPI RestoreOnBreak(DWORD) {
  SetConsoleMode(consoleInput, savedConsoleMode);
  return FALSE;  // the default handler ends the process
}

class EchoOff {
 public:
  EchoOff() {
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return;
    consoleInput = h;
    savedConsoleMode = mode;
    SetConsoleCtrlHandler(RestoreOnBreak, TRUE);
    active_ = SetConsoleMode(h, mode & ~DWORD(ENABLE_ECHO_INPUT)) != 0;
    if (!active_) SetConsoleCtrlHandler(RestoreOnBreak, FALSE);
  }
  ~EchoOff() {
    if (!active_) return;
    SetConsoleMode(consoleInput, savedConsoleMode);
    SetConsoleCtrlHandler(RestoreOnBreak, FALSE);
  }

 private:
  bool active_ = false;
};

#else

// The terminal's state before echo was turned off, for the signal handler.
termios savedTerminal;
constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction savedActions[sizeof kRestoreSignals / sizeof kRestoreSignals[0]];

void RestoreAndRaise(int sig) {
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  for (size_t i = 0; i < sizeof kRestoreSignals / sizeof kRestoreSignals[0]; i++)
    if (kRestoreSignals[i] == sig) sigaction(sig, &savedActions[i], nullptr);
  raise(sig);  // blocked until this handler returns, then handled as before
}

class EchoOff {
 public:
  EchoOff() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    struct sigaction action = {};
    action.sa_handler = RestoreAndRaise;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; i++) sigaction(kRestoreSignals[i], &action, &savedActions[i]);
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~tcflag_t(ECHO | ECHONL);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    if (!active_) RestoreHandlers();
  }
  ~EchoOff() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);  // keeps what is typed ahead
    RestoreHandlers();
  }

 private:
  static constexpr size_t kSignalCount = sizeof kRestoreSignals / sizeof kRestoreSignals[0];
  void RestoreHandlers() {
    for (size_t i = 0; i < kSignalCount; i++) sigaction(kRestoreSignals[i], &savedActions[i], nullptr);
  }
  bool active_ = false;
};

#endif

}  // namespace

bool ReadSecretLine(const char* prompt, char* out, size_t capacity) {
  if (capacity == 0) return false;
  out[0] = 0;
  bool any = false;
  int c = EOF;
  size_t n = 0;
  {
    // Echo goes off before the prompt appears, so nothing typed after the
    // prompt is ever shown.
    EchoOff echoOff;
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
      any = true;
      if (n + 1 < capacity) out[n++] = char(c);
    }
    if (c == '\n') any = true;
  }
  if (n > 0 && out[n - 1] == '\r') n--;
  out[n] = 0;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  return any;
}

}  // namespace zol
