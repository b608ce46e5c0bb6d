#pragma once

#include <Kiv/log/ByteConnection.h>
#include <Kiv/log/Record.h>

namespace Kiv::NboAttrLog {

class Demuxer;

/// The input of an attribute log.
class KIV_PUBLIC In : public ByteConnection::In {
 public:
  using ByteConnection::In::In;

  /// Null for an input that belongs to no connection.
  Demuxer* demuxer() const { return demuxer_; }

  double nextSeconds() { return __builtin_bit_cast(double, nextU64()); }

  /// Input from a peer gives the id as this end spells it.
  EntityId nextEntityId() {
    EntityId const id(nextU64());
    return demuxer_ ? id.turned() : id;
  }

  /// Reads the 8 bytes that stand `offset` bytes on, and leaves them in the input.
  U64 peekU64(std::size_t offset = 0) const { return peekNumber<U64>(offset); }

  /// Reads the next entity id and leaves it in the input.
  EntityId peekEntityId() const {
    EntityId const id(peekU64());
    return demuxer_ ? id.turned() : id;
  }

  /// Reads the header that follows a record's length.
  MsgHeader nextHeader() {
    return {nextEntityId(), nextint(), nextbool(), nextU32(), nextU32(), nextU8()};
  }

 private:
  friend class Demuxer;

  Demuxer* demuxer_ = nullptr;
};

}  // namespace Kiv::NboAttrLog

namespace Kiv {

inline NboAttrLog::Demuxer* demuxFor(NboAttrLog::In const* in) {
  return in ? in->demuxer() : nullptr;
}

}  // namespace Kiv
