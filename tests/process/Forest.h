#pragma once

#include "support/Changer.h"

namespace Testing {

/// A root of every type that can be one. After the same number of changes it is the same in every
/// process, so each process can tell by itself what its mirrors must hold.
class Forest {
 public:
  explicit Forest(unsigned changes = 0);

  void change(unsigned changes);
  void publishOn(Kiv::Endpoint& end) const;
  void mirrorOn(Kiv::Endpoint& end) const;

  /// Where it first differs from `other`; empty if they are equal.
  std::string differenceFrom(Forest const& other) const;
  std::size_t notifieeCount() const;

 private:
  Dice dice_{0};
  Changer changer_{dice_};
  std::vector<Kiv::Ptr<Kiv::Entity>> roots_;
};

/// Waits for the link's descriptor and serves it once. False when the link has ended.
bool serve(Kiv::Link& link);
/// Serves the link until it has sent everything. False if it ends first.
bool sendAll(Kiv::Link& link);
void serveToTheEnd(Kiv::Link& link);

}  // namespace Testing
