// Checks the declarations against one another, and derives what follows from them.

#include <algorithm>
#include <map>
#include <set>

#include "Literals.h"
#include "Model.h"

namespace modelgen {
namespace {

using enum Member::Kind;

constexpr int nameId = 257;
constexpr int firstOwnId = 258;
// Attribute ids start at 258, right after the name's 257, and those of a derived entity at 258 +
// 128 = 386.
constexpr int derivedIdOffset = 128;
/// The engine's limits: a FlowOut has four words, of which a derived type takes the last.
constexpr int firstDerivedBit = 96;
constexpr int bitCount = 128;
constexpr std::size_t mostArguments = 8;

// The caller builds the reason even when the check holds, so that expression must be valid in both
// cases.
void require(bool holds, Location const& where, std::string const& reason) {
  if (!holds) throw ModelError(where, reason);
}

/// The bytes of a text are a pointer, and those of a structure may include padding.
bool canHash(std::string const& hash, Type const& field) {
  if (hash == "bytes") return field.ordered && !field.isText() && field.members.empty();
  return field.ordered && !field.hash.empty();
}

// Runs three passes over the model, each relying on the one before, and throws a ModelError at the
// first broken rule, which leaves the model half resolved. Types are resolved depth first: one
// that needs another, as its base, member or key, resolves it on the spot, so the order of
// declarations does not matter. Units and types end up holding pointers into model.types, whose
// elements must stay in place from then on.
class Resolver {
 public:
  explicit Resolver(Model& model) : model_(model) {}

  void run() {
    for (Unit& unit : model_.units) assign(unit);
    for (Type& type : model_.types) resolve(type);
    markReferenced();
  }

 private:
  void assign(Unit& unit) {
    for (std::string const& name : unit.typeNames) {
      Type* const type = model_.find(name);
      require(type && type->isGenerated(), unit.where, "unknown type '" + name + "'");
      // An empty unit means not yet assigned, so this also catches a type that another unit has
      // listed.
      require(type->unit.empty(), unit.where, name + " is listed twice");
      type->unit = unit.name;
      unit.types.push_back(type);
    }
  }

  /// Each entity type that references name, and each derived from one.
  void markReferenced() {
    std::set<Type const*> named;
    for (Type const& type : model_.types) {
      for (Member const& member : type.members) {
        if (member.kind == Member::Kind::references) named.insert(member.type);
      }
    }
    for (Type& type : model_.types) {
      // One step up is enough, since resolve() refuses a base that has a base itself.
      type.referenced = named.contains(&type) || (type.base && named.contains(type.base));
    }
  }

  /// A type that is resolved before it is returned.
  Type& need(std::string const& name, Location const& where) {
    Type* const type = model_.find(name);
    require(type, where, "unknown type '" + name + "'");
    // This must precede resolve(), which returns at once for a type in progress and would let a
    // half-finished one out. If A has a field of type B and B one of type A, the second request
    // for A fails here. The same goes for entities that refer to each other.
    require(!resolving_.contains(type), where, name + " contains itself");
    resolve(*type);
    return *type;
  }

  void resolve(Type& type) {
    // The C++ name doubles as the mark of a visited type. It is set before any other work, so
    // resolving_ is what tells a type in progress from a finished one.
    if (!type.cppName.empty()) return;
    type.cppName = type.isGenerated() ? "Qos::" + type.name : type.name;
    require(!type.isGenerated() || !type.unit.empty(), type.where, type.name + " is in no unit");
    resolving_.insert(&type);
    if (!type.baseName.empty()) {
      Type& base = need(type.baseName, type.where);
      require(base.kind == type.kind && base.isGenerated() && !base.base, type.where,
              base.name + " cannot be the base of " + type.name);
      // The base may have been finished long before, so isBase is final only after the last type.
      base.isBase = true;
      type.base = &base;
    }
    switch (type.kind) {
      case Type::Kind::opaque: break;
      case Type::Kind::enumeration: resolveEnumeration(type); break;
      case Type::Kind::number: resolveNumber(type); break;
      case Type::Kind::structure: resolveStructure(type); break;
      case Type::Kind::entity: resolveEntity(type); break;
    }
    resolving_.erase(&type);
  }

  // ---- Values

  void resolveEnumeration(Type& type) {
    type.alignment = 4;
    require(!type.numbers.empty(), type.where, "'values' is missing");
    // Starting from -1 admits 0 as the lowest number. Gaps are fine: 0, 2, 5 passes, while 0, 2, 2
    // fails at the second 2.
    std::int64_t previous = -1;
    for (auto const& [name, number] : type.numbers) {
      require(number > previous && number <= INT32_MAX, type.where,
              "the number of '" + name + "' does not ascend, or is out of range");
      // An existing entry is kept, so a clash names the enumeration that came first. For a new
      // name the entry is this type itself, which keeps the message below valid to build.
      auto const [first, isNew] = enumerators_.try_emplace(name, &type);
      require(isNew, type.where,
              "'" + name + "' is declared twice: " + first->second->name + ", at " +
                  first->second->where.text() + ", has it too");
      previous = number;
    }
  }

  void resolveNumber(Type& type) {
    require(type.base || !type.widthName.empty(), type.where, "'width' is missing");
    type.width = type.base ? type.base->width : model_.find(type.widthName);
    type.alignment = type.width->alignment;
    for (auto const& [name, number] : type.numbers) {
      literal(*type.width, std::to_string(number), type.where);
    }
    require(type.range.empty() || (type.range.size() == 2 && type.number(type.range[0]) &&
                                   type.number(type.range[1])),
            type.where, "'range' must name two constants");
    type.initializer = literal(type, type.initial.value_or("0"), type.where);
  }

  void resolveStructure(Type& type) {
    type.alignment = 1;
    for (Member& field : type.members) {
      resolveMember(type, field);
      require(field.type->kind != Type::Kind::entity, field.where, "a field cannot be an entity");
      require(type.hash.empty() || canHash(type.hash, *field.type), field.where,
              "the hash '" + type.hash + "' cannot cover '" + field.name + "'");
      type.alignment = std::max(type.alignment, field.type->alignment);
      // This is a copy, so it has to wait until resolveMember() has filled in the type and the
      // initializer.
      if (field.isArgument()) type.arguments.push_back(field);
    }
    // A separate loop, because the argument list is complete only after the last field.
    for (NamedValue& value : type.values) {
      require(value.arguments.size() == type.arguments.size(), type.where,
              "'" + value.name + "' must give each constructor argument");
      for (std::size_t i = 0; i < value.arguments.size(); ++i) {
        value.expression +=
            (i ? ", " : "") + literal(*type.arguments[i].type, value.arguments[i], type.where);
      }
    }
  }

  void resolveMember(Type const& owner, Member& member) {
    // Looking up the name must lead back to this very object, so one of two members with the same
    // name fails. The member must therefore be an element of the owner's list, not a copy.
    require(
        owner.member(member.name) == &member && !(owner.base && owner.base->member(member.name)),
        member.where, "'" + member.name + "' is declared twice");
    // A function gets no type here, and resolveAttribute() returns before it would read one.
    if (member.kind == function) return;
    member.type = &need(member.typeName, member.where);
    if (member.initial) member.initializer = literal(*member.type, *member.initial, member.where);
  }

  // ---- Entities

  void resolveEntity(Type& type) {
    if (type.base) {
      type.named = type.base->named;
      type.arguments = type.base->arguments;
    } else if (type.named) {
      // Added before the loop over the attributes, so the name is the first constructor argument.
      Member& name = type.arguments.emplace_back();
      name.kind = constant;
      name.id = nameId;
      name.name = "name";
      name.type = model_.find("Name");
    }

    int id = firstOwnId + (type.base ? derivedIdOffset : 0);
    // Bit 0 is not given out. An entity without a base has bits 1 to 95 and a derived one 96 to
    // 127, so the two never overlap.
    int bit = type.base ? firstDerivedBit : 1;
    for (Member& attribute : type.members) {
      // Each member uses up an id, whether or not it takes a bit, and the declared ids must run
      // without gaps: 258, 259, 260, or 386, 387 in a derived entity.
      require(attribute.id == id, attribute.where, "expected the id " + std::to_string(id));
      require(bit < (type.base ? bitCount : firstDerivedBit), attribute.where,
              "too many attributes");
      ++id;
      if (attribute.changes()) attribute.bit = bit++;
      resolveAttribute(type, attribute);
      if (attribute.isArgument()) type.arguments.push_back(attribute);
    }
    require(type.arguments.size() <= mostArguments, type.where, "too many constructor arguments");
    require(!type.inDirectory || (type.named && type.arguments.size() == 1), type.where,
            "a directory can only create an entity that takes just a name");
  }

  void resolveAttribute(Type const& owner, Member& attribute) {
    Location const& where = attribute.where;
    require(attribute.name != "name", where, "every entity has 'name' already");
    // This keeps the argument list copied from the base complete for the derived entity.
    require(!(owner.base && attribute.isArgument()), where, "a derived entity adds no argument");
    resolveMember(owner, attribute);
    if (attribute.kind == function) return;

    bool const holdsEntities = attribute.ownsChildren() || attribute.kind == references;
    // Checks both directions: children and references must name an entity, and other attributes
    // must not.
    require(holdsEntities == (attribute.type->kind == Type::Kind::entity), where,
            attribute.typeName + (holdsEntities ? " is no entity" : " is an entity"));
    require(!attribute.type->nameRecord, where, attribute.typeName + " has no equality");
    require(!attribute.isCounter || attribute.type->largest, where, "a counter must be unsigned");
    // The key type comes from a constructor argument of the child, from a field of the attribute's
    // type, or from a type named outright. It has to be set before checkKey() reads it.
    if (attribute.kind == children) {
      resolveChildren(owner, attribute);
    } else if (attribute.keyIsField) {
      Member const* const field = attribute.type->member(attribute.keyName);
      require(field, where, attribute.typeName + " has no field '" + attribute.keyName + "'");
      attribute.keyType = field->type;
    } else if (attribute.isKeyed()) {
      attribute.keyType = &need(attribute.keyName, where);
    }
    if (attribute.isKeyed()) checkKey(attribute);
  }

  void resolveChildren(Type const& owner, Member& attribute) {
    Location const& where = attribute.where;
    // resolveMember() has already found and resolved this type, so the lookup succeeds and the
    // child's arguments are complete.
    Type& child = *model_.find(attribute.typeName);
    auto const key = std::ranges::find(child.arguments, attribute.keyName, &Member::name);
    require(key != child.arguments.end() && key->kind == constant, where,
            child.name + " has no constant '" + attribute.keyName + "'");
    attribute.keyType = key->type;
    if (child.unit == owner.unit) child.keyArgument = attribute.keyName;

    require(!attribute.entryRecord || (key->id == nameId && child.arguments.size() == 1), where,
            "an entry record needs a child that takes just a name");
    require(!attribute.keyAlone || givenArguments(attribute).size() == 1, where,
            "a child made from its key alone must take no other argument");
    if (attribute.fromParent.empty()) return;
    // The types are compared by name because the parent is still being resolved: its attribute may
    // be declared after this one and have no type yet.
    Member const* const source = owner.member(attribute.fromParent);
    Member const* const target = child.member(attribute.fromParent);
    require(source && target && source->typeName == target->typeName, where,
            "parent and child must both have '" + attribute.fromParent + "', of one type");
  }

  static void checkKey(Member const& attribute) {
    Type const& key = *attribute.keyType;
    if (attribute.kind == array || attribute.kind == references) {
      // The order of the tests matters: the width is read only for a number, and the bounds only
      // if there is a range. The highest key is at most 254, so even the count of keys, 255, fits
      // in a U8.
      bool const fits = key.kind == Type::Kind::number && key.width->name == "U8" &&
                        !key.range.empty() && key.number(key.range[0])->number == 0 &&
                        key.number(key.range[1])->number < UINT8_MAX;
      require(fits, attribute.where, "an array's key must be a U8 number that is bounded from 0");
    } else {
      // An unordered container needs a hash in addition to the order, not in place of it.
      require(key.ordered && (attribute.ordered || !key.hash.empty()), attribute.where,
              key.name + " lacks the order or the hash that this key needs");
    }
  }

  Model& model_;
  std::set<Type const*> resolving_;
  /// The enumeration that declares each enumerator, for their names share one scope.
  std::map<std::string, Type const*> enumerators_;
};

}  // namespace

void resolve(Model& model) { Resolver(model).run(); }

}  // namespace modelgen
