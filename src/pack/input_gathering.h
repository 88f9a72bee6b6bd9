// The inputs of an archive: the files and folders found on disk for the
// command line's INPUTs, in archive order, and the writing of each one with
// the "ACL" and "STM" sub-blocks that belong to it.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pack/archive_writer.h"
#include "platform/file_security.h"
#include "platform/folders.h"

namespace zol {

struct InputItem {
  std::u16string diskPath;     // '/' joins the parts added here
  std::u16string archiveName;  // '/' separated
  FoundEntry found;
  uint32_t unixMode = 0;       // st_mode of what is stored (POSIX; 0 elsewhere)
};

// A command-line text (UTF-8; other bytes are taken one by one) as UTF-16.
std::u16string InputTextToUtf16(const std::string& utf8);

// Resolves INPUTs (UTF-8; relative to `directory` when not empty) and scans
// folders recursively in sorted order. An input is named by its last
// component, or by its path below `directory`; "." or "dir/.." put the
// folder's contents at the top level. False with `error` when an input is
// missing or a folder cannot be read.
//
// Only files and folders are stored. Outside Windows, FIFOs, sockets and
// devices (which could block the reading or have no contents) are skipped,
// and so are broken links and links back into a folder being scanned;
// other links are followed. Each skipped entry, and each link followed to
// a place outside its INPUT, adds a line to `notes` (when given).
bool GatherInputs(const std::vector<std::string>& inputs, const std::string& directory,
                  std::vector<InputItem>& items, std::string& error, std::vector<std::string>* notes = nullptr);

// Where the security descriptors and streams of inputs come from: the file
// system by default; tests give their own.
class MetadataSource {
 public:
  virtual ~MetadataSource() = default;
  virtual MetadataResult Security(const InputItem& item, std::vector<uint8_t>& descriptor, uint32_t& error);
  virtual MetadataResult Streams(const InputItem& item, std::vector<FileStream>& streams, uint32_t& error);
};

// A sub-block given explicitly for an entry (zolpack create --acl / --stream).
struct ExtraSubBlock {
  std::u16string streamName;  // ":name"; empty for a security descriptor
  std::vector<uint8_t> data;
};

struct GatherOptions {
  bool allTimes = false;      // creation and access times as well
  bool saveSecurity = false;  // an "ACL" sub-block from each input's descriptor
  bool saveStreams = false;   // an "STM" sub-block for each alternate stream
  MetadataSource* metadata = nullptr;  // null: the file system
  // Attributes are the items' Unix modes (for a writer with host system
  // Unix) instead of Windows attribute bits.
  bool unixModes = false;
};

// The name an "STM" sub-block keeps for a stream the system lists as
// `systemName` (":name:$DATA" or ":name"): ":name". False for the unnamed
// main stream, for other stream types and for names with '/' or '\', which
// the extractor would not write.
bool StoredStreamName(const std::u16string& systemName, std::u16string& stored);

// Writes one input: its file or folder block, then its sub-blocks: the
// descriptor (an explicit one replaces the saved one) and the streams (an
// explicit stream replaces a saved one of the same name). False with `error`.
// `packed`: the file's data as PackAhead coded it (files only; the writer
// must code its files apart), instead of reading and coding it here.
bool AddInputItem(ArchiveWriter& writer, const InputItem& item, const GatherOptions& options,
                  const std::vector<ExtraSubBlock>& extras, std::string& error, PackedFile* packed = nullptr);

// Reads a whole input file: exactly item.found.size bytes, else false with
// `error` (also when the file has grown since it was found).
bool ReadInputFile(const InputItem& item, std::vector<uint8_t>& data, std::string& error);

// Reads and codes the files of an archive whose writer codes its files apart
// (ArchiveWriter::CodesFilesApart) ahead of the writer, on `threads` threads
// with an encoder each, so that the writer gets the bytes it would have made
// itself. Files are started in archive order and taken in that order; at
// most threads + 2 files, and beyond the first of them at most `maxBytes`
// of input, are held at a time. The writer's progress counter counts the
// coded bytes.
class PackAhead {
 public:
  static constexpr uint64_t kDefaultMaxBytes = uint64_t(256) << 20;
  PackAhead(const WriterOptions& options, const std::vector<InputItem>& items, int threads,
            uint64_t maxBytes = kDefaultMaxBytes);
  ~PackAhead();  // waits for the files being coded
  PackAhead(const PackAhead&) = delete;
  PackAhead& operator=(const PackAhead&) = delete;

  enum Result { kNotAhead, kReady, kFailed };
  // Waits for items[index], asked in ascending order: kReady with its data,
  // kFailed with `error`, or kNotAhead for an item left to the writer
  // (folders, files larger than the writer compresses).
  Result Take(size_t index, PackedFile& out, std::string& error);

 private:
  struct Job {
    size_t item = 0;
    bool done = false, ok = false;
    PackedFile packed;
    std::string error;
  };
  void Work();
  bool CanStart() const;

  const std::vector<InputItem>& items_;
  WriterOptions options_;
  uint64_t maxBytes_;
  size_t maxFiles_;
  std::vector<Job> jobs_;
  std::vector<size_t> jobOfItem_;  // index in jobs_ + 1, 0: not coded ahead
  std::mutex lock_;
  std::condition_variable changed_;
  size_t next_ = 0;        // the next job to start
  size_t taken_ = 0;       // jobs taken by the writer
  uint64_t heldBytes_ = 0; // input bytes of the jobs started and not taken
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zol
