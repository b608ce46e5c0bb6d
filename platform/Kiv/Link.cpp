#include <Kiv/Link.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace Kiv {
namespace {

/// `write` has no flag against SIGPIPE, so the signal is blocked, and taken if it was raised.
long writeWithoutSignal(int descriptor, std::string_view bytes) {
  sigset_t pipe;
  sigset_t before;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &before);
  // One that is pending already is the host's, and stays.
  sigset_t waiting;
  sigpending(&waiting);
  bool const wasPending = sigismember(&waiting, SIGPIPE);
  long const written = ::write(descriptor, bytes.data(), bytes.size());
  int const error = errno;
  if (written < 0 && error == EPIPE && !wasPending) {
    timespec const atOnce{};
    sigtimedwait(&pipe, nullptr, &atOnce);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return written;
}

/// A socket whose messages keep their bounds would cut a record that a read does not take whole,
/// and a listening one has no peer: each would fail later, with a text that tells little. Where
/// the system cannot tell, as an emulator may not, the socket is taken as it is.
void refuseAsStream(int descriptor) {
  int value = 0;
  socklen_t size = sizeof value;
  if (::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &value, &size) == 0 && value != SOCK_STREAM) {
    throwRangeException(format("descriptor %d is no stream socket", descriptor));
  }
  size = sizeof value;
  if (::getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &value, &size) == 0 && value != 0) {
    throwRangeException(format(
        "descriptor %d is a listening socket: give the one that accept returns", descriptor));
  }
}

}  // namespace

Link::Link(int descriptor, String8 peerName, std::size_t outputLimit)
    : Endpoint(std::move(peerName), outputLimit), descriptor_(descriptor) {
  struct stat status {};
  int const flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fstat(descriptor, &status) < 0) {
    throwRangeException(format("bad descriptor %d: %s", descriptor,
                               std::generic_category().message(errno).c_str()));
  }
  isSocket_ = S_ISSOCK(status.st_mode);
  readable_ = (flags & O_ACCMODE) != O_WRONLY;
  if (isSocket_) refuseAsStream(descriptor);
  if (!readable_) bringsNothingIs();
  if ((flags & O_ACCMODE) == O_RDONLY) sendsNothingIs();
  if (!isSocket_ && !(flags & O_NONBLOCK)) {
    throwRangeException(format(
        "descriptor %d would block: it is no socket, and O_NONBLOCK is not set", descriptor));
  }
  if (isSocket_) demuxer().whenEndedIs(&Link::ended, this);
}

void Link::ended(void* context, NboAttrLog::Demuxer::Ending ending) {
  // A link that ends on what it read or wrote, while the connection stands, would leave a peer that
  // is told nothing writing until the socket is full, and waiting there for ever: shut down, the
  // socket gives the peer the end of its input, and refuses what it writes. Ended by its host, or
  // by a peer that has gone, it leaves the socket to the host, which may still use it; and later
  // the host may have closed the descriptor, whose number may then be another's.
  Link const& link = *static_cast<Link const*>(context);
  if (ending == NboAttrLog::Demuxer::Ending::onItsOwn && !link.connectionGone_) {
    ::shutdown(link.descriptor_, SHUT_RDWR);
  }
}

Link::~Link() { demuxer().whenEndedIs(nullptr, nullptr); }

short Link::pollEvents() const {
  return static_cast<short>((isOpen() && readable_ ? POLLIN : 0) | (hasOutput() ? POLLOUT : 0));
}

bool Link::service() {
  if (!readable_) {
    // A pipe's writing end learns of a dead reader only by asking.
    pollfd state{descriptor_, 0, 0};
    if (::poll(&state, 1, 0) > 0) noteFailure("write to", EPIPE);
  } else if (!receiving()) {
    readAvailable();
  }
  return flush();
}

void Link::readAvailable() {
  // A bound, so that a fast peer cannot keep the host from its other work.
  constexpr int mostReads = 16;
  char buffer[64 * 1024];
  for (int reads = 0; reads < mostReads && isOpen(); ++reads) {
    long const count = isSocket_ ? ::recv(descriptor_, buffer, sizeof buffer, MSG_DONTWAIT)
                                 : ::read(descriptor_, buffer, sizeof buffer);
    if (count < 0) return noteFailure("read from", errno);
    if (count == 0) {
      connectionGone_ = true;
      return end(demuxer().out()->peerName() + " closed the connection");
    }
    receive({buffer, static_cast<std::size_t>(count)});
    // A short read has emptied the descriptor: asking again would only be told to try later.
    if (static_cast<std::size_t>(count) < sizeof buffer) return;
  }
}

bool Link::flush() {
  for (std::string_view bytes = output(); !bytes.empty(); bytes = output()) {
    long const written = writeSome(bytes);
    if (written < 0) noteFailure("write to", errno);
    if (written <= 0) break;
    consumeOutput(written);
  }
  return isOpen();
}

long Link::writeSome(std::string_view bytes) const {
  return isSocket_ ? ::send(descriptor_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                   : writeWithoutSignal(descriptor_, bytes);
}

void Link::noteFailure(char const* what, int error) {
  if (error == EAGAIN || error == EINTR) return;
  connectionGone_ = true;
  end(format("cannot %s %s: %s", what, demuxer().out()->peerName().c_str(),
             std::generic_category().message(error).c_str()));
}

}  // namespace Kiv
