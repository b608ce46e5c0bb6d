#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <sstream>

#include "support/Queues.h"
#include "support/StreamForm.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::RangeException;
using Kiv::strepToValue;
using testing::AllOf;
using testing::EndsWith;
using testing::StartsWith;

TEST(StructureText, NamesTheTypeAndEachFieldInOrder) {
  EXPECT_EQ((std::ostringstream() << TxQueue()).str(),
            "Value('Qos::TxQueue', ** {'id': 16, 'type': 'ucq'})");
  EXPECT_EQ(valueToStrep(ShapeRate()),
            "Value('Qos::ShapeRate', ** {'rate': 150000001, 'unit': 'shapeRateKbps'})");
  EXPECT_EQ(valueToStrep(GuaranteedBw()),
            "Value('Qos::GuaranteedBw', ** {'bw': 150000001, 'unit': 'guaranteedBwKbps'})");
  EXPECT_EQ(valueToStrep(EcnDelayThreshold()),
            "Value('Qos::EcnDelayThreshold', ** {'unit': 'ecnDelayThresholdInvalidUnit', "
            "'threshold': 100000001})");
  EXPECT_EQ(valueToStrep(ActionStatus()),
            "Value('Qos::ActionStatus', ** {'type': 'actionSetShape', 'prgmd': False})");
  EXPECT_EQ(valueToStrep(IntfPairKey("Ethernet1", "")),
            "Value('Qos::IntfPairKey', ** {'intfId': 'Ethernet1', 'lagIntf': ''})");
  EXPECT_EQ(valueToStrep(ServicePolicyKey()),
            "Value('Qos::ServicePolicyKey', ** {'type': 'mapControlPlane', 'direction': 'input', "
            "'pmapName': ''})");
}

TEST(StructureText, MayGiveFieldsInAnyOrderOrTwiceOrNotAtAll) {
  std::pair<char const*, TxQueue> const cases[] = {
      {"Value('Qos::TxQueue',**{'type':'mcq','id':3})", queueKey(3, mcq)},
      {"  Value ( 'Qos::TxQueue' , ** { 'id' : 3 , 'type' : 'mcq' } ) ", queueKey(3, mcq)},
      {"Value('Qos::TxQueue', ** {'id': 1, 'id': 2})", queueKey(2)},
      {"Value('Qos::TxQueue', ** {'type': 'mcq'})", queueKey(16, mcq)},
      {"Value('Qos::TxQueue', ** {})", queueKey(16)},
  };
  for (auto const& [text, value] : cases) EXPECT_EQ(strepToValue<TxQueue>(text), value) << text;
  EXPECT_EQ(strepToValue<EcnDelayThreshold>("Value('Qos::EcnDelayThreshold', ** {})").unit(),
            ecnDelayThresholdInvalidUnit);
}

TEST(StructureText, SaysWhatIsWrongWithIt) {
  auto const error = [](Kiv::String8 const& rest) {
    return thrown<RangeException>([&] { strepToValue<TxQueue>("Value('Qos::TxQueue" + rest); });
  };
  EXPECT_EQ(error("', ** {"), "premature end of value type TxQueue");
  EXPECT_EQ(error("', ** {'id': 3 "), "premature end of value type TxQueue");
  EXPECT_EQ(error("', ** {'hash': 3})"), "TxQueue has no such attribute: hash");
  EXPECT_EQ(error("', ** {'Id': 3})"), "TxQueue has no such attribute: Id");
  EXPECT_EQ(error("', ** {})x"), "junk at column 28 deserializing Value('Qos::TxQueue', ** {})x");
  EXPECT_THAT(error("', ** {'id': 17})"),
              AllOf(StartsWith("TxQueueId::value < TxQueueId::min or > TxQueueId::invalid"),
                    EndsWith(" id")));
  EXPECT_THAT(error("', ** {'type': 'x'})"), AllOf(StartsWith("QueueType"), EndsWith(" type")));
  for (char const* rest : {"Id', ** {})", "', ** {'id': 3 'type': 'ucq'})", "', ** {'id': 3,})",
                           "', ** {'id' 3})", "', ** {}"}) {
    EXPECT_THAT(error(rest), StartsWith("expected")) << rest;
  }
}

TEST(StructureStream, IsTheFieldsInOrder) {
  ActionStatus programmed(actionSetTc);
  programmed.prgmdIs(true);
  EXPECT_EQ(streamFormOf(programmed), "0000000401");
  EXPECT_EQ(streamFormOf(queueKey(3, mcq)), "0300000001");
  EXPECT_EQ(streamFormOf(ShapeRate(1000, shapeRatePps)), "000003e800000001");
  EXPECT_EQ(streamFormOf(EcnDelayThreshold(ecnDelayThresholdNs, 258)), "0000000000000102");
  EXPECT_EQ(streamFormOf(ServicePolicyKey(mapPdp, output, "ab")), "0000000200000001000000026162");
}

TEST(StructureStream, RefusesABadFieldBeforeItReadsTheNext) {
  EXPECT_EQ(thrown<RangeException>([] { fromStreamForm<ShapeRate>("00000000"); }),
            "ShapeRateVal::value < ShapeRateVal::min or > ShapeRateVal::invalid not allowed");
  EXPECT_EQ(thrown<RangeException>([] { fromStreamForm<TxQueue>("0300000003"); }), "QueueType");
}

TEST(StructureHash, CoversTheFieldsAndNoPadding) {
  EXPECT_EQ(queueKey(3).hash(), 4074990548U);
  EXPECT_EQ(queueKey(16).hash(), 671862222U);
  EXPECT_EQ(queueKey(0).hash(), 0U);
  EXPECT_NE(queueKey(3, mcq).hash(), queueKey(3).hash());

  Ovrix::IntfId const ids[] = {"Ethernet1", "Port-Channel2"};
  Kiv::ByteHash sixteenBytes;
  sixteenBytes.add(ids, 16);
  EXPECT_EQ(IntfPairKey(ids[0], ids[1]).hash(), sixteenBytes.result());

  EXPECT_EQ(ServicePolicyKey(mapPdp, output, "p").hash(), 3U ^ 2U ^ Kiv::Name("p").hash());
}

TEST(StructureOrder, GoesFieldByField) {
  EXPECT_LT(queueKey(1, mcq), queueKey(2, ucq));
  EXPECT_LT(queueKey(1, QueueType(-1)), queueKey(1, ucq));
  EXPECT_LT(IntfPairKey("Ethernet2", "Port-Channel9"), IntfPairKey("Ethernet10", "Port-Channel1"));
  EXPECT_LT(IntfPairKey("Ethernet2", "Port-Channel1"), IntfPairKey("Ethernet2", "Port-Channel9"));
  EXPECT_LT(ServicePolicyKey(mapQos, output, "z"), ServicePolicyKey(mapPdp, input, "a"));
  EXPECT_LT(ServicePolicyKey(mapQos, input, "z"), ServicePolicyKey(mapQos, output, "a"));
  EXPECT_LT(ServicePolicyKey(mapQos, input, "ab"), ServicePolicyKey(mapQos, input, "b"));
}

// A host that writes a queue as it prints, its number and then its type, must not get a queue
// built from something else. `TxQueue` takes its fields only through its setters; its one
// constructor of two arguments reads the stream form, from an input that the literal 0 makes null.
// Were its tag made from an enumerator, `TxQueue{0, ucq}`, and `{0, ucq}` given where a key is
// asked for, would compile and then read through that null input.
template <class Key>
constexpr bool takesNumberAndType = requires {
  Key{0, ucq};
};
template <class Key>
constexpr bool takesNumberAndTypeInParentheses = requires { Key(0, mcq); };
template <class Key>
constexpr bool takesNumberAndTypeForAKey = requires(void (*lookUp)(Key const&)) {
  lookUp({0, ucq});
};

TEST(StructureConstruction, TakesNoQueueNumberAndTypeThatTheStreamReaderWouldRead) {
  EXPECT_FALSE(takesNumberAndType<TxQueue>);
  EXPECT_FALSE(takesNumberAndTypeInParentheses<TxQueue>);
  EXPECT_FALSE(takesNumberAndTypeForAKey<TxQueue>);
}

// The stream reader's constructor is the one whose first parameter takes a literal 0 and no other
// number: a null input. No value may be built through it from what a host writes for its fields:
// a number and `{}` for a field left at its default, as `TxQueue{0, {}}` for queue 0 of the default
// type, or two numbers, as `DscpRange{0, 0}` for the range of the one value 0. Each would compile
// and then read through that null input. A type that has a constructor of its own fields takes 1
// where it takes 0, and is no case here.
template <class T>
constexpr bool zeroAndDefaultRead = requires {
  T{0, {}};
} && !requires {
  T{1, {}};
};
template <class T>
constexpr bool twoZerosRead = requires {
  T{0, 0};
} && !requires {
  T{1, 0};
};
template <class T>
constexpr bool keyOfZeroAndDefaultReads = requires(void (*lookUp)(T const&)) {
  lookUp({0, {}});
} && !requires(void (*lookUp)(T const&)) {
  lookUp({1, {}});
};

/// The names of the types of which one of those forms reaches the stream reader.
template <class... T>
std::vector<std::string> builtThroughTheReader() {
  std::vector<std::string> found;
  (
      [&] {
        if (zeroAndDefaultRead<T> || twoZerosRead<T> || keyOfZeroAndDefaultReads<T>) {
          found.emplace_back(T::_fwkType()->fullName().c_str());
        }
      }(),
      ...);
  return found;
}

TEST(StructureConstruction, TakesNoZeroThatTheStreamReaderWouldReadAsItsInput) {
  EXPECT_THAT(
      (builtThroughTheReader<
          TxQueue, TxQueueId, ServicePolicyKey, IntfPairKey, PolicyMapHwStatusKey, DscpRange,
          VlanRange, MplsTrafficClassRange, ShapeRate, ShapeRateVal, GuaranteedBw, GuaranteedBwVal,
          EcnDelayThreshold, EcnDelayThresholdValue, ActionRateType, ActionStatus, QueueThreshold,
          Weight, Percent, Cos, Dscp, TrafficClass, DscpVal, MplsTrafficClassVal>()),
      testing::IsEmpty());
}

}  // namespace
}  // namespace Testing
