#include <Kiv/collection/MapGeneric.h>
#include <Kiv/core/Hash.h>
#include <Kiv/core/SlotPool.h>

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

namespace Kiv {
namespace {

constexpr U32 fewestBuckets = 4;
/// The table shrinks when it has this many buckets for each member.
constexpr U32 sparse = 8;

}  // namespace

MapGeneric::~MapGeneric() = default;

MapGeneric::Slot const* MapGeneric::findOrInsertG(void const* key, MakeSlot make,
                                                  void const* context, bool& inserted) {
  inserted = false;
  if (Slot const* const found = findG(key)) return found;
  Slot slot = made(key, make, context);
  newMemberG(std::move(slot));
  inserted = true;
  return findG(key);
}

MapGeneric::Slot MapGeneric::made(void const* key, MakeSlot make, void const* context) {
  U32 const version = version_;
  Slot slot = make(context);
  if (version_ != version) throwInternalException("a map changed while its member was made");
  if (!slot.key || !keyOps_.equal(slot.key, key)) {
    throwInternalException("a member was made with another key than the one looked up");
  }
  return slot;
}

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

/// The nodes follow it. A block holds as many nodes as the map had members when it was made, so
/// that a map takes a number of blocks that grows with the logarithm of its size. They are all
/// given back when the map is empty again.
struct HashMapGeneric::Block {
  Block* next;
  U32 count;

  Node* nodes() { return reinterpret_cast<Node*>(this + 1); }
  /// What a block of `count` nodes takes from the pools.
  static std::size_t bytes(U32 count) { return sizeof(Block) + std::size_t{count} * sizeof(Node); }
};

namespace {

// A map's blocks and buckets come from the slot pools, which add no header to each.

template <class Node>
std::size_t bucketBytes(U32 count) {
  return std::size_t{count} * sizeof(Node*);
}

template <class Node>
Node** newBuckets(U32 count) {
  auto** const buckets = static_cast<Node**>(SlotPools::take(bucketBytes<Node>(count)));
  std::fill_n(buckets, count, nullptr);
  return buckets;
}

template <class Node>
void deleteBuckets(Node** buckets, U32 count) {
  if (buckets) SlotPools::give(buckets, bucketBytes<Node>(count));
}

}  // namespace

HashMapGeneric::~HashMapGeneric() {
  for (Node* node : std::span(buckets_, bucketCount_)) {
    for (; node; node = node->next) node->slot = {};
  }
  releaseBlocks();
  deleteBuckets(buckets_, bucketCount_);
}

// Inline in the linking of a member, which calls nothing then unless the spare nodes have run out.
inline HashMapGeneric::Node* HashMapGeneric::takeNode() {
  if (!spare_) [[unlikely]]
    addBlock();
  return std::exchange(spare_, spare_->next);
}

[[gnu::noinline]] void HashMapGeneric::addBlock() {
  static_assert(sizeof(Block) % alignof(Node) == 0);
  U32 const count = std::max(fewestBuckets, size_);
  void* const memory = SlotPools::take(Block::bytes(count));
  blocks_ = new (memory) Block{blocks_, count};
  Node* const nodes = blocks_->nodes();
  for (U32 i = count; i-- > 0;) spare_ = new (nodes + i) Node{{}, 0, spare_};
}

void HashMapGeneric::giveBack(Node* node) {
  node->slot = {};
  node->next = std::exchange(spare_, node);
}

void HashMapGeneric::releaseBlocks() {
  while (blocks_) {
    Block* const block = std::exchange(blocks_, blocks_->next);
    U32 const count = block->count;
    std::destroy_n(block->nodes(), count);
    SlotPools::give(block, Block::bytes(count));
  }
  spare_ = nullptr;
}

U32 HashMapGeneric::bucketOf(U32 rank) const {
  return static_cast<U32>(U64{rank} * bucketCount_ >> 32);
}

// Inline, so that a lookup calls the hash and the search itself, one call each.
inline U32 HashMapGeneric::rankOf(void const* key) const { return bitReverse(keyOps_.hash(key)); }

inline HashMapGeneric::Place HashMapGeneric::placeOf(void const* key) const {
  return placeOf(key, rankOf(key));
}

HashMapGeneric::Place HashMapGeneric::placeOf(void const* key, U32 rank) const {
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
  if (place.found) {
    ++version_;
    recent_ = *place.link;
    return std::exchange(recent_->slot, std::move(slot)).member;
  }
  linkAt(place, std::move(slot));
  return nullptr;
}

MapGeneric::Slot const* HashMapGeneric::linkAt(Place const& place, Slot slot) {
  ++version_;
  Node* const node = takeNode();
  *node = {std::move(slot), place.rank, *place.link};
  recent_ = *place.link = node;
  ++size_;
  return &node->slot;
}

MapGeneric::Slot const* HashMapGeneric::findOrInsertG(void const* key, MakeSlot make,
                                                      void const* context, bool& inserted) {
  inserted = false;
  if (!empty() && recent_ && keyOps_.equal(recent_->slot.key, key)) return &recent_->slot;
  // The key is hashed once, also where its place has to be found again below.
  U32 const rank = rankOf(key);
  Place place = buckets_ ? placeOf(key, rank) : Place{nullptr, rank, false};
  if (place.found) {
    recent_ = *place.link;
    return &recent_->slot;
  }
  U32 const buckets = bucketCount_;
  Slot slot = made(key, make, context);
  // As `newMemberG` does. The place is found again only where the table has moved: it grows here,
  // or a removal that found nothing shrank it meanwhile. The key's rank stays as it was.
  if (size_ >= bucketCount_) resize(bucketCount_ ? 2 * bucketCount_ : fewestBuckets);
  if (!place.link || bucketCount_ != buckets) place = placeOf(key, rank);
  inserted = true;
  return linkAt(place, std::move(slot));
}

Ptr<PtrInterface> HashMapGeneric::deleteMember(void const* key) {
  if (empty()) return nullptr;
  if (bucketCount_ > fewestBuckets && size_ < bucketCount_ / sparse) resize(bucketCount_ / 2);
  Place const place = placeOf(key);
  if (!place.found) return nullptr;
  Node* const node = std::exchange(*place.link, (*place.link)->next);
  if (recent_ == node) recent_ = nullptr;
  Ptr<PtrInterface> member = std::move(node->slot.member);
  giveBack(node);
  --size_;
  ++version_;
  if (empty()) releaseBlocks();
  return member;
}

void HashMapGeneric::resize(U32 bucketCount) {
  Node** const old = std::exchange(buckets_, newBuckets<Node>(bucketCount));
  U32 const oldCount = std::exchange(bucketCount_, bucketCount);
  struct Release {
    Node** buckets;
    U32 count;
    ~Release() { deleteBuckets(buckets, count); }
  } const release{old, oldCount};
  // The nodes come in order, so each follows the one before it or starts a bucket.
  Node** link = nullptr;
  for (Node* node : std::span(old, oldCount)) {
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
