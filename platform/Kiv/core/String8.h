#pragma once

#include <Kiv/core/Types.h>

#include <compare>
#include <iosfwd>
#include <string>
#include <string_view>

namespace Kiv {

class KivType;

/// An immutable byte string. Copies share the bytes by count; the empty string allocates nothing.
class KIV_PUBLIC String8 {
 public:
  using IteratorConst = char const*;

  constexpr String8() = default;
  String8(std::string_view text);
  String8(char const* text) : String8(std::string_view(text)) {}
  String8(std::string const& text) : String8(std::string_view(text)) {}
  String8(String8 const& other) : data_(other.data_) {
    if (data_) share();
  }
  String8(String8&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
  ~String8() {
    if (data_) release();
  }

  String8& operator=(String8 other) noexcept {
    Data* const old = data_;
    data_ = other.data_;
    other.data_ = old;
    return *this;
  }

  std::string_view view() const { return {c_str(), size()}; }
  char const* c_str() const { return data_ ? reinterpret_cast<char const*>(data_ + 1) : ""; }
  std::size_t size() const { return data_ ? data_->size : 0; }
  bool empty() const { return !data_; }
  IteratorConst begin() const { return c_str(); }
  IteratorConst end() const { return c_str() + size(); }

  /// The same in every process.
  U32 hash() const;

  /// An equal string that any thread may copy, even while `enableThreadSafePointers` is off.
  String8 forAllThreads() const;

  /// Whether both are the very same text, not only equal texts. Safe while another thread
  /// publishes this string.
  bool isIdenticalTo(String8 const& other) const {
    return __atomic_load_n(&data_, __ATOMIC_ACQUIRE) == other.data_;
  }
  /// Replaces the string for readers on other threads, who read it whole once `isIdenticalTo`
  /// has told them that it changed. Those who publish must take turns.
  void publish(String8 text);

  String8& operator+=(String8 const& tail) { return *this = *this + tail; }

  friend KIV_PUBLIC String8 operator+(String8 const& head, String8 const& tail);
  friend KIV_PUBLIC std::ostream& operator<<(std::ostream& stream, String8 const& text);
  friend bool operator==(String8 const& a, String8 const& b) { return a.view() == b.view(); }
  friend std::strong_ordering operator<=>(String8 const& a, String8 const& b) {
    return a.view() <=> b.view();
  }

 private:
  /// The bytes and a closing NUL follow it.
  struct Data {
    U32 references;
    U32 size : 31;
    U32 countsAtomically : 1;
  };

  void share() const;
  void release() const;

  Data* data_ = nullptr;
};

/// The name of an entity, an attribute or a type: a string with a type object of its own.
class KIV_PUBLIC Name : public String8 {
 public:
  constexpr Name() = default;
  Name(String8 text) : String8(static_cast<String8&&>(text)) {}
  Name(std::string_view text) : String8(text) {}
  Name(char const* text) : String8(text) {}
  Name(std::string const& text) : String8(text) {}
  /// Parses the text form.
  Name(IteratorConst& it, IteratorConst const& end);

  static KivType* _fwkType();
};

/// Lends a text to build a string in, empty. The thread keeps it with its capacity for the next
/// loan, so that a string built in it takes no allocation but its own; a loan while another is
/// out gets a text of its own.
class KIV_PUBLIC ScratchText : NoCopy {
 public:
  ScratchText();
  ~ScratchText();

  std::string& operator*() const { return *text_; }
  std::string* operator->() const { return text_; }

 private:
  /// What the thread keeps.
  struct Kept;

  Kept* kept_;
  std::string* text_;
  std::string own_;
};

/// Formats as `printf` does.
KIV_PUBLIC __attribute__((format(printf, 1, 2))) String8 format(char const* pattern, ...);

}  // namespace Kiv
