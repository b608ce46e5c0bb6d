// Observers that throw, come and go, drop one another, rebind and change the entity from inside
// their callbacks, at random. Whatever they do, the notifiee list, the references and the entity's
// life stay consistent, and nothing leaks (the sanitizers check that).

#include <Kiv/core/ScopedValue.h>
#include <gtest/gtest.h>

#include "support/Changer.h"
#include "support/Queues.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Qos::IntfConfig;

class Turmoil;

/// Does one random thing to the scene after each thing that it hears.
class Observer : public IntfConfig::Notifiee {
 public:
  explicit Observer(Turmoil& scene) : scene_(scene) {}

  void onTrustMode() override { react(); }
  void onDefaultCos() override { react(); }
  void onTxQueueConfig(Qos::TxQueue const&) override { react(); }
  void onPfcPortConfig() override { react(); }
  void onZeroReferences() override { react(); }
  void onNotificationException(Kiv::AttributeId) override;

 private:
  void react();

  Turmoil& scene_;
};

class Turmoil {
 public:
  explicit Turmoil(unsigned seed) : dice_(seed) {
    for (auto& slot : observers_) slot = make();
  }

  /// One change made from outside; an exception that a report rethrows may leave it.
  void change() {
    try {
      changeFromInside();
    } catch (int) {
    }
  }

  void changeFromInside() {
    if (depth_ > 3) return;
    Kiv::ScopedValue const deeper(depth_, depth_ + 1);
    switch (dice_.below(5)) {
      case 0: intf_->trustModeIs(Qos::TrustMode(dice_.below(4))); break;
      case 1: intf_->defaultCosIs(Qos::Cos(dice_.below(9))); break;
      case 2: queueIs(*intf_, dice_.below(4)); break;
      case 3: intf_->txQueueConfigDel(queueKey(dice_.below(4))); break;
      default: intf_->pfcPortConfigIs(dice_.oneIn(2) ? "a" : "b", dice_.oneIn(2));
    }
  }

  void react(Observer& self) {
    Ptr<Observer>& other = observers_[dice_.below(std::size(observers_))];
    switch (dice_.below(11)) {
      case 0: throw 1;
      case 1:
        if (other) other->isRegisteredNotifieeIs(!other->isRegisteredNotifiee());
        break;
      case 2: other = nullptr; break;
      case 3: other = make(); break;
      case 4:
        if (other) other->notifierIs(other->notifier() == spare_ ? intf_ : spare_);
        break;
      // A strong reference taken now would keep a dying entity alive.
      case 5:
        if (other && intf_) other->isWeakReferenceIs(!other->isWeakReference());
        break;
      case 6: handle_ = handle_ ? nullptr : Kiv::KivType::genericIf(intf_.ptr(), false); break;
      case 7:
        if (Ptr<IntfConfig> const held = self.notifier()) (void)held->trustMode();
        break;
      default:
        if (intf_) changeFromInside();
    }
  }

  void reported() {
    if (dice_.oneIn(8)) throw 2;
  }

  /// The entity's notifiee list holds exactly the registered observers that are bound to it, and
  /// its references are ours, those of the strong observers bound to it, and the handle's.
  void expectConsistent() const {
    unsigned listed = 0, strong = 0;
    for (Ptr<Observer> const& observer : observers_) {
      if (!observer || observer->notifier() != intf_) continue;
      listed += observer->isRegisteredNotifiee();
      strong += !observer->isWeakReference();
    }
    EXPECT_EQ(intf_->notifieeCount(), listed + (handle_ ? 1 : 0));
    EXPECT_EQ(intf_->references(), 1 + strong + (handle_ ? 1 : 0));
  }

  /// Drops the entity while the observers go on reacting: it dies once, and leaves every one of
  /// them unbound, however it was held.
  void end() {
    handle_ = nullptr;
    Ptr<IntfConfig::Notifiee> const witness = new IntfConfig::Notifiee;
    witness->isWeakReferenceIs(true);
    witness->isRegisteredNotifieeIs(true);
    witness->notifierIs(intf_);
    for (Ptr<Observer> const& observer : observers_) {
      if (!observer) continue;
      if (observer->notifier() != intf_) observer->notifierIs(nullptr);
      observer->isWeakReferenceIs(true);
    }
    intf_ = nullptr;
    EXPECT_FALSE(witness->notifier());
    for (Ptr<Observer> const& observer : observers_) {
      if (!observer) continue;
      EXPECT_TRUE(!observer->notifier() || observer->notifier() == spare_);
    }
  }

 private:
  Ptr<Observer> make() {
    Ptr<Observer> const observer = new Observer(*this);
    observer->isRegisteredNotifieeIs(true);
    observer->notifierIs(dice_.oneIn(4) ? spare_ : intf_);
    if (dice_.oneIn(2)) observer->isWeakReferenceIs(true);
    return observer;
  }

  Dice dice_;
  int depth_ = 0;
  Ptr<IntfConfig> intf_ = Qos::intfConfigFactory("Ethernet1");
  Ptr<IntfConfig> const spare_ = Qos::intfConfigFactory("Ethernet2");
  Ptr<Kiv::GenericIf> handle_;
  Ptr<Observer> observers_[6];
};

void Observer::react() { scene_.react(*this); }
void Observer::onNotificationException(Kiv::AttributeId) { scene_.reported(); }

TEST(ObserverTurmoil, LeavesTheListTheReferencesAndTheEntitysLifeConsistent) {
  for (unsigned seed = 0; seed < 200; ++seed) {
    SCOPED_TRACE(seed);
    Turmoil scene(seed);
    for (int step = 0; step < 60; ++step) {
      scene.change();
      scene.expectConsistent();
    }
    scene.end();
  }
}

}  // namespace
}  // namespace Testing
