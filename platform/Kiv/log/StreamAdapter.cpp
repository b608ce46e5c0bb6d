// The life of a stream adapter on its log, and how entities find theirs.

#include <Kiv/core/OffLimits.h>
#include <Kiv/core/SlotPool.h>
#include <Kiv/log/Demuxer.h>
#include <Kiv/log/FlowIn.h>
#include <Kiv/type/KivType.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Kiv {

using NboAttrLog::Demuxer;

[[gnu::tls_model("initial-exec")]] constinit thread_local void* StreamAdapter::madeWithCold_ =
    nullptr;
[[gnu::tls_model(
    "initial-exec")]] constinit thread_local std::int8_t StreamAdapter::madeColdPlace_ =
    StreamAdapter::coldFirst;

void* StreamAdapter::operator new(std::size_t size) {
  void* const adapter = static_cast<char*>(SlotPools::take(coldBytes + size)) + coldBytes;
  madeWithCold_ = adapter;
  madeColdPlace_ = coldFirst;
  return adapter;
}

void StreamAdapter::operator delete(void* adapter, std::size_t size) noexcept {
  SlotPools::give(coldAt(adapter), coldBytes + size);
}

void StreamAdapter::operator delete(StreamAdapter* adapter, std::destroying_delete_t,
                                    std::size_t size) noexcept {
  bool const inRoom = adapter->cold().inRoom;
  std::int8_t const coldPlace = adapter->coldPlace_;
  void* const object = dynamic_cast<void*>(adapter);
  adapter->~StreamAdapter();
  if (inRoom) return AdapterRoom::vacate({static_cast<char*>(object), coldPlace});
  SlotPools::give(coldAt(object), coldBytes + size);
}

namespace {

/// The first word of a block, read and written as bytes, where the object that stood there has
/// gone.
std::size_t firstWord(void const* block) {
  std::size_t word;
  std::memcpy(&word, block, sizeof word);
  return word;
}

void firstWordIs(void* block, std::size_t word) { std::memcpy(block, &word, sizeof word); }

constexpr std::size_t word = sizeof(std::size_t);

}  // namespace

// The entity may have gone: its state is reached through the block, not through the entity.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
std::size_t AdapterRoom::stateOffset() { return offsetof(Entity, room_); }
#pragma GCC diagnostic pop

std::atomic<U8>& AdapterRoom::stateAt(char* entity) {
  return *reinterpret_cast<std::atomic<U8>*>(entity + stateOffset());
}

std::int8_t AdapterRoom::coldPlaceIn(char const* start, std::size_t size) {
  auto const offset = [start](std::size_t bytes) {
    return (reinterpret_cast<std::uintptr_t>(start) + bytes) % line;
  };
  // Whether the cold part first puts the adapter at the start of a line, or last does.
  if (offset(StreamAdapter::coldBytes) == 0 || offset(0) != 0) return StreamAdapter::coldFirst;
  std::size_t const after = (size - StreamAdapter::coldBytes) / SlotPool::alignment;
  return after <= std::size_t{std::numeric_limits<std::int8_t>::max()}
             ? static_cast<std::int8_t>(after)
             : StreamAdapter::coldFirst;
}

std::int8_t AdapterRoom::coldPlaceOfFree(char* entity) {
  return static_cast<std::int8_t>(static_cast<U8>(firstWord(entity - word)));
}

void AdapterRoom::coldPlaceOfFreeIs(char* entity, std::int8_t coldPlace) {
  firstWordIs(entity - word, static_cast<U8>(coldPlace));
}

// Under AddressSanitizer a free room is off limits, and so are the bytes that round the block up
// and an entity that has gone while its adapter stands, but for what the adapter reads of it: its
// first word and its `room_`.

void* AdapterRoom::takeWithEntity(std::size_t size) {
  std::size_t const block = blockFor(size);
  char* const start = static_cast<char*>(SlotPools::take(block));
  std::int8_t const coldPlace = coldPlaceIn(start, block);
  char* const entity = start + before(coldPlace);
  coldPlaceOfFreeIs(entity, coldPlace);
  offLimitsIs(start, entity - start, true);
  offLimitsIs(entity + size, start + block - entity - size, true);
  Entity::madeWithRoom_ = entity;
  Entity::destroyed_ = nullptr;
  return entity;
}

void AdapterRoom::giveEntity(void* entity, std::size_t size) noexcept {
  if (Entity::madeWithRoom_ == entity) Entity::madeWithRoom_ = nullptr;
  auto* const block = static_cast<char*>(entity);
  // The destructor of an entity at the start of the block has just run, on this thread, unless the
  // making failed before it could. Its storage stays until the block goes back, and with it the
  // state of the room.
  if (std::exchange(Entity::destroyed_, nullptr) == entity) {
    firstWordIs(block, size);
    if (stateAt(block).exchange(entityGone, std::memory_order_acq_rel) == taken) {
      // The word that holds the state, from its start.
      std::size_t const kept = stateOffset() / word * word;
      offLimitsIs(block + word, kept - word, true);
      offLimitsIs(block + kept + word, size - kept - word, true);
      return;
    }
  }
  offLimitsIs(block - word, word, false);
  char* const start = startOf(block, coldPlaceOfFree(block));
  offLimitsIs(start, block - start, false);
  SlotPools::give(start, blockFor(size));
}

AdapterRoom::Place AdapterRoom::takeRoom(Entity& entity) noexcept {
  static_assert(none == 0 && free == 1, "an entity's constructor sets its state without the names");
  U8 expected = free;
  if (!entity.room_.compare_exchange_strong(expected, taken, std::memory_order_acq_rel)) {
    return {};
  }
  char* const at = adapterIn(entity);
  offLimitsIs(at, adapterBytes, false);
  std::int8_t const coldPlace = coldPlaceOfFree(at + adapterBytes);
  offLimitsIs(StreamAdapter::coldAt(at, coldPlace), StreamAdapter::coldBytes, false);
  return {at, coldPlace};
}

void AdapterRoom::vacate(Place place) noexcept {
  char* const entity = place.adapter + adapterBytes;
  coldPlaceOfFreeIs(entity, place.coldPlace);
  // Off limits first: once the room is free, the entity's thread may take it again.
  offLimitsIs(place.adapter, adapterBytes, true);
  offLimitsIs(StreamAdapter::coldAt(place.adapter, place.coldPlace), StreamAdapter::coldBytes,
              true);
  if (stateAt(entity).exchange(free, std::memory_order_acq_rel) != entityGone) return;
  std::size_t const size = firstWord(entity);
  char* const start = startOf(entity, place.coldPlace);
  offLimitsIs(start, blockFor(size), false);
  SlotPools::give(start, blockFor(size));
}

// The fields are packed so that nothing pads the adapter on a 64-bit host; a field that breaks that
// costs a change a cache line at some placements of its block.
static_assert(sizeof(void*) != 8 || sizeof(StreamAdapter) == 72,
              "a stream adapter's fields pack into 72 bytes on a 64-bit host");

StreamAdapter::StreamAdapter(Kiv_BitSet bits, Entity* entity, Ptr<Out> const& out,
                             PtrInterface* owner, void const* description)
    : out_(out), description_(description) {
  std::int8_t const coldPlace = std::exchange(madeColdPlace_, coldFirst);
  if (std::exchange(madeWithCold_, nullptr) != this) {
    throwInternalException(
        "a stream adapter is made by its class's operator new or in its "
        "entity's room, as the first base of its object");
  }
  coldPlace_ = coldPlace;
  ::new (coldAt(this, coldPlace)) Cold(owner);
  flags_ = noFlowOut | noFlowIn | outputEnabled;
  flags_.notificationFlagsIs(bits);
  if (entity) {
    bindNewStreamAdapter(*entity, has(weak));
  } else {
    isWeakReferenceIs(has(weak));
    isRegisteredNotifieeIs(true);
  }
}

StreamAdapter::~StreamAdapter() {
  leftLog();
  cold().~Cold();
}

bool StreamAdapter::isStreamAdapter() const { return true; }

void StreamAdapter::kivDoZombieReactors(bool zombie) { silentZombieIs(zombie); }

bool StreamAdapter::observes(Entity const& entity) const {
  return entity.fwkType()->isKindOf(streamedType());
}

Kiv_BitSet StreamAdapter::childFlags() const {
  return (flags_.bits() & Kiv_BitSet::notificationBitMask() & inheritedFlagsMask() & ~root) | weak;
}

void StreamAdapter::kivOnInit() {
  if (streamDemuxer() && !entityId_.namesEntity()) streamDemuxer()->newReactorIs(*this);
}

void StreamAdapter::doEntityIdIs(EntityId id) {
  if (Demuxer* const demuxer = streamDemuxer()) demuxer->reactorIs(id, *this);
}

void StreamAdapter::doRemountSelf(Ptr<Out> const& out) {
  KeepAlive const self(*this);
  if (Demuxer* const demuxer = streamDemuxer()) demuxer->reactorDel(entityId_);
  leftLog();
  out_ = out;
  kivOnInit();
  doThis();
}

void StreamAdapter::leftLog() {
  flowOutDel();
  flowInDel();
  out_ = nullptr;
  entityId_ = {};
  lastRecord_ = 0;
  Cold& state = cold();
  state.announced = state.referenced = state.namedHere = false;
}

bool StreamAdapter::isUnderRoot() const {
  if (!out_) return false;
  for (Entity const* at = rawNotifier(); at; at = at->parent().ptr()) {
    StreamAdapter const* const adapter = at->adapterOn(*out_);
    if (adapter && adapter->has(root)) return true;
  }
  return false;
}

void StreamAdapter::onZeroReferences() {
  // The publisher took the entity away, now or while a host held it, and another link, which
  // publishes it on to a peer that may still name it, keeps it. The copy stays under the
  // publisher's id here meanwhile, as it would if a host held it: a reference that this end writes
  // to it then names what the publisher knows by that id. One that this end took away itself
  // leaves now, as the publisher hears.
  Entity const* const entity = rawNotifier();
  // A host that calls `zeroReferencesIs` on an entity that lives on takes nothing off the log.
  if (entity && !entity->lastReferenceGoing()) return;
  if (entity && entity->keptAsItsLastReferenceWent()) {
    if (!has(authoritative) && (has(takenAwayByPeer) || appliesPeersRecord())) return;
    // A link that publishes the entity, and keeps nothing for its peer, keeps its id for it while
    // another keeps it: named again here, it names there the copy that the peer's host may hold.
    if (lastReferenceRound() == LastReferenceRound::asksIfKept && !has(root) &&
        entityId_.namesEntity()) {
      return;
    }
  }
  // The delivery keeps the adapter alive while the log lets go of it.
  if (Demuxer* const demuxer = streamDemuxer()) demuxer->reactorDel(entityId_);
  // One that had no id yet, and so left no log, has nothing more to send either.
  flowOutDel();
  hasNotificationActiveIs(false);
}

StreamAdapter::LastReferenceRound StreamAdapter::lastReferenceRound() const {
  // Only the publisher keeps an entity, for a writable peer that may not have seen it leave; a
  // mirror's adapter asks whether a link that publishes the entity keeps it.
  if (!has(authoritative)) return LastReferenceRound::last;
  Demuxer const* const demuxer = streamDemuxer();
  bool const mayKeep = !has(peerIsReadOnly | root) && demuxer && !demuxer->peerHasSeenAll();
  return mayKeep ? LastReferenceRound::mayKeep : LastReferenceRound::asksIfKept;
}

void StreamAdapter::onNotificationException(AttributeId id) {
  Demuxer* const demuxer = streamDemuxer();
  if (!demuxer || !std::current_exception()) return;
  try {
    throw;
  } catch (ReadOnlyException const& refusal) {
    demuxer->noteRefusedWrite(refusal.text());
  } catch (std::exception const& error) {
    demuxer->fail("cannot stream " + demuxer->describe(entityId_, id) + ": " + error.what());
  }
}

// ---- The members of Entity

namespace {

bool isKnownToPeer(StreamAdapter const& adapter) {
  return adapter.hasUnifiedEntityId() && adapter.streamDemuxer();
}

}  // namespace

template <class Test>
StreamAdapter* Entity::findAdapter(Test test) const {
  // The stream adapters that listen stand at the head of the list.
  for (auto* each = notifiees_.front(); each; each = notifiees_.next(*each)) {
    if (!each->isRegisteredNotifiee() || !each->isStreamAdapter()) break;
    if (test(static_cast<StreamAdapter&>(*each))) return static_cast<StreamAdapter*>(each);
  }
  return nullptr;
}

bool Entity::kivHasAttrLogInterface() const { return false; }

Ptr<StreamAdapter> Entity::newAdapter(Kiv_BitSet, U32, Ptr<NboAttrLog::Out> const&, PtrInterface*) {
  return nullptr;
}

StreamAdapter* Entity::adapterOn(NboAttrLog::Out const& out) const {
  return findAdapter([&](StreamAdapter const& each) { return each.nboAttrLogOut() == &out; });
}

StreamAdapter* Entity::writableMirrorAdapter(StreamAdapter const& besides) const {
  return findAdapter([&](StreamAdapter const& each) {
    return &each != &besides && each.nboAttrLogOut() &&
           !each.has(StreamAdapter::authoritative | StreamAdapter::writesNeedPermission |
                     StreamAdapter::noWriting);
  });
}

StreamAdapter* Entity::mirrorRootAdapter() const {
  return findAdapter([](StreamAdapter const& each) {
    return each.nboAttrLogOut() && each.has(StreamAdapter::root) &&
           !each.has(StreamAdapter::authoritative);
  });
}

Ptr<StreamAdapter> Entity::kivNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) const {
  if (out) return adapterOn(*out);
  return findAdapter(
      [](StreamAdapter const& each) { return isKnownToPeer(each) || !each.nboAttrLogOut(); });
}

Ptr<StreamAdapter> Entity::kivNboAttrLogSaForMsgChannel(Ptr<StreamAdapter> const& adapter) const {
  PtrInterface const* const owner = adapter ? adapter->owner() : nullptr;
  return findAdapter([&](StreamAdapter const& each) {
    return isKnownToPeer(each) && adapter != &each && (!owner || each.owner() == owner);
  });
}

Ptr<StreamAdapter> Entity::adapterIs(Kiv_BitSet bits, U32 depth, Ptr<NboAttrLog::Out> const& out,
                                     PtrInterface* owner, StreamAdapter* found) {
  if (Ptr<StreamAdapter> present = found) {
    if (present->streamedType() == fwkType()) {
      Kiv_BitSet flags = present->kiv_bitSet();
      flags.notificationFlagsIs(bits);
      // The parent hands its flags over anew, but a record of the peer's that is being applied to
      // the entity goes on waiting for its echo: an observer may announce the entity meanwhile, as
      // one of a child that leaves it, or that takes the record's arguments, may.
      flags.bitsIs(StreamAdapter::active, present->has(StreamAdapter::active));
      present->kiv_bitSetIs(flags);
      return present;
    }
    kivNboAttrLogSaDel(out);
  }
  return newAdapter(bits, depth, out, owner);
}

ValidPtr<StreamAdapter> Entity::kivNboAttrLogSaIs(Kiv_BitSet bits, U32 depth,
                                                  Ptr<NboAttrLog::Out> const& out,
                                                  PtrInterface* owner) {
  if (!out) return Ptr<StreamAdapter>();
  return adapterIs(bits, depth, out, owner, adapterOn(*out));
}

ValidPtr<StreamAdapter> Entity::kivNboAttrLogSaIs(Kiv_BitSet bits, U32 depth,
                                                  Ptr<NboAttrLog::Out> const& out,
                                                  PtrInterface* owner, StreamAdapter* present) {
  return adapterIs(bits, depth, out, owner, present);
}

Ptr<StreamAdapter> Entity::kivNboAttrLogSaDel(Ptr<NboAttrLog::Out const> const& out) {
  if (!out || !out->demuxer()) return nullptr;
  Ptr<StreamAdapter> adapter = adapterOn(*out);
  if (adapter) adapter->StreamAdapter::doRemountSelf(nullptr);
  return adapter;
}

}  // namespace Kiv
