#pragma once

#include <Kiv/log/AdapterTable.h>

#include <deque>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Kiv {
class Endpoint;
class Link;
}  // namespace Kiv

namespace Kiv::NboAttrLog {

/// One end of an attribute log: its input and output, and the stream adapters on it, which it holds
/// by entity id and to which it hands the peer's records.
class KIV_PUBLIC Demuxer : public PtrInterface {
  friend class Kiv::StreamAdapter;
  // Each sets its hook below, which holds one call: a host's would displace theirs.
  friend class Kiv::Endpoint;
  friend class Kiv::Link;

 public:
  explicit Demuxer(String8 peerName, std::size_t outputLimit = Out::defaultLimit);
  ~Demuxer() override;

  Ptr<Out> const& out() const { return out_; }
  Ptr<In> const& in() const { return in_; }
  FlowOutScheduler& scheduler() { return scheduler_; }
  FlowOutScheduler const& scheduler() const { return scheduler_; }

  bool isOpen() const { return in_->demuxer(); }
  /// Why the log ended; empty while it is open.
  String8 const& error() const { return error_; }
  /// Who or what ends a log.
  enum class Ending : bool {
    /// What it read or wrote: a record that it could not apply or write, or its connection.
    onItsOwn,
    /// Its host, or another log that has taken its root.
    byHost,
  };
  /// Ends the log and lets go of its adapters. The first reason stands.
  void fail(String8 const& reason, Ending ending = Ending::onItsOwn);
  /// What `fail` calls, once and last, with `context` and who ended it: for whoever holds the
  /// descriptor, which tells the peer. Null for nothing.
  using Ended = void (*)(void* context, Ending ending);
  /// What `fail` adds to its reason, from whoever holds the input, which may hold half a record:
  /// nothing if it returns the empty string. Null for nothing.
  using Describe = String8 (*)(void const* context);
  /// "attribute of entity", for an error text.
  String8 describe(EntityId entity, AttributeId attribute) const;

  // ---- Adapters

  /// Null if none has the id.
  StreamAdapter* reactor(EntityId id) const { return reactors_.find(id); }
  void reactorIs(EntityId id, StreamAdapter& adapter);
  /// Gives an adapter that has no id the next one of this end's, as `newEntityId` would, and holds
  /// it by that id, which no other can have: the peer names only ids handed out before.
  void newReactorIs(StreamAdapter& adapter);
  void reactorDel(EntityId id);
  /// Holds an adapter that has no id yet: its entity stood here before the link was made, and the
  /// peer has yet to send it again. It hears this end's changes of the entity meanwhile.
  void awaitId(Ptr<StreamAdapter> adapter);
  std::size_t reactorCount() const { return reactors_.size(); }
  /// Whether an entity here has had the id: any of this end's, or one of the peer's that an
  /// adapter has taken, or that the peer handed out before one that an adapter has. The peer hands
  /// its ids out in order, and mostly names them in that order too.
  bool hasBound(EntityId id) const { return id.isOwn() || id.sequenceNumber() <= peersLastBound_; }

  /// Raises `EntityIdUnavailableException` while the log holds as many adapters as its limit.
  EntityId newEntityId();
  /// The most adapters that the log holds at once. A change whose entity would need an id beyond
  /// it waits until one is free, or the limit is raised.
  void entityLimitIs(std::size_t limit) {
    if (limit > entityLimit_) scheduler_.wakeParked();
    entityLimit_ = limit;
  }

  // ---- Input

  /// Counts a record of the peer, before it is applied.
  void countReceived() { ++received_; }
  /// The peer's next record of an entity tells what the entity holds, and is no change of it.
  void nextIsStateIs() { nextIsState_ = true; }
  U64 received() const { return received_; }
  /// Hands a record of the attribute, whose body of `bodySize` bytes stands in `in()`, to its
  /// entity. One for an entity that has gone is dropped.
  [[gnu::always_inline]] void dispatch(EntityId entity, AttributeId attribute, U32 bodySize) {
    // The orphan of the record before is held while this one is applied, and no longer. Most
    // records follow none, and take no frame for it.
    if (orphan_) [[unlikely]]
      return dispatchHoldingOrphan(entity, attribute, bodySize);
    apply(entity, attribute, bodySize);
  }

  /// Whether either end can have handed out that id.
  bool isPlausible(EntityId id) const;
  /// Raises `AttrLogFormatException` unless `parent` may give that id to a child.
  void checkChildId(EntityId id, StreamAdapter const& parent) const;
  /// Whether the peer has replaced `child` by another entity, the one with the given id.
  bool checkEphemeralEntityDeletion(Entity const* child, EntityId id) const;

  /// Tells the peer how many of its records have arrived, unless it knows.
  void acknowledge();
  /// The same, once `acknowledgeEvery` records have arrived since the peer was last told. An end
  /// that publishes calls it after its input, so that a peer that changes its mirrors hears what
  /// has arrived though this end writes nothing of its own: that peer keeps notes of its records
  /// until then.
  void acknowledgeIfOwedMany() {
    if (received_ - acknowledged_ >= acknowledgeEvery) acknowledge();
  }
  /// The same, where this end mirrors a tree and many entities have left it since its last record:
  /// each note of `wentHere` waits for a record of this end's that the peer has seen, and a host
  /// that writes nothing would keep them all. Called between records.
  void acknowledgeIfWentMany() {
    if (!manyWent_) return;
    noteSentOnceNoRemovalKeptBack();
    if (!wentInOrder_.empty() && wentInOrder_.back().record > out_->recordCount()) acknowledge();
  }
  /// Whether `mostWentUnacknowledged` or more notes of `wentHere` wait.
  bool manyWent() const { return manyWent_; }
  /// What was kept back has been sent as far as the log had room. Once nothing is, the notes that
  /// wait for that take their records: a peer's "seen" may come only while this end's host has
  /// something kept back again.
  void sentKeptBack() {
    noteSentOnceNoRemovalKeptBack();
    if (!goneUnseen_.empty()) stampGone();
  }
  /// Whether records of the peer's have arrived since the peer was last told.
  bool owesAcknowledgement() const { return acknowledged_ != received_; }
  /// How many of this end's records the peer had seen when it wrote its latest.
  U64 seenByPeer() const { return seenByPeer_; }
  /// Whether the peer has seen every record of this end's, and none is kept back.
  bool peerHasSeenAll() const;
  void seenByPeerIs(U64 records);
  /// This end, which mirrors the tree, has made a child in it, the entity `made`, and written its
  /// creation as its record number `record`. `made` is null for an adapter that has left its
  /// entity.
  void madeHere(EntityId child, U64 record, Entity const* made);
  /// Whether the peer wrote its latest record before it had seen this end's creation of the child
  /// with that id. A record of the peer's for the child's place then crossed the creation, which is
  /// the later of the two: the peer applies it, and sends the place again if it has to.
  bool crossesCreation(EntityId child) const;
  /// Both ends made the child of `adapter`, before either heard of the other's, and this end keeps
  /// its own under the peer's id and sends all of it again. Until the peer has seen that, what it
  /// writes of the child's state tells only how it made its own, and gives way to what this end
  /// holds.
  void madeAtBothEnds(StreamAdapter const& adapter);
  /// Whether the peer's record of the state of the adapter's entity is one of those.
  bool stateGivesWay(StreamAdapter const& adapter) {
    return !madeAtBothEnds_.empty() && stateGivesWayInFull(adapter);
  }
  bool hasUnseenCreations() const { return !unseenMade_.empty(); }
  /// This end, which mirrors the tree, gives way to the peer's creation of a child, with the id
  /// `peers`, that crossed its own creation of the child of `adapter` in the same place. Once the
  /// peer hears of this end's child, it sends again what it wrote that named its own.
  void gaveWayTo(EntityId peers, StreamAdapter const& adapter);
  /// The same where this end's creation of `child`, under `key` of type `keyType` of attribute `id`
  /// of the entity `parent`, or as its single child for a null type, still waits to be written, as
  /// the change that the peer's crossed, or its announcement of a child that the peer knew: the
  /// peer is to see the record that `madeHere` tells of, or else the one that `wrotePlace` tells of
  /// once this end has written the place.
  void gaveWayTo(EntityId peers, Entity const& child, EntityId parent, AttributeId id,
                 ValueOps const* keyType, void const* key);
  /// This end, which may have given way there, has just written what stands in that place of
  /// `parent`'s entity: the creation of a child or the removal of what stood there. A child of
  /// `gaveWayTo` there, that stands or has left, is told of by now.
  void wrotePlace(StreamAdapter const& parent, AttributeId id, ValueOps const* keyType,
                  void const* key) {
    if (!gaveWayPlaces_.empty() || !standsFor_.empty()) wrotePlaceInFull(parent, id, keyType, key);
  }
  /// Whether the peer wrote a record that names that id before it had seen such a creation of this
  /// end's: the id then names no entity that has gone.
  bool gaveWayTo(EntityId peers) const {
    return !gaveWay_.empty() && gaveWay_.contains(peers.value());
  }
  /// This end, which publishes the tree, has let the peer's creation of a child under `named`, the
  /// id of a child of this end's that it has since put another in place of, give way to the child
  /// that stands in that place now: under `key` of type `keyType` of attribute `id` of `parent`'s
  /// entity. A reference that the peer writes before it has seen this end's record of the place
  /// names its child by the old id, and means the child that stands there then, or else `standing`,
  /// the one that stood there as the peer's gave way to it, where this end has taken that away.
  void standsFor(EntityId named, StreamAdapter const& parent, AttributeId id,
                 ValueOps const& keyType, void const* key, Entity& standing);
  /// A place of `standsFor`.
  struct NamedPlace {
    EntityId parent;
    AttributeId attribute = 0;
    AnyValue key;
    /// The count of this end's records that the peer is to have seen, `sendingAgain` until this end
    /// has written the place.
    U64 until = sendingAgain;
    /// The child that stood there as the peer's gave way to it, kept while the note stands: where
    /// this end has taken it away since, a reference of the peer's still means that very child.
    Ptr<Entity> standing;
  };
  /// The place of `standsFor` that the peer's id names, while the peer may name it so; or null.
  NamedPlace const* placeNamed(EntityId named) const {
    if (standsFor_.empty()) return nullptr;
    auto const found = standsFor_.find(named.value());
    return found == standsFor_.end() ? nullptr : &found->second;
  }
  /// This end, which mirrors the tree, holds the peer's child with the id `peers`, whose creation
  /// the peer wrote before it had seen this end's latest record of the child's place. The peer
  /// applies that record when it comes, to its child: a removal takes the child away.
  void madeBeforeSeeing(EntityId peers) { madeBeforeSeeing_.insert(peers.value()); }
  /// Whether the child with that id is one of those, and still here.
  bool madeBeforeSeeing(EntityId peers) const {
    return !madeBeforeSeeing_.empty() && madeBeforeSeeing_.contains(peers.value());
  }
  /// Notes that an entity of the peer's with that id, in a tree that this end mirrors and may
  /// change, is none that this end holds: it has left the log, or this end took its place away
  /// before it came. A reference that the peer writes before it has seen what this end wrote
  /// until now may name it.
  void wentHere(EntityId peers);
  /// Whether that is so of the id, and the peer wrote its latest record before it had seen what
  /// this end wrote until then. A reference in that record named the entity before the peer could
  /// hear of its removal here, which takes it away at the peer too: the peer names the slot again
  /// once it hears of that.
  bool wentUnseen(EntityId peers) const {
    if (wentUnseen_.empty()) return false;
    auto const went = wentUnseen_.find(peers.value());
    return went != wentUnseen_.end() && went->second > seenByPeer_;
  }
  /// This end, which mirrors the tree, has just written the removal of a child of attribute `id`
  /// of `parent`'s entity, under `key` of type `keyType`, or of its single child for a null type.
  void removedHere(StreamAdapter const& parent, AttributeId id, ValueOps const* keyType,
                   void const* key);
  /// Whether the peer wrote its latest record before it had seen such a removal from that place.
  /// A creation that the peer wrote there then came before the removal, which takes its child
  /// away at the peer too: this end, where the place is empty, does not make the child.
  bool removedUnseen(EntityId parent, AttributeId id, ValueOps const* keyType,
                     void const* key) const {
    return removedUnseen_.holds(parent, id, keyType, key, seenByPeer_);
  }

  /// This end, which mirrors the tree writably, has just written its own change of attribute `id`
  /// of `adapter`'s entity, or of its entry or slot under `key` of type `keyType`: no state.
  void changedHere(StreamAdapter const& adapter, AttributeId id, ValueOps const* keyType,
                   void const* key);
  /// Whether this end's latest change so written of the attribute, or of its entry or slot under
  /// `key`, is one that the peer had yet to see as it wrote its latest record. The peer's record
  /// of the same is then older than that change, which the peer applies and answers with what it
  /// holds then. With a null `keyType`, it is a change of a scalar, a string or a single child.
  bool changedUnseen(EntityId entity, AttributeId id, ValueOps const* keyType,
                     void const* key) const {
    return changedUnseen_.holds(entity, id, keyType, key, seenByPeer_);
  }
  /// This end has taken the peer's child in that place, in place of the one that stood there as it
  /// wrote its own change of the place: what it wrote of the place no longer stands against the
  /// peer's records of it, which are all later than that child here.
  void ownChangeGaveWay(EntityId entity, AttributeId id, ValueOps const* keyType, void const* key) {
    changedUnseen_.forget(entity, id, keyType, key);
  }

  // ---- References between entities

  /// The id by which attribute `id` of `referrer` can name `target` in its next record. Sends the
  /// target first, as its parent's child or as an orphan, unless the peer is sure to have it.
  /// Raises `EntityIdUnavailableException` for an entity of the peer's tree that the peer has not
  /// sent yet.
  EntityId referenceTo(Entity const& target, StreamAdapter& referrer, AttributeId id, U8 slot);
  /// The entity that the peer means, or null if it has gone. It may have left a tree of this end's
  /// since the peer named it, and be kept for that. If it is a new orphan that equals `current`,
  /// what the attribute refers to now, then `current` takes its place.
  Ptr<Entity> resolveReference(EntityId target, Entity const* current, StreamAdapter& referrer,
                               AttributeId id, U8 slot);
  /// Has every attribute that holds references sent again, in the entities that this end
  /// publishes. A mirror sends again only the slots that it wrote itself and that name an entity
  /// that the peer no longer holds, each as its change: the peer's removal crossed the reference.
  /// The others are what the source wrote; sent again, they would undo a later change of its.
  /// Without `mirroredToo`, a mirror sends none: the peer's removal took away an entity of a tree
  /// that the peer publishes, which keeps it for the references that crossed the removal. Given
  /// `within`, a mirror sends only the slots that name it or an entity under it.
  void resendOwnReferences(bool mirroredToo = true, Entity const* within = nullptr);
  /// Has each slot that this end wrote sent again, in the entities that it publishes, where it
  /// names an entity that the peer no longer holds in a tree: the peer has taken a child away,
  /// and may have done so before it could find what the slot names, which it then waits for.
  void resendReferencesToTheGone();
  /// Whether the peer holds the entity in one of its trees, or the entity is a root of this end's.
  bool peerHolds(Entity const& entity) const;
  /// Writes the record of `child` that its parent holds back, if it holds one: true if it did.
  bool writeWaitingChild(Entity& child);
  /// Whether a record on the log has named an entity by reference.
  bool hasReferrers() const { return !referrers_.empty(); }
  /// Streams an entity that the peer sent without a parent, and holds it for the record after.
  void orphanIs(Ptr<Entity> const& entity, EntityId id);
  /// Has `root`, which the endpoint holds, stand for a tree that the peer publishes, before the
  /// peer has mounted it.
  void mirroredRootIs(Entity const& root) { mirroredRoots_.push_back(&root); }
  /// Whether an entity for which a reference waited in the last run, in a tree that the peer has
  /// not mounted yet, has left that tree since. The reference may go now, as an orphan, but nothing
  /// on this log hears of it: no entity of such a tree has an adapter here.
  bool awaitedHasLeft() const;
  /// A run begins, in which each reference that still waits notes its entity again.
  void awaitedClear() { awaitedUnmounted_.clear(); }

  /// Whether this end has written the first piece of a string of that entity's attribute, and
  /// neither its last piece nor an abort since: the peer holds the pieces so far. An adapter that
  /// leaves the log may leave one so, and a later adapter of the id lets go of it first.
  bool leftHalfSent(EntityId entity, AttributeId id) const {
    return !halfSent_.empty() && halfSent_.contains({entity.value(), id});
  }
  void halfSentIs(EntityId entity, AttributeId id, bool half) {
    if (half) {
      halfSent_.insert({entity.value(), id});
    } else if (!halfSent_.empty()) {
      halfSent_.erase({entity.value(), id});
    }
  }

  // ---- What was tolerated

  /// Numbers that were no enumerator, and were taken as they came.
  U64 unknownEnums() const { return unknownEnums_; }
  void unknownEnumsInc(U32 count = 1) { unknownEnums_ += count; }
  /// Records for attributes that their entity does not have, which were skipped.
  U64 unknownAttributes() const { return unknownAttributes_; }
  void unknownAttributesInc() { ++unknownAttributes_; }
  /// Local changes of read-only mirrors, which were not sent, and the error of the latest.
  U64 refusedWrites() const { return refusedWrites_; }
  String8 const& lastRefusal() const { return lastRefusal_; }
  void noteRefusedWrite(String8 const& text);

 private:
  /// The link that holds the descriptor sets the one, and the endpoint that holds the input the
  /// other.
  void whenEndedIs(Ended call, void* context) {
    ended_ = call;
    endedContext_ = context;
  }
  void whenFailingIs(Describe call, void const* context) {
    describe_ = call;
    describeContext_ = context;
  }

  /// A slot of an attribute that has held a reference on the log.
  struct Referrer {
    EntityId entity;
    AttributeId attribute;
    U8 slot;
    /// This end wrote the slot's latest reference; the peer's own leaves it false.
    bool written;
    /// That reference followed an orphan record of its target, which the peer then holds through
    /// the slot, whatever tree it has left.
    bool orphaned = false;
  };

  /// `dispatch` of the record after an orphan, which holds the orphan until the record is applied.
  [[gnu::noinline]] void dispatchHoldingOrphan(EntityId entity, AttributeId attribute,
                                               U32 bodySize);
  /// `dispatch`, with no orphan to let go of. It is inline in the reading of each record.
  [[gnu::always_inline]] void apply(EntityId entity, AttributeId attribute, U32 bodySize);
  /// Reads one record for `adapter`, which has an entity, from `in`, and applies it, or if not
  /// `applied`, answers it. `handleAttrDeserialization` and `apply` both come here: a record from
  /// this end's input is for an adapter on this end's log, whose input it is.
  template <bool applied>
  [[gnu::always_inline]] static void deserialize(StreamAdapter& adapter, AttributeId id, In& in,
                                                 U32 bodySize, bool state = false);
  /// Opens, aborts or closes a transaction on a collection of the adapter's entity.
  [[gnu::noinline]] void applyTransaction(StreamAdapter& adapter);
  /// Lets go of the adapters that no longer wait for an id.
  void letGoOfAwaited();
  /// Whether the entity lies in a tree that the peer publishes, mounted yet or not.
  bool isPeers(Entity const& entity) const;
  void noteReference(StreamAdapter& target, Referrer const& entry);
  /// Calls `each(adapter, referrer, earlier)` for each referrer whose adapter still has its
  /// entity, where `earlier` holds the referrers before it. It goes over a copy: sending may name
  /// an entity anew, which notes its referrer.
  template <class Each>
  void eachReferrer(Each each);

  Ptr<In> in_;
  Ptr<Out> out_;
  FlowOutScheduler scheduler_;
  AdapterTable reactors_;
  std::vector<Ptr<StreamAdapter>> awaitingId_;
  /// How many `awaitingId_` held when those that no longer wait were last let go of, and how many
  /// adapters have been bound since.
  std::size_t stillAwaiting_ = 0;
  std::size_t boundSinceLetGo_ = 0;
  std::size_t entityLimit_ = std::numeric_limits<std::size_t>::max();
  U64 idsHandedOut_ = 0;
  /// The highest sequence number of the peer's ids that an adapter has taken.
  U64 peersLastBound_ = 0;
  U64 received_ = 0;
  bool nextIsState_ = false;
  U64 acknowledged_ = 0;
  U64 seenByPeer_ = 0;
  struct Made {
    U64 record;
    EntityId child;
  };
  /// The creations of `madeHere` that the peer has not seen, in the order of their records, and
  /// the latest record of each child among them.
  std::deque<Made> unseenMade_;
  std::unordered_map<U64, U64> latestUnseenMade_;
  /// The children of `madeAtBothEnds`, by id, and the last record of what went again, which the
  /// peer is to see; `sendingAgain` while some of it waits.
  std::unordered_map<U64, U64> madeAtBothEnds_;
  /// The peer's ids of `gaveWayTo`, and the record of this end's creation that the peer is to see.
  std::unordered_map<U64, U64> gaveWay_;
  /// Those of `gaveWay_` whose creation here still waits, which hold `sendingAgain` there until
  /// `madeHere` tells its record, by the child's address, with the peer's id and the child's place.
  /// Holding the child would keep it beyond its host's last reference, and its destructor's
  /// removals would reach observers as the link ends; so it is known by its address, which a child
  /// made later may take, and by its path, which tells its place and its key. A child that leaves
  /// before its creation is written keeps its entry until this end writes its place again, which
  /// tells the peer of the removal or of the child that stands there instead: the peer names its
  /// slots again by other ids once it has seen that record. So does a child that the peer knew,
  /// whose announcement waits, until that is written with its place.
  struct GaveWayUnwritten {
    GaveWayUnwritten(String8 named, U64 peersId, EntityId of, AttributeId at, U64 hashed)
        : path(std::move(named)), peers(peersId), parent(of), attribute(at), place(hashed) {}
    String8 path;
    U64 peers;
    EntityId parent;
    AttributeId attribute;
    /// `placeOf` the child.
    U64 place;
    /// Empty for a single child.
    AnyValue key;

    /// Whether `made` is this child, as far as can be told without reading one that has gone.
    bool isOf(Entity const& made) const { return made.fullName() == path; }
  };
  std::unordered_multimap<Entity const*, GaveWayUnwritten> gaveWayUnwritten_;
  /// The children of `gaveWayUnwritten_` by `placeOf` their places, one for each entry.
  std::unordered_multimap<U64, Entity const*> gaveWayPlaces_;
  /// How many entries of `gaveWayUnwritten_` stand under each parent's id. A parent that leaves
  /// the log takes its entries with it: their places are never written again.
  std::unordered_map<U64, U32> gaveWayParents_;
  /// Lets go of the entry at `each`, and returns the one after it.
  std::unordered_multimap<Entity const*, GaveWayUnwritten>::iterator forgetGaveWay(
      std::unordered_multimap<Entity const*, GaveWayUnwritten>::iterator each);
  /// Takes one entry under `parent` off `gaveWayParents_`.
  void uncountGaveWayParent(EntityId parent);
  /// The entries under `parent`, which leaves the log, go to `gaveWayUntilSent_`.
  void gaveWayParentWent(EntityId parent);
  /// The peer's ids of `gaveWay_` whose children's parent has left the log, and whose removal the
  /// peer is to see before it lets them go. The removal may still be kept back when the parent
  /// leaves; `noteSentOnceNoRemovalKeptBack` gives each the latest record once no removal is.
  std::vector<U64> gaveWayUntilSent_;
  void wrotePlaceInFull(StreamAdapter const& parent, AttributeId id, ValueOps const* keyType,
                        void const* key);
  /// Lets go of one entry of `gaveWayPlaces_` for `child` at `place`.
  void forgetGaveWayPlace(U64 place, Entity const* child);
  /// The peer's ids of `madeBeforeSeeing`, while their adapters stand on the log.
  std::unordered_set<U64> madeBeforeSeeing_;
  /// The ids of `wentUnseen` that the peer has not seen leave, each with the number of the first
  /// record that this end wrote after the entity left and once no removal was kept back, and the
  /// same in the order of those numbers. A peer that publishes tells at least every
  /// `acknowledgeEvery` records what it has seen, and this end, past `mostWentUnacknowledged` of
  /// them, writes a record that the peer is to see.
  std::unordered_map<U64, U64> wentUnseen_;
  std::deque<Made> wentInOrder_;
  /// An entity that has left a tree that this end publishes to a peer that may write, by its id,
  /// kept until the peer has seen its removal: a reference that the peer wrote before then names
  /// that very entity, which a slot here then keeps, as it would in one process. `until` is the
  /// count of this end's records that the peer is to have seen, 0 while a removal is kept back.
  struct Gone {
    Ptr<Entity> entity;
    U64 until = 0;
  };
  std::unordered_map<U64, Gone> goneUnseen_;
  /// The ids of this end's entities that have left the log, to a peer that may write, each with
  /// the number of the last record that its adapter wrote, until the peer has seen that record:
  /// one that this end binds under such an id anew sends its state again.
  std::unordered_map<U64, U64> leftUnseen_;
  /// The notes of `standsFor`, by the peer's id.
  std::unordered_map<U64, NamedPlace> standsFor_;
  /// Children that a later `standsFor` of the same id put out of their notes. They are let go of
  /// where the notes are, not while a record is being applied: one may end, and its observers run.
  std::vector<Ptr<Entity>> stoodInBefore_;
  /// Gives the notes of `goneUnseen_` that have none the count of this end's records, once no
  /// removal is kept back: their removals have been written.
  void stampGone();
  /// The same, and forgets the notes that the peer has seen.
  void forgetGoneSeen();
  /// The adapter on this log of the entity that left this end's tree under `id` and is kept for
  /// the peer, bound under `id` if it has none here; null if none is kept under that id.
  Ptr<StreamAdapter> keptGone(EntityId id);
  /// Binds to the entity, under `id`, an adapter that sends it as an orphan.
  Ptr<StreamAdapter> bindAsSentOrphan(Entity& entity, EntityId id);
  /// The ids of `wentHere` that have no record yet, which stand in `wentUnseen_` as unseen by any.
  /// The removal that tells the peer of one may be kept back, or still to be written, while this
  /// end writes other records, such as a "seen": the next record is the one to be seen only once
  /// no removal is kept back.
  std::vector<U64> wentUntilSent_;
  /// Once no removal is kept back, gives those of `gaveWayUntilSent_` the latest record and those
  /// of `wentUntilSent_` the next.
  void noteSentOnceNoRemovalKeptBack();
  /// Whether `wentInOrder_` and `wentUntilSent_` hold `mostWentUnacknowledged` or more.
  bool manyWent_ = false;
  /// Places of attributes, each noted with the number of a record of this end's, kept until the
  /// peer has seen that record. A peer that publishes tells at least every `acknowledgeEvery`
  /// records what it has seen.
  class UnseenPlaces {
   public:
    /// `adapter` has just written the record for the place: the attribute `id` of its entity, and
    /// the entry under `key` of type `keyType`, or none for a null type.
    void note(StreamAdapter const& adapter, AttributeId id, ValueOps const* keyType,
              void const* key);
    /// Whether a record that the peer has not seen, past `seen`, was noted for the place.
    bool holds(EntityId entity, AttributeId id, ValueOps const* keyType, void const* key,
               U64 seen) const {
      return !inOrder_.empty() && holdsInFull(entity, id, keyType, key, seen);
    }
    void forget(U64 seen);
    /// Takes what was noted for the place as seen by the peer: `forget` drops it in its turn.
    void forget(EntityId entity, AttributeId id, ValueOps const* keyType, void const* key);
    void clear();

   private:
    struct Unseen {
      Unseen(U64 written, EntityId of, AttributeId at, U64 hashed)
          : record(written), entity(of), attribute(at), place(hashed) {}
      U64 record;
      EntityId entity;
      AttributeId attribute;
      /// `placeOf` it.
      U64 place;
      /// Empty for a scalar or a single child.
      AnyValue key;

      /// Whether it was noted for that place.
      bool isOf(EntityId of, AttributeId at, ValueOps const* keyType, void const* asked) const {
        if (entity != of || attribute != at) return false;
        return !keyType || (key.address() && keyType->equal(key.address(), asked));
      }
    };
    bool holdsInFull(EntityId entity, AttributeId id, ValueOps const* keyType, void const* key,
                     U64 seen) const;

    /// In the order of their records.
    std::deque<Unseen> inOrder_;
    /// How many of them each place holds, by `placeOf`: a place that none names, which is nearly
    /// every one, looks no further.
    std::unordered_map<U64, U32> places_;
  };
  static U64 placeOf(EntityId parent, AttributeId id, ValueOps const* keyType, void const* key);
  /// The removals of `removedHere` that the peer has not seen. Each is kept until the peer has seen
  /// it: forgetting one would make the peer's crossing creation here, and lose the creation that
  /// this end's host makes next in its place.
  UnseenPlaces removedUnseen_;
  /// The changes of `changedHere` that the peer has not seen.
  UnseenPlaces changedUnseen_;
  static constexpr U64 acknowledgeEvery = 512;
  static constexpr std::size_t mostWentUnacknowledged = 1024;
  static constexpr U64 sendingAgain = std::numeric_limits<U64>::max();
  bool stateGivesWayInFull(StreamAdapter const& adapter);
  /// The length of `unseenMade_` at which `madeHere` next forgets the children that have gone.
  std::size_t sweepUnseenMadeAt_ = 1024;
  std::vector<Referrer> referrers_;
  std::vector<Entity const*> mirroredRoots_;
  /// The entities of `awaitedHasLeft`.
  std::vector<Ptr<Entity const>> awaitedUnmounted_;
  std::set<std::pair<U64, AttributeId>> halfSent_;
  Ptr<Entity> orphan_;
  String8 error_;
  Ended ended_ = nullptr;
  Describe describe_ = nullptr;
  void const* describeContext_ = nullptr;
  void* endedContext_ = nullptr;
  U64 unknownEnums_ = 0;
  U64 unknownAttributes_ = 0;
  U64 refusedWrites_ = 0;
  String8 lastRefusal_;
};

inline void Demuxer::apply(EntityId entity, AttributeId attribute, U32 bodySize) {
  bool const state = std::exchange(nextIsState_, false);
  StreamAdapter* const adapter = reactor(entity);
  if (!adapter) return;
  // An adapter in its entity's room has the entity right after it: asked for now, the entity's
  // line arrives while the adapter's is read. Asking costs no more for one that stands elsewhere.
  __builtin_prefetch(reinterpret_cast<char const*>(adapter) + AdapterRoom::adapterBytes, 1);
  if (!adapter->kivNotifierEntity()) return;
  if (attribute == RuntimeId::transaction) [[unlikely]]
    return applyTransaction(*adapter);
  deserialize<true>(*adapter, attribute, *in_, bodySize, state);
}

template <bool applied>
inline void Demuxer::deserialize(StreamAdapter& adapter, AttributeId id, In& in, U32 bodySize,
                                 bool state) {
  if constexpr (applied) adapter.admitRecord(id);
  AttributeId const attribute = attributeOf(id);
  // An adapter that asks for the hold itself does so in `receive`.
  bool const late = applied && id != RuntimeId::syncMode && adapter.holdsRecordsLate();
  StreamAdapter::BasicApplying<applied> const applying(adapter, attribute, applied, late);
  if (id == RuntimeId::syncMode) {
    adapter.receiveSyncMode(in);
  } else if (StreamAdapter::Incoming record{id, in, bodySize, applied, state, &applying};
             adapter.receive(record)) {
    if constexpr (applied) {
      if (!record.settled) adapter.settleCrossingIfAuthoritative(attribute);
    }
  } else if (Demuxer* const demuxer = adapter.streamDemuxer()) {
    demuxer->unknownAttributesInc();
  }
}

}  // namespace Kiv::NboAttrLog
