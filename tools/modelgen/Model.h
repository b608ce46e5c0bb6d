#pragma once

// The model as the files declare it, and what follows from the declarations.

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace modelgen {

struct Location {
  std::string file;
  int line = 0;

  std::string text() const { return file + ":" + std::to_string(line); }
};

/// The text is "file:line: reason".
struct ModelError : std::runtime_error {
  ModelError(Location const& where, std::string const& reason)
      : std::runtime_error(where.text() + ": " + reason) {}
};

struct Type;

struct NamedNumber {
  std::string name;
  std::int64_t number;
};

/// A named value of a structure.
struct NamedValue {
  std::string name;
  std::vector<std::string> arguments;
  /// Derived: as a C++ expression.
  std::string expression;
};

/// An attribute of an entity or a field of a structure.
struct Member {
  /// In the order of the engine's.
  enum class Kind {
    constant,
    typeConstant,
    function,
    argument,
    scalar,
    child,
    array,
    references,
    map,
    children,
  };

  Location where;
  Kind kind = Kind::scalar;
  int id = 0;
  std::string name;
  std::string doc;
  std::string typeName;
  /// `default`, or the `value` of a constant of the type.
  std::optional<std::string> initial;
  /// `key` or `keyField`.
  std::string keyName;
  std::string indexName;
  std::string fromParent;
  bool isCounter = false;
  bool keyIsField = false;
  bool ordered = false;
  bool strictKey = false;
  bool countsLookup = false;
  bool entryRecord = false;
  bool keyAlone = false;
  bool onDestruction = false;
  /// Of a child: whether the parent's adapter finds the child's adapter on its log.
  bool findsAdapter = false;
  /// Of a child: 0 unless the model gives it.
  int transactionReads = 0;

  // Derived
  Type const* type = nullptr;
  Type const* keyType = nullptr;
  /// `initial` as a C++ expression.
  std::string initializer;
  int bit = 0;

  bool isArgument() const { return kind == Kind::constant || kind == Kind::argument; }
  bool isStored() const { return kind != Kind::typeConstant && kind != Kind::function; }
  bool changes() const { return kind >= Kind::argument; }
  bool isKeyed() const { return kind >= Kind::array; }
  bool ownsChildren() const { return kind == Kind::child || kind == Kind::children; }
};

struct Type {
  /// An opaque type is a value that the generator does not look into.
  enum class Kind { opaque, enumeration, number, structure, entity };

  Location where;
  Kind kind = Kind::opaque;
  /// As the model names it.
  std::string name;
  std::string doc;
  /// Set for a platform's type, for which nothing is generated.
  std::string header;
  std::string baseName;
  std::optional<std::string> initial;

  /// The enumerators, or a number's constants.
  std::vector<NamedNumber> numbers;
  std::string widthName;
  std::vector<std::string> range;
  bool hugeIsOutOfRange = false;
  std::string valueAccess;
  std::string hash;
  bool equalityOp = false;
  bool uncheckedOnLog = false;

  std::vector<Member> members;
  std::vector<NamedValue> values;
  bool ordered = false;
  bool byValue = false;
  bool nameRecord = false;

  bool named = false;
  bool factory = false;
  bool inDirectory = false;
  bool virtualMutators = false;
  /// False: a read through a const entity counts no access.
  bool countsConstReads = true;

  // Derived
  /// Whether an attribute of references may name an entity of the type.
  bool referenced = false;
  /// As C++ names it from any namespace.
  std::string cppName;
  std::string unit;
  Type const* base = nullptr;
  Type const* width = nullptr;
  /// Of a built-in unsigned number.
  std::uint64_t largest = 0;
  int alignment = 8;
  std::string initializer;
  bool isBase = false;
  /// The constructor arguments of an entity, its name included.
  std::vector<Member> arguments;
  /// The argument under which a collection of its unit holds an entity.
  std::string keyArgument;

  bool isGenerated() const { return kind != Kind::opaque && header.empty(); }
  bool isText() const { return name == "Name" || name == "String8"; }
  std::string shortName() const { return name.substr(name.rfind(':') + 1); }
  /// Its own constant or its base's; null if there is none.
  NamedNumber const* number(std::string const& wanted) const;
  Member const* member(std::string const& wanted) const;
};

struct Unit {
  Location where;
  std::string name;
  /// Whether adapters keep the descriptors of all attributes, or only of those that they stream.
  bool keepsAllDescriptors = false;
  std::vector<std::string> typeNames;

  // Derived
  std::vector<Type const*> types;
};

struct Model {
  /// Starts with the built-in types.
  Model();

  Type* find(std::string const& name);

  std::deque<Type> types;
  std::vector<Unit> units;
};

/// These add the declarations in `text`, and check each on its own.
void readTypes(Model& model, std::string const& file, std::string const& text);
void readUnits(Model& model, std::string const& file, std::string const& text);

/// Checks the declarations against one another, and fills in what is derived.
void resolve(Model& model);

/// The child's constructor arguments that the caller of `fooIs` gives.
std::vector<Member> givenArguments(Member const& attribute);

}  // namespace modelgen
