#pragma once

#include <Kiv/core/Types.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace Testing {

/// Two connected descriptors with little room between them. The sockets are blocking ones, and the
/// pipe leads from `near` to `far`.
struct Channel : Kiv::NoCopy {
  enum Kind { sockets, pipe };

  explicit Channel(Kind kind = sockets) {
    int ends[2] = {};
    if ((kind == pipe ? pipe2(ends, O_CLOEXEC | O_NONBLOCK)
                      : socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends)) != 0) {
      throw std::system_error(errno, std::generic_category());
    }
    far = ends[0];
    near = ends[1];
    int const room = 4096;
    if (kind == pipe) {
      fcntl(near, F_SETPIPE_SZ, room);
    } else {
      setsockopt(near, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    }
  }

  ~Channel() {
    hangUp(near);
    hangUp(far);
  }

  static void hangUp(int& end) {
    if (end >= 0) close(std::exchange(end, -1));
  }

  int near = -1;
  int far = -1;
};

}  // namespace Testing
