#pragma once

// The typed faces of the maps. They can only be read: an entity's mutators change them.

#include <Kiv/collection/MapGeneric.h>

namespace Kiv {

/// The member of a map of values, without its types.
class KIV_PUBLIC MapEntryGeneric : public PtrInterface {
 public:
  virtual void const* keyAddress() const = 0;
  virtual void* valueAddress() = 0;
};

template <class K, class V>
class KIV_PUBLIC MapEntry final : public MapEntryGeneric {
 public:
  MapEntry(K key, V value) : key_(std::move(key)), value_(std::move(value)) {}

  K const& key() const { return key_; }
  V const& value() const { return value_; }
  void const* keyAddress() const override { return &key_; }
  void* valueAddress() override { return &value_; }

 private:
  K key_;
  V value_;
};

/// What a walk over a map or an array of values yields.
template <class K, class V>
struct KeyValue {
  K key;
  V value;
};

/// Yields a `Ptr<V>` if `V` is a counted class, and a `KeyValue<K, V>` otherwise.
template <class K, class V>
class MapIterator : public MapGeneric::Cursor {
 public:
  MapIterator() = default;
  explicit MapIterator(Cursor cursor) : Cursor(std::move(cursor)) {}

  K const& key() const { return valueAt<K>(keyAddress()); }

  auto operator*() const {
    if constexpr (std::is_base_of_v<PtrInterface, V>) {
      return Ptr<V>(static_cast<V*>(member()));
    } else {
      using Plain = std::remove_const_t<V>;
      return KeyValue<K, Plain>{key(), static_cast<MapEntry<K, Plain>*>(member())->value()};
    }
  }

  MapIterator& operator++() {
    advance();
    return *this;
  }
};

template <class Generic, class K, class V>
class Map : private Generic {
 public:
  using Iterator = MapIterator<K, V>;
  using IteratorConst = MapIterator<K, V const>;

  Map() : Generic(valueOps<K>) {}

  using Generic::empty;
  using Generic::size;
  using Generic::version;

  bool contains(K const& key) const { return Generic::findG(&key) != nullptr; }
  /// At the end if the key is absent.
  Iterator find(K const& key) { return Iterator({*this, Generic::findG(&key)}); }

  Iterator begin() { return Iterator(this->startAt()); }
  Iterator end() { return {}; }
  IteratorConst begin() const { return IteratorConst(this->startAt()); }
  IteratorConst end() const { return {}; }
};

/// `Member` is the class of what the map holds: the child itself, or a `MapEntry`.
template <class Member, class K, class V>
using HashMap = Map<HashMapGeneric, K, V>;

template <class Member, class K, class V>
using RbTreeMap = Map<RbTreeMapGeneric, K, V>;

}  // namespace Kiv
