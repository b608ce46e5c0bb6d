// The records of match statements, traffic-class tuples, policy maps and class-map containers:
// what a new child sends, what a mirror keeps of a peer's odd values, and how a resend sweeps.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Records.h"
#include "support/Transcript.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Ptr;
using Kiv::U32;
using Kiv::U64;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

/// A statement with a VLAN operand and three entries in its number map.
Ptr<ClassMapMatch> filledStatement() {
  Ptr<ClassMapMatch> const match = new ClassMapMatch("m", matchVlan);
  match->vlanValueIs("v", 1, 2);
  for (U32 const key : {1U, 2U, 3U}) match->intCollIs(key, key * 10);
  return match;
}

/// What the mirror's end has written back to the source's.
template <class T>
Records writtenBack(Tap<T>& tap) {
  return decodeRecords(tap.far.output());
}

// ---- Match statements

TEST(ClassRecords, ANewStatementSendsEachAttributeInTurnAndItsMissingOperandsAsRemovals) {
  Tap tap(classMapConfigFactory("cm", mapPdp));
  U64 const match = tap.idOf(tap.source->matchIs(matchVlan));
  // An empty text is one empty piece; a missing operand is its removal, with nothing in it.
  EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 262, Body().u32(3), match),
                                 {match, 259, Body()},
                                 fixedRecord(match, -260),
                                 fixedRecord(match, -261),
                                 fixedRecord(match, -262),
                                 {match, 263, Body().u32(0)},
                                 fixedRecord(match, 264, Body().u32(0)),
                                 markerRecord(match, 265, Marker::open),
                                 markerRecord(match, 265, Marker::close)}));
}

// A text that goes in several turns and changes before its last piece has gone: the mirror ends
// with the new text, not with the rest of the old one.
TEST(ClassRecords, ATextChangedWhileItsPiecesAreUnderWayEndsAsTheNewText) {
  // A log too small to take the whole text in one turn.
  Tap tap(Ptr<ClassMapMatch>(new ClassMapMatch("m", matchVlan)), 40'000);
  tap.source->strValueIs(std::string(100'000, 'a'));
  ASSERT_GT(tap.forward(), 0U);
  ASSERT_TRUE(tap.near.hasOutput());
  ASSERT_EQ(tap.copy->strValue().view().size(), 0U);
  tap.source->strValueIs("new");
  tap.settle();
  EXPECT_EQ(std::string(tap.copy->strValue().view()), "new");
}

// The operand that another name displaces takes the new values first, and its adapter sends them;
// then only the new operand's creation goes, and no removal of the old one.
TEST(ClassRecords, AnOperandOfAnotherNameIsSentAsACreationAfterTheDisplacedOnesNewValues) {
  Tap tap(Ptr<ClassMapMatch>(new ClassMapMatch("m", matchVlan)));
  U64 const displaced = tap.idOf(tap.source->vlanValueIs("v", 1, 2));
  tap.sent();
  Ptr<ClassMapMatchVlan> const operand = tap.source->vlanValueIs("w", 7, 8);
  U64 const id = tap.idOf(operand);
  EXPECT_EQ(tap.sent(),
            (Records{fixedRecord(displaced, 258, Body().u16(7)),
                     fixedRecord(displaced, 259, Body().u16(8)),
                     creationRecord(tap.id, 260, Body().string("w").u16(7).u16(8), id),
                     fixedRecord(id, 260, Body().u8(1)), markerRecord(id, 261, Marker::open),
                     markerRecord(id, 261, Marker::close)}));
  EXPECT_EQ(tap.copy->vlanValue()->name(), "w");
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(ClassRecords, AStatementKeepsAnUnknownEnumeratorButNoCodePointAboveItsInvalidOne) {
  struct Case {
    char const* what;
    int attribute;
    Body body;
    /// What ends the link; none for a record that is applied.
    char const* error;
    U32 unknown;
    std::function<void(ClassMapMatch const&)> check;
  };
  Body const operand = Body().string("d");
  Case const cases[] = {
      {"a built-in class of a newer peer", 263, Body().u32(42), nullptr, 1,
       [](auto& copy) { EXPECT_EQ(int(copy.builtInClassMatchValue()), 42); }},
      {"an ECN of a newer peer", 261, operand.u8(5).u32(99), nullptr, 1,
       [](auto& copy) {
         ASSERT_TRUE(copy.dscpEcnValue());
         EXPECT_EQ(copy.dscpEcnValue()->ecn(), Acl::Ecn(99));
         EXPECT_EQ(copy.dscpEcnValue()->dscp(), DscpVal(5));
       }},
      {"the invalid code point", 261, operand.u8(64).u32(1), nullptr, 0,
       [](auto& copy) {
         ASSERT_TRUE(copy.dscpEcnValue());
         EXPECT_EQ(copy.dscpEcnValue()->dscp(), DscpVal(64));
       }},
      {"a code point above the invalid one", 261, operand.u8(65).u32(1),
       "DscpVal::value < DscpVal::min or > DscpVal::invalid not allowed", 0,
       [](auto& copy) { EXPECT_FALSE(copy.dscpEcnValue()); }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(filledStatement());
    Record record{tap.id, each.attribute, each.body};
    if (each.attribute == 261) record = creationRecord(tap.id, 261, each.body, unusedId);
    tap.forge({record});
    if (each.error) {
      EXPECT_THAT(tap.far.error().c_str(), HasSubstr(each.error));
    } else {
      EXPECT_EQ(tap.far.error(), "");
    }
    EXPECT_EQ(tap.far.demuxer().unknownEnums(), each.unknown);
    each.check(*tap.copy);
  }
}

TEST(ClassRecords, AResendOfTheNumberMapRemovesWhatItDidNotSendAndWritesNothingBack) {
  Tap tap(filledStatement());
  auto const heard = Transcript::of(tap.copy);
  tap.forge(
      {markerRecord(tap.id, 265, Marker::open), fixedRecord(tap.id, 265, Body().u32(1).u32(11)),
       fixedRecord(tap.id, 265, Body().u32(4).u32(40)), markerRecord(tap.id, 265, Marker::close)});
  ASSERT_EQ(tap.far.error(), "");
  std::vector<std::string> lines = heard->take();
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_THAT(std::vector(lines.begin(), lines.begin() + 2),
              ElementsAre("intColl[1]", "intColl[4]"));
  EXPECT_THAT(std::vector(lines.begin() + 2, lines.end()),
              UnorderedElementsAre("intColl[2]", "intColl[3]"));
  EXPECT_EQ(tap.copy->intColl().size(), 2U);
  EXPECT_EQ(tap.copy->intColl(1), 11U);
  EXPECT_EQ(tap.copy->intColl(4), 40U);
  EXPECT_THAT(writtenBack(tap), IsEmpty());
}

TEST(ClassRecords, AnAbortedResendOrTheRemovalOfAnAbsentKeyRemovesNothing) {
  Tap tap(filledStatement());
  auto const heard = Transcript::of(tap.copy);
  tap.forge({fixedRecord(tap.id, -265, Body().u32(9))});
  EXPECT_THAT(heard->take(), IsEmpty());
  tap.forge({markerRecord(tap.id, 265, Marker::open),
             fixedRecord(tap.id, 265, Body().u32(1).u32(11)),
             markerRecord(tap.id, 265, Marker::abort)});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_THAT(heard->take(), ElementsAre("intColl[1]"));
  EXPECT_EQ(tap.copy->intColl().size(), 3U);
  EXPECT_EQ(tap.copy->intColl(2), 20U);
}

// ---- Traffic-class tuples

TEST(ClassRecords, ATupleSendsEachHalfAsOneByteAndRefusesANineFromThePeer) {
  Tap tap(mplsTrafficClassTupleFactory("t"));
  tap.source->mplsTrafficClassValIs(MplsTrafficClassVal(3));
  tap.source->mplsTrafficClassMaskIs(MplsTrafficClassVal(7));
  tap.source->mplsTrafficClassMaskIs(MplsTrafficClassVal(7));
  // A nominal value, so its records say that their size varies.
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 258, Body().u8(3)}, {tap.id, 259, Body().u8(7)}}));
  // The name is its one constructor argument; the values follow as records of their own.
  tap.sender().doSerializeOrphan();
  EXPECT_EQ(tap.sent().at(0),
            orphanRecord({"Qos::MplsTrafficClassTuple"}, Body().string("t"), tap.id));

  tap.forge({{tap.id, 258, Body().u8(8)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.copy->mplsTrafficClassVal(), MplsTrafficClassVal(8));
  tap.forge({{tap.id, 259, Body().u8(9)}});
  EXPECT_THAT(tap.far.error().c_str(),
              HasSubstr("MplsTrafficClassVal::value < MplsTrafficClassVal::min or > "
                        "MplsTrafficClassVal::invalid not allowed"));
  EXPECT_EQ(tap.copy->mplsTrafficClassMask(), MplsTrafficClassVal(7));
}

// ---- Policy maps and class-map containers

// Each turn of a log that one record fills sends one priority; the next turn starts where the last
// stopped, and an entry removed before its turn is passed over and then sent as gone.
TEST(ClassRecords, AnInterruptedPassOverPrioritiesResumesPastARemovedEntry) {
  Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
  for (U32 const index : {1U, 2U, 3U, 4U, 5U}) policy->classPrioIs(index);
  Tap tap(policy, Wire::smallest);
  auto& sender = tap.sender();
  sender.needFlowOut();
  sender.flowOut()->kivClassPrioHasSyncedIs(false);
  auto const entry = [&](U32 index) {
    return creationRecord(tap.id, 261, Body().u32(index), tap.idOf(policy->classPrio(index)));
  };

  EXPECT_EQ(sender.handleAttrFlowOut(261), 261);
  EXPECT_EQ(moveWritten(tap, tap.id), (Records{markerRecord(tap.id, 261, Marker::open), entry(1)}));
  EXPECT_EQ(sender.handleAttrFlowOut(261), 261);
  EXPECT_EQ(moveWritten(tap, tap.id), (Records{entry(2)}));
  policy->classPrioDel(4);
  EXPECT_EQ(sender.handleAttrFlowOut(261), 261);
  EXPECT_EQ(moveWritten(tap, tap.id), (Records{entry(3)}));
  // The pass is over, but the removal still waits.
  EXPECT_EQ(sender.handleAttrFlowOut(261), 261);
  EXPECT_EQ(moveWritten(tap, tap.id),
            (Records{entry(5), markerRecord(tap.id, 261, Marker::close)}));
  EXPECT_EQ(sender.handleAttrFlowOut(261), 0);
  EXPECT_EQ(moveWritten(tap, tap.id), (Records{{tap.id, -261, Body().u32(4)}}));
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(ClassRecords, AContainerKeepsAnAnnouncedClassMapAndSweepsTheUnannounced) {
  Ptr<CliAclConfig> const root = cliAclConfigFactory("acl");
  Ptr<ClassMapTypeConfig> const container = root->cmapTypeIs(mapQos);
  for (char const* name : {"a", "b", "c"}) container->cmapIs(name);
  Tap tap(root);
  U64 const id = tap.idOf(container);
  auto const announce = [&](char const* name) {
    return creationRecord(id, 259, Body().string(name), tap.idOf(container->cmap(name)));
  };
  Ptr<ClassMapTypeConfig> const copy = tap.copy->cmapType(mapQos);
  Ptr<ClassMapConfig> const kept = copy->cmap("a");
  auto const heard = Transcript::of(copy);

  // A present class map is neither made anew nor announced, and still takes the record's id.
  tap.forge({announce("a"), {tap.idOf(container->cmap("a")), 261, Body().u32(1)}});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(copy->cmap("a"), kept);
  EXPECT_EQ(int(kept->matchCondition()), 1);
  EXPECT_THAT(heard->take(), IsEmpty());

  tap.forge({markerRecord(id, 259, Marker::open), announce("a"), announce("c"),
             markerRecord(id, 259, Marker::close)});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_THAT(heard->take(), ElementsAre("cmap['b']"));
  EXPECT_EQ(copy->cmap("a"), kept);
  EXPECT_FALSE(copy->cmap("b"));
  EXPECT_TRUE(copy->cmap("c"));
  EXPECT_THAT(writtenBack(tap), IsEmpty());
}

}  // namespace
}  // namespace Testing
