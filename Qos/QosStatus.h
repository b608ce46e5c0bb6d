#pragma once

// The published status, up to its root Qos::Status.

// Below C++20 this is the build's one error. A header that is not there stops the compiler at
// once; after an #error it would go on and report each use of the model in the host's own code.
#if __cplusplus < 202002L
#include <Qos needs C++20 or later: compile with -std=c++20 or newer>
#else

#include <Qos/QosTypes.h>
#include <Qos/generated/QosStatus.h>

#endif
