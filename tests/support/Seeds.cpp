/*
 * Settles which range of seeds a randomized test walks, from the environment or else from the
 * test's own numbers.
 */
#include "support/Seeds.h"

#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace Testing {
namespace {

/// A number from the environment, or `absent`.
Seed setting(char const* name, Seed absent) {
  char const* const text = std::getenv(name);
  return text ? std::stoull(text) : absent;
}

}  // namespace

Seeds::Seeds(Seed usualFirst, Seed usualCount)
    : first(setting("QOS_FIRST_SEED", usualFirst)), count(setting("QOS_SEEDS", usualCount)) {
  // Subtracting keeps the check itself from wrapping: with `first` at the maximum, a count of 0
  // passes and 1 throws.
  if (count > std::numeric_limits<Seed>::max() - first) {
    throw std::out_of_range("the seeds run past the largest");
  }
}

std::string rerunning(Seed seed) {
  return "QOS_FIRST_SEED=" + std::to_string(seed) + " QOS_SEEDS=1";
}

}  // namespace Testing
