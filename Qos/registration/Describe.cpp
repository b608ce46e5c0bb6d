#include <Qos/pattern/reflect/TypeObject.h>
#include <Qos/registration/Describe.h>

namespace Qos::Registration {
namespace {

using namespace Kiv::AttrFlag;
using namespace Pattern;
using Kiv::KivAttr;
using Kiv::KivType;
namespace Introspection = Kiv::Introspection;

constexpr Flags callable = readable | declared;
constexpr Flags plain = callable | data;
constexpr Flags typeConstant = plain | immutable | ofType;
constexpr Flags constantArgument = plain | stored | constructorArgument | immutable;
constexpr Flags settable = plain | stored | writable | notifying;

/// The flag words and the introspection flags of one attribute.
struct Form {
  Flags flags;
  U32 introspection;
};

Form formOf(Attribute const& attr) {
  using Introspection::state;
  switch (attr.kind) {
    case Kind::constant: return {constantArgument, state};
    case Kind::typeConstant: return {typeConstant, Introspection::none};
    case Kind::function: return {callable, Introspection::function};
    case Kind::argument: return {settable | constructorArgument, state};
    case Kind::scalar:
    case Kind::text: return {settable, state};
    case Kind::child: return {settable | holdsEntities | ownsEntities, state};
    case Kind::array: return {settable | keyed, state | Introspection::array};
    case Kind::references: return {settable | keyed | holdsEntities, state | Introspection::array};
    case Kind::map:
      return {settable | keyed, attr.keyName ? state | Introspection::keyInMember : state};
    case Kind::children: break;
  }
  return {settable | keyed | holdsEntities | ownsEntities, state | Introspection::keyInMember};
}

Form formOf(ValueDescription const& table, Kiv::Field const& field) {
  if (!field.isSettable) return {constantArgument, Introspection::state};
  Flags flags = plain | stored | writable;
  if (field.isArgument) flags = flags | constructorArgument;
  if (!table.hasMutator) flags = flags | ofValue;
  return {flags, table.isNameRecord ? Introspection::none : Introspection::state};
}

/// Describes one type to the reactor.
class Scope {
 public:
  Scope(Kiv::IntrospectionReactor& reactor, KivType& type, U32 size)
      : reactor_(reactor), type_(type) {
    reactor.handleType(&type, type.baseType());
    type.sizeIs(size);
    type.hasGenericIfSupportIs(true);
  }

  void argument(std::string_view name, Kiv::ValueOps const& ops) { addArgument(type_, name, ops); }

  void inherit() {
    if (!type_.baseType()) return;
    for (Ptr<KivAttr> const& attr : type_.baseType()->attributeQ())
      announce(attr->inheritedBy(type_));
  }

  void define(std::string_view name, AttributeId id, Form form, KivType* type,
              KivType* keyType = nullptr) {
    reactor_.defNoninstantiatingAttr(&type_, name, type, keyType, form.flags, form.introspection,
                                     id);
  }

  /// For an attribute that makes children, or that finds the key within its values.
  void instantiate(Attribute const& attr, Form form) {
    KivAttr& scope = *type_.type_Attr();
    scope.attrDel(attr.name);
    Ptr<KivAttr> const ownKey = attr.keyName ? scope.attr(attr.keyName) : nullptr;
    KivType* const type = attr.child ? attr.child->type() : attr.value->type();
    Ptr<KivAttr> const made =
        scope.attrIs(attr.name, type, ownKey.ptr(), nullptr, form.flags, attr.id);
    if (attr.isKeyed()) {
      made->keyTypeIs(attr.key->type());
      made->keyNameIs(attr.keyName);
      made->keyPositionIs(attr.keyPosition);
    }
    if (attr.child) {
      for (Argument const* each : attr.childArguments()) addArgument(*made, each->name, *each->ops);
    }
    made->introspectionFlagsIs(form.introspection);
    announce(made);
  }

  /// An enumeration has no attribute "value", and so designates none.
  void designateValue() { type_.valAttrIs(type_.type_Attr()->attr("value").ptr()); }
  void close() { reactor_.handleScopeExit(); }

 private:
  static void addArgument(Kiv::ConstructorArguments& to, std::string_view name,
                          Kiv::ValueOps const& ops) {
    to.constructorArgNameQEnq(name);
    to.constructorArgTypeQEnq(ops.type()->fullName());
  }

  void announce(Ptr<KivAttr> const& attr) {
    type_.attributeQEnq(attr);
    reactor_.handleAttr(attr);
    reactor_.handleAttrContextExit();
  }

  Kiv::IntrospectionReactor& reactor_;
  KivType& type_;
};

KivType* valueTypeOf(Attribute const& attr) {
  if (attr.kind == Kind::function) return Kiv::Builtin<void*>::_fwkType();
  return attr.child ? attr.child->type() : attr.value->type();
}

}  // namespace

void describe(Kiv::IntrospectionReactor& reactor, EnumDescription const& table) {
  KivType& type = *typeObject(table);
  Scope scope(reactor, type, table.ops->size);
  type.isValueIs(true);
  type.isEnumTypeIs(true);
  for (Kiv::Enumerator const& each : table.enumeration.enumerators) {
    scope.define(each.name, each.number, {callable | immutable | enumerator, Introspection::none},
                 &type);
  }
  scope.designateValue();
  scope.close();
}

void describe(Kiv::IntrospectionReactor& reactor, ValueDescription const& table) {
  KivType& type = *typeObject(table);
  Scope scope(reactor, type, table.ops->size);
  type.isValueIs(true);
  std::span<Kiv::Field const> const fields = table.structure.fields;
  for (Kiv::Field const& field : fields) {
    if (field.isArgument) scope.argument(field.name, *field.ops);
  }
  scope.inherit();

  AttributeId id = Kiv::Structure::firstId;
  for (Kiv::Field const& field : table.base ? fields.first(0) : fields) {
    scope.define(field.name, id++, formOf(table, field), field.ops->type());
  }
  for (Constant const& constant : table.constants) {
    if (table.isNumber) {
      scope.define(constant.name, constant.id, {typeConstant, Introspection::none},
                   fields.front().ops->type());
    } else {
      scope.define(constant.name, constant.id, {plain | ofValue | ofType, Introspection::function},
                   &type);
    }
  }
  if (table.hash == Hash::identity) {
    scope.define("hash", table.hashId(), {plain | immutable, Introspection::none},
                 fields.front().ops->type());
  } else if (table.hash != Hash::none) {
    scope.define("hash", table.hashId(), {callable, Introspection::function},
                 Kiv::Builtin<U32>::_fwkType());
  }
  if (table.isNumber) scope.designateValue();
  scope.close();
}

void describe(Kiv::IntrospectionReactor& reactor, EntityDescription const& table) {
  KivType& type = *typeObject(table);
  Scope scope(reactor, type, table.size);
  type.isEntityIs(true);
  for (Argument const& each : table.constructor.arguments) scope.argument(each.name, *each.ops);
  scope.inherit();

  scope.define("kivHasAttrLogInterface", Kiv::RuntimeId::hasAttrLogInterface,
               {callable | isVirtual, Introspection::function}, Kiv::Builtin<bool>::_fwkType());
  for (Attribute const& attr : table.attributes) {
    Form form = formOf(attr);
    if (table.hasVirtualMutators) form.flags = form.flags | isVirtual;
    if (attr.ownsChildren() || attr.keyName) {
      scope.instantiate(attr, form);
    } else {
      scope.define(attr.name, attr.id, form, valueTypeOf(attr),
                   attr.key ? attr.key->type() : nullptr);
    }
  }
  if (table.key) {
    scope.define("fwkKey", Kiv::RuntimeId::fwkKey, {readable | data, Introspection::none},
                 table.key->ops->type());
  }
  scope.close();
}

}  // namespace Qos::Registration
