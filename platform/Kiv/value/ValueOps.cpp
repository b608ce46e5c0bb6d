/*
 * Makes a value's text by printing it through its operations into a scratch buffer.
 */
#include <Kiv/value/ValueOps.h>

namespace Kiv {

String8 strepAt(ValueOps const& ops, void const* value) {
  ScratchText const text;
  ops.print(*text, value);
  return *text;
}

}  // namespace Kiv
