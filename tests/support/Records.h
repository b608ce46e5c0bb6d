#pragma once

// Builds and decodes the bytes of a link by hand, so that a test does not depend on the library's
// own reader or writer.

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {

/// The body of a record, built field by field.
struct Body {
  Body u8(Kiv::U64 number) const { return with(number, 1); }
  Body u16(Kiv::U64 number) const { return with(number, 2); }
  Body u32(Kiv::U64 number) const { return with(number, 4); }
  Body u64(Kiv::U64 number) const { return with(number, 8); }
  Body string(std::string const& text) const { return u32(text.size()).raw(text); }
  Body raw(std::string const& more) const { return {bytes + more}; }
  /// Appends the `width` low bytes of `number`, the most significant first.
  Body with(Kiv::U64 number, int width) const;

  bool operator==(Body const&) const = default;

  std::string bytes{};
};

struct Record {
  /// As the sender spells it.
  Kiv::U64 entity;
  int attribute;
  Body body{};
  bool variableSize = true;
  Kiv::U32 valueSize = 0;
  Kiv::U32 creationTag = 0;
  Kiv::U8 trailer = 0;

  /// Its bytes on a link.
  std::string framed() const;
  bool operator==(Record const&) const = default;
};

using Records = std::vector<Record>;

std::ostream& operator<<(std::ostream& stream, Record const& record);

/// An entity id that a sender may hand out, and that no small tree reaches.
constexpr Kiv::U64 unusedId = Kiv::EntityId::own(1000).value();

enum class Marker { open, abort, close };

/// A record whose body holds only built-in values of a fixed size.
Record fixedRecord(Kiv::U64 entity, int attribute, Body const& body = {});
Record creationRecord(Kiv::U64 parent, int attribute, Body const& arguments, Kiv::U64 child);
Record markerRecord(Kiv::U64 entity, int attribute, Marker type);
/// Of an entity whose type is the first of `types`, the rest its bases in order.
Record orphanRecord(std::initializer_list<char const*> types, Body const& arguments,
                    Kiv::U64 entity);

/// `Ethernet<port>` and `Port-Channel<lag>`: the kind in the top 6 bits, then the number plus one.
Body ethernetBytes(Kiv::U64 port);
Body portChannelBytes(Kiv::U64 lag);
/// A time in seconds, as a double travels.
inline Body timeBody(double seconds) { return Body().u64(std::bit_cast<Kiv::U64>(seconds)); }

/// `bytes` must hold whole records.
/// The size of a whole record at the front of `bytes`, or 0 if it has not all arrived.
inline std::size_t firstRecordSize(std::string_view bytes) {
  if (bytes.size() < Kiv::NboAttrLog::MsgHeader::framedSize) return 0;
  Kiv::U32 body = 0;
  for (int i = 0; i < 4; ++i) body = body << 8 | static_cast<unsigned char>(bytes[i]);
  std::size_t const size = Kiv::NboAttrLog::MsgHeader::framedSize + body;
  return bytes.size() < size ? 0 : size;
}

Records decodeRecords(std::string_view bytes);
/// Those that one entity sent, in their order.
Records ofEntity(Records records, Kiv::U64 entity);

/// What the end has to send now, taken off its output.
std::string takeOutput(Kiv::Endpoint& end);
/// The same until the end has nothing more to send: each take lets it write what waited for room.
std::string takeAllOutput(Kiv::Endpoint& end);
/// Carries what one output of `from` holds, and returns it.
Records carryOnce(Kiv::Endpoint& from, Kiv::Endpoint& to);
/// The same until `from` has nothing more to give, or has given a record that `isLast` accepts.
Records carryAll(Kiv::Endpoint& from, Kiv::Endpoint& to,
                 std::function<bool(Record const&)> const& isLast = nullptr);

/// The entity's adapter on that end; throws if it has none.
Kiv::StreamAdapter& adapterAt(Kiv::Endpoint const& end, Kiv::Ptr<Kiv::Entity const> const& entity);
/// The id under which the source's end of the wire sends one of its entities.
inline Kiv::U64 idOn(Wire const& wire, Kiv::Ptr<Kiv::Entity const> const& entity) {
  return adapterAt(wire.near, entity).entityId().value();
}
/// What the source's end of a new link sends until the mirror has all, of the root and of the
/// orphan record.
Records firstWalk(Wire& wire, Kiv::U64 root);

/// Hands the adapter a record in an input of its own: it answers with what its entity holds.
inline void ask(Kiv::StreamAdapter& adapter, int attribute, Body const& body) {
  adapter.handleAttrDeserialization(attribute, 0, body.bytes.size(),
                                    new Kiv::NboAttrLog::In(body.bytes));
}

/// A source and its mirror, in step at the start, whose records a test reads and forges.
template <class T>
struct Tap : Wire {
  explicit Tap(Kiv::Ptr<T> const& root, std::size_t limit = Kiv::NboAttrLog::Out::defaultLimit,
               Kiv::Endpoint::Access access = Kiv::Endpoint::Access::readOnly)
      : Wire(root, nullptr, limit, access), source(root), id(idOf(root)) {
    settle();
    copy = mirror<T>();
  }

  /// The id under which the source's end sends one of its entities.
  Kiv::U64 idOf(Kiv::Ptr<Kiv::Entity const> const& entity) const { return idOn(*this, entity); }
  typename T::KivNboAttrLogSa& sender() const {
    return dynamic_cast<typename T::KivNboAttrLogSa&>(adapterAt(near, source));
  }

  /// Carries all that the source's end has to send, and returns it.
  Records sent() { return carryAll(near, far); }
  /// Stops after the output that holds `last`.
  Records sentUntil(Record const& last) {
    return carryAll(near, far, [&](Record const& each) { return each == last; });
  }
  /// Gives the mirror's end records as if the source's had sent them.
  void forge(Records const& records) {
    for (Record const& each : records) far.receive(each.framed());
  }

  Kiv::Ptr<T> source;
  Kiv::Ptr<T> copy;
  /// Of the root.
  Kiv::U64 id;
};

/// A root, one of its collections, and how many accesses of a mirror's copy of the root an opening
/// marker of that collection counts, and then a closing one.
struct PassReads {
  char const* what;
  Kiv::Ptr<Kiv::Entity> root;
  int attribute;
  Kiv::U32 opening;
  Kiv::U32 closing;
};

/// Forges an opening and then a closing marker of the collection on a mirror of the root, and
/// checks the accesses that each counts. The link goes on; `after` checks what else it will.
inline void expectPassReads(PassReads const& pass,
                            std::function<void(Tap<Kiv::Entity>&)> const& after = nullptr) {
  SCOPED_TRACE(pass.what);
  Tap<Kiv::Entity> tap(pass.root);
  Kiv::U32 const before = tap.copy->accessCount();
  tap.forge({markerRecord(tap.id, pass.attribute, Marker::open)});
  Kiv::U32 const opened = tap.copy->accessCount();
  EXPECT_EQ(opened - before, pass.opening);
  tap.forge({markerRecord(tap.id, pass.attribute, Marker::close)});
  EXPECT_EQ(tap.copy->accessCount() - opened, pass.closing);
  EXPECT_EQ(tap.far.error(), "");
  if (after) after(tap);
}

/// Each record as a word: its attribute, or a marker's kind and the attribute that it frames.
std::vector<std::string> shapes(Records const& records);

/// What one call of a flow-out sent of an entity's own records, as `shapes`, and where the next
/// call starts: 0 once all is sent.
struct FlowOutStep {
  Kiv::AttributeId resume;
  std::vector<std::string> sent;
};

template <class T>
Records moveWritten(Tap<T>& tap, Kiv::U64 entity);

/// Has the tap's source send its root whole again, a flow-out at a time, and checks what each sends
/// of the root's own records and where the next starts, and that the mirror then ends equal. Meant
/// for a log that one record fills.
template <class T>
void expectFlowOutSteps(Tap<T>& tap, std::vector<FlowOutStep> const& expected) {
  tap.sender().doThis();
  std::vector<FlowOutStep> made;
  Kiv::AttributeId at = 0;
  for (std::size_t round = 0; round <= expected.size(); ++round) {
    at = tap.sender().handleAttrFlowOut(at);
    made.push_back({at, shapes(moveWritten(tap, tap.id))});
    if (at == 0) break;
  }
  ASSERT_EQ(made.size(), expected.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(made[i].resume, expected[i].resume);
    EXPECT_EQ(made[i].sent, expected[i].sent);
  }
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

/// Moves what the source's end has written to the mirror's, without running its flow-outs, and
/// returns the records of `entity`.
template <class T>
Records moveWritten(Tap<T>& tap, Kiv::U64 entity) {
  std::string const bytes(tap.near.demuxer().out()->pending());
  tap.near.consumeOutput(bytes.size());
  tap.far.receive(bytes);
  return ofEntity(decodeRecords(bytes), entity);
}

template <class T>
struct RecordCase {
  char const* what;
  /// Makes the change and returns the records expected for it.
  std::function<Records(Tap<T>&)> change;
};

/// Runs each case on a new tree of `make`: what is sent must be what the case expects, and the
/// mirror must then equal its source.
template <class T>
void expectRecords(std::function<Kiv::Ptr<T>()> const& make,
                   std::vector<RecordCase<T>> const& cases) {
  for (RecordCase<T> const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap<T> tap(make());
    Records const expected = each.change(tap);
    EXPECT_EQ(tap.sent(), expected);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

/// A record of the root's that the mirror's end is given as if from the source's.
template <class T>
struct ForgedCase {
  int attribute;
  Body body;
  /// What the text of the error that ends the link holds; empty if the record is taken.
  char const* error;
  /// How many numbers the record names that no enumerator has.
  Kiv::U64 unknown = 0;
  /// Whether the mirror holds what the record brought; null if the mirror stays as it was.
  std::function<bool(T const&)> taken{};
};

/// What the mirror made of records that it was given: the error that ended the link holds `error`,
/// `unknown` numbers named no enumerator, and the mirror holds what `taken` asks for, or with a
/// null `taken`, stayed as it was.
template <class T>
void expectMirrorMade(Tap<T> const& tap, char const* error, Kiv::U64 unknown,
                      std::function<bool(T const&)> const& taken) {
  EXPECT_NE(tap.far.error().view().find(error), std::string_view::npos) << tap.far.error();
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), unknown);
  if (taken) {
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_TRUE(taken(*tap.copy));
  } else {
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

/// Gives each case's record to the mirror of a new tree of `make`.
template <class T>
void expectForged(std::function<Kiv::Ptr<T>()> const& make,
                  std::vector<ForgedCase<T>> const& cases) {
  for (ForgedCase<T> const& each : cases) {
    Tap<T> tap(make());
    Record const record{tap.id, each.attribute, each.body};
    SCOPED_TRACE(record);
    tap.forge({record});
    expectMirrorMade(tap, each.error, each.unknown, each.taken);
  }
}

/// A record for each case, which the mirror of a new tree of `make` skips and counts as one of an
/// attribute that its type does not have; the link goes on and the mirror stays as it was.
inline void expectSkippedAndCounted(std::function<Kiv::Ptr<Kiv::Entity>()> const& make,
                                    std::vector<Record> const& records) {
  for (Record const& each : records) {
    Tap<Kiv::Entity> tap(make());
    Record record = each;
    record.entity = tap.id;
    SCOPED_TRACE(record);
    tap.forge({record});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 1U);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

}  // namespace Testing
