#include <Kiv/core/SlotPool.h>
#include <Qos/pattern/entity/Storage.h>
#include <Qos/pattern/stream/Adapter.h>

#include <algorithm>

namespace Qos::Pattern {

static_assert(alignof(FlowOut) <= Kiv::SlotPool::alignment, "a FlowOut comes from the slot pools");

FlowOut::Progress::~Progress() { delete dirtyKeys; }

FlowOut::FlowOut(Adapter& adapter, AttributeId start)
    : Kiv::NboAttrLog::FlowOut(adapter), table_(adapter.table()) {
  if (start != noStart) FlowOut::markFrom(start);
}

namespace {

bool anySet(U32 const (&bits)[FlowOut::words]) {
  return std::ranges::any_of(bits, [](U32 word) { return word != 0; });
}

}  // namespace

bool FlowOut::hasDirtyAttributes() const {
  if (anySet(pending_)) return true;
  for (Progress const* each = progress_.ptr(); each; each = each->next.ptr()) {
    if (each->owes()) return true;
  }
  return Kiv::NboAttrLog::FlowOut::hasDirtyAttributes();
}

bool FlowOut::holdsRemoval() const {
  if (anySet(removed_) || anySet(replaced_)) return true;
  // A place still to be sent may hold no child now, and a walk that stands half way may leave out
  // one that has gone. A dirty key may be a child's removal, whether or not it is marked one.
  for (Attribute const& attr : table_) {
    if (attr.ownsChildren() && isPending(attr)) return true;
  }
  for (Progress const* each = progress_.ptr(); each; each = each->next.ptr()) {
    if (each->attr.ownsChildren() && each->owes()) return true;
  }
  return false;
}

bool FlowOut::owesBefore(AttributeId id) const {
  for (Attribute const& attr : table_) {
    if (attr.id >= id) return false;
    if (!attr.changes()) continue;
    Progress const* const state = findProgress(attr);
    if (isPending(attr) || (state && state->owes())) return true;
  }
  return false;
}

bool FlowOut::walksHalfWay() const {
  for (Progress const* each = progress_.ptr(); each; each = each->next.ptr()) {
    if (each->bookmark.address()) return true;
  }
  return false;
}

void FlowOut::mark(AttributeId id) {
  Attribute const* const attr = table_.find(id);
  if (!attr || !attr->changes()) return;
  abandon(*attr);
  isPendingIs(*attr, true);
}

void FlowOut::markFrom(AttributeId start) {
  for (Attribute const& attr : table_) {
    if (!attr.flowsOut()) continue;
    if (static_cast<U32>(attr.id) < static_cast<U32>(start)) continue;
    if (progress_) abandon(attr);
    isPendingIs(attr, true);
  }
}

U32 FlowOut::dirtyWord(unsigned index) const {
  U32 word = index < words ? pending_[index] : 0;
  for (Attribute const& attr : table_) {
    if (attr.bit / wordBits != index) continue;
    U32 const bit = 1U << attr.bit % wordBits;
    if (attr.isMap()) {
      word ^= bit;
    } else if (owes(attr)) {
      word |= bit;
    }
  }
  return word;
}

void FlowOut::isPendingIs(Attribute const& attr, bool pending) {
  U32& word = pending_[attr.bit / wordBits];
  U32 const bit = 1U << attr.bit % wordBits;
  word = pending ? word | bit : word & ~bit;
  if (pending) return;
  changed_[attr.bit / wordBits] &= ~bit;
  removed_[attr.bit / wordBits] &= ~bit;
  replaced_[attr.bit / wordBits] &= ~bit;
}

void FlowOut::noteChange(Attribute const& attr, void const* key) {
  // A map or an array sends its dirty keys, and is sent whole only where its bit asks for that.
  bool const byKey = attr.isMap() || (attr.isArray() && key);
  if (!byKey) isPendingIs(attr, true);
  if (!attr.isKeyed()) changed_[attr.bit / wordBits] |= 1U << attr.bit % wordBits;
  if (byKey && !holdsChange(attr, key)) dirtyKeyIs(attr.id, key, true);
}

DirtyKey* FlowOut::dirtyKeyAt(Attribute const& attr, void const* key) const {
  Progress const* const state = key ? findProgress(attr) : nullptr;
  return state && state->dirtyKeys ? static_cast<DirtyKey*>(state->dirtyKeys->member(key))
                                   : nullptr;
}

void FlowOut::noteRemoval(Attribute const& attr, void const* key) {
  noteChange(attr, key);
  if (!attr.isKeyed()) {
    removed_[attr.bit / wordBits] |= 1U << attr.bit % wordBits;
  } else if (DirtyKey* const dirty = dirtyKeyAt(attr, key)) {
    dirty->removedIs(true);
  }
}

bool FlowOut::takeRemoval(Attribute const& attr, void const* key) {
  if (!attr.isKeyed()) return clear(removed_, attr);
  DirtyKey* const dirty = dirtyKeyAt(attr, key);
  if (!dirty || !dirty->removed()) return false;
  dirty->removedIs(false);
  return true;
}

void FlowOut::noteReplacement(Attribute const& attr) {
  noteChange(attr, nullptr);
  replaced_[attr.bit / wordBits] |= 1U << attr.bit % wordBits;
}

bool FlowOut::takeReplacement(Attribute const& attr) { return clear(replaced_, attr); }

void FlowOut::claimPending(Entity const* entity) {
  for (Attribute const& attr : table_) {
    if (!isPending(attr)) continue;
    if (!attr.isMap()) {
      // What holds as it does in a new entity is no change: it is how the entity was made.
      if (!entity || !holdsNew(*entity, attr))
        changed_[attr.bit / wordBits] |= 1U << attr.bit % wordBits;
      continue;
    }
    // A map's walk is no change of every entry, and no removal of what it leaves out: the entries
    // and children that the entity holds already are this end's, as each would be had it been
    // made once the creation had gone.
    if (!entity) continue;
    for (auto at = mapOf(*entity, attr).startAt(); at; at.advance()) {
      noteChange(attr, at.keyAddress());
    }
  }
}

bool FlowOut::holdsChange(Attribute const& attr, void const* key) const {
  // A mark that has an attribute sent again, as a resend makes it, is no change of this end's.
  bool const changed = changed_[attr.bit / wordBits] >> attr.bit % wordBits & 1;
  if (!attr.isKeyed() || changed) return changed;
  Progress const* const state = key ? findProgress(attr) : nullptr;
  return state && state->dirtyKeys && state->dirtyKeys->findG(key);
}

void FlowOut::noteWritten(Attribute const& attr, void const* key) {
  if (attr.isMap() || attr.isArray()) {
    dirtyKeyDel(attr, key);
  } else {
    isPendingIs(attr, false);
  }
}

// ---- Dirty keys

Ptr<DirtyKey> FlowOut::dirtyKeyIs(AttributeId id, void const* key, bool value) {
  Attribute const& attr = *table_.find(id);
  Kiv::MapGeneric*& keys = progress(attr).dirtyKeys;
  // An array's index has an order, and may have no hash.
  if (!keys && (attr.ordered || attr.isArray())) keys = new Kiv::RbTreeMapGeneric(*attr.key);
  if (!keys) keys = new Kiv::HashMapGeneric(*attr.key);
  Ptr<DirtyKey> record = new DirtyKey(*attr.key, key, value);
  keys->newMemberG({record, record->keyAddress()});
  return record;
}

bool FlowOut::dirtyKeyDel(Attribute const& attr, void const* key) {
  Progress const* const state = findProgress(attr);
  if (!key || !state || !state->dirtyKeys) return false;
  Ptr<Kiv::PtrInterface> const record = state->dirtyKeys->deleteMember(key);
  return record && static_cast<DirtyKey&>(*record).value();
}

Kiv::MapGeneric::Cursor FlowOut::firstDirtyKey(AttributeId id) const {
  Progress const* const state = findProgress(*table_.find(id));
  return state && state->dirtyKeys ? state->dirtyKeys->startAt() : Kiv::MapGeneric::Cursor();
}

// ---- What stands half way

FlowOut::Progress* FlowOut::findProgress(Attribute const& attr) const {
  Progress* state = progress_.ptr();
  while (state && &state->attr != &attr) state = state->next.ptr();
  return state;
}

FlowOut::Progress& FlowOut::progress(Attribute const& attr) {
  if (Progress* const state = findProgress(attr)) return *state;
  Ptr<Progress> const made = new Progress(attr);
  made->next = std::exchange(progress_, made);
  return *progress_;
}

void const* FlowOut::bookmark(Attribute const& attr) const {
  Progress const* const state = findProgress(attr);
  return state ? state->bookmark.address() : nullptr;
}

bool FlowOut::standsHalfWay(Attribute const& attr) const {
  Progress const* const state = findProgress(attr);
  return state && state->standsHalfWay();
}

void FlowOut::bookmarkIs(Attribute const& attr, void const* key) {
  if (key) {
    progress(attr).bookmark.emplace(*attr.key, key);
  } else if (Progress* const state = findProgress(attr)) {
    state->bookmark.reset();
  }
}

void FlowOut::abandon(Attribute const& attr) {
  Progress* const state = findProgress(attr);
  if (!state || !state->standsHalfWay()) return;
  if (state->position > 0) pendingAbortIs(attr.id);
  state->bookmark.reset();
  state->text = {};
  state->position = 0;
  isPendingIs(attr, true);
}

}  // namespace Qos::Pattern
