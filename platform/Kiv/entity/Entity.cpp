#include <Kiv/entity/Entity.h>
#include <Kiv/type/KivType.h>

#include "Kiv/core/ScopedValue.h"
#include "Kiv/entity/SnapshotIterator.h"

#include <mutex>

namespace Kiv {

constinit thread_local void const* Entity::madeWithRoom_ = nullptr;
constinit thread_local Entity* Entity::destroyed_ = nullptr;
constinit thread_local Entity const* Entity::keptAtZero_ = nullptr;
constinit thread_local Entity::AwaitedEcho const* Entity::awaitedEcho_ = nullptr;
namespace {

using Notifiee = PtrInterface::NotifieeConst;

template <class Call>
[[gnu::always_inline]] inline void tell(Notifiee& notifiee, AttributeId id, Call call) {
  try {
    CallbackUnderWay const underWay;
    call(notifiee);
  } catch (...) {
    notifiee.onNotificationException(id);
  }
}

/// Out of line, so that a single notifiee, the usual case, does not pay for the snapshot's frame.
template <class Call>
[[gnu::noinline]] void tellAll(Entity const& entity, ChainRaw<Notifiee> const& list, AttributeId id,
                               Call call) {
  KeepAlive const self(entity);
  SnapshotIterator snapshot(list);
  while (Notifiee* const notifiee = snapshot.next()) tell(*notifiee, id, call);
}

}  // namespace

Entity::~Entity() {
  while (Notifiee* const notifiee = notifiees_.front()) {
    notifiees_.remove(*notifiee);
    notifiee->notifier_ = nullptr;
    notifiee->onUnbound();
  }
  destroyed_ = this;
}

KivType* Entity::_fwkType() {
  static KivType* const type = [] {
    auto* const made = new KivType("Entity", PtrInterface::_fwkType());
    made->isEntityIs(true);
    made->sizeIs(sizeof(Entity));
    made->defineAttr("name", Name::_fwkType(), AttrFlag::constructorArgument | AttrFlag::immutable,
                     RuntimeId::name);
    return enterType(made, "Kiv::Entity");
  }();
  return type;
}

KivType* Entity::fwkType() const { return _fwkType(); }

Name const& Entity::name() const {
  Name const& placeholder = namedLater();
  if (!name_.isIdenticalTo(placeholder)) [[likely]]
    return name_;
  // Two threads may ask first; one settles it, and the other reads what it settled.
  Name later = laterName();
  static std::mutex settling;
  std::lock_guard const lock(settling);
  if (name_.isIdenticalTo(placeholder)) name_.publish(std::move(later));
  return name_;
}

Name const& Entity::namedLater() {
  // Its count changes atomically, for entities of every thread share it.
  static Name const* const placeholder = new Name(String8("(named later)").forAllThreads());
  return *placeholder;
}

Name Entity::laterName() const { return {}; }

Ptr<KivAttr const> Entity::parentAttr() const {
  return parent_ ? parent_->fwkType()->attrWithId(parentAttrId_) : nullptr;
}

String8 Entity::attributeString(AttributeId id) const {
  switch (id) {
    case RuntimeId::fwkKey: return "fwkKey";
    case RuntimeId::hasAttrLogInterface: return "kivHasAttrLogInterface";
    case RuntimeId::name: return "name";
    default: return {};
  }
}

U32 Entity::notifieeCount() const {
  U32 count = 0;
  for (Notifiee* each = notifiees_.front(); each && each->registered_;
       each = notifiees_.next(*each)) {
    ++count;
  }
  return count;
}

template <class Call>
[[gnu::always_inline]] inline void Entity::deliverEach(AttributeId id, Call call) {
  Notifiee* const first = notifiees_.front();
  if (!first || !first->registered_) return;
  if (notifiees_.next(*first)) return tellAll(*this, notifiees_, id, call);
  KeepAlive const self(*this);
  KeepAlive const only(*first);
  tell(*first, id, call);
}

[[gnu::always_inline]] inline auto Entity::changeOf(AttributeId id, void const* key,
                                                    Callback callback) {
  return [=](Notifiee& notifiee) {
    if (notifiee.hasCallbacks_) {
      callback(notifiee, key);
    } else {
      notifiee.onChange(id, key);
    }
  };
}

void Entity::deliverElsewhere(AttributeId id, void const* key, Callback callback) {
  // Several notifiees are told elsewhere, so that a single one keeps the arguments in registers.
  Notifiee* const first = notifiees_.front();
  if (first && notifiees_.next(*first)) [[unlikely]]
    return deliverToAll(id, key, callback);
  deliverEach(id, changeOf(id, key, callback));
}

void Entity::caught(Notifiee& only, AttributeId id) {
  try {
    only.onNotificationException(id);
  } catch (...) {
    letGo(only);
    throw;
  }
  letGo(only);
}

void Entity::caughtUnheld(Notifiee& only, AttributeId id) {
  // Let go of in the order of `letGo`: the notifiee first.
  KeepAlive const entity(*this);
  KeepAlive const notifiee(only);
  only.onNotificationException(id);
}

void Entity::letGo(Notifiee& only) const {
  only.referencesDec();
  referencesDec();
}

[[gnu::noinline]] void Entity::deliverToAll(AttributeId id, void const* key, Callback callback) {
  tellAll(*this, notifiees_, id, changeOf(id, key, callback));
}

void Entity::zeroReferencesIs(bool) {
  // A link keeps an entity that its peer may still name as it hears this, and so may a host's
  // observer: the host's observers that follow then hear it once the last reference has gone after
  // all. The links' adapters stand first, and each hears it now, in rounds, whichever link was made
  // first: those of links whose peer may still name the entity as a child hear it before those that
  // must know whether one of those keeps it.
  Notifiee const* const first = notifiees_.front();
  if (!first || !first->registered_) return;
  KeepAlive const self(*this);
  U32 const held = references();
  ScopedValue const kept(keptAtZero_, keptAtZero_);
  using enum Notifiee::LastReferenceRound;
  // A lone notifiee is told in a single round.
  bool const inRounds = notifiees_.next(*first) != nullptr;
  for (Notifiee::LastReferenceRound const round : {mayKeep, asksIfKept, last}) {
    if (!inRounds && round != last) continue;
    SnapshotIterator snapshot(notifiees_);
    while (Notifiee* const notifiee = snapshot.next()) {
      if (inRounds && notifiee->lastReferenceRound() != round) continue;
      if (references() > held) {
        if (!notifiee->isStreamAdapter()) return;
        keptAtZero_ = this;
      }
      tell(*notifiee, RuntimeId::zeroReferences, [](Notifiee& each) { each.onZeroReferences(); });
    }
  }
}

void Entity::parentIs(Entity* parent) {
  if (std::exchange(parent_, parent) == parent) return;
  deliverEach(RuntimeId::parent, [](Notifiee& notifiee) {
    if (auto* const observer = dynamic_cast<NotifieeConst*>(&notifiee)) observer->onParent();
  });
}

void Entity::NotifieeConst::onParent() {}
void Entity::NotifieeConst::onVersion() {}

}  // namespace Kiv
