// A writable mirror's host changes an attribute, changes it again before the source's answer to the
// first has arrived, and then, once it has, sets it back to its first value. As in one process,
// that last change is the one that stands at both ends.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;

Qos::TxQueue queueOne() {
  Qos::TxQueue queue;
  queue.idIs(1);
  return queue;
}

struct Attribute {
  char const* name;
  std::function<void(Qos::Config&, int)> set;
  std::function<int(Qos::Config const&)> get;
  /// Changes another attribute of the entity that holds this one.
  std::function<void(Qos::Config&)> changeAnother;
};

Attribute const attributes[] = {
    {"a scalar",
     [](Qos::Config& root, int value) { root.intfConfig("Ethernet5/2")->defaultCosIs(value); },
     [](Qos::Config const& root) {
       return int(root.intfConfig("Ethernet5/2")->defaultCos().value());
     },
     [](Qos::Config& root) { root.intfConfig("Ethernet5/2")->trustModeIs(Qos::dscp); }},
    {"a slot of an array", [](Qos::Config& root, int value) { root.cosToTcMapIs(3, value); },
     [](Qos::Config const& root) { return int(root.cosToTcMap(3).value()); },
     [](Qos::Config& root) { root.dscpRewriteEnabledIs(true); }},
    {"a settable argument of a kept child",
     [](Qos::Config& root, int value) {
       root.intfConfig("Ethernet5/2")
           ->txQueueConfigIs(queueOne(), Qos::priorityRoundRobin, value, {}, {});
     },
     [](Qos::Config const& root) {
       auto const queue = root.intfConfig("Ethernet5/2")->txQueueConfig(queueOne());
       return queue ? int(queue->bandwidth().value()) : -1;
     },
     [](Qos::Config& root) {
       root.intfConfig("Ethernet5/2")->txQueueConfig(queueOne())->delayEcnEnabledIs(true);
     }},
    // An odd value enables the port, an even one disables it.
    {"a flag of a port of another unit",
     [](Qos::Config& root, int value) {
       root.intfConfig("Ethernet5/2")->pfcPortConfig()->enabledIs(value % 2 == 1);
     },
     [](Qos::Config const& root) {
       return root.intfConfig("Ethernet5/2")->pfcPortConfig()->enabled() ? 5 : 6;
     },
     [](Qos::Config& root) { root.intfConfig("Ethernet5/2")->trustModeIs(Qos::dscp); }},
};

/// What leads the source to send the attribute back to the mirror after the mirror's first change.
struct Answer {
  char const* name;
  char const* label;
  std::function<void(Wire&, Qos::Config& source, Qos::Config& mirror, Attribute const&)> cause;
  /// Whether the source itself changed the attribute, so that the mirror may hold the source's
  /// value for a while.
  bool crosses;
};

Answer const answers[] = {
    {"the source's change of it crossed the first", "crossed",
     [](Wire&, Qos::Config& source, Qos::Config&, Attribute const& attribute) {
       attribute.set(source, 1);
     },
     true},
    {"the source changed another attribute of the same entity", "beside another",
     [](Wire&, Qos::Config& source, Qos::Config&, Attribute const& attribute) {
       attribute.changeAnother(source);
     },
     false},
    {"the mirror took away a child that the source had just made, which another change followed",
     "after a removal",
     [](Wire& wire, Qos::Config& source, Qos::Config& mirror, Attribute const&) {
       source.intfConfigIs("Ethernet4");
       wire.forward();
       mirror.intfConfigDel("Ethernet4");
       source.dscpRewriteEnabledIs(true);
     },
     false},
};

void PrintTo(Attribute const* attribute, std::ostream* out) { *out << attribute->name; }
void PrintTo(Answer const* answer, std::ostream* out) { *out << answer->name; }

class MirrorsChangeBack
    : public testing::TestWithParam<std::tuple<Attribute const*, Answer const*>> {};

TEST_P(MirrorsChangeBack, StandsAtBothEnds) {
  auto const& [attribute, answer] = GetParam();
  auto const source = Qos::configFactory("config");
  auto const intf = source->intfConfigIs("Ethernet5/2");
  intf->txQueueConfigIs(queueOne(), Qos::priorityRoundRobin, 50, {}, {});
  intf->pfcPortConfigIs("pfc", false);
  auto const mirror = Qos::configFactory("config");
  Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  wire.settle();

  answer->cause(wire, *source, *mirror, *attribute);
  attribute->set(*mirror, 6);
  wire.backward();
  attribute->set(*mirror, 5);
  // The second change is on its way while the source's answer to the first arrives.
  std::string const second(wire.far.output());
  wire.far.consumeOutput(second.size());
  wire.forward();
  if (!answer->crosses) {
    // Nothing of the source's crossed the mirror's changes: nothing takes them back.
    EXPECT_EQ(attribute->get(*mirror), 5);
  }
  attribute->set(*mirror, 6);
  wire.near.receive(second);
  wire.settle();

  EXPECT_EQ(attribute->get(*mirror), 6);
  EXPECT_EQ(attribute->get(*source), 6);
}

std::string caseName(testing::TestParamInfo<MirrorsChangeBack::ParamType> const& info) {
  std::string name =
      std::string(std::get<0>(info.param)->name) + " " + std::get<1>(info.param)->label;
  for (char& each : name) {
    if (!std::isalnum(static_cast<unsigned char>(each))) each = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(, MirrorsChangeBack,
                         testing::Combine(testing::Values(&attributes[0], &attributes[1],
                                                          &attributes[2], &attributes[3]),
                                          testing::Values(&answers[0], &answers[1], &answers[2])),
                         caseName);

}  // namespace
}  // namespace Testing
