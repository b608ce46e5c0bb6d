// Random histories of children under keys that both ends of a writable link make, change and take
// away, of a settable argument of a kept child, and of a single child of theirs that each end
// replaces with other constants, removes and changes; an observer at either end lowers the
// bandwidth of each queue that it hears come. The bytes move whole or in pieces cut anywhere. Once
// quiet, both ends must hold what one process holds that makes the source's changes as the source
// makes them and each of the mirror's as its last record reaches the source, where a record names
// an entity by its id: a change of a child that the source has taken away or replaced is lost, a
// removal takes away whatever stands under the key, and a creation under a key where a child stands
// keeps it, as a second creation in one process does.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/Queues.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;

Ptr<Qos::IntfConfig> intfOf(Qos::Config& c) { return c.intfConfig("Ethernet1"); }
Ptr<Qos::TxQueueConfig> queueOf(Qos::Config& c, int k) {
  return intfOf(c)->txQueueConfig(queueKey(k));
}

/// What a change names: the queue and the mark that it touches, by the change that made each.
struct Target {
  int queue = -1;
  int ecn = -1;
};

/// A change at one end. A child that a change makes has the identity `2 * id` if it is a queue,
/// `2 * id + 1` if it is a mark.
struct Op {
  enum Kind { makes, removes, delays, marks, unmarks, weighs, lowers };
  int kind;
  int key;
  int value;
  /// What it names at the end that makes it, as it finds it.
  Target found;
  int id;
  bool newQueue = false;
  bool newEcn = false;
  /// Of the mirror's: where, in the mirror's stream, its last record that is no state ends.
  std::size_t end = 0;
};

char const* const opNames[] = {"makes/keeps", "removes", "delays", "marks", "unmarks", "weighs"};

/// The identities of the queue and the mark that both ends hold to start with.
constexpr int firstQueue = 1'000'000;
constexpr int firstMark = firstQueue + 1;

/// Lowers the bandwidth of each queue that it hears come to at most 31, and tells which.
class QueueClamp : public Qos::IntfConfig::Notifiee {
 public:
  explicit QueueClamp(std::vector<int>* heard) : heard_(heard) {}
  void onTxQueueConfig(Qos::TxQueue const& key) override {
    Ptr<Qos::TxQueueConfig> const q = notifier()->txQueueConfig(key);
    if (!q || q->bandwidth() <= Qos::Percent(31)) return;
    if (heard_) heard_->push_back(key.id().value());
    q->bandwidthIs(31);
  }

 private:
  std::vector<int>* heard_;
};

struct Scene {
  explicit Scene(std::uint64_t seed, bool partial) : random(seed), partial(partial) {
    for (Ptr<Qos::Config> const& c : {source, expected}) {
      c->intfConfigIs("Ethernet1");
      queueIs(*intfOf(*c), 2, 40)->ecnConfigIs(10, 20, Qos::kbytes, 50);
    }
    wire = std::make_unique<Wire>(source, mirror, Kiv::NboAttrLog::Out::defaultLimit,
                                  Access::writable);
    wire->settle();
    identity[canonical(true, queueOf(*source, 2))] = firstQueue;
    identity[canonical(true, queueOf(*source, 2)->ecnConfig())] = firstMark;
    inE[queueOf(*expected, 2).ptr()] = firstQueue;
    inE[queueOf(*expected, 2)->ecnConfig().ptr()] = firstMark;
    // Observers at some ends: the one process observes as the source does.
    int const observed = int(this->random() % 4);
    if (observed & 1) {
      told += " S clamps,";
      for (Ptr<Qos::Config> const& c : {source, expected}) {
        Ptr<QueueClamp> const clamp = new QueueClamp(nullptr);
        clamp->notifierIs(intfOf(*c));
        clamp->isRegisteredNotifieeIs(true);
        clamps.push_back(clamp);
      }
    }
    if (observed & 2) {
      told += " M clamps,";
      Ptr<QueueClamp> const clamp = new QueueClamp(&heard);
      clamp->notifierIs(intfOf(*mirror));
      clamp->isRegisteredNotifieeIs(true);
      clamps.push_back(clamp);
    }
  }

  /// The child's id on the link, as the source spells it.
  Kiv::U64 canonical(bool atSource, Ptr<Kiv::Entity const> const& child) {
    Kiv::EntityId const id = adapterAt(atSource ? wire->near : wire->far, child).entityId();
    return (atSource ? id : id.turned()).value();
  }
  /// -1 for no child; -3 for one that no change is known to have made, -4 for one with no id on
  /// the link yet.
  int identityOf(bool atSource, Ptr<Kiv::Entity const> const& child) {
    if (!child) return -1;
    try {
      adapterAt(atSource ? wire->near : wire->far, child);
    } catch (std::exception const&) {
      unattributed = true;
      return -4;
    }
    auto const found = identity.find(canonical(atSource, child));
    return found == identity.end() ? -3 : found->second;
  }
  Target targetAt(bool atSource, int key) {
    Qos::Config& c = atSource ? *source : *mirror;
    Target target;
    if (Ptr<Qos::TxQueueConfig> const q = queueOf(c, key)) {
      target.queue = identityOf(atSource, q);
      target.ecn = identityOf(atSource, q->ecnConfig());
    }
    return target;
  }
  std::size_t mirrorWritten() {
    return delivered + std::string_view(wire->far.demuxer().out()->pending()).size();
  }

  /// Makes the change at one end, and notes what it made.
  void make(bool atSource, int kind, int key, int value) {
    Qos::Config& c = atSource ? *source : *mirror;
    Target const before = targetAt(atSource, key);
    std::string const was = describe(c, key);
    std::size_t const written = mirrorWritten();
    act(c, kind, key, value);
    // As a host that polls its link after each change: what the end kept back goes now.
    (atSource ? wire->near : wire->far).output();
    Target const after = targetAt(atSource, key);
    int const id = int(ops.size());
    Op op{kind, key, value, before, id};
    Ptr<Qos::TxQueueConfig> const q = queueOf(c, key);
    // A new child takes the identity of the change that made it.
    if (q && after.queue == -3) {
      identity[canonical(atSource, q)] = id * 2;
      op.newQueue = true;
    }
    if (q && q->ecnConfig() && (after.ecn == -3)) {
      identity[canonical(atSource, q->ecnConfig())] = id * 2 + 1;
      op.newEcn = true;
    }
    ops.push_back(op);
    if (atSource) {
      replay(op, false);
      return;
    }
    std::vector<std::size_t> batch{ops.size() - 1};
    heardOps(batch);
    // A change that the mirror keeps back goes later, with others: which record carries it is
    // not known, and the history proves nothing.
    if (!send(batch, written) && describe(c, key) != was) unattributed = true;
  }

  /// The mirror's observer's changes, made as it heard of new queues.
  void heardOps(std::vector<std::size_t>& batch) {
    for (int key : std::exchange(heard, {})) {
      ops.push_back({Op::lowers, key, 1, targetAt(false, key), int(ops.size())});
      batch.push_back(ops.size() - 1);
    }
  }

  /// Notes when the mirror's changes reach the source: with their last record that is no state,
  /// for what follows a new child's creation is what a new child holds. False if they wrote none.
  bool send(std::vector<std::size_t> const& batch, std::size_t written) {
    if (mirrorWritten() <= written) return false;
    std::string_view const pending = wire->far.demuxer().out()->pending();
    std::string_view bytes = pending.substr(pending.size() - (mirrorWritten() - written));
    std::size_t at = written;
    std::size_t end = 0;
    bool state = false;
    while (std::size_t const size = firstRecordSize(bytes)) {
      Record const record = decodeRecords(bytes.substr(0, size)).front();
      at += size;
      bytes.remove_prefix(size);
      if (record.entity == 1) {
        state = state || record.attribute == Kiv::RuntimeId::state;
        continue;
      }
      if (!state) end = at;
      state = false;
    }
    if (end == 0) return false;
    for (std::size_t const each : batch) {
      ops[each].end = end;
      waiting.push_back(each);
    }
    return true;
  }

  static std::string describe(Qos::Config& c, int key) {
    Ptr<Qos::TxQueueConfig> const q = queueOf(c, key);
    if (!q) return "none";
    std::string text =
        std::to_string(q->bandwidth().value()) + " " + std::to_string(q->delayEcnEnabled());
    if (Ptr<Qos::EcnWredConfig> const e = q->ecnConfig()) {
      text += " " + std::to_string(e->minThd().value()) + " " + std::to_string(e->weight().value());
    }
    return text;
  }

  static void act(Qos::Config& c, int kind, int key, int value) {
    Ptr<Qos::TxQueueConfig> const q = queueOf(c, key);
    switch (kind) {
      case Op::makes: queueIs(*intfOf(c), key, 30 + value); break;
      case Op::removes: intfOf(c)->txQueueConfigDel(queueKey(key)); break;
      case Op::delays:
        if (q) q->delayEcnEnabledIs(value % 2);
        break;
      case Op::marks:
        if (q) q->ecnConfigIs(10 + value % 2, 20, Qos::kbytes, 50);
        break;
      case Op::unmarks:
        if (q) q->ecnConfigDel();
        break;
      case Op::weighs:
        if (q && q->ecnConfig()) q->ecnConfig()->weightIs(value);
        break;
      default:
        if (q) q->bandwidthIs(30 + value);
    }
  }

  /// Makes the change in the one process: the source's as it is, the mirror's as its records name
  /// entities.
  void replay(Op const& op, bool ofMirror) {
    Qos::Config& c = *expected;
    Ptr<Qos::TxQueueConfig> q = queueOf(c, op.key);
    bool newQueue = !ofMirror && op.newQueue;
    bool newEcn = !ofMirror && op.newEcn;
    int const standing = q ? inE[q.ptr()] : -1;
    Target found = op.found;
    if (alias.count(found.queue)) found.queue = alias[found.queue];
    if (alias.count(found.ecn)) found.ecn = alias[found.ecn];
    int const mark = q && q->ecnConfig() ? inE[q->ecnConfig().ptr()] : -1;
    if (!ofMirror) {
      act(c, op.kind, op.key, op.value);
    } else {
      switch (op.kind) {
        case Op::makes:
          if (found.queue >= 0) {
            // The mirror kept its child and set its settable arguments: they go as its attributes.
            if (standing == found.queue) q->bandwidthIs(30 + op.value);
          } else if (q) {
            // The mirror's creation of a child under a key where the one process holds one keeps
            // it, as a second creation in one process does: the two are one child from now on.
            q->bandwidthIs(30 + op.value);
            alias[op.id * 2] = standing;
          } else {
            queueIs(*intfOf(c), op.key, 30 + op.value);
            newQueue = true;
          }
          break;
        case Op::removes: intfOf(c)->txQueueConfigDel(queueKey(op.key)); break;
        case Op::delays:
          if (standing == found.queue) q->delayEcnEnabledIs(op.value % 2);
          break;
        case Op::marks:
          if (standing == found.queue) {
            // As in one process, a mark with the same constants keeps the one that stands.
            if (q->ecnConfig() &&
                q->ecnConfig()->minThd() == Qos::QueueThreshold(10 + op.value % 2)) {
              alias[op.id * 2 + 1] = mark;
            } else {
              q->ecnConfigIs(10 + op.value % 2, 20, Qos::kbytes, 50);
              newEcn = true;
            }
          }
          break;
        case Op::unmarks:
          if (standing == found.queue) q->ecnConfigDel();
          break;
        case Op::lowers:
          if (standing == found.queue) q->bandwidthIs(30 + op.value);
          break;
        default:
          if (standing == found.queue && mark == found.ecn && q->ecnConfig()) {
            q->ecnConfig()->weightIs(op.value);
          }
      }
    }
    // Names what the change made.
    q = queueOf(c, op.key);
    if (q && newQueue) inE[q.ptr()] = op.id * 2;
    if (q && q->ecnConfig() && newEcn) inE[q->ecnConfig().ptr()] = op.id * 2 + 1;
  }

  /// Forgets the identities of the one process's children that have gone, whose memory a new one
  /// may take.
  void forgetGone() {
    std::map<void const*, int> kept;
    if (Ptr<Qos::IntfConfig> const i = intfOf(*expected)) {
      for (Ptr<Qos::TxQueueConfig> const& q : i->txQueueConfig()) {
        if (inE.count(q.ptr())) kept[q.ptr()] = inE[q.ptr()];
        if (q->ecnConfig() && inE.count(q->ecnConfig().ptr())) {
          kept[q->ecnConfig().ptr()] = inE[q->ecnConfig().ptr()];
        }
      }
    }
    inE = kept;
  }

  void carry(bool forward, std::size_t most) {
    Kiv::Endpoint& from = forward ? wire->near : wire->far;
    Kiv::Endpoint& to = forward ? wire->far : wire->near;
    std::string const bytes(from.output().substr(0, most));
    from.consumeOutput(bytes.size());
    if (forward) {
      // A record at a time, so that what the mirror's observer changes as it hears each is known.
      std::string_view rest = bytes;
      while (!rest.empty()) {
        std::size_t const whole = firstRecordSize(partialDown + std::string(rest));
        std::size_t const take = whole == 0 ? rest.size() : whole - partialDown.size();
        partialDown = whole == 0 ? partialDown + std::string(rest) : "";
        std::size_t const written = mirrorWritten();
        to.receive(rest.substr(0, take));
        rest.remove_prefix(take);
        wire->far.output();
        std::vector<std::size_t> batch;
        heardOps(batch);
        if (!batch.empty() && !send(batch, written)) unattributed = true;
      }
      return;
    }
    // The mirror's changes reach the one process as their last byte reaches the source.
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t take = bytes.size() - at;
      if (!waiting.empty() && ops[waiting.front()].end - delivered < take) {
        take = ops[waiting.front()].end - delivered;
      }
      to.receive(std::string_view(bytes).substr(at, take));
      at += take;
      delivered += take;
      while (!waiting.empty() && ops[waiting.front()].end <= delivered) {
        replay(ops[waiting.front()], true);
        forgetGone();
        waiting.erase(waiting.begin());
      }
    }
  }

  std::string run(int length) {
    for (int step = 0; step < length; ++step) {
      int const move = int(random() % 4);
      if (move < 2) {
        int const kind = int(random() % 6);
        int const key = 2 + int(random() % 2);
        int const value = int(random() % 3);
        told += std::string(move == 0 ? " S " : " M ") + opNames[kind] + " " + std::to_string(key) +
                " " + std::to_string(value) + ",";
        make(move == 0, kind, key, value);
        forgetGone();
        continue;
      }
      std::size_t const most = partial && random() % 2 ? 1 + random() % 40 : Wire::all;
      told += std::string(move == 2 ? " forward" : " backward") +
              (most == Wire::all ? "" : " " + std::to_string(most)) + ",";
      carry(move == 2, most);
    }
    for (int round = 0; round < 1000; ++round) {
      std::size_t const before = delivered;
      carry(true, Wire::all);
      carry(false, Wire::all);
      if (delivered == before && wire->near.output().empty()) break;
    }
    std::string found;
    if (std::string const ended = wire->settled(); !ended.empty()) found += " ended: " + ended;
    if (!waiting.empty()) found += " a change of the mirror's never arrived;";
    if (std::string const apart = difference(source, mirror); !apart.empty()) {
      found += " apart: " + apart;
    }
    if (std::string const lost = difference(expected, source); !lost.empty()) {
      found += " not as one process: " + lost;
    }
    return found.empty() ? "" : told + " =>" + found;
  }

  std::mt19937_64 random;
  bool partial;
  Ptr<Qos::Config> source = Qos::configFactory("config");
  Ptr<Qos::Config> mirror = Qos::configFactory("config");
  Ptr<Qos::Config> expected = Qos::configFactory("config");
  std::unique_ptr<Wire> wire;
  std::map<Kiv::U64, int> identity;
  std::map<void const*, int> inE;
  std::map<int, int> alias;
  std::vector<Op> ops;
  std::vector<std::size_t> waiting;
  std::size_t delivered = 0;
  std::string told;
  /// Whether a change of the mirror's went later, with others, and which record carries it is not
  /// known: the history proves nothing.
  bool unattributed = false;
  std::string partialDown;
  /// The keys of the queues that the mirror's observer changed as it heard of them.
  std::vector<int> heard;
  std::vector<Ptr<QueueClamp>> clamps;
};

TEST(ChildrenCrossing, EndAsOneProcessThatTakesEachChangeAsItReachesTheSource) {
  int failures = 0;
  int unattributed = 0;
  constexpr int histories = 3000;
  for (int seed = 1; seed <= histories && failures < 5; ++seed) {
    Scene scene(seed, seed % 2 == 0);
    std::string const found = scene.run(12);
    if (scene.unattributed) {
      ++unattributed;
    } else if (!found.empty()) {
      ++failures;
      ADD_FAILURE() << "seed " << seed << ":" << found;
    }
  }
  // Nearly every history proves something.
  EXPECT_LT(unattributed, histories / 100);
}

}  // namespace
}  // namespace Testing
