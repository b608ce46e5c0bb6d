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
    // The link fuzzer's alone.
    /// Observers of the end's trees answer some of what they hear.
    observed = 16,
    /// For the first pieces of the input, the end may give only a few entities an id.
    fewIds = 32,
    /// For the first pieces of the input, nothing reads the end's output, which backs up.
    backsUp = 64,
  };

  /// Nothing if the input is too short or names no root.
  static std::optional<LogCase> parse(std::string_view input);
  std::string bytes() const;
  /// libFuzzer's custom mutation of an input: it mostly changes whole records, as a blind one
  /// would mostly break the framing, and get no further.
  static std::size_t mutate(char* data, std::size_t size, std::size_t most, unsigned seed);

  /// The tree that the end under attack starts with.
  Ptr<Entity> tree() const { return randomTree(*type, seed, seed % 8); }
  /// The tree of the peer's root in the link fuzzer, and the one that its end under attack is given
  /// as the mirror.
  Ptr<Entity> otherTree() const { return randomTree(*type, seed + 256U, seed % 8 + 1); }
  std::size_t outputLimit() const {
    return options & smallestOutput ? Wire::smallest : Kiv::NboAttrLog::Out::defaultLimit;
  }

  KivType const* type;
  Kiv::U8 options;
  Kiv::U8 seed;
  /// The stream is cut into this many pieces, and one more, in its lower four bits. The link
  /// fuzzer's `fewIds` and `backsUp` last for as many pieces as the upper four give, or for all of
  /// them where those are 0.
  Kiv::U8 cuts;
  std::string stream;
};

/// What a log fuzzer does with one input. Each fuzzer has its own.
void attack(LogCase const& input);

/// Takes all that the end has written, until it writes no more.
void drain(Kiv::Endpoint& end);
/// Ends the run as a finding if an adapter stands on an entity of the tree.
void requireNoAdapter(Ptr<Entity> const& root);
/// `requireConvergence`, save where the peer gave `unknownEnums`: an attribute then takes a number
/// that is no enumerator, which the record that builds a tree does not, and the tree streams only
/// as far as its types allow. Whether it streamed in full.
bool requireConvergenceUnless(bool unknownEnums, Ptr<Entity> const& source, Wire& wire);

}  // namespace Fuzz
