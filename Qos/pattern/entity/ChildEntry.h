#pragma once

#include <Qos/pattern/entity/Entity.h>

namespace Qos::Pattern {

/// The entry record that `newFoo` of some collections returns: it holds one child, which is built
/// from a name. The collection holds the child itself, so a child that leaves the record while it
/// has a parent leaves that parent's collection too.
class KIV_PUBLIC ChildEntry : public Kiv::PtrInterface {
 protected:
  explicit ChildEntry(Ptr<Kiv::Entity> child) : child_(std::move(child)) {}

  Ptr<Kiv::Entity> const& held() const { return child_; }
  /// Keeps a child of that name, and replaces any other.
  Ptr<Kiv::Entity> hold(Kiv::Name const& name, EntityDescription const& type);
  /// Detaches the child and returns it; null if there is none.
  Ptr<Kiv::Entity> release();

 private:
  Ptr<Kiv::Entity> child_;
};

}  // namespace Qos::Pattern
