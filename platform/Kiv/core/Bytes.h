#pragma once

#include <Kiv/core/Types.h>

#include <cstring>

namespace Kiv {

/// Whether `size` bytes at `one` and at `other` are the same. A size that a number has is compared
/// as that number, with no call.
inline bool sameBytes(void const* one, void const* other, std::size_t size) {
  auto const same = [&]<class Word>(Word) {
    Word first;
    Word second;
    std::memcpy(&first, one, sizeof first);
    std::memcpy(&second, other, sizeof second);
    return first == second;
  };
  switch (size) {
    case 1: return same(U8{});
    case 2: return same(U16{});
    case 4: return same(U32{});
    case 8: return same(U64{});
    default: return std::memcmp(one, other, size) == 0;
  }
}

}  // namespace Kiv
