#include <Kiv/Kiv.h>
#include <gmock/gmock.h>

#include <functional>
#include <set>

#include "support/Changer.h"

namespace Testing {
namespace {

using Kiv::U32;
using Kiv::U64;

/// The hash of such a key is its lower half, so the upper half makes collisions.
using Key = U64;

void insert(Kiv::MapGeneric& map, Key key) {
  Kiv::Ptr<Kiv::MapEntryGeneric> const entry = new Kiv::MapEntry<Key, bool>(key, true);
  map.newMemberG({entry, entry->keyAddress()});
}

Key keyAt(Kiv::MapGeneric::Cursor const& cursor) { return Kiv::valueAt<Key>(cursor.keyAddress()); }

std::vector<Key> keysFrom(Kiv::MapGeneric::Cursor cursor) {
  std::vector<Key> keys;
  for (; cursor; cursor.advance()) keys.push_back(keyAt(cursor));
  return keys;
}

/// The lowest bit in which two hashes differ decides; without one, the keys do.
struct ReversedHashOrder {
  bool operator()(Key a, Key b) const {
    auto const differing = static_cast<U32>(a ^ b);
    return differing ? (b & differing & -differing) != 0 : a < b;
  }
};

struct Hashed {
  using Map = Kiv::HashMapGeneric;
  using Reference = std::set<Key, ReversedHashOrder>;
};

struct Ordered {
  using Map = Kiv::RbTreeMapGeneric;
  using Reference = std::set<Key>;
};

template <class Kind>
struct MapOrder : testing::Test {
  Key anyKey() { return Key{dice.below(3)} << 32 | dice.below(300) << (dice.oneIn(2) ? 0 : 23); }

  void add(Key key) {
    insert(map, key);
    reference.insert(key);
  }

  /// Half the time through `findOrInsert`, which keeps a member that it finds.
  void addOrKeep(Key key) {
    if (dice.oneIn(2)) {
      insert(map, key);
    } else {
      findOrInsert(key);
    }
    reference.insert(key);
  }

  /// Asks nothing of the map first, so that the member is found by its lookup, not as the latest.
  void findOrInsert(Key key) {
    bool const present = reference.contains(key);
    U32 const version = map.version();
    Kiv::Ptr<Kiv::PtrInterface> made;
    bool inserted = false;
    Kiv::MapGeneric::Slot const* const slot = map.findOrInsert(
        &key,
        [&] {
          EXPECT_EQ(made, nullptr);
          Kiv::Ptr<Kiv::MapEntryGeneric> const entry = new Kiv::MapEntry<Key, bool>(key, true);
          made = entry;
          return Kiv::MapGeneric::Slot{entry, entry->keyAddress()};
        },
        inserted);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(Kiv::valueAt<Key>(slot->key), key);
    EXPECT_EQ(inserted, !present);
    EXPECT_EQ(made != nullptr, !present);
    // A member that was there stays, and the map's version with it.
    EXPECT_EQ(map.version() != version, !present);
    if (!present) {
      EXPECT_EQ(slot->member, made);
    }
    EXPECT_EQ(map.findG(&key), slot);
  }

  void remove(Key key) {
    EXPECT_EQ(static_cast<bool>(map.deleteMember(&key)), reference.erase(key) == 1);
  }

  void expectSameKeys() {
    ASSERT_EQ(keysFrom(map.startAt()), std::vector(reference.begin(), reference.end()));
    ASSERT_EQ(map.size(), reference.size());
    Key const key = anyKey();
    EXPECT_EQ(map.findG(&key) != nullptr, reference.contains(key));
    EXPECT_EQ(keysFrom(map.startAt(&key)),
              std::vector(reference.lower_bound(key), reference.end()));
  }

  void expectOnTheKeyAfter(Kiv::MapGeneric::Cursor const& cursor, Key key) {
    auto const next = reference.upper_bound(key);
    ASSERT_EQ(static_cast<bool>(cursor), next != reference.end());
    if (cursor) {
      ASSERT_EQ(keyAt(cursor), *next);
    }
  }

  Dice dice{1};
  typename Kind::Map map{Kiv::valueOps<Key>};
  typename Kind::Reference reference;
};

using Kinds = testing::Types<Hashed, Ordered>;
TYPED_TEST_SUITE(MapOrder, Kinds);

TYPED_TEST(MapOrder, DependsOnlyOnTheKeysWhileTheMapGrowsAndShrinksAgainAndAgain) {
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 300; ++i) {
      ASSERT_NO_FATAL_FAILURE(this->expectSameKeys());
      ASSERT_NO_FATAL_FAILURE(this->addOrKeep(this->anyKey()));
    }
    while (!this->reference.empty()) {
      this->remove(*std::next(this->reference.begin(), this->dice.below(this->reference.size())));
      this->remove(this->anyKey());
      ASSERT_NO_FATAL_FAILURE(this->expectSameKeys());
    }
  }
}

TYPED_TEST(MapOrder, LetsAWalkGoOnAfterAKeyThatIsGoneWhileTheMapGrows) {
  for (Key const key : {0, 1, 2, 3}) this->add(key);
  int steps = 0;
  for (auto cursor = this->map.startAt(); cursor; ++steps) {
    Key const gone = keyAt(cursor);
    for (int i = 0; i < 5; ++i) this->add(this->anyKey());
    this->remove(gone);
    cursor.advance();
    ASSERT_NO_FATAL_FAILURE(this->expectOnTheKeyAfter(cursor, gone));
  }
  EXPECT_GT(steps, 100);
}

TYPED_TEST(MapOrder, WalksOnWhileTheTableShrinksWithoutAChange) {
  for (Key key = 0; key < 64; ++key) this->add(key << 23);
  while (this->reference.size() > 3) this->remove(*this->reference.begin());
  U32 const version = this->map.version();
  std::vector<Key> walked;
  for (auto cursor = this->map.startAt(); cursor; cursor.advance()) {
    walked.push_back(keyAt(cursor));
    // Finding nothing to remove may still shrink the table.
    this->remove(Key{1} << 40);
  }
  EXPECT_EQ(this->map.version(), version);
  EXPECT_EQ(walked, std::vector(this->reference.begin(), this->reference.end()));
}

TYPED_TEST(MapOrder, FindsWhatAKeyHoldsNowAfterTheMapChanged) {
  for (Key const key : {1, 2, 3, 4}) this->add(key);
  auto const entry = [&](Key key) -> Kiv::Ptr<Kiv::PtrInterface> {
    Kiv::MapGeneric::Slot const* const slot = this->map.findG(&key);
    return slot ? slot->member : nullptr;
  };
  Key const two = 2;
  auto const first = entry(two);
  this->add(two);
  auto const second = entry(two);
  EXPECT_NE(second, first);
  EXPECT_EQ(entry(two), second);

  // The walk goes on from a key that stayed while another one went.
  auto cursor = this->map.startAt(&two);
  EXPECT_EQ(cursor.member(), second.ptr());
  Key const other = *std::ranges::find_if(this->reference, [&](Key key) { return key != two; });
  this->remove(other);
  cursor.advance();
  this->expectOnTheKeyAfter(cursor, two);

  this->remove(two);
  EXPECT_EQ(entry(two), nullptr);
  Key const last = *this->reference.rbegin();
  EXPECT_NE(entry(last), nullptr);
  this->remove(last);
  EXPECT_EQ(entry(last), nullptr);
  EXPECT_EQ(keysFrom(this->map.startAt(&two)),
            std::vector(this->reference.upper_bound(two), this->reference.end()));
}

TYPED_TEST(MapOrder, RefusesToInsertAMemberWhoseMakingChangedTheMap) {
  for (Key const key : {1, 2, 3}) this->add(key);
  Key const asked = 9;
  bool inserted = false;
  auto const making = [&](auto change) {
    return [&, change] {
      change();
      Kiv::Ptr<Kiv::MapEntryGeneric> const entry = new Kiv::MapEntry<Key, bool>(asked, true);
      return Kiv::MapGeneric::Slot{entry, entry->keyAddress()};
    };
  };
  EXPECT_THROW(this->map.findOrInsert(&asked, making([&] { this->add(4); }), inserted),
               Kiv::InternalException);
  EXPECT_THROW(this->map.findOrInsert(&asked, making([&] { this->remove(2); }), inserted),
               Kiv::InternalException);
  Key const other = 10;
  EXPECT_THROW(this->map.findOrInsert(&other, making([] {}), inserted), Kiv::InternalException);
  EXPECT_EQ(this->map.findG(&asked), nullptr);
  ASSERT_NO_FATAL_FAILURE(this->expectSameKeys());
}

/// A removal that finds nothing leaves the map as it is, though a sparse table shrinks on it; so
/// the member is made and inserted at every size on the way down.
TYPED_TEST(MapOrder, InsertsAMemberWhoseMakingRemovedNothing) {
  for (Key key = 0; key < 64; ++key) this->add(key);
  Key const asked = 100;
  Key const absent = 200;
  while (!this->reference.empty()) {
    this->remove(*this->reference.rbegin());
    bool inserted = false;
    Kiv::MapGeneric::Slot const* const slot = this->map.findOrInsert(
        &asked,
        [&] {
          this->remove(absent);
          Kiv::Ptr<Kiv::MapEntryGeneric> const entry = new Kiv::MapEntry<Key, bool>(asked, true);
          return Kiv::MapGeneric::Slot{entry, entry->keyAddress()};
        },
        inserted);
    ASSERT_TRUE(inserted) << this->reference.size() << " members";
    ASSERT_EQ(this->map.findG(&asked), slot);
    this->reference.insert(asked);
    ASSERT_NO_FATAL_FAILURE(this->expectSameKeys());
    this->remove(asked);
  }
}

/// A member that runs `onRelease` as its last reference goes.
class ReleaseHook final : public Kiv::MapEntryGeneric {
 public:
  ReleaseHook(Key key, std::function<void()> onRelease)
      : key_(key), onRelease_(std::move(onRelease)) {}
  ~ReleaseHook() override { onRelease_(); }
  void const* keyAddress() const override { return &key_; }
  void* valueAddress() override { return nullptr; }

 private:
  Key key_;
  std::function<void()> onRelease_;
};

TYPED_TEST(MapOrder, StepsOntoTheNextMemberEvenIfLettingGoOfTheOldOneRemovesIt) {
  // In both orders 0 comes first, then 1, then 3. The member under 0, once only the cursor holds
  // it, removes the one under 1 as it goes; the cursor, which has stepped onto 1 by then, keeps
  // that one and goes on to 3.
  Key const next = 1;
  {
    Kiv::Ptr<Kiv::MapEntryGeneric> const first =
        new ReleaseHook(0, [this, next] { this->map.deleteMember(&next); });
    this->map.newMemberG({first, first->keyAddress()});
  }
  for (Key const key : {1, 3}) insert(this->map, key);
  auto cursor = this->map.startAt();
  ASSERT_EQ(keyAt(cursor), 0U);
  Key const first = 0;
  this->map.deleteMember(&first);
  cursor.advance();
  ASSERT_TRUE(cursor);
  EXPECT_EQ(keyAt(cursor), next);
  EXPECT_EQ(this->map.findG(&next), nullptr);
  cursor.advance();
  ASSERT_TRUE(cursor);
  EXPECT_EQ(keyAt(cursor), 3U);
}

TYPED_TEST(MapOrder, StartsAtVersionOneAndShowsEachAdditionAndRemovalInIt) {
  EXPECT_EQ(this->map.version(), 1U);
  std::set<U32> versions{this->map.version()};
  this->add(1);
  versions.insert(this->map.version());
  this->remove(1);
  versions.insert(this->map.version());
  this->remove(1);
  versions.insert(this->map.version());
  EXPECT_EQ(versions.size(), 3U);
}

}  // namespace
}  // namespace Testing
