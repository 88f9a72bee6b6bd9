// The packed-data pipeline's reading and its turns for the user interface:
// entries read in large pieces and never by an empty read, the decoder's
// requests, volume ends, and progress and message turns throttled by the
// clock (a fake one here) while a break is still acted on at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "extract/packed_data_io.h"
#include "extract_test_util.h"
#include "frontend/messages.h"
#include "pack/file_encoder.h"
#include "platform_test_support.h"
#include "unpack/unpacker.h"

namespace zol {
namespace {

using namespace testing_util;

[[noreturn]] void ThrowingExit(int code) { throw ExitCalled{code}; }

uint32_t fakeNow = 1000000;
uint32_t FakeTicks() { return fakeNow; }

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  for (uint8_t& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 23);
  }
  return v;
}

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousUi_ = SetUi(&ui);
    previousExit_ = SetExitHandler(ThrowingExit);
    previousTicks_ = SetTickSource(FakeTicks);
    ResetSfxOptions();
    ResetInstallState();
    errorReporter.Reset();
    // The quiet start of PollCancel is long over.
    errorReporter.pollStarted = true;
    errorReporter.pollStartTick = fakeNow - 100000;
  }
  void TearDown() override {
    SetUi(previousUi_);
    SetExitHandler(previousExit_);
    SetTickSource(previousTicks_);
    errorReporter.Reset();
    ResetInstallState();
  }

  // Writes `bytes` as `name` in the scratch folder and opens it positioned
  // at the data of its first file block, set up as the extractor does.
  void OpenEntry(ArchiveReader& archive, PackedDataIO& io, const std::vector<uint8_t>& bytes,
                 const std::string& name = "a.zol") {
    std::string path = scratch_.File(name);
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    ASSERT_TRUE(archive.OpenArchive(path.c_str(), nullptr));
    ASSERT_NE(archive.ReadBlock(), 0u);
    ASSERT_EQ(archive.currentType, BlockFile);
    const FileHeader& h = archive.fileHeader;
    io.Reset();
    io.archiveSize = archive.LengthOfFile();
    io.continuesInNextVolume = (h.blockFlags & FileSplitAfter) != 0;
    io.packedLeft = h.fullPackedSize;
    io.command = 'X';
    io.AttachFiles(&archive, nullptr);
    io.testMode = true;
  }

  RecordingUi ui;
  zol_test::ScratchDir scratch_;

 private:
  Ui* previousUi_ = nullptr;
  ExitHandler previousExit_ = nullptr;
  TickSource previousTicks_ = nullptr;
};

// Every request is filled as far as the entry allows, the file is read in
// pieces of the read-ahead size (or straight into a large request), and
// requests after the end read nothing.
TEST_F(PipelineTest, ReadsEntriesInLargePiecesAndNeverEmpty) {
  constexpr size_t kAhead = PackedDataIO::kReadAheadSize;
  struct Case {
    const char* what;
    size_t size;
    int request;
    const char* password;
    uint32_t reads;
  } cases[] = {
      {"small entry, one read", 100, 32752, nullptr, 1},
      {"entry the size of the request", 32752, 32752, nullptr, 1},
      {"decoder-sized requests", 600000, 32752, nullptr, 3},
      {"stored-copy requests", 600000, 65536, nullptr, 3},
      {"requests beyond the read-ahead go straight", 600000, int(kAhead) + 4096, nullptr, 3},
      {"encrypted, decrypted across read-ahead blocks", 600000, 32752, "secret", 3},
      {"encrypted, odd size", 70001, 4096, "secret", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEntry e;
    e.name = "f.bin";
    e.data = Noise(c.size, uint32_t(c.size));
    if (c.password != nullptr) e.password = c.password;
    TestArchive a;
    a.AddFile(e);
    a.End();
    ArchiveReader archive;
    PackedDataIO io;
    OpenEntry(archive, io, a.bytes);
    if (c.password != nullptr) io.SetDecryption(29, c.password, archive.fileHeader.salt, false);
    uint64_t packedSize = archive.fileHeader.fullPackedSize;
    uint32_t readsBefore = io.sourceReads;
    std::vector<uint8_t> got;
    std::vector<uint8_t> buffer(size_t(c.request) + 16);
    for (int calls = 0;; calls++) {
      ASSERT_LT(calls, 1000);
      int n = io.ReadPacked(buffer.data(), c.request);
      ASSERT_GE(n, 0);
      if (n == 0) break;
      // Only the entry's end makes a request come back short.
      if (got.size() + size_t(n) < packedSize) {
        EXPECT_EQ(n, c.request);
      }
      got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
    for (int i = 0; i < 3; i++) EXPECT_EQ(io.ReadPacked(buffer.data(), c.request), 0);
    EXPECT_EQ(io.sourceReads - readsBefore, c.reads);
    ASSERT_EQ(got.size(), packedSize);
    got.resize(c.size);  // an encrypted entry's padding
    EXPECT_TRUE(got == e.data);
  }
}

// A volume's part that ends with a request leads into the next volume in
// the same call: the last part's header (with the entry's CRC) is current
// even when the decoder asks for nothing more.
TEST_F(PipelineTest, PartEndingWithARequestSwitchesVolumeAtOnce) {
  std::vector<uint8_t> whole = Noise(6000, 7);
  size_t cut = 4096;
  std::vector<std::vector<uint8_t>> volumes;
  for (int v = 0; v < 2; v++) {
    TestArchive a(MainNewNumbering);
    std::vector<uint8_t> part(whole.begin() + (v == 0 ? 0 : cut), v == 0 ? whole.begin() + cut : whole.end());
    FileHeader h;
    h.blockType = BlockFile;
    h.blockFlags = uint16_t(HasDataArea | (v == 0 ? FileSplitAfter : FileSplitBefore));
    h.hostSystem = 2;
    h.dosTime = kTestDosTime;
    h.versionNeeded = 29;
    h.method = 0x30;
    h.attributes = 0x20;
    h.dataCrc = v == 0 ? CrcOf(part) : CrcOf(whole);
    h.fullPackedSize = part.size();
    h.fullUnpackedSize = whole.size();
    std::vector<uint8_t> header;
    EncodeFileHeader(h, Bytes("split.bin"), header);
    a.AddHeader(header, part);
    a.End(v == 0 ? EndNextVolume : 0);
    volumes.push_back(a.bytes);
  }
  ASSERT_TRUE(WriteFileBytes(scratch_.File("s.part2.zol"), volumes[1]));
  ArchiveReader archive;
  PackedDataIO io;
  OpenEntry(archive, io, volumes[0], "s.part1.zol");
  std::vector<uint8_t> buffer(cut + 16);
  ASSERT_EQ(io.ReadPacked(buffer.data(), int(cut)), int(cut));
  EXPECT_EQ(archive.fileHeader.dataCrc, CrcOf(whole));
  EXPECT_EQ(io.packedLeft, whole.size() - cut);
  EXPECT_FALSE(io.volumeMissing);
  std::vector<uint8_t> got(buffer.begin(), buffer.begin() + int(cut));
  ASSERT_EQ(io.ReadPacked(buffer.data(), int(cut)), int(whole.size() - cut));
  got.insert(got.end(), buffer.begin(), buffer.begin() + int(whole.size() - cut));
  EXPECT_TRUE(got == whole);
  EXPECT_EQ(io.ReadPacked(buffer.data(), int(cut)), 0);
}

// With the clock standing still the bar is set and messages run once, plus
// the entry's last percentage; they run again only when the interval has
// passed. The percentages shown end where every read would have ended. (The
// bar follows the file reads: 4096-byte requests are served from the
// read-ahead, a new percentage comes with each of its blocks.)
TEST_F(PipelineTest, UiTurnsFollowTheClock) {
  TestEntry e;
  e.name = "big.bin";
  e.data = Noise(900000, 3);
  TestArchive a;
  a.AddFile(e);
  a.End();
  ArchiveReader archive;
  PackedDataIO io;
  OpenEntry(archive, io, a.bytes);
  io.showProgress = true;
  std::vector<uint8_t> buffer(4096 + 16);
  int calls = 0;
  int pumpsAtStep[3] = {};
  for (;; calls++) {
    if (calls == 100) pumpsAtStep[0] = ui.pumpCount;
    if (calls == 100) fakeNow += PackedDataIO::kUiIntervalMs - 1;  // not yet
    if (calls == 110) pumpsAtStep[1] = ui.pumpCount;
    if (calls == 110) fakeNow += 1;  // now
    if (calls == 111) pumpsAtStep[2] = ui.pumpCount;
    int n = io.ReadPacked(buffer.data(), 4096);
    if (n <= 0) break;
    io.WriteUnpacked(buffer.data(), size_t(n));
  }
  ASSERT_GT(calls, 200);
  EXPECT_EQ(pumpsAtStep[0], 1);  // the first read's turn only
  EXPECT_EQ(pumpsAtStep[1], 1);
  EXPECT_EQ(pumpsAtStep[2], 2);
  EXPECT_EQ(ui.pumpCount, 2);
  ASSERT_EQ(ui.percents.size(), 3u);
  int last = ProgressPercent(uint32_t(io.archiveSize), uint32_t(archive.currentBlockPos + io.packedRead));
  EXPECT_EQ(ui.percents.back(), last);
  EXPECT_GE(last, 95);
  EXPECT_LT(ui.percents[0], ui.percents[1]);
}

// A break requested between turns (a Cancel handled elsewhere, a signal)
// ends the run at the next write, without waiting for the next turn.
TEST_F(PipelineTest, BreakBetweenTurnsEndsAtTheNextWrite) {
  TestEntry e;
  e.name = "big.bin";
  e.data = Noise(100000, 5);
  TestArchive a;
  a.AddFile(e);
  a.End();
  ArchiveReader archive;
  PackedDataIO io;
  OpenEntry(archive, io, a.bytes);
  std::vector<uint8_t> buffer(4096 + 16);
  ASSERT_EQ(io.ReadPacked(buffer.data(), 4096), 4096);
  io.WriteUnpacked(buffer.data(), 4096);
  installState.cancelState = kBreakRequested;
  int code = -1;
  try {
    io.WriteUnpacked(buffer.data(), 4096);
  } catch (const ExitCalled& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, kExitUserBreak);
  EXPECT_EQ(ui.pumpCount, 1);
}

// The decoder never asks for 0 bytes, and asks no more once the stream said
// the data has ended; with short deliveries too.
class CountingStream : public PackedStream {
 public:
  CountingStream(const std::vector<uint8_t>& data, size_t piece) : data_(data), piece_(piece) {}
  int ReadPacked(uint8_t* buffer, int count) override {
    requests.push_back(count);
    if (ended) afterEnd++;
    size_t n = data_.size() - pos_;
    if (n > size_t(count)) n = size_t(count);
    if (n > piece_) n = piece_;
    std::copy(data_.begin() + long(pos_), data_.begin() + long(pos_ + n), buffer);
    pos_ += n;
    if (n == 0) ended = true;
    return int(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override { output.insert(output.end(), buffer, buffer + count); }

  std::vector<int> requests;
  bool ended = false;
  int afterEnd = 0;
  std::vector<uint8_t> output;

 private:
  const std::vector<uint8_t>& data_;
  size_t piece_;
  size_t pos_ = 0;
};

TEST(UnpackerInput, NeverAsksForNothing) {
  std::string text;
  for (int i = 0; text.size() < 300000; i++) text += "line " + std::to_string(i * 7919 % 1000) + " of the sample text\n";
  std::vector<uint8_t> sample(text.begin(), text.end());
  struct Case {
    const char* what;
    PackMethod method;
    size_t size;
    size_t piece;  // most bytes one read delivers
  } cases[] = {
      {"lz, tiny", PackMethod::Lz, 40, 1 << 20},   {"lz, large", PackMethod::Lz, 300000, 1 << 20},
      {"lz, short reads", PackMethod::Lz, 300000, 1000}, {"ppm, large", PackMethod::Ppm, 300000, 1 << 20},
      {"ppm, short reads", PackMethod::Ppm, 300000, 777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> data(sample.begin(), sample.begin() + long(c.size));
    EncoderOptions options;
    options.method = c.method;
    std::unique_ptr<FileEncoder> encoder = MakeFileEncoder(options);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(encoder->EncodeFile(data.data(), data.size(), false, packed));
    CountingStream stream(packed, c.piece);
    Unpacker unpacker(stream);
    ASSERT_TRUE(unpacker.AttachWindow());
    unpacker.outputLimit = data.size();
    unpacker.Unpack(29, false);
    EXPECT_TRUE(stream.output == data);
    for (int count : stream.requests) EXPECT_GT(count, 0);
    EXPECT_EQ(stream.afterEnd, 0);
  }
}

}  // namespace
}  // namespace zol
