#pragma once

// The values, enumerations and policer entities that configuration and status share.

// Below C++20 this is the build's one error. A header that is not there stops the compiler at
// once; after an #error it would go on and report each use of the model in the host's own code.
#if __cplusplus < 202002L
#include <Qos needs C++20 or later: compile with -std=c++20 or newer>
#else

#include <Qos/Version.h>
#include <Qos/generated/QosTypes.h>

namespace Qos::Pattern {

/// A host that reaches the types only by name calls nothing in the library. This reference keeps
/// the linker from leaving the library out.
[[gnu::used]] inline constexpr auto libraryAnchor = &Cos::_fwkType;

}  // namespace Qos::Pattern

#endif
