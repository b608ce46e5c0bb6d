/*
 * Builds one root for each entity type that can be created, changes roots picked by the dice, and
 * publishes or mirrors them on an endpoint under their full type names. Comparing and counting
 * walk the same roots. The link helpers block until the descriptor is ready, then service once per
 * turn.
 */
#include "process/Forest.h"

#include <poll.h>

namespace Testing {

Forest::Forest(unsigned changes) {
  for (Kiv::KivType const* type : modelTypes()) {
    if (auto root = type->isEntity() ? changer_.create(*type) : nullptr) roots_.push_back(root);
  }
  change(changes);
}

void Forest::change(unsigned changes) {
  for (; changes > 0; --changes) changer_.change(dice_.pick(roots_));
}

void Forest::publishOn(Kiv::Endpoint& end) const {
  for (auto const& root : roots_) end.publish(root->fwkType()->fullName(), root);
}

void Forest::mirrorOn(Kiv::Endpoint& end) const {
  for (auto const& root : roots_) end.mirror(root->fwkType()->fullName(), root);
}

std::string Forest::differenceFrom(Forest const& other) const {
  // Roots are paired by index, so `other` must hold at least as many, in the same order of types.
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    std::string const found = difference(other.roots_[i], roots_[i]);
    if (!found.empty()) return roots_[i]->fwkType()->fullName().c_str() + found;
  }
  return "";
}

std::size_t Forest::notifieeCount() const {
  std::size_t count = 0;
  for (auto const& root : roots_) {
    for (auto const& entity : subtreeOf(root)) count += entity->notifieeCount();
  }
  return count;
}

bool serve(Kiv::Link& link) {
  pollfd wanted{link.descriptor(), link.pollEvents(), 0};
  // Waits without limit; a closed link is not waited for.
  if (link.isOpen()) poll(&wanted, 1, -1);
  return link.service();
}

bool sendAll(Kiv::Link& link) {
  while (!link.quiet() && serve(link)) {
  }
  return link.isOpen();
}

void serveToTheEnd(Kiv::Link& link) {
  while (serve(link)) {
  }
}

}  // namespace Testing
