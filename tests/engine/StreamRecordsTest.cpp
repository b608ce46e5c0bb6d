// The exact records. Two ends of one engine agree even when both are wrong.

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "support/Queues.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;

/// What follows a new queue's creation record: its three profiles absent, its flag clear and its
/// delay threshold not set, in the order of their ids.
Records newQueueState(U64 queue) {
  // The ids are negated for the absent profiles and plain for the attributes that hold a value.
  // The threshold goes as its unit and then its number, as in the ecnDelayThreshold case below.
  // Record lists are compared element by element, so the order here is part of what the tests
  // check.
  return {fixedRecord(queue, -262),
          fixedRecord(queue, -263),
          fixedRecord(queue, -264),
          fixedRecord(queue, 266, Body().u8(0)),
          {queue, 267, Body().u32(1).u32(100000001)}};
}

/// A new ECN profile's one changeable attribute, its weight.
Record newProfileState(U64 profile) { return {profile, 262, Body().u32(0)}; }

// Takes the first list by value, so a list built in place is extended rather than copied again.
// This lets a test write a creation record and the state that follows it as one expected list.
Records operator+(Records first, Records const& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// The last field of an expected record is the size, given only where the value is a plain integer
// or bool: the one-byte 9 has size 1, while the enumerator, the class of service and the rate with
// its unit have none.
TEST(StreamRecords, OnlyABuiltInValueHasItsSizeInTheHeader) {
  // The expected list below holds the four changes alone, so the interface's starting state has
  // already left the Tap by the time sent() is read.
  Tap intf(interfaceWithQueues(0));
  intf.source->trustModeIs(Qos::untrusted);
  intf.source->defaultCosIs(5);
  intf.source->shapeRateIs({5000, Qos::shapeRatePps});
  intf.source->fabricPfcDlbIs(9);
  EXPECT_EQ(intf.sent(), (Records{{intf.id, 259, Body().u32(2)},
                                  {intf.id, 260, Body().u8(5)},
                                  {intf.id, 262, Body().u32(5000).u32(1)},
                                  {intf.id, 265, Body().u8(9), false, 1}}));

  Tap acl(Qos::aclHwStatusFactory("acl"));
  acl.source->hwInitializedIs(true);
  // The expected records follow the order of the setter calls, not of the ids: 282 comes before
  // 275 because the minimum rate is set before the update time.
  acl.source->policyQosNumCMapSupportedIs(0x102);
  acl.source->policeByteModeMinRateKbpsIs(0x1020304);
  // A double travels as its 64-bit pattern and gets no size, although it is built in. For 1.5 the
  // sign is 0, the exponent field 0x3FF and the top fraction bit set, which gives
  // 0x3FF8000000000000.
  acl.source->pmapCounterUpdateTimeIs(1.5);
  EXPECT_EQ(acl.sent(), (Records{{acl.id, 258, Body().u8(1), false, 1},
                                 {acl.id, 261, Body().u16(0x102), false, 2},
                                 {acl.id, 282, Body().u32(0x1020304), false, 4},
                                 {acl.id, 275, Body().u64(0x3FF8000000000000)}}));
}

// Covers the first pass over a link whose root already exists, where the root's attributes are
// walked in id order: 262, 263, 264, 266, 267.
TEST(StreamRecords, ANewLinkSendsTheRootAndThenEveryAttributeInOrder) {
  Ptr<Qos::TxQueueConfig> const queue = interfaceWithQueues(1)->txQueueConfig(multicastQueue(0));
  // Set before the Wire exists, so the flag is part of the initial state: record 266 carries 1 in
  // its place in the walk, and no separate change record is expected.
  queue->delayEcnEnabledIs(true);
  Wire wire(queue);
  // The expected records name the queue by the id that the near end's adapter holds for it, read
  // here before carryAll moves anything.
  U64 const id = adapterAt(wire.near, queue).entityId().value();
  // An orphan record for a queue starts with the queue's name. The creation record of a queue made
  // under an interface holds the argument bytes without it.
  Body const arguments = Body().string(queue->name().c_str()).raw(queueArgumentBytes(0).bytes);

  Records const records = carryAll(wire.near, wire.far);

  // The settable constructor arguments travel in the orphan record alone.
  EXPECT_THAT(records,
              testing::ElementsAre(Record{1, 138, Body().string("root").u8(0)},
                                   orphanRecord({"Qos::TxQueueConfig"}, arguments, id),
                                   fixedRecord(id, -262), fixedRecord(id, -263),
                                   fixedRecord(id, -264), fixedRecord(id, 266, Body().u8(1)),
                                   testing::Field(&Record::attribute, 267)));
}

TEST(StreamRecords, ADerivedEntityNamesBothTypesAndSendsEachChangeOnce) {
  Tap tap(Ptr<Qos::NamedPolicerConfig>(new Qos::NamedPolicerConfig("gold", 1, 2, 3, 4)));
  // The value needs more than 32 bits, so a rate cut to its low half would arrive as 7 and fail
  // the comparison.
  tap.source->cirIs(0x100000007);
  tap.source->sharedIs(true);
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 258, Body().u64(0x100000007), false, 8},
                                 fixedRecord(tap.id, 386, Body().u8(1))}));

  // Each sent() yields what has gone since the one before it, so the two change records are
  // already consumed and the orphan record is the first of the new batch.
  tap.sender().doSerializeOrphan();
  // The arguments are read when the record is written, not remembered from construction: the first
  // rate is 0x100000007 as set above, not the 1 passed to the constructor. The record lists the
  // derived type's name before its base's.
  Body const arguments = Body().string("gold").u64(0x100000007).u32(2).u64(3).u32(4);
  EXPECT_EQ(tap.sent().at(0),
            orphanRecord({"Qos::NamedPolicerConfig", "Qos::PolicerConfig"}, arguments, tap.id));
}

// Follows one queue through creation, change and deletion. Creation and deletion are records of
// the interface, under 263 and -263, while a changed attribute is a record of the queue under the
// queue's own id.
TEST(StreamRecords, AKeyedChildIsCreatedByItsArgumentsAndDeletedByItsKey) {
  Tap tap(interfaceWithQueues(0));
  Ptr<Qos::TxQueueConfig> const queue = addQueue(*tap.source, 3);
  U64 const id = tap.idOf(queue);
  // The record ends with the child's id; each of its other attributes follows in a record of its
  // own, though it holds what a new queue holds.
  EXPECT_EQ(tap.sent(),
            Records{creationRecord(tap.id, 263, queueArgumentBytes(3), id)} + newQueueState(id));

  queue->bandwidthIs(60);
  // The key is already present, so the same queue is kept and no creation record goes. Its
  // bandwidth falls from 60 back to 40, which is the second record expected below.
  addQueue(*tap.source, 3);
  // Deletion needs the key alone, not the full arguments that creation sends, and nothing is sent
  // for the attributes of the queue that goes.
  tap.source->txQueueConfigDel(multicastQueue(3));
  EXPECT_EQ(tap.sent(), (Records{{id, 260, Body().u8(60)},
                                 {id, 260, Body().u8(40)},
                                 {tap.id, -263, queueKeyBytes(3)}}));
}

TEST(StreamRecords, ASingleChildIsCreatedByItsArgumentsAndDeletedByAnEmptyRecord) {
  Tap tap(interfaceWithQueues(1));
  Ptr<Qos::TxQueueConfig> const queue = tap.source->txQueueConfig(multicastQueue(0));
  // The arguments go in the order of the call: 10 and 20 in four bytes each, the unit as its
  // number, 3 for segments, and 30 in one byte. The parent in the record is the queue, not the
  // interface at the root.
  U64 const wred = tap.idOf(queue->wredConfigIs(10, 20, Qos::segments, 30));
  EXPECT_EQ(
      tap.sent(),
      (Records{creationRecord(tap.idOf(queue), 263, Body().u32(10).u32(20).u32(3).u8(30), wred),
               newProfileState(wred)}));

  U64 const pfc = tap.idOf(tap.source->pfcPortConfigIs("pfc", true));
  // Both steps are made before sent() is read, and both records are still expected, in order: the
  // deletion does not cancel the creation. With a single child there is no key to name, so the
  // body is empty and its size is 0.
  tap.source->pfcPortConfigDel();
  EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 264, Body().string("pfc").u8(1), pfc),
                                 {tap.id, -264, Body(), false, 0}}));
}

TEST(StreamRecords, EachAttributeOfAQueueTreeTravelsInItsOwnForm) {
  using Queue = Ptr<Qos::TxQueueConfig>;
  // The change and its expected records share one function because a new child's id is known only
  // once the child has been made.
  struct Case {
    char const* what;
    /// Makes the change and returns the records expected for it.
    std::function<Records(Tap<Qos::IntfConfig>&, Queue const&, U64 queue)> change;
  };
  Case const cases[] = {
      {"defaultDscp",
       [](auto& tap, Queue const&, U64) {
         tap.source->defaultDscpIs(63);
         return Records{{tap.id, 261, Body().u8(63)}};
       }},
      {"priority",
       [](auto&, Queue const& queue, U64 id) {
         queue->priorityIs(Qos::priorityRoundRobin);
         return Records{{id, 259, Body().u32(0)}};
       }},
      {"shapeRate",
       [](auto&, Queue const& queue, U64 id) {
         // A rate goes as its number and then its unit, each in four bytes. Kbps is 0 here, and
         // pps is 1 in the first test of this file.
         queue->shapeRateIs({7000, Qos::shapeRateKbps});
         return Records{{id, 261, Body().u32(7000).u32(0)}};
       }},
      {"guaranteedBw",
       [](auto&, Queue const& queue, U64 id) {
         queue->guaranteedBwIs({300, Qos::guaranteedBwPps});
         return Records{{id, 265, Body().u32(300).u32(1)}};
       }},
      {"ecnDelayThreshold",
       [](auto&, Queue const& queue, U64 id) {
         // This value has its unit first and its number second, the reverse of the two rates
         // above. Reading it in their order would take the nanoseconds unit, 0, for the threshold.
         queue->ecnDelayThresholdIs({Qos::ecnDelayThresholdNs, 0x10203});
         return Records{{id, 267, Body().u32(0).u32(0x10203)}};
       }},
      {"ecnConfig",
       [](auto& tap, Queue const& queue, U64 id) {
         U64 const ecn = tap.idOf(queue->ecnConfigIs(1, 2, Qos::kbytes, 3));
         return Records{creationRecord(id, 262, Body().u32(1).u32(2).u32(1).u8(3), ecn),
                        newProfileState(ecn)};
       }},
      {"nonEctConfig and its weight",
       [](auto& tap, Queue const& queue, U64 id) {
         Ptr<Qos::EcnWredConfig> const nonEct = queue->nonEctConfigIs(4, 5, Qos::mbytes, 101);
         U64 const child = tap.idOf(nonEct);
         Records expected{creationRecord(id, 264, Body().u32(4).u32(5).u32(2).u8(101), child),
                          newProfileState(child)};
         // Checking the creation here also consumes its records, so the list returned below needs
         // to hold only the weight change that follows.
         EXPECT_EQ(tap.sent(), expected);
         // The four bytes of the weight all differ, so a byte lost or out of place changes the
         // record.
         nonEct->weightIs(0x1020304);
         return Records{{child, 262, Body().u32(0x1020304)}};
       }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    // Each case gets a tree and a link of its own, so a change made in one case cannot show up in
    // the records of the next.
    Tap tap(interfaceWithQueues(1));
    Queue const queue = tap.source->txQueueConfig(multicastQueue(0));
    // The change must run before sent() is read. As two arguments of one comparison they could be
    // evaluated in either order, so the expected list is built in a statement of its own.
    Records const expected = each.change(tap, queue, tap.idOf(queue));
    EXPECT_EQ(tap.sent(), expected);
  }
}

TEST(StreamRecords, ANewChildsAttributesFollowItsCreationEachInARecordOfItsOwn) {
  // An interface in a root: its scalars at their defaults, its queues sent whole and empty, its
  // PFC profile absent. A model's default is what a new child holds: the trust mode's is `invalid`.
  Tap config(Qos::configFactory("config"));
  // Even a child made with nothing but its key sends its defaults. The empty queue collection goes
  // as an opening marker directly followed by a closing one, and the absent PFC profile as -264.
  U64 const intf = config.idOf(config.source->intfConfigIs("Ethernet1"));
  EXPECT_EQ(config.sent(), (Records{creationRecord(config.id, 258, ethernetBytes(1), intf),
                                    {intf, 259, Body().u32(3)},
                                    {intf, 260, Body().u8(8)},
                                    {intf, 261, Body().u8(64)},
                                    {intf, 262, Body().u32(150000001).u32(0)},
                                    markerRecord(intf, 263, Marker::open),
                                    markerRecord(intf, 263, Marker::close),
                                    fixedRecord(intf, -264),
                                    fixedRecord(intf, 265, Body().u8(0))}));

  // On a new link, a queue whose flag is set and whose ECN profile is present: the profile's
  // records come where the queue's first child does, and the queue's others after them.
  Ptr<Qos::IntfConfig> const root = interfaceWithQueues(1);
  Ptr<Qos::TxQueueConfig> const queue = root->txQueueConfig(multicastQueue(0));
  queue->delayEcnEnabledIs(true);
  // The flag and the profile are both set before the Wire is made, so they belong to the first
  // walk of the link and not to later changes.
  queue->ecnConfigIs(1, 2, Qos::kbytes, 3);
  Wire wire(root);
  Records const records = carryAll(wire.near, wire.far);
  U64 const id = adapterAt(wire.near, queue).entityId().value();
  U64 const ecn = adapterAt(wire.near, queue->ecnConfig()).entityId().value();
  // The ids of the records ahead of the queue do not matter here. The search passes over what the
  // link sends first and stops at the first record with a creation tag, which the comparison below
  // expects to be the queue's.
  auto const creation = std::find_if(records.begin(), records.end(),
                                     [](Record const& each) { return each.creationTag != 0; });
  ASSERT_LE(creation + 7, records.end());
  // The seven are the queue's creation, the profile's creation and weight, then -263, -264, 266
  // and 267. There is no -262, because the profile's creation stands in that place.
  EXPECT_THAT(std::vector(creation, creation + 7),
              testing::ElementsAre(creationRecord(adapterAt(wire.near, root).entityId().value(),
                                                  263, queueArgumentBytes(0), id),
                                   creationRecord(id, 262, Body().u32(1).u32(2).u32(1).u8(3), ecn),
                                   newProfileState(ecn), fixedRecord(id, -263),
                                   fixedRecord(id, -264), fixedRecord(id, 266, Body().u8(1)),
                                   Record{id, 267, Body().u32(1).u32(100000001)}));
}

/// The bytes of the records, framed as a peer of any make frames them.
std::string bytesOf(Records const& records) {
  // Joins the framed records with nothing between them, so that a comparison with the raw output
  // covers the framing as well as the contents.
  std::string bytes;
  for (Record const& each : records) bytes += each.framed();
  return bytes;
}

// One child of each kind, byte for byte: a creation record whose body is the arguments and then the
// child's id, and then a record of its own for each of the child's other attributes, in the order
// of their ids, though each holds what a new child holds.
TEST(StreamRecords, EachKindOfChildGoesAsItsCreationAndThenARecordForEachAttribute) {
  {
    SCOPED_TRACE("a keyed child: a queue of an interface");
    Tap tap(interfaceWithQueues(0));
    U64 const queue = tap.idOf(addQueue(*tap.source, 3));
    EXPECT_EQ(takeOutput(tap.near),
              bytesOf(Records{creationRecord(tap.id, 263, queueArgumentBytes(3), queue)} +
                      newQueueState(queue)));
  }
  {
    SCOPED_TRACE("a single child: a queue's WRED profile");
    Tap tap(interfaceWithQueues(1));
    Ptr<Qos::TxQueueConfig> const queue = tap.source->txQueueConfig(multicastQueue(0));
    U64 const wred = tap.idOf(queue->wredConfigIs(10, 20, Qos::segments, 30));
    EXPECT_EQ(
        takeOutput(tap.near),
        bytesOf({creationRecord(tap.idOf(queue), 263, Body().u32(10).u32(20).u32(3).u8(30), wred),
                 newProfileState(wred)}));
  }
  {
    SCOPED_TRACE("in a status tree: a slice's feature");
    Tap tap(Qos::sliceHwStatusFactory("slice"));
    // The feature is keyed by an enumerator, so its creation body is that number in four bytes, 3
    // for ecn. An empty message is sent as a record with no body rather than being left out.
    U64 const feature = tap.idOf(tap.source->hwProgrammingVersionAndStatusIs(Qos::ecn));
    // The version, a double at 0; the status at the model's default, success; no message.
    EXPECT_EQ(takeOutput(tap.near), bytesOf({creationRecord(tap.id, 263, Body().u32(3), feature),
                                             {feature, 259, Body().u64(0)},
                                             {feature, 260, Body().u32(1)},
                                             {feature, 261, Body()}}));
  }
  {
    SCOPED_TRACE("in the counter tree: a slice and a chip of it, each by name");
    Tap tap(Qos::hwCounterFactory("counters"));
    U64 const slice = tap.idOf(tap.source->sliceHwCounterIs("Linecard1"));
    // Taking the output here also empties it, so the comparison after the chip is made starts at
    // the chip's creation record.
    EXPECT_EQ(takeOutput(tap.near),
              bytesOf({creationRecord(tap.id, 258, Body().string("Linecard1"), slice),
                       {slice, 258, Body().u64(0)},
                       markerRecord(slice, 259, Marker::open),
                       markerRecord(slice, 259, Marker::close)}));
    Ptr<Qos::SliceHwCounter> const counters = tap.source->sliceHwCounter("Linecard1");
    // The chip's creation is a record of the slice, under the slice's id and its attribute 259,
    // the same attribute whose empty collection went between markers above.
    U64 const chip = tap.idOf(counters->perChipCountIs("Chip0"));
    EXPECT_EQ(takeOutput(tap.near),
              bytesOf({creationRecord(slice, 259, Body().string("Chip0"), chip),
                       fixedRecord(chip, 258, Body().u64(0))}));
  }
}

TEST(StreamRecords, AnOrphanRecordHoldsTheConstructorArgumentsInTheirOwnForms) {
  Tap intf(interfaceWithQueues(0));
  // Asks the sender for an orphan record directly, so the argument form can be checked without
  // starting a new link. The interface's arguments are the same bytes as in its creation record
  // under a root.
  intf.sender().doSerializeOrphan();
  EXPECT_EQ(intf.sent().at(0), orphanRecord({"Qos::IntfConfig"}, ethernetBytes(1), intf.id));

  Tap wred(Ptr<Qos::EcnWredConfig>(new Qos::EcnWredConfig(7, 8, Qos::segments, 101)));
  wred.sender().doSerializeOrphan();
  Body const arguments = Body().u32(7).u32(8).u32(3).u8(101);
  EXPECT_EQ(wred.sent().at(0), orphanRecord({"Qos::EcnWredConfig"}, arguments, wred.id));
}

// The size of an entry is the key's plus the value's: 1 + 1 = 2 for the priority and its flag, 4 +
// 4 = 8 for the two integers. A deletion carries the key alone, so its size is 1 or 4.
TEST(StreamRecords, AMapEntryOfBuiltInsHasTheirSummedSize) {
  Tap config(Qos::configFactory("config"));
  config.source->hwMonitoredPriIs(6, false);
  config.source->hwMonitoredPriDel(6);
  EXPECT_EQ(config.sent(), (Records{{config.id, 266, Body().u8(6).u8(0), false, 2},
                                    {config.id, -266, Body().u8(6), false, 1}}));

  Tap match(Ptr<Qos::ClassMapMatch>(new Qos::ClassMapMatch("match", Qos::matchVlan)));
  match.source->intCollIs(7, 8);
  match.source->intCollDel(7);
  EXPECT_EQ(match.sent(), (Records{{match.id, 265, Body().u32(7).u32(8), false, 8},
                                   {match.id, -265, Body().u32(7), false, 4}}));
}

// The status already contains its action, which is the map's key. The entry is therefore 4 for
// actionSetTc and 1 for the programmed flag, and a key sent in front would repeat the 4. Deletion
// has no value to send and gives the action by itself.
TEST(StreamRecords, AMapKeyedByAFieldSendsTheValueAlone) {
  Tap tap(Qos::policerHwStatusFactory("policer", "Ethernet1"));
  Qos::ActionStatus status(Qos::actionSetTc);
  status.prgmdIs(true);
  tap.source->redActionStatusIs(status);
  tap.source->redActionStatusDel(Qos::actionSetTc);
  EXPECT_EQ(tap.sent(),
            (Records{{tap.id, 265, Body().u32(4).u8(1)}, {tap.id, -265, Body().u32(4)}}));
}

TEST(StreamRecords, AnEmptiedSlotIsSentAsTheSentinel) {
  Tap tap(Qos::configFactory("config"));
  tap.source->cosToTcMapIs(2, 11);
  // Clearing a slot does not use the negated id as a map does. It sends 267 again with the slot's
  // number and 16, the value an empty slot holds, and the earlier record for the same slot still
  // goes first.
  tap.source->cosToTcMapDel(Qos::Cos(2));
  EXPECT_EQ(tap.sent(),
            (Records{{tap.id, 267, Body().u8(2).u8(11)}, {tap.id, 267, Body().u8(2).u8(16)}}));
}

TEST(StreamRecords, AWholeArrayStandsBetweenMarkersWhereverThePassStops) {
  // The same list is expected with the smallest limit and with a roomy one, so a pass that stops
  // partway may neither repeat a slot nor add another pair of markers.
  for (std::size_t const limit : {Wire::smallest, std::size_t{10'000}}) {
    Tap tap(Qos::configFactory("config"), limit);
    tap.source->cosToTcMapIs(8, 1);
    // Carries the single-slot change first. Otherwise its record could mix with those of the
    // resend, whose expected list begins at the opening marker.
    tap.settle();
    tap.sender().resend(267);

    Records expected{markerRecord(tap.id, 267, Marker::open)};
    // The array has nine slots, 0 to 8, and a resend sends the empty ones too: 16 for slots 0 to
    // 7, and 1 for slot 8, the only one set.
    for (int cos = 0; cos <= 8; ++cos) {
      expected.push_back({tap.id, 267, Body().u8(cos).u8(cos == 8 ? 1 : 16)});
    }
    expected.push_back(markerRecord(tap.id, 267, Marker::close));
    EXPECT_EQ(tap.sent(), expected) << limit;
  }
}

// The byte before the text marks the piece's place: 2 on the first, 1 on the last, 0 on one
// between, and 3 when a single piece is both. An empty string has no such byte, only an empty
// body.
TEST(StreamRecords, AStringGoesInPiecesAndIsAppliedWithTheLast) {
  Tap tap(Qos::Input::configFactory("input"));
  tap.source->agentNameIs("cli");
  tap.source->agentNameIs("");
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 258, Body().u8(3).raw("cli")}, {tap.id, 258}}));

  // This comes to 32741 bytes. Two full pieces and one more character make 65483 bytes, the
  // shortest string that needs a third piece.
  constexpr std::size_t piece = 32768 - 26 - 1;
  std::string const a(piece, 'a');
  std::string const b(piece, 'b');
  tap.source->agentNameIs(a + b + "c");
  // The count must be read before sent(), which carries the pieces across. It may then rise by one
  // only, so the mirror never shows a partly received name.
  Kiv::U32 const changes = tap.copy->changeCount();
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 258, Body().u8(2).raw(a)},
                                 {tap.id, 258, Body().u8(0).raw(b)},
                                 {tap.id, 258, Body().u8(1).raw("c")}}));
  EXPECT_EQ(tap.copy->changeCount(), changes + 1);
  // EXPECT_TRUE keeps the two long strings out of the failure message.
  EXPECT_TRUE(tap.copy->agentName().view() == a + b + "c");
}

TEST(StreamRecords, ANameLongerThanAMessageArrivesWhole) {
  Tap tap(Qos::policyMapConfigFactory("policy", Qos::mapQos), Wire::smallest);
  Kiv::Name const name(std::string(100'000, 'n'));
  tap.source->classActionIs(name);
  // The name is 100000 characters long and the limit the smallest, so the link has to be run until
  // it is quiet before the mirror is asked for the entry.
  tap.settle();
  EXPECT_TRUE(tap.copy->classAction(name));
}

TEST(StreamRecords, AReferenceIsTheIdOfTheMirroredEntityItself) {
  Tap tap(Qos::hwStatusFactory("hardware"));
  Ptr<Qos::HwTxQueue> const queue = tap.source->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2);
  // The slot refers to the queue that the line above made as a child, so its record holds only the
  // slot number, 4, and the queue's id. The queue is not sent a second time.
  tap.source->hwTxQueueIs(4, queue);
  Body const arguments = Body().u8(7).raw(queueKeyBytes(3).bytes).u8(2);
  EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 291, arguments, tap.idOf(queue)),
                                 {tap.id, 292, Body().u8(4).u64(tap.idOf(queue))}}));
  // Compares addresses, not contents: an equal but separate queue in the mirror's slot would fail.
  EXPECT_EQ(tap.copy->hwTxQueue(4).ptr(), tap.copy->cliTxQueueToHwTxQueue(multicastQueue(3)).ptr());

  // An emptied reference slot is sent under the same id, 292, with 0 in place of an entity id.
  tap.source->hwTxQueueDel(Qos::TxQueueId(4));
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 292, Body().u8(4).u64(0)}}));
}

TEST(StreamRecords, AReferenceToAnEntityWithoutAParentFollowsItsOrphanRecord) {
  Tap tap(Qos::hwStatusFactory("hardware"));
  // Made by the factory rather than through the tree, so no creation record of a parent introduces
  // this queue. Its orphan record has to come before the reference, or the id in slot 4 would name
  // nothing the mirror knows.
  Ptr<Qos::HwTxQueue> const queue = Qos::hwTxQueueFactory(7, multicastQueue(3), 2);
  tap.source->hwTxQueueIs(4, queue);
  Body const arguments = Body().u8(7).raw(queueKeyBytes(3).bytes).u8(2);
  EXPECT_EQ(tap.sent(), (Records{orphanRecord({"Qos::HwTxQueue"}, arguments, tap.idOf(queue)),
                                 {tap.id, 292, Body().u8(4).u64(tap.idOf(queue))}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// A child made in a container that is new in the same round goes in the container's first walk,
// and only there: written at once as well, it would reach the mirror twice, and each unknown
// enumerator in it would be counted twice.
TEST(StreamRecords, AnEntryOfANewContainerGoesOnceInItsWalk) {
  // 77 stands for a number the receiving end does not recognise, so each arrival of it adds to the
  // count of unknown enumerators and a second sending shows there.
  Qos::MapType const unknown = Qos::MapType(77);
  struct Case {
    char const* what;
    /// What both ends hold before the round.
    std::function<Ptr<Kiv::Entity>()> before;
    // The roots are of several types, so each change gets the common base and casts it back. The
    // cast is to a reference and throws if a case pairs a change with the wrong root.
    std::function<void(Kiv::Entity&)> change;
    /// The unknown numbers that the round carries.
    U64 numbers;
  };
  Case const cases[] = {
      {"a slice copy and its map type, made in one round",
       [] { return Ptr<Kiv::Entity>(new Qos::Shadow("shadow")); },
       [&](Kiv::Entity& root) {
         dynamic_cast<Qos::Shadow&>(root).sliceStatusBaseIs("s")->pmapTypeIs(unknown);
       },
       1},
      {"a map type under a slice copy that the mirror has",
       [] {
         Ptr<Qos::Shadow> const shadow = new Qos::Shadow("shadow");
         shadow->sliceStatusBaseIs("s");
         return Ptr<Kiv::Entity>(shadow);
       },
       [&](Kiv::Entity& root) {
         dynamic_cast<Qos::Shadow&>(root).sliceStatusBase("s")->pmapTypeIs(unknown);
       },
       1},
      // The container's key and the status's own type are two numbers.
      {"a status's map type and a map under it, made in one round",
       [] { return Ptr<Kiv::Entity>(Qos::statusFactory("status")); },
       [&](Kiv::Entity& root) {
         dynamic_cast<Qos::Status&>(root).pmapTypeIs(unknown)->pmapIs("a");
       },
       2},
      {"a map under a status's map type that the mirror has",
       [&] {
         Ptr<Qos::Status> const status = Qos::statusFactory("status");
         // The unknown key is in place before the link exists, so it is counted with the initial
         // state. Only the number sent with the new map is left for the round, hence 1 here and 2
         // in the case above.
         status->pmapTypeIs(unknown);
         return Ptr<Kiv::Entity>(status);
       },
       [&](Kiv::Entity& root) { dynamic_cast<Qos::Status&>(root).pmapType(unknown)->pmapIs("a"); },
       1},
      {"an access list's map type and a map under it, made in one round",
       [] { return Ptr<Kiv::Entity>(Qos::cliAclConfigFactory("acl")); },
       [](Kiv::Entity& root) {
         // Uses a map type that is known, so the count must stay still, and the search for
         // repeated records is what would catch a double sending.
         dynamic_cast<Qos::CliAclConfig&>(root).pmapTypeIs(Qos::mapQos)->pmapIs("p");
       },
       0},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap<Kiv::Entity> tap(each.before());
    // Read once the Tap exists, so that unknown numbers carried with the initial state are
    // subtracted from the round's count.
    U64 const before = tap.far.demuxer().unknownEnums();
    each.change(*tap.source);
    // This has to come before the checks on the far end, since it is what carries the round there.
    Records const sent = tap.sent();
    ASSERT_EQ(tap.far.error(), "");
    for (auto at = sent.begin(); at != sent.end(); ++at) {
      // Transaction records can be equal to one another without anything having been sent twice,
      // so they are left out. Every other record is compared with those after it.
      if (at->attribute == Kiv::RuntimeId::transaction) continue;
      EXPECT_EQ(std::count(at + 1, sent.end(), *at), 0) << "sent twice: " << *at;
    }
    EXPECT_EQ(tap.far.demuxer().unknownEnums() - before, each.numbers);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

}  // namespace
}  // namespace Testing
