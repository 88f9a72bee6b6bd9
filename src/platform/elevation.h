// Administrator rights of the running process.
#pragma once

namespace zol {

enum class Elevation {
  kNotApplicable,  // no such notion here (outside Windows, or no rights split)
  kElevated,       // running with administrator rights
  kCanElevate,     // an administrator running with a limited token: a consent prompt elevates
  kStandardUser,   // a user without administrator rights
};

Elevation ProcessElevation();

}  // namespace zol
