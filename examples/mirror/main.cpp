// Two processes share a QoS configuration over a socket pair. The writer changes it; the reader
// mirrors it and prints what its observers hear. The writer publishes its status too, which the
// reader does not mirror, and the reader says so. The exit status is 0 only if the mirror ends
// equal to the source.

#include <Qos/Qos.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <sstream>

namespace {

/// The part of a host's main loop that a link needs. False once the link has ended.
bool serve(Kiv::Link& link) {
  pollfd wanted{link.descriptor(), link.pollEvents(), 0};
  poll(&wanted, 1, -1);
  return link.service();
}

/// Everything that this example sets, as text.
std::string summary(Qos::Config const& config) {
  std::ostringstream text;
  for (auto [cos, trafficClass] : config.cosToTcMap()) text << cos << '>' << trafficClass << ' ';
  for (auto intf : config.intfConfig()) {
    text << intf->intfId() << ' ' << intf->trustMode() << ' ';
    for (auto queue : intf->txQueueConfig()) text << queue->name() << queue->bandwidth() << ' ';
  }
  return text.str();
}

// ---- The writer

Kiv::Ptr<Qos::TxQueueConfig> addQueue(Qos::IntfConfig& intf, Qos::TxQueueId id,
                                      Qos::Percent share) {
  Qos::TxQueue queue;
  queue.idIs(id);
  return intf.txQueueConfigIs(queue, Qos::priorityRoundRobin, share, {}, {});
}

/// Returns the summary of what it wrote.
std::string runWriter(int socket) {
  auto config = Qos::configFactory("config");
  Kiv::Link link(socket, "reader");
  auto const sendAll = [&] {
    while (!link.quiet() && serve(link)) {
    }
  };

  config->intfConfigIs("Ethernet2");  // What exists already is sent too.
  link.publish("qos/config", config);
  link.publish("qos/status", Qos::statusFactory("status"));
  sendAll();

  config->cosToTcMapIs(5, 6);
  auto uplink = config->intfConfigIs("Ethernet3/1");
  uplink->trustModeIs(Qos::dscp);
  auto voice = addQueue(*uplink, 5, 30);
  addQueue(*uplink, 0, 70);
  sendAll();

  voice->bandwidthIs(25);
  config->intfConfigDel("Ethernet2");
  sendAll();
  return summary(*config);
}

// ---- The reader

/// An observer of an `X`, listening from its construction on.
template <class X>
struct Watcher : X::NotifieeConst {
  explicit Watcher(Kiv::Ptr<X const> const& entity) {
    this->notifierIs(entity);
    this->isRegisteredNotifieeIs(true);
  }
};

struct QueueWatcher : Watcher<Qos::TxQueueConfig> {
  using Watcher::Watcher;

  void onBandwidth() override {
    std::cout << "queue " << notifier()->txQueue().id() << " now gets " << notifier()->bandwidth()
              << "%\n";
  }
};

struct IntfWatcher : Watcher<Qos::IntfConfig> {
  using Watcher::Watcher;
  // No change calls the keyless callback that the override below would hide.
  using Watcher::onTxQueueConfig;

  void onTrustMode() override {
    std::cout << notifier()->intfId() << " trusts " << notifier()->trustMode() << '\n';
  }

  void onTxQueueConfig(Qos::TxQueue const& key) override {
    auto queue = notifier()->txQueueConfig(key);
    std::cout << notifier()->intfId() << (queue ? " has queue " : " lost queue ") << key.id()
              << '\n';
    queues[key] = queue ? new QueueWatcher(queue) : nullptr;
  }

  std::map<Qos::TxQueue, Kiv::Ptr<QueueWatcher>> queues;
};

struct ConfigWatcher : Watcher<Qos::Config> {
  using Watcher::onCosToTcMap;
  using Watcher::onIntfConfig;
  using Watcher::Watcher;

  void onCosToTcMap(Qos::Cos cos) override {
    std::cout << "CoS " << cos << " maps to class " << notifier()->cosToTcMap(cos) << '\n';
  }

  void onIntfConfig(Ovrix::IntfId id) override {
    auto intf = notifier()->intfConfig(id);
    std::cout << id << (intf ? " is configured\n" : " is gone\n");
    intfs[id] = intf ? new IntfWatcher(intf) : nullptr;
  }

  std::map<Ovrix::IntfId, Kiv::Ptr<IntfWatcher>> intfs;
};

/// Mirrors until the writer hangs up, and answers with the summary of the mirror.
bool runReader(int socket) {
  auto config = Qos::configFactory("config");
  ConfigWatcher watcher(config);
  Kiv::Link link(socket, "writer");
  Kiv::String8 const wanted = "qos/config";
  link.mirror(wanted, config);
  while (serve(link)) {
  }
  std::cout << link.error() << '\n';
  // The peer's other roots are mirrored in entities of their own, and are no error. A misspelt
  // path would show here, as a root of the peer's that this reader wanted and did not get.
  for (auto const& path : link.unaskedRoots()) {
    std::cout << path << " arrived with no mirror asked for; this reader wants only " << wanted
              << ", so it is kept apart and left alone\n";
  }

  std::string const answer = summary(*config);
  return write(socket, answer.data(), answer.size()) == std::ssize(answer);
}

}  // namespace

int main() {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) return 1;
  pid_t const reader = fork();
  if (reader < 0) return 1;
  close(sockets[reader == 0 ? 0 : 1]);
  if (reader == 0) return runReader(sockets[1]) ? 0 : 1;

  std::string const source = runWriter(sockets[0]);
  shutdown(sockets[0], SHUT_WR);
  std::string mirror;
  for (char next = 0; read(sockets[0], &next, 1) == 1;) mirror += next;
  int status = 1;
  waitpid(reader, &status, 0);

  bool const equal = status == 0 && mirror == source;
  std::cout << (equal ? "The mirror equals its source.\n" : "The mirror differs!\n");
  return equal ? 0 : 1;
}
