// Filter benchmark: packed size of executables, pictures and sounds with and
// without the standard filters, and the decoding throughput of filtered data
// against the same data coded without filters.
//
//   bench_filters [CORPUS]   CORPUS from bench/corpus.sh (exe/, media/);
//                            without it, binaries of /usr/bin are used.
//
// With the LZ encoder in the tree the sizes are those of real packed
// streams; otherwise a literal-only stream stands in for the decoding
// throughput, and zlib's deflate (level 6) serves as the size yardstick.
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/lz_test_util.h"
#include "pack/filter_encoder.h"
#include "unpack/unpacker.h"
#if __has_include("pack/lz_encoder.h")
#include "pack/file_encoder.h"
#define ZOL_HAVE_LZ_ENCODER 1
#endif

namespace {

using namespace zol;
using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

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

size_t Deflated(const Bytes& d) {
  uLongf n = compressBound(uLong(d.size()));
  Bytes out(n);
  compress2(out.data(), &n, d.data(), uLong(d.size()), 6);
  return n;
}

// A stream of literals with fixed 9-bit codes and the plan's records.
Bytes LiteralStream(const FilterPlan& plan, bool withFilters) {
  testing_lz::BlockWriter b;
  b.FixedHeader();
  FilterRecordWriter writer;
  size_t next = 0;
  for (size_t i = 0; i < plan.data.size(); i++) {
    if (withFilters && next < plan.blocks.size() && plan.blocks[next].start == i) {
      b.Main(kSymbolFilter);
      for (uint8_t byte : writer.MakeRecord(plan.blocks[next++], 0)) b.Bits(byte, 8);
    }
    b.Main(plan.data[i]);
  }
  b.EndOfFile(false);
  return b.Finish();
}

struct Totals {
  size_t raw = 0, plain = 0, filtered = 0, blocks = 0;
  double plainSeconds = 0, filteredSeconds = 0;
};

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
    Bytes data = ReadFile(path);
    FilterPlan plan;
    PlanFilters(data.data(), data.size(), plan);
    t.raw += data.size();
    t.blocks += plan.blocks.size();
#ifdef ZOL_HAVE_LZ_ENCODER
    Bytes packedPlain, packedFiltered;
    EncoderOptions options;
    options.filters = false;
    MakeFileEncoder(options)->EncodeFile(data.data(), data.size(), false, packedPlain);
    options.filters = true;
    MakeFileEncoder(options)->EncodeFile(data.data(), data.size(), false, packedFiltered);
    t.plain += packedPlain.size();
    t.filtered += packedFiltered.size();
#else
    FilterPlan none;
    none.data = data;
    Bytes packedPlain = LiteralStream(none, false), packedFiltered = LiteralStream(plan, true);
    t.plain += Deflated(data);
    t.filtered += Deflated(plan.data);
#endif
    t.plainSeconds += DecodeSeconds(packedPlain, data.size(), data, ok);
    t.filteredSeconds += DecodeSeconds(packedFiltered, data.size(), data, ok);
  }
  if (t.raw == 0) {
    std::printf("%-10s no files\n", title);
    return;
  }
  double mb = double(t.raw) / 1e6;
  std::printf("%-10s %3zu files %8.1f MB  packed: %10zu plain  %10zu filtered (%+.2f%%, %zu blocks)  "
              "decode: %7.1f MB/s plain  %7.1f MB/s filtered (%.2fx)%s\n",
              title, files.size(), mb, t.plain, t.filtered,
              100.0 * (double(t.filtered) - double(t.plain)) / double(t.plain), t.blocks, mb / t.plainSeconds,
              mb / t.filteredSeconds, t.plainSeconds / t.filteredSeconds, ok ? "" : "  ROUND TRIP FAILED");
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ZOL_HAVE_LZ_ENCODER
  std::printf("sizes: LZ encoder; decoding: LZ streams\n");
#else
  std::printf("sizes: deflate level 6 of the data and of the filtered data; decoding: literal-only streams\n");
#endif
  const size_t kMax = 24u << 20;
  if (argc > 1) {
    std::string corpus = argv[1];
    std::vector<std::string> media = ListFiles(corpus + "/media", kMax);
    std::vector<std::string> pictures, sounds;
    for (auto& m : media) (m.size() > 4 && m.compare(m.size() - 4, 4, ".wav") == 0 ? sounds : pictures).push_back(m);
    Measure("exe", ListFiles(corpus + "/exe", kMax));
    Measure("pictures", pictures);
    Measure("sounds", sounds);
    Measure("text", ListFiles(corpus + "/text/c++/12", 4u << 20));
  } else {
    Measure("/usr/bin", ListFiles("/usr/bin", kMax));
  }
  return 0;
}
