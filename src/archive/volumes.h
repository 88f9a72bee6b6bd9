// Moving from one volume of a multi-volume set to the next.
#pragma once

namespace zol {

class ArchiveReader;
class PackedDataIO;

// Opens the next volume under the same reader and positions it at the
// continuation of the current entry (with `pipeline`: also resets the
// pipeline's per-volume counters). False when the volume is missing; the
// previous volume is then open again at its previous position.
bool SwitchVolume(ArchiveReader& reader, PackedDataIO* pipeline, char command);

}  // namespace zol
