// Enumerations, bounded numbers and structures.

#include "Emit.h"

namespace modelgen {
namespace {

// Constants take their ids after the fields: a structure with three fields numbers its constants
// from 2 + 3 = 5, and a number without a base, which has the one field `value`, from 3.
constexpr int firstFieldId = 2;
// Constants of a number with a base start at 2 + 128 = 130, past those of a base that has no base
// itself and up to 127 constants, whose ids run from 3 to 129.
constexpr int derivedIdOffset = 128;

/// What numbers and structures have alike.
constexpr char const* reflectionMembers = R"(
using GenericIf_ = Pattern::ValueHandle<$X$>;
using _Type = Pattern::ValueType;
static Kiv::KivType* _fwkType();
Kiv::KivType* fwkType() const { return _fwkType(); }
static Pattern::ValueDescription const kivDescription;
)";

// Defines the two static members that each generated class declares, `kivFields` and
// `kivDescription`. With constinit, the compiler refuses a table that would need code run at
// start-up, so the tables are ready before any dynamic initializer uses them. `kivFields` has to
// precede the description that refers to it, and so has the table of constants.
constexpr char const* valueTable = R"(
constinit Kiv::Field const $X$::kivFields[] = {
    $fieldRows$
};

$constantTable$

constinit ValueDescription const $X$::kivDescription{
    $type$
    .structure = {"$X$", "$Full$", kivFields},
    .ops = &valueOps<$X$>,
    .makeHandle = GenericIf_::make,
    $options$
};

Kiv::KivType* $X$::_fwkType() { return typeObject(kivDescription); }
)";

// One row of `kivFields`. The offset is taken of `name_`, so a class must store each field under
// its name with an underscore added, as both emitters below do. A number with a base has no
// `value_` of its own, and offsetof reaches the inherited one.
std::string fieldRow(Type const& owner, std::string const& name, Type const& type, bool isArgument,
                     bool isSettable) {
  // A number is streamed as the number that it holds.
  Type const& streamed = type.kind == Type::Kind::number ? *type.width : type;
  // For a field whose type is a number of width U8, T is the number's class and S is U8; for other
  // types T and S are the same.
  return fill(R"({"$name$", &valueOps<$T$>, offsetof($X$, $name$_), $argument$, $settable$,)"
              R"( Kiv::plainStreamWidth<$T$, $S$>},)",
              {{"X", owner.shortName()},
               {"name", name},
               {"T", type.cppName},
               {"S", streamed.cppName},
               {"argument", isArgument ? "true" : "false"},
               {"settable", isSettable ? "true" : "false"}});
}

/// The source of a number or a structure, given the rows of its fields.
template <class Constants>
std::string emitTable(Type const& type, Variables variables, Constants const& constants, int id) {
  std::string const table = "constantsOf" + type.shortName();
  // The lambda counts `id` up as the rows are joined, so ids follow the order of declaration, and
  // a constant inserted in the middle shifts the ids after it. With a start of 4, constants A and
  // B give the rows {4, "A", &X::A} and {5, "B", &X::B}.
  std::string const rows = join(constants, "\n", [&](auto const& each) {
    return "{" + std::to_string(id++) + ", \"" + each.name + "\", &" + type.shortName() +
           "::" + each.name + "},";
  });
  // C++ has no array of zero length, so without constants the whole table is left out, and with it
  // the `.constants` option that would name it.
  variables["constantTable"] = when(!rows.empty(), fill(R"(
constexpr Constant $table$[] = {
    $rows$
};
)",
                                                        {{"table", table}, {"rows", rows}}));

  bool const isNumber = type.kind == Type::Kind::number;
  // C++ wants designated initializers in the order in which the members are declared, so a new
  // option must go in its place among these. The inner test of `type.base` is needed because the
  // text is put together before `when` sees the condition. The range's ends appear twice, as
  // expressions, which find the class's own constants in the scope of the member being defined,
  // and as quoted names.
  std::vector<std::string> const options{
      when(type.base, ".base = &" + (type.base ? type.base->cppName : "") + "::kivDescription,"),
      when(!rows.empty(), ".constants = " + table + ","),
      when(isNumber, ".isNumber = true,"),
      type.range.empty() ? ""
                         : fill(R"(.range = {$low$, $high$, "$low$", "$high$"$huge$},)",
                                {{"low", type.range[0]},
                                 {"high", type.range[1]},
                                 {"huge", type.hugeIsOutOfRange ? ", true" : ""}}),
      when(type.valueAccess == "mutator", ".hasMutator = true,"),
      when(!type.hash.empty(),
           ".hash = Hash::" + (type.hash == "xor" ? "exclusiveOr" : type.hash) + ","),
      when(type.equalityOp, ".hasEqualityOp = true,"),
      when(type.nameRecord, ".isNameRecord = true,"),
  };
  variables["options"] = join(options, "\n", std::identity());
  return fill(valueTable, variables);
}

}  // namespace

// The first text declares and the second defines. The enum is unscoped, so its enumerators land in
// the enclosing namespace and must differ from the names already there. Its underlying type is
// fixed as int, so a number that int can't hold stops the compilation of the generated code.
Code emitEnumeration(Type const& type) {
  Variables variables = variablesOf(type);
  variables["enumerators"] = join(type.numbers, "\n", [](NamedNumber const& each) {
    return each.name + " = " + std::to_string(each.number) + ",";
  });
  variables["rows"] = join(type.numbers, "\n", [](NamedNumber const& each) {
    return "{\"" + each.name + "\", Qos::" + each.name + "},";
  });
  // `enumerationOf` ignores the value of its argument and uses the type to choose the overload.
  // That is why both Instance functions can pass `$X$()`, even if no enumerator is zero.
  return {fill(R"(
$doc$
enum $X$ : int {
  $enumerators$
};

/// The enumerator of that number or name. Any other raises the range error "$X$".
KIV_PUBLIC $X$ $X$Instance(U32 number);
KIV_PUBLIC $X$ $X$Instance(Kiv::String8 name);

using $X$_GenericIf_ = Kiv::EnumHandle<$X$>;
using $X$__Type = Kiv::ValueType;
KIV_PUBLIC Kiv::KivType* _fwkType_$X$();
KIV_PUBLIC Kiv::Enumeration const& enumerationOf($X$);
extern Pattern::EnumDescription const kivDescriptionOf$X$;
)",
               variables),
          fill(R"(
constexpr Kiv::Enumerator enumeratorsOf$X$[] = {
    $rows$
};

constinit EnumDescription const kivDescriptionOf$X${
    $type$
    .enumeration = {"$X$", "$Full$", enumeratorsOf$X$, _fwkType_$X$},
    .ops = &valueOps<$X$>,
    .makeHandle = $X$_GenericIf_::make,
};

$X$ $X$Instance(U32 number) { return $X$(enumerationOf($X$()).instance(number)); }
$X$ $X$Instance(Kiv::String8 name) { return $X$(enumerationOf($X$()).instance(name.view())); }
Kiv::KivType* _fwkType_$X$() { return typeObject(kivDescriptionOf$X$); }
Kiv::Enumeration const& enumerationOf($X$) { return kivDescriptionOf$X$.enumeration; }
)",
               variables)};
}

// A number with a base stores nothing itself: it inherits `value_`, `value()`, the comparison and
// the streaming, and adds its own constants, range and description. Pieces that don't apply are
// set to empty text, so that the one class pattern serves every combination.
Code emitNumber(Type const& type) {
  Variables variables = variablesOf(type);
  // The pattern is filled at once from the variables set so far. A variable that a pattern names,
  // such as `$W$`, `$Base$` or `$low$`, must therefore be set before the call that uses it.
  auto const add = [&](char const* name, bool present, std::string const& pattern) {
    variables[name] = present ? fill(pattern, variables) : "";
  };
  bool const ranged = !type.range.empty();
  variables["W"] = type.width->cppName;
  // The text is parsed into 32 bits, which a narrower number is cast down to.
  variables["parsed"] =
      type.width->cppName == "U32"
          ? "kivDescription.parseNumber(it, end)"
          : fill("static_cast<$W$>(kivDescription.parseNumber(it, end))", variables);
  variables["Base"] = type.base ? type.base->cppName : "";
  // What the constructors initialize: the member, or the base class. In the second case a number
  // given to the checking constructor passes this type's check first and then that of the base's
  // constructor.
  variables["holder"] = type.base ? type.base->cppName : "value_";
  variables["initial"] = type.initial.value_or("0");
  variables["low"] = ranged ? type.range[0] : "";
  variables["high"] = ranged ? type.range[1] : "";
  // With the range `least` to `most`, the constructor's call becomes checkedNumber<$W$>(value,
  // kivDescription, least, most); without a range the last two arguments are absent.
  variables["bounds"] = ranged ? ", " + type.range[0] + ", " + type.range[1] : "";
  // The constants have the type of the width and not of the class, which is still incomplete here
  // and couldn't have a constexpr member of its own type.
  variables["constants"] = join(type.numbers, "\n", [&](NamedNumber const& each) {
    return "static constexpr " + type.width->cppName + " " + each.name + " = " +
           std::to_string(each.number) + ";";
  });
  add("inherits", type.base, " : public $Base$");
  add("rangeDoc", true,
      ranged ? "/// Raises a range error unless the number is from `$low$` to `$high$`."
             : "/// Raises a range error unless the number fits in `$W$`.");
  add("logDoc", ranged, "/// Reads the stream form, and checks no range.");
  // Left to the base where there is one. Two derived numbers are then compared as their base,
  // whose friend operator is found through the arguments. The defaulted `<=>` brings `==` with it.
  add("accessor", !type.base, R"(
constexpr $W$ value() const { return value_; }
friend constexpr auto operator<=>($X$, $X$) = default;
)");
  // The new value goes through the checking constructor before the assignment, so a refused number
  // leaves the old one in place.
  add("mutator", type.valueAccess == "setter" || type.valueAccess == "mutator",
      "template <std::integral N>\nvoid valueIs(N value) { *this = $X$(value); }");
  add("hash", !type.hash.empty(),
      type.hash == "identity"
          ? "$W$ hash() const { return value_; }"
          : "U32 hash() const { return Kiv::murmurHash(&value_, sizeof value_); }");
  add("check", ranged, R"(
constexpr void checkRange() const {
  if (!Pattern::inRange(value_, $low$, $high$)) kivDescription.throwRangeError();
}
)");
  add("streaming", !type.base, R"(
void appendTo(std::string& text) const { Kiv::Text::appendUnsigned(text, value_); }
void writeTo(Kiv::NboAttrLog::Out& out) const { out.putNumber(value_); }
/// The stream form is the number held, so a writer may take the value's bytes as that number.
using StreamedNumber_ = $W$;
)");
  add("storage", !type.base, "$W$ value_;");
  add("reflection", true, reflectionMembers);
  // The `hash` and `checkRange` of a derived number, and the offset in its field row, use the
  // inherited `value_` by name, which private access in the base would forbid.
  variables["access"] = type.isBase ? "protected" : "private";
  // The single row counts as a constructor argument. It is settable unless the model says
  // `readOnly`, whether or not a `valueIs` is generated.
  variables["fieldRows"] =
      fieldRow(type, "value", *type.width, true, type.valueAccess != "readOnly");

  return {
      fill(R"(
$doc$
class KIV_PUBLIC $X$$inherits$ {
 public:
  $constants$

  constexpr $X$() : $holder$($initial$) {}
  $rangeDoc$
  template <std::integral N>
  constexpr $X$(N value) : $holder$(Pattern::checkedNumber<$W$>(value, kivDescription$bounds$)) {}
  /// Parses the text form, and advances `it`.
  $X$(Kiv::String8::IteratorConst& it, Kiv::String8::IteratorConst const& end)
      : $holder$($parsed$) {}
  $logDoc$
  $X$(Kiv::NboAttrLog::In* in, Kiv::StreamBogon) : $holder$(in->next$W$()) {}

  $accessor$
  $mutator$
  $hash$
  $check$

  $streaming$

  $reflection$

 $access$:
  static Kiv::Field const kivFields[];

  $storage$
};
)",
           variables),
      emitTable(type, variables, type.numbers, firstFieldId + (type.base ? derivedIdOffset : 1))};
}

Code emitStructure(Type const& type) {
  Variables variables = variablesOf(type);
  // The pattern is a function of the field, so that text can depend on its kind or default; the
  // result is then filled with that field's names and types.
  auto const eachField = [&](std::vector<Member> const& fields, char const* separator,
                             auto pattern) {
    return join(fields, separator, [&](Member const& field) {
      return fill(pattern(field), {{"doc", docComment(docOf(field))},
                                   {"foo", field.name},
                                   {"T", field.type->cppName},
                                   {"TP", parameterType(*field.type)},
                                   {"initial", field.initializer}});
    });
  };
  variables["accessors"] = eachField(type.members, "\n", [](Member const& field) {
    return "$doc$\n$T$ $foo$() const { return $foo$_; }" +
           when(field.kind != Member::Kind::constant,
                "\nvoid $foo$Is($TP$ value) { $foo$_ = value; }");
  });
  // The test looks at the default as the model writes it, but the text comes from the derived
  // `initializer`, which must have been filled in by now. Without a default, the braces zero a
  // plain number instead of leaving it indeterminate.
  variables["storage"] = eachField(type.members, "\n", [](Member const& field) {
    return field.initial ? "$T$ $foo$_ = $initial$;" : "$T$ $foo$_{};";
  });
  // A lone argument makes the constructor explicit, so no conversion happens unasked. It is
  // constexpr where the structure has constants, since those are constexpr objects built through
  // it.
  variables["constructor"] = when(
      !type.arguments.empty(),
      when(type.arguments.size() == 1, "explicit ") + when(!type.values.empty(), "constexpr ") +
          type.shortName() + "(" + parameters(type.arguments) + ")\n    : " +
          eachField(type.arguments, ", ", [](Member const&) { return "$foo$_($foo$)"; }) + " {}");
  auto const eachValue = [&](char const* pattern) {
    return join(type.values, "\n", [&](NamedValue const& value) {
      return fill(pattern,
                  {{"X", type.shortName()}, {"name", value.name}, {"value", value.expression}});
    });
  };
  variables["constants"] = eachValue("static $X$ const $name$;");
  // Defined after the class, because inside it the type is incomplete: the class holds just the
  // declaration.
  variables["constantValues"] = eachValue("inline constexpr $X$ $X$::$name${$value$};");
  // An ordered structure gets `<=>`, which also yields `==`; an unordered one gets `==` alone, and
  // a name record neither.
  variables["comparison"] =
      when(!type.nameRecord, fill(type.ordered ? "auto operator<=>($X$ const&) const = default;"
                                               : "bool operator==($X$ const&) const = default;",
                                  variables));
  variables["hash"] =
      when(!type.hash.empty(), "U32 hash() const { return kivDescription.hashOf(this); }");
  variables["reflection"] = fill(reflectionMembers, variables);
  variables["fieldChecks"] = eachField(
      type.members, "", [](Member const&) { return " Kiv::ValueTraits<$T$>::check($foo$_);"; });
  // The condition for a settable row is the one that gives a field its `fooIs` above. Keep the two
  // alike, or the description and the class disagree on what can be set.
  variables["fieldRows"] = join(type.members, "\n", [&](Member const& field) {
    return fieldRow(type, field.name, *field.type, field.isArgument(),
                    field.kind != Member::Kind::constant);
  });

  // The parsing and reading constructors have no initializer list, so every field holds its
  // default before the description's table writes to it.
  return {fill(R"(
$doc$
class KIV_PUBLIC $X$ {
 public:
  $constants$

  $X$() = default;
  $constructor$
  /// Parses the text form, and advances `it`.
  $X$(Kiv::String8::IteratorConst& it, Kiv::String8::IteratorConst const& end);
  /// Reads the stream form, and checks each field.
  $X$(Kiv::NboAttrLog::In* in, Kiv::StreamBogon);

  $accessors$

  $comparison$
  $hash$
  /// Raises the range error of the first field that holds what its type refuses, such as a number
  /// that names no enumerator. An entity stores no such value. Each field is checked with its own
  /// type, in order, as the description's table checks them.
  void checkFields() const {$fieldChecks$ }

  void appendTo(std::string& text) const { kivDescription.appendTo(text, this); }
  void writeTo(Kiv::NboAttrLog::Out& out) const { kivDescription.structure.write(out, this); }

  $reflection$

 private:
  static Kiv::Field const kivFields[];

  $storage$
};

$constantValues$
)",
               variables),
          emitTable(type, variables, type.values,
                    firstFieldId + static_cast<int>(type.members.size())) +
              fill(R"(

$X$::$X$(Kiv::String8::IteratorConst& it, Kiv::String8::IteratorConst const& end) {
  kivDescription.structure.parse(this, it, end);
}

$X$::$X$(Kiv::NboAttrLog::In* in, Kiv::StreamBogon) { kivDescription.structure.read(this, *in); }
)",
                   variables)};
}

}  // namespace modelgen
