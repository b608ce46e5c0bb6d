#pragma once

// The values, enumerations and policer entities that configuration and status share.

#include <Qos/generated/QosTypes.h>

namespace Qos::Pattern {

/// A host that reaches the types only by name calls nothing in the library. This reference keeps
/// the linker from leaving the library out.
[[gnu::used]] inline constexpr auto libraryAnchor = &Cos::_fwkType;

}  // namespace Qos::Pattern
