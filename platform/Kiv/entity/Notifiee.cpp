/*
 * Keeps each notifiee in its notifier's chain, with those that listen ahead of those that are only
 * bound, and keeps the reference that a non-weak one holds in step with its binding. The place in
 * the chain follows from the registered state, so a bound notifiee is unlinked before that state
 * changes and linked again afterwards.
 */
#include <Kiv/entity/Entity.h>

#include "Kiv/entity/SnapshotIterator.h"

namespace Kiv {

using Notifiee = PtrInterface::NotifieeConst;

void Notifiee::leave() {
  if (wasInSnapshotUnheld_) SnapshotIterator::forget(*this);
  if (notifier_) bind(nullptr);
}

void Notifiee::link() const {
  auto& self = const_cast<Notifiee&>(*this);
  ChainRaw<Notifiee>& list = notifier_->notifiees_;
  if (!registered_) return list.pushBack(self);
  Notifiee* const first = list.front();
  // With a listening adapter A, a listener L and an unregistered U in the chain, a new ordinary
  // listener goes between L and U, and a new adapter before A.
  if (isStreamAdapter() || !first || !first->registered_) return list.pushFront(self);
  // After the last that listens.
  Notifiee* last = first;
  while (Notifiee* const next = list.next(*last)) {
    if (!next->registered_) break;
    last = next;
  }
  ChainRaw<Notifiee>::insertAfter(*last, self);
}

void Notifiee::unlink() const { notifier_->notifiees_.remove(const_cast<Notifiee&>(*this)); }

void Notifiee::bind(Entity* entity) {
  if (entity == notifier_) return;
  // Unlinking finds the chain through `notifier_`, so it must come before the exchange. The old
  // reference is dropped last, because that may destroy the old entity.
  if (notifier_) unlink();
  Entity* const old = std::exchange(notifier_, entity);
  if (entity) link();
  if (weak_) return;
  if (entity) entity->referencesInc();
  if (old) old->referencesDec();
}

void Notifiee::bindNewStreamAdapter(Entity& entity, bool weak) {
  weak_ = weak;
  registered_ = true;
  notifier_ = &entity;
  // The front is where `link` would put a registered stream adapter.
  entity.notifiees_.pushFront(*this);
  if (!weak) entity.referencesInc();
}

void Notifiee::notifierIs(Ptr<PtrInterface const> const& notifier) {
  auto const* const entity = dynamic_cast<Entity const*>(notifier.ptr());
  bind(entity && observes(*entity) ? const_cast<Entity*>(entity) : nullptr);
}

String8 Notifiee::name() const { return notifier_ ? notifier_->name() : Name(); }

void Notifiee::isRegisteredNotifieeIs(bool registered) const {
  if (registered == registered_) return;
  if (notifier_) unlink();
  registered_ = registered;
  if (notifier_) link();
}

void Notifiee::isWeakReferenceIs(bool weak) {
  bool const was = weak_;
  weak_ = weak;
  // An unbound notifiee holds no reference, so only the flag changes.
  if (was == weak || !notifier_) return;
  if (weak) {
    notifier_->referencesDec();
  } else {
    notifier_->referencesInc();
  }
}

void Notifiee::hasNotificationActiveIs(bool on) {
  if (on == hasNotificationActive()) return;
  PtrInterface::hasNotificationActiveIs(on);
  if (!on) {
    // Saved before deregistering, which would otherwise lose the state that switching on restores.
    flags_.bitsIs(wasRegisteredFlag, registered_);
    isRegisteredNotifieeIs(false);
  } else if (flags_.hasAny(wasRegisteredFlag)) {
    isRegisteredNotifieeIs(true);
  }
}

void Notifiee::kivDoZombieReactors(bool zombie) { kivMarkedForDeletionIs(zombie); }

void Notifiee::silentZombieIs(bool zombie) {
  if (zombie == kivMarkedForDeletion()) return;
  if (notifier_) hasNotificationActiveIs(!zombie);
  kivMarkedForDeletionIs(zombie);
}
Notifiee* Notifiee::kivRawReactor() const { return nullptr; }
bool Notifiee::isStreamAdapter() const { return false; }
bool Notifiee::observes(Entity const&) const { return true; }
void Notifiee::onChange(AttributeId id, void const*) { onAttribute(id); }
void Notifiee::onAttribute(AttributeId) {}
void Notifiee::onZeroReferences() {}
void Notifiee::onUnbound() {}
void Notifiee::onNotificationException(AttributeId) {}

}  // namespace Kiv
