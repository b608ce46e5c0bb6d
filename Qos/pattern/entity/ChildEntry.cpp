/*
 * Swaps or empties the one child that a record holds, taking the old child out of its parent's
 * collection through the parent's own attribute table.
 */
#include <Qos/pattern/entity/ChildEntry.h>

namespace Qos::Pattern {

Ptr<Kiv::Entity> ChildEntry::hold(Kiv::Name const& name, EntityDescription const& type) {
  if (!child_ || child_->name() != name) {
    release();
    void const* const argument = &name;
    child_ = type.construct(&argument);
  }
  return child_;
}

Ptr<Kiv::Entity> ChildEntry::release() {
  // The local reference keeps the child alive while its parent drops it.
  Ptr<Kiv::Entity> child = std::exchange(child_, nullptr);
  if (Ptr<Entity> const parent = child ? dynamicPtrCast<Entity>(child->parent()) : nullptr) {
    parent->kivTable().find(child->parentAttrId())->remove(*parent, &child->name());
  }
  return child;
}

}  // namespace Qos::Pattern
