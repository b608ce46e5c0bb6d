/*
 * Turns a fuzzer input's bytes into a LogCase and back, so that a mutated case can be stored as an
 * input again.
 */
#include "LogCase.h"

#include <algorithm>

namespace Fuzz {

std::optional<LogCase> LogCase::parse(std::string_view input) {
  std::size_t const lineEnd = input.find('\n');
  // The newline and three settings bytes must be there: a newline at 5 needs 9 bytes. The stream
  // may be empty.
  if (lineEnd == std::string_view::npos || input.size() < lineEnd + 4) return std::nullopt;
  KivType const* const type = KivType::typeNode(input.substr(0, lineEnd));
  if (std::ranges::count(rootTypes(), type) == 0) return std::nullopt;
  Kiv::ByteConnection::In in(input.substr(lineEnd + 1));
  return LogCase{type, in.nextU8(), in.nextU8(), in.nextU8(),
                 std::string(in.nextBytes(in.unread()))};
}

std::string LogCase::bytes() const {
  return std::string(type->fullName().view()) + '\n' + static_cast<char>(options) +
         static_cast<char>(seed) + static_cast<char>(cuts) + stream;
}

}  // namespace Fuzz
