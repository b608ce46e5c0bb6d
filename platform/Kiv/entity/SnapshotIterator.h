#pragma once

#include <Kiv/entity/Notifiee.h>

#include <span>
#include <vector>

namespace Kiv {

/// The notifiees of an entity that listened when a delivery began.
class SnapshotIterator : NoCopy {
 public:
  using Notifiee = PtrInterface::NotifieeConst;

  explicit SnapshotIterator(ChainRaw<Notifiee> const& list);
  ~SnapshotIterator();

  /// Lets go of the notifiee before, and gives the next one that somebody else still holds; null
  /// at the end.
  Notifiee* next();

  /// Takes a notifiee that no reference owns out of this thread's snapshots.
  static void forget(Notifiee const& notifiee);

 private:
  struct Entry {
    Notifiee* notifiee = nullptr;
    /// Null for one that no reference owns.
    Ptr<Notifiee> held;
  };

  static thread_local SnapshotIterator* innermost_;

  /// Most lists fit, so most deliveries allocate nothing.
  Entry few_[8];
  std::vector<Entry> many_;
  std::span<Entry> entries_;
  std::size_t position_ = 0;
  SnapshotIterator* outer_;
};

}  // namespace Kiv
