// An entity's classes and its table, put together from what each attribute adds.

#include <algorithm>

#include "EmitAttribute.h"

namespace modelgen {
namespace {

constexpr char const* header = R"(
$doc$
class KIV_PUBLIC $X$ : public $Base$ {
 public:
  $explicit$$X$($parameters$);
  ~$X$() override;

  $members$

  class NotifieeConst;
  class Notifiee;
  class GenericIf_;
  class KivNboAttrLogSa;
  using _Type = Pattern::EntityType;
  static Kiv::KivType* _fwkType();
  static Pattern::EntityDescription const kivDescription;
  Pattern::EntityDescription const& kivTable() const override;

 $access$:
  $argumentsDeclaration$
  static Pattern::Attribute const kivAttributes[];
  $newAdapterDeclaration$

  $storage$
};

$factory$

$classes$

/// Observes one `$X$`: bind it with `notifierIs`, and register it with `isRegisteredNotifieeIs`. It hears changes only while it is both: one that is bound but not registered hears nothing, though it keeps its `$X$` alive unless it is weak. Given to `notifierIs`, an entity of a type that it does not observe, or an object that is no entity, counts as null and unbinds it.
class KIV_PUBLIC $X$::NotifieeConst : public $BaseNotifiee$ {
 public:
  ~NotifieeConst() override;

  Kiv::Ptr<$X$ const> notifier() const;

  $callbacks$

$observes$
};

$inlines$

/// The same, for an observer that may change its notifier.
class KIV_PUBLIC $X$::Notifiee : public NotifieeConst {
 public:
  Kiv::Ptr<$X$> notifier() const;
};

/// The reflective handle.
class KIV_PUBLIC $X$::GenericIf_ : public Pattern::EntityHandle {
 public:
  GenericIf_(Kiv::Ptr<$X$> const& entity, bool isConst);
  ~GenericIf_() override;
  $listConstructor$

  $X$* obj() const { return static_cast<$X$*>(rawNotifier()); }

  $handle$
};

/// The stream adapter. A `Kiv::Link` makes and drives it.
class KIV_PUBLIC $X$::KivNboAttrLogSa : public $BaseAdapter$ {
 public:
  class FlowOut : public $BaseFlowOut$ {
   public:
    using $BaseFlowOut$::FlowOut;
    using KivDirtyBitSet$set$ = FlowOut;
    KivDirtyBitSet$set$& kivDirtyBitSet$set$() { return *this; }

    $flowOut$
  };

  KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<$X$> const& entity, U32 depth, Kiv::Ptr<Out> const& out, Kiv::PtrInterface* owner);
  /// The same for an entity that the caller holds meanwhile, which takes no reference for the call.
  KivNboAttrLogSa(Kiv_BitSet bits, $X$& entity, U32 depth, Kiv::Ptr<Out> const& out, Kiv::PtrInterface* owner);

  Kiv::Ptr<$X$> notifier() const;
  FlowOut* flowOut() const { return static_cast<FlowOut*>(StreamAdapter::flowOut()); }
  Kiv::Ptr<Kiv::NboAttrLog::FlowOut> flowOutIs(Kiv::Ptr<Out> const&, Kiv::ConnectDesc const&, bool, Kiv::AttributeId start) override;

  $adapter$

  $descriptors$

$forDerived$
};
)";

constexpr char const* source = R"(
$descriptorDefinitions$

$keptTable$

$argumentTable$

constinit Attribute const $X$::kivAttributes[] = {
    $rows$
};

constinit EntityDescription const $X$::kivDescription{
    $type$
    $base$
    .size = sizeof($X$),
    .firstId = $firstId$,
    .attributes = kivAttributes,
    .constructor = {_fwkType, $argumentSpan$},
    $options$
    .construct = [](Arguments a) -> Kiv::Entity* { return new $X$($unpacked$); },
    .makeHandle = makeHandle<$X$>,
    .makeAdapter = makeAdapter<$X$>,
    .forcePointerAccess = forcePointerAccess<$X$>,
};

$X$::$X$($parameters$)$initializers$ {$argumentChecks$ }
$X$::~$X$()$destruction$
Kiv::KivType* $X$::_fwkType() { return typeObject(kivDescription); }
EntityDescription const& $X$::kivTable() const { return kivDescription; }
$newAdapterDefinition$
$factoryDefinition$

$definitions$

$X$::NotifieeConst::~NotifieeConst() = default;
Ptr<$X$ const> $X$::NotifieeConst::notifier() const { return $cast$<$X$*>(rawNotifier()); }
Ptr<$X$> $X$::Notifiee::notifier() const { return $cast$<$X$*>(rawNotifier()); }
$observesDefinition$

$X$::GenericIf_::GenericIf_(Ptr<$X$> const& entity, bool isConst)
    : EntityHandle(kivDescription, entity.ptr(), isConst) {}
$X$::GenericIf_::~GenericIf_() = default;

$X$::KivNboAttrLogSa::KivNboAttrLogSa(Kiv_BitSet bits, Ptr<$X$> const& entity, U32, Ptr<Out> const& out, Kiv::PtrInterface* owner)
    : $BaseAdapter$(kivDescription, bits, entity.ptr(), out, owner) {}
$X$::KivNboAttrLogSa::KivNboAttrLogSa(Kiv_BitSet bits, $X$& entity, U32, Ptr<Out> const& out, Kiv::PtrInterface* owner)
    : $BaseAdapter$(kivDescription, bits, &entity, out, owner) {}
Ptr<$X$> $X$::KivNboAttrLogSa::notifier() const { return typed<$X$>(rawNotifier()); }
Ptr<Kiv::NboAttrLog::FlowOut> $X$::KivNboAttrLogSa::flowOutIs(Ptr<Out> const&, Kiv::ConnectDesc const&, bool, AttributeId start) { return new FlowOut(*this, start); }
)";

/// Whether a host's class may override a mutator of the type's attributes or of its base's.
bool mutatorsMayBeOverridden(Type const& type) {
  return type.virtualMutators || (type.base && type.base->virtualMutators);
}

/// The attributes that have storage, the least strictly aligned first. A change of a scalar reads
/// and writes the counts and the notifiees at the head of the entity as well as the value, so the
/// narrowest values, of which the bytes after the head hold the most, stand there. As each size is
/// a multiple of its alignment, and none is aligned to more than 8, the order takes no more room
/// than any other: the narrow values of a derived type fill the padding at its base's end.
std::vector<Member> inStorageOrder(Type const& type) {
  std::vector<Member> stored = type.members;
  std::erase_if(stored, [](Member const& each) { return !each.isStored(); });
  std::ranges::stable_sort(stored, std::less(), [](Member const& each) {
    return each.isKeyed() ? 8 : each.type->alignment;
  });
  return stored;
}

std::string initializers(Type const& type) {
  if (type.base) return "\n    : " + type.base->cppName + "(" + names(type.arguments) + ")";
  std::vector<std::string> each{when(type.named, "Pattern::Entity(name)")};
  for (Member const& member : inStorageOrder(type)) {
    each.push_back(when(member.isArgument(), member.name + "_(" + member.name + ")"));
  }
  return when(!type.arguments.empty(), "\n    : " + join(each, ", ", std::identity()));
}

/// The constructor's checks of its arguments, in their order. A type that keeps them in its own
/// fields checks each there with its own type, which does nothing for one that is no structure;
/// any other asks its table.
std::string argumentChecks(Type const& type) {
  if (type.base || !type.isGenerated()) return " checkArguments(kivDescription);";
  return join(type.arguments, "", [](Member const& argument) {
    return when(argument.name != "name", " checkStored(" + argument.name + "_);");
  });
}

std::string argumentRows(Type const& type) {
  return join(type.arguments, "\n", [&](Member const& argument) {
    std::string const address =
        argument.name == "name"
            ? " nameOf"
            : "\n [](Kiv::Entity const& e) -> void const* { return &as<$X$>(e).$foo$$stored$; }";
    std::string const setter = when(
        argument.changes(),
        ",\n [](Kiv::Entity& e, void const* value) { as<$X$>(e).$foo$Is(valueAt<$T$>(value)); }");
    return fill(R"({"$foo$", $id$, &valueOps<$T$>,)" + address + setter + "},",
                {{"X", type.cppName},
                 {"foo", argument.name},
                 {"id", std::to_string(argument.id)},
                 {"T", argument.type->cppName},
                 {"stored", type.isGenerated() ? "_" : "()"}});
  });
}

/// The names whose descriptors the adapter keeps.
std::vector<std::string> keptNames(Type const& type, Unit const& unit) {
  std::vector<std::string> kept;
  if (unit.keepsAllDescriptors) kept = {"kivNboAttrLogSaForMsgChannel", "kivHasAttrLogInterface"};
  for (Member const& each : type.members) {
    if (unit.keepsAllDescriptors || each.changes()) kept.push_back(each.name);
  }
  if (unit.keepsAllDescriptors && !type.keyArgument.empty()) kept.emplace_back("fwkKey");
  return kept;
}

class Emitter {
 public:
  Emitter(Type const& type, Unit const& unit)
      : type_(type), kept_(keptNames(type, unit)), variables_(variablesOf(type)) {}

  Code emit() {
    defineBases();
    defineConstruction();
    defineAttributes();
    defineDescriptors();
    defineTable();
    return {fill(header, variables_), fill(source, variables_)};
  }

 private:
  void define(char const* name, bool present, std::string const& pattern) {
    variables_[name] = present ? fill(pattern, variables_) : "";
  }

  void defineBases() {
    std::string const base = type_.base ? type_.base->cppName : "";
    variables_["Base"] = type_.base ? base : "Pattern::Entity";
    variables_["BaseNotifiee"] = type_.base ? base + "::NotifieeConst" : "Pattern::Notifiee";
    variables_["BaseAdapter"] = type_.base ? base + "::KivNboAttrLogSa" : "Pattern::Adapter";
    variables_["BaseFlowOut"] =
        type_.base ? base + "::KivNboAttrLogSa::FlowOut" : "Pattern::FlowOut";
    variables_["access"] = type_.isBase ? "protected" : "private";
    variables_["set"] = type_.base ? "1" : "0";
    // An observer of a derived type may be bound to an entity of the base type.
    variables_["cast"] = type_.base ? "dynamic_cast" : "static_cast";
    define("observes", !type_.base, R"(
 protected:
  bool observes(Kiv::Entity const& entity) const override;
)");
    define("observesDefinition", !type_.base,
           "bool $X$::NotifieeConst::observes(Kiv::Entity const& entity) const { return "
           "dynamic_cast<$X$ const*>(&entity); }");
    define("forDerived", type_.isBase, " protected:\n  using Adapter::Adapter;\n");
  }

  void defineConstruction() {
    std::string factory = type_.shortName() + "Factory";
    factory[0] = static_cast<char>(std::tolower(factory[0]));
    variables_["xFactory"] = factory;
    variables_["explicit"] = when(type_.arguments.size() == 1, "explicit ");
    variables_["parameters"] = parameters(type_.arguments);
    variables_["names"] = names(type_.arguments);
    variables_["unpacked"] = unpacked(type_.arguments);
    variables_["initializers"] = initializers(type_);
    variables_["argumentChecks"] = argumentChecks(type_);
    bool const dismantles = std::ranges::any_of(type_.members, [](Member const& each) {
      return each.ownsChildren() || each.onDestruction;
    });
    variables_["destruction"] = dismantles ? " { dismantle(kivDescription); }" : " = default;";
    // A type makes its own adapter at once, with no call through its table, unless a class that
    // would inherit the function may derive from it: a type of the model that takes it as its
    // base, or a subclass of a type whose mutators are virtual, which may give a table of its own.
    bool const makesOwnAdapter = !type_.isBase && !mutatorsMayBeOverridden(type_);
    define("newAdapterDeclaration", makesOwnAdapter,
           "Kiv::Ptr<Kiv::StreamAdapter> newAdapter(Kiv::Kiv_BitSet bits, Kiv::U32 depth, "
           "Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* owner) override;");
    define("newAdapterDefinition", makesOwnAdapter,
           "Ptr<Kiv::StreamAdapter> $X$::newAdapter(Kiv::Kiv_BitSet bits, U32 depth, "
           "Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* owner) {\n"
           "  return makeAdapter<$X$>(bits, *this, depth, out, owner);\n}");
    define("factory", type_.factory, R"(
/// A new one, without a parent.
KIV_PUBLIC Kiv::Ptr<$X$> $xFactory$($parameters$);
)");
    define("factoryDefinition", type_.factory,
           "Ptr<$X$> $xFactory$($parameters$) { return new $X$($names$); }");
    define("listConstructor", type_.factory,
           "static Kiv::Ptr<GenericIf> genericIfListConstructor(Kiv::Ptr<GenericIf const> const& "
           "arguments) { return $X$::_fwkType()->genericIf(arguments.ptr(), false); }");
  }

  void defineAttributes() {
    auto const gather = [](Type const& owner, std::vector<Member> const& members,
                           std::string AttributeCode::*part, char const* separator) {
      return join(members, separator,
                  [&](Member const& each) { return emitAttribute(owner, each).*part; });
    };
    std::vector<Member> const& own = type_.members;
    variables_["members"] = gather(type_, own, &AttributeCode::members, "\n");
    variables_["storage"] = gather(type_, inStorageOrder(type_), &AttributeCode::storage, "");
    variables_["definitions"] = gather(type_, own, &AttributeCode::definitions, "\n");
    variables_["classes"] = gather(type_, own, &AttributeCode::classes, "\n");
    variables_["callbacks"] = gather(type_, own, &AttributeCode::callbacks, "");
    variables_["inlines"] = gather(type_, own, &AttributeCode::inlines, "");
    variables_["handle"] =
        (type_.base ? gather(*type_.base, type_.base->members, &AttributeCode::handle, "") : "") +
        gather(type_, own, &AttributeCode::handle, "");
    variables_["adapter"] = gather(type_, own, &AttributeCode::adapter, "");
    variables_["flowOut"] = gather(type_, own, &AttributeCode::flowOut, "");
    variables_["rows"] = gather(type_, own, &AttributeCode::row, "");
  }

  void defineDescriptors() {
    auto const each = [&](char const* pattern) {
      return join(kept_, "\n", [&](std::string const& name) {
        return fill(pattern, {{"X", type_.shortName()}, {"foo", name}, {"Foo", capitalized(name)}});
      });
    };
    variables_["descriptors"] = each("static Kiv::KivAttr const* kiv$Foo$Attr;");
    variables_["descriptorDefinitions"] =
        each("constinit Kiv::KivAttr const* $X$::KivNboAttrLogSa::kiv$Foo$Attr = nullptr;");
    variables_["keptRows"] = each(R"({"$foo$", &$X$::KivNboAttrLogSa::kiv$Foo$Attr},)");
    define("keptTable", !kept_.empty(), R"(
constexpr KeptDescriptor descriptorsOf$X$[] = {
    $keptRows$
};
)");
  }

  void defineTable() {
    bool const ownsArguments = !type_.base && !type_.arguments.empty();
    std::string const table = (type_.base ? type_.base->cppName + "::" : "") + "kivArguments";
    auto const key = std::ranges::find(type_.arguments, type_.keyArgument, &Member::name);
    variables_["firstId"] = std::to_string(type_.members.front().id);
    variables_["argumentRows"] = argumentRows(type_);
    variables_["argumentSpan"] =
        type_.arguments.empty() ? "{}"
                                : "{" + table + ", " + std::to_string(type_.arguments.size()) + "}";
    define("argumentsDeclaration", ownsArguments, "static Pattern::Argument const kivArguments[];");
    define("argumentTable", ownsArguments, R"(
constinit Argument const $X$::kivArguments[] = {
    $argumentRows$
};
)");
    define("base", type_.base, ".base = &$Base$::kivDescription,");
    std::vector<std::string> const options{
        when(key != type_.arguments.end(),
             ".key = " + table + " + " + std::to_string(key - type_.arguments.begin()) + ","),
        when(type_.factory, ".hasFactory = true,"),
        when(type_.inDirectory, ".inDirectory = true,"),
        when(type_.virtualMutators, ".hasVirtualMutators = true,"),
        when(mutatorsMayBeOverridden(type_), ".mutatorsMayBeOverridden = true,"),
        when(type_.referenced, ".namedByReferences = true,"),
        when(!kept_.empty(), ".keptDescriptors = descriptorsOf" + type_.shortName() + ","),
    };
    variables_["options"] = join(options, "\n", std::identity());
  }

  Type const& type_;
  std::vector<std::string> kept_;
  Variables variables_;
};

}  // namespace

Code emitEntity(Type const& type, Unit const& unit) { return Emitter(type, unit).emit(); }

std::string emitPlatformConstructor(Type const& type) {
  return fill(R"(
constexpr Argument argumentsOf$X$[] = {
    $rows$
};
constexpr Constructor $table${$Full$::_fwkType, argumentsOf$X$};
)",
              {{"X", type.shortName()},
               {"Full", type.cppName},
               {"table", constructorTable(type)},
               {"rows", argumentRows(type)}});
}

}  // namespace modelgen
