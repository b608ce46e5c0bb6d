#include <Qos/QosStatus.h>

#include <Qos/generated/QosStatus.inc>

// The hand-written members.
#include <Qos/QosStatus.inc>
