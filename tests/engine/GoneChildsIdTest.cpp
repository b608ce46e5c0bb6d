// A child that the source took away, whose last records are still under way, and that a writable
// mirror sends back under the id that both ends knew it by: the source's new child under that id
// is what both ends hold in the end, not what the gone one wrote.

#include <gtest/gtest.h>

#include <string>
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

constexpr int policerAttribute = 259;

/// The source's removal of the root's policer.
bool isPolicerRemoval(Record const& record) {
  return record.entity == rootId && record.attribute == -policerAttribute;
}

// On a link made anew, the source has written its tree, with its policer, when it takes the
// policer away and sets the peak burst of the policer on its way out; the record of that follows
// the removal, and the policer goes with its last reference. The mirror's host replaces the
// mirror's own policer as it hears the source's rates reach it, while the mount's creation of the
// source's policer is applied; with room in the log, the creation puts the source's policer in the
// slot over the host's, and the host's change, which waits, is now that policer. So the mirror
// drops the removal that crossed it and sends the slot back: a creation under the policer's id,
// with the burst that the mirror holds. The source makes a new policer under that id, and the burst
// of the gone one, still under way, reaches the mirror, which holds the source's policer under that
// id. As one process would have made them, the source's changes and then the mirror's creation, the
// policer holds what the creation carried at both ends; a change made after the policer had left
// the tree reaches neither.
TEST(GoneChildsId, TheNewChildUnderTheIdOfAGoneOneIsWhatBothEndsHold) {
  eitherLimit([](std::size_t limit) {
    Ptr<ClassAction> const source = Qos::classActionFactory("root");
    source->policerIs("shared", 2, 2, 2, 0);
    Ptr<ClassAction> const mirror = Qos::classActionFactory("root");
    bool answered = false;
    Reaction const host(mirror->policerIs("mirrors", 31, 29, 0, 5), [&] {
      if (std::exchange(answered, true)) return;
      mirror->policerIs("hosts", 20, 16, 1, 21);
    });
    RelinkOf<ClassAction> relink(source, mirror);
    relink.link(Kiv::Endpoint::Access::writable, limit);
    // The mount and the source's policer are written.
    relink.wire->near.output();
    {
      Ptr<Qos::PolicerConfig> const gone = source->policerDel();
      gone->beIs(3);
    }
    relink.forwardUntil(isPolicerRemoval);
    ASSERT_TRUE(answered);
    // The mirror's answer reaches the source before the gone policer's burst reaches the mirror.
    carryAll(relink.wire->far, relink.wire->near);
    ASSERT_EQ(relink.settle(), "");

    EXPECT_EQ(difference(source, mirror), "");
    for (Ptr<ClassAction> const& end : {source, mirror}) {
      SCOPED_TRACE(end == source ? "source" : "mirror");
      Ptr<Qos::PolicerConfig const> const held = end->policer();
      ASSERT_TRUE(held);
      EXPECT_NE(held->be(), 3U) << "the gone policer's burst stands in " << held->name();
    }
  });
}

}  // namespace
}  // namespace Testing
