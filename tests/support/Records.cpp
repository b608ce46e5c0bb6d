/*
 * Turns records into the big-endian bytes of a link and back, and moves those bytes between two
 * ends. Bodies grow by value through with(), framed() puts the header before them, and
 * decodeRecords() undoes that by eating a view from the front. The carrying functions rest on
 * takeOutput(): what leaves one end is given to the other, then decoded for the test. The field
 * order in framed() and decodeRecords() must change together.
 */
#include "support/Records.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace Testing {
namespace {

using Kiv::U32;
using Kiv::U64;

// Moves the caller's view past the taken bytes and returns those. Both views point into the
// caller's buffer, which must outlive them. A throw leaves the view unmoved.
std::string_view takeBytes(std::string_view& bytes, std::size_t count) {
  if (count > bytes.size()) throw std::runtime_error("half a record");
  return std::exchange(bytes, bytes.substr(count)).substr(0, count);
}

template <class Number>
Number take(std::string_view& bytes) {
  U64 number = 0;
  // The byte must be unsigned: a negative char would set all the higher bits of the number. The
  // bytes 01 02 give 0x01, then 0x0102.
  for (unsigned char const byte : takeBytes(bytes, sizeof(Number))) number = number << 8 | byte;
  return static_cast<Number>(number);
}

}  // namespace

// Takes the highest wanted byte first: 0x0102 with width 2 appends 01 (shift 8), then 02 (shift
// 0). Bits beyond the width are dropped.
Body Body::with(U64 number, int width) const {
  Body longer = *this;
  while (width-- > 0) longer.bytes += static_cast<char>(number >> 8 * width);
  return longer;
}

std::string Record::framed() const {
  // The size counts the body alone, not the 26 header bytes: 4 + 8 + 4 here, then 1 + 4 + 4 + 1.
  Body const address = Body().u32(body.bytes.size()).u64(entity).u32(attribute);
  return address.u8(variableSize).u32(valueSize).u32(creationTag).u8(trailer).bytes + body.bytes;
}

std::ostream& operator<<(std::ostream& stream, Record const& record) {
  constexpr std::size_t mostShown = 80;
  stream << "\n{entity " << record.entity << ", attribute " << record.attribute << ", header "
         << record.variableSize << '/' << record.valueSize << '/' << record.creationTag << '/'
         << +record.trailer << ", " << record.body.bytes.size() << " bytes:";
  for (unsigned char const byte : record.body.bytes.substr(0, mostShown)) stream << ' ' << +byte;
  if (record.attribute == 137 && record.body.bytes.size() == 12) {
    std::string_view rest = record.body.bytes;
    U32 const attribute = take<U32>(rest);
    U32 const kind = take<U32>(rest);
    char const* const kinds[] = {"open", "abort", "close"};
    stream << " (marker " << (kind < 3 ? kinds[kind] : "of another kind") << " of attribute "
           << attribute << ')';
  }
  return stream << '}';
}

Record fixedRecord(U64 entity, int attribute, Body const& body) {
  return {entity, attribute, body, false, static_cast<U32>(body.bytes.size())};
}

Record creationRecord(U64 parent, int attribute, Body const& arguments, U64 child) {
  return {parent, attribute, arguments.u64(child), true, 0, 151};
}

Record markerRecord(U64 entity, int attribute, Marker type) {
  return {entity, 137, Body().u32(attribute).u32(static_cast<U32>(type)).u32(0)};
}

Record orphanRecord(std::initializer_list<char const*> types, Body const& arguments, U64 entity) {
  Body body = Body().u8(1);
  for (char const* type : types) body = body.u8('T').string(type);
  // The link's own records have the entity id 1.
  return {1, 136, body.u8(3).raw(arguments.bytes).u8(4).u64(entity)};
}

Body ethernetBytes(U64 port) { return Body().u64(U64{1} << 58 | (port + 1) << 40); }
Body portChannelBytes(U64 lag) { return Body().u64(U64{2} << 58 | (lag + 1) << 40); }

Records decodeRecords(std::string_view bytes) {
  Records records;
  while (!bytes.empty()) {
    auto const size = take<U32>(bytes);
    // Braces evaluate their initializers from left to right, so the takes follow the order of the
    // bytes; function arguments would not promise that. The body stays empty here because its
    // bytes follow the header.
    Record record{take<U64>(bytes), take<int>(bytes),    {}, take<bool>(bytes), take<U32>(bytes),
                  take<U32>(bytes), take<Kiv::U8>(bytes)};
    record.body.bytes = takeBytes(bytes, size);
    records.push_back(record);
  }
  return records;
}

Records ofEntity(Records records, Kiv::U64 entity) {
  std::erase_if(records, [&](Record const& each) { return each.entity != entity; });
  return records;
}

std::string takeOutput(Kiv::Endpoint& end) {
  std::string bytes(end.output());
  end.consumeOutput(bytes.size());
  return bytes;
}

std::string takeAllOutput(Kiv::Endpoint& end) {
  std::string bytes;
  for (std::string more; !(more = takeOutput(end)).empty();) bytes += more;
  return bytes;
}

Records carryOnce(Kiv::Endpoint& from, Kiv::Endpoint& to) {
  std::string const bytes = takeOutput(from);
  // Delivery comes before decoding, so an output that ends in half a record has already reached
  // `to` when decodeRecords() throws.
  to.receive(bytes);
  return decodeRecords(bytes);
}

Records firstWalk(Wire& wire, Kiv::U64 root) {
  Records walk;
  while (true) {
    Records const carried = carryOnce(wire.near, wire.far);
    walk.insert(walk.end(), carried.begin(), carried.end());
    // backward() stands first so that it runs in each round, even when records were carried. The
    // walk ends once a round moves nothing either way.
    if (wire.backward() == 0 && carried.empty()) break;
  }
  std::erase_if(walk, [&](Record const& each) {
    return each.entity != root && each.attribute != Kiv::RuntimeId::orphan;
  });
  return walk;
}

Records carryAll(Kiv::Endpoint& from, Kiv::Endpoint& to,
                 std::function<bool(Record const&)> const& isLast) {
  constexpr std::size_t mostRecords = 10'000;
  Records all;
  for (Records some; !(some = carryOnce(from, to)).empty();) {
    all.insert(all.end(), some.begin(), some.end());
    // Tested after the whole output was carried, so records behind the accepted one are delivered
    // and returned too.
    if (isLast && std::ranges::any_of(some, isLast)) return all;
    if (all.size() > mostRecords) throw std::runtime_error("the link never comes to rest");
  }
  if (isLast) throw std::runtime_error("the awaited record was never sent");
  return all;
}

Kiv::StreamAdapter& adapterAt(Kiv::Endpoint const& end, Kiv::Ptr<Kiv::Entity const> const& entity) {
  Kiv::StreamAdapter* const adapter = entity ? entity->adapterOn(*end.demuxer().out()) : nullptr;
  if (!adapter) throw std::runtime_error("the entity is not on the link");
  return *adapter;
}

std::vector<std::string> shapes(Records const& records) {
  std::vector<std::string> words;
  for (Record const& each : records) {
    if (each.attribute != Kiv::RuntimeId::transaction) {
      words.push_back(std::to_string(each.attribute));
      continue;
    }
    std::string_view body = each.body.bytes;
    U32 const attribute = take<U32>(body);
    U32 const type = take<U32>(body);
    // A type that is neither open nor close is worded as an abort.
    std::string const kind = type == Kiv::StreamAdapter::transactionOpen    ? "open "
                             : type == Kiv::StreamAdapter::transactionClose ? "close "
                                                                            : "abort ";
    words.push_back(kind + std::to_string(attribute));
  }
  return words;
}

}  // namespace Testing
