// The records of policers, policy actions, match statements, their operands, traffic-class tuples
// and the tables of reserved class names, built by hand from their stream form: what a change
// writes, and what a mirror makes of what it reads.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>

#include "support/Records.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Ptr;
using Kiv::U32;
using Kiv::U64;
using testing::IsEmpty;

// The ends are set one by one and may be the wrong way round: `rangeOf<DscpRange>(9, 3)` gives a
// range from 9 to 3, which several tests below use as a key.
template <class Range>
Range rangeOf(int min, int max) {
  Range range;
  range.minIs(min);
  range.maxIs(max);
  return range;
}

/// An alternative-id record: the end of the id list, the place of the child's entity id (0 if it
/// follows the arguments), the ids, then `rest`.
Body alternatives(std::vector<int> const& ids, U32 entityIdAt, Body const& rest) {
  // The end of the list is counted from the start of the body, so it includes the two 16-bit
  // fields: 4 + 4 * 1 = 8 for a single id.
  Body body = Body().u16(4 + 4 * ids.size()).u16(entityIdAt);
  for (int const id : ids) body = body.u32(static_cast<U32>(id));
  return body.raw(rest.bytes);
}

/// What a new link carries of a tree in its first walk, by the entity that sent it.
struct FirstWalk {
  // The constructor carries everything across at once, so the records include what each child
  // sent, mixed in with those of the root. `of` picks out one entity's share and keeps its order.
  explicit FirstWalk(Ptr<Kiv::Entity> const& root)
      : wire(root), records(carryAll(wire.near, wire.far)) {}

  // Ids are given out by the sending side, so an entity must be looked up through the near end and
  // not through its mirror.
  U64 idOf(Ptr<Kiv::Entity const> const& entity) const {
    return adapterAt(wire.near, entity).entityId().value();
  }
  Records of(Ptr<Kiv::Entity const> const& entity) const { return ofEntity(records, idOf(entity)); }

  // Must stay ahead of `records`: members are initialised in the order of their declaration, and
  // the records are read from this wire.
  Wire wire;
  Records records;
};

/// Each operand's orphan record names its type and carries its name and its other arguments.
template <class T>
void expectOrphan(Ptr<T> const& operand, char const* type, Body const& arguments) {
  Tap tap(operand);
  tap.sender().doSerializeOrphan();
  // Only the first record is compared; whatever the sender writes after it is left unchecked.
  EXPECT_EQ(tap.sent().at(0), orphanRecord({type}, arguments, tap.id));
}

// The whole text is compared. 4094 is the last number accepted as an end of a range, so 4095 is
// refused there, although it may serve as a mask.
char const* const vlanMessage = "VlanId::value < 1 or > 4094 not allowed";
// The sentinel 64 is itself accepted, so 65 is the first code point that is refused.
char const* const dscpMessage = "DscpVal::value < DscpVal::min or > DscpVal::invalid not allowed";
// The sentinel 8 is accepted here too, and 9 is the first value that is refused.
char const* const mplsMessage =
    "MplsTrafficClassVal::value < MplsTrafficClassVal::min or > MplsTrafficClassVal::invalid not "
    "allowed";

// ---- Policers

Ptr<PolicerConfig> newPolicer() { return policerConfigFactory("p", 1, 2, 3, 4); }

// The creation record carries the rates; the first walk adds the flag, the units and the version,
// then each colour as a pass of its own, green, yellow and red, each entry followed by its action.
TEST(PolicerConfigOnTheWire, AFirstWalkSendsTheRestInIdOrderAndEachColourAsAPass) {
  Ptr<PolicerConfig> const policer = newPolicer();
  // The units of `pir` and `be` are left alone, to show that the walk sends fields that nobody
  // set: they appear below with their defaults, 1 and 0.
  policer->namedIs(true);
  policer->cirUnitIs(rateUnitMbps);
  policer->bcUnitIs(burstUnitPackets);
  policer->cmdVersionIs(9);
  Ptr<Action> const green = policer->greenActionsIs(actionSetDscp);
  green->valueIs(46);
  Ptr<Action> const red = policer->redActionsIs(actionSetDrop);
  Ptr<ActionRate> const rate = red->rateIs();
  rate->valIs(5);
  FirstWalk const walk(policer);
  U64 const id = walk.idOf(policer);
  // The four rates, 258 to 261, are absent because they belong to the creation record. Yellow has
  // no entries but still sends its open and close markers, and it is this empty pass that lets a
  // mirror drop entries it should no longer have.
  EXPECT_EQ(walk.of(policer), (Records{fixedRecord(id, 262, Body().u8(1)),
                                       {id, 263, Body().u32(3)},
                                       {id, 264, Body().u32(3)},
                                       {id, 265, Body().u32(1)},
                                       {id, 266, Body().u32(0)},
                                       fixedRecord(id, 267, Body().u32(9)),
                                       markerRecord(id, 268, Marker::open),
                                       creationRecord(id, 268, Body().u32(3), walk.idOf(green)),
                                       markerRecord(id, 268, Marker::close),
                                       markerRecord(id, 269, Marker::open),
                                       markerRecord(id, 269, Marker::close),
                                       markerRecord(id, 270, Marker::open),
                                       creationRecord(id, 270, Body().u32(5), walk.idOf(red)),
                                       markerRecord(id, 270, Marker::close)}));
  // An action without a rate sends the rate's deletion in the place where a creation record would
  // stand, so the mirror learns of its absence as well.
  EXPECT_EQ(walk.of(green), (Records{fixedRecord(walk.idOf(green), -259),
                                     fixedRecord(walk.idOf(green), 260, Body().u32(46))}));
  // The rate takes no arguments, so its creation record has an empty body. The value was never set
  // and goes out as 0.
  EXPECT_EQ(walk.of(red), (Records{creationRecord(walk.idOf(red), 259, Body(), walk.idOf(rate)),
                                   fixedRecord(walk.idOf(red), 260, Body().u32(0))}));
  // The unit holds its default, `rateUnitInvalid`.
  EXPECT_EQ(walk.of(rate), (Records{{walk.idOf(rate), 258, Body().u32(4)},
                                    {walk.idOf(rate), 259, Body().u32(5)}}));
  // Comparing the sent records alone would not show that they can be read; this confirms that the
  // mirror accepted all of them.
  EXPECT_EQ(walk.wire.far.error(), "");
}

TEST(PolicerConfigOnTheWire, AMirrorAppliesEachRecordOfItsOwn) {
  // Each row gives an attribute id, a body, the error expected, the number of unknown enumerators
  // counted, and a check of the mirror. The count is 1 just where the number names no enumerator
  // (9, 4 and 77), and such a number is kept, not refused. The two 64-bit rates do not fit in 32
  // bits: cut short, 0x100000005 would read as 5.
  expectForged<PolicerConfig>(
      newPolicer,
      {
          {258, Body().u64(0x100000005), "", 0, [](auto& p) { return p.cir() == 0x100000005; }},
          {260, Body().u64(0x200000006), "", 0, [](auto& p) { return p.pir() == 0x200000006; }},
          {259, Body().u32(0xFFFFFFFF), "", 0, [](auto& p) { return p.bc() == 0xFFFFFFFF; }},
          {261, Body().u32(9), "", 0, [](auto& p) { return p.be() == 9U; }},
          {262, Body().u8(1), "", 0, [](auto& p) { return p.named(); }},
          {267, Body().u32(0x1020304), "", 0, [](auto& p) { return p.cmdVersion() == 0x1020304; }},
          {265, Body().u32(2), "", 0, [](auto& p) { return p.pirUnit() == rateUnitKbps; }},
          {263, Body().u32(9), "", 1, [](auto& p) { return int(p.cirUnit()) == 9; }},
          {264, Body().u32(3), "", 0, [](auto& p) { return p.bcUnit() == burstUnitPackets; }},
          {266, Body().u32(4), "", 1, [](auto& p) { return int(p.beUnit()) == 4; }},
          {269, Body().u32(3).u64(unusedId), "", 0,
           [](auto& p) {
             // The entry must land in the collection that its id names and in neither of the
             // others. The action's name is not on the link: it is derived from the key, quotes
             // included.
             Ptr<Action const> const action = p.yellowActions(actionSetDscp);
             return action && action->name() == "'actionSetDscp'" &&
                    action->actionType() == actionSetDscp && p.greenActions().empty() &&
                    p.redActions().empty();
           }},
          // A type of a newer peer names its action by its number.
          {268, Body().u32(77).u64(unusedId), "", 1,
           [](auto& p) {
             // An unknown type still makes an entry, which can be looked up by the same number.
             Ptr<Action const> const action = p.greenActions(ActionType(77));
             return action && action->name() == "'ActionType(77)'";
           }},
          // Removing an entry that is not there changes nothing.
          {-270, Body().u32(5), "", 0, nullptr},
      });
}

// A wrapped entry record that gives the size of what precedes the child's entity id: the key is
// read, and the rest up to that size is passed over.
TEST(PolicerConfigOnTheWire, AWrappedEntryRecordSkipsToTheGivenSizeBeforeTheChildsId) {
  // The offset of 18 is the sum 8 + 4 + 4 + 2. A reader that ignored it would take the two filler
  // bytes as the beginning of the child's id.
  Tap tap(newPolicer());
  // The list (8 bytes), the dropped word (4), the key (4) and two bytes more.
  tap.forge({{tap.id, 144, alternatives({270}, 18, Body().u32(0).u32(2).raw("..").u64(unusedId))},
             {unusedId, 260, Body().u32(7), false, 4}});
  ASSERT_EQ(tap.far.error(), "");
  Ptr<Action const> const cos = tap.copy->redActions(actionSetCos);
  ASSERT_TRUE(cos);
  // The second record is addressed to the new child, so its value arrives only if the child's id
  // was read from the right place.
  EXPECT_EQ(cos->value(), 7U);
}

// ---- Class actions

// The entries go as one pass, then the policer's creation record, then the switch; the policer's
// own records follow its creation.
TEST(ClassActionOnTheWire, AFirstWalkSendsThePassThenThePolicerThenTheSwitch) {
  Ptr<ClassAction> const classAction = classActionFactory("web");
  Ptr<Action> const cos = classAction->policyActionIs(actionSetCos);
  cos->valueIs(3);
  // The arguments are `cir`, `bc`, `pir` and `be`, and they travel in this order, as 64, 32, 64
  // and 32 bits. The first does not fit in 32 bits, so a shortened field would be noticed.
  Ptr<PolicerConfig> const policer = classAction->policerIs("gold", 0x100000001, 2, 3, 4);
  classAction->countIs(true);
  FirstWalk const walk(classAction);
  U64 const id = walk.idOf(classAction);
  // Only the class action's own records are listed. What the new action and the policer send for
  // themselves is filtered out by their ids.
  EXPECT_EQ(
      walk.of(classAction),
      (Records{markerRecord(id, 258, Marker::open),
               creationRecord(id, 258, Body().u32(2), walk.idOf(cos)),
               markerRecord(id, 258, Marker::close),
               creationRecord(id, 259, Body().string("gold").u64(0x100000001).u32(2).u64(3).u32(4),
                              walk.idOf(policer)),
               fixedRecord(id, 260, Body().u8(1))}));
  // The first record that the policer sends itself is its flag, 262: its rates went ahead in the
  // creation record.
  EXPECT_EQ(walk.of(policer).at(0), fixedRecord(walk.idOf(policer), 262, Body().u8(0)));
  EXPECT_EQ(walk.wire.far.error(), "");

  // Without a policer, its absence goes in its place.
  Ptr<ClassAction> const bare = classActionFactory("bare");
  // With no entries, no policer and no switch set, each attribute still sends something: an empty
  // pass, a deletion and a false flag.
  FirstWalk const bareWalk(bare);
  U64 const bareId = bareWalk.idOf(bare);
  EXPECT_EQ(
      bareWalk.of(bare),
      (Records{markerRecord(bareId, 258, Marker::open), markerRecord(bareId, 258, Marker::close),
               fixedRecord(bareId, -259), fixedRecord(bareId, 260, Body().u8(0))}));
}

// ---- Policy actions

TEST(ActionOnTheWire, AMirrorAppliesEachRecordOfItsOwn) {
  // The action starts with a rate, so that the deletion has something to remove and the change of
  // value can be seen to leave the rate in place.
  auto const withRate = [] {
    Ptr<Action> const action = actionFactory("a", actionSetDrop);
    action->rateIs()->valIs(3);
    return action;
  };
  expectForged<Action>(withRate, {
                                     {260, Body().u32(0xFFFFFFFF), "", 0,
                                      [](auto& a) { return a.value() == 0xFFFFFFFF && a.rate(); }},
                                     {-259, Body(), "", 0, [](auto& a) { return !a.rate(); }},
                                 });
}

// ---- Match statements

Ptr<ClassMapMatch> newStatement() { return new ClassMapMatch("m", matchDscpEcn); }

TEST(ClassMapMatchOnTheWire, AMirrorAppliesEachRecordOfItsOwn) {
  // The statement starts with a text, a map entry and a VLAN operand, so that replacing or
  // removing each of them can be seen in the mirror.
  auto const filled = [] {
    Ptr<ClassMapMatch> const match = newStatement();
    match->strValueIs("abc");
    match->intCollIs(1, 10);
    match->vlanValueIs("v", 1, 2);
    return match;
  };
  // A record for one key of the map leaves the other keys alone: after 2 is set, 1 still holds 10.
  // Removing the operand 261, which the statement does not have, is no error and changes nothing.
  expectForged<ClassMapMatch>(
      filled,
      {
          // A text of one empty piece.
          {259, Body(), "", 0, [](auto& m) { return m.strValue() == ""; }},
          {264, Body().u32(0xFFFFFFFF), "", 0, [](auto& m) { return m.intValue() == 0xFFFFFFFF; }},
          {265, Body().u32(2).u32(20), "", 0,
           [](auto& m) { return m.intColl(2) == 20U && m.intColl(1) == 10U; }},
          {-265, Body().u32(1), "", 0, [](auto& m) { return m.intColl().empty(); }},
          {-260, Body(), "", 0, [](auto& m) { return !m.vlanValue(); }},
          {-261, Body(), "", 0, nullptr},
          {262, Body().string("t").u64(unusedId), "", 0,
           [](auto& m) {
             // A new operand does not displace the one already there: the traffic-class operand is
             // added and the VLAN operand stays.
             return m.mplsTrafficClassVal() && m.mplsTrafficClassVal()->name() == "t" &&
                    m.vlanValue();
           }},
      });
}

// A filled statement: its text, each operand's creation record with its arguments, the built-in
// class, the number and the pass over its map; each operand then sends its flag and its ranges in
// the order of their keys, lowest first and then by their upper end.
TEST(ClassMapMatchOnTheWire, AFirstWalkAnnouncesEachOperandWithItsArguments) {
  Ptr<ClassMapMatch> const match = newStatement();
  match->strValueIs("abc");
  // The second number is a mask and not the end of a range, so 4095 is allowed here.
  Ptr<ClassMapMatchVlan> const vlan = match->vlanValueIs("v", 10, 4095);
  // The ranges are added out of order on purpose. The walk must send 5-100, then 10-15, then
  // 10-20, and only the first of these carries a true flag.
  for (auto const& [low, high] : std::vector<std::pair<int, int>>{{10, 20}, {10, 15}, {5, 100}}) {
    vlan->vlanCollIs(rangeOf<VlanRange>(low, high), low == 5);
  }
  // 64 is the sentinel for a code point that is not valid. It can be given as an argument and
  // travels like any other.
  Ptr<ClassMapMatchDscpEcn> const dscpEcn = match->dscpEcnValueIs("d", DscpVal(64), Acl::Ecn(3));
  dscpEcn->dscpCollIs(rangeOf<DscpRange>(9, 1), true);
  Ptr<ClassMapMatchMplsTrafficClass> const mpls = match->mplsTrafficClassValIs("t");
  mpls->isValidIs(true);
  // The range runs downwards from the sentinel 8 to 0 and its flag is false. It is sent as it
  // stands, neither put in order nor left out.
  mpls->mplsTrafficClassCollIs(rangeOf<MplsTrafficClassRange>(8, 0), false);
  match->builtInClassMatchValueIs(matchBpdu);
  match->intValueIs(7);
  match->intCollIs(1, 2);
  FirstWalk const walk(match);
  U64 const id = walk.idOf(match);
  // The statement lists its attributes by id. The operands' ranges are not among them, since each
  // operand sends its own.
  EXPECT_EQ(walk.of(match),
            (Records{{id, 259, Body().u8(3).raw("abc")},
                     creationRecord(id, 260, Body().string("v").u16(10).u16(4095), walk.idOf(vlan)),
                     creationRecord(id, 261, Body().string("d").u8(64).u32(3), walk.idOf(dscpEcn)),
                     creationRecord(id, 262, Body().string("t"), walk.idOf(mpls)),
                     {id, 263, Body().u32(6)},
                     fixedRecord(id, 264, Body().u32(7)),
                     markerRecord(id, 265, Marker::open),
                     fixedRecord(id, 265, Body().u32(1).u32(2)),
                     markerRecord(id, 265, Marker::close)}));
  // The number and the mask went with the creation record, so only the flag and the ranges remain.
  // The flag is 1 although the test never set it, because a new VLAN operand starts with a valid
  // mask.
  U64 const vlanId = walk.idOf(vlan);
  EXPECT_EQ(walk.of(vlan), (Records{fixedRecord(vlanId, 260, Body().u8(1)),
                                    markerRecord(vlanId, 261, Marker::open),
                                    {vlanId, 261, Body().u16(5).u16(100).u8(1)},
                                    {vlanId, 261, Body().u16(10).u16(15).u8(0)},
                                    {vlanId, 261, Body().u16(10).u16(20).u8(0)},
                                    markerRecord(vlanId, 261, Marker::close)}));
  // Here the flag starts as 0, unlike that of the VLAN operand.
  U64 const dscpId = walk.idOf(dscpEcn);
  EXPECT_EQ(walk.of(dscpEcn), (Records{fixedRecord(dscpId, 260, Body().u8(0)),
                                       markerRecord(dscpId, 261, Marker::open),
                                       {dscpId, 261, Body().u8(9).u8(1).u8(1)},
                                       markerRecord(dscpId, 261, Marker::close)}));
  // This operand has no argument besides its name, so its flag already has the id 258 and its
  // ranges 259.
  U64 const mplsId = walk.idOf(mpls);
  EXPECT_EQ(walk.of(mpls), (Records{fixedRecord(mplsId, 258, Body().u8(1)),
                                    markerRecord(mplsId, 259, Marker::open),
                                    {mplsId, 259, Body().u8(8).u8(0).u8(0)},
                                    markerRecord(mplsId, 259, Marker::close)}));
  EXPECT_EQ(walk.wire.far.error(), "");
}

// A wrapped operand record with the size of what precedes the child's id: its fields are read and
// the rest up to that size is passed over.
TEST(ClassMapMatchOnTheWire, AWrappedOperandRecordSkipsToTheGivenSizeBeforeTheChildsId) {
  Tap tap(newStatement());
  Body const fields = Body().string("d").u8(5).u32(2);
  // Adds up the id list (8), the dropped word (4), the operand's fields and the three filler
  // bytes. Taking the size from `fields` keeps the sum right if the arguments change.
  U32 const idAt = 8 + 4 + fields.bytes.size() + 3;
  tap.forge({{tap.id, 144,
              alternatives({261}, idAt, Body().u32(0).raw(fields.bytes).raw("...").u64(unusedId))},
             fixedRecord(unusedId, 260, Body().u8(1))});
  ASSERT_EQ(tap.far.error(), "");
  Ptr<ClassMapMatchDscpEcn const> const operand = tap.copy->dscpEcnValue();
  ASSERT_TRUE(operand);
  EXPECT_EQ(operand->dscp(), DscpVal(5));
  EXPECT_EQ(operand->ecn(), Acl::Ecn(2));
  // The flag comes with the second record, which is addressed to the operand's own id. It is set
  // only if the reader skipped the filler and found that id.
  EXPECT_TRUE(operand->dscpNameValid());
}

// A record in an input of its own is read but not applied: the statement answers with what it
// holds of that attribute or key.
TEST(ClassMapMatchOnTheWire, AnExplicitInputIsAnsweredWithWhatTheStatementHolds) {
  // The statement holds something for every question below except key 2 of the map and the
  // traffic-class operand, so these two must be answered with deletions.
  Ptr<ClassMapMatch> const match = newStatement();
  match->intCollIs(1, 10);
  match->intValueIs(6);
  match->builtInClassMatchValueIs(matchLldp);
  match->strValueIs("abc");
  Ptr<ClassMapMatchVlan> const vlan = match->vlanValueIs("v", 1, 2);
  Tap tap(match);
  // Expected twice: once in answer to the removal of an operand that is still there, and once in
  // answer to a creation with other arguments, which must not replace it.
  Record const vlanRecord =
      creationRecord(tap.id, 260, Body().string("v").u16(1).u16(2), tap.idOf(vlan));
  // The map is asked in three ways: key 1 with another value is answered with the 10 it holds, key
  // 2 is not held and is answered with its removal, and the removal of key 1 is answered with its
  // entry.
  ask(tap.sender(), 265, Body().u32(1).u32(99));
  ask(tap.sender(), 265, Body().u32(2).u32(99));
  ask(tap.sender(), -265, Body().u32(1));
  ask(tap.sender(), 264, Body().u32(1));
  ask(tap.sender(), 263, Body().u32(1));
  ask(tap.sender(), 262, Body().string("x").u64(unusedId));
  ask(tap.sender(), 259, Body().u8(3).raw("other"));
  ask(tap.sender(), -260, Body());
  ask(tap.sender(), 260, Body().string("w").u16(7).u16(8).u64(unusedId));
  // Each of the nine questions gets one answer, in the order in which they were asked.
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 265, Body().u32(1).u32(10)),
                                 fixedRecord(tap.id, -265, Body().u32(2)),
                                 fixedRecord(tap.id, 265, Body().u32(1).u32(10)),
                                 fixedRecord(tap.id, 264, Body().u32(6)),
                                 {tap.id, 263, Body().u32(4)},
                                 fixedRecord(tap.id, -262),
                                 {tap.id, 259, Body().u8(3).raw("abc")},
                                 vlanRecord,
                                 vlanRecord}));
  // The source must still equal its mirror, which shows that none of the values asked about was
  // stored.
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// ---- Operands

Ptr<ClassMapMatchDscpEcn> newDscpEcn() {
  // The code point 10 and the ECN value 1 differ from what the tests below set or send, so a
  // record that is applied always shows.
  return classMapMatchDscpEcnFactory("d", DscpVal(10), Acl::Ecn(1));
}
// 10 is the VLAN number and 20 its mask.
Ptr<ClassMapMatchVlan> newVlan() { return classMapMatchVlanFactory("v", 10, 20); }
Ptr<ClassMapMatchMplsTrafficClass> newMpls() { return classMapMatchMplsTrafficClassFactory("t"); }

TEST(ClassMapMatchDscpEcnOnTheWire, ItsOrphanRecordCarriesItsNameCodePointAndEcn) {
  // The code point takes one byte, but the ECN value, as an enumeration, takes 32 bits.
  expectOrphan(classMapMatchDscpEcnFactory("d", DscpVal(10), Acl::Ecn(2)),
               "Qos::ClassMapMatchDscpEcn", Body().string("d").u8(10).u32(2));
}

TEST(ClassMapMatchDscpEcnOnTheWire, EachChangeWritesItsRecord) {
  // Each step makes its changes and returns the records it should cause, built with the id that
  // the tap gave the operand.
  expectRecords<ClassMapMatchDscpEcn>(
      newDscpEcn, {{"code point, ECN and flag",
                    [](auto& tap) {
                      tap.source->dscpIs(DscpVal(64));
                      tap.source->ecnIs(Acl::Ecn(3));
                      tap.source->dscpNameValidIs(true);
                      return Records{{tap.id, 258, Body().u8(64)},
                                     {tap.id, 259, Body().u32(3)},
                                     fixedRecord(tap.id, 260, Body().u8(1))};
                    }},
                   {"ranges, a false one among them, and a removal", [](auto& tap) {
                      // Changes go out in the order they were made and not in key order: 9-3 comes
                      // before 0-63, the reverse of what a first walk would send. Adding a range
                      // and removing it again are not merged either, so both records appear. The
                      // removal carries the key without its flag.
                      tap.source->dscpCollIs(rangeOf<DscpRange>(9, 3), false);
                      tap.source->dscpCollIs(rangeOf<DscpRange>(0, 63), true);
                      tap.source->dscpCollDel(rangeOf<DscpRange>(9, 3));
                      return Records{{tap.id, 261, Body().u8(9).u8(3).u8(0)},
                                     {tap.id, 261, Body().u8(0).u8(63).u8(1)},
                                     {tap.id, -261, Body().u8(9).u8(3)}};
                    }}});
}

TEST(ClassMapMatchDscpEcnOnTheWire, AMirrorAppliesOrRefusesEachRecord) {
  // Code points and ECN values are treated differently. A code point above 64 is refused with an
  // error, alone or at either end of a range, while an ECN value that names nothing, such as 99,
  // is counted once and kept.
  expectForged<ClassMapMatchDscpEcn>(
      newDscpEcn, {
                      {258, Body().u8(64), "", 0, [](auto& d) { return d.dscp() == DscpVal(64); }},
                      {258, Body().u8(200), dscpMessage, 0, nullptr},
                      {259, Body().u32(99), "", 1, [](auto& d) { return d.ecn() == Acl::Ecn(99); }},
                      {260, Body().u8(1), "", 0, [](auto& d) { return d.dscpNameValid(); }},
                      {261, Body().u8(7).u8(2).u8(0), "", 0,
                       [](auto& d) {
                         // Looking up a range gives its flag, and a missing entry would pass for a
                         // false one. The size and the stored key are therefore checked too.
                         return d.dscpColl().size() == 1 && !d.dscpColl(rangeOf<DscpRange>(7, 2)) &&
                                (*d.dscpColl().begin()).key == rangeOf<DscpRange>(7, 2);
                       }},
                      {261, Body().u8(65).u8(0).u8(1), dscpMessage, 0, nullptr},
                      {261, Body().u8(1).u8(65).u8(1), dscpMessage, 0, nullptr},
                      {-261, Body().u8(1).u8(2), "", 0, nullptr},
                  });
}

// A code point above the sentinel is refused even in a record that is only answered.
TEST(ClassMapMatchDscpEcnOnTheWire, AnExplicitInputIsCheckedThenAnsweredWithWhatItHolds) {
  Ptr<ClassMapMatchDscpEcn> const operand = newDscpEcn();
  operand->dscpCollIs(rangeOf<DscpRange>(1, 2), true);
  Tap tap(operand);
  // The value is checked while the record is being read, before the operand decides whether to
  // apply it, so the error comes even from an input that would change nothing.
  EXPECT_EQ(thrown<Kiv::RangeException>([&] { ask(tap.sender(), 258, Body().u8(200)); }),
            dscpMessage);
  // The questions about the code point and the ECN value, the two arguments that the operand was
  // created with, get no answer. The records sent begin with the flag.
  ask(tap.sender(), 258, Body().u8(5));
  ask(tap.sender(), 259, Body().u32(5));
  ask(tap.sender(), 260, Body().u8(1));
  ask(tap.sender(), 261, Body().u8(1).u8(2).u8(0));
  ask(tap.sender(), -261, Body().u8(3).u8(4));
  // The range that is held comes back with its own flag, 1, and not the 0 that was asked. The
  // removal of the range that is not held is confirmed with the same removal.
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 260, Body().u8(0)),
                                 {tap.id, 261, Body().u8(1).u8(2).u8(1)},
                                 {tap.id, -261, Body().u8(3).u8(4)}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(ClassMapMatchVlanOnTheWire, ItsOrphanRecordCarriesItsNameAndBothNumbers) {
  // The two numbers go as 16 bits each. Both are plain numbers and not VLAN ids, so 4095 passes.
  expectOrphan(classMapMatchVlanFactory("v", 5, 4095), "Qos::ClassMapMatchVlan",
               Body().string("v").u16(5).u16(4095));
}

TEST(ClassMapMatchVlanOnTheWire, EachChangeWritesItsRecord) {
  expectRecords<ClassMapMatchVlan>(newVlan,
                                   {{"numbers and flag",
                                     [](auto& tap) {
                                       // 0 and 0xFFFF are the limits of a 16-bit field and both
                                       // lie outside the VLAN ids, which shows that these setters
                                       // check nothing.
                                       tap.source->vlanIs(0);
                                       tap.source->vlanMaskIs(0xFFFF);
                                       // A new operand's flag is true, so false is the value that
                                       // makes a change.
                                       tap.source->maskValidIs(false);
                                       return Records{fixedRecord(tap.id, 258, Body().u16(0)),
                                                      fixedRecord(tap.id, 259, Body().u16(0xFFFF)),
                                                      fixedRecord(tap.id, 260, Body().u8(0))};
                                     }},
                                    {"ranges and a removal", [](auto& tap) {
                                       // Both ends lie within 1 to 4094, but in descending order.
                                       // The range is accepted and used as a key just as it is
                                       // given.
                                       tap.source->vlanCollIs(rangeOf<VlanRange>(4094, 1), false);
                                       tap.source->vlanCollDel(rangeOf<VlanRange>(4094, 1));
                                       return Records{{tap.id, 261, Body().u16(4094).u16(1).u8(0)},
                                                      {tap.id, -261, Body().u16(4094).u16(1)}};
                                     }}});
}

TEST(ClassMapMatchVlanOnTheWire, AMirrorAppliesOrRefusesEachRecord) {
  // The ends of a range are VLAN ids and are checked, unlike the number and the mask: 0 and 4095
  // are refused in a range. The check also covers a removal, even of a range that the operand does
  // not hold.
  expectForged<ClassMapMatchVlan>(
      newVlan, {
                   // The numbers are not VLAN ids, and nothing checks them.
                   {258, Body().u16(0), "", 0, [](auto& v) { return v.vlan() == 0; }},
                   {259, Body().u16(0xFFFF), "", 0, [](auto& v) { return v.vlanMask() == 0xFFFF; }},
                   {260, Body().u8(0), "", 0, [](auto& v) { return !v.maskValid(); }},
                   {261, Body().u16(4094).u16(1).u8(1), "", 0,
                    [](auto& v) { return v.vlanColl(rangeOf<VlanRange>(4094, 1)); }},
                   {261, Body().u16(0).u16(1).u8(1), vlanMessage, 0, nullptr},
                   {261, Body().u16(1).u16(4095).u8(1), vlanMessage, 0, nullptr},
                   {-261, Body().u16(0).u16(1), vlanMessage, 0, nullptr},
               });
}

// An open marks every range, each range sent again keeps its entry, and the close takes away the
// rest; the removals are not written back.
TEST(ClassMapMatchVlanOnTheWire, AResendOfTheRangesRemovesWhatItDidNotSend) {
  Ptr<ClassMapMatchVlan> const operand = newVlan();
  // Three ranges, all with a true flag: one will be sent again with another flag, one left out and
  // one sent again unchanged.
  for (int const low : {1, 2, 3}) operand->vlanCollIs(rangeOf<VlanRange>(low, 9), true);
  Tap tap(operand);
  // The range 2-9 is the one left out between the markers.
  tap.forge({markerRecord(tap.id, 261, Marker::open),
             {tap.id, 261, Body().u16(1).u16(9).u8(0)},
             {tap.id, 261, Body().u16(3).u16(9).u8(1)},
             markerRecord(tap.id, 261, Marker::close)});
  ASSERT_EQ(tap.far.error(), "");
  // Two entries remain, 1-9 and 3-9. The size is needed because the lookup of 1-9 below gives
  // false both for a false flag and for a missing entry.
  EXPECT_EQ(tap.copy->vlanColl().size(), 2U);
  EXPECT_FALSE(tap.copy->vlanColl(rangeOf<VlanRange>(1, 9)));
  EXPECT_TRUE(tap.copy->vlanColl(rangeOf<VlanRange>(3, 9)));
  // The far end has written nothing, so the source does not hear of the removal of 2-9 and goes on
  // holding that range.
  EXPECT_THAT(decodeRecords(tap.far.output()), IsEmpty());
}

TEST(ClassMapMatchVlanOnTheWire, AnExplicitInputIsAnsweredWithWhatItHolds) {
  Ptr<ClassMapMatchVlan> const operand = newVlan();
  operand->vlanCollIs(rangeOf<VlanRange>(1, 2), false);
  Tap tap(operand);
  // As with the code point operand, the two arguments of the creation draw no answer; only the
  // flag and the two questions about ranges do.
  ask(tap.sender(), 258, Body().u16(5));
  ask(tap.sender(), 259, Body().u16(5));
  ask(tap.sender(), 260, Body().u8(0));
  ask(tap.sender(), 261, Body().u16(1).u16(2).u8(1));
  ask(tap.sender(), -261, Body().u16(3).u16(4));
  // The flag is answered with 1, which a new operand starts with, and the range 1-2 with its own
  // flag, 0.
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 260, Body().u8(1)),
                                 {tap.id, 261, Body().u16(1).u16(2).u8(0)},
                                 {tap.id, -261, Body().u16(3).u16(4)}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(ClassMapMatchMplsTrafficClassOnTheWire, AnExplicitInputIsAnsweredWithWhatItHolds) {
  Ptr<ClassMapMatchMplsTrafficClass> const operand = newMpls();
  // The range from 0 to the sentinel 8 is a valid key.
  operand->mplsTrafficClassCollIs(rangeOf<MplsTrafficClassRange>(0, 8), true);
  Tap tap(operand);
  ask(tap.sender(), 258, Body().u8(1));
  ask(tap.sender(), 259, Body().u8(0).u8(8).u8(0));
  // The range 1-1 lies inside the held 0-8 but is a different key. Keys are compared whole, so the
  // answer is a removal.
  ask(tap.sender(), 259, Body().u8(1).u8(1).u8(1));
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 258, Body().u8(0)),
                                 {tap.id, 259, Body().u8(0).u8(8).u8(1)},
                                 {tap.id, -259, Body().u8(1).u8(1)}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(ClassMapMatchMplsTrafficClassOnTheWire, AMirrorAppliesOrRefusesEachRecord) {
  // 8 is accepted as an end and 9 is refused at either end. A removal is checked in the same way,
  // although there is nothing to remove.
  expectForged<ClassMapMatchMplsTrafficClass>(
      newMpls,
      {
          {258, Body().u8(1), "", 0, [](auto& m) { return m.isValid(); }},
          {259, Body().u8(8).u8(0).u8(1), "", 0,
           [](auto& m) { return m.mplsTrafficClassColl(rangeOf<MplsTrafficClassRange>(8, 0)); }},
          {259, Body().u8(9).u8(0).u8(1), mplsMessage, 0, nullptr},
          {259, Body().u8(0).u8(9).u8(1), mplsMessage, 0, nullptr},
          {-259, Body().u8(9).u8(0), mplsMessage, 0, nullptr},
      });
}

TEST(ClassMapMatchMplsTrafficClassOnTheWire, ItsOrphanRecordCarriesItsNameAlone) {
  // The operand has a flag and ranges, but neither is an argument of its constructor, so they are
  // no part of this record.
  expectOrphan(newMpls(), "Qos::ClassMapMatchMplsTrafficClass", Body().string("t"));
}

TEST(ClassMapMatchMplsTrafficClassOnTheWire, EachChangeWritesItsRecord) {
  expectRecords<ClassMapMatchMplsTrafficClass>(
      newMpls, {{"flag, a range and its removal", [](auto& tap) {
                   // The operand starts as not valid, so setting the flag is a change and writes a
                   // record.
                   tap.source->isValidIs(true);
                   tap.source->mplsTrafficClassCollIs(rangeOf<MplsTrafficClassRange>(7, 0), true);
                   tap.source->mplsTrafficClassCollDel(rangeOf<MplsTrafficClassRange>(7, 0));
                   return Records{fixedRecord(tap.id, 258, Body().u8(1)),
                                  {tap.id, 259, Body().u8(7).u8(0).u8(1)},
                                  {tap.id, -259, Body().u8(7).u8(0)}};
                 }}});
}

// ---- Traffic-class tuples

TEST(MplsTrafficClassTupleOnTheWire, AnExplicitInputIsCheckedThenAnsweredWithWhatItHolds) {
  Ptr<MplsTrafficClassTuple> const tuple = mplsTrafficClassTupleFactory("t");
  // Only the first of the tuple's two values is set. The second keeps its default, the sentinel 8,
  // and is answered with it.
  tuple->mplsTrafficClassValIs(MplsTrafficClassVal(3));
  Tap tap(tuple);
  // 9 is above the sentinel and is refused while the record is read. No answer is left behind by
  // it, so the two answers below belong to the two valid questions.
  EXPECT_EQ(thrown<Kiv::RangeException>([&] { ask(tap.sender(), 259, Body().u8(9)); }),
            mplsMessage);
  ask(tap.sender(), 258, Body().u8(5));
  ask(tap.sender(), 259, Body().u8(5));
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 258, Body().u8(3)}, {tap.id, 259, Body().u8(8)}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// ---- Rate values

// Both travel as one number of 32 bits, which the reader takes unchecked.
TEST(ActionRateValueOnTheWire, TravelsAsItsNumberAndIsReadUnchecked) {
  Ptr<Kiv::NboAttrLog::Out> const out = new Kiv::NboAttrLog::Out;
  // One value of each unit is written, and `noValue` travels like any other number, as 10000002.
  // The unit itself is not sent: the reader must know which type to expect.
  out << ActionRateTypeKbps(ActionRateType::noValue) << ActionRateTypePps(7);
  EXPECT_EQ(std::string(out->pending()), Body().u32(10000002).u32(7).bytes);
  std::string const huge = Body().u32(0xFFFFFFFF).u32(0xFFFFFFFF).bytes;
  Ptr<Kiv::NboAttrLog::In> const in = new Kiv::NboAttrLog::In(huge);
  // The two reads take their four bytes each from the same stream, one after the other. 0xFFFFFFFF
  // is far above `noValue` and still comes back as it was sent.
  EXPECT_EQ(ActionRateTypeKbps(in.ptr(), Kiv::StreamBogon()).value(), 0xFFFFFFFFU);
  EXPECT_EQ(ActionRateTypePps(in.ptr(), Kiv::StreamBogon()).value(), 0xFFFFFFFFU);
}

// ---- Reserved class names

/// Gives each field a text of its own, writes the table and reads it back.
template <class Names>
void expectNamesTravelInIdOrder(char const* type, std::size_t count) {
  SCOPED_TRACE(type);
  // An empty table is enough here: it is used only to reach its type and, through that, the list
  // of its fields.
  Handle const prototype = Kiv::handleOn(Names());
  std::vector<Kiv::KivAttr const*> fields = storedAttributes(*prototype->type());
  // The expected number is fixed by the caller, so a field that is added or removed fails here
  // instead of passing unnoticed.
  ASSERT_EQ(fields.size(), count);
  // The link carries the fields by ascending id, whatever order reflection lists them in, so the
  // expected bytes must be built in that order.
  std::ranges::sort(fields, {}, [](Kiv::KivAttr const* field) { return field->id(); });
  std::ostringstream text;
  text << "Value('" << type << "', ** {";
  Body expected;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Each text is made from the field's id and is therefore unique: two fields that changed
    // places would give different bytes.
    std::string const value = "n" + std::to_string(fields[i]->id());
    // Builds the text form of the table, with a comma before every entry but the first. Fields `x`
    // and `y` with the ids 300 and 301 would give `'x': 'n300', 'y': 'n301'`.
    text << (i ? ", '" : "'") << fields[i]->name().view() << "': '" << value << "'";
    // Only the texts go on the link, without names or ids, so their order is all that tells the
    // fields apart.
    expected = expected.string(value);
  }
  text << "})";
  // Parsing a text fills all the fields at once, without naming the setter of each one.
  Names const names = Kiv::strepToValue<Names>(Kiv::String8(text.str()));
  Ptr<Kiv::NboAttrLog::Out> const out = new Kiv::NboAttrLog::Out;
  out << names;
  std::string const bytes(out->pending());
  EXPECT_EQ(bytes, expected.bytes);
  Ptr<Kiv::NboAttrLog::In> const in = new Kiv::NboAttrLog::In(bytes);
  // Reads the table back from the bytes just written, so the reader must follow the same order as
  // the writer.
  Names const back(in.ptr(), Kiv::StreamBogon());
  Handle const read = Kiv::handleOn(back);
  for (Kiv::KivAttr const* field : fields) {
    // Each field is fetched by name through reflection, which does not depend on the order on the
    // link. A writer and a reader that agreed on a wrong order would already have failed the
    // comparison of bytes above.
    std::string const name(field->name().view());
    EXPECT_EQ(Kiv::valueOf<Kiv::String8>(apply(read, name.c_str(), Op::get)).view(),
              "n" + std::to_string(field->id()))
        << name;
  }
}

TEST(ReservedNamesOnTheWire, EachTextTravelsInTheOrderOfItsId) {
  // The second argument is the number of fields that each table is expected to store.
  expectNamesTravelInIdOrder<ClassMapNames>("Qos::ClassMapNames", 55);
  expectNamesTravelInIdOrder<BuiltInClassMapNames>("Qos::BuiltInClassMapNames", 41);
}

}  // namespace
}  // namespace Testing
