/*
 * Builds and searches the tree of attribute descriptors. A descriptor keeps its nested ones in the
 * order they were made, and lookup and removal both go by that order. attrIs and attrDel report to
 * the global reactor before they touch the tree, while nest and inheritedBy change it without a
 * report.
 */
#include <Kiv/type/IntrospectionReactor.h>

#include <algorithm>

namespace Kiv {

using Call = IntrospectionReactor::Call;

void ConstructorArguments::constructorArgNameQEnq(Name name) {
  names_.emplace_back(name.forAllThreads());
}
void ConstructorArguments::constructorArgTypeQEnq(Name type) {
  types_.emplace_back(type.forAllThreads());
}

KivAttr::KivAttrIntrospectionFlags::KivAttrIntrospectionFlags(U32 value) : value_(value) {
  // 0x3f is the low six bits, so 63 passes and 64 throws.
  if (value > 0x3f) throwRangeException("KivAttrIntrospectionFlags::value > 0x3f not allowed");
}

KivAttr::KivAttr(Name name, KivType* attrType, AttrFlags flags, AttributeId id)
    : name_(name.forAllThreads()), attrType_(attrType), flags_(flags), id_(id) {}

KivAttr::~KivAttr() = default;

Ptr<KivAttr> KivAttr::attr(Name const& name) {
  // Searches from the back: of two definitions of `x` the second is found, and deleting it
  // uncovers the first.
  auto const found = std::find_if(nested_.rbegin(), nested_.rend(),
                                  [&](Ptr<KivAttr> const& each) { return each->name_ == name; });
  return found == nested_.rend() ? nullptr : *found;
}

Ptr<KivAttr const> KivAttr::attr(Name const& name) const {
  return const_cast<KivAttr*>(this)->attr(name);
}

Ptr<KivAttr> KivAttr::nest(Name name, KivType* attrType, AttrFlags flags, AttributeId id) {
  return nested_.emplace_back(new KivAttr(std::move(name), attrType, flags, id));
}

Ptr<KivAttr> KivAttr::attrIs(Name name, KivType* attrType, KivAttr* keyAttr, KivAttr*,
                             AttrFlags const& flags, AttributeId id) {
  // Must come before nest, which is given `name` by move.
  IntrospectionReactor::global()->report(Call::attrIs, name.view());
  Ptr<KivAttr> made = nest(std::move(name), attrType, flags, id);
  made->keyAttr_ = keyAttr;
  return made;
}

Ptr<KivAttr> KivAttr::attrDel(Name const& name) {
  IntrospectionReactor::global()->report(Call::attrDel, name.view());
  Ptr<KivAttr> removed = attr(name);
  // An unknown name leaves `removed` null, which matches no element, so nothing is erased.
  std::erase(nested_, removed);
  return removed;
}

Ptr<KivAttr> KivAttr::inheritedBy(KivType& derived) const {
  Ptr<KivAttr> copy = derived.type_Attr()->nest(name_, attrType_, flags_, id_);
  // Assigns only the base part, the argument names and types. Nested attributes are not copied.
  static_cast<ConstructorArguments&>(*copy) = *this;
  copy->introspectionFlags_ = introspectionFlags_;
  copy->keyType_ = keyType_;
  copy->keyName_ = keyName_;
  copy->keyPosition_ = keyPosition_;
  copy->keyAttr_ = keyAttr_;
  return copy;
}

}  // namespace Kiv
