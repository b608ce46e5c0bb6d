#pragma once

#include <string>

namespace Testing {

/// The text of the `Error` that `action` throws, or "nothing thrown". Any other exception passes.
template <class Error, class Action>
std::string thrown(Action action) {
  try {
    action();
  } catch (Error const& error) {
    return error.what();
  }
  return "nothing thrown";
}

}  // namespace Testing
