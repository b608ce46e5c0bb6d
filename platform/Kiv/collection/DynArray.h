#pragma once

#include <Kiv/collection/Map.h>

namespace Kiv {

class DynArrayGeneric {
 public:
  /// Counts every write, also one that changed nothing.
  U32 version() const { return version_; }

 protected:
  U32 version_ = 0;
};

/// One slot for each of the numbers 0 to N - 1 of the bounded type K. A slot that holds V's default
/// is empty. An index beyond the last slot raises K's range error.
template <class V, class K, U32 N, U32 First = 0>
class DynArray : public DynArrayGeneric {
  static_assert(First == 0);

 public:
  /// Visits every slot, empty or not.
  class Iterator {
   public:
    Iterator(DynArray const& array, U32 position) : array_(&array), position_(position) {}

    explicit operator bool() const { return position_ < N; }
    K key() const { return K(position_); }
    KeyValue<K, V> operator*() const { return {key(), (*array_)[key()]}; }
    Iterator& operator++() {
      if (*this) ++position_;
      return *this;
    }
    bool operator==(Iterator const&) const = default;

   private:
    DynArray const* array_;
    U32 position_;
  };
  using IteratorConst = Iterator;

  static constexpr U32 size() { return N; }
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, N}; }

  V const& operator[](K key) const { return slots_[indexOf(key)]; }

  /// Stores the value and returns the one before it.
  V exchange(K key, V value) {
    V& slot = slots_[indexOf(key)];
    ++version_;
    return std::exchange(slot, std::move(value));
  }

 private:
  static U32 indexOf(K key) {
    if (key.value() >= N) key.checkRange();
    return key.value();
  }

  V slots_[N]{};
};

}  // namespace Kiv
