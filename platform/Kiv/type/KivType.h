#pragma once

#include <Kiv/entity/Notifiee.h>
#include <Kiv/type/KivAttr.h>

namespace Kiv {

class Dir;
class GenericIf;
namespace NboAttrLog {
class In;
class Out;
}  // namespace NboAttrLog

/// A type object: describes a type and makes handles and entities of it. It is never freed.
/// What a type cannot make raises a `TypeException` with its name.
class KIV_PUBLIC KivType : public PtrInterface, public AccessCounted, public ConstructorArguments {
 public:
  /// `base` is null for a type without one.
  KivType(Name name, KivType* base);
  ~KivType() override;

  /// Enters a type into the process's tree of types. Two types may share a short name.
  static void typeNodeIs(KivType const* type, Name const& fullName);
  /// Null if the tree has no such type.
  static KivType* typeNode(std::string_view fullName);
  /// In ascending order of full name.
  static std::vector<KivType*> typeNodes();

  Name const& name() const { return self_->name(); }
  Name const& fullName() const { return fullName_; }
  void fullNameIs(Name fullName) { fullName_ = fullName.forAllThreads(); }
  KivType* baseType() const { return base_; }
  /// Whether it is `other` or derives from it.
  bool isKindOf(KivType const* other) const;
  std::vector<Ptr<KivType>> const& derivedTypeQ() const { return derived_; }
  void derivedTypeQEnq(Ptr<KivType> const& type);

  U32 size() const { return size_; }
  void sizeIs(U32 bytes) { size_ = bytes; }
  bool isEntity() const { return isEntity_; }
  void isEntityIs(bool is) { isEntity_ = is; }
  bool isValue() const { return isValue_; }
  void isValueIs(bool is) { isValue_ = is; }
  bool isEnumType() const { return isEnumType_; }
  void isEnumTypeIs(bool is) { isEnumType_ = is; }
  bool hasGenericIfSupport() const { return hasGenericIfSupport_; }
  void hasGenericIfSupportIs(bool has) { hasGenericIfSupport_ = has; }

  /// The descriptor under which the attributes are found by name. Counts an access.
  KivAttr* type_Attr() const {
    countAccess();
    return self_.ptr();
  }
  /// Null if the type has no such attribute.
  Ptr<KivAttr const> attr(Name const& name) const;
  Ptr<KivAttr const> attrWithId(AttributeId id) const;
  /// The attributes in the order of their definition, the base's first.
  std::vector<Ptr<KivAttr>> const& attributeQ() const { return attributes_; }
  void attributeQEnq(Ptr<KivAttr> const& attr);
  /// For a hand-written type, which describes itself and needs no reactor: adds an attribute that
  /// holds one value. `flags` are those beyond the ones that all such attributes have.
  void defineAttr(Name name, KivType* attrType, KivAttr::AttrFlags flags, AttributeId id);
  /// The attribute that holds a number's value, or null.
  KivAttr const* valAttr() const { return valAttr_; }
  void valAttrIs(KivAttr* attr);

  /// A handle on a copy of the value at that address; on the default value if it is null.
  virtual Ptr<GenericIf> genericIf(void const* value, bool isConst) const;
  Ptr<GenericIf> genericIf(std::nullptr_t, bool isConst) const;
  /// The same, and sets `copy` to the address of the handle's copy, which stays there while the
  /// handle lives.
  virtual Ptr<GenericIf> genericIfWithCopy(void const* value, bool isConst, void*& copy) const;
  /// A handle on a value or an entity built from an argument list. It is never const.
  virtual Ptr<GenericIf> genericIf(GenericIf const* arguments, bool) const;
  /// A handle on the value that the text denotes, or on the entity at that path.
  virtual Ptr<GenericIf> genericIf(String8 const& text, bool isConst) const;
  Ptr<GenericIf> genericIf(char const* text, bool isConst) const;
  /// A handle on the object; on no entity if it is not of this type.
  virtual Ptr<GenericIf> genericIf_(PtrInterface* object, bool isConst) const;
  /// A handle of the object's own type; null for no object.
  static Ptr<GenericIf> genericIf(PtrInterface* object, bool isConst);

  /// A new entity without a parent, for a directory.
  virtual Ptr<Entity> newEntity(Name const& name, Dir* dir) const;
  /// A new entity without a parent, from its constructor arguments on a log.
  virtual Ptr<Entity> newEntity(Ptr<NboAttrLog::In> const& in, Kiv_BitSet bits, U32 flags,
                                PtrInterface* owner) const;

  /// Streams `child`, which an entity of this type holds under `attr`, on a log that already
  /// streams the parent. By default the base type does it.
  virtual void childAttrLogIs(Ptr<KivAttr const> const& attr, Ptr<PtrInterface> const& child,
                              Ptr<NboAttrLog::Out> const& out) const;

 protected:
  [[noreturn]] void throwCannotMake() const;

 private:
  Ptr<KivAttr> self_;
  KivType* base_;
  Name fullName_;
  U32 size_ = 0;
  bool isEntity_ = false;
  bool isValue_ = false;
  bool isEnumType_ = false;
  bool hasGenericIfSupport_ = false;
  KivAttr const* valAttr_ = nullptr;
  std::vector<Ptr<KivAttr>> attributes_;
  std::vector<Ptr<KivType>> derived_;
};

/// Enters a new type into the tree and into its base's derived types, and returns it.
KIV_PUBLIC KivType* enterType(KivType* type, Name const& fullName);

}  // namespace Kiv
