#pragma once

#include <Qos/Qos.h>

#include <vector>

namespace Bench {

/// The tree of the rows that name no size.
constexpr unsigned usualInterfaces = 512;
constexpr unsigned queuesPerInterface = 8;

/// Ends the program, so that a benchmark cannot report the speed of a wrong result.
void require(bool holds, char const* what);

/// Interfaces of eight queues, each queue with an ECN profile.
Kiv::Ptr<Qos::Config> makeConfig(unsigned interfaces);

/// Ends the program, naming the first difference, unless `mirror` holds all that `source` holds:
/// every stored attribute of every entity, by reflection.
void requireEqualTrees(Kiv::Ptr<Qos::Config> const& source, Kiv::Ptr<Qos::Config> const& mirror);

/// The queues of a configuration, in an order that is the same for its mirror.
class Queues {
 public:
  explicit Queues(Qos::Config& config);

  /// Changes one queue's bandwidth to a value that it does not hold. An odd stride visits every
  /// queue in turn, so that a large tree is out of the cache by the time a queue comes round again.
  void change() {
    Kiv::U64 const round = changes_ / queues_.size();
    queues_[changes_++ * 1237 % queues_.size()]->bandwidthIs(static_cast<Kiv::U8>(20 + round % 64));
  }

  /// The changes that the queues have counted.
  Kiv::U64 changeCount() const;

 private:
  std::vector<Qos::TxQueueConfig*> queues_;
  Kiv::U64 changes_ = 0;
};

}  // namespace Bench
