// Command line: the tail from the first " /" on and the silent switch in it.
#include "frontend/command_line.h"

#include "platform/text.h"

namespace zol {

namespace {

// A switch letter counts only when a blank or the end of the text follows it, so "/s" and "/S"
// match but "/sx" does not.
bool EndsSwitch(char c) { return c == ' ' || c == 0; }

bool HasSilentSwitch(const char* tail) {
  // Counts double quotes seen so far; an odd count means the scan is inside quoted text, where no
  // switch is recognised, so a quoted "/s" is ignored.
  int quotes = 0;
  for (const char* p = tail; *p != 0; p++) {
    if (*p == '"') {
      quotes++;
      continue;
    }
    if (quotes % 2 != 0) continue;
    // A dash opens a switch only at the start of the tail or after a blank (so "a-s" is no
    // switch), while a slash opens one anywhere outside quotes.
    bool dash = *p == '-' && (p == tail || p[-1] == ' ');
    if ((dash || *p == '/') && (p[1] == 's' || p[1] == 'S') && EndsSwitch(p[2])) return true;
  }
  return false;
}

// The blank before "/D=" outside quotes, or null.
const char* FindDestination(const char* p) {
  int quotes = 0;
  for (; *p != 0; p++) {
    // The quote is counted before the test, so a blank right after an opening quote is already
    // treated as quoted.
    if (*p == '"') quotes++;
    if (quotes % 2 == 0 && p[0] == ' ' && p[1] == '/' && p[2] == 'D' && p[3] == '=') return p;
  }
  return nullptr;
}

}  // namespace

CommandLine ParseCommandLine(const char* raw) {
  CommandLine result;
  result.tail[0] = 0;
  result.destination[0] = 0;
  result.silent = false;
  if (raw == nullptr) return result;
  const char* p = raw;
  if (*p == '"') {
    p = StrFind(p + 1, '"');
    if (p == nullptr) return result;  // unterminated program path
  }
  // The destination ends the line; the tail is what stands before it.
  const char* destination = FindDestination(*p == '"' ? p + 1 : p);
  // Both lengths are measured from p, which still stands on the closing quote of a quoted program
  // path.
  size_t lineEnd = destination != nullptr ? size_t(destination - p) : StrLength(p);
  if (destination != nullptr) {
    CopyText(result.destination, sizeof(result.destination), destination + 4);
    // Trailing blanks are dropped from the destination, one at a time from its end.
    for (size_t n = StrLength(result.destination); n > 0 && result.destination[n - 1] == ' '; n--)
      result.destination[n - 1] = 0;
  }
  size_t at = 0;
  // Searches for the first " /" before the destination. Without one the tail stays empty and
  // silent stays false, though a destination may already be stored.
  for (; at < lineEnd; at++) {
    if (p[at] == ' ' && p[at + 1] == '/') break;
  }
  if (at >= lineEnd) return result;
  size_t length = lineEnd - at;
  // A longer tail is cut to kPathSize - 1 characters, and the silent check then sees only the cut
  // text.
  if (length >= sizeof(result.tail)) length = sizeof(result.tail) - 1;
  for (size_t i = 0; i < length; i++) result.tail[i] = p[at + i];
  result.tail[length] = 0;
  result.silent = HasSilentSwitch(result.tail);
  return result;
}

void ApplyCommandLine(const char* raw, SfxOptions& options) {
  CommandLine line = ParseCommandLine(raw);
  CopyText(options.commandTail, sizeof(options.commandTail), line.tail);
  CopyText(options.commandDestination, sizeof(options.commandDestination), line.destination);
  // Silent can only be switched on here; without the switch the options' silent level is left as
  // it was.
  if (line.silent) {
    options.silentLevel = 1;
    options.silentFromCommandLine = true;
  }
}

void JoinArguments(int argc, char** argv, char* raw, size_t capacity) {
  if (capacity == 0) return;
  raw[0] = 0;
  for (int i = 0; i < argc; i++) {
    if (i > 0) AppendText(raw, capacity, " ");
    const char* a = argv[i];
    // The destination is never quoted, even with blanks, because the parser reads it bare up to
    // the end of the line.
    bool destination = a[0] == '/' && a[1] == 'D' && a[2] == '=';
    bool quote = !destination && (a[0] == 0 || StrFind(a, ' ') != nullptr || StrFind(a, '\t') != nullptr ||
                                  StrFind(a, '"') != nullptr);
    if (!quote) {
      AppendText(raw, capacity, a);
      continue;
    }
    AppendText(raw, capacity, "\"");
    for (const char* p = a; *p != 0; p++) {
      // Holds the character plus a second quote when it is one, so a"b becomes "a""b" once the
      // surrounding quotes are added.
      char one[3] = {*p, *p == '"' ? '"' : '\0', 0};
      AppendText(raw, capacity, one);
    }
    AppendText(raw, capacity, "\"");
  }
}

}  // namespace zol
