// A change or a record that ends the link from inside the paths that take no hold on the adapter
// and its entity, and what is left of the two afterwards.

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "support/Chain.h"
#include "support/Queues.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using testing::HasSubstr;
using Access = Kiv::Endpoint::Access;

constexpr std::size_t room = Kiv::NboAttrLog::Out::defaultLimit;

// A change of this end's whose record the log refuses ends the link from inside the mutator. The
// entity stays usable, its later changes stay local, and its adapter is let go of only once the
// mutator is done with it.
TEST(LinkEndedWithin, AChangeThatTheLogRefusesEndsTheLinkAndLeavesTheEntityUsable) {
  struct Case {
    char const* what;
    bool atMirror;
    Access access;
  };
  for (Case const each : {Case{"at the source", false, Access::readOnly},
                          Case{"at the source of a writable mirror", false, Access::writable},
                          Case{"at a writable mirror", true, Access::writable}}) {
    SCOPED_TRACE(each.what);
    Tap tap(interfaceWithQueues(0), room, each.access);
    Kiv::Endpoint& end = each.atMirror ? tap.far : tap.near;
    Ptr<Qos::IntfConfig> const changed = each.atMirror ? tap.copy : tap.source;
    end.demuxer().out()->bodyLimitIs(0);
    changed->defaultDscpIs(7);
    EXPECT_FALSE(end.isOpen());
    EXPECT_THAT(end.error().c_str(), HasSubstr("too long"));
    EXPECT_EQ(changed->defaultDscp(), Qos::Dscp(7));
    changed->defaultDscpIs(9);
    changed->fabricPfcDlbIs(3);
    EXPECT_EQ(changed->defaultDscp(), Qos::Dscp(9));
    EXPECT_EQ(changed->fabricPfcDlb(), 3);
  }
}

// A counter's increment, told to its adapter alone, ends the link the same way.
TEST(LinkEndedWithin, AnIncrementThatTheLogRefusesEndsTheLink) {
  Ptr<Qos::NamedPolicerStatus> const source = Qos::namedPolicerStatusFactory("policer");
  Tap tap(source);
  tap.near.demuxer().out()->bodyLimitIs(0);
  EXPECT_EQ(source->versionInc(2), 2U);
  EXPECT_FALSE(tap.near.isOpen());
  EXPECT_EQ(source->versionInc(3), 5U);
}

// A host's change of a read-only mirror is refused, counted and kept, and the link goes on.
TEST(LinkEndedWithin, ARefusedChangeOfAReadOnlyMirrorLeavesTheLinkOpen) {
  Tap tap(interfaceWithQueues(0));
  tap.copy->defaultDscpIs(5);
  EXPECT_TRUE(tap.far.isOpen());
  EXPECT_EQ(tap.far.demuxer().refusedWrites(), 1U);
  tap.source->defaultDscpIs(6);
  EXPECT_EQ(tap.settled(), "");
  EXPECT_EQ(tap.copy->defaultDscp(), Qos::Dscp(6));
}

// A record of a scalar on an entity that its adapter alone hears, which the peer malformed, ends
// the link with a message; the entity keeps what it held.
TEST(LinkEndedWithin, AMalformedScalarRecordOnAnEntityHeardAloneEndsTheLink) {
  struct Case {
    char const* what;
    Record record;
  };
  Tap probe(interfaceWithQueues(0));
  Kiv::U64 const id = probe.id;
  Case const cases[] = {
      {"a body too short", {id, 261, Body()}},
      {"a value out of range", {id, 261, Body().u8(200)}},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(interfaceWithQueues(0));
    ASSERT_EQ(tap.id, id);
    tap.forge({each.record});
    EXPECT_FALSE(tap.far.isOpen());
    EXPECT_THAT(tap.far.error().c_str(), HasSubstr("record"));
    tap.copy->defaultDscpIs(4);
  }
}

// An entity that one link mirrors and another publishes has two adapters: a record on the first
// that the second's log refuses ends only the second.
TEST(LinkEndedWithin, ARecordThatTheNextLinksLogRefusesEndsOnlyThatLink) {
  ChainOf<Qos::IntfConfig> chain([] { return interfaceWithQueues(0); }, Access::writable, room,
                                 Access::writable, room);
  chain.second->near.demuxer().out()->bodyLimitIs(0);
  chain.source->defaultDscpIs(11);
  chain.first->forward();
  EXPECT_TRUE(chain.first->far.isOpen());
  EXPECT_FALSE(chain.second->near.isOpen());
  EXPECT_EQ(chain.middle->defaultDscp(), Qos::Dscp(11));
  chain.middle->defaultDscpIs(12);
  EXPECT_EQ(chain.first->settled(), "");
  EXPECT_EQ(chain.source->defaultDscp(), Qos::Dscp(12));
}

// A value that is never equal to itself is the same as another such: it crosses both ways once and
// comes to rest, with no refused write at a read-only mirror.
TEST(LinkEndedWithin, ANaNComesToRest) {
  for (Access const access : {Access::readOnly, Access::writable}) {
    SCOPED_TRACE(access == Access::readOnly ? "read-only" : "writable");
    Ptr<Qos::CounterConfig> const source = Qos::counterConfigFactory("counters");
    Tap tap(source, room, access);
    source->pmapCounterUpdateRequestTimeIs(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(tap.settled(), "");
    EXPECT_TRUE(std::isnan(tap.copy->pmapCounterUpdateRequestTime()));
    EXPECT_EQ(tap.far.demuxer().refusedWrites(), 0U);
    EXPECT_TRUE(tap.near.quiet());
    EXPECT_TRUE(tap.far.quiet());
    if (access == Access::writable) {
      tap.copy->pmapCounterUpdateRequestTimeIs(std::numeric_limits<double>::quiet_NaN());
      EXPECT_EQ(tap.settled(), "");
      EXPECT_TRUE(std::isnan(source->pmapCounterUpdateRequestTime()));
    }
  }
}

/// A host's sink for traces that runs an action as the first line arrives, as one that services
/// the link from its logging would.
class ActingSink : public std::streambuf {
 public:
  explicit ActingSink(std::function<void()> action) : action_(std::move(action)) {}

 protected:
  int overflow(int byte) override {
    if (auto action = std::exchange(action_, nullptr)) action();
    return byte == traits_type::eof() ? 0 : byte;
  }

 private:
  std::function<void()> action_;
};

/// Sends the traces of the facility "Kiv" to `sink` while it lives.
class TracedTo : Kiv::NoCopy {
 public:
  explicit TracedTo(std::streambuf& sink) : stream_(&sink), before_(Kiv::traceStream_) {
    Kiv::traceStream_ = &stream_;
    facility().enabledIs(true);
    facility().levelEnabledIs(0, true);
  }
  ~TracedTo() {
    facility().levelEnabledIs(0, false);
    facility().enabledIs(false);
    Kiv::traceStream_ = before_;
  }

 private:
  static Kiv::TraceFacility& facility() { return Kiv::TraceFacility::named("Kiv"); }

  std::ostream stream_;
  std::ostream* before_;
};

// A malformed record of a scalar on an entity that its adapter alone hears raises an exception,
// whose trace reaches the host's sink before the record's anchor is gone. A host that ends the link
// there lets go of the adapter, and the anchor must still be able to put back what it changed.
TEST(LinkEndedWithin, AHostThatEndsTheLinkWhereAMalformedScalarIsTracedLeavesNothingDangling) {
  struct Case {
    char const* what;
    Body body;
  };
  for (Case const& each :
       {Case{"a body too short", Body()}, Case{"out of range", Body().u8(200)}}) {
    SCOPED_TRACE(each.what);
    Tap tap(interfaceWithQueues(0));
    ActingSink sink([&] { tap.far.close("closed by the host's logging"); });
    TracedTo const traced(sink);
    tap.forge({{tap.id, 261, each.body}});
    EXPECT_FALSE(tap.far.isOpen());
    tap.copy->defaultDscpIs(4);
    EXPECT_EQ(tap.copy->defaultDscp(), Qos::Dscp(4));
  }
}

}  // namespace
}  // namespace Testing
