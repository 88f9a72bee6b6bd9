// Sizes of the installer modules every installer starts with: the native
// module beside this program, the static Linux modules built beside it, and
// the Windows modules of the sibling builds (build-win: the 32-bit module we
// ship, build-win64). Printed, not judged: the goal for the 32-bit module
// and the static Linux ones is at most 200 KiB each. Usage: bench_module_size [ignored corpus dir]
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void Show(const char* what, const fs::path& file, std::uintmax_t goal) {
  std::error_code error;
  std::uintmax_t size = fs::file_size(file, error);
  if (error) {
    std::printf("%-28s not built (%s)\n", what, file.string().c_str());
    return;
  }
  std::printf("%-28s %8ju bytes  %6.1f KiB", what, size, double(size) / 1024.0);
  if (goal != 0) std::printf("  (%.2f of the %ju KiB goal)", double(size) / double(goal), goal / 1024);
  std::printf("  %s\n", file.string().c_str());
}

}  // namespace

int main(int, char** argv) {
  std::error_code error;
  fs::path here = fs::canonical(fs::path(argv[0]), error).parent_path();
  if (error) here = fs::path(argv[0]).parent_path();
  fs::path root = here.parent_path();
  std::printf("== module sizes (stripped)\n");
  Show("native module", here / "zolsfx", 0);
  Show("Linux module, x86-64 static", here / "zolsfx-linux-x86_64", 200 * 1024);
  Show("Linux module, arm64 static", here / "zolsfx-linux-arm64", 200 * 1024);
  Show("Windows module, 32-bit", root / "build-win" / "zolsfx.exe", 200 * 1024);
  Show("Windows module, x86-64", root / "build-win64" / "zolsfx.exe", 0);
  return 0;
}
