/*
 * Checks how a change of an entity reaches its observers: in what order, who is told when
 * callbacks unregister, drop, throw or make further changes, and what is held meanwhile. The tests
 * bind observers to an interface configuration, change it, and compare the text that the observers
 * wrote to one shared log. Reading the log empties it, so an expectation covers only what was told
 * since the last reading. Later tests look at which entity an observer is bound to and holds, and
 * at what observers hear as their entity dies.
 */
#include <gmock/gmock.h>

#include <memory>

#include "support/InterfaceObserver.h"
#include "support/Queues.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Qos::IntfConfig;

struct ChangeDelivery : testing::Test {
  Ptr<InterfaceObserver> observe(std::string const& tag) {
    return new InterfaceObserver(intf, log, tag + ":");
  }

  // A weak observer adds no reference to the entity, so dropping the test's own reference can end
  // the entity while the observer is still bound.
  Ptr<InterfaceObserver> observeWeakly(std::string const& tag) {
    Ptr<InterfaceObserver> observer = observe(tag);
    observer->isWeakReferenceIs(true);
    return observer;
  }

  std::string heard() { return std::exchange(log, ""); }

  /// Makes one change, and tells who heard it.
  std::string change() {
    // Setting the value that is already there would tell nobody, so the mode switches between two
    // values and each call is a real change.
    intf->trustModeIs(intf->trustMode() == Qos::cos ? Qos::dscp : Qos::cos);
    return heard();
  }

  // Declared before intf and so destroyed after it: what is told as the entity goes still has a
  // log to go to.
  std::string log;
  Ptr<IntfConfig> intf = Qos::intfConfigFactory("Ethernet1");
};

TEST_F(ChangeDelivery, FollowsTheOrderOfRegistration) {
  std::vector<Ptr<InterfaceObserver>> observers;
  std::string others;
  for (int i = 0; i < 20; ++i) {
    observers.push_back(observe(std::to_string(i)));
    if (i > 0) others += std::to_string(i) + ":trustMode ";
  }
  EXPECT_EQ(change(), "0:trustMode " + others);
  // Leaving and coming back costs observer 0 its place, and it is told last from then on. Observer
  // 1 only repeats the state it is in, which must not move it.
  observers[0]->isRegisteredNotifieeIs(false);
  observers[0]->isRegisteredNotifieeIs(true);
  observers[1]->isRegisteredNotifieeIs(true);
  observers[1]->notifierIs(intf);
  EXPECT_EQ(change(), others + "0:trustMode ");
}

TEST_F(ChangeDelivery, ReachesAStreamAdapterBeforeOlderObservers) {
  auto const a = observe("a");
  Wire wire(intf);
  // Settling sends the first walk, so that the bytes forwarded in the reaction can only be those
  // of the change.
  wire.settle();
  // Though a registered first, the adapter has already written the change by the time a hears of
  // it.
  a->reaction = [&] { EXPECT_GT(wire.forward(), 0U); };
  EXPECT_EQ(change(), "a:trustMode ");
}

TEST_F(ChangeDelivery, ReportsAnExceptionToItsThrowerAndGoesOn) {
  auto const a = observe("a"), b = observe("b");
  a->reaction = [] { throw 1; };
  // The number after "threw" goes with the change being told: 259 for trustMode here, 263 for the
  // queue below.
  EXPECT_EQ(change(), "a:trustMode a:threw259 b:trustMode ");
  queueIs(*intf, 2);
  EXPECT_EQ(heard(), "a:queue2 a:threw263 b:queue2 ");
}

TEST_F(ChangeDelivery, EndsAtAnExceptionFromTheReportAndKeepsTheChange) {
  auto const a = observe("a"), b = observe("b");
  a->reaction = [] { throw 1; };
  a->rethrows = true;
  // The exception leaves change() before it reads the log, so the text is still there for the next
  // line. The entity keeps its new mode, b is never told, and the delivery has given up whatever
  // hold it had on b.
  EXPECT_THROW(change(), int);
  EXPECT_EQ(heard(), "a:trustMode a:threw259 ");
  EXPECT_EQ(intf->trustMode(), Qos::cos);
  EXPECT_EQ(b->references(), 1U);
}

TEST_F(ChangeDelivery, GoesToThoseWhoWereRegisteredWhenItBegan) {
  auto const a = observe("a"), b = observe("b"), c = observe("c");
  c->isRegisteredNotifieeIs(false);
  // Who is told is settled as the delivery begins: b still hears this change though it has just
  // unregistered, and c, registered meanwhile, hears only the next.
  a->reaction = [&] {
    a->isRegisteredNotifieeIs(false);
    b->isRegisteredNotifieeIs(false);
    c->isRegisteredNotifieeIs(true);
  };
  EXPECT_EQ(change(), "a:trustMode b:trustMode ");
  EXPECT_EQ(change(), "c:trustMode ");
}

TEST_F(ChangeDelivery, PassesObserversByWhileTheyDoNotListen) {
  auto const a = observe("a");
  a->isRegisteredNotifieeIs(false);
  EXPECT_EQ(change(), "");
  EXPECT_EQ(intf->notifieeCount(), 0U);
  auto const b = observe("b");
  EXPECT_EQ(change(), "b:trustMode ");
  a->isRegisteredNotifieeIs(true);
  EXPECT_EQ(change(), "b:trustMode a:trustMode ");
  EXPECT_EQ(intf->notifieeCount(), 2U);
}

TEST_F(ChangeDelivery, SkipsObserversThatWereDroppedMeanwhile) {
  auto a = observe("a"), b = observe("b"), c = observe("c"), d = observe("d");
  // These are the only references, so b and c are destroyed before their turn and are passed over,
  // unlike an observer that merely unregisters. Delivery still gets to d.
  a->reaction = [&] { a = b = c = nullptr; };
  EXPECT_EQ(change(), "a:trustMode d:trustMode ");
  EXPECT_EQ(intf->notifieeCount(), 1U);
}

TEST_F(ChangeDelivery, KeepsAnOnlyObserverThatDropsItselfUntilItsExceptionIsReported) {
  auto a = observe("a");
  a->reaction = [&] {
    // This drops the test's only reference in the middle of the callback. The delivery's own
    // reference has to last until the exception has been reported to a.
    a = nullptr;
    throw 1;
  };
  EXPECT_EQ(change(), "a:trustMode a:threw259 ");
  EXPECT_EQ(intf->notifieeCount(), 0U);
}

// A single observer is told apart from several; what its callback sees of the counts, and what
// outlives the callback, are the same.
TEST_F(ChangeDelivery, HoldsAnOnlyObserverAndItsEntityWhileItsCallbackRuns) {
  struct Case {
    char const* name;
    // A case that drops the entity needs a weak observer, since a strong one would keep the entity
    // alive.
    bool weak, dropsEntity, throws, rethrows;
    std::string heard;
  };
  for (Case const& each : {
           Case{"plain", false, false, false, false, "a:trustMode a:defaultCos "},
           Case{"weak", true, false, false, false, "a:trustMode a:defaultCos "},
           Case{"dropping its entity", true, true, false, false,
                "a:trustMode a:defaultCos dropped a:zero "},
           Case{"throwing", false, false, true, false, "a:trustMode a:defaultCos a:threw259 "},
           Case{"rethrowing", false, false, true, true, "a:trustMode a:defaultCos a:threw259 "},
       }) {
    SCOPED_TRACE(each.name);
    // A fresh entity makes dscp and 1 real changes in each case, and replaces the one that an
    // earlier case dropped.
    intf = Qos::intfConfigFactory("Ethernet1");
    auto const a = each.weak ? observeWeakly("a") : observe("a");
    a->rethrows = each.rethrows;
    // With a strong observer the entity starts at 2 references, the test's and the observer's, and
    // the callback sees 3. With a weak one it starts at 1 and the callback sees 2.
    Kiv::U32 const entityHeld = intf->references(), observerHeld = a->references();
    a->reaction = [&] {
      // Replaced first, or the nested change would run these checks again from within a second
      // callback.
      a->reaction = [] {};
      EXPECT_EQ(Kiv::callbacksUnderWay(), 1U);
      EXPECT_EQ(intf->references(), entityHeld + 1);
      EXPECT_EQ(a->references(), observerHeld + 1);
      // A change made here is told within this one.
      intf->defaultCosIs(1);
      if (each.dropsEntity) {
        // The delivery's reference is now the last one, so the entity dies only after the callback
        // returns: "dropped" is logged before "a:zero".
        intf = nullptr;
        log += "dropped ";
      }
      if (each.throws) throw 1;
    };
    if (each.rethrows) {
      EXPECT_THROW(intf->trustModeIs(Qos::dscp), int);
    } else {
      intf->trustModeIs(Qos::dscp);
    }
    EXPECT_EQ(heard(), each.heard);
    // The count of callbacks and both holds must be back where they were even when the exception
    // has left the setter.
    EXPECT_EQ(Kiv::callbacksUnderWay(), 0U);
    EXPECT_EQ(a->references(), observerHeld);
    if (each.dropsEntity) {
      EXPECT_FALSE(a->notifier());
    } else {
      EXPECT_EQ(intf->references(), entityHeld);
    }
  }
}

TEST_F(ChangeDelivery, ServesObserversThatNoReferenceOwns) {
  InterfaceObserver a(intf, log, "a:");
  EXPECT_EQ(change(), "a:trustMode ");

  auto b = std::make_unique<InterfaceObserver>(intf, log, "b:");
  auto c = std::make_unique<InterfaceObserver>(intf, log, "c:");
  InterfaceObserver const d(intf, log, "d:");
  a.reaction = [&] { intf->defaultCosIs(1); };
  b->reaction = [&] { b = nullptr, c = nullptr; };
  // a's reaction sets defaultCos, which is told at once. a hears it and sets 1 again, which is no
  // change. b then destroys itself and c, so d is next. Back in the first delivery only d is left
  // to hear trustMode.
  EXPECT_EQ(change(), "a:trustMode a:defaultCos b:defaultCos d:defaultCos d:trustMode ");
}

TEST_F(ChangeDelivery, OfAChangeFromACallbackComesBeforeTheRestOfTheFirst) {
  auto const a = observe("a"), b = observe("b");
  a->reaction = [&] { intf->txQueueConfigDel(queueKey(1)); };
  Ptr<Qos::TxQueueConfig> const queue = queueIs(*intf, 1);
  // a hears of the creation and deletes the queue, which a and then b are told at once. Only then
  // does b hear of the creation, so b is told of the two in reverse.
  EXPECT_EQ(heard(), "a:queue1 a:queue1 b:queue1 b:queue1 ");
  EXPECT_FALSE(queue->parent());
  EXPECT_TRUE(intf->txQueueConfig().empty());
}

TEST_F(ChangeDelivery, FinishesBeforeAnEntityThatACallbackDroppedDies) {
  auto const a = observeWeakly("a"), b = observeWeakly("b");
  a->reaction = [&] { intf = nullptr; };
  intf->pfcPortConfigIs("pfc", true);
  // The first pair is the port's creation, told to both although a dropped the entity. Then come
  // the last reference and, as the entity dies, the port's removal.
  EXPECT_EQ(heard(), "a:pfc b:pfc a:zero b:zero a:pfc b:pfc ");
}

using ObserverBinding = ChangeDelivery;

TEST_F(ObserverBinding, HoldsTheEntityUnlessItIsWeak) {
  auto const a = observe("a");
  Ptr<IntfConfig> const other = Qos::intfConfigFactory("Ethernet2");
  EXPECT_EQ(intf->references(), 2U);
  EXPECT_EQ(a->references(), 1U);
  a->isWeakReferenceIs(true);
  a->notifierIs(other);
  EXPECT_EQ(intf->references(), 1U);
  EXPECT_EQ(other->references(), 1U);
  // Turning strong while bound takes the reference there and then, without binding anew.
  a->isWeakReferenceIs(false);
  EXPECT_EQ(other->references(), 2U);

  EXPECT_EQ(change(), "");
  other->defaultCosIs(1);
  EXPECT_EQ(heard(), "a:defaultCos ");
}

// Whatever is not an entity of the observed type unbinds, as null does: the observer lets go of
// its entity and stays registered, so that its next entity is heard at once.
TEST_F(ObserverBinding, TakesAnythingButAnEntityOfItsTypeAsNull) {
  Ptr<Kiv::PtrInterface const> const queue = Qos::txQueueConfigFactory("q", {}, {}, {}, {}, {});
  Ptr<Kiv::PtrInterface const> const handle = new IntfConfig::GenericIf_(intf, false);
  struct Case {
    char const* name;
    Ptr<Kiv::PtrInterface const> given;
    // Whether the observer is bound before the call, and whether it is after it.
    bool bound, staysBound;
  };
  for (Case const& each : {
           Case{"another type's entity, while bound", queue, true, false},
           Case{"another type's entity, while unbound", queue, false, false},
           Case{"a handle on its entity, while bound", handle, true, false},
           Case{"a handle on its entity, while unbound", handle, false, false},
           Case{"its own entity", intf, true, true},
       }) {
    SCOPED_TRACE(each.name);
    auto const a = observe("a");
    if (!each.bound) a->notifierIs(nullptr);
    Kiv::U32 const intfHeld = intf->references(), givenHeld = each.given->references();
    a->notifierIs(each.given);
    EXPECT_EQ(a->notifier(), each.staysBound ? intf : nullptr);
    // The bool counts as 0 or 1: one reference fewer if the observer was bound and let go,
    // otherwise none.
    EXPECT_EQ(intf->references(), intfHeld - (each.bound && !each.staysBound));
    EXPECT_EQ(each.given->references(), givenHeld);
    EXPECT_EQ(change(), each.staysBound ? "a:trustMode " : "");
    EXPECT_TRUE(a->isRegisteredNotifiee());
    a->notifierIs(intf);
    EXPECT_EQ(change(), "a:trustMode ");
  }

  // An entity of the observed type binds, and one whose static type is another's unbinds.
  Qos::TxQueueConfig::Notifiee other;
  other.notifierIs(queue);
  EXPECT_EQ(other.name(), "q");
  other.notifierIs(intf);
  EXPECT_FALSE(other.notifier());
  // The cases went with their loop, so the one reference left is the test's own and the observer
  // holds none.
  EXPECT_EQ(queue->references(), 1U);
}

TEST_F(ObserverBinding, EndsWithAnObserverThatIsMarkedForDeletion) {
  observe("a")->kivMarkedForDeletionIs(true);
  EXPECT_EQ(intf->notifieeCount(), 0U);
  EXPECT_EQ(change(), "");
}

using DyingEntity = ChangeDelivery;

TEST_F(DyingEntity, ReportsItsRemovalsAndThenUnbindsEveryObserver) {
  // The children are made before there are observers, so their creation is not in the log.
  queueIs(*intf, 1);
  intf->pfcPortConfigIs("pfc", true);
  auto const a = observeWeakly("a"), unregistered = observeWeakly("u");
  unregistered->isRegisteredNotifieeIs(false);
  Ptr<IntfConfig::GenericIf_> const zombie = new IntfConfig::GenericIf_(intf, false);
  zombie->isWeakReferenceIs(true);
  zombie->kivDoZombieReactors(true);

  intf = nullptr;
  EXPECT_EQ(heard(), "a:zero a:queue1 a:pfc ");
  // The unregistered observer was told nothing, yet it is unbound like the rest and keeps no
  // pointer to the dead entity.
  EXPECT_FALSE(a->notifier() || unregistered->notifier() || zombie->rawNotifier());

  intf = Qos::intfConfigFactory("Ethernet2");
  zombie->kivDoZombieReactors(false);
  unregistered->isRegisteredNotifieeIs(true);
  a->notifierIs(intf);
  EXPECT_EQ(change(), "a:trustMode ");
}

TEST_F(DyingEntity, DiesOnceThoughCallbacksTakeAndDropReferences) {
  queueIs(*intf, 1);
  auto const a = observeWeakly("a");
  // Each callback reaches the entity while it is dying. A single "a:zero" and a single "a:queue1"
  // show that this does not start its end a second time.
  a->reaction = [&] { EXPECT_EQ(handleOf(a->notifier())->type(), IntfConfig::_fwkType()); };
  intf = nullptr;
  EXPECT_EQ(heard(), "a:zero a:queue1 ");
}

TEST_F(DyingEntity, LivesOnIfAnObserverKeepsItAtItsLastReference) {
  queueIs(*intf, 1);
  auto const a = observeWeakly("a");
  Ptr<IntfConfig> kept;
  a->reaction = [&] { kept = a->notifier(); };
  intf = nullptr;
  // Otherwise the second "a:zero" would put the entity into kept again, and it would not die.
  a->reaction = [] {};
  EXPECT_EQ(heard(), "a:zero ");
  EXPECT_TRUE(kept->txQueueConfig(queueKey(1)));
  kept = nullptr;
  EXPECT_EQ(heard(), "a:zero a:queue1 ");
}

// Those that follow the one that kept it hear of its last reference once, when it goes after all.
TEST_F(DyingEntity, ItsLaterObserversHearOnceIfAnEarlierOneKeptIt) {
  auto const a = observeWeakly("a"), b = observeWeakly("b");
  Ptr<IntfConfig> kept;
  // a takes the entity back before b's turn, so the first round stops at a and b hears nothing of
  // it.
  a->reaction = [&] { kept = a->notifier(); };
  intf = nullptr;
  a->reaction = [] {};
  EXPECT_EQ(heard(), "a:zero ");
  kept = nullptr;
  EXPECT_EQ(heard(), "a:zero b:zero ");
}

TEST_F(DyingEntity, DetachesAllChildrenThoughObserversThrowAndAddMore) {
  // These references keep the children alive after their parent, so that they can be asked for it
  // at the end.
  std::vector<Ptr<Kiv::Entity>> children{queueIs(*intf, 1), queueIs(*intf, 2),
                                         intf->pfcPortConfigIs("pfc", true)};
  auto const a = observeWeakly("a");
  a->rethrows = true;
  a->reaction = [&] {
    // Three children are listed at first, with queues 1 and 2 among them, so the first queue added
    // gets the unused id 3.
    auto const id = static_cast<Kiv::U8>(children.size());
    children.emplace_back(a->notifier()->newTxQueueConfig(queueKey(id), {}, {}, {}, {}));
    throw 1;
  };
  intf = nullptr;
  EXPECT_THAT(heard(), testing::StartsWith("a:zero a:threw5 "));
  for (auto const& child : children) EXPECT_FALSE(child->parent()) << child->name();
}

}  // namespace
}  // namespace Testing
