// How the receiving end takes records, also those that no writer of this library produces.

#include <Kiv/log/FlowIn.h>
#include <gmock/gmock.h>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Reflection.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

/// The ids of the interface's queues, ascending.
std::vector<int> queuesOf(Ptr<Qos::IntfConfig> const& intf) {
  std::vector<int> ids;
  for (int id = 0; id < 16; ++id) {
    if (intf->txQueueConfig(multicastQueue(id))) ids.push_back(id);
  }
  return ids;
}

/// Confirms a queue that the source has.
Record queueRecord(Tap<Qos::IntfConfig> const& tap, int id) {
  return creationRecord(tap.id, 263, queueArgumentBytes(id),
                        tap.idOf(tap.source->txQueueConfig(multicastQueue(id))));
}

// ---- What is tolerated

TEST(StreamInput, UnknownAttributesGoneEntitiesAndUnreadBytesAreSkipped) {
  Tap tap(interfaceWithQueues(0));
  tap.forge({{tap.id, 999, Body().u64(1)},
             {tap.id, 258, Body().u64(0)},
             {tap.id, -260, Body().u8(1)},
             {unusedId, 260, Body().u8(1)},
             {tap.id, 261, Body().u8(7).raw("from a newer peer")},
             fixedRecord(tap.id, 265, Body().u8(9))});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 3U);
  tap.source->defaultDscpIs(7);
  tap.source->fabricPfcDlbIs(9);
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(StreamInput, ARecordReachesOnlyEntitiesOfItsOwnLink) {
  Tap one(interfaceWithQueues(0));
  Tap other(interfaceWithQueues(1));
  U64 const queue = other.idOf(other.source->txQueueConfig(multicastQueue(0)));
  one.forge({fixedRecord(queue, 266, Body().u8(1)), fixedRecord(other.id, 265, Body().u8(9))});
  EXPECT_EQ(difference(other.source, other.copy), "");
}

TEST(StreamInput, AnUnknownEnumeratorIsCountedAndStored) {
  Tap tap(interfaceWithQueues(0));
  tap.forge({{tap.id, 259, Body().u32(77)}});
  EXPECT_EQ(tap.copy->trustMode(), Qos::TrustMode(77));
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 1U);
}

TEST(StreamInput, AnUnknownEnumeratorAmongAChildsArgumentsIsCountedAndKept) {
  Tap tap(interfaceWithQueues(1));
  U64 const queue = tap.idOf(tap.source->txQueueConfig(multicastQueue(0)));
  Body const arguments = queueKeyBytes(5).u32(77).u8(40).u32(5000).u32(1).u32(70).u32(2);
  tap.forge({creationRecord(tap.id, 263, arguments, unusedId),
             creationRecord(queue, 262, Body().u32(1).u32(2).u32(77).u8(3),
                            Kiv::EntityId::own(1001).value())});
  ASSERT_EQ(tap.far.error(), "");
  Ptr<Qos::TxQueueConfig> const created = tap.copy->txQueueConfig(multicastQueue(5));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->priority(), Qos::TxQueuePriority(77));
  Ptr<Qos::TxQueueConfig> const mirrored = tap.copy->txQueueConfig(multicastQueue(0));
  ASSERT_TRUE(mirrored->ecnConfig());
  EXPECT_EQ(mirrored->ecnConfig()->unit(), Qos::QueueThresholdUnit(77));
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 2U);
}

// A root's constants are open as a child's are: a number that names no enumerator is counted, and
// the root is mirrored, by a mirror that the host gave with the same constants or by one made anew.
TEST(StreamInput, ARootBuiltWithAConstantThatNamesNoEnumeratorIsMirrored) {
  auto const make = [] {
    return Ptr<Qos::PolicyMapTypeStatus>(
        new Qos::PolicyMapTypeStatus("status", static_cast<Qos::MapType>(77)));
  };
  Ptr<Qos::PolicyMapTypeStatus> const source = make();
  source->pmapIs("a");
  for (Ptr<Qos::PolicyMapTypeStatus> const& given : {make(), Ptr<Qos::PolicyMapTypeStatus>()}) {
    SCOPED_TRACE(given ? "given" : "made anew");
    Wire wire(source, given);
    wire.settle();
    EXPECT_EQ(wire.far.error(), "");
    // The root's constant, and the policy map's type, which it takes from its parent.
    EXPECT_EQ(wire.far.demuxer().unknownEnums(), 2U);
    Ptr<Qos::PolicyMapTypeStatus> const mirror = wire.mirror<Qos::PolicyMapTypeStatus>();
    ASSERT_TRUE(mirror);
    EXPECT_EQ(mirror->type(), static_cast<Qos::MapType>(77));
    EXPECT_EQ(difference(source, mirror), "");
  }
}

TEST(StreamInput, AChildUnderAnUnknownEnumeratorCanBeDeletedAgain) {
  Tap tap(Qos::cliAclConfigFactory("acl"));
  tap.forge({creationRecord(tap.id, 258, Body().u32(77), unusedId)});
  EXPECT_TRUE(tap.copy->pmapType(Qos::MapType(77)));
  tap.forge({{tap.id, -258, Body().u32(77)}});
  EXPECT_FALSE(tap.copy->pmapType(Qos::MapType(77)));
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 2U);
}

// A map that a field of its value keys refuses a number that is no enumerator in both of its
// records: no entity stores a structure that holds one, so that no end can send it.
TEST(StreamInput, AMapKeyedByAFieldRefusesAnUnknownKeyInBothRecords) {
  for (int const attribute : {264, -264}) {
    Tap tap(Qos::policerHwStatusFactory("policer", "Ethernet1"));
    EXPECT_THROW(
        tap.source->greenActionStatusIs(Qos::ActionStatus(static_cast<Qos::ActionType>(77))),
        Kiv::RangeException);
    tap.forge({{tap.id, attribute, attribute > 0 ? Body().u32(77).u8(1) : Body().u32(77)}});
    EXPECT_THAT(tap.far.error().c_str(), HasSubstr("ActionType")) << attribute;
  }
}

TEST(StreamInput, AChildWithOtherConstantsIsDeletedAndCreatedAgain) {
  Tap tap(Qos::hwStatusFactory("hardware"));
  U64 const id = tap.idOf(tap.source->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2));
  tap.settle();
  Body const arguments = Body().u8(7).raw(queueKeyBytes(3).bytes).u8(5);

  ask(tap.sender(), 291, arguments.u64(id));
  EXPECT_EQ(tap.source->cliTxQueueToHwTxQueue(multicastQueue(3))->schGroupId(), 2);

  Reaction const observer(tap.copy);
  tap.forge({creationRecord(tap.id, 291, arguments, id)});
  EXPECT_THAT(observer.heard, ElementsAre(291, 291));
  EXPECT_EQ(tap.copy->cliTxQueueToHwTxQueue(multicastQueue(3))->schGroupId(), 5);
  EXPECT_EQ(tap.far.demuxer().refusedWrites(), 0U);
}

// ---- What is refused

TEST(StreamInput, AMalformedRecordAppliesNothingAndEndsTheLinkWithWhatAndWhere) {
  struct Case {
    int attribute;
    Body body;
    char const* what;
  };
  Body const intf = Body().u64(0);
  Body const ecn = Body().u32(1).u32(2).u32(0);
  Case const cases[] = {
      {259, Body().u16(1), "read past the end"},
      {263, Body().u8(9).u8(1), "Cos::value < Cos::min or > Cos::invalid not allowed"},
      {263, Body().u8(1).u8(17), "TrafficClass::value < TrafficClass::min or >"},
      {273, Body().u32(77).u32(1), "EcnDelayThresholdUnit"},
      {272, ecn.u8(0).u64(unusedId), "Percent::value < Percent::min or >"},
      {272, ecn.u8(50), "read past the end"},
      {260, intf.u64(0), "bad entity id"},
      {262, Body().u32(1).u32(0).u32(0xFFFFFFFF), "read past the end"},
      {258, Body().u8(0x80).raw("text"), "bad string piece"},
      {135, Body().u32(3), "SyncMode"},
      {137, Body().u32(260).u32(3).u32(0), "bad transaction type"},
      // The lengths of an alternative-id record: the list's end, then the entity id's place.
      {144, Body().u16(2).u16(0).u32(260).u32(0), "points backwards"},
      {144, Body().u16(200).u16(0).u32(260).u32(0), "read past the end"},
      {144, Body().u16(8).u16(4).u32(260).u32(0).raw(intf.bytes).u64(unusedId), "points backwards"},
      {144, Body().u16(8).u16(99).u32(260).u32(0).raw(intf.bytes).u64(unusedId), "past the end"},
  };
  for (Case const& each : cases) {
    Tap tap(Qos::Input::configFactory("input"));
    Record const record{tap.id, each.attribute, each.body};
    SCOPED_TRACE(record);
    U64 const number = tap.far.demuxer().received() + 1;
    Reaction const observer(tap.copy);

    tap.far.receive(record.framed() + fixedRecord(tap.id, 259, Body().u32(5)).framed());

    EXPECT_THAT(observer.heard, IsEmpty());
    EXPECT_THAT(tap.far.error().c_str(),
                testing::AllOf(HasSubstr("record " + std::to_string(number) + " from source"),
                               HasSubstr("attribute " + std::to_string(each.attribute)),
                               HasSubstr("Qos::Input::Config"), HasSubstr(each.what)));
  }
}

TEST(StreamInput, AReferenceToAnEntityOfAnotherTypeEndsTheLink) {
  Tap tap(Qos::hwStatusFactory("hardware"));
  tap.forge({{tap.id, 292, Body().u8(1).u64(tap.id)}});
  EXPECT_THAT(tap.far.error().c_str(), HasSubstr("Entity is the wrong type"));
  EXPECT_FALSE(tap.copy->hwTxQueue(1));
}

TEST(StreamInput, AnActiveAdapterRefusesASecondRecord) {
  Tap tap(interfaceWithQueues(0));
  Kiv::StreamAdapter& adapter = adapterAt(tap.far, tap.copy);
  Kiv::StreamAdapter::IsActiveAnchor const applying(adapter, 259);
  EXPECT_EQ(thrown<Kiv::InternalException>(
                [&] { adapter.handleAttrDeserialization(260, 0, 1, nullptr); }),
            "entity reactor is already active");
  EXPECT_TRUE(adapter.has(Kiv::StreamAdapter::active));
}

// ---- Explicit input

TEST(StreamInput, ARecordInAnExplicitInputIsAnsweredAndNotApplied) {
  Tap tap(interfaceWithQueues(1));
  Ptr<Qos::TxQueueConfig> const queue = tap.source->txQueueConfig(multicastQueue(0));
  ask(tap.sender(), 260, Body().u8(5));
  ask(tap.sender(), 263, queueArgumentBytes(4).u64(unusedId));
  ask(tap.sender(), -263, queueKeyBytes(0));
  ask(tap.sender(), 264, Body().string("pfc").u8(1).u64(unusedId));
  // A constructor argument gets no answer.
  ask(adapterAt(tap.near, queue), 260, Body().u8(99));
  EXPECT_THROW(ask(tap.sender(), 260, Body().u8(9)), Kiv::RangeException);

  EXPECT_EQ(tap.sent(), (Records{{tap.id, 260, Body().u8(8)},
                                 {tap.id, -263, queueKeyBytes(4)},
                                 queueRecord(tap, 0),
                                 fixedRecord(tap.id, -264)}));
  EXPECT_EQ(difference(tap.source, interfaceWithQueues(1)), "");
}

TEST(StreamInput, AQueueAnswersAnExplicitInputUnlessItIsAConstructorArgument) {
  Tap tap(interfaceWithQueues(1));
  Ptr<Qos::TxQueueConfig> const queue = tap.source->txQueueConfig(multicastQueue(0));
  Ptr<Qos::EcnWredConfig> const wred = queue->wredConfigIs(1, 2, Qos::bytes, 3);
  wred->weightIs(6);
  tap.settle();
  U64 const id = tap.idOf(queue);
  Kiv::StreamAdapter& adapter = adapterAt(tap.near, queue);
  ask(adapter, 259, Body().u32(0));
  ask(adapter, 261, Body().u32(7000).u32(0));
  ask(adapter, 265, Body().u32(300).u32(1));
  ask(adapter, 266, Body().u8(1));
  ask(adapter, 267, Body().u32(0).u32(5));
  ask(adapter, -262, Body());
  ask(adapterAt(tap.near, wred), 262, Body().u32(9));

  EXPECT_EQ(tap.sent(), (Records{fixedRecord(id, 266, Body().u8(0)),
                                 {id, 267, Body().u32(1).u32(100000001)},
                                 fixedRecord(id, -262),
                                 {tap.idOf(wred), 262, Body().u32(6)}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(StreamInput, AThresholdSetTakesNoAlternativeIdRecord) {
  Tap tap(interfaceWithQueues(1));
  Ptr<Qos::EcnWredConfig> const wred =
      tap.source->txQueueConfig(multicastQueue(0))->wredConfigIs(1, 2, Qos::bytes, 3);
  tap.settle();
  // Read as an alternative-id record, its first length would point past the body.
  tap.forge({{tap.idOf(wred), 144, Body().u16(200).u16(0).u32(262).u32(9)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 1U);
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(StreamInput, AStringASlotAndAnEntryInAnExplicitInputAreAnsweredToo) {
  Tap tap(Qos::Input::configFactory("input"));
  ask(tap.sender(), 258, Body().u8(3).raw("cli"));
  ask(tap.sender(), 263, Body().u8(2).u8(3));
  ask(tap.sender(), 280, Body().u8(6).u8(1));
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 258},
                                 {tap.id, 263, Body().u8(2).u8(16)},
                                 fixedRecord(tap.id, -280, Body().u8(6))}));
}

// ---- The alternative-id record

TEST(StreamInput, AnAlternativeIdRecordTakesTheFirstIdOfAChildAttribute) {
  Tap tap(interfaceWithQueues(0));
  // 260 is a scalar here. The U32 after the list is dropped.
  Body const ids = Body().u32(999).u32(260).u32(263).u32(264).u32(0xDEAD);
  Body const plain = Body().u16(20).u16(0).raw(ids.bytes).raw(queueArgumentBytes(1).bytes);
  Body const padded = Body().u16(20).u16(53).raw(ids.bytes).raw(queueArgumentBytes(2).bytes);
  U64 const secondId = Kiv::EntityId::own(1001).value();
  tap.forge({{tap.id, 144, plain.u64(unusedId)},
             {tap.id, 144, padded.raw("new").u64(secondId)},
             fixedRecord(secondId, 266, Body().u8(1))});
  ASSERT_THAT(queuesOf(tap.copy), ElementsAre(1, 2)) << tap.far.error();
  EXPECT_TRUE(tap.copy->txQueueConfig(multicastQueue(2))->delayEcnEnabled());

  // Where no id matches, the record is skipped whole, whether or not 4 bytes follow the ids.
  tap.forge({{tap.id, -144, Body().u16(8).u16(0).u32(-263).raw(queueKeyBytes(1).bytes)},
             {tap.id, 144, Body().u16(8).u16(0).u32(260).u32(0).u8(3)},
             {tap.id, 144, Body().u16(8).u16(0).u32(260)}});
  EXPECT_THAT(queuesOf(tap.copy), ElementsAre(2));
  EXPECT_EQ(tap.copy->defaultCos(), Qos::Cos());
  EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 2U);
  EXPECT_EQ(tap.far.error(), "");
}

// Bytes after a creation record's child id are left over, and skipped, wherever the id stands.
TEST(StreamInput, AnAlternativeIdRecordSkipsWhatFollowsTheChildsIdEitherWay) {
  for (bool const atOffset : {false, true}) {
    Tap tap(interfaceWithQueues(1));
    Ptr<Qos::TxQueueConfig> const queue = tap.source->txQueueConfig(multicastQueue(0));
    queue->delayEcnEnabledIs(true);
    tap.settle();
    Body const arguments = queueArgumentBytes(0);
    Record const creation = creationRecord(tap.id, 263, arguments, tap.idOf(queue));
    // The two offsets, one id and the 4 bytes to skip stand before the arguments.
    std::size_t const entityIdAt = 12 + arguments.bytes.size();
    Body const body = Body().u16(8).u16(atOffset ? entityIdAt : 0).u32(263).u32(0);
    tap.forge({{tap.id, 144, body.raw(creation.body.bytes).u64(~U64{0})}});
    EXPECT_EQ(tap.far.error(), "") << atOffset;
    EXPECT_TRUE(tap.copy->txQueueConfig(multicastQueue(0))->delayEcnEnabled()) << atOffset;
  }
}

// ---- Creation records

TEST(StreamInput, AnEntityIsBuiltFromACreationRecordOnlyIfEveryArgumentIsValid) {
  struct Case {
    Kiv::KivType const* type;
    Body arguments;
    /// Empty if the entity is built.
    char const* error;
  };
  Body const queue = Body().string("q").raw(queueKeyBytes(2).bytes);
  Body const rates = Body().u32(5000).u32(1).u32(70).u32(2);
  Kiv::KivType const* const queueType = &*Qos::TxQueueConfig::_fwkType();
  Kiv::KivType const* const wredType = &*Qos::EcnWredConfig::_fwkType();
  char const* const percent = "Percent::value < Percent::min or > Percent::invalid not allowed";
  Case const cases[] = {
      {queueType, queue.u32(1).u8(101).raw(rates.bytes), ""},
      // As in a record of a parent, a number that names no enumerator is kept.
      {queueType, queue.u32(5).u8(40).raw(rates.bytes), ""},
      {queueType, queue.u32(1).u8(0).raw(rates.bytes), percent},
      {queueType, queue.u32(1).u8(102).raw(rates.bytes), percent},
      {wredType, Body().u32(7).u32(8).u32(3).u8(101), ""},
      {wredType, Body().u32(7).u32(8).u32(4).u8(50), ""},
      {wredType, Body().u32(7).u32(8).u32(3).u8(0), percent},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(&each - cases);
    // What follows the arguments, as the entity id follows them in an orphan record, stays unread.
    std::string const bytes = each.arguments.bytes + "rest";
    Ptr<Kiv::NboAttrLog::In> const in = new Kiv::NboAttrLog::In(bytes);
    if (*each.error) {
      EXPECT_THAT(thrown<Kiv::RangeException>([&] { each.type->newEntity(in, {}, 0, nullptr); }),
                  HasSubstr(each.error));
      continue;
    }
    Ptr<Kiv::Entity> const built = each.type->newEntity(in, {}, 0, nullptr);
    ASSERT_TRUE(built);
    EXPECT_FALSE(built->parent());
    EXPECT_EQ(in->unread(), 4U);
  }
  std::string const bytes = queue.u32(0).u8(101).raw(rates.bytes).bytes;
  Ptr<Qos::TxQueueConfig> const built = dynamicPtrCast<Qos::TxQueueConfig>(
      queueType->newEntity(new Kiv::NboAttrLog::In(bytes), {}, 0, nullptr));
  ASSERT_TRUE(built);
  EXPECT_EQ(built->name(), Kiv::Name("q"));
  EXPECT_EQ(built->txQueue(), multicastQueue(2));
  EXPECT_EQ(built->priority(), Qos::priorityRoundRobin);
  EXPECT_EQ(built->bandwidth(), Qos::Percent(101));
  EXPECT_EQ(built->guaranteedBw(), Qos::GuaranteedBw(70, Qos::guaranteedBwPercent));
}

// Records written by hand, each in the form that a peer of another make writes: a creation that
// ends with the child's id, then the child's attributes in records of their own.
TEST(StreamInput, ACreationAndTheChildsOwnRecordsBuildOrKeepTheChild) {
  Tap queues(interfaceWithQueues(1));
  Ptr<Qos::TxQueueConfig> const queue = queues.source->txQueueConfig(multicastQueue(0));
  queue->ecnConfigIs(1, 2, Qos::kbytes, 3);
  queue->wredConfigIs(4, 5, Qos::kbytes, 6);
  queue->delayEcnEnabledIs(true);
  queues.settle();
  Ptr<Qos::TxQueueConfig const> const kept = queues.copy->txQueueConfig(multicastQueue(0));
  U64 const keptId = queues.idOf(queue);
  // A peer's own ids have bit 1 clear; this end would set it in a reply.
  U64 const fresh = Kiv::EntityId::own(1000).value();
  U64 const profile = Kiv::EntityId::own(1001).value();
  queues.forge({
      // The kept queue loses its ECN profile and its flag; its WRED profile has no record.
      creationRecord(queues.id, 263, queueArgumentBytes(0), keptId),
      fixedRecord(keptId, -262),
      fixedRecord(keptId, 266, Body().u8(0)),
      // A new queue and its ECN profile, with a weight.
      creationRecord(queues.id, 263, queueArgumentBytes(5), fresh),
      creationRecord(fresh, 262, Body().u32(7).u32(8).u32(2).u8(9), profile),
      {profile, 262, Body().u32(12)},
      fixedRecord(fresh, -263),
      fixedRecord(fresh, -264),
      fixedRecord(fresh, 266, Body().u8(1)),
      {fresh, 267, Body().u32(0).u32(500)},
  });
  EXPECT_EQ(queues.far.error(), "");
  ASSERT_EQ(queues.copy->txQueueConfig(multicastQueue(0)), kept);
  EXPECT_FALSE(kept->ecnConfig());
  EXPECT_TRUE(kept->wredConfig());
  EXPECT_FALSE(kept->delayEcnEnabled());
  EXPECT_EQ(kept->priority(), Qos::priorityStrict);
  EXPECT_EQ(kept->bandwidth(), Qos::Percent(40));

  Ptr<Qos::TxQueueConfig const> const made = queues.copy->txQueueConfig(multicastQueue(5));
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->ecnConfig());
  EXPECT_EQ(made->ecnConfig()->maxThd(), Qos::QueueThreshold(8));
  EXPECT_EQ(made->ecnConfig()->weight(), Qos::Weight(12));
  EXPECT_FALSE(made->wredConfig());
  EXPECT_TRUE(made->delayEcnEnabled());
  EXPECT_EQ(made->ecnDelayThreshold(),
            Qos::EcnDelayThreshold(Qos::ecnDelayThresholdNs, Qos::EcnDelayThresholdValue(500)));
}

// ---- Transactions

TEST(StreamTransactions, ACloseDeletesTheKeyedChildrenThatWereNotSentAgain) {
  Tap tap(interfaceWithQueues(3));
  tap.source->pfcPortConfigIs("pfc", true);
  tap.settle();
  tap.copy->newTxQueueConfig(multicastQueue(9), Qos::priorityStrict, 40, {}, {});

  tap.forge({markerRecord(tap.id, 263, Marker::open), queueRecord(tap, 1),
             markerRecord(tap.id, 263, Marker::abort)});
  EXPECT_THAT(queuesOf(tap.copy), ElementsAre(0, 1, 2, 9));
  EXPECT_FALSE(adapterAt(tap.far, tap.copy).flowIn());

  // The abort has left the marks. Queue 9 has no adapter.
  tap.forge({markerRecord(tap.id, 263, Marker::close), markerRecord(tap.id, 264, Marker::open),
             markerRecord(tap.id, 264, Marker::close)});
  EXPECT_THAT(queuesOf(tap.copy), ElementsAre(1));
  EXPECT_TRUE(tap.copy->pfcPortConfig());
  EXPECT_FALSE(adapterAt(tap.far, tap.copy).flowIn());
  EXPECT_EQ(tap.far.demuxer().refusedWrites(), 0U);
}

// A peer of another make may pass over a single child, by markers or by the sync mode, with no
// record of it. The child stays, and so do the writable mirror's changes of it, made during the
// pass or after it: none may wait for good behind a doubt that no record can lift.
TEST(StreamTransactions, AnEmptyPassOverASingleChildLeavesItTheMirrorsToChange) {
  constexpr int vlanValue = 260;
  struct Case {
    char const* what;
    Record (*pass)(U64 root, bool opens);
  };
  Case const cases[] = {
      {"markers",
       [](U64 root, bool opens) {
         return markerRecord(root, vlanValue, opens ? Marker::open : Marker::close);
       }},
      {"sync mode",
       [](U64 root, bool opens) {
         return Record{root, 135, Body().u32(opens ? 2 : 0)};
       }},
  };
  for (Case const& each : cases) {
    for (bool const during : {true, false}) {
      SCOPED_TRACE(std::string(each.what) + (during ? ", changed during the pass" : ", after it"));
      Ptr<Qos::ClassMapMatch> const root(new Qos::ClassMapMatch("match", Qos::matchVlan));
      root->vlanValueIs("v", 1, 2);
      Tap tap(root, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
      tap.forge({each.pass(tap.id, true)});
      ASSERT_TRUE(tap.copy->vlanValue());
      if (during) {
        tap.copy->vlanValue()->maskValidIs(false);
        // It waits, and asks for nothing more.
        EXPECT_THAT(carryOnce(tap.far, tap.near), IsEmpty());
        EXPECT_FALSE(tap.far.hasOutput());
      }
      tap.forge({each.pass(tap.id, false)});
      if (!during) tap.copy->vlanValue()->maskValidIs(false);
      // A host that polls carries only what it is told of.
      EXPECT_TRUE(tap.far.hasOutput());
      EXPECT_EQ(tap.settled(), "");
      EXPECT_TRUE(tap.far.quiet());
      EXPECT_FALSE(tap.source->vlanValue()->maskValid());
      EXPECT_EQ(difference(tap.source, tap.copy), "");
    }
  }
}

// A change of this end's waits while its entry is in doubt, and a host that polls is told of it
// again once the peer's record confirms the entry.
TEST(StreamTransactions, AChangeThatWaitedInDoubtAsksToGoOnceARecordConfirmsItsEntry) {
  Tap tap(interfaceWithQueues(3), Kiv::NboAttrLog::Out::defaultLimit,
          Kiv::Endpoint::Access::writable);
  tap.forge({markerRecord(tap.id, 263, Marker::open)});
  tap.copy->txQueueConfig(multicastQueue(1))->delayEcnEnabledIs(true);
  EXPECT_THAT(carryOnce(tap.far, tap.near), IsEmpty());
  EXPECT_FALSE(tap.far.hasOutput());

  tap.forge({queueRecord(tap, 0), queueRecord(tap, 1)});
  EXPECT_TRUE(tap.far.hasOutput());
  tap.forge({queueRecord(tap, 2), markerRecord(tap.id, 263, Marker::close)});
  EXPECT_EQ(tap.settled(), "");
  EXPECT_TRUE(tap.source->txQueueConfig(multicastQueue(1))->delayEcnEnabled());
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(StreamTransactions, EachPassCountsTwoAccesses) {
  Tap tap(interfaceWithQueues(0));
  Kiv::U32 const before = tap.copy->accessCount();
  tap.forge({markerRecord(tap.id, 263, Marker::open), markerRecord(tap.id, 263, Marker::close)});
  EXPECT_EQ(tap.copy->accessCount(), before + 4);
}

/// Makes a root with `make`, and gives it its child with `add` when asked to.
template <class Make, class Add>
std::function<Ptr<Kiv::Entity>(bool)> rootOf(Make make, Add add) {
  return [=](bool withChild) -> Ptr<Kiv::Entity> {
    auto const root = make();
    if (withChild) add(*root);
    return root;
  };
}

TEST(StreamTransactions, AMarkerOnASingleChildCountsTheAccessesThatItsTypeGives) {
  struct Case {
    char const* what;
    int attribute;
    /// Accesses of the parent that one marker counts, with the child and without it.
    Kiv::U32 withChild;
    Kiv::U32 withoutChild;
    std::function<Ptr<Kiv::Entity>(bool withChild)> make;
  };
  Case const cases[] = {
      {"interface: one, and one more for a child", 264, 2, 1,
       rootOf([] { return interfaceWithQueues(0); },
              [](Qos::IntfConfig& root) { root.pfcPortConfigIs("pfc", true); })},
      {"status: one", 278, 1, 1,
       rootOf([] { return Qos::statusFactory("status"); },
              [](Qos::Status& root) { root.globalEcnStatusIs(10, 20, Qos::segments, 30); })},
      {"profile's flow control: one", 259, 1, 1,
       rootOf([] { return Qos::qosProfileFactory("gold"); },
              [](Qos::QosProfile& root) { root.pfcPortConfigIs("pfc", true); })},
      {"profile's policy: one", 260, 1, 1,
       rootOf([] { return Qos::qosProfileFactory("gold"); },
              [](Qos::QosProfile& root) {
                root.servicePolicyConfigIs({Qos::mapQos, Qos::input, "voice"});
              })},
      {"configuration: two", 275, 2, 2,
       rootOf([] { return Qos::configFactory("config"); },
              [](Qos::Config& root) { root.globalEcnConfigIs(10, 20, Qos::kbytes, 50); })},
      {"one source's configuration: two", 272, 2, 2,
       rootOf([] { return Qos::Input::configFactory("cli"); },
              [](Qos::Input::Config& root) { root.globalEcnConfigIs(10, 20, Qos::kbytes, 50); })},
      {"class action's policer: one", 259, 1, 1,
       rootOf([] { return Qos::classActionFactory("web"); },
              [](Qos::ClassAction& root) { root.policerIs("p", 1, 2, 3, 4); })},
  };
  for (Case const& each : cases) {
    for (bool const with : {true, false}) {
      SCOPED_TRACE(std::string(each.what) + (with ? ", with the child" : ", without it"));
      Ptr<Kiv::Entity> const source = each.make(with);
      Wire wire(source);
      wire.settle();
      Ptr<Kiv::Entity> const mirror = wire.mirror<Kiv::Entity>();
      ASSERT_EQ(difference(source, mirror), "");
      U64 const id = adapterAt(wire.near, source).entityId().value();
      Kiv::U32 const before = mirror->accessCount();
      for (Marker const type : {Marker::open, Marker::abort, Marker::close}) {
        wire.far.receive(markerRecord(id, each.attribute, type).framed());
      }
      EXPECT_EQ(mirror->accessCount() - before, 3 * (with ? each.withChild : each.withoutChild));
    }
  }
}

TEST(StreamTransactions, ARecordThatChangesNothingStillConfirmsItsEntry) {
  Ptr<Qos::PolicyMapConfig> const policy = Qos::policyMapConfigFactory("policy", Qos::mapQos);
  policy->classActionIs("voice");
  policy->classDefaultIs("default", Qos::mapQos)->matchIs(Qos::matchVlan)->intCollIs(1, 2);
  Tap tap(policy);
  tap.sender().doThis();
  Reaction const ofPolicy(tap.copy);
  Reaction const ofClass(tap.copy->classDefault());
  Reaction const ofMatch(tap.copy->classDefault()->match(Qos::matchVlan));
  tap.settle();
  EXPECT_THAT(ofPolicy.heard, IsEmpty());
  EXPECT_THAT(ofClass.heard, IsEmpty());
  EXPECT_THAT(ofMatch.heard, IsEmpty());
}

TEST(StreamTransactions, TheSweepEndsThoughAnObserverRecreatesWhatItDeletes) {
  Tap tap(interfaceWithQueues(1));
  int recreations = 0;
  Reaction const observer(tap.copy, [&] {
    if (queuesOf(tap.copy).empty() && ++recreations < 100) addQueue(*tap.copy, 0);
  });
  tap.forge({markerRecord(tap.id, 263, Marker::open), markerRecord(tap.id, 263, Marker::close)});
  EXPECT_EQ(recreations, 1);
  EXPECT_THAT(queuesOf(tap.copy), ElementsAre(0));
}

TEST(StreamTransactions, APartialStringBelongsToItsAttribute) {
  Tap tap(Ptr<Qos::ClassMapMatch>(new Qos::ClassMapMatch("match", Qos::matchVlan)));
  Record const first{tap.id, 259, Body().u8(2).raw("first ")};
  Record const last{tap.id, 259, Body().u8(1).raw("last")};

  tap.forge({first, markerRecord(tap.id, 259, Marker::abort), last});
  EXPECT_EQ(tap.copy->strValue(), "");

  tap.forge({markerRecord(tap.id, 265, Marker::open), first,
             markerRecord(tap.id, 265, Marker::close), last});
  EXPECT_EQ(tap.copy->strValue(), "first last");
  EXPECT_FALSE(adapterAt(tap.far, tap.copy).flowIn());
}

// An abort or a close drops the pieces of a string that have arrived, at either end of the link:
// the last piece that follows has no first, and sets nothing.
TEST(StreamTransactions, AnAbortOrACloseDropsAStringsPiecesAtEitherEnd) {
  constexpr int agentName = 258;
  for (bool const atPublisher : {false, true}) {
    for (Marker const marker : {Marker::abort, Marker::close}) {
      SCOPED_TRACE(testing::Message() << (atPublisher ? "at the publisher, " : "at the mirror, ")
                                      << (marker == Marker::abort ? "abort" : "close"));
      auto const source = Qos::Input::configFactory("input");
      source->agentNameIs("before");
      Wire wire(source, nullptr, Kiv::NboAttrLog::Out::defaultLimit,
                Kiv::Endpoint::Access::writable);
      wire.settle();
      auto const mirror = wire.mirror<Qos::Input::Config>();
      Kiv::Endpoint& receiver = atPublisher ? wire.near : wire.far;
      // As the sender spells the id: the publisher's own, which the mirror marks as the peer's.
      U64 const id = adapterAt(wire.near, source).entityId().value() ^ (atPublisher ? 2 : 0);
      for (Record const& each :
           {Record{id, agentName, Body().u8(2).raw("first ")}, markerRecord(id, agentName, marker),
            Record{id, agentName, Body().u8(1).raw("last")}}) {
        receiver.receive(each.framed());
      }
      ASSERT_TRUE(receiver.isOpen()) << receiver.error();
      auto const& changed = atPublisher ? *source : *mirror;
      EXPECT_EQ(std::string(changed.agentName().view()), "before");
    }
  }
}

// A writable mirror's long text goes a piece at a time over a log that holds one, and the source
// takes its child away, before the first piece arrives or after. The mirror, which has yet to hear
// of that, announces the child, which goes as its parent's child between the pieces: the source
// makes it anew under its id, and the rest of the text comes to the new child without its
// beginning. A change of a child that the source has taken away is lost there, as any other, and
// both ends settle on the new child's empty text.
TEST(StreamTransactions, ATextWhoseBeginningWentToAChildTakenAwayEndsAsTheSourceHoldsIt) {
  std::string const text(70'001, 'x');
  for (bool const firstArrivesBefore : {true, false}) {
    SCOPED_TRACE(firstArrivesBefore ? "the first piece arrives before the removal" : "after it");
    Tap tap(Qos::sliceHwStatusFactory("slice"), 1000, Kiv::Endpoint::Access::writable);
    tap.source->hwProgrammingVersionAndStatusIs(Qos::map);
    tap.settle();
    tap.copy->hwProgrammingVersionAndStatus(Qos::map)->errMessageIs(text);
    std::string const first(tap.far.output());
    tap.far.consumeOutput(first.size());
    if (firstArrivesBefore) tap.near.receive(first);
    tap.source->hwProgrammingVersionAndStatusDel(Qos::map);
    if (!firstArrivesBefore) tap.near.receive(first);
    tap.copy->hwProgrammingVersionAndStatusNotify(Qos::map);
    tap.settle();
    ASSERT_TRUE(tap.source->hwProgrammingVersionAndStatus(Qos::map));
    EXPECT_EQ(tap.source->hwProgrammingVersionAndStatus(Qos::map)->errMessage(), "");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// A record with an empty body sets the empty string only when no pieces wait: amid the pieces of a
// longer string it adds nothing, and the string is set once, with its last piece.
TEST(StreamTransactions, AnEmptyRecordSetsTheEmptyStringOnlyWhenNoPiecesWait) {
  struct Case {
    char const* what;
    std::vector<Body> bodies;
    char const* name;
    std::size_t changes;
  };
  std::vector<Case> const cases{
      {"amid the pieces", {Body().u8(2).raw("ab"), Body(), Body().u8(1).raw("cd")}, "abcd", 1},
      {"after the last piece", {Body().u8(3).raw("ab"), Body()}, "", 2},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(Qos::Input::configFactory("input"));
    tap.source->agentNameIs("before");
    tap.settle();
    Reaction const observer(tap.copy);
    for (Body const& body : each.bodies) tap.forge({{tap.id, 258, body}});
    EXPECT_EQ(std::string(tap.copy->agentName().view()), each.name);
    EXPECT_EQ(observer.heard, std::vector<Kiv::AttributeId>(each.changes, 258));
    EXPECT_TRUE(tap.far.isOpen());
  }
}

// A peer that sends pieces without end is held to a bound: the link ends, naming the attribute,
// and nothing of the pieces is applied.
TEST(StreamTransactions, AStringInPiecesLongerThanItsBoundEndsTheLink) {
  Tap tap(Ptr<Qos::ClassMapMatch>(new Qos::ClassMapMatch("match", Qos::matchVlan)));
  std::string const text(Kiv::NboAttrLog::Out::largestBody - 1, 'x');
  std::size_t const pieces = Kiv::NboAttrLog::FlowIn::longestString / text.size() + 1;
  Records records{{tap.id, 259, Body().u8(2).raw(text)}};
  for (std::size_t each = 1; each < pieces; ++each) {
    records.push_back({tap.id, 259, Body().u8(0).raw(text)});
  }
  tap.forge(records);
  EXPECT_THAT(std::string(tap.far.error().view()), HasSubstr("strValue"));
  EXPECT_EQ(tap.copy->strValue(), "");
}

// ---- Sync mode

TEST(StreamSyncMode, ResyncingOpensATransactionOnEveryCollectionAndAnyOtherModeClosesIt) {
  Tap tap(Qos::configFactory("config"));
  tap.source->intfConfigIs("Ethernet1");
  tap.source->hwMonitoredPriIs(1, true);
  tap.source->hwMonitoredPriIs(2, true);
  tap.source->globalEcnConfigIs(1, 2, Qos::bytes, 3);
  tap.settle();
  Reaction const observer(tap.copy);

  tap.forge({{tap.id, 135, Body().u32(2)}, fixedRecord(tap.id, 266, Body().u8(2).u8(1))});
  EXPECT_THAT(observer.heard, IsEmpty());
  tap.forge({{tap.id, 135, Body().u32(0)}});
  EXPECT_THAT(observer.heard, ElementsAre(258, 266));

  tap.source->intfConfigDelAll();
  tap.source->hwMonitoredPriDel(1);
  EXPECT_EQ(difference(tap.source, tap.copy), "");
  EXPECT_EQ(tap.far.demuxer().refusedWrites(), 0U);
}

TEST(StreamInput, AChildsRecordThatIsAnsweredLeavesTheChannelsEntryAsItWas) {
  for (char const* const name : {"Linecard1", "Linecard9"}) {
    SCOPED_TRACE(name);
    Ptr<Qos::HwCounter> const root = Qos::hwCounterFactory("counters");
    root->sliceHwCounterIs("Linecard1");
    Ptr<Kiv::NboAttrLog::Demuxer> const demuxer = new Kiv::NboAttrLog::Demuxer("peer");
    Ptr<Kiv::MsgChannel::Constrainer::KivEntry> const entry =
        new Kiv::MsgChannel::Constrainer::KivEntry;
    Kiv::U32 const flags =
        Kiv::StreamAdapter::root | Kiv::StreamAdapter::weak | Kiv::StreamAdapter::outputEnabled;
    Ptr<Kiv::StreamAdapter> const adapter =
        root->kivNboAttrLogSaIs(flags, 0, demuxer->out(), entry.ptr());
    adapter->kivOnInit();
    ASSERT_EQ(entry->mode(), Kiv::EntryMode::local);

    std::size_t const before = decodeRecords(demuxer->out()->pending()).size();
    ask(*adapter, 258, Body().string(name).u64(unusedId));
    // The answer is this end's own record of that name.
    EXPECT_GT(decodeRecords(demuxer->out()->pending()).size(), before);
    EXPECT_EQ(entry->mode(), Kiv::EntryMode::local);
  }
}

TEST(StreamSyncMode, OutsideARecordTheModeIsOnlyStored) {
  Tap tap(interfaceWithQueues(1));
  Kiv::StreamAdapter& adapter = adapterAt(tap.far, tap.copy);
  adapter.syncModeIs(Kiv::StreamAdapter::syncModeResyncing);
  ask(adapter, 135, Body().u32(1));
  EXPECT_EQ(adapter.syncMode(), Kiv::StreamAdapter::syncModeSynced);
  EXPECT_THAT(queuesOf(tap.copy), ElementsAre(0));
}

TEST(StreamSyncMode, TheSyncedModeShowsInTheMirrorsDirectoryEntry) {
  Ptr<Kiv::Dir> const dir = new Kiv::Dir("dir");
  Ptr<Kiv::Entity> const source = Qos::configFactory("config");
  Wire wire(source, dir->newEntity("Qos::Config", "config"));
  wire.settle();
  U64 const id = adapterAt(wire.near, source).entityId().value();
  wire.far.receive(Record{id, 135, Body().u32(2)}.framed());
  EXPECT_EQ(dir->entry("config")->mode(), Kiv::EntryMode::local);
  wire.far.receive(Record{id, 135, Body().u32(1)}.framed());
  EXPECT_EQ(dir->entry("config")->mode(), Kiv::EntryMode::synced);
}

}  // namespace
}  // namespace Testing
