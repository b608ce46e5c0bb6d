#pragma once

// Below C++20 this is the build's one error, as in the chief headers.
#if __cplusplus < 202002L
#include <Qos needs C++20 or later: compile with -std=c++20 or newer>
#else

#include <Kiv/log/Endpoint.h>

namespace Kiv {

/// Joins two processes over a descriptor that the host opened, polls and closes. It never blocks,
/// and a dead peer is an error, never a SIGPIPE. It neither authenticates nor encrypts.
///
///     pollfd wanted{fd, link.pollEvents(), 0};
///     poll(&wanted, 1, timeout);
///     if (!link.service()) report(link.error());
///
/// A link that is destroyed drops what it has not yet handed to the descriptor: changes made since
/// the last `service`, and any that the descriptor had no room for. A host that ends a link drains
/// it first, until it is quiet or has ended:
///
///     while (!link.quiet() && link.isOpen()) {
///       pollfd wanted{fd, link.pollEvents(), 0};
///       poll(&wanted, 1, timeout);
///       link.service();
///     }
///
/// What the descriptor has taken is then the system's to deliver, also once the host closes it,
/// unless the peer has written what this end has not read: over TCP, closing then resets the
/// connection, and the peer may lose what was under way. A host whose peer may still write, as a
/// writable mirror may, shuts the sending half down and reads until the peer closes, then closes:
///
///     shutdown(fd, SHUT_WR);
///     char rest[4096];
///     for (pollfd wanted{fd, POLLIN, 0}; poll(&wanted, 1, timeout) > 0;) {
///       if (read(fd, rest, sizeof rest) <= 0) break;
///     }
///     close(fd);
class KIV_PUBLIC Link : public Endpoint {
 public:
  /// `descriptor` is a stream socket, connected or connecting, or any other that is non-blocking.
  /// One end of a pipe will do for roots that are read-only. Throws a `RangeException` for a
  /// descriptor that is not open, whose text gives the number and what the system said of it ("bad
  /// descriptor 7: Bad file descriptor"), for a socket of another kind ("descriptor 7 is no stream
  /// socket") or one that listens ("descriptor 7 is a listening socket: give the one that accept
  /// returns"), and for any other that would block, which says so ("descriptor 7 would block: it is
  /// no socket, and O_NONBLOCK is not set").
  explicit Link(int descriptor, String8 peerName = "peer",
                std::size_t outputLimit = NboAttrLog::Out::defaultLimit);
  /// Leaves the descriptor as it is, for the host to close.
  ~Link();

  int descriptor() const { return descriptor_; }
  /// The events to wait for, level-triggered. Ask again after every change and every `service`.
  /// `poll` also reports errors and hang-ups (POLLERR, POLLHUP) that no one asks for: they call
  /// for `service` too, which tells the writing end of a pipe whose reader has gone, which waits
  /// for nothing else, that the link has ended.
  short pollEvents() const;

  /// Applies what has arrived, then sends what the descriptor takes. False once the link has ended.
  /// Where it ends on what it read or wrote, here or in a change that it could not write, a socket
  /// is shut down at that moment, so that the peer's link ends too. Ended by `close`, from an
  /// observer too, by a peer that has gone, or over a pipe, the link leaves the descriptor as it
  /// is, and the host may go on using it before it closes it.
  bool service();
  /// The sending half of `service`.
  bool flush();

 private:
  void readAvailable();
  long writeSome(std::string_view bytes) const;
  /// Ends the link, unless `error` only says to try later.
  void noteFailure(char const* what, int error);

  /// What the log calls as the link ends: shuts the socket down, unless the host or the peer ended
  /// it.
  static void ended(void* link, NboAttrLog::Demuxer::Ending ending);

  int descriptor_;
  bool isSocket_ = false;
  bool readable_ = true;
  /// A read or a write has found the connection closed or broken.
  bool connectionGone_ = false;
};

}  // namespace Kiv

#endif
