#pragma once

// The whole model: the configuration, the hardware's records, and the other two units.
// `Kiv::Link` mirrors a tree of it into another process.

#include <Kiv/Kiv.h>
#include <Qos/QosStatus.h>
#include <Qos/generated/Qos.h>
