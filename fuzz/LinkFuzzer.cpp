// Gives an end that publishes a root and mirrors one of the peer's, on the same link, whatever a
// broken or hostile peer might send: writes to a root that it may only read, a mount under a path
// that is in use, records for either tree. The link may end, but both trees must stay sound: once
// it is closed no adapter stays on them, and on a link made anew each streams as any other tree.
// A root that the end publishes read-only, and that its host leaves alone, stays as it was made.
//
// The input is that of the log fuzzer. With `publishes`, the root that the end publishes is
// writable; otherwise it is read-only, and the peer has no right to change it. With `fewIds` and
// `backsUp`, for the first pieces of the input the end may give only a few entities ids, and
// nothing reads its output, which must stay near its limit however much the peer sends.

#include "LogCase.h"
#include "support/Changer.h"

namespace Fuzz {
namespace {

using Access = Kiv::Endpoint::Access;

/// How many of the output's records begin `limit` bytes or more from its start.
std::size_t recordsPast(std::string_view output, std::size_t limit) {
  using Kiv::NboAttrLog::MsgHeader;
  std::size_t count = 0;
  for (Kiv::ByteConnection::In in(output); in.unread() >= MsgHeader::framedSize;) {
    count += output.size() - in.unread() >= limit;
    std::size_t const size = MsgHeader::framedSize - sizeof(Kiv::U32) + in.nextU32();
    in.nextBytes(std::min(size, in.unread()));
  }
  return count;
}

}  // namespace

void attack(LogCase const& input) {
  bool const backsUp = input.options & LogCase::backsUp;
  // A limit that a few records fill, where one does not already.
  std::size_t const outputLimit =
      backsUp && !(input.options & LogCase::smallestOutput) ? 256 : input.outputLimit();
  Kiv::Endpoint end("peer", outputLimit);
  // The pieces of the input during which the end may give few ids and its output is not read.
  std::size_t const pressedPieces = input.options & (LogCase::fewIds | LogCase::backsUp)
                                        ? (input.cuts >> 4 ? input.cuts >> 4 : Wire::all)
                                        : 0;
  // The root that the end publishes takes an id at once.
  if (input.options & LogCase::fewIds) end.demuxer().entityLimitIs(1 + input.seed % 4);

  Ptr<Entity> const published = input.tree();
  end.publish("root", published,
              input.options & LogCase::publishes ? Access::writable : Access::readOnly);
  Ptr<Entity> mirror;
  if (input.options & LogCase::givenMirror) end.mirror("mirror", mirror = input.otherTree());

  Dice dice(input.seed);
  Changer changer(dice);
  std::size_t const pieceSize = input.stream.size() / (input.cuts % 16 + 1) + 1;
  for (std::size_t at = 0, piece = 0; at < input.stream.size() && end.isOpen();
       at += pieceSize, ++piece) {
    if (input.options & LogCase::changesMeanwhile) {
      changer.change(published);
      if (mirror) changer.change(mirror);
    }
    bool const pressed = piece < pressedPieces;
    if (!pressed) end.demuxer().entityLimitIs(Wire::all);
    if (!backsUp || !pressed) end.consumeOutput(end.output().size());
    end.receive(std::string_view(input.stream).substr(at, pieceSize));
    if (backsUp && pressed) {
      // A writer waits from the limit on, so only a few records that were under way pass it.
      require(recordsPast(end.output(), outputLimit) <= 6,
              "the output grows past its limit while the peer does not read it");
    }
    if (!mirror) mirror = end.mirror("mirror");
  }
  end.demuxer().entityLimitIs(Wire::all);
  drain(end);
  if (!(input.options & (LogCase::publishes | LogCase::changesMeanwhile))) {
    std::string const changed = difference(input.tree(), published);
    require(changed.empty(), "the peer changed a root that it may only read, at " + changed);
  }
  bool const unknownEnums = end.demuxer().unknownEnums() > 0;
  end.close();
  requireNoAdapter(published);
  if (mirror) requireNoAdapter(mirror);

  // Links made anew: each tree goes to a new mirror; then that copy, once changed, is the source
  // of the old mirror, which is brought into step in place.
  {
    Wire again(published, nullptr, input.outputLimit());
    requireConvergenceUnless(unknownEnums, published, again);
  }
  if (!mirror) return;
  Ptr<Entity> copy;
  {
    Wire again(mirror, nullptr, input.outputLimit());
    if (!requireConvergenceUnless(unknownEnums, mirror, again)) return;
    copy = again.mirror<Entity>();
  }
  requireNoAdapter(copy);
  for (int changes = input.cuts % 8; changes > 0; --changes) changer.change(copy);
  Wire again(copy, mirror, input.outputLimit(),
             input.seed % 2 ? Access::writable : Access::readOnly);
  requireConvergenceUnless(unknownEnums, copy, again);
}

}  // namespace Fuzz
