/*
 * Turns an entity's table into a runtime type object, which makes handles and new entities through
 * the table's function pointers. A new entity's arguments come from a reflective list, a lone name
 * or a stream, and each route ends in the table's `construct`. The object keeps pointers into the
 * table, which must outlive it.
 */
#include <Kiv/reflect/GenericIfEntity.h>
#include <Qos/pattern/entity/ArgumentValues.h>
#include <Qos/pattern/reflect/ArgumentReader.h>
#include <Qos/pattern/reflect/EntityType.h>
#include <Qos/pattern/reflect/TypeObject.h>
#include <Qos/pattern/stream/Adapter.h>

namespace Qos::Pattern {

using Kiv::GenericIf;

EntityType::EntityType(EntityDescription const& table)
    : KivType(table.type.name, table.base ? typeObject(*table.base) : Kiv::Entity::_fwkType()),
      table_(table) {
  // The walk takes the base's attributes first, and both lists keep that order. A single child
  // lands in both.
  for (Attribute const& attr : table) {
    if (attr.flowsOut()) sentAfterCreation_.push_back(&attr);
    if (attr.flowsOut() && attr.kind == Kind::child) singleChildren_.push_back(&attr);
  }
}

Ptr<GenericIf> EntityType::genericIf_(PtrInterface* object, bool isConst) const {
  // An object of an unrelated type is handled as null; one of a derived type passes.
  return table_.makeHandle(object && object->fwkType()->isKindOf(this) ? object : nullptr, isConst);
}

Ptr<GenericIf> EntityType::genericIf(Kiv::String8 const& text, bool isConst) const {
  return genericIf_(strepToEntity(text, *this).ptr(), isConst);
}

Ptr<GenericIf> EntityType::genericIf(GenericIf const* arguments, bool) const {
  if (!table_.hasFactory) throwCannotMake();
  ArgumentValues values;
  // Raises an exception for a missing or surplus entry before anything is constructed.
  ArgumentReader(arguments).readAll(ArgumentList(table_.constructor), values, table_.type.name);
  Ptr<Kiv::Entity> const entity = table_.construct(values.addresses());
  return genericIf_(entity.ptr(), false);
}

Ptr<Kiv::Entity> EntityType::newEntity(Kiv::Name const& name, Kiv::Dir*) const {
  if (!table_.inDirectory) throwCannotMake();
  // The address of this one pointer serves as the whole list, so `construct` must read no second
  // argument.
  void const* const argument = &name;
  return table_.construct(&argument);
}

Ptr<Kiv::Entity> EntityType::newEntity(Ptr<Kiv::NboAttrLog::In> const& in, Kiv::Kiv_BitSet, U32,
                                       PtrInterface*) const {
  ArgumentValues values;
  // The constants of an entity that the peer names are open, as those of a child that it makes.
  for (Argument const& argument : table_.constructor.arguments) {
    // Reads in the constructor's order, each value into the place that `add` returns.
    Adapter::readTolerantly(*in, *argument.ops, values.add(*argument.ops), in->demuxer());
  }
  return table_.construct(values.addresses());
}

}  // namespace Qos::Pattern
