#pragma once

#include <Kiv/log/StreamAdapter.h>
#include <Qos/pattern/entity/Entity.h>
#include <Qos/pattern/stream/FlowOut.h>

namespace Qos::Pattern {

class ArgumentValues;

/// The stream adapter of a model entity.
///
/// A change is written at once while the log has room. Otherwise it is marked on the FlowOut, and
/// the scheduled flow-out sends the attribute's state as it is by then. A mark is cleared only
/// after its record is on the log. The peer's records are applied through the entity's mutators.
class KIV_PUBLIC Adapter : public Kiv::StreamAdapter {
 public:
  EntityDescription const& table() const {
    return *static_cast<EntityDescription const*>(description());
  }
  Kiv::KivType* streamedType() const override { return table().constructor.type(); }
  FlowOut* flowOut() const { return static_cast<FlowOut*>(StreamAdapter::flowOut()); }

  /// Final: a change of a scalar or a string runs none of an observer's code here, so the adapter
  /// is told of values unheld.
  void onChange(AttributeId id, void const* key) final;
  /// Runs `onFoo` of an attribute that is no constructor argument. For a collection, `id` may be
  /// negative, and `key` points to the key.
  virtual void doNotification(AttributeId id, void* key);

  AttributeId handleAttrFlowOut(AttributeId start) override;
  /// Writes the scalars and single children at once while the log has room, in the order of the
  /// scheduled flow-out. A FlowOut is made only for what has to wait: the rest once the log is
  /// full, and the attributes from the first collection or string on, whose walks it keeps.
  void sendState() override;
  void sendAllAgain() override;
  void writeReferenceToTheGone(AttributeId id, U8 slot, Kiv::Entity const* within) override;
  bool kivInstantiateSerialize() override;
  /// Has the walk or the string that stands half way at the FlowOut's attribute start again.
  virtual void freeResyncState(Ptr<Kiv::NboAttrLog::FlowOut> const& pending);
  void doRemountSelf(Ptr<Out> const& out) override;

  /// An opening doubts every entry of the collection; the close removes those still in doubt.
  void handleAttrTransaction(AttributeId id, AttrTransactionType type, U32 extra) override;
  void syncModeIs(SyncMode mode) override;
  bool hasConstantsOf(Kiv::Entity const& other) const override;
  bool doAdoptArguments(Kiv::Entity const& other) override;
  void awaitTree() override;
  bool holdsChangeOf(Kiv::Entity const& child) const override;
  bool mayBeNamed() const override { return table().namedByReferences; }

  /// Gives the child an adapter on this log, unless it has one, and writes its creation record.
  Ptr<Kiv::StreamAdapter> attachChild(AttributeId id, Kiv_BitSet bits, Kiv::Entity* child,
                                      U32 depth, Kiv::PtrInterface* owner);
  /// The same for a child that has just been looked up on the log, which this adapter has:
  /// `present` is the child's adapter there, or null.
  Ptr<Kiv::StreamAdapter> attachChild(AttributeId id, Kiv_BitSet bits, Kiv::Entity& child,
                                      U32 depth, Kiv::PtrInterface* owner,
                                      Kiv::StreamAdapter* present);

  /// The creation of `child`, which the peer did not know, has gone ahead of this adapter's turn,
  /// with its state: the entry is written, as the turn would have written it. A mark of it that
  /// stayed would send it a second time, and would hold it here against the peer's later removal
  /// as a change of this end's that waits.
  void wroteChildAhead(Attribute const& attr, Kiv::Entity const& child);
  /// Where this end mirrors the entity: the removal of the child that it took away from the place
  /// under `key` while its writes waited, which goes before whatever stands there now, unless
  /// that is the very child, which both ends know (`known`). So does one that a single child
  /// replaced, but as state: where the source has changed the place since, it has another child
  /// there, which stays.
  void writeRemovalThatWaits(Attribute const& attr, void const* key, bool known);

  /// Reads a value of `type` from the peer and checks it, but keeps a number that names no
  /// enumerator, which `counting` counts if there is one: the peer may be newer.
  static void readTolerantly(In& in, Kiv::ValueOps const& type, void* value,
                             Kiv::NboAttrLog::Demuxer* counting);

 protected:
  Adapter(EntityDescription const& table, Kiv_BitSet bits, Entity* entity, Ptr<Out> const& out,
          Kiv::PtrInterface* owner);

  // The generated members name these.

  /// Writes the attribute's present state, or its entry's, or leaves it pending.
  void serialize(AttributeId id, void const* key) { Adapter::onChange(id, key); }
  /// The same with the entry given: a value, a child or a referenced entity; null for none.
  void serializeEntry(AttributeId id, void const* key, void const* entry);
  /// Sends a string or a collection as far as the log has room. True unless it stopped with some
  /// of it still to send; the dirty keys of a map wait for a FlowOut that stands on the map.
  bool serializeWhole(AttributeId id);
  /// The child's adapter on this log; null if there is none.
  Ptr<Kiv::StreamAdapter> childAdapter(Kiv::Entity const* child) const {
    return child && nboAttrLogOut() ? child->adapterOn(*nboAttrLogOut()) : nullptr;
  }
  /// Takes the child's adapter off this log, and returns it; null if there is none.
  Ptr<Kiv::StreamAdapter> detachChild(Kiv::Entity const* child);

 private:
  /// What became of a change: `suspended` is deferred too, but waits by itself for what the log
  /// cannot give it now, an entity's id or a larger limit. In an array it holds back no other
  /// change. In a map it holds back the map's later changes, those of a walk that stands on it or
  /// those of its later dirty keys, and until then those of the entity's other collections.
  enum class Outcome { written, skipped, deferred, suspended };

  /// `attachChild` for the attribute that holds the child, as a writer that has it found.
  Ptr<Kiv::StreamAdapter> attachChild(Attribute const& attr, Kiv_BitSet bits, Kiv::Entity& child,
                                      U32 depth, Kiv::PtrInterface* owner,
                                      Kiv::StreamAdapter* present);
  /// How far a walk of a map came: to its end, or to its end and then to a full log, or not.
  enum class Walk { ended, stoppedAtEnd, halfWay };

  Entity& entity() const { return static_cast<Entity&>(*rawNotifier()); }
  Attribute const& attribute(AttributeId id) const { return *table().find(id); }
  FlowOut& pendingOutput() { return static_cast<FlowOut&>(needFlowOut()); }
  /// Marks the change, if it is to be written later.
  Gate gate(Attribute const& attr, void const* key) {
    Gate const verdict = gateFor(attr.id, key, *attr.descriptor);
    if (verdict == Gate::later) defer(attr, key);
    // A change while a record sets several attributes in turn.
    if (observed_ && verdict != Gate::echo) [[unlikely]]
      noteObserved(attr.id);
    return verdict;
  }
  static Outcome unwritten(Gate verdict) {
    return verdict == Gate::later ? Outcome::deferred : Outcome::skipped;
  }

  /// A child came or went here. What waited of one that went, or of an entity under it, may wait
  /// for nothing now, as for a doubt that no record will lift: what is parked has a turn, which
  /// lets go of it.
  void childCameOrWent() const;

  // Writers.cpp: one change
  /// `onChange` while a record of the peer's is being applied, which may be the change's echo.
  [[gnu::noinline]] void onChangeWhileApplying(AttributeId id, void const* key);
  Outcome writeChange(Attribute const& attr, void const* key);
  Outcome writeEntry(Attribute const& attr, void const* key, void const* entry);
  template <class Write>
  Outcome writeOrDefer(Attribute const& attr, void const* key, Write write);
  template <class Write>
  Outcome writeWithEntityId(Attribute const& attr, void const* key, Write write);
  /// `alone` keeps a slot to itself, where it waits for more than room.
  Outcome defer(Attribute const& attr, void const* key, bool alone = false);
  /// Whether the single child of `attr` has just taken the place of one that both ends know.
  bool replacesKnownChild(Attribute const& attr) const;
  /// Whether the child of `attr` under `key`, or the single one, which both ends know, is being
  /// taken away, and another stands there already, which an observer of the one that leaves made.
  bool leavesKnownChild(Attribute const& attr, void const* key) const;
  Outcome writeScalar(Attribute const& attr);
  /// `writeScalar` of this end's change, whose outcome nobody asks.
  void changeScalar(Attribute const& attr);
  Outcome writeChild(Attribute const& attr, void const* key, Kiv::Entity* child);
  Outcome writeValueEntry(Attribute const& attr, void const* key, void const* value);
  Outcome writeReference(Attribute const& attr, void const* key);
  bool writeText(Attribute const& attr);
  void writePiece(Attribute const& attr, Kiv::String8 const& text, std::size_t& position);
  void writeArguments(Out& out) override;

  // ScheduledFlowOut.cpp: what is pending
  /// `sendState`, but for what it tells the FlowOut of the state that waits.
  void writeState();
  bool flowOutStep(Attribute const& attr, FlowOut& pending);
  bool writeCollection(Attribute const& attr);
  Outcome writeMember(Attribute const& attr, Kiv::MapGeneric::Cursor const& at);
  Walk walkMap(Attribute const& attr, FlowOut& pending);
  bool writeDirtyKeys(Attribute const& attr, FlowOut& pending);
  /// The record that takes away the child under `key`, or the single child.
  void writeRemoval(Attribute const& attr, void const* key);
  /// Tells the log that what stands under `key`, or as the single child, has just been written.
  void wrotePlace(Attribute const& attr, void const* key);
  bool walkArray(Attribute const& attr);

  // Reader.cpp: the peer's records
  class Observed;
  /// The innermost on this thread; null while there is none.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local Observed* observed_;
  /// Tells the `Observed` under way on this adapter, if any, of a change that it writes or marks.
  void noteObserved(AttributeId id) const;
  /// Whether a change of this end's, of the attribute or of its entry under `key`, waits to be sent
  /// where this end mirrors the entity. A record of the source's for the same then crossed that
  /// change, which is the later of the two, as it would have been had the log taken it at once: the
  /// record is dropped, and the change goes to the source, which applies it.
  bool ownChangeWaits(Attribute const& attr, void const* key) const {
    return flowOut() && !has(authoritative) && flowOut()->holdsChange(attr, key);
  }
  /// The same, or whether such a change has gone to the source in a record that the source had yet
  /// to see as it wrote the record in hand. The source answers that change with what it holds once
  /// it has applied it, and the record in hand, which is older, is dropped: applied, it would take
  /// the attribute back until the answer came, and a change of this end's host back to the value
  /// that it took would then change nothing, and be lost.
  bool ownChangeStands(Attribute const& attr, void const* key) const {
    return ownChangeWaits(attr, key) || ownChangeUnseen(attr.id, key ? attr.key : nullptr, key);
  }
  /// At the authoritative end, whether a record of the peer's that the peer marked as state, what
  /// the entity held as it was made or as it is sent again, crossed this end's own change of the
  /// attribute, or what this end has yet to send of it; for an entry of a map or a slot under
  /// `key`, this end's change of that entry or slot that waits. The state is older than either,
  /// which stands: the peer cannot have seen what waits to be sent. A record that crossed stands
  /// for the whole attribute, whatever its key. Nor does the state of an entry of a map, or of a
  /// child of a collection, stand while this end's pass over it has yet to close: the close takes
  /// away at the peer each entry that the pass did not send, and a record of state confirms none
  /// there; a child made here from that state, behind where the pass stands, would go unsent.
  bool stateCrossed(Attribute const& attr, Incoming const& record,
                    void const* key = nullptr) const {
    if (!record.state || !has(authoritative)) return false;
    if (crosses(attr.id)) return true;
    FlowOut const* const pending = flowOut();
    if (!pending) return false;
    if (!key) return pending->owes(attr);
    return pending->holdsChange(attr, key) || (attr.isMap() && pending->owesWalk(attr));
  }
  /// Whether a record of the peer's for a scalar, a string or a single child gives way to this
  /// end's change of it.
  bool yieldsTo(Attribute const& attr, Incoming const& record) const {
    return ownChangeStands(attr, nullptr) || stateCrossed(attr, record);
  }
  /// At the authoritative end, whether the peer's removal of the single child, which it marked as
  /// state as a writable mirror marks the removal of a child that it replaced, takes away the
  /// child that stands here all the same: the peer had seen all of this end's records of that
  /// child, and this end has no change of the place waiting. The peer then replaced this very
  /// child, and a creation that follows is the peer's new one, not one that both ends made.
  bool removesSeenChild(Attribute const& attr, Incoming const& record) const;
  /// Whether the record being applied on this thread is one of state.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local bool receivingState_;
  bool changeWaits(AttributeId id) const override {
    Attribute const* const attr = table().find(id);
    return attr && ownChangeStands(*attr, nullptr);
  }
  bool receive(Incoming& record) override;
  /// Whether applying the record runs none of an observer's code, so that it needs no hold.
  bool appliesUnheld(Attribute const& attr, Incoming const& record) const;
  std::size_t unwrapAlternativeIds(Incoming& record) const;
  /// A number that is no enumerator is counted and kept, if `tolerant`: the peer may be newer.
  void readValue(In& in, Kiv::ValueOps const& type, void* value, bool tolerant);
  /// `unheld` as `appliesUnheld` tells it.
  void receiveScalar(Attribute const& attr, Incoming const& record, bool unheld);
  /// The same for a value that is built and destroyed.
  [[gnu::noinline]] void receiveBuiltScalar(Attribute const& attr, Incoming const& record);
  /// Reads the scalar's value into `value`, which has room for it, and applies or answers it.
  /// `stores` tells that the adapter may store the value itself, as the mutator would.
  void receiveScalarAt(Attribute const& attr, Incoming const& record, void* value,
                       bool stores = false);
  void receiveText(Attribute const& attr, Incoming const& record);
  void receiveEntry(Attribute const& attr, Incoming const& record);
  void receiveReference(Attribute const& attr, Incoming const& record);
  void receiveRemoval(Attribute const& attr, Incoming const& record);
  /// At the authoritative end, has a slot of the peer's that crossed a record of this end's of the
  /// array sent again.
  void settleSlot(Attribute const& attr, void const* key, Incoming const& record);
  /// `givesWay` tells that the record is the state of an entity whose state gives way here as a
  /// whole, and is not applied.
  void receiveCreation(Attribute const& attr, Incoming const& record, std::size_t entityIdAt,
                       bool givesWay = false);
  /// Sets an entity's settable constructor arguments as changes that came in on `adapter`'s log.
  /// Its parent's `fooIs` would set them too, but the adapter would then write them back.
  /// `changesOfThePeer` is the entity's change count had nothing but the record's own mutators
  /// changed it since the record began: each counts one change where it announced what the record
  /// asked for, and none where a host's override kept the value held.
  /// `state` tells that the record is one of state, which names the very child that stands here.
  static void applyArguments(StreamAdapter& adapter, ArgumentList const& list, Arguments values,
                             U32 changesOfThePeer, bool state = false);
  /// `absent` tells that the caller has just found no child under the key.
  void applyKeyedCreation(Attribute const& attr, Arguments arguments, Kiv::EntityId id,
                          bool absent);
  void applySingleCreation(Attribute const& attr, Arguments arguments, Kiv::EntityId id);
  void applyCreation(Attribute const& attr, Arguments arguments);
  StreamAdapter* peersKnown(Kiv::Entity& child);
  /// Has the attribute of `adapter`'s entity, which an observer changed while a record of the
  /// peer's set several in turn, written again as it stands once the record is done.
  static void writeAgain(StreamAdapter& adapter, AttributeId id);
  void keepChild(Attribute const& attr, Kiv::Entity& child, StreamAdapter& adapter,
                 ArgumentValues const& values, bool state = false);
  /// Whether a creation of the peer's, under a new id where this end holds `child`, is one that
  /// both ends made.
  bool madeAtBothEnds(Kiv::Entity const& child) const;
  /// Keeps `child`, which both ends made, under the peer's id `id`, and sends all of it again.
  /// `known` is its adapter on this log, or null.
  void keepChildMadeAtBothEnds(Attribute const& attr, Kiv::Entity& child, StreamAdapter* known,
                               Kiv::EntityId id, ArgumentValues const& values);
  void applyChildRecord(Attribute const& attr, Arguments arguments, Kiv::EntityId id,
                        bool absent = false);
  bool holds(Attribute const& attr, void const* key, Arguments asked) const;
  bool holdsCreated(Attribute const& attr, void const* key, Arguments asked) const;
  static bool hasConstants(Attribute const& attr, Kiv::Entity const& child, Arguments given);
  /// Each returns whether the mutator announced what the record asked for, the one change of the
  /// entity that the peer knows of.
  bool applySet(Attribute const& attr, void const* key,
                std::initializer_list<void const*> arguments);
  /// `applySet` of a scalar, whose one argument is `value`.
  bool applyValue(Attribute const& attr, void const* value);
  /// After a record was applied without its echo: tells the peer what the entity holds where
  /// that is not what the record asked for (`IsActiveAnchor::heldOtherwise`), and otherwise passes
  /// the record on as a change toward a source of this end's.
  [[gnu::noinline]] void unheard(Attribute const& attr, void const* key, bool heldOtherwise);
  bool applyRemoval(Attribute const& attr, void const* key);
  /// Whether this end has made `child`, and the source wrote the record under way before it had
  /// seen the child's creation: the creation is the later change, and the record gives way to it.
  bool crossedCreationOf(Kiv::Entity const* child) const;
  /// Whether this end, which mirrors the entity, has written its removal of a child from the place,
  /// and the source wrote the record under way before it had seen that removal. The source takes
  /// its own child away when the removal comes, and a creation in the record gives way to it, as to
  /// a removal that waits: made here, the child would stand until the source's answer took it away,
  /// and a host that made it again meanwhile would find it, make nothing, and lose its creation.
  bool removalCrossed(Attribute const& attr, void const* key) const {
    return !has(authoritative) && crosses(attr.id) && removalCrossedInFull(attr, key);
  }
  bool removalCrossedInFull(Attribute const& attr, void const* key) const;
  /// Whether the child that this log knows by the peer's `id` is leaving this entity's `attr`: this
  /// end is taking it away, and the entity has not told its adapter yet.
  bool leftItsPlace(Attribute const& attr, Kiv::EntityId id) const;
  /// Whether a reference of this end's on this log has named the entity, or one under it.
  bool isNamedUnder(Kiv::Entity const* top) const;
  bool isArriving(Attribute const& attr, Kiv::Entity const& child) const;
  bool peerReplaced(Kiv::Entity const* child, Kiv::EntityId id) const;
  /// The child, of a kind that `slots` holds, that stands where the peer's child with that id gave
  /// way to it, which the peer names by that id until it has heard of this one; or null.
  Ptr<Kiv::Entity> standingFor(Kiv::EntityId id, Attribute const& slots) const;

  // Transactions.cpp
  void doubt(Attribute const& attr, Kiv::PtrInterface& member);
  void keepUnsent(Attribute const& attr, Kiv::Entity& child);
  void keepUnsent(Attribute const& attr);
  StreamAdapter* awaitingAdapter(Kiv::MapGeneric::Cursor const& at) const;
  void awaitTree(Kiv::Entity& child);
  void confirm(Attribute const& attr, void const* key);
  bool isDoubted(Attribute const& attr, Kiv::PtrInterface const& member) const;
  bool sweep(Attribute const& attr);
  void transactAllBySyncMode();
};

}  // namespace Qos::Pattern
