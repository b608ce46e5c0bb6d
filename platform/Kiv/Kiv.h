#pragma once

// The whole runtime. A library of types includes only the parts that it needs.

// Below C++20 this is the build's one error. A header that is not there stops the compiler at
// once; after an #error it would go on and report each use of the model in the host's own code.
#if __cplusplus < 202002L
#include <Qos needs C++20 or later: compile with -std=c++20 or newer>
#else

#include <Kiv/Link.h>
#include <Kiv/collection/DynArray.h>
#include <Kiv/core/Trace.h>
#include <Kiv/reflect/GenericIfEntity.h>
#include <Kiv/reflect/List.h>
#include <Kiv/reflect/ValueHandle.h>
#include <Kiv/type/IntrospectionReactor.h>

#endif
