// Names of the volumes of a multi-volume set: the next volume's name in the
// new style (name.part1.zol, name.part2.zol ...) or the old style (name.zol,
// name.z00, name.z01 ...). Pure string logic over narrow names.
#pragma once
#include <cstddef>

namespace zol {

// Changes `name` (zero-terminated, `capacity` bytes of room) in place to the
// next volume's name. Returns false, leaving the name unchanged, when the
// result would not fit.
bool StepVolumeName(char* name, size_t capacity, bool oldStyle);

// Position of the last digit of the volume number in `name` (new style);
// 0 when the name has no digit at all and its first character is not one.
size_t FindVolumeNumber(const char* name);

}  // namespace zol
