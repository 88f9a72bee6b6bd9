// zolpack's script check: warnings printed as FILE:LINE: TEXT, for create
// --script and for check-script.
#pragma once
#include <string>
#include <vector>

namespace zol {

// Checks `script` (read from `path`) against the archive's entry names
// (null: sources are not checked) and prints each warning to stderr.
// Returns the number of warnings.
size_t ReportScriptWarnings(const std::string& path, const std::string& script,
                            const std::vector<std::string>* entries, bool slashStartsArguments);

// zolpack check-script [--strict] [-C DIR] FILE [INPUT...]; argv[0] is
// "check-script".
int CmdCheckScript(int argc, char** argv);

}  // namespace zol
