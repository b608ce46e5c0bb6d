#pragma once

#include <Kiv/entity/Entity.h>

namespace Kiv {

/// Stands in an entity's notifiee list for a reflective handle, its reactor, and passes on what it
/// hears. It holds neither the entity nor the reactor, so a reactor that calls out must keep itself
/// alive. A stream adapter needs none: it is its entity's notifiee itself.
class KIV_PUBLIC Relay final : public PtrInterface::NotifieeConst {
 public:
  Relay(Entity* entity, NotifieeConst* reactor);
  static Ptr<Relay> GenericIf_Adapter_Is(Ptr<Entity> const& entity,
                                         Ptr<NotifieeConst> const& handle) {
    return new Relay(entity.ptr(), handle.ptr());
  }

  NotifieeConst* kivReactorAdapter() const { return reactor_; }
  void kivReactorAdapterIs(NotifieeConst* reactor) { reactor_ = reactor; }
  NotifieeConst* kivRawReactor() const override { return reactor_; }

  void hasNotificationActiveIs(bool on) override;
  void kivDoZombieReactors(bool zombie) override;
  void onChange(AttributeId id, void const* key) override;
  void onZeroReferences() override;
  void onNotificationException(AttributeId id) override;

  using NotifieeConst::bind;

 private:
  NotifieeConst* reactor_;
};

/// A notifiee that is bound to its entity but hears it through a `Relay`.
template <class Base>
class KIV_PUBLIC Relayed : public Base {
 public:
  ~Relayed() override {
    if (!relay_) return;
    relay_->bind(nullptr);
    relay_->kivReactorAdapterIs(nullptr);
  }

  Relay* relay() const { return relay_.ptr(); }

  void notifierIs(Ptr<PtrInterface const> const& notifier) override {
    // The old entity must not die before the relay has left it: that would switch the relay off.
    Ptr<Entity> const old = this->isWeakReference() ? nullptr : this->rawNotifier();
    Base::notifierIs(notifier);
    relay_->bind(this->rawNotifier());
    this->isRegisteredNotifieeIs(false);
  }

  void hasNotificationActiveIs(bool on) override {
    if (on == this->hasNotificationActive()) return;
    Base::hasNotificationActiveIs(on);
    relay_->hasNotificationActiveIs(on);
  }

  void kivDoZombieReactors(bool zombie) override {
    if (zombie == this->kivMarkedForDeletion()) return;
    relay_->kivDoZombieReactors(zombie);
    this->kivMarkedForDeletionIs(zombie);
  }

 protected:
  using Base::Base;

  /// For the subclass's constructor, where `isStreamAdapter` already gives its answer.
  void listenTo(Entity* entity) {
    relay_ = new Relay(entity, this);
    this->bind(entity);
  }

 private:
  Ptr<Relay> relay_;
};

}  // namespace Kiv
