// How long the source keeps a queue that has left its collection, for the slots of a writable
// mirror that may name it: until each writable mirror has seen it go, or its link has closed. A
// read-only mirror writes no slot, and a mirror that never writes still tells what it has seen
// once many such queues wait.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;
using Hardware = Qos::HwStatus;

// Nothing here writes to the source's tree, so nothing can name a queue that has gone.
TEST(KeptQueueLifetime, AReadOnlyMirrorKeepsNothing) {
  Ptr<Hardware> const source = hardwareWithQueues();
  Wire wire(source, nullptr, Kiv::NboAttrLog::Out::defaultLimit, Access::readOnly);
  wire.settle();
  Reaction const queue(source->cliTxQueueToHwTxQueue(multicastQueue(3)));
  source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
  wire.settle();
  EXPECT_EQ(queue.rawNotifier(), nullptr);
}

// The mirror writes once after it has heard of the removal, and so tells the source that it has
// seen it, however full the source's log was when the queue left, and whatever waited on it.
TEST(KeptQueueLifetime, LetGoOfOnceTheMirrorHasWrittenAfterSeeingIt) {
  struct Case {
    char const* what;
    std::size_t limit;
    int changesBefore;
  };
  for (Case const& each : {Case{"room", Kiv::NboAttrLog::Out::defaultLimit, 0},
                           Case{"one record fills the log", Wire::smallest, 0},
                           Case{"a full log with changes waiting", Wire::smallest, 6}}) {
    SCOPED_TRACE(each.what);
    Ptr<Hardware> const source = hardwareWithQueues();
    Ptr<Hardware> const mirror = Qos::hwStatusFactory("hardware");
    Wire wire(source, mirror, each.limit, Access::writable);
    wire.settle();
    for (int i = 0; i < each.changesBefore; ++i) {
      source->hwTxQueueIs(Kiv::U8(4 + i), source->cliTxQueueToHwTxQueue(multicastQueue(1)));
    }
    Reaction const queue(source->cliTxQueueToHwTxQueue(multicastQueue(3)));
    source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
    wire.settle();
    ASSERT_EQ(mirror->cliTxQueueToHwTxQueue(multicastQueue(3)), nullptr);
    EXPECT_NE(queue.rawNotifier(), nullptr) << "the mirror has written nothing since";
    mirror->hwTxQueueIs(2, mirror->cliTxQueueToHwTxQueue(multicastQueue(1)));
    wire.settle();
    EXPECT_EQ(queue.rawNotifier(), nullptr);
  }
}

// An observer hears once that the queue's last reference has gone, as it would in one process,
// however long the link kept it; and it may change the source from there, as the link lets go of
// the queue: the change reaches the mirror, or the next link.
TEST(KeptQueueLifetime, AnObserverHearsOnceThatItsLastReferenceWent) {
  for (bool const closes : {false, true}) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(closes ? "the link closes" : "the mirror writes");
      Ptr<Hardware> const source = hardwareWithQueues();
      Ptr<Hardware> const mirror = Qos::hwStatusFactory("hardware");
      auto wire = std::make_unique<Wire>(source, mirror, limit, Access::writable);
      wire->settle();
      // It has the source's host change a slot as it hears.
      auto const word = Ptr<LastReference>(
          new LastReference(source->cliTxQueueToHwTxQueue(multicastQueue(3)), [&source = *source] {
            source.hwTxQueueIs(7, source.cliTxQueueToHwTxQueue(multicastQueue(2)));
          }));
      source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      wire->settle();
      if (closes) {
        wire.reset();
        wire = std::make_unique<Wire>(source, mirror, limit, Access::writable);
      } else {
        mirror->hwTxQueueIs(2, mirror->cliTxQueueToHwTxQueue(multicastQueue(1)));
      }
      ASSERT_EQ(wire->settled(), "");
      EXPECT_EQ(word->notifier(), nullptr) << "the queue is still kept";
      EXPECT_EQ(word->heard, 1);
      ASSERT_NE(mirror->hwTxQueue(7), nullptr);
      EXPECT_EQ(mirror->hwTxQueue(7)->hwId().value(), 2);
      EXPECT_EQ(difference(source, mirror), "");
    });
  }
}

/// Closes the source's end of the link as it hears that a slot has changed.
struct Closer : Hardware::Notifiee {
  Closer(Ptr<Hardware> const& source, Kiv::Endpoint& end) : end(end) {
    notifierIs(source);
    isRegisteredNotifieeIs(true);
  }
  void onHwTxQueue(Qos::TxQueueId) override { end.close("closed by the host"); }
  Kiv::Endpoint& end;
};

// The mirror's slot names a queue that the source has taken away meanwhile, and an observer of the
// source closes the link as it hears of the slot: the slot keeps the queue, and the link ends with
// the host's reason, without a word more.
TEST(KeptQueueLifetime, AnObserverClosesTheLinkAsTheSlotComes) {
  eitherLimit([](std::size_t limit) {
    Ptr<Hardware> const source = hardwareWithQueues();
    Ptr<Hardware> const mirror = Qos::hwStatusFactory("hardware");
    Wire wire(source, mirror, limit, Access::writable);
    wire.settle();
    mirror->hwTxQueueIs(1, mirror->cliTxQueueToHwTxQueue(multicastQueue(3)));
    source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
    auto const closer = Ptr<Closer>(new Closer(source, wire.near));
    wire.backward();
    EXPECT_FALSE(wire.near.isOpen());
    EXPECT_EQ(wire.near.error(), "closed by the host");
    ASSERT_NE(source->hwTxQueue(1), nullptr);
    EXPECT_EQ(source->hwTxQueue(1)->hwId().value(), 3);
  });
}

// Two writable mirrors: the queue is kept until the second has seen it go as well.
TEST(KeptQueueLifetime, UntilEachWritableMirrorHasSeenItGo) {
  Ptr<Hardware> const source = hardwareWithQueues();
  Ptr<Hardware> const mirrors[] = {Qos::hwStatusFactory("hardware"),
                                   Qos::hwStatusFactory("hardware")};
  std::vector<std::unique_ptr<Wire>> wires;
  for (Ptr<Hardware> const& mirror : mirrors) {
    wires.push_back(std::make_unique<Wire>(source, mirror, Kiv::NboAttrLog::Out::defaultLimit,
                                           Access::writable));
    wires.back()->settle();
  }
  Reaction const queue(source->cliTxQueueToHwTxQueue(multicastQueue(3)));
  source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
  for (auto& wire : wires) wire->settle();
  // Each mirror writes once it has heard of the removal, and tells so.
  mirrors[0]->hwTxQueueIs(2, mirrors[0]->cliTxQueueToHwTxQueue(multicastQueue(1)));
  for (auto& wire : wires) wire->settle();
  EXPECT_NE(queue.rawNotifier(), nullptr) << "the second mirror has not told what it has seen";
  mirrors[1]->hwTxQueueIs(3, mirrors[1]->cliTxQueueToHwTxQueue(multicastQueue(2)));
  for (auto& wire : wires) wire->settle();
  EXPECT_EQ(queue.rawNotifier(), nullptr);
}

// A writable mirror whose host never writes: once 1,024 queues that left its tree wait, it tells
// what it has seen, so the source does not hold every queue that ever left.
TEST(KeptQueueLifetime, AMirrorThatNeverWritesLetsThemGo) {
  eitherLimit([](std::size_t limit) {
    Ptr<Hardware> const source = hardwareWithQueues();
    Wire wire(source, nullptr, limit, Access::writable);
    wire.settle();
    std::vector<std::unique_ptr<Reaction>> gone;
    for (int round = 0; round < 3000; ++round) {
      gone.push_back(
          std::make_unique<Reaction>(source->cliTxQueueToHwTxQueueIs(9, multicastQueue(9), 1)));
      source->cliTxQueueToHwTxQueueDel(multicastQueue(9));
      wire.settle();
    }
    std::size_t held = 0;
    for (auto const& each : gone) held += each->rawNotifier() != nullptr;
    EXPECT_LE(held, 1024u);
    EXPECT_EQ(gone.front()->rawNotifier(), nullptr);
  });
}

// A read-only mirror and a writable one carry queue 3, which the source takes away and its host
// may hold a while. The read-only link keeps the queue's id while the writable link keeps the
// queue; once that has let go of it, as its mirror writes, as it closes or as it is made anew, and
// the host too, the queue is freed, and neither link's table keeps an adapter for it. The read-only
// link may have been made anew meanwhile.
TEST(KeptQueueLifetime, NoLinkKeepsAnAdapterOnceTheQueueIsFreed) {
  enum LetGo { writes, closes, madeAnew };
  for (LetGo const letGo : {writes, closes, madeAnew}) {
    for (bool const hostHolds : {false, true}) {
      for (bool const readerAnew : {false, true}) {
        eitherLimit([&](std::size_t limit) {
          SCOPED_TRACE(letGo == writes   ? "the mirror writes"
                       : letGo == closes ? "it closes"
                                         : "anew");
          SCOPED_TRACE(hostHolds ? "the host holds it" : "");
          SCOPED_TRACE(readerAnew ? "the read-only link is made anew" : "");
          Ptr<Hardware> const source = hardwareWithQueues();
          Ptr<Hardware> const mirror = Qos::hwStatusFactory("hardware");
          Ptr<Hardware> const reader = Qos::hwStatusFactory("hardware");
          auto wire = std::make_unique<Wire>(source, mirror, limit, Access::writable);
          auto reading = std::make_unique<Wire>(source, reader, limit, Access::readOnly);
          wire->settle();
          reading->settle();
          std::size_t const carried = reading->near.demuxer().reactorCount();
          Ptr<Qos::HwTxQueue> held = source->cliTxQueueToHwTxQueue(multicastQueue(3));
          Reaction const queue(held);
          if (!hostHolds) held = nullptr;
          source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
          wire->settle();
          reading->settle();
          if (readerAnew) {
            reading.reset();
            reading = std::make_unique<Wire>(source, reader, limit, Access::readOnly);
            reading->settle();
          }
          held = nullptr;
          if (letGo == writes) {
            mirror->hwTxQueueIs(2, mirror->cliTxQueueToHwTxQueue(multicastQueue(1)));
          } else {
            wire.reset();
            if (letGo == madeAnew) {
              wire = std::make_unique<Wire>(source, mirror, limit, Access::writable);
            }
          }
          for (int round = 0; round < 2; ++round) {
            if (wire) {
              ASSERT_EQ(wire->settled(), "");
            }
            ASSERT_EQ(reading->settled(), "");
          }
          EXPECT_EQ(queue.rawNotifier(), nullptr);
          EXPECT_EQ(reading->near.demuxer().reactorCount(), carried - 1);
          EXPECT_EQ(reading->far.demuxer().reactorCount(), carried - 1);
          if (wire) {
            EXPECT_EQ(wire->near.demuxer().reactorCount(), carried - 1);
            EXPECT_EQ(difference(source, mirror), "");
          }
          EXPECT_EQ(difference(source, reader), "");
        });
      }
    }
  }
}

// The source's host holds queue 3 past its removal, and lets go of it only once the writable
// mirror has heard of the removal and written since: the mirror can no longer name the queue
// unawares, so the next record it writes lets the queue go, though the source has written nothing
// more. A read-only mirror beside it then holds no adapter for the queue either.
TEST(KeptQueueLifetime, LetGoOfAsTheMirrorWritesOnceTheHostHasLetGoAfterItSawTheRemoval) {
  for (bool const readOnlyToo : {false, true}) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(readOnlyToo ? "beside a read-only mirror" : "alone");
      Ptr<Hardware> const source = hardwareWithQueues();
      Ptr<Hardware> const mirror = Qos::hwStatusFactory("hardware");
      Wire wire(source, mirror, limit, Access::writable);
      std::unique_ptr<Wire> reader;
      if (readOnlyToo) reader = std::make_unique<Wire>(source, nullptr, limit, Access::readOnly);
      auto const settle = [&] {
        ASSERT_EQ(wire.settled(), "");
        if (reader) {
          ASSERT_EQ(reader->settled(), "");
        }
      };
      settle();
      std::size_t const readerHeld = reader ? reader->near.demuxer().reactorCount() : 0;
      Ptr<Qos::HwTxQueue> held = source->cliTxQueueToHwTxQueue(multicastQueue(3));
      Reaction const queue(held);
      source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      settle();
      ASSERT_EQ(mirror->cliTxQueueToHwTxQueue(multicastQueue(3)), nullptr);
      mirror->hwTxQueueIs(2, mirror->cliTxQueueToHwTxQueue(multicastQueue(1)));
      settle();
      held = nullptr;
      settle();
      mirror->hwTxQueueIs(4, mirror->cliTxQueueToHwTxQueue(multicastQueue(2)));
      settle();
      EXPECT_EQ(queue.rawNotifier(), nullptr) << "the queue is still kept";
      if (reader) {
        EXPECT_EQ(reader->near.demuxer().reactorCount(), readerHeld - 1) << "an adapter is left";
      }
      EXPECT_EQ(difference(source, mirror), "");
    });
  }
}

}  // namespace
}  // namespace Testing
