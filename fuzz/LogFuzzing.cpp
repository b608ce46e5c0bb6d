// What the log fuzzers share: their entry points, the mutation of their inputs, and the checks of
// a tree that a hostile peer has had its way with.

#include <algorithm>
#include <stdexcept>

#include "LogCase.h"
#include "support/Changer.h"

// The fuzzing engine defines this. It mutates in place and returns the new size, at most `most`.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t most);

namespace Fuzz {
namespace {

using Kiv::U32;
using Kiv::NboAttrLog::MsgHeader;

/// Each record without its length.
std::vector<std::string> recordsOf(std::string_view stream) {
  std::vector<std::string> records;
  for (Kiv::ByteConnection::In in(stream); in.unread() >= MsgHeader::framedSize;) {
    // The length counts only what follows the framed header, so a length of 10 takes the header's
    // remainder and 10 bytes more. A length beyond the input is cut to what is left.
    std::size_t const size = MsgHeader::framedSize - sizeof(U32) + in.nextU32();
    records.emplace_back(in.nextBytes(std::min(size, in.unread())));
  }
  return records;
}

std::string streamOf(std::vector<std::string> const& records) {
  Kiv::Connection::Out out;
  for (std::string const& record : records) {
    // The length is worked out afresh from the record's size, so framing stays whole whatever a
    // mutation did. A record shorter than the header's remainder would make this wrap.
    out.putNumber(static_cast<U32>(record.size() + sizeof(U32) - MsgHeader::framedSize));
    out.putBytes(record);
  }
  return std::string(out.pending());
}

void mutateBytes(std::string& record) {
  std::size_t const size = record.size();
  // Leaves room to grow by up to 32 bytes. The lower bound below keeps the header's remainder,
  // which `streamOf` relies on.
  record.resize(size + 32);
  record.resize(std::max(
      LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(record.data()), size, record.size()),
      MsgHeader::framedSize - sizeof(U32)));
}

/// Gives a record the bytes of another, such as its entity id, at any place where one may stand.
void borrowWord(std::string& record, std::string const& other, Dice& dice) {
  constexpr std::size_t word = sizeof(Kiv::EntityId);
  auto const place = [&](std::string const& in) {
    // Half the time the first or the last word, as `below(2)` gives 0 or 1; otherwise any offset
    // at which a whole word fits.
    return dice.oneIn(2) ? dice.below(2) * (in.size() - word) : dice.below(in.size() - word + 1);
  };
  std::size_t const to = place(record);
  // As many bytes go in as come out, so the record keeps its size. `substr` copies first, so both
  // may be the same record.
  record.replace(to, word, other.substr(place(other), word));
}

/// Aims a record at another attribute, at a deletion, or at one of the runtime's own ids.
void changeAttribute(std::string& record, Dice& dice) {
  using namespace Kiv::RuntimeId;
  constexpr Kiv::AttributeId special[] = {syncMode, orphan, transaction,
                                          mount,    seen,   alternativeIds};
  auto const id =
      dice.oneIn(3) ? dice.pick(special) : firstOwn + int(dice.below(dice.oneIn(4) ? 60 : 8));
  Kiv::Connection::Out out;
  // A negated id stands for a deletion.
  out.putNumber(static_cast<U32>(dice.oneIn(4) ? -id : id));
  record.replace(sizeof(Kiv::EntityId), sizeof id, out.pending());
}

void mutateRecords(std::vector<std::string>& records, Dice& dice) {
  // There must be at least one record to choose from.
  auto const any = [&] { return records.begin() + std::ptrdiff_t(dice.below(records.size())); };
  auto const one = any();
  switch (dice.below(10)) {
    case 0: records.erase(one); break;
    case 1: records.insert(one, std::string(*any())); break;
    case 2: std::iter_swap(one, any()); break;
    case 3:
    case 4: borrowWord(*one, *any(), dice); break;
    case 5: changeAttribute(*one, dice); break;
    default: mutateBytes(*one);
  }
}

}  // namespace

void drain(Kiv::Endpoint& end) {
  while (std::size_t const size = end.output().size()) end.consumeOutput(size);
}

void requireNoAdapter(Ptr<Entity> const& root) {
  for (Ptr<Entity> const& each : subtreeOf(root)) {
    // Every notifiee counts, so a caller must first remove its own observers as well as close the
    // link.
    require(each->notifieeCount() == 0, "an adapter has outlived its link");
  }
}

bool requireConvergenceUnless(bool unknownEnums, Ptr<Entity> const& source, Wire& wire) {
  try {
    requireConvergence(source, wire);
  } catch (std::runtime_error const&) {
    // Only unknown enumerators excuse the failure. The caller then gets false, and should not
    // count on a complete mirror.
    if (!unknownEnums) throw;
    return false;
  }
  return true;
}

std::size_t LogCase::mutate(char* data, std::size_t size, std::size_t most, unsigned seed) {
  Dice dice(seed);
  auto input = parse({data, size});
  auto records = recordsOf(input ? input->stream : "");
  // Covers input that does not parse too, so `input` holds a case from here on.
  if (records.empty() || dice.oneIn(10)) {
    return LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(data), size, most);
  }
  // Flips one of the seven options, from 1 to 64.
  if (dice.oneIn(10)) input->options ^= 1 << dice.below(7);
  if (dice.oneIn(20)) input->cuts = static_cast<Kiv::U8>(dice.below(256));
  mutateRecords(records, dice);
  input->stream = streamOf(records);
  // Copies at most `most` bytes. A last record cut short by this is still read by `recordsOf` if
  // its framed header is whole.
  return input->bytes().copy(data, most);
}

}  // namespace Fuzz

extern "C" int LLVMFuzzerTestOneInput(char const* data, std::size_t size) {
  auto const input = Fuzz::LogCase::parse({data, size});
  // With -1, libFuzzer keeps the input out of its corpus.
  if (!input) return -1;
  Fuzz::attack(*input);
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(char* data, std::size_t size, std::size_t most,
                                               unsigned seed) {
  return Fuzz::LogCase::mutate(data, size, most, seed);
}
