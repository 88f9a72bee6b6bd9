// PPM benchmark: decode throughput of PPM files through the Unpacker against
// `bzip2 -dc` and `xz -dc` of the same text, packed sizes against `xz -9`
// and `bzip2 -9`, and the decoder's peak memory. Prints ratios.
//
//   bench_ppm [corpus folder [ORDER/MB/MINMATCH[/DEPTH] ...]]
//                                 (text files; /usr/include headers without)
//   bench_ppm --decode FILE SIZE  (internal: decodes FILE for the memory figure)
#include <dirent.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_files.h"
#include "crypt/crc32.h"
#include "pack/ppm_encoder.h"
#include "unpack/unpacker.h"

extern char** environ;

namespace {

// The whole text part of the corpus (about 17 MB); the /usr/include
// fallback stops here.
constexpr size_t kCorpusLimit = 64u << 20;

// Text files below `dir` (sorted names, depth-first) until `limit` bytes.
void Collect(const std::string& dir, std::vector<uint8_t>& out, size_t limit, int depth = 0) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (out.size() >= limit) return;
    std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth < 16) Collect(path, out, limit, depth + 1);
    } else if (S_ISREG(st.st_mode)) {
      std::vector<uint8_t> data = zol::ReadWholeFile(path);
      size_t binary = 0;
      for (uint8_t c : data) binary += (c < 9 || (c > 13 && c < 32));
      if (data.empty() || binary * 100 > data.size()) continue;  // text only
      out.insert(out.end(), data.begin(), data.end());
    }
  }
  if (out.size() > limit) out.resize(limit);
}

class CountingStream : public zol::PackedStream {
 public:
  explicit CountingStream(const std::vector<uint8_t>& in) : in_(in) {}
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = in_.size() - pos_;
    if (n > size_t(count)) n = size_t(count);
    std::memcpy(buffer, in_.data() + pos_, n);
    pos_ += n;
    return int(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    crc = zol::Crc32(crc, buffer, count);
    written += count;
  }
  uint32_t crc = 0xFFFFFFFFu;
  size_t written = 0;

 private:
  const std::vector<uint8_t>& in_;
  size_t pos_ = 0;
};

// Decodes one file; returns its CRC-32 (and the byte count in `written`).
uint32_t Decode(const std::vector<uint8_t>& packed, size_t size, size_t& written) {
  CountingStream stream(packed);
  zol::Unpacker unpacker(stream);
  if (!unpacker.AttachWindow()) return 0;
  unpacker.outputLimit = size;
  unpacker.Unpack(29, false);
  written = stream.written;
  return ~stream.crc;
}

// Processor time of this process, in seconds (the machine may be shared:
// wall times then say little).
double CpuNow() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Best processor time of `runs` runs of `body`.
template <class Body>
double BestCpu(int runs, Body body) {
  double best = 1e30;
  for (int i = 0; i < runs; i++) {
    double t0 = CpuNow();
    body();
    best = std::min(best, CpuNow() - t0);
  }
  return best;
}

// Processor time of the children that ended so far.
double ChildrenCpu() {
  struct rusage ru;
  getrusage(RUSAGE_CHILDREN, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Processor time of a shell command (best of `runs`), -1 when it fails.
double TimeCommand(const std::string& cmd, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; i++) {
    double t0 = ChildrenCpu();
    if (std::system(cmd.c_str()) != 0) return -1;
    best = std::min(best, ChildrenCpu() - t0);
  }
  return best;
}

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Peak resident set of a process that only decodes `path`, in KiB: the
// child reports its own high-water mark (VmHWM), which starts afresh at exec.
long DecodePeakKib(const char* self, const std::string& path, size_t size) {
  std::string cmd = std::string(self) + " --decode " + path + " " + std::to_string(size);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  long kib = -1;
  if (std::fscanf(p, "%ld", &kib) != 1) kib = -1;
  return pclose(p) == 0 ? kib : -1;
}

long OwnPeakKib() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--decode") == 0) {
    std::vector<uint8_t> packed = zol::ReadWholeFile(argv[2]);
    size_t size = size_t(std::strtoull(argv[3], nullptr, 10)), written = 0;
    Decode(packed, size, written);
    std::printf("%ld\n", OwnPeakKib());
    return written == size ? 0 : 1;
  }

  std::vector<uint8_t> text;
  // The corpus folder of bench/corpus.sh keeps its text in text/.
  std::string source = argc > 1 ? std::string(argv[1]) + "/text" : "";
  if (!source.empty()) Collect(source, text, kCorpusLimit);
  if (text.size() < (1u << 20)) {
    source = "/usr/include";
    text.clear();
    Collect(source, text, kCorpusLimit);
  }
  if (text.empty()) {
    std::printf("no text found\n");
    return 1;
  }
  uint32_t crc = ~zol::Crc32(0xFFFFFFFFu, text.data(), text.size());
  char tmpl[] = "/tmp/bench_ppm.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = tmpl, raw = dir + "/text";
  zol::WriteWholeFile(raw, text);
  std::printf("corpus: %s, %zu bytes of text\n\n", source.c_str(), text.size());

  // The command-line compressors on the same bytes.
  std::string bz = dir + "/text.bz2", xz = dir + "/text.xz";
  bool haveBz = std::system(("bzip2 -9 -k -c " + raw + " > " + bz).c_str()) == 0;
  bool haveXz = std::system(("xz -9 -k -c " + raw + " > " + xz).c_str()) == 0;
  double bzDecode = haveBz ? TimeCommand("bzip2 -dc " + bz + " > /dev/null", 3) : -1;
  double xzDecode = haveXz ? TimeCommand("xz -dc " + xz + " > /dev/null", 3) : -1;
  long bzSize = haveBz ? FileSize(bz) : -1, xzSize = haveXz ? FileSize(xz) : -1;
  double mb = double(text.size()) / 1e6;
  if (bzSize > 0) std::printf("bzip2 -9: %ld bytes, -dc %.1f MB/s\n", bzSize, mb / bzDecode);
  if (xzSize > 0) std::printf("xz -9:    %ld bytes, -dc %.1f MB/s\n", xzSize, mb / xzDecode);
  if (xzDecode > 0) std::printf("(xz -dc is %.2fx the speed of bzip2 -dc here)\n", bzDecode / xzDecode);
  std::printf("\n%-18s %10s %9s %9s %9s %11s %11s %11s %10s %8s\n", "ppm (mN/D: copies)", "size", "enc MB/s",
              "dec MB/s", "vs xz -9", "vs bzip2-9", "dec/bzip2", "dec/xz", "peak MiB", "restarts");

  struct Config {
    int order, memoryMb, minMatch, depth;
  };
  // The archiver's default (order 8, 8 MB) codes repeats of 80 bytes and
  // more as copies, searched among 8 earlier positions; earlier defaults were
  // order 8 in 16 MB, and order 6 with copies of 64 bytes from the newest
  // position only.
  std::vector<Config> configs;
  for (int a = 2; a < argc; a++) {
    Config c{0, 0, 0, 8};
    if (std::sscanf(argv[a], "%d/%d/%d/%d", &c.order, &c.memoryMb, &c.minMatch, &c.depth) >= 3) configs.push_back(c);
  }
  if (configs.empty())
    configs = {Config{6, 16, 64, 1}, Config{6, 16, 80, 8}, Config{8, 6, 80, 8},   Config{8, 8, 80, 8},
               Config{8, 10, 80, 8}, Config{8, 16, 80, 8}, Config{8, 24, 80, 8}, Config{10, 64, 80, 8}};
  for (Config c : configs) {
    zol::PpmStreamEncoder encoder({c.order, c.memoryMb, 0, c.minMatch, false, c.depth});
    std::vector<uint8_t> packed;
    double t0 = CpuNow();
    if (!encoder.EncodeFile(text.data(), text.size(), false, packed)) {
      std::printf("order %d: encoder failed\n", c.order);
      continue;
    }
    double enc = CpuNow() - t0;
    bool same = true;
    double dec = BestCpu(3, [&] {
      size_t written = 0;
      same = same && Decode(packed, text.size(), written) == crc && written == text.size();
    });
    if (!same) {
      std::printf("order %d: decoded data differs\n", c.order);
      return 1;
    }
    std::string packedPath = dir + "/packed";
    zol::WriteWholeFile(packedPath, packed);
    long peak = DecodePeakKib(argv[0], packedPath, text.size());
    char name[32];
    if (c.minMatch)
      std::snprintf(name, sizeof name, "o%d/%dMB m%d/%d", c.order, c.memoryMb, c.minMatch, c.depth);
    else
      std::snprintf(name, sizeof name, "o%d/%dMB", c.order, c.memoryMb);
    std::printf("%-18s %10zu %9.1f %9.1f %9.3f %11.3f %11.2f %11.2f %10.1f %8u\n", name, packed.size(), mb / enc,
                mb / dec,
                xzSize > 0 ? double(packed.size()) / double(xzSize) : 0.0,
                bzSize > 0 ? double(packed.size()) / double(bzSize) : 0.0, bzDecode > 0 ? bzDecode / dec : 0.0,
                xzDecode > 0 ? xzDecode / dec : 0.0, double(peak) / 1024.0, unsigned(encoder.Model().RestartCount()));
  }
  std::printf("\nspeeds in processor time; sizes as ratios (< 1: smaller than the other tool); dec/bzip2,\n"
              "dec/xz: PPM decode speed over bzip2 -dc, xz -dc; peak: resident memory of a process that only\n"
              "decodes (model heap, 4 MB window, the packed file and the program); restarts: model restarts\n"
              "on a full heap; mN/D: copies of N bytes and more, searched among D earlier positions\n");
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
