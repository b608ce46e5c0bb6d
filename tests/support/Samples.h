#pragma once

#include "support/Reflection.h"

namespace Testing {

/// Valid values of any value type, found from its description alone. They are the same on every
/// run; the awkward ones, such as strings of several messages, come last.
std::vector<Handle> const& samplesOf(Kiv::KivType const& type);

}  // namespace Testing
