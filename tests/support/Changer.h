#pragma once

#include "support/Reflection.h"

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <utility>

namespace Testing {

/// The same numbers for the same seed, on every platform.
class Dice {
 public:
  /// A seed below 2^32 rolls as it always has, so that a seed once named runs the same history.
  explicit Dice(std::uint64_t seed) : engine_(engineOf(seed)) {}

  std::size_t below(std::size_t bound) { return engine_() % bound; }
  bool oneIn(std::size_t chances) { return below(chances) == 0; }
  template <class Items>
  auto const& pick(Items const& items) {
    return items[below(std::size(items))];
  }

 private:
  static std::mt19937 engineOf(std::uint64_t seed) {
    auto const low = static_cast<std::uint32_t>(seed);
    if (low == seed) return std::mt19937(low);
    std::seed_seq halves{low, static_cast<std::uint32_t>(seed >> 32)};
    return std::mt19937(halves);
  }

  std::mt19937 engine_;
};

/// Makes random changes anywhere in a tree, through reflection alone.
class Changer {
 public:
  /// An attribute of an entity type.
  using Place = std::pair<Kiv::KivType const*, Kiv::AttributeId>;

  explicit Changer(Dice& dice) : dice_(dice) {}

  /// While one lives, every changer now and then first announces an entry of a collection of the
  /// entity that it is about to change, as the collection's `fooNotify` does, which no handle
  /// offers. It draws from dice of its own, so that the history's other draws stay as they were.
  class Announcing {
   public:
    explicit Announcing(std::uint64_t seed) : dice_(seed), outer_(std::exchange(current_, this)) {}
    ~Announcing() { current_ = outer_; }
    Announcing(Announcing const&) = delete;
    Announcing& operator=(Announcing const&) = delete;

    /// How many entries, or keys not held, have been announced.
    std::size_t announced() const { return announced_; }

   private:
    friend class Changer;
    Dice dice_;
    Announcing* outer_;
    std::size_t announced_ = 0;
  };

  /// An entity of the type, built from random arguments; null if it has no factory and a directory
  /// cannot create it.
  Kiv::Ptr<Kiv::Entity> create(Kiv::KivType const& type);
  /// One change, or a burst of changes of one attribute.
  void change(Kiv::Ptr<Kiv::Entity> const& root);

  /// Changes one of the entity's own attributes, often one of its settable constructor arguments.
  void changeItself(Kiv::Ptr<Kiv::Entity> const& entity);
  /// Removes a child from its parent; nothing if it has none.
  void remove(Kiv::Ptr<Kiv::Entity> const& child);
  /// Removes it, and has the parent's attribute set again, often under the same key.
  void replace(Kiv::Ptr<Kiv::Entity> const& child);
  /// Changes another child that the parent holds in the same attribute, or the same one.
  void changeSibling(Kiv::Ptr<Kiv::Entity> const& child);

  /// Entities that the changed tree's process holds in its other trees, which a reference may
  /// name as well; none without it.
  void elsewhereIs(std::function<std::vector<Kiv::Ptr<Kiv::Entity>>()> elsewhere) {
    elsewhere_ = std::move(elsewhere);
  }

  /// What has really changed so far.
  std::set<Place> const& reached() const { return reached_; }
  /// The counters that `fooInc` has really moved so far, and how many the model has.
  std::set<Place> const& incremented() const { return incremented_; }
  static std::size_t counterCount();

 private:
  void changeOne(Handle const& owner, bool argumentsOnly);
  Handle sample(Kiv::KivType const& type);
  Handle scalar(Handle const& owner, Kiv::KivAttr const& attribute);
  Handle arguments(Kiv::ConstructorArguments const& constructor);
  Handle anyChild(Handle const& owner, Kiv::KivAttr const& attribute);
  Handle reference(Handle const& owner, Kiv::KivAttr const& attribute);
  Handle set(Handle const& owner, Kiv::KivAttr const& attribute);
  void remove(Handle const& owner, Kiv::KivAttr const& attribute);
  /// The entries of the attribute in which the parent holds `child`; empty if it has no parent.
  std::vector<Entry> siblingsOf(Kiv::Ptr<Kiv::Entity> const& child);
  /// Announces one entry, or one key that it does not hold, of one of the owner's collections.
  static void announce(Handle const& owner, Announcing& announcing);
  Handle operate(Handle const& owner, Kiv::KivAttr const& attribute, int code, Handle const& index,
                 Handle const& value);
  /// Half the time, raises a counter by its `fooInc`, which no handle offers; false if it did not,
  /// or if the attribute is no counter.
  bool increment(Handle const& owner, Kiv::KivAttr const& attribute);

  static inline Announcing* current_ = nullptr;

  Dice& dice_;
  /// A few entities are held after their removal, as a host might, and still changed.
  std::vector<Kiv::Ptr<Kiv::Entity>> kept_{4};
  std::function<std::vector<Kiv::Ptr<Kiv::Entity>>()> elsewhere_;
  std::set<Place> reached_;
  std::set<Place> incremented_;
};

}  // namespace Testing
