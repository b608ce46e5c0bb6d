// Streaming: one change, a whole tree, and a flood of changes across a socket pair.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include "Allocations.h"
#include "Workload.h"

namespace Bench {
namespace {

/// Returns the number of bytes.
std::size_t carry(Kiv::Endpoint& from, Kiv::Endpoint& to) {
  std::string_view const bytes = from.output();
  to.receive(bytes);
  from.consumeOutput(bytes.size());
  return bytes.size();
}

/// Publishes `source` at `near` and mirrors it into `mirror` at `far`. Returns the bytes carried.
std::size_t connect(Kiv::Endpoint& near, Kiv::Endpoint& far, Kiv::Ptr<Qos::Config> const& source,
                    Kiv::Ptr<Qos::Config> const& mirror) {
  far.mirror("config", mirror);
  near.publish("config", source);
  std::size_t bytes = 0;
  while (!near.quiet()) bytes += carry(near, far);
  return bytes;
}

/// A new mirror, with both ends of its link in memory.
struct Mirror {
  explicit Mirror(Kiv::Ptr<Qos::Config> const& source)
      : wireBytes(connect(near, far, source, config)) {}

  Kiv::Ptr<Qos::Config> config = Qos::configFactory("config");
  Kiv::Endpoint near{"mirror"};
  Kiv::Endpoint far{"source"};
  std::size_t wireBytes;
};

/// One change of a queue's bandwidth, carried to the mirror and applied there.
void delta(benchmark::State& state) {
  auto const source = makeConfig(unsigned(state.range(0)));
  Mirror mirror(source);
  Queues queues(*source);
  Queues const mirrored(*mirror.config);
  Kiv::U64 const counted = mirrored.changeCount();

  std::size_t const before = allocations();
  std::size_t bytes = 0;
  for (auto _ : state) {
    queues.change();
    bytes += carry(mirror.near, mirror.far);
  }
  require(allocations() == before, "a change allocates nothing");
  require(mirrored.changeCount() - counted == Kiv::U64(state.iterations()), "every change lands");
  requireEqualTrees(source, mirror.config);
  state.counters["wire_bytes"] = {double(bytes), benchmark::Counter::kAvgIterations};
}

/// What the tree takes from the heap, and what it takes with the state of the end that publishes
/// it, which is the larger end.
void countHeap(benchmark::State& state, unsigned interfaces) {
  {
    // What the first link makes once for all, such as descriptors, is not the tree's.
    Mirror const warmUp(makeConfig(1));
  }
  std::size_t const start = heapInUse();
  auto const source = makeConfig(interfaces);
  std::size_t const tree = heapInUse();
  Kiv::Endpoint near{"mirror"};
  {
    Kiv::Endpoint far{"source"};
    connect(near, far, source, Qos::configFactory("config"));
  }
  state.counters["heap_bytes"] = double(tree - start);
  state.counters["heap_with_link"] = double(heapInUse() - start);
}

/// A new mirror of the whole tree, both ends of the link made in the timed part. Comparing the
/// mirror with its source and taking it down are not timed.
void syncTree(benchmark::State& state, unsigned interfaces) {
  countHeap(state, interfaces);
  auto const source = makeConfig(interfaces);
  {
    // The first use of fresh pages would otherwise dominate a run of few iterations.
    Mirror const warmUp(source);
  }

  for (auto _ : state) {
    std::size_t const before = allocations();
    std::optional<Mirror> mirror(source);
    state.PauseTiming();
    state.counters["allocations"] = double(allocations() - before);
    state.counters["wire_bytes"] = double(mirror->wireBytes);
    state.counters["records"] = double(mirror->near.demuxer().out()->recordCount());
    requireEqualTrees(source, mirror->config);
    mirror.reset();
    state.ResumeTiming();
  }
}

void serve(Kiv::Link& link) {
  pollfd wanted{link.descriptor(), link.pollEvents(), 0};
  poll(&wanted, 1, -1);
  require(link.service(), "the link stays up");
}

/// The processors that a thread was seen on.
class Placement {
 public:
  Placement() { CPU_ZERO(&seen_); }
  void note() {
    if (int const cpu = sched_getcpu(); cpu >= 0) CPU_SET(cpu, &seen_);
  }
  std::string text() const {
    std::string listed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &seen_)) listed += (listed.empty() ? "" : ",") + std::to_string(cpu);
    }
    return listed;
  }

 private:
  cpu_set_t seen_;
};

/// The writer waits for the socket after each batch, so that no change is coalesced with another.
/// The reader has a thread of its own; the label names the processors that each thread ran on.
void flood(benchmark::State& state) {
  constexpr unsigned changes = 256 * 1024;
  constexpr unsigned batch = 256;
  int sockets[2];
  require(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) == 0, "socketpair");
  auto const source = makeConfig(usualInterfaces);
  auto const mirror = Qos::configFactory("config");
  Kiv::Link writer(sockets[0]);
  Kiv::Link reader(sockets[1]);
  reader.mirror("config", mirror);
  writer.publish("config", source);
  while (writer.flush() && reader.demuxer().received() < writer.demuxer().out()->recordCount()) {
    serve(reader);
  }
  Queues queues(*source);
  Queues const mirrored(*mirror);
  Kiv::U64 const counted = mirrored.changeCount();
  Placement writing, reading;

  for (auto _ : state) {
    std::jthread const readerThread([&, last = reader.demuxer().received() + changes] {
      while (reader.demuxer().received() < last) {
        serve(reader);
        reading.note();
      }
    });
    for (unsigned n = 1; n <= changes; ++n) {
      queues.change();
      if (n % batch != 0) continue;
      writer.flush();
      while (!writer.quiet()) serve(writer);
      writing.note();
    }
  }
  require(mirrored.changeCount() - counted == Kiv::U64(state.iterations()) * changes,
          "every change lands");
  requireEqualTrees(source, mirror);
  state.SetItemsProcessed(std::int64_t(mirrored.changeCount() - counted));
  state.SetLabel("writer on cpu " + writing.text() + ", reader on cpu " + reading.text());
  for (int const socket : sockets) close(socket);
}

BENCHMARK(delta)->Name("delta/qos")->Arg(32)->Arg(usualInterfaces)->Arg(8192);
BENCHMARK_CAPTURE(syncTree, , usualInterfaces)->Name("sync/qos")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(syncTree, , 16 * usualInterfaces)
    ->Name("sync/qos/8192")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(flood)->Name("pipe/qos")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Bench
