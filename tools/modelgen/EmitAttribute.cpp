// One emitter for each kind of attribute. Each fills in patterns that read like their output.

#include "EmitAttribute.h"

#include <algorithm>

namespace modelgen {
namespace {

using enum Member::Kind;

// Builds the generated text of one attribute. The constructor fills `variables_`, which the
// patterns name between dollar signs; `emit` then picks an emitter by kind, and each one appends
// to the separate parts of `code_`. Call `emit` once per object, since a second call would append
// to the same strings. The type and the attribute are held by reference and must outlive the
// emitter.
class Emitter {
 public:
  // `row` is the attribute's index in its type's table, while `id` need not start at 0: if the
  // first member has id 10, id 12 is row 2. This relies on the members having consecutive ids in
  // the order of the table.
  Emitter(Type const& owner, Member const& attribute) : owner_(owner), attr_(attribute) {
    set("X", owner.shortName());
    set("foo", attribute.name);
    set("Foo", capitalized(attribute.name));
    set("id", std::to_string(attribute.id));
    set("row", std::to_string(attribute.id - owner.members.front().id));
    set("doc", docComment(docOf(attribute)));
    set("virtual", when(owner.virtualMutators, "virtual "));
    // What a const accessor reads, and how it looks a key up: a type may count only non-const
    // reads.
    define("constField", owner.countsConstReads ? "read($foo$_)" : "$foo$_");
    set("constLookUp", owner.countsConstReads ? "lookUp" : "member");
    // Some kinds have no value type or no key, so `T`, `TP`, `K` and `KP` are set only where they
    // exist. Patterns that name them belong in emitters of kinds that have them.
    if (Type const* const type = attribute.type) {
      set("T", type->cppName);
      set("TP", parameterType(*type));
      set("initial", attribute.initializer);
    }
    if (Type const* const key = attribute.keyType) {
      set("K", key->cppName);
      set("KP", parameterType(*key));
    }
  }

  AttributeCode emit() {
    // A keyed attribute gets its comment from `emitCollection` instead, because the alias of the
    // collection must come before the accessor that the comment describes.
    if (!attr_.isKeyed()) add(code_.members, "$doc$\n");
    // The row stays open while the emitters add options, each ending in a comma and a line break.
    // This opening ends the same way, so the closing step below works even when no option follows.
    add(code_.row, R"({.id = $id$, .name = "$foo$", .kind = Kind::)" + kindName() + ",\n");
    if (attr_.changes()) option(".bit = " + std::to_string(attr_.bit));
    if (attr_.isStored()) option(".offset = offsetof($X$, $foo$_)");
    // The default takes constants, constructor arguments and scalars, which all are a plain stored
    // value with a reader. `emitScalar` stops early for those that never change.
    switch (attr_.kind) {
      case typeConstant: emitTypeConstant(); break;
      case function: emitFunction(); break;
      case child: emitChild(); break;
      case array:
      case references: emitArray(); break;
      case map: emitMap(); break;
      case children: emitChildren(); break;
      default: emitScalar();
    }
    // Must run after the emitter for the kind: its options come last in the row, and it puts a
    // callback ahead of the adapter text already written.
    if (attr_.changes()) emitNotification();
    // Swaps the last comma and line break for a closing brace, a comma and a line break: ".bit =
    // 3,\n" becomes ".bit = 3},\n".
    code_.row.replace(code_.row.size() - 2, 2, "},\n");
    return code_;
  }

 private:
  void set(char const* name, std::string const& value) { variables_[name] = value; }
  /// Where a const read counts nothing, a non-const accessor beside it that counts.
  void nonConstReader(std::string const& members, std::string const& definitions = {}) {
    // If const reads count too, the const accessor already goes through `read`, and a second
    // overload would do the same work.
    if (owner_.countsConstReads) return;
    add(code_.members, members);
    if (!definitions.empty()) add(code_.definitions, definitions);
  }
  // Expands the pattern at once and stores the result, so every variable that it names must be set
  // beforehand. `VP`, for instance, is built from `V` and has to follow it.
  void define(char const* name, std::string const& pattern) {
    set(name, fill(pattern, variables_));
  }
  void add(std::string& to, std::string const& pattern) { to += fill(pattern, variables_); }
  /// The options of a row must come in the order of the engine's `Attribute`.
  void option(std::string const& pattern) { add(code_.row, " " + pattern + ",\n"); }
  void optionIf(bool condition, std::string const& pattern) {
    if (condition) option(pattern);
  }

  // Only a `String8` scalar counts as text. A `String8` that is a constant or a constructor
  // argument keeps the name of its own kind.
  bool isText() const { return attr_.kind == scalar && attr_.type->name == "String8"; }

  /// The attribute's callback on an observer `n`, which has callbacks. An observer of the base type
  /// is bound to a derived entity too, but lacks its callbacks.
  std::string callOn(std::string const& key) const {
    return owner_.base
               ? "if (auto* own = dynamic_cast<NotifieeConst*>(&n)) own->on$Foo$(" + key + ");"
               : "static_cast<NotifieeConst&>(n).on$Foo$(" + key + ");";
  }

  std::string kindName() const {
    // Indexed by the enumerator's number, so the order must match that of `Member::Kind`. Text has
    // no enumerator there and is handled apart.
    constexpr char const* kinds[] = {"constant", "typeConstant", "function", "argument",
                                     "scalar",   "child",        "array",    "references",
                                     "map",      "children"};
    return isText() ? "text" : kinds[static_cast<int>(attr_.kind)];
  }

  // ---- Without a key

  void emitTypeConstant() {
    // The value lives in the class and not in the objects, so there is no storage and no offset;
    // the row points at the constant itself.
    add(code_.members, "static constexpr $T$ $foo$ = $initial$;\n");
    option(".value = &valueOps<$T$>");
    option(".constantValue = &$X$::$foo$");
  }

  void emitFunction() {
    add(code_.members, "void $foo$();\n");
    optionIf(attr_.onDestruction, ".runsOnDestruction = true");
    // A function has no value to set, so this entry of the table is what calls it. It ignores the
    // arguments and returns an empty `AnyEntity`.
    option(".set = [](Pattern::Entity& e, Arguments) { as<$X$>(e).$foo$(); return AnyEntity(); }");
  }

  void emitScalar() {
    add(code_.members, "$T$ $foo$() const { return $constField$; }\n");
    nonConstReader("$T$ $foo$() { return read($foo$_); }\n");
    // A constructor argument is stored without an initializer, as the constructor supplies it.
    // Others start with the model's value or, where it gives none, are value-initialized by `{}`
    // so that a number does not start out indeterminate.
    add(code_.storage, attr_.isArgument() ? "$T$ $foo$_;\n"
                       : attr_.initial    ? "$T$ $foo$_ = $initial$;\n"
                                          : "$T$ $foo$_{};\n");
    option(".value = &valueOps<$T$>");
    if (!attr_.changes()) return;
    // The row needs an address to point at, so the starting value is repeated as a constant.
    // Arguments have no fixed start, and text is left out as well.
    if (attr_.initial && !attr_.isArgument() && !isText()) {
      add(code_.storage, "static constexpr $T$ kiv$Foo$Initial = $initial$;\n");
      option(".initial = &$X$::kiv$Foo$Initial");
    }

    // Inline for speed, and exported too, for hosts that link to the library by name. The library
    // keeps a copy of each: taking the address of a plain member makes one. The address of a
    // virtual member names no code, and link-time optimization would keep the copy that the table
    // of virtual functions holds local, so a virtual one is marked used. They are defined after
    // the observer's class, so that a change calls an observer's callback itself.
    std::string const exported =
        owner_.virtualMutators ? "[[gnu::used]] KIV_PUBLIC " : "KIV_PUBLIC ";
    std::string const call = "[](Kiv::PtrInterface::NotifieeConst& n) { " + callOn("") + " }";
    add(code_.members, exported + "$virtual$void $foo$Is($TP$ value);\n");
    add(code_.inlines,
        "inline void $X$::$foo$Is($TP$ value) { write(kivDescription.attributes[$row$], $foo$_, value, " +
            call + "); }\n");
    if (!owner_.virtualMutators)
      add(code_.definitions, "[[gnu::used]] auto const kiv$X$$Foo$IsExported = &$X$::$foo$Is;\n");
    // `Inc` is never virtual, even where the setter is, so the address of the member is enough to
    // keep its exported copy.
    if (attr_.isCounter) {
      add(code_.members, "KIV_PUBLIC $T$ $foo$Inc($T$ delta);\n");
      add(code_.inlines,
          "inline $T$ $X$::$foo$Inc($T$ delta) { return increment(kivDescription.attributes[$row$], $foo$_, delta, " +
              call + "); }\n");
      add(code_.definitions, "[[gnu::used]] auto const kiv$X$$Foo$IncExported = &$X$::$foo$Inc;\n");
    }
    if (isText())
      add(code_.adapter, "bool kivHandle$Foo$Serialize() { return serializeWhole($id$); }\n");
    optionIf(attr_.type->uncheckedOnLog, ".checkedOnLog = false");
    emitSet("valueAt<$T$>(a[0])");
    // `.set` above unpacks an array of argument pointers, while this takes the pointer to the one
    // value directly. Both end in the public setter, so a change through the table is counted and
    // announced like any other.
    option(
        ".setValue = [](Pattern::Entity& e, void const* value) { as<$X$>(e).$foo$Is(valueAt<$T$>(value)); }");
  }

  void emitChild() {
    // Comes first because the patterns below name `$parameters$` and `$addresses$`.
    defineChildArguments();
    add(code_.members, R"(
Kiv::Ptr<$T$ const> $foo$() const;
Kiv::Ptr<$T$> $foo$();
$virtual$Kiv::Ptr<$T$> $foo$Del();
$virtual$Kiv::Ptr<$T$> $foo$Is($parameters$);
/// Only the creation step of `$foo$Is`: the new child names this entity as its parent, but is not held here. Nothing is counted or notified, so observers and mirrors never learn of it. Use `$foo$Is`.
Kiv::Ptr<$T$> new$Foo$($parameters$);
)");
    // The child is stored as a plain `Kiv::Entity`, which lets the engine handle it without
    // knowing its type. The accessors turn it back with `typed`.
    add(code_.storage, "Kiv::Ptr<Kiv::Entity> $foo$_;\n");
    add(code_.definitions, R"(
Ptr<$T$ const> $X$::$foo$() const { return typed<$T$>($constField$); }
Ptr<$T$> $X$::$foo$() { return typed<$T$>(read($foo$_)); }
Ptr<$T$> $X$::$foo$Del() { return typed<$T$>(removeChild($id$)); }
Ptr<$T$> $X$::$foo$Is($parameters$) { return typed<$T$>(writeChild($id$, {$addresses$})); }
Ptr<$T$> $X$::new$Foo$($parameters$) { return typed<$T$>(newChild($id$, {$addresses$})); }
)");
    option(".child = &" + constructorTable(*attr_.type));
    emitCreation();
    option(
        ".remove = [](Pattern::Entity& e, void const*) -> AnyEntity { return as<$X$>(e).$foo$Del(); }");
  }

  // ---- With a key

  /// The members that every collection has. `Removed` is what `fooDel` returns.
  void emitCollection(std::string const& collection, std::string const& removed) {
    // `Collection` and `Removed` arrive as patterns and are expanded here, so callers must have
    // set whatever they name, such as `V` for an array.
    define("Collection", collection);
    define("Removed", removed);
    add(code_.members, R"(
using $Foo$Collection = $Collection$;
$doc$
$Foo$Collection const& $foo$() const { return $constField$; }
$virtual$$Removed$ $foo$Del($KP$ key);
/// Removes the entry at `at`, which stays where it is: `++at` goes on to the next.
$virtual$$Removed$ $foo$Del($Foo$Collection::Iterator& at);
void $foo$DelAll();
$virtual$void $foo$Notify($KP$ key) { announce($id$, &key); }
)");
    add(code_.storage, "$Foo$Collection $foo$_;\n");
    // Emptying goes through the `Del` that takes an iterator, entry by entry, so an override of
    // that function in a subclass sees every removal.
    add(code_.definitions,
        "void $X$::$foo$DelAll() { removeEach($foo$_, [this](auto& at) { $foo$Del(at); }); }\n");
    add(code_.adapter, "bool kivHandle$Foo$SerializeColl() { return serializeWhole($id$); }\n");
    // Entities are handled through pointers, so only collections of plain values name operations
    // for their elements.
    optionIf(attr_.type->kind != Type::Kind::entity, ".value = &valueOps<$T$>");
    option(".key = &valueOps<$K$>");
    optionIf(attr_.keyIsField || attr_.kind == children, ".keyName = \"" + attr_.keyName + "\"");
    option(".indexName = \"" + attr_.indexName + "\"");
    optionIf(attr_.ordered, ".ordered = true");
    optionIf(attr_.strictKey, ".strictKey = true");
    optionIf(attr_.countsLookup, ".countsLookup = true");
  }

  // Gives a pattern and not finished text: for an ordered map and the member "KivFoo" it is
  // "Kiv::RbTreeMap<KivFoo, $K$, $T$>", whose last two names are filled in by the caller.
  std::string mapOf(std::string const& member) const {
    return (attr_.ordered ? "Kiv::RbTreeMap<" : "Kiv::HashMap<") + member + ", $K$, $T$>";
  }

  void emitArray() {
    bool const holdsValues = attr_.kind == array;
    // Keys index the slots directly, so the size is the number of the range's last key plus one: a
    // last key of 7 gives 8 slots. The key type must therefore have a range that ends in a known
    // number.
    Type const& key = *attr_.keyType;
    set("slots", std::to_string(key.number(key.range[1])->number + 1));
    // An array holds values, while a list of references holds pointers to const entities that it
    // does not create. The two differ in these spellings and in how the table reads an argument,
    // and share the remaining code.
    define("V", holdsValues ? "$T$" : "Kiv::Ptr<$T$ const>");
    define("VP", holdsValues ? "$TP$" : "$V$ const&");
    emitCollection("Kiv::DynArray<$V$, $K$, $slots$>", "$V$");
    add(code_.members, R"(
$V$ $foo$($KP$ key) const { return $constField$[key]; }
$virtual$void $foo$Is($KP$ key, $VP$ value);
)");
    nonConstReader(R"(
$Foo$Collection const& $foo$() { return read($foo$_); }
$V$ $foo$($KP$ key) { return read($foo$_)[key]; }
)");
    // The iterator form checks `at` first, so one that has run off the end removes nothing and
    // returns an empty value.
    add(code_.definitions, R"(
void $X$::$foo$Is($KP$ key, $VP$ value) { writeSlot($id$, $foo$_, key, value); }
$V$ $X$::$foo$Del($KP$ key) { return clearSlot($id$, $foo$_, key); }
$V$ $X$::$foo$Del($Foo$Collection::Iterator& at) { return at ? $foo$Del(at.key()) : $V$(); }
)");
    add(code_.adapter, holdsValues ? R"(
void kivHandle$Foo$SerializeSing($KP$ key, $VP$ value, bool) { serializeEntry($id$, &key, &value); }
)"
                                   : R"(
void kivHandle$Foo$SerializeSing($KP$ key, $VP$ value) { serializeEntry($id$, &key, value.ptr()); }
)");
    option(".slots = $slots$");
    option(std::string(".slot = ") + (holdsValues ? "value" : "reference") +
           "Slot<$Foo$Collection, $K$>");
    optionIf(!holdsValues, ".child = &" + constructorTable(*attr_.type));
    emitSet(holdsValues ? "valueAt<$K$>(a[0]), valueAt<$T$>(a[1])"
                        : "valueAt<$K$>(a[0]), referenceAt<$T$>(a[1])");
    emitRemoveValue();
  }

  void emitMap() {
    // A value may carry its own key in a field. The setter then takes the value alone, and
    // `findKey` begins its body with a local `key`, so that the rest of the pattern can use `&key`
    // in both cases. With a field `id`, it reads "key = value.id();".
    bool const byField = attr_.keyIsField;
    set("field", attr_.keyName);
    define("parameters", byField ? "$TP$ value" : "$KP$ key, $TP$ value");
    define("findKey", when(byField, "$K$ const key = value.$field$(); "));
    // The alias goes out before `emitCollection` writes the collection's type, which names it.
    add(code_.members, "using Kiv$Foo$ = Kiv::MapEntry<$K$, $T$>;\n");
    emitCollection(mapOf("Kiv$Foo$"), "$T$");
    add(code_.members, R"(
$Foo$Collection& $foo$() { return read($foo$_); }
$T$ $foo$($KP$ key) const;
$virtual$void $foo$Is($parameters$);
/// Only the storing step of `$foo$Is`. Nothing is counted or notified: observers, and the mirrors of links already open, never learn of the entry, which a link made later sends with the tree. Use `$foo$Is`.
Kiv::Ptr<Kiv$Foo$> new$Foo$($parameters$);
)");
    add(code_.definitions, R"(
$T$ $X$::$foo$($KP$ key) const { return entryValue<Kiv$Foo$>($constLookUp$($id$, &key)); }
void $X$::$foo$Is($parameters$) { $findKey$writeEntry($id$, &key, &value); }
Ptr<$X$::Kiv$Foo$> $X$::new$Foo$($parameters$) { $findKey$return typed<Kiv$Foo$>(newEntry($id$, &key, &value)); }
$T$ $X$::$foo$Del($KP$ key) { return entryValue<Kiv$Foo$>(removeEntry($id$, &key)); }
$T$ $X$::$foo$Del($Foo$Collection::Iterator& at) { return entryValue<Kiv$Foo$>(removeEntry($id$, at.keyAddress())); }
)");
    nonConstReader(
        "$T$ $foo$($KP$ key);\n",
        "$T$ $X$::$foo$($KP$ key) { return entryValue<Kiv$Foo$>(lookUp($id$, &key)); }\n");
    // A removal is passed on as a null value, so the key alone tells which entry went.
    add(code_.adapter, R"(
void kivHandle$Foo$SerializeSing($KP$ key, $TP$ value, bool removed) { serializeEntry($id$, &key, removed ? nullptr : &value); }
)");
    option(".newEntry = Pattern::newEntry<$K$, $T$>");
    // Lets the table find the key when it holds only a value, by asking the same field that the
    // setter reads.
    optionIf(
        byField,
        ".keyOfValue = [](void* key, void const* value) { valueAt<$K$>(key) = valueAt<$T$>(value).$field$(); }");
    optionIf(attr_.transactionReads != 0,
             ".transactionReads = " + std::to_string(attr_.transactionReads));
    // The value is argument 1 in either form. Where the key is a field of the value, argument 0 is
    // simply not read.
    emitSet(when(!byField, "valueAt<$K$>(a[0]), ") + "valueAt<$T$>(a[1])");
    emitRemoveValue();
  }

  void emitChildren() {
    defineChildArguments();
    emitCollection(mapOf("$T$"), "Kiv::Ptr<$T$>");
    // Declares the record class inside the owner before the members below name it as a return
    // type.
    if (attr_.entryRecord) emitEntryRecord();
    // With an entry record, `newFoo` returns the record wrapped around the new child; without one,
    // it returns the child itself.
    define("Made", attr_.entryRecord ? "$X$::Kiv$Foo$" : "$T$");
    define("made", attr_.entryRecord ? "new Kiv$Foo$" : "typed<$T$>");
    // Both lookups are written whether or not const reads count, because they differ in more than
    // counting: the const one gives a pointer to a const child.
    add(code_.members, R"(
$Foo$Collection& $foo$() { return read($foo$_); }
Kiv::Ptr<$T$ const> $foo$($KP$ key) const;
Kiv::Ptr<$T$> $foo$($KP$ key);
$virtual$Kiv::Ptr<$T$> $foo$Is($parameters$);
/// Only the creation step of `$foo$Is`. Nothing is counted or notified: observers, and the mirrors of links already open, never learn of the new child, which a link made later sends with the tree. Use `$foo$Is`.
Kiv::Ptr<$Made$> new$Foo$($parameters$);
)");
    add(code_.definitions, R"(
Ptr<$T$ const> $X$::$foo$($KP$ key) const { return typed<$T$>($constLookUp$($id$, &key)); }
Ptr<$T$> $X$::$foo$($KP$ key) { return typed<$T$>(lookUp($id$, &key)); }
Ptr<$T$> $X$::$foo$Is($parameters$) { return typed<$T$>(writeChild($id$, {$addresses$})); }
Ptr<$Made$> $X$::new$Foo$($parameters$) { return $made$(newChild($id$, {$addresses$})); }
Ptr<$T$> $X$::$foo$Del($KP$ key) { return typed<$T$>(removeChild($id$, &key)); }
Ptr<$T$> $X$::$foo$Del($Foo$Collection::Iterator& at) { return typed<$T$>(removeChild($id$, at.keyAddress())); }
)");
    add(code_.adapter, R"(
void kivHandle$Foo$SerializeSing($KP$ key, Kiv::Ptr<$T$> const& child) { serializeEntry($id$, &key, child.ptr()); }
)");

    option(".child = &" + constructorTable(*attr_.type));
    optionIf(omitted() != 0, ".omitted = " + std::to_string(omitted()));
    // Position 0 is left out of the row, so a key that comes first among the arguments adds no
    // option.
    optionIf(positionOf(attr_.keyName) != 0,
             ".keyPosition = " + std::to_string(positionOf(attr_.keyName)));
    optionIf(attr_.entryRecord, ".marksChild = true");
    optionIf(attr_.keyAlone, ".keyAlone = true");
    emitCreation();
    option(
        ".remove = [](Pattern::Entity& e, void const* key) -> AnyEntity { return as<$X$>(e).$foo$Del(valueAt<$K$>(key)); }");
    option(".removeAll = [](Pattern::Entity& e) { as<$X$>(e).$foo$DelAll(); }");
    // Needed only where the mutators are virtual: the table then calls the member, and with it an
    // override in a subclass.
    optionIf(
        owner_.virtualMutators,
        ".notify = [](Pattern::Entity& e, void const* key) { as<$X$>(e).$foo$Notify(valueAt<$K$>(key)); }");
  }

  // The nested class is only declared among the owner's members and is defined in the separate
  // `classes` part, where it is spelt with the owner's name. It creates a child from a name alone,
  // so the child's constructor must accept just that.
  void emitEntryRecord() {
    add(code_.members, "class Kiv$Foo$;\n");
    add(code_.classes, R"(
class KIV_PUBLIC $X$::Kiv$Foo$ : public Pattern::ChildEntry {
 public:
  explicit Kiv$Foo$(Kiv::Ptr<Kiv::Entity> const& child = nullptr) : ChildEntry(child) {}

  Kiv::Ptr<$T$> $foo$() const;
  Kiv::Ptr<$T$> $foo$Is(Kiv::Name name);
  Kiv::Ptr<$T$> $foo$Del();
  Kiv::Ptr<$T$> new$Foo$(Kiv::Name name) const;
};
)");
    add(code_.definitions, R"(
Ptr<$T$> $X$::Kiv$Foo$::$foo$() const { return typed<$T$>(held()); }
Ptr<$T$> $X$::Kiv$Foo$::$foo$Is(Kiv::Name name) { return typed<$T$>(hold(name, $T$::kivDescription)); }
Ptr<$T$> $X$::Kiv$Foo$::$foo$Del() { return typed<$T$>(release()); }
Ptr<$T$> $X$::Kiv$Foo$::new$Foo$(Kiv::Name name) const { return new $T$(name); }
)");
  }

  // ---- Children of both kinds

  void defineChildArguments() {
    given_ = givenArguments(attr_);
    set("parameters", parameters(given_));
    set("addresses", join(given_, ", ", [](Member const& each) { return "&" + each.name; }));
  }

  // Returns `given_.size()` for a name that is not there, and callers compare with that to tell a
  // missing argument.
  std::size_t positionOf(std::string const& name) const {
    return std::ranges::find(given_, name, &Member::name) - given_.begin();
  }

  // Bit i stands for the child's constructor argument i and is set when the caller does not supply
  // it. If the constructor takes `name`, `id` and `rate` and the setter only `id` and `rate`, the
  // result is 1. The mask must have a bit for every constructor argument.
  unsigned omitted() const {
    unsigned bits = 0;
    for (std::size_t i = 0; i < attr_.type->arguments.size(); ++i) {
      if (positionOf(attr_.type->arguments[i].name) == given_.size()) bits |= 1U << i;
    }
    return bits;
  }

  // Says where one constructor argument comes from, in order of precedence: the parent's attribute
  // of that name, the setter's own argument, or else the key. The last case takes the argument to
  // be the child's name, so a key that is not text has to be turned into some. The key itself must
  // be among the given arguments, or the index would point past them.
  std::string constructorArgument(Member const& argument) const {
    auto const given = [&](std::string const& name, Type const& type) {
      return "valueAt<" + type.cppName + ">(a[" + std::to_string(positionOf(name)) + "])";
    };
    if (argument.name == attr_.fromParent) return "as<$X$>(e)." + argument.name + "()";
    if (positionOf(argument.name) < given_.size()) return given(argument.name, *argument.type);
    std::string key = given(attr_.keyName, *attr_.keyType);
    if (attr_.keyType->isText()) return key;
    // The child's table knows this key, so the text of it is made only if someone asks.
    return attr_.type->keyArgument == attr_.keyName ? "Kiv::Entity::namedLater()"
                                                    : "valueToStrep(" + key + ")";
  }

  void emitCreation() {
    optionIf(attr_.transactionReads != 0,
             ".transactionReads = " + std::to_string(attr_.transactionReads));
    // Walks the constructor's arguments, not the setter's. The two lists may differ in length and
    // order, which is why each index into `a` is looked up by name.
    option(".construct = [](Pattern::Entity& e, Arguments a) -> Kiv::Entity* { return new $T$(" +
           join(attr_.type->arguments, ", ",
                [&](Member const& each) { return constructorArgument(each); }) +
           "); }");
    set("fed", attr_.fromParent);
    // Applies when the value from the parent is no constructor argument of the child, and so
    // cannot be passed while it is made. The child's own setter then copies it from the parent.
    optionIf(
        !attr_.fromParent.empty() && !attr_.type->member(attr_.fromParent)->isArgument(),
        ".feed = [](Pattern::Entity& e, Kiv::Entity& child) { as<$T$>(child).$fed$Is(as<$X$>(e).$fed$()); }");
    option(".set = [](Pattern::Entity& e, Arguments a) -> AnyEntity { return as<$X$>(e).$foo$Is(" +
           unpacked(given_) + "); }");
    add(code_.adapter, "\nusing $Foo$Adapter = $T$::KivNboAttrLogSa;\n");
    // Either way the function exists with the same signature; where the model does not ask for the
    // search, it returns null without looking.
    add(code_.adapter,
        attr_.findsAdapter
            ? "Kiv::Ptr<$Foo$Adapter> $foo$NboAttrLogAdapter(Kiv::Ptr<$T$ const> const& child) const { return dynamicPtrCast<$Foo$Adapter>(childAdapter(child.ptr())); }\n"
            : "Kiv::Ptr<$Foo$Adapter> $foo$NboAttrLogAdapter(Kiv::Ptr<$T$ const> const&) const { return nullptr; }\n");
    add(code_.adapter,
        R"(Kiv::Ptr<$Foo$Adapter> $foo$NboAttrLogAdapterIs(Kiv_BitSet bits, Kiv::Ptr<$T$> const& child, U32 depth, Kiv::Ptr<Out> const&, Kiv::PtrInterface* owner) { return staticPtrCast<$Foo$Adapter>(attachChild($id$, bits, child.ptr(), depth, owner)); }
Kiv::Ptr<$Foo$Adapter> $foo$NboAttrLogAdapterDel(Kiv::Ptr<$T$> const& child) { return dynamicPtrCast<$Foo$Adapter>(detachChild(child.ptr())); }
)");
  }

  // ---- Whatever changes

  void emitSet(std::string const& arguments) {
    // Shared by the kinds that create no child, hence the empty `AnyEntity`. The setter written by
    // `emitCreation` returns the new child instead.
    option(".set = [](Pattern::Entity& e, Arguments a) { as<$X$>(e).$foo$Is(" + arguments +
           "); return AnyEntity(); }");
  }

  void emitRemoveValue() {
    option(
        ".remove = [](Pattern::Entity& e, void const* key) { as<$X$>(e).$foo$Del(valueAt<$K$>(key)); return AnyEntity(); }");
  }

  void emitNotification() {
    bool const keyed = attr_.isKeyed();
    // For an attribute without a key both spellings are empty, so the same patterns below yield
    // "onFoo()" or "onFoo(K key)".
    define("keyParameter", keyed ? "$KP$ key" : "");
    define("key", keyed ? "valueAt<$K$>(key)" : "");
    set("keyAddress", keyed ? "&key" : "nullptr");

    if (keyed) {
      add(code_.callbacks, R"(
virtual void on$Foo$($KP$) {}
virtual void on$Foo$kivImmediate() {}
virtual void on$Foo$() {}
)");
      add(code_.handle, R"(
void on$Foo$() { onAttribute($id$); }
$K$ $foo$LastKey() const { return lastKey<$K$>($id$); }
U8 $foo$PendingCount() const { return pendingCount($id$); }
)");
    } else {
      // The observer's base already declares `onVersion`, as `override` requires, so this one
      // replaces it with an empty body.
      add(code_.callbacks, attr_.name == "version" ? "void onVersion() override {}\n"
                                                   : "virtual void on$Foo$() {}\n");
    }
    add(code_.handle, "void on$Foo$($keyParameter$) { onChange($id$, $keyAddress$); }\n");
    // Written with `fill` because `add` can only append, and this has to stand before what the
    // kind's emitter put there.
    code_.adapter.insert(
        0, fill("virtual void on$Foo$($keyParameter$) { serialize($id$, $keyAddress$); }\n",
                variables_));
    // Maps and children track what is still to be sent key by key, so one changed entry does not
    // mark the rest. Everything else, arrays included, has a single flag here. Note the inversion:
    // having synced means not being pending.
    add(code_.flowOut, attr_.kind == map || attr_.kind == children ? R"(
using KivKivIs$Foo$Dirty = Pattern::DirtyKey;
bool kiv$Foo$HasSynced() const { return !isPending($id$); }
void kiv$Foo$HasSyncedIs(bool synced) { isPendingIs($id$, !synced); }
AnyDirtyKey newKivIs$Foo$Dirty($KP$ key, bool value) { return dirtyKeyIs($id$, &key, value); }
void kivIs$Foo$DirtyIs($KP$ key, bool value) { dirtyKeyIs($id$, &key, value); }
bool kivIs$Foo$DirtyDel($KP$ key) { return dirtyKeyDel($id$, &key); }
bool kivIs$Foo$DirtyDel(Kiv::MapGeneric::Cursor& at) { return dirtyKeyDel($id$, at.keyAddress()); }
)"
                                                                   : R"(
bool kivIs$Foo$Dirty() const { return owes($id$); }
void kivIs$Foo$DirtyIs(bool dirty) { isPendingIs($id$, dirty); }
)");

    option(".callback = [](AnyNotifiee& n, void const* key) { " + callOn("$key$") + " }");
    option(".flowOut = [](Adapter& a, void const* key) { as<KivNboAttrLogSa>(a).on$Foo$($key$); }");
    option(".descriptor = &KivNboAttrLogSa::kiv$Foo$Attr");
  }

  Type const& owner_;
  Member const& attr_;
  // Filled by `defineChildArguments`; it stays empty for attributes that hold no children.
  std::vector<Member> given_;
  Variables variables_;
  AttributeCode code_;
};

}  // namespace

AttributeCode emitAttribute(Type const& owner, Member const& attribute) {
  return Emitter(owner, attribute).emit();
}

// Numbers the arguments in the order in which `join` visits them, which must be the order in which
// the caller packs `a`. Two arguments of types `A` and `B` give "valueAt<A>(a[0]),
// valueAt<B>(a[1])", and an empty list gives an empty string.
std::string unpacked(std::vector<Member> const& arguments) {
  int position = 0;
  return join(arguments, ", ", [&](Member const& each) {
    return "valueAt<" + each.type->cppName + ">(a[" + std::to_string(position++) + "])";
  });
}

}  // namespace modelgen
