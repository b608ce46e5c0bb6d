#pragma once

#include <cstdint>
#include <string>

namespace Testing {

/// A history's seed. Those below 2^32 run as they did when seeds had 32 bits.
using Seed = std::uint64_t;

/// The seeds that a randomized test walks: `QOS_SEEDS` of them from `QOS_FIRST_SEED` on, where the
/// environment sets those, or else the test's own. A range that would run past the largest seed,
/// and so wrap around and run none or others, is refused with `std::out_of_range`.
struct Seeds {
  Seeds(Seed usualFirst, Seed usualCount);

  Seed first;
  Seed count;
  Seed end() const { return first + count; }
};

/// What reruns the history of `seed` alone: "QOS_FIRST_SEED=7 QOS_SEEDS=1".
std::string rerunning(Seed seed);

}  // namespace Testing
