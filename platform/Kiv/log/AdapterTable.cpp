/*
 * Keeps adapters in buckets by entity id, each bucket a list linked through the adapters' own
 * `nextInTable_`. References move from link to link, and `size_` tells `insert` when to grow.
 */
#include <Kiv/log/AdapterTable.h>

namespace Kiv::NboAttrLog {

void AdapterTable::link(Ptr<StreamAdapter> adapter) {
  Ptr<StreamAdapter>& head = buckets_[bucketOf(adapter->entityId())];
  adapter->nextInTable_ = std::move(head);
  head = std::move(adapter);
}

void AdapterTable::insert(Ptr<StreamAdapter> adapter) {
  if (size_ == mostPerBucket * buckets_.size()) {
    // Growing touches every adapter; doubling does it seldom enough.
    constexpr std::size_t growth = 2;
    std::vector<Ptr<StreamAdapter>> old =
        std::exchange(buckets_, std::vector<Ptr<StreamAdapter>>(growth * buckets_.size()));
    for (Ptr<StreamAdapter>& head : old) {
      while (head) {
        // The rest of the list is taken off first, as `link` overwrites `nextInTable_`.
        Ptr<StreamAdapter> next = std::move(head->nextInTable_);
        link(std::move(head));
        head = std::move(next);
      }
    }
  }
  link(std::move(adapter));
  ++size_;
}

Ptr<StreamAdapter> AdapterTable::remove(EntityId id) {
  // Points at the link itself, so that a bucket's head and a later adapter are unlinked alike.
  Ptr<StreamAdapter>* place = &buckets_[bucketOf(id)];
  while (*place && (*place)->entityId() != id) place = &(*place)->nextInTable_;
  if (!*place) return nullptr;
  Ptr<StreamAdapter> adapter = std::move(*place);
  *place = std::move(adapter->nextInTable_);
  --size_;
  return adapter;
}

std::vector<Ptr<StreamAdapter>> AdapterTable::removeAll() {
  std::vector<Ptr<StreamAdapter>> all;
  all.reserve(size_);
  for (Ptr<StreamAdapter>& head : buckets_) {
    while (head) {
      all.push_back(std::move(head));
      // The move has emptied `head`, so the next link is read through the adapter's new place in
      // `all`.
      head = std::move(all.back()->nextInTable_);
    }
  }
  size_ = 0;
  return all;
}

}  // namespace Kiv::NboAttrLog
