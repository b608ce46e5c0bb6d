#include <Kiv/log/Demuxer.h>
#include <Kiv/type/KivType.h>

#include <algorithm>
#include <tuple>
#include <utility>

namespace Kiv::NboAttrLog {
namespace {

/// Lets go of the notes at the front of `inOrder` that the peer has seen, whose records are among
/// its first `records`, and of the entry of each in `latest` where that entry is still the note's.
template <class Note>
void forgetSeen(std::deque<Note>& inOrder, std::unordered_map<U64, U64>& latest, U64 records) {
  while (!inOrder.empty() && inOrder.front().record <= records) {
    Note const seen = inOrder.front();
    inOrder.pop_front();
    auto const entry = latest.find(seen.child.value());
    if (entry != latest.end() && entry->second == seen.record) latest.erase(entry);
  }
}

}  // namespace

Demuxer::Demuxer(String8 peerName, std::size_t outputLimit)
    : in_(new In), out_(new Out(outputLimit, std::move(peerName))) {
  in_->demuxer_ = this;
  out_->reverseLog_ = in_;
}

Demuxer::~Demuxer() { fail("closed", Ending::byHost); }

void Demuxer::fail(String8 const& reason, Ending ending) {
  if (!isOpen()) return;
  // Let go of last, once the demuxer has closed: an entity may end with it, and its observers run.
  auto const gone = std::exchange(goneUnseen_, {});
  auto const stoodIn = std::exchange(standsFor_, {});
  auto const stoodInBefore = std::exchange(stoodInBefore_, {});
  String8 const cut = describe_ ? describe_(describeContext_) : String8();
  error_ = cut.empty() ? reason : reason + "; " + cut;
  in_->demuxer_ = nullptr;
  for (Ptr<StreamAdapter> const& adapter : reactors_.removeAll()) adapter->leftLog();
  for (Ptr<StreamAdapter> const& adapter : std::exchange(awaitingId_, {})) {
    if (!adapter->entityId().namesEntity()) adapter->leftLog();
  }
  scheduler_.clear();
  orphan_ = nullptr;
  mirroredRoots_.clear();
  awaitedUnmounted_.clear();
  unseenMade_.clear();
  latestUnseenMade_.clear();
  madeBeforeSeeing_.clear();
  leftUnseen_.clear();
  wentUnseen_.clear();
  wentInOrder_.clear();
  wentUntilSent_.clear();
  manyWent_ = false;
  gaveWayUnwritten_.clear();
  gaveWayPlaces_.clear();
  gaveWayParents_.clear();
  gaveWayUntilSent_.clear();
  removedUnseen_.clear();
  changedUnseen_.clear();
  if (Ended const call = std::exchange(ended_, nullptr)) call(endedContext_, ending);
}

String8 Demuxer::describe(EntityId entity, AttributeId attribute) const {
  StreamAdapter const* const adapter = reactor(entity);
  Entity const* const target = adapter ? adapter->kivNotifierEntity() : nullptr;
  if (!target) return format("attribute %d of entity %llu", attribute, entity.value());
  String8 const name = target->attributeString(attributeOf(attribute));
  return format("attribute %d%s%s of %s '%s'", attribute, name.empty() ? "" : " ", name.c_str(),
                target->fwkType()->fullName().c_str(), target->fullName().c_str());
}

void Demuxer::reactorIs(EntityId id, StreamAdapter& adapter) {
  if (adapter.entityId_ == id) return;
  // A reference that waited for the peer to send this entity may go now.
  if (!id.isOwn()) scheduler_.wakeParked();
  // Once half of those that wait have been bound, they are let go of, so that an adapter that
  // leaves the log goes with it.
  if (!awaitingId_.empty() && 2 * ++boundSinceLetGo_ >= awaitingId_.size()) letGoOfAwaited();
  if (!id.isOwn()) peersLastBound_ = std::max(peersLastBound_, id.sequenceNumber());
  Ptr<StreamAdapter> held = &adapter;
  if (adapter.entityId_.namesEntity()) reactors_.remove(adapter.entityId_);
  if (!madeAtBothEnds_.empty()) {
    madeAtBothEnds_.erase(adapter.entityId_.value());
    madeAtBothEnds_.erase(id.value());
  }
  if (!madeBeforeSeeing_.empty()) madeBeforeSeeing_.erase(adapter.entityId_.value());
  adapter.entityId_ = id;
  Ptr<StreamAdapter> const displaced = reactors_.put(std::move(held));
  // The peer applies what the one that had the id wrote, and had yet to see, to the entity that it
  // holds under the id, whether that one is displaced now or has left the log already. Where this
  // end has the last word, the new one's state follows.
  bool unseen = false;
  if (displaced) {
    // A reference that named the entity by this id now names another: each is sent again.
    bool const wasReferenced = displaced->cold().referenced && displaced->kivNotifierEntity();
    unseen = displaced->lastRecord_ > seenByPeer_;
    displaced->leftLog();
    if (wasReferenced) resendOwnReferences();
  } else if (!leftUnseen_.empty()) {
    auto const left = leftUnseen_.find(id.value());
    if (left == leftUnseen_.end()) return;
    unseen = left->second > seenByPeer_;
    leftUnseen_.erase(left);
  }
  if (unseen && adapter.has(StreamAdapter::authoritative)) adapter.sendAllAgain();
}

void Demuxer::awaitId(Ptr<StreamAdapter> adapter) {
  if (awaitingId_.size() >= 2 * stillAwaiting_ + 16) letGoOfAwaited();
  awaitingId_.push_back(std::move(adapter));
}

void Demuxer::letGoOfAwaited() {
  // Those that have an id now, or have lost their entity or the log, wait no longer.
  std::erase_if(awaitingId_, [](Ptr<StreamAdapter> const& each) {
    return each->entityId().namesEntity() || !each->kivNotifierEntity() || !each->nboAttrLogOut();
  });
  stillAwaiting_ = awaitingId_.size();
  boundSinceLetGo_ = 0;
}

void Demuxer::newReactorIs(StreamAdapter& adapter) {
  adapter.entityId_ = newEntityId();
  reactors_.insert(&adapter);
}

void Demuxer::reactorDel(EntityId id) {
  if (!madeAtBothEnds_.empty()) madeAtBothEnds_.erase(id.value());
  if (!madeBeforeSeeing_.empty()) madeBeforeSeeing_.erase(id.value());
  Ptr<StreamAdapter> const adapter = reactors_.remove(id);
  if (!adapter) return;
  // A writable peer may send the entity back under its id, as a child that it made and that this
  // end then makes anew, before it sees what this one wrote last.
  if (adapter->has(StreamAdapter::authoritative) && !adapter->has(StreamAdapter::peerIsReadOnly) &&
      adapter->lastRecord_ > seenByPeer_) {
    leftUnseen_[id.value()] = adapter->lastRecord_;
  }
  // An id is to be had again.
  if (reactors_.size() + 1 == entityLimit_) scheduler_.wakeParked();
  if (!adapter->has(StreamAdapter::authoritative | StreamAdapter::writesNeedPermission)) {
    wentHere(id);
  } else if (adapter->lastReferenceRound() == StreamAdapter::LastReferenceRound::mayKeep &&
             adapter->kivNotifierEntity() && adapter->mayBeNamed()) {
    // The parent has written the removal as it told of it, before it let go of the child, unless
    // the removal is kept back.
    U64 const until = scheduler_.holdsNoRemoval() ? out_->recordCount() : 0;
    goneUnseen_[id.value()] = {adapter->kivNotifierEntity(), until};
  }
  if (!gaveWayParents_.empty()) gaveWayParentWent(id);
  adapter->leftLog();
}

void Demuxer::wentHere(EntityId id) {
  // Each is kept until the peer has seen it: a reference of the peer's to one that was forgotten
  // would find nothing, and the slot, written as this end holds it, would undo the peer's change.
  wentUntilSent_.push_back(id.value());
  wentUnseen_[id.value()] = sendingAgain;
  manyWent_ = wentInOrder_.size() + wentUntilSent_.size() >= mostWentUnacknowledged;
}

void Demuxer::noteSentOnceNoRemovalKeptBack() {
  if (wentUntilSent_.empty() && gaveWayUntilSent_.empty()) return;
  // Something that waits for good, such as a reference into a tree that the peer never publishes,
  // would otherwise keep every note for good.
  if (!scheduler_.holdsNoRemoval()) return;
  // The removal that each waited for has been written: the peer hears of a departed parent by the
  // latest record, and of an entity that left by the next.
  for (U64 const peers : gaveWayUntilSent_) gaveWay_[peers] = out_->recordCount();
  gaveWayUntilSent_.clear();
  U64 const record = out_->recordCount() + 1;
  for (U64 const id : wentUntilSent_) {
    wentInOrder_.push_back({record, EntityId(id)});
    wentUnseen_[id] = record;
  }
  wentUntilSent_.clear();
}

U64 Demuxer::placeOf(EntityId parent, AttributeId id, ValueOps const* keyType, void const* key) {
  U64 const keyHash = keyType && keyType->hash ? keyType->hash(key) : 0;
  return (parent.value() * 0x9e3779b97f4a7c15ULL) ^ (U64{static_cast<U32>(id)} << 32) ^ keyHash;
}

void Demuxer::removedHere(StreamAdapter const& parent, AttributeId id, ValueOps const* keyType,
                          void const* key) {
  removedUnseen_.note(parent, id, keyType, key);
}

void Demuxer::changedHere(StreamAdapter const& adapter, AttributeId id, ValueOps const* keyType,
                          void const* key) {
  changedUnseen_.note(adapter, id, keyType, key);
}

void Demuxer::UnseenPlaces::note(StreamAdapter const& adapter, AttributeId id,
                                 ValueOps const* keyType, void const* key) {
  U64 const place = placeOf(adapter.entityId(), id, keyType, key);
  // Counted first, so that each note in the list has its count, whichever step fails.
  U32& count = ++places_[place];
  std::size_t const before = inOrder_.size();
  try {
    Unseen& noted = inOrder_.emplace_back(adapter.lastRecord_, adapter.entityId(), id, place);
    if (keyType) noted.key.emplace(*keyType, key);
  } catch (...) {
    if (inOrder_.size() > before) inOrder_.pop_back();
    if (--count == 0) places_.erase(place);
    throw;
  }
}

bool Demuxer::UnseenPlaces::holdsInFull(EntityId entity, AttributeId id, ValueOps const* keyType,
                                        void const* key, U64 seen) const {
  if (!places_.contains(placeOf(entity, id, keyType, key))) return false;
  return std::ranges::any_of(inOrder_, [&](Unseen const& each) {
    return each.record > seen && each.isOf(entity, id, keyType, key);
  });
}

void Demuxer::UnseenPlaces::forget(U64 seen) {
  while (!inOrder_.empty() && inOrder_.front().record <= seen) {
    auto const place = places_.find(inOrder_.front().place);
    if (--place->second == 0) places_.erase(place);
    inOrder_.pop_front();
  }
}

void Demuxer::UnseenPlaces::forget(EntityId entity, AttributeId id, ValueOps const* keyType,
                                   void const* key) {
  if (inOrder_.empty() || !places_.contains(placeOf(entity, id, keyType, key))) return;
  // Each stays in its turn, as one that the peer has seen, until `forget` reaches it.
  for (Unseen& each : inOrder_) {
    if (each.isOf(entity, id, keyType, key)) each.record = 0;
  }
}

void Demuxer::UnseenPlaces::clear() {
  inOrder_.clear();
  places_.clear();
}

EntityId Demuxer::newEntityId() {
  if (reactors_.size() >= entityLimit_) {
    throw EntityIdUnavailableException("the log has reached its limit of entities");
  }
  return EntityId::own(++idsHandedOut_);
}

void Demuxer::checkChildId(EntityId id, StreamAdapter const& parent) const {
  StreamAdapter const* const holder = reactor(id);
  bool const taken = holder && (holder == &parent || holder->has(StreamAdapter::root));
  if (taken || !isPlausible(id)) throw AttrLogFormatException("bad entity id");
}

bool Demuxer::isPlausible(EntityId id) const {
  return id.namesEntity() && id.unified() && (!id.isOwn() || id.sequenceNumber() <= idsHandedOut_);
}

bool Demuxer::checkEphemeralEntityDeletion(Entity const* child, EntityId id) const {
  StreamAdapter const* const adapter = child ? child->adapterOn(*out_) : nullptr;
  return adapter && adapter->entityId().namesEntity() && adapter->entityId() != id;
}

void Demuxer::dispatchHoldingOrphan(EntityId entity, AttributeId attribute, U32 bodySize) {
  Ptr<Entity> const orphan = std::exchange(orphan_, nullptr);
  apply(entity, attribute, bodySize);
}

void Demuxer::applyTransaction(StreamAdapter& adapter) {
  AttributeId const id = in_->nextint();
  U32 const type = in_->nextU32();
  U32 const extra = in_->nextU32();
  if (type > StreamAdapter::transactionClose) throw AttrLogFormatException("bad transaction type");
  adapter.admitWriteUpdate(id);
  // A mirror's deletions come as records of their own. What else its walk lacks is only news to it.
  if (adapter.has(StreamAdapter::authoritative) && type != StreamAdapter::transactionAbort) {
    // A close still drops the pieces of the attribute's string that have arrived.
    if (type == StreamAdapter::transactionClose) {
      adapter.StreamAdapter::handleAttrTransaction(id, StreamAdapter::transactionClose, extra);
    }
    return;
  }
  adapter.handleAttrTransaction(id, static_cast<StreamAdapter::AttrTransactionType>(type), extra);
}

void Demuxer::seenByPeerIs(U64 records) {
  seenByPeer_ = records;
  noteSentOnceNoRemovalKeptBack();
  auto const seen = [records](auto const& made) { return made.second <= records; };
  if (!madeAtBothEnds_.empty()) std::erase_if(madeAtBothEnds_, seen);
  if (!gaveWay_.empty()) std::erase_if(gaveWay_, seen);
  if (!leftUnseen_.empty()) std::erase_if(leftUnseen_, seen);
  // A note whose parent has left the log names no child that stands. The children that the notes
  // kept are let go of once the notes stand as they are: one may end, and its observers run.
  std::vector<Ptr<Entity>> stoodIn = std::exchange(stoodInBefore_, {});
  if (!standsFor_.empty()) {
    std::erase_if(standsFor_, [&](auto& each) {
      if (each.second.until > records && reactor(each.second.parent)) return false;
      stoodIn.push_back(std::move(each.second.standing));
      return true;
    });
  }
  forgetSeen(wentInOrder_, wentUnseen_, records);
  manyWent_ = wentInOrder_.size() + wentUntilSent_.size() >= mostWentUnacknowledged;
  removedUnseen_.forget(records);
  if (!goneUnseen_.empty()) forgetGoneSeen();
  forgetSeen(unseenMade_, latestUnseenMade_, records);
  changedUnseen_.forget(records);
}

bool Demuxer::peerHasSeenAll() const {
  // A peer that has seen the removal names the entity no more as a child of its tree.
  return out_->recordCount() <= seenByPeer_ && scheduler_.holdsNoRemoval();
}

void Demuxer::stampGone() {
  if (!scheduler_.holdsNoRemoval()) return;
  for (auto& [id, gone] : goneUnseen_) {
    if (!gone.until) gone.until = out_->recordCount();
  }
}

void Demuxer::forgetGoneSeen() {
  stampGone();
  // Let go of once the notes stand as they are: an entity may end, and its observers run.
  std::vector<Ptr<Entity>> seen;
  for (auto each = goneUnseen_.begin(); each != goneUnseen_.end();) {
    Gone& gone = each->second;
    if (gone.until && gone.until <= seenByPeer_) {
      Ptr<Entity> kept = std::move(gone.entity);
      EntityId const id(each->first);
      each = goneUnseen_.erase(each);
      // One that lives on, held here or kept by another link, keeps the id by which the peer knows
      // it: named again, it names there the copy that the peer's host may still hold. An id that
      // names another entity by now, such as one made anew under it, stays that one's.
      if (kept->references() > 1 && !kept->adapterOn(*out_) && !reactor(id)) {
        bindAsSentOrphan(*kept, id);
      }
      seen.push_back(std::move(kept));
      continue;
    }
    ++each;
  }
}

void Demuxer::madeHere(EntityId child, U64 record, Entity const* made) {
  if (made && !gaveWayUnwritten_.empty()) {
    auto [each, end] = gaveWayUnwritten_.equal_range(made);
    while (each != end) {
      // Another child that has taken the address of one that left waits for its place instead.
      if (!each->second.isOf(*made)) {
        ++each;
        continue;
      }
      gaveWay_[each->second.peers] = record;
      each = forgetGaveWay(each);
    }
  }
  // A peer that writes nothing tells nothing of what it has seen: the children that have left the
  // log meanwhile are forgotten once the list has grown to twice what the last such walk left, so
  // that the walks cost each creation a constant share, however many children stand.
  if (unseenMade_.size() >= sweepUnseenMadeAt_) {
    std::erase_if(unseenMade_, [this](Made const& made) {
      if (reactor(made.child)) return false;
      latestUnseenMade_.erase(made.child.value());
      return true;
    });
    sweepUnseenMadeAt_ = std::max<std::size_t>(1024, 2 * unseenMade_.size());
  }
  unseenMade_.push_back({record, child});
  latestUnseenMade_[child.value()] = record;
}

bool Demuxer::crossesCreation(EntityId child) const {
  return child.isOwn() && latestUnseenMade_.contains(child.value());
}

void Demuxer::gaveWayTo(EntityId peers, StreamAdapter const& adapter) {
  auto const made = latestUnseenMade_.find(adapter.entityId().value());
  if (made != latestUnseenMade_.end()) gaveWay_[peers.value()] = made->second;
}

void Demuxer::gaveWayTo(EntityId peers, Entity const& child, EntityId parent, AttributeId id,
                        ValueOps const* keyType, void const* key) {
  U64 const place = placeOf(parent, id, keyType, key);
  auto const entry = gaveWayUnwritten_.emplace(
      std::piecewise_construct, std::forward_as_tuple(&child),
      std::forward_as_tuple(child.fullName(), peers.value(), parent, id, place));
  bool counted = false;
  try {
    if (keyType) entry->second.key.emplace(*keyType, key);
    gaveWayPlaces_.emplace(place, &child);
    ++gaveWayParents_[parent.value()];
    counted = true;
    gaveWay_[peers.value()] = sendingAgain;
  } catch (...) {
    if (counted) uncountGaveWayParent(parent);
    gaveWayUnwritten_.erase(entry);
    forgetGaveWayPlace(place, &child);
    throw;
  }
}

std::unordered_multimap<Entity const*, Demuxer::GaveWayUnwritten>::iterator Demuxer::forgetGaveWay(
    std::unordered_multimap<Entity const*, GaveWayUnwritten>::iterator each) {
  forgetGaveWayPlace(each->second.place, each->first);
  uncountGaveWayParent(each->second.parent);
  return gaveWayUnwritten_.erase(each);
}

void Demuxer::uncountGaveWayParent(EntityId parent) {
  auto const counted = gaveWayParents_.find(parent.value());
  if (counted != gaveWayParents_.end() && --counted->second == 0) gaveWayParents_.erase(counted);
}

void Demuxer::gaveWayParentWent(EntityId parent) {
  if (!gaveWayParents_.contains(parent.value())) return;
  for (auto each = gaveWayUnwritten_.begin(); each != gaveWayUnwritten_.end();) {
    if (each->second.parent != parent) {
      ++each;
      continue;
    }
    gaveWayUntilSent_.push_back(each->second.peers);
    each = forgetGaveWay(each);
  }
}

void Demuxer::wrotePlaceInFull(StreamAdapter const& parent, AttributeId id, ValueOps const* keyType,
                               void const* key) {
  for (auto& [named, place] : standsFor_) {
    if (place.until != sendingAgain || place.parent != parent.entityId() || place.attribute != id ||
        !keyType || !keyType->equal(place.key.address(), key)) {
      continue;
    }
    // The peer names the child that stands there by its own id once it has seen this record.
    place.until = out_->recordCount();
  }
  if (gaveWayPlaces_.empty()) return;
  U64 const place = placeOf(parent.entityId(), id, keyType, key);
  auto [at, end] = gaveWayPlaces_.equal_range(place);
  while (at != end) {
    Entity const* const child = at->second;
    auto [each, last] = gaveWayUnwritten_.equal_range(child);
    auto const inPlace = [&](auto const& entry) {
      GaveWayUnwritten const& gave = entry.second;
      if (gave.parent != parent.entityId() || gave.attribute != id) return false;
      return !keyType || (gave.key.address() && keyType->equal(gave.key.address(), key));
    };
    each = std::find_if(each, last, inPlace);
    if (each == last) {
      ++at;
      continue;
    }
    // The child left before its creation was written, or stands there, as one that the peer knew
    // and that this end has just announced, or as one written under the peer's id (one that this
    // end made under an id of its own let go of its entry as `madeHere` told of its creation): the
    // peer has heard of the place once it has seen what this end has written until now.
    gaveWay_[each->second.peers] = out_->recordCount();
    uncountGaveWayParent(each->second.parent);
    gaveWayUnwritten_.erase(each);
    at = gaveWayPlaces_.erase(at);
  }
}

void Demuxer::forgetGaveWayPlace(U64 place, Entity const* child) {
  auto [at, end] = gaveWayPlaces_.equal_range(place);
  at = std::find_if(at, end, [child](auto const& each) { return each.second == child; });
  if (at != end) gaveWayPlaces_.erase(at);
}

void Demuxer::standsFor(EntityId named, StreamAdapter const& parent, AttributeId id,
                        ValueOps const& keyType, void const* key, Entity& standing) {
  NamedPlace& place = standsFor_[named.value()];
  if (Ptr<Entity> before = std::exchange(place.standing, &standing)) {
    stoodInBefore_.push_back(std::move(before));
  }
  place.parent = parent.entityId();
  place.attribute = id;
  place.key.emplace(keyType, key);
  place.until = sendingAgain;
}

void Demuxer::madeAtBothEnds(StreamAdapter const& adapter) {
  madeAtBothEnds_[adapter.entityId().value()] = sendingAgain;
}

bool Demuxer::stateGivesWayInFull(StreamAdapter const& adapter) {
  auto const made = madeAtBothEnds_.find(adapter.entityId().value());
  if (made == madeAtBothEnds_.end()) return false;
  // Once nothing of the entity waits, all of it has gone again.
  if (made->second == sendingAgain) {
    if (adapter.flowOut()) return true;
    made->second = adapter.lastRecord_;
  }
  if (made->second > seenByPeer_) return true;
  madeAtBothEnds_.erase(made);
  return false;
}

void Demuxer::acknowledge() {
  if (std::exchange(acknowledged_, received_) == received_) return;
  out_->putSeen(received_);
}

void Demuxer::noteRefusedWrite(String8 const& text) {
  ++refusedWrites_;
  lastRefusal_ = text;
}

}  // namespace Kiv::NboAttrLog
