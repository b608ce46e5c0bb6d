// The table of a log's adapters by entity id: whatever the order of insertions and removals, and
// however the ids crowd one place, each held id is found and no other.

#include <Kiv/log/AdapterTable.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace Testing {
namespace {

using Kiv::EntityId;
using Kiv::U64;

/// Counts the ids that tables ask it for: a lookup asks once for each object that it looks at.
struct Held : Kiv::PtrInterface {
  explicit Held(EntityId id) : id(id) {}
  EntityId entityId() const {
    ++asked;
    return id;
  }
  EntityId const id;
  static inline U64 asked = 0;
};

using Table = Kiv::NboAttrLog::EntityIdTable<Held>;

/// Ids whose sequence numbers differ by multiples of 16, of both ends' ranges as this end spells
/// them: many share a place in a table, and some places lie at the table's end, so that those who
/// follow them stand at its start.
std::vector<EntityId> crowdedIds(U64 spread) {
  std::vector<EntityId> ids;
  for (U64 n = 0; n < spread; ++n) {
    for (U64 offset = 13; offset <= 18; ++offset) {
      ids.push_back(EntityId::own(offset + 16 * n));
      ids.push_back(EntityId::own(offset + 16 * n).turned());
    }
  }
  return ids;
}

/// Each of `ids` that `expected` holds is found, as the object that was put in, and no other. The
/// table holds one reference to each that it holds, and `expected` the other.
void expectHolds(Table const& table, std::map<U64, Kiv::Ptr<Held>> const& expected,
                 std::vector<EntityId> const& ids) {
  ASSERT_EQ(table.size(), expected.size());
  for (auto const& [value, held] : expected) ASSERT_EQ(held->references(), 2u) << value;
  for (EntityId const id : ids) {
    auto const it = expected.find(id.value());
    ASSERT_EQ(table.find(id), it == expected.end() ? nullptr : it->second.ptr()) << id.value();
  }
}

TEST(EntityIdTable, FindsWhatItHoldsThroughInsertionsAndRemovalsOfCrowdedIds) {
  // Objects stand away from their places, and removals move them back, across the table's end too.
  // Every third step puts a new object in: in place of the one with its id, or in a slot of its
  // own.
  std::mt19937 random(7);
  for (U64 const spread : {U64{2}, U64{8}, U64{500}}) {
    std::vector<EntityId> const ids = crowdedIds(spread);
    Table table;
    std::map<U64, Kiv::Ptr<Held>> expected;
    for (int step = 0; step < 6000; ++step) {
      EntityId const id = ids[random() % ids.size()];
      auto const it = expected.find(id.value());
      if (step % 3 == 0) {
        Kiv::Ptr<Held> const held = new Held(id);
        ASSERT_EQ(table.put(held), it == expected.end() ? nullptr : it->second);
        expected[id.value()] = held;
      } else if (it == expected.end()) {
        Kiv::Ptr<Held> const held = new Held(id);
        table.insert(held);
        expected.emplace(id.value(), held);
      } else {
        ASSERT_EQ(table.remove(id), it->second);
        expected.erase(it);
      }
      ASSERT_EQ(table.remove(EntityId::own(7)), nullptr);
      if (spread < 100 || step % 101 == 0) expectHolds(table, expected, ids);
    }
    expectHolds(table, expected, ids);
    std::vector<Kiv::Ptr<Held>> const all = table.removeAll();
    ASSERT_EQ(all.size(), expected.size());
    for (Kiv::Ptr<Held> const& each : all) {
      EXPECT_EQ(expected.at(each->id.value()), each);
      EXPECT_EQ(each->references(), 2u);
    }
    expected.clear();
    expectHolds(table, expected, ids);
  }
}

// A table that goes lets go of each that it still holds, once, however far it grew.
TEST(EntityIdTable, ReleasesWhatItHoldsWhenItGoes) {
  std::vector<Kiv::Ptr<Held>> held;
  {
    Table table;
    for (EntityId const id : crowdedIds(100)) {
      held.push_back(new Held(id));
      table.insert(held.back());
    }
    ASSERT_EQ(table.remove(held.front()->id), held.front());
    ASSERT_EQ(table.put(new Held(held.back()->id)), held.back());
    for (std::size_t at = 0; at < held.size(); ++at) {
      bool const gone = at == 0 || at + 1 == held.size();
      ASSERT_EQ(held[at]->references(), gone ? 1u : 2u) << at;
    }
  }
  for (Kiv::Ptr<Held> const& each : held) EXPECT_EQ(each->references(), 1u);
}

// A peer may hand out its ids as it likes. Those whose sequence numbers differ by a multiple of a
// large power of two share one place at every table size, and a run of them fills the places that
// follow it; this end's ids must not be pushed past such a run, or a record for one of this end's
// entities would look at thousands of adapters.
TEST(EntityIdTable, APeersIdsThatShareOnePlaceLeaveThisEndsIdsNearTheirPlaces) {
  for (U64 const crowded : {U64{100}, U64{2000}, U64{10000}}) {
    Table table;
    std::vector<Kiv::Ptr<Held>> held;
    // Each is looked up before it is put in, as a new entity's id is.
    auto const add = [&](EntityId id) {
      ASSERT_EQ(table.find(id), nullptr);
      held.push_back(new Held(id));
      table.insert(held.back());
    };
    for (U64 n = 1; n <= crowded; ++n) add(EntityId::own(n << 40).turned());
    constexpr U64 own = 10000;
    for (U64 n = 1; n <= own; ++n) add(EntityId::own(n));
    Held::asked = 0;
    for (U64 n = 1; n <= own; ++n) ASSERT_EQ(table.find(EntityId::own(n))->id, EntityId::own(n));
    EXPECT_LE(Held::asked, 2 * own) << crowded << " of the peer's ids";
  }
}

}  // namespace
}  // namespace Testing
