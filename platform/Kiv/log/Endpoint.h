#pragma once

#include <Kiv/log/Demuxer.h>

#include <map>
#include <optional>
#include <vector>

namespace Kiv {

/// One end of a link, without a transport: the host carries `output()` to the other end's
/// `receive`. It publishes roots and mirrors the peer's.
///
/// Once both ends are quiet and no bytes are under way, each mirror equals its source. However slow
/// the peer is, a mutator never waits, and what is kept for the peer grows with the attributes and
/// keys that changed, not with the number of changes.
///
/// An observer may call any member, but must not destroy the endpoint.
class KIV_PUBLIC Endpoint : NoCopy {
 public:
  enum class Access : U8 {
    /// A change of the mirror stays there; it is counted by `demuxer().refusedWrites()`.
    readOnly,
    /// A change of the mirror flows back. If it crosses a change of the source, both ends settle on
    /// what the source holds after applying it.
    writable,
  };

  /// `peerName` is for error texts. From `outputLimit` waiting bytes on, changes are kept back.
  explicit Endpoint(String8 peerName, std::size_t outputLimit = NboAttrLog::Out::defaultLimit);
  ~Endpoint();

  /// Streams the tree under `root` to the peer, which finds it under `path`. An entity goes on a
  /// link once: a root that is, holds or stands within one that this end already publishes or
  /// mirrors throws `NameInUseException`, and the link goes on without it. So does `mirror`. On a
  /// link that has ended, both throw `InternalException` ("the link has ended: " and why). Over a
  /// transport that brings nothing from the peer, such as the writing end of a pipe, a writable
  /// root and any mirror throw `RangeException`, and over one that sends nothing, such as the
  /// reading end, any root does; so does a null root, anywhere. A root takes its id at once, so
  /// `publish` throws `EntityIdUnavailableException` while the log holds as many adapters as the
  /// limit that `demuxer().entityLimitIs` set.
  void publish(String8 const& path, Ptr<Entity> const& root, Access access = Access::readOnly);

  /// Makes `root` the mirror of what the peer publishes under `path`; call it before input is read.
  /// The tree is brought into step in place: its observers hear only real differences. Where the
  /// mirror is writable, a change made to it once the peer has mounted it goes to the peer, as on
  /// a link that stayed up; what it held before, and what it changed before the mount, gives way
  /// to the peer's tree.
  ///
  /// A reference from a tree that this end publishes to an entity of the mirror names the peer's
  /// own entity, and waits until the peer has sent it on this link; one that leaves the mirror
  /// meanwhile goes as an entity of its own, and one that a writable mirror made itself goes at
  /// once, as its parent's child. So a reference into the mirror of a path that the peer
  /// never publishes waits for good, and so does one to an entity that the host of a read-only
  /// mirror added, until it leaves the mirror.
  ///
  /// A root that the peer publishes under a path that was given no mirror is not an error: it is
  /// mirrored in a new entity, and its path is listed by `unaskedRoots`. A misspelt path shows
  /// there, while the mirror given under it stays as it was.
  void mirror(String8 const& path, Ptr<Entity> const& root);
  /// The mirror under `path`. For a path that was given none, a new entity is made when the peer's
  /// arrives; until then this is null.
  Ptr<Entity> mirror(String8 const& path) const;
  /// The paths of the peer's roots that arrived with no mirror given for them, in their order.
  std::vector<String8> const& unaskedRoots() const { return unaskedRoots_; }

  /// The bytes to send next, after sending more of what was kept back. Valid until the next change.
  std::string_view output() {
    // Mostly nothing was kept back: every change is on the log already.
    if (isOpen() && !receiving_ && !demuxer_->scheduler().idle()) sendKeptBack();
    return isOpen() ? demuxer_->out()->pending() : std::string_view();
  }
  /// The first `count` bytes of the output have been sent.
  void consumeOutput(std::size_t count) { demuxer_->out()->consume(count); }
  /// Whether `output` has anything to give.
  bool hasOutput() const;
  /// Whether this end has handed over every change. An ended link is quiet: what it had not
  /// handed over as it ended is lost.
  bool quiet() const;

  /// Applies the peer's bytes, which may be cut anywhere. A malformed or refused record applies
  /// nothing and ends the link. An exception that leaves an observer's `onNotificationException`
  /// ends it too, at once: what the record in hand had changed stays, and the rest of it is not
  /// applied. Bytes given from inside an observer of a record are applied after those given before
  /// them, once the record in hand is done.
  void receive(std::string_view bytes);

  /// Once the link has ended, mirrors keep what had been applied to them when it ended: for a link
  /// that ended during its first walk, only part of the tree.
  bool isOpen() const { return demuxer_->isOpen(); }
  /// What ended the link, and where; empty while it is open. If it ended between the first and the
  /// last byte of a record, the text says which record, what it was for if its header had arrived,
  /// and how much of it had.
  String8 const& error() const { return demuxer_->error(); }
  /// Ends the link at once, with `reason` as its `error()`. What this end has not handed over yet
  /// is dropped, and the peer is told nothing: a host whose changes must reach the peer services
  /// the end until it is quiet first. Mirrors keep what they hold.
  void close(String8 const& reason = "closed");

  NboAttrLog::Demuxer& demuxer() const { return *demuxer_; }

 protected:
  /// True inside the observers of a record that is being applied.
  bool receiving() const { return receiving_; }
  /// Ends the link on what it read or wrote, as `close` does for the host.
  void end(String8 const& reason) { demuxer_->fail(reason, NboAttrLog::Demuxer::Ending::onItsOwn); }
  /// For a transport that brings nothing from the peer, such as the writing end of a pipe: a
  /// writable root's changes at the peer would never arrive, nor would a mirror's tree, and
  /// `publish` and `mirror` refuse them.
  void bringsNothingIs() { bringsNothing_ = true; }
  /// For a transport that takes nothing to the peer, such as the reading end of a pipe: a root
  /// would never arrive, and `publish` refuses it.
  void sendsNothingIs() { sendsNothing_ = true; }

 private:
  /// Announces that the next orphan record is a root.
  struct Mount {
    String8 path;
    Access access;
  };

  /// Has the scheduler send what was kept back, as far as the log has room.
  void sendKeptBack();
  /// `receive` of bytes given inside an observer of a record, or that follow the beginning of one.
  [[gnu::noinline]] void receiveInFull(std::string_view bytes);
  /// The end of `receive`, while it is receiving: keeps a nonempty `rest`, the beginning of a
  /// record, as `unfinished_`, which is empty then, applies what was given meanwhile, and drops the
  /// input if the link has ended.
  [[gnu::noinline]] void settleInput(std::string_view rest);
  /// Applies the whole records at the front of `bytes` and returns their size. The link is open.
  /// The input holds none of them when it returns. It is inline in `receive`.
  [[gnu::always_inline]] std::size_t applyRecords(std::string_view bytes);
  /// `applyRecords` of input that was kept or queued.
  [[gnu::noinline]] std::size_t applyKept(std::string_view bytes);
  /// Applies a record whose length has been read, with the rest of it, which is at least a header
  /// and a body of `bodySize` bytes. The input holds it until the next.
  [[gnu::always_inline]] void applyRecord(std::string_view record, U32 bodySize);
  void applyControlRecord(AttributeId id, NboAttrLog::In& in);
  void mountRoot(Mount const& mount, Ptr<Entity> const& sent, EntityId id);
  /// Refuses a root that is, holds or stands within one that this end already publishes or
  /// mirrors: an entity goes on a link once.
  void refuseOverlap(Entity const& root) const;
  /// Which record `unfinished_` begins, and how much of it is there.
  String8 describeUnfinished() const;

  Ptr<NboAttrLog::Demuxer> demuxer_;
  std::map<String8, Ptr<Entity>> published_;
  std::map<String8, Ptr<Entity>> mirrors_;
  std::optional<Mount> mount_;
  std::vector<String8> unaskedRoots_;
  /// The beginning of a record whose end has not arrived.
  std::string unfinished_;
  /// Bytes given while a record was being applied, which follow `unfinished_`.
  std::string queued_;
  /// Of all the input, from the first byte on.
  U64 bytesReceived_ = 0;
  bool receiving_ = false;
  bool bringsNothing_ = false;
  bool sendsNothing_ = false;
};

}  // namespace Kiv
