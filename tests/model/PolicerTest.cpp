// Policers, actions and their rates.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <utility>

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
using Kiv::U64;
using testing::ElementsAre;
using testing::IsEmpty;

/// Notes the calls that reach a subclass.
class CallLog {
 public:
  /// Those since the last time.
  std::vector<std::string> calls() { return std::exchange(calls_, {}); }

 protected:
  void note(char const* call) { calls_.emplace_back(call); }

 private:
  // Kept in order of arrival with repeats, since the tests compare the whole sequence and not just
  // which hooks ran.
  std::vector<std::string> calls_;
};

// The notifiee type is a parameter so that one set of hooks serves both plain and named policers.
// Since that base depends on the parameter, its members have to be reached through `this->`.
template <class Notifiee>
struct PolicerObserver : Notifiee, CallLog {
  // Takes the base pointer even when the notifiee is the named kind, which lets a NamedObserver be
  // put on a plain policer. Registration is switched on here, so changes made from now on are
  // noted.
  explicit PolicerObserver(Ptr<PolicerConfig> const& policer) {
    this->notifierIs(policer);
    this->isRegisteredNotifieeIs(true);
  }
  void onCir() override { note("cir"); }
  void onBc() override { note("bc"); }
  void onPir() override { note("pir"); }
  void onBe() override { note("be"); }
  // This overrides a hook of the plain notifiee too, yet a plain observer stays silent when a
  // named policer's own version changes.
  void onVersion() override { note("version"); }
  void onParent() override { note("parent"); }
};
using PlainObserver = PolicerObserver<PolicerConfig::Notifiee>;

// Adds the hooks for two attributes of the derived entity and inherits the constructor, so it too
// accepts a pointer to a plain policer.
struct NamedObserver : PolicerObserver<NamedPolicerConfig::Notifiee> {
  using PolicerObserver::PolicerObserver;
  void onShared() override { note("shared"); }
  void onParamChangeVersion() override { note("paramChangeVersion"); }
};

// The numbers are cir, bc, pir and be in that order. They all differ, so a mix-up between two
// rates would show.
Ptr<NamedPolicerConfig> newNamedPolicer() { return new NamedPolicerConfig("gold", 1, 2, 3, 4); }

// The unset rate reads 10'000'001, one above the largest ordinary rate of 10'000'000. The bounded
// rate types at the end give that number the name `invalid`.
TEST(Policer, RatesStartInBitsPerSecondButAnActionsRateStartsUnset) {
  Ptr<PolicerConfig> const policer = policerConfigFactory("p", 1, 2, 3, 4);
  EXPECT_EQ(policer->cirUnit(), rateUnitbps);
  EXPECT_EQ(policer->pirUnit(), rateUnitbps);
  EXPECT_EQ(policer->bcUnit(), burstUnitBytes);
  EXPECT_EQ(policer->beUnit(), burstUnitBytes);
  EXPECT_FALSE(newNamedPolicer()->named());

  Ptr<ActionRate> const rate = policer->redActionsIs(actionSetShape)->rateIs();
  EXPECT_EQ(rate->rateUnit(), rateUnitInvalid);
  EXPECT_EQ(rate->val().value(), 10'000'001U);
}

// The colours are separate collections keyed by type: the same type in green and red gives two
// entities that share a name. A type number without an enumerator, such as 9, is named in the form
// of a cast.
TEST(Policer, ActionsAreNamedByTheirQuotedTypeInEveryColour) {
  Ptr<PolicerConfig> const policer = policerConfigFactory("p", 1, 2, 3, 4);
  Ptr<Action> const green = policer->greenActionsIs(actionSetDscp);
  Ptr<Action> const red = policer->redActionsIs(actionSetDscp);
  EXPECT_NE(green, red);
  EXPECT_EQ(green->name(), "'actionSetDscp'");
  EXPECT_EQ(red->name(), "'actionSetDscp'");
  EXPECT_EQ(policer->yellowActionsIs(ActionType(9))->name(), "'ActionType(9)'");
}

TEST(Policer, AnActionsRateHasNoArgumentsAndSoIsNeverReplaced) {
  Ptr<Action> const action = actionFactory("a", actionSetShape);
  Ptr<ActionRate> const rate = action->rateIs();
  EXPECT_EQ(rate->name(), "");
  EXPECT_EQ(action->rateIs(), rate);
  EXPECT_EQ(entityOf(apply(handleOf(action), "rate", Op::set, nullptr, argumentList())), rate);
  // The mutator has run three times by now, twice directly and once by reflection, so asking again
  // for the existing rate still counts as a change.
  EXPECT_EQ(action->changeCount(), 3U);
  // Passing one argument where none is taken is refused, and the exception's text is the
  // attribute's name.
  EXPECT_EQ(thrown<Kiv::UnknownArgException>(
                [&] { apply(handleOf(action), "rate", Op::set, nullptr, argumentList(1U)); }),
            "rate");
}

// The name decides between update and replacement. The same name "a" keeps the entity and assigns
// the rates, while a different name "b" yields a new entity and detaches the old one from its
// parent.
TEST(Policer, AClassKeepsItsPolicerByNameAndAReplacedOneFirstTakesTheNewRates) {
  Ptr<ClassAction> const actions = classActionFactory("web");
  Ptr<PolicerConfig> const first = actions->policerIs("a", 1, 2, 3, 4);
  Ptr<PlainObserver> const observer = new PlainObserver(first);

  EXPECT_EQ(actions->policerIs("a", 5, 2, 3, 4), first);
  // Only cir went from 1 to 5. The other three rates were assigned the values they already held,
  // which notifies nobody.
  EXPECT_THAT(observer->calls(), ElementsAre("cir"));
  EXPECT_EQ(actions->changeCount(), 2U);

  EXPECT_NE(actions->policerIs("b", 10, 20, 30, 40), first);
  // The outgoing policer goes from 5, 2, 3, 4 to 10, 20, 30, 40 before it loses its parent, so its
  // observers see the new rates first and the detachment last.
  EXPECT_THAT(observer->calls(), ElementsAre("cir", "bc", "pir", "be", "parent"));
  EXPECT_FALSE(first->parent());
  // A replacement adds two to the count, where the update above added one.
  EXPECT_EQ(actions->changeCount(), 4U);
}

TEST(Policer, AnObserverThatStoppedListeningHearsNothingOfTheReplacement) {
  Ptr<ClassAction> const actions = classActionFactory("web");
  Ptr<PolicerConfig> const first = actions->policerIs("a", 1, 2, 3, 4);
  Ptr<PlainObserver> const observer = new PlainObserver(first);
  observer->isRegisteredNotifieeIs(false);
  EXPECT_NE(actions->policerIs("b", 10, 20, 30, 40), first);
  // The old policer is still detached; stopping the observer silences the notices and does not
  // alter the replacement.
  EXPECT_FALSE(first->parent());
  EXPECT_THAT(observer->calls(), IsEmpty());
}

TEST(Policer, TravelsAsItsNameAndFourRatesEachInItsOwnWidth) {
  // The order is name, cir, bc, pir, be, with 64 bits for the two rates and 32 for the two bursts.
  // The same body serves as the expected arguments for both parents below.
  Body const arguments = Body().string("gold").u64(1000).u32(10).u64(2000).u32(20);

  Tap actions(classActionFactory("web"));
  Ptr<PolicerConfig> const policer = actions.source->policerIs("gold", 1000, 10, 2000, 20);
  // Its flag and units hold their defaults, and its version is zero.
  EXPECT_EQ(actions.sent().at(0),
            creationRecord(actions.id, 259, arguments, actions.idOf(policer)));

  // A named one's creation record is the same but for the attribute.
  Tap root(cliAclConfigFactory("acl"));
  Ptr<NamedPolicerConfig> const named = root.source->namedPolicerIs("gold", 1000, 10, 2000, 20);
  EXPECT_EQ(root.sent().at(0), creationRecord(root.id, 260, arguments, root.idOf(named)));
  root.source->namedPolicerDel("gold");
  // A deletion is sent under the negated attribute number, with just the key as its body. The
  // creation is absent here because `sent()` was already read above and returns what came since.
  EXPECT_EQ(root.sent(), (Records{{root.id, -260, Body().string("gold")}}));
}

// ---- Virtual mutators

/// Notes the calls that reach the virtual mutators of a policer of type `Base`.
template <class Base>
struct OverridingPolicerOf : Base, CallLog {
  // Both bases take a name and four rates, so the template fits either. The overrides note the
  // call before forwarding it, so the state still changes and a virtual call made inside the base
  // is logged after its caller.
  OverridingPolicerOf() : Base("p", 1, 2, 3, 4) {}

  void cirIs(U64 const& cir) override {
    note("cirIs");
    Base::cirIs(cir);
  }
  void beUnitIs(BurstUnit unit) override {
    note("beUnitIs");
    Base::beUnitIs(unit);
  }
  Ptr<Action> redActionsIs(ActionType type) override {
    note("Is");
    return Base::redActionsIs(type);
  }
  Ptr<Action> redActionsDel(ActionType type) override {
    note("Del");
    return Base::redActionsDel(type);
  }
  // The overload that removes at an iterator has its own label, so a test can tell it from removal
  // by key.
  Ptr<Action> redActionsDel(Kiv::HashMap<Action, ActionType, Action>::Iterator& at) override {
    note("Del at");
    return Base::redActionsDel(at);
  }
  void redActionsNotify(ActionType type) override {
    note("Notify");
    Base::redActionsNotify(type);
  }
};
using OverridingPolicer = OverridingPolicerOf<PolicerConfig>;

TEST(PolicerOverrides, AreReachedByReflectionAndByDelAll) {
  Ptr<OverridingPolicer> const policer = new OverridingPolicer;
  Handle const handle = handleOf(policer);
  apply(handle, "cir", Op::set, nullptr, handleOn(U64{5}));
  apply(handle, "beUnit", Op::set, nullptr, handleOn(BurstUnit(1)));
  apply(handle, "redActions", Op::set, nullptr, argumentList(actionSetDrop));
  apply(handle, "redActions", Op::del, handleOn(actionSetDrop));
  // One insertion or removal gives two entries, because the base mutator goes on to call the
  // virtual `redActionsNotify`.
  EXPECT_THAT(policer->calls(), ElementsAre("cirIs", "beUnitIs", "Is", "Notify", "Del", "Notify"));

  policer->redActionsIs(actionSetCos);
  policer->redActionsIs(actionSetTc);
  // Empties the log of the two insertions, so that what follows shows the work of
  // `redActionsDelAll` alone.
  policer->calls();
  policer->redActionsDelAll();
  // Clearing the map goes through the iterator overload once per entry, with a notification after
  // each, and not through removal by key.
  EXPECT_THAT(policer->calls(), ElementsAre("Del at", "Notify", "Del at", "Notify"));
}

TEST(PolicerOverrides, AreReachedByTransactionsAndByRecords) {
  Ptr<PolicerConfig> const source = policerConfigFactory("p", 1, 2, 3, 4);
  Ptr<OverridingPolicer> const mirror = new OverridingPolicer;
  // An entry that the source lacks, so the first synchronisation has something to remove.
  mirror->redActionsIs(actionSetCos);
  mirror->calls();
  Wire wire(source, mirror);
  wire.settle();
  // The extra entry is removed by key. `beUnitIs` is called although both sides hold the default
  // unit, while `cirIs` is not called for the equal rates.
  EXPECT_THAT(mirror->calls(), ElementsAre("beUnitIs", "Del", "Notify"));

  source->cirIs(5);
  source->redActionsIs(actionSetDrop);
  source->redActionsDel(actionSetDrop);
  wire.settle();
  // The insertion and the removal of the same key both reach the mirror, in order; they do not
  // cancel out on the way.
  EXPECT_THAT(mirror->calls(), ElementsAre("cirIs", "Is", "Notify", "Del", "Notify"));
}

// Notes five mutators of a class action and forwards them to the base. As both ends of a wire can
// be of this type, one test can compare local calls with those made by records.
struct OverridingClassAction : ClassAction, CallLog {
  OverridingClassAction() : ClassAction("web") {}

  Ptr<PolicerConfig> policerIs(Name name, U64 const& cir, U32 bc, U64 const& pir, U32 be) override {
    note("policerIs");
    return ClassAction::policerIs(name, cir, bc, pir, be);
  }
  Ptr<PolicerConfig> policerDel() override {
    note("policerDel");
    return ClassAction::policerDel();
  }
  void countIs(bool count) override {
    note("countIs");
    ClassAction::countIs(count);
  }
  Ptr<Action> policyActionIs(ActionType type) override {
    note("policyActionIs");
    return ClassAction::policyActionIs(type);
  }
  Ptr<Action> policyActionDel(ActionType type) override {
    note("policyActionDel");
    return ClassAction::policyActionDel(type);
  }
};

TEST(PolicerOverrides, OfAClassActionAreReachedByReflectionAndByRecords) {
  Ptr<OverridingClassAction> const source = new OverridingClassAction;
  Ptr<OverridingClassAction> const mirror = new OverridingClassAction;
  Wire wire(source, mirror);
  wire.settle();
  // Drops the calls made by the first synchronisation. The source's log is not emptied, and the
  // expectation below shows that synchronising called none of its noted mutators.
  mirror->calls();

  Handle const handle = handleOf(source);
  apply(handle, "policer", Op::set, nullptr, argumentList(Name("p"), U64{1}, 2U, U64{3}, 4U));
  apply(handle, "policer", Op::del);
  apply(handle, "count", Op::set, nullptr, handleOn(true));
  wire.settle();
  EXPECT_THAT(source->calls(), ElementsAre("policerIs", "policerDel", "countIs"));
  EXPECT_THAT(mirror->calls(), ElementsAre("policerIs", "policerDel", "countIs"));
}

TEST(PolicerOverrides, OfAClassActionTakeItsActionsFromRecordsAndTransactions) {
  Ptr<ClassAction> const source = classActionFactory("web");
  Ptr<OverridingClassAction> const mirror = new OverridingClassAction;
  mirror->policyActionIs(actionSetCos);
  mirror->calls();
  Wire wire(source, mirror);
  wire.settle();
  // `policerDel` and `countIs` run on the mirror although it never had a policer and its count was
  // not touched, so an override must cope with calls that change nothing.
  EXPECT_THAT(mirror->calls(), ElementsAre("policyActionDel", "policerDel", "countIs"));

  source->policyActionIs(actionSetDrop);
  source->policyActionDel(actionSetDrop);
  wire.settle();
  EXPECT_THAT(mirror->calls(), ElementsAre("policyActionIs", "policyActionDel"));
}

// ---- The derived entity

TEST(NamedPolicer, OnlyItsOwnKindOfObserverHearsItsOwnAttributes) {
  // One base attribute, then three that belong to the derived entity. The version changes twice,
  // from 0 to 1 and from 1 to 2, which gives two notices.
  auto const change = [](NamedPolicerConfig& policer) {
    policer.cirIs(5);
    policer.sharedIs(true);
    policer.versionIs(1);
    policer.versionInc(1);
    policer.paramChangeVersionInc(1);
  };
  // A single observer is told within the mutator, and each of two by the general way.
  for (bool const both : {false, true}) {
    SCOPED_TRACE(both ? "both on one" : "each alone");
    Ptr<NamedPolicerConfig> const policer = newNamedPolicer();
    Ptr<NamedPolicerConfig> const other = both ? policer : newNamedPolicer();
    Ptr<PlainObserver> const plain = new PlainObserver(policer);
    Ptr<NamedObserver> const named = new NamedObserver(other);
    change(*policer);
    // With both observers on one policer, a single round of changes reaches them both; a second
    // round would add notices that the expectations do not include.
    if (!both) change(*other);
    EXPECT_THAT(plain->calls(), ElementsAre("cir"));
    EXPECT_THAT(named->calls(),
                ElementsAre("cir", "shared", "version", "version", "paramChangeVersion"));
  }
}

TEST(NamedPolicer, ItsObserverMayWatchAPlainPolicer) {
  Ptr<PolicerConfig> const policer = policerConfigFactory("p", 1, 2, 3, 4);
  Ptr<NamedObserver> const observer = new NamedObserver(policer);
  policer->cirIs(5);
  EXPECT_THAT(observer->calls(), ElementsAre("cir"));
  // The observer hears the base's changes, but its own `notifier()` is of the named kind and so is
  // null for a plain policer.
  EXPECT_FALSE(observer->notifier());
}

TEST(NamedPolicer, AnIncrementWrapsAndCountsAnAccessButNoChange) {
  Ptr<NamedPolicerConfig> const policer = newNamedPolicer();
  policer->versionIs(5);
  Ptr<NamedObserver> const observer = new NamedObserver(policer);

  EXPECT_EQ(policer->versionInc(0), 5U);
  EXPECT_THAT(observer->calls(), IsEmpty());
  // The sum is taken modulo 2^32: 5 + 4'294'967'295 leaves 4. The result is returned and the
  // observer is told once.
  EXPECT_EQ(policer->versionInc(0xFFFFFFFF), 4U);
  EXPECT_THAT(observer->calls(), ElementsAre("version"));
  EXPECT_EQ(policer->changeCount(), 1U);
  // The single change is the `versionIs(5)` above. The two accesses are the two increments, so the
  // one by zero counts although it notified nobody.
  EXPECT_EQ(policer->accessCount(), 2U);

  // The version stands at 4 here, so adding would have given 11.
  apply(handleOf(policer), "version", Op::set, nullptr, handleOn(7U));
  EXPECT_EQ(policer->version(), 7U) << "reflection sets and does not add";
}

TEST(NamedPolicer, ItsHandleServesForTheBaseButNotTheOtherWayRound) {
  Ptr<NamedPolicerConfig> const policer = newNamedPolicer();
  Handle const handle = handleOf(policer);
  // Numbers of the base's attributes lie below those of the derived entity, and one handle
  // resolves both.
  EXPECT_EQ(handle->attributeId("redActions"), 270);
  EXPECT_EQ(handle->attributeId("shared"), 386);
  EXPECT_EQ(handle->attributeId("paramChangeVersion"), 388);
  EXPECT_EQ(policer->attributeString(262), "named");
  EXPECT_EQ(policer->attributeString(387), "version");
  EXPECT_EQ(policer->attributeString(271), "");
  EXPECT_EQ(handle->voidPtrIs(PolicerConfig::_fwkType()), policer.ptr());

  Handle const plain = handleOf(policerConfigFactory("p", 1, 2, 3, 4));
  // The text names the type the handle really holds, not the type asked for.
  EXPECT_EQ(thrown<Kiv::TypeException>([&] { plain->voidPtrIs(NamedPolicerConfig::_fwkType()); }),
            "PolicerConfig");
}

TEST(NamedPolicer, ASecondCreationUpdatesTheRatesAndNothingElse) {
  Ptr<CliAclConfig> const root = cliAclConfigFactory("acl");
  Ptr<NamedPolicerConfig> const policer = root->namedPolicerIs("gold", 1, 2, 3, 4);
  Ptr<NamedObserver> const observer = new NamedObserver(policer);
  EXPECT_EQ(root->namedPolicerIs("gold", 10, 20, 30, 40), policer);
  // The four rates all differ from the old ones, so there are four notices. Neither "parent" nor
  // "version" appears, because the entity stays in place under its name.
  EXPECT_THAT(observer->calls(), ElementsAre("cir", "bc", "pir", "be"));
}

TEST(NamedPolicer, ItsOrphanRecordNamesItsTypeAndThenTheBase) {
  Ptr<NamedPolicerConfig> const policer = newNamedPolicer();
  Wire wire(policer);
  // The output is read before `settle()`, while the records have yet to be delivered.
  Records records = decodeRecords(wire.near.output());
  std::erase_if(records, [](Record const& each) { return each.attribute != 136; });
  ASSERT_EQ(records.size(), 1U);
  std::string const& body = records[0].body.bytes;
  // The search for the base cannot match inside the derived name, where `Qos::` is followed by
  // `Named`.
  EXPECT_LT(body.find("Qos::NamedPolicerConfig"), body.find("Qos::PolicerConfig"));
  EXPECT_LT(body.find("Qos::PolicerConfig"), body.find("gold"));

  wire.settle();
  EXPECT_EQ(difference(policer, wire.mirror<NamedPolicerConfig>()), "");
}

TEST(NamedPolicer, RecordsOfTheBaseReachTheOverriddenMutators) {
  Ptr<NamedPolicerConfig> const source = newNamedPolicer();
  Ptr<OverridingPolicerOf<NamedPolicerConfig>> const mirror =
      new OverridingPolicerOf<NamedPolicerConfig>;
  Wire wire(source, mirror);
  wire.settle();
  mirror->calls();

  source->cirIs(5);
  source->redActionsIs(actionSetDrop);
  source->redActionsDel(actionSetDrop);
  source->versionIs(3);
  wire.settle();
  // The version is missing from the calls because the template does not override its mutator; its
  // arrival is checked by value instead.
  EXPECT_THAT(mirror->calls(), ElementsAre("cirIs", "Is", "Notify", "Del", "Notify"));
  EXPECT_EQ(mirror->version(), 3U);
}

TEST(NamedPolicer, EachChangeIsStreamedOnce) {
  Ptr<NamedPolicerConfig> const policer = newNamedPolicer();
  Wire wire(policer);
  wire.settle();
  policer->cirIs(5);
  policer->sharedIs(true);
  policer->versionInc(1);
  policer->cmdVersionIs(1);

  std::vector<Kiv::AttributeId> ids;
  for (Record const& each : decodeRecords(wire.near.output())) ids.push_back(each.attribute);
  // Base and derived attributes share one stream in the order of the changes: cir 258, shared 386,
  // version 387, cmdVersion 267.
  EXPECT_THAT(ids, ElementsAre(258, 386, 387, 267));
}

TEST(NamedPolicer, ItsOwnDirtyBitsStartAgainAtBitZero) {
  Ptr<NamedPolicerConfig> const policer = newNamedPolicer();
  Wire wire(policer, nullptr, Wire::smallest);
  wire.settle();
  // With the log full, the two changes after this one are held as dirty bits rather than as
  // records.
  policer->cmdVersionIs(1);  // Fills the log.
  policer->sharedIs(true);
  policer->paramChangeVersionInc(1);

  auto const adapter = dynamicPtrCast<NamedPolicerConfig::KivNboAttrLogSa>(
      policer->kivNboAttrLogSa(wire.near.demuxer().out()));
  // Asserted and not just expected, since the lines below dereference both pointers.
  ASSERT_TRUE(adapter && adapter->flowOut());
  // 0x3800 is bits 11, 12 and 13. Bits 0 and 2 are clear, so the derived entity's changes did not
  // spill into the base's word.
  EXPECT_EQ(adapter->flowOut()->dirtyWord(0), 0x3800U) << "only: the three maps are synced";
  // The last word belongs to the derived entity. Counting from shared at 386, bit 0 is shared and
  // bit 2 is paramChangeVersion at 388, which gives 1 + 4 = 5; version at 387 would be bit 1 and
  // is unchanged.
  EXPECT_EQ(adapter->flowOut()->dirtyWord(Pattern::FlowOut::words - 1), 0x5U);
  wire.settle();
  EXPECT_EQ(difference(policer, wire.mirror<NamedPolicerConfig>()), "");
}

// ---- The derived numbers

template <class Rate>
struct BoundedRate : testing::Test {
  // The message carries the derived type's own name, and its upper limit is `noValue`, not `max`,
  // because the two sentinels above `max` are accepted as well.
  static std::string rangeError() {
    std::string const name = std::is_same_v<Rate, ActionRateTypePps> ? "ActionRateTypePps"  //
                                                                     : "ActionRateTypeKbps";
    return name + "::value < " + name + "::min or > " + name + "::noValue not allowed";
  }
};
using BoundedRates = testing::Types<ActionRateTypePps, ActionRateTypeKbps>;
// The empty last argument feeds the macro's variadic part, which some compilers warn about when it
// is left out.
TYPED_TEST_SUITE(BoundedRate, BoundedRates, );

TYPED_TEST(BoundedRate, StartsAtZeroAndAcceptsBothSentinelsOfItsBase) {
  Kiv::KivType const* const type = TypeParam::_fwkType();
  EXPECT_EQ(TypeParam().value(), 0U);
  EXPECT_EQ(type->genericIf(argumentList().ptr(), false)->strRep(), "0");
  // 10'000'002 is the largest number accepted. The next one is refused alike by the constructor,
  // by parsing text and by an argument list.
  EXPECT_EQ(TypeParam(10'000'002).value(), 10'000'002U);
  EXPECT_EQ(type->genericIf("10000002", false)->strRep(), "10000002");

  using Error = Kiv::RangeException;
  EXPECT_EQ(thrown<Error>([] { return TypeParam(10'000'003); }), this->rangeError());
  EXPECT_EQ(thrown<Error>([&] { type->genericIf("10000003", false); }), this->rangeError());
  EXPECT_EQ(thrown<Error>([&] { type->genericIf(argumentList(10'000'003U).ptr(), false); }),
            this->rangeError());
}

TYPED_TEST(BoundedRate, NeverHoldsARefusedNumber) {
  TypeParam rate(5);
  Handle const handle = handleOn(rate);
  // The second pass offers the same numbers again, so a refused number that had been stored, and
  // then passed as unchanged, would show.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(thrown<Kiv::RangeException>([&] { rate.valueIs(10'000'003); }), this->rangeError());
    // 2^32 becomes 0 when cut to 32 bits, and 0 is in range. It must be refused on its full width,
    // before any narrowing.
    Kiv::S64 wrapsToZero = Kiv::S64{1} << 32;
    EXPECT_EQ(thrown<Kiv::RangeException>([&] { rate.valueIs(wrapsToZero); }), this->rangeError());
    EXPECT_EQ(rate.value(), 5U);
    EXPECT_EQ(thrown<Kiv::RangeException>(
                  [&] { apply(handle, "value", Op::set, nullptr, handleOn(10'000'003U)); }),
              this->rangeError());
    EXPECT_EQ(handle->strRep(), "5");
  }
}

TYPED_TEST(BoundedRate, ItsHandleHasTheConstantsOfItsBaseButIsNotOfThatType) {
  Handle const handle = handleOn(TypeParam());
  // Spelling out the tuple in the first entry fixes the element type for the braced ones after it.
  // The sentinels follow directly on `max`: 10'000'001 and 10'000'002.
  for (auto const& [name, id, value] : {std::tuple{"invalid", 3, 10'000'001U},
                                        {"noValue", 4, 10'000'002U},
                                        {"min", 130, 0U},
                                        {"max", 131, 10'000'000U}}) {
    EXPECT_EQ(handle->attributeId(name), id);
    EXPECT_EQ(Kiv::valueOf<U32>(apply(handle, name, Op::get)), value) << name;
  }
  // Unlike a named policer's handle, which yields a pointer for its base type, the handle of a
  // bounded rate refuses the type it derives from.
  EXPECT_THROW(handle->voidPtrIs(ActionRateType::_fwkType()), Kiv::TypeException);
}

}  // namespace
}  // namespace Testing
