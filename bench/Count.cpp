// Runs a fixed amount of the benchmarks' work, for a tool that counts instructions and cache
// misses rather than time: the difference between two runs of different counts is the share of
// the work that the counts differ by, without the set-up.
//
//   qos_count change INTERFACES CHANGES   changes carried to a mirror, after one of each queue
//   qos_count walk INTERFACES WALKS       new mirrors of the whole tree

#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "Workload.h"

namespace Bench {
namespace {

void carry(Kiv::Endpoint& from, Kiv::Endpoint& to) {
  std::string_view const bytes = from.output();
  to.receive(bytes);
  from.consumeOutput(bytes.size());
}

/// A mirror of `source`, both ends of its link in memory, after its first walk.
struct Mirror {
  explicit Mirror(Kiv::Ptr<Qos::Config> const& source) {
    far.mirror("config", config);
    near.publish("config", source);
    while (!near.quiet()) carry(near, far);
  }

  Kiv::Ptr<Qos::Config> config = Qos::configFactory("config");
  Kiv::Endpoint near{"mirror"};
  Kiv::Endpoint far{"source"};
};

void change(unsigned interfaces, unsigned long changes) {
  auto const source = makeConfig(interfaces);
  Mirror mirror(source);
  Queues queues(*source);
  for (unsigned n = 0; n < interfaces * queuesPerInterface; ++n) {
    queues.change();
    carry(mirror.near, mirror.far);
  }
  for (unsigned long n = 0; n < changes; ++n) {
    queues.change();
    carry(mirror.near, mirror.far);
  }
  requireEqualTrees(source, mirror.config);
}

/// Each mirror stands to the end and is never taken down, so that what is counted is the making.
void walk(unsigned interfaces, unsigned long walks) {
  auto const source = makeConfig(interfaces);
  std::vector<std::unique_ptr<Mirror>> made;
  for (unsigned long n = 0; n < walks; ++n) made.push_back(std::make_unique<Mirror>(source));
  if (!made.empty()) requireEqualTrees(source, made.back()->config);
  for (auto& mirror : made) static_cast<void>(mirror.release());
}

bool parse(char const* text, unsigned long& number) {
  std::string_view const digits(text);
  auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size();
}

}  // namespace
}  // namespace Bench

int main(int argc, char** argv) {
  unsigned long interfaces = 0;
  unsigned long count = 0;
  std::string_view const work = argc == 4 ? argv[1] : "";
  if ((work != "change" && work != "walk") || !Bench::parse(argv[2], interfaces) ||
      !Bench::parse(argv[3], count) || interfaces == 0 || interfaces > 65536) {
    std::fprintf(stderr, "usage: qos_count change|walk INTERFACES COUNT\n");
    return 2;
  }
  if (work == "change") {
    Bench::change(static_cast<unsigned>(interfaces), count);
  } else {
    Bench::walk(static_cast<unsigned>(interfaces), count);
  }
  return 0;
}
