// Reads the model files. What can be checked within one declaration is checked here.

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <set>

#include "Model.h"

namespace modelgen {
namespace {

/// One mapping of a file. Every option in it must be asked for.
class Options {
 public:
  // Every key starts out as unread, and the set's refusal to take one again reveals a duplicate.
  // The parser counts lines from 0, hence the added 1.
  Options(std::string const& file, YAML::Node const& node)
      : node_(node), where_{file, node.Mark().line + 1} {
    if (!node.IsMap()) throw ModelError(where_, "expected a mapping");
    for (auto const& entry : node) {
      if (!unread_.insert(entry.first.Scalar()).second) {
        fail(entry.first, "'" + entry.first.Scalar() + "' is given twice");
      }
    }
  }

  Location const& where() const { return where_; }
  // Asking whether an option is there doesn't mark it as read; only `node`, and what calls it,
  // does.
  bool has(char const* name) const { return node_[name].IsDefined(); }

  // Indexing through a const node yields an undefined node for a missing name, so the lookup can't
  // alter the mapping. Callers must be ready for that, as `mappingsIn` is.
  YAML::Node node(char const* name) {
    unread_.erase(name);
    return std::as_const(node_)[name];
  }

  // Only an absent option gives `absent`. One that is there with a value of the wrong type is an
  // error.
  template <class T>
  T get(char const* name, T absent = {}) {
    return has(name) ? convert<T>(node(name), name) : absent;
  }

  template <class T>
  T need(char const* name) {
    if (!has(name)) throw ModelError(where_, std::string("'") + name + "' is missing");
    return get<T>(name);
  }

  std::optional<std::string> text(char const* name) {
    return has(name) ? std::optional(get<std::string>(name)) : std::nullopt;
  }

  /// The value of an option that is absent or one of `allowed`.
  std::string oneOf(char const* name, std::set<std::string> const& allowed) {
    // An absent option comes back as an empty string, which callers can tell from every allowed
    // word. An empty string that the file does give is refused like any other unknown value.
    auto value = get<std::string>(name);
    if (has(name) && !allowed.contains(value))
      fail(node(name), "unknown " + std::string(name) + " '" + value + "'");
    return value;
  }

  /// The value of a number option that is absent (0), or from `least` to `most`.
  int within(char const* name, int least, int most) {
    // The bounds apply only to an option that is there: with `least` 1, the 0 of an absent one
    // would otherwise fail.
    auto const value = get<int>(name);
    if (has(name) && (value < least || value > most)) {
      fail(node(name), "'" + std::string(name) + "' must be from " + std::to_string(least) +
                           " to " + std::to_string(most));
    }
    return value;
  }

  /// The entries of an option that is a mapping, in order.
  template <class T>
  std::vector<std::pair<std::string, T>> pairs(char const* name) {
    std::vector<std::pair<std::string, T>> entries;
    if (!has(name)) return entries;
    // Built just for the checks in its constructor, which refuse a node that isn't a mapping and a
    // name given twice. The entries are then read from the node itself, into a vector that keeps
    // the file's order.
    Options const distinct(where_.file, node(name));
    for (auto const& entry : node(name)) {
      entries.emplace_back(entry.first.Scalar(), convert<T>(entry.second, name));
    }
    return entries;
  }

  // Call this after the last read of a declaration, since whatever hasn't been asked for by then
  // counts as unknown. An option that a kind doesn't support is refused simply because the reader
  // for that kind never asks for it.
  void finish() const {
    for (auto const& entry : node_) {
      std::string const& name = entry.first.Scalar();
      if (!unread_.contains(name)) continue;
      // In a mapping between braces, a comma ends a value: the rest of a text with one comes as
      // an option without a value.
      bool const cutText = entry.second.IsNull() && name.find(' ') != std::string::npos;
      fail(entry.first,
           "unknown option '" + name + "'" +
               (cutText ? ", perhaps the end of a text with a comma: quote the text" : ""));
    }
  }

 private:
  template <class T>
  T convert(YAML::Node const& value, char const* name) const {
    // An error of the YAML library becomes a ModelError with the line of the value itself, not
    // that of the declaration around it.
    try {
      return value.as<T>();
    } catch (YAML::Exception const&) {
      fail(value, std::string("bad value for '") + name + "'");
    }
  }

  // As this never returns, `convert` needs no return after it.
  [[noreturn]] void fail(YAML::Node const& at, std::string const& reason) const {
    throw ModelError({where_.file, at.Mark().line + 1}, reason);
  }

  YAML::Node node_;
  Location where_;
  // The names not yet asked for. It shrinks with each call of `node`, and `finish` wants it empty.
  std::set<std::string> unread_;
};

std::vector<Options> mappingsIn(YAML::Node const& list, Location const& where) {
  // `IsDefined` has to come first: for a missing option, the library's other questions would throw
  // an error of their own that says nothing of the place.
  if (!list.IsDefined() || !list.IsSequence() || list.size() == 0) {
    throw ModelError(where, "expected a list that is not empty");
  }
  std::vector<Options> mappings;
  for (YAML::Node const& each : list) mappings.emplace_back(where.file, each);
  return mappings;
}

std::vector<Options> load(std::string const& file, std::string const& text) {
  try {
    return mappingsIn(YAML::Load(text), {file, 1});
  } catch (YAML::ParserException const& error) {
    throw ModelError({file, error.mark.line + 1}, error.msg);
  }
}

/// The option that says what a declaration is also gives its name.
template <class Kind>
Kind readKind(Options& options, std::vector<std::pair<char const*, Kind>> const& words,
              std::string& name) {
  // The first word of `words` that is present decides, whatever the order in the file. If a field
  // has both `const` and `field`, it is read as a constant, and `field` stays unread until
  // `finish` refuses it.
  std::string expected;
  for (auto const& [word, kind] : words) {
    if (options.has(word)) {
      name = options.get<std::string>(word);
      return kind;
    }
    expected += (expected.empty() ? "" : ", ") + std::string(word);
  }
  throw ModelError(options.where(), "expected one of: " + expected);
}

Member readField(Options& options) {
  using enum Member::Kind;
  Member field;
  field.where = options.where();
  field.kind = readKind<Member::Kind>(
      options, {{"const", constant}, {"argument", argument}, {"field", scalar}}, field.name);
  field.doc = options.get<std::string>("doc");
  field.typeName = options.need<std::string>("type");
  field.initial = options.text("default");
  options.finish();
  return field;
}

void readKey(Options& options, Member& attribute) {
  using enum Member::Kind;
  // Settled before the key is read, because it decides which option is needed. A `keyField` on any
  // kind but a map is left unread, and so is a `key` beside a map's `keyField`; `finish` refuses
  // both.
  attribute.keyIsField = attribute.kind == map && options.has("keyField");
  attribute.keyName = options.need<std::string>(attribute.keyIsField ? "keyField" : "key");
  bool const keyHasName = attribute.keyIsField || attribute.kind == children;
  // A map keyed by a type of its own calls that key what its type object calls it; an array, or a
  // row of references, calls its index "kivIndex".
  std::string const unnamed = attribute.kind == map ? "kiv_index" : "kivIndex";
  // For children keyed by `port`, the index is called `port` unless the model says otherwise.
  attribute.indexName =
      options.get<std::string>("indexName", keyHasName ? attribute.keyName : unnamed);
  if (attribute.kind == map || attribute.kind == children) {
    attribute.ordered = options.get<bool>("ordered");
  }
  if (attribute.kind == map) {
    attribute.strictKey = options.get<bool>("strictKey");
    // A key of its own may be any number of its enumeration at the source, which the mirror must
    // then take; no entity stores a structure with a field that holds such a number.
    if (attribute.strictKey && !attribute.keyIsField) {
      throw ModelError(attribute.where, "strictKey is for a map keyed by a field of its value");
    }
    attribute.countsLookup = options.get<bool>("countsLookup");
  }
  if (attribute.kind == children) {
    attribute.fromParent = options.get<std::string>("fromParent");
    attribute.entryRecord = options.get<bool>("entryRecord");
    attribute.keyAlone = options.get<bool>("keyAlone");
  }
}

// The kind decides which further options are asked for, so each `if` below is also the rule for
// where an option may stand: a `default` on a map, for instance, ends as an unknown option.
Member readAttribute(Options& options) {
  using enum Member::Kind;
  Member attribute;
  attribute.where = options.where();
  attribute.kind = readKind<Member::Kind>(options,
                                          {{"const", constant},
                                           {"argument", argument},
                                           {"scalar", scalar},
                                           {"counter", scalar},
                                           {"typeConstant", typeConstant},
                                           {"map", map},
                                           {"array", array},
                                           {"references", references},
                                           {"child", child},
                                           {"children", children},
                                           {"function", function}},
                                          attribute.name);
  // A counter has the kind of a scalar, so this flag is all that tells them apart.
  attribute.isCounter = options.has("counter");
  attribute.id = options.need<int>("id");
  attribute.doc = options.get<std::string>("doc");
  if (attribute.kind == function) {
    attribute.onDestruction = options.get<bool>("onDestruction");
  } else {
    attribute.typeName = options.need<std::string>("type");
  }
  if (attribute.kind == scalar) attribute.initial = options.text("default");
  if (attribute.kind == typeConstant) attribute.initial = options.need<std::string>("value");
  if (attribute.ownsChildren() || attribute.kind == map) {
    // The file may give 1 or 2; the 0 of an absent option marks that the model leaves it open.
    attribute.transactionReads = options.within("transactionReads", 1, 2);
  }
  if (attribute.ownsChildren()) attribute.findsAdapter = options.get<bool>("findsAdapter");
  // Holds for arrays, references, maps and children, and rests on the order of the enumerators in
  // `Kind`.
  if (attribute.isKeyed()) readKey(options, attribute);
  options.finish();
  return attribute;
}

void readNumbers(Options& options, char const* name, Type& type) {
  for (auto const& [constant, number] : options.pairs<std::int64_t>(name)) {
    type.numbers.push_back({constant, number});
  }
}

void readNumber(Options& options, Type& type) {
  type.baseName = options.get<std::string>("base");
  // A width beside a base is never asked for, and so is refused. Without either, the width's name
  // stays empty here.
  if (type.baseName.empty()) type.widthName = options.oneOf("width", {"U8", "U32"});
  readNumbers(options, "constants", type);
  type.range = options.get<std::vector<std::string>>("range");
  // Asked for only with a range, so that the option on its own is refused as unknown.
  if (!type.range.empty()) type.hugeIsOutOfRange = options.get<bool>("hugeIsOutOfRange");
  type.initial = options.text("default");
  type.valueAccess = options.oneOf("value", {"readOnly", "setter", "mutator"});
  type.hash = options.oneOf("hash", {"identity", "murmur"});
  type.equalityOp = options.get<bool>("equalityOp");
  type.uncheckedOnLog = options.get<bool>("uncheckedOnLog");
  type.byValue = type.ordered = true;
}

void readStructure(Options& options, Type& type) {
  // The fields must be a list with at least one entry; a missing or empty one is reported at the
  // structure's own line.
  for (Options& each : mappingsIn(options.node("fields"), type.where)) {
    type.members.push_back(readField(each));
  }
  // Each constant maps a name to its arguments as text. The C++ expression stays empty here.
  for (auto const& [name, arguments] : options.pairs<std::vector<std::string>>("constants")) {
    type.values.push_back({name, arguments, {}});
  }
  type.ordered = options.get<bool>("ordered");
  type.hash = options.oneOf("hash", {"bytes", "xor", "murmur"});
  type.byValue = options.get<bool>("byValue");
  type.nameRecord = options.get<bool>("nameRecord");
  // Not an option of the model: it follows from `nameRecord`, in step with the generated class,
  // which has a comparison unless it is a name record.
  type.equalityOp = !type.nameRecord;
}

void readEntity(Options& options, Type& type) {
  type.header = options.get<std::string>("header");
  type.baseName = options.get<std::string>("base");
  // With a base, `named` isn't asked for, so giving it there is an error.
  if (type.baseName.empty()) type.named = options.get<bool>("named");
  type.factory = options.get<bool>("factory");
  type.inDirectory = options.get<bool>("inDirectory");
  type.virtualMutators = options.get<bool>("virtualMutators");
  type.countsConstReads = options.get<bool>("countsConstReads", true);
  for (Options& each : mappingsIn(options.node("attributes"), type.where)) {
    type.members.push_back(readAttribute(each));
  }
}

Type readType(Options& options) {
  using enum Type::Kind;
  Type type;
  type.where = options.where();
  // This comes first because the kind selects the options read below. One `finish` after the
  // switch then serves all of them.
  type.kind = readKind<Type::Kind>(options,
                                   {{"enum", enumeration},
                                    {"number", number},
                                    {"struct", structure},
                                    {"entity", entity},
                                    {"opaque", opaque}},
                                   type.name);
  type.doc = options.need<std::string>("doc");
  switch (type.kind) {
    case opaque:
      type.header = options.need<std::string>("header");
      type.byValue = options.get<bool>("byValue");
      type.ordered = options.get<bool>("isKey");
      // An opaque type that may be a key is both ordered and hashed by its own means; any other
      // has an empty hash.
      type.hash = type.ordered ? "own" : "";
      break;
    case enumeration:
      readNumbers(options, "values", type);
      type.byValue = type.ordered = true;
      type.hash = "own";
      break;
    case number: readNumber(options, type); break;
    case structure: readStructure(options, type); break;
    case entity: readEntity(options, type); break;
  }
  options.finish();
  return type;
}

}  // namespace

void readTypes(Model& model, std::string const& file, std::string const& text) {
  for (Options& options : load(file, text)) {
    Type type = readType(options);
    // The search covers the built-in types and the types of files read earlier, so a name is
    // unique across the whole model. It has to run before the type is added, or it would find the
    // type itself.
    if (Type const* const first = model.find(type.name)) {
      throw ModelError(type.where,
                       type.name + " is declared twice: also at " + first->where.text());
    }
    model.types.push_back(std::move(type));
  }
}

void readUnits(Model& model, std::string const& file, std::string const& text) {
  for (Options& options : load(file, text)) {
    Unit& unit = model.units.emplace_back();
    unit.where = options.where();
    unit.name = options.need<std::string>("unit");
    // True for `all` alone: an absent option means the same as `streamed`.
    unit.keepsAllDescriptors = options.oneOf("keptDescriptors", {"all", "streamed"}) == "all";
    // Kept as names, so a unit may list types that are read after it.
    unit.typeNames = options.need<std::vector<std::string>>("types");
    options.finish();
  }
}

}  // namespace modelgen
