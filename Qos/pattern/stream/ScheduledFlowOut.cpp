// Sends what is pending, in the order of the attributes, as far as the log has room.

#include <Kiv/core/ScopedValue.h>
#include <Qos/pattern/entity/Storage.h>
#include <Qos/pattern/reflect/EntityType.h>
#include <Qos/pattern/reflect/TypeObject.h>
#include <Qos/pattern/stream/Adapter.h>

namespace Qos::Pattern {

AttributeId Adapter::handleAttrFlowOut(AttributeId start) {
  Ptr<FlowOut> const pending = flowOut();
  if (!pending || !rawNotifier()) return 0;
  // An entity in doubt waits until the peer has sent it again. One that has left the tree waits for
  // nothing: the peer has let go of it.
  if (has(unconfirmed) && !isUnderRoot()) flowOutDel();
  if (has(syncPropagation) || !mayWrite(nullptr)) return flowOut() ? start : 0;
  FlagAnchor const scheduled(*this, inScheduledFlowOut, true);

  pending->isSuspendedIs(false);
  while (!pending->pendingAborts().empty()) {
    AttributeId const id = pending->pendingAborts().front();
    sendTransactionMarker(id, transactionAbort);
    pending->pendingAbortDel(id);
  }

  // A constant of the type has no record, so a walk cannot stand on it.
  Attribute const* const first = table().find(start);
  if (first && first->kind == Kind::typeConstant) return 0;

  // Nothing before the start is sent: the scheduler starts a turn over when something there waits.
  bool afterLongStep = false;
  // The first attribute that waits by itself, for an entity's id or a larger limit, which may never
  // come, as for a reference into a tree that the peer does not publish; or whose walk stands on an
  // entry that waits so. What follows it does not wait with it, and the next turn begins there once
  // the turn has reached the end or the log is full.
  AttributeId waiting = 0;
  for (Attribute const& attr : table()) {
    if (attr.id < start || !attr.changes()) continue;
    // The peer takes one collection sent whole at a time: while a walk stands, a turn that begins
    // before it, as one does where the walk waits, begins no other.
    if (attr.isKeyed() && pending->isPending(attr) && pending->walksHalfWay() &&
        !pending->standsHalfWay(attr)) {
      continue;
    }
    if (attr.id != start && !continueFlowOut()) {
      if (waiting) return waiting;
      return afterLongStep && !pending->hasDirtyAttributes() ? 0 : attr.id;
    }
    pending->attrIdIs(attr.id);
    bool const done = flowOutStep(attr, *pending);
    if (pending->isSuspended()) {
      if (!waiting) waiting = attr.id;
      pending->isSuspendedIs(false);
      continue;
    }
    if (!done) return attr.id;
    afterLongStep = attr.isKeyed() || attr.kind == Kind::text;
  }
  pending->isSuspendedIs(waiting != 0);
  return waiting;
}

void Adapter::sendState() {
  writeState();
  // A child that this end has made in a tree that the peer publishes: what of its state waits is
  // this end's change, and the source's records for it, written before the source heard it, give
  // way to it. An observer of what was written may have taken the child away meanwhile.
  if (flowOut() && !has(authoritative) && entityId().namesEntity() && entityId().isOwn()) {
    flowOut()->claimPending(rawNotifier() ? &entity() : nullptr);
  }
}

void Adapter::sendAllAgain() {
  doThis();
  for (Attribute const& attr : table()) {
    if (attr.kind == Kind::argument) resend(attr.id);
  }
}

void Adapter::writeState() {
  // Without the need of permission, `mayWrite` raises nothing, and is false where there is no log
  // or no entity. Where the adapter may not write now, all waits but the arguments, which the
  // creation record carried: a mark of those would go to the peer as this end's change.
  if (has(writesNeedPermission | syncPropagation | alwaysDefer | active) || flowOut() ||
      !mayWrite(nullptr)) {
    if (nboAttrLogOut() && !has(writesNeedPermission)) pendingOutput().markFrom(0);
    return;
  }
  // What could not be written is marked, and what follows it waits with it.
  auto const waitFrom = [&](AttributeId start) { pendingOutput().markFrom(start); };
  FlagAnchor const scheduled(*this, inScheduledFlowOut, true);
  auto const& type = static_cast<EntityType const&>(*typeObject(table()));
  for (Attribute const* const attr : type.sentAfterCreation()) {
    if (attr->isMap() || attr->isArray() || attr->kind == Kind::text || !continueFlowOut()) {
      return waitFrom(attr->id);
    }
    // Where this end mirrors the entity, what holds as it does in a new entity is how the entity
    // was made; anything else is a change of this end's.
    SendingState const state(*this, attr->id, !has(authoritative) && holdsNew(entity(), *attr));
    attr->flowOut(*this, nullptr);
    if (!rawNotifier()) return;
    if (flowOut()) return waitFrom(attr->id + 1);
  }
}

/// True if the attribute is done with.
bool Adapter::flowOutStep(Attribute const& attr, FlowOut& pending) {
  if (attr.isMap()) return writeCollection(attr);
  if (attr.isArray()) return !pending.owes(attr) || writeCollection(attr);
  // Where this end mirrors the entity, what is pending but was never changed here is its state.
  SendingState const state(*this, attr.id,
                           !has(authoritative) && !pending.holdsChange(attr, nullptr));
  if (attr.kind == Kind::text) {
    // A string that stands half way is owed, whatever its bit says.
    bool const done = !pending.owes(attr) || writeText(attr);
    pending.isPendingIs(attr, !done);
    return done;
  }
  if (pending.isPending(attr)) attr.flowOut(*this, nullptr);
  return !pending.isPending(attr);
}

bool Adapter::serializeWhole(AttributeId id) {
  if (!rawNotifier()) return true;
  Attribute const& attr = attribute(id);
  // An array that is asked for whole goes whole, not only its changed slots.
  if (attr.isArray() && flowOut()) flowOut()->isPendingIs(attr, true);
  return attr.isKeyed() ? writeCollection(attr) : writeText(attr);
}

bool Adapter::kivInstantiateSerialize() {
  bool done = true;
  for (Attribute const& attr : table()) {
    if (!attr.ownsChildren() || !rawNotifier()) continue;
    if (!attr.isKeyed()) {
      attr.flowOut(*this, nullptr);
      continue;
    }
    // A FlowOut that an earlier collection has caused counts this one as synced.
    if (flowOut()) flowOut()->isPendingIs(attr, true);
    done = writeCollection(attr);
  }
  return done;
}

void Adapter::freeResyncState(Ptr<Kiv::NboAttrLog::FlowOut> const& pending) {
  // What stands half way elsewhere goes on from where it stopped.
  Ptr<FlowOut> const own = dynamicPtrCast<FlowOut>(pending);
  Attribute const* const attr = own ? table().find(own->attrId()) : nullptr;
  if (attr) own->abandon(*attr);
}

// ---- Collections

bool Adapter::writeCollection(Attribute const& attr) {
  if (has(syncPropagation) || (!has(active) && handlingFlowInFor(attr.id))) return false;
  if (has(active) || !mayWrite(*attr.descriptor)) return true;
  if (attr.isArray()) return walkArray(attr);

  FlowOut* const pending = flowOut();
  if (!pending) {
    for (auto at = mapOf(entity(), attr).startAt(); at; at.advance()) writeMember(attr, at);
    return true;
  }
  bool const walks = pending->isPending(attr) && !(pending->kivDataBits() & FlowOut::dirtyKeysOnly);
  Walk const walk = walks ? walkMap(attr, *pending) : Walk::ended;
  if (walk == Walk::halfWay) return false;
  // Only the walk that stands on the map closes its pass, or one that the log stops at its end.
  if (pending->attrId() != attr.id && walk != Walk::stoppedAtEnd) return true;
  if (pending->isPending(attr)) {
    sendTransactionMarker(attr.id, transactionClose);
    pending->bookmarkIs(attr, nullptr);
    pending->isPendingIs(attr, false);
  }
  // The keys still dirty follow the closing marker. After a walk that the log stopped at its end,
  // they wait for the next call, as there is no room.
  return writeDirtyKeys(attr, *pending);
}

Adapter::Outcome Adapter::writeMember(Attribute const& attr, Kiv::MapGeneric::Cursor const& at) {
  void const* const entry =
      attr.ownsChildren() ? static_cast<Kiv::Entity*>(at.member()) : valueIn(at.member());
  return writeEntry(attr, at.keyAddress(), entry);
}

namespace {

/// The single children that a child of the attribute's type holds, whatever its own type is. A
/// child of a platform's type has none that the walk knows of: neither it nor its type object is
/// laid out as the model's are.
std::span<Attribute const* const> singleChildrenOf(Attribute const& attr) {
  if (attr.kind != Kind::children || !attr.child) return {};
  auto const* const type = dynamic_cast<EntityType const*>(attr.child->type());
  return type ? type->singleChildren() : std::span<Attribute const* const>();
}

/// In a large tree the children that a walk comes to are mostly far from the cache, and each takes
/// long enough to write for what is asked for now to arrive meanwhile. Two children on, the memory
/// is asked for the child itself; one child on, whose lines were asked for at the step before, for
/// its `singles`, which its state holds and its writing reads. `children` is the map that `at`
/// walks.
void prefetchAhead(Kiv::MapGeneric const& children, Kiv::MapGeneric::Cursor const& at,
                   std::span<Attribute const* const> singles) {
  Kiv::MapGeneric::Slot const* const next = at.peekSlot();
  if (!next) return;
  // The child is taken for one of the model's entities only where it has `singles`, which only a
  // type of the model has.
  if (!singles.empty()) {
    auto const& child = static_cast<Entity const&>(*next->member);
    for (Attribute const* const single : singles) {
      Kiv::AdapterRoom::prefetch(singleChildOf(child, *single).ptr());
    }
  }
  if (Kiv::MapGeneric::Slot const* const after = children.nextG(*next)) {
    Kiv::AdapterRoom::prefetch(static_cast<Kiv::Entity const*>(after->member.ptr()));
  }
}

}  // namespace

/// Half way until every entry is on the log; at its end, stopped there by a full log or not. Until
/// then the walk must not pass an entry that is not on the log: the closing marker makes the mirror
/// delete every entry that it has not been sent.
Adapter::Walk Adapter::walkMap(Attribute const& attr, FlowOut& pending) {
  void const* const bookmark = pending.bookmark(attr);
  if (!bookmark) sendTransactionMarker(attr.id, transactionOpen);
  Kiv::MapGeneric const& map = mapOf(entity(), attr);
  auto at = map.startAt(bookmark);
  std::span<Attribute const* const> const singles = singleChildrenOf(attr);
  bool stopped = false;
  Kiv::ScopedValue const walking(pending.walking, &attr);
  while (at) {
    if (attr.kind == Kind::children) prefetchAhead(map, at, singles);
    // Where this end mirrors the entity, an entry that it has not changed, a child too, is what it
    // holds, and no change of its own.
    SendingState const state(*this, attr.id,
                             !has(authoritative) && !pending.holdsChange(attr, at.keyAddress()));
    if (writeMember(attr, at) != Outcome::written) break;
    at.advance();
    stopped = !continueFlowOut();
    if (stopped) break;
  }
  pending.bookmarkIs(attr, at.keyAddress());
  if (at) return Walk::halfWay;
  return stopped ? Walk::stoppedAtEnd : Walk::ended;
}

bool Adapter::writeDirtyKeys(Attribute const& attr, FlowOut& pending) {
  bool all = true;
  for (auto at = pending.firstDirtyKey(attr.id); at; at.advance()) {
    if (!continueFlowOut()) return false;
    // A slot is read in place, as the walk of its array reads it.
    if (!attr.ownsChildren() && !attr.countsLookup && !attr.isArray()) entity().countAccess();
    Outcome const outcome = writeChange(attr, at.keyAddress());
    if (outcome == Outcome::written) continue;
    // A slot that waits by itself holds back no other slot.
    if (!attr.isArray() || outcome != Outcome::suspended) return false;
    all = false;
  }
  return all;
}

/// An array whose bit is set is sent whole, and then the slots that changed meanwhile; otherwise
/// only the slots that have changed go, each by itself. A mirror's record of a slot is its change
/// of that slot, and of no other. The bit is cleared when the walk starts, so that a slot which
/// changes behind a stopped walk has it sent again.
bool Adapter::walkArray(Attribute const& attr) {
  FlowOut* const pending = flowOut();
  if (!pending) {
    // Where this end mirrors the entity, nothing of its own waits: the pass is its state.
    SendingState const state(*this, attr.id, !has(authoritative));
    for (U8 index = 0; index < attr.slots; ++index)
      attr.flowOut(*this, SlotKey(attr, index).address());
    return true;
  }
  if (!pending->isPending(attr) && !pending->bookmark(attr)) return writeDirtyKeys(attr, *pending);
  if (!pending->bookmark(attr)) {
    sendTransactionMarker(attr.id, transactionOpen);
    pending->bookmarkIs(attr, SlotKey(attr, 0).address());
    pending->isPendingIs(attr, false);
  }
  for (U8 index = indexOf(pending->bookmark(attr)); index < attr.slots;) {
    SlotKey const slot(attr, index);
    // Where this end mirrors the entity, a slot that it has not changed is what it holds, and no
    // change of its own.
    SendingState const state(*this, attr.id,
                             !has(authoritative) && !pending->holdsChange(attr, slot.address()));
    Outcome const outcome = writeChange(attr, slot.address());
    // A slot that waits by itself is left to its dirty key, and the pass goes on: a reference
    // into a tree that the peer never publishes would hold the pass, and all after it, for good.
    if (outcome != Outcome::written && outcome != Outcome::suspended) return false;
    if (++index == attr.slots) break;
    pending->bookmarkIs(attr, SlotKey(attr, index).address());
    if (!continueFlowOut()) return false;
  }
  // Only the walk that stands on the array closes its pass.
  if (pending->attrId() == attr.id) sendTransactionMarker(attr.id, transactionClose);
  pending->bookmarkIs(attr, nullptr);
  return writeDirtyKeys(attr, *pending);
}

}  // namespace Qos::Pattern
