// The counter tree, the request time stamps and the membership of link aggregation groups.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Thrown.h"
#include "support/Transcript.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;
using Ovrix::IntfId;

TEST(CounterTree, AMirrorGetsAllSixtyFourBitsOfACountAndItsReset) {
  auto const counters = Qos::hwCounterFactory("counters");
  auto const chip = counters->sliceHwCounterIs("Linecard1")->perChipCountIs("Chip0");
  Wire wire(counters);
  wire.settle();
  // The mirror's children are looked up only after the first settle, and the same chip object is
  // kept through the loop, so later counts must reach the existing object in place.
  auto const mirrored =
      wire.mirror<Qos::HwCounter>()->sliceHwCounter("Linecard1")->perChipCount("Chip0");
  EXPECT_EQ(mirrored->name(), "Chip0");

  // 1ULL << 32 has a zero low half, so a path that kept only 32 bits would show 0. Zero comes last
  // because a new count already starts at 0: following ~0ULL, it is a real change that has to
  // cross the wire.
  for (Kiv::U64 const count : {1ULL << 32, ~0ULL, 0ULL}) {
    chip->ecnCountIs(count);
    wire.settle();
    EXPECT_EQ(mirrored->ecnCount(), count);
  }
}

TEST(CounterTree, ReflectiveInstantiationWantsExactlyOneName) {
  auto const slice = Qos::sliceHwCounterFactory("Linecard1");
  // The value argument is null and the names go in as the argument list, so the call creates a
  // child from its name alone.
  auto const instantiate = [&](auto const&... names) {
    return apply(handleOf(slice), "perChipCount", Op::set, nullptr,
                 Kiv::argumentList(Kiv::Name(names)...));
  };
  EXPECT_EQ(thrown<Kiv::TypeException>([&] { instantiate(); }), "name");
  EXPECT_EQ(thrown<Kiv::UnknownArgException>([&] { instantiate("a", "b"); }), "perChipCount");
  // Both rejected calls must leave the collection as it was, with no half-made child.
  EXPECT_TRUE(slice->perChipCount().empty());

  // An empty string still counts as one name and is a usable key. Comparing pointers shows that
  // the reflective call returned the stored child itself, not an equal one.
  auto const unnamed = entityOf(instantiate(""));
  EXPECT_EQ(slice->perChipCount("").ptr(), unnamed.ptr());
}

TEST(RequestTimes, AnyOtherTimeIsARequestEvenAnEarlierOne) {
  auto const requests = Qos::counterConfigFactory("requests");
  Wire wire(requests);
  wire.settle();
  // Listening starts after the first settle, so the initial synchronisation adds no lines to the
  // transcript.
  auto const heard = Transcript::of(wire.mirror<Qos::CounterConfig>());

  requests->clearCoppCountersRequestTimeIs(100.25);
  requests->clearPdpCountersRequestTimeIs(100.25);
  // Repeating 100.25 changes nothing and is not announced, while the next write, 100.125, is
  // earlier than the stored 100.25 and still is. Four writes therefore give three lines: the test
  // is for a different time, not a later one.
  requests->clearPdpCountersRequestTimeIs(100.25);
  requests->clearCoppCountersRequestTimeIs(100.125);
  wire.settle();
  EXPECT_THAT(heard->take(),
              testing::ElementsAre("clearCoppCountersRequestTime", "clearPdpCountersRequestTime",
                                   "clearCoppCountersRequestTime"));
}

TEST(LagMembership, APortWithoutAnEntryHasTheEmptyInterfaceId) {
  auto const lags = Qos::intfToLagMapFactory("lags");
  IntfId const port = "Ethernet1";
  lags->portToLagIs(port, "Port-Channel10");
  EXPECT_EQ(lags->portToLagDel(port), IntfId("Port-Channel10"));

  EXPECT_EQ(lags->portToLag(port), IntfId(""));
  EXPECT_EQ(lags->portToLagDel(port), IntfId(""));
  // The reflective get and delete must agree with the typed calls on a missing key: each yields a
  // handle holding the empty id.
  for (int const code : {Op::get, Op::del}) {
    Handle const lag = apply(handleOf(lags), "portToLag", code, Kiv::handleOn(port));
    EXPECT_EQ(Kiv::valueOf<IntfId>(lag), IntfId(""));
  }
}

TEST(LagMembership, ResynchronisingAMirrorAnnouncesOnlyTheDifferences) {
  auto const source = Qos::intfToLagMapFactory("lags");
  auto const mirror = Qos::intfToLagMapFactory("lags");
  // Ethernet1 has the same lag on both sides and stays silent, Ethernet3 is missing from the
  // mirror and is added, and Ethernet2 is unknown to the source and is removed. The addition is
  // expected before the removal.
  for (IntfId const port : {"Ethernet1", "Ethernet2"}) mirror->portToLagIs(port, "Port-Channel1");
  for (IntfId const port : {"Ethernet1", "Ethernet3"}) source->portToLagIs(port, "Port-Channel1");
  auto const heard = Transcript::of(mirror);

  Wire(source, mirror).settle();
  EXPECT_THAT(heard->take(),
              testing::ElementsAre("portToLag['Ethernet3']", "portToLag['Ethernet2']"));
  // A transcript line gives only the key, not whether it was set or removed, so the contents are
  // compared as well.
  EXPECT_EQ(difference(source, mirror), "");
}

TEST(CounterTree, EachLevelSendsItsChildrenByNameAndItsValuesInTheirOwnForm) {
  Tap tap(Qos::hwCounterFactory("counters"));
  Ptr<Qos::SliceHwCounter> const slice = tap.source->sliceHwCounterIs("Linecard1");
  U64 const sliceId = tap.idOf(slice);
  // A double is sent even at zero: the bytes of -0 differ, though it equals 0.
  EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 258, Body().string("Linecard1"), sliceId),
                                 {sliceId, 258, timeBody(0)},
                                 markerRecord(sliceId, 259, Marker::open),
                                 markerRecord(sliceId, 259, Marker::close)}));
  // The creation record is addressed to the parent slice and carries the name and the new id; the
  // chip's own count follows under that new id, even at zero.
  Ptr<Qos::ChipCounter> const chip = slice->perChipCountIs("Chip0");
  U64 const chipId = tap.idOf(chip);
  EXPECT_EQ(tap.sent(), (Records{creationRecord(sliceId, 259, Body().string("Chip0"), chipId),
                                 fixedRecord(chipId, 258, Body().u64(0))}));

  // This count has bits set on both sides of the 32-bit boundary, so losing either half would
  // show.
  chip->ecnCountIs(U64{1} << 40 | 5);
  slice->counterUpdateTimeIs(1.5);
  // The chip goes before its slice, so its removal is still sent under the slice's id. A removal
  // negates the attribute id and carries just the name.
  slice->perChipCountDel("Chip0");
  tap.source->sliceHwCounterDel("Linecard1");
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(chipId, 258, Body().u64(U64{1} << 40 | 5)),
                                 {sliceId, 258, timeBody(1.5)},
                                 {sliceId, -259, Body().string("Chip0")},
                                 {tap.id, -258, Body().string("Linecard1")}}));
}

TEST(RequestTimes, EachRequestIsADoubleUnderItsOwnId) {
  Tap counters(Qos::counterConfigFactory("requests"));
  counters.source->pmapCounterUpdateRequestTimeIs(1.0);
  counters.source->clearCoppCountersRequestTimeIs(2.0);
  counters.source->clearPolicyQosCountersRequestTimeIs(0.5);
  // A negative time is sent like any other value.
  counters.source->clearPdpCountersRequestTimeIs(-1.0);
  EXPECT_EQ(counters.sent(), (Records{{counters.id, 258, timeBody(1.0)},
                                      {counters.id, 259, timeBody(2.0)},
                                      {counters.id, 260, timeBody(0.5)},
                                      {counters.id, 261, timeBody(-1.0)}}));

  // Attribute ids belong to the type: 258 and 259 name different attributes here than in the
  // counter requests above.
  Tap hardware(Qos::hwConfigFactory("requests"));
  hardware.source->configVersionUpdateTimeIs(3.0);
  hardware.source->clearHwStatusErrorRequestTimeIs(4.0);
  EXPECT_EQ(hardware.sent(),
            (Records{{hardware.id, 258, timeBody(3.0)}, {hardware.id, 259, timeBody(4.0)}}));
}

TEST(LagMembership, AnEntryIsThePortAndTheLagAndADeletionThePortAlone) {
  Tap tap(Qos::intfToLagMapFactory("lags"));
  tap.source->portToLagIs("Ethernet1", "Port-Channel10");
  // The entry is gone before the records are read, yet both the set and the deletion are expected:
  // they do not cancel out.
  tap.source->portToLagDel("Ethernet1");
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 258, ethernetBytes(1).raw(portChannelBytes(10).bytes)},
                                 {tap.id, -258, ethernetBytes(1)}}));
}

TEST(LagMembership, TheEndOfATransactionRemovesTheEntriesItDidNotConfirm) {
  auto const source = Qos::intfToLagMapFactory("lags");
  for (IntfId const port : {"Ethernet1", "Ethernet2", "Ethernet3"}) {
    source->portToLagIs(port, "Port-Channel1");
  }
  Tap tap(source);
  auto const heard = Transcript::of(tap.copy);
  // Taken before the forged records arrive, this is the baseline for counting what they alone
  // change.
  Kiv::U32 const changes = tap.copy->changeCount();

  // Between the markers, Ethernet1 is confirmed with its old lag and Ethernet4 is new. Ethernet2
  // and Ethernet3 are not mentioned, so the close marker drops them.
  tap.forge({markerRecord(tap.id, 258, Marker::open),
             {tap.id, 258, ethernetBytes(1).raw(portChannelBytes(1).bytes)},
             {tap.id, 258, ethernetBytes(4).raw(portChannelBytes(1).bytes)},
             markerRecord(tap.id, 258, Marker::close)});
  ASSERT_EQ(tap.far.error(), "");
  std::vector<std::string> const lines = heard->take();
  // This must stop the test on failure, since the lines below index the first element and step
  // past it.
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], "portToLag['Ethernet4']");
  // Ethernet4 comes first because it is applied before the close marker; the order of the two
  // removals is left open.
  EXPECT_THAT(std::vector(lines.begin() + 1, lines.end()),
              testing::UnorderedElementsAre("portToLag['Ethernet2']", "portToLag['Ethernet3']"));
  // One addition and two removals make three; confirming Ethernet1 with an equal value does not
  // count as a change.
  EXPECT_EQ(tap.copy->changeCount(), changes + 3);
  EXPECT_EQ(tap.copy->portToLag("Ethernet1"), IntfId("Port-Channel1"));
  EXPECT_EQ(tap.copy->portToLag("Ethernet4"), IntfId("Port-Channel1"));
  EXPECT_EQ(tap.copy->portToLag("Ethernet2"), IntfId(""));
  EXPECT_EQ(tap.copy->portToLag("Ethernet3"), IntfId(""));
}

}  // namespace
}  // namespace Testing
