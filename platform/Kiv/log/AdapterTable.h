#pragma once

#include <Kiv/log/StreamAdapter.h>

#include <vector>

namespace Kiv::NboAttrLog {

/// Holds objects of one end's range of entity ids, by the ids that they give as `entityId()`, in
/// one flat array that lies on the way of every record. The end hands out its ids in sequence, so
/// an id's place is its sequence number; an object whose place is taken goes to the next free one.
/// Looking up an id that none has, as a new entity's, touches no object.
template <class Held>
class IdRangeTable : NoCopy {
 public:
  IdRangeTable() = default;
  /// Releases those it holds in the order of their slots.
  ~IdRangeTable() {
    for (Held* const each : slots_) {
      if (each) each->referencesDec();
    }
  }

  std::size_t size() const { return size_; }

  /// Null if none has the id.
  Held* find(EntityId id) const { return slots_[slotOf(id)]; }

  /// No other may have its id, which must stay as it is until it is removed.
  void insert(Ptr<Held> held) {
    makeRoom();
    place(held.release());
    ++size_;
  }

  /// Holds it in place of the one that has its id, if any, and returns that one. Its id must stay
  /// as it is until it is removed. One search finds the one that it displaces, or its own slot.
  Ptr<Held> put(Ptr<Held> held) {
    std::size_t const at = slotOf(held->entityId());
    if (slots_[at]) return Ptr<Held>::adopt(std::exchange(slots_[at], held.release()));
    // The search ended at the first free slot from the id's place on, where `place` puts it.
    if (makeRoom()) {
      place(held.release());
    } else {
      slots_[at] = held.release();
    }
    ++size_;
    return nullptr;
  }

  /// Null if none has the id.
  Ptr<Held> remove(EntityId id) {
    std::size_t hole = slotOf(id);
    Ptr<Held> removed = Ptr<Held>::adopt(std::exchange(slots_[hole], nullptr));
    if (!removed) return nullptr;
    --size_;
    // Of those that follow, up to the next free slot, each whose place does not lie after the hole
    // moves into it, so that each stays reachable from its place without crossing a free slot.
    for (std::size_t at = after(hole); slots_[at]; at = after(at)) {
      std::size_t const own = placeOf(slots_[at]->entityId());
      bool const stays = hole < at ? hole < own && own <= at : hole < own || own <= at;
      if (stays) continue;
      slots_[hole] = std::exchange(slots_[at], nullptr);
      hole = at;
    }
    return removed;
  }

  std::vector<Ptr<Held>> removeAll() {
    std::vector<Ptr<Held>> all;
    all.reserve(size_);
    for (Held*& each : slots_) {
      if (each) all.push_back(Ptr<Held>::adopt(std::exchange(each, nullptr)));
    }
    size_ = 0;
    return all;
  }

 private:
  std::size_t placeOf(EntityId id) const {
    return static_cast<std::size_t>(id.sequenceNumber()) & mask_;
  }
  std::size_t after(std::size_t at) const { return (at + 1) & mask_; }
  /// The slot that holds the id, or the free one at which a search for it ends.
  std::size_t slotOf(EntityId id) const {
    std::size_t at = placeOf(id);
    while (slots_[at] && slots_[at]->entityId() != id) at = after(at);
    return at;
  }
  /// Grows the array if one more would leave less than a quarter of it free. True if it grew.
  bool makeRoom() {
    if (4 * (size_ + 1) <= 3 * slots_.size()) return false;
    grow();
    return true;
  }
  /// Growing touches every one; doubling does it seldom enough. The references move with their
  /// pointers, so none is counted.
  [[gnu::noinline]] void grow() {
    std::vector<Held*> old = std::exchange(slots_, std::vector<Held*>(2 * slots_.size()));
    mask_ = slots_.size() - 1;
    for (Held* const each : old) {
      if (each) place(each);
    }
  }
  /// Puts it, and the reference that it comes with, in the first free slot from its place on. It
  /// counts nothing.
  void place(Held* held) {
    std::size_t at = placeOf(held->entityId());
    while (slots_[at]) at = after(at);
    slots_[at] = held;
  }

  /// A power of two of them, of which a quarter at least stays free: so an object seldom stands
  /// far from its place, and a search soon comes to a free slot. Each holds a reference to its
  /// object.
  std::vector<Held*> slots_ = std::vector<Held*>(8);
  std::size_t size_ = 0;
  /// One less than the number of slots, which a lookup would otherwise work out from the array's
  /// ends. Only `grow` changes that number.
  std::size_t mask_ = slots_.size() - 1;
};

/// Holds objects by their entity ids, this end's and the peer's in tables of their own: ids that
/// crowd one place can push only ids of their own range away from their places.
template <class Held>
class EntityIdTable : NoCopy {
 public:
  std::size_t size() const { return own_.size() + peers_.size(); }
  /// Null if none has the id.
  Held* find(EntityId id) const { return rangeOf(id).find(id); }
  /// No other may have its id, which must stay as it is until it is removed.
  void insert(Ptr<Held> held) {
    EntityId const id = held->entityId();
    rangeOf(id).insert(std::move(held));
  }
  /// Holds it in place of the one that has its id, if any, and returns that one.
  Ptr<Held> put(Ptr<Held> held) {
    EntityId const id = held->entityId();
    return rangeOf(id).put(std::move(held));
  }
  /// Null if none has the id.
  Ptr<Held> remove(EntityId id) { return rangeOf(id).remove(id); }
  std::vector<Ptr<Held>> removeAll() {
    std::vector<Ptr<Held>> all = own_.removeAll();
    for (Ptr<Held>& each : peers_.removeAll()) all.push_back(std::move(each));
    return all;
  }

 private:
  IdRangeTable<Held> const& rangeOf(EntityId id) const { return id.isOwn() ? own_ : peers_; }
  IdRangeTable<Held>& rangeOf(EntityId id) { return id.isOwn() ? own_ : peers_; }

  IdRangeTable<Held> own_;
  IdRangeTable<Held> peers_;
};

using AdapterTable = EntityIdTable<StreamAdapter>;

}  // namespace Kiv::NboAttrLog
