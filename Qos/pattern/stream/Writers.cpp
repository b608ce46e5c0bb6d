// Turns one change into one record, or into a mark on the FlowOut.

#include <Kiv/log/Demuxer.h>
#include <Kiv/log/FlowIn.h>
#include <Qos/pattern/entity/Storage.h>
#include <Qos/pattern/stream/Adapter.h>

#include <utility>

namespace Qos::Pattern {
namespace {

using Kiv::ValueOps;
using Kiv::NboAttrLog::MsgHeader;

/// How often a record that the log refuses is tried before it is left pending, where it may go
/// once the log's limit is raised again.
constexpr int mostTries = 3;
/// Outside the scheduled flow-out, a string is begun only if this many bytes are free.
constexpr std::size_t roomToBeginText = 49152;

/// The header of a record whose body holds values of these types; a null type stands for none.
MsgHeader headerFor(AttributeId id, ValueOps const* first, ValueOps const* second = nullptr) {
  auto const isVariable = [](ValueOps const* type) { return type && !type->builtinSize; };
  auto const sizeOf = [](ValueOps const* type) { return type ? U32{type->builtinSize} : 0; };
  bool const variable = isVariable(first) || isVariable(second);
  return {.attributeId = id,
          .variableSize = variable,
          .valueSize = variable ? 0 : sizeOf(first) + sizeOf(second)};
}

}  // namespace

/// Inline in `onChange`.
[[gnu::always_inline]] inline void Adapter::changeScalar(Attribute const& attr) {
  // Mostly the gate is open with nothing to consume, no record is observed, the log takes the
  // record at once, and there is no FlowOut to tell. Those tests change nothing, and each case
  // that fails one goes to `writeScalar`, which makes them again. Writing a value makes no FlowOut,
  // so the writer is the last call.
  if (!opensAtOnce() || observed_ || !prepareImmediateTransmission(attr.id) || flowOut())
      [[unlikely]] {
    writeScalar(attr);
    return;
  }
  entity().countAccess();
  writeValueRecord(attr.id, *attr.value, storageOf(entity(), attr));
}

void Adapter::onChange(AttributeId id, void const* key) {
  // Out of line, so that a change of this end's own goes on to its writer without saving a
  // register for what the echo needs.
  if (has(active)) [[unlikely]]
    return onChangeWhileApplying(id, key);
  Attribute const* const attr = table().find(id);
  if (!attr || !rawNotifier()) return;
  // Mostly a scalar or an argument changes, and what became of it matters to nobody here.
  if (attr->kind < Kind::text) [[likely]]
    return changeScalar(*attr);
  if (attr->ownsChildren()) childCameOrWent();
  writeChange(*attr, key);
}

void Adapter::onChangeWhileApplying(AttributeId id, void const* key) {
  // The echo of a scalar is settled before the lookup: its writer would only leave it unwritten.
  if (rawNotifier() && tookUnusedEcho(id, key)) return;
  Attribute const* const attr = table().find(id);
  if (!attr || !rawNotifier()) return;
  if (attr->ownsChildren()) childCameOrWent();
  writeChange(*attr, key);
}

void Adapter::serializeEntry(AttributeId id, void const* key, void const* entry) {
  if (rawNotifier()) writeEntry(attribute(id), key, entry);
}

Adapter::Outcome Adapter::writeChange(Attribute const& attr, void const* key) {
  // Mostly a scalar or an argument changes: it goes on to its writer before anything is saved for
  // the others, which go out of line.
  if (attr.kind < Kind::text) [[likely]]
    return writeScalar(attr);
  struct Others {
    [[gnu::noinline]] static Outcome write(Adapter& self, Attribute const& attr, void const* key) {
      switch (attr.kind) {
        case Kind::text: return self.writeText(attr) ? Outcome::written : Outcome::deferred;
        case Kind::child:
          return self.writeChild(attr, nullptr, childOf(self.entity(), attr, nullptr));
        case Kind::children:
          self.entity().countAccess();
          return self.writeChild(attr, key, childOf(self.entity(), attr, key));
        case Kind::map:
          if (attr.countsLookup) self.entity().countAccess();
          return self.writeEntry(attr, key, valueIn(mapOf(self.entity(), attr).member(key)));
        case Kind::array: return self.writeEntry(attr, key, slotOf(self.entity(), attr, key));
        case Kind::references:
          self.entity().countAccess();
          return self.writeEntry(attr, key, slotOf(self.entity(), attr, key));
        default: return self.writeScalar(attr);
      }
    }
  };
  return Others::write(*this, attr, key);
}

void Adapter::childCameOrWent() const {
  Kiv::NboAttrLog::Demuxer* const demuxer = streamDemuxer();
  // A turn writes what stands, as it stands, and changes no tree.
  if (demuxer && !demuxer->scheduler().inTurn()) demuxer->scheduler().wakeParked();
}

Adapter::Outcome Adapter::writeEntry(Attribute const& attr, void const* key, void const* entry) {
  if (attr.ownsChildren()) {
    return writeChild(attr, key, static_cast<Kiv::Entity*>(const_cast<void*>(entry)));
  }
  if (Gate const verdict = gate(attr, key); verdict != Gate::open) return unwritten(verdict);
  return attr.kind == Kind::references ? writeReference(attr, key)
                                       : writeValueEntry(attr, key, entry);
}

// ---- Now or later

Adapter::Outcome Adapter::defer(Attribute const& attr, void const* key, bool alone) {
  // The change that makes the FlowOut has it stand on its attribute; a later one only marks itself.
  bool const makesIt = !flowOut();
  FlowOut& pending = pendingOutput();
  if (makesIt) pending.attrIdIs(attr.id);
  // Where this end mirrors the entity, a child that it takes away and one that it makes in the same
  // place both go: the source tells a child made anew from one made where it had made its own. So
  // does a single child that took the place of one that the source knows.
  if (!has(authoritative) && attr.ownsChildren() &&
      (!childOf(entity(), attr, key) || leavesKnownChild(attr, key))) {
    pending.noteRemoval(attr, key);
  } else if (!has(authoritative) && attr.kind == Kind::child && replacesKnownChild(attr)) {
    pending.noteReplacement(attr);
  } else if (attr.isArray() && has(peerIsReadOnly) && !alone && !pending.firstDirtyKey(attr.id)) {
    // A peer that cannot write holds nothing of its own in the array for the other slots to undo:
    // the array goes whole, between markers, however many of its slots have changed meanwhile.
    // But while a slot waits by itself for the id of what it names, each other slot goes by itself
    // too, before it if it comes first: none waits for that id.
    pending.noteChange(attr, nullptr);
  } else {
    pending.noteChange(attr, key);
  }
  return Outcome::deferred;
}

bool Adapter::replacesKnownChild(Attribute const& attr) const {
  Kiv::Entity const* const replaced = Entity::replacedChild(entity(), attr.id);
  StreamAdapter const* const known =
      replaced && nboAttrLogOut() ? replaced->adapterOn(*nboAttrLogOut()) : nullptr;
  return known && known->announced();
}

bool Adapter::leavesKnownChild(Attribute const& attr, void const* key) const {
  Kiv::Entity const* const leaving = Entity::leavingChild(entity(), attr.id);
  if (!leaving) return false;
  if (attr.isKeyed() && (!key || !attr.key->equal(keyOf(attr, *leaving), key))) return false;
  StreamAdapter const* const known =
      nboAttrLogOut() ? leaving->adapterOn(*nboAttrLogOut()) : nullptr;
  return known && known->announced();
}

template <class Write>
Adapter::Outcome Adapter::writeOrDefer(Attribute const& attr, void const* key, Write write) {
  // The scheduled flow-out writes at once: it asks for room itself, between records. An entry of a
  // map that is still to go whole goes in that walk, and only there.
  if ((attr.isMap() && flowOut() && flowOut()->owesWalk(attr)) ||
      !prepareImmediateTransmission(attr.id)) {
    return defer(attr, key);
  }
  // Whether the record tells what the entity holds, not a change of this end's.
  bool const state = sendsStateOf(attr.id);
  write();
  if (key && !state) noteOwnChange(attr.id, attr.key, key);
  if (flowOut()) flowOut()->noteWritten(attr, key);
  // The source now has the entry, though the walk that it has begun may have passed its place. A
  // record that only tells what this end holds confirms nothing: the source may drop it, and then
  // the close of its walk takes the entry away here, as it does there.
  if (attr.isMap() && flowIn() && !state) confirm(attr, key);
  return Outcome::written;
}

/// For a record that names another entity, which the log may be unable to take just now.
template <class Write>
Adapter::Outcome Adapter::writeWithEntityId(Attribute const& attr, void const* key, Write write) {
  Kiv::Expect const expect(Kiv::ExceptionId::attrLog);
  for (int tries = 0; tries < mostTries; ++tries) {
    try {
      return writeOrDefer(attr, key, write);
    } catch (Kiv::AttrLogRecordException const&) {
      // Left pending, it would hold back the entity's later changes for ever, and tell nobody: it
      // ends the link, as a value too long for a record does.
      if (nboAttrLogOut()->refusesForGood()) throw;
      continue;
    } catch (Kiv::EntityIdUnavailableException const&) {
      break;
    }
  }
  defer(attr, key, true);
  flowOut()->isSuspendedIs(true);
  return Outcome::suspended;
}

// ---- One writer for each kind

Adapter::Outcome Adapter::writeScalar(Attribute const& attr) {
  if (Gate const verdict = gate(attr, nullptr); verdict != Gate::open) return unwritten(verdict);
  return writeOrDefer(attr, nullptr, [&] {
    entity().countAccess();
    writeValueRecord(attr.id, *attr.value, storageOf(entity(), attr));
  });
}

/// Inline in `writeChild`, which calls it for every child that it writes.
[[gnu::always_inline]] inline void Adapter::wrotePlace(Attribute const& attr, void const* key) {
  if (Kiv::NboAttrLog::Demuxer* const demuxer = streamDemuxer()) {
    demuxer->wrotePlace(*this, attr.id, attr.isKeyed() ? attr.key : nullptr, key);
  }
}

Adapter::Outcome Adapter::writeChild(Attribute const& attr, void const* key, Kiv::Entity* child) {
  auto const countReadOfSingle = [&] {
    if (!attr.isKeyed()) entity().countAccess();
  };
  // A child held from before the link waits for the source's pass to send it again, which tells
  // whether the source still holds it and what it holds of it. Until then an announcement of it
  // claims nothing, nor is it marked to go later, as it would be where this entity waits for the
  // pass too and has no id yet: should the pass leave the child out, the close keeps it as one
  // made here.
  StreamAdapter* const awaited = child && !has(authoritative) &&
                                         !(entityId().namesEntity() && entityId().isOwn()) &&
                                         Entity::isAnnouncing(entity(), attr.id, key) &&
                                         nboAttrLogOut() && !(has(active) && isEcho(attr.id, key))
                                     ? child->adapterOn(*nboAttrLogOut())
                                     : nullptr;
  if (awaited && awaited->awaitsPeer()) [[unlikely]] {
    Gate const verdict = gateFor(attr.id, key, *attr.descriptor);
    if (observed_) noteObserved(attr.id);
    if (verdict == Gate::closed) return Outcome::skipped;
    countReadOfSingle();
    awaited->flagIs(announcedAwaiting, true);
    return Outcome::skipped;
  }
  Gate const verdict = gate(attr, key);
  if (verdict == Gate::echo) {
    countReadOfSingle();
    if (child && isArriving(attr, *child)) {
      // An observer of the child that it replaces may have changed it before it had an adapter.
      bool const changedUnbound =
          !attr.isKeyed() && child->changeCount() != 0 && !child->adapterOn(*nboAttrLogOut());
      if (changedUnbound) resend(attr.id);
      bindChild(*child);
      // What of it no longer holds as in a new child is that observer's change, later than the
      // peer's records of it that follow, which give way to what this end has yet to send of it.
      // Where this end mirrors the entity, it goes unmarked, as a change of this end's.
      if (changedUnbound) {
        if (auto* const bound = dynamic_cast<Adapter*>(child->adapterOn(*nboAttrLogOut()))) {
          bound->doThis();
          if (bound->flowOut() && !has(authoritative)) {
            bound->flowOut()->claimPending(&bound->entity());
          }
        }
      }
    }
  }
  if (verdict != Gate::open) return unwritten(verdict);

  // A record that the log refuses is made again, but the child was read once.
  bool read = false;
  return writeWithEntityId(attr, key, [&] {
    if (!std::exchange(read, true)) countReadOfSingle();
    if (!child) {
      writeRemoval(attr, key);
      return wrotePlace(attr, key);
    }
    // A first walk reaches children in the order of their maps, not of their addresses: the place
    // that the child's adapter will most likely take is asked for while the child itself is read.
    __builtin_prefetch(Kiv::AdapterRoom::adapterIn(*child), 1);
    StreamAdapter* const before = child->adapterOn(*nboAttrLogOut());
    bool const known = before && before->announced();
    writeRemovalThatWaits(attr, key, known);
    // A single child that the flow-out owes goes with its state, as the flow-out would send it:
    // the peer may no longer hold the child that it knows by this id.
    bool const owed = !attr.isKeyed() && flowOut() && flowOut()->isPending(attr);
    Ptr<StreamAdapter> const adapter = attachChild(attr, childFlags(), *child, 1, owner(), before);
    // A child announced just now has had its state sent, or marked, already.
    bool const announcedNow = !known && adapter->announced();
    if (!announcedNow && (owed || has(inScheduledFlowOut) || syncMode() == syncModeResyncing)) {
      adapter->doThis();
    }
    wrotePlace(attr, key);
  });
}

void Adapter::writeRemovalThatWaits(Attribute const& attr, void const* key, bool known) {
  if (has(authoritative)) return;
  // The child that the peer knows under the key is being taken away, and this one was made in its
  // place before this adapter heard of that: the removal goes first, as it would have.
  if (!known && leavesKnownChild(attr, key)) {
    if (flowOut()) flowOut()->takeRemoval(attr, key);
    return writeRemoval(attr, key);
  }
  if (!flowOut()) return;
  bool const removed = flowOut()->takeRemoval(attr, key);
  bool const replaced = !attr.isKeyed() && flowOut()->takeReplacement(attr);
  if (removed && !known) {
    writeRemoval(attr, key);
  } else if (replaced && !known) {
    SendingState const state(*this, attr.id);
    writeRemoval(attr, key);
  }
}

void Adapter::writeRemoval(Attribute const& attr, void const* key) {
  Out& out = beginRecord({.attributeId = -attr.id, .variableSize = attr.isKeyed()});
  if (attr.isKeyed()) attr.key->write(out, key);
  endRecord();
  // Where this end mirrors the entity, its own removal takes the source's child away once the
  // source hears of it; one that tells only what the entity holds gives way to the source's child.
  if (!has(authoritative) && !sendsStateOf(attr.id) && streamDemuxer()) {
    streamDemuxer()->removedHere(*this, attr.id, attr.isKeyed() ? attr.key : nullptr, key);
  }
}

void Adapter::wroteChildAhead(Attribute const& attr, Kiv::Entity const& child) {
  void const* const key = keyOf(attr, child);
  if (flowOut()) flowOut()->noteWritten(attr, key);
  // The peer has the entry now, though a walk that it has begun may have passed its place.
  if (attr.isMap() && flowIn()) confirm(attr, key);
}

/// A slot or an entry of a map. A null value is a removed entry.
Adapter::Outcome Adapter::writeValueEntry(Attribute const& attr, void const* key,
                                          void const* value) {
  return writeOrDefer(attr, key, [&] {
    ValueOps const* const keyType = value && attr.keyOfValue ? nullptr : attr.key;
    Out& out =
        beginRecord(value ? headerFor(attr.id, keyType, attr.value) : headerFor(-attr.id, keyType));
    if (keyType) keyType->write(out, key);
    if (value) attr.value->write(out, value);
    endRecord();
  });
}

Adapter::Outcome Adapter::writeReference(Attribute const& attr, void const* key) {
  return writeWithEntityId(attr, key, [&] {
    entity().countAccess();
    auto const* const target = static_cast<Kiv::Entity const*>(slotOf(entity(), attr, key));
    Kiv::EntityId id;
    if (target) {
      if (!streamDemuxer()) throw Kiv::EntityIdUnavailableException("the log has no peer");
      id = streamDemuxer()->referenceTo(*target, *this, attr.id, indexOf(key));
    }
    Out& out = beginRecord({.attributeId = attr.id});
    attr.key->write(out, key);
    out.putEntityId(id);
    endRecord();
  });
}

void Adapter::writeReferenceToTheGone(AttributeId id, U8 slot, Kiv::Entity const* within) {
  Attribute const* const attr = table().find(id);
  if (!attr || attr->kind != Kind::references || slot >= attr->slots) return;
  if (has(writesNeedPermission) || !rawNotifier() || !streamDemuxer()) return;
  SlotKey const key(*attr, slot);
  auto const* const target =
      static_cast<Kiv::Entity const*>(slotOf(entity(), *attr, key.address()));
  if (!target || streamDemuxer()->peerHolds(*target)) return;
  if (within) {
    Kiv::Entity const* above = target;
    while (above && above != within) above = above->parent().ptr();
    if (!above) return;
  }
  writeChange(*attr, key.address());
}

void Adapter::writeArguments(Out& out) {
  for (Argument const& argument : table().constructor.arguments) {
    argument.ops->write(out, argument.read(entity()));
  }
}

// ---- Strings in pieces

void Adapter::writePiece(Attribute const& attr, Kiv::String8 const& text, std::size_t& position) {
  // A peer refuses a string longer than it takes, and ends the link there; this end ends it first,
  // and says why, as for a record that is too long.
  if (position == 0 && text.size() > Kiv::NboAttrLog::FlowIn::longestString) [[unlikely]] {
    throw Kiv::AttrLogRecordException(
        Kiv::format("a string of %zu bytes is too long", text.size()));
  }
  Kiv::NboAttrLog::Demuxer* const demuxer = streamDemuxer();
  // The peer still holds the pieces of a string that an adapter of this id began and left, as
  // one that left the log does: the empty string would add nothing to them.
  if (position == 0 && demuxer && demuxer->leftHalfSent(entityId(), attr.id)) {
    sendTransactionMarker(attr.id, transactionAbort);
  }
  std::size_t after = position;
  beginRecord({.attributeId = attr.id}).putPiece(text.view(), after);
  endRecord();
  if (demuxer) demuxer->halfSentIs(entityId(), attr.id, after < text.size());
  position = after;
}

bool Adapter::writeText(Attribute const& attr) {
  bool const changed = !has(inScheduledFlowOut);
  if (changed && flowOut()) flowOut()->abandon(attr);
  if (Gate const verdict = gate(attr, nullptr); verdict != Gate::open) {
    return verdict != Gate::later && !has(syncPropagation);
  }
  Out const& out = *nboAttrLogOut();
  auto const read = [&] {
    entity().countAccess();
    return Kiv::valueAt<Kiv::String8>(storageOf(entity(), attr));
  };

  if (changed) {
    if (flowOut() || handlingFlowInFor(attr.id) || out.freeBytes() < roomToBeginText) {
      defer(attr, nullptr);
      return false;
    }
    Kiv::String8 const text = read();
    std::size_t position = 0;
    writePiece(attr, text, position);
    if (position == text.size()) return true;
    defer(attr, nullptr);
    flowOut()->progress(attr).text = text;
    flowOut()->progress(attr).position = position;
    return false;
  }

  FlowOut::Progress& sent = pendingOutput().progress(attr);
  if (sent.position == 0) sent.text = read();
  do {
    if (!continueFlowOut() || out.freeBytes() < Out::maxMessageSize()) return false;
    writePiece(attr, sent.text, sent.position);
  } while (sent.position < sent.text.size());
  sent.text = {};
  sent.position = 0;
  flowOut()->noteWritten(attr, nullptr);
  return true;
}

}  // namespace Qos::Pattern
