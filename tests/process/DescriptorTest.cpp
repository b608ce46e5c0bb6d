// A link over real descriptors, with both ends in one thread: if either waited, the test would
// hang.

#include <Qos/Qos.h>
#include <gmock/gmock.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "process/Channel.h"
#include "process/Forest.h"
#include "support/Reaction.h"
#include "support/Thrown.h"

/// There when a sanitizer has replaced the allocator.
extern "C" __attribute__((weak)) std::size_t __sanitizer_get_current_allocated_bytes();

namespace Testing {
namespace {

using Kiv::Link;
using Kiv::Ptr;
using testing::HasSubstr;

/// Unlike the size of the process, this is not blurred by a sanitizer's quarantine or an emulator.
std::size_t heapInUse() {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  auto const heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

/// A host's main loop, which serves a link only when `poll` says so, until it says nothing.
void serveBoth(Link& one, Link& other) {
  for (;;) {
    pollfd wanted[] = {{one.descriptor(), one.pollEvents(), 0},
                       {other.descriptor(), other.pollEvents(), 0}};
    if (poll(wanted, 2, 0) == 0) return;
    ASSERT_TRUE(!wanted[0].revents || one.service()) << one.error();
    ASSERT_TRUE(!wanted[1].revents || other.service()) << other.error();
  }
}

class LinkOverDescriptor : public testing::TestWithParam<Channel::Kind> {
 protected:
  // Whoever started the tests may have ignored it.
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_DFL); }

  Channel channel{GetParam()};
  Link writer{channel.near, "reader"};
  Link reader{channel.far, "writer"};
};

INSTANTIATE_TEST_SUITE_P(, LinkOverDescriptor, testing::Values(Channel::sockets, Channel::pipe),
                         [](auto const& each) { return each.param ? "Pipe" : "Sockets"; });

TEST_P(LinkOverDescriptor, CarriesFarMoreThanTheDescriptorHolds) {
  Forest source(300);
  Forest const mirror;
  source.publishOn(writer);
  mirror.mirrorOn(reader);
  for (int round = 0; round < 2; ++round) {
    source.change(300);
    ASSERT_TRUE(writer.flush());
    ASSERT_FALSE(writer.quiet());
    serveBoth(writer, reader);
    EXPECT_TRUE(writer.quiet());
    EXPECT_EQ(mirror.differenceFrom(source), "");
  }
}

TEST_P(LinkOverDescriptor, WritingToADeadReaderIsAnErrorAndNoSignal) {
  writer.publish("config", Qos::configFactory("config"));
  Channel::hangUp(channel.far);
  EXPECT_FALSE(writer.flush());
  EXPECT_EQ(writer.error(), "cannot write to reader: Broken pipe");
  EXPECT_EQ(writer.pollEvents(), 0);

  sigset_t blocked;
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  EXPECT_FALSE(sigismember(&blocked, SIGPIPE));
}

// A host may keep SIGPIPE blocked, where a signal that the link's write raised would stay pending
// and kill the process once the host lets it through. The link takes its own, and leaves one that
// was pending before, which is the host's.
TEST_P(LinkOverDescriptor, WritingToADeadReaderLeavesAHostThatBlocksTheSignalOnlyItsOwn) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  auto const pending = [&] {
    sigset_t raised;
    sigpending(&raised);
    return sigismember(&raised, SIGPIPE) == 1;
  };
  for (bool const hostsOwn : {false, true}) {
    SCOPED_TRACE(hostsOwn ? "one of the host's own is pending" : "none is pending");
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipeSignal, &before), 0);
    if (hostsOwn) pthread_kill(pthread_self(), SIGPIPE);
    {
      Channel fresh(GetParam());
      Link dying(fresh.near, "reader");
      dying.publish("config", Qos::configFactory("config"));
      Channel::hangUp(fresh.far);
      EXPECT_FALSE(dying.flush());
      EXPECT_EQ(dying.error(), "cannot write to reader: Broken pipe");
    }
    bool const left = pending();
    // Taken here, whatever the link did, so that the tests go on.
    timespec const atOnce{};
    while (sigtimedwait(&pipeSignal, nullptr, &atOnce) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(left, hostsOwn);
  }
}

TEST_P(LinkOverDescriptor, AnIdleWriterNoticesADeadReader) {
  EXPECT_TRUE(writer.service());
  Channel::hangUp(channel.far);
  EXPECT_FALSE(serve(writer));
  EXPECT_THAT(writer.error().c_str(), HasSubstr("reader"));
}

TEST_P(LinkOverDescriptor, WhatADeadWriterSentLastIsStillApplied) {
  auto const source = Qos::intfConfigFactory("Ethernet1");
  writer.publish("intf", source);
  source->trustModeIs(Qos::dscp);
  ASSERT_TRUE(sendAll(writer));
  Channel::hangUp(channel.near);
  serveToTheEnd(reader);
  EXPECT_EQ(reader.error(), "writer closed the connection");
  EXPECT_EQ(difference(source, reader.mirror("intf")), "");
}

TEST_P(LinkOverDescriptor, AWriterThatHangsUpInARecordLeavesItIncomplete) {
  writer.publish("config", Qos::configFactory("config"));
  serveBoth(writer, reader);
  char const beginning[3] = {};
  ASSERT_EQ(::write(channel.near, beginning, sizeof beginning), 3);
  Channel::hangUp(channel.near);
  serveToTheEnd(reader);
  EXPECT_THAT(
      reader.error().c_str(),
      testing::AllOf(testing::StartsWith("writer closed the connection; record "),
                     HasSubstr(" was left incomplete: 3 of its bytes arrived, from byte ")));
}

/// A writer that publishes a root over a socket pair and a reader that mirrors it, once the writer
/// has handed over its first walk.
struct Linked {
  Linked(Ptr<Kiv::Entity> const& root, Ptr<Kiv::Entity> const& mirror) {
    writer.publish("root", root);
    reader.mirror("root", mirror);
    EXPECT_TRUE(sendAll(writer)) << writer.error();
  }

  Channel channel;
  Link writer{channel.near, "reader"};
  Link reader{channel.far, "writer"};
};

// A link that ends on what it read, or on a change of its host's that it could not write, has its
// descriptor still open. Its peer, which may go on changing its tree, would otherwise fill the
// socket and wait for ever, or wait for ever for more.
TEST(LinkEnd, ALinkThatEndsOverASocketEndsItsPeersToo) {
  {
    SCOPED_TRACE("on what it read");
    auto const source = Qos::configFactory("config");
    Linked link(source, Qos::statusFactory("status"));
    serveToTheEnd(link.reader);
    EXPECT_THAT(link.reader.error().c_str(), HasSubstr("root is a Qos::Config, not a Qos::Status"));
    // Served without waiting, so that a writer that is never told fails here rather than hangs.
    for (int port = 1; link.writer.isOpen() && port <= 10'000; ++port) {
      source->intfConfigIs(Kiv::format("Ethernet%d", port).c_str())->trustModeIs(Qos::dscp);
      link.writer.service();
    }
    EXPECT_FALSE(link.writer.isOpen());
    EXPECT_EQ(link.writer.error(), "reader closed the connection");
  }
  {
    SCOPED_TRACE("on a change that it could not write");
    auto const source = Qos::qosProfileConfigDirFactory("profiles");
    Linked link(source, Qos::qosProfileConfigDirFactory("profiles"));
    // No record's body may be longer than 16 MiB.
    source->intfToProfileMapIs("Ethernet1", std::string((16 << 20) + 1, 'p'));
    EXPECT_THAT(link.writer.error().c_str(), HasSubstr("is too long"));
    for (int round = 0; link.reader.isOpen() && round < 100; ++round) link.reader.service();
    EXPECT_EQ(link.reader.error(), "writer closed the connection");
  }
}

// A link that its host ends, from its own code or from an observer of a record that the link
// applies, or whose peer hangs up its writing half, leaves the socket to the host, which may still
// answer on it, as a reader that reports what it mirrored does.
TEST(LinkEnd, ALinkThatTheHostOrThePeerEndsLeavesTheSocketToTheHost) {
  enum Way { byHost, fromAnObserver, byPeer };
  for (Way const way : {byHost, fromAnObserver, byPeer}) {
    SCOPED_TRACE(way == byHost   ? "the host ends it"
                 : way == byPeer ? "the peer hangs up"
                                 : "an observer ends it");
    auto const source = Qos::configFactory("config");
    auto const mirror = Qos::configFactory("config");
    Linked link(source, mirror);
    Link& ending = link.reader;
    if (way == byHost) {
      ending.close("done");
    } else if (way == fromAnObserver) {
      while (ending.demuxer().received() < link.writer.demuxer().out()->recordCount()) {
        ASSERT_TRUE(serve(ending)) << ending.error();
      }
      Reaction const closing(mirror, [&] { ending.close("done"); });
      source->watchdogTimeoutIs(5);
      ASSERT_TRUE(sendAll(link.writer));
      serveToTheEnd(ending);
      EXPECT_EQ(ending.error(), "done");
    } else {
      ASSERT_EQ(::shutdown(link.channel.near, SHUT_WR), 0);
      serveToTheEnd(ending);
      EXPECT_EQ(ending.error(), "writer closed the connection");
    }
    EXPECT_FALSE(ending.service());
    char byte = 'x';
    ASSERT_EQ(::send(link.channel.far, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT), 1);
    EXPECT_EQ(::recv(link.channel.near, &byte, 1, MSG_DONTWAIT), 1);
  }
}

// Once a link has ended, its host closes the descriptor, and the system may give the number to
// another connection. The ended link, served again, leaves that connection alone.
TEST(LinkEnd, AnEndedLinkLeavesADescriptorThatTheHostReusedAlone) {
  auto first = std::make_unique<Channel>();
  int const number = first->near;
  Link ending(first->near, "reader");
  ending.close("done");
  first.reset();
  Channel const second;
  ASSERT_EQ(second.near, number);
  EXPECT_FALSE(ending.service());
  char byte = 'x';
  EXPECT_EQ(::send(second.near, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT), 1)
      << "the ended link has shut down a connection that is not its own";
  EXPECT_EQ(::recv(second.far, &byte, 1, MSG_DONTWAIT), 1);
}

TEST(LinkDescriptor, OneThatIsClosedOrWouldBlockIsRefused) {
  Channel const channel(Channel::pipe);
  fcntl(channel.near, F_SETFL, 0);
  EXPECT_EQ(thrown<Kiv::RangeException>([&] { Link const link(channel.near); }),
            "descriptor " + std::to_string(channel.near) +
                " would block: it is no socket, and O_NONBLOCK is not set");
  // The text gives the descriptor and what the system said of it.
  int closed[2];
  ASSERT_EQ(::pipe(closed), 0);
  ::close(closed[0]);
  ::close(closed[1]);
  std::string const badDescriptor = std::strerror(EBADF);
  for (int const descriptor : {-1, closed[0]}) {
    EXPECT_EQ(thrown<Kiv::RangeException>([&] { Link const link(descriptor); }),
              "bad descriptor " + std::to_string(descriptor) + ": " + badDescriptor);
  }
}

// A socket whose messages keep their bounds would cut a record that a read does not take whole, and
// a listening one has no peer.
TEST(LinkDescriptor, ASocketOfMessagesOrOneThatListensIsRefused) {
  int messages[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, messages), 0);
  int const listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listening, 0);
  ASSERT_EQ(listen(listening, 1), 0);
  EXPECT_EQ(thrown<Kiv::RangeException>([&] { Link const link(messages[0]); }),
            "descriptor " + std::to_string(messages[0]) + " is no stream socket");
  EXPECT_EQ(thrown<Kiv::RangeException>([&] { Link const link(listening); }),
            "descriptor " + std::to_string(listening) +
                " is a listening socket: give the one that accept returns");
  for (int const each : {messages[0], messages[1], listening}) close(each);
}

// Nothing comes back over the writing end of a pipe, neither a writable root's changes nor a
// mirror's tree: both are refused, and the link goes on, where a root may go read-only.
TEST(LinkDescriptor, TheWritingEndOfAPipeTakesNoWritableRootAndNoMirror) {
  Channel const channel(Channel::pipe);
  Link writer(channel.near);
  Ptr<Qos::Config> const config = Qos::configFactory("config");
  EXPECT_EQ(thrown<Kiv::RangeException>(
                [&] { writer.publish("qos/config", config, Link::Access::writable); }),
            "qos/config cannot be published writable: the link brings nothing back");
  EXPECT_EQ(thrown<Kiv::RangeException>(
                [&] { writer.mirror("qos/status", Qos::statusFactory("status")); }),
            "qos/status cannot be mirrored: the link brings nothing");
  EXPECT_TRUE(writer.isOpen());
  EXPECT_EQ(thrown<Kiv::Exception>([&] { writer.publish("qos/config", config); }),
            "nothing thrown");
}

// Nothing goes out over the reading end of a pipe: a root of either kind is refused at once, and
// the link goes on with nothing to send.
TEST(LinkDescriptor, TheReadingEndOfAPipeTakesNoRoot) {
  Channel const channel(Channel::pipe);
  Link reader(channel.far);
  Ptr<Qos::Config> const config = Qos::configFactory("config");
  for (Link::Access const access : {Link::Access::readOnly, Link::Access::writable}) {
    EXPECT_EQ(thrown<Kiv::RangeException>([&] { reader.publish("qos/config", config, access); }),
              "qos/config cannot be published: the link sends nothing");
  }
  EXPECT_TRUE(reader.service());
  EXPECT_TRUE(reader.quiet());
}

TEST(LinkEnd, DropsWhatItHasNotSentUnlessTheHostDrainsItFirst) {
  for (bool const drained : {false, true}) {
    SCOPED_TRACE(drained ? "drained" : "ended at once");
    Channel channel;
    auto const source = Qos::configFactory("config");
    auto const copy = Qos::configFactory("config");
    Link reader(channel.far, "writer");
    reader.mirror("qos/config", copy);
    {
      Link writer(channel.near, "reader");
      writer.publish("qos/config", source);
      source->intfConfigIs("Ethernet1")->trustModeIs(Qos::dscp);
      if (drained) {
        ASSERT_TRUE(sendAll(writer));
      }
    }
    Channel::hangUp(channel.near);
    serveToTheEnd(reader);
    EXPECT_EQ(reader.error(), "writer closed the connection");
    auto const intf = copy->intfConfig("Ethernet1");
    EXPECT_EQ(intf ? intf->trustMode() : Qos::TrustMode(), drained ? Qos::dscp : Qos::TrustMode());
  }
}

/// Changes, creations and deletions at two depths, over a fixed set of keys.
void churn(Qos::Config& config, Link& link, Dice& dice, int changes) {
  std::vector<Ovrix::IntfId> ids;
  for (int port = 1; port <= 32; ++port) ids.emplace_back(Kiv::format("Ethernet%d", port).c_str());
  for (int done = 0; done < changes; ++done) {
    Ovrix::IntfId const id = dice.pick(ids);
    Qos::TxQueue queue;
    queue.idIs(dice.below(8));
    Qos::Percent const share(1 + dice.below(100));
    switch (dice.below(8)) {
      case 0: config.intfConfigDel(id); break;
      case 1: config.intfConfigIs(id)->txQueueConfigDel(queue); break;
      case 2: config.intfConfigIs(id)->fabricPfcDlbIs(done); break;
      case 3: config.hwMonitoredPriIs(done % 64, true); break;
      case 4: config.hwMonitoredPriDel(done % 64); break;
      case 5: config.watchdogTimeoutIs(done); break;
      default:
        config.intfConfigIs(id)->txQueueConfigIs(queue, Qos::priorityRoundRobin, share, {}, {});
    }
    if (done % 100 == 0) link.service();
  }
}

TEST_P(LinkOverDescriptor, AnObserverOfAMirrorMayServeItsLink) {
  auto const config = Qos::configFactory("config");
  auto const mirror = Qos::configFactory("config");
  writer.publish("config", config);
  reader.mirror("config", mirror);
  int served = 0;
  Reaction const observer(mirror, [&] { served += reader.service() ? 1 : 0; });
  Dice dice(1);
  churn(*config, writer, dice, 2'000);
  serveBoth(writer, reader);
  EXPECT_GT(served, 0);
  EXPECT_TRUE(writer.quiet());
  EXPECT_EQ(difference(config, mirror), "");
}

TEST(LinkStalledReader, TheWritersMemoryLevelsOffAndNothingIsLeftAfterwards) {
  std::vector<Kiv::Ptr<Kiv::Entity>> entities;
  {
    Channel const channel;
    auto const config = Qos::configFactory("config");
    Link writer(channel.near, "reader");
    Link reader(channel.far, "writer");
    writer.publish("config", config);
    Dice dice(0);

    std::size_t const atFirst = heapInUse();
    churn(*config, writer, dice, 100'000);
    std::size_t const level = heapInUse();
    ASSERT_GT(level, atFirst + Kiv::NboAttrLog::Out::defaultLimit) << "the full buffer is not seen";
    churn(*config, writer, dice, 900'000);
    // The tree's own size varies. One byte lost for each deletion would be more than this.
    EXPECT_LT(heapInUse(), level + 100'000);

    serveBoth(writer, reader);
    ASSERT_EQ(difference(config, reader.mirror("config")), "");
    entities = subtreeOf(config);
    EXPECT_EQ(writer.demuxer().reactorCount(), entities.size());
    EXPECT_EQ(reader.demuxer().reactorCount(), entities.size());
    for (auto const& each : subtreeOf(reader.mirror("config"))) entities.push_back(each);
  }
  // Parents come first, so by its turn only this list holds an entity.
  for (auto& each : entities) {
    EXPECT_EQ(each->notifieeCount(), 0U);
    EXPECT_EQ(each->references(), 1U);
    each = nullptr;
  }
}

}  // namespace
}  // namespace Testing
