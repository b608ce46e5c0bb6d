// A reference from a published tree to an entity of a tree that the peer publishes on the same
// link.

#include <gtest/gtest.h>

#include <Kiv/log/In.h>

#include <memory>
#include <string>
#include <vector>

#include "support/Queues.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;

/// What the source names of the peer's tree: a child, also one that the peer takes away while
/// there is no link, or the tree's root.
enum class Named { aChild, aChildThatLeaves, theRoot };

Ptr<Kiv::Entity> peersTree(Named named, Qos::TxQueue const& key, char const* name) {
  if (named == Named::theRoot) return Qos::hwTxQueueFactory(7, key, 2);
  Ptr<Qos::HwStatus> const tree = Qos::hwStatusFactory(name);
  tree->cliTxQueueToHwTxQueueIs(1, key, 1);
  return tree;
}

/// A source and its mirror, and a tree of the mirror's process that the same link carries back.
/// The source names a queue of its mirror of that tree.
struct Trees {
  Trees(Access access, Named named)
      : access(access),
        named(named),
        other(peersTree(named, key, "other")),
        otherMirror(peersTree(named, key, "other")) {
    link = makeLink();
    link->settle();
    Ptr<Qos::HwTxQueue> const queue =
        named == Named::theRoot
            ? dynamicPtrCast<Qos::HwTxQueue>(otherMirror)
            : dynamicPtrCast<Qos::HwStatus>(otherMirror)->cliTxQueueToHwTxQueue(key);
    source->hwTxQueueIs(4, queue);
    link->settle();
  }

  /// The queue that the source names, as the peer holds it.
  Kiv::Entity const* peersQueue() const {
    if (named == Named::theRoot) return other.ptr();
    return dynamicPtrCast<Qos::HwStatus>(other)->cliTxQueueToHwTxQueue(key).ptr();
  }

  std::unique_ptr<Wire> makeLink() const {
    auto made = std::make_unique<Wire>(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, access);
    made->near.mirror("back", otherMirror);
    made->far.publish("back", other, access);
    return made;
  }

  Access access;
  Named named;
  Qos::TxQueue const key = multicastQueue(3);
  Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
  Ptr<Qos::HwStatus> const mirror = Qos::hwStatusFactory("hardware");
  Ptr<Kiv::Entity> const other;
  Ptr<Kiv::Entity> const otherMirror;
  std::unique_ptr<Wire> link;
};

/// What ended the link, or empty once it has come to rest.
std::string settled(Wire& wire) {
  try {
    wire.settle();
  } catch (std::exception const& failure) {
    return failure.what();
  }
  return "";
}

// The link is made anew, and the source's end has heard any part of what the peer sends first
// before it sends its own. Whatever it has heard, it names the queue as one of the peer's, and
// writes nothing into the peer's tree that the peer does not take.
TEST(ReferenceIntoThePeersTree, SurvivesALinkMadeAnewWhateverArrivedFirst) {
  for (Named named : {Named::aChild, Named::aChildThatLeaves, Named::theRoot}) {
    for (Access access : {Access::readOnly, Access::writable}) {
      std::string const first(Trees(access, named).makeLink()->far.output());
      // A record is applied only once all of it has come, so the cuts between records are all
      // that differ.
      std::vector<std::size_t> cuts{0};
      while (cuts.back() < first.size()) {
        cuts.push_back(cuts.back() + Kiv::NboAttrLog::MsgHeader::framedSize +
                       Kiv::ByteConnection::In::numberAt<Kiv::U32>(first.data() + cuts.back()));
      }
      for (std::size_t const cut : cuts) {
        SCOPED_TRACE(std::string(named == Named::theRoot  ? "the peer's root, "
                                 : named == Named::aChild ? "a child, "
                                                          : "a child that leaves, ") +
                     (access == Access::writable ? "writable, " : "read-only, ") +
                     std::to_string(cut) + " bytes of the peer's first");
        Trees trees(access, named);
        Ptr<Kiv::Entity const> const queue = trees.peersQueue();
        if (named == Named::aChildThatLeaves) {
          dynamicPtrCast<Qos::HwStatus>(trees.other)->cliTxQueueToHwTxQueueDel(trees.key);
        }
        trees.link = trees.makeLink();
        trees.link->backward(cut);
        EXPECT_EQ(settled(*trees.link), "");
        EXPECT_EQ(difference(trees.source, trees.mirror), "");
        EXPECT_EQ(difference(trees.other, trees.otherMirror), "");
        // The peer's mirror names the queue that the peer had, which is still in its tree unless
        // it was taken away.
        EXPECT_EQ(trees.mirror->hwTxQueue(4), queue);
        if (named != Named::aChildThatLeaves) {
          EXPECT_EQ(trees.peersQueue(), queue);
        }
        if (testing::Test::HasFailure()) break;
      }
    }
  }
}

// The source names a queue of the peer's tree in the same moment as the peer takes it away, and
// nothing else holds it there. The peer finds nothing under the id of the reference; the source,
// once it hears of the removal, names the queue again as it holds it.
TEST(ReferenceIntoThePeersTree, CrossesThePeersRemovalOfIt) {
  Trees trees(Access::readOnly, Named::aChild);
  Ptr<Qos::HwTxQueue> const queue =
      dynamicPtrCast<Qos::HwStatus>(trees.otherMirror)->cliTxQueueToHwTxQueue(trees.key);
  trees.source->hwTxQueueIs(4, nullptr);
  trees.link->settle();
  trees.source->hwTxQueueIs(5, queue);
  dynamicPtrCast<Qos::HwStatus>(trees.other)->cliTxQueueToHwTxQueueDel(trees.key);
  trees.link->forward();
  EXPECT_EQ(settled(*trees.link), "");
  EXPECT_NE(trees.mirror->hwTxQueue(5), nullptr);
  EXPECT_EQ(difference(trees.source, trees.mirror), "");
  EXPECT_EQ(difference(trees.other, trees.otherMirror), "");
}

}  // namespace
}  // namespace Testing
