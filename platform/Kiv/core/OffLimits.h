#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace Kiv {

/// Under AddressSanitizer, marks memory that a pool keeps for later as off limits, so that a use
/// after free is still caught; elsewhere it does nothing.
inline void offLimitsIs(void* block, std::size_t size, bool off) {
#if defined(__SANITIZE_ADDRESS__)
  if (off) {
    __asan_poison_memory_region(block, size);
  } else {
    __asan_unpoison_memory_region(block, size);
  }
#else
  (void)block, (void)size, (void)off;
#endif
}

}  // namespace Kiv
