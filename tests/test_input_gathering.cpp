// The inputs of zolpack create: folder scanning, the "ACL" and "STM"
// sub-blocks taken from the files (with an injected source where the system
// cannot provide them), and the storing of files too large to compress.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "extract/extractor.h"
#include "extract/sub_block_data.h"
#include "extract_test_util.h"
#include "pack/input_gathering.h"
#include "pack/name_encoding.h"
#include "platform/folders.h"
#include "platform_test_support.h"

#ifdef _WIN32
#include <direct.h>
#include <sddl.h>
#include <windows.h>
// The Windows names get the POSIX spelling, so ExtractInto calls one set of names on every
// platform.
#define chdir _chdir
#define getcwd _getcwd
#else
#include <unistd.h>
#endif

namespace zol {
namespace {

using testing_util::Bytes;
using testing_util::ReadFileBytes;
using testing_util::WriteFileBytes;
using zol_test::ScratchDir;

// Builds an archive from INPUTs exactly as zolpack create does.
bool PackInputs(const std::vector<std::string>& inputs, const GatherOptions& gather, const std::string& archive,
                std::string& error, const std::map<std::string, std::vector<ExtraSubBlock>>& extras = {},
                const WriterOptions& options = WriterOptions()) {
  // Gathers the INPUT paths, then writes every item into a MemorySink. The file on disk is written
  // only after Finish succeeds, so a failed run leaves the archive path as it was. Begin and
  // Finish failures return false without filling `error`.
  std::vector<InputItem> items;
  if (!GatherInputs(inputs, "", items, error)) return false;
  MemorySink sink;
  ArchiveWriter writer(sink, options);
  if (!writer.Begin()) return false;
  for (const InputItem& item : items) {
    // Extras are keyed by the item's archive name in UTF-8 ("in/host.txt"). Items without an entry
    // get an empty list.
    auto x = extras.find(Utf16ToUtf8(item.archiveName));
    if (!AddInputItem(writer, item, gather, x == extras.end() ? std::vector<ExtraSubBlock>() : x->second, error))
      return false;
  }
  return writer.Finish() && WriteFileBytes(archive, sink.bytes());
}

// The blocks of an archive as read by the project's reader: "F name" and
// "D name" for entries, "ACL <data>" and "STM :name=<data>" for sub-blocks.
std::vector<std::string> Blocks(const std::string& archive) {
  // Walks the archive block by block until ReadBlock returns 0 or the end block comes, turning
  // each entry and sub-block into one comparable line.
  std::vector<std::string> out;
  ExtractOptions options;
  ArchiveReader reader(&options);
  EXPECT_TRUE(reader.OpenArchive(archive.c_str(), nullptr));
  while (reader.ReadBlock() != 0) {
    if (reader.currentType == BlockEnd) break;
    if (reader.currentType == BlockFile) {
      out.push_back(std::string(reader.fileHeader.IsDirectory() ? "D " : "F ") + reader.fileHeader.name);
    } else if (reader.currentType == BlockSub) {
      std::vector<uint8_t> data;
      // The sub-block's data is read in full before the line is built, and must be readable for
      // the test to pass.
      EXPECT_TRUE(ReadSubBlockData(reader, &data, nullptr));
      std::string line = reader.subHeader.name;
      const std::vector<uint8_t>& e = reader.subHeader.embeddedData;
      if (!e.empty()) line += " ";
      // Each little-endian 16-bit unit is narrowed to one char. ASCII stream names such as ":one"
      // come out as written, and a trailing odd byte is dropped.
      for (size_t i = 0; i + 1 < e.size(); i += 2) line += char(e[i] | (e[i + 1] << 8));
      // "=" is always appended, so a sub-block with empty data appears as "STM :empty=".
      out.push_back(line + "=" + std::string(data.begin(), data.end()));
    }
    // Every block is skipped past after handling, sub-blocks included, so the next ReadBlock
    // starts at the following header.
    reader.SkipToNextBlock();
  }
  return out;
}

// A name is stored only when it is ':' followed by a nonempty name without a slash, backslash or
// further colon, optionally ending in ":$DATA" in any case. That suffix is dropped: ":one:$data"
// becomes ":one", while "::$DATA", ":a:$OTHER" and ":a:b:$DATA" are refused.
TEST(InputGathering, StoredStreamNames) {
  struct Case {
    const char16_t* system;
    const char16_t* stored;  // null: not stored
  } cases[] = {
      {u":one:$DATA", u":one"}, {u":one:$data", u":one"}, {u":two", u":two"},
      {u":\u00e9t\u00e9:$DATA", u":\u00e9t\u00e9"}, {u"::$DATA", nullptr}, {u":", nullptr},
      {u"", nullptr}, {u"one:$DATA", nullptr}, {u":a\\b:$DATA", nullptr}, {u":a/b", nullptr},
      {u":a:$OTHER", nullptr}, {u":a:b:$DATA", nullptr},
  };
  for (const Case& c : cases) {
    // The out value is checked only for accepted names; a refused name may leave it as it is.
    std::u16string stored = u"unchanged";
    bool ok = StoredStreamName(c.system, stored);
    EXPECT_EQ(ok, c.stored != nullptr) << Utf16ToUtf8(c.system);
    if (c.stored != nullptr) {
      EXPECT_EQ(stored, c.stored) << Utf16ToUtf8(c.system);
    }
  }
}

// Security descriptors and streams as a system would list them.
class FakeMetadata : public MetadataSource {
 public:
  // Names without a descriptor report kMetadataNotSupported. Otherwise the stored bytes come back
  // with securityResult. The error code is 5 whatever the result, so only securityResult decides
  // success.
  MetadataResult Security(const InputItem& item, std::vector<uint8_t>& descriptor, uint32_t& error) override {
    auto it = descriptors.find(Utf16ToUtf8(item.archiveName));
    if (it == descriptors.end()) return kMetadataNotSupported;
    error = 5;
    descriptor = it->second;
    return securityResult;
  }
  // An unknown name leaves `out` as it was but still returns streamsResult. The error code is set
  // to 32 in every case.
  MetadataResult Streams(const InputItem& item, std::vector<FileStream>& out, uint32_t& error) override {
    auto it = streams.find(Utf16ToUtf8(item.archiveName));
    if (it != streams.end()) out = it->second;
    error = 32;
    return streamsResult;
  }
  // Keyed by archive name in UTF-8, for example "in/host.txt", the same form PackInputs uses for
  // extras.
  std::map<std::string, std::vector<uint8_t>> descriptors;
  std::map<std::string, std::vector<FileStream>> streams;
  MetadataResult securityResult = kMetadataOk;
  MetadataResult streamsResult = kMetadataOk;
};

// Builds one listed stream from its system name, as a file system would report it, and its
// contents as text.
FileStream Stream(const char16_t* name, const std::string& data) {
  FileStream s;
  s.systemName = name;
  s.data = Bytes(data);
  return s;
}

class InputGatheringFiles : public ::testing::Test {
 protected:
  // Every test starts with the folder "in", holding an empty folder "sub" and the four-byte file
  // "host.txt", plus the path of the archive a.zol beside it.
  void SetUp() override {
    in = dir.File("in");
    ASSERT_EQ(MakeDirectory(in.c_str(), nullptr, 0), 0);
    ASSERT_EQ(MakeDirectory((in + ScratchDir::sep + "sub").c_str(), nullptr, 0), 0);
    ASSERT_TRUE(WriteFileBytes(in + ScratchDir::sep + "host.txt", Bytes("host")));
    archive = dir.File("a.zol");
  }
  ScratchDir dir;
  std::string in, archive;
};

// Each entry is followed by its descriptor and its named streams; explicit
// sub-blocks replace the saved descriptor and a saved stream of the same name.
TEST_F(InputGatheringFiles, InjectedMetadataBecomesSubBlocks) {
  FakeMetadata fake;
  fake.descriptors["in"] = Bytes("sd-in");
  fake.descriptors["in/host.txt"] = Bytes("sd-host");
  // An empty descriptor gives no sub-block: "D in\\sub" gets its ACL only from the explicit extra.
  fake.descriptors["in/sub"] = Bytes("");  // nothing to store
  // The unnamed "::$DATA" stream and ":bad\\name" are not stored. ":two" is listed here, but the
  // explicit ":two" below replaces it.
  fake.streams["in/host.txt"] = {Stream(u"::$DATA", "main data"), Stream(u":one:$DATA", "1111"),
                                 Stream(u":bad\\name:$DATA", "no"), Stream(u":two:$DATA", "saved"),
                                 Stream(u":empty:$DATA", "")};
  fake.streams["in/sub"] = {Stream(u":d:$DATA", "dd")};
  GatherOptions gather;
  gather.saveSecurity = true;
  gather.saveStreams = true;
  gather.metadata = &fake;
  std::map<std::string, std::vector<ExtraSubBlock>> extras;
  extras["in/host.txt"] = {ExtraSubBlock{u":two", Bytes("explicit")}};
  // An extra with an empty name is a descriptor, and it replaces any saved one.
  extras["in/sub"] = {ExtraSubBlock{u"", Bytes("sd-explicit")}};
  std::string error;
  ASSERT_TRUE(PackInputs({in}, gather, archive, error, extras)) << error;
  // Saved streams keep their listed order and explicit sub-blocks come after the saved ones. That
  // is why ":two" moves to the end for host.txt, and why the explicit ACL follows ":d" for sub.
  std::vector<std::string> expected = {
      "D in", "ACL=sd-in",
      "F in\\host.txt", "ACL=sd-host", "STM :one=1111", "STM :empty=", "STM :two=explicit",
      "D in\\sub", "STM :d=dd", "ACL=sd-explicit",
  };
  EXPECT_EQ(Blocks(archive), expected);

  // Without the options nothing is asked for.
  GatherOptions plain;
  // The fake would still answer, but with neither save option set it is never asked, and the
  // archive holds only the entries.
  plain.metadata = &fake;
  ASSERT_TRUE(PackInputs({in}, plain, archive, error)) << error;
  EXPECT_EQ(Blocks(archive), (std::vector<std::string>{"D in", "F in\\host.txt", "D in\\sub"}));
}

// A failed read stops the archive with a message naming the file; a file
// system without descriptors or streams just gives none.
TEST_F(InputGatheringFiles, MetadataFailuresAndAbsence) {
  struct Case {
    bool security;
    MetadataResult result;
    bool ok;
    const char* message;
  } cases[] = {
      {true, kMetadataFailed, false, "cannot read the security descriptor of "},
      {false, kMetadataFailed, false, "cannot read the streams of "},
      {true, kMetadataNotSupported, true, ""},
      {false, kMetadataNotSupported, true, ""},
  };
  for (const Case& c : cases) {
    FakeMetadata fake;
    fake.descriptors["host.txt"] = Bytes("sd");
    // Only the kind this case saves gets the tested result; the other kind answers kMetadataOk.
    fake.securityResult = c.security ? c.result : kMetadataOk;
    fake.streamsResult = c.security ? kMetadataOk : c.result;
    GatherOptions gather;
    (c.security ? gather.saveSecurity : gather.saveStreams) = true;
    gather.metadata = &fake;
    std::string error;
    EXPECT_EQ(PackInputs({in + ScratchDir::sep + "host.txt"}, gather, archive, error), c.ok) << error;
    if (!c.ok) {
      // The message must start the error text and name the file.
      EXPECT_EQ(error.find(c.message), 0u) << error;
      EXPECT_NE(error.find("host.txt"), std::string::npos) << error;
    } else {
      // A single file given as input is stored under its bare name, without the folder it was
      // found in.
      EXPECT_EQ(Blocks(archive), std::vector<std::string>{"F host.txt"});
    }
  }
}

// Reading the system's own metadata: refused outside Windows; on Windows a
// file and a folder without streams give no "STM" and no failure.
TEST_F(InputGatheringFiles, SystemMetadataOfPlainFiles) {
  GatherOptions gather;
  gather.saveStreams = true;
  std::string error;
  // No metadata source is set here, so the platform's own reading is used.
  bool ok = PackInputs({in}, gather, archive, error);
#ifdef _WIN32
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(Blocks(archive), (std::vector<std::string>{"D in", "F in\\host.txt", "D in\\sub"}));
#else
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "--save-streams is not supported on this platform");
  gather.saveStreams = false;
  gather.saveSecurity = true;
  EXPECT_FALSE(PackInputs({in}, gather, archive, error));
  EXPECT_EQ(error, "--save-security is not supported on this platform");
#endif
}

// Runs the project's extractor over `archive` in the folder `out`.
int ExtractInto(const std::string& archive, const std::string& out) {
  zol_test::FrontEndState state;
  char old[4096];
  // Extraction writes relative to the working folder, so the test enters `out` and then returns to
  // the saved folder.
  EXPECT_NE(getcwd(old, sizeof old), nullptr);
  MakePath(out.c_str(), nullptr, false);
  EXPECT_EQ(chdir(out.c_str()), 0);
  int code;
  // An extraction that ends the process is turned into a ProcessExit, whose code counts as the
  // result. The folder is restored in both cases.
  try {
    code = ExtractArchive(archive.c_str(), nullptr);
  } catch (const zol_test::ProcessExit& e) {
    code = e.code;
  }
  EXPECT_EQ(chdir(old), 0);
  return code;
}

// Files beyond the in-memory limit are stored, in a solid archive too, and
// the files around them keep their compressed, solid stream.
TEST_F(InputGatheringFiles, FilesTooLargeToCompressAreStored) {
  std::string text;
  // The text is 200 lines of repeating content. big is 20000 bytes from a linear congruential
  // sequence, taking bits 16..23 of each state.
  for (int i = 0; i < 200; i++) text += "line " + std::to_string(i % 17) + " of a compressible text\n";
  std::vector<uint8_t> big(20000);
  uint32_t seed = 7;
  for (uint8_t& b : big) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  ASSERT_TRUE(WriteFileBytes(in + ScratchDir::sep + "a.txt", Bytes(text)));
  ASSERT_TRUE(WriteFileBytes(in + ScratchDir::sep + "b.bin", big));
  ASSERT_TRUE(WriteFileBytes(in + ScratchDir::sep + "c.txt", Bytes(text + "end")));
  WriterOptions options;
  options.method = PackMethod::Lz;
  options.level = 1;
  options.solid = true;
  options.makeEncoder = &MakeFileEncoder;
  // The limit of text.size() + 4 admits a.txt and c.txt (3 bytes longer than text) and host.txt,
  // but not the 20000-byte b.bin.
  options.maxCompressSize = text.size() + 4;
  std::string error;
  ASSERT_TRUE(PackInputs({in}, GatherOptions(), archive, error, {}, options)) << error;

  std::map<std::string, uint8_t> methods;
  std::map<std::string, bool> solid;
  ExtractOptions readOptions;
  {
    ArchiveReader reader(&readOptions);
    ASSERT_TRUE(reader.OpenArchive(archive.c_str(), nullptr));
    while (reader.ReadBlock() != 0 && reader.currentType != BlockEnd) {
      if (reader.currentType == BlockFile && !reader.fileHeader.IsDirectory()) {
        methods[reader.fileHeader.name] = reader.fileHeader.method;
        solid[reader.fileHeader.name] = (reader.fileHeader.blockFlags & FileSolid) != 0;
      }
      reader.SkipToNextBlock();
    }
  }
  // Every compressed entry here carries MethodStored + 1; only b.bin, over the limit, is stored as
  // it is.
  EXPECT_EQ(methods["in\\a.txt"], MethodStored + 1);
  EXPECT_EQ(methods["in\\b.bin"], MethodStored);   // over the limit
  EXPECT_EQ(methods["in\\c.txt"], MethodStored + 1);
  EXPECT_EQ(methods["in\\host.txt"], MethodStored + 1);
  // a.txt opens the solid stream, so it has no solid flag. The stored b.bin is left out of the
  // stream.
  EXPECT_FALSE(solid["in\\a.txt"]);
  EXPECT_FALSE(solid["in\\b.bin"]);
  EXPECT_TRUE(solid["in\\c.txt"]);  // continues a.txt's stream across b.bin

  std::string out = dir.File("out");
  EXPECT_EQ(ExtractInto(archive, out), 0);
  const char* names[] = {"a.txt", "b.bin", "c.txt", "host.txt"};
  for (const char* n : names) {
    std::vector<uint8_t> original, extracted;
    ASSERT_TRUE(ReadFileBytes(in + ScratchDir::sep + n, original));
    ASSERT_TRUE(ReadFileBytes(out + ScratchDir::sep + "in" + ScratchDir::sep + n, extracted)) << n;
    EXPECT_EQ(extracted, original) << n;
  }
}


// Files coded ahead on several threads make the archive that one writer
// coding them in turn makes, for every method, encrypted too; each input
// byte is counted once for the progress line, and the archive extracts.
TEST_F(InputGatheringFiles, FilesCodedAheadMakeTheSameArchive) {
  std::string text;
  // 3000 lines of text make files large enough for coding ahead to matter; noise is generated as
  // in the test above.
  for (int i = 0; i < 3000; i++) text += "line " + std::to_string(i % 37) + " of a text file\n";
  std::vector<uint8_t> noise(30000);
  uint32_t seed = 3;
  for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  const std::map<std::string, std::vector<uint8_t>> files = {
      {"a.txt", Bytes(text)}, {"b.bin", noise}, {"c.txt", Bytes(text + "more")},
      {"empty.txt", {}},      {"sub" + std::string(ScratchDir::sep) + "d.txt", Bytes(text.substr(0, 900))}};
  // The expected progress total starts at 4 for host.txt; each written file then adds its size,
  // and the empty file adds zero.
  uint64_t total = 4;  // host.txt
  for (const auto& f : files) {
    ASSERT_TRUE(WriteFileBytes(in + ScratchDir::sep + f.first, f.second));
    total += f.second.size();
  }
  struct Case {
    const char* name;
    PackMethod method;
    int level;
    bool encrypt;
    uint64_t maxBytes;  // held ahead
  };
  const Case cases[] = {{"default", kDefaultPackMethod, kDefaultLzLevel, false, PackAhead::kDefaultMaxBytes},
                        {"lz1, one file held", PackMethod::Lz, 1, false, 1},
                        {"ppm", PackMethod::Ppm, kDefaultLzLevel, false, 70000},
                        {"auto", PackMethod::Auto, kDefaultLzLevel, false, 70000},
                        {"lz5 encrypted", PackMethod::Lz, 5, true, 70000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<uint64_t> serialCount{0}, aheadCount{0};
    WriterOptions options;
    options.method = c.method;
    options.level = c.level;
    options.makeEncoder = &MakeFileEncoder;
    if (c.encrypt) {
      options.password = "pw";
      // Fixed salts make the encrypted archive the same on both runs, so the serial and ahead
      // archives can be compared byte for byte.
      options.fixedSalts = true;
    }
    options.progress = &serialCount;
    std::string error;
    // The reference archive comes from the serial path. The same options, with a second progress
    // counter, then drive the ahead path.
    ASSERT_TRUE(PackInputs({in}, GatherOptions(), archive, error, {}, options)) << error;
    std::vector<uint8_t> serial;
    ASSERT_TRUE(ReadFileBytes(archive, serial));

    std::vector<InputItem> items;
    ASSERT_TRUE(GatherInputs({in}, "", items, error)) << error;
    options.progress = &aheadCount;
    MemorySink sink;
    ArchiveWriter writer(sink, options);
    // The writer must report that it codes files apart before the PackAhead results are handed to
    // it.
    ASSERT_TRUE(writer.CodesFilesApart());
    ASSERT_TRUE(writer.Begin());
    {
      PackAhead ahead(options, items, 3, c.maxBytes);
      for (size_t i = 0; i < items.size(); i++) {
        PackedFile packed;
        // Items are taken in order. Folders give no ready result and files do, and a failure stops
        // the case with its message.
        PackAhead::Result r = ahead.Take(i, packed, error);
        ASSERT_NE(r, PackAhead::kFailed) << error;
        EXPECT_EQ(r == PackAhead::kReady, !items[i].found.isDirectory);
        // A ready result is handed to AddInputItem so the file is not coded again; folders pass
        // nullptr.
        ASSERT_TRUE(AddInputItem(writer, items[i], GatherOptions(), {}, error,
                                 r == PackAhead::kReady ? &packed : nullptr))
            << error;
      }
    }
    // Finish runs after the PackAhead has left its scope.
    ASSERT_TRUE(writer.Finish());
    // The archive coded ahead must equal the serial archive byte for byte, and each input byte
    // must count once in both progress totals.
    EXPECT_EQ(sink.bytes(), serial);
    EXPECT_EQ(serialCount.load(), total);
    EXPECT_EQ(aheadCount.load(), total);
    // Encrypted archives are only compared, since the extractor is given no password.
    if (c.encrypt) continue;
    // Each case extracts into its own folder, named by the case's index in the array.
    std::string out = dir.File("out-" + std::to_string(&c - cases));
    EXPECT_EQ(ExtractInto(archive, out), 0);
    for (const auto& f : files) {
      std::vector<uint8_t> extracted;
      EXPECT_TRUE(ReadFileBytes(out + ScratchDir::sep + "in" + ScratchDir::sep + f.first, extracted)) << f.first;
      EXPECT_EQ(extracted, f.second) << f.first;
    }
  }
}

// A file that changes between the scan and the reading fails its entry.
TEST_F(InputGatheringFiles, FilesCodedAheadReportChangedFiles) {
  std::vector<InputItem> items;
  std::string error;
  ASSERT_TRUE(WriteFileBytes(in + ScratchDir::sep + "grows.txt", Bytes("short")));
  ASSERT_TRUE(GatherInputs({in}, "", items, error)) << error;
  // The file is rewritten longer after the scan, so its size no longer matches the gathered item.
  ASSERT_TRUE(WriteFileBytes(in + ScratchDir::sep + "grows.txt", Bytes("longer now")));
  WriterOptions options;
  options.method = PackMethod::Lz;
  options.makeEncoder = &MakeFileEncoder;
  PackAhead ahead(options, items, 2);
  bool reported = false;
  // Items are taken in order until one fails; grows.txt must be the one, reporting the change in
  // its message.
  for (size_t i = 0; i < items.size() && !reported; i++) {
    PackedFile packed;
    reported = ahead.Take(i, packed, error) == PackAhead::kFailed;
  }
  EXPECT_TRUE(reported);
  EXPECT_NE(error.find("changed while it was read"), std::string::npos) << error;
}


// ---- the records of a backup read ---------------------------------------------

class MemoryBackup : public BackupStreamSource {
 public:
  // A nonzero failWith makes every read fail with that code. Otherwise up to `size` bytes are
  // copied from pos, and a read at the end succeeds with got = 0.
  bool Read(void* buffer, uint32_t size, uint32_t& got, uint32_t& error) override {
    if (failWith != 0) {
      error = failWith;
      return false;
    }
    got = uint32_t(std::min<size_t>(size, bytes.size() - pos));
    if (got != 0) std::memcpy(buffer, bytes.data() + pos, got);
    pos += got;
    return true;
  }
  bool Skip(uint64_t size, uint32_t& error) override {
    // Skipping past the end fails with code 25 and leaves pos at the end, so later reads return
    // nothing.
    if (size > bytes.size() - pos) {
      error = 25;  // seek error
      pos = bytes.size();
      return false;
    }
    pos += size_t(size);
    return true;
  }
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  uint32_t failWith = 0;
};

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  // Appends v in little-endian order, lowest byte first.
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

// One record: header, UTF-16LE name, contents (`declared` overrides the size).
std::vector<uint8_t> Record(uint32_t id, const std::u16string& name, const std::string& data,
                            uint64_t declared = UINT64_MAX) {
  // The header is five little-endian 32-bit words: id, a zero word, the size's low and high
  // halves, and the name's length in bytes. The UTF-16LE name and the data follow. The data may be
  // shorter than the declared size.
  std::vector<uint8_t> b;
  uint64_t size = declared != UINT64_MAX ? declared : data.size();
  Put32(b, id);
  Put32(b, 0);
  Put32(b, uint32_t(size));
  Put32(b, uint32_t(size >> 32));
  Put32(b, uint32_t(name.size() * 2));
  for (char16_t c : name) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(BackupStreams, RecordsToStreams) {
  const uint32_t kData = 1, kSecurity = 3;
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // Only the kBackupAlternateData records become streams, in order and with their full system
  // names. The records of kData and kSecurity are passed over.
  std::vector<uint8_t> good = join({Record(kData, u"", "main contents"), Record(kBackupAlternateData, u":a:$DATA", "hello"),
                                    Record(kSecurity, u"", "descript"), Record(kBackupAlternateData, u":empty:$DATA", ""),
                                    Record(kBackupAlternateData, u":\u00e9:$DATA", "x")});
  std::vector<uint8_t> oddName = Record(kBackupAlternateData, u":a", "x");
  // Byte 16 is the low byte of the name-length field. Setting it to 3 gives an odd byte count,
  // which is not a whole number of UTF-16 units.
  oddName[16] = 3;
  // 1025 units make a name too long for the parser, so it fails with kErrorInvalidData.
  std::vector<uint8_t> longName = Record(kBackupAlternateData, std::u16string(1025, u'n'), "x");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t failWith;
    MetadataResult result;
    uint32_t error;
    std::vector<std::string> streams;  // name=contents
  } cases[] = {
      {"streams among other records", good, 0, kMetadataOk, 0, {":a:$DATA=hello", ":empty:$DATA=", ":\xc3\xa9:$DATA=x"}},
      {"nothing at all", {}, 0, kMetadataOk, 0, {}},
      {"refused as unsupported", good, 50, kMetadataNotSupported, 50, {}},
      {"refused otherwise", good, 5, kMetadataFailed, 5, {}},
      {"cut header", std::vector<uint8_t>(good.begin(), good.begin() + 10), 0, kMetadataFailed, kErrorInvalidData, {}},
      {"odd name size", oddName, 0, kMetadataFailed, kErrorInvalidData, {}},
      {"name too long", longName, 0, kMetadataFailed, kErrorInvalidData, {}},
      {"cut contents", Record(kBackupAlternateData, u":a:$DATA", "short", 100), 0, kMetadataFailed, kErrorInvalidData, {}},
      {"stream too large", Record(kBackupAlternateData, u":a:$DATA", "", kMaxStreamSize + 1), 0, kMetadataFailed,
       kErrorStreamTooLarge, {}},
      {"other record beyond the end", Record(kData, u"", "abc", uint64_t(1) << 33), 0, kMetadataFailed, 25, {}},
  };
  for (const Case& c : cases) {
    MemoryBackup source;
    source.bytes = c.bytes;
    source.failWith = c.failWith;
    std::vector<FileStream> streams;
    uint32_t error = 0;
    // The declared 2^33 bytes of the non-stream record go through MemoryBackup::Skip, which fails
    // with code 25. A stream over kMaxStreamSize fails before any contents are read.
    EXPECT_EQ(ParseBackupStreams(source, streams, error), c.result) << c.what;
    if (c.result != kMetadataOk) {
      EXPECT_EQ(error, c.error) << c.what;
      continue;
    }
    std::vector<std::string> got;
    // Names are converted to UTF-8 for comparison, so the "é" name appears as "\xc3\xa9".
    for (const FileStream& f : streams) got.push_back(Utf16ToUtf8(f.systemName) + "=" + std::string(f.data.begin(), f.data.end()));
    EXPECT_EQ(got, c.streams) << c.what;
  }
}

#ifdef _WIN32
// The DACL of a self-relative descriptor as bytes (empty when it has none).
std::vector<uint8_t> DaclOf(const std::vector<uint8_t>& descriptor) {
  // Returns AclSize bytes starting at the ACL. The result is empty when the descriptor is empty,
  // the query fails, or the DACL is absent or null.
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  if (descriptor.empty() ||
      !GetSecurityDescriptorDacl(const_cast<uint8_t*>(descriptor.data()), &present, &acl, &defaulted) || !present ||
      acl == nullptr)
    return {};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(acl);
  return std::vector<uint8_t>(p, p + acl->AclSize);
}

std::vector<uint8_t> DaclOfFile(const std::string& path) {
  std::vector<uint8_t> descriptor;
  uint32_t error = 0;
  // The narrow path is widened into a fixed buffer of kPathSize units before the read.
  WideChar wide[kPathSize];
  NarrowToWide(path.c_str(), wide, kPathSize);
  EXPECT_EQ(ReadFileSecurity(wide, descriptor, error), kMetadataOk) << path << ": error " << error;
  return DaclOf(descriptor);
}

std::string CurrentUserSid() {
  HANDLE token;
  // Returns the current user's SID as SDDL text, or an empty string if the token or its user
  // cannot be read.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  uint8_t buffer[256];
  DWORD size = 0;
  std::string result;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
    char* text = nullptr;
    if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
      result = text;
      // The text from ConvertSidToStringSidA is freed with LocalFree once it has been copied into
      // result.
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return result;
}

bool SetDacl(const std::string& path, const std::string& sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  // Only the DACL part of the parsed descriptor is applied, and the descriptor is freed whether or
  // not the apply succeeded.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) return false;
  bool ok = SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, sd) != 0;
  LocalFree(sd);
  return ok;
}

// A file's and a folder's real DACL goes into the archive and comes back on
// extraction (under Wine the DACL maps to the Unix mode, which is what a
// fresh file's differs in: it has read access for everyone).
TEST_F(InputGatheringFiles, SavedDescriptorsRoundTrip) {
  std::string user = CurrentUserSid();
  ASSERT_FALSE(user.empty());
  // A protected DACL that gives full access only to SYSTEM and the current user, which differs
  // from a fresh file's.
  const std::string sddl = "D:P(A;;FA;;;SY)(A;;FA;;;" + user + ")";
  const std::string file = in + "\\host.txt", folder = in + "\\sub";
  ASSERT_TRUE(WriteFileBytes(dir.File("fresh.txt"), Bytes("fresh")));
  std::vector<uint8_t> fresh = DaclOfFile(dir.File("fresh.txt"));
  ASSERT_TRUE(SetDacl(file, sddl));
  ASSERT_TRUE(SetDacl(folder, sddl));
  std::vector<uint8_t> fileDacl = DaclOfFile(file), folderDacl = DaclOfFile(folder);
  ASSERT_FALSE(fileDacl.empty());
  ASSERT_NE(fileDacl, fresh) << "the DACL did not change: the round trip could not be told from a fresh file";

  GatherOptions gather;
  gather.saveSecurity = true;
  std::string error;
  ASSERT_TRUE(PackInputs({in}, gather, archive, error)) << error;
  std::vector<std::string> blocks = Blocks(archive);
  // With security saved, each of the three entries is followed by its descriptor block.
  ASSERT_EQ(blocks.size(), 6u);
  const char* kinds[] = {"D in", "ACL=", "F in\\host.txt", "ACL=", "D in\\sub", "ACL="};
  // Descriptor data is binary, so only the prefix of each line is checked, through rfind at
  // position 0.
  for (size_t i = 0; i < blocks.size(); i++) EXPECT_EQ(blocks[i].rfind(kinds[i], 0), 0u) << blocks[i];

  std::string out = dir.File("out");
  EXPECT_EQ(ExtractInto(archive, out), 0);
  // The extracted file and folder must carry the DACL read before packing, not that of a fresh
  // file.
  EXPECT_EQ(DaclOfFile(out + "\\in\\host.txt"), fileDacl);
  EXPECT_EQ(DaclOfFile(out + "\\in\\sub"), folderDacl);
  std::vector<uint8_t> data;
  ASSERT_TRUE(ReadFileBytes(out + "\\in\\host.txt", data));
  EXPECT_EQ(data, Bytes("host"));
}

// Streams from an injected list reach the extracted file (under Wine a
// stream name makes a file beside the host; reading "host:name" finds it).
TEST_F(InputGatheringFiles, InjectedStreamsAreExtracted) {
  FakeMetadata fake;
  fake.streams["in/host.txt"] = {Stream(u"::$DATA", "main"), Stream(u":one:$DATA", "first stream"),
                                 Stream(u":two:$DATA", "second")};
  GatherOptions gather;
  gather.saveStreams = true;
  gather.metadata = &fake;
  std::string error;
  ASSERT_TRUE(PackInputs({in}, gather, archive, error)) << error;
  std::string out = dir.File("out");
  EXPECT_EQ(ExtractInto(archive, out), 0);
  std::vector<uint8_t> data;
  // Opening "host.txt:one" reads the named stream. The main contents stay "host", not the listed
  // "main", because the unnamed stream is not stored.
  ASSERT_TRUE(ReadFileBytes(out + "\\in\\host.txt:one", data));
  EXPECT_EQ(data, Bytes("first stream"));
  ASSERT_TRUE(ReadFileBytes(out + "\\in\\host.txt:two", data));
  EXPECT_EQ(data, Bytes("second"));
  ASSERT_TRUE(ReadFileBytes(out + "\\in\\host.txt", data));
  EXPECT_EQ(data, Bytes("host"));
}
#endif

}  // namespace
}  // namespace zol
