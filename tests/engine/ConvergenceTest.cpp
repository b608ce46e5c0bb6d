// The promise: once a link is quiet, each mirror equals its source.
//
// Everything is found through the registry, so a new type or attribute joins by itself.
// QOS_FIRST_SEED and QOS_SEEDS choose other seeds than the few that every run takes.

#include <Kiv/core/ScopedValue.h>
#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/Changer.h"
#include "support/OverridingHosts.h"
#include "support/Reaction.h"
#include "support/TypedObservers.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Entity;
using Kiv::KivType;
using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;

/// The types of which a host can make a root. Those that a directory creates count twice.
std::vector<KivType const*> const& rootTypes() {
  static std::vector<KivType const*> const types = [] {
    Dice dice(0);
    std::vector<KivType const*> found;
    for (KivType const* type : modelTypes()) {
      Ptr<Entity> const root = type->isEntity() ? Changer(dice).create(*type) : nullptr;
      if (root) found.insert(found.end(), root->name() == "root" ? 2 : 1, type);
    }
    return found;
  }();
  return types;
}

struct ReportCounter : Kiv::GenericIfEntity::Observer {
  void onAttribute(Kiv::AttributeId, Ptr<Kiv::GenericIf const> const&) override { ++reports; }
  int reports = 0;
};

/// A source, up to two mirrors, and links that misbehave in every way that a stream may.
class Scenario {
 public:
  explicit Scenario(unsigned seed) : dice_(seed), hosts_(~seed), writable_(dice_.oneIn(3)) {
    addProcess(changers_.emplace_back(dice_).create(*rootTypes()[seed % rootTypes().size()]));
    for (std::size_t n = dice_.below(30); n > 0; --n) change(0);
    // Now and then the first link also carries a tree of the first mirror's process the other way.
    if (dice_.oneIn(3)) addTreeBack();
    addMirrorOf(0);
    // A second mirror of the source, or a chain of three.
    if (dice_.oneIn(2)) addMirrorOf(dice_.below(2));
    // Observers that answer the first records of the links.
    if (dice_.oneIn(2)) meddle();
  }

  void run() {
    for (int round = 0; round < 3; ++round) {
      for (std::size_t steps = 20 + dice_.below(80); steps > 0; --steps) step();
      ASSERT_NO_FATAL_FAILURE(expectConvergence());
    }
    observers_.clear();
    typedObservers_.clear();
    expectSilentResynchronisation();
    expectNoAdapterAfterTheLinks();
  }

  std::set<Changer::Place> const& reached() const { return changers_.front().reached(); }
  std::set<Changer::Place> const& incremented() const { return changers_.front().incremented(); }
  /// The kinds of typed observers that have answered a change.
  std::set<std::string> const& typedAnswers() const { return typedAnswers_; }
  /// Whether a host's root has adjusted a change: at the source, or at a mirror that had not yet
  /// when its link came up, so that it adjusted while linked.
  bool adjustedAtSource() const { return hasAdjusted(*roots_.front()); }
  bool adjustedAtMirror() const {
    for (std::size_t process = 1; process < roots_.size(); ++process) {
      if (hasAdjusted(*roots_[process]) && !adjustedUnlinked_[process]) return true;
    }
    return false;
  }

 private:
  struct Connection {
    std::size_t from;
    std::size_t to;
    std::unique_ptr<Wire> wire;
    /// Bytes that have left one end and not reached the other.
    std::string underWay[2];
    Access access = Access::readOnly;
    bool stalled = false;
    /// An observer has closed one of its ends.
    bool closedByObserver = false;
  };

  /// Now and then, where the type lets a host override its mutators, the root is a host's own,
  /// which adjusts what it is asked while the process's changes reach the source. The host's draws
  /// come from dice of their own, so that a plain root sees the history that it always saw.
  void addProcess(Ptr<Entity> const& plain) {
    std::size_t const process = roots_.size();
    bool const twin = hasVirtualMutators(*plain->fwkType()) && hosts_.oneIn(2);
    roots_.push_back(!twin ? plain
                           : overridingTwinOf(*plain, 1 + hosts_.below(allAdjustments),
                                              [this, process] { return mayChange(process); }));
  }

  void addMirrorOf(std::size_t from) {
    Wire first(roots_[from]);
    first.forward();
    changers_.emplace_back(dice_);
    addProcess(first.mirror<Entity>());
    // A mirror may start with anything.
    for (std::size_t n = dice_.below(20); n > 0; --n) change(roots_.size() - 1);
    // Until then the mirror's changes were its own, and a host's root adjusted them.
    adjustedUnlinked_[roots_.size() - 1] = hasAdjusted(*roots_.back());
    Connection& added = connections_.emplace_back(Connection{from, roots_.size() - 1});
    // Now and then one link of the scenario's other kind.
    added.access = writable_ != dice_.oneIn(5) ? Access::writable : Access::readOnly;
    reconnect(added);
  }

  /// A second source, in the first mirror's process, and its mirror in the source's.
  void addTreeBack() {
    Changer changer(dice_);
    back_[0] = changer.create(*dice_.pick(rootTypes()));
    for (std::size_t n = dice_.below(30); n > 0; --n) changer.change(back_[0]);
    Wire first(back_[0]);
    first.forward();
    back_[1] = first.mirror<Entity>();
  }

  void reconnect(Connection& connection) {
    constexpr std::size_t limits[] = {Wire::smallest, Wire::smallest, 100, 2000, 20'000, 200'000};
    Access access = connection.access;
    // A mirror that nothing mirrors in turn may be made again with the other access: what it
    // changed itself and had not yet sent is then lost, and a read-only link undoes it.
    if (!mirrored(connection.to) && dice_.oneIn(4)) {
      access = access == Access::writable ? Access::readOnly : Access::writable;
    }
    connection = {connection.from, connection.to};
    connection.access = access;
    connection.wire = std::make_unique<Wire>(roots_[connection.from], roots_[connection.to],
                                             dice_.pick(limits), access);
    if (back_[0] && carriesBack_ && &connection == &connections_.front()) {
      connection.wire->near.mirror("back", back_[1]);
      connection.wire->far.publish("back", back_[0], access);
    }
  }

  /// Whether a link publishes the process's root.
  bool mirrored(std::size_t process) const {
    for (Connection const& each : connections_) {
      if (each.from == process) return true;
    }
    return false;
  }

  /// Whether the process may change its tree: a change must reach the source over writable links,
  /// for a read-only mirror keeps what it changed itself.
  bool mayChange(std::size_t process) const {
    for (Connection const& each : connections_) {
      if (each.to == process) return each.access == Access::writable && mayChange(each.from);
    }
    return true;
  }

  void change(std::size_t process) { changers_[process].change(roots_[process]); }

  /// Has observers of every entity answer a few of the next changes that they hear, most of them
  /// records being applied, with changes of their own. A read-only mirror would refuse them, so
  /// only the observers of a process whose changes reach the source answer.
  void meddle() {
    for (std::size_t process = 0; process < roots_.size(); ++process) {
      if (!mayChange(process)) continue;
      for (Ptr<Entity> const& entity : subtreeOf(roots_[process])) {
        Entity* const observed = entity.ptr();
        // Where the tests have an observer of the entity's own type: the generic one, that one,
        // both, or one of the type's base.
        std::size_t const kinds = hasTypedObserver(*entity) ? dice_.below(4) : 0;
        if (kinds == 0 || kinds == 2) {
          observers_.emplace_back(entity, [this, process, observed] { answer(process, observed); });
        }
        if (kinds == 0) continue;
        auto const kind = std::make_shared<std::string>();
        TypedObserver const typed =
            typedObserverOf(entity, kinds == 3, [this, process, kind](Entity* about) {
              int const answersBefore = answersLeft_;
              answer(process, about);
              if (answersLeft_ != answersBefore) typedAnswers_.insert(*kind);
            });
        *kind = typed.kind;
        typedObservers_.push_back(typed.observer);
      }
    }
    answersLeft_ = 30;
  }

  /// Changes the entity that was changed or what it owns, removes or replaces it, or changes its
  /// parent, a sibling or anything in its tree.
  void answer(std::size_t process, Entity* observed) {
    // Mostly records being applied.
    if (meddling_ || answersLeft_ == 0 || !dice_.oneIn(receiving_ == process ? 2 : 10)) return;
    // A link was made again read-only since the observers came.
    if (!mayChange(process)) return;
    --answersLeft_;
    Kiv::ScopedValue const once(meddling_, true);
    if (dice_.oneIn(25)) return closeALinkOf(process);
    if (dice_.oneIn(8)) return serviceALinkOf(process);
    Ptr<Entity> const entity = observed;
    Changer changer(dice_);
    switch (dice_.below(9)) {
      case 0:
      case 6:
      case 7: return changer.changeItself(entity);
      case 8: return changer.change(entity);
      case 1: return changer.remove(entity);
      case 2: return changer.replace(entity);
      case 3: return changer.changeSibling(entity);
      case 4:
        if (entity->parent()) return changer.change(entity->parent());
        [[fallthrough]];
      default: changer.change(roots_[process]);
    }
  }

  /// One of the links that have an end in the process, or null if none has.
  Connection* aLinkOf(std::size_t process) {
    std::vector<Connection*> links;
    for (Connection& each : connections_) {
      if (each.from == process || each.to == process) links.push_back(&each);
    }
    return links.empty() ? nullptr : links[dice_.below(links.size())];
  }

  /// Closes the process's end of one of its links, which stays closed until it is made again.
  void closeALinkOf(std::size_t process) {
    Connection* const found = aLinkOf(process);
    if (!found) return;
    Connection& link = *found;
    (link.to == process ? link.wire->far : link.wire->near).close("closed by an observer");
    link.closedByObserver = true;
  }

  /// Does what the host's loop does for one end of the process's links: sends some of its output,
  /// and applies some of what has arrived for it, as an observer may that calls `Link::service`.
  void serviceALinkOf(std::size_t process) {
    Connection* const found = aLinkOf(process);
    if (!found) return;
    Connection& link = *found;
    bool const isSource = link.from == process;
    Kiv::Endpoint& end = isSource ? link.wire->near : link.wire->far;
    std::string& outgoing = link.underWay[isSource ? 0 : 1];
    std::string& incoming = link.underWay[isSource ? 1 : 0];
    if (dice_.oneIn(2)) {
      std::string_view const sent = end.output().substr(0, dice_.below(20'000));
      outgoing += sent;
      end.consumeOutput(sent.size());
    }
    // A stalled link delivers nothing to the mirror.
    if (isSource || !link.stalled) {
      std::string const arrived = incoming.substr(0, dice_.below(incoming.size() + 1));
      incoming.erase(0, arrived.size());
      Kiv::ScopedValue const receiving(receiving_, process);
      end.receive(arrived);
    }
  }

  void carrySome(Kiv::Endpoint& from, std::string& underWay, Kiv::Endpoint& to,
                 std::size_t receiver) {
    constexpr std::size_t amounts[] = {8, 60, 60, 500, 100'000};
    for (std::size_t pieces = 1 + dice_.below(6); pieces > 0; --pieces) {
      std::string_view const sent = from.output().substr(0, 1 + dice_.below(dice_.pick(amounts)));
      underWay += sent;
      from.consumeOutput(sent.size());
    }
    std::size_t const arrived = dice_.oneIn(2) ? underWay.size() : dice_.below(underWay.size() + 1);
    // An observer of what arrives may carry more of what is under way.
    std::string const bytes = underWay.substr(0, arrived);
    underWay.erase(0, arrived);
    Kiv::ScopedValue const receiving(receiving_, receiver);
    to.receive(bytes);
  }

  /// Changes the tree that goes back, or its mirror where that link is writable.
  void changeTreeBack() {
    bool const atMirror =
        connections_.front().access == Access::writable && mayChange(0) && dice_.oneIn(2);
    Changer(dice_).change(back_[atMirror ? 1 : 0]);
  }

  void step() {
    Connection& connection = connections_[dice_.below(connections_.size())];
    Wire& wire = *connection.wire;
    std::size_t const event = dice_.below(100);
    if (event < 6) {
      meddle();
    } else if (event < 45) {
      std::size_t const process = dice_.below(roots_.size());
      if (back_[0] && carriesBack_ && dice_.oneIn(6)) return changeTreeBack();
      change(mayChange(process) ? process : 0);
    } else if (event < 91) {
      if (!connection.stalled)
        carrySome(wire.near, connection.underWay[0], wire.far, connection.to);
      if (dice_.oneIn(2)) carrySome(wire.far, connection.underWay[1], wire.near, connection.from);
    } else if (event < 95) {
      connection.stalled = dice_.oneIn(3);
    } else if (event < 99) {
      (dice_.oneIn(4) ? wire.far : wire.near)
          .demuxer()
          .entityLimitIs(dice_.oneIn(3) ? 0 : Wire::all);
    } else {
      expectHealthy(connection);
      reconnect(connection);
    }
  }

  void expectHealthy(Connection const& connection) const {
    if (connection.closedByObserver) return;
    Wire const& wire = *connection.wire;
    EXPECT_EQ(wire.near.error(), "");
    EXPECT_EQ(wire.far.error(), "");
    // A read-only mirror that tried to write has taken a change of the source for its own.
    EXPECT_EQ(wire.far.demuxer().lastRefusal(), "");
  }

  /// Lifts the limits of the link and delivers what is under way.
  static void release(Connection& each) {
    each.wire->near.demuxer().entityLimitIs(Wire::all);
    each.wire->far.demuxer().entityLimitIs(Wire::all);
    each.wire->far.receive(std::exchange(each.underWay[0], {}));
    each.wire->near.receive(std::exchange(each.underWay[1], {}));
  }

  /// Carries all of one end's output to the other, `way` 0 from the source's end, behind what an
  /// observer that serviced the link left under way.
  static std::size_t carryAll(Connection& each, int way) {
    Kiv::Endpoint& from = way == 0 ? each.wire->near : each.wire->far;
    std::string_view const sent = from.output();
    each.underWay[way] += sent;
    from.consumeOutput(sent.size());
    std::string const bytes = std::exchange(each.underWay[way], {});
    (way == 0 ? each.wire->far : each.wire->near).receive(bytes);
    return bytes.size();
  }

  void settle() {
    for (Connection& each : connections_) release(each);
    std::size_t moved = 1;
    for (int round = 0; moved > 0; ++round) {
      ASSERT_LT(round, 1'000'000) << "the links never come to rest";
      moved = 0;
      for (Connection& each : connections_) {
        // A link that an observer closed is made again.
        if (each.closedByObserver) {
          reconnect(each);
          release(each);
          ++moved;
        }
        moved += carryAll(each, 0) + carryAll(each, 1);
      }
    }
  }

  void expectConvergence() {
    ASSERT_NO_FATAL_FAILURE(settle());
    for (Connection const& each : connections_) {
      expectHealthy(each);
      ASSERT_TRUE(each.wire->near.quiet() && each.wire->far.quiet());
      ASSERT_EQ(difference(roots_[each.from], roots_[each.to]), "")
          << "process " << each.to << (each.access == Access::writable ? ", writable" : "");
    }
    // A host's root that adjusted every change holds nothing that its adjustments forbid.
    for (std::size_t process = 0; process < roots_.size(); ++process) {
      EXPECT_EQ(breachOf(*roots_[process]), "") << "process " << process;
    }
    if (back_[0] && carriesBack_) {
      ASSERT_EQ(difference(back_[0], back_[1]), "") << "the tree that goes back";
    }
  }

  void expectSilentResynchronisation() {
    Ptr<ReportCounter> const counter = new ReportCounter;
    std::vector<Handle> watched;
    for (Ptr<Entity> const& entity : subtreeOf(roots_[1])) {
      watched.push_back(handleOf(entity));
      static_cast<Kiv::GenericIfEntity&>(*watched.back()).observerIs(counter);
    }
    // The tree that goes back would be sent again from the far end.
    carriesBack_ = false;
    reconnect(connections_.front());
    ASSERT_NO_FATAL_FAILURE(expectConvergence());
    EXPECT_EQ(counter->reports, 0);
    EXPECT_EQ(connections_.front().wire->far.demuxer().out()->recordCount(), 0U) << "an echo";
  }

  void expectNoAdapterAfterTheLinks() {
    connections_.clear();
    for (Ptr<Entity> const& root : roots_) {
      for (Ptr<Entity> const& entity : subtreeOf(root)) EXPECT_EQ(entity->notifieeCount(), 0U);
    }
    for (Ptr<Entity> const& root : back_) {
      if (!root) continue;
      for (Ptr<Entity> const& entity : subtreeOf(root)) EXPECT_EQ(entity->notifieeCount(), 0U);
    }
  }

  Dice dice_;
  Dice hosts_;
  bool writable_;
  std::deque<Changer> changers_;
  std::vector<Ptr<Entity>> roots_;
  /// Whether a mirror's root had adjusted a change before its link came up.
  bool adjustedUnlinked_[3] = {};
  /// A source in process 1 that the first link carries to process 0 as well, and its mirror there.
  Ptr<Entity> back_[2];
  bool carriesBack_ = true;
  std::deque<Connection> connections_;
  int answersLeft_ = 0;
  /// The process whose end is applying records just now.
  std::size_t receiving_ = SIZE_MAX;
  bool meddling_ = false;
  std::deque<Reaction> observers_;
  std::deque<Ptr<Kiv::PtrInterface::NotifieeConst>> typedObservers_;
  std::set<std::string> typedAnswers_;
};

/// A number from the environment, or `absent`. A seed has 32 bits: a larger number is refused, for
/// it would run another seed than the one asked for, and name that one in the trace.
unsigned setting(char const* name, unsigned absent) {
  char const* const text = std::getenv(name);
  if (!text) return absent;
  unsigned long long const value = std::stoull(text);
  if (value > std::numeric_limits<unsigned>::max()) {
    throw std::out_of_range(std::string(name) + " is larger than a seed");
  }
  return static_cast<unsigned>(value);
}

TEST(Convergence, EveryMirrorEqualsItsSourceWhateverWasChanged) {
  unsigned const first = setting("QOS_FIRST_SEED", 0);
  unsigned const usualCount = 2000;
  unsigned const count = setting("QOS_SEEDS", usualCount);
  // Seeds past the largest would wrap around, and the loop would run none or others.
  ASSERT_LE(count, std::numeric_limits<unsigned>::max() - first)
      << "the seeds run past the largest";
  std::set<Changer::Place> reached;
  std::set<Changer::Place> incremented;
  std::set<std::string> typedAnswers;
  bool adjustedAtSource = false;
  bool adjustedAtMirror = false;
  for (unsigned seed = first; seed < first + count; ++seed) {
    SCOPED_TRACE("QOS_FIRST_SEED=" + std::to_string(seed) + " QOS_SEEDS=1");
    Scenario scenario(seed);
    scenario.run();
    if (HasFailure()) return;
    reached.insert(scenario.reached().begin(), scenario.reached().end());
    incremented.insert(scenario.incremented().begin(), scenario.incremented().end());
    typedAnswers.insert(scenario.typedAnswers().begin(), scenario.typedAnswers().end());
    adjustedAtSource = adjustedAtSource || scenario.adjustedAtSource();
    adjustedAtMirror = adjustedAtMirror || scenario.adjustedAtMirror();
  }

  if (count < usualCount) return;
  EXPECT_EQ(incremented.size(), Changer::counterCount()) << "a counter was never raised";
  EXPECT_EQ(typedAnswers.size(), typedObserverKindCount()) << "a typed observer never answered";
  EXPECT_TRUE(adjustedAtSource) << "a host's source never adjusted a change";
  EXPECT_TRUE(adjustedAtMirror) << "a host's mirror never adjusted a change over its link";
  for (KivType const* type : modelTypes()) {
    for (Kiv::KivAttr const* attribute : storedAttributes(*type)) {
      if (!attribute->flags().has(Kiv::AttrFlag::notifying)) continue;
      EXPECT_TRUE(reached.contains({type, attribute->id()}))
          << type->fullName() << "::" << attribute->name() << " was never changed";
    }
  }
}

}  // namespace
}  // namespace Testing
