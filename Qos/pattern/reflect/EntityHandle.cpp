// How a handle reports its entity's changes, at once or deferred.

#include <Qos/pattern/reflect/EntityHandle.h>

namespace Qos::Pattern {

EntityHandle::EntityHandle(EntityDescription const& table, Kiv::Entity* entity, bool isConst)
    : GenericIfEntity(entity, isConst), table_(table) {}

// Searches the list from its newest record; null until the collection has had a keyed change.
EntityHandle::Pending* EntityHandle::pendingOf(AttributeId id) const {
  Pending* pending = pending_.ptr();
  while (pending && pending->id != id) pending = pending->next.ptr();
  return pending;
}

U8 EntityHandle::pendingCount(AttributeId id) const {
  Pending const* const pending = pendingOf(id);
  return pending ? pending->count : 0;
}

void EntityHandle::onChange(AttributeId id, void const* key) {
  Attribute const* const attr = table_.find(id);
  if (!attr) return;
  if (key) return onEntryChange(*attr, key);
  if (!kivOnAttribute(id, nullptr)) onAttribute(id);
}

// Keeps the key before asking whether to defer, so that `reportPending` finds it later. A
// collection's record is made at its first change, put at the list's head and then reused.
void EntityHandle::onEntryChange(Attribute const& attr, void const* key) {
  AttributeId const id = attr.id;
  Pending* pending = pendingOf(id);
  if (!pending) {
    pending = new Pending;
    pending->id = id;
    pending->next = std::exchange(pending_, pending);
  }
  // The key passed in may be the kept one itself, which must not be replaced from its own storage.
  if (key != pending->lastKey.address()) pending->lastKey.emplace(*attr.key, key);
  if (kivOnAttribute(id, &pending->count)) return;
  onAttribute(id, attr.key->type()->genericIf(key, isConst()));
}

void EntityHandle::handleNotification(Kiv::ActivityConfig*) {
  // A callback may drop the last other reference to this handle while the loop still uses it.
  Kiv::KeepAlive const self(*this);
  AttributeId const id = takePendingAttributeId();
  for (Attribute const& attr : table_) {
    bool const due = id == attr.id || id == severalAttributes || id == allAttributes;
    if (due && attr.changes()) reportPending(attr, id == allAttributes);
  }
}

// Just the latest key is kept, so one change is reported with its key and several without. If keys
// 3 and 5 changed, the count is 2, and naming 5 alone would hide 3. A count of 0 reports nothing
// unless `whole` is set.
void EntityHandle::reportPending(Attribute const& attr, bool whole) {
  if (!attr.isKeyed()) return onAttribute(attr.id);
  Pending* const pending = pendingOf(attr.id);
  // Cleared before the callback, so that changes made during it count afresh.
  U8 const count = pending ? std::exchange(pending->count, 0) : 0;
  if (whole || count > 1) {
    onAttribute(attr.id);
  } else if (count == 1) {
    onAttribute(attr.id, attr.key->type()->genericIf(pending->lastKey.address(), isConst()));
  }
}

}  // namespace Qos::Pattern
