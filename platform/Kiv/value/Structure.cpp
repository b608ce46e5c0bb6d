/*
 * Prints, parses, streams and checks a value by walking its table of fields and applying each
 * field's operations at its offset. The stream carries neither names nor a count, so writer and
 * reader need the same fields in the same order. The text form carries names, by which parse finds
 * each field.
 */
#include <Kiv/value/Structure.h>

#include <algorithm>

namespace Kiv {
namespace {

void parseField(Structure const& type, void* value, Text::Iterator& it, Text::Iterator end) {
  std::string scratch;
  std::string_view const name = Text::readToken(it, end, scratch);
  needString(it, end, " : ");
  auto const field = std::ranges::find(type.fields, name, &Field::name);
  if (field == type.fields.end()) {
    throwRangeException(String8(type.name) + " has no such attribute: " + name);
  }
  try {
    field->ops->parse(field->in(value), it, end);
  } catch (RangeException const& error) {
    // Passes the field's name along with the error. Exceptions other than range errors leave
    // unchanged.
    rethrowFromDeserializeAttr(error, name);
  }
}

}  // namespace

void Structure::appendTo(std::string& text, void const* value) const {
  constexpr std::size_t typicalLength = 100;
  // A nested structure appends to text already begun, so only the outermost one reserves.
  if (text.empty()) text.reserve(typicalLength);
  text.append("Value('").append(fullName).append("', ** {");
  for (Field const& each : fields) {
    text.append(&each == fields.data() ? "'" : ", '").append(each.name).append("': ");
    each.ops->print(text, each.in(value));
  }
  text.append("})");
}

void Structure::parse(void* value, Text::Iterator& it, Text::Iterator end) const {
  needString(it, end, " Value ( '");
  needString(it, end, fullName);
  needString(it, end, "' , ** {");
  for (bool first = true;; first = false) {
    needString(it, end, " ");
    // The end must be ruled out before `*it` is read.
    if (it == end) throwRangeException(format("premature end of value type %s", name));
    // Tested before the comma, so an empty list is accepted and leaves the value as it was.
    if (*it == '}') break;
    if (!first) needString(it, end, ", ");
    // Writes straight into `value`: if a later field fails, the earlier ones stay changed.
    parseField(*this, value, it, end);
  }
  needString(it, end, "} ) ");
}

namespace {

template <class Number>
void putBytesOf(NboAttrLog::Out& out, void const* at) {
  Number number;
  // Copies bytes because the field may be an enumeration or a class, not a `Number` object.
  __builtin_memcpy(&number, at, sizeof number);
  out.putNumber(number);
}

}  // namespace

void Structure::write(NboAttrLog::Out& out, void const* value) const {
  // Most fields are numbers, and are put as they stand, with no call to their type.
  for (Field const& each : fields) {
    void const* const at = each.in(value);
    // read() goes through the field's operations whatever the width, so a nonzero width is right
    // only where their write gives the same bytes.
    switch (each.width) {
      case sizeof(U8): putBytesOf<U8>(out, at); break;
      case sizeof(U16): putBytesOf<U16>(out, at); break;
      case sizeof(U32): putBytesOf<U32>(out, at); break;
      case sizeof(U64): putBytesOf<U64>(out, at); break;
      default: each.ops->write(out, at);
    }
  }
}

void Structure::check(void const* value) const {
  for (Field const& each : fields) each.ops->check(each.in(value));
}

void Structure::read(void* value, NboAttrLog::In& in) const {
  for (Field const& each : fields) {
    each.ops->read(each.in(value), in);
    // A refused field stops the read before the next is taken from the log.
    each.ops->check(each.in(value));
  }
}

}  // namespace Kiv
