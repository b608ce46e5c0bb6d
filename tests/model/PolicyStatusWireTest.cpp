// What the published policy-map status and the hardware's programming of policy maps put on the
// log and take from it, beyond the records of each attribute: numbers that are no enumerator,
// transactions, answers to an explicit input, resumed flow-outs and orphans.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using PolicyStatus = Qos::PolicyMapStatus;
using PolicyHw = Qos::PolicyMapHwStatus;
using ClassHw = Qos::ClassMapHwStatus;
using PoliciesHw = Qos::PolicyMapTypeHwStatus;

Ptr<PolicyStatus> policyStatus() { return new PolicyStatus("pm"); }
Ptr<PolicyHw> policyHw() { return new PolicyHw({Qos::output, "pm"}); }
Ptr<PoliciesHw> policiesHw() { return new PoliciesHw("maps", Qos::mapQos); }

/// What the source's end has written and not yet carried, of one entity.
Records unsent(Wire const& wire, U64 entity) {
  return ofEntity(decodeRecords(wire.near.demuxer().out()->pending()), entity);
}

// ---- Numbers that are no enumerator

TEST(StatusWireInput, AnEnumerationThatANewerPeerKnowsIsCountedOnceAndKept) {
  struct Case {
    char const* what;
    std::function<Ptr<Kiv::Entity>()> make;
    int attribute;
    Kiv::U32 number;
    std::function<Kiv::U32(Kiv::Entity const&)> held;
  };
  auto const classes = [] { return Qos::classMapHwStatusFactory("cm"); };
  Case const cases[] = {
      {"policy status type", policyStatus, 258, 7,
       [](Kiv::Entity const& each) {
         return Kiv::U32(dynamic_cast<PolicyStatus const&>(each).type());
       }},
      {"hardware policy type", policyHw, 259, 7,
       [](Kiv::Entity const& each) {
         return Kiv::U32(dynamic_cast<PolicyHw const&>(each).type());
       }},
      {"programming state", policyHw, 260, 7,
       [](Kiv::Entity const& each) {
         return Kiv::U32(dynamic_cast<PolicyHw const&>(each).prgmStatus());
       }},
      {"policer rate unit", classes, 264, 7,
       [](Kiv::Entity const& each) {
         return Kiv::U32(dynamic_cast<ClassHw const&>(each).policerRateUnit());
       }},
      {"policer burst unit", classes, 265, 9,
       [](Kiv::Entity const& each) {
         return Kiv::U32(dynamic_cast<ClassHw const&>(each).policerBurstUnit());
       }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(each.make());
    Reaction const observer(tap.copy);
    tap.forge({{tap.id, each.attribute, Body().u32(each.number)}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.far.demuxer().unknownEnums(), 1U);
    EXPECT_EQ(each.held(*tap.copy), each.number);
    EXPECT_THAT(observer.heard, ElementsAre(each.attribute));
    // Nothing goes back to the peer.
    EXPECT_EQ(carryAll(tap.far, tap.near), Records{});
  }
}

TEST(StatusWireOutput, AnEnumerationIsWrittenAsItIsHeld) {
  Tap<PolicyHw> hw(policyHw());
  hw.source->typeIs(Qos::MapType(9));
  hw.source->prgmStatusIs(Qos::PolicyMapHwPrgmStatus(7));
  EXPECT_EQ(hw.sent(), (Records{{hw.id, 259, Body().u32(9)}, {hw.id, 260, Body().u32(7)}}));

  Tap<PolicyStatus> status(policyStatus());
  status.source->typeIs(Qos::MapType(9));
  EXPECT_EQ(status.sent(), (Records{{status.id, 258, Body().u32(9)}}));
}

// A rate of the programmed class is taken as it comes, whatever its number.
TEST(StatusWireInput, AProgrammedShapeOrBandwidthTakesAnyNumber) {
  Tap tap(Qos::classMapHwStatusFactory("cm"));
  tap.forge({{tap.id, 260, Body().u32(0xFFFFFFFF)}, {tap.id, 261, Body().u32(0)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.copy->shapeVal().value(), 0xFFFFFFFFU);
  EXPECT_EQ(tap.copy->bandwidthVal().value(), 0U);
}

TEST(StatusWireInput, AHardwareKeyWithAnUnknownDirectionIsRefused) {
  Tap tap(policiesHw());
  tap.forge({creationRecord(tap.id, 259, Body().u32(2).string("pm"), unusedId)});
  EXPECT_THAT(tap.far.error().c_str(), HasSubstr("Direction"));
  EXPECT_EQ(tap.copy->pmap().size(), 0U);
}

// ---- Transactions

/// A collection of three children, of which a transaction confirms the first alone.
struct ConfirmedChild {
  char const* what;
  std::function<Ptr<Kiv::Entity>()> make;
  int attribute;
  /// Creates the three children, and returns the first.
  std::function<Ptr<Kiv::Entity>(Kiv::Entity&)> fill;
  /// The first child's arguments in its creation record.
  Body arguments;
  std::function<std::size_t(Kiv::Entity const&)> count;
};

TEST(StatusWireInput, TheEndOfATransactionDeletesTheChildrenThatItDidNotConfirm) {
  Qos::PolicyMapHwStatusKey const first(Qos::input, "a");
  ConfirmedChild const cases[] = {
      {"class counters", policyStatus, 259,
       [](Kiv::Entity& root) {
         auto& each = dynamic_cast<PolicyStatus&>(root);
         each.cmapCountersIs("b");
         each.cmapCountersIs("c");
         return each.cmapCountersIs("a");
       },
       Body().string("a"),
       [](Kiv::Entity const& root) {
         return dynamic_cast<PolicyStatus const&>(root).cmapCounters().size();
       }},
      {"programmed classes", policyHw, 262,
       [](Kiv::Entity& root) {
         auto& each = dynamic_cast<PolicyHw&>(root);
         each.cmapIs("b");
         each.cmapIs("c");
         return each.cmapIs("a");
       },
       Body().string("a"),
       [](Kiv::Entity const& root) { return dynamic_cast<PolicyHw const&>(root).cmap().size(); }},
      {"programmed policers", [] { return Qos::classMapHwStatusFactory("cm"); }, 270,
       [](Kiv::Entity& root) {
         auto& each = dynamic_cast<ClassHw&>(root);
         each.policerHwStatusIs("Ethernet2");
         each.policerHwStatusIs("Ethernet3");
         return each.policerHwStatusIs("Ethernet1");
       },
       Body().string("Ethernet1"),
       [](Kiv::Entity const& root) {
         return dynamic_cast<ClassHw const&>(root).policerHwStatus().size();
       }},
      {"programmed policies", policiesHw, 259,
       [first](Kiv::Entity& root) {
         auto& each = dynamic_cast<PoliciesHw&>(root);
         each.pmapIs({Qos::output, "a"});
         each.pmapIs({Qos::input, "b"});
         return each.pmapIs(first);
       },
       Body().u32(0).string("a"),
       [](Kiv::Entity const& root) { return dynamic_cast<PoliciesHw const&>(root).pmap().size(); }},
  };
  for (ConfirmedChild const& each : cases) {
    SCOPED_TRACE(each.what);
    Ptr<Kiv::Entity> const root = each.make();
    Ptr<Kiv::Entity> const kept = each.fill(*root);
    Tap tap(root);
    ASSERT_EQ(each.count(*tap.copy), 3U);
    tap.forge({markerRecord(tap.id, each.attribute, Marker::open),
               creationRecord(tap.id, each.attribute, each.arguments, tap.idOf(kept)),
               markerRecord(tap.id, each.attribute, Marker::close)});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(each.count(*tap.copy), 1U);
    // The deletions are the peer's, and go back to it as nothing.
    EXPECT_EQ(carryAll(tap.far, tap.near), Records{});
  }
}

TEST(StatusWireInput, TheEndOfATransactionDeletesTheClassFlagsThatItDidNotConfirm) {
  Ptr<PolicyStatus> const source = policyStatus();
  source->cmapEnabledIs("a", true);
  source->cmapEnabledIs("b", true);
  source->cmapEnabledIs("c", false);
  Tap tap(source);
  tap.forge({markerRecord(tap.id, 260, Marker::open),
             {tap.id, 260, Body().string("a").u8(0)},
             markerRecord(tap.id, 260, Marker::close)});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.copy->cmapEnabled().size(), 1U);
  EXPECT_TRUE(tap.copy->cmapEnabled().contains("a"));
  EXPECT_FALSE(tap.copy->cmapEnabled("a"));
  EXPECT_EQ(carryAll(tap.far, tap.near), Records{});
}

// ---- Alternative ids

// A policy status takes the id of its class counters from such a record, and not that of its
// class flags, which hold no entities.
TEST(StatusWireInput, AnAlternativeIdRecordTakesOnlyTheIdOfAChildCollection) {
  Ptr<PolicyStatus> const source = policyStatus();
  source->cmapCountersIs("a");
  source->cmapEnabledIs("a", true);
  Tap tap(source);
  tap.forge(
      {{tap.id, -144, Body().u16(8).u16(0).u32(-260).raw(Body().string("a").bytes)},
       {tap.id, -144, Body().u16(12).u16(0).u32(-260).u32(-259).raw(Body().string("a").bytes)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->cmapEnabled("a"));
  EXPECT_EQ(tap.copy->cmapCounters().size(), 0U);
}

// ---- Answers to an explicit input

TEST(StatusWireInput, AnExplicitInputIsAnsweredWithWhatTheSourceHolds) {
  Ptr<PolicyStatus> const source = policyStatus();
  source->cmapEnabledIs("a", true);
  source->versionIs(4);
  Tap tap(source);
  ask(tap.sender(), 258, Body().u32(7));
  ask(tap.sender(), 260, Body().string("a").u8(0));
  ask(tap.sender(), -260, Body().string("x"));
  ask(tap.sender(), 261, Body().u32(9));
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 258, Body().u32(0)},
                                 {tap.id, 260, Body().string("a").u8(1)},
                                 {tap.id, -260, Body().string("x")},
                                 {tap.id, 261, Body().u32(4), false, 4}}));
  // The number that is no enumerator is counted though it is not applied.
  EXPECT_EQ(tap.near.demuxer().unknownEnums(), 1U);
  EXPECT_EQ(tap.source->type(), Qos::mapControlPlane);
  EXPECT_TRUE(tap.source->cmapEnabled("a"));
}

TEST(StatusWireInput, AHardwarePolicyAnswersAnExplicitInput) {
  Ptr<PolicyHw> const source = policyHw();
  source->prgmStatusIs(Qos::hwPrgmStatusFail);
  source->prgmStatusErrMessageIs("full");
  Tap tap(source);
  ask(tap.sender(), 260, Body().u32(2));
  ask(tap.sender(), 261, Body().u8(3).raw("other"));
  ask(tap.sender(), -262, Body().string("x"));
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 260, Body().u32(1)},
                                 {tap.id, 261, Body().u8(3).raw("full")},
                                 {tap.id, -262, Body().string("x")}}));
  EXPECT_TRUE(tap.source->prgmStatusErrMessage().view() == "full");
}

// A queue's rate is an argument of its constructor: what it is asked is read and dropped.
TEST(StatusWireInput, AQueuesRateAnswersNoExplicitInput) {
  Ptr<Qos::HwShapeRate> const rates = new Qos::HwShapeRate(Ovrix::IntfId("Ethernet1"));
  Ptr<Qos::TxQueueHwShapeRate> const queue =
      rates->txQueueShapeRateIs(multicastQueue(3), {5000, Qos::shapeRatePps});
  Tap tap(rates);
  Kiv::StreamAdapter& sender = adapterAt(tap.near, queue);
  ask(sender, 259, Body().u32(7000).u32(1));
  EXPECT_EQ(tap.sent(), Records{});
  EXPECT_EQ(queue->shapeRate().rate().value(), 5000U);
}

// ---- Pending output

TEST(StatusWireFlowOut, ANewFlowOutOwesWhatLiesFromItsStartOn) {
  struct Case {
    Kiv::AttributeId start;
    bool type, countersSynced, flagsSynced, version;
  };
  Case const cases[] = {
      {0, true, false, false, true},          {258, true, false, false, true},
      {259, false, false, false, true},       {260, false, true, false, true},
      {261, false, true, true, true},         {262, false, true, true, false},
      {0x7FFFFFFF, false, true, true, false},
  };
  Tap<PolicyStatus> tap(policyStatus());
  for (Case const& each : cases) {
    SCOPED_TRACE(each.start);
    auto const made = dynamicPtrCast<PolicyStatus::KivNboAttrLogSa::FlowOut>(
        tap.sender().flowOutIs(nullptr, {}, false, each.start));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->kivIsTypeDirty(), each.type);
    EXPECT_EQ(made->kivCmapCountersHasSynced(), each.countersSynced);
    EXPECT_EQ(made->kivCmapEnabledHasSynced(), each.flagsSynced);
    EXPECT_EQ(made->kivIsVersionDirty(), each.version);
    EXPECT_EQ(made->hasDirtyAttributes(),
              each.type || !each.countersSynced || !each.flagsSynced || each.version);
  }

  Tap<PolicyHw> hw(policyHw());
  for (Kiv::AttributeId const start : {0, 259, 261, 262, 263, 264}) {
    SCOPED_TRACE(start);
    auto const made = dynamicPtrCast<PolicyHw::KivNboAttrLogSa::FlowOut>(
        hw.sender().flowOutIs(nullptr, {}, false, start));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->kivIsTypeDirty(), start <= 259);
    EXPECT_EQ(made->kivIsPrgmStatusDirty(), start <= 260);
    EXPECT_EQ(made->kivIsPrgmStatusErrMessageDirty(), start <= 261);
    EXPECT_EQ(made->kivCmapHasSynced(), start > 262);
    EXPECT_EQ(made->kivIsVersionDirty(), start <= 263);
  }
}

// The constructor's arguments travel in the creation record: a queue's rate owes nothing to a new
// flow-out, wherever it starts.
TEST(StatusWireFlowOut, AQueuesRateIsNeverOwedByANewFlowOut) {
  Ptr<Qos::HwShapeRate> const rates = new Qos::HwShapeRate(Ovrix::IntfId("Ethernet1"));
  Ptr<Qos::TxQueueHwShapeRate> const queue =
      rates->txQueueShapeRateIs(multicastQueue(3), {5000, Qos::shapeRatePps});
  Tap tap(rates);
  Kiv::StreamAdapter& sender = adapterAt(tap.near, queue);
  for (Kiv::AttributeId const start : {0, 258, 259, 0x7FFFFFFF}) {
    auto const made = dynamicPtrCast<Qos::TxQueueHwShapeRate::KivNboAttrLogSa::FlowOut>(
        sender.flowOutIs(nullptr, {}, false, start));
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->kivIsShapeRateDirty()) << start;
    EXPECT_FALSE(made->hasDirtyAttributes()) << start;
  }
}

/// Runs `change` while every change waits for the flow-out.
template <class T>
void waiting(Tap<T>& tap, std::function<void(T&)> const& change) {
  Kiv::StreamAdapter::FlagAnchor const wait(tap.sender(), Kiv::StreamAdapter::alwaysDefer, true);
  change(*tap.source);
}

TEST(StatusWireFlowOut, AClassFlagChangedOftenGoesOnceAsItStandsAtTheFlowOut) {
  Tap<PolicyStatus> tap(policyStatus());
  waiting<PolicyStatus>(tap, [](PolicyStatus& status) {
    status.cmapEnabledIs("a", true);
    status.cmapEnabledIs("a", false);
    status.cmapEnabledIs("a", true);
    status.cmapEnabledIs("b", true);
    status.cmapEnabledDel("b");
  });
  ASSERT_TRUE(tap.sender().flowOut());
  EXPECT_THAT(tap.sent(),
              testing::UnorderedElementsAre(Record{tap.id, 260, Body().string("a").u8(1)},
                                            Record{tap.id, -260, Body().string("b")}));
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(StatusWireFlowOut, AFlowOutWritesNothingBeforeItsStartOrPastItsLastAttribute) {
  {
    Tap<PolicyStatus> tap(policyStatus());
    waiting<PolicyStatus>(tap, [](PolicyStatus& status) {
      status.typeIs(Qos::mapQos);
      status.cmapCountersIs("a");
      status.cmapEnabledIs("a", true);
    });
    EXPECT_EQ(tap.sender().handleAttrFlowOut(262), 0);
    EXPECT_THAT(unsent(tap, tap.id), IsEmpty());
    EXPECT_EQ(tap.sender().handleAttrFlowOut(260), 0);
    EXPECT_EQ(unsent(tap, tap.id), (Records{{tap.id, 260, Body().string("a").u8(1)}}));
    EXPECT_TRUE(tap.sender().flowOut()->kivIsTypeDirty());
  }
  {
    Tap<PolicyHw> tap(policyHw());
    waiting<PolicyHw>(tap, [](PolicyHw& hw) {
      hw.typeIs(Qos::mapQos);
      hw.versionIs(3);
    });
    EXPECT_EQ(tap.sender().handleAttrFlowOut(264), 0);
    EXPECT_THAT(unsent(tap, tap.id), IsEmpty());
    EXPECT_EQ(tap.sender().handleAttrFlowOut(263), 0);
    EXPECT_EQ(unsent(tap, tap.id), (Records{{tap.id, 263, Body().u32(3), false, 4}}));
  }
  {
    Tap tap(Qos::classMapHwStatusFactory("cm"));
    waiting<ClassHw>(tap, [](ClassHw& hw) {
      hw.dropCountIs(5);
      hw.policerBurstValIs(7);
    });
    EXPECT_EQ(tap.sender().handleAttrFlowOut(271), 0);
    EXPECT_THAT(unsent(tap, tap.id), IsEmpty());
    EXPECT_EQ(tap.sender().handleAttrFlowOut(264), 0);
    EXPECT_THAT(unsent(tap, tap.id), IsEmpty());
    EXPECT_EQ(tap.sender().handleAttrFlowOut(259), 0);
    EXPECT_EQ(unsent(tap, tap.id), (Records{fixedRecord(tap.id, 263, Body().u32(7))}));
    EXPECT_TRUE(tap.sender().flowOut()->kivIsDropCountDirty());
  }
}

// ---- Orphans

TEST(StatusWireOutput, AnOrphanRecordCarriesTheConstructorsArguments) {
  struct Case {
    char const* type;
    Ptr<Kiv::Entity> entity;
    Body arguments;
  };
  Case const cases[] = {
      {"Qos::PolicyMapStatus", policyStatus(), Body().string("pm")},
      {"Qos::PolicyMapHwStatus", policyHw(), Body().u32(1).string("pm")},
      {"Qos::PolicyMapTypeHwStatus", policiesHw(), Body().string("maps").u32(1)},
      {"Qos::PolicyMapTypeStatus", new Qos::PolicyMapTypeStatus("'mapQos'", Qos::mapQos),
       Body().string("'mapQos'").u32(1)},
      {"Qos::ClassMapTypeStatus", new Qos::ClassMapTypeStatus("classes", Qos::mapPdp),
       Body().string("classes").u32(2)},
      {"Qos::ClassMapStatus", new Qos::ClassMapStatus("cm"), Body().string("cm")},
      {"Qos::Counter", new Qos::Counter("cm"), Body().string("cm")},
      {"Qos::PolicerHwStatus", Qos::policerHwStatusFactory("a", "b"),
       Body().string("a").string("b")},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.type);
    Tap tap(each.entity);
    tap.sender().doSerializeOrphan();
    EXPECT_EQ(tap.sent().at(0), orphanRecord({each.type}, each.arguments, tap.id));
  }
}

// ---- Strings in pieces

TEST(StatusWireInput, AMessageInPiecesIsAppliedOnceItsLastPieceHasCome) {
  Tap<PolicyHw> tap(policyHw());
  Reaction const observer(tap.copy);
  tap.forge({{tap.id, 261, Body().u8(Kiv::NboAttrLog::Piece::first).raw("ab")},
             {tap.id, 261, Body().u8(0).raw("cd")}});
  EXPECT_THAT(observer.heard, IsEmpty());
  EXPECT_TRUE(tap.copy->prgmStatusErrMessage().view() == "");
  tap.forge({{tap.id, 261, Body().u8(Kiv::NboAttrLog::Piece::last).raw("ef")}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_THAT(observer.heard, ElementsAre(261));
  EXPECT_TRUE(tap.copy->prgmStatusErrMessage().view() == "abcdef");
}

// ---- Reads

// The log reads each value that it writes, and looks up each child or entry whose record it writes,
// through the entity, and so counts one access; the class flags are written as they are heard, and
// looked up only when a flow-out writes them later.
TEST(StatusWireOutput, EachRecordCountsTheReadOfWhatItCarries) {
  struct Case {
    char const* what;
    std::function<Ptr<Kiv::Entity>()> make;
    std::function<void(Kiv::Entity&)> change;
    Kiv::U32 accesses;
  };
  auto const status = [](auto change) {
    return [change](Kiv::Entity& each) { change(dynamic_cast<PolicyStatus&>(each)); };
  };
  auto const hw = [](auto change) {
    return [change](Kiv::Entity& each) { change(dynamic_cast<PolicyHw&>(each)); };
  };
  auto const classHw = [](auto change) {
    return [change](Kiv::Entity& each) { change(dynamic_cast<ClassHw&>(each)); };
  };
  auto const classes = [] { return Qos::classMapHwStatusFactory("cm"); };
  Case const cases[] = {
      {"policy type", policyStatus, status([](PolicyStatus& e) { e.typeIs(Qos::mapQos); }), 1},
      {"policy version", policyStatus, status([](PolicyStatus& e) { e.versionIs(5); }), 1},
      {"policy version advanced", policyStatus, status([](PolicyStatus& e) { e.versionInc(1); }),
       2},
      {"new class counters", policyStatus, status([](PolicyStatus& e) { e.cmapCountersIs("a"); }),
       1},
      {"class flag", policyStatus, status([](PolicyStatus& e) { e.cmapEnabledIs("a", true); }), 0},
      {"hardware type", policyHw, hw([](PolicyHw& e) { e.typeIs(Qos::mapQos); }), 1},
      {"programming state", policyHw,
       hw([](PolicyHw& e) { e.prgmStatusIs(Qos::hwPrgmStatusSuccess); }), 1},
      {"message", policyHw, hw([](PolicyHw& e) { e.prgmStatusErrMessageIs("full"); }), 1},
      {"hardware version", policyHw, hw([](PolicyHw& e) { e.versionIs(5); }), 1},
      {"new programmed class", policyHw, hw([](PolicyHw& e) { e.cmapIs("a"); }), 1},
      {"drop count", classes, classHw([](ClassHw& e) { e.dropCountIs(5); }), 1},
      {"programmed flag", classes, classHw([](ClassHw& e) { e.tcPrgmdIs(true); }), 1},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(each.make());
    Kiv::U32 const before = tap.source->accessCount();
    each.change(*tap.source);
    EXPECT_EQ(tap.source->accessCount() - before, each.accesses);
    EXPECT_FALSE(tap.sent().empty());
  }

  // A flag that waits is looked up as the flow-out writes it.
  Tap<PolicyStatus> tap(policyStatus());
  waiting<PolicyStatus>(tap, [](PolicyStatus& each) {
    each.cmapEnabledIs("a", true);
    each.cmapEnabledIs("b", true);
  });
  Kiv::U32 const before = tap.source->accessCount();
  EXPECT_EQ(tap.sender().handleAttrFlowOut(260), 0);
  EXPECT_EQ(tap.source->accessCount() - before, 2U);
  EXPECT_EQ(unsent(tap, tap.id).size(), 2U);
}

// ---- The channel's entry

/// An adapter of `entity` on a log of its own, with an entry of a message channel.
struct Channelled {
  explicit Channelled(Ptr<Kiv::Entity> const& entity)
      : demuxer(new Kiv::NboAttrLog::Demuxer("peer")),
        entry(new Kiv::MsgChannel::Constrainer::KivEntry) {
    Kiv::U32 const flags =
        Kiv::StreamAdapter::root | Kiv::StreamAdapter::weak | Kiv::StreamAdapter::outputEnabled;
    adapter = entity->kivNboAttrLogSaIs(flags, 0, demuxer->out(), entry.ptr());
    adapter->kivOnInit();
  }
  Records written() const { return decodeRecords(demuxer->out()->pending()); }

  Ptr<Kiv::NboAttrLog::Demuxer> demuxer;
  Ptr<Kiv::MsgChannel::Constrainer::KivEntry> entry;
  Ptr<Kiv::StreamAdapter> adapter;
};

// A piece of the message tells the entry that records arrive, whether it is applied or answered.
// A creation record that is answered, and not applied, leaves the entry as it was.
TEST(StatusWireInput, AnAnsweredCreationRecordLeavesTheChannelsEntryAsItWas) {
  {
    Ptr<PolicyHw> const hw = policyHw();
    Channelled channel(hw);
    ask(*channel.adapter, 261, Body().u8(3).raw("x"));
    EXPECT_EQ(channel.entry->mode(), Kiv::EntryMode::receiving);
  }
  struct Case {
    char const* what;
    Ptr<Kiv::Entity> root;
    int attribute;
    Body record;
  };
  Ptr<PolicyHw> const hw = policyHw();
  hw->cmapIs("a");
  Ptr<ClassHw> const classes = Qos::classMapHwStatusFactory("cm");
  classes->policerHwStatusIs("Ethernet1");
  Ptr<PoliciesHw> const maps = policiesHw();
  maps->pmapIs({Qos::input, "a"});
  Case const cases[] = {
      {"programmed class", hw, 262, Body().string("a").u64(unusedId)},
      {"programmed policer", classes, 270, Body().string("Ethernet1").u64(unusedId)},
      {"programmed policy", maps, 259, Body().u32(0).string("a").u64(unusedId)},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Channelled channel(each.root);
    std::size_t const before = channel.written().size();
    ask(*channel.adapter, each.attribute, each.record);
    // The answer is this end's own creation record.
    Records const written = channel.written();
    ASSERT_GT(written.size(), before);
    EXPECT_EQ(written[before].attribute, each.attribute);
    EXPECT_EQ(written[before].creationTag, 151U);
    EXPECT_EQ(channel.entry->mode(), Kiv::EntryMode::local);
  }
}

// ---- Notification by id

TEST(StatusWireOutput, TheRuntimeRunsAWriterByItsAttributesId) {
  Ptr<PolicyStatus> const source = policyStatus();
  source->cmapCountersIs("a");
  source->versionIs(6);
  Tap tap(source);
  Kiv::Name present("a");
  Kiv::Name absent("x");
  tap.sender().doNotification(258, nullptr);
  tap.sender().doNotification(-260, &absent);
  tap.sender().doNotification(261, nullptr);
  tap.sender().doNotification(262, nullptr);
  tap.sender().doNotification(-258, nullptr);
  tap.sender().doNotification(-259, &present);
  Records const sent = tap.sent();
  ASSERT_GE(sent.size(), 4U);
  EXPECT_EQ(sent[0], (Record{tap.id, 258, Body().u32(0)}));
  EXPECT_EQ(sent[1], (Record{tap.id, -260, Body().string("x")}));
  EXPECT_EQ(sent[2], (Record{tap.id, 261, Body().u32(6), false, 4}));
  EXPECT_EQ(sent[3], creationRecord(tap.id, 259, Body().string("a"),
                                    tap.idOf(tap.source->cmapCounters("a"))));

  Tap<PolicyHw> hw(policyHw());
  hw.sender().doNotification(-262, &absent);
  EXPECT_EQ(hw.sent(), (Records{{hw.id, -262, Body().string("x")}}));

  // A queue's rate is an argument of its constructor, and has no writer of its own to run.
  Ptr<Qos::HwShapeRate> const rates = new Qos::HwShapeRate(Ovrix::IntfId("Ethernet1"));
  Ptr<Qos::TxQueueHwShapeRate> const queue =
      rates->txQueueShapeRateIs(multicastQueue(3), {5000, Qos::shapeRatePps});
  Tap onRates(rates);
  dynamic_cast<Qos::TxQueueHwShapeRate::KivNboAttrLogSa&>(adapterAt(onRates.near, queue))
      .doNotification(259, nullptr);
  EXPECT_EQ(onRates.sent(), Records{});
}

// ---- What the mirror's host made

TEST(StatusWireInput, TheEndOfATransactionDeletesAChildThatTheMirrorsHostMade) {
  Ptr<PolicyStatus> const source = policyStatus();
  Ptr<Qos::Counter> const kept = source->cmapCountersIs("a");
  Tap tap(source);
  tap.copy->cmapCountersIs("z");
  tap.copy->cmapEnabledIs("z", true);
  tap.settle();
  ASSERT_TRUE(tap.copy->cmapCounters("z"));
  tap.forge({markerRecord(tap.id, 259, Marker::open),
             creationRecord(tap.id, 259, Body().string("a"), tap.idOf(kept)),
             markerRecord(tap.id, 259, Marker::close), markerRecord(tap.id, 260, Marker::open),
             markerRecord(tap.id, 260, Marker::close)});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->cmapCounters("z"));
  EXPECT_FALSE(tap.copy->cmapEnabled().contains("z"));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// ---- Collections in the order of their keys

// The programming of policy maps is ordered by direction, then by name: what waits goes in that
// order too.
TEST(StatusWireFlowOut, WaitingPoliciesGoInTheOrderOfTheirKeys) {
  using Key = Qos::PolicyMapHwStatusKey;
  Key const keys[] = {{Qos::output, "b"}, {Qos::input, "z"}, {Qos::output, "a"}, {Qos::input, "a"}};
  Tap<PoliciesHw> tap(policiesHw());
  waiting<PoliciesHw>(tap, [&](PoliciesHw& maps) {
    for (Key const& each : keys) maps.pmapIs(each);
  });
  auto const created = [&](Key const& key) {
    Body const bytes = Body().u32(key.direction()).string(key.pmapName().view().data());
    return creationRecord(tap.id, 259, bytes, tap.idOf(tap.source->pmap(key)));
  };
  Records const sent = ofEntity(tap.sent(), tap.id);
  EXPECT_EQ(sent,
            (Records{created(keys[3]), created(keys[1]), created(keys[2]), created(keys[0])}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");

  Tap<Qos::PolicyMapTypeStatus> status(new Qos::PolicyMapTypeStatus("maps", Qos::mapQos));
  waiting<Qos::PolicyMapTypeStatus>(status, [](Qos::PolicyMapTypeStatus& maps) {
    for (char const* name : {"c", "a", "b"}) maps.pmapIs(name);
  });
  std::vector<std::string> names;
  for (Record const& each : ofEntity(status.sent(), status.id)) {
    names.push_back(each.body.bytes.substr(4, 1));
  }
  EXPECT_THAT(names, ElementsAre("a", "b", "c"));
}

// A walk that stopped before an entry that has gone since goes on at the next greater key, and the
// gone one's deletion follows the walk.
TEST(StatusWireFlowOut, AWalkResumesAtTheNextKeyWhenItsBookmarkHasGone) {
  using Key = Qos::PolicyMapHwStatusKey;
  Ptr<PoliciesHw> const maps = policiesHw();
  for (Key const& each : {Key(Qos::output, "c"), Key(Qos::input, "b"), Key(Qos::input, "a")}) {
    maps->pmapIs(each);
  }
  Tap<PoliciesHw> tap(maps, Wire::smallest);
  auto const created = [&](Key const& key) {
    Body const bytes = Body().u32(key.direction()).string(key.pmapName().view().data());
    return creationRecord(tap.id, 259, bytes, tap.idOf(tap.source->pmap(key)));
  };
  Record const first = created({Qos::input, "a"});
  Record const last = created({Qos::output, "c"});
  auto& sender = tap.sender();
  sender.needFlowOut();
  sender.flowOut()->kivPmapHasSyncedIs(false);

  EXPECT_EQ(sender.handleAttrFlowOut(259), 259);
  EXPECT_EQ(moveWritten(tap, tap.id), (Records{markerRecord(tap.id, 259, Marker::open), first}));
  tap.source->pmapDel({Qos::input, "b"});
  EXPECT_EQ(moveWritten(tap, tap.id), Records{});
  EXPECT_EQ(sender.handleAttrFlowOut(259), 259);
  EXPECT_EQ(moveWritten(tap, tap.id), (Records{last, markerRecord(tap.id, 259, Marker::close)}));
  EXPECT_EQ(sender.handleAttrFlowOut(259), 0);
  EXPECT_EQ(moveWritten(tap, tap.id), (Records{{tap.id, -259, Body().u32(0).string("b")}}));
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// ---- Entities from creation records

TEST(StatusWireInput, AnEntityIsBuiltFromItsConstructorsArgumentsAlone) {
  struct Case {
    Kiv::KivType const* type;
    Body arguments;
    /// Empty if the entity is built.
    char const* error;
  };
  Case const cases[] = {
      {PolicyStatus::_fwkType(), Body().string("pm"), ""},
      {ClassHw::_fwkType(), Body().string("cm"), ""},
      {PolicyHw::_fwkType(), Body().u32(1).string("pm"), ""},
      // A number that names no enumerator is kept, as the peer may be newer, but no entity stores a
      // structure that holds one, such as the key of a policy map's hardware status.
      {PolicyHw::_fwkType(), Body().u32(2).string("pm"), "Direction"},
      {PoliciesHw::_fwkType(), Body().string("maps").u32(2), ""},
      {PoliciesHw::_fwkType(), Body().string("maps").u32(3), ""},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(&each - cases);
    std::string const bytes = each.arguments.bytes + "rest";
    Ptr<Kiv::NboAttrLog::In> const in = new Kiv::NboAttrLog::In(bytes);
    if (*each.error) {
      EXPECT_THROW(
          try { each.type->newEntity(in, {}, 0, nullptr); } catch (Kiv::RangeException const& e) {
            EXPECT_THAT(e.what(), HasSubstr(each.error));
            throw;
          },
          Kiv::RangeException);
      continue;
    }
    Ptr<Kiv::Entity> const built = each.type->newEntity(in, {}, 0, nullptr);
    ASSERT_TRUE(built);
    EXPECT_EQ(in->unread(), 4U);
    EXPECT_EQ(built->changeCount(), 0U);
  }
}

// ---- Rates of queues

// An existing queue takes a new rate through its own setter: the queue's record carries it, and
// its interface writes nothing. The mirror does the same with a creation record for that queue.
TEST(StatusWireInput, AQueuesRateChangesInTheQueueThatHoldsIt) {
  Ptr<Qos::HwShapeRate> const rates = new Qos::HwShapeRate(Ovrix::IntfId("Ethernet1"));
  Ptr<Qos::TxQueueHwShapeRate> const queue =
      rates->txQueueShapeRateIs(multicastQueue(3), {5000, Qos::shapeRatePps});
  Tap tap(rates);
  U64 const id = tap.idOf(queue);
  Ptr<Qos::TxQueueHwShapeRate> const copy = tap.copy->txQueueShapeRate(multicastQueue(3));
  ASSERT_TRUE(copy);

  EXPECT_EQ(tap.source->txQueueShapeRateIs(multicastQueue(3), {7000, Qos::shapeRatePps}), queue);
  EXPECT_EQ(tap.sent(), (Records{{id, 259, Body().u32(7000).u32(1)}}));
  EXPECT_EQ(copy->shapeRate().rate().value(), 7000U);

  Reaction const parent(tap.copy);
  Reaction const child(copy);
  tap.forge({creationRecord(tap.id, 260, queueKeyBytes(3).u32(9000).u32(1), id)});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.copy->txQueueShapeRate(multicastQueue(3)), copy);
  EXPECT_EQ(copy->shapeRate().rate().value(), 9000U);
  EXPECT_THAT(parent.heard, IsEmpty());
  EXPECT_THAT(child.heard, ElementsAre(259));
  EXPECT_EQ(carryAll(tap.far, tap.near), Records{});
}

// A pass over the programmed classes or policers reads the collection once; one over the programmed
// policies, an ordered collection, reads it at its start and at its end. The close deletes the one
// child, which its writer looks up as it hears the deletion, and then passes once more, since the
// first pass changed the collection.
TEST(StatusWireInput, EachPassOfATransactionCountsTheReadsOfItsCollection) {
  Ptr<ClassHw> const classes = Qos::classMapHwStatusFactory("cm");
  classes->policerHwStatusIs("Ethernet1");
  Ptr<PolicyHw> const hw = policyHw();
  hw->cmapIs("a");
  Ptr<PoliciesHw> const maps = policiesHw();
  maps->pmapIs({Qos::input, "a"});
  PassReads const cases[] = {
      {"programmed policers", classes, 270, 1, 3},
      {"programmed classes", hw, 262, 1, 3},
      {"programmed policies", maps, 259, 2, 5},
  };
  for (PassReads const& each : cases) expectPassReads(each);
}

}  // namespace
}  // namespace Testing
