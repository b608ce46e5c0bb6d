#pragma once

#include <Kiv/type/KivType.h>
#include <Kiv/value/ValueTraits.h>

namespace Kiv {

/// A reflective operation was misused. The text names the attribute, argument or type.
struct KIV_PUBLIC ReflectionException : Exception {
  using Exception::Exception;
};
struct KIV_PUBLIC ConstException : ReflectionException {
  using ReflectionException::ReflectionException;
};
struct KIV_PUBLIC TypeException : ReflectionException {
  using ReflectionException::ReflectionException;
};
struct KIV_PUBLIC BadIndexAttrException : ReflectionException {
  using ReflectionException::ReflectionException;
};
struct KIV_PUBLIC UnknownArgException : ReflectionException {
  using ReflectionException::ReflectionException;
};
struct KIV_PUBLIC UnknownAttrException : ReflectionException {
  using ReflectionException::ReflectionException;
};
struct KIV_PUBLIC OpNotSupportedException : ReflectionException {
  OpNotSupportedException(String8 const& name, int code) : ReflectionException(name), op(code) {}
  int op;
};

/// A handle: reads and changes a value or an entity by attribute id, without knowing its type.
/// A const handle refuses every operation that `modifies()`, and the handles that it gives are
/// const too. A hand-written function, which a get calls, runs through it all the same.
class KIV_PUBLIC GenericIf : public PtrInterface::NotifieeConst {
 public:
  class List;
  class List_;

  struct AttributeOp {
    enum OpId : int {
      get = 0,
      count = 1,
      version = 2,
      contains = 3,
      equals = 100,
      /// For a child attribute: instantiate from an argument list.
      set = 128,
      del = 129,
    };

    constexpr AttributeOp(AttributeId id, int code) : attributeId(id), opId(OpId(code)) {}
    constexpr bool modifies() const { return opId >= set; }

    AttributeId attributeId;
    OpId opId;
  };

  /// A place in a collection. The collection may change under it.
  class KIV_PUBLIC Cursor : public PtrInterface {
   public:
    virtual bool atEnd() const = 0;
    /// Only called before the end.
    virtual void advance() = 0;
    virtual Ptr<GenericIf> key() const = 0;
    virtual Ptr<GenericIf> object(bool isConst) const = 0;
    virtual Ptr<Cursor> clone() const = 0;
  };

  /// Copies share the cursor; `attributeIterator_iterClone` makes one that moves on its own.
  struct AttributeIteratorConst {
    Ptr<GenericIf const> handle;
    AttributeId attributeId = 0;
    Ptr<Cursor> cursor;
  };

  bool isConst() const { return isConst_; }
  virtual KivType* type() const = 0;
  /// The address of the value or entity, if it has the given type. Otherwise raises a
  /// `TypeException` with the handle's own short type name.
  virtual void* voidPtrIs(Ptr<KivType const> const& type) const = 0;
  /// The text form of the value, which its type parses back: an enumerator's name between single
  /// quotes ('dscp'), where `<<` writes the bare name (dscp). For an entity, its quoted path.
  virtual String8 strRep() const = 0;
  virtual Ptr<GenericIf> clone() = 0;
  Ptr<GenericIf const> clone() const { return const_cast<GenericIf*>(this)->clone(); }
  /// As the type's `genericIfWithCopy`: a handle of the same type on a copy of the value at that
  /// address, and where it keeps its copy.
  virtual Ptr<GenericIf> cloneOf(void const* value, bool isConst, void*& copy) const;

  /// Raises an `UnknownAttrException` for a name that the type does not have, whose text names
  /// both ("IntfConfig has no attribute defaultCoss").
  virtual AttributeId attributeId(String8 name) const;
  /// Empty for an id that the type does not have.
  virtual String8 attributeString(AttributeId id) const;

  /// `index` is the key of an entry, the operand of `equals` or the argument list of a value's
  /// function. `value` is what `set` stores, or the argument list of a child. The result is null
  /// after a value was set and for a child that is absent.
  virtual Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                                     Ptr<GenericIf> const& value);

  /// An iterator on a collection's first entry.
  virtual AttributeIteratorConst attributeIteratorConst(AttributeId id) const;
  /// An iterator on the entry under `key`; at the end if there is none.
  virtual AttributeIteratorConst attributeIteratorKeyConst(AttributeId id,
                                                           Ptr<GenericIf const> const& key) const;
  bool attributeIterator_nonNull(AttributeIteratorConst const& it) const;
  /// Null at the end. A key's handle is always const.
  Ptr<GenericIf> attributeIterator_iterObj(AttributeIteratorConst const& it) const;
  Ptr<GenericIf> attributeIterator_iterKey(AttributeIteratorConst const& it) const;
  /// Does nothing at the end. Returns null.
  Ptr<GenericIf> attributeIterator_iterInc(AttributeIteratorConst const& it) const;
  AttributeIteratorConst attributeIterator_iterClone(AttributeIteratorConst const& it) const;
  /// Frees the cursor now, and not only when the iterator goes.
  void attributeIterator_iterDel(AttributeIteratorConst& it) const;

  [[noreturn]] static void throwConstException(String8 const& text);
  [[noreturn]] static void throwTypeException(String8 const& name);
  [[noreturn]] static void throwBadIndexAttrException(String8 const& name);
  [[noreturn]] static void throwUnknownArgException(String8 const& name);
  [[noreturn]] static void throwUnknownAttrException(String8 const& name);
  [[noreturn]] static void throwOpNotSupportedException(String8 const& name, int code,
                                                        bool = false);

 protected:
  explicit GenericIf(bool isConst) : isConst_(isConst) {}

  void refuseChangeIfConst(AttributeOp const& op) const {
    if (op.modifies() && isConst_) throwConstException("attempting to modify a const instance");
  }

  /// A handle on a copy of `value`, const if this one is.
  template <class T>
  Ptr<GenericIf> result(T const& value) const {
    return ValueTraits<T>::type()->genericIf(static_cast<void const*>(&value), isConst_);
  }

 private:
  bool isConst_;
};

/// The address of the value that `handle` holds. A null handle raises a `TypeException` with
/// `name`; a handle of another type raises its own.
template <class Text>
void* unwrap(GenericIf const* handle, KivType const* type, Text const& name) {
  if (!handle) GenericIf::throwTypeException(name);
  return handle->voidPtrIs(type);
}

/// A handle on a copy of `value`.
template <HasTypeObject T>
Ptr<GenericIf> handleOn(T const& value, bool isConst = false) {
  return ValueTraits<T>::type()->genericIf(static_cast<void const*>(&value), isConst);
}

/// The value that `handle` holds.
template <HasTypeObject T>
T valueOf(Ptr<GenericIf const> const& handle) {
  return *static_cast<T*>(unwrap(handle.ptr(), ValueTraits<T>::type(), "null handle"));
}

}  // namespace Kiv
