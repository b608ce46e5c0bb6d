// Streaming: one change, a whole tree, and a flood of changes across a socket pair.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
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

/// A new mirror, with both ends of its link in memory.
struct Mirror {
  explicit Mirror(Kiv::Ptr<Qos::Config> const& source) {
    far.mirror("config", config);
    near.publish("config", source);
    while (!near.quiet()) wireBytes += carry(near, far);
  }

  Kiv::Ptr<Qos::Config> config = Qos::configFactory("config");
  Kiv::Endpoint near{"mirror"};
  Kiv::Endpoint far{"source"};
  std::size_t wireBytes = 0;
};

void delta(benchmark::State& state) {
  auto const source = makeConfig();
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
  require(queues.equal(mirrored), "the mirror equals its source");
  require(mirrored.changeCount() - counted == Kiv::U64(state.iterations()), "every change lands");
  state.counters["wire_bytes"] = {double(bytes), benchmark::Counter::kAvgIterations};
}

/// Taking the link and the mirror down is outside the timed part.
void syncTree(benchmark::State& state, unsigned interfaces) {
  std::size_t const before = heapInUse();
  auto const source = makeConfig(interfaces);
  state.counters["heap_bytes"] = double(heapInUse() - before);
  {
    // The first use of fresh pages would otherwise dominate a run of few iterations.
    Mirror const warmUp(source);
  }

  for (auto _ : state) {
    std::optional<Mirror> mirror(source);
    state.PauseTiming();
    require(Queues(*source).equal(Queues(*mirror->config)), "the mirror equals its source");
    state.counters["wire_bytes"] = double(mirror->wireBytes);
    mirror.reset();
    state.ResumeTiming();
  }
}

void serve(Kiv::Link& link) {
  pollfd wanted{link.descriptor(), link.pollEvents(), 0};
  poll(&wanted, 1, -1);
  require(link.service(), "the link stays up");
}

/// The writer waits for the socket after each batch, so that no change is coalesced with another.
void flood(benchmark::State& state) {
  constexpr unsigned changes = 256 * 1024;
  constexpr unsigned batch = 256;
  int sockets[2];
  require(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) == 0, "socketpair");
  auto const source = makeConfig();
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

  for (auto _ : state) {
    std::jthread const reading([&reader, last = reader.demuxer().received() + changes] {
      while (reader.demuxer().received() < last) serve(reader);
    });
    for (unsigned n = 1; n <= changes; ++n) {
      queues.change();
      if (n % batch != 0) continue;
      writer.flush();
      while (!writer.quiet()) serve(writer);
    }
  }
  require(queues.equal(mirrored), "the mirror equals its source");
  state.SetItemsProcessed(std::int64_t(mirrored.changeCount() - counted));
  for (int const socket : sockets) close(socket);
}

BENCHMARK(delta)->Name("delta/qos");
BENCHMARK_CAPTURE(syncTree, , usualInterfaces)->Name("sync/qos")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(syncTree, , 16 * usualInterfaces)
    ->Name("sync/qos_16x")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(flood)->Name("pipe/qos")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Bench
