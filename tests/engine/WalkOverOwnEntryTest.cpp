// A writable mirror's host sets an entry of a map of values that the source does not hold, while a
// walk of the map that the source wrote before it had seen that change is on its way: the source
// answers a crossing of the map by sending it whole, and a link begins with one. The walk is older
// than the mirror's entry, which stands until the source's answer to it comes, and a removal of it
// by the host meanwhile is the last change of the entry, at both ends.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Match = Qos::ClassMapMatch;

struct History {
  char const* name;
  /// What happens at both ends before the mirror's host sets the entry. The source then has bytes
  /// on their way that it wrote before it had seen that change: the walk that answers a crossing.
  std::function<void(Wire&, Match& source, Match& mirror)> before;
  Kiv::U32 key;
};

History const histories[] = {
    // The mirror's removal and the source's change of the entry cross; the source takes the entry
    // away, and answers with the map, which holds none.
    {"TheEntryThatTheWalkTookAway",
     [](Wire& wire, Match& source, Match& mirror) {
       mirror.intCollDel(1);
       source.intCollIs(1, 5);
       wire.backward();
     },
     1},
    // Both ends set another entry, and the source answers with the map, which has none under the
    // key that the mirror sets next.
    {"AnEntryBesideTheOneThatCrossed",
     [](Wire& wire, Match& source, Match& mirror) {
       source.intCollIs(2, 5);
       mirror.intCollIs(2, 6);
       wire.backward();
     },
     3},
};

void PrintTo(History const& history, std::ostream* out) { *out << history.name; }

class WalkOverOwnEntry : public testing::TestWithParam<History> {};

TEST_P(WalkOverOwnEntry, LeavesTheHostsLastChangeStanding) {
  History const& history = GetParam();
  Ptr<Match> const source(new Match("match", Qos::matchVlan));
  Ptr<Match> const mirror(new Match("match", Qos::matchVlan));
  source->intCollIs(1, 3);
  Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  wire.settle();

  history.before(wire, *source, *mirror);
  mirror->intCollIs(history.key, 7);
  wire.forward();
  // The walk was written before the source had seen the entry.
  EXPECT_TRUE(mirror->intColl().contains(history.key));
  mirror->intCollDel(history.key);
  wire.settle();

  EXPECT_FALSE(mirror->intColl().contains(history.key));
  EXPECT_FALSE(source->intColl().contains(history.key));
}

INSTANTIATE_TEST_SUITE_P(, WalkOverOwnEntry, testing::ValuesIn(histories),
                         [](testing::TestParamInfo<History> const& info) {
                           return std::string(info.param.name);
                         });

// The first walk of a link, which the source wrote before the mirror had changed anything: the
// mirror's host sets an entry once the mount has arrived and before the walk of the map has.
TEST(FirstWalkOverOwnEntry, LeavesTheHostsLastChangeStanding) {
  Ptr<Match> const source(new Match("match", Qos::matchVlan));
  Ptr<Match> const mirror(new Match("match", Qos::matchVlan));
  source->intValueIs(4);
  for (Kiv::U32 key = 1; key <= 3; ++key) source->intCollIs(key, 3);
  // One record at a time: the scalar goes before the map.
  Wire wire(source, mirror, Wire::smallest, Kiv::Endpoint::Access::writable);
  while (mirror->intValue() != 4u) ASSERT_GT(wire.forward(), 0u);
  ASSERT_EQ(mirror->intColl().size(), 0u);

  mirror->intCollIs(9, 7);
  while (wire.forward() > 0) {
  }
  EXPECT_TRUE(mirror->intColl().contains(9));
  mirror->intCollDel(9);
  wire.settle();

  EXPECT_FALSE(mirror->intColl().contains(9));
  EXPECT_FALSE(source->intColl().contains(9));
  EXPECT_EQ(mirror->intColl().size(), 3u);
}

}  // namespace
}  // namespace Testing
