#include <Qos/Qos.h>

#include <Qos/generated/Qos.inc>
