#pragma once

// The whole model: the configuration, the hardware's records, and the other two units.
// `Kiv::Link` mirrors a tree of it into another process.

// Below C++20 the rest is skipped, so that this is the build's one error.
#if __cplusplus < 202002L
#error "Qos needs C++20 or later: compile with -std=c++20 or newer"
#else

#include <Kiv/Kiv.h>
#include <Qos/QosStatus.h>
#include <Qos/generated/Qos.h>

#endif
