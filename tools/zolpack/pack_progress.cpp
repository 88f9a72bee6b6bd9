/*
 * Keeps one self-overwriting progress line on standard error. The constructor starts a thread that
 * wakes under lock_ every 100 ms and calls Draw. Draw reads the atomic done counter, formats the
 * line with FormatPackProgress, and redraws it after a carriage return, padding with spaces when
 * the new line is narrower. SetFile and Print take the same lock, so a message clears the line,
 * prints and redraws without mixing with the thread's output. Finish sets stop_, wakes and joins
 * the thread, then clears the line; later calls return early, and the destructor calls it.
 */
#include "pack_progress.h"

#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace zol {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// Columns of the terminal behind standard error (80 when it does not say).
size_t TerminalColumns() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 0) return size_t(width);
  }
#else
  struct winsize ws;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
#endif
  return 80;
}

// Decodes one UTF-8 character at s[i]; returns its length (1 for a stray byte).
size_t NextChar(const std::string& s, size_t i, uint32_t& c) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xE4 gives 3. A continuation byte (0x80–0xBF) counts as one
  // character on its own.
  size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // A sequence cut short by the end of the string is taken as a single byte.
  if (i + n > s.size()) n = 1;
  // The mask keeps the lead byte's payload bits: 0x1F for n=2, 0x0F for n=3, 0x07 for n=4.
  c = n == 1 ? b : uint32_t(b & (0x7F >> n));
  for (size_t k = 1; k < n; k++) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}

// Terminal columns of a character: two for the wide East Asian ranges.
size_t CharColumns(uint32_t c) {
  bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
              (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
              (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

size_t Columns(const std::string& s) {
  size_t n = 0;
  uint32_t c;
  // NextChar runs twice per step: in the body to decode c, and in the increment to advance i.
  for (size_t i = 0; i < s.size(); i += NextChar(s, i, c)) {
    NextChar(s, i, c);
    n += CharColumns(c);
  }
  return n;
}

// The end of `s` in at most `columns` columns, "..." in front when cut.
std::string TailInColumns(const std::string& s, size_t columns) {
  if (Columns(s) <= columns) return s;
  // Fewer than four columns leave no room for "..." plus one character.
  if (columns < 4) return std::string();
  std::vector<std::pair<size_t, size_t>> chars;  // start, columns
  uint32_t c;
  for (size_t i = 0; i < s.size();) {
    size_t n = NextChar(s, i, c);
    chars.emplace_back(i, CharColumns(c));
    i += n;
  }
  // used starts at 3 for the "..." prefix. The walk takes characters from the end while they fit:
  // with columns 6 and "abcdefg" the result is "...efg". The walk stops at the first wide
  // character that does not fit.
  size_t used = 3, from = s.size();
  for (size_t k = chars.size(); k-- > 0;) {
    if (used + chars[k].second > columns) break;
    used += chars[k].second;
    from = chars[k].first;
  }
  return "..." + s.substr(from);
}

std::string Duration(double seconds) {
  // Rounds to the nearest second: 59.6 gives "1:00", and 3725 gives "1:02:05".
  unsigned long t = static_cast<unsigned long>(seconds + 0.5);
  char buf[32];
  if (t >= 3600)
    std::snprintf(buf, sizeof buf, "%lu:%02lu:%02lu", t / 3600, t / 60 % 60, t % 60);
  else
    std::snprintf(buf, sizeof buf, "%lu:%02lu", t / 60, t % 60);
  return buf;
}

}  // namespace

std::string FormatPackProgress(uint64_t done, uint64_t total, double seconds, const std::string& name,
                               size_t columns) {
  if (done > total) done = total;
  char head[96];
  // A zero total counts as finished, which avoids dividing by zero.
  int percent = total ? int(done * 100 / total) : 100;
  int n = std::snprintf(head, sizeof head, "%3d%%", percent);
  // Speed and time left once a second of packing tells them.
  if (seconds >= 1.0 && done > 0) {
    double rate = double(done) / seconds;
    // rate is positive here because done > 0 and seconds >= 1.
    double left = double(total - done) / rate;
    const char* unit = "MB/s";
    double shown = rate / 1e6;
    // Below 1 MB/s the unit changes to KB/s: 250000 bytes/s shows as "250.0 KB/s".
    if (shown < 1.0) shown = rate / 1e3, unit = "KB/s";
    std::snprintf(head + n, sizeof head - size_t(n), "  %5.1f %s  %s left", shown, unit, Duration(left).c_str());
  }
  std::string line = head;
  // The head is ASCII, so cutting by bytes cuts by columns.
  if (line.size() >= columns) return line.substr(0, columns);
  // The name needs two spaces plus at least one column. TailInColumns still returns empty when it
  // gets fewer than four.
  if (!name.empty() && line.size() + 2 < columns) line += "  " + TailInColumns(name, columns - line.size() - 2);
  return line;
}

PackProgress::PackProgress(bool enabled, uint64_t total)
    : enabled_(enabled), total_(total), start_(std::chrono::steady_clock::now()) {
  // A disabled object starts no thread, and Finish then returns at once.
  if (enabled_) thread_ = std::thread(&PackProgress::Run, this);
}

PackProgress::~PackProgress() { Finish(); }

void PackProgress::SetFile(const std::string& name) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> hold(lock_);
  file_ = name;
  // drawn_ limits this immediate draw to the first file; later redraws wait for the thread.
  if (!drawn_ && !stop_) Draw();  // the first file at once: a short run shows its line too
}

void PackProgress::Print(const std::string& line) {
  std::lock_guard<std::mutex> hold(lock_);
  // When disabled, the message is still printed, just without clearing or redrawing.
  if (enabled_) Clear();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  if (enabled_ && !stop_) Draw();
}

void PackProgress::Finish() {
  if (!enabled_) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A second Finish, whether called directly or from the destructor, returns here.
    if (stop_) return;
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> hold(lock_);
  Clear();
}

void PackProgress::Run() {
  // wait_for returns true once stop_ is set. Each 100 ms timeout returns false and draws, while
  // lock_ is held during Draw.
  std::unique_lock<std::mutex> hold(lock_);
  while (!wake_.wait_for(hold, kRedrawEvery, [this] { return stop_; })) Draw();
}

void PackProgress::Draw() {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  size_t columns = TerminalColumns();
  // One column short of the width: a full line would wrap on some terminals.
  std::string line = FormatPackProgress(done.load(std::memory_order_relaxed), total_, seconds, file_,
                                        columns > 1 ? columns - 1 : 1);
  size_t width = Columns(line);
  std::string out = "\r" + line;
  // Trailing spaces, counted in columns, erase what a wider previous line left on screen.
  if (width < drawnColumns_) out.append(drawnColumns_ - width, ' ');
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
  drawnColumns_ = width;
  drawn_ = true;
}

void PackProgress::Clear() {
  if (drawnColumns_ == 0) return;
  // Returns the cursor to the line start so the next output begins at column zero.
  std::string out = "\r" + std::string(drawnColumns_, ' ') + "\r";
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
  drawnColumns_ = 0;
}

}  // namespace zol
