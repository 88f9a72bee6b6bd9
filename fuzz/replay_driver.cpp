// Replay driver for fuzz targets in builds without libFuzzer: runs the
// target over every file of the seed folder given as argument, then over a
// fixed sequence of pseudo-random inputs and mutations of the seeds.
// ZOL_FUZZ_ITERATIONS overrides the number of generated inputs.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  if (argc > 1) {
    if (DIR* d = opendir(argv[1])) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        seeds.push_back(ReadAll(std::string(argv[1]) + "/" + e->d_name));
      }
      closedir(d);
    }
  }
  for (auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  unsigned long iterations = 2000;
  if (const char* env = std::getenv("ZOL_FUZZ_ITERATIONS")) iterations = std::strtoul(env, nullptr, 10);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<uint8_t> input;
  for (unsigned long i = 0; i < iterations; i++) {
    if (!seeds.empty() && (i & 1)) {
      input = seeds[next() % seeds.size()];
      size_t flips = 1 + next() % 8;
      for (size_t k = 0; k < flips && !input.empty(); k++) input[next() % input.size()] ^= uint8_t(1u << (next() % 8));
      if (!input.empty() && (next() & 3) == 0) input.resize(next() % input.size());
    } else {
      input.resize(next() % 4096);
      for (auto& b : input) b = uint8_t(next());
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("replayed %zu seeds and %lu generated inputs\n", seeds.size(), iterations);
  return 0;
}
