// The hardware's capability root on a link: its first walk, which shows every attribute's form and
// starting value, the values that its mirror refuses, and the records that it answers.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>

#include "support/Queues.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;
using namespace Qos;

/// The forms in which a scalar travels.
enum class Form { flag, byte, word, nominalByte, number, seconds, delay };

struct Scalar {
  int id;
  Form form;
  /// Its starting value; a delay's threshold, with the unit in `unit`.
  U64 start;
  U64 unit = 0;
};

Record scalarRecord(U64 entity, Scalar const& scalar) {
  switch (scalar.form) {
    case Form::flag:
    case Form::byte: return fixedRecord(entity, scalar.id, Body().u8(scalar.start));
    case Form::word: return fixedRecord(entity, scalar.id, Body().u32(scalar.start));
    case Form::nominalByte: return {entity, scalar.id, Body().u8(scalar.start)};
    case Form::number: return {entity, scalar.id, Body().u32(scalar.start)};
    case Form::seconds: return {entity, scalar.id, timeBody(double(scalar.start))};
    case Form::delay: return {entity, scalar.id, Body().u32(scalar.unit).u32(scalar.start)};
  }
  return {};
}

// A new link walks the root in the order of its ids, the two constants left out: each scalar at
// its starting value in the form of its type, each collection between its markers, and each
// table slot by slot, the sentinel included, as is every empty slot of the queue table.
TEST(CapabilityWire, AFirstWalkSendsEveryAttributeInIdOrderAtItsStartingValue) {
  using enum Form;
  Scalar const scalars[] = {
      {258, flag, 0},
      {259, flag, 0},
      {260, flag, 0},
      {261, flag, 0},
      {262, flag, 0},
      {263, flag, 1},
      {264, flag, 1},
      {265, flag, 0},
      {266, flag, 0},
      {267, flag, 0},
      {269, byte, 0},
      {270, flag, 0},
      {272, byte, 16},
      {274, byte, 16},
      {276, flag, 0},
      {277, flag, 1},
      {278, nominalByte, 16},
      {279, nominalByte, 8},
      {280, nominalByte, 64},
      {281, number, 0},
      {282, flag, 0},
      {283, flag, 0},
      {284, flag, 0},
      {285, flag, 1},
      {286, flag, 0},
      {287, flag, 0},
      {288, flag, 0},
      {289, byte, 16},
      {290, byte, 16},
      {295, flag, 0},
      {296, flag, 0},
      {297, number, 1},
      {298, number, 1},
      {299, number, 100000000},
      {300, number, 150000000},
      {301, flag, 0},
      {308, seconds, 0},
      {309, flag, 0},
      {310, flag, 0},
      {311, flag, 1},
      {312, number, 0xFFFFFFFF},
      {313, word, 1},
      {314, flag, 1},
      {315, flag, 0},
      {316, flag, 0},
      {317, flag, 0},
      {318, delay, 1, 0},
      {319, delay, 100000000, 0},
      {320, delay, 100000001, 1},
      {321, flag, 0},
      {322, flag, 0},
      {323, flag, 1},
      {324, flag, 0},
      {325, flag, 0},
      {326, number, 1},
      {327, number, 150000000},
      {328, number, 1},
      {329, number, 150000000},
      {331, flag, 0},
      {332, flag, 0},
  };
  // The tables: their slots, and the sentinel of what they hold.
  struct Table {
    int id, slots, sentinel;
  };
  Table const tables[] = {{302, 9, 16},  {303, 65, 16}, {304, 17, 8},
                          {305, 17, 64}, {306, 17, 16}, {307, 17, 16}};

  Ptr<HwStatus> const root = hwStatusFactory("hardware");
  Wire wire(root);
  U64 const id = adapterAt(wire.near, root).entityId().value();
  Records expected;
  auto const pass = [&](int attribute, std::function<void()> const& entries) {
    expected.push_back(markerRecord(id, attribute, Marker::open));
    entries();
    expected.push_back(markerRecord(id, attribute, Marker::close));
  };
  std::size_t next = 0;
  for (int attribute = 258; attribute <= 332; ++attribute) {
    if (next < std::size(scalars) && scalars[next].id == attribute) {
      expected.push_back(scalarRecord(id, scalars[next++]));
    } else if (attribute == 292) {
      pass(292, [&] {
        for (int slot = 0; slot < 17; ++slot) expected.push_back({id, 292, Body().u8(slot).u64(0)});
      });
    } else if (attribute >= 302 && attribute <= 307) {
      Table const& table = tables[attribute - 302];
      pass(attribute, [&] {
        for (int slot = 0; slot < table.slots; ++slot) {
          expected.push_back({id, attribute, Body().u8(slot).u8(table.sentinel)});
        }
      });
    } else if (attribute != 273 && attribute != 275) {
      // The five collections and the scheduling groups, all empty.
      pass(attribute, [] {});
    }
  }
  ASSERT_EQ(next, std::size(scalars));
  EXPECT_EQ(ofEntity(carryAll(wire.near, wire.far), id), expected);
  EXPECT_EQ(difference(root, wire.mirror<HwStatus>()), "");
}

TEST(CapabilityInput, EachValueIsCheckedByItsOwnType) {
  expectForged<HwStatus>(
      [] { return hwStatusFactory("hardware"); },
      {
          {278, Body().u8(17),
           "TrafficClass::value < TrafficClass::min or > TrafficClass::invalid not allowed"},
          {278, Body().u8(16), "", 0,
           [](HwStatus const& hw) { return hw.defaultTrafficClass() == TrafficClass(16); }},
          {280, Body().u8(65), "Dscp::value < Dscp::min or > Dscp::invalid not allowed"},
          {302, Body().u8(9).u8(2), "Cos::value < Cos::min or > Cos::invalid not allowed"},
          {303, Body().u8(65).u8(2), "Dscp::value < Dscp::min or > Dscp::invalid not allowed"},
          {304, Body().u8(17).u8(2), "TrafficClass::value"},
          {304, Body().u8(2).u8(9), "Cos::value < Cos::min or > Cos::invalid not allowed"},
          {305, Body().u8(2).u8(65), "Dscp::value"},
          {318, Body().u32(2).u32(5), "EcnDelayThresholdUnit"},
          {319, Body().u32(0).u32(100000002),
           "EcnDelayThresholdValue::value < EcnDelayThresholdValue::min or > "
           "EcnDelayThresholdValue::invalid not allowed"},
          {320, Body().u32(0).u32(100000001), "", 0,
           [](HwStatus const& hw) {
             return hw.ecnDelayGranularity() == EcnDelayThreshold(ecnDelayThresholdNs, 100000001);
           }},
          {326, Body().u32(0),
           "GuaranteedBwVal::value < GuaranteedBwVal::min or > GuaranteedBwVal::invalid not "
           "allowed"},
          {329, Body().u32(150000002), "GuaranteedBwVal::value"},
          {327, Body().u32(150000001), "", 0,
           [](HwStatus const& hw) { return hw.maxGuaranteedBwKbps().value() == 150000001; }},
          {-291, Body().u8(17).u32(1),
           "TxQueueId::value < TxQueueId::min or > TxQueueId::invalid not allowed"},
          {-291, Body().u8(3).u32(9), "QueueType"},
          // Both the class and its rate's unit name no enumerator.
          {268, Body().u32(77).u32(100).u32(10).u32(9).u8(5).u64(unusedId), "", 2,
           [](HwStatus const& hw) {
             Ptr<CoppStaticClass const> const copp = hw.coppStaticClass(ClassMapCpStaticType(77));
             return copp && copp->defaultRateUnit() == RateUnit(9);
           }},
      });
}

// The scheduling groups keep only the keys that their pass brought; the markers of a table or of
// the queue table change no slot; the negative ids of the tables are no records.
TEST(CapabilityInput, MarkersKeepWhatTheirPassBroughtAndLeaveTheTablesAlone) {
  Ptr<HwStatus> const root = hwStatusFactory("hardware");
  root->isSchGroupConfigurableIs(1, true);
  root->isSchGroupConfigurableIs(2, true);
  root->defaultCosToTcMapIs(3, 5);
  root->hwTxQueueIs(4, root->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2));
  Tap tap(root);
  tap.forge({markerRecord(tap.id, 293, Marker::open),
             fixedRecord(tap.id, 293, Body().u8(2).u8(1)),
             markerRecord(tap.id, 293, Marker::close),
             markerRecord(tap.id, 302, Marker::open),
             markerRecord(tap.id, 302, Marker::close),
             markerRecord(tap.id, 292, Marker::open),
             markerRecord(tap.id, 292, Marker::close),
             {tap.id, -302, Body().u8(3)},
             {tap.id, -292, Body().u8(4)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->isSchGroupConfigurable(1));
  EXPECT_TRUE(tap.copy->isSchGroupConfigurable(2));
  EXPECT_EQ(tap.copy->defaultCosToTcMap(3), TrafficClass(5));
  EXPECT_TRUE(tap.copy->hwTxQueue(4));
  EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 2U);
}

// A record in an explicit input is answered with what the root holds: a scalar, a slot, a queue
// slot as the id of the queue that it names, a group's flag, or a child's creation or deletion.
TEST(CapabilityInput, ARecordInAnExplicitInputIsAnsweredWithWhatTheRootHolds) {
  Ptr<HwStatus> const root = hwStatusFactory("hardware");
  root->numTcSupportedIs(8);
  root->defaultCosToTcMapIs(3, 5);
  Ptr<HwTxQueue> const queue = root->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2);
  root->hwTxQueueIs(4, queue);
  root->isSchGroupConfigurableIs(1, false);
  Ptr<PolicyMapTypeHwStatus> const maps = root->pmapTypeIs(mapQos);
  Tap tap(root);
  ask(tap.sender(), 272, Body().u8(2));
  ask(tap.sender(), 302, Body().u8(3).u8(0));
  ask(tap.sender(), 292, Body().u8(4).u64(0));
  ask(tap.sender(), 293, Body().u8(1).u8(1));
  ask(tap.sender(), -293, Body().u8(6));
  ask(tap.sender(), -271, Body().u32(1));
  ask(tap.sender(), 271, Body().u32(77).u64(unusedId));
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 272, Body().u8(8)),
                                 {tap.id, 302, Body().u8(3).u8(5)},
                                 {tap.id, 292, Body().u8(4).u64(tap.idOf(queue))},
                                 fixedRecord(tap.id, 293, Body().u8(1).u8(0)),
                                 fixedRecord(tap.id, -293, Body().u8(6)),
                                 creationRecord(tap.id, 271, Body().u32(1), tap.idOf(maps)),
                                 {tap.id, -271, Body().u32(77)}}));
  // The map type 77 names no enumerator; it is counted though it is only answered.
  EXPECT_EQ(tap.near.demuxer().unknownEnums(), 1U);
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

}  // namespace
}  // namespace Testing
