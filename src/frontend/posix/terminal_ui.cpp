// The terminal view of the run.
#include "frontend/posix/terminal_ui.h"

#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "extract/error_reporter.h"
#include "frontend/install_state.h"
#include "frontend/messages.h"
#include "frontend/posix/rich_text_lines.h"
#include "frontend/posix/terminal_charset.h"
#include "frontend/posix/terminal_text.h"
#include "frontend/start_dialog.h"
#include "frontend/texts.h"
#include "platform/folders.h"
#include "platform/memory.h"
#include "platform/secret_input.h"
#include "platform/text.h"

namespace zol {

namespace {

// ---- texts ----------------------------------------------------------------
// Dialog texts are translated with their template's name as context, as the
// windows translate them; sentences only the terminal uses have the context
// "TERMINAL" (a message block may translate them like any dialog text).

constexpr const char* kTerminalContext = "TERMINAL";

std::string Tr(const char* english, const char* context) {
  char out[kPathSize];
  Translate(english, out, sizeof(out), context, kKindDialog);
  return out;
}

std::string Term(const char* english) { return Tr(english, kTerminalContext); }

// A dialog text without its key marker, in terminal form.
std::string Label(const char* english, const char* context) {
  std::string text = Tr(english, context);
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '&' && i + 1 < text.size()) i++;
    out += text[i];
  }
  return TerminalText(out.c_str());
}

// A path or a message line that holds names. Names keep the archive's
// backslashes between folders, as every other listing of the program shows
// them (and as escapes in lines begin with one).
std::string PathText(const char* ansi) { return TerminalText(ansi != nullptr ? ansi : ""); }

// A text with one "%s" replaced by `value` (both ANSI), in terminal form. The
// replacement is made here, not by a formatter: a translated text cannot
// bring in further conversions.
std::string Fill(const std::string& format, const char* value) {
  std::string text = format;
  size_t hole = text.find("%s");
  if (hole != std::string::npos) text.replace(hole, 2, value);
  return TerminalText(text.c_str(), true);
}

enum StringIds {
  kTextBytes = 128,
  kTextModifiedOn = 129,
  kTextErrorsSummary = 127,
  kTextCannotCreateSummary = 131,
  kTextHelpFirst = 150,
  kTextHelpLast = 155,
};

// ---- signals --------------------------------------------------------------

volatile sig_atomic_t pendingSignal = 0;
constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kBreakSignalCount = sizeof(kBreakSignals) / sizeof(kBreakSignals[0]);
struct sigaction previousActions[kBreakSignalCount];
struct sigaction previousAlarm;
bool handlersInstalled = false;

// Only records the break. A second one before the first was taken means the
// program is stuck somewhere: the signal then takes its usual effect.
//
// A break that arrives just before a prompt starts to wait for a line would
// otherwise wait for Enter: the alarm a second later interrupts that wait.
void OnBreakSignal(int signalNumber) {
  if (pendingSignal != 0) {
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
    return;
  }
  pendingSignal = 1;
  alarm(1);
}

// Only there to interrupt a waiting read (no restart).
void OnAlarm(int) {}

void SetHandler(int signalNumber, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a waiting read returns and sees the break
  sigaction(signalNumber, &action, previous);
}

void InstallBreakHandlers() {
  if (handlersInstalled) return;
  for (size_t i = 0; i < kBreakSignalCount; i++) {
    sigaction(kBreakSignals[i], nullptr, &previousActions[i]);
    // A signal ignored by whoever started us (nohup, background jobs) stays
    // ignored.
    if (previousActions[i].sa_handler == SIG_IGN) continue;
    SetHandler(kBreakSignals[i], OnBreakSignal, nullptr);
  }
  SetHandler(SIGALRM, OnAlarm, &previousAlarm);
  handlersInstalled = true;
}

void RemoveBreakHandlers() {
  if (!handlersInstalled) return;
  alarm(0);
  for (size_t i = 0; i < kBreakSignalCount; i++) sigaction(kBreakSignals[i], &previousActions[i], nullptr);
  sigaction(SIGALRM, &previousAlarm, nullptr);
  handlersInstalled = false;
}

// The break is taken: no interruption is needed any more.
void ForgetSignal() {
  pendingSignal = 0;
  if (handlersInstalled) alarm(0);
}

// ---- small helpers ---------------------------------------------------------

bool EnvSet(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && value[0] != 0;
}

int EnvNumber(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? atoi(value) : 0;
}

// "~/" at the start of a typed path means the home folder.
std::string ExpandHome(const std::string& path) {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != 0 && (path == "~" || path.compare(0, 2, "~/") == 0))
    return home + path.substr(1);
  return path;
}

std::string DateText(const TimeStamp& time) {
  char text[32];
  FormatText(text, sizeof(text), "%04d-%02d-%02d %02d:%02d", int(time.year), int(time.month),
             int(time.day), int(time.hour), int(time.minute));
  return text;
}

// "1,234 bytes, modified on 2024-01-02 03:04".
std::string SizeAndDate(uint64_t size, bool withSize, const TimeStamp& time) {
  std::string out;
  if (withSize) out = GroupedNumber(size) + " " + TerminalText(LoadText(kTextBytes));
  if (time.year != 0) {
    if (!out.empty()) out += ", ";
    out += TerminalText(LoadText(kTextModifiedOn)) + " " + DateText(time);
  }
  return out;
}

// The file name inside a progress line made from `format` ("Extracting %s").
bool NameFromLine(const char* line, const char* format, std::string& name) {
  const char* hole = std::strstr(format, "%s");
  if (hole == nullptr) return false;
  size_t prefix = size_t(hole - format);
  size_t suffix = StrLength(hole + 2);
  size_t length = StrLength(line);
  if (length < prefix + suffix) return false;
  if (std::strncmp(line, format, prefix) != 0) return false;
  if (std::strcmp(line + length - suffix, hole + 2) != 0) return false;
  std::string ansi(line + prefix, length - prefix - suffix);
  name = PathText(ansi.c_str());
  return true;
}

// The help text the start dialog shows when the script has none.
std::string BuiltInHelp() {
  std::string help;
  for (int id = kTextHelpFirst; id <= kTextHelpLast; id++) {
    help += " ";
    help += LoadText(id);
  }
  return help;
}

// Lines of a help, script or licence text (HTML or plain; UTF-8 or ANSI):
// HTML with its formatting, plain text as written.
std::vector<std::string> TextLines(const char* text, size_t width, bool styles) {
  if (text == nullptr) return {};
  std::string utf8 = text;
  if (!IsValidUtf8(text)) {
    std::vector<char> converted(StrLength(text) * 3 + 1);
    AnsiToUtf8(text, converted.data(), converted.size());
    utf8 = converted.data();
  }
  std::vector<std::string> lines = RichTextLines(ParseRichText(utf8.c_str()), width, styles);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

// ---- construction ----------------------------------------------------------

TerminalUi::TerminalUi() : TerminalUi(Options()) {}

TerminalUi::TerminalUi(const Options& options) : options_(options) {
  const char* term = getenv("TERM");
  bool dumb = term == nullptr || term[0] == 0 || std::strcmp(term, "dumb") == 0;
  terminal_ = options.terminal >= 0 ? options.terminal != 0 : isatty(options.outputFd) != 0;
  inputTerminal_ = options.terminal >= 0 ? options.terminal != 0 : isatty(options.inputFd) != 0;
  colour_ = options.colour >= 0 ? options.colour != 0 : terminal_ && !dumb && !EnvSet("NO_COLOR");
  bar_ = terminal_ && (options.terminal > 0 || !dumb);
  charset_ = CharsetFromEnvironment();
  if (options.handleSignals) InstallBreakHandlers();
}

TerminalUi::~TerminalUi() {
  ClearProgress(true);
  if (options_.handleSignals) RemoveBreakHandlers();
}

bool TerminalUi::SignalPending() { return pendingSignal != 0; }

void TerminalUi::SetSignalForTesting(bool pending) {
  if (pending)
    pendingSignal = 1;
  else
    ForgetSignal();
}

bool TerminalUi::Quiet() const { return sfxOptions.silentLevel == 1; }

int TerminalUi::Width() const {
  int width = options_.width;
  if (width <= 0 && terminal_) {
    struct winsize size;
    if (ioctl(options_.outputFd, TIOCGWINSZ, &size) == 0) width = size.ws_col;
  }
  if (width <= 0) width = EnvNumber("COLUMNS");
  if (width <= 0) width = 80;
  return width < 20 ? 20 : width;
}

int TerminalUi::Height() const {
  int height = options_.height;
  if (height <= 0 && terminal_) {
    struct winsize size;
    if (ioctl(options_.outputFd, TIOCGWINSZ, &size) == 0) height = size.ws_row;
  }
  if (height <= 0) height = EnvNumber("LINES");
  if (height <= 0) height = 24;
  return height < 5 ? 5 : height;
}

// ---- output ------------------------------------------------------------------

void TerminalUi::Write(const std::string& utf8) {
  // Everything shown is UTF-8 up to here; a terminal of another charset
  // gets its own bytes.
  std::string converted;
  if (charset_ != TerminalCharset::kUtf8) converted = ToTerminalCharset(utf8, charset_);
  const std::string& text = charset_ == TerminalCharset::kUtf8 ? utf8 : converted;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t done = write(options_.outputFd, p, left);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    p += done;
    left -= size_t(done);
  }
}

void TerminalUi::WriteLine(const std::string& text) { Write(text + "\n"); }

void TerminalUi::WriteError(const std::string& text) {
  std::string prefix = TerminalText(UiText(kTextError)) + ": ";
  if (colour_)
    WriteLine("\x1b[1;31m" + prefix + text + "\x1b[0m");
  else
    WriteLine(prefix + text);
}

void TerminalUi::ClearProgress(bool keep) {
  if (!progressShown_) return;
  Write(keep ? "\n" : "\r\x1b[K");
  progressShown_ = false;
}

void TerminalUi::DrawProgress(bool force) {
  if (!bar_ || !installState.extracting || Quiet()) return;
  DrawProgressLine(force);
}

void TerminalUi::DrawProgressLine(bool force) {
  uint32_t now = TickCount();
  if (!progressStarted_) {
    progressStarted_ = true;
    startTick_ = now;
    FoundEntry module;
    archiveSize_ = LookUpName(sfxOptions.modulePath, module) ? module.size : 0;
  }
  ProgressView view;
  view.percent = percent_;
  view.total = archiveSize_;
  view.done = archiveSize_ / 100 * uint64_t(percent_) + archiveSize_ % 100 * uint64_t(percent_) / 100;
  uint32_t elapsed = now - startTick_;
  if (elapsed >= 1000) view.bytesPerSecond = view.done * 1000 / elapsed;
  view.name = currentName_;
  std::string line = ProgressLine(view, size_t(Width()));
  if (progressShown_ && line == lastDrawn_) return;
  // The speed changes all the time: at most ten redraws a second for it.
  if (!force && progressShown_ && uint32_t(now - lastDrawTick_) < 100 &&
      line.compare(0, 4, lastDrawn_, 0, 4) == 0)
    return;
  Write("\r" + line + "\x1b[K");
  progressShown_ = true;
  lastDrawn_ = line;
  lastDrawTick_ = now;
}

void TerminalUi::LogText(const char* line) {
  if (Quiet()) return;
  bool extracting = installState.extracting && bar_;
  if (extracting) {
    std::string name;
    if (NameFromLine(line, UiText(kTextExtracting), name) || NameFromLine(line, UiText(kTextSkipping), name))
      currentName_ = name;
    if (!screenShown_) ShowFirstScreen();
    if (progressShown_) Write("\r\x1b[K");
    progressShown_ = false;
    WriteLine(PathText(line));
    DrawProgress(true);
    return;
  }
  ClearProgress(true);
  WriteLine(PathText(line));
}

void TerminalUi::LogError(const char* line) {
  ClearProgress(false);
  WriteError(PathText(line));
  DrawProgress(true);
}

void TerminalUi::ShowPercent(int percent) {
  if (Quiet() || !bar_ || !installState.extracting) return;
  if (!screenShown_) ShowFirstScreen();
  percent_ = percent;
  DrawProgress(false);
}

void TerminalUi::TakeSignal() {
  ForgetSignal();
  ClearProgress(true);
  if (ActiveDialog() != nullptr) {
    ActiveDialog()->OnCancel();
  } else if (installState.cancelState == kRunning) {
    installState.cancelState = kBreakRequested;
  }
}

// A break signal that arrives at a prompt of the extraction stops the run
// as a break noticed while data moves does: the fatal path with 255 (partial
// output deleted, temporary folder removed). Outside the extraction the
// prompt is simply cancelled. True when the prompt is to answer Cancel.
bool TerminalUi::Interrupted() {
  if (pendingSignal == 0) return false;
  if (installState.extracting) {
    TakeSignal();
    RaiseExitCode(kExitUserBreak);
    ExitProgram(kExitUserBreak);
  }
  return true;
}

// A setup program shares the terminal while it is waited for: the progress
// line makes way for its output.
bool TerminalUi::HideForWait() {
  ClearProgress(true);
  return false;
}

void TerminalUi::PumpOneMessage() {
  if (pendingSignal != 0) TakeSignal();
}

void TerminalUi::FinishRun() {
  ClearProgress(true);
  if (ActiveDialog() != nullptr) FinishRunSteps();
  if (!Quiet() && errorReporter.exitCode == kExitUserBreak) WriteLine(Term("Installation cancelled."));
}

// ---- input -------------------------------------------------------------------

TerminalUi::Read TerminalUi::ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    if (pendingSignal != 0) return Read::kBreak;
    char c;
    ssize_t got = read(options_.inputFd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      inputEnded_ = true;
      return line.empty() ? Read::kEnd : Read::kLine;
    }
    if (c == '\n') break;
    if (line.size() < 4 * kPathSize) line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Read::kLine;
}

TerminalUi::Read TerminalUi::Ask(const std::string& question, char* answer, size_t capacity) {
  ClearProgress(false);
  Write(question);
  std::string line;
  Read result = ReadLine(line);
  // Typed answers end their own line; otherwise the next output would follow
  // the question on the same line.
  if (!inputTerminal_ || result != Read::kLine) Write("\n");
  InputToAnsi(line, answer, capacity);
  return result;
}

bool TerminalUi::AskYesNoDefault(const std::string& question, bool defaultYes) {
  char yes = MnemonicOf(Tr("&Yes", "REPLACEFILEDLG").c_str());
  char no = MnemonicOf(Tr("&No", "REPLACEFILEDLG").c_str());
  for (;;) {
    char answer[64];
    Read read = Ask(question, answer, sizeof(answer));
    if (read == Read::kBreak) return false;
    if (read == Read::kEnd) return inputTerminal_ ? false : defaultYes;
    char key = UpperAnsiChar(answer[0]);
    if (key == 0) return defaultYes;
    if (key == 'Y' || (yes != 0 && key == yes)) return true;
    if (key == 'N' || (no != 0 && key == no)) return false;
  }
}

// ---- the start dialog ----------------------------------------------------------

int TerminalUi::RunStartDialog(StartDialog& dialog) {
  screenShown_ = false;
  asked_ = false;
  progressStarted_ = false;
  // Translations from the message block in front of the archive.
  if (localizer.text == nullptr && sfxOptions.modulePath[0] != 0) LoadMessageBlock(sfxOptions.modulePath);
  int result = Ui::RunStartDialog(dialog);
  // The last position the extraction reports is the start of the archive's
  // end block: a run that ended well shows its bar full.
  if (progressShown_ && installState.cancelState == kRunning && installState.loggedErrors == 0) {
    percent_ = 100;
    DrawProgressLine(true);
  }
  ClearProgress(true);
  PrintClosingLine();
  return result;
}

void TerminalUi::PrintClosingLine() {
  if (Quiet() || installState.loggedErrors > 0) return;
  if (installState.cancelState != kRunning)
    WriteLine(Term("Installation cancelled."));
  else
    WriteLine(Term("Installation complete."));
}

void TerminalUi::SetCaption(const char* text) { caption_ = text != nullptr ? text : ""; }

void TerminalUi::ShowText(const char* text) { text_ = text != nullptr ? text : ""; }

void TerminalUi::AddDestinationChoice(const char* path) {
  if (path != nullptr && path[0] != 0) choices_.push_back(path);
}

void TerminalUi::EnableControl(DialogControl control, bool enabled) {
  if (control == DialogControl::kDestination) destinationEnabled_ = enabled;
}

void TerminalUi::ShowFirstScreen() {
  if (screenShown_) return;
  screenShown_ = true;
  if (Quiet()) return;
  size_t width = size_t(Width()) - 1;
  std::string title = TerminalText(caption_.empty() ? Tr("Varnel self-extracting archive", "STARTDLG").c_str()
                                                    : caption_.c_str());
  std::string rule(TextColumns(title) < width ? TextColumns(title) : width, '=');
  Write("\n");
  WriteLine(colour_ ? "\x1b[1m" + title + "\x1b[0m" : title);
  WriteLine(rule);
  if (!text_.empty()) {
    // The built-in help speaks of buttons; the terminal says what to type.
    std::string shown = text_ == BuiltInHelp()
                            ? Term("Press Enter to keep the destination folder shown below or type "
                                   "another one; a missing folder is created. Nothing is written "
                                   "before you confirm the installation.")
                            : text_;
    Write("\n");
    for (const std::string& line : TextLines(shown.c_str(), width, colour_)) WriteLine(line);
  }
  Write("\n");
}

UserAction TerminalUi::NextUserAction() {
  // After a run with errors the summary was shown: the Close button.
  if (installState.finished) return UserAction::kInstall;
  if (pendingSignal != 0 || installState.cancelState != kRunning) {
    ForgetSignal();
    return UserAction::kCancel;
  }
  ShowFirstScreen();
  std::string label = Label("&Destination folder", "STARTDLG");
  if (destinationEnabled_ && !sfxOptions.tempMode && !asked_) {
    // The box's list: the script's folder and a saved one, where they differ
    // from what the box holds now.
    char current[kPathSize];
    GetDestination(current, sizeof(current));
    std::vector<std::string> offered;
    for (const std::string& choice : choices_) {
      bool seen = StrEqual(choice.c_str(), current) == 0;
      for (const std::string& o : offered) seen = seen || o == choice;
      if (!seen) offered.push_back(choice);
    }
    if (!offered.empty()) {
      WriteLine(Term("Also offered (type its number to take it):"));
      for (size_t i = 0; i < offered.size(); i++)
        WriteLine("  " + std::to_string(i + 1) + ") " + PathText(offered[i].c_str()));
    }
    char answer[kPathSize];
    Read read = Ask(label + " [" + PathText(current) + "]: ", answer, sizeof(answer));
    if (read == Read::kBreak || (read == Read::kEnd && inputTerminal_)) {
      ForgetSignal();
      return UserAction::kCancel;
    }
    if (answer[0] != 0) {
      char* end = nullptr;
      unsigned long number = strtoul(answer, &end, 10);
      if (end != answer && *end == 0 && number >= 1 && number <= offered.size())
        SetDestination(offered[number - 1].c_str());
      else
        SetDestination(ExpandHome(answer).c_str());
    }
  }
  asked_ = true;
  // The question names the folder in full, as Install will create it (an
  // empty answer stays empty: Install reports it).
  char typed[kPathSize];
  GetDestination(typed, sizeof(typed));
  char destination[kPathSize];
  if (typed[0] != 0)
    FullPathName(typed, destination, sizeof(destination));
  else
    destination[0] = 0;
  std::string question = Fill(Term("Install to %s?"), destination) + " [Y/n] ";
  if (!AskYesNoDefault(question, true)) {
    // "n" asks for another folder; a break or the end of the input cancels.
    if (pendingSignal == 0 && !inputEnded_ && destinationEnabled_ && !sfxOptions.tempMode) {
      asked_ = false;
      return NextUserAction();
    }
    ForgetSignal();
    return UserAction::kCancel;
  }
  return UserAction::kInstall;
}

void TerminalUi::DestinationRejected() {
  // Asked again, unless the answers have run out (the same folder would be
  // taken again and again).
  if (inputEnded_ && !inputTerminal_) {
    RaiseExitCode(kExitWarning);
    installState.cancelState = kBreakRequested;
  }
  asked_ = false;
}

void TerminalUi::ShowMessage(const char* caption, const char* text, MessageIcon icon) {
  ClearProgress(true);
  // The summaries that speak of a window and of Windows, as a terminal says them.
  std::string shown = text != nullptr ? text : "";
  if (shown == UiText(kTextErrorsSummary))
    shown = Term("Errors encountered while performing the operation\nSee the messages above for details");
  else if (shown == UiText(kTextCannotCreateSummary))
    shown = Term("Some files could not be created.\nPlease close the programs that use them, then restart "
                 "this installation");
  std::string body = TerminalText(shown.c_str(), true);
  std::vector<std::string> lines = WrapLines(body, size_t(Width()) - 1);
  size_t first = 0;
  if (icon == MessageIcon::kExclamation) {
    // "Error: " and the first line of the text together, never alone.
    std::string head = TerminalText(caption) + ":";
    if (colour_) head = "\x1b[1;31m" + head + "\x1b[0m";
    if (!lines.empty()) head += " " + lines[first++];
    WriteLine(head);
  } else if (caption != nullptr && caption[0] != 0) {
    std::string head = TerminalText(caption);
    WriteLine(colour_ ? "\x1b[1m" + head + "\x1b[0m" : head);
  }
  for (size_t i = first; i < lines.size(); i++) WriteLine(lines[i]);
}

bool TerminalUi::AskYesNo(const char* question, const char* caption) {
  if (installState.cancelState != kRunning) return false;
  ShowFirstScreen();
  if (caption != nullptr && caption[0] != 0) {
    std::string head = TerminalText(caption);
    WriteLine(colour_ ? "\x1b[1m" + head + "\x1b[0m" : head);
  }
  std::vector<std::string> lines = WrapLines(TerminalText(question, true), size_t(Width()) - 1);
  std::string last = lines.empty() ? std::string() : lines.back();
  for (size_t i = 0; i + 1 < lines.size(); i++) WriteLine(lines[i]);
  return AskYesNoDefault(last + " [Y/n] ", true);
}

bool TerminalUi::ShowLicense(const char* caption, const char* text) {
  if (installState.cancelState != kRunning) return false;
  ShowFirstScreen();
  std::string title = caption != nullptr ? TerminalText(caption) : Label("License", "LICENSEDLG");
  WriteLine(colour_ ? "\x1b[1m" + title + "\x1b[0m" : title);
  WriteLine(std::string(TextColumns(title), '-'));
  const char* pager = getenv("PAGER");
  bool shown;
  if (terminal_ && inputTerminal_ && pager != nullptr && pager[0] != 0) {
    std::string all;
    for (const std::string& line : TextLines(text, size_t(Width()) - 1, colour_)) all += line + "\n";
    shown = RunPager(pager, all);
  } else {
    std::string all;
    for (const std::string& line : TextLines(text, size_t(Width()) - 1, colour_)) all += line + "\n";
    shown = PageText(all);
  }
  if (!shown) return false;
  Write("\n");
  std::string accept = Label("Accept", "LICENSEDLG");
  std::string decline = Label("Decline", "LICENSEDLG");
  return AskYesNoDefault(Term("Do you accept the license?") + " (" + accept + " = y, " + decline + " = n) [y/N] ",
                         false);
}

// Page by page on a terminal; everything at once elsewhere. False on a break.
bool TerminalUi::PageText(const std::string& text) {
  if (!terminal_ || !inputTerminal_) {
    Write(text);
    return true;
  }
  size_t page = size_t(Height()) - 2;
  size_t shown = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    Write(text.substr(start, end - start));
    start = end;
    if (++shown < page || start >= text.size()) continue;
    shown = 0;
    char answer[16];
    Read read = Ask(Term("-- More -- (Enter: next page, q: to the question)") + " ", answer, sizeof(answer));
    if (read == Read::kBreak) return false;
    if (read == Read::kEnd || UpperAnsiChar(answer[0]) == 'Q') break;
  }
  return pendingSignal == 0;
}

// The text through the user's pager, fed on its standard input. A break
// typed in the pager belongs to the pager.
bool TerminalUi::RunPager(const char* pager, const std::string& text) {
  int channel[2];
  if (pipe(channel) != 0) return PageText(text);
  pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return PageText(text);
  }
  if (child == 0) {
    dup2(channel[0], 0);
    dup2(options_.outputFd, 1);
    close(channel[0]);
    close(channel[1]);
    for (int signalNumber : kBreakSignals) signal(signalNumber, SIG_DFL);
    signal(SIGALRM, SIG_DFL);
    execl("/bin/sh", "sh", "-c", pager, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(channel[0]);
  struct sigaction ignore, oldInterrupt, oldPipe;
  std::memset(&ignore, 0, sizeof(ignore));
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInterrupt);
  sigaction(SIGPIPE, &ignore, &oldPipe);
  std::string shown = ToTerminalCharset(text, charset_);
  const char* p = shown.data();
  size_t left = shown.size();
  while (left > 0) {
    ssize_t done = write(channel[1], p, left);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;  // the pager ended early
    p += done;
    left -= size_t(done);
  }
  close(channel[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGINT, &oldInterrupt, nullptr);
  return pendingSignal == 0;
}

bool TerminalUi::BrowseForFolder(const char* title, char* path, size_t capacity) {
  char answer[kPathSize];
  Read read = Ask(TerminalText(title) + " [" + TerminalText(path) + "]: ", answer, sizeof(answer));
  if (read != Read::kLine || answer[0] == 0) return false;
  CopyText(path, capacity, ExpandHome(answer).c_str());
  return true;
}

// ---- prompts -------------------------------------------------------------------

bool TerminalUi::AskPassword(const char* fileName, char* password, size_t capacity) {
  if (capacity > 0) password[0] = 0;
  if (installState.cancelState != kRunning || Interrupted()) return false;
  ClearProgress(false);
  WriteLine(Label("&Enter password for the encrypted file:", "GETPASSWORD1") + " " + PathText(fileName));
  std::string prompt = Label("Enter password", "GETPASSWORD1") + ": ";
  bool ok;
  if (inputTerminal_ && options_.inputFd == 0 && options_.outputFd == 2) {
    // Echo off while typing, the terminal restored also on a signal.
    std::vector<char> entry(capacity > 0 ? capacity : 1);
    ok = ReadSecretLine(prompt.c_str(), entry.data(), entry.size());
    if (ok) InputToAnsi(entry.data(), password, capacity);
    for (volatile char& c : entry) c = 0;
  } else {
    ok = Ask(prompt, password, capacity) == Read::kLine;
  }
  if (Interrupted()) ok = false;
  if (!ok && capacity > 0) {
    for (size_t i = 0; i < capacity; i++) reinterpret_cast<volatile char*>(password)[i] = 0;
  }
  return ok;
}

bool TerminalUi::AskNextVolume(char* volumeName, size_t capacity) {
  if (installState.cancelState != kRunning || Interrupted()) return false;
  ClearProgress(false);
  std::string title = Label("Next volume is required", "ASKNEXTVOL");
  WriteLine(colour_ ? "\x1b[1m" + title + "\x1b[0m" : title);
  WriteLine(Label("You need to have the following volume to continue extraction:", "ASKNEXTVOL"));
  WriteLine("  " + PathText(volumeName));
  char answer[kPathSize];
  Read read = Ask(Term("Path of the volume (empty: cancel):") + " ", answer, sizeof(answer));
  if (Interrupted() || read != Read::kLine || answer[0] == 0) return false;
  CopyText(volumeName, capacity, ExpandHome(answer).c_str());
  return true;
}

ReplaceAnswer TerminalUi::AskReplace(const char* existingName, uint64_t newSize, uint32_t newDosTime) {
  if (installState.cancelState != kRunning || Interrupted()) return ReplaceAnswer::kCancel;
  ClearProgress(false);
  const char* dialog = "REPLACEFILEDLG";
  WriteLine(Label("The following file already exists", dialog) + ":");
  WriteLine("  " + PathText(existingName));
  FoundEntry existing;
  bool found = LookUpName(existingName, existing);
  if (found) WriteLine("  " + SizeAndDate(existing.size, !existing.isDirectory, existing.modificationTime));
  WriteLine(Label("Would you like to replace the existing file", dialog));
  WriteLine(Label("with this one ?", dialog));
  TimeStamp newTime;
  TimeFromDosTime(newDosTime, newTime);
  WriteLine("  " + SizeAndDate(newSize, !(found && existing.isDirectory) || newSize != 0, newTime));

  struct Choice {
    const char* english;
    ReplaceAnswer answer;
  };
  static const Choice kChoices[] = {
      {"&Yes", ReplaceAnswer::kYes},     {"Yes to &All", ReplaceAnswer::kAll},
      {"&Rename", ReplaceAnswer::kRename}, {"&No", ReplaceAnswer::kNo},
      {"No to A&ll", ReplaceAnswer::kNever}, {"&Cancel", ReplaceAnswer::kCancel},
  };
  std::string keys;
  char letters[6];
  for (size_t i = 0; i < 6; i++) {
    std::string text = Tr(kChoices[i].english, dialog);
    letters[i] = MnemonicOf(text.c_str());
    keys += (i > 0 ? "  " : "") + TerminalText(KeyLabel(text.c_str()).c_str());
  }
  for (;;) {
    char answer[16];
    Read read = Ask(keys + ": ", answer, sizeof(answer));
    if (Interrupted() || read != Read::kLine) return ReplaceAnswer::kCancel;
    char key = UpperAnsiChar(answer[0]);
    if (key == 0) continue;
    for (size_t i = 0; i < 6; i++)
      if (key == letters[i]) return kChoices[i].answer;
    // "V" (never) as plain consoles have always taken it, when free.
    if (key == 'V' && std::memchr(letters, 'V', sizeof(letters)) == nullptr) return ReplaceAnswer::kNever;
  }
}

bool TerminalUi::AskRename(char* name, size_t capacity) {
  if (installState.cancelState != kRunning || Interrupted()) return false;
  WriteLine(Label("Rename file", "RENAMEDLG") + " " + PathText(name));
  char answer[kPathSize];
  Read read = Ask(Label("to", "RENAMEDLG") + ": ", answer, sizeof(answer));
  if (Interrupted() || read != Read::kLine || answer[0] == 0) return false;
  CopyText(name, capacity, answer);
  return true;
}

bool TerminalUi::AskRetryWrite(const char* message) {
  ClearProgress(false);
  WriteError(TerminalText(message, true));
  for (;;) {
    char answer[16];
    Read read = Ask(Term("[R]etry or [C]ancel:") + " ", answer, sizeof(answer));
    if (Interrupted() || read != Read::kLine) return false;
    char key = UpperAnsiChar(answer[0]);
    if (key == 'R') return true;
    if (key == 'C') return false;
  }
}

}  // namespace zol
