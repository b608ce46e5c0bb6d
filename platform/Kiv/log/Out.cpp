#include <Kiv/log/Demuxer.h>
#include <Kiv/log/Out.h>

#include <algorithm>
#include <cstring>

namespace Kiv::NboAttrLog {
namespace {

template <class Number>
char* store(char* at, Number number) {
  number = networkOrder(number);
  std::memcpy(at, &number, sizeof number);
  return at + sizeof number;
}

}  // namespace

Out::Out(std::size_t limit, String8 peerName)
    : limit_(std::max<std::size_t>(limit, 1)), peerName_(std::move(peerName)) {}

std::size_t Out::freeBytes() const {
  std::size_t const capacity = limit_ + maxMessageSize();
  return capacity - std::min(capacity, size());
}

void Out::bodyLimitIs(std::size_t bytes) { bodyLimit_ = std::min(bytes, largestBody); }

std::string_view Out::pending() const {
  return Connection::Out::pending().substr(0, recordOpen_ ? recordStart_ : size());
}

void Out::consume(std::size_t count) {
  count = std::min(count, pending().size());
  if (recordOpen_) recordStart_ -= count;
  // While walks are waiting for room, each drain is followed by another burst.
  Demuxer const* const demuxer = this->demuxer();
  Connection::Out::consume(count, demuxer && demuxer->scheduler().hasReady());
}

void Out::nextHeaderIs(MsgHeader const& header) {
  if (recordOpen_) truncate(recordStart_);
  recordOpen_ = true;
  recordStart_ = size();
  char* at = extend(MsgHeader::framedSize) + sizeof(U32);
  at = store(at, header.entityId.value());
  at = store(at, static_cast<U32>(header.attributeId));
  at = store(at, U8{header.variableSize});
  at = store(at, header.valueSize);
  at = store(at, header.creationTag);
  store(at, header.trailer);
}

void Out::putToken(TransactToken token) {
  if (!recordOpen_) throwInternalException("transaction token outside a record");
  if (token == TransactToken::open) return;
  recordOpen_ = false;
  std::size_t const bodySize = size() - recordStart_ - MsgHeader::framedSize;
  if (bodySize > bodyLimit_) {
    truncate(recordStart_);
    throw AttrLogRecordException(format("a record of %zu bytes is too long", bodySize));
  }
  store(at(recordStart_), static_cast<U32>(bodySize));
  ++recordCount_;
}

void Out::putTypeId(TypeId type) {
  putNumber(TypeId::tag);
  putString(type.fullName);
}

void Out::putPiece(std::string_view text, std::size_t& position) {
  if (text.empty()) return;
  constexpr std::size_t longest = maxMessageSize() - MsgHeader::framedSize - sizeof Piece::last;
  std::string_view const piece = text.substr(position, longest);
  U8 const first = position == 0 ? Piece::first : 0;
  position += piece.size();
  putNumber<U8>(first | (position == text.size() ? Piece::last : 0));
  putBytes(piece);
}

}  // namespace Kiv::NboAttrLog
