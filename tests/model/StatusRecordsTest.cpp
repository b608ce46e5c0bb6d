// The exact records of the published status and of the hardware's records, where their keys,
// arguments and values take forms of their own.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
#include <optional>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;

// The append calls made on this constant, such as ethernet1.u32(2), are const and yield a longer
// Body. It can therefore serve many expected records as their common prefix without being changed
// by them.
Body const ethernet1 = ethernetBytes(1);

/// A child, created by its arguments and deleted by its key.
template <class T>
struct Child {
  // The number of the creation record. The deletion record of the same child bears its negative,
  // so 263 is undone by -263.
  int attribute;
  // Must return the child it created, because checkChildren asks the tap for that child's id to
  // build the expected record.
  std::function<Ptr<Kiv::Entity const>(T&)> make;
  // Has to delete the very child that make created, since the root is compared with its mirror
  // afterwards.
  std::function<void(T&)> remove;
  // The body of the creation record without the child's id, which checkChildren passes to
  // creationRecord separately.
  Body arguments;
  /// Absent for a single child, whose deletion has no body.
  std::optional<Body> key;
};

// The root comes as a factory rather than as an object because each child is tried on a root and a
// tap of its own. Records left by one child thus cannot mix with those of the next, and the
// table's order does not matter.
template <class T>
void checkChildren(std::function<Ptr<T>()> const& root, std::vector<Child<T>> const& children) {
  for (Child<T> const& each : children) {
    SCOPED_TRACE(each.attribute);
    Tap<T> tap(root());
    // The id is asked for while the child is still in place and is kept as a number, so the
    // expected creation record can be built from it.
    U64 const child = tap.idOf(each.make(*tap.source));
    // The child's own attributes may follow.
    EXPECT_EQ(tap.sent().at(0), creationRecord(tap.id, each.attribute, each.arguments, child));
    each.remove(*tap.source);
    // A keyed child is deleted by its key alone. A single child has an empty body, and the last
    // field is then 0. Where that field is spelt out in these tests, it equals the bytes in the
    // body: 2 for two u8, 4 for a u32, 8 for a u64.
    Record const deletion = each.key ? Record{tap.id, -each.attribute, *each.key}
                                     : Record{tap.id, -each.attribute, Body(), false, 0};
    // The earlier sent() has already taken the creation record and whatever followed it, so the
    // deletion must now stand alone. A stray extra record fails here, though it would pass the
    // at(0) check above.
    EXPECT_EQ(tap.sent(), Records{deletion});
    // Matching records are not enough: they must also have had their effect on the mirror, which
    // has to equal the source once the child is gone.
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

TEST(StatusRecords, OfTheCapabilityRecord) {
  using Acl = Qos::AclHwStatus;
  // A lambda, not a root, because both helpers below call it to get new roots.
  auto const root = [] { return Qos::aclHwStatusFactory("acl"); };
  expectRecords<Acl>(
      root, {{"action entry and its deletion", [](Tap<Acl>& tap) {
                // Both calls happen before the records are read, and both records are still
                // expected: an entry that comes and goes is not cancelled out. The key travels as
                // a u32, here 4, and the flag as one byte; the deletion repeats the key without
                // the flag.
                tap.source->policyQosActionsSupportedIs(Qos::actionSetTc, true);
                tap.source->policyQosActionsSupportedDel(Qos::actionSetTc);
                return Records{{tap.id, 260, Body().u32(4).u8(1)}, {tap.id, -260, Body().u32(4)}};
              }}});
  // The template argument has to be written out, since T cannot be deduced from a lambda through
  // std::function. The three children cover a string key, a single child without a key, and a key
  // followed by constants.
  checkChildren<Acl>(
      root,
      {{263, [](Acl& acl) { return acl.defaultNamedPolicerStatusIs("np"); },
        [](Acl& acl) { acl.defaultNamedPolicerStatusDel("np"); }, Body().string("np"),
        Body().string("np")},
       {265, [](Acl& acl) { return acl.defaultPdpPmapCfgIs("pdp", Qos::mapPdp); },
        [](Acl& acl) { acl.defaultPdpPmapCfgDel(); }, Body().string("pdp").u32(2), std::nullopt},
       {268,
        [](Acl& acl) {
          // The five arguments become u32 2, 100, 10, 2 and a final byte 5. The first 2 is the
          // class and the second the rate unit. The class is the key, so the deletion carries just
          // that first u32.
          return acl.coppStaticClassIs(Qos::cmapCpStaticLacp, 100, 10, Qos::rateUnitKbps, 5);
        },
        [](Acl& acl) { acl.coppStaticClassDel(Qos::cmapCpStaticLacp); },
        Body().u32(2).u32(100).u32(10).u32(2).u8(5), Body().u32(2)}});
}

TEST(StatusRecords, OfTheHardwareRoot) {
  using Hw = Qos::HwStatus;
  auto const root = [] { return Qos::hwStatusFactory("hardware"); };
  expectRecords<Hw>(root, {{"scheduling-group entry and its deletion",
                            [](Tap<Hw>& tap) {
                              // Group and flag take one byte each, so the entry's body has two
                              // bytes and its deletion, which keeps the group alone, has one.
                              tap.source->isSchGroupConfigurableIs(3, true);
                              tap.source->isSchGroupConfigurableDel(3);
                              return Records{{tap.id, 293, Body().u8(3).u8(1), false, 2},
                                             {tap.id, -293, Body().u8(3), false, 1}};
                            }},
                           {"default mapping slot", [](Tap<Hw>& tap) {
                              // A slot is written as its index and then its value, a byte each: 2,
                              // then 46.
                              tap.source->defaultTcToDscpMapIs(2, 46);
                              return Records{{tap.id, 305, Body().u8(2).u8(46)}};
                            }}});
  Ovrix::IntfId const port("Ethernet1");
  // Child 291 shows that the key need not come first. Its creation body is 7, the queue key, then
  // 2, while its deletion holds the queue key alone. Where an interface is the only argument, as
  // for 294 and 330, both bodies are the same.
  checkChildren<Hw>(
      root, {{271, [](Hw& hw) { return hw.pmapTypeIs(Qos::mapQos); },
              [](Hw& hw) { hw.pmapTypeDel(Qos::mapQos); }, Body().u32(1), Body().u32(1)},
             {291, [](Hw& hw) { return hw.cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2); },
              [](Hw& hw) { hw.cliTxQueueToHwTxQueueDel(multicastQueue(3)); },
              Body().u8(7).raw(queueKeyBytes(3).bytes).u8(2), queueKeyBytes(3)},
             {294, [port](Hw& hw) { return hw.hwShapeRatesIs(port); },
              [port](Hw& hw) { hw.hwShapeRatesDel(port); }, ethernet1, ethernet1},
             {330, [port](Hw& hw) { return hw.hwGuaranteedBwIs(port); },
              [port](Hw& hw) { hw.hwGuaranteedBwDel(port); }, ethernet1, ethernet1}});
}

TEST(StatusRecords, OfThePolicyMapsHardwareStatus) {
  using Type = Qos::PolicyMapTypeHwStatus;
  // The direction is part of the key and precedes the name: output travels as u32 1, whereas the
  // input used for the lone map further down would be 0.
  Qos::PolicyMapHwStatusKey const key(Qos::output, "pm");
  // The helper compares the first record alone, so it passes over the records of the new map's own
  // attributes. The block after it looks at those.
  checkChildren<Type>([] { return Ptr<Type>(new Type("t", Qos::mapQos)); },
                      {{259, [key](Type& type) { return type.pmapIs(key); },
                        [key](Type& type) { type.pmapDel(key); }, Body().u32(1).string("pm"),
                        Body().u32(1).string("pm")}});
  {
    // The map takes its type from its container as it is made, so its creation record names
    // nothing as a new map's: the type and the rest follow.
    Tap<Type> tap(Ptr<Type>(new Type("t", Qos::mapQos)));
    U64 const child = tap.idOf(tap.source->pmapIs(key));
    // Kept in a local because sent() hands over what has gathered since the last call; a second
    // call would not return these records again.
    Records const sent = tap.sent();
    // An assertion that ends the test, since the indexing below would read past the end of a
    // shorter list.
    ASSERT_GE(sent.size(), 3U);
    EXPECT_EQ(sent[0], creationRecord(tap.id, 259, Body().u32(1).string("pm"), child));
    // The map was given no type by the caller. The 1 is mapQos, taken from the container built
    // with it.
    EXPECT_EQ(sent[1], (Record{child, 259, Body().u32(1)}));
    // Attribute 260 is the programming state, as the setter test below shows with 2 for success. A
    // new map reports 0.
    EXPECT_EQ(sent[2], (Record{child, 260, Body().u32(0)}));
  }

  using Map = Qos::PolicyMapHwStatus;
  auto const map = [] { return Ptr<Map>(new Map({Qos::input, "pm"})); };
  // Four setters give four records in the order of the calls. The message is written as a byte 3
  // followed by the bare text, not through string() as names are. The version's four bytes all
  // differ, so a swapped byte order could not go unnoticed.
  expectRecords<Map>(map, {{"type, state, message and version", [](Tap<Map>& tap) {
                              tap.source->typeIs(Qos::mapPdp);
                              tap.source->prgmStatusIs(Qos::hwPrgmStatusSuccess);
                              tap.source->prgmStatusErrMessageIs("no room");
                              tap.source->versionIs(0x1020304);
                              return Records{{tap.id, 259, Body().u32(2)},
                                             {tap.id, 260, Body().u32(2)},
                                             {tap.id, 261, Body().u8(3).raw("no room")},
                                             {tap.id, 263, Body().u32(0x1020304), false, 4}};
                            }}});
  checkChildren<Map>(
      map, {{262, [](Map& pmap) { return pmap.cmapIs("cm"); },
             [](Map& pmap) { pmap.cmapDel("cm"); }, Body().string("cm"), Body().string("cm")}});
}

TEST(StatusRecords, OfTheStatusRoot) {
  using Root = Qos::Status;
  Ovrix::IntfId const port("Ethernet1");
  // The key's three parts are written in the order of its constructor: mapPdp as 2, output as 1,
  // then the name.
  Qos::ServicePolicyKey const policy(Qos::mapPdp, Qos::output, "sp");
  Body const policyBytes = Body().u32(2).u32(1).string("sp");
  // The interface child sends its key first and then its settings: untrusted as u32 2, then 5 and
  // 46 as bytes. Its deletion needs the interface alone. The ECN child is single, so its four
  // arguments are no key and its deletion is empty.
  checkChildren<Root>(
      [] { return Qos::statusFactory("status"); },
      {{258, [port](Root& root) { return root.intfStatusIs(port, Qos::untrusted, 5, 46); },
        [port](Root& root) { root.intfStatusDel(port); }, ethernet1.u32(2).u8(5).u8(46), ethernet1},
       {265, [policy](Root& root) { return root.servicePolicyStatusIs(policy); },
        [policy](Root& root) { root.servicePolicyStatusDel(policy); }, policyBytes, policyBytes},
       {274, [](Root& root) { return root.pmapTypeIs(Qos::mapPdp); },
        [](Root& root) { root.pmapTypeDel(Qos::mapPdp); }, Body().u32(2), Body().u32(2)},
       {275, [](Root& root) { return root.cmapTypeIs(Qos::mapQos); },
        [](Root& root) { root.cmapTypeDel(Qos::mapQos); }, Body().u32(1), Body().u32(1)},
       {276, [](Root& root) { return root.namedPolicerIs("np"); },
        [](Root& root) { root.namedPolicerDel("np"); }, Body().string("np"), Body().string("np")},
       {278, [](Root& root) { return root.globalEcnStatusIs(10, 20, Qos::segments, 30); },
        [](Root& root) { root.globalEcnStatusDel(); }, Body().u32(10).u32(20).u32(3).u8(30),
        std::nullopt}});
}

TEST(StatusRecords, OfAnInterfacesStatus) {
  using Intf = Qos::IntfStatus;
  auto const root = [] {
    return Ptr<Intf>(new Intf(Ovrix::IntfId("Ethernet1"), Qos::dscp, 5, 46));
  };
  expectRecords<Intf>(root, {{"fabric PFC DLB", [](Tap<Intf>& tap) {
                                tap.source->fabricPfcDlbIs(9);
                                return Records{{tap.id, 264, Body().u8(9), false, 1}};
                              }}});
  checkChildren<Intf>(
      root,
      {{263, [](Intf& intf) { return intf.pfcPortStatusIs("pfc", true); },
        [](Intf& intf) { intf.pfcPortStatusDel(); }, Body().string("pfc").u8(1), std::nullopt},
       {265,
        [](Intf& intf) {
          // These values must agree with what queueArgumentBytes builds. The queue's own test
          // further down uses the same ones with the same helper, so a change to any of them has
          // to be made in all three places.
          return intf.txQueueStatusIs(multicastQueue(3), Qos::priorityStrict, 40,
                                      {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
        },
        [](Intf& intf) { intf.txQueueStatusDel(multicastQueue(3)); }, queueArgumentBytes(3),
        queueKeyBytes(3)}});

  // The three trust settings travel in the orphan record alone.
  Tap<Intf> tap(root());
  // The orphan record is asked for directly from the root's adapter. Its body is the constructor's
  // arguments in order: the interface, dscp as 1, then 5 and 46.
  tap.sender().doSerializeOrphan();
  EXPECT_EQ(tap.sent().at(0),
            orphanRecord({"Qos::IntfStatus"}, ethernet1.u32(1).u8(5).u8(46), tap.id));
}

// An interface's adapter finds its children's adapters on its log; a queue's finds none of its
// thresholds', though they have them.
TEST(StatusRecords, AnInterfacesAdapterFindsItsChildrensAdapters) {
  using Intf = Qos::IntfStatus;
  // The children are attached before the tap is opened, so their adapters come from the tap's
  // first pass over a tree that is already filled.
  Ptr<Intf> const intf = new Intf(Ovrix::IntfId("Ethernet1"), Qos::dscp, 5, 46);
  Ptr<Pfc::PortConfig> const port = intf->pfcPortStatusIs("pfc", true);
  Ptr<Qos::TxQueueStatus> const queue =
      intf->txQueueStatusIs(multicastQueue(3), Qos::priorityStrict, 40, {}, {});
  Ptr<Qos::EcnWredStatus> const ecn = queue->ecnStatusIs(10, 20, Qos::segments, 30);
  // Built by the factory and attached to nothing under this interface, so the tap has no adapter
  // for it. It is a valid queue and differs from the other in where it lives as well as in its
  // number.
  Ptr<Qos::TxQueueStatus> const elsewhere =
      Qos::txQueueStatusFactory("q", multicastQueue(4), Qos::priorityStrict, 40, {}, {});
  Tap<Intf> tap(intf);
  Intf::KivNboAttrLogSa const& sender = tap.sender();
  // Addresses are compared, so an equal but separate adapter would not do: the lookup must give
  // the one that the near end holds.
  EXPECT_EQ(sender.pfcPortStatusNboAttrLogAdapter(port).ptr(), &adapterAt(tap.near, port));
  EXPECT_EQ(sender.txQueueStatusNboAttrLogAdapter(queue).ptr(), &adapterAt(tap.near, queue));
  // A queue from outside and a null pointer are both answered with null rather than with an
  // exception.
  EXPECT_EQ(sender.txQueueStatusNboAttrLogAdapter(elsewhere), nullptr);
  EXPECT_EQ(sender.txQueueStatusNboAttrLogAdapter(nullptr), nullptr);

  // The cast is to a reference, so an adapter of another type would throw and fail the test
  // instead of giving a null to be used below.
  auto const& queueSender =
      dynamic_cast<Qos::TxQueueStatus::KivNboAttrLogSa const&>(adapterAt(tap.near, queue));
  // Shows first that the threshold's adapter exists at the near end. Without this, the null
  // expected next could simply mean that there was no adapter to find.
  ASSERT_NO_THROW(adapterAt(tap.near, ecn));
  EXPECT_EQ(queueSender.ecnStatusNboAttrLogAdapter(ecn), nullptr);

  // Off its log, it finds none.
  Ptr<Kiv::StreamAdapter> const taken = tap.sender().pfcPortStatusNboAttrLogAdapterDel(port);
  EXPECT_NE(taken, nullptr);
  EXPECT_EQ(sender.pfcPortStatusNboAttrLogAdapter(port), nullptr);
}

TEST(StatusRecords, AMessageInPiecesArrivesWholeThoughClassesAndVersionFollowIt) {
  using Map = Qos::PolicyMapHwStatus;
  // The smallest wire is what makes the long message travel in pieces.
  Tap<Map> tap(Ptr<Map>(new Map({Qos::input, "pm"})), Wire::smallest);
  std::string const old(100'000, 'o');
  tap.source->prgmStatusErrMessageIs(old);
  // One forward() leaves the message part sent, so the classes and the version below are set while
  // the rest still waits. A settle() here would finish the message and the test would prove
  // nothing about interleaving.
  tap.forward();
  for (char const* name : {"a", "b", "c"}) tap.source->cmapIs(name);
  tap.source->versionIs(7);
  tap.settle();
  // Compared inside EXPECT_TRUE, so a failure does not print two texts of 100,000 characters.
  EXPECT_TRUE(tap.copy->prgmStatusErrMessage().view() == old);
  EXPECT_EQ(difference(tap.source, tap.copy), "");

  // A newer text that comes while the old one is half sent replaces it.
  tap.source->prgmStatusErrMessageIs(std::string(100'000, 'p'));
  // Again a single step, to leave the text of p's unfinished when the next one replaces it.
  tap.forward();
  tap.source->cmapIs("d");
  tap.source->prgmStatusErrMessageIs("new");
  tap.source->versionIs(8);
  tap.settle();
  // The mirror must hold exactly the short text, with no piece of the abandoned one before or
  // after it.
  EXPECT_TRUE(tap.copy->prgmStatusErrMessage().view() == "new");
  EXPECT_EQ(difference(tap.source, tap.copy), "");
  // Nothing may be left waiting at the near end, such as the unsent remainder of the replaced
  // text.
  EXPECT_TRUE(tap.near.quiet());
}

TEST(StatusRecords, AnOrphanRecordCarriesTheNameAlone) {
  // A generic lambda, because the four roots give four different Tap types. The tap is taken by
  // value from a temporary, which C++17 constructs in place, so Tap need not be movable.
  auto const expect = [](auto tap, char const* type) {
    SCOPED_TRACE(type);
    tap.sender().doSerializeOrphan();
    EXPECT_EQ(tap.sent().at(0), orphanRecord({type}, Body().string("root"), tap.id));
  };
  expect(Tap(Qos::hwStatusFactory("root")), "Qos::HwStatus");
  expect(Tap(Qos::aclHwStatusFactory("root")), "Qos::AclHwStatus");
  expect(Tap(Qos::statusFactory("root")), "Qos::Status");
  expect(Tap(Qos::classMapHwStatusFactory("root")), "Qos::ClassMapHwStatus");
}

TEST(StatusRecords, AQueueDeletedFromItsCollectionIsAnOrphanWhereASlotNamesItAgain) {
  Tap tap(Qos::hwStatusFactory("hardware"));
  // The collection keys the queue by the multicast queue 3. The 7 and the 2 are further arguments,
  // which the orphan record must repeat later.
  Ptr<Qos::HwTxQueue> const queue = tap.source->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2);
  // This slot keeps the queue in use after it has left the collection.
  tap.source->hwTxQueueIs(4, queue);
  // Clears away the records of the set-up, so the comparison below sees just the last two steps.
  tap.settle();
  tap.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
  // The queue is no longer in its collection, so naming it here makes the sender describe it anew,
  // as an orphan, before the slot's record can refer to it.
  tap.source->hwTxQueueIs(5, queue);
  U64 const id = tap.idOf(queue);
  Body const arguments = Body().u8(7).raw(queueKeyBytes(3).bytes).u8(2);
  // The order matters: the slot's record names the queue by id alone, so the orphan record that
  // introduces this id has to come before it.
  EXPECT_EQ(tap.sent(), (Records{{tap.id, -291, queueKeyBytes(3)},
                                 orphanRecord({"Qos::HwTxQueue"}, arguments, id),
                                 {tap.id, 292, Body().u8(5).u64(id)}}));
  // Both slots of the mirror must lead to one object. Two equal copies, one from before the
  // deletion and one from the orphan record, would fail here.
  EXPECT_EQ(tap.copy->hwTxQueue(4).ptr(), tap.copy->hwTxQueue(5).ptr());
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(StatusRecords, OfCountersAndPolicers) {
  using Policer = Qos::PolicerHwStatus;
  // The drop count 0x100000002 does not fit in 32 bits; cut short it would read 2. The action is
  // keyed by u32 3 and its fresh status adds a byte 0. Green and yellow differ in attribute alone,
  // and deleting yellow's entry must give no record for green.
  expectRecords<Policer>([] { return Qos::policerHwStatusFactory("policer", "Ethernet1"); },
                         {{"counts, state and an entry of each colour", [](Tap<Policer>& tap) {
                             tap.source->pktDropCountIs(0x100000002);
                             tap.source->byteInCountIs(3);
                             tap.source->policerPrgmdIs(true);
                             Qos::ActionStatus status(Qos::actionSetDscp);
                             tap.source->greenActionStatusIs(status);
                             tap.source->yellowActionStatusIs(status);
                             tap.source->yellowActionStatusDel(Qos::actionSetDscp);
                             return Records{{tap.id, 259, Body().u64(0x100000002), false, 8},
                                            {tap.id, 262, Body().u64(3), false, 8},
                                            fixedRecord(tap.id, 263, Body().u8(1)),
                                            {tap.id, 264, Body().u32(3).u8(0)},
                                            {tap.id, 266, Body().u32(3).u8(0)},
                                            {tap.id, -266, Body().u32(3)}};
                           }}});

  using Counter = Qos::Counter;
  auto const counter = [] { return Ptr<Counter>(new Counter("class")); };
  // The second count has all its low 32 bits clear, so a narrowed value would arrive as 0.
  expectRecords<Counter>(counter, {{"counts", [](Tap<Counter>& tap) {
                                      tap.source->dropCountIs(1);
                                      tap.source->outCountIs(0x100000000);
                                      return Records{
                                          {tap.id, 258, Body().u64(1), false, 8},
                                          {tap.id, 259, Body().u64(0x100000000), false, 8}};
                                    }}});
  // The key is the text "Ethernet1" written as a string, not the interface id that ethernet1
  // encodes. The two forms are not interchangeable.
  checkChildren<Counter>(counter,
                         {{260, [](Counter& each) { return each.policerStatusIs("Ethernet1"); },
                           [](Counter& each) { each.policerStatusDel("Ethernet1"); },
                           Body().string("Ethernet1"), Body().string("Ethernet1")}});
}

TEST(StatusRecords, OfThePolicyStatus) {
  using Map = Qos::PolicyMapStatus;
  auto const map = [] { return Ptr<Map>(new Map("pm")); };
  // The class entry is keyed by its name, and its deletion drops the trailing flag byte. The type
  // and the version have no key and go as bare u32 values.
  expectRecords<Map>(map, {{"type, an entry and version", [](Tap<Map>& tap) {
                              tap.source->typeIs(Qos::mapPdp);
                              tap.source->cmapEnabledIs("cm", true);
                              tap.source->cmapEnabledDel("cm");
                              tap.source->versionIs(9);
                              return Records{{tap.id, 258, Body().u32(2)},
                                             {tap.id, 260, Body().string("cm").u8(1)},
                                             {tap.id, -260, Body().string("cm")},
                                             {tap.id, 261, Body().u32(9), false, 4}};
                            }}});
  checkChildren<Map>(map, {{259, [](Map& each) { return each.cmapCountersIs("cm"); },
                            [](Map& each) { each.cmapCountersDel("cm"); }, Body().string("cm"),
                            Body().string("cm")}});

  using Maps = Qos::PolicyMapTypeStatus;
  // The key here is the name alone, unlike the hardware status's maps, whose key puts the
  // direction before it.
  checkChildren<Maps>(
      [] { return Ptr<Maps>(new Maps("maps", Qos::mapQos)); },
      {{259, [](Maps& each) { return each.pmapIs("pm"); }, [](Maps& each) { each.pmapDel("pm"); },
        Body().string("pm"), Body().string("pm")}});
  using Classes = Qos::ClassMapTypeStatus;
  checkChildren<Classes>(
      [] { return Ptr<Classes>(new Classes("classes", Qos::mapQos)); },
      {{259, [](Classes& each) { return each.cmapIs("cm"); },
        [](Classes& each) { each.cmapDel("cm"); }, Body().string("cm"), Body().string("cm")}});
}

TEST(StatusRecords, OfAQueuesStatus) {
  using Queue = Qos::TxQueueStatus;
  auto const queue = [] {
    return Qos::txQueueStatusFactory("q", multicastQueue(3), Qos::priorityStrict, 40,
                                     {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
  };
  // The three kinds of threshold share this one body: 10, 20, segments as 3, then 30 in a byte.
  // They are told apart by attribute alone, so a mix-up among 262, 263 and 264 shows in the number
  // and not in the bytes.
  Body const thresholds = Body().u32(10).u32(20).u32(3).u8(30);
  checkChildren<Queue>(
      queue, {{262, [](Queue& each) { return each.ecnStatusIs(10, 20, Qos::segments, 30); },
               [](Queue& each) { each.ecnStatusDel(); }, thresholds, std::nullopt},
              {263, [](Queue& each) { return each.nonEctStatusIs(10, 20, Qos::segments, 30); },
               [](Queue& each) { each.nonEctStatusDel(); }, thresholds, std::nullopt},
              {264, [](Queue& each) { return each.wredStatusIs(10, 20, Qos::segments, 30); },
               [](Queue& each) { each.wredStatusDel(); }, thresholds, std::nullopt}});

  Tap<Queue> tap(queue());
  tap.sender().doSerializeOrphan();
  // An orphan has no parent to supply its context, so its own name "q" leads. The rest is what the
  // interface's child record carries for the same queue.
  Body const arguments = Body().string("q").raw(queueArgumentBytes(3).bytes);
  EXPECT_EQ(tap.sent().at(0), orphanRecord({"Qos::TxQueueStatus"}, arguments, tap.id));
}

TEST(StatusRecords, OfAnInterfacesRates) {
  using Rates = Qos::HwShapeRate;
  auto const rates = [] { return Ptr<Rates>(new Rates(Ovrix::IntfId("Ethernet1"))); };
  expectRecords<Rates>(rates, {{"its own rate", [](Tap<Rates>& tap) {
                                  // A rate is its number followed by its unit, each a u32: 5000,
                                  // then 1 for packets per second.
                                  tap.source->intfShapeRateIs({5000, Qos::shapeRatePps});
                                  return Records{{tap.id, 259, Body().u32(5000).u32(1)}};
                                }}});
  checkChildren<Rates>(
      rates, {{260,
               [](Rates& each) {
                 // The queue's key comes first and the rate follows in the form used above. The
                 // deletion stops after the key.
                 return each.txQueueShapeRateIs(multicastQueue(3), {5000, Qos::shapeRatePps});
               },
               [](Rates& each) { each.txQueueShapeRateDel(multicastQueue(3)); },
               queueKeyBytes(3).u32(5000).u32(1), queueKeyBytes(3)}});

  using Bandwidth = Qos::HwGuaranteedBw;
  checkChildren<Bandwidth>(
      [] { return Ptr<Bandwidth>(new Bandwidth(Ovrix::IntfId("Ethernet1"))); },
      {{259,
        [](Bandwidth& each) {
          // Bandwidth has the same layout as a rate but its own units: percent is 2.
          return each.txQueueGuaranteedBwIs(multicastQueue(3), {70, Qos::guaranteedBwPercent});
        },
        [](Bandwidth& each) { each.txQueueGuaranteedBwDel(multicastQueue(3)); },
        queueKeyBytes(3).u32(70).u32(2), queueKeyBytes(3)}});
}

TEST(StatusRecords, OfAServicePolicyAndANamedPolicer) {
  using Policy = Qos::ServicePolicyStatus;
  expectRecords<Policy>(
      [] {
        return Ptr<Policy>(new Policy({Qos::mapQos, Qos::input, "sp"}));
      },
      {{"an interface and its deletion, and both versions", [](Tap<Policy>& tap) {
          // The second interface is left empty and still takes its place in the key, as a u64 of
          // 0.
          Qos::IntfPairKey const key(Ovrix::IntfId("Ethernet1"), Ovrix::IntfId());
          Body const keyBytes = ethernet1.u64(0);
          tap.source->intfIdsIs(key, true);
          tap.source->intfIdsDel(key);
          // The two versions are separate attributes, 260 and 261, and are given different values
          // so that an exchange of the two would be seen.
          tap.source->inputVersionIs(3);
          tap.source->versionIs(4);
          return Records{{tap.id, 259, keyBytes.u8(1)},
                         {tap.id, -259, keyBytes},
                         {tap.id, 260, Body().u32(3), false, 4},
                         {tap.id, 261, Body().u32(4), false, 4}};
        }}});

  using Policer = Qos::NamedPolicerStatus;
  // The rates cir and pir are 64 bits wide, the bursts bc and be 32. Rate and burst units are
  // numbered apart: 3 means Mbps for cirUnit but packets for bcUnit. The packets-per-second unit
  // is 0 and must still be sent.
  expectRecords<Policer>([] { return Ptr<Policer>(new Policer("np")); },
                         {{"every attribute", [](Tap<Policer>& tap) {
                             tap.source->sharedIs(true);
                             tap.source->cirIs(0x100000001);
                             tap.source->bcIs(2);
                             tap.source->pirIs(3);
                             tap.source->beIs(4);
                             tap.source->cirUnitIs(Qos::rateUnitMbps);
                             tap.source->bcUnitIs(Qos::burstUnitPackets);
                             tap.source->pirUnitIs(Qos::rateUnitPps);
                             tap.source->beUnitIs(Qos::burstUnitMBytes);
                             tap.source->versionIs(5);
                             tap.source->paramChangeVersionIs(6);
                             return Records{fixedRecord(tap.id, 258, Body().u8(1)),
                                            fixedRecord(tap.id, 259, Body().u64(0x100000001)),
                                            fixedRecord(tap.id, 260, Body().u32(2)),
                                            fixedRecord(tap.id, 261, Body().u64(3)),
                                            fixedRecord(tap.id, 262, Body().u32(4)),
                                            {tap.id, 263, Body().u32(3)},
                                            {tap.id, 264, Body().u32(3)},
                                            {tap.id, 265, Body().u32(0)},
                                            {tap.id, 266, Body().u32(2)},
                                            fixedRecord(tap.id, 267, Body().u32(5)),
                                            fixedRecord(tap.id, 268, Body().u32(6))};
                           }}});
}

TEST(StatusRecords, ABindingCountsTheLookupOfEachInterfaceThatItWritesOnEitherEnd) {
  Qos::ServicePolicyKey const key(Qos::mapQos, Qos::input, "sp");
  Qos::IntfPairKey const first(Ovrix::IntfId("Ethernet1"), Ovrix::IntfId("Port-Channel1"));
  Qos::IntfPairKey const second(Ovrix::IntfId("Ethernet2"), Ovrix::IntfId("Port-Channel1"));
  Ptr<Qos::Status> const status = Qos::statusFactory("status");
  Ptr<Qos::ServicePolicyStatus> const binding = status->servicePolicyStatusIs(key);
  // Set before the tap opens, so this entry reaches the mirror as part of the initial state and is
  // not among the records counted below.
  binding->intfIdsIs(first, true);
  Ptr<Qos::PolicyMapStatus> const policy = status->pmapTypeIs(Qos::mapQos)->pmapIs("p");
  policy->cmapEnabledIs("c", true);
  Tap tap(status);
  Ptr<Qos::ServicePolicyStatus> const mirror = tap.copy->servicePolicyStatus(key);
  Ptr<Qos::PolicyMapStatus> const mirrorPolicy = tap.copy->pmapType(Qos::mapQos)->pmap("p");

  // One access each time the source writes an entry, whether it is new, changed or removed.
  Kiv::U32 const before = binding->accessCount();
  // Three writes of three kinds: second is new, first changes from true to false, then first is
  // removed. That makes three accesses and three records.
  binding->intfIdsIs(second, false);
  binding->intfIdsIs(first, false);
  binding->intfIdsDel(first);
  EXPECT_EQ(binding->accessCount() - before, 3U);
  EXPECT_EQ(tap.sent().size(), 3U);

  // The mirror's adapter looks each applied entry up too, and then finds it the peer's own.
  Kiv::U32 const mirrored = mirror->accessCount();
  // The record is put before the far end as if the source had sent it, though the source has no
  // Ethernet3 entry. From here on the two sides differ on purpose, so no difference() is taken.
  tap.forge({{tap.idOf(binding), 259, ethernetBytes(3).raw(portChannelBytes(1).bytes).u8(1)}});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(mirror->accessCount() - mirrored, 1U);
  // The mirror must not send back an entry that it has just received; otherwise the two ends could
  // answer each other without end.
  EXPECT_EQ(carryAll(tap.far, tap.near), Records{});

  // A policy map's classes are written without a counted lookup.
  Kiv::U32 const classes = policy->accessCount();
  // One entry is added and one removed. Both kinds of write must leave the access count as it was,
  // while still giving two records.
  policy->cmapEnabledIs("d", true);
  policy->cmapEnabledDel("c");
  EXPECT_EQ(policy->accessCount(), classes);
  EXPECT_EQ(tap.sent().size(), 2U);
  // Read after sent() has taken the two records, so the mirror has had them applied.
  EXPECT_TRUE(mirrorPolicy->cmapEnabled("d"));
  EXPECT_FALSE(mirrorPolicy->cmapEnabled("c"));
}

TEST(StatusRecords, OfAClassesHardwareStatus) {
  using Class = Qos::ClassMapHwStatus;
  auto const root = [] { return Qos::classMapHwStatusFactory("cm"); };
  // Units and flags sit beside the counts here, each under its own number. The drop count needs
  // more than 32 bits, so a narrowed one would arrive as 0.
  expectRecords<Class>(root, {{"counts, rates, units and a programmed flag", [](Tap<Class>& tap) {
                                 tap.source->dropCountIs(0x100000000);
                                 tap.source->shapeValIs(5);
                                 tap.source->policerRateValIs(6);
                                 tap.source->policerBurstValIs(7);
                                 tap.source->policerRateUnitIs(Qos::rateUnitMbps);
                                 tap.source->tcPrgmdIs(true);
                                 return Records{fixedRecord(tap.id, 258, Body().u64(0x100000000)),
                                                {tap.id, 260, Body().u32(5)},
                                                {tap.id, 262, Body().u32(6)},
                                                fixedRecord(tap.id, 263, Body().u32(7)),
                                                {tap.id, 264, Body().u32(3)},
                                                fixedRecord(tap.id, 269, Body().u8(1))};
                               }}});
  checkChildren<Class>(root, {{270, [](Class& each) { return each.policerHwStatusIs("Ethernet1"); },
                               [](Class& each) { each.policerHwStatusDel("Ethernet1"); },
                               Body().string("Ethernet1"), Body().string("Ethernet1")}});
}

// ---- Input

/// A child keyed by the number 77, which is no enumerator of its key, is created by its record
/// and deleted by the record of its key.
template <class T>
void unknownKeyComesAndGoes(Ptr<T> const& root, int attribute, Body const& arguments,
                            std::function<bool(T const&)> const& present) {
  SCOPED_TRACE(attribute);
  Tap<T> tap(root);
  // The arguments must begin with the number 77, since the deletion below uses it as the key. The
  // id is one not in use, so the far end has to create a new child.
  tap.forge({creationRecord(tap.id, attribute, arguments, unusedId)});
  EXPECT_TRUE(present(*tap.copy));
  tap.forge({{tap.id, -attribute, Body().u32(77)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(present(*tap.copy));
  // One unknown enumerator is counted for the creation and one for the deletion. The arguments may
  // therefore hold no second unknown value, or the total would exceed 2.
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 2U);
}

TEST(StatusInput, AChildUnderAnUnknownEnumeratorIsDeletedByItsKey) {
  // The class is the unknown 77, while the rate unit stays at the known 2, which keeps the
  // expected count right.
  Body const copp = Body().u32(77).u32(100).u32(10).u32(2).u8(5);
  // A generic lambda, so one check serves both roots that hold such classes, the capability record
  // and the hardware root.
  auto const coppOf = [](auto const& root) {
    return bool(root.coppStaticClass(Qos::ClassMapCpStaticType(77)));
  };
  unknownKeyComesAndGoes<Qos::AclHwStatus>(Qos::aclHwStatusFactory("acl"), 268, copp, coppOf);
  unknownKeyComesAndGoes<Qos::HwStatus>(Qos::hwStatusFactory("hardware"), 268, copp, coppOf);
  unknownKeyComesAndGoes<Qos::HwStatus>(
      Qos::hwStatusFactory("hardware"), 271, Body().u32(77),
      [](Qos::HwStatus const& root) { return bool(root.pmapType(Qos::MapType(77))); });
  unknownKeyComesAndGoes<Qos::Status>(
      Qos::statusFactory("status"), 274, Body().u32(77),
      [](Qos::Status const& root) { return bool(root.pmapType(Qos::MapType(77))); });
  unknownKeyComesAndGoes<Qos::Status>(
      Qos::statusFactory("status"), 275, Body().u32(77),
      [](Qos::Status const& root) { return bool(root.cmapType(Qos::MapType(77))); });
}

/// A mirror makes way for a class whose constants differ from those of the one that it holds.
template <class T>
void classIsReplaced(Ptr<T> const& root) {
  Tap<T> tap(root);
  U64 const id =
      tap.idOf(tap.source->coppStaticClassIs(Qos::cmapCpStaticLacp, 100, 10, Qos::rateUnitKbps, 5));
  // The mirror must hold the first class before the record below arrives, or there would be
  // nothing to replace.
  tap.settle();
  // Same id and same class 2, but 300 in place of 100. The arguments are fixed when a class is
  // created, so the mirror can take the new value only by making another object.
  tap.forge({creationRecord(tap.id, 268, Body().u32(2).u32(300).u32(10).u32(2).u8(5), id)});
  EXPECT_EQ(tap.far.error(), "");
  Ptr<Qos::CoppStaticClass const> const copy = tap.copy->coppStaticClass(Qos::cmapCpStaticLacp);
  // Ends the test if the old class was removed and no new one made, as the next check would follow
  // a null pointer.
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->defaultMax(), 300U);
  // The forged record went to the far end alone, so the source must keep its 100.
  EXPECT_EQ(tap.source->coppStaticClass(Qos::cmapCpStaticLacp)->defaultMax(), 100U);
}

TEST(StatusInput, AClassWithOtherConstantsIsDeletedAndCreatedAgain) {
  classIsReplaced<Qos::AclHwStatus>(Qos::aclHwStatusFactory("acl"));
  classIsReplaced<Qos::HwStatus>(Qos::hwStatusFactory("hardware"));
}

TEST(StatusInput, TheHardwareRootChecksEachValueByItsOwnType) {
  using Qos::HwStatus;
  struct Case {
    int attribute;
    Body body;
    /// Empty if the record is taken.
    char const* error;
    // Left null for a record that is refused, which has no value to check.
    std::function<bool(HwStatus const&)> taken = nullptr;
  };
  // The upper bound is the invalid value itself, which is allowed: for a queue id 16 is taken and
  // 17 refused. Enumerators differ by attribute: queue type 9 is an error, yet trust mode 7 is
  // taken and kept as it came.
  Case const cases[] = {
      {292, Body().u8(17).u64(0), "TxQueueId::value < TxQueueId::min or > TxQueueId::invalid"},
      {291, Body().u8(17).raw(queueKeyBytes(3).bytes).u8(2).u64(unusedId),
       "TxQueueId::value < TxQueueId::min or > TxQueueId::invalid"},
      {291, Body().u8(7).u8(3).u32(9).u8(2).u64(unusedId), "QueueType"},
      {306, Body().u8(2).u8(17), "TxQueueId::value < TxQueueId::min or > TxQueueId::invalid"},
      {306, Body().u8(2).u8(16), "",
       [](HwStatus const& hw) { return hw.defaultTcToTxQueueMap(2) == Qos::TxQueueId(16); }},
      {297, Body().u32(0), "ShapeRateVal::value < ShapeRateVal::min or > ShapeRateVal::invalid"},
      {297, Body().u32(150000001), "",
       [](HwStatus const& hw) { return hw.minTxQueueShapeRate().value() == 150000001; }},
      {312, Body().u32(0xFFFFFFFF), "",
       [](HwStatus const& hw) { return hw.ecnMaxQueueThresholdInBytes().value() == 0xFFFFFFFF; }},
      {279, Body().u8(9), "Cos::value < Cos::min or > Cos::invalid not allowed"},
      {281, Body().u32(7), "",
       [](HwStatus const& hw) { return hw.defaultTrustMode() == Qos::TrustMode(7); }},
      {278, Body().u8(17), "TrafficClass::value < TrafficClass::min or > TrafficClass::invalid"},
      {278, Body().u8(16), "",
       [](HwStatus const& hw) { return hw.defaultTrafficClass().value() == 16; }},
      // A threshold is checked in its number, whatever its unit.
      {318, Body().u32(0).u32(0), "EcnDelayThresholdValue::value < EcnDelayThresholdValue::min"},
      {320, Body().u32(0).u32(100000001), "",
       [](HwStatus const& hw) {
         // The unit comes first in the record, 0 for nanoseconds, and the number second. In the
         // case before this one it is thus the second zero that is refused.
         return hw.ecnDelayGranularity() ==
                Qos::EcnDelayThreshold(Qos::ecnDelayThresholdNs, 100000001);
       }},
      // A table's record is checked in its index and in its value, each by its own type.
      {302, Body().u8(9).u8(1), "Cos::value < Cos::min or > Cos::invalid not allowed"},
      {302, Body().u8(8).u8(17), "TrafficClass::value < TrafficClass::min or > "},
      {302, Body().u8(8).u8(15), "",
       [](HwStatus const& hw) { return hw.defaultCosToTcMap(Qos::Cos(8)).value() == 15; }},
  };
  for (Case const& each : cases) {
    // A new tap for each case, because the error of a refused record stays with the far end and
    // would be read as the next case's.
    Tap tap(Qos::hwStatusFactory("hardware"));
    Record const record{tap.id, each.attribute, each.body};
    SCOPED_TRACE(record);
    tap.forge({record});
    // An empty expected text is found in any string, so for a record that is taken this check says
    // nothing. The one inside the branch below requires the error to be empty.
    EXPECT_THAT(tap.far.error().c_str(), testing::HasSubstr(each.error));
    if (each.taken) {
      EXPECT_EQ(tap.far.error(), "");
      EXPECT_TRUE(each.taken(*tap.copy));
    }
  }
}

TEST(StatusInput, AConstantsIdIsSkippedLikeAnUnknownOne) {
  Tap tap(Qos::hwStatusFactory("hardware"));
  // Declared after the tap, so it is destroyed before it and does not outlive the copy that it
  // watches.
  Reaction const observer(tap.copy);
  // The two ids to be skipped come first and the ordinary attribute last. The 5 can arrive intact
  // only if the reader steps over both earlier bodies by their exact length.
  tap.forge({{tap.id, 273, Body().u8(3), false, 1},
             {tap.id, 275, Body().u8(3), false, 1},
             {tap.id, 272, Body().u8(5), false, 1}});
  EXPECT_EQ(tap.far.error(), "");
  // The observer must hear of 272 and of nothing else, so skipping a record also means giving no
  // notice of it.
  EXPECT_THAT(observer.heard, testing::ElementsAre(272));
  EXPECT_EQ(tap.copy->numTcSupported(), 5);
}

}  // namespace
}  // namespace Testing
