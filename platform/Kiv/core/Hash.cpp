/*
 * Hashes bytes four at a time, then folds in the leftover bytes and the size before a final mixing
 * of the bits.
 */
#include <Kiv/core/Hash.h>

#include <bit>
#include <cstring>

namespace Kiv {
namespace {

static_assert(std::endian::native == std::endian::little,
              "hashes read numbers as their bytes, least significant first");

U32 scramble(U32 block) { return std::rotl(block * 0xCC9E2D51, 15) * 0x1B873593; }

}  // namespace

U32 murmurHash(void const* bytes, std::size_t size) {
  auto const* next = static_cast<U8 const*>(bytes);
  U32 hash = 0;
  for (std::size_t blocks = size / sizeof(U32); blocks > 0; --blocks, next += sizeof(U32)) {
    U32 block = 0;
    std::memcpy(&block, next, sizeof block);
    hash = std::rotl(hash ^ scramble(block), 13) * 5 + 0xE6546B64;
  }
  U32 tail = 0;
  // Runs backwards so that the first byte ends lowest: 01 02 03 gives 0x03, 0x0302, then 0x030201.
  for (std::size_t i = size % sizeof(U32); i > 0; --i) tail = tail << 8 | next[i - 1];
  // The size sets apart inputs whose tails read alike, such as one zero byte and two.
  hash ^= scramble(tail) ^ static_cast<U32>(size);

  hash = (hash ^ hash >> 16) * 0x85EBCA6B;
  hash = (hash ^ hash >> 13) * 0xC2B2AE35;
  return hash ^ hash >> 16;
}

}  // namespace Kiv
