#pragma once

// The whole runtime. A library of types includes only the parts that it needs.

#include <Kiv/Link.h>
#include <Kiv/collection/DynArray.h>
#include <Kiv/core/Trace.h>
#include <Kiv/reflect/GenericIfEntity.h>
#include <Kiv/reflect/List.h>
#include <Kiv/reflect/ValueHandle.h>
#include <Kiv/type/IntrospectionReactor.h>
