/*
 * Keeps the process-wide tree of types by full name and supplies the default behaviour of a type
 * object. enterType names a type, enters it and links it to its base, after which typeNode finds
 * it. The tree and the additions to derived types share one mutex. The basic factory methods throw
 * here, so a type overrides those it supports, and the convenience overloads forward to them.
 */
#include <Kiv/entity/Entity.h>
#include <Kiv/reflect/GenericIf.h>
#include <Kiv/type/IntrospectionReactor.h>

#include <map>
#include <mutex>

namespace Kiv {
namespace {

/// Types are made on first use, which may be on any thread.
struct TypeTree {
  std::mutex mutex;
  // The transparent comparison lets typeNode search by string_view without building a string.
  std::map<std::string, KivType*, std::less<>> types;
};

TypeTree& typeTree() {
  // Never freed, so code that runs during static destruction can still look up types.
  static auto* const tree = new TypeTree;
  return *tree;
}

}  // namespace

KivType::KivType(Name name, KivType* base)
    : self_(new KivAttr(std::move(name), this, {}, 0)), base_(base) {
  referencesLeak();
}

KivType::~KivType() = default;

void KivType::typeNodeIs(KivType const* type, Name const& fullName) {
  std::scoped_lock const lock(typeTree().mutex);
  // Assigns, so entering a full name again replaces the earlier type.
  typeTree().types[std::string(fullName.view())] = const_cast<KivType*>(type);
}

KivType* KivType::typeNode(std::string_view fullName) {
  std::scoped_lock const lock(typeTree().mutex);
  auto const found = typeTree().types.find(fullName);
  return found == typeTree().types.end() ? nullptr : found->second;
}

std::vector<KivType*> KivType::typeNodes() {
  std::scoped_lock const lock(typeTree().mutex);
  std::vector<KivType*> types;
  for (auto const& [fullName, type] : typeTree().types) types.push_back(type);
  return types;
}

bool KivType::isKindOf(KivType const* other) const {
  // Climbs until it meets `other` or runs out of bases; a null `other` therefore gives false.
  return this == other || (base_ && base_->isKindOf(other));
}

void KivType::derivedTypeQEnq(Ptr<KivType> const& type) {
  std::scoped_lock const lock(typeTree().mutex);
  derived_.push_back(type);
}

Ptr<KivAttr const> KivType::attr(Name const& name) const { return type_Attr()->attr(name); }

Ptr<KivAttr const> KivType::attrWithId(AttributeId id) const {
  for (auto it = attributes_.rbegin(); it != attributes_.rend(); ++it) {
    // Going backwards lets a later attribute with the same id win. id() also counts an access on
    // each descriptor compared.
    if ((*it)->id() == id) return *it;
  }
  return nullptr;
}

void KivType::attributeQEnq(Ptr<KivAttr> const& attr) {
  attr->referencesLeak();
  attributes_.push_back(attr);
}

void KivType::defineAttr(Name name, KivType* attrType, KivAttr::AttrFlags flags, AttributeId id) {
  // With empty `flags` the result is w0 = 0x220001 and w1 = 0x400.
  flags = flags | AttrFlag::readable | AttrFlag::declared | AttrFlag::data;
  // Nesting under `self_` makes attr() find it by name, and the queue makes attrWithId() find it
  // by id, so both are needed.
  attributeQEnq(self_->nest(std::move(name), attrType, flags, id));
}

void KivType::valAttrIs(KivAttr* attr) {
  IntrospectionReactor::global()->report(IntrospectionReactor::Call::valAttrIs, name().view());
  valAttr_ = attr;
}

void KivType::throwCannotMake() const { GenericIf::throwTypeException(name().c_str()); }

Ptr<GenericIf> KivType::genericIf(void const*, bool) const { throwCannotMake(); }
Ptr<GenericIf> KivType::genericIf(GenericIf const*, bool) const { throwCannotMake(); }
Ptr<GenericIf> KivType::genericIf(String8 const&, bool) const { throwCannotMake(); }
Ptr<GenericIf> KivType::genericIf_(PtrInterface*, bool) const { throwCannotMake(); }
Ptr<Entity> KivType::newEntity(Name const&, Dir*) const { throwCannotMake(); }

Ptr<Entity> KivType::newEntity(Ptr<NboAttrLog::In> const&, Kiv_BitSet, U32, PtrInterface*) const {
  throwCannotMake();
}

Ptr<GenericIf> KivType::genericIfWithCopy(void const* value, bool isConst, void*& copy) const {
  Ptr<GenericIf> handle = genericIf(value, isConst);
  // Reached only if genericIf did not throw; otherwise `copy` keeps its old value.
  copy = handle->voidPtrIs(this);
  return handle;
}

Ptr<GenericIf> KivType::genericIf(std::nullptr_t, bool isConst) const {
  // The cast picks the overload for a value's address; a bare nullptr would fit several pointer
  // overloads.
  return genericIf(static_cast<void const*>(nullptr), isConst);
}

Ptr<GenericIf> KivType::genericIf(char const* text, bool isConst) const {
  // Without this overload, a C string would convert to `void const*` and be taken for a value's
  // address.
  return genericIf(String8(text), isConst);
}

Ptr<GenericIf> KivType::genericIf(PtrInterface* object, bool isConst) {
  return object ? object->fwkType()->genericIf_(object, isConst) : nullptr;
}

void KivType::childAttrLogIs(Ptr<KivAttr const> const& attr, Ptr<PtrInterface> const& child,
                             Ptr<NboAttrLog::Out> const& out) const {
  // Reached when neither the type nor its bases handled the attribute. A null `attr` is reported
  // with an empty name.
  if (!base_) GenericIf::throwUnknownAttrException(attr ? attr->name().c_str() : "");
  base_->childAttrLogIs(attr, child, out);
}

KivType* enterType(KivType* type, Name const& fullName) {
  // Set before the type enters the tree, so a thread that finds it there sees its full name.
  type->fullNameIs(fullName);
  KivType::typeNodeIs(type, fullName);
  // Takes the tree's mutex again, so it must not be called with that mutex held.
  if (type->baseType()) type->baseType()->derivedTypeQEnq(type);
  return type;
}

KivType* PtrInterface::_fwkType() {
  static KivType* const type = enterType(new KivType("PtrInterface", nullptr), "Kiv::PtrInterface");
  return type;
}

KivType* PtrInterface::fwkType() const { return _fwkType(); }

}  // namespace Kiv
