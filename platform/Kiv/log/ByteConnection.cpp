#include <Kiv/log/ByteConnection.h>

#include <algorithm>

namespace Kiv {

void ByteConnection::In::positionIs(std::size_t position) {
  if (position > bytes_.size()) throwTruncated();
  position_ = position;
}

void ByteConnection::In::throwTruncated() {
  throw AttrLogFormatException("read past the end of the record");
}

Connection::Out::~Out() { delete[] buffer_; }

// A burst, such as a new peer's first walk, leaves a large buffer behind; once it is over, an idle
// link keeps only a small one, which still takes the changes of a busy one.
void Connection::Out::shrink() {
  delete[] std::exchange(buffer_, new char[retained]);
  capacity_ = retained;
}

void Connection::Out::putBytesGrowing(std::string_view bytes) {
  __builtin_memcpy(extend(bytes.size()), bytes.data(), bytes.size());
}

void Connection::Out::makeRoom(std::size_t count) {
  // Half of the buffer is left free, so that each byte moves a bounded number of times.
  std::size_t const wanted = std::max(smallest, 2 * (size() + count));
  char* const target = wanted > capacity_ ? new char[wanted] : buffer_;
  std::copy(buffer_ + head_, buffer_ + tail_, target);
  if (target != buffer_) {
    delete[] std::exchange(buffer_, target);
    capacity_ = wanted;
  }
  tail_ -= std::exchange(head_, 0);
}

}  // namespace Kiv
