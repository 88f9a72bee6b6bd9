// zolpack create: builds archives and installers.
#pragma once

namespace zol {

int CmdCreate(int argc, char** argv);  // argv[0] is "create"
void PrintCreateHelp();

}  // namespace zol
