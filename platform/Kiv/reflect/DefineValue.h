#pragma once

// Makes the type objects of hand-written values and enumerations.

#include <Kiv/reflect/ValueHandle.h>

namespace Kiv {

/// Describes a new value type and enters it into the tree of types.
KIV_PUBLIC KivType* defineValue(Name name, Name const& fullName, ValueOps const& ops,
                                ValueType::MakeHandle makeHandle);
/// The same for an enumeration, with its enumerators.
KIV_PUBLIC KivType* defineEnumeration(Enumeration const& enumeration, ValueOps const& ops,
                                      ValueType::MakeHandle makeHandle);

template <class T>
KivType* defineValue(Name name, Name const& fullName) {
  return defineValue(std::move(name), fullName, valueOps<T>, ValueHandle<T>::make);
}

template <Enumerated E>
KivType* defineEnumeration() {
  return defineEnumeration(enumerationOf(E()), valueOps<E>, EnumHandle<E>::make);
}

}  // namespace Kiv
