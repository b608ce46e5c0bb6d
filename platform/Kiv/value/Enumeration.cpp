/*
 * Converts between the numbers, names and text of an enumeration by searching its table. Unknown
 * numbers or names make instance throw, while the printing methods accept any number.
 */
#include <Kiv/value/Enumeration.h>

namespace Kiv {

Enumerator const* Enumeration::find(int number) const {
  // Most enumerations number their enumerators 0, 1, 2... in order.
  if (auto const index = static_cast<U32>(number);
      index < enumerators.size() && enumerators[index].number == number) {
    return &enumerators[index];
  }
  // Handles numbering with gaps: in 1, 2, 4 the number 2 sits at index 1, so the direct probe
  // misses. A negative number becomes a huge index and also ends here.
  for (Enumerator const& each : enumerators) {
    if (each.number == number) return &each;
  }
  return nullptr;
}

int Enumeration::instance(U32 number) const {
  if (!find(static_cast<int>(number))) throwRangeException(name);
  return static_cast<int>(number);
}

int Enumeration::instance(std::string_view enumerator) const {
  for (Enumerator const& each : enumerators) {
    if (each.name == enumerator) return each.number;
  }
  throwRangeException(name);
}

String8 Enumeration::stringValue(int number) const {
  Enumerator const* const known = find(number);
  return known ? String8(known->name) : format("%s(%d)", name, number);
}

void Enumeration::appendTo(std::string& text, int number) const {
  text += '\'';
  if (Enumerator const* const known = find(number)) {
    text += known->name;
  } else {
    text += stringValue(number).view();
  }
  text += '\'';
}

int Enumeration::parse(Text::Iterator& it, Text::Iterator end) const {
  // Lives until instance returns, as the token may be a view into it.
  std::string scratch;
  return instance(Text::readToken(it, end, scratch));
}

}  // namespace Kiv
