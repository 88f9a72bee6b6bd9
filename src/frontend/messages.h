// Messages and progress callbacks of the front end: it implements the lower
// layers' Reporter (report/reporter.h) over the current Ui (frontend/ui.h):
// lines are counted in installState, the cancel state answers the break
// question, and the prompts keep their remembered answers.
#pragma once
#include "report/report.h"
#include <cstddef>
#include <cstdint>

namespace zol {

// Progress bar from 64-bit counts (low 32 bits used); dispatches one message.
void ShowPercent(uint64_t total, uint64_t done);
void PumpOneMessage();

// Texts shown through the reporter: the string table through LoadText
// (texts.h), translated; a test may put another loader in its place.
using TextLoader = const char* (*)(int id);
void SetTextLoader(TextLoader loader);  // null restores LoadText

// The front end's Reporter; SetUi installs it.
Reporter& FrontEndReporter();

}  // namespace zol
