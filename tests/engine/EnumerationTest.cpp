/*
 * Checks the Qos enumerations from both sides: the functions that turn a number or a name into an
 * enumerator and back, and the generic handle that wraps an enumerator as a value. The number
 * tables all go through one helper, which also checks the exception for each number it finds
 * unassigned. The later tests cover exact name lookup, the quoted, bare and binary forms, and what
 * a handle answers itself as against what it leaves to its type.
 */
#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <sstream>

#include "support/Reflection.h"
#include "support/StreamForm.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using Kiv::RangeException;

/// "number name" for each of the numbers up to 100 that is an enumerator.
template <class E>
std::string enumerators(E (*instance)(Kiv::U32)) {
  std::string found;
  // The bound is inclusive because configPriorityCli is 100; an enumerator above that would go
  // unnoticed.
  for (Kiv::U32 number = 0; number <= 100; ++number) {
    try {
      found += Kiv::format("%u %s ", number, stringValue(instance(number)).c_str()).view();
    } catch (RangeException const& error) {
      // A gap in the numbering is no failure, but its exception must carry the type's name. E() is
      // only a way to reach the type.
      EXPECT_EQ(error.text(), Kiv::handleOn(E())->type()->name());
    }
  }
  // Each pair ends in a space, so the expected strings do too.
  return found;
}

TEST(Enumerations, KeepTheirNumbersAndNames) {
  using namespace Qos;
  EXPECT_EQ(enumerators(QueueTypeInstance), "0 ucq 1 mcq 2 unknown ");
  EXPECT_EQ(enumerators(TxQueuePriorityInstance),
            "0 priorityRoundRobin 1 priorityStrict 2 priorityInvalid ");
  EXPECT_EQ(enumerators(QueueThresholdUnitInstance), "0 bytes 1 kbytes 2 mbytes 3 segments ");
  EXPECT_EQ(enumerators(ShapeRateUnitInstance), "0 shapeRateKbps 1 shapeRatePps ");
  EXPECT_EQ(enumerators(GuaranteedBwUnitInstance),
            "0 guaranteedBwKbps 1 guaranteedBwPps 2 guaranteedBwPercent ");
  EXPECT_EQ(enumerators(EcnDelayThresholdUnitInstance),
            "0 ecnDelayThresholdNs 1 ecnDelayThresholdInvalidUnit ");
  EXPECT_EQ(enumerators(ActionTypeInstance),
            "0 actionSetShape 1 actionSetBandwidth 2 actionSetCos 3 actionSetDscp 4 actionSetTc "
            "5 actionSetDrop 6 actionSetDropPrecedence ");
  EXPECT_EQ(enumerators(RateUnitInstance),
            "0 rateUnitPps 1 rateUnitbps 2 rateUnitKbps 3 rateUnitMbps 4 rateUnitInvalid ");
  EXPECT_EQ(enumerators(BurstUnitInstance),
            "0 burstUnitBytes 1 burstUnitKBytes 2 burstUnitMBytes 3 burstUnitPackets ");
  EXPECT_EQ(enumerators(DirectionInstance), "0 input 1 output ");
  EXPECT_EQ(enumerators(MapTypeInstance), "0 mapControlPlane 1 mapQos 2 mapPdp ");
  EXPECT_EQ(enumerators(TrustModeInstance), "0 cos 1 dscp 2 untrusted 3 invalid ");
  // The numbers are sparse: 1 to 84, for example, all pass through the helper's catch.
  EXPECT_EQ(enumerators(ConfigPriorityInstance),
            "0 configPriorityDisable 85 configPriorityMsrp 90 configPriorityPdp "
            "95 configPriorityProfile 100 configPriorityCli ");
}

TEST(Enumerations, AreFoundOnlyByTheExactName) {
  EXPECT_EQ(Qos::TrustModeInstance("dscp"), Qos::dscp);
  // Near misses: the quoted text form and dscp's own number, 1, are refused as names too.
  for (char const* name : {"", "Dscp", "dsc", "dscp ", "'dscp'", "1"}) {
    EXPECT_EQ(thrown<RangeException>([&] { Qos::TrustModeInstance(name); }), "TrustMode") << name;
  }
}

TEST(Enumerations, AreQuotedInTheTextFormAndBareOnAStream) {
  EXPECT_EQ(valueToStrep(Qos::mapQos), "'mapQos'");
  EXPECT_EQ(Kiv::handleOn(Qos::mapQos)->strRep(), "'mapQos'");
  EXPECT_EQ((std::ostringstream() << Qos::mapQos).str(), "mapQos");
  // 100 is 0x64, written as four bytes with the highest first.
  EXPECT_EQ(streamFormOf(Qos::configPriorityCli), "00000064");
  EXPECT_EQ(thrown<RangeException>([] { Kiv::strepToValue<Qos::MapType>("'cos'"); }), "MapType");
  // With its quotes 'mapQos' fills columns 0 to 7, so the comma is the junk at column 8.
  EXPECT_EQ(thrown<RangeException>([] { Kiv::strepToValue<Qos::MapType>("'mapQos',"); }),
            "junk at column 8 deserializing 'mapQos',");
}

TEST(Enumerations, PrintANumberThatIsNoEnumerator) {
  EXPECT_EQ(valueToStrep(Qos::TrustMode(7)), "'TrustMode(7)'");
  // The number prints signed, not as 4294967295.
  EXPECT_EQ(stringValue(Qos::TrustMode(-1)), "TrustMode(-1)");
}

TEST(EnumerationHandle, AnswersEveryOperationOnItsValueWithACopyThatIsNotConst) {
  Handle const handle = Kiv::handleOn(Qos::dscp, true);
  EXPECT_EQ(handle->attributeId("value"), 1);
  for (int const code : {Op::get, Op::set}) {
    // The set is offered untrusted, yet the copy it returns still holds dscp, as does the handle
    // afterwards.
    Handle const copy = apply(handle, "value", code, nullptr, Kiv::handleOn(Qos::untrusted));
    EXPECT_EQ(Kiv::valueOf<Qos::TrustMode>(copy), Qos::dscp);
    EXPECT_FALSE(copy->isConst());
  }
  EXPECT_EQ(Kiv::valueOf<Qos::TrustMode>(handle), Qos::dscp);
  EXPECT_EQ(thrown<Kiv::UnknownAttrException>([&] {
              handle->attributeOp({2, Op::set}, {}, {});
            }),
            "TrustMode");
}

TEST(EnumerationHandle, LeavesEveryNameButValueToItsTypeWhichKnowsTheEnumeratorsByNumber) {
  struct Row {
    Handle handle;
    char const* name;
    Kiv::AttributeId id;
  };
  // Each row looks up an enumerator other than the one its handle holds, so the answer cannot come
  // from the held value.
  for (Row const& row :
       {Row{Kiv::handleOn(Qos::cos), "untrusted", 2}, Row{Kiv::handleOn(Qos::mapQos), "mapPdp", 2},
        Row{Kiv::handleOn(Qos::rateUnitPps), "rateUnitbps", 1},
        Row{Kiv::handleOn(Qos::configPriorityDisable), "configPriorityCli", 100}}) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.handle->attributeId("value"), 1);
    EXPECT_EQ(row.handle->attributeId(row.name), row.id);
    EXPECT_EQ(row.handle->attributeString(row.id), row.name);
    EXPECT_THROW(row.handle->attributeId("Value"), Kiv::UnknownAttrException);
  }
  // Number 1 is shared: the name "value" maps to 1, but 1 maps back to the enumerator dscp, so the
  // two lookups are not inverses there.
  EXPECT_EQ(Kiv::handleOn(Qos::cos)->attributeString(1), "dscp");
}

}  // namespace
}  // namespace Testing
