// An observer at a writable mirror announces an entity while a record of the source's is being
// applied to it, before the entity has told its adapter of the record's change: a child that the
// record touches tells its own observers first, of its new arguments or of leaving its parent. The
// announcement attaches the entity's adapter again, which must go on taking what follows as the
// record's echo, and bind the record's child. Once quiet, both ends hold the same, and the source's
// later change stands.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include "support/Chain.h"
#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Access = Kiv::Endpoint::Access;
using Kiv::Ptr;

Qos::DscpRange dscpRange(int min, int max) {
  Qos::DscpRange range;
  range.minIs(min);
  range.maxIs(max);
  return range;
}

/// Observes a child, which it keeps, and announces with `announce` once, as it hears the first
/// change after which `now` holds.
class AnnouncesOnce {
 public:
  AnnouncesOnce(Ptr<Kiv::Entity> const& child, std::function<bool(Kiv::Entity const&)> now,
                std::function<void()> announce)
      : child_(child),
        reaction_(child, [this, now = std::move(now), announce = std::move(announce)] {
          if (!announced && now(*child_)) {
            announced = true;
            announce();
          }
        }) {}

  bool announced = false;

 private:
  Ptr<Kiv::Entity> const child_;
  Reaction const reaction_;
};

bool leftItsParent(Kiv::Entity const& child) { return !child.parent(); }
bool always(Kiv::Entity const&) { return true; }

/// A class map with a match statement and its `dscpEcnValue` "d", which a writable mirror holds
/// too, and an observer of the mirror's child that announces the statement.
struct MatchWithChild {
  MatchWithChild(std::size_t limit, std::function<bool(Kiv::Entity const&)> when)
      : tap(Qos::classMapConfigFactory("c", Qos::mapQos), limit, Access::writable) {
    match()->dscpEcnValueIs("d", Qos::DscpVal(1), Acl::ecnAny);
    EXPECT_EQ(tap.settled(), "");
    Ptr<Qos::ClassMapMatchDscpEcn> const held = mirrorsChild();
    if (held) {
      observer = std::make_unique<AnnouncesOnce>(
          held, std::move(when), [this] { tap.copy->matchNotify(Qos::matchIpAccessGroup); });
    }
  }
  Ptr<Qos::ClassMapMatch> match() const {
    Ptr<Qos::ClassMapMatch> const present = tap.source->match(Qos::matchIpAccessGroup);
    return present ? present : tap.source->matchIs(Qos::matchIpAccessGroup);
  }
  Ptr<Qos::ClassMapMatchDscpEcn> mirrorsChild() const {
    Ptr<Qos::ClassMapMatch> const statement = tap.copy->match(Qos::matchIpAccessGroup);
    return statement ? statement->dscpEcnValue() : nullptr;
  }

  Tap<Qos::ClassMapConfig> tap;
  std::unique_ptr<AnnouncesOnce> observer;
};

// The source takes the child away and puts a new one in its place, under the same name but with
// another `dscp`, while its log is full: only the new child's creation goes, under a new id. The
// mirror's child has the record's constants and takes its settable arguments, and its observer
// answers by announcing the statement. The old child has another id on the link all the same, so it
// is not the record's: the new one replaces it, and what the source then changes of the new one
// reaches the mirror. Kept under its old id, the mirror's child would hear none of that.
TEST(ReplacedSingleChild, ANewChildWithTheOldOnesConstantsTakesItsPlaceAtTheMirror) {
  MatchWithChild ends(Wire::smallest, always);
  ASSERT_TRUE(ends.observer);
  // A change of another attribute fills the log; the removal and the new child wait behind it.
  ends.match()->intValueIs(7);
  ends.match()->dscpEcnValueDel();
  Ptr<Qos::ClassMapMatchDscpEcn> const made =
      ends.match()->dscpEcnValueIs("d", Qos::DscpVal(2), Acl::ecnAny);
  ASSERT_EQ(ends.tap.settled(), "");
  ASSERT_TRUE(ends.observer->announced) << "the old child never took the new one's dscp";
  made->dscpCollIs(dscpRange(9, 8), true);
  ASSERT_EQ(ends.tap.settled(), "");

  Ptr<Qos::ClassMapMatchDscpEcn const> const held = ends.mirrorsChild();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->dscp(), Qos::DscpVal(2));
  EXPECT_TRUE(held->dscpColl(dscpRange(9, 8)));
  EXPECT_EQ(difference(ends.tap.source, ends.tap.copy), "");
}

// The source takes the child away, with or without putting one of another name in its place. At
// the mirror the old child hears itself leave first, and its observer announces the statement. The
// source then puts a child in the place or changes the new one, before it has heard anything of
// the mirror's: that change is the later, and stands at both ends.
TEST(AnnouncedWhileApplied, TheObserverOfALeavingSingleChildAnnouncesTheParent) {
  for (bool const replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    MatchWithChild ends(Wire::all, leftItsParent);
    ASSERT_TRUE(ends.observer);
    if (replaced) {
      ends.match()->dscpEcnValueIs("e", Qos::DscpVal(2), Acl::ecnAny);
    } else {
      ends.match()->dscpEcnValueDel();
    }
    ends.tap.forward();
    ASSERT_TRUE(ends.observer->announced) << "the old child never heard itself leave";
    if (replaced) {
      ends.match()->dscpEcnValue()->dscpCollIs(dscpRange(9, 8), true);
    } else {
      ends.match()->dscpEcnValueIs("d", Qos::DscpVal(3), Acl::ecnAny);
    }
    ASSERT_EQ(ends.tap.settled(), "");

    EXPECT_EQ(difference(ends.tap.source, ends.tap.copy), "");
    Ptr<Qos::ClassMapMatchDscpEcn const> const held = ends.mirrorsChild();
    ASSERT_TRUE(held) << "the source's later child is missing";
    if (replaced) {
      EXPECT_EQ(held->name(), Kiv::Name("e"));
      EXPECT_TRUE(held->dscpColl(dscpRange(9, 8))) << "the source's later entry is missing";
    } else {
      EXPECT_EQ(held->dscp(), Qos::DscpVal(3));
    }
  }
}

// The source takes a queue away. At the mirror the queue hears itself leave its interface first,
// and its observer announces the interface. The source then makes the queue anew, before it has
// heard anything of the mirror's: that creation is the later change, and stands at both ends.
TEST(AnnouncedWhileApplied, TheObserverOfARemovedQueueAnnouncesTheInterface) {
  Ptr<Qos::Config> const root = Qos::configFactory("config");
  queueIs(*root->intfConfigIs("Ethernet1"), 2, 40);
  Tap tap(root, Wire::all, Access::writable);
  Ptr<Qos::IntfConfig> const intf = tap.copy->intfConfig("Ethernet1");
  ASSERT_TRUE(intf);
  AnnouncesOnce const observer(intf->txQueueConfig(queueKey(2)), leftItsParent,
                               [&] { tap.copy->intfConfigNotify(intf->intfId()); });

  root->intfConfig("Ethernet1")->txQueueConfigDel(queueKey(2));
  tap.forward();
  ASSERT_TRUE(observer.announced) << "the queue never heard itself leave";
  queueIs(*root->intfConfig("Ethernet1"), 2, 70);
  ASSERT_EQ(tap.settled(), "");

  EXPECT_EQ(difference(tap.source, tap.copy), "");
  Ptr<Qos::TxQueueConfig const> const held = intf->txQueueConfig(queueKey(2));
  ASSERT_TRUE(held) << "the source's later queue is missing";
  EXPECT_EQ(held->bandwidth(), Qos::Percent(70));
}

// Along a chain of writable mirrors, one end takes a queue away and then makes it anew, and the
// middle's observer of the queue announces the interface as the removal is applied there. The
// queue made anew stands at every end, whether it went down from the source or up from the last.
TEST(AnnouncedWhileApplied, TheMiddleOfAChainAnnouncesTheInterfaceOfARemovedQueue) {
  for (bool const down : {true, false}) {
    SCOPED_TRACE(down ? "from the source" : "from the last");
    ChainOf<Qos::Config> chain([] { return Qos::configFactory("config"); }, Access::writable,
                               Wire::all, Access::writable, Wire::all);
    queueIs(*chain.source->intfConfigIs("Ethernet1"), 2, 40);
    ASSERT_EQ(chain.settle(), "");
    Ptr<Qos::IntfConfig> const intf = chain.middle->intfConfig("Ethernet1");
    ASSERT_TRUE(intf);
    AnnouncesOnce const observer(intf->txQueueConfig(queueKey(2)), leftItsParent,
                                 [&] { chain.middle->intfConfigNotify(intf->intfId()); });
    Ptr<Qos::Config> const& changing = down ? chain.source : chain.last;
    Ptr<Qos::Config> const& far = down ? chain.last : chain.source;

    changing->intfConfig("Ethernet1")->txQueueConfigDel(queueKey(2));
    // The removal reaches the middle, down the first link or up the second.
    chain.step(down ? 0 : 3);
    ASSERT_TRUE(observer.announced) << "the queue never heard itself leave";
    queueIs(*changing->intfConfig("Ethernet1"), 2, 70);
    ASSERT_EQ(chain.settle(), "");

    EXPECT_EQ(chain.lacks(chain.source), "");
    Ptr<Qos::TxQueueConfig const> const held =
        far->intfConfig("Ethernet1")->txQueueConfig(queueKey(2));
    ASSERT_TRUE(held) << "the later queue is missing at the far end";
    EXPECT_EQ(held->bandwidth(), Qos::Percent(70));
  }
}

}  // namespace
}  // namespace Testing
