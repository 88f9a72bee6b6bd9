// Wiping of secrets (passwords, derived keys, hash states) in a way the
// optimiser cannot drop as a dead store.
#pragma once
#include <cstddef>

namespace zol {

void WipeSecret(void* data, size_t length);

}  // namespace zol
