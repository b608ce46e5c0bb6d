// The model is loaded while the reactor's handler is inactive. A unit is described only once in a
// process, so no two tests here describe the same one.

#include <Qos/Qos.h>
#include <Qos/registration/Unit.h>
#include <gmock/gmock.h>

#include "registration/Recorder.h"
#include "support/Thrown.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::IntrospectionReactor;

/// Runs before the model's initialiser.
[[gnu::constructor(101)]] void deactivateHandler() {
  // Among constructors with a priority, lower numbers run first, and those without one run later
  // still. The reactor and its handler must therefore already be usable here.
  IntrospectionReactor::global()->handler()->activeIs(false);
}

TEST(UndescribedUnit, IsDescribedOnceByTheFirstCallThatFindsAnActiveHandler) {
  Kiv::KivType const* const type = Kiv::KivType::typeNode("Qos::Cos");
  ASSERT_EQ(type, Qos::Cos::_fwkType());

  IntrospectionReactor::global()->handlerIs(nullptr);
  // Neither this call, without a handler, nor the next, with an inactive one, may use up the
  // unit's single description: the call with the active handler still has to report 38 types.
  Qos::kivInitQosTypes();
  Kiv::Ptr<Recorder> const recorder = Recorder::install();
  recorder->activeIs(false);
  Qos::kivInitQosTypes();
  EXPECT_TRUE(type->attributeQ().empty());

  recorder->activeIs(true);
  Qos::kivInitQosTypes();
  EXPECT_TRUE(type->attr("value"));
  EXPECT_EQ(recorder->count(Call::handleType), 38);
  EXPECT_EQ(recorder->count(Call::defNoninstantiatingAttr), 281);

  // Emptied so that the last check sees the final call alone.
  recorder->entries.clear();
  Qos::kivInitQosTypes();
  EXPECT_TRUE(recorder->entries.empty());
}

TEST(UndescribedUnit, StaysPartlyDescribedAfterAnException) {
  struct Failing : IntrospectionReactor::Handler {
    void onCall(Call, std::string_view subject) override {
      if (subject == "Counter") throw std::runtime_error("the handler failed");
    }
  };
  IntrospectionReactor::global()->handlerIs(new Failing);
  EXPECT_EQ(thrown<std::runtime_error>(Qos::kivInitQosStatus), "the handler failed");

  Kiv::Ptr<Recorder> const recorder = Recorder::install();
  // A working handler gets no second attempt. What was described before the exception stays, such
  // as `cir`, and `dropCount` remains missing.
  Qos::kivInitQosStatus();
  EXPECT_TRUE(recorder->entries.empty());
  EXPECT_TRUE(Qos::NamedPolicerStatus::_fwkType()->attr("cir"));
  EXPECT_FALSE(Qos::Counter::_fwkType()->attr("dropCount"));
}

TEST(UndescribedUnit, IsMirroredAndRefusesWritesWithoutItsDescriptors) {
  // A null descriptor shows that the unit is still undescribed; otherwise the checks below would
  // say nothing about that state.
  ASSERT_FALSE(Qos::Config::KivNboAttrLogSa::kivEcnAllowNonEctAttr);
  auto const source = Qos::configFactory("config");
  Wire wire(source);
  wire.settle();
  source->intfConfigIs("Ethernet1")->defaultCosIs(5);
  wire.settle();

  auto const mirror = wire.mirror<Qos::Config>();
  ASSERT_TRUE(mirror && mirror->intfConfig("Ethernet1"));
  EXPECT_EQ(mirror->intfConfig("Ethernet1")->defaultCos(), Qos::Cos(5));
  // Negating the source's value makes this a real change rather than a repeat of what the mirror
  // should already hold.
  mirror->ecnAllowNonEctIs(!source->ecnAllowNonEct());
  EXPECT_EQ(wire.far.demuxer().refusedWrites(), 1u);
}

}  // namespace
}  // namespace Testing
