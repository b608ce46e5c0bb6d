#include <Qos/QosTypes.h>

#include <Qos/generated/QosTypes.inc>
