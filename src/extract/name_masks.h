// Entry selection by name masks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace zol {

struct FileHeader;

// An ordered list of zero-terminated narrow strings in one growable buffer,
// with an optional parallel list of wide strings.
class NameList {
 public:
  void Add(const char* name, const WideChar* wide = nullptr);
  void Rewind() { readPos_ = 0; wideReadPos_ = 0; }
  // The next string, or null after the last one. `wide` (optional) receives
  // the wide twin, empty when none was given.
  const char* Next(const WideChar** wide = nullptr);
  size_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }

 private:
  std::vector<char> narrow_;
  std::vector<WideChar> wide_;
  size_t count_ = 0;
  size_t readPos_ = 0;
  size_t wideReadPos_ = 0;
};

struct MaskLists {
  NameList masks;
  NameList exclusions;
  NameList required;  // when not empty, an entry must match one of these too
};

// Mask number (1-based) of the first mask that selects the entry, or 0.
// `exact` tells whether that mask equals the name.
int SelectEntry(MaskLists& lists, const char* name, const WideChar* wideName, bool* exact);

bool MatchName(const char* mask, const char* name);
bool WildcardMatch(const char* pattern, const char* text);

}  // namespace zol
