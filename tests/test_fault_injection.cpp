// Every platform call of an extraction made to fail in turn (the test build
// of the platform layer, src/platform/fault_injection.h): one run per call,
// each ending with a defined exit code and a message, no temporary file left,
// no file under its final name with other contents, and the files that were
// there before unchanged unless replaced whole. Each run is a child process,
// so that the fatal path ends it as it ends the module (no destructor runs).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "extract/error_reporter.h"
#include "extract/extractor.h"
#include "extract_test_util.h"
#include "frontend/install_state.h"
#include "frontend/recording_ui.h"
#include "pack/archive_writer.h"
#include "pack/file_encoder.h"
#include "platform/fault_injection.h"
#include "platform/folders.h"
#include "platform/memory.h"

namespace zol {
namespace {

using namespace testing_util;

namespace fs = std::filesystem;

int TemporariesBelow(const fs::path& folder) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename().string().rfind("__zol_", 0) == 0) n++;
  return n;
}

// The child's report: the site of the failed call, the number of calls, and
// the message lines ("E " for an error line, "  " for another).
std::string reportPath;
RecordingUi* childUi = nullptr;

[[noreturn]] void ReportAndExit(int code) {
  if (FILE* f = std::fopen(reportPath.c_str(), "w")) {
    std::fprintf(f, "%d %llu\n", int(InjectedFaultSite()), static_cast<unsigned long long>(FaultCallsCounted()));
    for (const auto& l : childUi->lines) std::fprintf(f, "%s%s\n", l.error ? "E " : "  ", l.text.c_str());
    std::fclose(f);
  }
  _exit(code);
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    v[i] = uint8_t(seed >> 16);
  }
  return v;
}

std::vector<uint8_t> Text(size_t n) {
  std::string s;
  while (s.size() < n) s += "line " + std::to_string(s.size()) + " of a text that compresses well\n";
  s.resize(n);
  return Bytes(s);
}

struct Expected {
  std::string path;  // '/' separated, below the destination
  std::vector<uint8_t> data;
};

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FaultInjectionBuilt()) GTEST_SKIP() << "not the test build of the platform layer";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldDir_ = cwd;
    const char* tmp = std::getenv("TMPDIR");
    root_ = fs::path(tmp != nullptr ? tmp : "/tmp") / ("zolfault_" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_);
    previousUi_ = SetUi(&ui_);
  }
  void TearDown() override {
    if (!FaultInjectionBuilt()) return;
    ArmFault(0);
    EXPECT_EQ(chdir(oldDir_.c_str()), 0);
    SetUi(previousUi_);
    ResetSfxOptions();
    ResetInstallState();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  // A solid LZ archive, encrypted, over two volumes: folders, a file split
  // between the volumes, one that replaces a file of the destination.
  void MakeArchive() {
    WriterOptions options;
    options.solid = true;
    options.method = PackMethod::Lz;
    options.makeEncoder = &MakeFileEncoder;
    options.password = "fault password";
    options.cryptVersion = 36;
    options.volumeSize = 40000;
    expected_ = {{"docs/readme.txt", Text(3000)},
                 {"docs/sub/data.bin", Pattern(60000, 5)},
                 {"replace.txt", Bytes("the new contents")},
                 {"top.txt", Text(500)}};
    MemorySink sink;
    ArchiveWriter writer(sink, options);
    ASSERT_TRUE(writer.Begin()) << writer.Error();
    for (const char* folder : {"docs", "docs/sub", "empty"}) {
      EntryInfo d;
      d.name = std::u16string(folder, folder + std::string(folder).size());
      d.isDirectory = true;
      d.attributes = 0x10;
      d.modify = MakeHeaderTime(2020, 5, 6, 7, 8, 10, 0);
      ASSERT_TRUE(writer.AddDirectory(d)) << writer.Error();
    }
    for (const Expected& e : expected_) {
      EntryInfo f;
      f.name = std::u16string(e.path.begin(), e.path.end());
      f.modify = MakeHeaderTime(2021, 1, 2, 3, 4, 6, 0);
      f.size = e.data.size();
      ASSERT_TRUE(writer.AddFile(f, e.data.data(), e.data.size())) << writer.Error();
    }
    ASSERT_TRUE(writer.Finish()) << writer.Error();
    ASSERT_EQ(sink.volumes.size(), 2u);
    for (size_t i = 0; i < sink.volumes.size(); i++)
      ASSERT_TRUE(WriteFileBytes((root_ / ("set.part" + std::to_string(i + 1) + ".zol")).string(), sink.volumes[i]));
  }

  // A fresh destination with a file the archive replaces and one it does
  // not know, both read-only with an old time.
  void MakeDestination() {
    ASSERT_EQ(chdir(root_.string().c_str()), 0);
    std::error_code ec;
    if (fs::exists("out")) {
      for (auto it = fs::recursive_directory_iterator("out", ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      fs::remove_all("out", ec);
    }
    fs::create_directories("out");
    ASSERT_EQ(chdir("out"), 0);
    for (const char* name : {"replace.txt", "kept.txt"}) {
      ASSERT_TRUE(WriteFileBytes(name, Bytes(std::string("old ") + name)));
      ASSERT_TRUE(SetAttributesByName(name, nullptr, kAttrReadOnly));
    }
    ASSERT_TRUE(LookUpName("replace.txt", oldReplace_));
    ASSERT_TRUE(LookUpName("kept.txt", oldKept_));
  }

  // Extracts in a child process with the `failAt`th call failing (0: none).
  int Run(uint64_t failAt) {
    reportPath = (root_ / "report.txt").string();
    std::remove(reportPath.c_str());
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      ResetSfxOptions();
      ResetInstallState();
      errorReporter.Reset();
      sfxOptions.overwriteAll = true;
      childUi = &ui_;
      SetExitHandler(ReportAndExit);
      std::string first = (root_ / "set.part1.zol").string();
      ArmFault(failAt);
      ReportAndExit(ExtractArchive(first.c_str(), nullptr, false, "fault password"));
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the run ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    lines_.clear();
    site_ = FaultSite::kCount;
    calls_ = 0;
    FILE* f = std::fopen(reportPath.c_str(), "r");
    EXPECT_NE(f, nullptr) << "no report from the run";
    if (f != nullptr) {
      int site = 0;
      unsigned long long calls = 0;
      if (std::fscanf(f, "%d %llu\n", &site, &calls) == 2) {
        site_ = FaultSite(site);
        calls_ = calls;
      }
      char line[4096];
      while (std::fgets(line, sizeof line, f) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (text.size() >= 2) lines_.push_back({text.substr(2), text[0] == 'E'});
      }
      std::fclose(f);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Lines() const {
    std::string s;
    for (const auto& l : lines_) s += (l.error ? "E: " : "   ") + l.text + "\n";
    return s;
  }

  // The checks of one run that ended with `code`.
  void CheckOutcome(int code) {
    static const int kDefined[] = {0, 1, 2, 3, 5, 6, 8, 9, 255};
    bool defined = false;
    for (int c : kDefined) defined = defined || c == code;
    EXPECT_TRUE(defined) << "exit code " << code;
    bool errorLine = false;
    for (const auto& l : lines_) errorLine = errorLine || l.error;
    // A failed seek ends the run without a text (the message has none).
    if (code != 0 && site_ != FaultSite::kSeek) {
      EXPECT_TRUE(errorLine) << "exit code " << code << " without a message";
    }
    EXPECT_EQ(TemporariesBelow("."), 0);
    for (const Expected& e : expected_) {
      std::vector<uint8_t> data;
      if (!ReadFileBytes(e.path, data)) {
        EXPECT_NE(code, 0) << e.path << " missing after a successful run";
        continue;
      }
      if (e.path == "replace.txt" && data != e.data) {
        // Not replaced: the old file as it was.
        EXPECT_EQ(data, Bytes("old replace.txt"));
        FoundEntry now;
        ASSERT_TRUE(LookUpName("replace.txt", now));
        EXPECT_EQ(now.attributes, oldReplace_.attributes);
        EXPECT_EQ(now.rawModification, oldReplace_.rawModification);
        EXPECT_NE(code, 0) << "replace.txt kept after a successful run";
        continue;
      }
      EXPECT_EQ(data, e.data) << e.path << " under its name with other contents";
    }
    std::vector<uint8_t> kept;
    ASSERT_TRUE(ReadFileBytes("kept.txt", kept));
    EXPECT_EQ(kept, Bytes("old kept.txt"));
    FoundEntry now;
    ASSERT_TRUE(LookUpName("kept.txt", now));
    EXPECT_EQ(now.attributes, oldKept_.attributes);
    EXPECT_EQ(now.rawModification, oldKept_.rawModification);
  }

  RecordingUi ui_;
  std::vector<RecordingUi::Line> lines_;  // of the last run
  fs::path root_;
  std::vector<Expected> expected_;
  FoundEntry oldReplace_, oldKept_;
  uint64_t calls_ = 0;
  FaultSite site_ = FaultSite::kCount;

 private:
  std::string oldDir_;
  Ui* previousUi_ = nullptr;
};

TEST_F(FaultInjection, EveryCallOfAnExtractionFailsInTurn) {
  MakeArchive();
  MakeDestination();
  ASSERT_EQ(Run(0), 0) << Lines();
  CheckOutcome(0);
  const uint64_t total = calls_;
  ASSERT_GT(total, 20u);

  std::map<std::string, int> sites;
  std::map<int, int> codes;
  for (uint64_t n = 1; n <= total; n++) {
    MakeDestination();
    int code = Run(n);
    SCOPED_TRACE("call " + std::to_string(n) + " (" + FaultSiteName(site_) + "), exit code " +
                 std::to_string(code) + "\n" + Lines());
    ASSERT_NE(site_, FaultSite::kCount) << "call " << n << " was not made again";
    sites[FaultSiteName(site_)]++;
    codes[code]++;
    CheckOutcome(code);
    if (site_ == FaultSite::kClose) {
      // Also the close of a complete file before it takes its name: the
      // file goes with the run.
      EXPECT_EQ(code, kExitFatal);
      bool shown = false;
      for (const auto& l : lines_) shown = shown || l.text == "File close error";
      EXPECT_TRUE(shown);
    }
    if (HasFailure()) break;
  }
  std::string summary = std::to_string(total) + " calls failed in turn:";
  for (const auto& s : sites) summary += " " + s.first + " " + std::to_string(s.second);
  summary += "; exit codes:";
  for (const auto& c : codes) summary += " " + std::to_string(c.first) + "x" + std::to_string(c.second);
  RecordProperty("injection_points", int(total));
  std::printf("%s\n", summary.c_str());
}

}  // namespace
}  // namespace zol

#endif  // _WIN32
