// Class maps, their match statements, and the operands of those.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::argumentList;
using Kiv::handleOn;
using Kiv::Name;
using Kiv::Ptr;
using Kiv::U32;
using testing::ElementsAre;
using testing::FieldsAre;

// Each bound is converted from a plain int by the range's own setter, so one helper serves three
// range types with different bound types. It does not require min to be at most max, and the
// inverted ranges in the tests below depend on that.
template <class Range>
Range rangeOf(int min, int max) {
  Range range;
  range.minIs(min);
  range.maxIs(max);
  return range;
}

TEST(ClassMap, DefaultsThatAreNotWhatTheirNeighboursSuggest) {
  EXPECT_EQ(classMapConfigFactory("c", mapQos)->cpType(), cmapCpStatic);
  // A VLAN and mask of 0 are accepted here, although VlanId refuses 0: the operand holds plain
  // numbers and only its ranges hold VlanIds. The mask counts as valid without being set so.
  EXPECT_TRUE(classMapMatchVlanFactory("v", 0, 0)->maskValid());
  EXPECT_FALSE(classMapMatchMplsTrafficClassFactory("m")->isValid());
  // 8 is MplsTrafficClassVal's invalid value, one past the highest class, 7, so a new tuple's mask
  // holds no class.
  EXPECT_EQ(mplsTrafficClassTupleFactory("t")->mplsTrafficClassMask().value(), 8);
  // The three range types start differently: VLAN at 1, the lowest VlanId allowed, DSCP at the
  // ordinary code point 0, and MPLS at the invalid value 8.
  EXPECT_EQ(VlanRange(), rangeOf<VlanRange>(1, 1));
  EXPECT_EQ(DscpRange(), rangeOf<DscpRange>(0, 0));
  EXPECT_EQ(MplsTrafficClassRange(), rangeOf<MplsTrafficClassRange>(8, 8));
}

// Covers three ways to create a class map: the typed call, the reflected call and the wire. None
// of them passes a type, so the container has to supply its own.
TEST(ClassMap, TakesItsMapTypeFromItsContainerHoweverItIsCreated) {
  Ptr<CliAclConfig> const root = cliAclConfigFactory("acl");
  Ptr<ClassMapTypeConfig> const container = root->cmapTypeIs(mapPdp);
  EXPECT_EQ(container->name(), "'mapPdp'");
  EXPECT_EQ(container->cmapIs("a")->type(), mapPdp);
  EXPECT_EQ(container->accessCount(), 1U);

  // Sets "cmap" through reflection, where the argument list takes the place of the typed
  // parameters.
  auto const create = [&](Handle const& arguments) {
    apply(handleOf(container), "cmap", Op::set, nullptr, arguments);
  };
  create(argumentList(Name("b")));
  EXPECT_EQ(container->cmap("b")->type(), mapPdp);
  // A second argument is refused even though mapPdp is the container's own type; the exception's
  // text is the attribute's name.
  EXPECT_EQ(thrown<Kiv::UnknownArgException>([&] { create(argumentList(Name("c"), mapPdp)); }),
            "cmap");

  Wire wire(root);
  wire.settle();
  // A class map's creation record carries its name but no type, so this type can only come from
  // the mirror's container.
  EXPECT_EQ(wire.mirror<CliAclConfig>()->cmapType(mapPdp)->cmap("a")->type(), mapPdp);
}

TEST(ClassMap, TheDefaultMatchOptionIsNoEnumeratorButStillNamesAStatement) {
  // The checked conversion refuses 0, while 1 and 6 below are accepted.
  EXPECT_EQ(thrown<Kiv::RangeException>([] { ClassMapMatchOptionInstance(0U); }),
            "ClassMapMatchOption");
  EXPECT_EQ(ClassMapMatchOptionInstance(1U), matchIpAccessGroup);
  EXPECT_EQ(ClassMapMatchOptionInstance(6U), matchBuiltIn);
  // The reflected default is made without that check, so its text falls back to the type's name
  // and the number.
  EXPECT_EQ(_fwkType_ClassMapMatchOption()->genericIf(nullptr, false)->strRep(),
            "'ClassMapMatchOption(0)'");

  Ptr<ClassMapConfig> const classMap = classMapConfigFactory("c", mapQos);
  EXPECT_EQ(classMap->matchIs(matchVlan)->name(), "'matchVlan'");
  // The empty braces value-initialise the option to 0. A statement is named after its option's
  // text, so this one gets the fallback text as its name.
  EXPECT_EQ(classMap->matchIs({})->name(), "'ClassMapMatchOption(0)'");
}

TEST(ClassMap, RecordsOfTheIntegerMapStateTheirFixedSize) {
  Ptr<ClassMapMatch> const match = new ClassMapMatch("m", matchVlan);
  Wire wire(match);
  // Settling first empties the near end's output of the statement's initial records, so that just
  // the two changes below are decoded.
  wire.settle();
  match->intCollIs(1, 2);
  match->intCollDel(1);

  std::vector<std::tuple<Kiv::AttributeId, bool, U32>> headers;
  for (Record const& each : decodeRecords(wire.near.output())) {
    headers.emplace_back(each.attribute, each.variableSize, each.valueSize);
  }
  // The insertion carries key and value, two U32s or 8 bytes. The removal has the negated
  // attribute number and the key alone, 4 bytes. Neither is marked as variable in size.
  EXPECT_THAT(headers, ElementsAre(FieldsAre(265, false, 8U), FieldsAre(-265, false, 4U)));
}

TEST(MatchValues, EachOperandAttributeTravelsInItsOwnForm) {
  // The tap's source is the statement, and its three operands are created through it, so their
  // records appear in the same stream under ids of their own.
  Tap tap(Ptr<ClassMapMatch>(new ClassMapMatch("m", matchVlan)));
  Ptr<ClassMapMatchVlan> const vlan = tap.source->vlanValueIs("v", 1, 2);
  Ptr<ClassMapMatchDscpEcn> const dscp = tap.source->dscpEcnValueIs("d", DscpVal(1), Acl::ecnAny);
  Ptr<ClassMapMatchMplsTrafficClass> const mpls = tap.source->mplsTrafficClassValIs("m");
  // Takes the creation records away, so that the comparison at the end starts with the first
  // setter.
  tap.sent();
  Kiv::U64 const v = tap.idOf(vlan), d = tap.idOf(dscp), m = tap.idOf(mpls);

  vlan->vlanIs(0x102);
  vlan->vlanMaskIs(0x304);
  // The flag starts out true, so false is a real change here; isValid of the MPLS operand starts
  // out false and is set to true below for the same reason.
  vlan->maskValidIs(false);
  vlan->vlanCollIs(rangeOf<VlanRange>(0x102, 0x203), true);
  vlan->vlanCollDel(rangeOf<VlanRange>(0x102, 0x203));
  dscp->dscpIs(DscpVal(63));
  dscp->ecnIs(Acl::ecnCe);
  dscp->dscpNameValidIs(true);
  // The range 9 to 8 is inverted and still travels as given, min first.
  dscp->dscpCollIs(rangeOf<DscpRange>(9, 8), false);
  dscp->dscpCollDel(rangeOf<DscpRange>(9, 8));
  mpls->isValidIs(true);
  mpls->mplsTrafficClassCollIs(rangeOf<MplsTrafficClassRange>(2, 7), true);
  mpls->mplsTrafficClassCollDel(rangeOf<MplsTrafficClassRange>(2, 7));
  // Plain numbers and flags are sent as fixed-size records with their byte count. Code points,
  // enumerators and ranges leave the size marked as variable. A range's insertion is min, max and
  // the flag, and its removal repeats min and max without the flag.
  EXPECT_EQ(tap.sent(), (Records{{v, 258, Body().u16(0x102), false, 2},
                                 {v, 259, Body().u16(0x304), false, 2},
                                 {v, 260, Body().u8(0), false, 1},
                                 {v, 261, Body().u16(0x102).u16(0x203).u8(1)},
                                 {v, -261, Body().u16(0x102).u16(0x203)},
                                 {d, 258, Body().u8(63)},
                                 {d, 259, Body().u32(3)},
                                 {d, 260, Body().u8(1), false, 1},
                                 {d, 261, Body().u8(9).u8(8).u8(0)},
                                 {d, -261, Body().u8(9).u8(8)},
                                 {m, 258, Body().u8(1), false, 1},
                                 {m, 259, Body().u8(2).u8(7).u8(1)},
                                 {m, -259, Body().u8(2).u8(7)}}));
}

TEST(MatchValues, AnOperandRefusesANumberOutOfRangeButKeepsAnUnknownEcn) {
  struct Case {
    /// Of the match statement: 260 the VLAN operand, 261 the DSCP one, 262 the MPLS one.
    int operand;
    int attribute;
    Body body;
    /// What ends the link; none for a record that is applied.
    char const* error;
  };
  // Each refused number lies just outside its limits: 0 and 4095 around 1 to 4094, 65 above the
  // invalid DSCP 64, and 9 above the invalid class 8. The second row is a removal, so a key is
  // checked even when it is only to be deleted. ECN 9 has no enumerator but is kept.
  Case const cases[] = {
      {260, 261, Body().u16(0).u16(1).u8(1), "VlanId::value < 1 or > 4094 not allowed"},
      {260, -261, Body().u16(1).u16(4095), "VlanId::value < 1 or > 4094 not allowed"},
      {261, 258, Body().u8(65), "DscpVal::value < DscpVal::min or > DscpVal::invalid not allowed"},
      {262, 259, Body().u8(0).u8(9).u8(1),
       "MplsTrafficClassVal::value < MplsTrafficClassVal::min or > MplsTrafficClassVal::invalid "
       "not allowed"},
      {261, 259, Body().u32(9), nullptr},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.attribute);
    // A refused record ends the link, so each case needs a fresh pair of ends.
    Tap tap(Ptr<ClassMapMatch>(new ClassMapMatch("m", matchVlan)));
    // The casts give the branches of the conditional one common type; the operands are unrelated
    // types otherwise.
    Ptr<Kiv::Entity> const operand =
        each.operand == 260   ? Ptr<Kiv::Entity>(tap.source->vlanValueIs("v", 1, 2))
        : each.operand == 261 ? Ptr<Kiv::Entity>(tap.source->dscpEcnValueIs("d", 1, Acl::ecnAny))
                              : Ptr<Kiv::Entity>(tap.source->mplsTrafficClassValIs("m"));
    // The mirror must have received the operand before a forged record can address it by id.
    tap.sent();
    // The record goes straight to the mirror, past the typed setters, which could not express some
    // of these values.
    tap.forge({{tap.idOf(operand), each.attribute, each.body}});
    if (each.error) {
      EXPECT_THAT(tap.far.error().c_str(), testing::HasSubstr(each.error));
    } else {
      EXPECT_EQ(tap.far.error(), "");
      EXPECT_EQ(tap.copy->dscpEcnValue()->ecn(), Acl::Ecn(9));
      EXPECT_EQ(tap.far.demuxer().unknownEnums(), 1U);
    }
  }
}

// ---- Code points and ranges

TEST(MatchValues, ACodePointInTextRefusesANumberOutOfRangeHoweverLong) {
  std::string const dscp = "DscpVal::value < DscpVal::min or > DscpVal::invalid not allowed";
  std::string const mpls =
      "MplsTrafficClassVal::value < MplsTrafficClassVal::min or > MplsTrafficClassVal::invalid "
      "not allowed";
  struct Case {
    std::function<void()> parse;
    std::string error;
  };
  // The long numbers exceed 64 bits. 18446744073709551617 is 2^64 + 1 and would wrap to 1, a valid
  // class, so the range error shows that it was not cut down first.
  Case const cases[] = {
      {[] { Kiv::strepToValue<DscpVal>("65"); }, dscp},
      {[] { Kiv::strepToValue<DscpVal>("99999999999999999999"); }, dscp},
      {[] { Kiv::strepToValue<DscpVal>("-99999999999999999999"); }, dscp},
      {[] { Kiv::strepToValue<MplsTrafficClassVal>("18446744073709551617"); }, mpls},
      // A field's error names the field.
      {[] {
         Kiv::strepToValue<DscpRange>("Value('Qos::DscpRange', ** {'min': 99999999999999999999})");
       },
       dscp + " while deserializing attribute min"},
      {[] {
         Kiv::strepToValue<MplsTrafficClassRange>(
             "Value('Qos::MplsTrafficClassRange', ** {'max': 18446744073709551617})");
       },
       mpls + " while deserializing attribute max"},
      // A number of the configuration's own leaves it to the reader.
      {[] { Kiv::strepToValue<Dscp>("99999999999999999999"); },
       "number out of range: 99999999999999999999 while deserializing attribute value"},
  };
  for (Case const& each : cases) {
    // The whole text is compared, which also pins down the suffix that names the field.
    EXPECT_EQ(thrown<Kiv::RangeException>(each.parse), each.error);
  }
}

TEST(MatchValues, CodePointsAndRangesHashWithMurmur3) {
  // The published vectors for the single bytes 0x00 and 0x21.
  EXPECT_EQ(MplsTrafficClassVal(0).hash(), 0x514E28B7U);
  EXPECT_EQ(DscpVal(0).hash(), 0x514E28B7U);
  EXPECT_EQ(DscpVal(0x21).hash(), 0x72661CF4U);

  // Computed apart from the library, over the hash of `min` and then that of `max`.
  EXPECT_EQ(rangeOf<DscpRange>(3, 7).hash(), 0x19AB6CAEU);
  // The same two bounds in the other order give another hash, so the order of mixing counts.
  EXPECT_EQ(rangeOf<DscpRange>(7, 3).hash(), 0x523F9CB7U);
  // The default range is 8 to 8, so this hashes two invalid classes and not two zeros.
  EXPECT_EQ(MplsTrafficClassRange().hash(), 0xD3A17DA5U);
  EXPECT_EQ(rangeOf<VlanRange>(10, 4094).hash(), 0x736D0E1EU);

  // Fetches the hash by attribute name through a handle, to show that reflection gives the same
  // number as the direct call.
  auto const reflectedHash = [](auto value) {
    return Kiv::valueOf<U32>(apply(handleOn(value), "hash", Op::get, argumentList()));
  };
  EXPECT_EQ(reflectedHash(DscpVal(0x21)), 0x72661CF4U);
  EXPECT_EQ(reflectedHash(rangeOf<DscpRange>(3, 7)), 0x19AB6CAEU);
}

TEST(MatchValues, ADscpHandleComparesAndAnMplsHandleIsSettable) {
  Handle const dscp = handleOn(DscpVal(10));
  Handle const mpls = handleOn(MplsTrafficClassVal(5));
  auto const set = [](Handle const& handle, Kiv::U8 value) {
    apply(handle, "value", Op::set, nullptr, handleOn(value));
  };
  // Attribute 0 with the equals operation compares the value as a whole and not one of its
  // attributes.
  EXPECT_TRUE(Kiv::valueOf<bool>(dscp->attributeOp({0, Op::equals}, dscp, nullptr)));
  EXPECT_THROW(set(dscp, 1), Kiv::OpNotSupportedException);

  // The MPLS type is the reverse of the DSCP one: it has no reflected comparison, but its value
  // can be set.
  EXPECT_THROW(mpls->attributeOp({0, Op::equals}, mpls, nullptr), Kiv::ReflectionException);
  set(mpls, 8);
  // 8, the invalid value, was accepted just before; 9 is refused and leaves the handle at 8, as
  // the next line checks.
  EXPECT_THROW(set(mpls, 9), Kiv::RangeException);
  EXPECT_EQ(mpls->strRep(), "8");
}

TEST(MatchValues, ARangeFromTheLogIsCheckedFieldByFieldButMayBeInverted) {
  // The first argument serves only to deduce the range type; its value is ignored.
  auto const read = []<class Range>(Range, std::initializer_list<char> bytes) {
    Ptr<Kiv::NboAttrLog::In> const in = new Kiv::NboAttrLog::In({bytes.begin(), bytes.size()});
    return Range(in.ptr(), Kiv::StreamBogon());
  };
  using Error = Kiv::RangeException;
  EXPECT_EQ(read(DscpRange(), {64, 0}), rangeOf<DscpRange>(64, 0));
  // Two bytes to a bound, high byte first: 1, 0 reads as 256 and 0, 1 as 1. The bounds are checked
  // one by one and not against each other.
  EXPECT_EQ(read(VlanRange(), {1, 0, 0, 1}), rangeOf<VlanRange>(256, 1));
  // The log holds a single byte, yet the error is about the range: min is checked before max is
  // read.
  EXPECT_EQ(thrown<Error>([&] { read(DscpRange(), {65}); }),
            "DscpVal::value < DscpVal::min or > DscpVal::invalid not allowed");
  EXPECT_THROW(read(MplsTrafficClassRange(), {0, 9}), Error);
  EXPECT_EQ(thrown<Error>([&] {
              // The min, 0, 1, is a valid 1, so it is the max of 0 that is refused.
              read(VlanRange(), {0, 1, 0, 0});
            }),
            "VlanId::value < 1 or > 4094 not allowed");
}

using VlanPairs = std::vector<std::pair<int, int>>;

// Notes the key of each notification in the order heard. Insertions and removals arrive at the
// same handler, so one observer type serves both halves of the test below.
struct VlanRangeObserver : ClassMapMatchVlan::Notifiee {
  explicit VlanRangeObserver(Ptr<ClassMapMatchVlan> const& operand) {
    notifierIs(operand);
    isRegisteredNotifieeIs(true);
  }
  using Notifiee::onVlanColl;
  // Declaring this overload would hide the others of that name, which the using-declaration above
  // keeps visible.
  void onVlanColl(VlanRange key) override {
    heard.emplace_back(key.min().value(), key.max().value());
  }
  VlanPairs heard;
};

TEST(MatchValues, RangesAscendByMinThenMaxAndMayOverlapOrBeInverted) {
  // 256 would come first if the bytes were compared.
  VlanPairs const ascending{{1, 5}, {1, 6}, {2, 1}, {9, 4000}, {10, 5}, {256, 256}};
  Ptr<ClassMapMatchVlan> const operand = classMapMatchVlanFactory("v", 0, 0);
  // Each of the six entries is inserted once, out of order, so an ascending result cannot come
  // from the order of insertion. The flag alternates with the index and plays no part in the
  // order.
  for (int const index : {4, 1, 5, 0, 3, 2}) {
    auto const [min, max] = ascending[index];
    operand->vlanCollIs(rangeOf<VlanRange>(min, max), index % 2);
  }

  Ptr<ClassMapMatchVlan> const mirror = classMapMatchVlanFactory("v", 0, 0);
  // The observer is in place before the wire is joined, so it hears each entry arrive, which shows
  // the order of sending.
  Ptr<VlanRangeObserver> const sent = new VlanRangeObserver(mirror);
  Wire wire(operand, mirror);
  wire.settle();
  EXPECT_EQ(sent->heard, ascending);

  // Registering on a filled operand replays nothing: what is heard is exactly the six removals, in
  // key order.
  Ptr<VlanRangeObserver> const removed = new VlanRangeObserver(operand);
  operand->vlanCollDelAll();
  EXPECT_EQ(removed->heard, ascending);
}

}  // namespace
}  // namespace Testing
