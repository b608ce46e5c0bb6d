// An adapter's life, and that of its children's adapters.

#include <Kiv/log/Demuxer.h>
#include <Kiv/reflect/GenericIf.h>
#include <Qos/pattern/entity/Storage.h>
#include <Qos/pattern/reflect/EntityType.h>
#include <Qos/pattern/reflect/TypeObject.h>
#include <Qos/pattern/stream/Adapter.h>

namespace Qos::Pattern {

Adapter::Adapter(EntityDescription const& table, Kiv_BitSet bits, Entity* entity,
                 Ptr<Out> const& out, Kiv::PtrInterface* owner)
    : StreamAdapter(bits, entity, out, owner, &table) {
  toldOfValuesUnheldIs(true);
  holdsRecordsLateIs(true);
  // Only an adapter made while a record is applied has anything to open or close.
  if (has(active)) transactAllBySyncMode();
}

void Adapter::doNotification(AttributeId id, void* key) {
  Attribute const* const attr = table().find(Kiv::attributeOf(id));
  if (!attr || !attr->flowsOut()) return;
  if (attr->isKeyed() ? key != nullptr : id > 0) attr->flowOut(*this, key);
}

Ptr<Kiv::StreamAdapter> Adapter::attachChild(AttributeId id, Kiv_BitSet bits, Kiv::Entity* child,
                                             U32 depth, Kiv::PtrInterface* owner) {
  if (!child || !nboAttrLogOut()) return nullptr;
  return attachChild(attribute(id), bits, *child, depth, owner, child->adapterOn(*nboAttrLogOut()));
}

Ptr<Kiv::StreamAdapter> Adapter::attachChild(AttributeId id, Kiv_BitSet bits, Kiv::Entity& child,
                                             U32 depth, Kiv::PtrInterface* owner,
                                             Kiv::StreamAdapter* present) {
  return attachChild(attribute(id), bits, child, depth, owner, present);
}

Ptr<Kiv::StreamAdapter> Adapter::attachChild(Attribute const& attr, Kiv_BitSet bits,
                                             Kiv::Entity& child, U32 depth,
                                             Kiv::PtrInterface* owner,
                                             Kiv::StreamAdapter* present) {
  // The log's demuxer holds a reference to it, which spares the making of one for the call.
  Kiv::NboAttrLog::Demuxer const* const demuxer = streamDemuxer();
  bool const held = demuxer && demuxer->out().ptr() == nboAttrLogOut();
  Ptr<StreamAdapter> adapter =
      held ? child.kivNboAttrLogSaIs(bits, depth, demuxer->out(), owner, present)
           : child.kivNboAttrLogSaIs(bits, depth, nboAttrLogOut(), owner, present);
  if (adapter->has(creationKnown) && adapter->entityId().namesEntity()) return adapter;
  // One that waited for the peer to send the child again is this end's own from now on.
  if (!adapter->entityId().namesEntity()) adapter->unconfirmedIs(false);
  adapter->kivOnInit();

  Out& out = beginRecord(
      {.attributeId = attr.id, .creationTag = Kiv::NboAttrLog::MsgHeader::createsChild});
  for (Argument const* argument : attr.childArguments()) {
    argument->ops->write(out, argument->read(child));
  }
  out.putEntityId(adapter->entityId());
  endRecord();
  childAnnounced(*adapter);
  return adapter;
}

bool Adapter::holdsChangeOf(Kiv::Entity const& child) const {
  Attribute const* const attr = flowOut() ? table().find(child.parentAttrId()) : nullptr;
  return attr && attr->ownsChildren() && flowOut()->holdsChange(*attr, keyOf(*attr, child));
}

Ptr<Kiv::StreamAdapter> Adapter::detachChild(Kiv::Entity const* child) {
  Ptr<StreamAdapter> adapter = childAdapter(child);
  if (adapter) adapter->doRemountSelf(nullptr);
  return adapter;
}

void Adapter::doRemountSelf(Ptr<Out> const& out) {
  // The children go first, while their adapters can still be found on this one's log.
  for (Attribute const& attr : table()) {
    if (!attr.ownsChildren() || !rawNotifier()) continue;
    if (!attr.isKeyed()) {
      entity().countAccess();
      detachChild(childOf(entity(), attr, nullptr));
      continue;
    }
    for (auto at = mapOf(entity(), attr).startAt(); at; at.advance()) {
      entity().countAccess();
      detachChild(static_cast<Kiv::Entity*>(at.member()));
    }
  }
  StreamAdapter::doRemountSelf(out);
}

void EntityType::childAttrLogIs(Ptr<Kiv::KivAttr const> const& descriptor,
                                Ptr<PtrInterface> const& object,
                                Ptr<Kiv::NboAttrLog::Out> const& out) const {
  bool hasChildren = false;
  for (Attribute const& attr : table().attributes) {
    if (!attr.ownsChildren()) continue;
    hasChildren = true;
    if (!descriptor || descriptor->name() != attr.name) continue;
    if (!object || !object->fwkType()->isKindOf(attr.child->type())) {
      Kiv::GenericIf::throwTypeException(attr.name);
    }
    auto& child = static_cast<Kiv::Entity&>(*object);
    Ptr<Kiv::Entity> const parent = child.parent();
    bool const streamed = parent && out && parent->fwkType()->isKindOf(this);
    auto* const adapter = streamed ? dynamic_cast<Adapter*>(parent->adapterOn(*out)) : nullptr;
    if (!adapter) Kiv::throwInternalException(child.fullName() + " has no parent on that log");
    Kiv::StreamAdapter* const before = child.adapterOn(*out);
    bool const announced = before && before->announced();
    // Ahead of its parent's turn as it goes, the child still follows what that turn owes first.
    adapter->writeRemovalThatWaits(attr, keyOf(attr, child), announced);
    adapter->attachChild(attr.id, adapter->childFlags(), child, 1, adapter->owner(), before);
    // A child that the peer knew may owe it more than its creation, which its parent's turn sends.
    if (!announced) adapter->wroteChildAhead(attr, child);
    return;
  }
  // A type that holds children counts each call that it hands on to its base.
  if (hasChildren) countAccess();
  KivType::childAttrLogIs(descriptor, object, out);
}

}  // namespace Qos::Pattern
