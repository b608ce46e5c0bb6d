#pragma once

#include <Kiv/core/Types.h>

namespace Kiv {

/// The one-at-a-time hash of the bytes that were added.
class ByteHash {
 public:
  void add(void const* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      state_ += static_cast<U8 const*>(bytes)[i];
      state_ += state_ << 10;
      state_ ^= state_ >> 6;
    }
  }

  U32 result() const {
    U32 hash = state_ + (state_ << 3);
    hash ^= hash >> 11;
    return hash + (hash << 15);
  }

 private:
  U32 state_ = 0;
};

/// MurmurHash3, x86, 32 bits, seed 0.
KIV_PUBLIC U32 murmurHash(void const* bytes, std::size_t size);

/// The 32 bits in reverse order.
constexpr U32 bitReverse(U32 bits) {
  bits = (bits & 0x55555555) << 1 | (bits >> 1 & 0x55555555);
  bits = (bits & 0x33333333) << 2 | (bits >> 2 & 0x33333333);
  bits = (bits & 0x0F0F0F0F) << 4 | (bits >> 4 & 0x0F0F0F0F);
  return __builtin_bswap32(bits);
}

}  // namespace Kiv
