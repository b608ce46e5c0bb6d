#pragma once

#include "Model.h"
#include "Text.h"

namespace modelgen {

/// What is generated for one type, without its namespace.
struct Code {
  std::string header;
  std::string source;
};

Code emitEnumeration(Type const& type);
Code emitNumber(Type const& type);
Code emitStructure(Type const& type);
Code emitEntity(Type const& type, Unit const& unit);
/// The table through which the engine knows the constructor of a platform's entity.
std::string emitPlatformConstructor(Type const& type);

/// The generated files, by their path below the include directory.
std::map<std::string, std::string> emitFiles(Model const& model);

// ---- Spellings that the emitters share

/// `X`, `Full`, `doc` and `type`, the beginning of the type's table.
Variables variablesOf(Type const& type);
/// What an accessor's comment says: the model's text, and the value that a scalar or a field
/// starts with where the model gives one.
std::string docOf(Member const& member);
/// How a value of the type is passed.
std::string parameterType(Type const& type);
/// "T a, U const& b" and "a, b".
std::string parameters(std::vector<Member> const& members);
std::string names(std::vector<Member> const& members);
/// The name of the engine's table of a constructor's arguments.
std::string constructorTable(Type const& entity);

}  // namespace modelgen
