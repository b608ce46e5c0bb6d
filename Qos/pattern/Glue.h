#pragma once

// The conversions between a generated class and the engine's untyped tables. Only the generated
// sources include this.

#include <Kiv/core/SlotPool.h>
#include <Kiv/type/IntrospectionReactor.h>
#include <Qos/pattern/Pattern.h>
#include <Qos/pattern/reflect/TypeObject.h>

#include <type_traits>

namespace Qos::Pattern {

using Kiv::valueAt;
using Kiv::valueOps;
using AnyEntity = Ptr<Kiv::Entity>;
using AnyNotifiee = Kiv::PtrInterface::NotifieeConst;

template <class X>
X& as(Kiv::PtrInterface& object) {
  return static_cast<X&>(object);
}

template <class X>
X const& as(Kiv::PtrInterface const& object) {
  return static_cast<X const&>(object);
}

template <class X>
Ptr<X> typed(Kiv::PtrInterface* object) {
  return static_cast<X*>(object);
}

template <class X, class Base>
Ptr<X> typed(Ptr<Base> const& object) {
  return typed<X>(object.ptr());
}

/// The entity that `Attribute::set` of an array of references was given.
template <class X>
Ptr<X const> referenceAt(void const* entity) {
  return static_cast<X const*>(static_cast<Kiv::Entity const*>(entity));
}

/// The value in a map's entry, or the default for no entry.
template <class Entry>
auto entryValue(Ptr<Kiv::PtrInterface> const& entry) {
  using V = std::remove_cvref_t<decltype(std::declval<Entry>().value())>;
  return entry ? as<Entry>(*entry).value() : V();
}

inline void const* nameOf(Kiv::Entity const& entity) { return &entity.Kiv::Entity::name(); }

template <class K, class V>
Kiv::MapEntryGeneric* newEntry(void const* key, void const* value) {
  return new Kiv::MapEntry<K, V>(valueAt<K>(key), valueAt<V>(value));
}

template <class Array, class K>
void const* valueSlot(void const* array, U8 index) {
  return &valueAt<Array>(array)[K(index)];
}

template <class Array, class K>
void const* referenceSlot(void const* array, U8 index) {
  return static_cast<Kiv::Entity const*>(valueAt<Array>(array)[K(index)].ptr());
}

template <class X>
Kiv::GenericIf* makeHandle(Kiv::PtrInterface* object, bool isConst) {
  return new typename X::GenericIf_(static_cast<X*>(object), isConst);
}

template <class X>
Kiv::StreamAdapter* makeAdapter(Kiv::Kiv_BitSet bits, Entity& entity, U32 depth,
                                Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* owner) {
  static_assert(alignof(X) <= Kiv::SlotPool::alignment &&
                    alignof(typename X::KivNboAttrLogSa) <= Kiv::SlotPool::alignment,
                "entities and adapters come from the slot pools");
  using Made = typename X::KivNboAttrLogSa;
  // A generated adapter can take the entity as it is: the caller holds it, so a reference of its
  // own for the call would be taken and dropped for nothing.
  if constexpr (std::is_constructible_v<Made, Kiv::Kiv_BitSet, X&, U32,
                                        Ptr<Kiv::NboAttrLog::Out> const&, Kiv::PtrInterface*>) {
    return Kiv::AdapterRoom::make<Made>(entity, bits, as<X>(entity), depth, out, owner);
  } else {
    return Kiv::AdapterRoom::make<Made>(entity, bits, &as<X>(entity), depth, out, owner);
  }
}

template <class X>
void forcePointerAccess() {
  auto const dereference = &Ptr<X>::operator*;
  auto const access = &Ptr<X>::operator->;
  Kiv::forcePointerAccessH(&dereference);
  Kiv::forcePointerAccessH(&access);
}

}  // namespace Qos::Pattern
