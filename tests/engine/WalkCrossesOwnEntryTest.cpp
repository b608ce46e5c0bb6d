// A writable mirror's host sets an entry of a value map while the source, whose log is full, sends
// the map whole. The source wrote that pass before it had seen the entry: the pass does not hold
// it, yet its close must not take the entry away, as the source applies the mirror's change after
// the pass and answers it. A removal of the entry by the host next is then its last change, and
// stands at both ends.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/Wire.h"

namespace Testing {
namespace {

/// What the map holds under `key`, or "-" for no entry.
std::string entry(Qos::QosProfileConfigDir const& dir, char const* key) {
  Kiv::String8 const value = dir.intfToProfileMap(key);
  return value.view().empty() ? "-" : std::string(value.view());
}

struct Case {
  char const* name;
  /// The entry that the mirror's host sets while the pass is on its way.
  char const* key;
};

void PrintTo(Case const& each, std::ostream* out) { *out << each.name; }

class WalkCrossesOwnEntry : public testing::TestWithParam<Case> {};

TEST_P(WalkCrossesOwnEntry, HostsRemovalStands) {
  char const* const key = GetParam().key;
  auto const source = Qos::qosProfileConfigDirFactory("profiles");
  source->intfToProfileMapIs("Ethernet1", "a0");
  source->intfToProfileMapIs("Ethernet2", "a0");
  auto const mirror = Qos::qosProfileConfigDirFactory("profiles");
  Wire wire(source, mirror, Wire::smallest, Kiv::Endpoint::Access::writable);
  wire.settle();

  // The source's own removal fills its log, and its answer to the mirror's change waits behind it.
  mirror->intfToProfileMapIs("Ethernet1", "c2");
  source->intfToProfileMapDel("Ethernet2");
  wire.backward();
  wire.forward();
  source->intfToProfileMapDel("Ethernet1");
  mirror->intfToProfileMapIs(key, "c1");
  while (wire.forward() > 0) {
  }
  // The source has yet to see the mirror's change: the mirror keeps it meanwhile.
  EXPECT_EQ(entry(*mirror, key), "c1");

  mirror->intfToProfileMapDel(key);
  ASSERT_EQ(wire.settled(), "");
  EXPECT_EQ(entry(*mirror, key), "-");
  EXPECT_EQ(entry(*source, key), "-");
}

INSTANTIATE_TEST_SUITE_P(, WalkCrossesOwnEntry,
                         testing::Values(Case{"an entry that the source has removed meanwhile",
                                              "Ethernet1"},
                                         Case{"an entry that the source never had", "Ethernet3"}),
                         [](testing::TestParamInfo<Case> const& info) {
                           return info.index == 0 ? std::string("RemovedAtSource")
                                                  : std::string("NewEntry");
                         });

}  // namespace
}  // namespace Testing
