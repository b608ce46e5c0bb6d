#pragma once

// A type's object is made on first use and never freed. The first use runs the registration of the
// type's unit, which asks for the same object again; whichever call finds it missing makes it.

#include <Qos/pattern/entity/EntityDescription.h>
#include <Qos/pattern/value/ValueDescription.h>

namespace Qos::Pattern {

Kiv::KivType* makeTypeObject(EnumDescription const& table);
Kiv::KivType* makeTypeObject(ValueDescription const& table);
Kiv::KivType* makeTypeObject(EntityDescription const& table);

template <class Description>
Kiv::KivType* typeObject(Description const& table) {
  return table.type.object ? table.type.object : makeTypeObject(table);
}

}  // namespace Qos::Pattern
