#pragma once

// A source and a mirror, and a link between them that a test cuts and makes anew. The source's
// records reach the mirror one at a time where the test asks.

#include <Qos/Qos.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "support/Records.h"
#include "support/Wire.h"

namespace Testing {

using LastRecord = std::function<bool(Record const&)>;

/// Hands `to` the records of `from` one at a time, until one that `last` accepts has been applied.
/// The rest of what `from` gave waits in `pending`.
inline void deliverUntil(Kiv::Endpoint& from, Kiv::Endpoint& to, std::string& pending,
                         LastRecord const& last) {
  for (int round = 0; round < 100'000; ++round) {
    if (pending.empty() || firstRecordSize(pending) == 0) {
      std::string_view const out = from.output();
      if (out.empty() && pending.empty()) throw std::runtime_error("the record never came");
      pending += out;
      from.consumeOutput(out.size());
    }
    std::size_t const size = firstRecordSize(pending);
    if (size == 0) continue;
    std::string const one = pending.substr(0, size);
    pending.erase(0, size);
    to.receive(one);
    if (last(decodeRecords(one).front())) return;
  }
  throw std::runtime_error("the record never came");
}

template <class Root>
struct RelinkOf {
  RelinkOf(Kiv::Ptr<Root> const& from, Kiv::Ptr<Root> const& to) : source(from), mirror(to) {}

  void link(Kiv::Endpoint::Access access = Kiv::Endpoint::Access::writable,
            std::size_t limit = Kiv::NboAttrLog::Out::defaultLimit) {
    cut();
    wire = std::make_unique<Wire>(source, mirror, limit, access);
  }
  /// Brings both ends into step over a first writable link, which then ends; the source makes
  /// `apart` while there is no link, and the link is made anew with `limit`.
  void linkAnew(std::size_t limit, std::function<void(Root&)> const& apart = {}) {
    link(Kiv::Endpoint::Access::writable);
    if (std::string const amiss = settle(); !amiss.empty()) {
      throw std::runtime_error("the first link: " + amiss);
    }
    cut();
    if (apart) apart(*source);
    link(Kiv::Endpoint::Access::writable, limit);
  }
  /// The link ends, with whatever was under way.
  void cut() {
    wire.reset();
    toMirror.clear();
  }

  /// Hands the mirror's end the source's records one at a time, until one that `last` accepts has
  /// been applied. The rest stays under way.
  void forwardUntil(LastRecord const& last) { deliverUntil(wire->near, wire->far, toMirror, last); }

  /// Delivers what is under way, carries both ways until nothing moves, and tells what is amiss:
  /// an end that has closed, or one that still has something to hand over.
  std::string settle() {
    wire->far.receive(std::exchange(toMirror, {}));
    try {
      wire->settle();
    } catch (std::exception const& failure) {
      return failure.what();
    }
    std::string amiss;
    if (!wire->near.quiet()) amiss += "the source's end is not quiet; ";
    if (!wire->far.quiet()) amiss += "the mirror's end is not quiet; ";
    return amiss;
  }

  Kiv::Ptr<Root> source;
  Kiv::Ptr<Root> mirror;
  std::unique_ptr<Wire> wire;
  std::string toMirror;
};

/// The id of the root on a link made anew: the source sends it first.
constexpr Kiv::U64 rootId = Kiv::EntityId::own(1).value();

/// The source's opening marker of a collection of the entity, the root unless another is named.
inline LastRecord opening(int attribute, Kiv::U64 entity = rootId) {
  return [attribute, entity](Record const& record) {
    return record.attribute == Kiv::RuntimeId::transaction && record.entity == entity &&
           record.body == Body().u32(attribute).u32(0).u32(0);
  };
}
/// A record that creates a child of the collection.
inline LastRecord creating(int attribute) {
  return [attribute](Record const& record) {
    return record.attribute == attribute &&
           record.creationTag == Kiv::NboAttrLog::MsgHeader::createsChild;
  };
}
/// The record of the root's mount.
inline bool isRootArrival(Record const& record) {
  return record.entity == 1 && record.attribute == Kiv::RuntimeId::orphan;
}

/// Runs the check with a log that one record fills, and then with one that has room.
inline void eitherLimit(std::function<void(std::size_t limit)> const& check) {
  for (std::size_t const limit : {Wire::smallest, Kiv::NboAttrLog::Out::defaultLimit}) {
    SCOPED_TRACE(limit == Wire::smallest ? "one record fills the log" : "the log has room");
    check(limit);
  }
}

}  // namespace Testing
