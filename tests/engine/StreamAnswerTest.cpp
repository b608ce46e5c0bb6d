// Observers that answer a record while it is applied. Only the applying mutator's own announcement
// is the record's echo; whatever an observer makes of it is a change of this end, and reaches the
// peer, or is refused and counted by a read-only mirror.

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Qos::QosProfile;

constexpr std::size_t roomy = Kiv::NboAttrLog::Out::defaultLimit;
constexpr auto writable = Kiv::Endpoint::Access::writable;
constexpr auto readOnly = Kiv::Endpoint::Access::readOnly;

Ptr<QosProfile> profileWithQueue(Kiv::U8 bandwidth) {
  Ptr<QosProfile> const profile = Qos::qosProfileFactory("profile");
  profile->txQueueConfigIs(multicastQueue(0), Qos::priorityStrict, bandwidth,
                           {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
  profile->pfcPortConfigIs("pfc", bandwidth % 2 == 0);
  return profile;
}

/// What an observer of the mirror's queue does when it hears the source's bandwidth of 14.
struct Answer {
  char const* what;
  std::function<void(QosProfile&)> act;
};

std::vector<Answer> const& answers() {
  static std::vector<Answer> const all{
      {"corrects it", [](QosProfile& p) { p.txQueueConfig(multicastQueue(0))->bandwidthIs(30); }},
      {"deletes it", [](QosProfile& p) { p.txQueueConfigDel(multicastQueue(0)); }},
      {"replaces it",
       [](QosProfile& p) {
         p.txQueueConfigDel(multicastQueue(0));
         p.txQueueConfigIs(multicastQueue(0), Qos::priorityStrict, 60, {}, {});
       }},
      {"adds a sibling",
       [](QosProfile& p) { p.txQueueConfigIs(multicastQueue(1), Qos::priorityStrict, 9, {}, {}); }},
      {"deletes the single child", [](QosProfile& p) { p.pfcPortConfigDel(); }},
      {"replaces the single child", [](QosProfile& p) { p.pfcPortConfigIs("other", true); }},
      {"changes the parent", [](QosProfile& p) { p.fabricPfcDlbIs(3); }},
  };
  return all;
}

/// Answers the first time that the queue has the bandwidth of 14. Were the record applied twice,
/// it would hear it again, and remove the queue.
Reaction answerOnce(Ptr<QosProfile> const& profile, Answer const& answer, int& heard) {
  Ptr<Qos::TxQueueConfig> const queue = profile->txQueueConfig(multicastQueue(0));
  return Reaction(queue, [profile, queue, &answer, &heard] {
    if (!queue->parent() || queue->bandwidth() != 14) return;
    ++heard == 1 ? answer.act(*profile) : void(profile->txQueueConfigDel(multicastQueue(0)));
  });
}

TEST(StreamAnswers, AnAnswerToTheArgumentsOfAKeptChildOnANewLinkFlowsBack) {
  for (Answer const& answer : answers()) {
    SCOPED_TRACE(answer.what);
    Ptr<QosProfile> const source = profileWithQueue(14);
    Ptr<QosProfile> const mirror = profileWithQueue(5);
    int heard = 0;
    Reaction const observer = answerOnce(mirror, answer, heard);
    Wire wire(source, mirror, roomy, writable);
    wire.settle();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(difference(source, mirror), "");
    EXPECT_EQ(wire.far.error(), "");
  }
}

TEST(StreamAnswers, TheArgumentsOfAKeptChildAreAppliedOnceAndItsObserversAnswerStands) {
  for (auto const access : {writable, readOnly}) {
    Ptr<QosProfile> const source = profileWithQueue(14);
    Ptr<QosProfile> const mirror = profileWithQueue(5);
    Ptr<Qos::TxQueueConfig> const queue = mirror->txQueueConfig(multicastQueue(0));
    Ptr<Pfc::PortConfig> const pfc = mirror->pfcPortConfig();
    // Each corrects the source's value, and removes its entity if it hears that value again.
    int bandwidths = 0;
    int enablings = 0;
    Reaction const ofQueue(queue, [&] {
      if (queue->bandwidth() != 14) return;
      ++bandwidths == 1 ? queue->bandwidthIs(30)
                        : void(mirror->txQueueConfigDel(multicastQueue(0)));
    });
    Reaction const ofPfc(pfc, [&] {
      if (!pfc->enabled()) return;
      ++enablings == 1 ? pfc->enabledIs(false) : void(mirror->pfcPortConfigDel());
    });
    Wire wire(source, mirror, roomy, access);
    wire.settle();
    EXPECT_EQ(bandwidths, 1);
    EXPECT_EQ(enablings, 1);
    EXPECT_EQ(mirror->txQueueConfig(multicastQueue(0)), queue);
    EXPECT_EQ(queue->bandwidth(), 30);
    EXPECT_EQ(mirror->pfcPortConfig(), pfc);
    EXPECT_FALSE(pfc->enabled());
    if (access == writable) {
      EXPECT_EQ(difference(source, mirror), "");
    } else {
      EXPECT_EQ(wire.far.demuxer().refusedWrites(), 2U);
    }
  }
}

/// A way in which one end of a standing link is sent the queue again, with the bandwidth of 14.
struct Resend {
  char const* what;
  /// Whether the source is the end that is sent it.
  bool toSource;
  std::function<void(Tap<QosProfile>&)> send;
};

/// Gives `peer` what `end` has to send, but for its last record, which a "seen" of no news takes
/// the place of: the peer counts as many records as `end` wrote, as an end does of a link.
void dropLastRecord(Kiv::Endpoint& end, Kiv::Endpoint& peer) {
  std::string_view const bytes = end.output();
  std::size_t last = 0;
  for (std::size_t at = 0, size = 0; (size = firstRecordSize(bytes.substr(at))) != 0; at += size) {
    last = at;
  }
  peer.receive(bytes.substr(0, last));
  peer.receive(Record{1, Kiv::RuntimeId::seen, Body().u64(end.demuxer().received())}.framed());
  end.consumeOutput(bytes.size());
}

// Each end's own record of the bandwidth is dropped, so that the record that sends the queue again
// is the first to carry it.
Resend const wholeCollection{"the source sends the collection whole, as after a crossing", false,
                             [](Tap<QosProfile>& tap) {
                               tap.source->txQueueConfig(multicastQueue(0))->bandwidthIs(14);
                               dropLastRecord(tap.near, tap.far);
                               tap.sender().resend(258);
                             }};
Resend const mirrorsNotification{"the writable mirror's host sends the queue again", true,
                                 [](Tap<QosProfile>& tap) {
                                   tap.copy->txQueueConfig(multicastQueue(0))->bandwidthIs(14);
                                   dropLastRecord(tap.far, tap.near);
                                   tap.copy->txQueueConfigNotify(multicastQueue(0));
                                 }};

TEST(StreamAnswers, AnAnswerToAQueueSentAgainOnAStandingLinkFlowsBack) {
  for (Resend const& resend : {wholeCollection, mirrorsNotification}) {
    for (Answer const& answer : answers()) {
      SCOPED_TRACE(std::string(resend.what) + ", and the observer " + answer.what);
      Tap<QosProfile> tap(profileWithQueue(5), roomy, writable);
      int heard = 0;
      Reaction const observer = answerOnce(resend.toSource ? tap.source : tap.copy, answer, heard);
      resend.send(tap);
      tap.settle();
      EXPECT_EQ(heard, 1);
      EXPECT_EQ(difference(tap.source, tap.copy), "");
    }
  }
}

TEST(StreamAnswers, AnAnswerToAChildInDoubtStands) {
  Tap<QosProfile> tap(profileWithQueue(5), roomy, writable);
  int heard = 0;
  Reaction const observer = answerOnce(tap.copy, answers().front(), heard);
  wholeCollection.send(tap);
  tap.settle();
  EXPECT_EQ(heard, 1);
  Ptr<Qos::TxQueueConfig const> const queue = tap.copy->txQueueConfig(multicastQueue(0));
  ASSERT_TRUE(queue);
  EXPECT_EQ(queue->bandwidth(), 30);
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

/// A scalar of the profile or of its queue, set and read as a number.
struct Scalar {
  char const* what;
  std::function<void(QosProfile&, int)> set;
  std::function<int(QosProfile&)> held;
  /// The entity whose observers hear it.
  std::function<Ptr<Kiv::Entity>(QosProfile&)> holder;
};

std::vector<Scalar> const& scalars() {
  auto const queue = [](QosProfile& p) { return p.txQueueConfig(multicastQueue(0)); };
  static std::vector<Scalar> const all{
      {"a queue's bandwidth, a constructor argument",
       [=](QosProfile& p, int value) { queue(p)->bandwidthIs(value); },
       [=](QosProfile& p) { return int{queue(p)->bandwidth().value()}; }, queue},
      {"a number", [](QosProfile& p, int value) { p.fabricPfcDlbIs(static_cast<Kiv::U8>(value)); },
       [](QosProfile& p) { return int{p.fabricPfcDlb()}; },
       [](QosProfile& p) { return Ptr<Kiv::Entity>(&p); }},
      {"a structure",
       [](QosProfile& p, int value) {
         p.shapeRateIs({value, Qos::shapeRatePps});
       },
       [](QosProfile& p) { return static_cast<int>(p.shapeRate().rate().value()); },
       [](QosProfile& p) { return Ptr<Kiv::Entity>(&p); }},
  };
  return all;
}

// A record of a scalar on a standing link has one echo: its mutator's own announcement. Whatever an
// observer of the mirror then sets the scalar to, and even back to what the record asked for, is a
// change of the mirror's, which reaches the source, or is refused and counted by a read-only
// mirror.
TEST(StreamAnswers, AnObserversChangesOfTheScalarThatARecordSetsAreTheMirrorsOwn) {
  /// What the observer sets on hearing each value in turn, once each; the source sets 14.
  struct Replies {
    char const* what;
    std::vector<std::pair<int, int>> answers;
  };
  std::vector<Replies> const replies{{"corrects it", {{14, 30}}},
                                     {"corrects it and puts it back", {{14, 30}, {30, 14}}}};
  for (Scalar const& scalar : scalars()) {
    for (auto const& [what, answers] : replies) {
      for (auto const access : {writable, readOnly}) {
        SCOPED_TRACE(std::string(scalar.what) + ": an observer of the " +
                     (access == writable ? "writable" : "read-only") + " mirror " + what);
        Tap<QosProfile> tap(profileWithQueue(5), roomy, access);
        std::size_t next = 0;
        Reaction const observer(scalar.holder(*tap.copy), [&] {
          if (next == answers.size() || scalar.held(*tap.copy) != answers[next].first) return;
          scalar.set(*tap.copy, answers[next++].second);
        });
        scalar.set(*tap.source, 14);
        tap.settle();
        int const last = answers.back().second;
        EXPECT_EQ(next, answers.size());
        EXPECT_EQ(scalar.held(*tap.copy), last);
        if (access == writable) {
          EXPECT_EQ(scalar.held(*tap.source), last);
          EXPECT_EQ(difference(tap.source, tap.copy), "");
        } else {
          EXPECT_EQ(scalar.held(*tap.source), 14);
          EXPECT_EQ(tap.far.demuxer().refusedWrites(), answers.size());
        }
      }
    }
  }
}

// A new link names in a mask the attributes of a kept child that hold what a new one does, and the
// mirror sets them in the order of their ids. An observer of an earlier one may answer on a later
// one; the answer is the mirror's change and reaches the source, which then settles both ends. A
// counter's `fooInc` counts no change, but is as much a change as `fooIs`.
TEST(StreamAnswers, AnAnswerToTheMaskOfAKeptChildOnANewLinkSettlesBothEnds) {
  struct Answer {
    char const* what;
    std::function<void(Qos::NamedPolicerStatus&)> act;
  };
  std::vector<Answer> const answers{
      {"sets a later counter", [](Qos::NamedPolicerStatus& p) { p.paramChangeVersionIs(5); }},
      {"raises a later counter", [](Qos::NamedPolicerStatus& p) { p.paramChangeVersionInc(5); }},
      {"raises it and sets an earlier scalar",
       [](Qos::NamedPolicerStatus& p) {
         p.sharedIs(true);
         p.paramChangeVersionInc(5);
       }},
  };
  for (Answer const& answer : answers) {
    SCOPED_TRACE(answer.what);
    // Both hold what a new policer does, but for the mirror's committed rate, which came before
    // the link; the records after the creation set the rate and the counter, in that order.
    Ptr<Qos::AclHwStatus> const source = Qos::aclHwStatusFactory("hw");
    source->defaultNamedPolicerStatusIs("");
    Ptr<Qos::AclHwStatus> const mirror = Qos::aclHwStatusFactory("hw");
    Ptr<Qos::NamedPolicerStatus> const policer = mirror->defaultNamedPolicerStatusIs("");
    policer->cirIs(3);
    bool answered = false;
    Reaction const observer(policer, [&] {
      if (answered || policer->cir() != 0) return;
      answered = true;
      answer.act(*policer);
    });
    Wire wire(source, mirror, roomy, writable);
    wire.settle();
    EXPECT_TRUE(answered);
    EXPECT_EQ(difference(source, mirror), "");
    EXPECT_EQ(wire.far.error(), "");
  }
}

}  // namespace
}  // namespace Testing
