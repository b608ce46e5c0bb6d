// Gives an end that publishes a root and mirrors one of the peer's, on the same link, whatever a
// broken or hostile peer might send: writes to a root that it may only read, a mount under a path
// that is in use, records for either tree. The link may end, but both trees must stay sound: once
// it is closed no adapter stays on them, and on a link made anew each streams as any other tree.
// A root that the end publishes read-only, and that its host leaves alone, stays as it was made.
//
// The input is that of the log fuzzer. With `publishes`, the root that the end publishes is
// writable; otherwise it is read-only, and the peer has no right to change it.

#include "LogCase.h"
#include "support/Changer.h"

namespace Fuzz {

using Access = Kiv::Endpoint::Access;

void attack(LogCase const& input) {
  Kiv::Endpoint end("peer", input.outputLimit());
  Ptr<Entity> const published = input.tree();
  end.publish("root", published,
              input.options & LogCase::publishes ? Access::writable : Access::readOnly);
  Ptr<Entity> mirror;
  if (input.options & LogCase::givenMirror) end.mirror("mirror", mirror = input.otherTree());

  Dice dice(input.seed);
  Changer changer(dice);
  std::size_t const pieceSize = input.stream.size() / (input.cuts % 16 + 1) + 1;
  for (std::size_t at = 0; at < input.stream.size() && end.isOpen(); at += pieceSize) {
    if (input.options & LogCase::changesMeanwhile) {
      changer.change(published);
      if (mirror) changer.change(mirror);
    }
    end.consumeOutput(end.output().size());
    end.receive(std::string_view(input.stream).substr(at, pieceSize));
    if (!mirror) mirror = end.mirror("mirror");
  }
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
