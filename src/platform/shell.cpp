// The portable part of the shell services: the test override of the
// program-files folder, argument splitting and the desktop-entry text.
#include "platform/shell.h"

#include "platform/shell_backend.h"
#include "platform/text.h"

namespace zol {

namespace {
// Kept apart from the text so that an override of "" stays active and reads as unavailable, while
// null turns the override off.
bool programFilesOverridden = false;
char programFilesOverride[kPathSize];
}  // namespace

// The override wins over the system query, and an empty path reports false even when the query
// itself succeeded.
bool ProgramFilesFolder(char* path, size_t capacity) {
  if (capacity == 0) return false;
  if (programFilesOverridden) {
    CopyText(path, capacity, programFilesOverride);
    return path[0] != 0;
  }
  if (!SystemProgramFilesFolder(path, capacity)) {
    path[0] = 0;
    return false;
  }
  return path[0] != 0;
}

void SetProgramFilesFolderForTesting(const char* folder) {
  programFilesOverridden = folder != nullptr;
  CopyText(programFilesOverride, sizeof(programFilesOverride), folder != nullptr ? folder : "");
}

// put always leaves one byte free, which finish uses for the terminator. After the first overflow
// nothing more is stored, and count holds only the arguments finished before it. Example: a "b c"
// "" gives three arguments: "a", "b c" and an empty one, since a quote alone starts an argument.
size_t SplitProgramArguments(const char* parameters, char* buffer, size_t capacity,
                             const char** argv, size_t maxArgs, bool* complete) {
  size_t count = 0, length = 0;
  bool fits = capacity > 0;
  bool inQuotes = false, inArgument = false;
  size_t start = 0;
  auto put = [&](char c) {
    if (fits && length + 1 < capacity) {
      buffer[length++] = c;
    } else {
      fits = false;
    }
  };
  auto finish = [&]() {
    if (!fits) return;
    // A finished argument can leave length equal to capacity, and an empty argument then has no
    // room for its terminator.
    if (count >= maxArgs || length >= capacity) {
      fits = false;
      return;
    }
    buffer[length++] = 0;  // room was kept by put's "+ 1"
    argv[count++] = buffer + start;
    start = length;
  };
  for (const char* p = parameters != nullptr ? parameters : ""; *p != 0; p++) {
    char c = *p;
    if (!inQuotes && (c == ' ' || c == '\t')) {
      if (inArgument) finish();
      inArgument = false;
      continue;
    }
    inArgument = true;
    if (c == '"') {
      // "" inside quotes is a literal quote. Outside quotes it opens a quoted part, and the second
      // quote closes it at once.
      if (inQuotes && p[1] == '"') {
        put('"');
        p++;
      } else {
        inQuotes = !inQuotes;
      }
      continue;
    }
    put(c);
  }
  if (inArgument) finish();
  // Terminates the partial last argument so the buffer still ends in a string.
  if (!fits && capacity > 0 && length < capacity) buffer[length] = 0;
  if (complete != nullptr) *complete = fits;
  return count;
}

namespace {

// Appends to a bounded buffer; remembers whether everything fitted.
struct TextOut {
  char* text;
  size_t capacity;
  size_t length;
  bool fits;
  // Keeps the text terminated after each character. Once full, every later character is dropped
  // too, because length stops growing.
  void Put(char c) {
    if (length + 1 < capacity) {
      text[length++] = c;
      text[length] = 0;
    } else {
      fits = false;
    }
  }
  void Put(const char* s) {
    while (*s != 0) Put(*s++);
  }
};

// The general escapes of a string value.
void PutEscaped(TextOut& out, const char* value) {
  for (const char* p = value; *p != 0; p++) {
    switch (*p) {
      case '\\': out.Put("\\\\"); break;
      case '\n': out.Put("\\n"); break;
      case '\r': out.Put("\\r"); break;
      case '\t': out.Put("\\t"); break;
      // Only the first character is marked. Inner blanks stay as they are.
      case ' ':
        // A leading blank would be trimmed by readers.
        if (p == value) {
          out.Put("\\s");
        } else {
          out.Put(' ');
        }
        break;
      default: out.Put(*p);
    }
  }
}

// One argument of Exec: quoted, with '"', '`', '$' and '\' escaped inside
// the quotes and '%' doubled; then the general escapes on top.
void PutExecArgument(TextOut& out, const char* argument) {
  // Room for each byte doubled, the two quotes and the terminator, for an argument of up to
  // kLineSize bytes.
  char quoted[2 * kLineSize + 3];
  TextOut q{quoted, sizeof(quoted), 0, true};
  quoted[0] = 0;
  q.Put('"');
  for (const char* p = argument; *p != 0; p++) {
    if (*p == '"' || *p == '`' || *p == '$' || *p == '\\') q.Put('\\');
    if (*p == '%') q.Put('%');
    q.Put(*p);
  }
  q.Put('"');
  if (!q.fits) out.fits = false;
  // The quoted form is escaped again. For example, a$b becomes "a\$b", which is written as
  // "a\\$b".
  PutEscaped(out, quoted);
}

void PutLine(TextOut& out, const char* key, const char* value) {
  // A null or empty value leaves out the whole key line.
  if (value == nullptr || value[0] == 0) return;
  out.Put(key);
  out.Put('=');
  PutEscaped(out, value);
  out.Put('\n');
}

}  // namespace

bool DesktopEntryText(const char* name, const char* target, const char* arguments,
                      const char* workingFolder, const char* description,
                      const char* iconFile, bool throughOpener, char* text,
                      size_t capacity) {
  if (capacity == 0) return false;
  static char ansi[4 * kLineSize];
  TextOut out{ansi, sizeof(ansi), 0, true};
  ansi[0] = 0;
  out.Put("[Desktop Entry]\nType=Application\n");
  PutLine(out, "Name", name);
  out.Put("Exec=");
  if (throughOpener) {
    out.Put("xdg-open ");
    PutExecArgument(out, target);
  } else {
    PutExecArgument(out, target);
    static char buffer[kLineSize];
    const char* argv[256];
    bool complete = true;
    // Each split argument is quoted on its own. An incomplete split marks the whole entry as not
    // fitting.
    size_t n = SplitProgramArguments(arguments, buffer, sizeof(buffer), argv, 256, &complete);
    if (!complete) out.fits = false;
    for (size_t i = 0; i < n; i++) {
      out.Put(' ');
      PutExecArgument(out, argv[i]);
    }
  }
  out.Put('\n');
  PutLine(out, "Path", workingFolder);
  PutLine(out, "Comment", description);
  PutLine(out, "Icon", iconFile);
  static WideChar wide[4 * kLineSize];
  // The entry is built in ANSI, then converted through wide text to UTF-8. The result is true only
  // when the building, the conversion and the UTF-8 output all fitted.
  bool converted = NarrowToWide(ansi, wide, sizeof(wide) / sizeof(wide[0]));
  bool written = WideToUtf8(wide, text, capacity);
  return out.fits && converted && written;
}

}  // namespace zol
