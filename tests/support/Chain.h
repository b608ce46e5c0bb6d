#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {

/// The source, the middle and the last, with a link from each to the next.
template <class T>
struct ChainOf {
  ChainOf(std::function<Kiv::Ptr<T>()> const& make, Kiv::Endpoint::Access middleAccess,
          std::size_t firstLimit, Kiv::Endpoint::Access lastAccess, std::size_t secondLimit)
      : source(make()),
        middle(make()),
        last(make()),
        first(std::make_unique<Wire>(source, middle, firstLimit, middleAccess)),
        second(std::make_unique<Wire>(middle, last, secondLimit, lastAccess)) {
    settle();
  }

  /// One step of delivery: 0 and 1 carry the first link's bytes down and up, 2 and 3 the second's.
  std::size_t step(int which) {
    switch (which) {
      case 0: return first->forward();
      case 1: return first->backward();
      case 2: return second->forward();
      default: return second->backward();
    }
  }

  /// Carries everything until nothing moves; returns what is amiss.
  std::string settle() {
    try {
      for (int round = 0; round < 10'000; ++round) {
        std::size_t moved = 0;
        for (int which = 0; which < 4; ++which) moved += step(which);
        if (moved == 0) break;
      }
      first->settle();
      second->settle();
    } catch (std::exception const& failure) {
      return failure.what();
    }
    std::string amiss;
    for (Kiv::Endpoint const* end : {&first->near, &first->far, &second->near, &second->far}) {
      if (!end->quiet()) amiss += "an end is not quiet; ";
    }
    return amiss;
  }

  /// What the source lacks of `expected`, and where the ends differ; empty if all is well.
  std::string lacks(Kiv::Ptr<T> const& expected) const {
    std::string found = difference(expected, source);
    if (std::string const apart = difference(source, middle); !apart.empty()) {
      found += " | middle: " + apart;
    }
    if (std::string const apart = difference(middle, last); !apart.empty()) {
      found += " | last: " + apart;
    }
    return found;
  }

  Kiv::Ptr<T> source;
  Kiv::Ptr<T> middle;
  Kiv::Ptr<T> last;
  std::unique_ptr<Wire> first;
  std::unique_ptr<Wire> second;
};

/// A source and a writable middle, linked, and the middle's link to the last, which is made anew.
template <class T>
struct SecondLinkOf {
  SecondLinkOf(Kiv::Ptr<T> const& top, Kiv::Ptr<T> const& middle, Kiv::Ptr<T> const& last,
               std::size_t limit)
      : source(top),
        second(middle, last),
        first(source, middle, limit, Kiv::Endpoint::Access::writable) {}

  /// Carries both links until all is quiet; returns what is amiss on the second.
  std::string settle() {
    std::string amiss;
    for (int round = 0; round < 4; ++round) {
      first.settle();
      amiss = second.settle();
    }
    return amiss;
  }

  /// What the source lacks of `expected`, and where the ends differ.
  std::string lacks(Kiv::Ptr<T> const& expected) const {
    return difference(expected, source) + difference(source, second.source) +
           difference(second.source, second.mirror);
  }

  Kiv::Ptr<T> source;
  RelinkOf<T> second;
  Wire first;
};

}  // namespace Testing
