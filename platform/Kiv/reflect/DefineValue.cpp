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

template <class T>
constexpr char const* builtinName = nullptr;
template <>
constexpr char const* builtinName<bool> = "bool";
template <>
constexpr char const* builtinName<U8> = "U8";
template <>
constexpr char const* builtinName<U16> = "U16";
template <>
constexpr char const* builtinName<U32> = "U32";
template <>
constexpr char const* builtinName<U64> = "U64";
template <>
constexpr char const* builtinName<double> = "double";

template <class T>
KivType* Builtin<T>::_fwkType() {
  static KivType* const type = [] {
    if constexpr (std::is_pointer_v<T>) {
      return enterType(new KivType("void*", nullptr), "void*");
    } else if constexpr (std::is_same_v<T, String8>) {
      return defineValue<T>("String8", "Kiv::String");
    } else {
      return defineValue<T>(builtinName<T>, builtinName<T>);
    }
  }();
  return type;
}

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
