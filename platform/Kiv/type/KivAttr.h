#pragma once

#include <Kiv/core/Ptr.h>

#include <vector>

namespace Kiv {

/// Counts reads of a description that all threads share. Racing reads may count as one.
class KIV_PUBLIC AccessCounted {
 public:
  U32 accessCount() const { return __atomic_load_n(&count_, __ATOMIC_RELAXED); }

 protected:
  void countAccess() const { __atomic_store_n(&count_, accessCount() + 1, __ATOMIC_RELAXED); }

 private:
  mutable U32 count_ = 0;
};

/// The names and type names of a constructor's arguments, in order.
class KIV_PUBLIC ConstructorArguments {
 public:
  std::vector<Name> const& constructorArgNameQ() const { return names_; }
  std::vector<Name> const& constructorArgTypeQ() const { return types_; }
  void constructorArgNameQEnq(Name name);
  void constructorArgTypeQEnq(Name type);

 private:
  std::vector<Name> names_;
  std::vector<Name> types_;
};

/// Describes one attribute. Each type has one more of these, under which its attributes are found
/// by name. The constructor arguments are those with which the attribute makes a child.
class KIV_PUBLIC KivAttr : public PtrInterface, public AccessCounted, public ConstructorArguments {
 public:
  /// Two words that say what kind of attribute it is; `AttrFlag` names their bits.
  struct AttrFlags {
    U32 w0 = 0;
    U32 w1 = 0;

    constexpr AttrFlags operator|(AttrFlags other) const { return {w0 | other.w0, w1 | other.w1}; }
    constexpr bool has(AttrFlags bits) const { return (*this | bits) == *this; }
    constexpr bool operator==(AttrFlags const&) const = default;
  };

  /// Six bits; `Introspection` names them.
  class KIV_PUBLIC KivAttrIntrospectionFlags {
   public:
    KivAttrIntrospectionFlags(U32 value = 0);
    U32 value() const { return value_; }

   private:
    U32 value_;
  };

  KivAttr(Name name, KivType* attrType, AttrFlags flags, AttributeId id);
  ~KivAttr() override;

  Name const& name() const { return name_; }
  KivType* attrType() const { return attrType_; }
  AttrFlags flags() const { return flags_; }
  AttributeId id() const {
    countAccess();
    return id_;
  }

  KivAttrIntrospectionFlags introspectionFlags() const { return introspectionFlags_; }
  void introspectionFlagsIs(KivAttrIntrospectionFlags flags) { introspectionFlags_ = flags; }

  /// Null unless it is a collection.
  KivType* keyType() const { return keyType_; }
  void keyTypeIs(KivType* type) { keyType_ = type; }
  /// The attribute of the child, or the field of the value, that is the key.
  String8 const& keyName() const { return keyName_; }
  void keyNameIs(String8 name) { keyName_ = name.forAllThreads(); }
  /// The key's place among the constructor arguments, from 0.
  U32 keyPosition() const { return keyPosition_; }
  void keyPositionIs(U32 position) { keyPosition_ = position; }
  /// The owner's own attribute with the key's name; mostly null.
  KivAttr const* keyAttr() const { return keyAttr_.ptr(); }

  /// The nested attribute of that name, or null. A later definition shadows an earlier.
  Ptr<KivAttr> attr(Name const& name);
  Ptr<KivAttr const> attr(Name const& name) const;
  Ptr<KivAttr> attrIs(Name name, KivType* attrType, KivAttr* keyAttr, KivAttr* unused,
                      AttrFlags const& flags, AttributeId id);
  Ptr<KivAttr> attrDel(Name const& name);

  /// Makes this attribute's descriptor for a derived type, where it is then found by name.
  Ptr<KivAttr> inheritedBy(KivType& derived) const;

 private:
  friend class IntrospectionReactor;
  friend class KivType;

  Ptr<KivAttr> nest(Name name, KivType* attrType, AttrFlags flags, AttributeId id);

  Name name_;
  KivType* attrType_;
  AttrFlags flags_;
  AttributeId id_;
  KivAttrIntrospectionFlags introspectionFlags_;
  KivType* keyType_ = nullptr;
  String8 keyName_;
  U32 keyPosition_ = 0;
  Ptr<KivAttr> keyAttr_;
  std::vector<Ptr<KivAttr>> nested_;
};

namespace AttrFlag {
using Flags = KivAttr::AttrFlags;
constexpr Flags readable{0x1, 0x400};
constexpr Flags writable{0x2, 0};
/// Part of a value that is replaced as a whole.
constexpr Flags ofValue{0x4, 0};
constexpr Flags constructorArgument{0x8, 0};
constexpr Flags notifying{0x40, 0x1000000};
constexpr Flags stored{0x100, 0};
constexpr Flags isVirtual{0x2000, 0};
/// Declared by the type itself: no alias.
constexpr Flags declared{0x20000, 0};
/// Read without an argument list.
constexpr Flags data{0x200000, 0};
constexpr Flags keyed{0x1800000, 0};
constexpr Flags holdsEntities{0x8000000, 0};
constexpr Flags ownsEntities{0, 0x10000000};
constexpr Flags immutable{0, 0x40000000};
constexpr Flags ofType{0, 0x10};
constexpr Flags enumerator{0, 0x200000};
}  // namespace AttrFlag

namespace Introspection {
constexpr U32 none = 0;
constexpr U32 state = 0x2;
constexpr U32 function = 0x8;
constexpr U32 array = 0x10;
constexpr U32 keyInMember = 0x20;
}  // namespace Introspection

}  // namespace Kiv
