// zolpack subcommands that read archives: list, test, extract.
#pragma once

namespace zol {

int CmdList(int argc, char** argv);     // zolpack list ARCHIVE [password options]
int CmdTest(int argc, char** argv);     // zolpack test ARCHIVE [password options]
int CmdExtract(int argc, char** argv);  // zolpack extract ARCHIVE [-C DIR] [password options]

}  // namespace zol
