/*
 * Keeps a string as one heap block, a count and a size followed by the bytes, and frees it with
 * its last reference. The empty string has no block, so callers of `share` and `release` test
 * `data_` first. Joined and formatted texts are built in a `std::string` and then copied into a
 * block.
 */
#include <Kiv/core/Exception.h>
#include <Kiv/core/Hash.h>
#include <Kiv/core/PtrInterface.h>
#include <Kiv/core/String8.h>

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <ostream>

namespace Kiv {
namespace {

/// A text that grew larger than this is not kept.
constexpr std::size_t keptCapacity = 4096;

}  // namespace

struct ScratchText::Kept {
  std::string text;
  bool lent = false;
};

String8::String8(std::string_view text) {
  if (text.empty()) return;
  // The size field has 31 bits, so the longest text that fits has 2147483647 bytes.
  if (text.size() > std::size_t{std::numeric_limits<int>::max()}) {
    throwRangeException("string too long");
  }
  void* const block = ::operator new(sizeof(Data) + text.size() + 1);
  data_ = new (block) Data{1, static_cast<U32>(text.size()), false};
  char* const bytes = reinterpret_cast<char*>(data_ + 1);
  // `copy` returns the number of bytes copied: 3 for "abc", so the NUL goes to `bytes[3]`.
  bytes[text.copy(bytes, text.size())] = '\0';
}

String8 String8::forAllThreads() const {
  String8 copy(view());
  if (copy.data_) copy.data_->countsAtomically = true;
  return copy;
}

void String8::publish(String8 text) {
  Data* const old = data_;
  // Pairs with the acquiring load in `isIdenticalTo`: a reader that sees the new pointer also sees
  // the bytes behind it.
  __atomic_store_n(&data_, text.data_, __ATOMIC_RELEASE);
  // `text` lets go of the old string.
  text.data_ = old;
}

void String8::share() const {
  if (VFPtrInterface::enableThreadSafePointers || data_->countsAtomically) {
    __atomic_fetch_add(&data_->references, 1, __ATOMIC_RELAXED);
  } else {
    ++data_->references;
  }
}

void String8::release() const {
  // Acquire and release order the other threads' uses of the block before its deletion.
  U32 const left = VFPtrInterface::enableThreadSafePointers || data_->countsAtomically
                       ? __atomic_sub_fetch(&data_->references, 1, __ATOMIC_ACQ_REL)
                       : --data_->references;
  if (left == 0) ::operator delete(data_);
}

U32 String8::hash() const { return murmurHash(c_str(), size()); }

ScratchText::ScratchText() {
  thread_local Kept kept;
  kept_ = kept.lent ? nullptr : &kept;
  text_ = kept_ ? &kept.text : &own_;
  if (!kept_) return;
  kept.lent = true;
  kept.text.clear();
}

ScratchText::~ScratchText() {
  if (!kept_) return;
  kept_->lent = false;
  if (kept_->text.capacity() > keptCapacity) std::string().swap(kept_->text);
}

String8 operator+(String8 const& head, String8 const& tail) {
  return std::string(head.view()).append(tail.view());
}

std::ostream& operator<<(std::ostream& stream, String8 const& text) {
  return stream << text.view();
}

String8 format(char const* pattern, ...) {
  std::va_list arguments;
  va_start(arguments, pattern);
  int const length = std::vsnprintf(nullptr, 0, pattern, arguments);
  va_end(arguments);

  // The first pass measured, 2 for "%d" with 42, and used up the arguments, hence the second
  // `va_start`. A negative length, a failure, leaves the text empty.
  std::string text(length > 0 ? length : 0, '\0');
  va_start(arguments, pattern);
  std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
  va_end(arguments);
  return text;
}

}  // namespace Kiv
