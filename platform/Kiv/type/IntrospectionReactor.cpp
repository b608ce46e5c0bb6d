/*
 * Takes the calls by which libraries describe their types and passes each to the handler through
 * `report`, which drops it when there is no active handler. Defining an attribute also changes the
 * owner type, whether or not a handler listens.
 */
#include <Kiv/type/IntrospectionReactor.h>

namespace Kiv {

void IntrospectionReactor::Handler::onCall(Call, std::string_view) {}

Ptr<IntrospectionReactor> IntrospectionReactor::global() {
  static IntrospectionReactor* const reactor = [] {
    auto* const made = new IntrospectionReactor;
    // The extra reference is never given back, so the reactor outlives every `Ptr` to it and stays
    // usable during the process's exit.
    made->referencesLeak();
    return made;
  }();
  return reactor;
}

void IntrospectionReactor::report(Call call, std::string_view subject) const {
  if (active()) handler_->onCall(call, subject);
}

void IntrospectionReactor::handleNameSpace(char const* name) {
  report(Call::handleNameSpace, name);
}

void IntrospectionReactor::handleType(Ptr<KivType const> const& type, Ptr<KivType const> const&) {
  report(Call::handleType, type->name().view());
}

void IntrospectionReactor::handleScopeExit() { report(Call::handleScopeExit); }

Ptr<KivAttr> IntrospectionReactor::defNoninstantiatingAttr(
    Ptr<KivType> const& owner, Name name, Ptr<KivType> const& attrType, Ptr<KivType> const& keyType,
    KivAttr::AttrFlags const& flags, KivAttr::KivAttrIntrospectionFlags introspectionFlags,
    AttributeId id) {
  // Reported before `name` is moved from in the next statement.
  report(Call::defNoninstantiatingAttr, name.view());
  Ptr<KivAttr> attr = owner->type_Attr()->nest(std::move(name), attrType.ptr(), flags, id);
  attr->keyTypeIs(keyType.ptr());
  attr->introspectionFlagsIs(introspectionFlags);
  // Appended last, so that the owner never lists an attribute that lacks its key type or flags.
  owner->attributeQEnq(attr);
  return attr;
}

void IntrospectionReactor::handleAttr(Ptr<KivAttr> const& attr) {
  report(Call::handleAttr, attr->name().view());
}

void IntrospectionReactor::handleAttrContextExit() { report(Call::handleAttrContextExit); }

void forcePointerAccessH(void const*) {
  IntrospectionReactor::global()->report(IntrospectionReactor::Call::forcePointerAccessH);
}

}  // namespace Kiv
