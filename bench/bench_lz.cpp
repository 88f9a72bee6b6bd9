// LZ encoder and decoder against gzip, zstd and xz on the benchmark corpus.
// Usage: bench_lz CORPUS_DIR [LEVELS]   (made by bench/corpus.sh; falls back
// to /usr/include when the folder is missing). Each top-level folder of the
// corpus (text, exe, media) is coded as one solid stream, its files fed in
// name order as an archive would feed them (so that each file's filters are
// chosen from its own header); the tools run on the concatenated files.
// LEVELS: comma-separated encoder levels to measure (default 1..5); a third
// argument "encode" leaves out the decoder measurements. A last table sums
// the folders.
// `bench_lz --quick CORPUS LEVELS` times only the encoder (CPU seconds, best
// of three) and checks each stream, for quick comparisons while tuning;
// `--once` instead of `--quick` encodes each stream once.
// Times are CPU time. Internal mode: bench_lz --decode FILE decodes a packed
// stream (written by this program) in a process of its own and prints its
// peak resident memory.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_files.h"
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

// A solid stream as the coder makes it: one packed piece per file, each
// ending on a byte boundary.
struct Stream {
  std::vector<Data> pieces;
  std::vector<uint64_t> sizes;  // unpacked size of each file
  size_t Bytes() const {
    size_t n = 0;
    for (auto& p : pieces) n += p.size();
    return n;
  }
};

// Codes `files` as one solid stream at `level`; `seconds` gets the processor
// time, the encoder's teardown included.
Stream EncodeSolid(const std::vector<Data>& files, int level, double& seconds) {
  zol::EncoderOptions opt;
  opt.level = level;
  Stream s;
  double t0 = CpuSeconds(RUSAGE_SELF);
  {
    auto enc = zol::MakeFileEncoder(opt);
    for (size_t i = 0; i < files.size(); i++) {
      s.pieces.emplace_back();
      s.sizes.push_back(files[i].size());
      enc->EncodeFile(files[i].data(), files[i].size(), i > 0, s.pieces.back());
    }
  }
  seconds = CpuSeconds(RUSAGE_SELF) - t0;
  return s;
}

// Serves the pieces of a stream one file at a time; output only checksummed.
class PieceStream : public zol::PackedStream {
 public:
  explicit PieceStream(const Stream& s) : s_(s) {}
  void Select(size_t i) {
    piece_ = &s_.pieces[i];
    pos_ = 0;
  }
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = std::min(piece_->size() - pos_, size_t(count));
    std::memcpy(buffer, piece_->data() + pos_, n);
    pos_ += n;
    return int(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override { crc = zol::Crc32(crc, buffer, count); }
  uint32_t crc = 0xFFFFFFFFu;

 private:
  const Stream& s_;
  const Data* piece_ = nullptr;
  size_t pos_ = 0;
};

// Decodes the whole stream; returns the CRC-32 of the output.
uint32_t DecodeStream(const Stream& s, zol::Unpacker& u, PieceStream& in) {
  in.crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < s.pieces.size(); i++) {
    in.Select(i);
    u.outputLimit = s.sizes[i];
    u.Unpack(29, i > 0);
  }
  return ~in.crc;
}

bool WriteStream(const std::string& path, const Stream& s) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  uint64_t count = s.pieces.size();
  ok = ok && std::fwrite(&count, 8, 1, f) == 1;
  for (size_t i = 0; i < s.pieces.size(); i++) {
    uint64_t head[2] = {s.pieces[i].size(), s.sizes[i]};
    ok = ok && std::fwrite(head, 8, 2, f) == 2;
    ok = ok && std::fwrite(s.pieces[i].data(), 1, s.pieces[i].size(), f) == s.pieces[i].size();
  }
  return std::fclose(f) == 0 && ok;
}

bool ReadStream(const std::string& path, Stream& s) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint64_t count = 0;
  bool ok = std::fread(&count, 8, 1, f) == 1;
  for (uint64_t i = 0; ok && i < count; i++) {
    uint64_t head[2];
    ok = std::fread(head, 8, 2, f) == 2;
    if (!ok) break;
    s.pieces.emplace_back(size_t(head[0]));
    s.sizes.push_back(head[1]);
    ok = std::fread(s.pieces.back().data(), 1, size_t(head[0]), f) == size_t(head[0]);
  }
  std::fclose(f);
  return ok;
}

int DecodeMode(const char* path) {
  Stream s;
  if (!ReadStream(path, s)) return 1;
  PieceStream in(s);
  zol::Unpacker u(in);
  if (!u.AttachWindow()) return 1;
  uint32_t crc = DecodeStream(s, u, in);
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%ld %08x\n", ru.ru_maxrss, crc);
  return 0;
}

// Sizes and CPU times of one folder or of the sum of them.
struct Figures {
  size_t raw = 0, g6 = 0, g9 = 0;
  double g6t = 0, g9t = 0;
  std::vector<size_t> bytes;  // per level
  std::vector<double> seconds;
  std::vector<bool> ok;
  void Add(const Figures& o) {
    raw += o.raw;
    g6 += o.g6;
    g9 += o.g9;
    g6t += o.g6t;
    g9t += o.g9t;
    bytes.resize(o.bytes.size());
    seconds.resize(o.bytes.size());
    ok.resize(o.bytes.size(), true);
    for (size_t i = 0; i < o.bytes.size(); i++) {
      bytes[i] += o.bytes[i];
      seconds[i] += o.seconds[i];
      ok[i] = ok[i] && o.ok[i];
    }
  }
};

void PrintRow(const char* name, size_t bytes, double seconds, const Figures& f, const char* note) {
  double mb = double(f.raw) / (1 << 20);
  std::printf("  %-10s %12zu %8.3f %9.1f %10.3f %10.2f%s\n", name, bytes, double(bytes) / double(f.raw),
              mb / seconds, double(bytes) / double(f.g9), seconds / f.g6t, note);
}

void PrintEncoding(const Figures& f, const std::vector<int>& levels) {
  std::printf("  %-10s %12s %8s %9s %10s %10s\n", "encoder", "bytes", "ratio", "MiB/s", "size/gz-9", "time/gz-6");
  PrintRow("gzip -6", f.g6, f.g6t, f, "");
  PrintRow("gzip -9", f.g9, f.g9t, f, "");
  for (size_t i = 0; i < levels.size(); i++) {
    char name[32];
    std::snprintf(name, sizeof name, "level %d", levels[i]);
    PrintRow(name, f.bytes[i], f.seconds[i], f, f.ok[i] ? "" : "  CRC MISMATCH");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--decode") == 0) return DecodeMode(argv[2]);
  bool once = argc > 1 && std::strcmp(argv[1], "--once") == 0;
  bool quick = once || (argc > 1 && std::strcmp(argv[1], "--quick") == 0);
  if (quick) {
    argv++;
    argc--;
  }
  std::string corpus = argc > 1 ? argv[1] : "";
  std::vector<int> levels = {1, 2, 3, 4, 5};
  bool decode = !quick && !(argc > 3 && std::strcmp(argv[3], "encode") == 0);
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
  if (!quick)
    std::printf("LZ v2.9 coder vs gzip/zstd/xz (each corpus folder one solid stream; default level %d)\n",
                zol::kDefaultLzLevel);
  Figures total;
  for (auto& set : sets) {
    std::vector<std::string> paths;
    Collect(set.second, paths);
    std::vector<Data> files;
    Data blob;
    for (auto& p : paths) {
      files.push_back(zol::ReadWholeFile(p));
      blob.insert(blob.end(), files.back().begin(), files.back().end());
    }
    if (blob.empty()) continue;
    uint32_t want = ~zol::Crc32(0xFFFFFFFFu, blob.data(), blob.size());
    if (quick) {
      for (int level : levels) {
        Stream s;
        double best = 1e30;
        for (int r = 0; r < (once ? 1 : 3); r++) {
          double seconds;
          s = EncodeSolid(files, level, seconds);
          best = std::min(best, seconds);
        }
        PieceStream check(s);
        zol::Unpacker cu(check);
        bool ok = cu.AttachWindow() && DecodeStream(s, cu, check) == want;
        std::printf("%-6s level %d %12zu %8.3f s %7.1f MiB/s%s\n", set.first.c_str(), level, s.Bytes(), best,
                    double(blob.size()) / (1 << 20) / best, ok ? "" : "  CRC MISMATCH");
      }
      continue;
    }
    double mb = double(blob.size()) / (1 << 20);
    std::string raw = tmp + ".raw";
    zol::WriteWholeFile(raw, blob);
    std::printf("\n== %s: %zu files, %.1f MiB\n", set.first.c_str(), files.size(), mb);

    // Encoding: sizes and times against gzip -6 and -9.
    Figures f;
    f.raw = blob.size();
    f.g6t = Run("gzip -6 -c " + raw + " > " + tmp + ".gz6");
    f.g9t = Run("gzip -9 -c " + raw + " > " + tmp + ".gz9");
    f.g6 = zol::FileSize(tmp + ".gz6");
    f.g9 = zol::FileSize(tmp + ".gz9");
    Stream defaultStream;
    for (int level : levels) {
      double t;
      Stream s = EncodeSolid(files, level, t);
      PieceStream check(s);
      zol::Unpacker cu(check);
      bool ok = cu.AttachWindow() && DecodeStream(s, cu, check) == want;
      f.bytes.push_back(s.Bytes());
      f.seconds.push_back(t);
      f.ok.push_back(ok);
      if (level == zol::kDefaultLzLevel || defaultStream.pieces.empty()) defaultStream = std::move(s);
    }
    PrintEncoding(f, levels);
    total.Add(f);
    if (!decode) {
      for (const char* ext : {".raw", ".gz6", ".gz9"}) std::remove((tmp + ext).c_str());
      continue;
    }

    // Decoding throughput of the default level's stream, in this process,
    // against the tools' decoders (process start included, negligible here).
    PieceStream in(defaultStream);
    zol::Unpacker u(in);
    if (!u.AttachWindow()) return 1;
    bool ok = true;
    double dt = zol::BestSeconds(3, [&] { ok = DecodeStream(defaultStream, u, in) == want && ok; });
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
    WriteStream(packedPath, defaultStream);
    std::string cmd = self + " --decode " + packedPath;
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
  if (total.raw > 0) {
    std::printf("\n== total: %.1f MiB\n", double(total.raw) / (1 << 20));
    PrintEncoding(total, levels);
  }
  return 0;
}
