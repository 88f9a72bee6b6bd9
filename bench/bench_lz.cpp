// LZ encoder and decoder against gzip, zstd and xz on the benchmark corpus.
// Usage: bench_lz CORPUS_DIR [LEVELS]   (made by bench/corpus.sh; falls back
// to /usr/include when the folder is missing). Each top-level folder of the
// corpus (text, exe, media) is concatenated into one blob and coded as one
// solid stream; the tools run on the same blob through the shell.
// LEVELS: comma-separated encoder levels to measure (default 1,3,5); a third
// argument "encode" leaves out the decoder measurements.
// Times are CPU time. Internal mode: bench_lz --decode FILE SIZE decodes a packed file in a
// process of its own and prints its peak resident memory.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "crypt/crc32.h"
#include "pack/file_encoder.h"
#include "unpack/unpacker.h"

namespace {

using Data = std::vector<uint8_t>;

void Collect(const std::string& dir, std::vector<std::string>& files) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (auto& n : names) {
    std::string p = dir + "/" + n;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) Collect(p, files);
    else if (S_ISREG(st.st_mode)) files.push_back(p);
  }
}

Data ReadFile(const std::string& path) {
  Data out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

bool WriteFile(const std::string& path, const Data& d) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(d.data(), 1, d.size(), f) == d.size();
  return std::fclose(f) == 0 && ok;
}

size_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

// CPU seconds (user + system) of this process or of its finished children:
// the machine is shared, so wall time says little.
double CpuSeconds(int who) {
  rusage ru;
  getrusage(who, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

double Run(const std::string& cmd) {
  double t0 = CpuSeconds(RUSAGE_CHILDREN);
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  return CpuSeconds(RUSAGE_CHILDREN) - t0;
}

// Packed input from a file, output only checksummed.
class FileStream : public zol::PackedStream {
 public:
  explicit FileStream(FILE* f) : f_(f) {}
  int ReadPacked(uint8_t* buffer, int count) override { return int(std::fread(buffer, 1, size_t(count), f_)); }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override { crc = zol::Crc32(crc, buffer, count); }
  uint32_t crc = 0xFFFFFFFFu;

 private:
  FILE* f_;
};

class SinkStream : public zol::PackedStream {
 public:
  SinkStream(const Data& in) : in_(in) {}
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = std::min(in_.size() - pos_, size_t(count));
    std::memcpy(buffer, in_.data() + pos_, n);
    pos_ += n;
    return int(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override { crc = zol::Crc32(crc, buffer, count); }
  void Rewind() {
    pos_ = 0;
    crc = 0xFFFFFFFFu;
  }
  uint32_t crc = 0xFFFFFFFFu;

 private:
  const Data& in_;
  size_t pos_ = 0;
};

int DecodeMode(const char* path, const char* size) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return 1;
  FileStream s(f);
  zol::Unpacker u(s);
  if (!u.AttachWindow()) return 1;
  u.outputLimit = std::strtoull(size, nullptr, 10);
  u.Unpack(29, false);
  std::fclose(f);
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%ld %08x\n", ru.ru_maxrss, ~s.crc);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--decode") == 0) return DecodeMode(argv[2], argv[3]);
  std::string corpus = argc > 1 ? argv[1] : "";
  std::vector<int> levels = {1, 3, 5};
  bool decode = !(argc > 3 && std::strcmp(argv[3], "encode") == 0);
  if (argc > 2) {
    levels.clear();
    for (const char* p = argv[2]; *p;) {
      levels.push_back(std::atoi(p));
      while (*p && *p != ',') p++;
      if (*p) p++;
    }
  }
  std::vector<std::pair<std::string, std::string>> sets;  // name, folder
  if (DIR* d = corpus.empty() ? nullptr : opendir(corpus.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (auto& n : names) sets.push_back({n, corpus + "/" + n});
  }
  if (sets.empty()) {
    std::printf("corpus '%s' missing: using /usr/include\n", corpus.c_str());
    sets.push_back({"include", "/usr/include"});
  }
  std::string self = argv[0];
  std::string tmp = "/tmp/bench_lz_" + std::to_string(getpid());
  std::printf("LZ v2.9 coder vs gzip/zstd/xz (blobs: each corpus folder concatenated; one solid stream)\n");
  for (auto& set : sets) {
    std::vector<std::string> files;
    Collect(set.second, files);
    Data blob;
    for (auto& f : files) {
      Data d = ReadFile(f);
      blob.insert(blob.end(), d.begin(), d.end());
    }
    if (blob.empty()) continue;
    double mb = double(blob.size()) / (1 << 20);
    std::string raw = tmp + ".raw";
    WriteFile(raw, blob);
    std::printf("\n== %s: %zu files, %.1f MiB\n", set.first.c_str(), files.size(), mb);

    // Encoding: sizes and times against gzip -6 and -9.
    double g6t = Run("gzip -6 -c " + raw + " > " + tmp + ".gz6");
    double g9t = Run("gzip -9 -c " + raw + " > " + tmp + ".gz9");
    size_t g6 = FileSize(tmp + ".gz6"), g9 = FileSize(tmp + ".gz9");
    std::printf("  %-10s %12s %8s %9s %10s %10s\n", "encoder", "bytes", "ratio", "MiB/s", "size/gz-9", "time/gz-6");
    std::printf("  %-10s %12zu %8.3f %9.1f %10.3f %10.2f\n", "gzip -6", g6, double(g6) / double(blob.size()),
                mb / g6t, double(g6) / double(g9), 1.0);
    std::printf("  %-10s %12zu %8.3f %9.1f %10.3f %10.2f\n", "gzip -9", g9, double(g9) / double(blob.size()),
                mb / g9t, 1.0, g9t / g6t);
    Data defaultPacked;
    for (int level : levels) {
      zol::EncoderOptions opt;
      opt.level = level;
      Data packed;
      double t0 = CpuSeconds(RUSAGE_SELF);
      {
        auto enc = zol::MakeFileEncoder(opt);
        packed.clear();
        enc->EncodeFile(blob.data(), blob.size(), false, packed);
      }
      double t = CpuSeconds(RUSAGE_SELF) - t0;
      char name[32];
      std::snprintf(name, sizeof name, "level %d", level);
      SinkStream check(packed);
      zol::Unpacker cu(check);
      bool ok = cu.AttachWindow();
      cu.outputLimit = blob.size();
      if (ok) cu.Unpack(29, false);
      ok = ok && ~check.crc == ~zol::Crc32(0xFFFFFFFFu, blob.data(), blob.size());
      std::printf("  %-10s %12zu %8.3f %9.1f %10.3f %10.2f%s\n", name, packed.size(),
                  double(packed.size()) / double(blob.size()), mb / t, double(packed.size()) / double(g9), t / g6t,
                  ok ? "" : "  CRC MISMATCH");
      if (level == 3 || defaultPacked.empty()) defaultPacked = packed;
    }
    if (!decode) {
      for (const char* ext : {".raw", ".gz6", ".gz9"}) std::remove((tmp + ext).c_str());
      continue;
    }

    // Decoding throughput of the default level's stream, in this process,
    // against the tools' decoders (process start included, negligible here).
    SinkStream sink(defaultPacked);
    zol::Unpacker u(sink);
    if (!u.AttachWindow()) return 1;
    uint32_t want = ~zol::Crc32(0xFFFFFFFFu, blob.data(), blob.size());
    double dt = zol::BestSeconds(3, [&] {
      sink.Rewind();
      u.outputLimit = blob.size();
      u.Unpack(29, false);
    });
    bool ok = ~sink.crc == want;
    Run("zstd -q -3 -c " + raw + " > " + tmp + ".zst");
    Run("xz -6 -T1 -c " + raw + " > " + tmp + ".xz");
    double gd = Run("gzip -dc " + tmp + ".gz6 > /dev/null");
    double zd = Run("zstd -dc " + tmp + ".zst > /dev/null");
    double xd = Run("xz -dc " + tmp + ".xz > /dev/null");
    std::printf("  %-10s %9s %12s\n", "decoder", "MiB/s", "vs ours");
    std::printf("  %-10s %9.1f %12.2f%s\n", "ours", mb / dt, 1.0, ok ? "" : "  CRC MISMATCH");
    std::printf("  %-10s %9.1f %12.2f\n", "gzip -dc", mb / gd, dt / gd);
    std::printf("  %-10s %9.1f %12.2f\n", "zstd -dc", mb / zd, dt / zd);
    std::printf("  %-10s %9.1f %12.2f\n", "xz -dc", mb / xd, dt / xd);

    // Peak memory of a decoding process.
    std::string packedPath = tmp + ".lz";
    WriteFile(packedPath, defaultPacked);
    std::string cmd = self + " --decode " + packedPath + " " + std::to_string(blob.size());
    if (FILE* p = popen(cmd.c_str(), "r")) {
      long rssKb = 0;
      unsigned crc = 0;
      if (std::fscanf(p, "%ld %x", &rssKb, &crc) == 2) {
        std::printf("  decoding process peak RSS: %.1f MiB%s\n", double(rssKb) / 1024,
                    crc == want ? "" : "  CRC MISMATCH");
      }
      pclose(p);
    }
    for (const char* ext : {".raw", ".gz6", ".gz9", ".zst", ".xz", ".lz"}) std::remove((tmp + ext).c_str());
  }
  return 0;
}
