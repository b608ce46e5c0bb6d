/*
 * Turns the text that a model gives for a default or a constant into a C++ expression, or refuses
 * it with the place where it stands. `literal` calls `tryLiteral`, which chooses by the type's
 * kind and returns nothing for text that isn't a value of the type; `literal` alone turns that
 * into an error. Names become qualified names, while plain numbers stay as written once they are
 * checked.
 */
#include "Literals.h"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <sstream>

namespace modelgen {
namespace {

// The whole text must be a number: "12x", " 12" and "+12" are refused, and so is "-1" for an
// unsigned type.
template <class Number>
std::optional<Number> parse(std::string const& text) {
  Number number{};
  char const* const end = text.data() + text.size();
  auto const [stop, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && stop == end ? std::optional(number) : std::nullopt;
}

/// The namespace in which a type's enumerators stand, with its "::".
std::string scopeOf(Type const& type) {
  // "Qos::Red" gives "Qos::". Without a colon, rfind returns npos, which plus one wraps to 0, and
  // the scope is empty.
  return type.cppName.substr(0, type.cppName.rfind(':') + 1);
}

std::optional<std::string> numberLiteral(Type const& type, std::string const& text) {
  NamedNumber const* const constant = type.number(text);
  std::optional<std::int64_t> const number =
      constant ? constant->number : parse<std::int64_t>(text);
  bool const ranged = !type.range.empty();
  // Both ends of a range must name constants of the type or its base, since the lookup returns
  // null for anything else.
  std::int64_t const low = ranged ? type.number(type.range[0])->number : 0;
  auto const high =
      ranged ? type.number(type.range[1])->number : static_cast<std::int64_t>(type.width->largest);
  if (!number || *number < low || *number > high) return {};
  return constant ? type.cppName + "::" + text : text;
}

std::optional<std::string> opaqueLiteral(Type const& type, std::string const& text) {
  // Of a platform's type, the compiler checks the name.
  if (!type.header.empty()) return scopeOf(type) + text;
  if (type.isText()) return (std::ostringstream() << std::quoted(text)).str();
  if (type.name == "bool")
    return text == "true" || text == "false" ? std::optional(text) : std::nullopt;
  if (type.name == "double") return parse<double>(text) ? std::optional(text) : std::nullopt;
  std::optional<std::uint64_t> const number = parse<std::uint64_t>(text);
  if (!number || *number > type.largest) return {};
  // A decimal literal without a suffix takes signed types only, so a number above INT64_MAX needs
  // the U.
  return *number > INT64_MAX ? text + "U" : text;
}

std::optional<std::string> tryLiteral(Type const& type, std::string const& text) {
  switch (type.kind) {
    case Type::Kind::opaque: return opaqueLiteral(type, text);
    case Type::Kind::number: return numberLiteral(type, text);
    case Type::Kind::enumeration:
      if (type.number(text)) return scopeOf(type) + text;
      break;
    case Type::Kind::structure:
      if (std::ranges::count(type.values, text, &NamedValue::name))
        return type.cppName + "::" + text;
      break;
    case Type::Kind::entity: break;
  }
  return {};
}

}  // namespace

std::string literal(Type const& type, std::string const& text, Location const& where) {
  std::optional<std::string> const expression = tryLiteral(type, text);
  if (!expression) throw ModelError(where, "'" + text + "' is out of the range of " + type.name);
  return *expression;
}

}  // namespace modelgen
