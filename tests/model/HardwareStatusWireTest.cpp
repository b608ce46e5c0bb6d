// What the mirror of a slice's status, of the counter tree and of the request and LAG records does
// with each record that it may be given: the ones their sources write, and the ones they do not.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;
using namespace Qos;

// A programming status is a plain number on the link: one that names no outcome is counted once
// and kept as it came, on the slice roots and on a feature's result alike.
TEST(HardwareStatusWire, AStatusThatNamesNoOutcomeIsCountedAndKept) {
  Ptr<SliceHwStatus> const slice = sliceHwStatusFactory("slice");
  Ptr<HwProgrammingVersionAndStatus> const feature = slice->hwProgrammingVersionAndStatusIs(wred);
  Tap tap(slice);
  Ptr<HwProgrammingVersionAndStatus> const mirrored = tap.copy->hwProgrammingVersionAndStatus(wred);
  Reaction const rootHeard(tap.copy);
  Reaction const featureHeard(mirrored);
  tap.forge({{tap.id, 264, Body().u32(7)}, {tap.idOf(feature), 260, Body().u32(0xFFFFFFFF)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.copy->status(), HwProgrammingStatus(7));
  EXPECT_EQ(mirrored->hwProgrammingStatus(), HwProgrammingStatus(0xFFFFFFFF));
  EXPECT_THAT(rootHeard.heard, testing::ElementsAre(264));
  EXPECT_THAT(featureHeard.heard, testing::ElementsAre(260));
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 2U);
  EXPECT_EQ(carryAll(tap.far, tap.near), Records{});

  Tap acl(aclSliceHwStatusFactory("slice"));
  acl.forge({{acl.id, 262, Body().u32(2)}});
  EXPECT_EQ(acl.copy->status(), HwProgrammingStatus(2));
  EXPECT_EQ(acl.far.demuxer().unknownEnums(), 1U);
}

// An alternative-id record names its attribute in a list; each type takes from it only the ids of
// its own collections and their deletions. The two slice roots and the two levels of the counter
// tree number them differently, and a chip has none.
TEST(HardwareStatusWire, AnAlternativeIdRecordTakesOnlyTheIdsOfTheTypesOwnCollections) {
  // The list's end, no offset of the entity id, the list, and the U32 that follows a positive id.
  auto const listing = [](int id) { return Body().u16(8).u16(0).u32(id).u32(0); };
  {
    Tap tap(sliceHwStatusFactory("slice"));
    // 300 and 301 are no ids of the root; the list goes on to 263.
    Body const longer = Body().u16(16).u16(0).u32(300).u32(301).u32(263).u32(0);
    tap.forge({{tap.id, 144, longer.u32(5).u64(unusedId)},
               // 260 is a flag, and the record is passed over.
               {tap.id, 144, listing(260).u8(0)}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->hwProgrammingVersionAndStatus(wred));
    EXPECT_TRUE(tap.copy->dscpToCosRewriteEnabled());
    tap.forge({{tap.id, -144, Body().u16(8).u16(0).u32(-263).u32(5)}});
    EXPECT_FALSE(tap.copy->hwProgrammingVersionAndStatus(wred));
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 1U);
  }
  {
    Tap tap(aclSliceHwStatusFactory("slice"));
    // Here 263 is a time, and the features are 261.
    tap.forge({{tap.id, 144, listing(263).u32(5).u64(unusedId)}});
    EXPECT_FALSE(tap.copy->hwProgrammingVersionAndStatus(wred));
    tap.forge({{tap.id, 144, listing(261).u32(5).u64(unusedId)}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->hwProgrammingVersionAndStatus(wred));
  }
  {
    Tap tap(sliceHwCounterFactory("Linecard1"));
    tap.forge({{tap.id, 144, listing(258).raw(timeBody(2.5).bytes)},
               {tap.id, 144, listing(259).string("Chip0").u64(unusedId)}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.copy->counterUpdateTime(), 0.0);
    EXPECT_TRUE(tap.copy->perChipCount("Chip0"));
  }
  {
    Tap tap(hwCounterFactory("counters"));
    tap.forge({{tap.id, 144, listing(258).string("Linecard1").u64(unusedId)}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->sliceHwCounter("Linecard1"));
  }
  {
    Ptr<HwCounter> const tree = hwCounterFactory("counters");
    Ptr<ChipCounter> const chip = tree->sliceHwCounterIs("Linecard1")->perChipCountIs("Chip0");
    Tap tap(tree);
    tap.forge({{tap.idOf(chip), 144, listing(258).u64(7)}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.copy->sliceHwCounter("Linecard1")->perChipCount("Chip0")->ecnCount(), 0U);
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 1U);
  }
}

// A record in an explicit input is read and dropped, and answered with the entity's own state of
// that attribute or key: a creation record where the child is there, a deletion where it is not.
TEST(HardwareStatusWire, ARecordInAnExplicitInputIsAnsweredWithWhatTheSourceHolds) {
  {
    Ptr<SliceHwStatus> const slice = sliceHwStatusFactory("slice");
    slice->statusIs(hwPrgmFail);
    slice->configVersionUpdateTimeIs(3.0);
    Ptr<HwProgrammingVersionAndStatus> const feature = slice->hwProgrammingVersionAndStatusIs(ecn);
    feature->versionIs(2.0);
    Tap tap(slice);
    U64 const featureId = tap.idOf(feature);
    ask(tap.sender(), 264, Body().u32(1));
    ask(tap.sender(), 262, timeBody(9.0));
    ask(tap.sender(), 258, Body().u8(1));
    ask(tap.sender(), 263, Body().u32(3).u64(unusedId));
    ask(tap.sender(), -263, Body().u32(5));
    ask(adapterAt(tap.near, feature), 259, timeBody(5.0));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 264, Body().u32(0)},
                                   {tap.id, 262, timeBody(3.0)},
                                   fixedRecord(tap.id, 258, Body().u8(0)),
                                   creationRecord(tap.id, 263, Body().u32(3), featureId),
                                   {tap.id, -263, Body().u32(5)},
                                   {featureId, 259, timeBody(2.0)}}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Ptr<HwCounter> const tree = hwCounterFactory("counters");
    Ptr<SliceHwCounter> const slice = tree->sliceHwCounterIs("Linecard1");
    slice->counterUpdateTimeIs(4.0);
    Ptr<ChipCounter> const chip = slice->perChipCountIs("Chip0");
    chip->ecnCountIs(9);
    Tap tap(tree);
    U64 const sliceId = tap.idOf(slice);
    ask(tap.sender(), 258, Body().string("Linecard2").u64(unusedId));
    ask(tap.sender(), -258, Body().string("Linecard1"));
    ask(adapterAt(tap.near, slice), 258, timeBody(1.0));
    ask(adapterAt(tap.near, chip), 258, Body().u64(1));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, -258, Body().string("Linecard2")},
                                   creationRecord(tap.id, 258, Body().string("Linecard1"), sliceId),
                                   {sliceId, 258, timeBody(4.0)},
                                   fixedRecord(tap.idOf(chip), 258, Body().u64(9))}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Ptr<IntfToLagMap> const lags = intfToLagMapFactory("lags");
    lags->portToLagIs("Ethernet1", "Port-Channel10");
    Tap tap(lags);
    ask(tap.sender(), 258, ethernetBytes(1).raw(portChannelBytes(3).bytes));
    ask(tap.sender(), -258, ethernetBytes(2));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 258, ethernetBytes(1).raw(portChannelBytes(10).bytes)},
                                   {tap.id, -258, ethernetBytes(2)}}));
  }
  {
    Ptr<CounterConfig> const requests = counterConfigFactory("requests");
    requests->clearPdpCountersRequestTimeIs(2.0);
    Tap tap(requests);
    ask(tap.sender(), 261, timeBody(5.0));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 261, timeBody(2.0)}}));
    EXPECT_EQ(requests->clearPdpCountersRequestTime(), 2.0);
  }
}

// A close marker removes each child that the transaction did not confirm: with no open marker
// before it, those that no record of this link made, here one that the mirror's host added.
TEST(HardwareStatusWire, ACloseMarkerAloneRemovesOnlyTheChildrenThatTheLinkDidNotBring) {
  Ptr<HwCounter> const tree = hwCounterFactory("counters");
  tree->sliceHwCounterIs("Linecard1");
  Tap tap(tree);
  tap.copy->sliceHwCounterIs("local");
  tap.forge({markerRecord(tap.id, 258, Marker::close)});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->sliceHwCounter("Linecard1"));
  EXPECT_FALSE(tap.copy->sliceHwCounter("local"));

  // An abort between the two markers leaves the marks that the open one made.
  Ptr<Shadow> const copies = new Shadow("copies");
  for (char const* name : {"a", "b"}) copies->sliceStatusBaseIs(name);
  Tap shadow(copies);
  shadow.forge({markerRecord(shadow.id, 258, Marker::open),
                creationRecord(shadow.id, 258, Body().string("a"),
                               shadow.idOf(copies->sliceStatusBase("a"))),
                markerRecord(shadow.id, 258, Marker::abort),
                markerRecord(shadow.id, 258, Marker::close)});
  EXPECT_EQ(shadow.far.error(), "");
  EXPECT_TRUE(shadow.copy->sliceStatusBase("a"));
  EXPECT_FALSE(shadow.copy->sliceStatusBase("b"));
  EXPECT_EQ(carryAll(shadow.far, shadow.near), Records{});
}

// Each of these types, sent without its parent, names itself by its full type name and its
// constructor arguments: a name, or for a feature's result the feature's number.
TEST(HardwareStatusWire, AnOrphanRecordNamesTheTypeAndItsArguments) {
  auto const expect = [](auto tap, char const* type, Body const& arguments) {
    SCOPED_TRACE(type);
    tap.sender().doSerializeOrphan();
    EXPECT_EQ(tap.sent().at(0), orphanRecord({type}, arguments, tap.id));
  };
  Body const named = Body().string("r");
  expect(Tap(hwCounterFactory("r")), "Qos::HwCounter", named);
  expect(Tap(sliceHwCounterFactory("r")), "Qos::SliceHwCounter", named);
  expect(Tap(chipCounterFactory("r")), "Qos::ChipCounter", named);
  expect(Tap(counterConfigFactory("r")), "Qos::CounterConfig", named);
  expect(Tap(hwConfigFactory("r")), "Qos::HwConfig", named);
  expect(Tap(intfToLagMapFactory("r")), "Qos::IntfToLagMap", named);
  expect(Tap(Ptr<Shadow>(new Shadow("r"))), "Qos::Shadow", named);
  expect(Tap(Ptr<SliceStatusBase>(new SliceStatusBase("r"))), "Qos::SliceStatusBase", named);
  expect(Tap(hwProgrammingVersionAndStatusFactory(nonEct)), "Qos::HwProgrammingVersionAndStatus",
         Body().u32(10));
}

}  // namespace
}  // namespace Testing
