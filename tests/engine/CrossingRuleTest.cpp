// Random histories of changes at the ends of writable links, over places of several kinds at once:
// a text short or long, a structure, a double, a slot of an array, an entry of a map, slots that
// name entities, and a text, a number and an entry of a child that the mirror made. The bytes move
// whole, in pieces cut anywhere or a record at a time, over logs that have room or that one record
// fills; links are made anew while changes are under way, an end makes many other changes at once,
// observers change what they hear, and chains of three ends have a writable middle.
//
// Each place must end as the rule of crossing changes has it, on each link: the upper end's last
// change of it stands where that end had received, as it made it, a record of the lower end's last
// change of it; otherwise the lower end's last change stands. Only what the records say decides
// that: where each change's records begin in the stream and where the peer's reading had got to.
//
// In the announcing histories, a host now and then first announces an entry of a collection, or a
// key that it does not hold, as `fooNotify` does, before it changes something: an announcement of a
// place's own entry counts as a change of it to what that end holds, for the end sends it as it
// holds it; any other leaves the places as they were.
//
// Each test walks the seeds from 1 up to a count of its own; QOS_FIRST_SEED and QOS_SEEDS choose
// others, and a failure tells how to rerun its seed alone.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/Queues.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Seeds.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;
using Root = Qos::Input::Config;
using Hardware = Qos::HwStatus;

/// The records of entities that one end of a link has received whole, each with where it began
/// and ended in the stream and whether a "state" marked it.
struct Received {
  struct One {
    std::size_t begin;
    std::size_t end;
    Record record;
    bool state;
  };

  void add(std::string_view bytes) {
    partial += bytes;
    while (std::size_t const size = firstRecordSize(partial)) {
      Record const record = decodeRecords(partial.substr(0, size)).front();
      partial.erase(0, size);
      std::size_t const begin = delivered;
      delivered += size;
      if (record.entity == 1) {
        stateNext = stateNext || record.attribute == Kiv::RuntimeId::state;
        continue;
      }
      records.push_back({begin, delivered, record, stateNext});
      stateNext = false;
    }
  }
  /// How many bytes the next piece of `bytes` may have so that it ends where a record does, or
  /// holds all of them if none ends in them.
  std::size_t toRecordEnd(std::string_view bytes) const {
    std::size_t const whole = firstRecordSize(partial + std::string(bytes));
    return whole == 0 ? bytes.size() : whole - partial.size();
  }
  /// What the stream has carried so far.
  std::size_t carried() const { return delivered + partial.size(); }

  std::size_t delivered = 0;
  std::string partial;
  bool stateNext = false;
  std::vector<One> records;
};

/// One place of a tree, which holds one of a few values, coded from 0.
struct Place {
  char const* name;
  int attribute;
  /// The bytes of the key, for a slot or an entry; none for a scalar.
  std::string key;
  int values;
  std::function<void(Kiv::Entity&, int)> set;
  std::function<int(Kiv::Entity&)> get;
  /// For a slot that names an entity, the one that it names: naming another with the same value
  /// is a change too.
  std::function<void const*(Kiv::Entity&)> entity = nullptr;
  /// Whether it is a string, which goes in pieces.
  bool pieces = false;

  /// Whether the record tells what the place holds, of the entity that the writer spells so.
  bool concerns(Record const& record, Kiv::U64 holder) const {
    if (record.entity != holder) return false;
    if (record.attribute == Kiv::RuntimeId::transaction) {
      // The close of a pass over the whole collection takes away what the pass left out.
      return !key.empty() && record.body == Body().u32(attribute).u32(2).u32(0);
    }
    if (record.attribute != attribute && record.attribute != -attribute) return false;
    // A string is set by its last piece: the first byte is odd.
    if (pieces) {
      return record.body.bytes.empty() || (static_cast<unsigned char>(record.body.bytes[0]) & 1);
    }
    return record.body.bytes.substr(0, key.size()) == key;
  }
};

template <class T>
std::function<void(Kiv::Entity&, int)> setOn(std::function<void(T&, int)> const& set) {
  return [set](Kiv::Entity& root, int value) { set(static_cast<T&>(root), value); };
}
template <class T>
std::function<int(Kiv::Entity&)> getOn(std::function<int(T&)> const& get) {
  return [get](Kiv::Entity& root) { return get(static_cast<T&>(root)); };
}

// The configuration's places. The last text is long enough to go in three pieces.
std::string const texts[] = {"", "a", "text", std::string(70'000, 'x') + "y"};
Pfc::WatchdogRecoveryConfig const recoveries[] = {{}, {1.5, false}, {1.5, true}, {2.0, false}};

int textOf(Root& r) {
  for (int v = 0; v < 4; ++v) {
    if (r.agentName() == Kiv::String8(texts[v])) return v;
  }
  return -1;
}
int recoveryOf(Root& r) {
  for (int v = 0; v < 4; ++v) {
    if (r.watchdogRecoveryCfg() == recoveries[v]) return v;
  }
  return -1;
}
void slotIs(Root& r, int v) {
  if (v == 0) {
    r.cosToTcMapDel(3);
  } else {
    r.cosToTcMapIs(3, v);
  }
}
int slotOf(Root& r) {
  return r.cosToTcMap(3) == Qos::TrafficClass() ? 0 : int(r.cosToTcMap(3).value());
}
void entryIs(Root& r, int v) {
  if (v == 0) {
    r.hwMonitoredPriDel(5);
  } else {
    r.hwMonitoredPriIs(5, v == 2);
  }
}
int entryOf(Root& r) { return !r.hwMonitoredPri().contains(5) ? 0 : r.hwMonitoredPri(5) ? 2 : 1; }

std::vector<Place> const configPlaces = {
    {"text", 258, "", 4, setOn<Root>([](Root& r, int v) { r.agentNameIs(texts[v]); }),
     getOn<Root>(textOf), nullptr, true},
    {"structure", 276, "", 4,
     setOn<Root>([](Root& r, int v) { r.watchdogRecoveryCfgIs(recoveries[v]); }),
     getOn<Root>(recoveryOf)},
    {"double", 275, "", 4, setOn<Root>([](Root& r, int v) { r.watchdogTimeoutIs(v * 0.5); }),
     getOn<Root>([](Root& r) { return int(r.watchdogTimeout() * 2); })},
    {"slot", 263, "\x03", 4, setOn<Root>(slotIs), getOn<Root>(slotOf)},
    {"entry", 280, "\x05", 3, setOn<Root>(entryIs), getOn<Root>(entryOf)},
};

/// A slot of references holds nothing (0) or names the queue whose hardware number is the value;
/// a host names the queue of that number in the collection, where it has one.
Place referenceSlot(char const* name, int index) {
  return {name,
          292,
          std::string(1, char(index)),
          4,
          setOn<Hardware>([index](Hardware& h, int v) {
            if (v == 0) {
              h.hwTxQueueDel(index);
            } else if (Ptr<Qos::HwTxQueue> const q = h.cliTxQueueToHwTxQueue(multicastQueue(v))) {
              h.hwTxQueueIs(index, q);
            }
          }),
          getOn<Hardware>([index](Hardware& h) {
            Ptr<Qos::HwTxQueue const> const q = h.hwTxQueue(index);
            return q ? int(q->hwId().value()) : 0;
          }),
          [index](Kiv::Entity& root) -> void const* {
            return static_cast<Hardware&>(root).hwTxQueue(index).ptr();
          }};
}

std::vector<Place> const referencePlaces = {referenceSlot("slot 1", 1), referenceSlot("slot 2", 2)};

// The places of a statement of a class map that the mirror made.
using MapConfig = Qos::ClassMapConfig;
using Statement = Qos::ClassMapMatch;
constexpr Qos::ClassMapMatchOption vlan = Qos::matchVlan;

Place statementPlace(char const* name, int attribute, std::string key,
                     std::function<void(Statement&, int)> set,
                     std::function<int(Statement const&)> get, bool pieces = false) {
  return {name,
          attribute,
          std::move(key),
          4,
          [set](Kiv::Entity& root, int v) {
            if (Ptr<Statement> const s = static_cast<MapConfig&>(root).match(vlan)) set(*s, v);
          },
          [get](Kiv::Entity& root) {
            Ptr<Statement const> const s = static_cast<MapConfig const&>(root).match(vlan);
            return s ? get(*s) : -1;
          },
          nullptr,
          pieces};
}

std::vector<Place> const statementPlaces = {
    statementPlace(
        "statement's text", 259, "", [](Statement& s, int v) { s.strValueIs(texts[v]); },
        [](Statement const& s) {
          for (int v = 0; v < 4; ++v) {
            if (s.strValue() == Kiv::String8(texts[v])) return v;
          }
          return -1;
        },
        true),
    statementPlace(
        "statement's number", 264, "", [](Statement& s, int v) { s.intValueIs(v); },
        [](Statement const& s) { return int(s.intValue()); }),
    statementPlace(
        "statement's entry", 265, std::string("\0\0\0\x05", 4),
        [](Statement& s, int v) {
          if (v == 0) {
            s.intCollDel(5);
          } else {
            s.intCollIs(5, v);
          }
        },
        [](Statement const& s) { return s.intColl().contains(5) ? int(s.intColl(5)) : 0; }),
};

/// An observer that sets each of the configuration's places that comes to hold its highest value
/// to the one below, and tells of that first.
class Clamp : public Root::Notifiee {
 public:
  explicit Clamp(std::function<void(std::size_t place, int value)> tell) : tell_(std::move(tell)) {}

  void onAgentName() override { clamp(0); }
  void onWatchdogRecoveryCfg() override { clamp(1); }
  void onWatchdogTimeout() override { clamp(2); }
  void onCosToTcMap(Qos::Cos key) override {
    if (key == Qos::Cos(3)) clamp(3);
  }
  void onHwMonitoredPri(Kiv::U8 key) override {
    if (key == 5) clamp(4);
  }

 private:
  void clamp(std::size_t p) {
    Root& root = *notifier();
    int const highest = configPlaces[p].values - 1;
    if (configPlaces[p].get(root) != highest) return;
    tell_(p, highest - 1);
    configPlaces[p].set(root, highest - 1);
  }

  std::function<void(std::size_t, int)> tell_;
};

Ptr<Clamp> clampOn(Ptr<Root> const& root, std::function<void(std::size_t, int)> tell) {
  Ptr<Clamp> const clamp = new Clamp(std::move(tell));
  clamp->notifierIs(root);
  clamp->isRegisteredNotifieeIs(true);
  return clamp;
}

/// A change of a place at one end of a link: the value that it left there, and for the upper end
/// how many bytes of whole records it had received then, for the lower how many it had written.
struct Change {
  int value = -1;
  std::size_t at = 0;
};

/// A writable link between two ends, with the records that each has received and the last
/// change of each place at each end.
struct Hop {
  Hop(Ptr<Kiv::Entity> const& upper, Ptr<Kiv::Entity> const& lower, std::size_t limit,
      std::vector<Place> const& of)
      : places(of), top(upper), bottom(lower) {
    relink(limit);
    wire->settle();
  }

  /// The link ends with whatever was under way, and a new one is made: the lower end's tree
  /// becomes the upper's again, which both now hold to start with.
  void relink(std::size_t limit) {
    wire.reset();
    initial.clear();
    for (Place const& place : places) initial.push_back(place.get(*top));
    upperChanged.assign(places.size(), {});
    lowerChanged.assign(places.size(), {});
    down = {};
    up = {};
    wire = std::make_unique<Wire>(top, bottom, limit, Access::writable);
  }

  std::size_t lowerWritten() const {
    return up.carried() + std::string_view(wire->far.demuxer().out()->pending()).size();
  }

  /// Carries at most `most` bytes one way, a record at a time: `receive` hands each piece over,
  /// and is told which record ends in it, if one does.
  void carry(bool forward, std::size_t most,
             std::function<void(std::string_view piece, Received::One const*)> const& receive) {
    Kiv::Endpoint& from = forward ? wire->near : wire->far;
    Received& received = forward ? down : up;
    std::string const bytes(from.output().substr(0, most));
    from.consumeOutput(bytes.size());
    std::string_view rest = bytes;
    while (!rest.empty()) {
      std::size_t const take = received.toRecordEnd(rest);
      std::size_t const records = received.records.size();
      received.add(rest.substr(0, take));
      receive(rest.substr(0, take),
              received.records.size() > records ? &received.records.back() : nullptr);
      rest.remove_prefix(take);
    }
  }
  void carry(bool forward, std::size_t most) {
    Kiv::Endpoint& to = forward ? wire->far : wire->near;
    carry(forward, most, [&](std::string_view piece, Received::One const*) { to.receive(piece); });
  }

  std::size_t carried() const { return down.carried() + up.carried(); }

  /// The id of the entity that holds the places, as the lower end spells it.
  Kiv::U64 holderId() const {
    if (!holder) return Kiv::EntityId::own(1).turned().value();
    return adapterAt(wire->far, holder(*bottom)).entityId().value();
  }

  /// What the place must hold at both ends once the link is quiet.
  int rule(std::size_t p) const {
    Change const& upper = upperChanged[p];
    Change const& lower = lowerChanged[p];
    bool seen = false;
    if (lower.value >= 0 && upper.value >= 0) {
      Kiv::U64 const id = holderId();
      for (Received::One const& one : up.records) {
        seen = seen || (!one.state && one.begin >= lower.at && one.end <= upper.at &&
                        places[p].concerns(one.record, id));
      }
    }
    if (lower.value >= 0 && !seen) return lower.value;
    if (upper.value >= 0) return upper.value;
    return initial[p];
  }

  std::vector<Place> const& places;
  Ptr<Kiv::Entity> top;
  Ptr<Kiv::Entity> bottom;
  /// The entity below the root that holds the places, if one does.
  std::function<Ptr<Kiv::Entity const>(Kiv::Entity& root)> holder;
  std::unique_ptr<Wire> wire;
  Received down;
  Received up;
  std::vector<int> initial;
  std::vector<Change> upperChanged;
  std::vector<Change> lowerChanged;
};

/// An announcement of one entry of a collection, or of a key that it may not hold.
struct Announcement {
  static constexpr std::size_t none = ~std::size_t(0);

  char const* name;
  /// The place whose entry it announces, or `none`.
  std::size_t place;
  std::function<void(Kiv::Entity& root)> make;
};

/// What a history of one link runs over.
struct Scenario {
  std::vector<Place> const& places;
  std::function<Ptr<Kiv::Entity>()> make;
  /// Makes what both ends hold before the history, but for the places.
  std::function<void(Kiv::Entity&)> start;
  /// Whether observers clamp what they hear, at either end: only of the configuration.
  bool clamps;
  /// A change of something else that bears on the places, by number; at the mirror, and where
  /// `otherAtSource` says so at the source too.
  std::function<void(Kiv::Entity&, int)> other = nullptr;
  bool otherAtSource = false;
  /// Where the places are in a child that the mirror makes, makes it and gives each place 1 there
  /// before the history, and finds it in a root.
  std::function<void(Kiv::Entity& mirror)> mirrorMakes = nullptr;
  std::function<Ptr<Kiv::Entity const>(Kiv::Entity& root)> holder = nullptr;
  /// What a host may announce in the announcing histories.
  std::vector<Announcement> announcements = {};
};

/// Announces now and then, before a host's change, from dice of its own, so that the history's
/// other draws stay as they were; off, it draws nothing.
class Announcer {
 public:
  Announcer(Seed seed, bool on) : dice_(seed ^ 0x2545f491U), on_(on) {}

  /// The announcement to make before the next change, if any.
  Announcement const* next(Scenario const& scenario) {
    if (!on_ || scenario.announcements.empty() || dice_() % 4 != 0) return nullptr;
    ++announced_;
    return &scenario.announcements[dice_() % scenario.announcements.size()];
  }
  std::size_t announced() const { return announced_; }

 private:
  std::mt19937_64 dice_;
  bool on_;
  std::size_t announced_ = 0;
};

/// Many changes of another attribute: the records that an end has received since it last said how
/// many it had come to more than the count at which it says so again.
void manyOtherChanges(Kiv::Entity& root, int which) {
  for (int i = 0; i < (which < 3 ? 600 : 1100); ++i) {
    static_cast<Root&>(root).watchdogNonDisruptivePrioritiesIs(Kiv::U8(i % 200 + 1));
  }
}

// The places' own slot and entry, and a slot and an entry that nothing sets.
std::vector<Announcement> const configAnnouncements = {
    {"slot", 3, [](Kiv::Entity& r) { static_cast<Root&>(r).cosToTcMapNotify(3); }},
    {"entry", 4, [](Kiv::Entity& r) { static_cast<Root&>(r).hwMonitoredPriNotify(5); }},
    {"slot 4", Announcement::none,
     [](Kiv::Entity& r) { static_cast<Root&>(r).cosToTcMapNotify(4); }},
    {"entry 6", Announcement::none,
     [](Kiv::Entity& r) { static_cast<Root&>(r).hwMonitoredPriNotify(6); }},
};

Scenario const ofConfig{configPlaces,
                        [] { return Qos::Input::configFactory("config"); },
                        [](Kiv::Entity&) {},
                        true,
                        manyOtherChanges,
                        true,
                        nullptr,
                        nullptr,
                        configAnnouncements};

void queuesAreMade(Kiv::Entity& root) {
  for (int v = 1; v <= 3; ++v) {
    static_cast<Hardware&>(root).cliTxQueueToHwTxQueueIs(v, multicastQueue(v), 1);
  }
}

/// Takes a queue out of the collection, or makes it anew: a slot keeps the queue that it named.
void queueGoesOrComes(Kiv::Entity& root, int which) {
  auto& hardware = static_cast<Hardware&>(root);
  int const v = 1 + which % 3;
  if (which < 3) {
    hardware.cliTxQueueToHwTxQueueDel(multicastQueue(v));
  } else {
    hardware.cliTxQueueToHwTxQueueIs(v, multicastQueue(v), 1);
  }
}

// Either end takes queues out of the collection and makes them anew, the source's removal of a
// queue that a slot of the mirror's names among them.
Announcement queueAnnounced(char const* name, int v) {
  return {name, Announcement::none, [v](Kiv::Entity& root) {
            static_cast<Hardware&>(root).cliTxQueueToHwTxQueueNotify(multicastQueue(v));
          }};
}

// The two slots, and each queue that they may name, which either end may have taken away.
std::vector<Announcement> const referenceAnnouncements = {
    {"slot 1", 0, [](Kiv::Entity& root) { static_cast<Hardware&>(root).hwTxQueueNotify(1); }},
    {"slot 2", 1, [](Kiv::Entity& root) { static_cast<Hardware&>(root).hwTxQueueNotify(2); }},
    queueAnnounced("queue 1", 1),
    queueAnnounced("queue 2", 2),
    queueAnnounced("queue 3", 3),
};

Scenario const ofReferences{referencePlaces,
                            [] { return Qos::hwStatusFactory("hardware"); },
                            queuesAreMade,
                            false,
                            queueGoesOrComes,
                            true,
                            nullptr,
                            nullptr,
                            referenceAnnouncements};

/// For each two places that name entities, whether they name one: the same at every end.
std::string sharing(std::vector<Place> const& places, Kiv::Entity& root) {
  std::string pairs;
  for (std::size_t i = 0; i < places.size(); ++i) {
    for (std::size_t j = i + 1; j < places.size(); ++j) {
      if (!places[i].entity || !places[j].entity) continue;
      void const* const named = places[i].entity(root);
      pairs += named && named == places[j].entity(root) ? '=' : '-';
    }
  }
  return pairs;
}

/// Runs one history of `length` moves over a link, and tells what went amiss, or nothing.
std::string runLink(Scenario const& scenario, Seed seed, std::size_t limit, int length,
                    Announcer& announcer) {
  std::vector<Place> const& places = scenario.places;
  std::mt19937_64 random(seed);
  Ptr<Kiv::Entity> const source = scenario.make();
  Ptr<Kiv::Entity> const mirror = scenario.make();
  scenario.start(*source);
  if (!scenario.mirrorMakes) {
    for (Place const& place : places) place.set(*source, 1);
  }
  Hop hop(source, mirror, limit, places);
  hop.holder = scenario.holder;
  if (scenario.mirrorMakes) {
    scenario.mirrorMakes(*mirror);
    hop.wire->settle();
    hop.initial.clear();
    for (Place const& place : places) hop.initial.push_back(place.get(*source));
  }
  // On a link made anew, the mirror's host changes nothing until the root has arrived.
  bool mounted = true;
  std::string told;

  int const observed = scenario.clamps ? int(random() % 4) : 0;
  Ptr<Clamp> atSource;
  Ptr<Clamp> atMirror;
  if (observed & 1) {
    told += " S clamps,";
    atSource = clampOn(dynamicPtrCast<Root>(source), [&](std::size_t p, int value) {
      hop.upperChanged[p] = {value, hop.up.delivered};
    });
  }
  if (observed & 2) {
    told += " M clamps,";
    atMirror = clampOn(dynamicPtrCast<Root>(mirror), [&](std::size_t p, int value) {
      if (mounted) hop.lowerChanged[p] = {value, hop.lowerWritten()};
    });
  }
  auto carry = [&](bool forward, std::size_t most) {
    Kiv::Endpoint& to = forward ? hop.wire->far : hop.wire->near;
    hop.carry(forward, most, [&](std::string_view piece, Received::One const* one) {
      if (forward && one) mounted = true;
      to.receive(piece);
    });
  };
  // Before a host's change, now and then an announcement at the same end. Where an observer
  // changes the place as it hears it, its change comes after and is the last.
  auto announceAt = [&](bool atSourceEnd) {
    Announcement const* const announcement = announcer.next(scenario);
    if (!announcement) return;
    told += std::string(atSourceEnd ? " S" : " M") + " announces " + announcement->name + ",";
    Kiv::Entity& root = atSourceEnd ? *source : *mirror;
    if (std::size_t const p = announcement->place; p != Announcement::none) {
      if (atSourceEnd) {
        hop.upperChanged[p] = {places[p].get(root), hop.up.delivered};
      } else {
        hop.lowerChanged[p] = {places[p].get(root), hop.lowerWritten()};
      }
    }
    announcement->make(root);
  };

  std::size_t const first = random() % places.size();
  std::size_t const spread = 1 + random() % 2;
  for (int step = 0; step < length; ++step) {
    int const kind = int(random() % 10);
    if (kind < 4) {
      bool const atSourceEnd = kind < 2;
      std::size_t const p = (first + random() % spread) % places.size();
      Place const& place = places[p];
      int const value = int(random() % place.values);
      if (!atSourceEnd && !mounted) continue;
      announceAt(atSourceEnd);
      told += std::string(atSourceEnd ? " S" : " M") + " sets " + place.name + " " +
              std::to_string(value) + ",";
      Kiv::Entity& root = atSourceEnd ? *source : *mirror;
      int const before = place.get(root);
      void const* const named = place.entity ? place.entity(root) : nullptr;
      std::size_t const written = hop.lowerWritten();
      place.set(root, value);
      bool const changed =
          place.get(root) != before || (place.entity && place.entity(root) != named);
      // Where an observer clamped the value, its change is the last.
      if (changed && place.get(root) == value) {
        if (atSourceEnd) {
          hop.upperChanged[p] = {value, hop.up.delivered};
        } else {
          hop.lowerChanged[p] = {value, written};
        }
      }
      continue;
    }
    if (kind == 9) {
      if (scenario.other && random() % 2 == 0) {
        int const which = int(random() % 6);
        bool const atSourceEnd = scenario.otherAtSource && random() % 2 == 0;
        if (!atSourceEnd && !mounted) continue;
        announceAt(atSourceEnd);
        told += std::string(atSourceEnd ? " S" : " M") + " other " + std::to_string(which) + ",";
        scenario.other(atSourceEnd ? *source : *mirror, which);
      } else if (random() % 3 == 0) {
        told += " relink,";
        hop.relink(limit);
        mounted = false;
      }
      continue;
    }
    bool forward = kind % 2 == 0;
    std::size_t most = Wire::all;
    if (kind == 6 || kind == 7) most = 1 + random() % 40;
    if (kind == 8) {
      forward = random() % 2 == 0;
      std::string_view const out = (forward ? hop.wire->near : hop.wire->far).output();
      most = firstRecordSize(out) == 0 ? out.size() : firstRecordSize(out);
    }
    told += std::string(forward ? " forward" : " backward") +
            (most == Wire::all ? "" : " " + std::to_string(most)) + ",";
    carry(forward, most);
  }
  // Whatever is under way arrives, the source's first.
  for (int round = 0; round < 10'000; ++round) {
    std::size_t const before = hop.carried();
    carry(true, Wire::all);
    carry(false, Wire::all);
    if (hop.carried() == before) break;
  }

  std::string found;
  if (std::string const ended = hop.wire->settled(); !ended.empty()) found += " ended: " + ended;
  if (!hop.wire->near.quiet() || !hop.wire->far.quiet()) found += " not quiet;";
  for (std::size_t p = 0; p < places.size(); ++p) {
    int const expected = hop.rule(p);
    int const atSourceEnd = places[p].get(*source);
    int const atMirrorEnd = places[p].get(*mirror);
    if (atSourceEnd != expected || atMirrorEnd != expected) {
      found += std::string(" ") + places[p].name + ": expected " + std::to_string(expected) +
               ", source " + std::to_string(atSourceEnd) + ", mirror " +
               std::to_string(atMirrorEnd) + ";";
    }
  }
  if (std::string const apart = difference(source, mirror); !apart.empty()) {
    found += " apart: " + apart;
  }
  if (sharing(places, *source) != sharing(places, *mirror)) {
    found += " one entity at one end, two at the other: " + sharing(places, *source) + " and " +
             sharing(places, *mirror) + ";";
  }
  return found.empty() ? "" : told + " =>" + found;
}

/// What reruns the test that runs now on `seed` alone: its histories of that seed, one for each log
/// size or scenario that it walks, of which the failure names the one.
std::string rerunningHere(Seed seed) {
  ::testing::TestInfo const& test = *::testing::UnitTest::GetInstance()->current_test_info();
  return rerunning(seed) + " --gtest_filter=" + test.test_suite_name() + "." + test.name();
}

/// Runs the histories, announcing where `announcing` says so, and gives how many announcements
/// they made.
std::size_t checkLinks(Scenario const& scenario, Seed histories, int length,
                       bool announcing = false) {
  Seeds const seeds(1, histories);
  int failures = 0;
  std::size_t announced = 0;
  for (std::size_t const limit : {Kiv::NboAttrLog::Out::defaultLimit, Wire::smallest}) {
    for (Seed seed = seeds.first; seed < seeds.end() && failures < 5; ++seed) {
      Announcer announcer(seed, announcing);
      std::string const found = runLink(scenario, seed, limit, length, announcer);
      announced += announcer.announced();
      if (!found.empty()) {
        ++failures;
        ADD_FAILURE() << rerunningHere(seed) << "\n"
                      << (limit == Wire::smallest ? "full logs" : "room") << ", seed " << seed
                      << ":" << found;
      }
    }
  }
  return announced;
}

TEST(CrossingRule, HoldsForValuesOfEveryKind) { checkLinks(ofConfig, 1500, 12); }

Scenario const ofAStatementThatTheMirrorMade{
    statementPlaces,
    [] { return Qos::classMapConfigFactory("map", Qos::mapQos); },
    [](Kiv::Entity&) {},
    false,
    nullptr,
    false,
    [](Kiv::Entity& mirror) {
      static_cast<MapConfig&>(mirror).matchIs(vlan);
      for (Place const& place : statementPlaces) place.set(mirror, 1);
    },
    [](Kiv::Entity& root) -> Ptr<Kiv::Entity const> {
      return static_cast<MapConfig&>(root).match(vlan);
    },
    {
        {"statement's entry", 2,
         [](Kiv::Entity& root) {
           if (Ptr<Statement> const s = static_cast<MapConfig&>(root).match(vlan)) {
             s->intCollNotify(5);
           }
         }},
        {"statement's entry 6", Announcement::none,
         [](Kiv::Entity& root) {
           if (Ptr<Statement> const s = static_cast<MapConfig&>(root).match(vlan)) {
             s->intCollNotify(6);
           }
         }},
        {"statement", Announcement::none,
         [](Kiv::Entity& root) { static_cast<MapConfig&>(root).matchNotify(vlan); }},
    }};

// The mirror's own child, whose records the mirror marks as state where they hold what a new
// child holds.
TEST(CrossingRule, HoldsForAChildThatTheMirrorMade) {
  checkLinks(ofAStatementThatTheMirrorMade, 1000, 12);
}

TEST(CrossingRule, HoldsForSlotsThatNameEntities) { checkLinks(ofReferences, 1000, 12); }

/// Runs one history over a chain: the source, a writable middle, and the last, which writes too.
/// The scenario's other change is made at the last only, or where it may be made at a source, at
/// any end.
std::string runChain(Scenario const& scenario, Seed seed, int length, Announcer& announcer) {
  std::vector<Place> const& places = scenario.places;
  std::mt19937_64 random(seed);
  Ptr<Kiv::Entity> const source = scenario.make();
  Ptr<Kiv::Entity> const middle = scenario.make();
  Ptr<Kiv::Entity> const last = scenario.make();
  Ptr<Kiv::Entity> const ends[] = {source, middle, last};
  scenario.start(*source);
  for (Place const& place : places) place.set(*source, 1);
  std::size_t const limits[] = {Kiv::NboAttrLog::Out::defaultLimit, Wire::smallest};
  std::size_t const firstLimit = limits[random() % 2];
  Hop first(source, middle, firstLimit, places);
  Hop second(middle, last, limits[random() % 2], places);
  first.wire->settle();
  std::string told;

  // The middle's changes count on both hops: as the lower end's on the first, and as the upper
  // end's on the second. Where an observer changed a place, that change is noted as it is made.
  std::vector<bool> clamped(places.size());
  auto changedAt = [&](int end, std::size_t p, int value, std::size_t written) {
    if (end == 0) first.upperChanged[p] = {value, first.up.delivered};
    if (end == 1) first.lowerChanged[p] = {value, written};
    if (end == 1) second.upperChanged[p] = {value, second.up.delivered};
    if (end == 2) second.lowerChanged[p] = {value, written};
  };
  std::vector<Ptr<Clamp>> clamps;
  int const observed = scenario.clamps ? int(random() % 8) : 0;
  for (int end = 0; end < 3; ++end) {
    if (!(observed >> end & 1)) continue;
    told += std::string(" ") + "SDL"[end] + " clamps,";
    clamps.push_back(clampOn(dynamicPtrCast<Root>(ends[end]), [&, end](std::size_t p, int value) {
      clamped[p] = true;
      changedAt(end, p, value, end == 1 ? first.lowerWritten() : second.lowerWritten());
    }));
  }
  /// Notes what `act` changed at an end, and the place that it announced as a change of it: the
  /// middle's, which came from one hop, only on the other.
  auto noting = [&](int end, bool ofUpper, bool ofLower, std::function<void()> const& act,
                    std::size_t announced = Announcement::none) {
    Kiv::Entity& root = *ends[end];
    std::vector<int> before;
    std::vector<void const*> named;
    for (Place const& place : places) {
      before.push_back(place.get(root));
      named.push_back(place.entity ? place.entity(root) : nullptr);
    }
    Hop& above = end == 0 ? first : second;
    Hop& below = end == 1 ? first : second;
    std::size_t const written = below.lowerWritten();
    clamped.assign(places.size(), false);
    act();
    for (std::size_t p = 0; p < places.size(); ++p) {
      int const after = places[p].get(root);
      bool const changed = p == announced || after != before[p] ||
                           (places[p].entity && places[p].entity(root) != named[p]);
      if (!changed || clamped[p]) continue;
      if (ofUpper) above.upperChanged[p] = {after, above.up.delivered};
      if (ofLower) below.lowerChanged[p] = {after, written};
    }
  };
  auto carry = [&](Hop& hop, bool forward, std::size_t most) {
    Kiv::Endpoint& to = forward ? hop.wire->far : hop.wire->near;
    hop.carry(forward, most, [&](std::string_view piece, Received::One const* one) {
      if (&hop == &first && forward) {
        // What the middle takes from the source is its change on the second hop.
        noting(1, true, false, [&] { to.receive(piece); });
      } else if (&hop == &second && !forward) {
        // Each change of the last that the middle applies goes on to the source as the middle's,
        // though it may leave the middle's tree as it was.
        std::size_t const written = first.lowerWritten();
        clamped.assign(places.size(), false);
        to.receive(piece);
        for (std::size_t p = 0; p < places.size(); ++p) {
          if (one && !one->state && places[p].concerns(one->record, first.holderId()) &&
              !clamped[p]) {
            first.lowerChanged[p] = {places[p].get(*middle), written};
          }
        }
      } else {
        to.receive(piece);
      }
    });
  };

  auto announceAt = [&](int end) {
    Announcement const* const announcement = announcer.next(scenario);
    if (!announcement) return;
    told += std::string(" ") + "SDL"[end] + " announces " + announcement->name + ",";
    bool const isUpper = end < 2;
    bool const isLower = end > 0;
    noting(
        end, isUpper, isLower, [&] { announcement->make(*ends[end]); }, announcement->place);
  };

  for (int step = 0; step < length; ++step) {
    int const kind = int(random() % 8);
    if (kind < 3) {
      std::size_t const p = random() % places.size();
      int const value = int(random() % places[p].values);
      announceAt(kind);
      told += std::string(" ") + "SDL"[kind] + " sets " + places[p].name + " " +
              std::to_string(value) + ",";
      bool const isUpper = kind < 2;
      bool const isLower = kind > 0;
      noting(kind, isUpper, isLower, [&] { places[p].set(*ends[kind], value); });
      continue;
    }
    if (kind == 7) {
      if (!scenario.other || random() % 2) continue;
      int const end = scenario.otherAtSource ? int(random() % 3) : 2;
      int const which = int(random() % 6);
      announceAt(end);
      told += std::string(" ") + "SDL"[end] + " other " + std::to_string(which) + ",";
      scenario.other(*ends[end], which);
      continue;
    }
    Hop& hop = kind < 5 ? first : second;
    bool const forward = kind % 2 == 1;
    std::size_t const most = random() % 2 ? Wire::all : 1 + random() % 40;
    told += std::string(&hop == &first ? " first" : " second") + (forward ? " down" : " up") +
            (most == Wire::all ? "" : " " + std::to_string(most)) + ",";
    carry(hop, forward, most);
  }
  for (int round = 0; round < 10'000; ++round) {
    std::size_t const before = first.carried() + second.carried();
    for (Hop* hop : {&first, &second}) {
      carry(*hop, true, Wire::all);
      carry(*hop, false, Wire::all);
    }
    if (first.carried() + second.carried() == before) break;
  }

  std::string found;
  for (Hop* hop : {&first, &second}) {
    if (std::string const ended = hop->wire->settled(); !ended.empty()) found += " ended: " + ended;
    if (!hop->wire->near.quiet() || !hop->wire->far.quiet()) found += " not quiet;";
  }
  for (std::size_t p = 0; p < places.size(); ++p) {
    int const held[] = {places[p].get(*source), places[p].get(*middle), places[p].get(*last)};
    int const top = first.rule(p);
    int const bottom = second.rule(p);
    if (top != held[0] || bottom != held[0] || held[1] != held[0] || held[2] != held[0]) {
      found += std::string(" ") + places[p].name + ": the first hop's rule gives " +
               std::to_string(top) + ", the second's " + std::to_string(bottom) + "; held " +
               std::to_string(held[0]) + ", " + std::to_string(held[1]) + ", " +
               std::to_string(held[2]) + ";";
    }
  }
  std::string const shared[] = {sharing(places, *source), sharing(places, *middle),
                                sharing(places, *last)};
  if (shared[1] != shared[0] || shared[2] != shared[0]) {
    found += " one entity at one end, two at another: " + shared[0] + ", " + shared[1] + ", " +
             shared[2] + ";";
  }
  return found.empty() ? "" : told + " =>" + found;
}

std::size_t checkChains(Scenario const& scenario, Seed histories, int length,
                        bool announcing = false) {
  Seeds const seeds(1, histories);
  int failures = 0;
  std::size_t announced = 0;
  for (Seed seed = seeds.first; seed < seeds.end() && failures < 5; ++seed) {
    Announcer announcer(seed, announcing);
    std::string const found = runChain(scenario, seed, length, announcer);
    announced += announcer.announced();
    if (!found.empty()) {
      ++failures;
      ADD_FAILURE() << rerunningHere(seed) << "\n"
                    << (&scenario.places == &referencePlaces ? "slots" : "values") << ", seed "
                    << seed << ":" << found;
    }
  }
  return announced;
}

TEST(CrossingRule, HoldsOnEachHopOfAChainWithAWritableMiddle) {
  checkChains(ofConfig, 1500, 12);
  checkChains(ofReferences, 800, 12);
}

// Fresh seeds once found these. In the first, the middle takes away a queue that the last's slot
// names, and that the second hop keeps for the last: the middle's copy leaves the first hop at
// once, as the source hears of the removal. In the second, the source's slot names a queue that it
// took away, and the middle passes the slot on to the last ahead of its removal, which waits in a
// full log: the last, which still holds the queue, finds its own copy under the id that it knows.
TEST(CrossingRule, ChainHistoriesThatOnceFailedHold) {
  for (Seed const seed : {Seed{9950334121}, Seed{9991446131}}) {
    Announcer silent(seed, false);
    EXPECT_EQ(runChain(ofReferences, seed, 12, silent), "") << rerunning(seed);
  }
}

// The same histories, in which a host now and then announces an entry first. A suite of its own,
// which `CrossingRule.*` does not run: now and then a seed of it has ended against the rule, each
// time of slots that name queues, as those below once did.
TEST(CrossingRuleAnnounced, HoldsWhateverEitherEndAnnounced) {
  std::size_t announced = 0;
  for (Scenario const* scenario : {&ofConfig, &ofAStatementThatTheMirrorMade, &ofReferences}) {
    announced += checkLinks(*scenario, 1000, 12, true);
  }
  announced += checkChains(ofConfig, 1500, 12, true);
  announced += checkChains(ofReferences, 800, 12, true);
  EXPECT_GT(announced, 0U) << "nothing was announced";
}

// Histories that once ended against the rule. In the first, the mirror announced a queue that one
// of its slots names, and sent again another slot of its own, which named a queue that it had taken
// away. That record stood over the source's later change of the slot, made after the source had
// the mirror's. In the second, a link was made anew, and the mirror announced the statement that it
// held from the link before, ahead of the source's walk: it sent the statement's state as its own
// change, which stood over a change of the source's made meanwhile. In the third, the mirror
// announced a queue that the source had made anew, and named it in a slot: the source found nothing
// under the old queue's id, and sent its own slot back. In the fourth, the source named in a slot a
// queue that it had made anew, whose creation gave way at the writable mirror to the mirror's
// announcement of the old one, and the mirror sent its own slot back. In the chain, the last named
// in a slot the queue that it had announced after the middle had made it anew, and the middle,
// which had taken the new one away too by the time the slot came, found nothing there and sent its
// own slot back. In the fifth, the mirror announced a queue that the source then made anew and
// took away again, all before it heard of the announcement; the mirror kept the new queue against
// that removal and named it in a slot, which found nothing at the source. In the sixth, the link
// was made anew while the mirror's changes of a slot were under way, and the source then named a
// queue in the slot: an entity of the mirror's that was built alike does not take the place of the
// one that the peer names, once a slot there names that one already, and each end holds one entity
// where the other does.
TEST(CrossingRuleAnnounced, HistoriesThatOnceFailedHold) {
  struct Once {
    Scenario const* scenario;
    Seed seed;
  };
  for (Once const once :
       {Once{&ofReferences, 40001500170}, Once{&ofAStatementThatTheMirrorMade, 40001480429},
        Once{&ofReferences, 40026066923}, Once{&ofReferences, 40060022376},
        Once{&ofReferences, 41612170548}, Once{&ofReferences, 98000008756}}) {
    for (std::size_t const limit : {Kiv::NboAttrLog::Out::defaultLimit, Wire::smallest}) {
      Announcer announcer(once.seed, true);
      EXPECT_EQ(runLink(*once.scenario, once.seed, limit, 12, announcer), "")
          << rerunning(once.seed);
    }
  }
  Seed const chain{40701459765};
  Announcer announcer(chain, true);
  EXPECT_EQ(runChain(ofReferences, chain, 12, announcer), "") << rerunning(chain);
}

}  // namespace
}  // namespace Testing
