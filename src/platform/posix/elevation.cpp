// Outside Windows the installer runs with the rights it was started with.
#include "platform/elevation.h"

namespace zol {

Elevation ProcessElevation() { return Elevation::kNotApplicable; }

}  // namespace zol
