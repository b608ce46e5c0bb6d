// The names and texts by which users know the enumerations and the rarer value types: what a number
// that is no enumerator prints as, what an enumeration says when it refuses one, what every
// structured value says of a text it cannot read, and the text forms and range errors of the range
// keys, the hardware key and the action rates.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "support/Thrown.h"

namespace Testing {
namespace {

using Kiv::RangeException;

// One enumeration with its type erased, so that enumerations of different types can share one
// array and one loop.
struct EnumerationCase {
  std::string name;
  /// The text of the number, held in a value of the enumeration.
  std::function<std::string(int)> print;
  /// Looks the number up as an enumerator.
  std::function<void(Kiv::U32)> lookUp;
};

// `instance` is a template argument, so the lambdas need no capture. The cast to E accepts numbers
// that are no enumerator, which is what `print` is for; `lookUp` drops its result, because only
// the refusal matters.
template <class E, E (*instance)(Kiv::U32)>
EnumerationCase enumeration(std::string name) {
  return {std::move(name), [](int number) { return std::string(stringValue(E(number)).view()); },
          [](Kiv::U32 number) { instance(number); }};
}

TEST(ValueTexts, EveryEnumerationPrintsAStrayNumberUnderItsOwnNameAndRefusesItSo) {
  using namespace Qos;
  // The name is written out beside each type rather than derived from it, so a text that carries
  // another enumeration's name fails the comparison.
  EnumerationCase const cases[] = {
      enumeration<QueueType, &QueueTypeInstance>("QueueType"),
      enumeration<TxQueuePriority, &TxQueuePriorityInstance>("TxQueuePriority"),
      enumeration<QueueThresholdUnit, &QueueThresholdUnitInstance>("QueueThresholdUnit"),
      enumeration<ShapeRateUnit, &ShapeRateUnitInstance>("ShapeRateUnit"),
      enumeration<GuaranteedBwUnit, &GuaranteedBwUnitInstance>("GuaranteedBwUnit"),
      enumeration<EcnDelayThresholdUnit, &EcnDelayThresholdUnitInstance>("EcnDelayThresholdUnit"),
      enumeration<ActionType, &ActionTypeInstance>("ActionType"),
      enumeration<RateUnit, &RateUnitInstance>("RateUnit"),
      enumeration<BurstUnit, &BurstUnitInstance>("BurstUnit"),
      enumeration<Direction, &DirectionInstance>("Direction"),
      enumeration<MapType, &MapTypeInstance>("MapType"),
      enumeration<TrustMode, &TrustModeInstance>("TrustMode"),
      enumeration<ConfigPriority, &ConfigPriorityInstance>("ConfigPriority"),
      enumeration<RewriteEnableMode, &RewriteEnableModeInstance>("RewriteEnableMode"),
      enumeration<ClassMapCpStaticType, &ClassMapCpStaticTypeInstance>("ClassMapCpStaticType"),
      enumeration<ClassMapCpType, &ClassMapCpTypeInstance>("ClassMapCpType"),
      enumeration<ClassMapMatchBuiltIn, &ClassMapMatchBuiltInInstance>("ClassMapMatchBuiltIn"),
      enumeration<ClassMapMatchCondition, &ClassMapMatchConditionInstance>(
          "ClassMapMatchCondition"),
      enumeration<ClassMapMatchOption, &ClassMapMatchOptionInstance>("ClassMapMatchOption"),
      enumeration<PolicyMapHwPrgmStatus, &PolicyMapHwPrgmStatusInstance>("PolicyMapHwPrgmStatus"),
      enumeration<FeatureName, &FeatureNameInstance>("FeatureName"),
      enumeration<HwProgrammingStatus, &HwProgrammingStatusInstance>("HwProgrammingStatus"),
  };
  for (auto const& each : cases) {
    // No enumeration reaches 77: a signed decimal between parentheses stands for the number.
    EXPECT_EQ(each.print(77), each.name + "(77)");
    // The number prints as signed, so -1 must not come out as a large unsigned value.
    EXPECT_EQ(each.print(-1), each.name + "(-1)");
    // The refusal consists of the bare name, without the number. For 77, QueueType prints
    // "QueueType(77)" but refuses with "QueueType".
    EXPECT_EQ(thrown<RangeException>([&] { each.lookUp(77); }), each.name);
  }
  // Numbers between the enumerators are no enumerators either.
  EXPECT_EQ(stringValue(ConfigPriority(86)), "ConfigPriority(86)");
  // This enumeration has no enumerator for 0, so a zeroed value prints as a stray number as well.
  EXPECT_EQ(stringValue(ClassMapMatchOption(0)), "ClassMapMatchOption(0)");
  // Inside the text form of a value the same text appears in quotes, as the name of an enumerator
  // would.
  EXPECT_EQ(Kiv::valueToStrep(ClassMapMatchOption(9)), "'ClassMapMatchOption(9)'");
}

TEST(ValueTexts, RangeKeysAndTheHardwareKeyPrintTheirFieldsUnderTheirOwnNames) {
  using namespace Qos;
  auto const range = [](char const* text) { return Kiv::strepToValue<DscpRange>(text); };
  // The range comes from its text, is checked field by field and is then printed, so reading and
  // printing are shown to agree on which bound is which.
  DscpRange const threeToSeven = range("Value('Qos::DscpRange', ** {'min': 3, 'max': 7})");
  EXPECT_EQ(threeToSeven.min().value(), 3);
  EXPECT_EQ(threeToSeven.max().value(), 7);
  EXPECT_EQ(Kiv::valueToStrep(threeToSeven), "Value('Qos::DscpRange', ** {'min': 3, 'max': 7})");
  EXPECT_EQ(Kiv::valueToStrep(DscpRange()), "Value('Qos::DscpRange', ** {'min': 0, 'max': 0})");
  // Defaults differ between the range types: this one starts with both bounds at 8, DscpRange with
  // both at 0.
  EXPECT_EQ(Kiv::valueToStrep(MplsTrafficClassRange()),
            "Value('Qos::MplsTrafficClassRange', ** {'min': 8, 'max': 8})");
  EXPECT_EQ(Kiv::valueToStrep(PolicyMapHwStatusKey(output, "pm1")),
            "Value('Qos::PolicyMapHwStatusKey', ** {'direction': 'output', 'pmapName': 'pm1'})");
  EXPECT_EQ(
      thrown<RangeException>([] { Kiv::strepToValue<VlanRange>("Value('Qos::VlanRange', ** {"); }),
      "premature end of value type VlanRange");
  // `type` is a field of ServicePolicyKey, which shares the other two fields with this key. The
  // name must be refused here and not passed over.
  EXPECT_EQ(thrown<RangeException>([] {
              Kiv::strepToValue<PolicyMapHwStatusKey>(
                  "Value('Qos::PolicyMapHwStatusKey', ** {'type': 'mapQos'})");
            }),
            "PolicyMapHwStatusKey has no such attribute: type");
}

// Wraps the parser for T in a function of one common type, so the table below can hold all the
// structures. It returns the text of the RangeException, or "nothing thrown" when the text is
// accepted.
template <class T>
std::function<std::string(std::string const&)> parseErrorOf() {
  return [](std::string const& text) {
    return thrown<RangeException>([&] { Kiv::strepToValue<T>(text.c_str()); });
  };
}

TEST(ValueTexts, EveryStructuredValueNamesItselfWhenItsTextStopsShortOrNamesNoField) {
  using namespace Qos;
  std::pair<std::string, std::function<std::string(std::string const&)>> const cases[] = {
      {"TxQueue", parseErrorOf<TxQueue>()},
      {"ShapeRate", parseErrorOf<ShapeRate>()},
      {"GuaranteedBw", parseErrorOf<GuaranteedBw>()},
      {"EcnDelayThreshold", parseErrorOf<EcnDelayThreshold>()},
      {"ActionStatus", parseErrorOf<ActionStatus>()},
      {"IntfPairKey", parseErrorOf<IntfPairKey>()},
      {"ServicePolicyKey", parseErrorOf<ServicePolicyKey>()},
      {"VlanRange", parseErrorOf<VlanRange>()},
      {"DscpRange", parseErrorOf<DscpRange>()},
      {"MplsTrafficClassRange", parseErrorOf<MplsTrafficClassRange>()},
      {"PolicyMapHwStatusKey", parseErrorOf<PolicyMapHwStatusKey>()},
      {"PolicyMapNames", parseErrorOf<PolicyMapNames>()},
      {"ClassMapNames", parseErrorOf<ClassMapNames>()},
      {"BuiltInClassMapNames", parseErrorOf<BuiltInClassMapNames>()},
  };
  for (auto const& [name, parseError] : cases) {
    // For TxQueue this gives "Value('Qos::TxQueue', ** {". Each check below adds its own ending,
    // or none.
    std::string const opening = "Value('Qos::" + name + "', ** {";
    // Proves that the opening itself is well formed and that every field may be left out. Without
    // this, the errors below could stem from a misspelt type name.
    EXPECT_EQ(parseError(opening + "})"), "nothing thrown") << name;
    // The same text without its closing brackets, so the end of input is the only thing wrong.
    EXPECT_EQ(parseError(opening), "premature end of value type " + name);
    // A field is named exactly: `hash` is none, nor is a field's name in other case.
    for (char const* field : {"low", "hash", "Min"}) {
      // The message speaks of the name alone, whatever the value after it. `Min` differs only in
      // case from the `min` of the range types.
      EXPECT_EQ(parseError(opening + "'" + field + "': 1})"),
                name + " has no such attribute: " + field);
    }
  }
}

TEST(ValueTexts, ActionRatesStartAtZeroAndAreBoundedByNoValue) {
  using namespace Qos;
  EXPECT_EQ(ActionRateTypeKbps().value(), 0u);
  EXPECT_EQ(ActionRateTypePps().value(), 0u);
  // The bound `noValue` is itself accepted: 10000002 passes and 10000003 is the first number
  // refused, so `noValue` is 10000002.
  EXPECT_EQ(ActionRateTypeKbps(10000002u).value(), 10000002u);
  // The upper bound in this message is called `noValue`, where types such as Cos say `invalid`.
  // Each of the two types must also name itself, not the other.
  EXPECT_EQ(thrown<RangeException>([] { ActionRateTypeKbps(10000003u); }),
            "ActionRateTypeKbps::value < ActionRateTypeKbps::min or > ActionRateTypeKbps::noValue "
            "not allowed");
  EXPECT_EQ(thrown<RangeException>([] { ActionRateTypePps(10000003u); }),
            "ActionRateTypePps::value < ActionRateTypePps::min or > ActionRateTypePps::noValue "
            "not allowed");
}

}  // namespace
}  // namespace Testing
