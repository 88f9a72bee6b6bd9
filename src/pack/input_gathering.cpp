/*
 * Turns the command-line inputs into a sorted list of items (a disk path plus the name stored in
 * the archive), walking folders depth-first, and writes each item into the archive with its
 * attributes, times and, if asked, security descriptor and streams. GatherInputs starts one
 * ScanContext per input and drives ScanInto and ScanChildren, which call each other; on POSIX the
 * context keeps the input's real path and the chain of folders being scanned, so links that leave
 * the input are reported and links back into an ancestor are skipped. AddInputItem writes a
 * folder, a file already compressed, or a file it reads itself, then its sub-blocks. PackAhead
 * reads and compresses files on worker threads ahead of the writer, and its Take must be called in
 * item order.
 */
#include "pack/input_gathering.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "crypt/crc32.h"
#include "pack/name_encoding.h"
#include "platform/disk_file.h"
#include "platform/fault_injection.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace zol {

namespace {

// A path in both forms for the platform calls.
struct WideBuf {
  // Wide form, terminated; on Windows with backslashes as separators.
  WideChar w[kPathSize];
  // Narrow form made from the wide one, for calls that take both.
  char n[kPathSize];
  // Copies at most kPathSize - 1 units and drops the rest silently, so callers check Fits first.
  explicit WideBuf(const std::u16string& s) {
    size_t k = 0;
    for (; k < s.size() && k + 1 < kPathSize; k++) {
      char16_t c = s[k];
#ifdef _WIN32
      if (c == u'/') c = u'\\';
#endif
      w[k] = WideChar(c);
    }
    w[k] = 0;
    WideToNarrow(w, n, kPathSize);
  }
  // True when the string and its terminator fit in kPathSize units.
  static bool Fits(const std::u16string& s) { return s.size() + 1 < kPathSize; }
};

std::u16string FromWide(const WideChar* w) {
  std::u16string s;
  for (; *w; w++) s.push_back(char16_t(*w));
  return s;
}

bool IsSep(char16_t c) { return c == u'/' || c == u'\\'; }

// Never shortens below one character, so "/" stays "/" while "dir//" becomes "dir".
std::u16string StripTrailingSeps(std::u16string p) {
  while (p.size() > 1 && IsSep(p.back())) p.pop_back();
  return p;
}

std::u16string LastComponent(const std::u16string& p) {
  size_t i = p.size();
  while (i > 0 && !IsSep(p[i - 1]) && !(i == 2 && p[1] == u':')) i--;
  return p.substr(i);
}

// "a" and "b" give "a/b", "a/" and "b" give "a/b", and an empty `a` gives `b` unchanged.
std::u16string Join(const std::u16string& a, const std::u16string& b) {
  if (a.empty()) return b;
  if (IsSep(a.back())) return a + b;
  return a + u'/' + b;
}

// A path too long for WideBuf is reported as not found.
bool LookUp(const std::u16string& path, FoundEntry& entry) {
  if (!WideBuf::Fits(path)) return false;
  WideBuf b(path);
  // '?' and '*' are characters of the name here, not a pattern.
  return LookUpLiteralName(b.n, entry, b.w);
}

// What one INPUT's scan keeps besides the items.
struct ScanContext {
  // When null, Note drops its lines.
  std::vector<std::string>* notes = nullptr;
#ifndef _WIN32
  std::string root;  // the INPUT's real path: links that leave it are reported
  std::vector<std::pair<dev_t, ino_t>> openFolders;  // being scanned: a link to one loops
#endif
  void Note(const std::string& line) {
    if (notes != nullptr) notes->push_back(line);
  }
};

#ifndef _WIN32
// Falls back to the given path when realpath fails; the buffer realpath allocates is freed here.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string s(real);
  std::free(real);
  return s;
}

// Compares whole components: "/usr/lib" is below "/usr" but "/usrx" is not, and every path is
// below "/".
bool IsBelow(const std::string& path, const std::string& root) {
  if (path == root || root == "/") return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// Entries that are neither files nor folders: reading them could block
// (a FIFO, a terminal) or give no contents.
const char* SpecialKind(mode_t mode) {
  if (S_ISREG(mode) || S_ISDIR(mode)) return nullptr;
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "neither a file nor a folder";
}
#endif

// Declared ahead because the scanning functions call each other.
bool ScanInto(const std::u16string& diskPath, const std::u16string& archiveName, std::vector<InputItem>& items,
              std::string& error, int depth, ScanContext& context);
bool ScanChildrenOf(const std::u16string& diskPath, const std::u16string& prefix, std::vector<InputItem>& items,
                    std::string& error, int depth, ScanContext& context);

// The entries below folder `diskPath`, sorted, named below `prefix` (empty:
// at the top level).
bool ScanChildren(const std::u16string& diskPath, const std::u16string& prefix, std::vector<InputItem>& items,
                  std::string& error, int depth, ScanContext& context) {
#ifndef _WIN32
  // The folder's identity stays in openFolders only while its children are scanned, so the list
  // always holds just the ancestors of the entry being looked at; if stat fails the children are
  // still scanned, but no link can be matched to this folder.
  struct stat folder;
  if (stat(Utf16ToUtf8(diskPath).c_str(), &folder) == 0) {
    context.openFolders.emplace_back(folder.st_dev, folder.st_ino);
    bool ok = ScanChildrenOf(diskPath, prefix, items, error, depth, context);
    context.openFolders.pop_back();
    return ok;
  }
#endif
  return ScanChildrenOf(diskPath, prefix, items, error, depth, context);
}

bool ScanChildrenOf(const std::u16string& diskPath, const std::u16string& prefix, std::vector<InputItem>& items,
                    std::string& error, int depth, ScanContext& context) {
  // Bounds the recursion, since links to folders are followed.
  if (depth > 256) {
    error = "folders nested too deeply at " + Utf16ToUtf8(diskPath);
    return false;
  }
  // Lists every entry of the folder through the "*" pattern.
  std::u16string mask = Join(diskPath, u"*");
  if (!WideBuf::Fits(mask)) {
    error = "path too long: " + Utf16ToUtf8(diskPath);
    return false;
  }
  std::vector<std::u16string> children;
  {
    WideBuf m(mask);
    FolderScan scan;
    scan.SetPattern(m.n, m.w);
    // One entry is reused for every match; its error flag, read after the loop, tells a read
    // failure from the end of the listing.
    std::unique_ptr<FoundEntry> e(new FoundEntry());
    while (scan.NextMatch(*e)) {
      // Prefers the wide name when the scan gave one; the last component is kept in case the scan
      // returns a longer path.
      std::u16string full = e->wideName[0] ? FromWide(e->wideName) : InputTextToUtf16(e->name);
      children.push_back(LastComponent(full));
    }
    if (e->error) {
      error = "cannot read folder " + Utf16ToUtf8(diskPath);
      return false;
    }
  }
  // Sorting by UTF-16 code units makes the archive order independent of the order the system lists
  // entries in.
  std::sort(children.begin(), children.end());
  // The first hard error stops the whole scan.
  for (const std::u16string& c : children)
    if (!ScanInto(Join(diskPath, c), prefix.empty() ? c : prefix + u'/' + c, items, error, depth + 1, context))
      return false;
  return true;
}

// Adds the entry and, for a folder, everything below it. Skipped entries (broken links, special
// files, loops) only add a note and return true; false means an error that ends the gather.
bool ScanInto(const std::u16string& diskPath, const std::u16string& archiveName, std::vector<InputItem>& items,
              std::string& error, int depth, ScanContext& context) {
  InputItem item;
  item.diskPath = diskPath;
  item.archiveName = archiveName;
  item.found = FoundEntry();
#ifndef _WIN32
  std::string path = Utf16ToUtf8(diskPath);
  struct stat st;
  // lstat sees the link itself; stat below then follows it. FaultHere lets a run force this
  // failure.
  if (FaultHere(FaultSite::kFind) || lstat(path.c_str(), &st) != 0) {
    error = "cannot open " + path;
    return false;
  }
  bool link = S_ISLNK(st.st_mode);
  if (link && stat(path.c_str(), &st) != 0) {
    context.Note(path + ": a broken link, skipped");
    return true;
  }
  // Checked on the followed mode, so a link to a FIFO is skipped as well.
  if (const char* kind = SpecialKind(st.st_mode)) {
    context.Note(path + ": " + kind + (link ? " behind a link" : "") + ", skipped");
    return true;
  }
  if (link) {
    // A link to a folder now being scanned, such as a/b pointing to a, would recurse without end.
    for (const auto& open : context.openFolders) {
      if (S_ISDIR(st.st_mode) && open.first == st.st_dev && open.second == st.st_ino) {
        context.Note(path + ": a link to a folder that contains it, skipped");
        return true;
      }
    }
    // Links that leave the input are still followed; the note only tells where the stored contents
    // came from.
    std::string target = RealPath(path);
    if (!IsBelow(target, context.root))
      context.Note(path + ": a link to " + target + " outside the input; the " +
                   (S_ISDIR(st.st_mode) ? "folder" : "file") + " it points to is stored as " +
                   Utf16ToUtf8(archiveName));
  }
  // The mode of the followed target, since st was refilled by stat for links.
  item.unixMode = uint32_t(st.st_mode);
#endif
  if (!LookUp(diskPath, item.found)) {
    error = "cannot open " + Utf16ToUtf8(diskPath);
    return false;
  }
  bool isDir = item.found.isDirectory;
  items.push_back(item);
  // The depth is passed on unchanged; ScanChildrenOf adds one for each child.
  return !isDir || ScanChildren(diskPath, archiveName, items, error, depth, context);
}

HeaderTime ToHeaderTime(const TimeStamp& t) {
  // Year 0 marks a missing time, which becomes an empty HeaderTime.
  if (t.year == 0) return HeaderTime();
  return MakeHeaderTime(t.year, t.month, t.day, t.hour, t.minute, t.second, uint32_t(t.remainder));
}

#ifndef _WIN32
// A regular file opened without blocking: a name that turned into a FIFO or
// a device after the scan is refused instead of waited on.
class PosixFileSource : public DataSource {
 public:
  ~PosixFileSource() override {
    if (fd_ >= 0) close(fd_);
  }
  // O_NONBLOCK keeps open from waiting on a FIFO without a writer; once fstat shows a regular file
  // the flag is cleared so reads behave normally. Any failure returns false, and the destructor
  // closes a descriptor already opened.
  bool Open(const std::string& path) {
    if (FaultHere(FaultSite::kOpen)) return false;
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int flags = fcntl(fd_, F_GETFL);
    return flags != -1 && fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == 0;
  }
  // Loops until `size` bytes or end of file, retrying reads cut by signals, so a short count means
  // end of file; on an error it returns -1 and the bytes already read are not reported.
  long Read(uint8_t* buffer, size_t size) override {
    size_t done = 0;
    if (FaultHere(FaultSite::kRead)) return -1;
    while (done < size) {
      ssize_t n = read(fd_, buffer + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += size_t(n);
    }
    return long(done);
  }

 private:
  int fd_ = -1;
};
#endif

// Lets a DiskFile serve as the writer's DataSource, turning any negative count into -1.
class FileSource : public DataSource {
 public:
  explicit FileSource(DiskFile& f) : f_(f) {}
  long Read(uint8_t* buffer, size_t size) override {
    int32_t n = f_.Read(buffer, size);
    return n < 0 ? -1 : long(n);
  }

 private:
  DiskFile& f_;
};

std::string MetadataError(const char* what, const InputItem& item, uint32_t code) {
  std::string message = std::string("cannot read the ") + what + " of " + Utf16ToUtf8(item.diskPath);
  // For a stream over the limit, the limit is shown in MiB (bytes shifted right by 20).
  if (code == kErrorStreamTooLarge)
    return message + ": a stream is larger than " + std::to_string(kMaxStreamSize >> 20) + " MiB";
  return message + " (system error " + std::to_string(code) + ")";
}

// Case-insensitive ASCII suffix test.
bool EndsWithNoCase(const std::u16string& s, const char* suffix) {
  size_t n = std::char_traits<char>::length(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; i++) {
    char16_t c = s[s.size() - n + i];
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    if (c != char16_t(suffix[i])) return false;
  }
  return true;
}

// Writes the security descriptor, then the item's own streams, then `extras`. An extra with an
// empty stream name is a descriptor and stops the source's descriptor from being read; an extra
// whose name equals a stored stream name replaces that stream.
bool WriteSubBlocks(ArchiveWriter& writer, const InputItem& item, const GatherOptions& options,
                    const std::vector<ExtraSubBlock>& extras, std::string& error) {
  MetadataSource fileSystem;
  // A caller's metadata source, when given, is used instead of the file system.
  MetadataSource& source = options.metadata != nullptr ? *options.metadata : fileSystem;
  auto explicitDescriptor = [&]() {
    for (const ExtraSubBlock& x : extras)
      if (x.streamName.empty()) return true;
    return false;
  };
  if (options.saveSecurity && !explicitDescriptor()) {
    std::vector<uint8_t> descriptor;
    uint32_t code = 0;
    MetadataResult r = source.Security(item, descriptor, code);
    if (r == kMetadataFailed) {
      error = MetadataError("security descriptor", item, code);
      return false;
    }
    // Results other than ok or failed, and empty descriptors, write nothing.
    if (r == kMetadataOk && !descriptor.empty() && !writer.AddSecurity(descriptor)) {
      error = writer.Error();
      return false;
    }
  }
  if (options.saveStreams) {
    std::vector<FileStream> streams;
    uint32_t code = 0;
    if (source.Streams(item, streams, code) == kMetadataFailed) {
      error = MetadataError("streams", item, code);
      return false;
    }
    for (const FileStream& s : streams) {
      std::u16string name;
      // Names that StoredStreamName refuses, such as the unnamed data stream, are left out without
      // an error.
      if (!StoredStreamName(s.systemName, name)) continue;
      bool replaced = false;
      for (const ExtraSubBlock& x : extras) replaced = replaced || x.streamName == name;
      if (!replaced && !writer.AddStream(name, s.data)) {
        error = writer.Error();
        return false;
      }
    }
  }
  for (const ExtraSubBlock& x : extras) {
    bool ok = x.streamName.empty() ? writer.AddSecurity(x.data) : writer.AddStream(x.streamName, x.data);
    if (!ok) {
      error = writer.Error();
      return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// `read` on the item's path; a path too long for the system is not found.
template <class Out>
MetadataResult ReadMetadata(MetadataResult (*read)(const WideChar*, Out&, uint32_t&), const InputItem& item,
                            Out& out, uint32_t& error) {
  // The error code is set here because no system call is made.
  if (!WideBuf::Fits(item.diskPath)) {
    error = kErrorPathNotFound;
    return kMetadataFailed;
  }
  WideBuf path(item.diskPath);
  return read(path.w, out, error);
}

}  // namespace

MetadataResult MetadataSource::Security(const InputItem& item, std::vector<uint8_t>& descriptor, uint32_t& error) {
  return ReadMetadata(ReadFileSecurity, item, descriptor, error);
}

MetadataResult MetadataSource::Streams(const InputItem& item, std::vector<FileStream>& streams, uint32_t& error) {
  return ReadMetadata(ReadFileStreams, item, streams, error);
}

// Input that is not valid UTF-8 is kept as one unit per byte: byte 0xE9 becomes U+00E9.
std::u16string InputTextToUtf16(const std::string& utf8) {
  std::u16string w;
  if (!Utf8ToUtf16(utf8, w)) {
    w.clear();
    for (unsigned char c : utf8) w.push_back(c);
  }
  return w;
}

// Each input gets its own context; with `directory` set, inputs are found below it.
bool GatherInputs(const std::vector<std::string>& inputs, const std::string& directory,
                  std::vector<InputItem>& items, std::string& error, std::vector<std::string>* notes) {
  std::u16string base = InputTextToUtf16(directory);
  for (const std::string& in : inputs) {
    ScanContext context;
    context.notes = notes;
    std::u16string input = StripTrailingSeps(InputTextToUtf16(in));
    // Without a base the stored name is the last component ("a/b/c" is stored as "c"); with one it
    // is the input as given.
    std::u16string disk = base.empty() ? input : Join(base, input);
    std::u16string name = base.empty() ? LastComponent(input) : input;
    while (!name.empty() && (IsSep(name[0]) || name[0] == u'.')) {
      // "./x" and "/x" under -C: store the part below.
      if (name.size() >= 2 && name[0] == u'.' && !IsSep(name[1])) break;
      // "/x" becomes "x", and "./x" loses '.' then '/' to become "x"; ".hidden" and ".." stop the
      // loop because their second character is no separator, and "." empties the name.
      name.erase(0, 1);
    }
#ifndef _WIN32
    // The root that IsBelow tests followed links against.
    context.root = RealPath(Utf16ToUtf8(disk));
#endif
    // Such an input must be a folder; its entries are stored with no folder name in front.
    if (name.empty() || name == u"." || name == u"..") {
      // An input such as "." or "dir/..": its contents go to the top level.
      FoundEntry fe;
      if (!LookUp(disk, fe) || !fe.isDirectory) {
        error = "cannot open " + in;
        return false;
      }
      if (!ScanChildren(disk, u"", items, error, 0, context)) return false;
      continue;
    }
    if (!ScanInto(disk, name, items, error, 0, context)) return false;
  }
  return true;
}

// Strips a ":$DATA" suffix in any case, then needs a leading ':' and at least one more character
// with no ':', separator or NUL: ":s:$DATA" becomes ":s", while "::$DATA" leaves ":" and is
// refused.
bool StoredStreamName(const std::u16string& systemName, std::u16string& stored) {
  std::u16string name = systemName;
  if (EndsWithNoCase(name, ":$DATA")) name.resize(name.size() - 6);
  if (name.size() < 2 || name[0] != u':') return false;
  for (size_t i = 1; i < name.size(); i++)
    if (name[i] == u':' || IsSep(name[i]) || name[i] == 0) return false;
  stored = name;
  return true;
}

bool AddInputItem(ArchiveWriter& writer, const InputItem& item, const GatherOptions& options,
                  const std::vector<ExtraSubBlock>& extras, std::string& error, PackedFile* packed) {
  // A caller's metadata source makes platform support unnecessary.
  if ((options.saveSecurity || options.saveStreams) && options.metadata == nullptr && !FileMetadataSupported()) {
    error = std::string(options.saveSecurity ? "--save-security" : "--save-streams") +
            " is not supported on this platform";
    return false;
  }
  EntryInfo e;
  e.name = item.archiveName;
  // Only these four attribute bits are stored; with Unix modes the line below replaces them.
  e.attributes = item.found.attributes & (AttrReadOnly | AttrHidden | AttrSystem | AttrArchive);
  // Unix modes: the file type and the permission bits of st_mode.
  if (options.unixModes)
    e.attributes = (item.unixMode & 07777) | (item.found.isDirectory ? kUnixDirectoryMode : kUnixFileMode);
  e.modify = ToHeaderTime(item.found.modificationTime);
  if (options.allTimes) {
    e.create = ToHeaderTime(item.found.creationTime);
    e.access = ToHeaderTime(item.found.accessTime);
  }
  if (item.found.isDirectory) {
    if (!writer.AddDirectory(e)) {
      error = writer.Error();
      return false;
    }
    return WriteSubBlocks(writer, item, options, extras, error);
  }
  // Files get the archive bit unless Unix modes are stored.
  if (!options.unixModes) e.attributes |= AttrArchive;
  e.size = item.found.size;
  // Data compressed earlier, for example by PackAhead, is written instead of reading the file.
  if (packed != nullptr) {
    if (!writer.AddPackedFile(e, *packed)) {
      error = writer.Error();
      return false;
    }
    return WriteSubBlocks(writer, item, options, extras, error);
  }
  if (!WideBuf::Fits(item.diskPath)) {
    error = "path too long: " + Utf16ToUtf8(item.diskPath);
    return false;
  }
#ifdef _WIN32
  DiskFile file;
  file.errorsFatal = false;
  WideBuf path(item.diskPath);
  if (!file.Open(path.n, path.w)) {
    error = "cannot open " + Utf16ToUtf8(item.diskPath);
    return false;
  }
  FileSource source(file);
#else
  PosixFileSource source;
  if (!source.Open(Utf16ToUtf8(item.diskPath))) {
    error = "cannot open " + Utf16ToUtf8(item.diskPath) + " as a file";
    return false;
  }
#endif
  // AddFile reads the size found by the scan; the one-byte read after it fails on any byte more,
  // so a file that grew from 100 to 101 bytes is an error.
  if (!writer.AddFile(e, source)) {
    error = writer.Error();
    return false;
  }
  uint8_t extra;
  if (source.Read(&extra, 1) != 0) {
    error = Utf16ToUtf8(item.diskPath) + " changed while it was read";
    return false;
  }
#ifdef _WIN32
  file.Close();
#endif
  return WriteSubBlocks(writer, item, options, extras, error);
}

// ---- reading and coding ahead ------------------------------------------------------

bool ReadInputFile(const InputItem& item, std::vector<uint8_t>& data, std::string& error) {
  // Reads exactly the scanned size: fewer bytes is a read error, any byte more means the file
  // changed.
  const std::string shown = Utf16ToUtf8(item.diskPath);
  if (!WideBuf::Fits(item.diskPath)) {
    error = "path too long: " + shown;
    return false;
  }
  // Refuses sizes above half of the address space before the buffer is sized.
  if (item.found.size > SIZE_MAX / 2) {
    error = "file too large to compress: " + shown;
    return false;
  }
  data.resize(size_t(item.found.size));
  uint8_t extra = 0;
  long got = 0, more = 0;
#ifdef _WIN32
  // Plain C files: this runs on several threads, beside the writer's files.
  WideBuf path(item.diskPath);
  FILE* f = _wfopen(path.w, L"rb");
  if (f == nullptr) {
    error = "cannot open " + shown;
    return false;
  }
  got = long(std::fread(data.data(), 1, data.size(), f));
  more = long(std::fread(&extra, 1, 1, f));
  if (std::ferror(f)) got = -1;
  std::fclose(f);
#else
  PosixFileSource source;
  if (!source.Open(Utf16ToUtf8(item.diskPath))) {
    error = "cannot open " + shown + " as a file";
    return false;
  }
  // An empty file skips the read, but the one-byte probe still catches growth.
  got = data.empty() ? 0 : source.Read(data.data(), data.size());
  // After a failed read no probe is made; the check below reports the read error.
  more = got < 0 ? 0 : source.Read(&extra, 1);
#endif
  if (got < 0 || size_t(got) < data.size()) {
    error = "read error in " + shown;
    return false;
  }
  if (more != 0) {
    error = shown + " changed while it was read";
    return false;
  }
  return true;
}

// jobOfItem_ holds the job index plus one, so 0 marks folders and files above maxCompressSize,
// which are not read ahead. Workers may hold threads + 2 files not yet taken: 4 threads give 6.
PackAhead::PackAhead(const WriterOptions& options, const std::vector<InputItem>& items, int threads,
                     uint64_t maxBytes)
    : items_(items), options_(options), maxBytes_(maxBytes) {
  if (threads < 1) threads = 1;
  maxFiles_ = size_t(threads) + 2;
  jobOfItem_.assign(items.size(), 0);
  for (size_t i = 0; i < items.size(); i++) {
    const InputItem& it = items[i];
    if (it.found.isDirectory || it.found.size > options.maxCompressSize) continue;
    Job job;
    job.item = i;
    jobs_.push_back(std::move(job));
    jobOfItem_[i] = jobs_.size();
  }
  // Without jobs or an encoder factory no worker threads are started.
  if (jobs_.empty() || options.makeEncoder == nullptr) return;
  // Statics of the checksum code are set up here, before any thread races for them.
  uint8_t warm = 0;
  (void)Crc32(0xFFFFFFFFu, &warm, 1);
  // Never more threads than jobs.
  for (int t = 0; t < threads && size_t(t) < jobs_.size(); t++) threads_.emplace_back(&PackAhead::Work, this);
}

// Workers see stop_ when they next wait; one in the middle of a job finishes it before it can be
// joined.
PackAhead::~PackAhead() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// Held files are those started but not yet taken. A job starts while fewer than maxFiles_ are held
// and its size fits in maxBytes_ with theirs, except that with nothing held it starts at any size,
// so the file the writer waits for is never blocked by the byte limit.
bool PackAhead::CanStart() const {
  if (next_ >= jobs_.size()) return false;
  size_t held = next_ - taken_;
  if (held == 0) return true;  // the file the writer waits for: whatever its size
  return held < maxFiles_ && heldBytes_ + items_[jobs_[next_].item].found.size <= maxBytes_;
}

void PackAhead::Work() {
  // Each worker makes its own encoder; if none can be made, every job it takes fails with a
  // message.
  std::unique_ptr<FileEncoder> encoder = options_.makeEncoder(EncoderOptionsOf(options_));
  if (encoder) encoder->progress = options_.progress;
  std::vector<uint8_t> data;
  for (;;) {
    size_t j;
    {
      std::unique_lock<std::mutex> hold(lock_);
      // Wakes on stop, on every job started, or when Take frees room.
      changed_.wait(hold, [this] { return stop_ || next_ >= jobs_.size() || CanStart(); });
      if (stop_ || next_ >= jobs_.size()) return;
      j = next_++;
      // Bytes are counted when a job starts and given back in Take.
      heldBytes_ += items_[jobs_[j].item].found.size;
    }
    // Only this thread touches the job until it is marked done.
    Job& job = jobs_[j];
    bool ok = false;
    std::string error;
    PackedFile packed;
    if (!encoder) {
      error = "this compression method is not available";
    } else if (ReadInputFile(items_[job.item], data, error)) {
      ok = PackFileApart(*encoder, data.data(), data.size(), packed);
      if (!ok) error = "compression failed";
    }
    // A buffer above 16 MiB is released rather than kept for the next file.
    if (data.capacity() > (size_t(1) << 24)) std::vector<uint8_t>().swap(data);  // hold no large file
    {
      // Results are published under the lock, so Take sees done only with them in place.
      std::lock_guard<std::mutex> hold(lock_);
      job.ok = ok;
      job.error = std::move(error);
      job.packed = std::move(packed);
      job.done = true;
    }
    changed_.notify_all();
  }
}

// Items must be taken in the order of their jobs. kNotAhead means the item was not queued and must
// be read by the caller; otherwise this waits for the job to finish, then frees its share of the
// budget and wakes workers that may now start more.
PackAhead::Result PackAhead::Take(size_t index, PackedFile& out, std::string& error) {
  if (index >= jobOfItem_.size() || jobOfItem_[index] == 0) return kNotAhead;
  size_t j = jobOfItem_[index] - 1;
  std::unique_lock<std::mutex> hold(lock_);
  if (threads_.empty() || j != taken_) {
    error = "internal error: files taken out of order";
    return kFailed;
  }
  changed_.wait(hold, [&] { return jobs_[j].done; });
  Job& job = jobs_[j];
  taken_ = j + 1;
  heldBytes_ -= items_[job.item].found.size;
  Result r = job.ok ? kReady : kFailed;
  // A failed job passes only its error message.
  if (job.ok) out = std::move(job.packed);
  else error = job.error;
  // Leaves no compressed data behind in the job after it is taken.
  job.packed = PackedFile();
  hold.unlock();
  changed_.notify_all();
  return r;
}

}  // namespace zol
