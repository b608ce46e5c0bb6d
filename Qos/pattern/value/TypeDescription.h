#pragma once

#include <Kiv/value/ValueTraits.h>

namespace Qos {

using Kiv::U16;
using Kiv::U32;
using Kiv::U64;
using Kiv::U8;
KIV_USE_VALUE_FUNCTIONS;

/// The engine: what all types of the model share. The generated classes name its members.
namespace Pattern {

using Kiv::AttributeId;
using Kiv::Ptr;

/// What the table of every type begins with.
struct TypeDescription {
  char const* name;
  char const* fullName;
  /// The registration function of the type's unit.
  void (*registerUnit)();
  /// The type object, once it is made.
  mutable Kiv::KivType* object = nullptr;
};

}  // namespace Pattern
}  // namespace Qos
