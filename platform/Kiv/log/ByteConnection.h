#pragma once

// Numbers and strings as bytes, in network byte order. A string is its U32 length and its bytes.

#include <Kiv/core/Ptr.h>

#include <algorithm>

namespace Kiv {

/// The bytes on a log do not say what they must.
struct KIV_PUBLIC AttrLogFormatException : Exception {
  using Exception::Exception;
};

/// Converts an unsigned number between the host's byte order and the log's.
template <class Number>
constexpr Number networkOrder(Number number) {
  if constexpr (sizeof number == 2) return __builtin_bswap16(number);
  if constexpr (sizeof number == 4) return __builtin_bswap32(number);
  if constexpr (sizeof number == 8) return __builtin_bswap64(number);
  return number;
}

namespace ByteConnection {

/// Reads from bytes that somebody else owns. Reading past their end raises an
/// `AttrLogFormatException`.
class KIV_PUBLIC In : public PtrInterface {
 public:
  explicit In(std::string_view bytes = {}) : bytes_(bytes) {}

  void bytesIs(std::string_view bytes) {
    bytes_ = bytes;
    position_ = 0;
  }

  std::size_t position() const { return position_; }
  void positionIs(std::size_t position);
  std::size_t unread() const { return bytes_.size() - position_; }

  std::string_view nextBytes(std::size_t count) {
    if (count > unread()) throwTruncated();
    position_ += count;
    return {bytes_.data() + position_ - count, count};
  }

  template <class Number>
  Number nextNumber() {
    return numberAt<Number>(nextBytes(sizeof(Number)).data());
  }

  /// Reads the number that stands `offset` bytes on, and leaves the input where it is.
  template <class Number>
  Number peekNumber(std::size_t offset) const {
    if (offset > unread() || unread() - offset < sizeof(Number)) throwTruncated();
    return numberAt<Number>(bytes_.data() + position_ + offset);
  }

  /// The number whose bytes, in network order, stand at `at`.
  template <class Number>
  static Number numberAt(char const* at) {
    Number number{};
    __builtin_memcpy(&number, at, sizeof number);
    return networkOrder(number);
  }

  U8 nextU8() { return nextNumber<U8>(); }
  U16 nextU16() { return nextNumber<U16>(); }
  U32 nextU32() { return nextNumber<U32>(); }
  U64 nextU64() { return nextNumber<U64>(); }
  int nextint() { return static_cast<int>(nextU32()); }
  bool nextbool() { return nextU8() != 0; }
  String8 nextString() { return nextBytes(nextU32()); }

 private:
  [[noreturn]] static void throwTruncated();

  std::string_view bytes_;
  std::size_t position_ = 0;
};

}  // namespace ByteConnection

namespace Connection {

/// A queue of bytes that wait to be sent.
class KIV_PUBLIC Out : public PtrInterface {
 public:
  /// Opens and closes the body of a record.
  enum class TransactToken { open = 1, close = 3 };

  ~Out() override;

  void putBytes(std::string_view bytes) {
    if (bytes.size() > room()) [[unlikely]]
      return putBytesGrowing(bytes);
    if (!bytes.empty()) __builtin_memcpy(buffer_ + tail_, bytes.data(), bytes.size());
    tail_ += bytes.size();
  }

  template <class Number>
  void putNumber(Number number) {
    number = networkOrder(number);
    // Growing the buffer goes out of line, so that a writer of one number saves no register.
    if (sizeof number > room()) [[unlikely]]
      return putNumberGrowing(number);
    __builtin_memcpy(buffer_ + tail_, &number, sizeof number);
    tail_ += sizeof number;
  }

  void putString(std::string_view text) {
    putNumber(static_cast<U32>(text.size()));
    putBytes(text);
  }

  /// The waiting bytes; valid until the next write.
  std::string_view pending() const { return {buffer_ + head_, size()}; }
  /// Drops the first `count` waiting bytes, which have been sent. A buffer that has drained and
  /// grown far past `retained` shrinks to it, unless `refilling`: more is about to be written at
  /// once, as in the middle of a walk, and would only make it grow again.
  void consume(std::size_t count, bool refilling = false) {
    if (dropSent(std::min(count, size())) && !refilling) shrink();
  }
  /// The bytes that fit before the buffer grows.
  std::size_t capacity() const { return capacity_; }

 protected:
  std::size_t size() const { return tail_ - head_; }
  /// The bytes that `extend` can add before the buffer must grow.
  std::size_t room() const { return capacity_ - tail_; }
  char* at(std::size_t offset) { return buffer_ + head_ + offset; }
  void truncate(std::size_t size) { tail_ = head_ + size; }

  char* extend(std::size_t count) {
    if (count > capacity_ - tail_) makeRoom(count);
    return extendInRoom(count);
  }
  /// `extend` by at most `room()` bytes.
  char* extendInRoom(std::size_t count) {
    tail_ += count;
    return buffer_ + tail_ - count;
  }

  /// `consume` of at most `size()` bytes, but for the shrinking: true if the buffer has drained,
  /// and has grown far past `retained`.
  bool dropSent(std::size_t count) {
    head_ += count;
    if (head_ != tail_) return false;
    head_ = tail_ = 0;
    return capacity_ > 4 * retained;
  }
  /// Gives an empty buffer the size `retained`.
  void shrink();

 private:
  /// The size of the first buffer.
  static constexpr std::size_t smallest = 1024;
  /// What an emptied buffer shrinks to, if it has grown far past it.
  static constexpr std::size_t retained = std::size_t{16} * 1024;

  void makeRoom(std::size_t count);
  /// `putBytes` of bytes that do not fit.
  void putBytesGrowing(std::string_view bytes);
  /// `putNumber` of a number in network order, which does not fit.
  template <class Number>
  [[gnu::noinline]] void putNumberGrowing(Number number) {
    __builtin_memcpy(extend(sizeof number), &number, sizeof number);
  }

  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

}  // namespace Connection
}  // namespace Kiv
