#pragma once

#include <Kiv/value/ValueOps.h>

namespace Kiv {

/// Holds counted members under keys that the members themselves store.
///
/// Every key has a place in the order of iteration, which depends on nothing but the key. So a walk
/// can always go on after a key, even one that is gone, and misses no member that stayed.
class KIV_PUBLIC MapGeneric : NoCopy {
 public:
  struct Slot {
    Ptr<PtrInterface> member;
    /// Points into `member`.
    void const* key = nullptr;
  };

  /// Stands on a member, which it keeps alive, or at the end. The map may change under it.
  class Cursor {
   public:
    Cursor() = default;
    Cursor(MapGeneric const& map, Slot const* slot)
        : map_(&map), at_(slot), version_(map.version()), slot_(slot ? *slot : Slot()) {}

    explicit operator bool() const { return slot_.key != nullptr; }
    PtrInterface* member() const { return slot_.member.ptr(); }
    /// Null at the end.
    void const* keyAddress() const { return slot_.key; }

    /// Does nothing at the end. While the map is as it was, it steps from the slot it stands on
    /// instead of looking its key up again.
    /// It steps in place: the member that it comes to is taken before the one that it leaves is
    /// released, as an assignment of a new cursor would do, without making and dropping one.
    void advance() {
      if (!*this) return;
      U32 const version = map_->version();
      Slot const* const next = version == version_ ? map_->nextG(*at_) : map_->findNextG(slot_.key);
      at_ = next;
      version_ = version;
      // The slot is read in full before the old member goes: its release may change the map, and
      // then `next` with it.
      void const* const key = next ? next->key : nullptr;
      slot_.member = next ? next->member : nullptr;
      slot_.key = key;
    }

    /// The slot that `advance` comes to next while the map stays as it is; null at the end, and
    /// once the map has changed. A walk that does much with each member can ask the memory for the
    /// next ones meanwhile.
    Slot const* peekSlot() const {
      if (!*this || map_->version() != version_) return nullptr;
      return map_->nextG(*at_);
    }

    bool operator==(Cursor const& other) const { return slot_.key == other.slot_.key; }

   private:
    MapGeneric const* map_ = nullptr;
    /// Valid while the map's version is `version_`.
    Slot const* at_ = nullptr;
    U32 version_ = 0;
    Slot slot_;
  };

  virtual ~MapGeneric();

  U32 size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// 1 for a new map; changes whenever a member is added or removed.
  U32 version() const { return version_; }

  /// These give null for no member. A slot is valid until the map changes.
  virtual Slot const* findG(void const* key) const = 0;
  /// The first member after `key`, or the first of all if `key` is null.
  virtual Slot const* findNextG(void const* key) const = 0;
  /// The member after the one in `slot`, which must be one of this map's valid slots.
  virtual Slot const* nextG(Slot const& slot) const { return findNextG(slot.key); }

  PtrInterface* member(void const* key) const {
    Slot const* const slot = findG(key);
    return slot ? slot->member.ptr() : nullptr;
  }

  /// A cursor on the first member, or on the first one at or after `key`.
  Cursor startAt(void const* key = nullptr) const {
    Slot const* const exact = key ? findG(key) : nullptr;
    return {*this, exact ? exact : findNextG(key)};
  }

  /// Inserts a member, and returns the one that it displaced.
  virtual Ptr<PtrInterface> newMemberG(Slot slot) = 0;
  /// Removes the member under `key` and returns it.
  virtual Ptr<PtrInterface> deleteMember(void const* key) = 0;

  /// What makes a member for `findOrInsertG`, given its context.
  using MakeSlot = Slot (*)(void const* context);
  /// The slot of the member under `key`; if there is none, `make` is called, and the member that
  /// it returns is inserted. `inserted` tells which it was. A member under another key, or a member
  /// added or removed by `make`, raises an `InternalException` and inserts nothing. The hashed and
  /// the ordered map look the key up once for both.
  virtual Slot const* findOrInsertG(void const* key, MakeSlot make, void const* context,
                                    bool& inserted);

  /// The same, with a function object that returns the new member's `Slot`.
  template <class Make>
  Slot const* findOrInsert(void const* key, Make const& make, bool& inserted) {
    auto const call = [](void const* context) -> Slot {
      return (*static_cast<Make const*>(context))();
    };
    return findOrInsertG(key, call, &make, inserted);
  }

 protected:
  explicit MapGeneric(ValueOps const& keyOps) : keyOps_(keyOps) {}

  /// Calls `make` for `findOrInsertG`, and checks what it did and what it made.
  Slot made(void const* key, MakeSlot make, void const* context);

  ValueOps const& keyOps_;
  U32 size_ = 0;
  U32 version_ = 1;
};

/// Iterates in the order of the bit-reversed hash, whatever its size; equal hashes in key order.
class KIV_PUBLIC HashMapGeneric : public MapGeneric {
 public:
  explicit HashMapGeneric(ValueOps const& keyOps) : MapGeneric(keyOps) {}
  ~HashMapGeneric() override;

  Slot const* findG(void const* key) const override;
  Slot const* findNextG(void const* key) const override;
  Slot const* nextG(Slot const& slot) const override;
  Ptr<PtrInterface> newMemberG(Slot slot) override;
  Ptr<PtrInterface> deleteMember(void const* key) override;
  Slot const* findOrInsertG(void const* key, MakeSlot make, void const* context,
                            bool& inserted) override;

 private:
  struct Node;
  struct Place;
  struct Block;

  /// Where the iteration order puts the key: its hash, bit-reversed.
  U32 rankOf(void const* key) const;
  Place placeOf(void const* key) const;
  /// The same, for a key whose rank is known.
  Place placeOf(void const* key, U32 rank) const;
  /// Links a new member in at the place that its key has, as the latest.
  Slot const* linkAt(Place const& place, Slot slot);
  U32 bucketOf(U32 rank) const;
  /// `node`, or the first node of a later bucket if it is null.
  Slot const* fromBucket(Node const* node, U32 bucket) const;
  Node* takeNode();
  /// Makes a block of spare nodes, for `takeNode` where there are none.
  void addBlock();
  void giveBack(Node* node);
  void releaseBlocks();
  void resize(U32 bucketCount);

  Node** buckets_ = nullptr;
  U32 bucketCount_ = 0;
  /// The node that the last lookup found or the last insertion filled. Callers often look up the
  /// same key several times in a row, and an equal key finds it without hashing.
  mutable Node* recent_ = nullptr;
  /// The nodes come from these, and those that hold no member are linked in `spare_`.
  Block* blocks_ = nullptr;
  Node* spare_ = nullptr;
};

/// Iterates in ascending key order.
class KIV_PUBLIC RbTreeMapGeneric : public MapGeneric {
 public:
  explicit RbTreeMapGeneric(ValueOps const& keyOps) : MapGeneric(keyOps) {}
  ~RbTreeMapGeneric() override;

  Slot const* findG(void const* key) const override;
  Slot const* findNextG(void const* key) const override;
  Ptr<PtrInterface> newMemberG(Slot slot) override;
  Ptr<PtrInterface> deleteMember(void const* key) override;
  Slot const* findOrInsertG(void const* key, MakeSlot make, void const* context,
                            bool& inserted) override;

 private:
  struct Tree;

  /// Made with the first member.
  Tree* tree_ = nullptr;
};

}  // namespace Kiv
