// Styled script text (htmlview/rich_text.h) as terminal lines: words wrapped
// to a width, list items under their bullet or number, plain lines under
// their own indentation, pre blocks as written, and bold, italic and
// underline (links) as terminal attributes when `styles` is set. Without
// styles a first- or second-level heading gets a rule under it. Control
// characters in the text are shown escaped. Pure.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "htmlview/rich_text.h"

namespace zol {

std::vector<std::string> RichTextLines(const RichText& blocks, size_t width, bool styles);

}  // namespace zol
