/*
 * Moves bytes by hand between two endpoints, one publishing an entity and the other mirroring it.
 * `settle` and the other drivers all go through `Wire::carry`, which takes output from one end and
 * feeds it to the other.
 */
#include "support/Wire.h"

#include <stdexcept>

namespace Testing {

Wire::Wire(Kiv::Ptr<Kiv::Entity> const& source, Kiv::Ptr<Kiv::Entity> const& given,
           std::size_t outputLimit, Kiv::Endpoint::Access access)
    : near("mirror", outputLimit), far("source", outputLimit) {
  if (given) far.mirror("root", given);
  near.publish("root", source, access);
}

std::size_t Wire::carry(Kiv::Endpoint& from, Kiv::Endpoint& to, std::size_t most) {
  std::string const bytes(from.output().substr(0, most));
  from.consumeOutput(bytes.size());
  to.receive(bytes);
  return bytes.size();
}

void Wire::settle() {
  constexpr int mostRounds = 1'000'000;
  // The sum makes both directions run in every round, where `||` would skip the second. A round
  // that moves nothing ends the loop, and only then are the ends checked for errors.
  for (int round = 0; forward() + backward() > 0; ++round) {
    if (round == mostRounds) throw std::runtime_error("the link never comes to rest");
  }
  for (Kiv::Endpoint const* end : {&near, &far}) {
    if (!end->isOpen()) throw std::runtime_error(end->error().c_str());
  }
}

std::string Wire::settled() {
  try {
    settle();
  } catch (std::exception const& failure) {
    return failure.what();
  }
  return "";
}

void trickle(Wire& wire) {
  while (wire.forward(24) + wire.backward(24) > 0) {
  }
}

void carry(Wire& wire, int order) {
  if (order == 0) {
    wire.forward();
    wire.backward();
  } else if (order == 1) {
    wire.backward();
    wire.forward();
  } else {
    trickle(wire);
  }
}

}  // namespace Testing
