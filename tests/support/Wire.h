#pragma once

#include <Kiv/Kiv.h>

#include <limits>
#include <string>
#include <vector>

namespace Testing {

/// Two ends of a link in one process. Bytes move only when the test says so.
struct Wire {
  static constexpr std::size_t all = std::numeric_limits<std::size_t>::max();
  /// With this output limit, one record fills the log.
  static constexpr std::size_t smallest = 1;

  /// Publishes `source`. Without `given`, the far end makes a mirror of its own.
  explicit Wire(Kiv::Ptr<Kiv::Entity> const& source, Kiv::Ptr<Kiv::Entity> const& given = nullptr,
                std::size_t outputLimit = Kiv::NboAttrLog::Out::defaultLimit,
                Kiv::Endpoint::Access access = Kiv::Endpoint::Access::readOnly);

  /// These carry at most `most` bytes, and return their number.
  std::size_t forward(std::size_t most = all) { return carry(near, far, most); }
  std::size_t backward(std::size_t most = all) { return carry(far, near, most); }
  static std::size_t carry(Kiv::Endpoint& from, Kiv::Endpoint& to, std::size_t most);

  /// Carries both ways until nothing moves. Throws if the link has ended or never comes to rest.
  void settle();
  /// The same, but tells what ended the link, or nothing once it has come to rest.
  std::string settled();

  template <class T>
  Kiv::Ptr<T> mirror() const {
    return dynamicPtrCast<T>(far.mirror("root"));
  }

  /// The source's end and the mirror's.
  Kiv::Endpoint near;
  Kiv::Endpoint far;
};

/// Carries one link's bytes a little at a time, both ways, until nothing moves.
void trickle(Wire& wire);
/// Carries the link's bytes in one of three orders: the source's first, the mirror's first, or a
/// little of each at a time.
void carry(Wire& wire, int order);

}  // namespace Testing
