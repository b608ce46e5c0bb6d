#pragma once

#include <cstddef>

// GCC says that AddressSanitizer is on with a macro, Clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define KIV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(KIV_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace Kiv {

/// Under AddressSanitizer, marks memory that a pool keeps for later as off limits, so that a use
/// after free is still caught; elsewhere it does nothing.
inline void offLimitsIs(void* block, std::size_t size, bool off) {
#if defined(KIV_ADDRESS_SANITIZER)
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
