#pragma once

// An interface and its queues: the small tree on which the engine's tests work.

#include <Qos/Qos.h>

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

}  // namespace Testing
