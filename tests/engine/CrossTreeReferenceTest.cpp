// A reference from a published tree to an entity of a tree that the peer publishes on the same
// link, or that this end publishes there later.

#include <gtest/gtest.h>

#include <Kiv/log/In.h>

#include <memory>
#include <string>
#include <vector>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Relink.h"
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
      while (std::size_t const size =
                 firstRecordSize(std::string_view(first).substr(cuts.back()))) {
        cuts.push_back(cuts.back() + size);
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
        EXPECT_EQ(trees.link->settled(), "");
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

/// A source and its mirror; the same link carries a tree of the mirror's process back.
struct Link {
  explicit Link(Access access, std::size_t limit = Kiv::NboAttrLog::Out::defaultLimit) {
    wire = std::make_unique<Wire>(source, mirror, limit, access);
    wire->near.mirror("back", otherMirror);
    wire->far.publish("back", other, access);
    other->cliTxQueueToHwTxQueueIs(1, key, 1);
    wire->settle();
  }

  Ptr<Qos::HwTxQueue> mirroredQueue() const { return otherMirror->cliTxQueueToHwTxQueue(key); }

  Qos::TxQueue const key = multicastQueue(3);
  Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
  Ptr<Qos::HwStatus> const mirror = Qos::hwStatusFactory("hardware");
  Ptr<Qos::HwStatus> const other = Qos::hwStatusFactory("other");
  Ptr<Qos::HwStatus> const otherMirror = Qos::hwStatusFactory("other");
  std::unique_ptr<Wire> wire;
};

// The source names the queue in the moment that the peer takes it away, or replaces it by another
// of the same key; with little room on the log, the peer's output shows that replacement as a
// creation under a new id and no removal. The first reference finds nothing at the peer. A
// read-only mirror waits, and the source, whose slot keeps the queue, names it again; a writable
// one tells the source what its slot holds instead. Either way both ends settle on one value.
TEST(ReferenceIntoThePeersTree, CrossesThePeersRemovalOrReplacementOfIt) {
  struct Case {
    char const* what;
    bool replaced;
    std::size_t limit;
  };
  for (Access access : {Access::readOnly, Access::writable}) {
    for (Case const& each : {Case{"removed", false, Kiv::NboAttrLog::Out::defaultLimit},
                             Case{"replaced", true, Kiv::NboAttrLog::Out::defaultLimit},
                             Case{"replaced, little room", true, Wire::smallest}}) {
      SCOPED_TRACE(std::string(access == Access::writable ? "writable, " : "read-only, ") +
                   each.what);
      Link link(access, each.limit);
      Ptr<Qos::HwTxQueue> const named = link.mirroredQueue();
      link.source->hwTxQueueIs(5, named);
      link.other->cliTxQueueToHwTxQueueDel(link.key);
      if (each.replaced) link.other->cliTxQueueToHwTxQueueIs(8, link.key, 2);
      link.wire->forward();
      EXPECT_EQ(link.wire->settled(), "");
      if (access == Access::readOnly) {
        EXPECT_EQ(link.source->hwTxQueue(5), named);
        EXPECT_NE(link.mirror->hwTxQueue(5), nullptr);
      }
      EXPECT_EQ(difference(link.source, link.mirror), "");
      EXPECT_EQ(difference(link.other, link.otherMirror), "");
    }
  }
}

// The peer's own slot names a queue of the peer's tree, and the peer then takes the queue out of
// its collection. No reference of this end has ever named it, so this end has nothing to send
// again: its references are many, and each such removal would send all of them.
TEST(ReferenceIntoThePeersTree, ThePeersOwnReferencesSendNothingOfOurs) {
  Link link(Access::readOnly);
  for (Kiv::U8 id = 4; id <= 15; ++id) {
    link.source->hwTxQueueIs(id, link.source->cliTxQueueToHwTxQueueIs(id, multicastQueue(id), 1));
  }
  link.other->hwTxQueueIs(1, link.other->cliTxQueueToHwTxQueue(link.key));
  link.wire->settle();
  link.other->cliTxQueueToHwTxQueueDel(link.key);
  link.wire->backward();
  Records const sent = decodeRecords(link.wire->near.output());
  int ofTheSource = 0;
  for (Record const& record : sent) ofTheSource += record.attribute == 292;
  EXPECT_EQ(ofTheSource, 0) << sent.size() << " records";
  EXPECT_EQ(link.wire->settled(), "");
  EXPECT_EQ(difference(link.other, link.otherMirror), "");
}

// The host keeps its mirror of the peer's tree in a directory of its own. On a link made anew the
// source names a queue of that mirror again, whatever part of the peer's first output has come,
// and it is still the peer's queue.
TEST(ReferenceIntoThePeersTree, ToAMirrorThatLiesInADirectory) {
  for (Access access : {Access::readOnly, Access::writable}) {
    for (std::size_t const cut : {std::size_t{0}, Wire::all}) {
      SCOPED_TRACE(std::string(access == Access::writable ? "writable, " : "read-only, ") +
                   (cut == 0 ? "nothing of the peer's first" : "all of the peer's first"));
      Qos::TxQueue const key = multicastQueue(3);
      Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
      Ptr<Qos::HwStatus> const mirror = Qos::hwStatusFactory("hardware");
      Ptr<Qos::HwStatus> const other = Qos::hwStatusFactory("other");
      other->cliTxQueueToHwTxQueueIs(1, key, 1);
      Ptr<Kiv::Dir> const dir = new Kiv::Dir;
      auto const otherMirror =
          dynamicPtrCast<Qos::HwStatus>(dir->newEntity("Qos::HwStatus", "other"));
      auto const makeLink = [&] {
        auto made =
            std::make_unique<Wire>(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, access);
        made->near.mirror("back", otherMirror);
        made->far.publish("back", other, access);
        return made;
      };
      auto link = makeLink();
      link->settle();
      Ptr<Qos::HwTxQueue> const queue = otherMirror->cliTxQueueToHwTxQueue(key);
      ASSERT_NE(queue, nullptr);
      source->hwTxQueueIs(4, queue);
      link->settle();
      link = makeLink();
      link->backward(cut);
      EXPECT_EQ(link->settled(), "");
      EXPECT_EQ(difference(source, mirror), "");
      EXPECT_EQ(difference(other, otherMirror), "");
      EXPECT_EQ(mirror->hwTxQueue(4), other->cliTxQueueToHwTxQueue(key));
      EXPECT_EQ(otherMirror->cliTxQueueToHwTxQueue(key), queue);
    }
  }
}

// A writable mirror makes a queue while its log is full, and names it in the middle of a walk of
// its references that the log has stopped. The walk is finished before anything else is sent,
// so the queue's creation goes with the reference, not after it.
TEST(ReferenceIntoThePeersTree, ToAChildThatTheMirrorMadeAndHasNotSentYet) {
  Tap tap(Qos::hwStatusFactory("hardware"), Wire::smallest, Access::writable);
  Ptr<Qos::HwTxQueue> const first = tap.source->cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1);
  tap.settle();
  Ptr<Qos::HwTxQueue> const named = tap.copy->cliTxQueueToHwTxQueue(multicastQueue(3));
  // The first change is written and fills the log; the second waits.
  tap.copy->hwTxQueueIs(1, named);
  tap.copy->hwTxQueueIs(2, named);
  ASSERT_FALSE(tap.far.output().empty());
  Ptr<Qos::HwTxQueue> const made = tap.copy->cliTxQueueToHwTxQueueIs(2, multicastQueue(4), 1);
  tap.copy->hwTxQueueIs(16, made);
  EXPECT_EQ(tap.settled(), "");
  EXPECT_TRUE(tap.far.quiet());
  ASSERT_NE(tap.source->hwTxQueue(16), nullptr);
  EXPECT_EQ(tap.source->hwTxQueue(16), tap.source->cliTxQueueToHwTxQueue(multicastQueue(4)));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// A queue that the mirror makes while its log is full, and names once the log has room, goes with
// the reference, and then once more in the collection's own turn. Meanwhile the source names its
// other queue in a slot that the mirror never changed. Whatever the mirror sends with its queue, it
// has changed no other slot: the source's is the later change, and stands at both ends.
TEST(ReferenceIntoThePeersTree, AQueueThatTheMirrorMadeLeavesTheSourcesLaterSlotAlone) {
  Tap tap(Qos::hwStatusFactory("hardware"), Wire::smallest, Access::writable);
  tap.source->cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1);
  Ptr<Qos::HwTxQueue> const other = tap.source->cliTxQueueToHwTxQueueIs(2, multicastQueue(4), 1);
  tap.source->hwTxQueueIs(4, tap.source->cliTxQueueToHwTxQueue(multicastQueue(3)));
  tap.settle();
  // The first change fills the log, and the queue's creation waits; the log has room again when
  // the queue is named.
  tap.copy->hwInitializedIs(true);
  Ptr<Qos::HwTxQueue> const made = tap.copy->cliTxQueueToHwTxQueueIs(5, multicastQueue(5), 1);
  carryOnce(tap.far, tap.near);
  tap.copy->hwTxQueueIs(16, made);
  tap.source->hwTxQueueIs(4, other);
  // All that the mirror has to send reaches the source before the source's slot reaches the mirror.
  while (tap.backward() > 0) {
  }
  EXPECT_EQ(tap.settled(), "");
  EXPECT_EQ(tap.source->hwTxQueue(4), other);
  ASSERT_NE(tap.source->hwTxQueue(16), nullptr);
  EXPECT_EQ(tap.source->hwTxQueue(16), tap.source->cliTxQueueToHwTxQueue(multicastQueue(5)));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The mirror makes a queue and names it in a slot; with a full log the queue goes with the
// reference, and its collection still owes it. An observer of the source takes the queue away as
// soon as it arrives. That removal is later than the mirror's creation, so the queue stays away at
// both ends, whether the rest of what the mirror sends reaches the source before the removal
// reaches the mirror or after.
TEST(ReferenceIntoThePeersTree, AQueueThatTheMirrorMadeAndNamedStaysTakenAwayByTheSource) {
  Qos::TxQueue const key = multicastQueue(5);
  for (bool const mirrorFirst : {false, true}) {
    SCOPED_TRACE(mirrorFirst ? "the mirror's records all come first"
                             : "the removal crosses the rest");
    eitherLimit([&](std::size_t limit) {
      Tap tap(Qos::hwStatusFactory("hardware"), limit, Access::writable);
      bool removed = false;
      Reaction const observer(tap.source, [&] {
        if (!removed && tap.source->cliTxQueueToHwTxQueue(key)) {
          removed = true;
          tap.source->cliTxQueueToHwTxQueueDel(key);
        }
      });
      // With a full log the first change fills it and the queue's creation waits; the log has
      // room again when the queue is named.
      tap.copy->hwInitializedIs(true);
      Ptr<Qos::HwTxQueue> const made = tap.copy->cliTxQueueToHwTxQueueIs(5, key, 1);
      Records fromMirror = carryOnce(tap.far, tap.near);
      tap.copy->hwTxQueueIs(16, made);
      Records const more = mirrorFirst ? carryAll(tap.far, tap.near) : carryOnce(tap.far, tap.near);
      fromMirror.insert(fromMirror.end(), more.begin(), more.end());
      ASSERT_TRUE(removed);
      // Both ways in turn until nothing moves, the source's first, noting what the mirror sends.
      for (bool moved = true; moved;) {
        moved = !carryOnce(tap.near, tap.far).empty();
        Records const back = carryOnce(tap.far, tap.near);
        fromMirror.insert(fromMirror.end(), back.begin(), back.end());
        moved = moved || !back.empty();
      }
      EXPECT_EQ(tap.settled(), "");
      int creations = 0;
      for (Record const& record : fromMirror) {
        creations += record.attribute == 291 &&
                     record.creationTag == Kiv::NboAttrLog::MsgHeader::createsChild;
      }
      EXPECT_EQ(tap.source->cliTxQueueToHwTxQueue(key), nullptr)
          << "the mirror sent its queue's creation " << creations << " times";
      EXPECT_EQ(tap.copy->cliTxQueueToHwTxQueue(key), nullptr);
      EXPECT_EQ(difference(tap.source, tap.copy), "");
    });
  }
}

// A writable mirror names a queue of the source's in a slot, while the source takes that queue out
// of its collection. Made one after the other in one process, the two leave the slot holding the
// queue, which no parent holds any more; so they must at both ends, in every order of the crossing.
TEST(ReferenceIntoThePeersTree, AMirrorsSlotKeepsAQueueThatTheSourceTookAwayMeanwhile) {
  enum class Order { sourceFirst, mirrorFirst, mirrorKeptBack };
  for (Order const order : {Order::sourceFirst, Order::mirrorFirst, Order::mirrorKeptBack}) {
    SCOPED_TRACE(order == Order::sourceFirst   ? "the source's bytes first"
                 : order == Order::mirrorFirst ? "the mirror's bytes first"
                                               : "the mirror's record kept back by a full log");
    Qos::TxQueue const key = multicastQueue(3);
    std::size_t const limit =
        order == Order::mirrorKeptBack ? Wire::smallest : Kiv::NboAttrLog::Out::defaultLimit;
    Tap tap(Qos::hwStatusFactory("hardware"), limit, Access::writable);
    tap.source->cliTxQueueToHwTxQueueIs(1, key, 1);
    tap.settle();
    // A change that fills the mirror's log keeps the reference behind it.
    if (order == Order::mirrorKeptBack) tap.copy->hwInitializedIs(true);
    tap.copy->hwTxQueueIs(16, tap.copy->cliTxQueueToHwTxQueue(key));
    tap.source->cliTxQueueToHwTxQueueDel(key);
    if (order == Order::mirrorFirst) {
      tap.backward();
      tap.forward();
    } else {
      tap.forward();
      tap.backward();
    }
    EXPECT_EQ(tap.settled(), "");
    for (auto const& end : {tap.source, tap.copy}) {
      SCOPED_TRACE(end == tap.source ? "source" : "mirror");
      EXPECT_EQ(end->cliTxQueueToHwTxQueue(key), nullptr);
      Ptr<Qos::HwTxQueue const> const kept = end->hwTxQueue(16);
      if (!kept) {
        ADD_FAILURE() << "the slot is empty";
        continue;
      }
      EXPECT_EQ(kept->parent(), nullptr);
      EXPECT_EQ(kept->txQueue(), key);
    }
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// Both ends hold, in slot 0, a queue that has left its map. The source names it in slot 2 too,
// after a record of the orphan under the id that the mirror knows it by. The mirror empties slot 0
// before the record of slot 2 arrives, or after either record: the queue that slot 2 names is still
// there.
TEST(ReferenceIntoThePeersTree, AnOrphanThatTheMirrorLetsGoBeforeItsSlotArrivesIsKept) {
  enum class Arrived { nothing, theOrphan, both };
  for (Arrived const arrived : {Arrived::nothing, Arrived::theOrphan, Arrived::both}) {
    SCOPED_TRACE(arrived == Arrived::nothing     ? "nothing arrived"
                 : arrived == Arrived::theOrphan ? "the orphan arrived"
                                                 : "both records arrived");
    Qos::TxQueue const key = multicastQueue(3);
    Tap tap(Qos::hwStatusFactory("hardware"), Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
    tap.source->cliTxQueueToHwTxQueueIs(1, key, 1);
    tap.settle();
    tap.copy->hwTxQueueIs(0, tap.copy->cliTxQueueToHwTxQueue(key));
    tap.settle();
    tap.source->cliTxQueueToHwTxQueueDel(key);
    tap.settle();
    ASSERT_EQ(difference(tap.source, tap.copy), "");
    tap.source->hwTxQueueIs(2, tap.source->hwTxQueue(0));
    // The records up to the orphan's, or to the slot's, arrive; the rest waits.
    std::size_t bytes = 0;
    for (Record const& record : decodeRecords(tap.near.output())) {
      if (arrived == Arrived::nothing) break;
      bytes += record.framed().size();
      if (record.attribute == (arrived == Arrived::both ? 292 : 136)) break;
    }
    tap.forward(bytes);
    tap.copy->hwTxQueueDel(0);
    ASSERT_EQ(tap.settled(), "");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
    EXPECT_TRUE(tap.copy->hwTxQueue(2));
  }
}

// A slot of the source names a queue of the peer's tree. Both ends of that tree make a queue at
// once, so the peer, which publishes it, sends its queues again, the one named among them.
// Meanwhile the source names a queue of its own in the slot. The peer's mirror of the source's tree
// has changed none of its slots: the source's change stands at both ends.
TEST(ReferenceIntoThePeersTree, ThePeersQueuesSentAgainLeaveTheSourcesLaterSlotAlone) {
  eitherLimit([](std::size_t limit) {
    Link link(Access::writable, limit);
    link.source->hwTxQueueIs(5, link.mirroredQueue());
    Ptr<Qos::HwTxQueue> const own = link.source->cliTxQueueToHwTxQueueIs(2, multicastQueue(9), 1);
    link.wire->settle();
    ASSERT_EQ(link.mirror->hwTxQueue(5), link.other->cliTxQueueToHwTxQueue(link.key));
    link.other->cliTxQueueToHwTxQueueIs(3, multicastQueue(5), 1);
    link.otherMirror->cliTxQueueToHwTxQueueIs(4, multicastQueue(6), 1);
    while (link.wire->forward() > 0) {
    }
    link.source->hwTxQueueIs(5, own);
    // What the peer answers reaches the source before the source's slot reaches the peer.
    while (link.wire->backward() > 0) {
    }
    EXPECT_EQ(link.wire->settled(), "");
    EXPECT_EQ(link.source->hwTxQueue(5), own);
    EXPECT_EQ(difference(link.source, link.mirror), "");
    EXPECT_EQ(difference(link.other, link.otherMirror), "");
  });
}

// The source names a queue of a second tree of its own, which the link does not carry yet: the
// queue goes as an orphan. The source then publishes that tree on the same link. Once quiet, the
// mirror's slot names the queue that the mirror of that tree holds, as the source's slot names the
// one of its tree, and not a copy that no tree holds.
TEST(ReferenceIntoATreePublishedLater, NamesTheQueueOfTheMirroredTree) {
  for (Access access : {Access::readOnly, Access::writable}) {
    SCOPED_TRACE(access == Access::writable ? "writable" : "read-only");
    Qos::TxQueue const key = multicastQueue(3);
    Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
    Ptr<Qos::HwStatus> const mirror = Qos::hwStatusFactory("hardware");
    Ptr<Qos::HwStatus> const other = Qos::hwStatusFactory("other");
    Ptr<Qos::HwStatus> const otherMirror = Qos::hwStatusFactory("other");
    other->cliTxQueueToHwTxQueueIs(1, key, 1);
    Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, access);
    source->hwTxQueueIs(4, other->cliTxQueueToHwTxQueue(key));
    ASSERT_EQ(wire.settled(), "");
    ASSERT_NE(mirror->hwTxQueue(4), nullptr);

    wire.far.mirror("other", otherMirror);
    wire.near.publish("other", other, access);
    ASSERT_EQ(wire.settled(), "");
    EXPECT_EQ(difference(other, otherMirror), "");
    EXPECT_EQ(difference(source, mirror), "");
    ASSERT_NE(otherMirror->cliTxQueueToHwTxQueue(key), nullptr);
    EXPECT_EQ(mirror->hwTxQueue(4), otherMirror->cliTxQueueToHwTxQueue(key));
  }
}

}  // namespace
}  // namespace Testing
