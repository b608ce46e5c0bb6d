#pragma once

#include <optional>

#include "Common.h"

namespace Fuzz {

/// An input of the log fuzzer: a root's type name on a line, three bytes of settings, and what the
/// peer sends.
struct LogCase {
  enum Option : Kiv::U8 {
    /// The end under attack publishes a writable root. Otherwise it mirrors.
    publishes = 1,
    /// The mirror is a tree that exists already.
    givenMirror = 2,
    /// One record fills its output.
    smallestOutput = 4,
    /// Its host changes the tree between the pieces of the input.
    changesMeanwhile = 8,
  };

  /// Nothing if the input is too short or names no root.
  static std::optional<LogCase> parse(std::string_view input);
  std::string bytes() const;

  /// The tree that the end under attack starts with.
  Ptr<Entity> tree() const { return randomTree(*type, seed, seed % 8); }
  std::size_t outputLimit() const {
    return options & smallestOutput ? Wire::smallest : Kiv::NboAttrLog::Out::defaultLimit;
  }

  KivType const* type;
  Kiv::U8 options;
  Kiv::U8 seed;
  /// The stream is cut into this many pieces, and one more.
  Kiv::U8 cuts;
  std::string stream;
};

}  // namespace Fuzz
