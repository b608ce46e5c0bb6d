// EntityHandle::attributeOp, with one function for each kind of attribute.

#include <Qos/pattern/reflect/ArgumentReader.h>
#include <Qos/pattern/reflect/Element.h>
#include <Qos/pattern/reflect/EntityHandle.h>

namespace Qos::Pattern {
namespace {

using Kiv::GenericIf;
using Op = GenericIf::AttributeOp;
using LastValue = EntityHandle::LastValue;

/// Whether the attribute holds one value that a get gives a handle on: every kind but a function,
/// a single child and the keyed ones.
bool holdsValue(Attribute const& attr) {
  return attr.kind < Kind::child && attr.kind != Kind::function;
}

/// A handle on a copy of the value at `address`, for a get of a scalar, when the last handle has
/// another type or cannot be changed by this thread alone.
Ptr<GenericIf> renewed(LastValue& last, Kiv::ValueOps const& ops, void const* address,
                       bool isConst);

/// The same when the taker of the last handle keeps it. That handle makes the next of its type.
Ptr<GenericIf> following(LastValue& last, void const* address, bool isConst);

/// The same for any get. The last handle serves again if its taker has let go of it, which saves a
/// poller's allocation.
[[gnu::always_inline]] inline Ptr<GenericIf> onValue(LastValue& last, Kiv::ValueOps const& ops,
                                                     void const* address, bool isConst) {
  GenericIf* const held = last.handle.ptr();
  if (!held || last.ops != &ops || Kiv::PtrInterface::enableThreadSafePointers) {
    return renewed(last, ops, address, isConst);
  }
  if (held->references() != 1) return following(last, address, isConst);
  ops.assign(last.address, address);
  return held;
}

/// The address of the value that a set stores. The handle that the last get gave has its value
/// where it had it then.
void const* valueToSet(Attribute const& attr, GenericIf const* value, LastValue const& last) {
  if (value && value == last.handle.ptr() && last.ops == attr.value) return last.address;
  return unwrap(value, attr.value->type(), attr.name);
}

/// A get or a set of an attribute that holds one value. Its arguments stay in registers.
[[gnu::always_inline]] inline Ptr<GenericIf> onScalar(Entity& entity, Attribute const& attr,
                                                      Op::OpId code, GenericIf const* index,
                                                      GenericIf const* value, bool isConst,
                                                      LastValue& last) {
  if (index) GenericIf::throwBadIndexAttrException(attr.name);
  if (code == Op::set && attr.changes()) {
    void const* const address = valueToSet(attr, value, last);
    attr.set(entity, &address);
    return nullptr;
  }
  if (code != Op::get) GenericIf::throwOpNotSupportedException(attr.name, code);
  if (attr.kind == Kind::typeConstant)
    return onValue(last, *attr.value, attr.constantValue, isConst);
  entity.countAccess();
  return onValue(last, *attr.value, storageOf(entity, attr), isConst);
}

/// One operation on an attribute of another kind. Every check comes before the entity is touched.
struct Request {
  Entity& entity;
  Attribute const& attr;
  Op::OpId code;
  GenericIf const* index;
  GenericIf const* value;
  bool isConst;
  LastValue const& last;

  /// For every kind but those that hold one value.
  Ptr<GenericIf> run() const {
    if (attr.isKeyed()) return attr.isArray() ? onArray() : onMap();
    return attr.kind == Kind::child ? onChild() : call();
  }

  [[gnu::noinline]] Ptr<GenericIf> call() const {
    refuseIndex();
    if (code != Op::get) refuse();
    ArgumentReader(value).finish(attr.name);
    return set({});
  }

  [[gnu::noinline]] Ptr<GenericIf> onChild() const {
    refuseIndex();
    switch (code) {
      case Op::get: entity.countAccess(); return onEntity(childOf(entity, attr, nullptr));
      case Op::set: return instantiate();
      case Op::del: return onEntity(attr.remove(entity, nullptr));
      default: refuse();
    }
  }

  [[gnu::noinline]] Ptr<GenericIf> onArray() const {
    switch (code) {
      case Op::get: {
        Ptr<GenericIf> slot = handleOnSlot(entity, attr, unwrapKey(), isConst);
        entity.countAccess();
        return slot;
      }
      case Op::count: return Kiv::handleOn(U32{attr.slots}, isConst);
      case Op::version:
        return Kiv::handleOn(Kiv::valueAt<Kiv::DynArrayGeneric>(storageOf(entity, attr)).version(),
                             isConst);
      case Op::contains: {
        void const* const key = unwrapKey();
        return Kiv::handleOn(indexOf(key) < attr.slots && slotOf(entity, attr, key), isConst);
      }
      case Op::set:
        return set({unwrapKey(), attr.kind == Kind::array ? unwrapValue() : unwrapReference()});
      case Op::del: {
        Ptr<GenericIf> removed = handleOnSlot(entity, attr, unwrapKey(), isConst);
        attr.remove(entity, unwrapKey());
        return removed;
      }
      default: refuse();
    }
  }

  [[gnu::noinline]] Ptr<GenericIf> onMap() const {
    Kiv::MapGeneric const& map = mapOf(entity, attr);
    switch (code) {
      case Op::get: {
        Kiv::PtrInterface* const member = map.member(unwrapKey());
        entity.countAccess();
        return handleOnMember(attr, member, isConst);
      }
      case Op::count: return Kiv::handleOn(map.size(), isConst);
      case Op::version: return Kiv::handleOn(map.version(), isConst);
      case Op::contains: return Kiv::handleOn(map.findG(unwrapKey()) != nullptr, isConst);
      case Op::set:
        if (!attr.keyName) return set({unwrapKey(), unwrapValue()});
        refuseIndex();
        return attr.ownsChildren() ? instantiate() : set({nullptr, unwrapValue()});
      case Op::del: {
        if (attr.ownsChildren()) return onEntity(attr.remove(entity, unwrapKey()));
        Ptr<GenericIf> removed = handleOnMember(attr, map.member(unwrapKey()), isConst);
        attr.remove(entity, unwrapKey());
        return removed;
      }
      default: refuse();
    }
  }

  Ptr<GenericIf> instantiate() const {
    ArgumentValues arguments;
    if (attr.keyAlone && value && !dynamic_cast<GenericIf::List_ const*>(value)) {
      arguments.add(*attr.key, unwrap(value, attr.key->type(), attr.keyName));
    } else {
      ArgumentReader(value).readAll(attr.childArguments(), arguments, attr.name);
    }
    return onEntity(attr.set(entity, arguments.addresses()));
  }

  Ptr<GenericIf> set(std::initializer_list<void const*> arguments) const {
    attr.set(entity, arguments.begin());
    return nullptr;
  }

  void const* unwrapKey() const { return unwrap(index, attr.key->type(), attr.indexName); }
  void const* unwrapValue() const { return valueToSet(attr, value, last); }
  void const* unwrapReference() const {
    return value ? value->voidPtrIs(attr.child->type()) : nullptr;
  }

  Ptr<GenericIf> onEntity(Ptr<Kiv::Entity> const& child) const {
    return Kiv::KivType::genericIf(child.ptr(), isConst);
  }

  void refuseIndex() const {
    if (index) GenericIf::throwBadIndexAttrException(attr.name);
  }
  [[noreturn]] void refuse() const { GenericIf::throwOpNotSupportedException(attr.name, code); }
};

[[gnu::noinline]] Ptr<GenericIf> renewed(LastValue& last, Kiv::ValueOps const& ops,
                                         void const* address, bool isConst) {
  if (Kiv::PtrInterface::enableThreadSafePointers) return ops.type()->genericIf(address, isConst);
  // A last handle of these very operations is `onValue`'s to serve; here one of others may serve
  // if its type is the same.
  GenericIf* const held = last.handle.ptr();
  if (held && held->references() == 1 && held->type() == ops.type()) {
    ops.assign(last.address, address);
    last.ops = &ops;
    return last.handle;
  }
  void* copy = nullptr;
  last.handle = ops.type()->genericIfWithCopy(address, isConst, copy);
  last.ops = &ops;
  last.address = copy;
  return last.handle;
}

[[gnu::noinline]] Ptr<GenericIf> following(LastValue& last, void const* address, bool isConst) {
  void* copy = nullptr;
  Ptr<GenericIf> made = last.handle->cloneOf(address, isConst, copy);
  last.address = copy;
  last.handle = made;
  return made;
}

/// Apart, so that a scalar's get or set needs no frame for the request.
[[gnu::noinline]] Ptr<GenericIf> onOtherKind(Entity& entity, Attribute const& attr, Op::OpId code,
                                             GenericIf const* index, GenericIf const* value,
                                             bool isConst, LastValue const& last) {
  return Request{entity, attr, code, index, value, isConst, last}.run();
}

}  // namespace

Ptr<GenericIf> EntityHandle::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                                         Ptr<GenericIf> const& value) {
  refuseChangeIfConst(op);
  if (Attribute const* const attr = table_.find(op.attributeId)) {
    Entity& entity = target();
    if (holdsValue(*attr)) {
      return onScalar(entity, *attr, op.opId, index.ptr(), value.ptr(), isConst(), lastValue_);
    }
    return onOtherKind(entity, *attr, op.opId, index.ptr(), value.ptr(), isConst(), lastValue_);
  }
  return attributeOpOfNone(op, index, value);
}

Ptr<GenericIf> EntityHandle::attributeOpOfNone(AttributeOp const& op,
                                               Ptr<GenericIf const> const& index,
                                               Ptr<GenericIf> const& value) {
  if (op.attributeId == Kiv::RuntimeId::fwkKey && table_.key) {
    return attributeOp({table_.key->id, op.opId}, index, value);
  }
  return GenericIfEntity::attributeOp(op, index, value);
}

}  // namespace Qos::Pattern
