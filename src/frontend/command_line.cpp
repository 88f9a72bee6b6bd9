// Command line: the tail from the first " /" on and the silent switch in it.
#include "frontend/command_line.h"

#include "platform/text.h"

namespace zol {

namespace {

bool EndsSwitch(char c) { return c == ' ' || c == 0; }

bool HasSilentSwitch(const char* tail) {
  int quotes = 0;
  for (const char* p = tail; *p != 0; p++) {
    if (*p == '"') {
      quotes++;
      continue;
    }
    if (quotes % 2 != 0) continue;
    bool dash = *p == '-' && (p == tail || p[-1] == ' ');
    if ((dash || *p == '/') && (p[1] == 's' || p[1] == 'S') && EndsSwitch(p[2])) return true;
  }
  return false;
}

}  // namespace

CommandLine ParseCommandLine(const char* raw) {
  CommandLine result;
  result.tail[0] = 0;
  result.silent = false;
  if (raw == nullptr) return result;
  const char* p = raw;
  if (*p == '"') {
    p = StrFind(p + 1, '"');
    if (p == nullptr) return result;  // unterminated program path
  }
  for (; *p != 0; p++) {
    if (p[0] == ' ' && p[1] == '/') break;
  }
  if (*p == 0) return result;
  CopyText(result.tail, sizeof(result.tail), p);
  result.silent = HasSilentSwitch(result.tail);
  return result;
}

void ApplyCommandLine(const char* raw, SfxOptions& options) {
  CommandLine line = ParseCommandLine(raw);
  CopyText(options.commandTail, sizeof(options.commandTail), line.tail);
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
    bool quote = StrFind(argv[i], ' ') != nullptr;
    if (quote) AppendText(raw, capacity, "\"");
    AppendText(raw, capacity, argv[i]);
    if (quote) AppendText(raw, capacity, "\"");
  }
}

}  // namespace zol
