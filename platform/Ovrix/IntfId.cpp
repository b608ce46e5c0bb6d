/*
 * Turns an interface name into 64 bits and back. The name constructor tries the kinds in turn
 * while `encodeNumbers` fills the bits; the stream constructor takes the bits as they come and has
 * `isWellFormed` refuse those that no name gives. `stringValue` relies on these checks and makes
 * none itself. The kind lies in the top bits, so comparing ids compares kinds first.
 */
#include <Kiv/core/Hash.h>
#include <Kiv/reflect/DefineValue.h>
#include <Ovrix/IntfId.h>

#include <array>
#include <charconv>

namespace Ovrix {
namespace {

using Kiv::U32;
using Kiv::U64;

/// An id holds, from the top, the index of its kind, three numbers and the subinterface. Each
/// number is stored plus one, so that 0 means absent.
struct Part {
  unsigned shift;
  unsigned width;

  U32 mask() const { return (1U << width) - 1; }
  U32 of(U64 bits) const { return static_cast<U32>(bits >> shift) & mask(); }
};

constexpr Part kindPart{58, 6};
// Ethernet3/1/2.100 stores 4, 2 and 3 here and 101 as its subinterface. With the kind, the parts
// fill the 64 bits without overlap; moving one changes what `writeTo` puts on the log.
constexpr std::array numberParts{Part{40, 18}, Part{28, 12}, Part{17, 11}};
constexpr Part subinterfacePart{0, 17};

struct Kind {
  std::string_view prefix;
  unsigned mostNumbers;
  bool hasSubinterfaces;
};

/// The index of a kind is on the log: append, and never reorder.
constexpr Kind kinds[] = {
    {"", 0, false},       {"Ethernet", 3, true},    {"Port-Channel", 1, true},
    {"Vlan", 1, false},   {"Management", 2, false}, {"Loopback", 1, false},
    {"Tunnel", 1, false}, {"Vxlan", 1, false},      {"Fabric", 2, false},
    {"Cpu", 0, false},
};

bool skip(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

/// Moves a number from the front of `text` into its part. A leading zero would not print back.
bool takeNumber(std::string_view& text, Part part, U64& bits) {
  U32 number = 0;
  auto const [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  std::size_t const digits = stop - text.data();
  // One more than the number is stored, so the largest is one below the mask: 4094 in a part of 12
  // bits. Text without a digit comes back as an error.
  if (error != std::errc() || number >= part.mask() || (digits > 1 && text[0] == '0')) return false;
  text.remove_prefix(digits);
  bits |= U64{number + 1} << part.shift;
  return true;
}

bool encodeNumbers(std::string_view text, Kind const& kind, U64& bits) {
  // The first number is required and has no slash; a later one is tried only after a slash, so
  // "Ethernet3/" fails for want of digits.
  for (unsigned i = 0; i < kind.mostNumbers && (i == 0 || skip(text, "/")); ++i) {
    if (!takeNumber(text, numberParts[i], bits)) return false;
  }
  if (kind.hasSubinterfaces && skip(text, ".")) {
    return takeNumber(text, subinterfacePart, bits) && text.empty();
  }
  return text.empty();
}

bool isWellFormed(U64 bits) {
  if (kindPart.of(bits) >= std::size(kinds)) return false;
  Kind const& kind = kinds[kindPart.of(bits)];
  unsigned numbers = 0;
  for (unsigned i = 0; i < numberParts.size(); ++i) {
    // Refuses a gap: with the first and third numbers stored but not the second, `i` is 2 while
    // `numbers` is 1.
    if (numberParts[i].of(bits) && i != numbers++) return false;
  }
  return numbers <= kind.mostNumbers && (numbers > 0) == (kind.mostNumbers > 0) &&
         (kind.hasSubinterfaces || !subinterfacePart.of(bits));
}

[[maybe_unused]] Kiv::KivType* const enteredAtLoad = IntfId::_fwkType();

}  // namespace

IntfId::IntfId(Kiv::String8 const& name) {
  for (Kind const& kind : kinds) {
    std::string_view rest = name.view();
    // Starts afresh for each kind, which drops the bits of a failed try. The empty name fits the
    // first kind and gives 0, the default id.
    bits_ = static_cast<U64>(&kind - kinds) << kindPart.shift;
    if (skip(rest, kind.prefix) && encodeNumbers(rest, kind, bits_)) return;
  }
  Kiv::throwRangeException("not an interface name: " + valueToStrep(name));
}

IntfId::IntfId(Kiv::String8::IteratorConst& it, Kiv::String8::IteratorConst const& end)
    : IntfId(Kiv::Name(it, end)) {}

IntfId::IntfId(Kiv::NboAttrLog::In* in, Kiv::StreamBogon) : bits_(in->nextU64()) {
  if (!isWellFormed(bits_)) Kiv::throwRangeException("not an interface id");
}

Kiv::KivType* IntfId::_fwkType() {
  static Kiv::KivType* const type = Kiv::defineValue<IntfId>("IntfId", "Ovrix::IntfId");
  return type;
}

Kiv::String8 IntfId::stringValue() const {
  std::string name(kinds[kindPart.of(bits_)].prefix);
  auto const append = [&](char const* separator, Part part) {
    // A stored 0 is an absent number and prints nothing, not even its separator.
    if (U32 const stored = part.of(bits_)) name += separator + std::to_string(stored - 1);
  };
  for (Part const& part : numberParts) append(&part == numberParts.data() ? "" : "/", part);
  append(".", subinterfacePart);
  return name;
}

U32 IntfId::hash() const { return Kiv::murmurHash(&bits_, sizeof bits_); }

void IntfId::appendTo(std::string& text) const {
  Kiv::Text::appendQuoted(text, stringValue().view());
}

}  // namespace Ovrix
