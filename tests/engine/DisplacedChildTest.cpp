// A child that the peer binds to an id which this end's adapter table holds for another entity's
// adapter. The entity that had the id has left its parent, and a host that keeps it changes it
// still: the peer applies what it wrote to the child that it holds under the id. Where this end is
// the source, the new child's state and arguments go again, and once quiet the mirror holds what
// the source holds.

#include <gtest/gtest.h>

#include <utility>

#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Qos::ClassAction;
using Qos::PolicerConfig;

/// Carries the output of `from` to `to` until `from` has nothing more to give.
void drain(Kiv::Endpoint& from, Kiv::Endpoint& to) {
  while (Wire::carry(from, to, Wire::all) > 0) {
  }
}

// The history, on a writable link made while the mirror holds a policer of its own:
// - The source's first walk replaces the mirror's policer "m" with the source's "p". An observer
//   of "m" answers by putting a "p" of the mirror's own in place, whose creation waits. It bears
//   the name that the record asks for, so it takes the source's id for "p".
// - The source removes its policer, which a host keeps. The mirror drops that removal: its own
//   change of the policer waits.
// - The host changes the removed policer, whose adapter writes that under the id.
// - The mirror's creation of its "p" reaches the source, which makes a policer of it under that
//   id: the removed one's adapter leaves the log, and its change, which the mirror had yet to see,
//   reaches the mirror's policer after all.
TEST(DisplacedChild, TheSourceSendsTheChildThatTakesTheIdAgain) {
  eitherLimit([](std::size_t limit) {
    Ptr<ClassAction> const source = Qos::classActionFactory("web");
    Ptr<ClassAction> const mirror = Qos::classActionFactory("web");
    Ptr<PolicerConfig> const removed = source->policerIs("p", 1, 2, 3, 4);
    Ptr<PolicerConfig> const mirrors = mirror->policerIs("m", 1, 2, 3, 4);
    bool answered = false;
    Reaction const answer(mirrors, [&] {
      if (!std::exchange(answered, true)) mirror->policerIs("p", 1, 2, 3, 38);
    });
    Wire wire(source, mirror, limit, Kiv::Endpoint::Access::writable);
    drain(wire.near, wire.far);
    ASSERT_TRUE(answered);

    source->policerDel();
    drain(wire.near, wire.far);
    // The mirror's policer is its observer's, and goes by the id of the one removed.
    Ptr<PolicerConfig> const taking = mirror->policer();
    ASSERT_TRUE(taking);
    ASSERT_NE(taking, mirrors);
    EXPECT_EQ(adapterAt(wire.far, taking).entityId(),
              adapterAt(wire.near, removed).entityId().turned());

    removed->beIs(2);
    drain(wire.far, wire.near);
    wire.settle();

    EXPECT_TRUE(wire.near.quiet() && wire.far.quiet());
    ASSERT_TRUE(source->policer());
    EXPECT_NE(source->policer(), removed);
    // What the host changed of the removed policer belongs to no tree.
    EXPECT_NE(source->policer()->be(), 2U);
    EXPECT_EQ(difference(source, mirror), "");
  });
}

}  // namespace
}  // namespace Testing
