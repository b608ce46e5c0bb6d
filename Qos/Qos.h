#pragma once

// The whole model: the configuration, the hardware's records, and the other two units.
// `Kiv::Link` mirrors a tree of it into another process.

// Below C++20 this is the build's one error. A header that is not there stops the compiler at
// once; after an #error it would go on and report each use of the model in the host's own code.
#if __cplusplus < 202002L
#include <Qos needs C++20 or later: compile with -std=c++20 or newer>
#else

#include <Kiv/Kiv.h>
#include <Qos/QosStatus.h>
#include <Qos/generated/Qos.h>

#endif
