#include <Kiv/collection/MapGeneric.h>
#include <Kiv/core/Hash.h>

#include <memory>
#include <type_traits>

namespace Kiv {
namespace {

constexpr U32 fewestBuckets = 4;
/// The table shrinks when it has this many buckets for each member.
constexpr U32 sparse = 8;

}  // namespace

MapGeneric::~MapGeneric() = default;

/// A bucket takes the top bits of the rank and keeps its chain sorted, so that the buckets, read
/// one after another, are in order at every table size.
struct HashMapGeneric::Node {
  Slot slot;
  U32 rank;
  Node* next;
};

/// Where a key stands or would stand.
struct HashMapGeneric::Place {
  Node** link;
  U32 rank;
  bool found;
};

HashMapGeneric::~HashMapGeneric() {
  for (Node* node : std::span(buckets_, bucketCount_)) {
    while (node) delete std::exchange(node, node->next);
  }
  delete[] buckets_;
}

U32 HashMapGeneric::bucketOf(U32 rank) const {
  return static_cast<U32>(U64{rank} * bucketCount_ >> 32);
}

HashMapGeneric::Place HashMapGeneric::placeOf(void const* key) const {
  U32 const rank = bitReverse(keyOps_.hash(key));
  Node** link = &buckets_[bucketOf(rank)];
  while (*link && (*link)->rank < rank) link = &(*link)->next;
  for (; *link && (*link)->rank == rank; link = &(*link)->next) {
    if (keyOps_.equal((*link)->slot.key, key)) return {link, rank, true};
    if (keyOps_.less(key, (*link)->slot.key)) break;
  }
  return {link, rank, false};
}

MapGeneric::Slot const* HashMapGeneric::findG(void const* key) const {
  if (empty()) return nullptr;
  if (recent_ && keyOps_.equal(recent_->slot.key, key)) return &recent_->slot;
  Place const place = placeOf(key);
  if (!place.found) return nullptr;
  recent_ = *place.link;
  return &recent_->slot;
}

MapGeneric::Slot const* HashMapGeneric::findNextG(void const* key) const {
  if (empty()) return nullptr;
  if (!key) return fromBucket(nullptr, 0);
  if (recent_ && keyOps_.equal(recent_->slot.key, key)) return nextG(recent_->slot);
  Place const place = placeOf(key);
  return fromBucket(place.found ? (*place.link)->next : *place.link, bucketOf(place.rank) + 1);
}

MapGeneric::Slot const* HashMapGeneric::nextG(Slot const& slot) const {
  // Every slot that the map gives out is the first member of its node.
  static_assert(std::is_standard_layout_v<Node>);
  auto const& node = reinterpret_cast<Node const&>(slot);
  return fromBucket(node.next, bucketOf(node.rank) + 1);
}

MapGeneric::Slot const* HashMapGeneric::fromBucket(Node const* node, U32 bucket) const {
  while (!node && bucket < bucketCount_) node = buckets_[bucket++];
  return node ? &node->slot : nullptr;
}

Ptr<PtrInterface> HashMapGeneric::newMemberG(Slot slot) {
  if (size_ >= bucketCount_) resize(bucketCount_ ? 2 * bucketCount_ : fewestBuckets);
  Place const place = placeOf(slot.key);
  ++version_;
  if (place.found) {
    recent_ = *place.link;
    return std::exchange(recent_->slot, std::move(slot)).member;
  }
  recent_ = *place.link = new Node{std::move(slot), place.rank, *place.link};
  ++size_;
  return nullptr;
}

Ptr<PtrInterface> HashMapGeneric::deleteMember(void const* key) {
  if (empty()) return nullptr;
  if (bucketCount_ > fewestBuckets && size_ < bucketCount_ / sparse) resize(bucketCount_ / 2);
  Place const place = placeOf(key);
  if (!place.found) return nullptr;
  std::unique_ptr<Node> const node(std::exchange(*place.link, (*place.link)->next));
  if (recent_ == node.get()) recent_ = nullptr;
  --size_;
  ++version_;
  return std::move(node->slot.member);
}

void HashMapGeneric::resize(U32 bucketCount) {
  std::unique_ptr<Node*[]> const old(std::exchange(
      buckets_, new Node* [bucketCount] {}));
  U32 const oldCount = std::exchange(bucketCount_, bucketCount);
  // The nodes come in order, so each follows the one before it or starts a bucket.
  Node** link = nullptr;
  for (Node* node : std::span(old.get(), oldCount)) {
    while (node) {
      Node*& head = buckets_[bucketOf(node->rank)];
      if (!head || !link) link = &head;
      *link = node;
      link = &node->next;
      node = std::exchange(node->next, nullptr);
    }
  }
}

}  // namespace Kiv
