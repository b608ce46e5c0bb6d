/*
 * Builds the type objects of values, enumerations and built-in types and enters them into the tree
 * of types. Each `_fwkType` here keeps its type in a function-local static, so the first call
 * makes it, once even if threads race, and later calls return the same object.
 */
#include <Kiv/reflect/DefineValue.h>

namespace Kiv {

KivType* defineValue(Name name, Name const& fullName, ValueOps const& ops,
                     ValueType::MakeHandle makeHandle) {
  auto* const type = new ValueType(std::move(name), ops, makeHandle);
  type->sizeIs(ops.size);
  type->isValueIs(true);
  type->hasGenericIfSupportIs(true);
  return enterType(type, fullName);
}

KivType* defineEnumeration(Enumeration const& enumeration, ValueOps const& ops,
                           ValueType::MakeHandle makeHandle) {
  KivType* const type = defineValue(enumeration.name, enumeration.fullName, ops, makeHandle);
  type->isEnumTypeIs(true);
  for (Enumerator const& each : enumeration.enumerators) {
    type->defineAttr(each.name, type, AttrFlag::immutable | AttrFlag::enumerator, each.number);
  }
  return type;
}

namespace {

template <class T>
[[gnu::noinline]] KivType* defineBuiltin() {
  if constexpr (std::is_pointer_v<T>) {
    // A pointer bypasses `defineValue`, so its type gets no size, value flag or handle maker here.
    return enterType(new KivType("void*", nullptr), "void*");
  } else if constexpr (std::is_same_v<T, String8>) {
    return defineValue<T>("String8", "Kiv::String");
  } else {
    // `bool` and `double` must be told apart first, as size alone would name a `double` "U64". For
    // U32 the size is 4, and 8 * 4 gives "U32".
    Name const name = std::is_same_v<T, bool>     ? "bool"
                      : std::is_same_v<T, double> ? "double"
                                                  : format("U%zu", 8 * sizeof(T));
    return defineValue<T>(name, name);
  }
}

}  // namespace

template <class T>
KivType* Builtin<T>::_fwkType() {
  static KivType* const type = defineBuiltin<T>();
  return type;
}

// `_fwkType` has its body only in this source, so a further built-in needs its own line here to
// link.
template struct Builtin<bool>;
template struct Builtin<U8>;
template struct Builtin<U16>;
template struct Builtin<U32>;
template struct Builtin<U64>;
template struct Builtin<double>;
template struct Builtin<String8>;
template struct Builtin<void*>;

KivType* Name::_fwkType() {
  static KivType* const type = defineValue<Name>("Name", "Kiv::Name");
  return type;
}

}  // namespace Kiv
