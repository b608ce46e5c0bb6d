#pragma once

#include <Kiv/log/StreamAdapter.h>

namespace Kiv::NboAttrLog {

/// Holds stream adapters by their entity ids. It lies on the way of every record, so it chains
/// through the adapters themselves; ids are handed out in sequence and need no hashing, so with at
/// least half as many buckets as adapters, few chains are longer than two.
class KIV_PUBLIC AdapterTable : NoCopy {
 public:
  std::size_t size() const { return size_; }

  /// Null if none has the id.
  StreamAdapter* find(EntityId id) const {
    StreamAdapter* adapter = buckets_[bucketOf(id)].ptr();
    while (adapter && adapter->entityId() != id) adapter = adapter->nextInTable_.ptr();
    return adapter;
  }

  /// No other adapter may have its id, which must stay as it is until the adapter is removed.
  void insert(Ptr<StreamAdapter> adapter);
  /// Null if none has the id.
  Ptr<StreamAdapter> remove(EntityId id);
  std::vector<Ptr<StreamAdapter>> removeAll();

 private:
  std::size_t bucketOf(EntityId id) const {
    return static_cast<std::size_t>(id.sequenceNumber()) & (buckets_.size() - 1);
  }
  /// Puts the adapter at the head of its bucket. It counts nothing.
  void link(Ptr<StreamAdapter> adapter);

  /// On average, before the table grows. A longer chain costs a record one more adapter to look at
  /// now and then; more buckets would cost a slot for each adapter.
  static constexpr std::size_t mostPerBucket = 2;

  /// Their number is a power of two.
  std::vector<Ptr<StreamAdapter>> buckets_{1};
  std::size_t size_ = 0;
};

}  // namespace Kiv::NboAttrLog
