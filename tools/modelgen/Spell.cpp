/*
 * Spells pieces of C++ from types and members: pattern variables, parameter lists, doc text and
 * table names. It reads cppName, unit and initializer, which resolve() fills in, so that must have
 * run before.
 */
#include "Emit.h"

namespace modelgen {

Variables variablesOf(Type const& type) {
  Variables variables{{"X", type.shortName()},
                      {"Full", type.cppName},
                      {"doc", docComment(type.doc)},
                      {"unit", type.unit}};
  // This pattern uses variables itself, so it is filled here, once they are in the map: fill()
  // does not expand variables inside a value.
  variables["type"] = fill(R"(.type = {"$X$", "$Full$", kivInit$unit$},)", variables);
  return variables;
}

std::string docOf(Member const& member) {
  if (member.kind != Member::Kind::scalar || !member.initial) return member.doc;
  std::string const start = "Starts as `" + member.initializer + "`.";
  return member.doc.empty() ? start : member.doc + "\n" + start;
}

std::string parameterType(Type const& type) {
  return type.cppName + when(!type.byValue, " const&");
}

std::string parameters(std::vector<Member> const& members) {
  return join(members, ", ",
              [](Member const& each) { return parameterType(*each.type) + " " + each.name; });
}

std::string names(std::vector<Member> const& members) {
  return join(members, ", ", [](Member const& each) { return each.name; });
}

std::string constructorTable(Type const& entity) {
  return entity.isGenerated() ? entity.cppName + "::kivDescription.constructor"
                              : "constructorOf" + entity.shortName();
}

}  // namespace modelgen
