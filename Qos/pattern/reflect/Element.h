#pragma once

#include <Kiv/reflect/GenericIf.h>
#include <Qos/pattern/entity/Storage.h>

namespace Qos::Pattern {

/// A handle on a slot of an array. A referenced entity's is always const.
inline Ptr<Kiv::GenericIf> handleOnSlot(Entity const& entity, Attribute const& attr,
                                        void const* key, bool isConst) {
  void const* const slot = slotOf(entity, attr, key);
  if (attr.kind == Kind::array) return attr.value->type()->genericIf(slot, isConst);
  return Kiv::KivType::genericIf(static_cast<Kiv::Entity*>(const_cast<void*>(slot)), true);
}

/// A handle on a member of a map. An absent child gives null, and an absent value the default.
inline Ptr<Kiv::GenericIf> handleOnMember(Attribute const& attr, Kiv::PtrInterface* member,
                                          bool isConst) {
  return attr.ownsChildren() ? Kiv::KivType::genericIf(member, isConst)
                             : attr.value->type()->genericIf(valueIn(member), isConst);
}

}  // namespace Qos::Pattern
