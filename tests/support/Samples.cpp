/*
 * Makes sample values for a type by writing candidate texts and having the type parse them.
 * candidateTexts() chooses the texts by the kind of type, and samplesOf() keeps the parsed values
 * for each type and thread. A structure's texts are put together from the samples of its field
 * types, so the two call each other.
 */
#include "support/Samples.h"

#include <map>

namespace Testing {
namespace {

using Kiv::KivType;

/// Enough keys to make a table grow several times.
constexpr int wanted = 40;

std::vector<std::string> numberTexts() {
  std::vector<std::string> texts;
  for (int i = 0; i < wanted; ++i) texts.push_back(std::to_string(i));
  for (char const* large : {"100", "255", "4094", "65535", "10000002", "150000001", "4294967295",
                            "18446744073709551615", "-2.5e300"}) {
    texts.emplace_back(large);
  }
  return texts;
}

std::vector<std::string> stringTexts() {
  std::vector<std::string> texts{"''", R"('a/b %\'\\\x00\xff')"};
  for (int i = 0; i < wanted; ++i) texts.push_back("name" + std::to_string(i));
  texts.emplace_back(40'000, 'm');
  texts.push_back(std::string(70'000, 'x') + std::string(30'000, 'y'));
  texts.push_back(std::string(30'000, 'y') + std::string(70'000, 'z'));
  return texts;
}

std::vector<std::string> interfaceTexts() {
  std::vector<std::string> texts{"''", "Port-Channel10", "Ethernet3/1.7"};
  for (int i = 1; i < wanted; ++i) texts.push_back("Ethernet" + std::to_string(i));
  return texts;
}

std::vector<std::string> structureTexts(KivType const& type) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < wanted; ++i) {
    std::string fields;
    // Keeps the fields from moving in step: for i = 7 they take the samples 7, 3, 2, 1 and then 1
    // again, each modulo the number there is. Each field type must have at least one sample, or
    // the modulo divides by zero.
    std::size_t spread = i;
    for (Kiv::KivAttr const* field : storedAttributes(type)) {
      std::vector<Handle> const& values = samplesOf(*field->attrType());
      fields += (fields.empty() ? "" : ", ") + std::string(field->name().view()) + ": ";
      fields += values[spread % values.size()]->strRep().view();
      spread = spread / 3 + 1;
    }
    texts.push_back("Value('" + std::string(type.fullName().view()) + "', ** {" + fields + "})");
  }
  return texts;
}

std::vector<std::string> candidateTexts(KivType const& type) {
  if (type.name() == "bool") return {"True", "False"};
  if (type.name() == "Name" || type.name() == "String8") return stringTexts();
  if (type.name() == "IntfId") return interfaceTexts();
  if (type.isEnumType()) {
    std::vector<std::string> texts;
    for (auto const& enumerator : type.attributeQ()) texts.emplace_back(enumerator->name().view());
    return texts;
  }
  return type.valAttr() || type.attributeQ().empty() ? numberTexts() : structureTexts(type);
}

}  // namespace

std::vector<Handle> const& samplesOf(KivType const& type) {
  thread_local std::map<KivType const*, std::vector<Handle>> samples;
  // This reference is held while candidateTexts() may add other types to the map; std::map never
  // moves its elements, so it stays valid.
  std::vector<Handle>& found = samples[&type];
  // An empty list counts as not yet made, so a type that took no candidate is tried again on each
  // call.
  if (!found.empty()) return found;
  for (std::string const& text : candidateTexts(type)) {
    try {
      found.push_back(type.genericIf(Kiv::String8(text), false));
    } catch (Kiv::RangeException const&) {
      // The candidates are the same for all numbers, whatever their range.
    }
  }
  return found;
}

}  // namespace Testing
