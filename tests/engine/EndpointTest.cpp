// What the host of an endpoint sees: input however it is given, where a link was cut, its output
// buffer, and the roots that arrived.

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using testing::ElementsAre;
using testing::IsEmpty;

/// Changes of the root alone, so that an observer of the root hears each of their records.
void changeRoot(Qos::Config& config) {
  config.watchdogTimeoutIs(5);
  for (int cos = 0; cos < 8; ++cos) config.cosToTcMapIs(cos, 7 - cos);
  config.hwMonitoredPriIs(3, true);
  config.intfConfigDel("Ethernet1");
}

/// All that the end has to send.
std::string outputOf(Kiv::Endpoint& end) {
  std::string bytes;
  for (std::string_view next = end.output(); !next.empty(); next = end.output()) {
    bytes += next;
    end.consumeOutput(next.size());
  }
  return bytes;
}

// ---- Input

TEST(EndpointInput, BytesGivenFromInsideAnObserverAreAppliedAfterTheRecordInHand) {
  struct Case {
    char const* what;
    /// How the bytes after the first record are cut; 0 for whole records.
    std::size_t piece;
    /// Whether the observer gives all of them at the first change it hears, or one at each.
    bool allAtOnce;
  };
  constexpr std::size_t wholeRecords = 0;
  Case const cases[] = {
      {"a whole record at each change", wholeRecords, false},
      {"all the rest at once, in whole records", wholeRecords, true},
      {"all the rest at once, in parts of records", 7, true},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    auto const source = Qos::configFactory("config");
    Ptr<Qos::Config> const copy = Qos::configFactory("config");
    source->intfConfigIs("Ethernet1");
    Wire wire(source, copy);
    wire.settle();
    changeRoot(*source);
    std::string const bytes = outputOf(wire.near);
    Records const records = decodeRecords(bytes);
    ASSERT_GT(records.size(), 10U);

    std::vector<std::string> pieces;
    for (Record const& record : records) pieces.push_back(record.framed());
    if (each.piece != wholeRecords) {
      std::string const rest = bytes.substr(pieces.front().size());
      pieces.resize(1);
      for (std::size_t at = 0; at < rest.size(); at += each.piece) {
        pieces.push_back(rest.substr(at, each.piece));
      }
    }
    std::size_t given = 1;
    Reaction const observer(copy, [&] {
      do {
        if (given < pieces.size()) wire.far.receive(pieces[given++]);
      } while (each.allAtOnce && given < pieces.size());
    });
    Kiv::U64 const before = wire.far.demuxer().received();

    wire.far.receive(pieces.front());

    EXPECT_EQ(given, pieces.size());
    EXPECT_TRUE(wire.far.isOpen()) << wire.far.error();
    EXPECT_EQ(wire.far.demuxer().received() - before, records.size());
    EXPECT_EQ(copy->watchdogTimeout(), 5);
    EXPECT_EQ(difference(source, copy), "");
  }
}

TEST(EndpointInput, ALinkCutInARecordSaysWhichAndHowMuchOfItArrived) {
  struct Case {
    std::size_t arrived;
    char const* expected;
  };
  // The record is 34 bytes long: 26 of length and header, then 8 of body.
  Case const cases[] = {
      {3, "3 of its bytes arrived"},
      {10, "10 of its 34 bytes arrived"},
      {33,
       ", for attribute 261 watchdogTimeout of Qos::Config 'config', was left incomplete: 33 of "
       "its 34 bytes arrived"},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.arrived);
    auto const source = Qos::configFactory("config");
    Wire wire(source);
    std::size_t offset = 0;
    while (std::size_t const carried = wire.forward()) offset += carried;
    Kiv::U64 const number = wire.far.demuxer().received() + 1;
    Kiv::U64 const id = adapterAt(wire.near, source).entityId().value();
    std::string const record = fixedRecord(id, 261, Body().u64(0)).framed();
    ASSERT_EQ(record.size(), 34U);

    wire.far.receive(record.substr(0, each.arrived / 2));
    wire.far.receive(record.substr(each.arrived / 2, each.arrived - each.arrived / 2));
    wire.far.close("source closed the connection");

    std::string const error = wire.far.error().c_str();
    EXPECT_THAT(error, testing::StartsWith("source closed the connection; record " +
                                           std::to_string(number)));
    EXPECT_THAT(error, testing::HasSubstr(each.expected));
    EXPECT_THAT(error,
                testing::EndsWith(", from byte " + std::to_string(offset) + " of the input on"));
  }
}

// However the link ends, as the host closes it or on a change that it cannot write, the text tells
// of a record that had begun to arrive.
TEST(EndpointInput, ALinkThatEndsInARecordSaysSoHoweverItEnds) {
  for (bool const byHost : {true, false}) {
    SCOPED_TRACE(byHost ? "closed by the host" : "ended on a change that it cannot write");
    auto const source = Qos::qosProfileConfigDirFactory("profiles");
    Wire wire(source, Qos::qosProfileConfigDirFactory("profiles"));
    wire.settle();
    wire.near.receive(fixedRecord(unusedId, 261, Body().u8(1)).framed().substr(0, 10));
    if (byHost) {
      wire.near.close("done");
    } else {
      // No body may be longer than 16 MiB.
      source->intfToProfileMapIs("Ethernet1", std::string((16 << 20) + 1, 'p'));
    }
    ASSERT_FALSE(wire.near.isOpen());
    EXPECT_THAT(wire.near.error().c_str(),
                testing::HasSubstr("was left incomplete: 10 of its 27 bytes arrived"));
  }
}

// ---- Output

TEST(EndpointOutput, ABufferKeepsWhatWaitsAsItGrowsAndShrinksOnceItHasDrained) {
  Kiv::Connection::Out out;
  std::string burst;
  for (int piece = 0; burst.size() < 300 * 1024; ++piece) {
    std::string const text = std::to_string(piece) + ';';
    out.putBytes(text);
    burst += text;
  }
  out.consume(1000);
  EXPECT_EQ(out.pending(), std::string_view(burst).substr(1000));
  EXPECT_GE(out.capacity(), burst.size() - 1000);

  out.consume(burst.size());
  EXPECT_EQ(out.pending(), "");
  EXPECT_LT(out.capacity(), burst.size() / 8);
  out.putBytes("after");
  EXPECT_EQ(out.pending(), "after");
}

TEST(EndpointOutput, ABufferThatGrowsAfterSomeOfItWasSentKeepsWhatWaitsInOrder) {
  // As many bytes as were sent of what waits when it next grows: none, one, most of them, all.
  for (std::size_t const sent : {0, 1, 1500, 2000}) {
    Kiv::Connection::Out out;
    std::string waiting;
    int piece = 0;
    auto const put = [&] {
      std::string const text = std::to_string(piece++) + ';';
      out.putBytes(text);
      waiting += text;
    };
    while (waiting.size() < 2000) put();
    out.consume(sent);
    waiting.erase(0, sent);
    int growths = 0;
    while (growths < 4) {
      std::size_t const capacity = out.capacity();
      put();
      if (out.capacity() == capacity) continue;
      ++growths;
      ASSERT_EQ(out.pending(), waiting) << sent << " sent, growth " << growths;
    }
  }
}

TEST(EndpointOutput, AFirstWalkKeepsItsBufferBetweenBurstsAndGivesItBackOnceDone) {
  auto const source = Qos::configFactory("config");
  for (int each = 0; each < 300; ++each) {
    Ptr<Qos::IntfConfig> const intf = source->intfConfigIs("Ethernet" + std::to_string(each));
    for (Kiv::U8 id = 0; id < 8; ++id) addQueue(*intf, id);
  }
  constexpr std::size_t limit = 40 * 1024;
  Wire wire(source, nullptr, limit);
  Kiv::NboAttrLog::Out const& out = *wire.near.demuxer().out();

  int bursts = 0;
  while (wire.forward() != 0) {
    ++bursts;
    // Shrunk now, it would only grow again through every size on the way to the next burst's.
    if (wire.near.hasOutput()) {
      EXPECT_GE(out.capacity(), limit) << "after burst " << bursts;
    }
  }
  EXPECT_GE(bursts, 3);
  EXPECT_LE(out.capacity(), limit / 2);
  EXPECT_EQ(wire.mirror<Qos::Config>()->intfConfig().size(), 300U);
}

// ---- Roots

// An output limit as large as a size can be stands for none: what waits for room never waits.
TEST(EndpointOutput, ALimitAsLargeAsASizeCanBeKeepsNothingBack) {
  auto const source = Qos::Input::configFactory("input");
  Wire wire(source, nullptr, Wire::all);
  wire.settle();
  source->agentNameIs("agent");
  source->agentNameIs(std::string(100'000, 'a'));
  wire.settle();
  EXPECT_EQ(difference(source, wire.mirror<Kiv::Entity>()), "");
  EXPECT_TRUE(wire.near.quiet());
}

// A change that waits for what the log cannot give, an entity's id or a larger limit, has the end
// ask to write as soon as it may go, though nothing else is written: a host that writes only when
// asked, as one that polls, sends it.
TEST(EndpointOutput, WhatWaitedForTheLogAsksToBeWrittenOnceItMayGo) {
  enum class Way { entityLimitRaised, bodyLimitRaised, entityLeft };
  struct Case {
    char const* how;
    Way way;
  };
  for (Case const c : {Case{"the entity limit is raised", Way::entityLimitRaised},
                       Case{"the body limit is raised", Way::bodyLimitRaised},
                       Case{"an entity leaves the log", Way::entityLeft}}) {
    SCOPED_TRACE(c.how);
    auto const source = Qos::classMapConfigFactory("map", Qos::mapQos);
    source->matchIs(Qos::matchDscpEcn);
    Wire wire(source, nullptr, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
    wire.settle();
    auto const mirror = wire.mirror<Qos::ClassMapConfig>();
    // Where an entity leaves, it is the source's record that takes it away at the mirror, whose
    // own creation waits: the mirror writes nothing of its own meanwhile.
    Kiv::Endpoint& maker = c.way == Way::entityLeft ? wire.far : wire.near;
    Kiv::NboAttrLog::Demuxer& demuxer = maker.demuxer();
    if (c.way == Way::bodyLimitRaised) {
      demuxer.out()->bodyLimitIs(4);
    } else {
      demuxer.entityLimitIs(demuxer.reactorCount());
    }
    (c.way == Way::entityLeft ? *mirror : *source).matchIs(Qos::matchVlan);
    wire.settle();
    ASSERT_FALSE((c.way == Way::entityLeft ? *source : *mirror).match(Qos::matchVlan));
    ASSERT_FALSE(maker.hasOutput());

    switch (c.way) {
      case Way::entityLimitRaised: demuxer.entityLimitIs(Wire::all); break;
      case Way::bodyLimitRaised: demuxer.out()->bodyLimitIs(Wire::all); break;
      case Way::entityLeft:
        source->matchDel(Qos::matchDscpEcn);
        wire.forward();
        break;
    }
    EXPECT_TRUE(maker.hasOutput());
    wire.settle();
    EXPECT_EQ(difference(source, mirror), "");
    EXPECT_TRUE(wire.near.quiet() && wire.far.quiet());
  }
}

/// A configuration and its writable mirror, once the first walk is done, over a link whose output
/// limit is 1,024 bytes.
struct WritableOverALimit {
  static constexpr std::size_t limit = 1024;
  WritableOverALimit() {
    wire.settle();
    mirror = wire.mirror<Qos::Config>();
  }

  Ptr<Qos::Config> const source = Qos::configFactory("config");
  Wire wire{source, nullptr, limit, Kiv::Endpoint::Access::writable};
  Ptr<Qos::Config> mirror;
};

// A publisher tells its peer now and then how many records have arrived. Where that peer writes on
// and reads nothing, what waits for it stays within a few records of the limit all the same.
TEST(EndpointOutput, APeerThatWritesAndNeverReadsHasNoMoreWaitForItThanTheLimit) {
  WritableOverALimit link;
  auto& [source, wire, mirror] = link;
  constexpr std::size_t limit = WritableOverALimit::limit;
  for (int change = 1; change <= 100'000; ++change) {
    mirror->watchdogTimeoutIs(change);
    wire.backward();
  }
  ASSERT_TRUE(wire.near.isOpen()) << wire.near.error();
  EXPECT_EQ(source->watchdogTimeout(), 100000.0);
  EXPECT_LT(wire.near.output().size(), 2 * limit);
  // The last word is the latest.
  wire.settle();
  EXPECT_EQ(mirror->watchdogTimeout(), 100000.0);
  EXPECT_TRUE(wire.near.quiet());
}

// The "seen" that takes the place of the last one waiting takes no other record's place: the
// publisher's own change that went last, past the limit, reaches the mirror as it was made.
TEST(EndpointOutput, ASeenPastTheLimitLeavesThePublishersLastChangeAsItWas) {
  WritableOverALimit link;
  auto& [source, wire, mirror] = link;
  constexpr std::size_t limit = WritableOverALimit::limit;
  double timeout = 0;
  while (wire.near.output().size() < limit) source->watchdogTimeoutIs(++timeout);
  for (int change = 1; change <= 1000; ++change) {
    mirror->watchdogPollingIntervalIs(change);
    wire.backward();
  }
  wire.settle();
  EXPECT_EQ(mirror->watchdogTimeout(), timeout);
  EXPECT_EQ(source->watchdogPollingInterval(), 1000.0);
  EXPECT_EQ(mirror->watchdogPollingInterval(), 1000.0);
}

// A log whose limit refuses even the record that tells the peer what has arrived ends the link; the
// failure does not leave the host's call.
TEST(EndpointOutput, ALogThatCannotTellWhatHasArrivedEndsTheLink) {
  auto const source = Qos::configFactory("config");
  Wire wire(source, nullptr, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  wire.settle();
  auto const mirror = wire.mirror<Qos::Config>();
  wire.near.demuxer().out()->bodyLimitIs(4);
  for (int change = 1; change <= 1000 && wire.near.isOpen(); ++change) {
    mirror->watchdogTimeoutIs(change);
    ASSERT_NO_THROW(wire.backward());
  }
  EXPECT_FALSE(wire.near.isOpen());
  EXPECT_THAT(wire.near.error().c_str(), testing::HasSubstr("a record of 8 bytes is too long"));
}

TEST(EndpointRoots, ThoseThatArriveWithNoMirrorAskedForAreListed) {
  auto const config = Qos::configFactory("config");
  auto const status = Qos::statusFactory("status");
  config->watchdogTimeoutIs(5);
  Ptr<Qos::Config> const misspelt = Qos::configFactory("config");
  Ptr<Qos::Status> const mirror = Qos::statusFactory("status");
  Kiv::Endpoint source("mirror");
  Kiv::Endpoint copy("source");
  copy.mirror("qos/confg", misspelt);
  copy.mirror("qos/status", mirror);
  EXPECT_THAT(copy.unaskedRoots(), IsEmpty());

  source.publish("qos/status", status);
  source.publish("qos/config", config);
  source.publish("qos/more", Qos::statusFactory("more"));
  copy.receive(outputOf(source));

  EXPECT_THAT(copy.unaskedRoots(), ElementsAre("qos/config", "qos/more"));
  EXPECT_EQ(difference(config, copy.mirror("qos/config")), "");
  EXPECT_EQ(misspelt->watchdogTimeout(), 0);
  EXPECT_EQ(copy.mirror("qos/status"), mirror);

  // A mirror asked for too late says why it cannot be had.
  EXPECT_EQ(thrown<Kiv::NameInUseException>([&] { copy.mirror("qos/config", misspelt); }),
            "qos/config arrived from the peer before a mirror was given for it: call mirror "
            "before input is read");
  EXPECT_EQ(thrown<Kiv::NameInUseException>([&] { copy.mirror("qos/status", mirror); }),
            "qos/status already has a mirror");
  // So does a root that is null, and the link goes on.
  EXPECT_EQ(thrown<Kiv::RangeException>([&] { copy.mirror("qos/none", nullptr); }),
            "qos/none cannot be mirrored: the root is null");
  EXPECT_EQ(thrown<Kiv::RangeException>([&] { source.publish("qos/none", nullptr); }),
            "qos/none cannot be published: the root is null");
  EXPECT_TRUE(source.isOpen());
  EXPECT_TRUE(copy.isOpen());
}

// A root takes the records of one source at a time. A link that mounts it ends the link that
// mirrored it before, as a host that links anew may make the new link before it ends the old one:
// given the root before or after the first link mounted it.
TEST(EndpointRoots, OneThatANewLinkMountsLeavesTheOldLink) {
  auto const sourceOf = [](char const* port) {
    auto const config = Qos::configFactory("config");
    config->intfConfigIs(port);
    return config;
  };
  auto const publishing = [](Ptr<Qos::Config> const& root) {
    auto end = std::make_unique<Kiv::Endpoint>("mirror");
    end->publish("qos/config", root);
    return end;
  };
  for (bool givenEarly : {false, true}) {
    SCOPED_TRACE(givenEarly);
    auto const first = sourceOf("Ethernet1");
    auto const second = sourceOf("Ethernet2");
    auto const firstEnd = publishing(first);
    auto const secondEnd = publishing(second);
    Ptr<Qos::Config> const mirror = Qos::configFactory("config");
    Kiv::Endpoint old("source");
    Kiv::Endpoint made("source");
    old.mirror("qos/config", mirror);
    if (givenEarly) made.mirror("qos/config", mirror);
    old.receive(outputOf(*firstEnd));
    ASSERT_EQ(difference(first, mirror), "");
    if (!givenEarly) made.mirror("qos/config", mirror);

    made.receive(outputOf(*secondEnd));
    EXPECT_TRUE(made.isOpen()) << made.error();
    EXPECT_FALSE(old.isOpen());
    EXPECT_EQ(old.error(), "config is mirrored by a link made since");
    first->intfConfigIs("Ethernet3");
    old.receive(outputOf(*firstEnd));
    second->intfConfigIs("Ethernet4");
    made.receive(outputOf(*secondEnd));
    EXPECT_EQ(difference(second, mirror), "") << "the two sources' records mix in the mirror";
  }
}

// A mount that is refused applies nothing: the link that mirrored the root before goes on, whether
// the new source's root is of another type or was built with other constants.
TEST(EndpointRoots, OneThatANewLinkMountsInVainLeavesTheOldLinkStreaming) {
  auto const queue = [](Kiv::U8 id) {
    return Qos::txQueueConfigFactory("q", queueKey(id), Qos::priorityStrict, 5, {}, {});
  };
  struct Case {
    char const* what;
    Ptr<Kiv::Entity> secondRoot;
    char const* refusal;
  };
  Case const cases[] = {
      {"another type", Qos::hwStatusFactory("q"), "is a Qos::HwStatus, not a Qos::TxQueueConfig"},
      {"other constants", queue(2), "qos/queue was built with other constant arguments"},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Ptr<Qos::TxQueueConfig> const first = queue(1);
    Kiv::Endpoint firstEnd("mirror");
    Kiv::Endpoint secondEnd("mirror");
    firstEnd.publish("qos/queue", first);
    secondEnd.publish("qos/queue", each.secondRoot);
    Ptr<Qos::TxQueueConfig> const mirror = queue(1);
    Kiv::Endpoint old("first");
    Kiv::Endpoint made("second");
    old.mirror("qos/queue", mirror);
    made.mirror("qos/queue", mirror);
    old.receive(outputOf(firstEnd));
    ASSERT_TRUE(old.isOpen()) << old.error();

    made.receive(outputOf(secondEnd));
    EXPECT_THAT(made.error().c_str(), testing::HasSubstr(each.refusal));
    EXPECT_TRUE(old.isOpen()) << old.error();
    first->bandwidthIs(9);
    old.receive(outputOf(firstEnd));
    EXPECT_EQ(difference(first, mirror), "");
  }
}

// Roots that only the end holds, given or arrived unasked, go with it, and their observers hear
// each child go. What such an observer asks of the end meanwhile is answered, and names no root:
// the end holds none by then.
TEST(EndpointRoots, ThoseThatOnlyTheEndHoldsGoWithItAndItsObserversMayAskIt) {
  std::string const paths[] = {"qos/a", "qos/b", "qos/c", "qos/unasked"};
  Kiv::Endpoint source("mirror");
  auto copy = std::make_unique<Kiv::Endpoint>("source");
  Kiv::Endpoint const* const end = copy.get();
  for (std::string const& path : paths) {
    auto const config = Qos::configFactory("config");
    config->intfConfigIs("Ethernet1");
    config->intfConfigIs("Ethernet2");
    source.publish(path, config);
    if (path != "qos/unasked") copy->mirror(path, Qos::configFactory("config"));
  }
  copy->receive(outputOf(source));
  ASSERT_THAT(copy->unaskedRoots(), ElementsAre("qos/unasked"));

  int heard = 0;
  std::vector<std::string> found;
  std::vector<std::string> unasked;
  auto const ask = [&] {
    ++heard;
    for (std::string const& path : paths) {
      if (end->mirror(path)) found.push_back(path);
    }
    for (Kiv::String8 const& path : end->unaskedRoots()) unasked.emplace_back(path.view());
  };
  std::vector<std::unique_ptr<Reaction>> observers;
  for (std::string const& path : paths) {
    observers.push_back(std::make_unique<Reaction>(copy->mirror(path), ask));
  }
  copy = nullptr;

  EXPECT_EQ(heard, 8) << "each root's two children go";
  EXPECT_THAT(found, IsEmpty());
  EXPECT_EQ(unasked, std::vector<std::string>(8, "qos/unasked"));
}

// A root given to a link that has ended would never be streamed or filled.
TEST(EndpointRoots, NoneIsTakenOnceTheLinkHasEnded) {
  Kiv::Endpoint end("peer");
  end.close("done");
  Ptr<Qos::Config> const config = Qos::configFactory("config");
  EXPECT_EQ(thrown<Kiv::InternalException>([&] { end.publish("qos/config", config); }),
            "the link has ended: done");
  EXPECT_EQ(thrown<Kiv::InternalException>([&] { end.mirror("qos/config", config); }),
            "the link has ended: done");
}

// An entity goes on a link once: a root that is, holds or stands within one that the end already
// publishes or mirrors is refused as it is given, and what was given first streams on.
TEST(EndpointRoots, OneThatOverlapsARootOnTheLinkIsRefusedAndTheLinkGoesOn) {
  struct Case {
    char const* name;
    /// Gives the source's roots, the refused one last, and returns what that one threw.
    std::function<std::string(Kiv::Endpoint& source, Kiv::Endpoint& copy, Ptr<Qos::Config> const&,
                              Ptr<Qos::Config> const& mirror)>
        give;
    char const* refused;
    /// The root that streams.
    char const* path;
  };
  auto const uplinkOf = [](Ptr<Qos::Config> const& config) -> Ptr<Kiv::Entity> {
    return config->intfConfig("Ethernet1");
  };
  Case const cases[] = {
      {"a child of a published root",
       [&](Kiv::Endpoint& source, Kiv::Endpoint&, Ptr<Qos::Config> const& config, auto const&) {
         source.publish("qos/config", config);
         return thrown<Kiv::NameInUseException>(
             [&] { source.publish("qos/uplink", uplinkOf(config)); });
       },
       "config/intfConfig/'Ethernet1' is within config, which is already on this link as "
       "qos/config",
       "qos/config"},
      {"the parent of a published root",
       [&](Kiv::Endpoint& source, Kiv::Endpoint&, Ptr<Qos::Config> const& config, auto const&) {
         source.publish("qos/uplink", uplinkOf(config));
         return thrown<Kiv::NameInUseException>([&] { source.publish("qos/config", config); });
       },
       "config holds config/intfConfig/'Ethernet1', which is already on this link as qos/uplink",
       "qos/uplink"},
      {"one mirror under two paths",
       [](Kiv::Endpoint& source, Kiv::Endpoint& copy, Ptr<Qos::Config> const& config,
          Ptr<Qos::Config> const& mirror) {
         source.publish("qos/config", config);
         copy.mirror("qos/config", mirror);
         return thrown<Kiv::NameInUseException>([&] { copy.mirror("qos/other", mirror); });
       },
       "config is already on this link as qos/config", "qos/config"},
      {"a mirror that its end publishes",
       [](Kiv::Endpoint& source, Kiv::Endpoint& copy, Ptr<Qos::Config> const& config,
          Ptr<Qos::Config> const& mirror) {
         source.publish("qos/config", config);
         copy.mirror("qos/config", mirror);
         return thrown<Kiv::NameInUseException>([&] { copy.publish("qos/back", mirror); });
       },
       "config is already on this link as qos/config", "qos/config"},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.name);
    auto const config = Qos::configFactory("config");
    config->intfConfigIs("Ethernet1")->trustModeIs(Qos::dscp);
    Kiv::Endpoint source("mirror");
    Kiv::Endpoint copy("source");
    Ptr<Qos::Config> const mirror = Qos::configFactory("config");
    EXPECT_EQ(each.give(source, copy, config, mirror), each.refused);
    copy.mirror("qos/uplink", Qos::intfConfigFactory("Ethernet1"));
    if (!copy.mirror("qos/config")) copy.mirror("qos/config", mirror);
    for (int round = 0; round < 3; ++round) {
      source.receive(outputOf(copy));
      copy.receive(outputOf(source));
    }
    EXPECT_TRUE(source.isOpen()) << source.error();
    EXPECT_TRUE(copy.isOpen()) << copy.error();
    bool const whole = std::string_view(each.path) == "qos/config";
    EXPECT_EQ(
        difference(whole ? Ptr<Kiv::Entity>(config) : uplinkOf(config), copy.mirror(each.path)),
        "");
  }
}

}  // namespace
}  // namespace Testing
