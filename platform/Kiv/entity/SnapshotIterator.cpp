/*
 * Walks a copy of a notifiee list, so that the list may change during a delivery. A thread's
 * snapshots are stacked through `outer_`, and `forget` searches the whole stack for a notifiee
 * that no reference keeps alive.
 */
#include "Kiv/entity/SnapshotIterator.h"

namespace Kiv {

thread_local SnapshotIterator* SnapshotIterator::innermost_ = nullptr;

SnapshotIterator::SnapshotIterator(ChainRaw<Notifiee> const& list) : outer_(innermost_) {
  std::size_t count = 0;
  for (Notifiee* each = list.front(); each && each->registered_; each = list.next(*each)) ++count;
  if (count > std::size(few_)) many_.resize(count);
  entries_ = {many_.empty() ? few_ : many_.data(), count};

  Notifiee* each = list.front();
  for (Entry& entry : entries_) {
    entry = {each, each->references() ? each : nullptr};
    if (!entry.held) each->wasInSnapshotUnheld_ = true;
    each = list.next(*each);
  }
  innermost_ = this;
}

// Snapshots must end in the reverse order of their making, or `innermost_` would point to a dead
// one.
SnapshotIterator::~SnapshotIterator() { innermost_ = outer_; }

SnapshotIterator::Notifiee* SnapshotIterator::next() {
  if (position_ > 0) entries_[position_ - 1] = {};
  while (position_ < entries_.size()) {
    Entry& entry = entries_[position_++];
    // A count of 1 is this entry's own reference: everybody else has let go, so the notifiee is
    // passed over.
    bool const abandoned = entry.held && entry.held->references() == 1;
    if (entry.notifiee && !abandoned) return entry.notifiee;
    entry = {};
  }
  return nullptr;
}

void SnapshotIterator::forget(Notifiee const& notifiee) {
  for (SnapshotIterator* snapshot = innermost_; snapshot; snapshot = snapshot->outer_) {
    for (Entry& entry : snapshot->entries_) {
      if (entry.notifiee == &notifiee) entry.notifiee = nullptr;
    }
  }
}

}  // namespace Kiv
