#pragma once

// Finds an attribute's storage in an entity. Nothing here counts or notifies, and only the
// mutators change what it finds.

#include <Qos/pattern/entity/Entity.h>

namespace Qos::Pattern {

inline void* storageOf(Entity const& entity, Attribute const& attr) {
  return reinterpret_cast<char*>(const_cast<Entity*>(&entity)) + attr.offset;
}

inline Kiv::MapGeneric& mapOf(Entity const& entity, Attribute const& attr) {
  return Kiv::valueAt<Kiv::MapGeneric>(storageOf(entity, attr));
}

inline Ptr<Kiv::Entity>& singleChildOf(Entity const& entity, Attribute const& attr) {
  return Kiv::valueAt<Ptr<Kiv::Entity>>(storageOf(entity, attr));
}

/// The single child, or the one under `key`; null if there is none.
inline Kiv::Entity* childOf(Entity const& entity, Attribute const& attr, void const* key) {
  if (!attr.isKeyed()) return singleChildOf(entity, attr).ptr();
  return static_cast<Kiv::Entity*>(mapOf(entity, attr).member(key));
}

/// Whether the entity holds in the attribute what a new entity holds (`Attribute::isNew`).
inline bool holdsNew(Entity const& entity, Attribute const& attr) {
  if (attr.kind == Kind::child) return !singleChildOf(entity, attr);
  return attr.isNew(storageOf(entity, attr));
}

/// Whether `visit` is true of any child that the entity owns, single or under a key, of its type
/// `table`. It stops at the first; it counts no read.
template <class Visit>
bool anyOwnedChild(Entity const& entity, EntityDescription const& table, Visit visit) {
  for (Attribute const& attr : table) {
    if (!attr.ownsChildren()) continue;
    if (!attr.isKeyed()) {
      if (Kiv::Entity* const child = childOf(entity, attr, nullptr); child && visit(*child)) {
        return true;
      }
      continue;
    }
    for (auto at = mapOf(entity, attr).startAt(); at; at.advance()) {
      if (visit(*static_cast<Kiv::Entity*>(at.member()))) return true;
    }
  }
  return false;
}

/// The key under which `attr` holds `child`; null for a single child.
inline void const* keyOf(Attribute const& attr, Kiv::Entity const& child) {
  return attr.isKeyed() ? attr.childArguments()[attr.keyPosition].address(child) : nullptr;
}

/// The value in a map's entry; null for no entry.
inline void* valueIn(Kiv::PtrInterface* entry) {
  return entry ? static_cast<Kiv::MapEntryGeneric*>(entry)->valueAddress() : nullptr;
}

/// An array's key is a bounded number of one byte.
inline U8 indexOf(void const* key) { return Kiv::valueAt<U8>(key); }

/// The key of an array's slot.
class SlotKey : public Kiv::AnyValue {
 public:
  SlotKey(Attribute const& attr, U8 index) : AnyValue(*attr.key) {
    Kiv::valueAt<U8>(address()) = index;
  }
};

/// The slot's value; for references, the entity or null.
inline void const* slotOf(Entity const& entity, Attribute const& attr, void const* key) {
  return attr.slot(storageOf(entity, attr), indexOf(key));
}

}  // namespace Qos::Pattern
