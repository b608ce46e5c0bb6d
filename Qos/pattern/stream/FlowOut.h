#pragma once

#include <Kiv/log/FlowOut.h>
#include <Qos/pattern/entity/EntityDescription.h>

#include <array>
#include <utility>

namespace Qos::Pattern {

/// A key whose entry has changed since its last record. Its presence is what counts.
class KIV_PUBLIC DirtyKey : public Kiv::PtrInterface {
 public:
  DirtyKey(Kiv::ValueOps const& ops, void const* key, bool value) : key_(ops, key), value_(value) {}

  void const* keyAddress() const { return key_.address(); }
  bool value() const { return value_; }
  /// A child was taken away from the place since its last record, and what stands there now, if
  /// anything, came after.
  bool removed() const { return removed_; }
  void removedIs(bool removed) { removed_ = removed; }

 private:
  Kiv::AnyValue key_;
  bool value_;
  bool removed_ = false;
};

/// What an adapter has not sent yet. Each changeable attribute has a bit: a scalar, a single child
/// or an array is dirty, which sends an array whole; a map is not synced, which is to say that it
/// must be sent whole. Beside that, a map or an array has dirty keys, and a walk or a string may
/// stand half way.
class KIV_PUBLIC FlowOut : public Kiv::NboAttrLog::FlowOut {
 public:
  /// A derived type's own bits lie in the last word.
  static constexpr unsigned words = 4;
  static constexpr unsigned wordBits = 32;

  /// How far the sending of one attribute has come.
  struct Progress : Kiv::PtrInterface {
    explicit Progress(Attribute const& of) : attr(of) {}
    ~Progress() override;

    Attribute const& attr;
    /// Of `DirtyKey`, in the order of the attribute's own map; null until there is one.
    Kiv::MapGeneric* dirtyKeys = nullptr;
    /// The key at which a stopped walk resumes.
    Kiv::AnyValue bookmark;
    /// The string whose first `position` bytes are on the log.
    Kiv::String8 text;
    std::size_t position = 0;
    Ptr<Progress> next;

    /// Whether a walk or a string has been begun and not finished.
    bool standsHalfWay() const { return bookmark.address() || position > 0; }
    /// Whether it stands half way or has dirty keys.
    bool owes() const { return standsHalfWay() || (dirtyKeys && !dirtyKeys->empty()); }
  };

  FlowOut(Adapter& adapter, AttributeId start);

  bool hasDirtyAttributes() const override;
  /// True while any place of children owes something: scalars, values and references alone are no
  /// removal.
  bool holdsRemoval() const override;
  /// A walk that stands half way is finished first: the peer takes one collection sent whole at a
  /// time. One that stands on an entry that waits by itself, maybe for good, lets the next turn
  /// begin before it, to send what waits there, though that turn begins no other walk.
  bool startsOver(AttributeId resume) const override {
    return resume != 0 && (!walksHalfWay() || isSuspended()) && owesBefore(resume);
  }
  /// Whether an attribute whose id is below `id` waits to be sent.
  bool owesBefore(AttributeId id) const;
  /// Whether the walk of a collection has begun and not finished.
  bool walksHalfWay() const;
  void mark(AttributeId id) override;
  void markFrom(AttributeId start) override;

  /// One word of the bits, with a map's bit set while it is synced, and the bit of an array or a
  /// string set while a pass over it stands half way.
  U32 dirtyWord(unsigned index) const;
  std::array<U32, words> kivBitSet() const {
    return {dirtyWord(0), dirtyWord(1), dirtyWord(2), dirtyWord(3)};
  }

  bool isPending(Attribute const& attr) const {
    return pending_[attr.bit / wordBits] >> attr.bit % wordBits & 1;
  }
  void isPendingIs(Attribute const& attr, bool pending);

  /// Notes that a change of the attribute, or of its entry under `key`, waits.
  void noteChange(Attribute const& attr, void const* key);
  /// The same for the removal of a child under `key`, or of the single child for a null key, which
  /// a child made there later does not take back: both go to the peer, the removal first.
  void noteRemoval(Attribute const& attr, void const* key);
  /// Whether a removal so noted waits under `key`, which is then taken as written.
  bool takeRemoval(Attribute const& attr, void const* key);
  /// Notes that a change of a single child waits, which put a new child in the place of one that
  /// the peer knows: the peer takes that one away before it hears of the new one, unless it has put
  /// another there meanwhile.
  void noteReplacement(Attribute const& attr);
  /// Whether a replacement so noted waits, which is then taken as written.
  bool takeReplacement(Attribute const& attr);
  /// The peer has put a child of its own in the place since: what this end replaced is gone there.
  void forgetReplacement(Attribute const& attr) { clear(replaced_, attr); }
  /// Has all that is pending count as changes of this end's: the state of a child that this end
  /// has made, which the peer has yet to hear. Of a map, that is each entry that `entity` holds;
  /// none once the entity has gone, which a null says.
  void claimPending(Entity const* entity);
  /// Whether such a change waits, as `noteChange` noted it.
  bool holdsChange(Attribute const& attr, void const* key) const;
  /// Notes that its record is on the log. One slot's record leaves its array dirty, as others may
  /// wait.
  void noteWritten(Attribute const& attr, void const* key);

  /// At the end if the map has no dirty key.
  Kiv::MapGeneric::Cursor firstDirtyKey(AttributeId id) const;

  /// Null if the attribute has never stood half way or had dirty keys.
  Progress* findProgress(Attribute const& attr) const;
  Progress& progress(Attribute const& attr);
  void const* bookmark(Attribute const& attr) const;
  bool standsHalfWay(Attribute const& attr) const;
  /// Whether an array or a string is still to be sent, whole, from where a pass over it stopped,
  /// or a slot at a time.
  bool owes(Attribute const& attr) const {
    Progress const* const state = isPending(attr) ? nullptr : findProgress(attr);
    return isPending(attr) || (state && state->owes());
  }
  /// A null key drops the bookmark.
  void bookmarkIs(Attribute const& attr, void const* key);
  /// Whether the map is still to go whole, by a walk that is not under way: that walk carries each
  /// entry as the map then holds it.
  bool owesWalk(Attribute const& attr) const {
    return isPending(attr) && !(kivDataBits() & dirtyKeysOnly) && walking != &attr;
  }
  /// The map whose walk is writing its entries; null while none is.
  Attribute const* walking = nullptr;

  /// Has a walk or a string that stands half way start again. The peer is told to drop the pieces.
  void abandon(Attribute const& attr);

 protected:
  using AnyDirtyKey = Ptr<DirtyKey>;

  bool isPending(AttributeId id) const { return isPending(*table_.find(id)); }
  bool owes(AttributeId id) const { return owes(*table_.find(id)); }
  void isPendingIs(AttributeId id, bool pending) { isPendingIs(*table_.find(id), pending); }
  Ptr<DirtyKey> dirtyKeyIs(AttributeId id, void const* key, bool value);
  /// The removed record's value; false if there is none, or `key` is null.
  bool dirtyKeyDel(AttributeId id, void const* key) { return dirtyKeyDel(*table_.find(id), key); }
  /// The same, for a row of the adapter's table.
  bool dirtyKeyDel(Attribute const& attr, void const* key);
  /// The record of the dirty key `key`; null if there is none, or `key` is null.
  DirtyKey* dirtyKeyAt(Attribute const& attr, void const* key) const;

 private:
  EntityDescription const& table_;
  U32 pending_[words]{};
  /// Of the pending attributes, those that this end has changed, and not merely marked to be sent
  /// again: an array's bit stands for all of its slots.
  U32 changed_[words]{};
  /// Of the pending single children, those that this end took away before it made the one that
  /// stands there now, if any.
  U32 removed_[words]{};
  /// Of the pending single children, those of `noteReplacement`.
  U32 replaced_[words]{};
  /// Clears the attribute's bit, and tells whether it was set.
  static bool clear(U32 (&bits)[words], Attribute const& attr) {
    U32& word = bits[attr.bit / wordBits];
    U32 const bit = 1U << attr.bit % wordBits;
    return (std::exchange(word, word & ~bit) & bit) != 0;
  }
  Ptr<Progress> progress_;
};

}  // namespace Qos::Pattern
