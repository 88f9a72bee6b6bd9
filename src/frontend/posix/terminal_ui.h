// The native module's view: the start dialog, the licence, the prompts and the
// progress in a terminal, and the same run as plain lines with answers from
// standard input when there is no terminal (a pipe, a script, CI).
//
// On a terminal: a first screen (title, the script's text as plain text
// wrapped to the width, the destination with its default and saved choice),
// the licence page by page or through $PAGER, an "Install to ...? [Y/n]"
// question, "Extracting ..." lines scrolling above one self-rewriting
// progress line, error lines in bold dark red (not with NO_COLOR or
// TERM=dumb). SIGINT, SIGTERM, SIGHUP and SIGQUIT act as the Cancel button: the
// handler only records the signal; PumpOneMessage (called by the progress
// callbacks and PollCancel) and the prompts turn it into Cancel.
//
// Silent level 1 shows no screen, no line and no progress, but error lines
// and the summary of a failed run still go to standard error; level 2 and
// above show the progress and start without the question.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/posix/terminal_charset.h"
#include "frontend/ui.h"

namespace zol {

class TerminalUi : public Ui {
 public:
  struct Options {
    int inputFd = 0;   // answers
    int outputFd = 2;  // everything shown
    // -1: decided from the descriptors and the environment.
    int terminal = -1;  // progress line, paging, no echo for the password
    int colour = -1;    // bold dark red error lines
    int width = 0;      // 0: asked from the terminal (COLUMNS, then 80)
    int height = 0;     // 0: asked from the terminal (LINES, then 24)
    bool handleSignals = true;
  };
  TerminalUi();
  explicit TerminalUi(const Options& options);
  ~TerminalUi() override;
  TerminalUi(const TerminalUi&) = delete;
  TerminalUi& operator=(const TerminalUi&) = delete;

  void LogText(const char* line) override;
  void LogError(const char* line) override;
  void ShowPercent(int percent) override;
  void PumpOneMessage() override;
  void FinishRun() override;
  bool AskPassword(const char* fileName, char* password, size_t capacity) override;
  bool AskNextVolume(char* volumeName, size_t capacity) override;
  ReplaceAnswer AskReplace(const char* existingName, uint64_t newSize,
                           uint32_t newDosTime) override;
  bool AskRename(char* name, size_t capacity) override;
  bool AskRetryWrite(const char* message) override;

  int RunStartDialog(StartDialog& dialog) override;
  void SetCaption(const char* text) override;
  void ShowText(const char* text) override;
  void AddDestinationChoice(const char* path) override;
  void EnableControl(DialogControl control, bool enabled) override;
  void ShowMessage(const char* caption, const char* text, MessageIcon icon) override;
  bool AskYesNo(const char* question, const char* caption) override;
  bool ShowLicense(const char* caption, const char* text) override;
  bool BrowseForFolder(const char* title, char* path, size_t capacity) override;
  UserAction NextUserAction() override;
  bool HideForWait() override;
  void DestinationRejected() override;

  // A signal arrived that has not yet been turned into Cancel.
  static bool SignalPending();
  // Records a break signal as the handler does, or forgets one (tests).
  static void SetSignalForTesting(bool pending);

 private:
  enum class Read { kLine, kEnd, kBreak };

  bool Quiet() const;
  int Width() const;
  int Height() const;
  // Writes UTF-8 in the terminal's charset (the locale's).
  void Write(const std::string& utf8);
  void WriteLine(const std::string& text);
  void WriteError(const std::string& text);
  // Removes the progress line from the screen (it comes back with the next
  // progress call); with `keep` the last state stays as a finished line.
  void ClearProgress(bool keep);
  void DrawProgress(bool force);
  void DrawProgressLine(bool force);  // without the extraction's conditions
  void ShowFirstScreen();
  Read ReadLine(std::string& line);
  // Writes the question and reads an answer (ANSI). kEnd / kBreak as read.
  Read Ask(const std::string& question, char* answer, size_t capacity);
  // Yes/No with a default; Enter or (without a terminal) the end of input
  // take the default; a break or the end of a terminal's input answer No.
  bool AskYesNoDefault(const std::string& question, bool defaultYes);
  bool PageText(const std::string& text);
  bool RunPager(const char* pager, const std::string& text);
  void TakeSignal();
  bool Interrupted();
  void PrintClosingLine();

  Options options_;
  bool terminal_ = false;
  bool inputTerminal_ = false;
  bool colour_ = false;
  bool bar_ = false;
  TerminalCharset charset_ = TerminalCharset::kUtf8;

  std::string caption_;
  std::string text_;  // ANSI, as given to ShowText
  std::vector<std::string> choices_;
  bool destinationEnabled_ = true;
  bool screenShown_ = false;
  bool asked_ = false;
  bool inputEnded_ = false;  // standard input gave no more answers

  // Progress.
  bool progressShown_ = false;
  bool progressStarted_ = false;
  int percent_ = 0;
  uint64_t archiveSize_ = 0;
  uint32_t startTick_ = 0;
  uint32_t lastDrawTick_ = 0;
  std::string lastDrawn_;
  std::string currentName_;  // terminal form
};

}  // namespace zol
