#pragma once

// What the generated headers need of the engine.

#include <Qos/pattern/entity/ChildEntry.h>
#include <Qos/pattern/reflect/EntityHandle.h>
#include <Qos/pattern/reflect/EntityType.h>
#include <Qos/pattern/reflect/ValueHandle.h>
#include <Qos/pattern/stream/Adapter.h>
