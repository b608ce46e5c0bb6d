#pragma once

#include <Qos/Qos.h>

#include <vector>

namespace Bench {

constexpr unsigned usualInterfaces = 512;
constexpr unsigned queuesPerInterface = 8;

/// Ends the program, so that a benchmark cannot report the speed of a wrong result.
void require(bool holds, char const* what);

/// Interfaces of eight queues, each queue with an ECN profile.
Kiv::Ptr<Qos::Config> makeConfig(unsigned interfaces = usualInterfaces);

/// The queues of a configuration, in an order that is the same for its mirror.
class Queues {
 public:
  explicit Queues(Qos::Config& config);

  /// Changes one queue's bandwidth. An odd stride visits every queue in turn.
  void change() {
    Kiv::U64 const round = changes_ / count;
    queues_[changes_++ * 1237 % count]->bandwidthIs(static_cast<Kiv::U8>(20 + round % 64));
  }

  /// The changes that the queues have counted.
  Kiv::U64 changeCount() const;
  bool equal(Queues const& other) const;

 private:
  static constexpr unsigned count = usualInterfaces * queuesPerInterface;

  std::vector<Qos::TxQueueConfig*> queues_;
  Kiv::U64 changes_ = 0;
};

}  // namespace Bench
