#include <Qos/Version.h>

namespace Qos {

// Compiled into the library, so that it gives the library's version and not the host's headers'.
Version libraryVersion() {
  return {QOS_VERSION_MAJOR, QOS_VERSION_MINOR, QOS_VERSION_PATCH, QOS_VERSION_STRING};
}

}  // namespace Qos
