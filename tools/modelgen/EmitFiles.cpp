// Puts the code of the types into files: a header for each type, a header and a source for each
// unit, and the units' lists of types.

#include <algorithm>
#include <set>

#include "Emit.h"

namespace modelgen {
namespace {

std::string const directory = "Qos/generated/";
constexpr char const* banner = "// Generated from Qos/model by tools/modelgen. Do not edit.";

std::string namespaceOf(Type const& type) {
  return type.cppName.substr(0, type.cppName.rfind("::"));
}

std::string headerOf(Type const& type) {
  if (!type.isGenerated()) return type.header;
  std::string path = type.name;
  for (std::size_t at = 0; (at = path.find("::")) != std::string::npos;) path.replace(at, 2, "/");
  return directory + "types/" + path + ".h";
}

std::string includes(std::set<std::string> const& headers) {
  return join(headers, "\n", [](std::string const& each) {
    return when(!each.empty(), "#include <" + each + ">");
  });
}

Code emitType(Type const& type, Unit const& unit) {
  switch (type.kind) {
    case Type::Kind::enumeration: return emitEnumeration(type);
    case Type::Kind::number: return emitNumber(type);
    case Type::Kind::structure: return emitStructure(type);
    default: return emitEntity(type, unit);
  }
}

std::string inNamespace(Type const& type, std::string const& code) {
  return fill(R"(
namespace $namespace$ {

$code$

}  // namespace $namespace$
)",
              {{"namespace", namespaceOf(type)}, {"code", code}});
}

std::string typeHeader(Type const& type, std::string const& code) {
  std::set<std::string> needed{type.kind == Type::Kind::entity
                                   ? "Qos/pattern/Pattern.h"
                                   : "Qos/pattern/reflect/ValueHandle.h"};
  if (type.base) needed.insert(headerOf(*type.base));
  for (Member const& member : type.members) {
    if (member.type) needed.insert(headerOf(*member.type));
    if (member.keyType) needed.insert(headerOf(*member.keyType));
  }
  return fill(
      R"(
$banner$

#pragma once

$includes$

$code$
)",
      {{"banner", banner}, {"includes", includes(needed)}, {"code", inNamespace(type, code)}});
}

std::string platformConstructors(Unit const& unit) {
  std::map<std::string, Type const*> used;
  for (Type const* const type : unit.types) {
    for (Member const& member : type->members) {
      Type const* const held = member.type;
      if (held && held->kind == Type::Kind::entity && !held->isGenerated()) used[held->name] = held;
    }
  }
  return join(used, "\n", [](auto const& each) { return emitPlatformConstructor(*each.second); });
}

void emitUnit(Unit const& unit, std::map<std::string, std::string>& files) {
  std::set<std::string> headers;
  std::string definitions;
  for (Type const* const type : unit.types) {
    Code const code = emitType(*type, unit);
    files[headerOf(*type)] = typeHeader(*type, code.header);
    headers.insert(headerOf(*type));
    definitions += "// ---- " + type->cppName + "\n\n" + inNamespace(*type, code.source) + "\n";
  }
  Variables const variables{{"banner", banner},
                            {"includes", includes(headers)},
                            {"platform", platformConstructors(unit)},
                            {"definitions", definitions}};
  files[directory + unit.name + ".h"] = fill(R"(
$banner$

#pragma once

$includes$
)",
                                             variables);
  files[directory + unit.name + ".inc"] = fill(R"(
$banner$

#include <Qos/pattern/Glue.h>
#include <Qos/registration/Unit.h>

// The tables hold offsets into classes that have virtual members, but no virtual base. Their
// functions share a few signatures, and not each needs every parameter.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace Qos {

using namespace Pattern;

$platform$

}  // namespace Qos

$definitions$

#pragma GCC diagnostic pop
)",
                                               variables);
}

std::string typeList(Unit const& unit) {
  return fill(R"(
constexpr Type typesOf$unit$[] = {
    $tables$
};
)",
              {{"unit", unit.name}, {"tables", join(unit.types, "\n", [](Type const* type) {
                                       return type->kind == Type::Kind::enumeration
                                                  ? "&" + namespaceOf(*type) +
                                                        "::kivDescriptionOf" + type->shortName() +
                                                        ","
                                                  : "&" + type->cppName + "::kivDescription,";
                                     })}});
}

/// In the reverse of the order in which the initialiser enters them.
std::string typeNames(Unit const& unit) {
  std::vector<Type const*> types(unit.types.rbegin(), unit.types.rend());
  std::ranges::stable_partition(types,
                                [](Type const* type) { return namespaceOf(*type) == "Qos"; });
  return join(types, "\n", [](Type const* type) { return '"' + type->cppName + "\\0\""; });
}

}  // namespace

std::map<std::string, std::string> emitFiles(Model const& model) {
  std::map<std::string, std::string> files;
  for (Unit const& unit : model.units) emitUnit(unit, files);
  files[directory + "units.inc"] = fill(R"(
$banner$

namespace Qos::Registration {

$lists$

/// For tools that look into the library's file without loading it.
__attribute__((section(".kiv.type"), used)) char const typeNames[] =
    $names$
    ;

}  // namespace Qos::Registration
)",
                                        {{"banner", banner},
                                         {"lists", join(model.units, "\n", typeList)},
                                         {"names", join(model.units, "\n", typeNames)}});
  for (auto& [path, code] : files) code = layOut(code);
  return files;
}

}  // namespace modelgen
