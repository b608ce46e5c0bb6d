// The records of reserved class-map and policy-map names.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <cctype>
#include <map>

#include "support/Reflection.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using namespace Qos;

/// Texts by the name of their field.
using Fields = std::map<std::string, std::string>;

// Reads every stored attribute by reflection, so a field added to the record appears in the map
// without a change here. ClassMapNames has no equality and prints as nothing, so its contents are
// compared through this map.
template <class Record>
Fields fieldsOf(Record const& record) {
  Handle const handle = Kiv::handleOn(record);
  Fields fields;
  for (Kiv::KivAttr const* field : storedAttributes(*handle->type())) {
    std::string const name(field->name().view());
    // The text is copied into the map within this statement, before the temporary that the view
    // points into is gone.
    fields[name] = Kiv::valueOf<Kiv::String8>(apply(handle, name.c_str(), Op::get)).view();
  }
  return fields;
}

/// With `beforeCapital` in front of each letter that was one.
std::string lowerCase(std::string_view name, std::string_view beforeCapital) {
  std::string text;
  for (char const letter : name) {
    // A capital at the very start gets the separator too. With "-", "selfIpHigh" becomes
    // "self-ip-high"; with an empty separator, "MacLearn" becomes "maclearn".
    if (std::isupper(letter)) text += beforeCapital;
    text += static_cast<char>(std::tolower(letter));
  }
  return text;
}

TEST(ReservedNames, EachStaticCoppClassHasOneAndFourteenAreIrregular) {
  // The irregular names must be in the map before the loop runs, since emplace leaves an existing
  // key alone: a derived "copp-system-maclearn" would not replace the "copp-system-mac-learn"
  // listed here.
  Fields expected{{"classDefault", "class-default"},
                  {"coppSelfIpTc6To7", "copp-system-selfip-tc6to7"},
                  {"coppVxlanEncap", "copp-system-vxlan-encapsulation"},
                  {"coppVxlanVtepLearn", "copp-system-vxlan-vtep-learn"},
                  {"coppMplsTtl01", "copp-system-mpls-ttl01"},
                  {"coppMplsLabelMiss", "copp-system-mpls-label-miss"},
                  {"coppPtpSnoop", "copp-system-ptp-snoop"},
                  {"coppEgressAclLog", "copp-system-egress-acllog"},
                  {"coppHyvHeartbeat", "copp-system-hyv-heartbeat"},
                  {"coppMacLearn", "copp-system-mac-learn"},
                  {"coppDot1xMab", "copp-system-dot1x-mab"},
                  {"coppPimPtp", "copp-system-PimPtp"},
                  {"coppOspfIsis", "copp-system-OspfIsis"},
                  {"coppL2Unicast", "copp-system-l2ucast"},
                  {"coppMcastSnoop", "copp-system-multicastsnoop"}};
  // The bound is fixed, so an enumerator numbered above 54 needs it raised; otherwise its field
  // would be missing from the expected map.
  for (Kiv::U32 number = 1; number <= 54; ++number) {
    std::string name(stringValue(ClassMapCpStaticTypeInstance(number)).view());
    // Cuts the first 12 characters without checking that they are the prefix.
    name.erase(0, std::string_view("cmapCpStatic").size());
    expected.emplace("copp" + name, "copp-system-" + lowerCase(name, ""));
  }
  EXPECT_EQ(fieldsOf(ClassMapNames()), expected);
}

TEST(ReservedNames, OfBuiltInClassesAreHyphenatedAndSixAreSpeltOut) {
  Fields expected{
      {"mlagControlHB", "mlag-control-heartbeat"}, {"vxlanEncap", "vxlan-encapsulation"},
      {"selfIpHigh", "self-ip-high-priority"},     {"selfIpLow", "self-ip-low-priority"},
      {"mcastRouteMiss", "multicast-route-miss"},  {"linkLocalMcast", "link-local-multicast"}};
  Fields const fields = fieldsOf(BuiltInClassMapNames());
  // Regular texts are derived from the fields that were found, so a missing regular field would go
  // unnoticed by the comparison. The size check catches that: 6 irregular and 35 regular names
  // make 41.
  for (auto const& [name, text] : fields) expected.emplace(name, lowerCase(name, "-"));
  EXPECT_EQ(fields, expected);
  EXPECT_EQ(fields.size(), 41U);
}

TEST(ReservedNames, PrintAsNothingButParseFromTheStructuredFormOverTheirDefaults) {
  EXPECT_EQ(valueToStrep(ClassMapNames()), "");
  EXPECT_EQ(valueToStrep(BuiltInClassMapNames()), "");
  EXPECT_EQ(Kiv::handleOn(PolicyMapNames())->strRep(), "");

  auto const parse = Kiv::strepToValue<PolicyMapNames>;
  // Names one field only; the other two checked below keep their defaults.
  PolicyMapNames const names = parse("Value('Qos::PolicyMapNames', ** {'coppName': 'mine'})");
  EXPECT_EQ(names.coppName(), "mine");
  EXPECT_EQ(names.convertedPmapName(), "converted-copp-policy");
  EXPECT_EQ(names.defaultPdpPmapName(), "default-pdp-policy");
  EXPECT_EQ(PolicyMapNames().coppName(), "copp-system-policy");
  // The empty text that a record prints as cannot be parsed back.
  EXPECT_THROW(parse(""), Kiv::RangeException);
}

TEST(ReservedNames, TakeNoConstructorArgumentsAndHaveNoEquality) {
  Handle const arguments = Kiv::argumentList(Kiv::String8("mine"));
  EXPECT_EQ(thrown<Kiv::UnknownArgException>(
                [&] { PolicyMapNames::_fwkType()->genericIf(arguments.ptr(), false); }),
            "PolicyMapNames");

  Handle const names = Kiv::handleOn(ClassMapNames());
  // Both operands are the same handle, so even comparing a record with itself throws.
  EXPECT_THROW(names->attributeOp({0, Op::equals}, names, nullptr), Kiv::ReflectionException);
}

}  // namespace
}  // namespace Testing
