#include "extract/extractor.h"

#include <cstring>
#include <memory>

#include "archive/archive_reader.h"
#include "archive/security_streams.h"
#include "archive/volumes.h"
#include "extract/error_reporter.h"
#include "extract/name_masks.h"
#include "extract/overwrite.h"
#include "platform/folders.h"
#include "platform/memory.h"
#include "platform/name_text.h"
#include "platform/paths.h"
#include "platform/printable_name.h"
#include "platform/system.h"
#include "platform/time_stamp.h"
#include "report/report.h"

namespace zol {

namespace {
// Message identifiers without a built-in text (nothing is shown with it).
enum { kMessageDevice = 1030, kMessageRepairedName = 1110, kMessageNothingExtracted = 835 };
constexpr uint64_t kPresizeLimit = 100000000;
// Smaller files are not given their size ahead: three more calls per file
// for no gain in placement.
constexpr uint64_t kPresizeMinimum = 1 << 20;
// MakeOutputFolders results.
enum { kFolderMadeNow = 0, kFolderThere = 1, kFolderInTheWay = 2 };

// The mode bits of an entry made on a Unix system (never set-uid, set-gid
// or sticky); kNoUnixMode for other systems.
uint32_t UnixModeOf(const FileHeader& h) {
  return h.hostSystem == HostUnix ? (h.attributes & 0777u) : kNoUnixMode;
}
}  // namespace

ExtractOptions::~ExtractOptions() { FillBytes(password, 0, sizeof password); }

Extractor::Extractor(ExtractOptions& opts) : options(opts), unpacker(packedIO) {}

Extractor::~Extractor() { FillBytes(password, 0, sizeof password); }

void Extractor::ExtractAll() {
  WriteSignalsIgnored writeSignals;
  WalkArchive(options.archiveName, options.archiveWideName[0] != 0 ? options.archiveWideName : nullptr);
  if (createdCount == 0) {
    if (!passwordRefused) ReportError("%s", UiText(kMessageNothingExtracted));
    RaiseExitCode(kExitWarning);
  }
}

void Extractor::WalkArchive(const char* name, const WideChar* wideName) {
  ArchiveReader archive(&options);
  if (!archive.OpenOrReport(name, wideName)) {
    RaiseExitCode(kExitOpen);
    return;
  }
  if (!archive.CheckArchive(true)) {
    if (HasExtension(name, "zol")) RaiseExitCode(kExitWarning);
    return;
  }
  if (!archive.IsOpen()) return;
  packedIO.archiveSize = archive.LengthOfFile();
  if (options.password[0] != 0) CopyText(password, sizeof password, options.password);
  lastExtracted = false;
  verificationSeen = false;
  packedIO.continuesInNextVolume = false;
  for (;;) {
    size_t size = archive.ReadBlock();
    if (!ExtractEntry(archive, size)) break;
  }
}

bool Extractor::ExtractEntry(ArchiveReader& archive, size_t headerSize) {
  if (headerSize == 0 || archive.currentType != BlockFile) return ExtractOtherBlock(archive, headerSize);
  return ExtractFile(archive);
}

bool Extractor::ExtractOtherBlock(ArchiveReader& archive, size_t headerSize) {
  if (headerSize == 0) {
    if (!packedIO.continuesInNextVolume || !archive.IsOpen()) return false;
    if (!SwitchVolume(archive, nullptr, options.command)) {
      RaiseExitCode(kExitWarning);
      return false;
    }
    verificationSeen = false;
    packedIO.continuesInNextVolume = false;
    // Go on with the block just read from the new volume.
    return ExtractEntry(archive, 1);
  }
  switch (archive.currentType) {
    case BlockVerifyOld:
    case BlockVerify:
      verificationSeen = true;
      break;
    case BlockSub:
      if (std::strcmp(archive.subHeader.name, "AV") == 0) verificationSeen = true;
      if (lastExtracted && !options.testMode)
        ApplySubBlock(options, outputName, outputWideName[0] != 0 ? outputWideName : nullptr, archive);
      break;
    case BlockEnd:
      if (!(archive.endHeader.blockFlags & EndNextVolume)) return false;
      if (!SwitchVolume(archive, nullptr, options.command)) {
        RaiseExitCode(kExitWarning);
        return false;
      }
      verificationSeen = false;
      archive.Seek(kSeekStart, archive.currentBlockPos);
      return true;
    default:
      break;
  }
  archive.SkipToNextBlock();
  return true;
}

bool Extractor::MakeDirectoryEntry(const FileHeader& h, uint32_t unixMode) {
  const WideChar* wide = outputWideName[0] != 0 ? outputWideName : nullptr;
  createdCount++;
  if (options.testMode) return true;
  // Folders are made and entered without following links; a link or a file
  // of the name is asked about like a file in the way.
  int made = MakeOutputFolders(outputName, wide, false);
  if (made == kFolderInTheWay) {
    bool declined = false;
    CreateOutput(options, nullptr, outputName, outputWideName, h.dosTime, h.fullUnpackedSize, &declined);
    wide = outputWideName[0] != 0 ? outputWideName : nullptr;
    made = MakeOutputFolders(outputName, wide, false);
  }
  if (made == kFolderMadeNow || made == kFolderThere) {
    lastExtracted = true;
    TimeStamp modified = ToTimeStamp(h.times[TimeModify]);
    SetOutputFolderInfo(outputName, wide, h.attributes, unixMode, &modified);
  } else {
    ReportError("Cannot create folder %s", outputName);
    RaiseExitCode(kExitCreate);
  }
  return true;
}

bool Extractor::ExtractFile(ArchiveReader& archive) {
  FileHeader& h = archive.fileHeader;
  lastExtracted = false;
  if (verificationSeen) return false;
  errorReporter.CheckSignalBreak();

  char entryName[kPathSize];
  WideChar entryWideName[kPathSize] = {};
  OemToAnsi(h.name, h.name);
  CopyText(entryName, sizeof entryName, h.name);
  bool selected = SelectEntry(options.masks, entryName, nullptr, nullptr) != 0;
  bool unicode = (h.blockFlags & FileUnicodeName) != 0 && h.wideName[0] != 0;
  if (unicode) {
    SafeRelativeName(h.wideName, entryWideName, kPathSize);
    char converted[kPathSize];
    if (WideToNarrow(entryWideName, converted, sizeof converted) && IsValidName(converted))
      CopyText(entryName, sizeof entryName, converted);
  }
  SafeRelativeName(entryName, entryName, sizeof entryName);

  if (h.hostSystem <= HostWindows && (h.attributes & AttrVolumeLabel)) {
    archive.SkipToNextBlock();
    return true;
  }
  if (h.blockFlags & FileVersioned) selected = false;
  uint32_t unixMode = UnixModeOf(h);
  ConvertForeignAttributes(h);

  packedIO.continuesInNextVolume = (h.blockFlags & FileSplitAfter) != 0;
  packedIO.volumeMissing = false;
  archive.Seek(kSeekStart, archive.nextBlockPos - int64_t(h.fullPackedSize));

  bool decodeOnly = false;
  bool extract = false;
  bool testMode = options.testMode;
  DiskFile output;
  if (selected || archive.isSolid) {
    decodeOnly = !selected;
    // The line names the file that is created: the wide name when it is used.
    char shownName[kPathSize * 4];
    if (unicode && UseWideName(entryWideName))
      WideNameForLine(entryWideName, shownName, sizeof shownName);
    else
      NarrowNameForLine(entryName, shownName, sizeof shownName);
    if (!ShowFileProgress(shownName, decodeOnly)) {
      // Cancelled before this file: the break is the run's outcome, not
      // the "nothing extracted" warning that follows when no file was made.
      RaiseExitCode(kExitUserBreak);
      return false;
    }
    if ((h.blockFlags & FileEncrypted) && password[0] == 0) {
      // The prompt names the file in its characters (the wide name's own
      // form, UTF-8 beyond the ANSI page).
      char promptName[kPathSize];
      if (unicode && UseWideName(entryWideName)) {
        WideToNameText(entryWideName, promptName, sizeof promptName);
      } else {
        CopyText(promptName, sizeof promptName, entryName);
      }
      if (!AskPassword(password, promptName)) {
        LogError(nullptr);
        LogError("Wrong password for %s", entryName);
        passwordRefused = true;
        return false;
      }
    }
    CopyText(outputName, sizeof outputName, entryName);
    if (unicode)
      CopyWide(outputWideName, kPathSize, entryWideName);
    else
      outputWideName[0] = 0;
    extract = !decodeOnly && !(h.blockFlags & FileSplitBefore);
    if (h.versionNeeded != 29 && h.versionNeeded != 36 && h.method != MethodStored) {
      ReportError("Unknown method in %s", entryName);
      extract = false;
      RaiseExitCode(kExitWarning);
    }

    if (h.IsDirectory()) {
      if (!extract) {
        archive.SkipToNextBlock();
        return true;
      }
      MakeDirectoryEntry(h, unixMode);
      archive.SkipToNextBlock();
      return true;
    }

    if (extract && !testMode) {
      bool declined = false;
      if (!CreateOutput(options, &output, outputName, outputWideName, h.dosTime, h.fullUnpackedSize, &declined)) {
        extract = false;
        if (!declined) {
          ReportError("Cannot create %s", outputName);
          RaiseExitCode(kExitCreate);
          if (!IsValidName(outputName)) {
            ReportError(UiText(kMessageRepairedName), outputName);
            RepairName(outputName, true);
            MakeOutputFolders(outputName, nullptr, true);
            outputWideName[0] = 0;
            if (CreateOutput(options, &output, outputName, nullptr, h.dosTime, h.fullUnpackedSize, &declined))
              extract = true;
            else
              ReportError("Cannot create %s", outputName);
          }
        }
      }
    }
    if (!extract && archive.isSolid) {
      decodeOnly = true;
      testMode = true;
      extract = true;
    }

    if (extract) {
      if (!decodeOnly) {
        // Before any data: the name the file is to take must not be a
        // device or a pipe (a temporary file is asked about that name).
        if (output.OutputIsDevice()) {
          ReportError(UiText(kMessageDevice), outputName);
          errorReporter.FatalWriteError(outputName);
        }
        createdCount++;
      }
      uint64_t archiveSize = packedIO.archiveSize;
      packedIO.Reset();
      packedIO.archiveSize = archiveSize;
      packedIO.command = options.command;
      packedIO.continuesInNextVolume = (h.blockFlags & FileSplitAfter) != 0;
      if (h.blockFlags & FileEncrypted)
        packedIO.SetDecryption(h.versionNeeded, password, (h.blockFlags & FileSalt) ? h.salt : nullptr,
                               h.versionNeeded >= 36);
      packedIO.packedLeft = h.fullPackedSize;
      packedIO.AttachFiles(&archive, testMode ? nullptr : &output);
      packedIO.testMode = testMode;
      packedIO.noOutputCrc = decodeOnly;
      if (!testMode && !archive.brokenHeader && h.fullUnpackedSize >= kPresizeMinimum &&
          h.fullPackedSize * 2048 > h.fullUnpackedSize &&
          (h.fullUnpackedSize < kPresizeLimit || archive.LengthOfFile() > h.fullPackedSize))
        output.Presize(h.fullUnpackedSize);

      if (!(h.blockFlags & FileSplitBefore)) {
        if (h.method == MethodStored) {
          packedIO.CopyStored(h.fullUnpackedSize);
        } else {
          if (!windowAttached_) {
            if (!unpacker.AttachWindow()) OutOfMemory();
            windowAttached_ = true;
          }
          unpacker.outputLimit = h.fullUnpackedSize;
          unpacker.Unpack(h.versionNeeded, (h.blockFlags & FileSolid) != 0);
        }
      }
      // A signal that ended a prompt on the way ends the run here.
      errorReporter.CheckSignalBreak();
      if (archive.IsOpen()) archive.SkipToNextBlock();

      // After a volume switch `h` is the header of the entry's last part.
      // Data that ends before (or runs past) the declared size is damaged
      // like data with a wrong CRC: a file holds exactly the bytes written.
      bool broken = false;
      bool sizeWrong = h.fullUnpackedSize != kUnknownUnpackedSize && !(h.blockFlags & FileSplitBefore) &&
                       packedIO.unpackedWritten != h.fullUnpackedSize;
      if (!decodeOnly && (sizeWrong || ~packedIO.unpackedCrc != h.dataCrc)) {
        if (h.blockFlags & FileEncrypted)
          ReportError("CRC failed in the encrypted file %s (wrong password ?)", entryName);
        else
          ReportError("CRC failed in %s", entryName);
        broken = true;
        RaiseExitCode(kExitCrc);
      }
      if (!testMode && !broken) {
        // Only now does the file replace what had its name.
        TimeStamp modified = ToTimeStamp(h.times[TimeModify]);
        output.SetTimes(&modified);
        if (output.Commit(h.attributes, unixMode)) {
          lastExtracted = true;
        } else {
          ReportError("Cannot create %s", outputName);
          RaiseExitCode(kExitCreate);
        }
      }
      if (testMode && !decodeOnly && !broken) lastExtracted = true;
    }
  }

  if (packedIO.volumeMissing || !archive.IsOpen()) return false;
  if (!extract && !archive.isSolid) archive.SkipToNextBlock();
  return true;
}

int ExtractArchive(const char* archiveName, const WideChar* archiveWideName, bool testMode,
                   const char* password) {
  errorReporter.Reset();
  std::unique_ptr<ExtractOptions> options(new ExtractOptions);
  options->command = testMode ? 'T' : 'X';
  options->testMode = testMode;
  options->masks.masks.Add("*");
  CopyText(options->archiveName, sizeof options->archiveName, archiveName);
  if (archiveWideName != nullptr) CopyWide(options->archiveWideName, kPathSize, archiveWideName);
  if (password != nullptr) CopyText(options->password, sizeof options->password, password);
  std::unique_ptr<Extractor> extractor(new Extractor(*options));
  // Ctrl-C and termination requests take the cancel path, which removes the
  // file being written.
  struct SignalWatch {
    SignalWatch() { WatchBreakSignals(true); }
    ~SignalWatch() { WatchBreakSignals(false); }
  } watch;
  extractor->ExtractAll();
  // A request that came after the last file still ends the run as cancelled.
  errorReporter.CheckSignalBreak();
  return errorReporter.exitCode;
}

}  // namespace zol
