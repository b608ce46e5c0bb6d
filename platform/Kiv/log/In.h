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

  /// Reads the header that follows a record's length, with one test that it is all there.
  MsgHeader nextHeader() { return nextHeader(demuxer_ != nullptr); }
  /// The same, for the input of a connection that is open, which the caller knows: `demuxer()` is
  /// not null.
  MsgHeader nextHeaderFromPeer() { return nextHeader(true); }

 private:
  friend class Demuxer;

  /// The entity id, the attribute id, whether the size varies, the size, the creation tag and the
  /// trailer.
  static constexpr std::size_t headerBytes = 8 + 4 + 1 + 4 + 4 + 1;
  static_assert(headerBytes == MsgHeader::framedSize - sizeof(U32));

  MsgHeader nextHeader(bool fromPeer) {
    char const* const at = nextBytes(headerBytes).data();
    EntityId const id(numberAt<U64>(at));
    return {fromPeer ? id.turned() : id,
            static_cast<int>(numberAt<U32>(at + 8)),
            at[12] != 0,
            numberAt<U32>(at + 13),
            numberAt<U32>(at + 17),
            numberAt<U8>(at + 21)};
  }

  Demuxer* demuxer_ = nullptr;
};

}  // namespace Kiv::NboAttrLog

namespace Kiv {

inline NboAttrLog::Demuxer* demuxFor(NboAttrLog::In const* in) {
  return in ? in->demuxer() : nullptr;
}

}  // namespace Kiv
