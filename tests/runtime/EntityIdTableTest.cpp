// The table of a log's adapters by entity id: whatever the order of insertions and removals, and
// however the ids crowd one place, each held id is found and no other.

#include <Kiv/log/AdapterTable.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

namespace Testing {
namespace {

using Kiv::EntityId;
using Kiv::U64;

struct Held : Kiv::PtrInterface {
  explicit Held(EntityId id) : id(id) {}
  EntityId entityId() const { return id; }
  EntityId const id;
};

using Table = Kiv::NboAttrLog::EntityIdTable<Held>;

/// Ids whose sequence numbers differ by multiples of 16, of both ends' ranges as this end spells
/// them: many share a place in a table, the two ranges share its neighbouring places, and some
/// places lie at the table's end, so that those who follow them stand at its start.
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

/// Each of `ids` that `expected` holds is found, as the object that was put in, and no other.
void expectHolds(Table const& table, std::map<U64, Kiv::Ptr<Held>> const& expected,
                 std::vector<EntityId> const& ids) {
  ASSERT_EQ(table.size(), expected.size());
  for (EntityId const id : ids) {
    auto const it = expected.find(id.value());
    ASSERT_EQ(table.find(id), it == expected.end() ? nullptr : it->second.ptr()) << id.value();
  }
}

TEST(EntityIdTable, FindsWhatItHoldsThroughInsertionsAndRemovalsOfCrowdedIds) {
  // Objects stand away from their places, and removals move them back, across the table's end too.
  std::mt19937 random(7);
  for (U64 const spread : {U64{2}, U64{8}, U64{500}}) {
    std::vector<EntityId> const ids = crowdedIds(spread);
    Table table;
    std::map<U64, Kiv::Ptr<Held>> expected;
    for (int step = 0; step < 6000; ++step) {
      EntityId const id = ids[random() % ids.size()];
      auto const it = expected.find(id.value());
      if (it == expected.end()) {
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
    for (Kiv::Ptr<Held> const& each : all) EXPECT_EQ(expected.at(each->id.value()), each);
    expected.clear();
    expectHolds(table, expected, ids);
  }
}

}  // namespace
}  // namespace Testing
