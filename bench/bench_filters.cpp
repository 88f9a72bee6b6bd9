// Filter benchmark: packed size of executables, pictures and sounds with and
// without the standard filters, and the decoding throughput of filtered data
// against the same data coded without filters.
//
//   bench_filters [CORPUS]   CORPUS from bench/corpus.sh (exe/, media/);
//                            without it, binaries of /usr/bin are used.
//
// Sizes are those of the LZ encoder (level 3) with EncoderOptions::filters
// off and on; decoding runs the Unpacker over both streams (best of 3).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/lz_test_util.h"
#include "bench_files.h"
#include "pack/file_encoder.h"
#include "pack/filter_encoder.h"
#include "unpack/unpacker.h"

namespace {

using namespace zol;
using Bytes = std::vector<uint8_t>;

// Keeps regular files of at least 4096 bytes that sit directly in `dir`, in name order. The limit
// is checked before a file is added, so the last file can carry the total past maxTotal: with 20
// MiB taken and a 24 MiB limit, a 10 MiB file is still added, giving 30 MiB.
std::vector<std::string> ListFiles(const std::string& dir, size_t maxTotal) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> out;
  size_t total = 0;
  for (auto& n : names) {
    struct stat st;
    if (stat(n.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4096) continue;
    if (total >= maxTotal) break;
    total += size_t(st.st_size);
    out.push_back(n);
  }
  return out;
}

// Sums over one category: raw bytes, packed sizes without and with filters, planned filter blocks,
// and the decode seconds of both streams.
struct Totals {
  size_t raw = 0, plain = 0, filtered = 0, blocks = 0;
  double plainSeconds = 0, filteredSeconds = 0;
};

// Returns the best wall time of three decodes. `ok` is only ever cleared, so one mismatch in any
// run of any file marks the whole category as failed.
double DecodeSeconds(const Bytes& packed, size_t size, const Bytes& expect, bool& ok) {
  testing_lz::Decoder d;
  double best = 1e9;
  for (int rep = 0; rep < 3; rep++) {
    auto t0 = std::chrono::steady_clock::now();
    Bytes out = d.Run(packed, size);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, s);
    if (out != expect) ok = false;
  }
  return best;
}

void Measure(const char* title, const std::vector<std::string>& files) {
  Totals t;
  bool ok = true;
  for (const std::string& path : files) {
    Bytes data = ReadWholeFile(path);
    FilterPlan plan;
    // The plan is used here only to count blocks; each encoder is given just the data and the
    // options flag.
    PlanFilters(data.data(), data.size(), plan);
    t.raw += data.size();
    t.blocks += plan.blocks.size();
    Bytes packedPlain, packedFiltered;
    EncoderOptions options;
    options.filters = false;
    MakeFileEncoder(options)->EncodeFile(data.data(), data.size(), false, packedPlain);
    options.filters = true;
    MakeFileEncoder(options)->EncodeFile(data.data(), data.size(), false, packedFiltered);
    t.plain += packedPlain.size();
    t.filtered += packedFiltered.size();
    t.plainSeconds += DecodeSeconds(packedPlain, data.size(), data, ok);
    t.filteredSeconds += DecodeSeconds(packedFiltered, data.size(), data, ok);
  }
  // With no files read, the rates and percentage below would divide by zero.
  if (t.raw == 0) {
    std::printf("%-10s no files\n", title);
    return;
  }
  double mb = double(t.raw) / 1e6;
  // For example, 9.8 MB filtered against 10 MB plain prints -2.00%. A final ratio above 1 means
  // the filtered stream decoded faster.
  std::printf("%-10s %3zu files %8.1f MB  packed: %10zu plain  %10zu filtered (%+.2f%%, %zu blocks)  "
              "decode: %7.1f MB/s plain  %7.1f MB/s filtered (%.2fx)%s\n",
              title, files.size(), mb, t.plain, t.filtered,
              100.0 * (double(t.filtered) - double(t.plain)) / double(t.plain), t.blocks, mb / t.plainSeconds,
              mb / t.filteredSeconds, t.plainSeconds / t.filteredSeconds, ok ? "" : "  ROUND TRIP FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  const size_t kMax = 24u << 20;
  if (argc > 1) {
    std::string corpus = argv[1];
    std::vector<std::string> media = ListFiles(corpus + "/media", kMax);
    std::vector<std::string> pictures, sounds;
    // Names ending in ".wav" go to sounds; every other file in media/ counts as a picture.
    for (auto& m : media) (m.size() > 4 && m.compare(m.size() - 4, 4, ".wav") == 0 ? sounds : pictures).push_back(m);
    Measure("exe", ListFiles(corpus + "/exe", kMax));
    Measure("pictures", pictures);
    Measure("sounds", sounds);
    // Text is capped at 4 MiB instead of 24.
    Measure("text", ListFiles(corpus + "/text/c++/12", 4u << 20));
  } else {
    Measure("/usr/bin", ListFiles("/usr/bin", kMax));
  }
  return 0;
}
