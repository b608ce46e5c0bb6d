/*
 * Gives the fuzz targets their types, trees and checks. Random trees come from a `Changer` driven
 * by seeded `Dice`, and `requireConvergence` compares a source with its mirror across a `Wire`.
 * The type lists and the mounted tree are made on first use and kept.
 */
#include "Common.h"

#include <cstdlib>
#include <iostream>

#include "support/Changer.h"

namespace Fuzz {
namespace {

template <class Test>
std::vector<KivType const*> typesThat(Test test) {
  std::vector<KivType const*> found;
  for (KivType const* type : KivType::typeNodes()) {
    if (test(*type)) found.push_back(type);
  }
  return found;
}

void changeRandomly(Ptr<Entity> const& root, Dice& dice, unsigned changes) {
  for (Changer changer(dice); changes > 0; --changes) changer.change(root);
}

}  // namespace

void require(bool holds, std::string_view complaint) {
  if (holds) return;
  std::cerr << "FINDING: " << complaint << '\n';
  std::abort();
}

void requireConvergence(Ptr<Entity> const& source, Wire& wire) {
  // Comes before the comparison, since changes still on their way would count as differences.
  wire.settle();
  std::string const found = difference(source, wire.mirror<Entity>());
  require(found.empty(), "the mirror differs at " + found);
}

std::vector<KivType const*> const& valueTypes() {
  static auto const types =
      typesThat([](KivType const& type) { return dynamic_cast<Kiv::ValueType const*>(&type); });
  return types;
}

std::vector<KivType const*> const& rootTypes() {
  static auto const types = typesThat([](KivType const& type) {
    // Each candidate is tried by creating one; a type for which `create` gives null is left out.
    Dice dice(0);
    return type.isEntity() && type.fullName().view().starts_with("Qos::") &&
           Changer(dice).create(type);
  });
  return types;
}

Ptr<Entity> randomTree(KivType const& type, unsigned seed, unsigned changes) {
  Dice dice(seed);
  Ptr<Entity> root = Changer(dice).create(type);
  changeRandomly(root, dice, changes);
  return root;
}

Ptr<Entity> const& mountedTree() {
  // Built once with a fixed seed, so every caller shares this tree, with whatever earlier callers
  // changed in it.
  static Ptr<Entity> const tree = [] {
    Ptr<Entity> root = Kiv::Dir::root().newEntity("Qos::Config", "config");
    Dice dice(0);
    changeRandomly(root, dice, 100);
    return root;
  }();
  return tree;
}

}  // namespace Fuzz
