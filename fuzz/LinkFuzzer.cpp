// Gives an end that publishes a root and mirrors one of the peer's, on the same link, whatever a
// broken or hostile peer might send: writes to a root that it may only read, a mount under a path
// that is in use, records for either tree. The link may end, but both trees must stay sound: once
// it is closed no adapter stays on them, and on a link made anew each streams as any other tree.
// A root that the end publishes read-only, and that its host leaves alone, stays as it was made.
// A link that ends says why, and one that the host closed says what the host gave.
//
// The input is that of the log fuzzer. With `publishes`, the root that the end publishes is
// writable; otherwise it is read-only, and the peer has no right to change it. With `observed`,
// observers of both trees answer some of what they hear, mostly the peer's records as they are
// applied, as a host's may: they change either tree, hold and let go of its entities, and now and
// then close the end. With `fewIds` and `backsUp`, for the first pieces of the input the end may
// give only a few entities ids, and nothing reads its output, which must stay near its limit
// however much the peer sends.

#include <array>
#include <deque>

#include "LogCase.h"
#include "support/Changer.h"
#include "support/Reaction.h"
#include "support/TypedObservers.h"

namespace Fuzz {
namespace {

using Access = Kiv::Endpoint::Access;

constexpr std::string_view closedByAnObserver = "closed by an observer";

/// Has an answer run for each change that a handle reports.
class Reporter : public Kiv::GenericIfEntity::Observer {
 public:
  explicit Reporter(std::function<void()> answer) : answer_(std::move(answer)) {}

  void onAttribute(Kiv::AttributeId, Ptr<Kiv::GenericIf const> const&) override {
    // The answer may let go of the handle, and so of this.
    std::function<void()> const answer = answer_;
    answer();
  }

 private:
  std::function<void()> answer_;
};

/// Observers of the end's two trees, as a host may have them: generic ones, typed ones, handles,
/// and ones that keep an entity as its last reference goes. A few of what they hear they answer,
/// one at a time: they change the entity, what is near it or the other tree, take and drop
/// references to it, watch a child that came, or close the end.
class Meddlers {
 public:
  /// Trees, in the order of `watch`: the published root's, then the mirror's.
  static constexpr std::size_t published = 0;
  static constexpr std::size_t mirrored = 1;

  Meddlers(Kiv::Endpoint& end, unsigned seed) : end_(end), dice_(seed), changer_(dice_) {}
  Meddlers(Meddlers const&) = delete;
  Meddlers& operator=(Meddlers const&) = delete;
  ~Meddlers() { stop(); }

  /// Watches every entity of the tree.
  void watch(std::size_t tree, Ptr<Entity> const& root) {
    roots_[tree] = root;
    for (Ptr<Entity> const& each : subtreeOf(root)) watchOne(tree, each);
  }
  /// Lets go of the observers, and then of what they held, which they no longer hear go.
  void stop() {
    stopped_ = true;
    handles_.clear();
    typed_.clear();
    reactions_.clear();
    lastReferences_.clear();
    for (Ptr<Entity>& each : held_) each = nullptr;
    std::vector<Ptr<Entity>>().swap(kept_);
  }

  /// Whether an answer changed the published tree, which is its host's change.
  bool changedPublished() const { return changedPublished_; }
  bool closedTheEnd() const { return closed_; }

 private:
  void watchOne(std::size_t tree, Ptr<Entity> const& entity) {
    if (watchesLeft_ == 0) return;
    --watchesLeft_;
    Entity* const observed = entity.ptr();
    switch (dice_.below(hasTypedObserver(*entity) ? 3 : 2)) {
      case 0:
        reactions_.emplace_back(entity, [this, tree, observed] { answer(tree, observed); });
        break;
      case 1: {
        // A handle holds its entity, so the answers that let go of one drop a reference.
        Handle const& handle = handles_.emplace_back(handleOf(entity));
        static_cast<Kiv::GenericIfEntity&>(*handle).observerIs(
            new Reporter([this, tree, observed] { answer(tree, observed); }));
        break;
      }
      default:
        typed_.push_back(typedObserverOf(entity, dice_.oneIn(3), [this, tree](Entity* about) {
                           answer(tree, about);
                         }).observer);
    }
    if (dice_.oneIn(3)) {
      lastReferences_.emplace_back(new LastReference(entity, [this, observed] {
        if (!stopped_ && dice_.oneIn(2)) kept_.emplace_back(observed);
      }));
    }
  }

  /// `about` is the entity observed, or the child that an entry of it is about.
  void answer(std::size_t tree, Entity* about) {
    // Mostly records being applied; an answer's own changes go unanswered.
    if (stopped_ || answering_ || answersLeft_ == 0 || !dice_.oneIn(3)) return;
    --answersLeft_;
    Kiv::ScopedValue const once(answering_, true);
    Ptr<Entity> const entity = about;
    switch (dice_.below(16)) {
      case 0:
        if (!end_.isOpen() || !dice_.oneIn(3)) return;
        closed_ = true;
        return end_.close(closedByAnObserver);
      case 1: {
        // The reference that the place held goes once the new one stands.
        Ptr<Entity> const dropped = std::exchange(held_[dice_.below(held_.size())], entity);
        return;
      }
      case 2:
        if (!handles_.empty()) handles_.erase(handles_.begin() + dice_.below(handles_.size()));
        return;
      case 3: return watchOne(tree, entity);
      case 4:
        if (!roots_[1 - tree]) break;
        tree = 1 - tree;
        changedPublished_ |= tree == published;
        return changer_.change(roots_[tree]);
    }
    changedPublished_ |= tree == published;
    switch (dice_.below(8)) {
      case 0:
      case 1:
      case 2: return changer_.changeItself(entity);
      case 3: return changer_.change(entity);
      case 4: return changer_.remove(entity);
      case 5: return changer_.replace(entity);
      case 6: return changer_.changeSibling(entity);
      default: changer_.change(roots_[tree]);
    }
  }

  Kiv::Endpoint& end_;
  Dice dice_;
  Changer changer_;
  std::array<Ptr<Entity>, 2> roots_;
  std::deque<Reaction> reactions_;
  std::vector<Ptr<Kiv::PtrInterface::NotifieeConst>> typed_;
  std::vector<Handle> handles_;
  std::vector<Ptr<LastReference>> lastReferences_;
  /// What answers hold, a place each.
  std::array<Ptr<Entity>, 4> held_;
  /// What was kept at its last reference.
  std::vector<Ptr<Entity>> kept_;
  int answersLeft_ = 40;
  std::size_t watchesLeft_ = 200;
  bool answering_ = false;
  bool stopped_ = false;
  bool changedPublished_ = false;
  bool closed_ = false;
};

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
  std::optional<Meddlers> meddlers;
  if (input.options & LogCase::observed) meddlers.emplace(end, input.seed + 1024U);

  Ptr<Entity> const published = input.tree();
  if (meddlers) meddlers->watch(Meddlers::published, published);
  end.publish("root", published,
              input.options & LogCase::publishes ? Access::writable : Access::readOnly);
  Ptr<Entity> mirror;
  if (input.options & LogCase::givenMirror) {
    mirror = input.otherTree();
    if (meddlers) meddlers->watch(Meddlers::mirrored, mirror);
    end.mirror("mirror", mirror);
  }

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
    if (!mirror && (mirror = end.mirror("mirror")) && meddlers) {
      meddlers->watch(Meddlers::mirrored, mirror);
    }
  }
  end.demuxer().entityLimitIs(Wire::all);
  drain(end);
  bool const hostChanged =
      input.options & LogCase::changesMeanwhile || (meddlers && meddlers->changedPublished());
  if (!(input.options & LogCase::publishes) && !hostChanged) {
    std::string const changed = difference(input.tree(), published);
    require(changed.empty(), "the peer changed a root that it may only read, at " + changed);
  }
  require(end.isOpen() || !end.error().empty(), "the link has ended without saying why");
  if (meddlers && meddlers->closedTheEnd()) {
    // It may add which record was under way.
    require(end.error().view().starts_with(closedByAnObserver),
            "the link that an observer closed says otherwise: " + std::string(end.error().view()));
  }
  bool const unknownEnums = end.demuxer().unknownEnums() > 0;
  end.close();
  if (meddlers) meddlers->stop();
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
