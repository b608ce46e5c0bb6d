#pragma once

#include <Kiv/Kiv.h>

#include <functional>

namespace Testing {

/// Runs after each callback, with the entity that the change is about: for an entry of children or
/// a single child, the child if there is one, and otherwise the observed entity.
using Answer = std::function<void(Kiv::Entity* about)>;

struct TypedObserver {
  Kiv::Ptr<Kiv::PtrInterface::NotifieeConst> observer;
  /// Its class and, if that is another, the entity's type.
  char const* kind = "";
};

/// Whether the tests have an observer of the entity's type, as a host writes one: a subclass of
/// the type's `Notifiee` with every callback, `onParent` and `onVersion` included, that answers
/// each.
bool hasTypedObserver(Kiv::Entity const& entity);
/// Such an observer, weak, bound and registered; with `ofTheBase`, one of the type's base where the
/// tests have that, which does not hear the attributes of the derived type. Null if there is none.
TypedObserver typedObserverOf(Kiv::Ptr<Kiv::Entity> const& entity, bool ofTheBase, Answer answer);
/// The number of kinds of them.
std::size_t typedObserverKindCount();

}  // namespace Testing
