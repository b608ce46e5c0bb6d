/*
 * Builds the configuration tree that the benchmarks work on and checks their results. Values
 * derive from the interface and queue numbers alone, so equal sizes give equal trees. A failed
 * check prints its reason and aborts.
 */
#include "Workload.h"

#include "support/Reflection.h"

#include <cstdio>
#include <cstdlib>

namespace Bench {

void require(bool holds, char const* what) {
  if (holds) return;
  std::fprintf(stderr, "qos_bench: failed: %s\n", what);
  std::abort();
}

Kiv::Ptr<Qos::Config> makeConfig(unsigned interfaces) {
  auto config = Qos::configFactory("config");
  for (unsigned id = 1; id <= interfaces; ++id) {
    auto const intf = config->intfConfigIs("Ethernet" + std::to_string(id));
    intf->trustModeIs(Qos::dscp);
    // Stays within 1 to 7, as the DSCP below stays within 1 to 63: interface 7 gets 1 and 8 gets
    // 2.
    intf->defaultCosIs(1 + id % 7);
    intf->defaultDscpIs(1 + id % 63);
    intf->shapeRateIs({10'000'000 + id, Qos::shapeRatePps});
    for (unsigned index = 0; index < queuesPerInterface; ++index) {
      Qos::TxQueue key;
      key.idIs(index);
      intf->txQueueConfigIs(key, Qos::priorityStrict, 10 + index,
                            {1'000'000 + index, Qos::shapeRatePps},
                            {100'000 + index, Qos::guaranteedBwPps})
          ->ecnConfigIs(1'000, 20'000, Qos::kbytes, 100)
          ->weightIs(4);
    }
  }
  return config;
}

void requireEqualTrees(Kiv::Ptr<Qos::Config> const& source, Kiv::Ptr<Qos::Config> const& mirror) {
  std::string const found = Testing::difference(source, mirror);
  if (found.empty()) return;
  std::fprintf(stderr, "qos_bench: the mirror differs from its source at %s\n", found.c_str());
  std::abort();
}

Queues::Queues(Qos::Config& config) {
  for (auto const& intf : config.intfConfig()) {
    for (auto const& queue : intf->txQueueConfig()) queues_.push_back(queue.ptr());
  }
  // 1237 is prime, so the stride reaches every index unless the count is a multiple of it. With
  // 4096 queues the remainder is 385. An empty tree fails here too, before `change` could divide
  // by zero.
  require(queues_.size() % 1237 != 0, "the stride visits every queue");
}

Kiv::U64 Queues::changeCount() const {
  Kiv::U64 sum = 0;
  for (Qos::TxQueueConfig const* queue : queues_) sum += queue->changeCount();
  return sum;
}

}  // namespace Bench
