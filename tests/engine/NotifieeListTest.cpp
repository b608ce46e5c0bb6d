// An entity's notifiees: who hears a change and in which order, which adapters an entity finds,
// and how every one of them is let go when the entity dies, whatever stands unregistered among
// them.

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/Changer.h"
#include "support/InterfaceObserver.h"
#include "support/Records.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Qos::IntfConfig;

struct NotifieeList : testing::Test {
  /// Makes one change, and tells who heard it.
  std::string change() {
    intf->trustModeIs(intf->trustMode() == Qos::cos ? Qos::dscp : Qos::cos);
    return std::exchange(log, "");
  }

  std::string log;
  Ptr<IntfConfig> intf = Qos::intfConfigFactory("Ethernet1");
  Ptr<IntfConfig> const spare = Qos::intfConfigFactory("Ethernet2");
};

// What the observers do to themselves is mirrored by a list of those that ought to hear a change:
// one that starts to listen on the entity joins its end, one that stops leaves it.
TEST_F(NotifieeList, KeepsTheOrderOfRegistrationThroughComingsAndGoings) {
  struct Watched {
    Ptr<InterfaceObserver> observer;
    std::string tag;
    bool wasRegistered = false;
  };
  for (unsigned seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    Dice dice(seed);
    int made = 0;
    std::vector<Watched> watched(7);
    std::vector<InterfaceObserver const*> expected;
    auto listens = [&](InterfaceObserver const& each) {
      return each.isRegisteredNotifiee() && each.notifier() == intf;
    };
    auto leave = [&](InterfaceObserver const& each) { std::erase(expected, &each); };
    auto joinIfListening = [&](InterfaceObserver const& each) {
      if (listens(each) && std::ranges::find(expected, &each) == expected.end()) {
        expected.push_back(&each);
      }
    };
    auto remake = [&](Watched& slot) {
      if (slot.observer) leave(*slot.observer);
      slot.tag = std::to_string(made++) + ":";
      slot.observer = new InterfaceObserver(intf, log, slot.tag);
      slot.wasRegistered = false;
      expected.push_back(slot.observer.ptr());
    };
    for (Watched& slot : watched) remake(slot);

    for (int step = 0; step < 150; ++step) {
      Watched& slot = watched[dice.below(watched.size())];
      InterfaceObserver& each = *slot.observer;
      switch (dice.below(5)) {
        case 0:
          leave(each);
          each.isRegisteredNotifieeIs(!each.isRegisteredNotifiee());
          joinIfListening(each);
          break;
        case 1: {
          // Switched on, it registers again if it was registered when it was switched off; one
          // that was registered meanwhile keeps its place.
          bool const on = !each.hasNotificationActive(), was = each.isRegisteredNotifiee();
          if (!on) slot.wasRegistered = was;
          each.hasNotificationActiveIs(on);
          EXPECT_EQ(each.isRegisteredNotifiee(), on ? was || slot.wasRegistered : false);
          if (each.isRegisteredNotifiee() != was) leave(each);
          joinIfListening(each);
          break;
        }
        case 2:
          leave(each);
          each.notifierIs(each.notifier() == intf ? spare : intf);
          joinIfListening(each);
          break;
        case 3: each.isWeakReferenceIs(!each.isWeakReference()); break;
        default: remake(slot);
      }
      std::string heard;
      for (InterfaceObserver const* listening : expected) {
        auto const found = std::ranges::find_if(
            watched, [&](Watched const& one) { return one.observer.ptr() == listening; });
        heard += found->tag + "trustMode ";
      }
      ASSERT_EQ(change(), heard) << "step " << step;
      EXPECT_EQ(intf->notifieeCount(), expected.size());
    }
  }
}

// The adapters that listen stand first, and only those are found, whether or not observers stand
// between them and one that does not listen; one that stops and starts again is found, and hears
// before the observers, once more.
TEST_F(NotifieeList, FindsTheAdaptersThatListenAndTellsThemFirst) {
  InterfaceObserver before(intf, log, "before:");
  Wire first(intf), second(intf);
  first.settle();
  second.settle();
  InterfaceObserver after(intf, log, "after:");
  Kiv::StreamAdapter& one = adapterAt(first.near, intf);
  Kiv::StreamAdapter& other = adapterAt(second.near, intf);
  ASSERT_NE(&one, &other);
  auto const* const oneOut = first.near.demuxer().out().ptr();
  auto const* const otherOut = second.near.demuxer().out().ptr();

  // Which adapters have written the change by the time the first observer hears it.
  std::string told;
  before.reaction = [&] {
    told += first.forward() > 0 ? "first " : "";
    told += second.forward() > 0 ? "second " : "";
  };
  auto changeAndTell = [&] {
    told.clear();
    std::string const heard = change();
    first.forward();
    second.forward();
    return heard + "| " + told;
  };

  struct Case {
    char const* name;
    Kiv::StreamAdapter* off;
    bool byNotification;
    char const* told;
  };
  for (bool const observed : {true, false}) {
    SCOPED_TRACE(observed ? "observed" : "with adapters alone");
    if (!observed) {
      before.notifierIs(nullptr);
      after.notifierIs(nullptr);
    }
    std::string const heard = observed ? "before:trustMode after:trustMode | " : "| ";
    unsigned const observers = observed ? 2 : 0;
    for (Case const& each : {
             Case{"all listen", nullptr, false, "first second "},
             Case{"the newer stops", &other, false, "first "},
             Case{"the older stops", &one, false, "second "},
             Case{"the newer is switched off", &other, true, "first "},
             Case{"the older is switched off", &one, true, "second "},
         }) {
      SCOPED_TRACE(each.name);
      auto listenIs = [&](bool on) {
        if (!each.off) return;
        if (each.byNotification) {
          each.off->hasNotificationActiveIs(on);
        } else {
          each.off->isRegisteredNotifieeIs(on);
        }
      };
      listenIs(false);
      if (observed) {
        EXPECT_EQ(changeAndTell(), heard + each.told);
      }
      EXPECT_EQ(intf->adapterOn(*oneOut), each.off == &one ? nullptr : &one);
      EXPECT_EQ(intf->adapterOn(*otherOut), each.off == &other ? nullptr : &other);
      EXPECT_EQ(intf->notifieeCount(), observers + (each.off ? 1 : 2));
      listenIs(true);
      EXPECT_EQ(intf->adapterOn(*oneOut), &one);
      EXPECT_EQ(intf->adapterOn(*otherOut), &other);
      if (observed) {
        EXPECT_EQ(changeAndTell(), heard + "first second ");
      }
    }
  }
}

/// Hears that its entity has gone, and then does what it is told.
class Unbound : public IntfConfig::Notifiee {
 public:
  Unbound(Ptr<IntfConfig> const& intf, std::string& log, std::string tag, bool registered)
      : log_(log), tag_(std::move(tag)) {
    isWeakReferenceIs(true);
    isRegisteredNotifieeIs(registered);
    notifierIs(intf);
  }

  std::function<void()> reaction = [] {};

 private:
  void onUnbound() override {
    log_ += tag_ + (rawNotifier() ? "still-bound " : "unbound ");
    std::function<void()> const react = reaction;
    react();
  }

  std::string& log_;
  std::string tag_;
};

// While the entity lets its notifiees go, one of them drops an observer that stands further on,
// registers one that did not listen, and switches another off: each of those still standing is
// let go exactly once, and none is left bound.
TEST_F(NotifieeList, LetsEachGoOnceWhenTheEntityDiesThoughTheyDropAndMoveOneAnother) {
  std::string heard;
  auto a = std::make_unique<Unbound>(intf, heard, "a:", true);
  auto b = std::make_unique<Unbound>(intf, heard, "b:", true);
  auto c = std::make_unique<Unbound>(intf, heard, "c:", false);
  auto d = std::make_unique<Unbound>(intf, heard, "d:", false);
  auto e = std::make_unique<Unbound>(intf, heard, "e:", true);
  Unbound zombie(intf, heard, "z:", true);
  zombie.kivDoZombieReactors(true);
  zombie.hasNotificationActiveIs(false);
  a->reaction = [&] {
    b = nullptr;
    c->isRegisteredNotifieeIs(true);
    e->hasNotificationActiveIs(false);
  };
  intf = nullptr;
  EXPECT_EQ(heard, "a:unbound c:unbound d:unbound z:unbound e:unbound ");
  for (Unbound const* each : {a.get(), c.get(), d.get(), e.get(), &zombie}) {
    EXPECT_FALSE(each->rawNotifier());
  }
}

}  // namespace
}  // namespace Testing
