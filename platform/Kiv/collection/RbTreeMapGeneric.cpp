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
  Ptr<PtrInterface> displaced = deleteMember(key);
  tree_->emplace(key, std::move(slot));
  ++size_;
  ++version_;
  return displaced;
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
