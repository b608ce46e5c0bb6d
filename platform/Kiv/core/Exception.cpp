/*
 * Traces an exception as it is constructed, unless an `Expect` or a running callback announces it.
 * Opened guards form a stack per thread, linked from `innermost` through `outer_`, so they must
 * close in the reverse order of opening. `announces` walks that stack.
 */
#include <Kiv/core/Exception.h>

#include <sstream>
#include <utility>

namespace Kiv {
namespace {

thread_local Expect const* innermost = nullptr;

}  // namespace

constinit thread_local U32 CallbackUnderWay::depth = 0;

Exception::Exception(String8 text, ExceptionId id) : text_(std::move(text)) {
  static TraceHandle const handle("Kiv", false);
  if (!handle.facility().enabled(0) || Expect::announces(id)) return;
  std::ostringstream message;
  message << "unexpected exception: " << text_;
  traceHelper(handle.facility(), String8(), message, 0, true, "Kiv/core/Exception", __LINE__,
              __func__);
}

void throwRangeException(String8 const& text) { throw RangeException(text); }
void throwNameInUseException(String8 const& text) { throw NameInUseException(text); }
void throwInternalException(String8 const& text) { throw InternalException(text); }

void Expect::open() {
  outer_ = std::exchange(innermost, this);
  opened_ = true;
}

void Expect::close() { innermost = outer_; }

bool Expect::announces(ExceptionId id) {
  if (callbacksUnderWay()) return true;
  // Outer guards count too: inside `range` and then `nameInUse`, a range exception is found at the
  // second step.
  for (Expect const* guard = innermost; guard; guard = guard->outer_) {
    if (guard->id_ == id || guard->id_ == ExceptionId::any) return true;
  }
  return false;
}

}  // namespace Kiv
