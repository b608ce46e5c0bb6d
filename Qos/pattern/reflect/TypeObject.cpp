/*
 * Makes the type objects of enums, values and entities through one shared routine, which caches
 * each in its description.
 */
#include <Qos/pattern/reflect/EntityType.h>
#include <Qos/pattern/reflect/TypeObject.h>
#include <Qos/pattern/reflect/ValueHandle.h>

namespace Qos::Pattern {
namespace {

template <class Make>
Kiv::KivType* makeOnce(TypeDescription const& type, Make make) {
  type.registerUnit();
  // Tested only after registerUnit(), whose nested call may already have filled it; an earlier
  // test would let a second object replace the first and join the base's derived types twice.
  if (type.object) return type.object;
  Kiv::KivType* const made = make();
  made->fullNameIs(type.fullName);
  type.object = made;
  if (made->baseType()) made->baseType()->derivedTypeQEnq(made);
  return made;
}

}  // namespace

Kiv::KivType* makeTypeObject(EnumDescription const& table) {
  return makeOnce(table.type, [&] {
    return new Kiv::ValueType(table.type.name, *table.ops, table.makeHandle);
  });
}

Kiv::KivType* makeTypeObject(ValueDescription const& table) {
  return makeOnce(table.type, [&] { return new ValueType(table); });
}

Kiv::KivType* makeTypeObject(EntityDescription const& table) {
  return makeOnce(table.type, [&] { return new EntityType(table); });
}

}  // namespace Qos::Pattern
