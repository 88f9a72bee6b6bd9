// Version of the writer side, shown by the tools.
namespace zol {
const char* PackVersion() { return "0.1"; }
}  // namespace zol
