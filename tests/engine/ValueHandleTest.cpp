/*
 * Exercises values through handles that know their attributes by name or number, and checks which
 * misuse is refused, in which order and with which text. The helpers funnel reads and writes
 * through one reflective call, so the tests differ only in target, attribute, index and value. A
 * handle owns a copy of its value, so changes made through one handle must show neither in the
 * source nor in a clone. The last tests walk the registered value types and send samples through
 * their text and stream forms, so they depend on samples existing for each type.
 */
#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <vector>

#include "support/Queues.h"
#include "support/Samples.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::argumentList;
using Kiv::handleOn;
using Kiv::TypeException;
using Kiv::valueOf;

// A handle carries the attribute's own type. A plain int is none of them, nor an unsigned number of
// another type than the four widths, though it may be as wide as one; a call with one is refused
// where it is written, not deep inside the library's headers or when the host is linked.
template <class T>
constexpr bool handles = requires(T value) { handleOn(value); };
static_assert(handles<Kiv::U8> && handles<Kiv::U64> && handles<Qos::Cos> && !handles<int> &&
              !handles<long>);
static_assert(!handles<unsigned long> && !handles<char16_t>);

// The null index suits plain attributes, which refuse any other. An attribute that is a function,
// such as `hash`, takes its argument list in the index position instead.
Handle get(Handle const& target, char const* name, Handle const& index = nullptr) {
  return apply(target, name, Op::get, index);
}

Handle set(Handle const& target, char const* name, Handle const& value) {
  return apply(target, name, Op::set, nullptr, value);
}

/// The attribute that a set is refused for, and the code.
std::string unsupportedSet(Handle const& target, char const* name) {
  // The value given is null, which an attribute that can be set refuses with a TypeException, as
  // ConvertNothing shows. An OpNotSupportedException therefore means that the operation was
  // refused before the value was looked at. Any other exception passes through to the test.
  try {
    set(target, name, nullptr);
  } catch (Kiv::OpNotSupportedException const& error) {
    return error.what() + (" " + std::to_string(error.op));
  }
  return "supported";
}

// Builds a T from a list of constructor arguments, given as a handle. The `true` passed here does
// not make the result const: TakesTheConstructorArgumentsByPosition expects a handle that can be
// changed.
template <class T>
Handle build(Handle const& arguments) {
  return T::_fwkType()->genericIf(arguments.ptr(), true);
}

TEST(ValueHandles, HoldACopyOfTheirOwn) {
  ShapeRate source(1000, shapeRateKbps);
  Handle const handle = handleOn(source);
  // The clone is taken before the changes below, so it must still show 1000 and Kbps afterwards.
  Handle const clone = handle->clone();
  EXPECT_FALSE(set(handle, "unit", handleOn(shapeRatePps)));
  set(get(handle, "rate"), "value", handleOn(5U));

  // The rate is still 1000 although 5 was set just above: `get` gives a handle on a copy of the
  // field, so writing to that handle does not reach the structure. Only the `set` of `unit` on the
  // handle itself counts.
  EXPECT_EQ(valueOf<ShapeRate>(handle), ShapeRate(1000, shapeRatePps));
  EXPECT_EQ(valueOf<ShapeRate>(clone), ShapeRate(1000, shapeRateKbps));
  EXPECT_EQ(source.unit(), shapeRateKbps);
}

TEST(ValueHandles, KeepTheirOwnValuesWhileManyOfOneSizeComeAndGo) {
  // Each round frees more handles than a thread keeps blocks for, and makes more than it kept.
  std::vector<Handle> held;
  for (int round = 0; round < 4; ++round) {
    while (held.size() < 40) held.push_back(handleOn(U32(held.size())));
    // Each handle holds its own index, so a block of memory given to two live handles would show
    // up as a wrong number.
    for (U32 index = 0; index < held.size(); ++index) ASSERT_EQ(valueOf<U32>(held[index]), index);
    // Even rounds keep handles 0 to 2 and odd rounds keep none, so the next round makes 37 or 40
    // new ones, and the three survivors must keep their values beside them.
    held.resize(round % 2 ? 0 : 3);
  }
}

TEST(TypeObjects, AndHandlesTellWhereTheHandleThatTheyMakeKeepsItsCopy) {
  ShapeRate const rate(1000, shapeRateKbps);
  void* copy = nullptr;
  // `copy` receives the address of the value inside the new handle. Writing through it changes
  // what the handle reads, and the address is of use only while that handle lives.
  Handle const handle = ShapeRate::_fwkType()->genericIfWithCopy(&rate, false, copy);
  ASSERT_NE(copy, &rate);
  static_cast<ShapeRate*>(copy)->unitIs(shapeRatePps);
  // `cloneOf` copies the value it is given, not the one in `handle`: `next` starts with Kbps from
  // `rate` although `handle` already holds Pps. `copy` now points into `next`, and being const
  // stops changes through the handle but not through this pointer.
  Handle const next = handle->cloneOf(&rate, true, copy);
  static_cast<ShapeRate*>(copy)->rateIs(5);
  EXPECT_EQ(valueOf<ShapeRate>(handle), ShapeRate(1000, shapeRatePps));
  EXPECT_EQ(valueOf<ShapeRate>(next), ShapeRate(5, shapeRateKbps));
  EXPECT_TRUE(next->isConst());
  EXPECT_EQ(rate, ShapeRate(1000, shapeRateKbps));

  // A type whose handles are not those of values asks the handle, and such a handle its type.
  using List = Kiv::GenericIf::List;
  List const list{handleOn(1U)};
  Handle const entries = List::_fwkType()->genericIfWithCopy(&list, false, copy);
  static_cast<List*>(copy)->entryEnq(handleOn(2U));
  Handle const nextEntries = entries->cloneOf(&list, false, copy);
  static_cast<List*>(copy)->entryEnq(nullptr);
  // Each list starts with the one entry of `list` and gets one more through `copy`. The second
  // gets a null entry, which counts towards the size like any other.
  EXPECT_EQ(List::in(entries.ptr()).size(), 2U);
  EXPECT_EQ(List::in(nextEntries.ptr()).size(), 2U);
  EXPECT_EQ(list.size(), 1U);
}

TEST(ValueHandles, SetANumberOnlyWithinItsRange) {
  Handle const handle = handleOn(Cos(3));
  set(handle, "value", handleOn(U8{8}));
  // The upper bound `invalid` is itself allowed: 8 was accepted above and 9 is the first number
  // refused. The refused set must leave the 8 in place.
  EXPECT_EQ(thrown<Kiv::RangeException>([&] { set(handle, "value", handleOn(U8{9})); }),
            "Cos::value < Cos::min or > Cos::invalid not allowed");
  EXPECT_EQ(valueOf<U8>(get(handle, "value")), 8);
}

TEST(ValueHandles, ConvertNothing) {
  Handle const number = handleOn(Cos(3));
  // The message names the type of the handle that was given; for a null value there is no such
  // type, and it names the attribute.
  EXPECT_EQ(thrown<TypeException>([&] { set(number, "value", handleOn(Cos(1))); }), "Cos");
  EXPECT_EQ(thrown<TypeException>([&] { set(number, "value", nullptr); }), "value");
  EXPECT_THROW(set(number, "value", handleOn(1U)), TypeException);
  EXPECT_THROW(set(handleOn(TxQueue()), "id", handleOn(U8{1})), TypeException);
}

TEST(ValueHandles, RefuseToSetWhatIsReadOnly) {
  // The number is the code of the refused operation, here `Op::set`. `max` is a bound, `hash` a
  // function and the others are fields without a setter, yet all are refused alike.
  EXPECT_EQ(unsupportedSet(handleOn(Cos()), "max"), "max 128");
  EXPECT_EQ(unsupportedSet(handleOn(TxQueueId()), "value"), "value 128");
  EXPECT_EQ(unsupportedSet(handleOn(TxQueue()), "hash"), "hash 128");
  EXPECT_EQ(unsupportedSet(handleOn(ActionStatus()), "type"), "type 128");
  EXPECT_EQ(unsupportedSet(handleOn(IntfPairKey()), "lagIntf"), "lagIntf 128");
  EXPECT_EQ(unsupportedSet(handleOn(ServicePolicyKey()), "pmapName"), "pmapName 128");
}

TEST(ValueHandles, CheckTheIndexOfAPlainAttributeBeforeTheCode) {
  Handle const handle = handleOn(Cos());
  EXPECT_EQ(thrown<Kiv::BadIndexAttrException>([&] { get(handle, "value", handle); }), "value");
  // Deleting a plain attribute is not supported either, but the needless index is reported first.
  // Without an index, as in the next check, the operation code is what gets refused.
  EXPECT_EQ(thrown<Kiv::BadIndexAttrException>([&] { apply(handle, "min", Op::del, handle); }),
            "min");
  EXPECT_THROW(apply(handle, "value", Op::count), Kiv::OpNotSupportedException);
}

TEST(ValueHandles, ThatAreConstRefuseEveryChangeFirstAndGiveConstHandles) {
  Handle const handle = handleOn(queueKey(3), true);
  // Id 4 is `hash`, a function, and code 200 is given with an index that plain attributes refuse.
  // The constness must be reported before the attribute, the index or the code is examined.
  for (int const id : {2, 4, 99}) {
    EXPECT_EQ(thrown<Kiv::ConstException>([&] {
                handle->attributeOp({id, 200}, handle, {});
              }),
              "attempting to modify a const instance");
  }
  // A field, a function's result, a clone and the outcome of a comparison all inherit constness,
  // so cloning is no way to get a changeable handle from a const one.
  for (Handle const& given : {get(handle, "id"), get(handle, "hash", argumentList()),
                              handle->clone(), handle->attributeOp({0, Op::equals}, handle, {})}) {
    EXPECT_TRUE(given->isConst());
  }
}

TEST(ValueHandles, CallFunctionsWithAnEmptyList) {
  Handle const key = handleOn(queueKey(3));
  EXPECT_EQ(key->attributeId("hash"), 4);
  EXPECT_EQ(valueOf<U32>(get(key, "hash", argumentList())), 4074990548U);
  // A missing list and a handle of another type are both reported by the name of the list type. A
  // list with a surplus argument is reported by the name of the function.
  EXPECT_EQ(thrown<TypeException>([&] { get(key, "hash"); }), "Kiv::GenericIf::List_");
  EXPECT_EQ(thrown<TypeException>([&] { get(key, "hash", key); }), "Kiv::GenericIf::List_");
  EXPECT_EQ(thrown<Kiv::UnknownArgException>([&] { get(key, "hash", argumentList(1U)); }), "hash");

  // Reads a constant by its attribute id. It is called like a function, with an empty list, and
  // does not depend on the default value that the handle holds.
  auto const constant = [](int id) {
    return valueOf<EcnDelayThreshold>(
        handleOn(EcnDelayThreshold())->attributeOp({id, Op::get}, argumentList(), nullptr));
  };
  EXPECT_EQ(constant(4), EcnDelayThreshold(ecnDelayThresholdNs, 1));
  EXPECT_EQ(constant(5), EcnDelayThreshold(ecnDelayThresholdNs, 100000000));
}

TEST(ValueHandles, TestStructuresForEquality) {
  // The other operand travels in the index position, under attribute id 0.
  auto const equals = [](Handle const& a, Handle const& b) {
    return valueOf<bool>(a->attributeOp({0, Op::equals}, b, nullptr));
  };
  Handle const key = handleOn(queueKey(3));
  EXPECT_TRUE(equals(key, handleOn(queueKey(3))));
  EXPECT_FALSE(equals(key, handleOn(queueKey(3, mcq))));
  EXPECT_EQ(thrown<TypeException>([&] { equals(key, nullptr); }), "kivOpArg");
  EXPECT_EQ(thrown<TypeException>([&] { equals(key, handleOn(Cos())); }), "Cos");
  // A plain number type such as Cos has no attribute 0, so the comparison fails at the lookup,
  // before its operand matters.
  EXPECT_THROW(equals(handleOn(Cos()), handleOn(Cos())), Kiv::UnknownAttrException);
}

/// The base of handles that hear their last reference go, and read their value then.
class Hearing : public Kiv::GenericIfValue {
 public:
  // Static, so that the record outlasts the handle that wrote it. A test must clear it first.
  static inline std::vector<U32> heard;
  // Reads the value through the handle itself, which works only while the derived handle's part is
  // still intact. The call must therefore come before any destructor has run.
  void zeroReferencesIs(bool) override { heard.push_back(valueOf<U32>(this)); }

 protected:
  using GenericIfValue::GenericIfValue;
};

TEST(ValueHandles, WhoseBaseHearsTheLastReferenceGoHearItWhole) {
  Hearing::heard.clear();
  U32 const seven = 7;
  Handle handle =
      Kiv::ValueHandle<U32, Hearing>::make(Kiv::Builtin<U32>::_fwkType(), &seven, false);
  handle = nullptr;
  EXPECT_THAT(Hearing::heard, testing::ElementsAre(7U));
}

TEST(ValueFromList, TakesTheConstructorArgumentsByPosition) {
  Handle const key = build<ServicePolicyKey>(argumentList(mapQos, output, Kiv::Name("p")));
  EXPECT_EQ(valueOf<ServicePolicyKey>(key), ServicePolicyKey(mapQos, output, "p"));
  EXPECT_FALSE(key->isConst());
  EXPECT_EQ(valueOf<ActionStatus>(build<ActionStatus>(argumentList(actionSetTc))),
            ActionStatus(actionSetTc));
  // Arguments left out at the end take their defaults: an empty list gives Percent its default of
  // 101.
  EXPECT_EQ(valueOf<Percent>(build<Percent>(argumentList())).value(), 101);
}

TEST(ValueFromList, ChecksTypesThenTheSurplusThenTheRange) {
  auto const typeError = [](Handle const& arguments) {
    return thrown<TypeException>([&] { build<ShapeRate>(arguments); });
  };
  EXPECT_EQ(typeError(nullptr), "Kiv::GenericIf::List_");
  EXPECT_EQ(typeError(handleOn(ShapeRate())), "Kiv::GenericIf::List_");
  EXPECT_EQ(typeError(argumentList(ShapeRateVal(5))), "unit");
  EXPECT_EQ(typeError(new Kiv::GenericIf::List_({nullptr, handleOn(shapeRatePps)})), "rate");
  // The second argument has the wrong type and the third is one too many; the wrong type wins. In
  // the Cos case below, 9 is out of range and 1U is surplus, and the surplus wins.
  EXPECT_EQ(typeError(argumentList(ShapeRateVal(5), mapQos, 1U)), "MapType");

  using Kiv::UnknownArgException;
  EXPECT_EQ(thrown<UnknownArgException>([] { build<Cos>(argumentList(U8{9}, 1U)); }), "Cos");
  EXPECT_EQ(thrown<UnknownArgException>([] { build<TxQueue>(argumentList(TxQueueId(1))); }),
            "TxQueue");
  EXPECT_EQ(
      thrown<UnknownArgException>([] { build<ActionStatus>(argumentList(actionSetTc, true)); }),
      "ActionStatus");
}

/// Calls `check` with samples of every value type of the process. The
/// tables of reserved names are left out: they have neither a text form nor equality.
template <class Check>
void forEachSample(Check check) {
  int visited = 0;
  for (Kiv::KivType* const each : Kiv::KivType::typeNodes()) {
    auto const* const type = dynamic_cast<Kiv::ValueType const*>(each);
    // Types that are not value types, or that have no equality function, are passed over.
    if (!type || !type->ops().equal) continue;
    SCOPED_TRACE(type->fullName());
    // A newly registered value type fails here until samples are provided for it.
    EXPECT_FALSE(samplesOf(*type).empty());
    for (Handle const& sample : samplesOf(*type)) check(*type, sample);
    ++visited;
  }
  // Guards against a walk that finds few or no types and would otherwise pass without checking
  // anything.
  EXPECT_GT(visited, 31);
}

TEST(EveryValue, ParsesBackFromItsText) {
  forEachSample([](Kiv::ValueType const& type, Handle const& sample) {
    Handle const again = type.genericIf(sample->strRep(), true);
    // Compares through the type's own function, since not every value type offers equality as an
    // attribute of its handles.
    EXPECT_TRUE(type.ops().equal(again->voidPtrIs(&type), sample->voidPtrIs(&type)))
        << sample->strRep();
    EXPECT_TRUE(again->isConst());
  });
}

TEST(EveryValue, ReadsBackFromExactlyItsStreamForm) {
  forEachSample([](Kiv::ValueType const& type, Handle const& sample) {
    Kiv::ValueOps const& ops = type.ops();
    Kiv::NboAttrLog::Out out;
    ops.write(out, sample->voidPtrIs(&type));
    Kiv::NboAttrLog::In in(out.pending());
    Kiv::AnyValue again(ops);
    ops.read(again.address(), in);
    EXPECT_TRUE(ops.equal(again.address(), sample->voidPtrIs(&type))) << sample->strRep();
    // Nothing may be left over: a reader that takes fewer bytes than were written would shift
    // every field that follows in a stream.
    EXPECT_EQ(in.unread(), 0U);
    if (ops.hash) {
      EXPECT_EQ(ops.hash(again.address()), ops.hash(sample->voidPtrIs(&type)));
    }

    // One byte short must raise an exception rather than yield a partial value. This requires each
    // sample to write at least one byte.
    in.bytesIs(out.pending().substr(0, out.pending().size() - 1));
    EXPECT_THROW(ops.read(again.address(), in), Kiv::AttrLogFormatException);
  });
}

}  // namespace
}  // namespace Testing
