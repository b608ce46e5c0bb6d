// Gives one end of a link whatever a broken or hostile peer might send. The link may end, but the
// tree must stay sound: a further mirror, which follows it all along, must come to equal it.

#include "LogCase.h"
#include "support/Changer.h"

namespace Fuzz {

void attack(LogCase const& input) {
  Kiv::Endpoint end("peer", input.outputLimit());
  Ptr<Entity> root;
  if (input.options & LogCase::publishes) {
    end.publish("root", root = input.tree(), Kiv::Endpoint::Access::writable);
  } else if (input.options & LogCase::givenMirror) {
    end.mirror("root", root = input.tree());
  }

  Dice dice(input.seed);
  Changer changer(dice);
  std::optional<Wire> onward;
  std::size_t const pieceSize = input.stream.size() / (input.cuts % 16 + 1) + 1;
  for (std::size_t at = 0; at < input.stream.size() && end.isOpen(); at += pieceSize) {
    if (root && !onward) onward.emplace(root, nullptr, input.outputLimit());
    if (onward) onward->forward();
    if (root && (input.options & LogCase::changesMeanwhile)) changer.change(root);
    end.consumeOutput(end.output().size());
    end.receive(std::string_view(input.stream).substr(at, pieceSize));
    if (!root) root = end.mirror("root");
  }
  drain(end);
  if (!root) return;

  if (!onward) onward.emplace(root);
  requireConvergenceUnless(end.demuxer().unknownEnums() > 0, root, *onward);
  onward.reset();
  end.close();
  requireNoAdapter(root);
}

}  // namespace Fuzz
