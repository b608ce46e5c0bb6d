// The promise: once a link is quiet, each mirror equals its source.
//
// Everything is found through the registry, so a new type or attribute joins by itself.
// QOS_FIRST_SEED and QOS_SEEDS choose other seeds than the few that every run takes.

#include <Kiv/core/ScopedValue.h>
#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "support/Changer.h"
#include "support/OverridingHosts.h"
#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Seeds.h"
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

/// A type of which a host can make a root, and whose entities refer to entities held elsewhere.
KivType const* referringRootType() {
  static KivType const* const found = []() -> KivType const* {
    for (KivType const* type : rootTypes()) {
      for (Kiv::KivAttr const* attribute : storedAttributes(*type)) {
        if (attribute->attrType()->isEntity() &&
            !attribute->flags().has(Kiv::AttrFlag::ownsEntities)) {
          return type;
        }
      }
    }
    return nullptr;
  }();
  return found;
}

struct ReportCounter : Kiv::GenericIfEntity::Observer {
  void onAttribute(Kiv::AttributeId, Ptr<Kiv::GenericIf const> const&) override { ++reports; }
  int reports = 0;
};

/// A source, up to two mirrors, and links that misbehave in every way that a stream may.
class Scenario {
 public:
  explicit Scenario(Seed seed)
      : dice_(seed),
        // The complement of the lower half, which was the whole seed's when seeds had 32 bits.
        hosts_(seed ^ 0xffffffffU),
        widening_(seed ^ 0x5bd1e995U),
        widened_(widening_.below(3) != 0),
        forth_(widened_ && widening_.oneIn(2)),
        paired_(widened_ && referringRootType() && widening_.oneIn(6)),
        writable_(dice_.oneIn(3)) {
    KivType const& rootType =
        paired_ ? *referringRootType() : *rootTypes()[seed % rootTypes().size()];
    addProcess(changerOf(0).create(rootType));
    for (std::size_t n = dice_.below(30); n > 0; --n) change(0);
    // Now and then the first link also carries a tree of the first mirror's process the other way,
    // or a second tree of the source's process.
    if (dice_.oneIn(3) || paired_) addTreeBack(rootType);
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
  /// The kinds of answers that only a widened history has, that were given.
  std::set<std::string> const& widenedAnswers() const { return widenedAnswers_; }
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
    /// How many calls are applying input at one of its ends just now, which an observer must
    /// not destroy.
    int receiving = 0;
  };

  /// Counts a call that applies input at an end of the link while it lasts.
  class Receiving {
   public:
    explicit Receiving(Connection& link) : link_(link) { ++link_.receiving; }
    ~Receiving() { --link_.receiving; }
    Receiving(Receiving const&) = delete;
    Receiving& operator=(Receiving const&) = delete;

   private:
    Connection& link_;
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
    changerOf(roots_.size());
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

  /// A second source, in the first mirror's process, and its mirror in the source's; or the other
  /// way round.
  void addTreeBack(KivType const& rootType) {
    Changer changer(dice_);
    KivType const* type = dice_.pick(rootTypes());
    // A widened history often has two trees of one type, whose references may name each other's
    // entities.
    if (widened_ && (paired_ || widening_.oneIn(2))) type = &rootType;
    back_[0] = changer.create(*type);
    for (std::size_t n = dice_.below(30); n > 0; --n) changer.change(back_[0]);
    Wire first(back_[0]);
    first.forward();
    back_[1] = first.mirror<Entity>();
  }

  /// An observer keeps the access: the change that it answers may be one of several that the
  /// mirror makes in a row, all of them while its changes reach the source.
  void reconnect(Connection& connection, bool byAnObserver = false) {
    constexpr std::size_t limits[] = {Wire::smallest, Wire::smallest, 100, 2000, 20'000, 200'000};
    Access access = connection.access;
    // A mirror that nothing mirrors in turn may be made again with the other access: what it
    // changed itself and had not yet sent is then lost, and a read-only link undoes it.
    if (!byAnObserver && !mirrored(connection.to) && dice_.oneIn(4)) {
      access = access == Access::writable ? Access::readOnly : Access::writable;
    }
    Kiv::ScopedValue const once(relinking_, true);
    int const receiving = connection.receiving;
    connection = {connection.from, connection.to};
    connection.access = access;
    connection.receiving = receiving;
    connection.wire = std::make_unique<Wire>(roots_[connection.from], roots_[connection.to],
                                             dice_.pick(limits), access);
    if (back_[0] && carriesBack_ && &connection == &connections_.front()) {
      Wire& wire = *connection.wire;
      (forth_ ? wire.far : wire.near).mirror("back", back_[1]);
      (forth_ ? wire.near : wire.far).publish("back", back_[0], access);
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

  /// The trees that the process holds: its root, and in the first two, the end of the tree that
  /// goes back.
  std::vector<Entity*> treesOf(std::size_t process) const {
    std::vector<Entity*> trees{roots_[process].ptr()};
    if (process < 2 && back_[0] && carriesBack_) {
      trees.push_back(back_[process == (forth_ ? 0 : 1) ? 0 : 1].ptr());
    }
    return trees;
  }

  /// Whether the process may change one of its trees. The source of the tree that goes back is
  /// in one of the first two processes, and its mirror in the other, over the first link.
  bool mayChange(std::size_t process, Entity const* tree) const {
    if (tree == roots_[process].ptr()) return mayChange(process);
    return tree == back_[0].ptr() || connections_.front().access == Access::writable;
  }

  void change(std::size_t process) { changers_[process].change(roots_[process]); }

  /// The entities of the process's trees but `tree`.
  std::vector<Ptr<Entity>> elsewhereOf(std::size_t process, Entity const* tree) const {
    std::vector<Ptr<Entity>> found;
    for (Entity* const each : treesOf(process)) {
      if (each == tree) continue;
      std::vector<Ptr<Entity>> const entities = subtreeOf(each);
      found.insert(found.end(), entities.begin(), entities.end());
    }
    return found;
  }

  /// A changer of the process's tree `tree`, whose references may name the entities of the
  /// process's other trees in a widened history.
  Changer changerIn(std::size_t process, Entity const* tree) {
    Changer changer(dice_);
    if (widened_) {
      changer.elsewhereIs([this, process, tree] { return elsewhereOf(process, tree); });
    }
    return changer;
  }

  /// The changer of the process's root, made with the process.
  Changer& changerOf(std::size_t process) {
    Changer& changer = changers_.emplace_back(dice_);
    if (widened_) {
      changer.elsewhereIs([this, process] { return elsewhereOf(process, roots_[process].ptr()); });
    }
    return changer;
  }

  /// Has an observer of the entity, of the process's tree `tree`, answer. The draws are those that
  /// `meddle` has always made.
  void watch(std::size_t process, Entity* tree, Ptr<Entity> const& entity, Dice& dice) {
    Entity* const observed = entity.ptr();
    // Where the tests have an observer of the entity's own type: the generic one, that one,
    // both, or one of the type's base.
    std::size_t const kinds = hasTypedObserver(*entity) ? dice.below(4) : 0;
    if (kinds == 0 || kinds == 2) {
      observers_.emplace_back(entity,
                              [this, process, observed, tree] { answer(process, observed, tree); });
    }
    if (kinds == 0) return;
    auto const kind = std::make_shared<std::string>();
    TypedObserver const typed =
        typedObserverOf(entity, kinds == 3, [this, process, kind, tree](Entity* about) {
          int const answersBefore = answersLeft_;
          answer(process, about, tree);
          if (answersLeft_ != answersBefore) typedAnswers_.insert(*kind);
        });
    *kind = typed.kind;
    typedObservers_.push_back(typed.observer);
  }

  /// Has observers of every entity answer a few of the next changes that they hear, most of them
  /// records being applied, with changes of their own. A read-only mirror would refuse them, so
  /// only the observers of a process whose changes reach the source answer.
  void meddle() {
    for (std::size_t process = 0; process < roots_.size(); ++process) {
      if (!mayChange(process)) continue;
      for (Ptr<Entity> const& entity : subtreeOf(roots_[process])) {
        watch(process, roots_[process].ptr(), entity, dice_);
      }
    }
    // A widened history also watches the tree that goes back, at both ends, and a read-only
    // mirror whose process may change that tree's source, in answer to what the mirror hears.
    if (widened_) {
      for (std::size_t process = 0; process < roots_.size(); ++process) {
        for (Entity* const tree : treesOf(process)) {
          if (tree == roots_[process].ptr() && mayChange(process)) continue;
          if (treesOf(process).size() == 1) continue;
          for (Ptr<Entity> const& entity : subtreeOf(tree)) watch(process, tree, entity, dice_);
        }
      }
    }
    answersLeft_ = 30;
  }

  /// Changes the entity that was changed or what it owns, removes or replaces it, or changes its
  /// parent, a sibling or anything in its tree.
  ///
  /// In a widened history it may also change another tree of its process, make one of the
  /// process's links anew, or change the entity limit of its end of one.
  void answer(std::size_t process, Entity* observed, Entity* tree) {
    // Mostly records being applied.
    if (meddling_ || answersLeft_ == 0 || !dice_.oneIn(receiving_ == process ? 2 : 10)) return;
    // A link was made again read-only since the observers came.
    bool const mayChangeItsTree = mayChange(process, tree);
    std::vector<Entity*> others;
    if (widened_) {
      for (Entity* const each : treesOf(process)) {
        if (each != tree && mayChange(process, each)) others.push_back(each);
      }
    }
    if (!mayChangeItsTree && others.empty()) return;
    --answersLeft_;
    if (tree != roots_[process].ptr()) widenedAnswers_.insert("by an observer of the tree back");
    Kiv::ScopedValue const once(meddling_, true);
    if (dice_.oneIn(25)) return closeALinkOf(process);
    if (dice_.oneIn(8)) return serviceALinkOf(process);
    if (widened_) {
      if (dice_.oneIn(10)) return relinkALinkOf(process);
      if (dice_.oneIn(10)) return limitALinkOf(process);
      if (!others.empty() && (!mayChangeItsTree || dice_.oneIn(3))) {
        widenedAnswers_.insert("in another tree");
        Entity* const target = dice_.pick(others);
        return changerIn(process, target).change(target);
      }
    }
    Ptr<Entity> const entity = observed;
    Changer changer = changerIn(process, tree);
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
      default: changer.change(tree);
    }
  }

  /// One of the links that have an end in the process, or null if none has.
  Connection* aLinkOf(std::size_t process) {
    std::vector<Connection*> links;
    // A link made anew has no wire while the old one closes, which may let go of entities whose
    // observers come here.
    for (Connection& each : connections_) {
      if ((each.from == process || each.to == process) && each.wire) links.push_back(&each);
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

  /// Makes one of the process's links anew, unless one of its ends is applying input.
  void relinkALinkOf(std::size_t process) {
    Connection* const found = aLinkOf(process);
    if (!found || found->receiving > 0 || relinking_) return;
    widenedAnswers_.insert("made a link anew");
    expectHealthy(*found);
    reconnect(*found, true);
  }

  /// An entity limit for an end: none, as many entities as it holds, one or two more, or any
  /// number.
  std::size_t aLimitFor(Kiv::NboAttrLog::Demuxer const& demuxer) {
    std::size_t const held = demuxer.reactorCount();
    std::size_t const limits[] = {0, held, held + 1, held + 2, Wire::all, Wire::all};
    return dice_.pick(limits);
  }

  /// Changes the entity limit of the process's end of one of its links.
  void limitALinkOf(std::size_t process) {
    Connection* const found = aLinkOf(process);
    if (!found) return;
    Kiv::NboAttrLog::Demuxer& demuxer =
        (found->to == process ? found->wire->far : found->wire->near).demuxer();
    widenedAnswers_.insert("changed an entity limit");
    demuxer.entityLimitIs(aLimitFor(demuxer));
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
      Receiving const applying(link);
      end.receive(arrived);
    }
  }

  void carrySome(Connection& link, Kiv::Endpoint& from, std::string& underWay, Kiv::Endpoint& to,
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
    Receiving const applying(link);
    to.receive(bytes);
  }

  /// Changes the tree that goes back, or its mirror where that link is writable.
  void changeTreeBack() {
    bool const atMirror =
        connections_.front().access == Access::writable && mayChange(0) && dice_.oneIn(2);
    Ptr<Entity> const& tree = back_[atMirror ? 1 : 0];
    changerIn(atMirror != forth_ ? 0 : 1, tree.ptr()).change(tree);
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
        carrySome(connection, wire.near, connection.underWay[0], wire.far, connection.to);
      if (dice_.oneIn(2)) {
        carrySome(connection, wire.far, connection.underWay[1], wire.near, connection.from);
      }
    } else if (event < 95) {
      connection.stalled = dice_.oneIn(3);
    } else if (event < 99) {
      Kiv::NboAttrLog::Demuxer& demuxer = (dice_.oneIn(4) ? wire.far : wire.near).demuxer();
      demuxer.entityLimitIs(widened_ ? aLimitFor(demuxer) : dice_.oneIn(3) ? 0 : Wire::all);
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
    Receiving const applying(each);
    each.wire->near.demuxer().entityLimitIs(Wire::all);
    each.wire->far.demuxer().entityLimitIs(Wire::all);
    each.wire->far.receive(std::exchange(each.underWay[0], {}));
    each.wire->near.receive(std::exchange(each.underWay[1], {}));
  }

  /// Carries all of one end's output to the other, `way` 0 from the source's end, behind what an
  /// observer that serviced the link left under way.
  static std::size_t carryAll(Connection& each, int way) {
    Receiving const applying(each);
    Kiv::Endpoint& from = way == 0 ? each.wire->near : each.wire->far;
    std::string_view const sent = from.output();
    each.underWay[way] += sent;
    from.consumeOutput(sent.size());
    return deliverUnderWay(each, way);
  }

  /// Delivers what is under way, `way` 0 toward the mirror, and returns how much that was.
  static std::size_t deliverUnderWay(Connection& each, int way) {
    Receiving const applying(each);
    std::string const bytes = std::exchange(each.underWay[way], {});
    (way == 0 ? each.wire->far : each.wire->near).receive(bytes);
    return bytes.size();
  }

  /// Delivers what is under way, then carries until nothing moves. `asPolled` carries as a host
  /// that polls does, which asks an end for output only while the end says that it has some, and
  /// leaves a link that an observer closed as it is.
  void settle(bool asPolled = false) {
    for (Connection& each : connections_) release(each);
    std::size_t moved = 1;
    for (int round = 0; moved > 0; ++round) {
      ASSERT_LT(round, 1'000'000) << "the links never come to rest";
      moved = 0;
      for (Connection& each : connections_) {
        // A link that an observer closed is made again.
        if (each.closedByObserver) {
          if (asPolled) continue;
          reconnect(each);
          release(each);
          ++moved;
        }
        // An observer may have limited the entities again.
        each.wire->near.demuxer().entityLimitIs(Wire::all);
        each.wire->far.demuxer().entityLimitIs(Wire::all);
        for (int const way : {0, 1}) {
          Kiv::Endpoint const& from = way == 0 ? each.wire->near : each.wire->far;
          // What an observer's servicing of the link left under way arrives all the same.
          moved += !asPolled || from.hasOutput() ? carryAll(each, way) : deliverUnderWay(each, way);
        }
      }
    }
  }

  /// Once a host that polls has nothing more to carry, every end is quiet: one that is not holds
  /// what such a host never asks for.
  void expectRestAsPolled() {
    ASSERT_NO_FATAL_FAILURE(settle(true));
    for (Connection const& each : connections_) {
      if (each.closedByObserver) continue;
      EXPECT_TRUE(each.wire->near.quiet()) << "the source's end, process " << each.from;
      EXPECT_TRUE(each.wire->far.quiet()) << "the mirror's end, process " << each.to
                                          << (each.access == Access::writable ? ", writable" : "");
    }
  }

  void expectConvergence() {
    ASSERT_NO_FATAL_FAILURE(expectRestAsPolled());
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

  /// Whether the entity belongs to the tree that goes back, at either end.
  bool inTreeBack(Entity const& entity) const {
    Entity const* top = &entity;
    while (top->parent()) top = top->parent().ptr();
    return top == back_[0].ptr() || top == back_[1].ptr();
  }

  /// Has the source let go of its references to entities of the tree that goes back. On a link
  /// made anew, such a reference may be sent before that tree, as an orphan, which then takes the
  /// place of the entity of the mirror's own tree that the mirror names: a parent's child is never
  /// adopted for an orphan. A resynchronisation is not silent then.
  void dropReferencesIntoTheTreeBack() {
    if (!back_[0]) return;
    for (Ptr<Entity> const& entity : subtreeOf(roots_[0])) {
      Handle const owner = handleOf(entity);
      for (Kiv::KivAttr const* attribute : storedAttributes(*owner->type())) {
        if (!attribute->attrType()->isEntity() ||
            attribute->flags().has(Kiv::AttrFlag::ownsEntities)) {
          continue;
        }
        for (Entry const& entry : entriesOf(owner, *attribute)) {
          Ptr<Entity> const target = entityOf(entry.value);
          if (target && inTreeBack(*target)) {
            owner->attributeOp({attribute->id(), Op::set}, entry.key, nullptr);
          }
        }
      }
    }
  }

  void expectSilentResynchronisation() {
    dropReferencesIntoTheTreeBack();
    ASSERT_NO_FATAL_FAILURE(expectConvergence());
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
  /// Whether the history is widened: observers also watch the tree that goes back, and may answer
  /// in another tree of their process, by making a link anew, or by changing an entity limit; a
  /// step's limit may let one or two more entities in; and the first link's two trees may be of
  /// one type, whose references name each other's entities. The others are the histories that
  /// their seeds have always had. The widening's own draws come from dice of their own.
  Dice widening_;
  bool widened_;
  /// In a widened history, the second tree of the first link may go the same way as the root:
  /// from the source's process, whose end then publishes two.
  bool forth_;
  /// A widened history that has two trees of a type whose entities refer to others, so that a
  /// reference may name an entity of the other tree.
  bool paired_;
  bool writable_;
  std::deque<Changer> changers_;
  std::vector<Ptr<Entity>> roots_;
  /// Whether a mirror's root had adjusted a change before its link came up.
  bool adjustedUnlinked_[3] = {};
  /// A source in process 1 that the first link carries to process 0 as well, and its mirror there;
  /// with `forth_`, one in process 0 and its mirror in process 1.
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
  std::set<std::string> widenedAnswers_;
  bool relinking_ = false;
};

TEST(Convergence, EveryMirrorEqualsItsSourceWhateverWasChanged) {
  unsigned const usualCount = 2000;
  Seeds const seeds(0, usualCount);
  std::set<Changer::Place> reached;
  std::set<Changer::Place> incremented;
  std::set<std::string> typedAnswers;
  std::set<std::string> widenedAnswers;
  bool adjustedAtSource = false;
  bool adjustedAtMirror = false;
  for (Seed seed = seeds.first; seed < seeds.end(); ++seed) {
    SCOPED_TRACE(rerunning(seed));
    Scenario scenario(seed);
    scenario.run();
    if (HasFailure()) return;
    reached.insert(scenario.reached().begin(), scenario.reached().end());
    incremented.insert(scenario.incremented().begin(), scenario.incremented().end());
    typedAnswers.insert(scenario.typedAnswers().begin(), scenario.typedAnswers().end());
    widenedAnswers.insert(scenario.widenedAnswers().begin(), scenario.widenedAnswers().end());
    adjustedAtSource = adjustedAtSource || scenario.adjustedAtSource();
    adjustedAtMirror = adjustedAtMirror || scenario.adjustedAtMirror();
  }

  // What the histories reach is checked of the usual seeds, which are always the same: of any other
  // run of as many, now and then one misses a rare kind of change by chance.
  if (seeds.first != 0 || seeds.count < usualCount) return;
  EXPECT_EQ(incremented.size(), Changer::counterCount()) << "a counter was never raised";
  EXPECT_EQ(typedAnswers.size(), typedObserverKindCount()) << "a typed observer never answered";
  EXPECT_EQ(widenedAnswers.size(), 4U) << "a kind of answer of the widened histories never came";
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

// The same histories, in which a changer now and then first announces an entry of a collection,
// or a key that it does not hold, as a host may call `fooNotify`: at a writable mirror, that sends
// the entry back as the mirror holds it. They are a suite of their own, which `Convergence.*` does
// not run, so that a soak gives them cores of their own.
TEST(ConvergenceAnnounced, EveryMirrorEqualsItsSourceWhateverWasAnnounced) {
  Seeds const seeds(0, 500);
  std::size_t announced = 0;
  for (Seed seed = seeds.first; seed < seeds.end(); ++seed) {
    SCOPED_TRACE(rerunning(seed));
    Changer::Announcing const announcing(seed ^ 0x2545f491U);
    Scenario scenario(seed);
    scenario.run();
    if (HasFailure()) return;
    announced += announcing.announced();
  }
  EXPECT_GT(announced, 0U) << "nothing was announced";
}

// Histories that once ended with a mirror unlike its source. In the first, the source left a long
// name of a policy map's slot half sent when the slot left its log; the writable mirror made the
// slot come back under its old id, and the source's empty name for it went unheard.
// The later ones left an end that a host polls restless: what it owed waited for a turn that
// nothing would give it. In the last, a policer that the source had taken away wrote a change on
// its way out, and the writable mirror sent it back under its id before that change reached it;
// the source's new policer under that id sent nothing, and the gone one's change stood at the
// mirror alone.
TEST(Convergence, HistoriesThatOnceDivergedConverge) {
  for (Seed const seed : {Seed{2811079206}, Seed{1000019}, Seed{2200084}, Seed{3291936},
                          Seed{4159880459}, Seed{5060079702}}) {
    SCOPED_TRACE(rerunning(seed));
    Scenario scenario(seed);
    scenario.run();
    if (HasFailure()) return;
  }
}

// Announced histories that once ended with a mirror unlike its source. In the first, the writable
// mirror's long text of a programming status went in pieces while the source took the status away;
// the mirror announced the status before it heard of that, the source made it anew under its id,
// and the end of the text came to the new one, which kept its empty text while the mirror kept its
// own. In the next two, the mirror announced a service policy that the source had made anew, and
// kept the entries of `intfIds` that it walked once the source's walk of the new one had begun.
// In the fourth, the source announced a policer's action while the mirror's host took it away, and
// an observer of the action had the announcement applied as it left: the mirror made it anew,
// without the rate that the source's has. In the three after, on a link made anew, the mirror
// announced an entity while the source's pass over one of its maps, or in the last over a policy
// map's class actions, stood open: the source kept the entries of the mirror's that the
// announcement sent, and the mirror's close of the pass took them away. In the last, the source's
// long error message of a programming status stood half sent when the status left its log, and
// the status that came under the same id sent its empty message: unless an abort goes first, the
// empty piece adds nothing to the old ones, and the writable mirror keeps the long message.
TEST(Convergence, AnnouncedHistoriesThatOnceDivergedConverge) {
  for (Seed const seed :
       {Seed{30006123787}, Seed{20101972511}, Seed{20201286737}, Seed{5270006864}, Seed{5265722228},
        Seed{30010596924}, Seed{30071430964}, Seed{30452159713}, Seed{90000016747}}) {
    SCOPED_TRACE(rerunning(seed));
    Changer::Announcing const announcing(seed ^ 0x2545f491U);
    Scenario scenario(seed);
    scenario.run();
    if (HasFailure()) return;
  }
}

// A writable mirror names queues of its source's in slots while the source takes queues out of
// its collection, in random orders of delivery, with other changes between and a log that may
// fill. A slot that no other change reaches, and that the mirror made name a queue that the source
// took away, holds that queue at both ends once quiet, as it would had the two changes been made
// one after the other in one process: a reference keeps its entity, which no parent holds.
TEST(Convergence, AMirrorsReferenceKeepsAQueueThatTheSourceTookAwayMeanwhile) {
  Seeds const seeds(0, 300);
  for (Seed seed = seeds.first; seed < seeds.end(); ++seed) {
    SCOPED_TRACE(rerunning(seed));
    Dice dice(seed);
    std::size_t const limit = dice.oneIn(2) ? Wire::smallest : Kiv::NboAttrLog::Out::defaultLimit;
    Tap tap(Qos::hwStatusFactory("hardware"), limit, Access::writable);
    constexpr Kiv::U8 queues = 6;
    for (Kiv::U8 key = 0; key < queues; ++key) {
      tap.source->cliTxQueueToHwTxQueueIs(key, multicastQueue(key), 1);
    }
    tap.settle();
    // Slot k is named by the mirror alone, with the queue of key k.
    std::vector<Kiv::U8> named;
    std::vector<Kiv::U8> removed;
    auto const carry = [&] {
      std::size_t const most = dice.oneIn(3) ? Wire::all : 1 + dice.below(200);
      if (dice.oneIn(2)) {
        tap.forward(most);
      } else {
        tap.backward(most);
      }
    };
    for (int step = 0; step < 12; ++step) {
      Kiv::U8 const key = static_cast<Kiv::U8>(dice.below(queues));
      switch (dice.below(5)) {
        case 0:
          if (Ptr<Qos::HwTxQueue> const queue =
                  tap.copy->cliTxQueueToHwTxQueue(multicastQueue(key));
              queue && std::ranges::find(named, key) == named.end()) {
            tap.copy->hwTxQueueIs(key, queue);
            named.push_back(key);
          }
          break;
        case 1:
          if (std::ranges::find(removed, key) == removed.end()) {
            tap.source->cliTxQueueToHwTxQueueDel(multicastQueue(key));
            removed.push_back(key);
          }
          break;
        // Changes of other attributes, which fill the log and move the seen counts.
        case 2: tap.copy->hwInitializedIs(!tap.copy->hwInitialized()); break;
        case 3: tap.source->hwInitializedIs(!tap.source->hwInitialized()); break;
        default: carry();
      }
    }
    ASSERT_EQ(tap.settled(), "");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
    for (Kiv::U8 const key : named) {
      for (auto const& end : {tap.source, tap.copy}) {
        SCOPED_TRACE(std::string(end == tap.source ? "source" : "mirror") + ", slot " +
                     std::to_string(key));
        Ptr<Qos::HwTxQueue const> const held = end->hwTxQueue(key);
        if (!held) {
          ADD_FAILURE() << "the slot is empty";
          continue;
        }
        EXPECT_EQ(held->txQueue(), multicastQueue(key));
        bool const wasRemoved = std::ranges::find(removed, key) != removed.end();
        EXPECT_EQ(held->parent() == nullptr, wasRemoved);
      }
    }
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace Testing
