#pragma once

// The published status, up to its root Qos::Status.

// Below C++20 the rest is skipped, so that this is the build's one error.
#if __cplusplus < 202002L
#error "Qos needs C++20 or later: compile with -std=c++20 or newer"
#else

#include <Qos/QosTypes.h>
#include <Qos/generated/QosStatus.h>

#endif
