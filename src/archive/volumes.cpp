/*
 * Carries reading from one volume of a split set to the next. It first checks the packed CRC of
 * the part just read. It then closes the volume and opens the next by its stepped name. The set's
 * numbering style is tried first, then old style once, then the user is asked. In the new volume
 * it finds the continuing block and resets the pipeline's counters for it. If no volume is
 * supplied, it reopens the previous one at the saved position and returns false.
 */
#include "archive/volumes.h"

#include "archive/archive_reader.h"
#include "archive/volume_names.h"
#include "extract/packed_data_io.h"
#include "platform/paths.h"
#include "report/report.h"

namespace zol {

namespace {
// String-table texts of the volume switch.
enum { kVolumePackedCrc = 114, kVolumeAbsent = 119, kVolumeExtractingFrom = 121 };
}  // namespace

bool SwitchVolume(ArchiveReader& reader, PackedDataIO* pipeline, char command) {
  (void)command;
  uint8_t type = reader.currentType;
  const FileHeader& current = type == BlockSub ? reader.subHeader : reader.fileHeader;
  bool split = (type == BlockFile || type == BlockSub) && (current.blockFlags & FileSplitAfter);

  // Checked only for split blocks of version 20 or later whose stored CRC is not all ones; the
  // running CRC is kept complemented, hence the `~`.
  if (pipeline != nullptr && split && current.versionNeeded >= 20 && current.dataCrc != 0xFFFFFFFFu &&
      ~pipeline->packedCrc != current.dataCrc)
    ReportError(UiText(kVolumePackedCrc), OemToAnsiName(current.name));

  // Saved with both names so the old volume can be reopened at this spot if no next volume turns
  // up.
  int64_t position = reader.Tell();
  char previousName[kPathSize];
  WideChar previousWide[kPathSize];
  CopyText(previousName, sizeof previousName, reader.name);
  CopyWide(previousWide, kPathSize, reader.wideName);
  reader.Close();

  bool oldStyle = (reader.mainHeader.blockFlags & MainNewNumbering) == 0;
  char name[kPathSize];
  CopyText(name, sizeof name, previousName);
  StepVolumeName(name, sizeof name, oldStyle);

  bool oldStyleTried = false;
  // The old-style name is tried once; after that each failed open asks for the volume, and a zero
  // answer gives up.
  while (!reader.Open(name)) {
    if (!oldStyleTried) {
      oldStyleTried = true;
      char alternative[kPathSize];
      CopyText(alternative, sizeof alternative, previousName);
      if (StepVolumeName(alternative, sizeof alternative, true) && reader.Open(alternative)) {
        CopyText(name, sizeof name, alternative);
        break;
      }
    }
    if (AskNextVolume(name) == 0) {
      ReportError("%s", UiText(kVolumeAbsent));
      reader.Open(previousName, previousWide[0] != 0 ? previousWide : nullptr);
      reader.Seek(kSeekStart, position);
      return false;
    }
  }

  reader.CheckVolume();
  LogText(UiText(kVolumeExtractingFrom), NamePart(name));

  // A split block is searched for by its type; otherwise the next block of any type is read.
  size_t found = split ? reader.FindBlock(type) : reader.ReadBlock();
  if (found != 0 && reader.currentType == BlockFile) {
    ConvertForeignAttributes(reader.fileHeader);
    // Steps back from the next block's position by the packed size to land on the start of this
    // file's data.
    reader.Seek(kSeekStart, reader.nextBlockPos - int64_t(reader.fileHeader.fullPackedSize));
  }

  if (pipeline != nullptr) {
    if (type == BlockEnd || found == 0) {
      pipeline->continuesInNextVolume = false;
      // No block found: nothing more is read for this entry.
      if (found == 0) pipeline->packedLeft = 0;
    } else {
      const FileHeader& next = reader.currentType == BlockSub ? reader.subHeader : reader.fileHeader;
      pipeline->continuesInNextVolume = (next.blockFlags & FileSplitAfter) != 0;
      pipeline->packedLeft = next.fullPackedSize;
    }
    pipeline->archiveSize = reader.LengthOfFile();
    pipeline->packedRead = 0;
    // The next part's CRC starts again from all ones.
    pipeline->packedCrc = 0xFFFFFFFFu;
  }
  return true;
}

}  // namespace zol
