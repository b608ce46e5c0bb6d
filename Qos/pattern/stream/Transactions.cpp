// A collection that is sent whole stands between two markers. The first puts every entry of the
// mirror in doubt, each record confirms its own, and the second removes the rest.

#include <Qos/pattern/entity/Storage.h>
#include <Qos/pattern/stream/Adapter.h>

namespace Qos::Pattern {
namespace {

/// Whether the doubt is kept on the entry itself, and not on its adapter.
bool marksEntry(Attribute const& attr) { return !attr.ownsChildren() || attr.marksChild; }

void countReads(Entity const& entity, int reads) {
  for (int i = 0; i < reads; ++i) entity.countAccess();
}

/// A pass over a collection reads it at its start and at its end, unless its type says otherwise.
void countPass(Entity const& entity, Attribute const& attr) {
  countReads(entity, attr.transactionReads != 0 ? attr.transactionReads : 2);
}

/// A marker reads a single child once, and again when it is there, unless its type says otherwise.
int readsOfChild(Attribute const& attr, bool present) {
  if (attr.transactionReads != 0) return attr.transactionReads;
  return present ? 2 : 1;
}

}  // namespace

void Adapter::handleAttrTransaction(AttributeId id, AttrTransactionType type, U32 extra) {
  if (!rawNotifier() || !nboAttrLogOut()) return;
  Kiv::KeepAlive const self(*this);
  Kiv::KeepAlive const held(entity());
  Attribute const* const attr = table().find(id);

  if (attr && attr->isMap()) {
    countPass(entity(), *attr);
    if (type == transactionOpen) {
      for (auto at = mapOf(entity(), *attr).startAt(); at; at.advance()) doubt(*attr, *at.member());
    } else if (type == transactionClose && sweep(*attr)) {
      countPass(entity(), *attr);
    }
  } else if (attr && attr->kind == Kind::child) {
    Kiv::Entity* const child = childOf(entity(), *attr, nullptr);
    countReads(entity(), readsOfChild(*attr, child != nullptr));
    if (child && type == transactionOpen) doubt(*attr, *child);
    if (child && type == transactionClose) keepUnsent(*attr, *child);
  }
  StreamAdapter::handleAttrTransaction(id, type, extra);
}

void Adapter::doubt(Attribute const& attr, Kiv::PtrInterface& member) {
  if (attr.ownsChildren()) {
    // The walk began before the source had seen that this end made the child, and cannot tell of
    // it.
    if (crossedCreationOf(&static_cast<Kiv::Entity&>(member))) return;
    awaitTree(static_cast<Kiv::Entity&>(member));
  }
  if (marksEntry(attr)) return member.kivMarkedForDeletionIs(true);
  StreamAdapter* const adapter = static_cast<Kiv::Entity&>(member).adapterOn(*nboAttrLogOut());
  if (adapter) adapter->unconfirmedIs(true);
}

/// A close takes no single child away, though the pass did not send it: its doubt goes, so that
/// this end's changes of it wait no longer for a record that will not come. One that has no id
/// yet is this end's, and is sent as a new child.
void Adapter::keepUnsent(Attribute const& attr, Kiv::Entity& child) {
  if (has(authoritative)) return;
  StreamAdapter* const adapter = child.adapterOn(*nboAttrLogOut());
  if (!adapter || !adapter->has(unconfirmed)) return;
  adapter->flagIs(announcedAwaiting, false);
  adapter->unconfirmedIs(false);
  if (!adapter->entityId().namesEntity()) resend(attr.id);
}

/// On a link made anew, the entities of a writable mirror have no adapter until the peer sends
/// each again. Under a child in doubt, each gets one that waits for that, and hears this end's
/// changes of its entity meanwhile.
void Adapter::awaitTree(Kiv::Entity& child) {
  if (has(authoritative | writesNeedPermission) || !nboAttrLogOut() ||
      child.adapterOn(*nboAttrLogOut())) {
    return;
  }
  awaitChild(child);
  // A type that the platform streams itself holds no children of the model.
  if (auto* const adapter = dynamic_cast<Adapter*>(child.adapterOn(*nboAttrLogOut()))) {
    adapter->awaitTree();
  }
}

void Adapter::awaitTree() {
  if (has(authoritative | writesNeedPermission) || !rawNotifier() || !nboAttrLogOut()) return;
  anyOwnedChild(entity(), table(), [&](Kiv::Entity& child) {
    awaitTree(child);
    return false;
  });
}

/// Clears the mark on the entry itself, unless an observer has removed the entry.
void Adapter::confirm(Attribute const& attr, void const* key) {
  // Where a mirror is published onward, only its own source can lift the doubt.
  if (has(authoritative)) return;
  Kiv::PtrInterface const* const entry = mapOf(entity(), attr).member(key);
  if (entry) entry->kivMarkedForDeletionIs(false);
}

bool Adapter::isDoubted(Attribute const& attr, Kiv::PtrInterface const& member) const {
  if (marksEntry(attr)) return member.kivMarkedForDeletion();
  StreamAdapter const* const adapter =
      static_cast<Kiv::Entity const&>(member).adapterOn(*nboAttrLogOut());
  return !adapter || adapter->has(unconfirmed);
}

/// Removes the entries that are in doubt now, and not those that observers add meanwhile. True if
/// there were any.
bool Adapter::sweep(Attribute const& attr) {
  Kiv::MapGeneric const& map = mapOf(entity(), attr);
  // This end's change of an entry that waits goes to the peer, as one written during the walk has
  // gone: neither is in doubt. An observer of an earlier removal may make such a change meanwhile.
  // Nor is a change that went before the walk, in a record that the peer had yet to see as it
  // wrote the walk: the peer applies it after the walk, and answers it.
  // Nor is a child that this end's host announced while it waited for the pass.
  auto const isDoomed = [&](Kiv::MapGeneric::Cursor const& at) {
    return isDoubted(attr, *at.member()) &&
           !(flowOut() && flowOut()->holdsChange(attr, at.keyAddress())) &&
           !ownChangeUnseen(attr.id, attr.key, at.keyAddress()) &&
           !(attr.ownsChildren() && awaitingAdapter(at));
  };
  std::vector<Kiv::MapGeneric::Cursor> doomed;
  for (auto at = map.startAt(); at; at.advance()) {
    if (isDoomed(at)) doomed.push_back(at);
  }
  for (Kiv::MapGeneric::Cursor const& at : doomed) {
    if (!nboAttrLogOut() || !rawNotifier()) break;
    if (map.member(at.keyAddress()) != at.member() || !isDoomed(at)) continue;
    // Each removal is applied as a record of the map would be: what observers make of the map
    // meanwhile is sent once it is done, as the map then stands.
    Applying const applying(*this, attr.id, true);
    applyRemoval(attr, at.keyAddress());
  }
  if (attr.ownsChildren()) keepUnsent(attr);
  return !doomed.empty();
}

/// A child held from before the link that the pass left out, and that the host announced while it
/// waited, stays: it goes to the source as a child made here.
void Adapter::keepUnsent(Attribute const& attr) {
  if (!nboAttrLogOut() || !rawNotifier()) return;
  for (auto at = mapOf(entity(), attr).startAt(); at; at.advance()) {
    StreamAdapter* const adapter = awaitingAdapter(at);
    if (!adapter) continue;
    adapter->flagIs(announcedAwaiting, false);
    if (marksEntry(attr)) at.member()->kivMarkedForDeletionIs(false);
    defer(attr, at.keyAddress());
  }
}

/// The adapter of the child at `at` where it waits for the source's pass and the host has
/// announced it meanwhile.
Kiv::StreamAdapter* Adapter::awaitingAdapter(Kiv::MapGeneric::Cursor const& at) const {
  StreamAdapter* const adapter =
      static_cast<Kiv::Entity*>(at.member())->adapterOn(*nboAttrLogOut());
  return adapter && adapter->announcedWhileAwaited() ? adapter : nullptr;
}

void Adapter::syncModeIs(SyncMode mode) {
  StreamAdapter::syncModeIs(mode);
  transactAllBySyncMode();
}

/// While a record is applied, entering the resyncing mode opens a transaction on every collection
/// and child, and any other mode closes them. The end that published the entity ignores them, as it
/// ignores the markers of a mirror's walk: what the mirror does not send is only news to it.
void Adapter::transactAllBySyncMode() {
  if (!has(active) || !streamDemuxer() || has(authoritative)) return;
  AttrTransactionType const type =
      syncMode() == syncModeResyncing ? transactionOpen : transactionClose;
  for (Attribute const& attr : table()) {
    if (attr.isMap() || attr.ownsChildren()) handleAttrTransaction(attr.id, type, 0);
  }
}

}  // namespace Qos::Pattern
