/*
 * Runs one set of checks over a table of number types, reaching each through its constructor, its
 * text reader and its generic argument list. Each row holds what is expected of a type, next to
 * function pointers that hide the type, so that the parameterized tests need no templates. The
 * table is built before the tests run, and each fixture refers to its own row. The plain tests at
 * the end cover the bare text form and the stream form, which has no range check.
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
using Kiv::strepToValue;
using Kiv::U32;
using testing::HasSubstr;

// Doubles as a mark: a row whose high is this number is treated as unbounded, since no 32-bit
// number lies above it.
constexpr U32 largest = 4294967295;

/// A type, and the ways of making one from a number that depend on its width.
struct Number {
  Kiv::KivType* type;
  // The number is cut to the type's width before the constructor sees it, so a test must choose
  // numbers that are still out of range after the cut.
  U32 (*construct)(U32 number);
  /// Gives the number in a wider integer than the type keeps.
  U32 (*constructWide)(Kiv::S64 number);
  Handle (*plain)(U32 number);
  /// One more than the largest number of its width.
  Kiv::S64 wrap;
};

// None of the lambdas captures anything, which lets them convert to the function pointers of
// Number. For a type 8 bits wide, wrap is 1 << 8 = 256.
template <class T>
Number number() {
  using Width = decltype(T().value());
  return {T::_fwkType(), [](U32 value) -> U32 { return T(static_cast<Width>(value)).value(); },
          [](Kiv::S64 value) -> U32 { return T(value).value(); },
          [](U32 value) { return Kiv::handleOn(static_cast<Width>(value)); },
          Kiv::S64{1} << (8 * sizeof(Width))};
}

struct Case {
  std::string name;
  Number number;
  U32 low;
  // The largest number accepted, not the largest valid one: Dscp has a max of 63 but also takes
  // 64, its invalid value.
  U32 high;
  // The text of a value made without arguments. It is the invalid value in every row but that of
  // Weight, which starts at 0.
  std::string initial;
  /// In the order of their ids.
  std::string constants;
};

std::vector<Case> cases() {
  using namespace Qos;
  return {
      {"Dscp", number<Dscp>(), 0, 64, "64", "min=0 max=63 invalid=64 "},
      {"Cos", number<Cos>(), 0, 8, "8", "min=0 max=7 invalid=8 "},
      {"TrafficClass", number<TrafficClass>(), 0, 16, "16", "min=0 max=15 invalid=16 "},
      {"TxQueueId", number<TxQueueId>(), 0, 16, "16", "min=0 max=15 invalid=16 hash=16 "},
      {"Percent", number<Percent>(), 1, 101, "101", "min=1 max=100 invalid=101 "},
      {"QueueThreshold", number<QueueThreshold>(), 0, largest, "4294967295",
       "min=0 max=4294967294 invalid=4294967295 "},
      {"ShapeRateVal", number<ShapeRateVal>(), 1, 150000001, "150000001",
       "min=1 max=100000000 maxKbps=100000000 maxPps=150000000 invalid=150000001 "},
      {"GuaranteedBwVal", number<GuaranteedBwVal>(), 1, 150000001, "150000001",
       "min=1 max=150000000 invalid=150000001 "},
      {"EcnDelayThresholdValue", number<EcnDelayThresholdValue>(), 1, 100000001, "100000001",
       "min=1 max=100000000 invalid=100000001 "},
      {"Weight", number<Weight>(), 0, largest, "0", ""},
      {"ActionRateType", number<ActionRateType>(), 0, largest, "10000001",
       "invalid=10000001 noValue=10000002 "},
  };
}

class BoundedNumber : public testing::TestWithParam<Case> {
 protected:
  Handle parsed(std::string const& text) const {
    return row.number.type->genericIf(Kiv::String8(text), false);
  }
  Handle listed(U32 value) const {
    Kiv::GenericIf::List_ const arguments({row.number.plain(value)});
    return row.number.type->genericIf(&arguments, false);
  }

  Case const& row = GetParam();
};

// PrintToStringParamName builds the test names from this output, so row names must be unique and
// made of letters and digits.
void PrintTo(Case const& row, std::ostream* stream) { *stream << row.name; }

INSTANTIATE_TEST_SUITE_P(, BoundedNumber, testing::ValuesIn(cases()),
                         testing::PrintToStringParamName());

TEST_P(BoundedNumber, HasItsDefaultAndItsConstantsInOrder) {
  Handle const handle = row.number.type->genericIf(nullptr, false);
  EXPECT_EQ(handle->strRep(), row.initial);
  EXPECT_EQ(handle->attributeId("value"), 2);
  std::string constants;
  // Constants follow the value's id 2 without a gap, and the first id with an empty name ends the
  // loop. Weight has none, so it ends at once.
  for (int id = 3; !handle->attributeString(id).empty(); ++id) {
    Handle const constant = handle->attributeOp({id, Op::get}, nullptr, nullptr);
    EXPECT_EQ(constant->type(), row.number.plain(0)->type());
    constants += (handle->attributeString(id) + "=" + constant->strRep() + " ").view();
  }
  EXPECT_EQ(constants, row.constants);
}

TEST_P(BoundedNumber, AcceptsBothEndsOfItsRange) {
  for (U32 const value : {row.low, row.high}) {
    std::string const text = std::to_string(value);
    EXPECT_EQ(row.number.construct(value), value);
    EXPECT_EQ(parsed(text)->strRep(), text);
    EXPECT_EQ(listed(value)->strRep(), text);
  }
}

TEST_P(BoundedNumber, RefusesNumbersOutsideItsRangeAndNeverTruncates) {
  std::string const& name = row.name;
  std::string const error =
      name + "::value < " + name + "::min or > " + name + "::invalid not allowed";
  bool const bounded = row.high != largest;
  // 4294967297 is 2^32 + 1: cut to 32 bits it would be 1, which every row accepts.
  for (char const* text : {"-1", "4294967297"}) {
    EXPECT_THAT(thrown<RangeException>([&] { parsed(text); }), HasSubstr(bounded ? error : name));
  }
  // A number too long for the reader is the reader's failure, in the field "value".
  for (std::string const text : {"18446744073709551617", "-99999999999999999999"}) {
    EXPECT_EQ(thrown<RangeException>([&] { parsed(text); }),
              "number out of range: " + text + " while deserializing attribute value");
  }
  // An unbounded type accepts every U32, and high + 1 would wrap to 0.
  if (!bounded) return;
  // Where low is 0, low - 1 wraps to 4294967295; where it is 1, this tries 0.
  for (U32 const value : {row.low - 1, row.high + 1, largest}) {
    EXPECT_EQ(thrown<RangeException>([&] { row.number.construct(value); }), error);
    EXPECT_EQ(thrown<RangeException>([&] { parsed(std::to_string(value)); }), error);
    EXPECT_EQ(thrown<RangeException>([&] { listed(value); }), error);
  }
}

TEST_P(BoundedNumber, RefusesAWiderNumberBeforeItIsNarrowed) {
  std::string const& name = row.name;
  bool const bounded = row.high != largest;
  std::string const error =
      bounded ? name + "::value < " + name + "::min or > " + name + "::invalid not allowed"
              : name + "::value < 0 or > 4294967295 not allowed";
  // Each of these, cut to the type's width, would be a number that the type accepts.
  for (Kiv::S64 const value :
       {row.number.wrap + row.low, row.number.wrap + row.high, row.high - row.number.wrap}) {
    EXPECT_EQ(thrown<RangeException>([&] { row.number.constructWide(value); }), error) << value;
    EXPECT_EQ(thrown<RangeException>([&] { parsed(std::to_string(value)); }), error) << value;
  }
  EXPECT_EQ(row.number.constructWide(Kiv::S64{row.high}), row.high);
}

TEST(BoundedNumberText, IsTheBareNumber) {
  EXPECT_EQ((std::ostringstream() << Qos::Dscp(46)).str(), "46");
  // 259 is 256 + 3, so cut to 8 bits it would pass as 3.
  EXPECT_THROW(strepToValue<Qos::Cos>("259"), RangeException);
  EXPECT_EQ(thrown<RangeException>([] { strepToValue<Qos::Dscp>("46x"); }),
            "junk at column 2 deserializing 46x");
  for (char const* text : {"", "max", "Value('Qos::Dscp', ** {'value': 1})"}) {
    EXPECT_THAT(thrown<RangeException>([&] { strepToValue<Qos::Dscp>(text); }),
                HasSubstr("attribute value"));
  }
}

TEST(BoundedNumberStream, IsTheNumberInNetworkOrderAndIsReadUnchecked) {
  EXPECT_EQ(streamFormOf(Qos::Dscp(46)), "2e");
  EXPECT_EQ(streamFormOf(Qos::ShapeRateVal(0x01020304)), "01020304");
  // 200 is far above the 8 that the constructor of Cos accepts, yet it is read as it stands; only
  // a wrong length, as below, is refused.
  EXPECT_EQ(fromStreamForm<Qos::Cos>("c8").value(), 200);
  EXPECT_EQ(fromStreamForm<Qos::ShapeRateVal>("ff000001").value(), 0xFF000001);
  EXPECT_THROW(fromStreamForm<Qos::Weight>("010203"), Kiv::AttrLogFormatException);
}

}  // namespace
}  // namespace Testing
