#pragma once

// The published status, up to its root Qos::Status.

#include <Qos/QosTypes.h>
#include <Qos/generated/QosStatus.h>
