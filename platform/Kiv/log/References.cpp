// The members of Demuxer that let a record refer to an entity which its sender does not own.
//
// The receiver holds an orphan only through the references to it, and the sender cannot know when
// the last of them goes. So every reference to an orphan follows an orphan record of its own.

#include <Kiv/log/Demuxer.h>
#include <Kiv/type/KivType.h>

#include <algorithm>
#include <span>

namespace Kiv::NboAttrLog {
namespace {

constexpr U32 sentOrphan =
    StreamAdapter::weak | StreamAdapter::authoritative | StreamAdapter::peerIsReadOnly;
constexpr U32 receivedOrphan = StreamAdapter::weak | StreamAdapter::writesNeedPermission;

bool isBound(StreamAdapter const* adapter) { return adapter && adapter->entityId().namesEntity(); }

}  // namespace

bool Demuxer::peerHolds(Entity const& entity) const {
  StreamAdapter const* const adapter = entity.adapterOn(*out_);
  if (!adapter) return false;
  return adapter->has(StreamAdapter::root) ||
         (adapter->cold().announced && entity.parent() && peerHolds(*entity.parent()));
}

bool Demuxer::isPeers(Entity const& entity) const {
  // A root may stand in a directory, or in any other entity that the log does not carry.
  for (Entity const* at = &entity; at; at = at->parent().ptr()) {
    StreamAdapter const* const adapter = at->adapterOn(*out_);
    if (adapter && adapter->has(StreamAdapter::root)) {
      return !adapter->has(StreamAdapter::authoritative);
    }
    if (std::ranges::find(mirroredRoots_, at) != mirroredRoots_.end()) return true;
  }
  return false;
}

bool Demuxer::awaitedHasLeft() const {
  return std::ranges::any_of(awaitedUnmounted_,
                             [this](Ptr<Entity const> const& each) { return !isPeers(*each); });
}

EntityId Demuxer::referenceTo(Entity const& target, StreamAdapter& referrer, AttributeId id,
                              U8 slot) {
  auto& entity = const_cast<Entity&>(target);
  Ptr<StreamAdapter> adapter = entity.adapterOn(*out_);
  bool orphaned = false;
  if (peerHolds(entity)) {
    // Nothing to send, unless its parent's record of it waits to be written, as an announcement
    // does: the peer may have taken it away meanwhile, and makes it again only from that record,
    // which goes first. Behind the attribute, it would come too late for the reference to find it.
    if (writeWaitingChild(entity)) adapter = entity.adapterOn(*out_);
  } else if (isPeers(entity)) {
    // The peer names an entity of its tree by its own id, and until it has sent the entity on
    // this log, the attribute waits. One that the peer lets go of meanwhile leaves the tree here
    // too, and then goes as an orphan. But one that this end has put in place itself, or that
    // stands under one, goes now as its parent's child: the record that waits for it may stand
    // behind this very attribute.
    bool mounted = true;
    if (!isBound(adapter.ptr())) {
      Entity* top = &entity;
      while (top->parent() && !isBound(top->parent()->adapterOn(*out_))) top = top->parent().ptr();
      mounted = top->parent() != nullptr;
      if (writeWaitingChild(*top)) adapter = entity.adapterOn(*out_);
    }
    if (!isBound(adapter.ptr())) {
      if (!mounted && std::ranges::find(awaitedUnmounted_, &entity) == awaitedUnmounted_.end()) {
        awaitedUnmounted_.push_back(&entity);
      }
      throw EntityIdUnavailableException(entity.fullName() + " has not come from the peer yet");
    }
  } else if (Ptr<Entity> const parent = entity.parent(); parent && peerHolds(*parent)) {
    parent->fwkType()->childAttrLogIs(entity.parentAttr(), &entity, out_);
    adapter = entity.adapterOn(*out_);
  } else {
    if (!adapter) {
      // It left this end's tree and the log before the peer had seen it go, and the peer may still
      // hold it under the id that it had: the orphan goes under that one, and names there what the
      // peer holds, as a reference of the peer's to it finds it here. One made anew under that id
      // since keeps it.
      auto const gone = std::ranges::find_if(goneUnseen_, [&](auto const& each) {
        return each.second.entity.ptr() == &entity && !reactor(EntityId(each.first));
      });
      if (gone != goneUnseen_.end()) {
        adapter = bindAsSentOrphan(entity, EntityId(gone->first));
      } else {
        adapter = entity.kivNboAttrLogSaIs(sentOrphan, 1, out_, nullptr);
      }
    }
    adapter->kivOnInit();
    adapter->doSerializeOrphan();
    orphaned = true;
  }
  noteReference(*adapter, {referrer.entityId(), id, slot, true, orphaned});
  adapter->cold().namedHere = true;
  return adapter->entityId();
}

bool Demuxer::writeWaitingChild(Entity& child) {
  Ptr<Entity> const parent = child.parent();
  StreamAdapter const* const holder = parent ? parent->adapterOn(*out_) : nullptr;
  if (!holder || !holder->holdsChangeOf(child)) return false;
  parent->fwkType()->childAttrLogIs(child.parentAttr(), &child, out_);
  return true;
}

Ptr<StreamAdapter> Demuxer::keptGone(EntityId id) {
  auto const gone = goneUnseen_.empty() ? goneUnseen_.end() : goneUnseen_.find(id.value());
  if (gone == goneUnseen_.end()) return nullptr;
  Entity& kept = *gone->second.entity;
  Ptr<StreamAdapter> const bound = kept.adapterOn(*out_);
  return bound ? bound : bindAsSentOrphan(kept, id);
}

Ptr<StreamAdapter> Demuxer::bindAsSentOrphan(Entity& entity, EntityId id) {
  Ptr<StreamAdapter> bound = entity.kivNboAttrLogSaIs(sentOrphan, 1, out_, nullptr);
  bound->doEntityIdIs(id);
  return bound;
}

void Demuxer::orphanIs(Ptr<Entity> const& entity, EntityId id) {
  if (!isPlausible(id)) throw AttrLogFormatException("bad entity id");
  // The id may name an entity that this end holds already, as a copy of the same orphan that a
  // reference of this end's keeps. The reference that follows may find only that one: it is held
  // as the new one would be, for this end may let go of its own reference before that one comes.
  if (StreamAdapter* const known = reactor(id)) {
    orphan_ = known->kivNotifierEntity();
    return;
  }
  // Or one that has left this end's tree since, of which the peer sends the copy that it holds.
  if (Ptr<StreamAdapter> const kept = keptGone(id)) {
    orphan_ = kept->kivNotifierEntity();
    return;
  }
  entity->kivNboAttrLogSaIs(receivedOrphan, 1, out_, nullptr)->doEntityIdIs(id);
  orphan_ = entity;
}

Ptr<Entity> Demuxer::resolveReference(EntityId target, Entity const* current,
                                      StreamAdapter& referrer, AttributeId id, U8 slot) {
  Ptr<StreamAdapter> adapter = reactor(target);
  Ptr<Entity> const sent = adapter ? adapter->kivNotifierEntity() : nullptr;
  if (!sent) {
    // The peer named an entity that has left this end's tree since, before it heard of that.
    auto const gone = goneUnseen_.empty() ? goneUnseen_.end() : goneUnseen_.find(target.value());
    if (gone == goneUnseen_.end()) return nullptr;
    // It goes back as an orphan under the id that the peer knows it by, and is held by that id
    // from now on: what the peer names by it before it hears of the orphan, even as an orphan of
    // its own, is this one entity, as it would be in one process.
    Ptr<StreamAdapter> const kept = keptGone(target);
    if (!kept) return nullptr;
    // Named, it is no new orphan of the peer's, for which a slot's entity built alike may stand in.
    noteReference(*kept, {referrer.entityId(), id, slot, false});
    return kept->kivNotifierEntity();
  }

  // One of this end's own, bound again under the id that the peer knows it by, is none.
  bool const isNewOrphan = !adapter->cold().announced && !adapter->cold().referenced &&
                           !sent->parent() &&
                           !adapter->has(StreamAdapter::root | StreamAdapter::authoritative);
  // The entity that the attribute holds stands in for the peer's new orphan, if it was built alike.
  // One that was not is left as it was, with no adapter on this log.
  if (isNewOrphan && current && current->fwkType() == sent->fwkType() && !current->parent() &&
      !current->adapterOn(*out_) && adapter->hasConstantsOf(*current)) {
    Ptr<StreamAdapter> const kept =
        const_cast<Entity*>(current)->kivNboAttrLogSaIs(receivedOrphan, 1, out_, nullptr);
    if (kept->doAdoptArguments(*sent)) {
      kept->doEntityIdIs(target);
      adapter = kept;
    }
  }
  noteReference(*adapter, {referrer.entityId(), id, slot, false});
  return adapter->kivNotifierEntity();
}

void Demuxer::noteReference(StreamAdapter& target, Referrer const& entry) {
  target.cold().referenced = true;
  auto const same = [&](Referrer const& each) {
    return each.entity == entry.entity && each.attribute == entry.attribute &&
           each.slot == entry.slot;
  };
  if (auto const found = std::ranges::find_if(referrers_, same); found != referrers_.end()) {
    found->written = entry.written;
    found->orphaned = entry.orphaned;
    return;
  }
  std::erase_if(referrers_, [this](Referrer const& each) { return !reactor(each.entity); });
  referrers_.push_back(entry);
}

template <class Each>
void Demuxer::eachReferrer(Each each) {
  std::vector<Referrer> const all = referrers_;
  for (auto at = all.begin(); at != all.end(); ++at) {
    StreamAdapter* const adapter = reactor(at->entity);
    if (adapter && adapter->kivNotifierEntity()) each(*adapter, *at, std::span(all.begin(), at));
  }
}

void Demuxer::resendOwnReferences(bool mirroredToo, Entity const* within) {
  eachReferrer([mirroredToo, within](StreamAdapter& adapter, Referrer const& each,
                                     std::span<Referrer const> earlier) {
    if (!adapter.has(StreamAdapter::authoritative)) {
      if (each.written && mirroredToo) {
        adapter.writeReferenceToTheGone(each.attribute, each.slot, within);
      }
      return;
    }
    // The publisher sends the whole attribute, once.
    auto const sameAttribute = [&](Referrer const& other) {
      return other.entity == each.entity && other.attribute == each.attribute;
    };
    if (std::ranges::none_of(earlier, sameAttribute)) adapter.resend(each.attribute);
  });
}

void Demuxer::resendReferencesToTheGone() {
  // A slot whose latest record came with an orphan record of its own is held as it is: the peer
  // could not have given way to the entity that it names.
  eachReferrer([](StreamAdapter& adapter, Referrer const& each, std::span<Referrer const>) {
    if (each.written && !each.orphaned && adapter.has(StreamAdapter::authoritative)) {
      adapter.writeReferenceToTheGone(each.attribute, each.slot);
    }
  });
}

}  // namespace Kiv::NboAttrLog
