// Writes an archive, or an installer (module + archive), whose files take a
// long time to extract on any machine: every block of --block bytes of every
// file passes through the slow filter program of slow_filter.h (--runs times
// in a row), so each block costs the decoder about 24 million filter-machine
// operations per run however fast the machine is. The decoder writes a block
// once its runs are done. Test flows that interrupt an extraction use it instead of
// large files, which a fast machine extracts before the interruption comes.
//
//   slow_archive [--sfx=MODULE] [--script FILE] [--block BYTES] [--runs N] -o OUTPUT -C DIR INPUT...
//
// INPUTs are files or folders below DIR, stored under their paths below DIR.
// Every file that is not empty must shrink under LZ coding (a file that does
// not would be stored, and extract fast): that is checked, and a failure is an
// error. Not installed; built with the tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "pack/archive_writer.h"
#include "pack/filter_encoder.h"
#include "pack/input_gathering.h"
#include "pack/lz_encoder.h"
#include "pack/name_encoding.h"
#include "slow_filter.h"

namespace zol {
namespace {

uint32_t blockSize = 4096;
int runsPerBlock = 1;
const std::vector<uint8_t> slowProgram = testasm::SlowFilterProgram();

// LZ coding with one use of the slow program on every block of each file.
class SlowEncoder : public FileEncoder {
 public:
  bool EncodeFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out) override {
    size_t before = out.size();
    lz_->StartFile(solid);
    if (!solid) records_.Reset();
    std::vector<PlannedFilter> blocks;
    for (size_t at = 0; at < size; at += blockSize) {
      PlannedFilter f;
      f.start = uint32_t(at);
      f.length = uint32_t(size - at < blockSize ? size - at : blockSize);
      f.program = &slowProgram;
      // Uses of one block start whose length is the output of the use before
      // run one after another on that block.
      for (int run = 0; run < runsPerBlock; run++) blocks.push_back(f);
    }
    lz_->EncodeStretch(data, size, blocks.data(), blocks.size(), records_, true, out);
    lastShrank = out.size() - before < size;
    return true;
  }
  static bool lastShrank;

 private:
  std::unique_ptr<LzStretchEncoder> lz_ = MakeLzStretchEncoder(1);
  FilterRecordWriter records_;
};
bool SlowEncoder::lastShrank = false;

std::unique_ptr<FileEncoder> MakeSlowEncoder(const EncoderOptions&) { return std::unique_ptr<FileEncoder>(new SlowEncoder); }

bool ReadFile(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  out.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "slow_archive: %s\n", message.c_str());
  return 1;
}

int Main(int argc, char** argv) {
  std::string module, script, output, directory;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool hasNext = i + 1 < argc;
    if (a.compare(0, 6, "--sfx=") == 0) {
      module = a.substr(6);
    } else if (a == "--script" && hasNext) {
      script = argv[++i];
    } else if (a == "--block" && hasNext) {
      long n = std::atol(argv[++i]);
      if (n < 1 || n > 0x30000) return Fail("--block: 1 to 196608 bytes");
      blockSize = uint32_t(n);
    } else if (a == "--runs" && hasNext) {
      runsPerBlock = std::atoi(argv[++i]);
      if (runsPerBlock < 1 || runsPerBlock > 100) return Fail("--runs: 1 to 100");
    } else if (a == "-o" && hasNext) {
      output = argv[++i];
    } else if (a == "-C" && hasNext) {
      directory = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return Fail("unknown option " + a);
    } else {
      inputs.push_back(a);
    }
  }
  if (output.empty() || inputs.empty())
    return Fail("usage: slow_archive [--sfx=MODULE] [--script FILE] [--block BYTES] [--runs N] -o OUTPUT -C DIR INPUT...");

  std::string moduleBytes, scriptText;
  if (!module.empty() && !ReadFile(module, moduleBytes)) return Fail("cannot read " + module);
  if (!script.empty() && !ReadFile(script, scriptText)) return Fail("cannot read " + script);
  std::vector<InputItem> items;
  std::string error;
  if (!GatherInputs(inputs, directory, items, error)) return Fail(error);

  WriterOptions options;
  options.method = PackMethod::Lz;
  options.level = 1;
  options.makeEncoder = &MakeSlowEncoder;
  // A Windows module applies Windows attributes, the native one Unix modes.
  options.hostSystem = module.empty() || moduleBytes.compare(0, 2, "MZ") == 0 ? HostWindows : HostUnix;
  GatherOptions gather;
  gather.unixModes = options.hostSystem == HostUnix;

  MemorySink sink;
  ArchiveWriter writer(sink, options);
  if (!sink.Write(moduleBytes.data(), moduleBytes.size())) return Fail("out of memory");
  if (!writer.Begin()) return Fail(writer.Error());
  if (!scriptText.empty() && !writer.AddComment(scriptText, false)) return Fail(writer.Error());
  for (const InputItem& item : items) {
    SlowEncoder::lastShrank = false;
    if (!AddInputItem(writer, item, gather, {}, error)) return Fail(error);
    if (!item.found.isDirectory && item.found.size > 0 && !SlowEncoder::lastShrank)
      return Fail("a file does not shrink and would be stored: make it longer or more repetitive (input " +
                  Utf16ToUtf8(item.diskPath) + ")");
  }
  if (!writer.Finish()) return Fail(writer.Error());

  std::string temporary = output + ".part";
  FILE* f = std::fopen(temporary.c_str(), "wbx");
  if (!f) return Fail("cannot create " + temporary);
  const std::vector<uint8_t>& bytes = sink.bytes();
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::remove(temporary.c_str());
    return Fail("cannot write " + output);
  }
  if (!moduleBytes.empty() && moduleBytes.compare(0, 2, "MZ") != 0) chmod(output.c_str(), 0755);
  return 0;
}

}  // namespace
}  // namespace zol

int main(int argc, char** argv) { return zol::Main(argc, argv); }
