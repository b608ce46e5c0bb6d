#pragma once

// What the runtime tells of the model's types, as text: for a host that knows only the runtime too,
// so that it needs nothing but the runtime's headers.

#include <Kiv/Kiv.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Testing {

/// The model's type of that name, without "Qos::"; throws if there is none.
inline Kiv::KivType const& typeNamed(std::string const& name) {
  Kiv::KivType const* const type = Kiv::KivType::typeNode("Qos::" + name);
  if (!type) throw std::runtime_error("the tree has no Qos::" + name);
  return *type;
}

/// Such as "(Kiv::Name name, U16 vlan)"; empty if there are none.
inline std::string argumentsText(Kiv::ConstructorArguments const& constructor) {
  std::ostringstream text;
  auto const& names = constructor.constructorArgNameQ();
  for (std::size_t i = 0; i < names.size(); ++i) {
    text << (i ? ", " : "(") << constructor.constructorArgTypeQ().at(i).view() << ' '
         << names[i].view();
  }
  return names.empty() ? "" : text.str() + ')';
}

/// "id name type[key type] w0 w1 introspection", the flags in hexadecimal.
inline std::string attributeLine(Kiv::KivAttr const& attr) {
  std::ostringstream text;
  text << attr.id() << ' ' << attr.name().view() << ' ' << attr.attrType()->fullName().view();
  if (attr.keyType()) text << '[' << attr.keyType()->fullName().view() << ']';
  text << std::hex << ' ' << attr.flags().w0 << ' ' << attr.flags().w1 << ' '
       << attr.introspectionFlags().value();
  return text.str();
}

/// One `attributeLine` for each attribute of the type, its base's first.
inline std::vector<std::string> attributeLines(Kiv::KivType const& type) {
  std::vector<std::string> lines;
  for (Kiv::Ptr<Kiv::KivAttr> const& attr : type.attributeQ())
    lines.push_back(attributeLine(*attr));
  return lines;
}

}  // namespace Testing
