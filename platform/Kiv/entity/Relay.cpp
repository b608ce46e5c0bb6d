/*
 * Passes on to a reactor, if there is one, what it hears from an entity that it observes weakly.
 */
#include <Kiv/entity/Relay.h>

namespace Kiv {

Relay::Relay(Entity* entity, NotifieeConst* reactor) : reactor_(reactor) {
  flags_ = outputEnabledFlag;
  isWeakReferenceIs(true);
  isRegisteredNotifieeIs(true);
  // Binding comes last, so that it takes no reference and links the relay as a listener at once.
  bind(entity);
}

void Relay::hasNotificationActiveIs(bool on) {
  if (on == hasNotificationActive()) return;
  NotifieeConst::hasNotificationActiveIs(on);
  if (reactor_ && !kivMarkedForDeletion()) reactor_->hasNotificationActiveIs(on);
}

void Relay::kivDoZombieReactors(bool zombie) {
  if (zombie == kivMarkedForDeletion()) return;
  // Runs before the mark changes, so on entering the zombie state the reactor is switched off too.
  if (rawNotifier()) hasNotificationActiveIs(!zombie);
  kivMarkedForDeletionIs(zombie);
}

void Relay::onChange(AttributeId id, void const* key) {
  if (reactor_) reactor_->onChange(id, key);
}

void Relay::onZeroReferences() {
  if (reactor_) reactor_->onZeroReferences();
  hasNotificationActiveIs(false);
}

void Relay::onNotificationException(AttributeId id) {
  if (reactor_) reactor_->onNotificationException(id);
}

}  // namespace Kiv
