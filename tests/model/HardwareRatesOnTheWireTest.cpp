// The records of the hardware's programmed rates, of its transmit queues and of its control-plane
// classes, byte for byte: the first walk of each on a new link, what a change, a new entry and a
// removed one write, at once or from a flow-out, what a transaction takes away, and what a mirror
// refuses or passes over.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U32;
using Kiv::U64;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace Qos;

// ---- Shared by the suites

/// What the source's end sends of `root` on a new link, besides the records of its children, is
/// what `expected` gives for the root's id and for those of `children`; the mirror then equals it.
void expectFirstWalk(Ptr<Kiv::Entity> const& root, std::vector<Ptr<Kiv::Entity>> const& children,
                     std::function<Records(U64, std::vector<U64> const&)> const& expected) {
  Wire wire(root);
  U64 const id = idOn(wire, root);
  Records const walk = firstWalk(wire, id);
  std::vector<U64> ids;
  for (Ptr<Kiv::Entity> const& each : children) ids.push_back(idOn(wire, each));
  EXPECT_EQ(walk, expected(id, ids));
  EXPECT_EQ(wire.far.error(), "");
  EXPECT_EQ(difference(root, wire.mirror<Kiv::Entity>()), "");
}

/// Makes `change` while every change of the tap's root waits for the flow-out.
template <class T>
void waiting(Tap<T>& tap, std::function<void(T&)> const& change) {
  Kiv::StreamAdapter::FlagAnchor const wait(tap.sender(), Kiv::StreamAdapter::alwaysDefer, true);
  change(*tap.source);
}

/// What the source's end has written and not yet carried, of the tap's root.
template <class T>
Records unsent(Tap<T> const& tap) {
  return ofEntity(decodeRecords(tap.near.demuxer().out()->pending()), tap.id);
}

/// How many reads of `entity` writing its orphan record counts.
U32 orphanReads(Ptr<Kiv::Entity> const& entity) {
  Tap<Kiv::Entity> tap(entity);
  U32 const before = entity->accessCount();
  tap.sender().doSerializeOrphan();
  U32 const reads = entity->accessCount() - before;
  tap.sent();
  return reads;
}

/// An alternative-id record's body: the end of its list of ids, where the child's entity id
/// stands (0: right after the arguments), the ids, four bytes to skip where the id that it stands
/// for is positive, then the record.
Body alternatives(std::vector<int> const& ids, bool positive, Body const& record, U32 idAt = 0) {
  Body body = Body().u16(4 + 4 * ids.size()).u16(idAt);
  for (int const id : ids) body = body.u32(U32(id));
  if (positive) body = body.u32(0);
  return body.raw(record.bytes);
}

Body shapeRateBytes(U32 rate, U32 unit) { return Body().u32(rate).u32(unit); }

char const* const queueIdRange = "TxQueueId::value < TxQueueId::min or > TxQueueId::invalid";
char const* const shapeRateRange =
    "ShapeRateVal::value < ShapeRateVal::min or > "
    "ShapeRateVal::invalid not allowed";
char const* const guaranteedBwRange =
    "GuaranteedBwVal::value < GuaranteedBwVal::min or > "
    "GuaranteedBwVal::invalid not allowed";

Ptr<HwShapeRate> shapeRates() { return new HwShapeRate(Ovrix::IntfId("Ethernet1")); }
Ptr<HwGuaranteedBw> guaranteedRates() { return new HwGuaranteedBw(Ovrix::IntfId("Ethernet1")); }

// ---- A queue's shaping rate

TEST(TxQueueHwShapeRateOnTheWire, AFirstWalkIsTheOrphanRecordAlone) {
  Ptr<TxQueueHwShapeRate> const queue =
      txQueueHwShapeRateFactory(multicastQueue(3), {5000, shapeRatePps});
  expectFirstWalk(queue, {}, [](U64 root, std::vector<U64> const&) {
    return Records{orphanRecord({"Qos::TxQueueHwShapeRate"},
                                queueKeyBytes(3).raw(shapeRateBytes(5000, 1).bytes), root)};
  });
  EXPECT_EQ(orphanReads(queue), 2U);
}

// A change goes at once as the rate then the unit; one that only the unit makes is a change too.
// Held back, however many changes go as one record of the rate that stands at the flow-out.
TEST(TxQueueHwShapeRateOnTheWire, AChangeOfTheRateGoesAsOneRecordOfWhatStands) {
  auto const make = [] {
    return txQueueHwShapeRateFactory(multicastQueue(3), {5000, shapeRatePps});
  };
  expectRecords<TxQueueHwShapeRate>(
      make, {{"another unit",
              [](Tap<TxQueueHwShapeRate>& tap) {
                tap.source->shapeRateIs({5000, shapeRateKbps});
                return Records{{tap.id, 259, shapeRateBytes(5000, 0)}};
              }},
             {"the rate that it holds",
              [](Tap<TxQueueHwShapeRate>& tap) {
                tap.source->shapeRateIs({5000, shapeRatePps});
                return Records{};
              }},
             {"the sentinel, then three changes held back", [](Tap<TxQueueHwShapeRate>& tap) {
                tap.source->shapeRateIs(ShapeRate());
                Records const first = tap.sent();
                EXPECT_EQ(first, (Records{{tap.id, 259, shapeRateBytes(150000001, 0)}}));
                waiting<TxQueueHwShapeRate>(tap, [](TxQueueHwShapeRate& queue) {
                  queue.shapeRateIs({1, shapeRateKbps});
                  queue.shapeRateIs({7, shapeRatePps});
                  queue.shapeRateIs({9, shapeRatePps});
                });
                return Records{{tap.id, 259, shapeRateBytes(9, 1)}};
              }}});
}

// A rate held back is written by a flow-out that starts at it, and by none that starts past it.
TEST(TxQueueHwShapeRateOnTheWire, AFlowOutWritesTheHeldBackRateFromItsAttributeOn) {
  Tap queue(txQueueHwShapeRateFactory(multicastQueue(3), {5000, shapeRatePps}));
  waiting<TxQueueHwShapeRate>(queue, [](TxQueueHwShapeRate& source) {
    source.shapeRateIs({6, shapeRateKbps});
  });
  ASSERT_TRUE(queue.sender().flowOut());
  EXPECT_TRUE(queue.sender().flowOut()->kivIsShapeRateDirty());
  EXPECT_EQ(queue.sender().handleAttrFlowOut(260), 0);
  EXPECT_THAT(unsent(queue), IsEmpty());
  EXPECT_EQ(queue.sender().handleAttrFlowOut(259), 0);
  EXPECT_EQ(unsent(queue), (Records{{queue.id, 259, shapeRateBytes(6, 0)}}));
  EXPECT_FALSE(queue.sender().flowOut()->kivIsShapeRateDirty());
}

// A rate or a unit out of range ends the link, and the queue keeps its rate; the sentinel is no
// such rate. The key and the other ids have no record: the mirror passes over them.
TEST(TxQueueHwShapeRateOnTheWire, TheMirrorRefusesARateOutOfRangeAndPassesOverTheKey) {
  auto const make = [] {
    return txQueueHwShapeRateFactory(multicastQueue(3), {5000, shapeRatePps});
  };
  expectForged<TxQueueHwShapeRate>(
      make, {{259, shapeRateBytes(5000, 2), "ShapeRateUnit"},
             {259, shapeRateBytes(0, 1), shapeRateRange},
             {259, shapeRateBytes(150000002, 0), shapeRateRange},
             {259, shapeRateBytes(150000001, 0), "", 0,
              [](TxQueueHwShapeRate const& copy) { return copy.shapeRate() == ShapeRate(); }}});
  expectSkippedAndCounted(make, {{0, 258, queueKeyBytes(4)},
                                 {0, -259, Body()},
                                 {0, 260, shapeRateBytes(1, 1)},
                                 {0, -260, queueKeyBytes(3)},
                                 {0, 144, alternatives({259}, true, shapeRateBytes(1, 1))}});
}

// ---- A queue's guaranteed bandwidth

TEST(TxQueueHwGuaranteedBwOnTheWire, AFirstWalkIsTheOrphanRecordAlone) {
  Ptr<TxQueueHwGuaranteedBw> const queue =
      txQueueHwGuaranteedBwFactory(multicastQueue(3), {70, guaranteedBwPercent});
  expectFirstWalk(queue, {}, [](U64 root, std::vector<U64> const&) {
    return Records{
        orphanRecord({"Qos::TxQueueHwGuaranteedBw"}, queueKeyBytes(3).u32(70).u32(2), root)};
  });
  EXPECT_EQ(orphanReads(queue), 2U);
}

TEST(TxQueueHwGuaranteedBwOnTheWire, AChangeOfTheBandwidthGoesAsOneRecordOfWhatStands) {
  auto const make = [] {
    return txQueueHwGuaranteedBwFactory(multicastQueue(3), {70, guaranteedBwPercent});
  };
  expectRecords<TxQueueHwGuaranteedBw>(
      make, {{"another unit",
              [](Tap<TxQueueHwGuaranteedBw>& tap) {
                tap.source->guaranteedBwIs({70, guaranteedBwPps});
                return Records{{tap.id, 259, Body().u32(70).u32(1)}};
              }},
             {"the bandwidth that it holds",
              [](Tap<TxQueueHwGuaranteedBw>& tap) {
                tap.source->guaranteedBwIs({70, guaranteedBwPercent});
                return Records{};
              }},
             {"two changes held back", [](Tap<TxQueueHwGuaranteedBw>& tap) {
                waiting<TxQueueHwGuaranteedBw>(tap, [](TxQueueHwGuaranteedBw& queue) {
                  queue.guaranteedBwIs({150000000, guaranteedBwKbps});
                  queue.guaranteedBwIs({40, guaranteedBwPercent});
                });
                return Records{{tap.id, 259, Body().u32(40).u32(2)}};
              }}});
}

TEST(TxQueueHwGuaranteedBwOnTheWire, TheMirrorRefusesABandwidthOutOfRangeAndPassesOverTheKey) {
  auto const make = [] {
    return txQueueHwGuaranteedBwFactory(multicastQueue(3), {70, guaranteedBwPercent});
  };
  expectForged<TxQueueHwGuaranteedBw>(
      make, {{259, Body().u32(70).u32(3), "GuaranteedBwUnit"},
             {259, Body().u32(0).u32(2), guaranteedBwRange},
             {259, Body().u32(150000002).u32(0), guaranteedBwRange},
             {259, Body().u32(150000001).u32(1), "", 0, [](TxQueueHwGuaranteedBw const& copy) {
                return copy.guaranteedBw() == GuaranteedBw(150000001, guaranteedBwPps);
              }}});
  expectSkippedAndCounted(make, {{0, 258, queueKeyBytes(4)}, {0, -259, Body()}});
}

// ---- An interface's shaping rates

// The interface's own rate goes even where it is the sentinel, before the queues between markers.
TEST(HwShapeRateOnTheWire, AFirstWalkSendsTheInterfacesRateAndThenTheQueues) {
  Ptr<HwShapeRate> const rates = shapeRates();
  Ptr<TxQueueHwShapeRate> const queue =
      rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
  expectFirstWalk(rates, {queue}, [](U64 root, std::vector<U64> const& child) {
    return Records{
        orphanRecord({"Qos::HwShapeRate"}, ethernetBytes(1), root),
        {root, 259, shapeRateBytes(150000001, 0)},
        markerRecord(root, 260, Marker::open),
        creationRecord(root, 260, queueKeyBytes(3).raw(shapeRateBytes(5000, 1).bytes), child[0]),
        markerRecord(root, 260, Marker::close)};
  });
  EXPECT_EQ(orphanReads(shapeRates()), 1U);
}

// A new queue goes as its creation record, a removed one as its key; a queue given the rate that it
// holds writes nothing, nor does the removal of a queue that is not there.
TEST(HwShapeRateOnTheWire, ANewQueueAndARemovedOneGoAtOnce) {
  expectRecords<HwShapeRate>(
      [] {
        Ptr<HwShapeRate> const rates = shapeRates();
        rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
        return rates;
      },
      {{"the interface's rate in another unit",
        [](Tap<HwShapeRate>& tap) {
          tap.source->intfShapeRateIs({150000001, shapeRatePps});
          return Records{{tap.id, 259, shapeRateBytes(150000001, 1)}};
        }},
       {"a new queue",
        [](Tap<HwShapeRate>& tap) {
          Ptr<TxQueueHwShapeRate> const added =
              tap.source->txQueueShapeRateIs(multicastQueue(4), {1, shapeRateKbps});
          return Records{
              creationRecord(tap.id, 260, queueKeyBytes(4).u32(1).u32(0), tap.idOf(added))};
        }},
       {"a queue given the rate that it holds",
        [](Tap<HwShapeRate>& tap) {
          tap.source->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
          return Records{};
        }},
       {"a removed queue, and one that is not there",
        [](Tap<HwShapeRate>& tap) {
          tap.source->txQueueShapeRateDel(multicastQueue(3));
          tap.source->txQueueShapeRateDel(multicastQueue(9));
          return Records{{tap.id, -260, queueKeyBytes(3)}};
        }},
       {"all queues removed", [](Tap<HwShapeRate>& tap) {
          tap.source->txQueueShapeRateDelAll();
          return Records{{tap.id, -260, queueKeyBytes(3)}};
        }}});
}

// Held back, a queue goes as it stands at the flow-out: one made and removed again goes as a
// removal, one removed and made anew as the new queue's creation, and the interface's rate once.
TEST(HwShapeRateOnTheWire, HeldBackAQueueGoesAsItStandsAtTheFlowOut) {
  Ptr<HwShapeRate> const rates = shapeRates();
  rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
  Tap tap(rates);
  waiting<HwShapeRate>(tap, [](HwShapeRate& source) {
    source.intfShapeRateIs({10, shapeRateKbps});
    source.intfShapeRateIs({20, shapeRateKbps});
    source.txQueueShapeRateIs(multicastQueue(4), {1, shapeRateKbps});
    source.txQueueShapeRateDel(multicastQueue(4));
    source.txQueueShapeRateDel(multicastQueue(3));
    source.txQueueShapeRateIs(multicastQueue(3), {6000, shapeRatePps});
  });
  Ptr<TxQueueHwShapeRate> const anew = rates->txQueueShapeRate(multicastQueue(3));
  Records const sent = tap.sent();
  EXPECT_THAT(
      sent, testing::UnorderedElementsAre(
                Record{tap.id, 259, shapeRateBytes(20, 0)}, Record{tap.id, -260, queueKeyBytes(4)},
                creationRecord(tap.id, 260, queueKeyBytes(3).u32(6000).u32(1), tap.idOf(anew))));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), (Record{tap.id, 259, shapeRateBytes(20, 0)}));
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// A flow-out writes what is held back from the attribute at which it starts, and nothing past the
// last: the interface's rate from 259, the queues from 260.
TEST(HwShapeRateOnTheWire, AFlowOutWritesNothingBeforeItsStartOrPastTheQueues) {
  Ptr<HwShapeRate> const rates = shapeRates();
  rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
  Tap tap(rates);
  waiting<HwShapeRate>(tap, [](HwShapeRate& source) {
    source.intfShapeRateIs({10, shapeRateKbps});
    source.txQueueShapeRateDel(multicastQueue(3));
  });
  ASSERT_TRUE(tap.sender().flowOut());
  EXPECT_EQ(tap.sender().handleAttrFlowOut(261), 0);
  EXPECT_THAT(unsent(tap), IsEmpty());
  EXPECT_EQ(tap.sender().handleAttrFlowOut(260), 0);
  EXPECT_EQ(unsent(tap), (Records{{tap.id, -260, queueKeyBytes(3)}}));
  EXPECT_TRUE(tap.sender().flowOut()->kivIsIntfShapeRateDirty());
  EXPECT_EQ(tap.sender().handleAttrFlowOut(259), 0);
  EXPECT_EQ(unsent(tap),
            (Records{{tap.id, -260, queueKeyBytes(3)}, {tap.id, 259, shapeRateBytes(10, 0)}}));
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// A queue whose new rate waits for its flow-out and that is then removed goes as its removal; one
// made anew under its key goes as the new queue's creation, with the rate that it has. What the
// gone queue still writes on its way out changes nothing at the mirror, which counts nothing.
TEST(HwShapeRateOnTheWire, AQueueRemovedWhileItsRateWaitsGoesAsItsRemoval) {
  for (bool const anew : {false, true}) {
    SCOPED_TRACE(anew ? "made anew" : "removed");
    Ptr<HwShapeRate> const rates = shapeRates();
    Ptr<TxQueueHwShapeRate> const queue =
        rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
    Tap tap(rates);
    {
      Kiv::StreamAdapter::FlagAnchor const wait(adapterAt(tap.near, queue),
                                                Kiv::StreamAdapter::alwaysDefer, true);
      queue->shapeRateIs({6, shapeRateKbps});
    }
    rates->txQueueShapeRateDel(multicastQueue(3));
    Records expected{{tap.id, -260, queueKeyBytes(3)}};
    if (anew) {
      Ptr<TxQueueHwShapeRate> const made =
          rates->txQueueShapeRateIs(multicastQueue(3), {7, shapeRatePps});
      expected.push_back(creationRecord(
          tap.id, 260, queueKeyBytes(3).raw(shapeRateBytes(7, 1).bytes), tap.idOf(made)));
    }
    EXPECT_EQ(ofEntity(tap.sent(), tap.id), expected);
    tap.settle();
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 0U);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// A new flow-out owes what lies from its start on: the interface's rate from 259 or below, the
// queues from 260 or below. One made to hold a deferred change owes nothing yet.
TEST(HwShapeRateOnTheWire, ANewFlowOutOwesWhatLiesFromItsStartOn) {
  Tap<HwShapeRate> tap(shapeRates());
  for (Kiv::AttributeId const start : {0, 258, 259, 260, 261, 0x7FFFFFFF}) {
    SCOPED_TRACE(start);
    auto const made = dynamicPtrCast<HwShapeRate::KivNboAttrLogSa::FlowOut>(
        tap.sender().flowOutIs(nullptr, {}, false, start));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->kivIsIntfShapeRateDirty(), start <= 259);
    EXPECT_EQ(made->kivTxQueueShapeRateHasSynced(), start > 260);
    EXPECT_EQ(made->hasDirtyAttributes(), start <= 260);
  }
}

// A value out of range in a record ends the link and changes nothing; so does a queue's number or
// type out of range. The key and a deletion of the interface's rate have no record.
TEST(HwShapeRateOnTheWire, TheMirrorRefusesWhatIsOutOfRangeAndPassesOverTheKey) {
  auto const make = [] {
    Ptr<HwShapeRate> const rates = shapeRates();
    rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
    return rates;
  };
  expectForged<HwShapeRate>(
      make,
      {{259, shapeRateBytes(10, 2), "ShapeRateUnit"},
       {259, shapeRateBytes(0, 0), shapeRateRange},
       {260, queueKeyBytes(4).u32(10).u32(2).u64(unusedId), "ShapeRateUnit"},
       {260, queueKeyBytes(4).u32(150000002).u32(0).u64(unusedId), shapeRateRange},
       {260, Body().u8(17).u32(1).u32(10).u32(0).u64(unusedId), queueIdRange},
       {260, Body().u8(4).u32(3).u32(10).u32(0).u64(unusedId), "QueueType"},
       {-260, Body().u8(3).u32(3), "QueueType"},
       {260, Body().u8(16).u32(0).u32(10).u32(0).u64(unusedId), "", 0, [](HwShapeRate const& copy) {
          Ptr<TxQueueHwShapeRate const> const made = copy.txQueueShapeRate(queueKey(16));
          return made && made->shapeRate() == ShapeRate(10, shapeRateKbps) &&
                 copy.txQueueShapeRate(multicastQueue(3));
        }}});
  expectSkippedAndCounted(make, {{0, 258, ethernetBytes(2)},
                                 {0, -259, Body()},
                                 {0, 261, shapeRateBytes(1, 1)},
                                 {0, -261, queueKeyBytes(3)}});
}

// The removal of a queue that the mirror does not hold is heard by nobody. A transaction takes
// away the queues that its records did not confirm, and tells the source nothing; a sync mode
// takes away every queue and leaves the interface's rate.
TEST(HwShapeRateOnTheWire, ATransactionTakesAwayTheQueuesThatItDidNotConfirm) {
  Ptr<HwShapeRate> const rates = shapeRates();
  rates->intfShapeRateIs({10, shapeRateKbps});
  std::vector<Ptr<TxQueueHwShapeRate>> queues;
  for (Kiv::U8 id = 1; id <= 3; ++id) {
    queues.push_back(rates->txQueueShapeRateIs(multicastQueue(id), {1000U * id, shapeRatePps}));
  }
  {
    Tap tap(rates);
    Reaction const heard(tap.copy);
    tap.forge({{tap.id, -260, queueKeyBytes(7)}});
    EXPECT_THAT(heard.heard, IsEmpty());
    tap.forge({markerRecord(tap.id, 260, Marker::open),
               creationRecord(tap.id, 260, queueKeyBytes(1).u32(1000).u32(1), tap.idOf(queues[0])),
               creationRecord(tap.id, 260, queueKeyBytes(3).u32(3500).u32(1), tap.idOf(queues[2])),
               markerRecord(tap.id, 260, Marker::close)});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_THAT(heard.heard, ElementsAre(260));
    EXPECT_TRUE(tap.copy->txQueueShapeRate(multicastQueue(1)));
    EXPECT_FALSE(tap.copy->txQueueShapeRate(multicastQueue(2)));
    ASSERT_TRUE(tap.copy->txQueueShapeRate(multicastQueue(3)));
    EXPECT_EQ(tap.copy->txQueueShapeRate(multicastQueue(3))->shapeRate().rate().value(), 3500U);
    EXPECT_EQ(carryAll(tap.far, tap.near), Records{});
  }
  {
    Tap tap(rates);
    tap.forge({{tap.id, 135, Body().u32(2)}, {tap.id, 135, Body().u32(0)}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->txQueueShapeRate().empty());
    EXPECT_EQ(tap.copy->intfShapeRate(), ShapeRate(10, shapeRateKbps));
  }
}

/// An interface's shaping rates with the multicast queues from 0 to below `count`.
Ptr<HwShapeRate> shapeRatesWithQueues(Kiv::U8 count) {
  Ptr<HwShapeRate> const rates = shapeRates();
  for (Kiv::U8 id = 0; id < count; ++id) {
    rates->txQueueShapeRateIs(multicastQueue(id), {1000U + id, shapeRatePps});
  }
  return rates;
}

// On a log that one record fills, the walk sends a queue a call and goes on at the queue that it
// had not sent. What changes meanwhile goes too, and the mirror ends as the source; a queue that
// was removed before the walk reached it never goes with the rate that it had.
TEST(HwShapeRateOnTheWire, AWalkThatTheLogStopsGoesOnAtTheQueueThatItHadNotSent) {
  {
    Tap tap(shapeRatesWithQueues(5), Wire::smallest);
    expectFlowOutSteps(tap, {{260, {"259"}},
                             {260, {"open 260", "260"}},
                             {260, {"260"}},
                             {260, {"260"}},
                             {260, {"260"}},
                             {0, {"260", "close 260"}}});
  }
  struct Case {
    char const* what;
    /// Given the queues in the order of the walk, the second being where it goes on.
    std::function<void(HwShapeRate&, std::vector<TxQueue> const&)> meanwhile;
  };
  Case const cases[] = {
      {"the next and a sent one removed, one added, one not yet sent changed",
       [](HwShapeRate& rates, std::vector<TxQueue> const& order) {
         rates.txQueueShapeRateDel(order[1]);
         rates.txQueueShapeRateDel(order[0]);
         rates.txQueueShapeRateIs(multicastQueue(9), {9, shapeRateKbps});
         rates.txQueueShapeRateIs(order[3], {77, shapeRateKbps});
       }},
      {"the next made anew",
       [](HwShapeRate& rates, std::vector<TxQueue> const& order) {
         rates.txQueueShapeRateDel(order[1]);
         rates.txQueueShapeRateIs(order[1], {66, shapeRateKbps});
       }},
      {"all that were not sent removed",
       [](HwShapeRate& rates, std::vector<TxQueue> const& order) {
         for (std::size_t i = 1; i < order.size(); ++i) rates.txQueueShapeRateDel(order[i]);
       }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Ptr<HwShapeRate> const rates = shapeRatesWithQueues(5);
    Tap tap(rates, Wire::smallest);
    std::vector<TxQueue> order;
    for (Ptr<TxQueueHwShapeRate const> const& queue : std::as_const(*rates).txQueueShapeRate()) {
      order.push_back(queue->txQueue());
    }
    ASSERT_EQ(order.size(), 5U);
    Body const oldArguments = Body()
                                  .u8(order[1].id().value())
                                  .u32(1)
                                  .raw(shapeRateBytes(1000U + order[1].id().value(), 1).bytes);
    tap.sender().doThis();
    Kiv::AttributeId at = 0;
    for (int round = 0; round < 30; ++round) {
      at = tap.sender().handleAttrFlowOut(at);
      for (Record const& record : moveWritten(tap, tap.id)) {
        EXPECT_FALSE(record.attribute == 260 && record.body.bytes.starts_with(oldArguments.bytes))
            << record;
      }
      if (round == 1) each.meanwhile(*rates, order);
      if (at == 0) break;
    }
    EXPECT_EQ(at, 0);
    EXPECT_EQ(tap.settled(), "");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// Where a read-only mirror's host changes the interface's rate, adds or removes a queue, or
// changes a queue's rate, its end refuses to send it and names the attribute; the change stays
// in the mirror.
TEST(HwShapeRateOnTheWire, AReadOnlyMirrorNamesWhatItRefusedToSend) {
  struct Case {
    char const* attribute;
    std::function<Kiv::Entity*(HwShapeRate&)> change;
  };
  Case const cases[] = {
      {"intfShapeRate",
       [](HwShapeRate& copy) {
         copy.intfShapeRateIs({1, shapeRatePps});
         return &copy;
       }},
      {"txQueueShapeRate",
       [](HwShapeRate& copy) {
         copy.txQueueShapeRateIs(multicastQueue(4), {1, shapeRatePps});
         return &copy;
       }},
      {"txQueueShapeRate",
       [](HwShapeRate& copy) {
         copy.txQueueShapeRateDel(multicastQueue(3));
         return &copy;
       }},
      {"shapeRate",
       [](HwShapeRate& copy) {
         Ptr<TxQueueHwShapeRate> const queue = copy.txQueueShapeRate(multicastQueue(3));
         queue->shapeRateIs({1, shapeRatePps});
         return queue.ptr();
       }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.attribute);
    Ptr<HwShapeRate> const rates = shapeRates();
    rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
    Tap tap(rates);
    Kiv::Entity* const changed = each.change(*tap.copy);
    EXPECT_EQ(tap.far.demuxer().refusedWrites(), 1U);
    EXPECT_EQ(tap.far.demuxer().lastRefusal(), std::string("attribute ") + each.attribute + " of " +
                                                   changed->fullName() + " is read-only");
    EXPECT_EQ(tap.backward(), 0U);
    EXPECT_NE(difference(tap.source, tap.copy), "");
  }
}

// A queue that a read-only mirror's host added stays until the source adds that queue: the
// source's rate then stands, and what the source changes of the queue later reaches it.
TEST(HwShapeRateOnTheWire, AQueueThatAReadOnlyMirrorsHostAddedGivesWayToTheSources) {
  Tap tap(shapeRates());
  Ptr<TxQueueHwShapeRate> const own =
      tap.copy->txQueueShapeRateIs(multicastQueue(4), {1, shapeRatePps});
  EXPECT_EQ(tap.far.demuxer().refusedWrites(), 1U);
  tap.settle();
  EXPECT_EQ(tap.copy->txQueueShapeRate(multicastQueue(4)), own);
  Ptr<TxQueueHwShapeRate> const made =
      tap.source->txQueueShapeRateIs(multicastQueue(4), {2, shapeRateKbps});
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
  made->shapeRateIs({3, shapeRateKbps});
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
  ASSERT_TRUE(tap.copy->txQueueShapeRate(multicastQueue(4)));
  EXPECT_EQ(tap.copy->txQueueShapeRate(multicastQueue(4))->shapeRate(),
            ShapeRate(3, shapeRateKbps));
  EXPECT_EQ(tap.far.demuxer().refusedWrites(), 1U);
}

// A writable mirror's host may add a queue, change a queue's rate and the interface's, and remove
// a queue: its end sends each as the source's would, under the ids that the source gave, and the
// two ends then hold the same.
TEST(HwShapeRateOnTheWire, AWritableMirrorSendsItsChangesAsTheSourceWould) {
  Ptr<HwShapeRate> const rates = shapeRates();
  Ptr<TxQueueHwShapeRate> const kept =
      rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
  rates->txQueueShapeRateIs(multicastQueue(2), {2000, shapeRatePps});
  Tap tap(rates, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  U64 const root = Kiv::EntityId(tap.id).turned().value();
  U64 const keptId = Kiv::EntityId(tap.idOf(kept)).turned().value();
  tap.copy->intfShapeRateIs({10, shapeRateKbps});
  Ptr<TxQueueHwShapeRate> const added =
      tap.copy->txQueueShapeRateIs(multicastQueue(4), {40, shapeRatePps});
  tap.copy->txQueueShapeRate(multicastQueue(3))->shapeRateIs({30, shapeRateKbps});
  tap.copy->txQueueShapeRateDel(multicastQueue(2));
  U64 const addedId = adapterAt(tap.far, added).entityId().value();
  Records back = carryAll(tap.far, tap.near);
  // The link's own records are the platform's.
  std::erase_if(back,
                [](Record const& each) { return each.entity == Kiv::EntityId::control().value(); });
  EXPECT_EQ(back, (Records{{root, 259, shapeRateBytes(10, 0)},
                           creationRecord(root, 260, queueKeyBytes(4).u32(40).u32(1), addedId),
                           {keptId, 259, shapeRateBytes(30, 0)},
                           {root, -260, queueKeyBytes(2)}}));
  EXPECT_EQ(tap.near.error(), "");
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
  EXPECT_EQ(rates->intfShapeRate(), ShapeRate(10, shapeRateKbps));
  EXPECT_EQ(kept->shapeRate(), ShapeRate(30, shapeRateKbps));
  ASSERT_TRUE(rates->txQueueShapeRate(multicastQueue(4)));
  EXPECT_EQ(rates->txQueueShapeRate(multicastQueue(4))->shapeRate(), ShapeRate(40, shapeRatePps));
  EXPECT_FALSE(rates->txQueueShapeRate(multicastQueue(2)));
}

// Where the source and a writable mirror each add the same queue with a rate of its own, the
// mirror's reaches the source after the source's: both ends settle on the mirror's rate.
TEST(HwShapeRateOnTheWire, WhereBothEndsAddAQueueTheMirrorsRateStands) {
  Tap tap(shapeRates(), Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  tap.source->txQueueShapeRateIs(multicastQueue(4), {1, shapeRatePps});
  tap.copy->txQueueShapeRateIs(multicastQueue(4), {2, shapeRateKbps});
  tap.settle();
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.near.error(), "");
  EXPECT_EQ(difference(tap.source, tap.copy), "");
  ASSERT_TRUE(tap.source->txQueueShapeRate(multicastQueue(4)));
  EXPECT_EQ(tap.source->txQueueShapeRate(multicastQueue(4))->shapeRate(),
            ShapeRate(2, shapeRateKbps));
}

// Each end counts a read of what its writer writes: the interface's rate, and the queue that its
// writer looks up as it hears of a new or removed one; a new queue's record reads the queue's key
// and rate. The mirror looks a queue up before it creates or keeps it and again to bind it. Every
// creation and removal counts a change at the interface, also one that keeps the queue as it was.
TEST(HwShapeRateOnTheWire, EachEndCountsTheReadsAndChangesOfWhatItWritesAndApplies) {
  struct Case {
    char const* what;
    std::function<void(Tap<HwShapeRate>&)> make;
    bool atMirror;
    U32 accesses, changes;
    /// Those of the queue 3.
    U32 queueAccesses = 0, queueChanges = 0;
  };
  Case const cases[] = {
      {"the interface's rate",
       [](auto& tap) {
         tap.source->intfShapeRateIs({1, shapeRatePps});
       },
       false, 1, 1},
      {"a new queue",
       [](auto& tap) {
         tap.source->txQueueShapeRateIs(multicastQueue(4), {1, shapeRatePps});
       },
       false, 1, 1},
      {"a queue's rate as it stands",
       [](auto& tap) {
         tap.source->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
       },
       false, 0, 1},
      {"a queue's new rate",
       [](auto& tap) {
         tap.source->txQueueShapeRateIs(multicastQueue(3), {6000, shapeRatePps});
       },
       false, 0, 1, 1, 1},
      {"a removal", [](auto& tap) { tap.source->txQueueShapeRateDel(multicastQueue(4)); }, false, 1,
       1},
      {"a removal of what is not there",
       [](auto& tap) { tap.source->txQueueShapeRateDel(multicastQueue(4)); }, false, 0, 0},
      {"the mirror's interface rate",
       [](auto& tap) {
         tap.forge({{tap.id, 259, shapeRateBytes(2, 1)}});
       },
       true, 0, 1},
      {"the mirror's new queue",
       [](auto& tap) {
         tap.forge({creationRecord(tap.id, 260, queueKeyBytes(5).u32(1).u32(1), unusedId)});
       },
       true, 2, 1},
      {"the mirror's queue as it stands",
       [](auto& tap) {
         tap.forge({creationRecord(tap.id, 260, queueKeyBytes(3).u32(6000).u32(1),
                                   tap.idOf(tap.source->txQueueShapeRate(multicastQueue(3))))});
       },
       true, 2, 1},
      {"the mirror's queue's rate",
       [](auto& tap) {
         tap.forge({{tap.idOf(tap.source->txQueueShapeRate(multicastQueue(3))), 259,
                     shapeRateBytes(7000, 1)}});
       },
       true, 0, 0, 0, 1},
      {"the mirror's removal",
       [](auto& tap) {
         tap.forge({{tap.id, -260, queueKeyBytes(5)}});
       },
       true, 1, 1},
      {"the mirror's removal of what it has not",
       [](auto& tap) {
         tap.forge({{tap.id, -260, queueKeyBytes(5)}});
       },
       true, 0, 0},
  };
  Ptr<HwShapeRate> const rates = shapeRates();
  rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
  Tap tap(rates);
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    HwShapeRate& entity = each.atMirror ? *tap.copy : *tap.source;
    Ptr<TxQueueHwShapeRate> const queue = entity.txQueueShapeRate(multicastQueue(3));
    ASSERT_TRUE(queue);
    U32 const accesses = entity.accessCount();
    U32 const changes = entity.changeCount();
    U32 const queueAccesses = queue->accessCount();
    U32 const queueChanges = queue->changeCount();
    each.make(tap);
    EXPECT_EQ(entity.accessCount() - accesses, each.accesses);
    EXPECT_EQ(entity.changeCount() - changes, each.changes);
    EXPECT_EQ(queue->accessCount() - queueAccesses, each.queueAccesses);
    EXPECT_EQ(queue->changeCount() - queueChanges, each.queueChanges);
    EXPECT_EQ(tap.far.error(), "");
    tap.sent();
  }
  // A new queue's creation record reads its key and its rate.
  Ptr<TxQueueHwShapeRate> const added =
      tap.source->txQueueShapeRateIs(multicastQueue(6), {1, shapeRatePps});
  EXPECT_EQ(added->accessCount(), 2U);
}

/// Sets a rate of its own on each queue that its interface gains.
struct RateSetter : HwShapeRate::Notifiee {
  explicit RateSetter(Ptr<HwShapeRate> const& rates, ShapeRate own) : own(own) {
    notifierIs(rates);
    isRegisteredNotifieeIs(true);
  }
  void onTxQueueShapeRate(TxQueue const& key) override {
    if (Ptr<TxQueueHwShapeRate> const queue = notifier()->txQueueShapeRate(key)) {
      queue->shapeRateIs(own);
    }
  }
  ShapeRate own;
};

// A host that sets a queue's rate as it hears of the queue: a read-only mirror's end refuses to
// send it, counts and names it; a writable mirror's sends it after the source's, and it stands at
// both ends.
TEST(HwShapeRateOnTheWire, ARateThatAHostSetsOnANewQueueIsCountedOrSent) {
  ShapeRate const own(42, shapeRateKbps);
  {
    Tap tap(shapeRates());
    Ptr<RateSetter> const setter = new RateSetter(tap.copy, own);
    tap.source->txQueueShapeRateIs(multicastQueue(4), {1, shapeRatePps});
    tap.settle();
    Ptr<TxQueueHwShapeRate> const queue = tap.copy->txQueueShapeRate(multicastQueue(4));
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->shapeRate(), own);
    EXPECT_EQ(tap.far.demuxer().refusedWrites(), 1U);
    EXPECT_EQ(tap.far.demuxer().lastRefusal(),
              "attribute shapeRate of " + queue->fullName() + " is read-only");
    EXPECT_EQ(tap.source->txQueueShapeRate(multicastQueue(4))->shapeRate(),
              ShapeRate(1, shapeRatePps));
  }
  {
    Tap tap(shapeRates(), Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
    Ptr<RateSetter> const setter = new RateSetter(tap.copy, own);
    tap.source->txQueueShapeRateIs(multicastQueue(4), {1, shapeRatePps});
    tap.settle();
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.near.error(), "");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
    ASSERT_TRUE(tap.source->txQueueShapeRate(multicastQueue(4)));
    EXPECT_EQ(tap.source->txQueueShapeRate(multicastQueue(4))->shapeRate(), own);
    EXPECT_EQ(tap.far.demuxer().refusedWrites(), 0U);
  }
}

// Inside the hardware's root, on a log that a record or two fill, interfaces and their queues
// come, change and go while the link carries a little at a time: the mirror ends as the source.
TEST(HwShapeRateOnTheWire, UnderTheHardwaresRootEveryChangeReachesAMirrorThatIsSlow) {
  for (int order = 0; order < 3; ++order) {
    SCOPED_TRACE(order);
    Ptr<HwStatus> const hw = hwStatusFactory("hw");
    hw->hwShapeRatesIs("Ethernet1")->txQueueShapeRateIs(multicastQueue(1), {10, shapeRatePps});
    hw->hwGuaranteedBwIs("Ethernet1")
        ->txQueueGuaranteedBwIs(multicastQueue(1), {10, guaranteedBwPercent});
    Wire wire(hw, nullptr, 40);
    std::vector<std::function<void()>> const steps = {
        [&] {
          hw->hwShapeRates("Ethernet1")->intfShapeRateIs({5, shapeRateKbps});
        },
        [&] {
          for (Kiv::U8 id = 2; id < 6; ++id) {
            hw->hwShapeRates("Ethernet1")
                ->txQueueShapeRateIs(multicastQueue(id), {100U + id, shapeRatePps});
          }
        },
        [&] {
          hw->hwShapeRates("Ethernet1")
              ->txQueueShapeRate(multicastQueue(1))
              ->shapeRateIs({11, shapeRateKbps});
        },
        [&] {
          hw->hwShapeRatesIs("Ethernet2")->txQueueShapeRateIs(queueKey(0), {7, shapeRatePps});
        },
        [&] { hw->hwShapeRates("Ethernet1")->txQueueShapeRateDel(multicastQueue(3)); },
        [&] {
          hw->hwGuaranteedBw("Ethernet1")
              ->txQueueGuaranteedBwIs(multicastQueue(1), {20, guaranteedBwPps});
        },
        [&] { hw->hwShapeRatesDel("Ethernet2"); },
        [&] {
          hw->hwShapeRatesIs("Ethernet2")->txQueueShapeRateIs(queueKey(1), {8, shapeRateKbps});
        },
        [&] { hw->hwGuaranteedBwDel("Ethernet1"); },
        [&] {
          hw->hwGuaranteedBwIs("Ethernet1")
              ->txQueueGuaranteedBwIs(multicastQueue(2), {30, guaranteedBwKbps});
        },
        [&] { hw->hwShapeRates("Ethernet1")->txQueueShapeRateDelAll(); },
    };
    for (auto const& step : steps) {
      step();
      carry(wire, order);
    }
    EXPECT_EQ(wire.settled(), "");
    EXPECT_EQ(difference(hw, wire.mirror<HwStatus>()), "");
  }
}

// An alternative-id record stands for the first of its ids that names the queues, with its sign,
// whichever id the record itself has; the child's entity id may stand past bytes to skip, and the
// queue is then bound to it.
TEST(HwShapeRateOnTheWire, AnAlternativeIdRecordStandsForTheFirstIdOfTheQueues) {
  Ptr<HwShapeRate> const rates = shapeRates();
  rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
  rates->txQueueShapeRateIs(multicastQueue(2), {2000, shapeRatePps});
  Tap tap(rates);
  Body const queue = queueKeyBytes(4).raw(shapeRateBytes(40, 1).bytes);
  // Two bytes of lengths each, three ids, four bytes to skip, the arguments and three bytes more.
  U32 const idAt = 4 + 12 + 4 + queue.bytes.size() + 3;
  tap.forge(
      {{tap.id, 144, alternatives({-260}, false, queueKeyBytes(3))},
       {tap.id, -144, alternatives({261, -260, 260}, false, queueKeyBytes(2))},
       {tap.id, 144, alternatives({259, 260, -260}, true, queue.raw("abc").u64(unusedId), idAt)},
       {unusedId, 259, shapeRateBytes(41, 0)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->txQueueShapeRate(multicastQueue(3)));
  EXPECT_FALSE(tap.copy->txQueueShapeRate(multicastQueue(2)));
  ASSERT_TRUE(tap.copy->txQueueShapeRate(multicastQueue(4)));
  EXPECT_EQ(tap.copy->txQueueShapeRate(multicastQueue(4))->shapeRate(),
            ShapeRate(41, shapeRateKbps));
  EXPECT_EQ(tap.copy->intfShapeRate(), ShapeRate());
  EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 0U);
}

// A link made anew mounts the source's tree whole: the queues that the source removed, changed
// or added while no link ran, and what the mirror's host changed meanwhile, end as the source holds
// them, at every depth.
TEST(HwShapeRateOnTheWire, ALinkMadeAnewBringsTheQueuesAsTheSourceHoldsThem) {
  eitherLimit([](std::size_t limit) {
    Ptr<HwStatus> const hw = hwStatusFactory("hw");
    Ptr<HwShapeRate> const shaping = hw->hwShapeRatesIs("Ethernet1");
    shaping->txQueueShapeRateIs(multicastQueue(1), {10, shapeRatePps});
    shaping->txQueueShapeRateIs(multicastQueue(2), {20, shapeRatePps});
    hw->hwGuaranteedBwIs("Ethernet1")
        ->txQueueGuaranteedBwIs(multicastQueue(1), {10, guaranteedBwPercent});
    Ptr<HwStatus> const mirror = hwStatusFactory("hw");
    RelinkOf<HwStatus> relink(hw, mirror);
    relink.linkAnew(limit, [](HwStatus& source) {
      Ptr<HwShapeRate> const rates = source.hwShapeRates("Ethernet1");
      rates->txQueueShapeRateDel(multicastQueue(1));
      rates->txQueueShapeRate(multicastQueue(2))->shapeRateIs({21, shapeRateKbps});
      rates->txQueueShapeRateIs(multicastQueue(3), {30, shapeRatePps});
      rates->intfShapeRateIs({5, shapeRateKbps});
      source.hwGuaranteedBwDel("Ethernet1");
      source.hwGuaranteedBwIs("Ethernet2")
          ->txQueueGuaranteedBwIs(queueKey(0), {1, guaranteedBwPps});
    });
    // Made while no link mounts the mirror: the mount replaces it.
    mirror->hwShapeRates("Ethernet1")->txQueueShapeRateIs(multicastQueue(9), {9, shapeRatePps});
    EXPECT_EQ(relink.settle(), "");
    EXPECT_EQ(difference(hw, mirror), "");
  });
}

// Where a writable mirror's change crosses one of the source's, both ends settle on what the
// source holds once it has applied the mirror's, whichever way the bytes go first.
TEST(HwShapeRateOnTheWire, ChangesThatCrossSettleOnWhatTheSourceHoldsAfterTheMirrors) {
  struct Case {
    char const* what;
    std::function<void(HwShapeRate&)> atSource;
    std::function<void(HwShapeRate&)> atMirror;
    /// The rate of the queue 3 at both ends afterwards; none if it is gone.
    std::optional<ShapeRate> queue;
    ShapeRate intf = ShapeRate();
  };
  auto const queueRate = [](ShapeRate rate) {
    return [rate](HwShapeRate& rates) {
      rates.txQueueShapeRate(multicastQueue(3))->shapeRateIs(rate);
    };
  };
  auto const removal = [](HwShapeRate& rates) { rates.txQueueShapeRateDel(multicastQueue(3)); };
  ShapeRate const a(1, shapeRatePps), b(2, shapeRateKbps);
  Case const cases[] = {
      {"both change the queue's rate", queueRate(a), queueRate(b), b},
      {"both set the queue's rate anew through the interface",
       [&](HwShapeRate& rates) { rates.txQueueShapeRateIs(multicastQueue(3), a); },
       [&](HwShapeRate& rates) { rates.txQueueShapeRateIs(multicastQueue(3), b); }, b},
      {"both change the interface's rate", [&](HwShapeRate& rates) { rates.intfShapeRateIs(a); },
       [&](HwShapeRate& rates) { rates.intfShapeRateIs(b); }, ShapeRate(5000, shapeRatePps), b},
      {"the source changes the queue, the mirror removes it", queueRate(a), removal, std::nullopt},
      {"the source removes the queue, the mirror changes it", removal, queueRate(b), std::nullopt},
      {"the source makes the queue anew, the mirror changes it",
       [&](HwShapeRate& rates) {
         rates.txQueueShapeRateDel(multicastQueue(3));
         rates.txQueueShapeRateIs(multicastQueue(3), a);
       },
       queueRate(b), a},
  };
  for (Case const& each : cases) {
    for (int order = 0; order < 3; ++order) {
      SCOPED_TRACE(std::string(each.what) + ", order " + std::to_string(order));
      Ptr<HwShapeRate> const rates = shapeRates();
      rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
      Tap tap(rates, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
      each.atSource(*tap.source);
      each.atMirror(*tap.copy);
      carry(tap, order);
      EXPECT_EQ(tap.settled(), "");
      EXPECT_EQ(difference(tap.source, tap.copy), "");
      Ptr<TxQueueHwShapeRate const> const queue =
          std::as_const(*tap.source).txQueueShapeRate(multicastQueue(3));
      EXPECT_EQ(queue ? std::optional(queue->shapeRate()) : std::nullopt, each.queue);
      EXPECT_EQ(tap.source->intfShapeRate(), each.intf);
    }
  }
}

// A change made by name goes as the same change made through the members would: a set of the
// interface's rate, a queue made from its two arguments and a removal by key. What reflection only
// reads or refuses writes nothing.
TEST(HwShapeRateOnTheWire, AChangeMadeByNameGoesAsTheSameChangeThroughTheMembers) {
  Ptr<HwShapeRate> const rates = shapeRates();
  rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
  Tap tap(rates);
  Handle const handle = handleOf(rates);
  apply(handle, "intfShapeRate", Op::set, nullptr, Kiv::handleOn(ShapeRate(8, shapeRatePps)));
  apply(handle, "intfShapeRate", Op::set, nullptr, Kiv::handleOn(ShapeRate(8, shapeRatePps)));
  Ptr<Kiv::Entity> const made =
      entityOf(apply(handle, "txQueueShapeRate", Op::set, nullptr,
                     Kiv::argumentList(multicastQueue(4), ShapeRate(9, shapeRateKbps))));
  ASSERT_TRUE(made);
  EXPECT_TRUE(Kiv::valueOf<bool>(
      apply(handle, "txQueueShapeRate", Op::contains, Kiv::handleOn(multicastQueue(4)))));
  EXPECT_EQ(Kiv::valueOf<U32>(apply(handle, "txQueueShapeRate", Op::count)), 2U);
  EXPECT_EQ(thrown<Kiv::TypeException>([&] {
              apply(handle, "txQueueShapeRate", Op::set, nullptr,
                    Kiv::argumentList(multicastQueue(5)));
            }),
            "shapeRate");
  apply(handle, "txQueueShapeRate", Op::del, Kiv::handleOn(multicastQueue(3)));
  apply(handle, "txQueueShapeRate", Op::del, Kiv::handleOn(multicastQueue(3)));
  EXPECT_EQ(tap.sent(),
            (Records{{tap.id, 259, shapeRateBytes(8, 1)},
                     creationRecord(tap.id, 260, queueKeyBytes(4).u32(9).u32(0), tap.idOf(made)),
                     {tap.id, -260, queueKeyBytes(3)}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// Asked in an input of its own, a record whose value is out of range fails as the reader refuses
// it, answers nothing and changes nothing.
TEST(HwShapeRateOnTheWire, AnAskedRecordOutOfRangeFailsAndAnswersNothing) {
  Ptr<HwShapeRate> const rates = shapeRates();
  Ptr<TxQueueHwShapeRate> const queue =
      rates->txQueueShapeRateIs(multicastQueue(3), {5000, shapeRatePps});
  Tap tap(rates);
  struct Case {
    Kiv::StreamAdapter* adapter;
    int attribute;
    Body body;
    char const* error;
  };
  Case const cases[] = {
      {&tap.sender(), 259, shapeRateBytes(1, 2), "ShapeRateUnit"},
      {&tap.sender(), 260, queueKeyBytes(3).u32(0).u32(1).u64(unusedId), shapeRateRange},
      {&tap.sender(), -260, Body().u8(17).u32(1), queueIdRange},
      {&adapterAt(tap.near, queue), 259, shapeRateBytes(150000002, 1), shapeRateRange},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.error);
    EXPECT_THAT(thrown<Kiv::RangeException>([&] { ask(*each.adapter, each.attribute, each.body); }),
                testing::HasSubstr(each.error));
    EXPECT_EQ(tap.sent(), Records{});
    EXPECT_EQ(queue->shapeRate(), ShapeRate(5000, shapeRatePps));
  }
}

// ---- An interface's guaranteed bandwidths

TEST(HwGuaranteedBwOnTheWire, AFirstWalkSendsTheQueuesBetweenMarkers) {
  Ptr<HwGuaranteedBw> const rates = guaranteedRates();
  Ptr<TxQueueHwGuaranteedBw> const queue =
      rates->txQueueGuaranteedBwIs(multicastQueue(3), {70, guaranteedBwPercent});
  expectFirstWalk(rates, {queue}, [](U64 root, std::vector<U64> const& child) {
    return Records{orphanRecord({"Qos::HwGuaranteedBw"}, ethernetBytes(1), root),
                   markerRecord(root, 259, Marker::open),
                   creationRecord(root, 259, queueKeyBytes(3).u32(70).u32(2), child[0]),
                   markerRecord(root, 259, Marker::close)};
  });
  expectFirstWalk(guaranteedRates(), {}, [](U64 root, std::vector<U64> const&) {
    return Records{orphanRecord({"Qos::HwGuaranteedBw"}, ethernetBytes(1), root),
                   markerRecord(root, 259, Marker::open), markerRecord(root, 259, Marker::close)};
  });
  EXPECT_EQ(orphanReads(guaranteedRates()), 1U);
}

TEST(HwGuaranteedBwOnTheWire, ANewQueueAndARemovedOneGoAtOnceOrAsTheyStandAtTheFlowOut) {
  expectRecords<HwGuaranteedBw>(
      [] {
        Ptr<HwGuaranteedBw> const rates = guaranteedRates();
        rates->txQueueGuaranteedBwIs(multicastQueue(3), {70, guaranteedBwPercent});
        return rates;
      },
      {{"a new queue",
        [](Tap<HwGuaranteedBw>& tap) {
          Ptr<TxQueueHwGuaranteedBw> const added =
              tap.source->txQueueGuaranteedBwIs(queueKey(0), {150000001, guaranteedBwKbps});
          return Records{creationRecord(tap.id, 259, Body().u8(0).u32(0).u32(150000001).u32(0),
                                        tap.idOf(added))};
        }},
       {"a removed queue",
        [](Tap<HwGuaranteedBw>& tap) {
          tap.source->txQueueGuaranteedBwDel(multicastQueue(3));
          return Records{{tap.id, -259, queueKeyBytes(3)}};
        }},
       {"a queue made and removed while held back", [](Tap<HwGuaranteedBw>& tap) {
          waiting<HwGuaranteedBw>(tap, [](HwGuaranteedBw& source) {
            source.txQueueGuaranteedBwIs(multicastQueue(5), {1, guaranteedBwPps});
            source.txQueueGuaranteedBwDel(multicastQueue(5));
          });
          return Records{{tap.id, -259, queueKeyBytes(5)}};
        }}});
}

// On a log that one record fills, the walk opens with the first queue, sends one a call and
// closes with the last.
TEST(HwGuaranteedBwOnTheWire, AWalkThatTheLogStopsGoesOnAtTheQueueThatItHadNotSent) {
  Ptr<HwGuaranteedBw> const rates = guaranteedRates();
  for (Kiv::U8 id = 0; id < 4; ++id) {
    rates->txQueueGuaranteedBwIs(multicastQueue(id), {10U + id, guaranteedBwPercent});
  }
  Tap tap(rates, Wire::smallest);
  expectFlowOutSteps(
      tap, {{259, {"open 259", "259"}}, {259, {"259"}}, {259, {"259"}}, {0, {"259", "close 259"}}});
}

// The queues are at 259: a new flow-out owes them from there or below.
TEST(HwGuaranteedBwOnTheWire, ANewFlowOutOwesWhatLiesFromItsStartOn) {
  Tap<HwGuaranteedBw> tap(guaranteedRates());
  for (Kiv::AttributeId const start : {0, 258, 259, 260, 0x7FFFFFFF}) {
    SCOPED_TRACE(start);
    auto const made = dynamicPtrCast<HwGuaranteedBw::KivNboAttrLogSa::FlowOut>(
        tap.sender().flowOutIs(nullptr, {}, false, start));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->kivTxQueueGuaranteedBwHasSynced(), start > 259);
    EXPECT_EQ(made->hasDirtyAttributes(), start <= 259);
  }
}

TEST(HwGuaranteedBwOnTheWire, TheMirrorRefusesWhatIsOutOfRangeAndPassesOverTheRest) {
  auto const make = [] {
    Ptr<HwGuaranteedBw> const rates = guaranteedRates();
    rates->txQueueGuaranteedBwIs(multicastQueue(3), {70, guaranteedBwPercent});
    return rates;
  };
  expectForged<HwGuaranteedBw>(
      make, {{259, queueKeyBytes(4).u32(10).u32(3).u64(unusedId), "GuaranteedBwUnit"},
             {259, queueKeyBytes(4).u32(0).u32(2).u64(unusedId), guaranteedBwRange},
             {259, Body().u8(17).u32(0).u32(10).u32(2).u64(unusedId), queueIdRange},
             {-259, Body().u8(3).u32(5), "QueueType"}});
  // The interface has no rate of its own, so 260 is no attribute of it.
  expectSkippedAndCounted(make, {{0, 258, ethernetBytes(2)},
                                 {0, 260, queueKeyBytes(4).u32(1).u32(1).u64(unusedId)},
                                 {0, -260, queueKeyBytes(3)}});
  Tap tap(make());
  tap.forge({{tap.id, 135, Body().u32(2)}, {tap.id, 135, Body().u32(0)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->txQueueGuaranteedBw().empty());
}

// ---- A hardware transmit queue

// The queue's number may be the sentinel, and its group any byte.
TEST(HwTxQueueOnTheWire, AFirstWalkIsTheOrphanRecordAlone) {
  Ptr<HwTxQueue> const queue = hwTxQueueFactory(TxQueueId(16), multicastQueue(3), 200);
  expectFirstWalk(queue, {}, [](U64 root, std::vector<U64> const&) {
    return Records{
        orphanRecord({"Qos::HwTxQueue"}, Body().u8(16).raw(queueKeyBytes(3).bytes).u8(200), root)};
  });
  EXPECT_EQ(orphanReads(queue), 3U);
}

// A creation record under the hardware's queues holds the hardware's number, the queue and the
// group: 16 is the sentinel, 17 is out of range in either number. Nothing of a queue changes, so
// the mirror passes over a record of any of its attributes.
TEST(HwTxQueueOnTheWire, ACreationRecordIsCheckedAndTheAttributesHaveNoRecords) {
  expectForged<HwStatus>(
      [] { return hwStatusFactory("hw"); },
      {{291, Body().u8(17).raw(queueKeyBytes(3).bytes).u8(7).u64(unusedId), queueIdRange},
       {291, Body().u8(2).u8(17).u32(1).u8(7).u64(unusedId), queueIdRange},
       {291, Body().u8(2).u8(3).u32(7).u8(7).u64(unusedId), "QueueType"},
       {291, Body().u8(16).raw(queueKeyBytes(3).bytes).u8(255).u64(unusedId), "", 0,
        [](HwStatus const& copy) {
          Ptr<HwTxQueue const> const made = copy.cliTxQueueToHwTxQueue(multicastQueue(3));
          return made && made->hwId() == TxQueueId(16) && made->schGroupId() == 255;
        }}});
  // The hardware's creation record reads each of the three.
  Tap hw(hwStatusFactory("hw"));
  Ptr<HwTxQueue> const added =
      hw.source->cliTxQueueToHwTxQueueIs(TxQueueId(2), multicastQueue(4), 7);
  EXPECT_EQ(added->accessCount(), 3U);
  EXPECT_EQ(hw.sent(),
            (Records{creationRecord(hw.id, 291, Body().u8(2).raw(queueKeyBytes(4).bytes).u8(7),
                                    hw.idOf(added))}));
  auto const make = [] { return hwTxQueueFactory(TxQueueId(2), multicastQueue(3), 7); };
  expectSkippedAndCounted(make, {{0, 258, Body().u8(5)},
                                 {0, 144, alternatives({260}, true, Body().u8(9))},
                                 {0, 259, queueKeyBytes(4)},
                                 {0, -259, queueKeyBytes(3)},
                                 {0, 261, Body().u8(1)}});
}

// ---- A static control-plane class

// The record neither checks its values nor relates them: the sentinels and a minimum above the
// maximum go as they are.
TEST(CoppStaticClassOnTheWire, AFirstWalkIsTheOrphanRecordAlone) {
  Ptr<CoppStaticClass> const copp =
      new CoppStaticClass(cmapCpStaticInvalid, 10, 100, rateUnitInvalid, 255);
  expectFirstWalk(copp, {}, [](U64 root, std::vector<U64> const&) {
    return Records{orphanRecord({"Qos::CoppStaticClass"},
                                Body().u32(0).u32(10).u32(100).u32(4).u8(255), root)};
  });
  EXPECT_EQ(orphanReads(copp), 5U);
}

// A creation record under the hardware's classes holds the five arguments in their order.
TEST(CoppStaticClassOnTheWire, ACreationRecordHoldsTheArgumentsAndTheAttributesHaveNoRecords) {
  expectForged<HwStatus>(
      [] { return hwStatusFactory("hw"); },
      {{268, Body().u32(54).u32(4'000'000'000).u32(1).u32(4).u8(9).u64(unusedId), "", 0,
        [](HwStatus const& copy) {
          Ptr<CoppStaticClass const> const made = copy.coppStaticClass(cmapCpStaticDot1xMab);
          return made && made->defaultMax() == 4'000'000'000U && made->defaultMin() == 1U &&
                 made->defaultRateUnit() == rateUnitInvalid && made->prio() == 9;
        }}});
  // The hardware's creation record reads each of the five.
  Tap hw(hwStatusFactory("hw"));
  Ptr<CoppStaticClass> const added =
      hw.source->coppStaticClassIs(cmapCpStaticBpdu, 100, 10, rateUnitKbps, 3);
  EXPECT_EQ(added->accessCount(), 5U);
  EXPECT_EQ(hw.sent(),
            (Records{creationRecord(hw.id, 268, Body().u32(1).u32(100).u32(10).u32(2).u8(3),
                                    hw.idOf(added))}));
  auto const make = [] {
    return Ptr<CoppStaticClass>(new CoppStaticClass(cmapCpStaticBpdu, 100, 10, rateUnitKbps, 3));
  };
  expectSkippedAndCounted(make, {{0, 258, Body().u32(2)},
                                 {0, 259, Body().u32(1)},
                                 {0, 260, Body().u32(1)},
                                 {0, 261, Body().u32(1)},
                                 {0, 262, Body().u8(1)},
                                 {0, -262, Body()},
                                 {0, -144, alternatives({-258}, false, Body().u32(1))}});
}

}  // namespace
}  // namespace Testing
