// What one process does on its own: observing, reflecting, printing and parsing.

#include <benchmark/benchmark.h>

#include "Allocations.h"
#include "Workload.h"

namespace Bench {
namespace {

using Op = Kiv::GenericIf::AttributeOp;

struct Counter final : Qos::EcnWredConfig::NotifieeConst {
  void onWeight() override { ++calls; }
  std::int64_t calls = 0;
};

void notify(benchmark::State& state) {
  Kiv::Ptr<Qos::EcnWredConfig> const profile = new Qos::EcnWredConfig(1, 2, Qos::kbytes, 100);
  Kiv::Ptr<Counter> const counter = new Counter;
  counter->notifierIs(profile);
  counter->isRegisteredNotifieeIs(true);

  std::size_t const before = allocations();
  Kiv::U32 next = 0;
  for (auto _ : state) {
    profile->weightIs(++next);
    benchmark::ClobberMemory();
  }
  require(allocations() == before, "a notification allocates nothing");
  require(counter->calls == state.iterations(), "every change is observed");
}

/// Gets and sets a scalar by id. Unless `keepLast`, the handle that a get gives is let go before
/// the next get, and the entity's handle gives the same one again. A host that keeps it makes a new
/// one each time.
void reflect(benchmark::State& state, bool keepLast) {
  auto const config = Qos::Input::configFactory("config");
  Kiv::Ptr<Kiv::GenericIf> const handle = Kiv::KivType::genericIf(config.ptr(), false);
  Kiv::AttributeId const id = handle->attributeId("configPriority");
  Kiv::U32 const first = config->configPriority();
  Kiv::Ptr<Kiv::GenericIf> last;
  std::size_t const before = allocations();
  for (auto _ : state) {
    Kiv::Ptr<Kiv::GenericIf> const value = handle->attributeOp({id, Op::get}, nullptr, nullptr);
    ++*static_cast<Kiv::U32*>(value->voidPtrIs(Kiv::Builtin<Kiv::U32>::_fwkType()));
    handle->attributeOp({id, Op::set}, nullptr, value);
    if (keepLast) last = value;
  }
  require(config->configPriority() - first == Kiv::U32(state.iterations()), "every set lands");
  state.counters["allocations"] = {double(allocations() - before),
                                   benchmark::Counter::kAvgIterations};
}

void text(benchmark::State& state) {
  Qos::ShapeRate const source(10'000'000, Qos::shapeRatePps);
  Qos::ShapeRate parsed;
  for (auto _ : state) parsed = Kiv::strepToValue<Qos::ShapeRate>(valueToStrep(source));
  require(parsed == source, "the text parses back");
}

BENCHMARK(notify)->Name("notify/qos");
BENCHMARK_CAPTURE(reflect, , false)->Name("reflect/qos");
BENCHMARK_CAPTURE(reflect, , true)->Name("reflect/qos_uncached");
BENCHMARK(text)->Name("text/qos");

}  // namespace
}  // namespace Bench
