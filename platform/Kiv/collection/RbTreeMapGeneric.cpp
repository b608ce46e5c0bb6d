/*
 * Keeps the slots in a `std::map` sorted by `keyOps_.less`, under key addresses that point into
 * the members themselves. A tree not yet made reads as an empty map. Insertions and removals
 * update `size_` and `version_` along with the tree, so a `Cursor` can tell that its slot is
 * stale.
 */
#include <Kiv/collection/MapGeneric.h>

#include <map>

namespace Kiv {

struct RbTreeMapGeneric::Tree : std::map<void const*, Slot, decltype(ValueOps::less)> {
  using map::map;

  Slot const* slotAt(const_iterator it) const { return it == end() ? nullptr : &it->second; }
};

RbTreeMapGeneric::~RbTreeMapGeneric() { delete tree_; }

MapGeneric::Slot const* RbTreeMapGeneric::findG(void const* key) const {
  return tree_ ? tree_->slotAt(tree_->find(key)) : nullptr;
}

MapGeneric::Slot const* RbTreeMapGeneric::findNextG(void const* key) const {
  return tree_ ? tree_->slotAt(key ? tree_->upper_bound(key) : tree_->begin()) : nullptr;
}

Ptr<PtrInterface> RbTreeMapGeneric::newMemberG(Slot slot) {
  if (!tree_) tree_ = new Tree(keyOps_.less);
  void const* const key = slot.key;
  // The old node must go first: `emplace` would keep it, and its key points into the displaced
  // member. Replacing thus leaves `size_` unchanged but raises `version_` by 2.
  Ptr<PtrInterface> displaced = deleteMember(key);
  tree_->emplace(key, std::move(slot));
  ++size_;
  ++version_;
  return displaced;
}

MapGeneric::Slot const* RbTreeMapGeneric::findOrInsertG(void const* key, MakeSlot make,
                                                        void const* context, bool& inserted) {
  inserted = false;
  auto place = tree_ ? tree_->lower_bound(key) : Tree::iterator();
  // Not below `key` by the search, and not above it by this test, so equal.
  if (tree_ && place != tree_->end() && !keyOps_.less(key, place->first)) return &place->second;
  Slot slot = made(key, make, context);
  // The member goes in where the search ended; no member came or went meanwhile.
  if (!tree_) {
    tree_ = new Tree(keyOps_.less);
    place = tree_->end();
  }
  void const* const at = slot.key;
  place = tree_->emplace_hint(place, at, std::move(slot));
  ++size_;
  ++version_;
  inserted = true;
  return &place->second;
}

Ptr<PtrInterface> RbTreeMapGeneric::deleteMember(void const* key) {
  if (!tree_) return nullptr;
  auto node = tree_->extract(key);
  if (!node) return nullptr;
  --size_;
  ++version_;
  return std::move(node.mapped().member);
}

}  // namespace Kiv
