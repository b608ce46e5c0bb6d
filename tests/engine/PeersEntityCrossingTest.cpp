// Changes of a writable mirror that cross the source's, for entities that the mirror made and for
// slots of references, where what a record says is what a new entity holds or names an entity that
// the peer has taken away, and for a record of state that the log refuses. Made one after the other
// in one process, the two ends' changes leave one of a few states; the ends must hold one of those
// once quiet, and the same one.

#include <Kiv/log/Demuxer.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/Chain.h"
#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;
using MapConfig = Qos::ClassMapConfig;

constexpr Qos::ClassMapMatchOption vlan = Qos::matchVlan;

Ptr<MapConfig> makeMap() { return Qos::classMapConfigFactory("map", Qos::mapQos); }

/// What the statement under `vlan` holds of the number and the text, or "none".
std::string held(MapConfig const& m) {
  Ptr<Qos::ClassMapMatch const> const match = m.match(vlan);
  if (!match) return "none";
  return "int " + std::to_string(match->intValue()) + " str '" +
         std::string(match->strValue().view()) + "'";
}

// The mirror made the statement long ago, and both ends hold its number 3. The source sets it to
// 9 while the mirror, before it hears that, sets it to 5 and then back to 0, what a new statement
// holds. In one process the number ends 0 (the mirror's last) or 9 (the source's); never 5, which
// the mirror itself undid. Nor may it depend on whether the mirror's log had room.
TEST(MirrorsOwnStatement, SetBackToWhatANewOneHoldsAcrossTheSourcesChange) {
  std::map<std::size_t, std::string> outcome;
  eitherLimit([&](std::size_t limit) {
    Ptr<MapConfig> const source = makeMap();
    Ptr<MapConfig> const mirror = makeMap();
    Wire wire(source, mirror, limit, Access::writable);
    wire.settle();
    mirror->matchIs(vlan)->intValueIs(3);
    wire.settle();
    ASSERT_EQ(held(*source), "int 3 str ''");
    source->match(vlan)->intValueIs(9);
    mirror->match(vlan)->intValueIs(5);
    mirror->match(vlan)->intValueIs(0);
    wire.settle();
    EXPECT_EQ(difference(source, mirror), "");
    std::string const ends = held(*source);
    EXPECT_TRUE(ends == "int 0 str ''" || ends == "int 9 str ''") << ends;
    outcome[limit] = ends;
  });
  EXPECT_EQ(outcome[Wire::smallest], outcome[Kiv::NboAttrLog::Out::defaultLimit])
      << "waiting / written at once";
}

// The same with one step: the mirror sets the number of its own statement from 3 back to 0 while
// the source sets it to 9. The mirror's change crosses the source's, and is the later, as it is for
// any other value and for a statement that the source made: 0 at both ends.
TEST(MirrorsOwnStatement, ItsChangeBackToWhatANewOneHoldsIsTheLater) {
  eitherLimit([&](std::size_t limit) {
    for (bool const sourcesMade : {true, false}) {
      SCOPED_TRACE(sourcesMade ? "the source made it" : "the mirror made it");
      Ptr<MapConfig> const source = makeMap();
      Ptr<MapConfig> const mirror = makeMap();
      Wire wire(source, mirror, limit, Access::writable);
      wire.settle();
      (sourcesMade ? source : mirror)->matchIs(vlan)->intValueIs(3);
      wire.settle();
      source->match(vlan)->intValueIs(9);
      mirror->match(vlan)->intValueIs(0);
      wire.settle();
      EXPECT_EQ(difference(source, mirror), "");
      EXPECT_EQ(held(*source), "int 0 str ''");
    }
  });
}

// Three processes: the last, a writable mirror of the middle, makes a statement; the middle, a
// writable mirror of the source, passes it on. The source answers its creation by setting the
// statement's text, which no one else set. As between two ends, the answer is later than the
// creation, and stands at all three, whichever log is full.
TEST(StatementMadeAtTheEndOfAChain, TheSourcesAnswerToItsCreationStands) {
  for (std::size_t const first : {Wire::smallest, Kiv::NboAttrLog::Out::defaultLimit}) {
    for (std::size_t const second : {Wire::smallest, Kiv::NboAttrLog::Out::defaultLimit}) {
      SCOPED_TRACE(std::string(first == Wire::smallest ? "first full" : "first has room") +
                   (second == Wire::smallest ? ", second full" : ", second has room"));
      ChainOf<MapConfig> chain(makeMap, Access::writable, first, Access::writable, second);
      bool answered = false;
      Reaction const answer(chain.source, [&] {
        if (answered || !chain.source->match(vlan)) return;
        answered = true;
        chain.source->match(vlan)->strValueIs("answer");
      });
      chain.last->matchIs(vlan)->intValueIs(5);
      EXPECT_EQ(chain.settle(), "");
      ASSERT_TRUE(answered);
      for (auto const& end : {chain.source, chain.middle, chain.last}) {
        EXPECT_EQ(held(*end), "int 5 str 'answer'");
      }
    }
  }
}

// A writable mirror once named a queue in slot 1, which the source has since named in slot 4 and
// put another in slot 1. The source then takes that queue out of its collection and names a third
// queue in slot 4. The mirror never wrote slot 4, nor holds slot 1 as it wrote it: the source's
// queues stand in both.
TEST(MirrorsReferences, ASlotThatOnlyTheSourceWroteKeepsItsLaterQueue) {
  eitherLimit([&](std::size_t limit) {
    Tap tap(Qos::hwStatusFactory("hardware"), limit, Access::writable);
    Ptr<Qos::HwTxQueue> const first = tap.source->cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1);
    tap.source->cliTxQueueToHwTxQueueIs(2, multicastQueue(4), 1);
    Ptr<Qos::HwTxQueue> const later = tap.source->cliTxQueueToHwTxQueueIs(3, multicastQueue(5), 1);
    tap.settle();
    tap.copy->hwTxQueueIs(1, tap.copy->cliTxQueueToHwTxQueue(multicastQueue(4)));
    EXPECT_EQ(tap.settled(), "");
    tap.source->hwTxQueueIs(4, tap.source->hwTxQueue(1));
    tap.source->hwTxQueueIs(1, first);
    EXPECT_EQ(tap.settled(), "");
    tap.source->cliTxQueueToHwTxQueueDel(multicastQueue(4));
    tap.source->hwTxQueueIs(4, later);
    EXPECT_EQ(tap.settled(), "");
    for (auto const& end : {tap.source, tap.copy}) {
      SCOPED_TRACE(end == tap.source ? "source" : "mirror");
      Ptr<Qos::HwTxQueue const> const four = end->hwTxQueue(4);
      ASSERT_NE(four, nullptr);
      EXPECT_EQ(four->txQueue(), multicastQueue(5));
      ASSERT_NE(end->hwTxQueue(1), nullptr);
      EXPECT_EQ(end->hwTxQueue(1)->txQueue(), multicastQueue(3));
    }
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  });
}

// The mirror takes a queue away while the source, which has not heard of that, names the queue in
// a slot, and perhaps takes it away as well. A slot keeps a queue that has left its collection, so
// in any order the slot names the queue, which no parent holds, and the collection is empty. The
// mirror's removal may wait behind a change of its own, or be on the log when the source's record
// arrives; either way the source's naming of the queue is not lost, nor where the mirror then
// makes and takes away more queues elsewhere, in records that the source has not seen, than any
// short list of notes would hold.
TEST(MirrorsReferences, ASlotThatTheSourceFillsWhileTheMirrorTakesTheQueueAwayKeepsIt) {
  Qos::TxQueue const key = multicastQueue(5);
  Qos::TxQueue const other = multicastQueue(6);
  struct Case {
    char const* what;
    bool mirrorChangesFirst;
    bool sourceTakesItAway;
    int othersAfter = 0;
  };
  Case const cases[] = {
      {"the mirror takes it away", false, false},
      {"the mirror's removal follows a change of its own", true, false},
      {"both take it away", false, true},
      {"both take it away, the mirror's after a change of its own", true, true},
      {"the mirror takes it away and many others after it", false, false, 1100},
  };
  for (Case const& each : cases) {
    for (bool const mirrorFirst : {false, true}) {
      SCOPED_TRACE(std::string(each.what) +
                   (mirrorFirst ? ", the mirror's bytes first" : ", the source's bytes first"));
      eitherLimit([&](std::size_t limit) {
        Tap tap(Qos::hwStatusFactory("hardware"), limit, Access::writable);
        Ptr<Qos::HwTxQueue> const named = tap.source->cliTxQueueToHwTxQueueIs(5, key, 1);
        ASSERT_EQ(tap.settled(), "");
        if (each.mirrorChangesFirst) tap.copy->numTcSupportedIs(7);
        tap.copy->cliTxQueueToHwTxQueueDel(key);
        for (int made = 0; made < each.othersAfter; ++made) {
          tap.copy->cliTxQueueToHwTxQueueIs(6, other, 1);
          tap.copy->cliTxQueueToHwTxQueueDel(other);
        }
        tap.source->hwTxQueueIs(4, named);
        if (each.sourceTakesItAway) tap.source->cliTxQueueToHwTxQueueDel(key);
        if (mirrorFirst) tap.backward();
        ASSERT_EQ(tap.settled(), "");
        EXPECT_EQ(tap.source->hwTxQueue(4), named) << "the source's naming of the queue is lost";
        for (auto const& end : {tap.source, tap.copy}) {
          SCOPED_TRACE(end == tap.source ? "source" : "mirror");
          EXPECT_EQ(end->cliTxQueueToHwTxQueue(key), nullptr);
          EXPECT_EQ(end->cliTxQueueToHwTxQueue(other), nullptr);
          Ptr<Qos::HwTxQueue const> const kept = end->hwTxQueue(4);
          ASSERT_NE(kept, nullptr);
          EXPECT_EQ(kept->parent(), nullptr);
          EXPECT_EQ(kept->txQueue(), key);
        }
        EXPECT_EQ(difference(tap.source, tap.copy), "");
      });
    }
  }
}

// The mirror's log is full, and its removal of a queue waits there while the source, which has not
// heard of it, names the queue in a slot. Before the removal goes, the mirror writes another
// record: a change of its host's elsewhere, or a "seen" for the many queues that it has read
// leaving. The source, once it has seen that record, has still not heard of the removal. In one
// process the slot names the queue, which no parent holds, whichever change came first.
TEST(MirrorsReferences, ASlotFilledWhileTheMirrorsRemovalWaitsBehindAnotherRecordKeepsIt) {
  Qos::TxQueue const key = multicastQueue(5);
  Qos::TxQueue const other = multicastQueue(6);
  auto const check = [&](bool manyLeave) {
    SCOPED_TRACE(manyLeave ? "the mirror says what it has read of many queues leaving"
                           : "the mirror's host changes a number");
    Tap tap(Qos::hwStatusFactory("hardware"), Wire::smallest, Access::writable);
    Ptr<Qos::HwTxQueue> const named = tap.source->cliTxQueueToHwTxQueueIs(5, key, 1);
    ASSERT_EQ(tap.settled(), "");
    // One record fills the log: the removal waits behind the number.
    tap.copy->numTcSupportedIs(7);
    tap.copy->cliTxQueueToHwTxQueueDel(key);
    ASSERT_EQ(tap.copy->cliTxQueueToHwTxQueue(key), nullptr);
    Records before;
    if (manyLeave) {
      for (int made = 0; made < 1100; ++made) {
        tap.source->cliTxQueueToHwTxQueueIs(6, other, 1);
        while (tap.forward() > 0) {
        }
        tap.source->cliTxQueueToHwTxQueueDel(other);
        while (tap.forward() > 0) {
        }
      }
    } else {
      before = carryOnce(tap.far, tap.near);
      tap.copy->numTcSupportedIs(8);
    }
    Records const last = carryOnce(tap.far, tap.near);
    ASSERT_FALSE(last.empty());
    before.insert(before.end(), last.begin(), last.end());
    for (Record const& each : before) {
      ASSERT_GT(each.attribute, 0) << "the removal went already: " << each;
    }
    tap.source->hwTxQueueIs(4, named);
    ASSERT_EQ(tap.settled(), "");
    EXPECT_EQ(tap.source->hwTxQueue(4), named) << "the source's naming of the queue is lost";
    for (auto const& end : {tap.source, tap.copy}) {
      SCOPED_TRACE(end == tap.source ? "source" : "mirror");
      EXPECT_EQ(end->cliTxQueueToHwTxQueue(key), nullptr);
      Ptr<Qos::HwTxQueue const> const kept = end->hwTxQueue(4);
      EXPECT_NE(kept, nullptr) << "slot 4 is empty";
      if (!kept) continue;
      EXPECT_EQ(kept->parent(), nullptr);
      EXPECT_EQ(kept->txQueue(), key);
    }
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  };
  check(false);
  check(true);
}

// The mirror's host writes more than its log takes, so that some change of its own is always kept
// back when the source's records arrive, and the log drains in between. The source meanwhile makes
// queues and takes them away. Each queue that leaves the mirror's tree is noted until the source
// has seen a record that the mirror wrote after it; the source sees every record of the mirror's,
// and says so before each of its own. The notes of the queues whose removal the source wrote and
// has long seen answered go, and fewer than the many that call for a "seen" of the mirror's stay.
TEST(MirrorsReferences, NotesOfQueuesThatLeftGoWhileTheMirrorAlwaysKeepsSomethingBack) {
  Tap tap(Qos::hwStatusFactory("hardware"), Wire::smallest, Access::writable);
  Qos::TxQueue const key = multicastQueue(5);
  tap.source->cliTxQueueToHwTxQueueIs(5, key, 1);
  ASSERT_EQ(tap.settled(), "");
  Kiv::EntityId const firstId = adapterAt(tap.far, tap.copy->cliTxQueueToHwTxQueue(key)).entityId();
  Kiv::NboAttrLog::Demuxer const& mirrors = tap.far.demuxer();
  for (int round = 0; round < 1500; ++round) {
    if (round > 0) tap.source->cliTxQueueToHwTxQueueIs(5, key, 1);
    tap.source->cliTxQueueToHwTxQueueDel(key);
    // The first goes on the log, and the second waits behind it.
    tap.copy->numTcSupportedIs(static_cast<Kiv::U8>(1 + round % 7));
    tap.copy->numTxQueueSupportedIs(static_cast<Kiv::U8>(1 + round % 5));
    while (tap.forward() > 0) {
    }
    while (tap.backward() > 0) {
    }
  }
  EXPECT_FALSE(mirrors.wentUnseen(firstId))
      << "the note of a queue whose removal the source wrote, and has seen answered, stays";
  EXPECT_FALSE(mirrors.manyWent()) << "every note of a queue that left stays";
  ASSERT_EQ(tap.settled(), "");
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The source names queues in two slots and then takes them out of its collection: the slots keep
// them, at both ends, as queues that no parent holds. The mirror then makes queues elsewhere, or
// makes and takes them away, each after it has heard all that the source wrote. None of that
// touches the slots. The source cannot tell whether the mirror ever held those queues, and may send
// the slots once more, with their queues; after that the mirror holds them as the source does, and
// the source answers each record with no more than what it has read, however many the mirror
// writes.
TEST(MirrorsReferences, SlotsThatNameQueuesOutsideTheCollectionGoNoMoreAsTheMirrorChangesIt) {
  struct Case {
    char const* what;
    bool takesAway;
  };
  for (Case const each :
       {Case{"makes queues", false}, Case{"makes queues and takes them away", true}}) {
    SCOPED_TRACE(each.what);
    Tap tap(Qos::hwStatusFactory("hardware"), Wire::all, Access::writable);
    for (Kiv::U8 const slot : {4, 5}) {
      tap.source->hwTxQueueIs(slot,
                              tap.source->cliTxQueueToHwTxQueueIs(slot, multicastQueue(slot), 1));
      tap.source->cliTxQueueToHwTxQueueDel(multicastQueue(slot));
    }
    ASSERT_EQ(tap.settled(), "");
    Records answers;
    for (Kiv::U8 made = 6; made < 15; ++made) {
      tap.copy->cliTxQueueToHwTxQueueIs(made, multicastQueue(made), 1);
      if (each.takesAway) tap.copy->cliTxQueueToHwTxQueueDel(multicastQueue(made));
      carryAll(tap.far, tap.near);
      Records const back = carryAll(tap.near, tap.far);
      if (made > 6) answers.insert(answers.end(), back.begin(), back.end());
      ASSERT_EQ(tap.settled(), "");
    }
    for (Record const& answer : answers) {
      EXPECT_EQ(answer.attribute, Kiv::RuntimeId::seen) << "the source sent again " << answer;
    }
    for (auto const& end : {tap.source, tap.copy}) {
      SCOPED_TRACE(end == tap.source ? "source" : "mirror");
      for (Kiv::U8 const slot : {4, 5}) {
        Ptr<Qos::HwTxQueue const> const kept = end->hwTxQueue(slot);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->parent(), nullptr);
        EXPECT_EQ(kept->txQueue(), multicastQueue(slot));
      }
      EXPECT_EQ(end->cliTxQueueToHwTxQueue(multicastQueue(10)) != nullptr, !each.takesAway);
    }
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// Both ends make the same queue before either hears of the other's, and the source names its own in
// a slot. In one process the second creation keeps the first queue, so in any order the slot names
// the one queue, which each host holds. The mirror's creation may wait behind a change of its own
// elsewhere, and then goes only after the source's naming of its queue has reached the mirror.
TEST(MirrorsReferences, ASlotThatTheSourceFillsWithAQueueThatBothMakeNamesIt) {
  Qos::TxQueue const key = multicastQueue(5);
  for (bool const mirrorChangesFirst : {false, true}) {
    for (int order = 0; order < 3; ++order) {
      SCOPED_TRACE(std::string(mirrorChangesFirst ? "after a change of the mirror's, " : "") +
                   (order == 0   ? "the source's bytes first"
                    : order == 1 ? "the mirror's bytes first"
                                 : "a little of each at a time"));
      eitherLimit([&](std::size_t limit) {
        Ptr<Qos::HwStatus> const root = Qos::hwStatusFactory("hardware");
        root->hwShapeRatesIs("Ethernet5");
        Tap tap(root, limit, Access::writable);
        Ptr<Qos::HwTxQueue> const mine = tap.source->cliTxQueueToHwTxQueueIs(5, key, 1);
        tap.source->hwTxQueueIs(4, mine);
        if (mirrorChangesFirst) tap.copy->hwShapeRatesDel("Ethernet5");
        Ptr<Qos::HwTxQueue> const theirs = tap.copy->cliTxQueueToHwTxQueueIs(5, key, 1);
        carry(tap, order);
        ASSERT_EQ(tap.settled(), "");
        EXPECT_EQ(tap.source->cliTxQueueToHwTxQueue(key), mine);
        EXPECT_EQ(tap.source->hwTxQueue(4), mine) << "the source's naming of its queue is lost";
        EXPECT_EQ(tap.copy->cliTxQueueToHwTxQueue(key), theirs);
        EXPECT_EQ(tap.copy->hwTxQueue(4), theirs);
        EXPECT_EQ(tap.source->hwShapeRates("Ethernet5") == nullptr, mirrorChangesFirst);
        EXPECT_EQ(difference(tap.source, tap.copy), "");
      });
    }
  }
}

// The mirror gave way to a child of the source's where its own creation there still waited, and
// then took its own child away before that creation was written. The source hears of the removal
// and names its slots again; until then the mirror still gives way to the source's id. Children
// that the mirror makes and writes afterwards elsewhere are other entities, though one may take the
// address of the child that left; the child's own creation, once written, is the one to be seen.
TEST(MirrorsReferences, GivingWayOutlivesTheOwnChildThatLeftUnwritten) {
  Ptr<Kiv::NboAttrLog::Demuxer> const demuxer = new Kiv::NboAttrLog::Demuxer("peer");
  Ptr<Qos::Config> const config = Qos::configFactory("config");
  // Each interface stands under its key in the config's attribute 258, the config being entity 1.
  auto const gaveWayTo = [&](Kiv::EntityId peers, Qos::IntfConfig const& child) {
    Ovrix::IntfId const key = child.intfId();
    demuxer->gaveWayTo(peers, child, Kiv::EntityId::own(1), 258, &Kiv::valueOps<Ovrix::IntfId>,
                       &key);
  };
  Kiv::EntityId const left = Kiv::EntityId::own(7).turned();
  gaveWayTo(left, *config->intfConfigIs("Ethernet1"));
  config->intfConfigDel("Ethernet1");
  Kiv::EntityId const written = Kiv::EntityId::own(8).turned();
  Ptr<Qos::IntfConfig> const stays = config->intfConfigIs("Ethernet0");
  gaveWayTo(written, *stays);
  Kiv::U64 record = 0;
  for (char const* name : {"Ethernet2", "Ethernet3", "Ethernet4", "Ethernet5"}) {
    ++record;
    demuxer->madeHere(Kiv::EntityId::own(record), record, config->intfConfigIs(name).ptr());
  }
  ++record;
  demuxer->madeHere(Kiv::EntityId::own(record), record, stays.ptr());
  demuxer->seenByPeerIs(record);
  EXPECT_TRUE(demuxer->gaveWayTo(left));
  EXPECT_FALSE(demuxer->gaveWayTo(written));
}

// The mirror makes a binding, and the source, which has heard only its creation, sets and removes
// an entry of its map while the mirror's first walk of the binding is still to come. That walk
// carries what the mirror holds, some of it heard from the source, and no change of the mirror's
// but an entry that its own host set: the source's later change stands, and so does that entry.
TEST(MirrorsOwnBinding, ItsFirstWalkLeavesTheSourcesLaterEntriesAlone) {
  struct Case {
    char const* what;
    bool mirrorsOwn;
    bool removedAgain;
  };
  Qos::ServicePolicyKey const key(Qos::mapQos, Qos::input, "pm");
  for (Case const& each : {Case{"set", false, false}, Case{"set and removed", false, true},
                           Case{"set beside the mirror's own", true, false},
                           Case{"set and removed beside the mirror's own", true, true}}) {
    SCOPED_TRACE(each.what);
    eitherLimit([&](std::size_t limit) {
      Ptr<Qos::Config> const source = Qos::configFactory("config");
      Ptr<Qos::Config> const mirror = Qos::configFactory("config");
      Wire wire(source, mirror, limit, Access::writable);
      wire.settle();
      Ptr<Qos::ServicePolicyConfig> const made = mirror->servicePolicyConfigIs(key);
      if (each.mirrorsOwn) made->intfIdsIs("Ethernet2", true);
      // What the mirror's log holds now: with a small log, the binding's creation and no more.
      carryOnce(wire.far, wire.near);
      Ptr<Qos::ServicePolicyConfig> const binding = source->servicePolicyConfig(key);
      ASSERT_NE(binding, nullptr);
      binding->intfIdsIs("Ethernet1", true);
      if (each.removedAgain) binding->intfIdsDel("Ethernet1");
      ASSERT_EQ(wire.settled(), "");
      for (auto const& end : {source, mirror}) {
        SCOPED_TRACE(end == source ? "source" : "mirror");
        Ptr<Qos::ServicePolicyConfig const> const held = end->servicePolicyConfig(key);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->intfIds("Ethernet1"), !each.removedAgain);
        EXPECT_EQ(held->intfIds("Ethernet2"), each.mirrorsOwn);
      }
      EXPECT_EQ(difference(source, mirror), "");
    });
  }
}

/// The map's kind of control-plane class, and its static class.
std::string kinds(MapConfig const& m) {
  return std::to_string(int(m.cpType())) + " " + std::to_string(int(m.cpStaticType()));
}

// A record of state that the log refuses takes its mark with it: the mark must not fall on the
// mirror's next record, which is a change of its own. Both ends hold a statement with a long text.
// The mirror sets the kind, and then sends the text again, but its log refuses the record; the
// mirror then sets the static class. Before hearing either, the source sets the static class and
// then the kind. Made one after the other in one process, the kind ends as the mirror left it only
// where the mirror's static class came after the source's as well: never the mirror's kind with the
// source's static class.
TEST(StrandedStateMark, FallsOnNoChangeOfTheMirrors) {
  for (bool const refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "taken");
    Ptr<MapConfig> const source = makeMap();
    Ptr<MapConfig> const mirror = makeMap();
    Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
    source->matchIs(vlan)->strValueIs(std::string(200, 'x'));
    source->cpTypeIs(Qos::cmapCpNone);
    source->cpStaticTypeIs(Qos::cmapCpStaticBpdu);
    wire.settle();
    ASSERT_EQ(mirror->match(vlan)->strValue().view(), std::string(200, 'x'));

    source->cpStaticTypeIs(Qos::cmapCpStaticLacp);
    source->cpTypeIs(Qos::cmapCpStatic);
    mirror->cpTypeIs(Qos::cmapCpDynamic);
    {
      auto& statement = dynamic_cast<Qos::ClassMapMatch::KivNboAttrLogSa&>(
          adapterAt(wire.far, mirror->match(vlan)));
      statement.resend(259);
      if (refused) {
        wire.far.demuxer().out()->bodyLimitIs(40);
        EXPECT_THROW(statement.handleAttrFlowOut(0), Kiv::AttrLogRecordException);
        wire.far.demuxer().out()->bodyLimitIs(Wire::all);
      } else {
        statement.handleAttrFlowOut(0);
      }
    }
    mirror->cpStaticTypeIs(Qos::cmapCpStaticLldp);
    wire.settle();

    EXPECT_EQ(difference(source, mirror), "");
    std::string const ends = kinds(*source);
    // Kind dynamic (1) with the source's static class, Lacp (2), follows from no serial order.
    EXPECT_NE(ends, "1 2");
    // Each change of the mirror's crossed the source's, and is the later.
    EXPECT_EQ(ends, "1 3");
  }
}

}  // namespace
}  // namespace Testing
