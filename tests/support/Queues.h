#pragma once

// An interface and its queues, as objects and as bytes: the small tree of the engine's tests.

#include <Qos/Qos.h>

#include <string>

#include "support/Records.h"

namespace Testing {

inline Qos::TxQueue queueKey(Kiv::U8 id, Qos::QueueType type = Qos::ucq) {
  Qos::TxQueue key;
  key.idIs(id);
  key.typeIs(type);
  return key;
}

inline Kiv::Ptr<Qos::TxQueueConfig> queueIs(Qos::IntfConfig& intf, Kiv::U8 id,
                                            Qos::Percent bandwidth = 50) {
  return intf.txQueueConfigIs(queueKey(id), Qos::priorityStrict, bandwidth, {}, {});
}

// For streaming: a queue none of whose arguments is zero on the wire.

inline Qos::TxQueue multicastQueue(Kiv::U8 id) { return queueKey(id, Qos::mcq); }

inline Body queueKeyBytes(Kiv::U8 id) { return Body().u8(id).u32(1); }

/// What a slot of the hardware's references names: the hardware number of its queue, or "none".
inline std::string namedIn(Qos::HwStatus const& hardware, Kiv::U8 slot) {
  Kiv::Ptr<Qos::HwTxQueue const> const queue = hardware.hwTxQueue(slot);
  return queue ? std::to_string(queue->hwId().value()) : "none";
}

/// What the hardware's slots 1 and 2 name, and whether they name one entity: "3=3", "3-3",
/// "none-3" ...
inline std::string firstTwoSlots(Qos::HwStatus const& hardware) {
  Kiv::Ptr<Qos::HwTxQueue const> const one = hardware.hwTxQueue(1);
  return namedIn(hardware, 1) + (one == hardware.hwTxQueue(2) ? '=' : '-') + namedIn(hardware, 2);
}

/// The hardware's queue for the multicast queue `id`, or null.
inline Kiv::Ptr<Qos::HwTxQueue> hardwareQueue(Qos::HwStatus& hardware, Kiv::U8 id) {
  return hardware.cliTxQueueToHwTxQueue(multicastQueue(id));
}

/// Hardware capabilities whose collection of queues holds the multicast queues 1 to 3.
inline Kiv::Ptr<Qos::HwStatus> hardwareWithQueues() {
  Kiv::Ptr<Qos::HwStatus> const made = Qos::hwStatusFactory("hardware");
  for (Kiv::U8 id = 1; id <= 3; ++id) made->cliTxQueueToHwTxQueueIs(id, multicastQueue(id), 1);
  return made;
}

/// A source whose collection holds the multicast queues 1 to 3, and two mirrors of it, in step: the
/// first writable, the second as asked.
struct TwoMirrors {
  explicit TwoMirrors(std::size_t limit,
                      Kiv::Endpoint::Access secondAccess = Kiv::Endpoint::Access::writable)
      : toFirst(source, first, limit, Kiv::Endpoint::Access::writable),
        toSecond(source, second, limit, secondAccess) {
    toFirst.settle();
    toSecond.settle();
  }
  /// Settles the links in turns, three times over, as what one link applies gives the other
  /// something to send. Tells what ended either, or nothing.
  std::string settled() {
    for (int round = 0; round < 3; ++round) {
      for (Wire* const link : {&toFirst, &toSecond}) {
        if (std::string const ended = link->settled(); !ended.empty()) return ended;
      }
    }
    return {};
  }
  Kiv::Ptr<Qos::HwStatus> source = hardwareWithQueues();
  Kiv::Ptr<Qos::HwStatus> first = Qos::hwStatusFactory("hardware");
  Kiv::Ptr<Qos::HwStatus> second = Qos::hwStatusFactory("hardware");
  Wire toFirst;
  Wire toSecond;
};

inline Kiv::Ptr<Qos::TxQueueConfig> addQueue(Qos::IntfConfig& intf, Kiv::U8 id) {
  return intf.txQueueConfigIs(multicastQueue(id), Qos::priorityStrict, 40,
                              {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
}

/// The arguments that `addQueue` gives.
inline Body queueArgumentBytes(Kiv::U8 id) {
  return queueKeyBytes(id).u32(1).u8(40).u32(5000).u32(1).u32(70).u32(2);
}

/// An interface with the queues from 0 to below `count`.
inline Kiv::Ptr<Qos::IntfConfig> interfaceWithQueues(Kiv::U8 count) {
  Kiv::Ptr<Qos::IntfConfig> intf = Qos::intfConfigFactory("Ethernet1");
  for (Kiv::U8 id = 0; id < count; ++id) addQueue(*intf, id);
  return intf;
}

}  // namespace Testing
