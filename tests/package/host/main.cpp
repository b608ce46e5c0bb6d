// A host that has nothing but the installed package. Its status is 0 if all is as expected.

#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

// The enumerators `Qos::cos` and `Qos::map` have namesakes in here.
using namespace std;

#include <Qos/Qos.h>

namespace {

int failures = 0;

template <class Actual, class Expected>
void expect(string_view what, Actual const& actual, Expected const& expected) {
  if (actual == expected) return;
  cerr << what << ": " << actual << ", not " << expected << '\n';
  ++failures;
}

template <class Action>
string rangeErrorOf(Action action) {
  try {
    action();
  } catch (Kiv::RangeException const& error) {
    return error.what();
  }
  return "no range error";
}

void useValues() {
  map<Qos::TrustMode, Qos::FeatureName> const features = {{Qos::cos, Qos::map}};
  ostringstream text;
  for (auto [mode, feature] : features) text << mode << ' ' << feature << ' ' << Qos::Cos(5);
  expect("printed", text.str(), "cos map 5");

  Qos::ServicePolicyKey const key(Qos::mapQos, Qos::output, "voice");
  auto const parsed = Kiv::strepToValue<Qos::ServicePolicyKey>(Kiv::valueToStrep(key));
  expect("parsed", parsed, key);
  expect("hash", parsed.hash(), key.hash());

  expect("out of range", rangeErrorOf([] { return Qos::Cos(9); }),
         "Cos::value < Cos::min or > Cos::invalid not allowed");
  expect("left over", rangeErrorOf([] { return Kiv::strepToValue<Qos::Cos>("5x"); }),
         "junk at column 1 deserializing 5x");
}

void useEntities() {
  auto const intf = Qos::configFactory("config")->intfConfigIs("Ethernet3/1");
  intf->defaultCosIs(5);
  auto const handle = Kiv::KivType::genericIf(intf.ptr(), true);
  auto const value = handle->attributeOp(
      {handle->attributeId("defaultCos"), Kiv::GenericIf::AttributeOp::get}, nullptr, nullptr);
  expect("reflected", Kiv::valueOf<Qos::Cos>(value), Qos::Cos(5));
}

void reflectOnEveryType() {
  int count = 0;
  for (Kiv::KivType const* type : Kiv::KivType::typeNodes()) {
    string_view const name = type->fullName().view();
    if (!name.starts_with("Qos::")) continue;
    ++count;
    // The default match option is no enumerator, and so does not parse.
    if (!type->isValue() || name == "Qos::ClassMapMatchOption") continue;
    Kiv::String8 const text = type->genericIf(nullptr, true)->strRep();
    // A table of reserved names has no text form.
    if (text.view().empty()) continue;
    expect(name, type->genericIf(text, true)->strRep().view(), text.view());
  }
  expect("types", count, 110);
}

}  // namespace

int main() {
  useValues();
  useEntities();
  reflectOnEveryType();
  return failures == 0 ? 0 : 1;
}
