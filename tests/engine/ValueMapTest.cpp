// Maps of values, through their members and through reflection.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <map>

#include "support/Reflection.h"
#include "support/Thrown.h"
#include "support/Transcript.h"

namespace Testing {
namespace {

using Kiv::handleOn;
using Kiv::String8;
using Kiv::U32;
using Kiv::valueOf;
using Ovrix::IntfId;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Each test gets a fresh directory with an empty map and a transcript that records the
// announcements of that directory. Tests read the transcript with `take`, which also empties it,
// so each check sees only what was announced since the one before.
class ValueMap : public testing::Test {
 protected:
  // Goes by attribute name through a handle on the directory, the route a caller without the C++
  // type would use. A null index or value stands for one that was not given.
  Handle reflect(int code, Handle const& index = nullptr, Handle const& value = nullptr) {
    return apply(handleOf(dir), "intfToProfileMap", code, index, value);
  }
  // Leaves the transcript empty but the change count at 3, which the totals in the tests below
  // include.
  void assignThree() {
    for (IntfId const port : {one, two, three}) dir->intfToProfileMapIs(port, "gold");
    heard->take();
  }

  IntfId const one = "Ethernet1";
  IntfId const two = "Ethernet2";
  IntfId const three = "Ethernet3";
  Kiv::Ptr<Qos::QosProfileConfigDir> dir = Qos::qosProfileConfigDirFactory("profiles");
  // Declared after `dir` because members are initialised in order and this one needs the
  // directory. It is a reference of its own, so it can still be read after `dir` is released.
  Kiv::Ptr<Transcript> heard = Transcript::of(dir);
};

TEST_F(ValueMap, CountsAndAnnouncesOnlyRealChanges) {
  dir->intfToProfileMapIs(one, "gold");
  dir->intfToProfileMapIs(one, "gold");
  EXPECT_EQ(dir->intfToProfileMapDel(two), "");
  // Only the first assignment counts. Repeating the same value and removing an absent key change
  // nothing, so they are neither counted nor announced.
  EXPECT_EQ(dir->changeCount(), 1u);
  EXPECT_THAT(heard->take(), ElementsAre("intfToProfileMap['Ethernet1']"));

  dir->intfToProfileMapIs(one, "silver");
  EXPECT_EQ(dir->intfToProfileMapDel(one), "silver");
  EXPECT_EQ(dir->changeCount(), 3u);
  EXPECT_EQ(heard->take().size(), 2u);
  // The values returned by the removals are not accesses. The lookup below is one, even though its
  // key is absent.
  EXPECT_EQ(dir->accessCount(), 0u);

  EXPECT_EQ(dir->intfToProfileMap(one), "");
  EXPECT_EQ(dir->accessCount(), 1u);
}

TEST_F(ValueMap, TheDefaultValueIsAnEntryLikeAnyOther) {
  dir->intfToProfileMapIs(one, "");
  // The lookup by key gives an empty string for an absent key too, so only `contains` can tell
  // such an entry from none.
  EXPECT_TRUE(dir->intfToProfileMap().contains(one));
  EXPECT_EQ(heard->take().size(), 1u);

  dir->intfToProfileMapDel(one);
  EXPECT_TRUE(dir->intfToProfileMap().empty());
  EXPECT_EQ(heard->take().size(), 1u);
}

TEST_F(ValueMap, CreationAloneIsSilentAndAnOverwriteKeepsTheEntry) {
  // Creates the entry and hands it back, with neither a count nor an announcement.
  auto const entry = dir->newIntfToProfileMap(one, "gold");
  EXPECT_EQ(dir->changeCount(), 0u);
  EXPECT_THAT(heard->take(), IsEmpty());

  U32 const version = dir->intfToProfileMap().version();
  dir->intfToProfileMapIs(one, "silver");
  // The entry held from before shows the new value, so the overwrite changed it in place. That is
  // why the map's version stays the same.
  EXPECT_EQ(entry->value(), "silver");
  EXPECT_EQ(dir->intfToProfileMap().version(), version);
}

TEST_F(ValueMap, NotifyAnnouncesEvenAnAbsentKeyAndCountsNothing) {
  dir->intfToProfileMapNotify(two);
  EXPECT_THAT(heard->take(), ElementsAre("intfToProfileMap['Ethernet2']"));
  EXPECT_EQ(dir->changeCount() + dir->accessCount(), 0u);
}

TEST_F(ValueMap, AnObserverFindsTheRemovalDoneAndCannotAlterItsResult) {
  dir->intfToProfileMapIs(one, "gold");
  // Runs inside the removal below. The count is 2 by then, one assignment and one removal. The
  // checks hold for that announcement only, since the assignment at the end fills the map again.
  heard->onNext = [&] {
    EXPECT_TRUE(dir->intfToProfileMap().empty());
    EXPECT_EQ(dir->changeCount(), 2u);
    dir->intfToProfileMapIs(one, "silver");
  };
  // Returns the value that was removed, not the one the observer has put in its place meanwhile.
  EXPECT_EQ(dir->intfToProfileMapDel(one), "gold");
  EXPECT_EQ(dir->intfToProfileMap(one), "silver");
}

TEST_F(ValueMap, AWalkGoesOnAfterTheEntryUnderItIsRemoved) {
  assignThree();
  auto at = dir->intfToProfileMap().begin();
  // Advancing after the removal must still reach the next entry, although the entry under the
  // iterator is gone.
  for (; at; ++at) EXPECT_EQ(dir->intfToProfileMapDel(at), "gold");
  // The iterator is past the end here. Removing there returns the empty default and is not
  // counted, so the total stays at three assignments plus three removals.
  EXPECT_EQ(dir->intfToProfileMapDel(at), "");
  EXPECT_TRUE(dir->intfToProfileMap().empty());
  EXPECT_EQ(dir->changeCount(), 6u);
}

TEST_F(ValueMap, DelAllAnnouncesEachKeyOnceThoughAnObserverRemovesEntriesToo) {
  assignThree();
  // The observer removes an entry while the removal of all is under way. That entry is announced
  // by its own removal, and the outer loop must cope with its absence and not announce it a second
  // time.
  heard->onNext = [&] { dir->intfToProfileMapDel(dir->intfToProfileMap().begin().key()); };
  dir->intfToProfileMapDelAll();
  EXPECT_THAT(heard->take(),
              UnorderedElementsAre("intfToProfileMap['Ethernet1']", "intfToProfileMap['Ethernet2']",
                                   "intfToProfileMap['Ethernet3']"));
  EXPECT_EQ(dir->changeCount(), 6u);
}

TEST_F(ValueMap, TheDestructorAnnouncesChildrenButNotEntries) {
  // Done before `assignThree`, which empties the transcript, so what is heard later about `config`
  // can only come from the destruction.
  dir->configIs("gold");
  assignThree();
  // Releases the directory. The child is announced as it goes, while the three map entries vanish
  // unannounced.
  dir = nullptr;
  EXPECT_THAT(heard->take(), ElementsAre("config['gold']"));
}

TEST_F(ValueMap, ReflectionGoesThroughTheMutatorsAndOnlyGetCountsAnAccess) {
  U32 const version = valueOf<U32>(reflect(Op::version));
  EXPECT_FALSE(reflect(Op::set, handleOn(one), handleOn(String8("gold"))));
  reflect(Op::set, handleOn(two), handleOn(String8()));
  EXPECT_NE(valueOf<U32>(reflect(Op::version)), version);
  EXPECT_EQ(valueOf<U32>(reflect(Op::count)), 2u);
  EXPECT_TRUE(valueOf<bool>(reflect(Op::contains, handleOn(two))));
  EXPECT_FALSE(valueOf<bool>(reflect(Op::contains, handleOn(three))));

  // The handle holds a copy, so it still reads gold after the entry is overwritten and removed.
  Handle const before = reflect(Op::get, handleOn(one));
  reflect(Op::set, handleOn(one), handleOn(String8("silver")));
  EXPECT_EQ(valueOf<String8>(before), "gold");
  EXPECT_EQ(valueOf<String8>(reflect(Op::del, handleOn(one))), "silver");
  EXPECT_EQ(valueOf<String8>(reflect(Op::del, handleOn(one))), "");
  EXPECT_EQ(valueOf<String8>(reflect(Op::get, handleOn(one))), "");

  // The two gets are the accesses. The four changes are three assignments and the first removal;
  // the second removal finds no entry and does not count.
  EXPECT_EQ(dir->accessCount(), 2u);
  EXPECT_EQ(dir->changeCount(), 4u);
  EXPECT_EQ(heard->take().size(), 4u);
}

TEST_F(ValueMap, ReflectionRefusesMisuseBeforeItChangesAnything) {
  for (int const code : {Op::get, Op::contains, Op::set, Op::del}) {
    EXPECT_EQ(thrown<Kiv::TypeException>([&] { reflect(code); }), "kiv_index") << code;
  }
  // With the index present, a missing value is reported by the name of the attribute, and a value
  // of the wrong type by the name of that type.
  EXPECT_EQ(thrown<Kiv::TypeException>([&] { reflect(Op::set, handleOn(one)); }),
            "intfToProfileMap");
  EXPECT_EQ(
      thrown<Kiv::TypeException>([&] { reflect(Op::set, handleOn(one), handleOn(Qos::Cos())); }),
      "Cos");
  // No index is given here either, yet the unknown code is what gets reported, so the code is
  // checked before the index.
  EXPECT_EQ(thrown<Kiv::OpNotSupportedException>([&] { reflect(130); }), "intfToProfileMap");
  EXPECT_EQ(dir->changeCount(), 0u);
}

TEST_F(ValueMap, AReflectiveWalkYieldsEveryEntryAndCanStartAtAKey) {
  dir->intfToProfileMapIs(one, "gold");
  dir->intfToProfileMapIs(two, "");
  Handle const handle = handleOf(dir);
  auto const attribute = dir->fwkType()->attr("intfToProfileMap");

  // Collected in an ordered map, so the test does not depend on the order of the walk.
  std::map<IntfId, String8> seen;
  for (auto const& [key, value] : entriesOf(handle, *attribute)) {
    EXPECT_TRUE(key->isConst());
    EXPECT_FALSE(value->isConst());
    seen[valueOf<IntfId>(key)] = valueOf<String8>(value);
  }
  EXPECT_EQ(seen, (std::map<IntfId, String8>{{one, "gold"}, {two, ""}}));

  // Starts an iterator at the given key and returns the key it stands on. An absent key gives a
  // null handle rather than the next entry.
  auto const keyAt = [&](IntfId start) {
    return handle->attributeIterator_iterKey(
        handle->attributeIteratorKeyConst(attribute->id(), handleOn(start)));
  };
  EXPECT_EQ(valueOf<IntfId>(keyAt(two)), two);
  EXPECT_FALSE(keyAt(three));
}

}  // namespace
}  // namespace Testing
