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

// Whatever standard the host chose is the one it builds with.
#ifdef HOST_STANDARD_AFTER_CXX20
static_assert(__cplusplus > 202002L);
#endif

template <class Actual, class Expected>
void expect(string_view what, Actual const& actual, Expected const& expected) {
  if (actual == expected) return;
  cerr << what << ": " << actual << ", not " << expected << '\n';
  ++failures;
}

/// The headers, the loaded library and the package that found them give one version.
void useVersion() {
  expect("package version", string_view(PACKAGE_VERSION), EXPECTED_VERSION);
  expect("headers' version", string_view(QOS_VERSION_STRING), EXPECTED_VERSION);
  expect("headers' version parts",
         to_string(QOS_VERSION_MAJOR) + '.' + to_string(QOS_VERSION_MINOR) + '.' +
             to_string(QOS_VERSION_PATCH),
         EXPECTED_VERSION);
  Qos::Version const loaded = Qos::libraryVersion();
  expect("loaded version", string_view(loaded.text), EXPECTED_VERSION);
  ostringstream parts;
  parts << loaded.major << '.' << loaded.minor << '.' << loaded.patch;
  expect("loaded version parts", parts.str(), EXPECTED_VERSION);
}

/// The text of the `Error` that the action raises.
template <class Error, class Action>
string errorOf(Action action) {
  try {
    action();
  } catch (Error const& error) {
    return error.what();
  }
  return "nothing raised";
}

template <class Action>
string rangeErrorOf(Action action) {
  return errorOf<Kiv::RangeException>(action);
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

void useHashes() {
  Qos::TxQueue queue;
  queue.idIs(3);
  expect("queue hash", queue.hash(), 4074990548U);
  auto const handle = Kiv::handleOn(queue);
  auto const hash =
      handle->attributeOp({handle->attributeId("hash"), Kiv::GenericIf::AttributeOp::get},
                          Kiv::argumentList(), nullptr);
  expect("reflected hash", Kiv::valueOf<Kiv::U32>(hash), queue.hash());
}

/// What parsing the text raises.
string parseErrorOf(Kiv::KivType const& type, string const& text) {
  return rangeErrorOf([&] { type.genericIf(Kiv::String8(text), true); });
}

/// The errors that every value type of its kind gives, in its own words.
void expectErrorTexts(Kiv::KivType const& type, string const& text) {
  string_view const full = type.fullName().view();
  string const name(type.name().view());
  expect(full, parseErrorOf(type, text + "x"),
         "junk at column " + to_string(text.size()) + " deserializing " + text + "x");
  if (type.isEnumType()) {
    expect(full, parseErrorOf(type, "'noSuchEnumerator'"), name);
  } else if (text.starts_with("Value(")) {
    string const opened = "Value('" + string(full) + "', ** {";
    expect(full, parseErrorOf(type, opened), "premature end of value type " + name);
    expect(full, parseErrorOf(type, opened + "'noSuchField': 1})"),
           name + " has no such attribute: noSuchField");
  } else if (auto const invalid = type.attr("invalid")) {
    // A number that starts at its sentinel refuses the one after it.
    auto const sentinel =
        type.genericIf(nullptr, true)
            ->attributeOp({invalid->id(), Kiv::GenericIf::AttributeOp::get}, nullptr, nullptr);
    unsigned long long const next = stoull(string(sentinel->strRep().view())) + 1;
    // Without `min` a number takes every 32 bits.
    if (type.attr("min") && sentinel->strRep() == text && next <= 0xFFFFFFFF) {
      expect(full, parseErrorOf(type, to_string(next)),
             name + "::value < " + name + "::min or > " + name + "::invalid not allowed");
    }
  }
}

/// A handle on no entity knows the type's attributes, and refuses to touch any.
void reflectOnEntityType(Kiv::KivType const& type) {
  auto const handle = type.genericIf_(nullptr, true);
  string_view const name = type.fullName().view();
  for (auto const& attr : type.attributeQ()) {
    expect(name, handle->attributeId(attr->name().view()), attr->id());
    expect(name, errorOf<Kiv::TypeException>([&] {
             handle->attributeOp({attr->id(), Kiv::GenericIf::AttributeOp::get}, nullptr, nullptr);
           }),
           type.name().view());
  }
}

void reflectOnEveryType() {
  int count = 0;
  Kiv::Ptr<Kiv::GenericIf> const noArguments = Kiv::argumentList();
  for (Kiv::KivType const* type : Kiv::KivType::typeNodes()) {
    string_view const name = type->fullName().view();
    if (!name.starts_with("Qos::")) continue;
    ++count;
    if (type->isEntity()) reflectOnEntityType(*type);
    // The default match option is no enumerator, and so does not parse.
    if (!type->isValue() || name == "Qos::ClassMapMatchOption") continue;
    auto const initial = type->genericIf(nullptr, true);
    Kiv::String8 const text = initial->strRep();
    // A table of reserved names has no text form.
    if (text.view().empty()) continue;
    expect(name, type->genericIf(text, true)->strRep().view(), text.view());
    // An enumeration's handle knows its value alone, though its type lists the enumerators.
    if (type->isEnumType()) {
      expect(name, initial->attributeId("value"), 1);
    } else {
      for (auto const& attr : type->attributeQ()) {
        expect(attr->name().view(), initial->attributeId(attr->name().view()), attr->id());
      }
      auto const built = type->genericIf(noArguments.ptr(), true);
      expect(name, built->strRep().view(), text.view());
      expect(name, built->isConst(), false);
    }
    expectErrorTexts(*type, string(text.view()));
  }
  // A new type of the model counts here too, as docs/model.md lists.
  expect("types (tests/package/host/main.cpp)", count, 110);
}

}  // namespace

int main() {
  useVersion();
  useValues();
  useEntities();
  useHashes();
  reflectOnEveryType();
  return failures == 0 ? 0 : 1;
}
