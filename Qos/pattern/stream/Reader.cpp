// Applies the peer's records. Each is read and checked in full before any of it is applied.

#include <Kiv/core/ScopedValue.h>
#include <Kiv/log/Demuxer.h>
#include <Kiv/type/KivType.h>
#include <Qos/pattern/entity/ArgumentValues.h>
#include <Qos/pattern/entity/Storage.h>
#include <Qos/pattern/reflect/EntityType.h>
#include <Qos/pattern/reflect/TypeObject.h>
#include <Qos/pattern/stream/Adapter.h>

#include <array>
#include <optional>

namespace Qos::Pattern {
namespace {

using Kiv::StreamAdapter;
using Kiv::NboAttrLog::In;

/// The arguments of the child that a record is creating, for the adapter that applies it; none
/// during a removal that the record causes. Scopes nest on the stack of their thread, so one chain
/// serves every adapter.
class Arrival : Kiv::NoCopy {
 public:
  Arrival(Adapter const& adapter, Arguments arguments)
      : adapter_(adapter), arguments_(arguments), outer_(std::exchange(innermost, this)) {}
  ~Arrival() { innermost = outer_; }

  /// Null while none of the adapter's is under way.
  static Arrival const* of(Adapter const& adapter) {
    Arrival const* arrival = innermost;
    while (arrival && &arrival->adapter_ != &adapter) arrival = arrival->outer_;
    return arrival;
  }

  Arguments arguments() const { return arguments_; }

  /// The echo's test of a creation with these very arguments found `child` holding their
  /// constants, or with null, found none. The writer that hears the echo asks for it next.
  void heldIs(Arguments asked, Kiv::Entity const* child) const {
    held_ = asked == arguments_ ? child : nullptr;
  }
  /// Whether the test has just found `child`; the answer is given once.
  bool tookHeld(Kiv::Entity const& child) const { return std::exchange(held_, nullptr) == &child; }

 private:
  [[gnu::tls_model("initial-exec")]] static constinit thread_local Arrival const* innermost;

  Adapter const& adapter_;
  Arguments arguments_;
  Arrival const* outer_;
  mutable Kiv::Entity const* held_ = nullptr;
};

[[gnu::tls_model("initial-exec")]] constinit thread_local Arrival const* Arrival::innermost =
    nullptr;

}  // namespace

/// The attributes that observers change on an adapter, each of which the adapter writes or marks,
/// while one record of the peer's sets several of them in turn: the record's later ones must not
/// hide such a change from the peer. Scopes nest on the stack of their thread.
class Adapter::Observed : Kiv::NoCopy {
 public:
  explicit Observed(Adapter const& adapter)
      : adapter_(adapter), outer_(std::exchange(observed_, this)) {}
  ~Observed() { observed_ = outer_; }

  /// The innermost of the adapter's; null if there is none.
  static Observed* of(StreamAdapter const& adapter) {
    Observed* each = observed_;
    while (each && &each->adapter_ != &adapter) each = each->outer_;
    return each;
  }
  /// The innermost of the adapter's, or else `scope`, begun on it.
  static Observed const& openOn(Adapter const& adapter, std::optional<Observed>& scope) {
    if (Observed const* const open = of(adapter)) return *open;
    return scope.emplace(adapter);
  }
  static void note(Adapter const& adapter, AttributeId id) {
    Observed* const scope = of(adapter);
    if (!scope) return;
    auto const index = static_cast<U32>(id - Kiv::RuntimeId::firstOwn);
    // A derived type's own ids lie further on than its base's; one past the words' reach stands
    // for all.
    if (index < 64 * scope->changed_.size()) {
      scope->changed_[index / 64] |= U64{1} << index % 64;
    } else {
      scope->all_ = true;
    }
  }
  /// Whether an observer has changed the attribute since the scope began.
  bool changed(AttributeId id) const {
    auto const index = static_cast<U32>(id - Kiv::RuntimeId::firstOwn);
    if (all_) return true;
    return index < 64 * changed_.size() && (changed_[index / 64] >> index % 64 & 1) != 0;
  }

 private:
  Adapter const& adapter_;
  Observed* outer_;
  std::array<U64, 4> changed_ = {};
  bool all_ = false;
};

[[gnu::tls_model("initial-exec")]] constinit thread_local Adapter::Observed* Adapter::observed_ =
    nullptr;

void Adapter::noteObserved(AttributeId id) const { Observed::note(*this, id); }

namespace {

bool hasChildren(EntityDescription const& table) {
  for (Attribute const& attr : table) {
    if (attr.ownsChildren()) return true;
  }
  return false;
}

using Kiv::isSame;

/// Counts a number that is no enumerator of `type`, and keeps it. Out of line, so that reading a
/// value pays for no handler.
[[gnu::noinline]] void checkEnumerator(Kiv::NboAttrLog::Demuxer* counting,
                                       Kiv::ValueOps const& type, void const* value) {
  try {
    Kiv::Expect const expect(Kiv::ExceptionId::range);
    type.check(value);
  } catch (Kiv::RangeException const&) {
    if (counting) counting->unknownEnumsInc(1);
  }
}

void skipTo(In& in, std::size_t position) {
  if (position < in.position()) throw Kiv::AttrLogFormatException("a length points backwards");
  in.positionIs(position);
}

/// Gathers the record's arguments, each settable one as `child` has it now: its parent's `fooIs`
/// then keeps the child and sets nothing again.
void gatherAsKept(ArgumentValues& values, ArgumentList const& list, Kiv::Entity const& child,
                  Arguments given) {
  for (Argument const* const argument : list) {
    values.add(*argument->ops, argument->set ? argument->address(child) : *given);
    ++given;
  }
}

}  // namespace

/// Inline in `receive`, which holds the room.
[[gnu::always_inline]] inline void Adapter::receiveScalar(Attribute const& attr,
                                                          Incoming const& record, bool unheld) {
  Kiv::ValueOps const& type = *attr.value;
  // A type whose bytes tell its values apart is trivially copyable: its value is read into plain
  // room, which is neither built first nor destroyed after. Where no observer's code runs, its
  // mutator would store those bytes and count the change, and nothing else.
  if (type.distinctDefault && type.size <= sizeof(Kiv::ValueRoom::bytes)) {
    Kiv::ValueRoom room;
    return receiveScalarAt(attr, record, room.bytes, unheld);
  }
  receiveBuiltScalar(attr, record);
}

[[gnu::tls_model("initial-exec")]] constinit thread_local bool Adapter::receivingState_ = false;

[[gnu::always_inline]] inline bool Adapter::appliesUnheld(Attribute const& attr,
                                                          Incoming const& record) const {
  // Applied, a scalar's record reads its value, runs the mutator and hears the echo, or writes
  // what the entity holds otherwise: no observer's code, where the adapter alone hears the entity
  // and no mutator can be overridden.
  if (!record.apply || attr.kind >= Kind::text || !hearsItsEntityAlone()) return false;
  // A value that the record spells wrong raises an exception, whose trace, once tracing is on,
  // goes to the host's stream: the host's code runs there, and may end the link.
  return !Kiv::TraceFacility::anyWasEnabled() && !table().mutatorsMayBeOverridden;
}

bool Adapter::receive(Incoming& record) {
  Kiv::ScopedValue const state(receivingState_, record.state);
  std::size_t entityIdAt = 0;
  if (Kiv::attributeOf(record.id) == Kiv::RuntimeId::alternativeIds && hasChildren(table())) {
    entityIdAt = unwrapAlternativeIds(record);
  }
  Attribute const* const found = table().find(Kiv::attributeOf(record.id));
  if (!found || !found->changes()) return false;
  Attribute const& attr = *found;
  bool const unheld = appliesUnheld(attr, record);
  if (!unheld) record.hold();
  // The peer made the entity where this end had made it, and tells how it made its own: this end's
  // state, which goes again, stands. A single child that the peer so sent may be one that it made
  // itself, which it holds until it hears the place after that record: what this end sent again of
  // the place went before, and the place goes once more. So does the place of a child under a key
  // that the record names and that does not stand there.
  if (record.state && record.apply && has(authoritative) && streamDemuxer() &&
      streamDemuxer()->stateGivesWay(*this)) [[unlikely]] {
    if (attr.kind == Kind::child && record.id > 0) writeChange(attr, nullptr);
    if (attr.kind == Kind::children && record.id > 0)
      receiveCreation(attr, record, entityIdAt, true);
    record.settled = true;
    return true;
  }

  if (record.id < 0) {
    if (!attr.isMap() && !attr.ownsChildren()) return false;
    receiveRemoval(attr, record);
    // The mirror took a child away, perhaps before it could find what a reference of this end's
    // named, and then waits for the slot to come again. Each slot that names an entity that the
    // mirror no longer holds goes again, whatever this end made of the removal.
    if (record.apply && attr.ownsChildren() && has(authoritative) && streamDemuxer() &&
        streamDemuxer()->hasReferrers()) {
      streamDemuxer()->resendReferencesToTheGone();
    }
    return true;
  }
  switch (attr.kind) {
    case Kind::text: receiveText(attr, record); break;
    case Kind::child:
    case Kind::children: receiveCreation(attr, record, entityIdAt); break;
    case Kind::array:
    case Kind::map: receiveEntry(attr, record); break;
    case Kind::references: receiveReference(attr, record); break;
    default: receiveScalar(attr, record, unheld);
  }
  return true;
}

/// The record offers several attribute ids, and takes on the first that is a child's here. Returns
/// the position of the child's entity id, or 0 if it follows the arguments.
std::size_t Adapter::unwrapAlternativeIds(Incoming& record) const {
  In& in = record.in;
  std::size_t const start = in.position();
  std::size_t const afterIds = start + in.nextU16();
  U16 const entityIdOffset = in.nextU16();
  bool matched = false;
  while (!matched && in.position() < afterIds) {
    AttributeId const id = in.nextint();
    Attribute const* const attr = table().find(Kiv::attributeOf(id));
    matched = attr && attr->ownsChildren();
    if (matched) record.id = id;
  }
  skipTo(in, afterIds);
  // A record that none of its ids names is skipped whole, as one of an attribute that is not here.
  if (matched && record.id > 0) in.nextU32();
  return entityIdOffset ? start + entityIdOffset : 0;
}

namespace {

/// Reads a value of `type` and checks it. A number that is no enumerator is kept, if `tolerant`,
/// and counted by the demuxer that `counting` gives, if any: the peer may be newer.
template <class Counting>
[[gnu::always_inline]] inline void readChecked(In& in, Kiv::ValueOps const& type, void* value,
                                               bool tolerant, Counting counting) {
  type.read(value, in);
  // A structure checks each field as it reads it.
  if (type.isStructure) return;
  if (!type.isEnumeration || !tolerant) return type.check(value);
  checkEnumerator(counting(), type, value);
}

}  // namespace

[[gnu::always_inline]] inline void Adapter::readValue(In& in, Kiv::ValueOps const& type,
                                                      void* value, bool tolerant) {
  readChecked(in, type, value, tolerant, [this] { return streamDemuxer(); });
}

void Adapter::readTolerantly(In& in, Kiv::ValueOps const& type, void* value,
                             Kiv::NboAttrLog::Demuxer* counting) {
  readChecked(in, type, value, true, [counting] { return counting; });
}

// ---- Values

/// Whether the entity holds what a record asked of `attr`: its value, its entry or a child of its
/// constants, or with null `asked`, nothing under the key.
bool Adapter::holds(Attribute const& attr, void const* key, Arguments asked) const {
  switch (attr.kind) {
    case Kind::child:
    case Kind::children: {
      Kiv::Entity const* const child = childOf(entity(), attr, key);
      return asked ? child && hasConstants(attr, *child, asked) : !child;
    }
    case Kind::map: {
      void const* const value = valueIn(mapOf(entity(), attr).member(key));
      return asked ? value && isSame(*attr.value, value, asked[1]) : !value;
    }
    case Kind::array:
      return asked && key && isSame(*attr.value, slotOf(entity(), attr, key), asked[1]);
    case Kind::references: return asked && key && slotOf(entity(), attr, key) == asked[1];
    default: return asked && isSame(*attr.value, storageOf(entity(), attr), asked[0]);
  }
}

[[gnu::always_inline]] inline bool Adapter::applyValue(Attribute const& attr, void const* value) {
  // A scalar's writer makes nothing of its echo, so the adapter may settle it before it looks the
  // attribute up; the anchor makes the test that `holds` makes of a scalar.
  IsActiveAnchor const anchor(*this, attr.id, *attr.value, storageOf(entity(), attr), value,
                              IsActiveAnchor::Echo::unused);
  attr.setValue(entity(), value);
  if (anchor.waiting()) [[unlikely]]
    unheard(attr, nullptr, anchor.heldOtherwise());
  return !anchor.waiting();
}

void Adapter::unheard(Attribute const& attr, void const* key, bool heldOtherwise) {
  // That is this end's own change, and the peer hears it, unless this end may not write.
  if (heldOtherwise) {
    if (!has(writesNeedPermission)) writeChange(attr, key);
    return;
  }
  // The entity held what the record asked for. Where this end mirrors it on another link, the
  // record is a change of this end's all the same: the source may hold something else by now, and
  // the change that the record brings is the later. Had the peer's log taken its changes at once,
  // a change of its own and its undoing would have reached the source through this end as well.
  // Nor is a record of state, which tells what the entity held as it was made or as it is.
  if (!has(authoritative) || receivingState_) return;
  if (Kiv::StreamAdapter* const upward = entity().writableMirrorAdapter(*this)) {
    upward->onChange(attr.id, key);
  }
}

bool Adapter::applySet(Attribute const& attr, void const* key,
                       std::initializer_list<void const*> arguments) {
  if (!key && (attr.kind == Kind::scalar || attr.kind == Kind::argument)) {
    return applyValue(attr, *arguments.begin());
  }
  auto const holdsAsked = [&] { return holds(attr, key, arguments.begin()); };
  IsActiveAnchor const anchor(*this, attr.id, attr.key, key, holdsAsked);
  attr.set(entity(), arguments.begin());
  if (anchor.waiting()) unheard(attr, key, anchor.heldOtherwise());
  return !anchor.waiting();
}

bool Adapter::applyRemoval(Attribute const& attr, void const* key) {
  // A reference of a tree that this end publishes may have named the child, or an entity under it,
  // in a record that crossed the removal, and the peer then finds nothing under that id. Those
  // references go again, and name the entity as this end then holds it.
  bool const referenced = attr.ownsChildren() && streamDemuxer() &&
                          streamDemuxer()->hasReferrers() &&
                          isNamedUnder(childOf(entity(), attr, key));
  auto const holdsAsked = [&] { return holds(attr, key, nullptr); };
  IsActiveAnchor const anchor(*this, attr.id, attr.key, key, holdsAsked);
  Arrival const removing(*this, nullptr);
  // The child that the publisher takes away may outlive the removal here.
  if (Kiv::NboAttrLog::Out const* const out = nboAttrLogOut();
      out && attr.ownsChildren() && !has(authoritative)) {
    Kiv::Entity const* const child = childOf(entity(), attr, key);
    if (StreamAdapter* const known = child ? child->adapterOn(*out) : nullptr) {
      known->flagIs(takenAwayByPeer, true);
    }
  }
  attr.remove(entity(), key);
  // The adapter may have been told nothing of it, as of the echo of the record.
  if (attr.ownsChildren()) childCameOrWent();
  if (anchor.waiting()) unheard(attr, key, anchor.heldOtherwise());
  if (referenced && streamDemuxer()) streamDemuxer()->resendOwnReferences(has(authoritative));
  return !anchor.waiting();
}

bool Adapter::crossedCreationOf(Kiv::Entity const* child) const {
  Kiv::NboAttrLog::Demuxer const* const demuxer = streamDemuxer();
  if (!child || !demuxer || !demuxer->hasUnseenCreations() || has(authoritative)) return false;
  StreamAdapter const* const adapter = child->adapterOn(*nboAttrLogOut());
  return adapter && demuxer->crossesCreation(adapter->entityId());
}

bool Adapter::leftItsPlace(Attribute const& attr, Kiv::EntityId id) const {
  StreamAdapter const* const holder = streamDemuxer()->reactor(id);
  Kiv::Entity const* const child = holder ? holder->kivNotifierEntity() : nullptr;
  // Only while this entity takes it away, before its adapter hears of that and sends the removal.
  // A child that left before, whose removal went or waited in a place that has gone since, is no
  // change that the peer will hear of here, and the peer's record of it stands.
  return child && child == Entity::leavingChild(entity(), attr.id);
}

bool Adapter::removalCrossedInFull(Attribute const& attr, void const* key) const {
  return streamDemuxer()->removedUnseen(entityId(), attr.id, attr.isKeyed() ? attr.key : nullptr,
                                        key);
}

bool Adapter::isNamedUnder(Kiv::Entity const* top) const {
  StreamAdapter const* const found = top ? top->adapterOn(*nboAttrLogOut()) : nullptr;
  if (!found) return false;
  if (found->namedHere()) return true;
  // A type that the platform streams itself holds no children of the model.
  auto const* const adapter = dynamic_cast<Adapter const*>(found);
  if (!adapter || !adapter->rawNotifier()) return false;
  return anyOwnedChild(adapter->entity(), adapter->table(),
                       [&](Kiv::Entity const& child) { return isNamedUnder(&child); });
}

void Adapter::receiveBuiltScalar(Attribute const& attr, Incoming const& record) {
  Kiv::AnyValue value(*attr.value);
  receiveScalarAt(attr, record, value.address());
}

[[gnu::always_inline]] inline void Adapter::receiveScalarAt(Attribute const& attr,
                                                            Incoming const& record, void* value,
                                                            bool stores) {
  if (attr.checkedOnLog) {
    readValue(record.in, *attr.value, value, true);
  } else {
    attr.value->read(value, record.in);
  }
  if (record.apply) {
    if (yieldsTo(attr, record)) [[unlikely]]
      return;
    // A structure's fields were checked as they were read, as its mutator would check them.
    if (stores) {
      storeHeardAlone(storageOf(entity(), attr), value, attr.value->size);
      return;
    }
    applyValue(attr, value);
  } else if (attr.kind != Kind::argument) {
    attr.flowOut(*this, nullptr);
  }
}

void Adapter::receiveText(Attribute const& attr, Incoming const& record) {
  channelModeIs(Kiv::EntryMode::receiving);
  if (!record.apply) return attr.flowOut(*this, nullptr);
  Kiv::String8 text;
  if (receivePiece(record, text, attr.name) && !yieldsTo(attr, record))
    applySet(attr, nullptr, {&text});
}

void Adapter::receiveEntry(Attribute const& attr, Incoming const& record) {
  Kiv::AnyValue heldKey(*attr.key);
  Kiv::AnyValue heldValue(*attr.value);
  void* const key = heldKey.address();
  void* const value = heldValue.address();
  if (!attr.keyOfValue) readValue(record.in, *attr.key, key, !attr.strictKey);
  readValue(record.in, *attr.value, value, true);
  if (attr.keyOfValue) attr.keyOfValue(key, value);
  if (!record.apply) return attr.flowOut(*this, key);

  if (!ownChangeStands(attr, key) && !stateCrossed(attr, record, key)) {
    applySet(attr, key, {key, value});
  }
  if (attr.isMap()) return confirm(attr, key);
  settleSlot(attr, key, record);
}

void Adapter::settleSlot(Attribute const& attr, void const* key, Incoming const& record) {
  // The peer's record of a slot crossed this end's record of the array, perhaps of another slot:
  // the slot that the peer wrote goes again as this end now holds it, and no other, which would
  // undo a change of another slot of the peer's that crossed it.
  if (!has(authoritative) || !crosses(attr.id) || !rawNotifier()) return;
  writeChange(attr, key);
  record.settled = true;
}

void Adapter::receiveRemoval(Attribute const& attr, Incoming const& record) {
  Kiv::AnyValue key;
  if (attr.isKeyed()) readValue(record.in, *attr.key, key.emplace(*attr.key), !attr.strictKey);
  if (record.apply) {
    if (attr.isKeyed() ? ownChangeStands(attr, key.address())
                       : yieldsTo(attr, record) && !removesSeenChild(attr, record)) {
      return;
    }
    if (attr.ownsChildren()) {
      Kiv::Entity const* const child = childOf(entity(), attr, key.address());
      // The source tells of each single child that it does not hold, as every first walk does. A
      // mirror that holds none either has nothing to undo and nothing to answer: only the type's
      // mutator, which a host may have overridden, hears of it, and any change that it makes is
      // this end's own, as it would be anywhere else.
      if (!child && !attr.isKeyed() && !has(authoritative)) {
        attr.remove(entity(), nullptr);
        return;
      }
      if (crossedCreationOf(child)) return;
    }
    applyRemoval(attr, key.address());
  } else {
    attr.flowOut(*this, key.address());
  }
}

bool Adapter::removesSeenChild(Attribute const& attr, Incoming const& record) const {
  // `crosses` counts each record of the entity's that the peer had yet to see, whatever its
  // attribute, under one of a few bits, and until a record goes after the peer has seen all: it
  // may count the place where it never changed. The child that stands there tells for itself.
  if (!record.state || !has(authoritative) || attr.kind != Kind::child || !nboAttrLogOut()) {
    return false;
  }
  if (flowOut() && flowOut()->owes(attr)) return false;
  Kiv::Entity const* const child = childOf(entity(), attr, nullptr);
  Kiv::StreamAdapter const* const known = child ? child->adapterOn(*nboAttrLogOut()) : nullptr;
  return known && known->announced() && known->seenInFull();
}

void Adapter::receiveReference(Attribute const& attr, Incoming const& record) {
  Kiv::AnyValue heldKey(*attr.key);
  void* const key = heldKey.address();
  readValue(record.in, *attr.key, key, false);
  Kiv::EntityId const id = record.in.nextEntityId();
  if (record.apply && ownChangeStands(attr, key)) return;
  // The peer's state of the slot that crossed this end's record of the array gives way, and the
  // slot goes again as this end holds it.
  if (record.apply && stateCrossed(attr, record, key)) return settleSlot(attr, key, record);
  Ptr<Kiv::Entity> target;
  if (id != Kiv::EntityId() && streamDemuxer()) {
    auto const* const current = static_cast<Kiv::Entity const*>(slotOf(entity(), attr, key));
    target = streamDemuxer()->resolveReference(id, record.apply ? current : nullptr, *this, attr.id,
                                               indexOf(key));
  }
  // The peer names, by the id of a child of this end's that has gone, the child that it holds in
  // that one's place, whose creation gave way here to the child that this end put there: until the
  // peer hears of that child, it means it so.
  bool standsIn = false;
  if (!target && record.apply && has(authoritative) && id != Kiv::EntityId()) {
    target = standingFor(id, attr);
    standsIn = target != nullptr;
  }
  if (target && !target->fwkType()->isKindOf(attr.child->type())) {
    throw Kiv::AttrLogEntityException("Entity is the wrong type");
  }
  channelModeIs(Kiv::EntryMode::receiving);
  if (!record.apply) return attr.flowOut(*this, key);
  // The entity went while the record was under way; the peer is told what the slot holds instead,
  // and of that slot alone: the attribute's other slots may hold changes of the peer's that this
  // end has yet to hear. A writable mirror tells it as its change, but for the peer's child that
  // it gave way to where it had made or announced one, and for an entity that a removal of this
  // end's took away before the peer had seen it: once the peer hears of this end's child or of the
  // removal, it names in the slot what it holds then.
  if (id != Kiv::EntityId() && !target) {
    if (!has(authoritative) && streamDemuxer() &&
        (streamDemuxer()->gaveWayTo(id) || streamDemuxer()->wentUnseen(id))) {
      return;
    }
    if (has(writesNeedPermission)) return resend(attr.id);
    writeChange(attr, key);
    record.settled = true;
    return;
  }

  applySet(attr, key, {key, target.ptr()});
  // The entity has left this end's tree, and the log, since the peer named it, and the slot keeps
  // it. The slot goes back, with the entity as an orphan, under an id that both ends then know it
  // by: a reference that the peer writes later names it so, and finds this very entity. A slot that
  // names the child standing in for the peer's goes back too, naming it by this end's id, which the
  // peer hears of with the place. An observer of the slot may have ended the link meanwhile.
  Kiv::NboAttrLog::Out const* const out = nboAttrLogOut();
  if (has(authoritative) && target && out && rawNotifier() &&
      (standsIn || !target->adapterOn(*out))) {
    writeChange(attr, key);
    record.settled = true;
    return;
  }
  settleSlot(attr, key, record);
}

Ptr<Kiv::Entity> Adapter::standingFor(Kiv::EntityId id, Attribute const& slots) const {
  Kiv::NboAttrLog::Demuxer* const demuxer = streamDemuxer();
  auto const* const place = demuxer ? demuxer->placeNamed(id) : nullptr;
  if (!place || place->until <= demuxer->seenByPeer()) return nullptr;
  auto const* const parent = dynamic_cast<Adapter const*>(demuxer->reactor(place->parent));
  if (!parent || !parent->rawNotifier()) return nullptr;
  Attribute const* const attr = parent->table().find(place->attribute);
  if (!attr || !attr->isKeyed()) return nullptr;
  Ptr<Kiv::Entity> standing = childOf(parent->entity(), *attr, place->key.address());
  // This end has taken away the child that stood in, and the peer, which is yet to hear of that,
  // still means it: the slot names it as it names any child that has left the tree.
  if (!standing && place->standing && !place->standing->parent()) standing = place->standing;
  // One that the slot cannot hold stands in for nothing: the slot goes back as it is.
  if (!standing || !standing->fwkType()->isKindOf(slots.child->type())) return nullptr;
  return standing;
}

// ---- Children

void Adapter::receiveCreation(Attribute const& attr, Incoming const& record, std::size_t entityIdAt,
                              bool givesWay) {
  ArgumentValues values;
  for (Argument const* argument : attr.childArguments()) {
    readValue(record.in, *argument->ops, values.add(*argument->ops), true);
  }
  if (entityIdAt) skipTo(record.in, entityIdAt);
  void const* const key = attr.isKeyed() ? values.addresses()[attr.keyPosition] : nullptr;
  // Answered, it is only read: the entry hears of records that arrive as they are applied.
  if (!record.apply) return attr.flowOut(*this, key);

  // The id stays in the input for the writer, which hears of the child and binds its adapter.
  Kiv::EntityId const id = record.in.peekEntityId();
  streamDemuxer()->checkChildId(id, *this);
  // The peer made the child before it had seen all that this end wrote of the attribute. A child
  // that this end made there meanwhile is one that the peer gave way to, and never held, whether
  // this end keeps it now, has taken it away, or has put another in its place: a reference that
  // named it, or an entity under it, found nothing at the peer, which waits. Each goes again, and
  // names the entity as this end then holds it. The peer's creation may also have waited to be
  // written until the peer had seen all of this end's, and then crosses nothing here, though the
  // peer gave way all the same: a slot that names a child which this end has since taken away, or
  // one under it, goes again, and names it as an orphan.
  if (!givesWay && has(authoritative) && streamDemuxer()->hasReferrers()) {
    if (crosses(attr.id)) {
      streamDemuxer()->resendOwnReferences();
    } else {
      streamDemuxer()->resendReferencesToTheGone();
    }
  }
  // The peer tells what stood in the child's place as it was made or sent again, and this end has
  // changed the place since, in a record that the peer had not seen, or has yet to send that
  // change: the state is older than the change, which stands, as a removal's state gives way.
  // Under a key, where the record may have crossed a change of another key, that is so only where
  // the child that the record names no longer stands in the place here: this end took it away or
  // put another there, and the peer takes it away once it hears of that.
  Ptr<Kiv::Entity> const present = childOf(entity(), attr, key);
  // Whether the record only sends again the very child that stands here.
  auto const namesPresent = [&] {
    StreamAdapter const* const holder = streamDemuxer()->reactor(id);
    return holder && holder->rawNotifier() == present;
  };
  // The peer names a child that this end made and has since put another in place of, before it had
  // heard of that: it made nothing, and this end's child stands under its own id, as against a
  // crossed state. Taking the peer's id, as a child that both ends made does, would leave the peer
  // naming this end's child by an id that it no longer answers to.
  bool const namesOwnReplaced = attr.isKeyed() && present && has(authoritative) && id.isOwn() &&
                                crosses(attr.id) && !namesPresent();
  if (givesWay || namesOwnReplaced ||
      (stateCrossed(attr, record, key) && (!attr.isKeyed() || !namesPresent()))) {
    // Where the record names a child under the key that does not stand there, the peer may hold
    // it as one that it made, which it keeps until it hears of the place after that record: a walk
    // of this end's that crossed the record did not take it away there. The place goes again.
    // Until the peer hears of the place, a reference of its own names its child by that id.
    if (namesOwnReplaced) {
      streamDemuxer()->standsFor(id, *this, attr.id, *attr.key, key, *present);
    }
    if (attr.isKeyed() && !namesPresent()) writeChange(attr, key);
    return;
  }
  // This end is taking away the very child that the record names, and an observer that heard it
  // leave its parent has had the record applied before the parent told its adapter: the source
  // wrote the record before it heard of the removal, which is the later change and goes to the
  // source once the parent tells of it.
  if (!present && !has(authoritative) && leftItsPlace(attr, id)) return;
  // The same where the record makes a child that this end has never known in the place of the one
  // that it is taking away: the source took the old child away there and made another, or sent it
  // again under a new id, before it heard of this end's removal. The removal is the later change,
  // and takes the source's child away once the parent tells of it; what the source sends of that
  // child meanwhile finds it gone here.
  if (!present && !has(authoritative) && leavesKnownChild(attr, key)) {
    streamDemuxer()->wentHere(id);
    return;
  }
  // This end has put another child in place, or taken the child away, and that change still
  // waits or the source wrote this before it had seen the removal; or this end has made the child
  // that stands there, and the source wrote this before it heard of it. The change stands, and goes
  // to the source, unless the record only sends again the very child that this end holds.
  bool const crossed = crossedCreationOf(present.ptr());
  if (crossed || ownChangeWaits(attr, key) || (!present && removalCrossed(attr, key))) {
    if (!namesPresent()) {
      StreamAdapter const* const own = present ? present->adapterOn(*nboAttrLogOut()) : nullptr;
      if (crossed) {
        streamDemuxer()->gaveWayTo(id, *own);
      } else if (present) {
        // This end's creation of the child that stands there still waits, or its announcement of
        // one that the peer knew, and counts as written before the record came: the peer's child
        // is given way to as where the two crossed.
        streamDemuxer()->gaveWayTo(id, *present, entityId(), attr.id,
                                   attr.isKeyed() ? attr.key : nullptr, key);
      }
      // The source, which had heard of all that this end wrote of the place, has put a child of
      // its own there since: the child that this end replaced is gone at the source too, and the
      // source's stays there.
      if (!crossed && !attr.isKeyed() && !crosses(attr.id)) flowOut()->forgetReplacement(attr);
      // The place is empty, and this end's removal from it waits: the source hears of that, and
      // takes its child away too.
      if (!present) streamDemuxer()->wentHere(id);
      return;
    }
  }
  Arrival const arriving(*this, values.addresses());
  bool const arrives = present && isArriving(attr, *present);
  StreamAdapter const* const awaited = arrives ? present->adapterOn(*nboAttrLogOut()) : nullptr;
  bool const announcedMeanwhile = awaited && awaited->announcedWhileAwaited();
  StreamAdapter* const adapter = arrives ? peersKnown(*present) : nullptr;
  if (adapter && adapter->entityId() == id) {
    keepChild(attr, *present, *adapter, values, record.state);
    // This end's host announced the child while it waited for this record, which has told what the
    // source holds of it: the announcement goes now, of the child as it stands.
    if (announcedMeanwhile && childOf(entity(), attr, key) == present) defer(attr, key);
    return;
  }
  if (arrives && madeAtBothEnds(*present)) {
    return keepChildMadeAtBothEnds(attr, *present, adapter, id, values);
  }
  // A single child that it replaces hears the settable arguments too, on its way out of the tree.
  Ptr<StreamAdapter> const leaving =
      present && !attr.isKeyed() ? present->adapterOn(*nboAttrLogOut()) : nullptr;
  std::optional<FlagAnchor> silenced;
  if (leaving) silenced.emplace(*leaving, noWriting, true);
  // Where the source wrote this before it had seen this end's latest record of the attribute, it
  // applies that record to the child when it comes, and a removal takes the child away again.
  bool const beforeSeeing = !has(authoritative) && crosses(attr.id);
  // Nothing since the lookup above can have made a child, so `present` still holds.
  applyChildRecord(attr, values.addresses(), id, !present);
  if (has(authoritative) || !streamDemuxer()) return;
  Kiv::Entity const* const made = childOf(entity(), attr, key);
  StreamAdapter const* const bound = made ? made->adapterOn(*nboAttrLogOut()) : nullptr;
  if (!bound || bound->entityId() != id) return;
  // The peer's child has replaced the one that this end announced, or otherwise wrote of in the
  // place, before it heard of the peer's: that change no longer stands here against the peer's
  // records of the place, which are later than this child. A removal of it that the peer wrote
  // before it heard of the announcement takes it away here too; kept, it would be a child that
  // neither the peer holds nor the announcement brings back, and whatever named it would be lost.
  if (present && made != present) {
    streamDemuxer()->ownChangeGaveWay(entityId(), attr.id, attr.isKeyed() ? attr.key : nullptr,
                                      key);
  }
  if (beforeSeeing) streamDemuxer()->madeBeforeSeeing(id);
}

void Adapter::applyArguments(StreamAdapter& adapter, ArgumentList const& list, Arguments values,
                             U32 changesOfThePeer, bool state) {
  Ptr<StreamAdapter> const held = &adapter;
  Ptr<Kiv::Entity> const entity = adapter.kivNotifierEntity();
  // What observers change while the child's record is applied, from its first attribute on.
  auto const* const model = dynamic_cast<Adapter const*>(&adapter);
  std::optional<Observed> scope;
  Observed const* const observed = model ? &Observed::openOn(*model, scope) : nullptr;
  std::size_t position = 0;
  for (Argument const* const each : list) {
    Argument const& argument = *each;
    void const* const value = values[position++];
    if (!argument.set || argument.ops->equal(argument.address(*entity), value)) continue;
    // Nothing is applied on an adapter that has let go of its entity.
    if (!adapter.rawNotifier()) return;
    // Nor over this end's change of it, which goes to the peer.
    if (adapter.changeWaits(argument.id)) continue;
    // Nor, where this end has the last word, does the peer's state of the child undo what this end
    // has changed of it since, in a record that the peer had yet to see or in one that waits.
    if (state && adapter.has(authoritative) &&
        (adapter.crosses(argument.id) ||
         (adapter.flowOut() && adapter.flowOut()->hasDirtyAttributes()))) {
      continue;
    }
    // An observer of an earlier argument may have made a change of its own of this one, which is
    // later than the record, and stands. Where that is not known, any change of an observer's may
    // have been of this one, and the argument takes the record's value and goes again as this
    // end's change.
    if (observed) {
      if (observed->changed(argument.id)) continue;
    } else if (entity->changeCount() != changesOfThePeer) {
      writeAgain(adapter, argument.id);
    }
    // What observers make of the argument meanwhile follows, as it then stands.
    Applying const applying(adapter, argument.id, true);
    auto const holdsAsked = [&] { return isSame(*argument.ops, argument.address(*entity), value); };
    IsActiveAnchor const anchor(adapter, argument.id, nullptr, nullptr, holdsAsked);
    argument.set(*entity, value);
    if (!anchor.waiting()) ++changesOfThePeer;
    // A host's mutator that kept the value held has made a change of this end's own.
    if (anchor.heldOtherwise()) writeAgain(adapter, argument.id);
    adapter.settleCrossing(argument.id);
  }
}

void Adapter::writeAgain(StreamAdapter& adapter, AttributeId id) {
  // It is this end's change of the attribute: what the peer wrote of it before it has heard this
  // gives way to it, as to any change that waits.
  auto* const model = dynamic_cast<Adapter*>(&adapter);
  Attribute const* const attr = model ? model->table().find(id) : nullptr;
  if (!attr || !model->nboAttrLogOut() || model->has(writesNeedPermission))
    return adapter.resend(id);
  model->pendingOutput().noteChange(*attr, nullptr);
}

/// The adapter of a child that a record may name as one that the peer knows. On a new link, a child
/// that the peer sends again is bound first, or what its observers make of the arguments is never
/// sent. Where this end published the child and has yet to send it, the peer cannot know it.
StreamAdapter* Adapter::peersKnown(Kiv::Entity& child) {
  StreamAdapter* const present = child.adapterOn(*nboAttrLogOut());
  if (has(authoritative)) return present;
  if (!present || !present->entityId().namesEntity()) bindChild(child);
  return child.adapterOn(*nboAttrLogOut());
}

/// The peer sent again a child that this end has: it is out of doubt before its other attributes
/// take what the record says of them and its settable arguments are set, once, so that whatever its
/// observers make of them is written or marked.
void Adapter::keepChild(Attribute const& attr, Kiv::Entity& child, StreamAdapter& adapter,
                        ArgumentValues const& values, bool state) {
  Ptr<StreamAdapter> const held = &adapter;
  void const* const key = keyOf(attr, child);
  Kiv::EntityId const id = adapter.entityId();
  adapter.unconfirmedIs(false);
  // Its arguments are set in turn, as records of their own would be.
  auto* const model = dynamic_cast<Adapter*>(&adapter);
  std::optional<Observed> observed;
  if (model) observed.emplace(*model);
  applyArguments(adapter, attr.childArguments(), values.addresses(), child.changeCount(), state);
  // An observer has removed or replaced it, which is this end's change, and has been sent.
  if (childOf(entity(), attr, key) != &child) return;
  ArgumentValues kept;
  gatherAsKept(kept, attr.childArguments(), child, values.addresses());
  applyChildRecord(attr, kept.addresses(), id);
}

bool Adapter::madeAtBothEnds(Kiv::Entity const& child) const {
  // A mirror that takes a child away from a place writes that before whatever it makes there,
  // even where its writes wait, and the removal takes this end's child away first. So a creation
  // of the peer's where this end holds a child is never a replacement: the peer made it before it
  // heard of this end's child, or while its own creation waited and this end's gave way to it.
  if (!has(authoritative) || !streamDemuxer() || !rawNotifier()) return false;
  // Where the entity is also a writable mirror of another log, this end's child may be the source's
  // there, made before the source had seen what this end wrote of the place, such as the removal
  // that the peer here made before its creation: the source takes that child away once it hears,
  // and the peer's child replaces this end's, and goes on as a new one. Any other stays.
  StreamAdapter const* const upward = entity().writableMirrorAdapter(*this);
  if (!upward) return true;
  StreamAdapter const* const above = child.adapterOn(*upward->nboAttrLogOut());
  Kiv::NboAttrLog::Demuxer const* const there = upward->streamDemuxer();
  return !above || !there || !there->madeBeforeSeeing(above->entityId());
}

/// Each end made the child before it heard of the other's. The peer keeps its own, and has let go
/// of all that this end wrote of this one, which it did not know: it gives way to that creation.
/// Here, as anywhere a child is made under a key that holds one, the child stays, with what the
/// host set on it and what it holds, and takes the peer's id. Then all of it goes again, each child
/// under it with its state, as it went first, and what the peer changed of it meanwhile crosses
/// that, as any change of the peer's crosses one of this end's.
void Adapter::keepChildMadeAtBothEnds(Attribute const& attr, Kiv::Entity& child,
                                      StreamAdapter* known, Kiv::EntityId id,
                                      ArgumentValues const& values) {
  Kiv::NboAttrLog::Out const& out = *nboAttrLogOut();
  // One whose creation waits takes the id as the record's child would, and goes with it.
  if (!known || !known->announced()) {
    bindChild(child);
    known = child.adapterOn(out);
    if (!known || known->entityId() != id) return;
  }
  StreamAdapter& adapter = *known;
  Ptr<StreamAdapter> const held = &adapter;
  auto const forget = [&out](auto const& self, Adapter const& above) -> void {
    anyOwnedChild(above.entity(), above.table(), [&](Kiv::Entity& each) {
      StreamAdapter* const below = each.adapterOn(out);
      if (!below) return false;
      below->announcedIs(false);
      auto const* const model = dynamic_cast<Adapter const*>(below);
      if (model && model->rawNotifier()) self(self, *model);
      return false;
    });
  };
  auto const* const model = dynamic_cast<Adapter const*>(&adapter);
  if (model && model->rawNotifier()) forget(forget, *model);
  adapter.doEntityIdIs(id);
  keepChild(attr, child, adapter, values);
  if (!adapter.kivNotifierEntity() || adapter.entityId() != id || !streamDemuxer()) return;
  streamDemuxer()->madeAtBothEnds(adapter);
  adapter.sendAllAgain();
  // A reference of this end's that named the child, or one under it, named it by an id that the
  // peer never took, and the peer waits for the slot to come again. Where the two creations crossed
  // on the log, the references went again as the record arrived; but the peer's creation may have
  // waited for room while this end's went, and come after the peer had seen all of this end's.
  if (streamDemuxer() && streamDemuxer()->hasReferrers() && isNamedUnder(&child)) {
    streamDemuxer()->resendOwnReferences();
  }
}

/// Creates, keeps or replaces the child as the record asks, and confirms it.
void Adapter::applyChildRecord(Attribute const& attr, Arguments arguments, Kiv::EntityId id,
                               bool absent) {
  if (attr.isKeyed()) {
    applyKeyedCreation(attr, arguments, id, absent);
    confirm(attr, arguments[attr.keyPosition]);
  } else {
    applySingleCreation(attr, arguments, id);
  }
  channelModeIs(Kiv::EntryMode::receiving);
}

/// Whether the record may give its id to `child`: not to one that it is about to replace, nor to
/// one that an observer has put in the new one's place.
bool Adapter::isArriving(Attribute const& attr, Kiv::Entity const& child) const {
  Arrival const* const arrival = Arrival::of(*this);
  if (!arrival || !arrival->arguments()) return false;
  // The echo's test compared the same constants of the same child just now, and they never change.
  return arrival->tookHeld(child) || hasConstants(attr, child, arrival->arguments());
}

/// `holds` for the echo of a creation. It tells the record under way which child it found.
bool Adapter::holdsCreated(Attribute const& attr, void const* key, Arguments asked) const {
  Kiv::Entity const* const child = childOf(entity(), attr, key);
  bool const held = child && hasConstants(attr, *child, asked);
  Arrival const* const arrival = Arrival::of(*this);
  if (arrival) arrival->heldIs(asked, held ? child : nullptr);
  return held;
}

/// Whether each constant argument of `child` is the one given.
bool Adapter::hasConstants(Attribute const& attr, Kiv::Entity const& child, Arguments given) {
  for (Argument const* argument : attr.childArguments()) {
    void const* const value = *given++;
    if (!argument->set && !argument->ops->equal(argument->address(child), value)) return false;
  }
  return true;
}

/// Whether the peer has deleted `child` and created another, and the log shows only the creation.
bool Adapter::peerReplaced(Kiv::Entity const* child, Kiv::EntityId id) const {
  if (!child || !streamDemuxer()) return false;
  if (has(authoritative)) {
    // A child whose creation this end has yet to write is none that the peer knows: the peer has
    // put a child of its own in its place.
    StreamAdapter const* const adapter = child->adapterOn(*nboAttrLogOut());
    if (!adapter || !adapter->entityId().namesEntity()) return true;
  }
  return streamDemuxer()->checkEphemeralEntityDeletion(child, id);
}

void Adapter::applyCreation(Attribute const& attr, Arguments arguments) {
  void const* const key = attr.isKeyed() ? arguments[attr.keyPosition] : nullptr;
  auto const holdsAsked = [&] { return holdsCreated(attr, key, arguments); };
  IsActiveAnchor const anchor(*this, attr.id, attr.key, key, holdsAsked);
  attr.set(entity(), arguments);
  // A child that was kept is not announced, but it is bound and confirmed all the same.
  if (anchor.waiting()) writeChange(attr, key);
}

void Adapter::applyKeyedCreation(Attribute const& attr, Arguments arguments, Kiv::EntityId id,
                                 bool absent) {
  void const* const key = arguments[attr.keyPosition];
  entity().countAccess();
  if (!absent && peerReplaced(childOf(entity(), attr, key), id)) applyRemoval(attr, key);
  try {
    Kiv::Expect const expect(Kiv::ExceptionId::nameInUse);
    applyCreation(attr, arguments);
  } catch (Kiv::NameInUseException const&) {
    applyRemoval(attr, key);
    // An observer may have taken the key again. That is the later change, and goes to the peer.
    if (!childOf(entity(), attr, key)) applyCreation(attr, arguments);
  }
}

void Adapter::applySingleCreation(Attribute const& attr, Arguments arguments, Kiv::EntityId id) {
  auto const holdsAsked = [&] { return holdsCreated(attr, nullptr, arguments); };
  IsActiveAnchor const anchor(*this, attr.id, nullptr, nullptr, holdsAsked);
  // Held, so that a child made in its place cannot take its address.
  Ptr<Kiv::Entity> const before = childOf(entity(), attr, nullptr);
  attr.set(entity(), arguments);
  if (!anchor.waiting()) return;

  entity().countAccess();
  // An observer of the child that left has put a child of the record's constants in its place as
  // it heard of the record, and the parent kept that one in place of the record's. That is this
  // end's change, later than the record, and it stands: the child takes the peer's id, and all of
  // it goes as the observer made it.
  Ptr<Kiv::Entity> const standing = childOf(entity(), attr, nullptr);
  if (has(authoritative) && standing && standing != before && streamDemuxer() &&
      !standing->adapterOn(*nboAttrLogOut()) && hasConstants(attr, *standing, arguments)) {
    bindChild(*standing);
    if (StreamAdapter* const bound = standing->adapterOn(*nboAttrLogOut())) bound->sendAllAgain();
    return;
  }
  if (peerReplaced(standing.ptr(), id)) {
    applyRemoval(attr, nullptr);
    applyCreation(attr, arguments);
  } else {
    writeChange(attr, nullptr);
  }
}

bool Adapter::hasConstantsOf(Kiv::Entity const& other) const {
  for (Argument const* argument : ArgumentList(table().constructor)) {
    if (argument->set || argument->isName()) continue;
    if (!argument->ops->equal(argument->address(entity()), argument->address(other))) return false;
  }
  return true;
}

bool Adapter::doAdoptArguments(Kiv::Entity const& other) {
  if (!hasConstantsOf(other)) return false;
  ArgumentList const list(table().constructor);
  ArgumentValues values;
  for (Argument const* argument : list) values.add(*argument->ops, argument->address(other));
  applyArguments(*this, list, values.addresses(), entity().changeCount());
  return true;
}

}  // namespace Qos::Pattern
