// Gives one text to the parser of every value type, and to that of paths. What parses must print
// and parse back equal; what does not must raise a `RangeException`.

#include "Common.h"

namespace Fuzz {
namespace {

/// What the log would carry. It tells values apart even where their type has no equality.
std::string bytesOf(Handle const& value) {
  auto const& type = static_cast<Kiv::ValueType const&>(*value->type());
  Kiv::NboAttrLog::Out out(Kiv::NboAttrLog::Out::defaultLimit, "nobody");
  type.ops().write(out, value->voidPtrIs(&type));
  return std::string(out.pending());
}

void parseValue(KivType const& type, Kiv::String8 const& text) {
  Handle value;
  try {
    value = type.genericIf(text, false);
  } catch (Kiv::RangeException const&) {
    return;
  }
  Kiv::String8 const printed = value->strRep();
  require(bytesOf(type.genericIf(printed, false)) == bytesOf(value),
          (type.fullName() + " does not read back " + printed).view());
}

void parsePath(Kiv::String8 const& text) {
  Ptr<Entity> const found = mountedTree()->lookup(text.view());
  if (!found) return;
  Kiv::String8 const printed = handleOf(found)->strRep();
  require(Kiv::strepToEntity(printed, *found->fwkType()) == found,
          (printed + " leads elsewhere").view());
}

}  // namespace
}  // namespace Fuzz

extern "C" int LLVMFuzzerTestOneInput(char const* data, std::size_t size) {
  Kiv::String8 const text(std::string_view(data, size));
  for (Kiv::KivType const* type : Fuzz::valueTypes()) Fuzz::parseValue(*type, text);
  Fuzz::parsePath(text);
  return 0;
}
