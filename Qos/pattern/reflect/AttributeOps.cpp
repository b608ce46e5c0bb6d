// EntityHandle::attributeOp, with one function for each kind of attribute.

#include <Qos/pattern/reflect/ArgumentReader.h>
#include <Qos/pattern/reflect/Element.h>
#include <Qos/pattern/reflect/EntityHandle.h>

namespace Qos::Pattern {
namespace {

using Kiv::GenericIf;
using Op = GenericIf::AttributeOp;

/// One operation on one attribute. Every check comes before the entity is touched.
/// Only the scalars' case is inlined, which keeps its frame small.
struct Request {
  Entity& entity;
  Attribute const& attr;
  Op::OpId code;
  GenericIf const* index;
  GenericIf const* value;
  bool isConst;
  /// The handle that the last get of a scalar gave.
  EntityHandle::LastValue& last;

  Ptr<GenericIf> run() const {
    if (attr.isKeyed()) return attr.isArray() ? onArray() : onMap();
    if (attr.kind == Kind::child) return onChild();
    return attr.kind == Kind::function ? call() : onScalar();
  }

  Ptr<GenericIf> onScalar() const {
    refuseIndex();
    if (code == Op::set && attr.changes()) return set({unwrapValue()});
    if (code != Op::get) refuse();
    if (attr.kind == Kind::typeConstant) return onValue(attr.constantValue);
    entity.countAccess();
    return onValue(storageOf(entity, attr));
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
  void const* unwrapValue() const {
    // The handle that the last get gave has its value where it had it then.
    if (value && value == last.handle.ptr() && last.ops == attr.value) return last.address;
    return unwrap(value, attr.value->type(), attr.name);
  }
  void const* unwrapReference() const {
    return value ? value->voidPtrIs(attr.child->type()) : nullptr;
  }

  /// The last handle serves again if its taker has let go of it, which saves a poller's allocation.
  Ptr<GenericIf> onValue(void const* address) const {
    Kiv::ValueOps const& ops = *attr.value;
    if (Kiv::PtrInterface::enableThreadSafePointers) return ops.type()->genericIf(address, isConst);
    GenericIf* const held = last.handle.ptr();
    if (held && held->references() == 1 && (last.ops == &ops || held->type() == ops.type())) {
      ops.assign(last.address, address);
      last.ops = &ops;
    } else {
      // A handle that its taker keeps makes the next of its type.
      void* copy = nullptr;
      last.handle = held && last.ops == &ops
                        ? held->cloneOf(address, isConst, copy)
                        : ops.type()->genericIfWithCopy(address, isConst, copy);
      last.ops = &ops;
      last.address = copy;
    }
    return last.handle;
  }
  Ptr<GenericIf> onEntity(Ptr<Kiv::Entity> const& child) const {
    return Kiv::KivType::genericIf(child.ptr(), isConst);
  }

  void refuseIndex() const {
    if (index) GenericIf::throwBadIndexAttrException(attr.name);
  }
  [[noreturn]] void refuse() const { GenericIf::throwOpNotSupportedException(attr.name, code); }
};

}  // namespace

Ptr<GenericIf> EntityHandle::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                                         Ptr<GenericIf> const& value) {
  refuseChangeIfConst(op);
  if (Attribute const* const attr = table_.find(op.attributeId)) {
    return Request{target(), *attr, op.opId, index.ptr(), value.ptr(), isConst(), lastValue_}.run();
  }
  if (op.attributeId == Kiv::RuntimeId::fwkKey && table_.key) {
    return attributeOp({table_.key->id, op.opId}, index, value);
  }
  return GenericIfEntity::attributeOp(op, index, value);
}

}  // namespace Qos::Pattern
