#pragma once

#include <Kiv/core/Trace.h>

#include <exception>

namespace Kiv {

/// Names a kind of exception, for `Expect`.
enum class ExceptionId : U8 { any = 0, range = 12, nameInUse = 16, attrLog = 48, other = 255 };

/// Base of the runtime's exceptions. `what()` is the thrower's text, with nothing added.
class KIV_PUBLIC Exception : public std::exception {
 public:
  /// Traces the text at level 0 of the facility "Kiv", unless an `Expect` announces it.
  explicit Exception(String8 text, ExceptionId id = ExceptionId::other);

  char const* what() const noexcept override { return text_.c_str(); }
  String8 const& text() const { return text_; }

 private:
  String8 text_;
};

/// A value, or a text that should denote one, is not acceptable.
struct KIV_PUBLIC RangeException : Exception {
  explicit RangeException(String8 const& text) : Exception(text, ExceptionId::range) {}
};

/// A number in a text is too large for its reader.
struct KIV_PUBLIC OverflowException : RangeException {
  using RangeException::RangeException;
};

/// A name or a key is taken by something else.
struct KIV_PUBLIC NameInUseException : Exception {
  explicit NameInUseException(String8 const& text) : Exception(text, ExceptionId::nameInUse) {}
};

/// A protocol was violated.
struct KIV_PUBLIC InternalException : Exception {
  using Exception::Exception;
};

[[noreturn]] KIV_PUBLIC void throwRangeException(String8 const& text);
[[noreturn]] KIV_PUBLIC void throwNameInUseException(String8 const& text);
[[noreturn]] KIV_PUBLIC void throwInternalException(String8 const& text);

/// Counts one callback for as long as it runs. What the callback raises is its notifiee's to
/// handle, so no exception is traced meanwhile, as if an `Expect` of any kind stood there.
class KIV_PUBLIC CallbackUnderWay : NoCopy {
 public:
  CallbackUnderWay() { ++depth; }
  ~CallbackUnderWay() { --depth; }

 private:
  friend U32 callbacksUnderWay();
  [[gnu::tls_model("initial-exec")]] static constinit thread_local U32 depth;
};

/// How many notifiees are being told of a change on this thread just now, one inside another's
/// callback. The echo of every applied record asks it, so it is a read of the count, inline.
inline U32 callbacksUnderWay() { return CallbackUnderWay::depth; }

/// Announces that the scope handles exceptions of one kind, which keeps them out of the trace.
class KIV_PUBLIC Expect : NoCopy {
 public:
  explicit Expect(ExceptionId id) : id_(id) {
    if (TraceFacility::anyWasEnabled()) [[unlikely]]
      open();
  }
  ~Expect() {
    if (opened_) close();
  }

  /// Whether a guard of this thread announces the kind.
  static bool announces(ExceptionId id);

 private:
  void open();
  void close();

  ExceptionId id_;
  bool opened_ = false;
  Expect const* outer_ = nullptr;
};

}  // namespace Kiv
