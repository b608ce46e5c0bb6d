#pragma once

#include <string>
#include <vector>

#include "support/Wire.h"

namespace Testing {

struct SentRecord {
  Kiv::NboAttrLog::MsgHeader header;
  std::string body;
};

/// The records that the source's end has ready. They stay there.
inline std::vector<SentRecord> sentRecords(Wire& wire) {
  std::vector<SentRecord> records;
  Kiv::Ptr<Kiv::NboAttrLog::In> const in = new Kiv::NboAttrLog::In(wire.near.output());
  while (in->unread() > 0) {
    Kiv::U32 const size = in->nextU32();
    records.push_back({in->nextHeader(), std::string(in->nextBytes(size))});
  }
  return records;
}

}  // namespace Testing
