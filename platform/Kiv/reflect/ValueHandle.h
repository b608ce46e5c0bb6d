#pragma once

#include <Kiv/reflect/GenericIf.h>
#include <Kiv/value/Structure.h>

namespace Kiv {

/// What the handles of all values share. Each holds its own copy of one value.
class KIV_PUBLIC GenericIfValue : public GenericIf {
 public:
  KivType* type() const override { return type_; }
  /// Where the handle holds its copy, which stays there while the handle lives.
  void* address() const { return address_; }
  void* voidPtrIs(Ptr<KivType const> const& type) const override;
  String8 strRep() const override;
  using GenericIf::clone;
  Ptr<GenericIf> clone() override;

  /// A host that keeps each handle that a get gives has one made and one freed per get. So each
  /// thread keeps a few freed blocks of each small size for the next handles.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

 protected:
  GenericIfValue(KivType* type, ValueOps const& ops, void* value, bool isConst)
      : GenericIf(isConst), type_(type), ops_(ops), address_(value) {}

  /// Gets or sets one field of the value at `value`.
  Ptr<GenericIf> fieldOp(Field const& field, void* value, AttributeOp const& op,
                         GenericIf const* index, GenericIf const* operand) const;

  KivType* type_;
  ValueOps const& ops_;
  void* address_;
};

/// The handle of an enumeration. Its one attribute, "value", gives a copy that is not const,
/// whatever the operation. Other names and ids are the type object's, which knows the enumerators
/// by their numbers.
class KIV_PUBLIC GenericIfEnum : public GenericIfValue {
 public:
  static constexpr AttributeId valueId = 1;

  AttributeId attributeId(String8 name) const override;
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                             Ptr<GenericIf> const& value) override;

 protected:
  using GenericIfValue::GenericIfValue;
};

template <class T, class Base = GenericIfValue>
class ValueHandle final : public Base {
 public:
  ValueHandle(T const& value, bool isConst)
      : ValueHandle(ValueTraits<T>::type(), &value, isConst) {}

  static Ptr<ValueHandle> GenericIf_Is(T const& value, bool isConst) {
    return new ValueHandle(value, isConst);
  }

  /// Builds a value from its constructor arguments.
  static Ptr<GenericIf> genericIfListConstructor(Ptr<GenericIf const> const& arguments) {
    return ValueTraits<T>::type()->genericIf(arguments.ptr(), false);
  }

  T const& val() const { return value_; }
  /// Checks nothing, not even the const flag.
  virtual void valIs(T const& value) { value_ = value; }

  /// For the type object, which is the type of `T` and passes itself: a handle on a copy of the
  /// value at that address, or on the default.
  static GenericIfValue* make(KivType* type, void const* value, bool isConst) {
    return new ValueHandle(type, value, isConst);
  }

  Ptr<GenericIf> cloneOf(void const* value, bool isConst, void*& copy) const override {
    auto* const made = new ValueHandle(this->type(), value, isConst);
    copy = &made->value_;
    return made;
  }

 private:
  ValueHandle(KivType* type, void const* value, bool isConst)
      : Base(type, valueOps<T>, &value_, isConst), value_(value ? valueAt<T>(value) : T()) {}

  /// Unless the base hears the last reference go, nothing does: the handle is destroyed at once.
  void lastReferenceGone() const override {
    if constexpr (std::is_same_v<decltype(&ValueHandle::zeroReferencesIs),
                                 void (VFPtrInterface::*)(bool)>) {
      this->referencesInc();
      delete this;
    } else {
      Base::lastReferenceGone();
    }
  }

  T value_;
};

template <class E>
using EnumHandle = ValueHandle<E, GenericIfEnum>;

/// The type object of a value or an enumeration.
class KIV_PUBLIC ValueType : public KivType {
 public:
  /// Called by the type object, which passes itself.
  using MakeHandle = GenericIfValue* (*)(KivType* type, void const* value, bool isConst);

  ValueType(Name name, ValueOps const& ops, MakeHandle makeHandle, KivType* base = nullptr)
      : KivType(std::move(name), base), ops_(ops), makeHandle_(makeHandle) {}

  ValueOps const& ops() const { return ops_; }

  using KivType::genericIf;
  Ptr<GenericIf> genericIf(void const* value, bool isConst) const final;
  Ptr<GenericIf> genericIfWithCopy(void const* value, bool isConst, void*& copy) const final;
  Ptr<GenericIf> genericIf(String8 const& text, bool isConst) const override;

 private:
  ValueOps const& ops_;
  MakeHandle makeHandle_;
};

}  // namespace Kiv
