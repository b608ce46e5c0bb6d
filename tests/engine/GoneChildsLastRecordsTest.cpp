// A policer that one end takes away while its last records are under way, and that a writable
// mirror sends back under the id that both ends knew it by: what the gone one wrote on its way out,
// to itself or to its actions, reaches no end, and what the mirror does next stands. Over one link,
// and over each hop of a chain whose middle is writable.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "support/Chain.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Qos::ActionType;
using Qos::ClassAction;
using Qos::PolicerConfig;

constexpr int policerAttribute = 259;

/// The removal of the root's policer, by the end that publishes.
bool isPolicerRemoval(Record const& record) {
  return record.entity == rootId && record.attribute == -policerAttribute;
}

/// The policer that the publishing end holds before it takes it away, with actions of two colours.
void makeShared(ClassAction& root) {
  Ptr<PolicerConfig> const policer = root.policerIs("shared", 2, 2, 2, 0);
  policer->greenActionsIs(ActionType::actionSetDrop)->valueIs(1);
  policer->redActionsIs(ActionType::actionSetCos)->valueIs(4);
}

using Change = std::function<void(PolicerConfig&)>;
struct Named {
  char const* name;
  Change change;
};

/// What the publishing end writes to the policer after it has taken it away.
Named const waysOut[] = {
    {"a burst", [](PolicerConfig& gone) { gone.beIs(3); }},
    {"an action taken away",
     [](PolicerConfig& gone) { gone.greenActionsDel(ActionType::actionSetDrop); }},
    {"an action added",
     [](PolicerConfig& gone) { gone.greenActionsIs(ActionType::actionSetDscp); }},
    {"an action's value",
     [](PolicerConfig& gone) {
       if (Ptr<Qos::Action> const action = gone.greenActions(ActionType::actionSetDrop)) {
         action->valueIs(9);
       }
     }},
    {"an action made again",
     [](PolicerConfig& gone) {
       gone.greenActionsDel(ActionType::actionSetDrop);
       gone.greenActionsIs(ActionType::actionSetDrop)->valueIs(7);
     }},
};

/// What the mirror's host changes in the policer that it sent back, once the publishing end has
/// made it anew and before the answer reaches the mirror.
Named const afterwards[] = {
    {"nothing", nullptr},
    {"a rate", [](PolicerConfig& held) { held.cirIs(55); }},
    {"a burst", [](PolicerConfig& held) { held.beIs(44); }},
    {"an action added",
     [](PolicerConfig& held) { held.greenActionsIs(ActionType::actionSetDscp); }},
    {"an action taken away",
     [](PolicerConfig& held) { held.greenActionsDel(ActionType::actionSetDrop); }},
    {"an action's value",
     [](PolicerConfig& held) {
       if (Ptr<Qos::Action> const action = held.greenActions(ActionType::actionSetDrop)) {
         action->valueIs(8);
       }
     }},
};

/// The lower end's host replaces its own policer as the mount's creation of the upper end's is
/// applied. With room in the log, the creation puts the upper end's policer in the slot all the
/// same, and the host's change, which waits, is now that policer: the lower end drops the removal
/// that crossed it and sends the slot back, a creation under the policer's id. The upper end makes
/// a new policer under that id, while what the gone one wrote on its way out is still under way.
struct AnsweringHost {
  explicit AnsweringHost(Ptr<ClassAction> const& end)
      : reaction(end->policerIs("mirrors", 31, 29, 0, 5), [this, end] {
          if (std::exchange(answered, true)) return;
          end->policerIs("hosts", 20, 16, 1, 21);
        }) {}
  bool answered = false;
  Reaction reaction;
};

/// Over `relink`, made anew with its mount written: the upper end takes `root`'s policer away and
/// writes `wayOut` to it; the mirror's answer reaches the upper end before the rest of what it
/// wrote reaches the mirror, and the mirror's host then makes `after` in what it holds.
void sendBack(RelinkOf<ClassAction>& relink, ClassAction& root, AnsweringHost const& host,
              Change const& wayOut, Change const& after) {
  {
    Ptr<PolicerConfig> const gone = root.policerDel();
    if (wayOut) wayOut(*gone);
  }
  relink.forwardUntil(isPolicerRemoval);
  EXPECT_TRUE(host.answered);
  carryAll(relink.wire->far, relink.wire->near);
  if (after) {
    Ptr<PolicerConfig> const held = relink.mirror->policer();
    ASSERT_TRUE(held) << "the mirror sent nothing back";
    after(*held);
  }
}

struct Ends {
  Ptr<ClassAction> source;
  Ptr<ClassAction> mirror;
};

Ends overOneLink(std::size_t limit, Change const& wayOut, Change const& after) {
  Ends ends{Qos::classActionFactory("root"), Qos::classActionFactory("root")};
  makeShared(*ends.source);
  AnsweringHost const host(ends.mirror);
  RelinkOf<ClassAction> relink(ends.source, ends.mirror);
  relink.link(Kiv::Endpoint::Access::writable, limit);
  relink.wire->near.output();
  sendBack(relink, *ends.source, host, wayOut, after);
  EXPECT_EQ(relink.settle(), "");
  EXPECT_EQ(difference(ends.source, ends.mirror), "");
  return ends;
}

// A change that the source wrote to its policer after taking it away reaches neither end, as in one
// process: both hold what they hold where the source wrote nothing on the policer's way out,
// whatever the mirror's host changes in the policer that it sent back. The mirror applies that
// change to the policer that it holds under the id, so the source's new one sends its state again.
TEST(GoneChildsLastRecords, WhatTheGoneOneWroteOnItsWayOutReachesNoEnd) {
  for (Named const& wayOut : waysOut) {
    SCOPED_TRACE(std::string("on its way out: ") + wayOut.name);
    for (Named const& after : afterwards) {
      SCOPED_TRACE(std::string("afterwards: ") + after.name);
      eitherLimit([&](std::size_t limit) {
        Ends const expected = overOneLink(limit, nullptr, after.change);
        Ends const ends = overOneLink(limit, wayOut.change, after.change);
        EXPECT_EQ(difference(expected.source, ends.source), "");
        EXPECT_EQ(difference(expected.source, ends.mirror), "");
      });
    }
  }
}

// The source's state of the policer that it made anew, which it sends again, is older than what
// the mirror's host changed in it meanwhile: that change stands at both ends.
TEST(GoneChildsLastRecords, TheMirrorsLaterChangeStandsAgainstTheStateSentAgain) {
  for (Named const& wayOut : waysOut) {
    SCOPED_TRACE(std::string("on its way out: ") + wayOut.name);
    for (Named const& after : afterwards) {
      if (!after.change) continue;
      SCOPED_TRACE(std::string("afterwards: ") + after.name);
      eitherLimit([&](std::size_t limit) {
        Ends const before = overOneLink(limit, nullptr, nullptr);
        Ends const ends = overOneLink(limit, wayOut.change, after.change);
        Ptr<PolicerConfig> const held = before.source->policer();
        ASSERT_TRUE(held);
        after.change(*held);
        EXPECT_EQ(difference(before.source, ends.source), "");
      });
    }
  }
}

// Once the source has made the policer anew, and before its answer reaches the mirror, the
// mirror's host takes the policer away or replaces it: that stands at both ends.
TEST(GoneChildsLastRecords, TheMirrorsLaterSlotStandsAgainstTheStateSentAgain) {
  struct Slot {
    char const* name;
    std::function<void(ClassAction&)> change;
  };
  for (Slot const& slot : {
           Slot{"taken away", [](ClassAction& root) { root.policerDel(); }},
           Slot{"replaced", [](ClassAction& root) { root.policerIs("later", 7, 6, 5, 4); }},
       }) {
    SCOPED_TRACE(slot.name);
    for (Named const& wayOut : waysOut) {
      SCOPED_TRACE(std::string("on its way out: ") + wayOut.name);
      eitherLimit([&](std::size_t limit) {
        Ends const ends{Qos::classActionFactory("root"), Qos::classActionFactory("root")};
        makeShared(*ends.source);
        AnsweringHost const host(ends.mirror);
        RelinkOf<ClassAction> relink(ends.source, ends.mirror);
        relink.link(Kiv::Endpoint::Access::writable, limit);
        relink.wire->near.output();
        sendBack(relink, *ends.source, host, wayOut.change, nullptr);
        slot.change(*ends.mirror);
        ASSERT_EQ(relink.settle(), "");
        Ptr<ClassAction> const expected = Qos::classActionFactory("root");
        slot.change(*expected);
        EXPECT_EQ(difference(expected, ends.source), "");
        EXPECT_EQ(difference(expected, ends.mirror), "");
      });
    }
  }
}

struct Three {
  Ptr<ClassAction> source;
  Ptr<ClassAction> middle;
  Ptr<ClassAction> last;
};

/// A chain whose middle is writable, with the second link made anew once the first is quiet. The
/// middle takes the policer away, or the source does while the middle's host holds the middle's
/// copy, which then passes the source's change to the last after its removal; the last sends it
/// back.
Three overAChain(std::size_t limit, bool middleTakes, Change const& wayOut, Change const& after) {
  Three ends{Qos::classActionFactory("root"), Qos::classActionFactory("root"),
             Qos::classActionFactory("root")};
  makeShared(*ends.source);
  AnsweringHost const host(ends.last);
  SecondLinkOf<ClassAction> chain(ends.source, ends.middle, ends.last, limit);
  chain.first.settle();
  chain.second.link(Kiv::Endpoint::Access::writable, limit);
  chain.second.wire->near.output();
  if (middleTakes) {
    sendBack(chain.second, *ends.middle, host, wayOut, after);
  } else {
    {
      Ptr<PolicerConfig> const copy = ends.middle->policer();
      {
        Ptr<PolicerConfig> const gone = ends.source->policerDel();
        if (wayOut) wayOut(*gone);
      }
      while (chain.first.forward() > 0) {
      }
    }
    sendBack(chain.second, *ends.middle, host, nullptr, after);
  }
  EXPECT_EQ(chain.settle(), "");
  EXPECT_EQ(difference(ends.source, ends.middle), "");
  EXPECT_EQ(difference(ends.middle, ends.last), "");
  return ends;
}

TEST(GoneChildsLastRecords, OverAChainWithAWritableMiddle) {
  for (bool const middleTakes : {true, false}) {
    SCOPED_TRACE(middleTakes ? "the middle takes it away" : "the source takes it away");
    for (Named const& wayOut : waysOut) {
      SCOPED_TRACE(std::string("on its way out: ") + wayOut.name);
      for (Named const& after : afterwards) {
        SCOPED_TRACE(std::string("afterwards: ") + after.name);
        eitherLimit([&](std::size_t limit) {
          Three const expected = overAChain(limit, middleTakes, nullptr, after.change);
          Three const ends = overAChain(limit, middleTakes, wayOut.change, after.change);
          EXPECT_EQ(difference(expected.source, ends.source), "");
          EXPECT_EQ(difference(expected.source, ends.middle), "");
          EXPECT_EQ(difference(expected.source, ends.last), "");
        });
      }
    }
  }
}

}  // namespace
}  // namespace Testing
