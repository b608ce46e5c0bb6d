// The other process of a test. Its standard input is a socket.
//
//     link_peer write CHANGES    publishes a forest, and changes it that often
//     link_peer check CHANGES    mirrors until the writer hangs up, and expects that forest

#include <Qos/Qos.h>
#include <unistd.h>

#include <iostream>

#include "process/Forest.h"

int main(int count, char** arguments) {
  using namespace Testing;
  if (count != 3) return 2;
  unsigned const changes = std::stoul(arguments[2]);
  Forest forest;
  Kiv::Link link(STDIN_FILENO, "test");

  if (std::string_view(arguments[1]) == "write") {
    forest.publishOn(link);
    for (unsigned done = 0; done < changes && link.service(); ++done) forest.change(1);
    return sendAll(link) ? 0 : 1;
  }

  forest.mirrorOn(link);
  serveToTheEnd(link);
  std::string const found = forest.differenceFrom(Forest(changes));
  if (found.empty()) return 0;
  std::cerr << link.error() << '\n' << found << '\n';
  return 1;
}
