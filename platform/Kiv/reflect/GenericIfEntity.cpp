/*
 * Answers reflective requests on a handle from the entity behind it, and passes changes on to the
 * handle's observers, at once or when an activity runs. The pending id and the activity's queue
 * change together: a handle that has an activity is queued, once, exactly while its pending id is
 * not 0. Code that changes either the id or the activity must keep this so.
 */
#include <Kiv/entity/Dir.h>
#include <Kiv/reflect/GenericIfEntity.h>

#include <algorithm>
#include <limits>

namespace Kiv {
namespace {

/// The key of every report that names none, so that such a report makes no reference of its own.
constinit Ptr<GenericIf const> const noKey;

}  // namespace

ActivityConfig::ActivityConfig() = default;
ActivityConfig::~ActivityConfig() = default;

void ActivityConfig::run() {
  KeepAlive const self(*this);
  // The count is fixed at the start: if two are pending and the first causes a third, the third
  // stays queued. The emptiness test covers handles that leave the queue meanwhile. Nothing is
  // removed here, so `handleNotification` has to take the pending id, or the same handle comes up
  // again.
  for (std::size_t due = pending_.size(); due > 0 && !pending_.empty(); --due) {
    GenericIfEntity& handle = *pending_.front();
    KeepAlive const held(handle);
    handle.handleNotification(this);
  }
}

GenericIfEntity::GenericIfEntity(Entity* entity, bool isConst) : GenericIf(isConst) {
  isRegisteredNotifieeIs(true);
  bind(entity);
}

void GenericIfEntity::kivDoZombieReactors(bool zombie) { silentZombieIs(zombie); }

void GenericIfEntity::onZeroReferences() { hasNotificationActiveIs(false); }

GenericIfEntity::~GenericIfEntity() { takePendingAttributeId(); }

bool GenericIfEntity::observes(Entity const& entity) const {
  return entity.fwkType()->isKindOf(type());
}

void* GenericIfEntity::voidPtrIs(Ptr<KivType const> const& wanted) const {
  if (!type()->isKindOf(wanted.ptr())) throwTypeException(type()->name());
  return &entity();
}

String8 GenericIfEntity::strRep() const { return valueToStrep(entity().fullName()); }

Ptr<GenericIf> GenericIfEntity::clone() { return type()->genericIf_(obj(), isConst()); }

String8 GenericIfEntity::attributeString(AttributeId id) const {
  return entity().attributeString(id);
}

Ptr<GenericIf> GenericIfEntity::attributeOp(AttributeOp const& op,
                                            Ptr<GenericIf const> const& index,
                                            Ptr<GenericIf> const& value) {
  refuseChangeIfConst(op);
  Entity const& target = entity();
  AttributeId const id = op.attributeId;
  if (id != RuntimeId::name && id != RuntimeId::hasAttrLogInterface) {
    return GenericIf::attributeOp(op, index, value);
  }
  if (index) throwBadIndexAttrException(attributeString(id));
  if (op.opId != AttributeOp::get) throwOpNotSupportedException(attributeString(id), op.opId);
  return id == RuntimeId::name ? result(target.name()) : result(target.kivHasAttrLogInterface());
}

void GenericIfEntity::observerIs(Ptr<Observer> observer) {
  // An observer that is added again keeps a single entry, which moves to the end.
  observerDel(observer.ptr());
  observers_.push_back(ValidPtr<Observer>(std::move(observer)));
}

void GenericIfEntity::observerDel(Observer const* observer) { std::erase(observers_, observer); }

void GenericIfEntity::onAttribute(AttributeId id) { onAttribute(id, noKey); }

void GenericIfEntity::onAttribute(AttributeId id, Ptr<GenericIf const> const& key) {
  if (observers_.empty()) return;
  KeepAlive const self(*this);
  // Walks a copy, so that observers may add or remove observers during the report. An exception
  // from one does not keep the report from the next.
  for (Ptr<Observer> const& observer : std::vector(observers_)) {
    try {
      observer->onAttribute(id, key);
    } catch (...) {
      onNotificationException(id);
    }
  }
}

void GenericIfEntity::activityConfigIs(Ptr<ActivityConfig> activity) {
  // Taken while the old activity is still set, so that the handle leaves that queue. The id is
  // then 0, without which the next call would not enter the handle in the new one.
  AttributeId const pending = takePendingAttributeId();
  activity_ = std::move(activity);
  pendingAttributeIdIs(pending);
  if (pending && !activity_) handleNotification(nullptr);
}

void GenericIfEntity::pendingAttributeIdIs(AttributeId id) {
  if (!id) {
    takePendingAttributeId();
    return;
  }
  if (activity_ && !pendingId_) activity_->pending_.push_back(this);
  pendingId_ = id;
}

AttributeId GenericIfEntity::takePendingAttributeId() {
  // The handle is sure to be found, since it is queued whenever both are set. Erasing the end
  // would be undefined.
  if (activity_ && pendingId_)
    activity_->pending_.erase(std::ranges::find(activity_->pending_, this));
  return std::exchange(pendingId_, 0);
}

void GenericIfEntity::holdForActivity(AttributeId id, U8* pendingCount) {
  // Changes of 5 and again 5 leave 5 pending; a 7 after them turns it into `severalAttributes`,
  // which no later single id narrows again.
  if (pendingId_ != allAttributes) {
    pendingAttributeIdIs(!pendingId_ || pendingId_ == id ? id : severalAttributes);
  }
  if (pendingCount && *pendingCount < std::numeric_limits<U8>::max()) ++*pendingCount;
}

Ptr<Entity> strepToEntity(String8 const& text, KivType const& type) {
  Ptr<Entity> entity = Dir::root().lookup(strepToValue<String8>(text).view());
  if (entity && !entity->fwkType()->isKindOf(&type)) {
    GenericIf::throwTypeException("cannot convert " + text + " to " + type.name());
  }
  return entity;
}

}  // namespace Kiv
