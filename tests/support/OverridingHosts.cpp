/*
 * Builds subclasses of policers and class actions whose mutators alter or refuse a change before
 * handing it to the base. A twin joins the entity type with `Overrides`, which holds the
 * adjustment bits, the host's `adjusts` callback and two flags that, once set, stay set. A mutator
 * first checks that the change is real, then asks `adjusts`, then notes any difference and calls
 * the base. `breachOf` and `hasAdjusted` later read those flags through a cast from the entity to
 * `Overrides`.
 */
#include "support/OverridingHosts.h"

#include <Qos/Qos.h>

#include <algorithm>

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Ptr;

/// What the overrides of every type share.
class Overrides {
 public:
  Overrides(unsigned adjustments, std::function<bool()> adjusts)
      : adjustments_(adjustments), adjusts_(std::move(adjusts)) {}
  virtual ~Overrides() = default;

  virtual std::string breach() const = 0;
  bool adjusted() const { return adjusted_; }

 protected:
  /// Whether the override adjusts this change in that way.
  bool adjusts(Adjustment adjustment) {
    // The callback is asked before the bit is tested, so a change made while it is off is recorded
    // even for an adjustment that this twin lacks. Call this only for a real change, as one false
    // answer silences `breach` for good.
    bool const on = adjusts_();
    everOff_ = everOff_ || !on;
    return on && (adjustments_ & adjustment);
  }
  /// Whether every change so far went through the adjustment.
  bool alwaysAdjusted(Adjustment adjustment) const {
    // True before the first change too, so the constructor must already leave values that satisfy
    // `breach`.
    return !everOff_ && (adjustments_ & adjustment);
  }
  void noteAdjusted(bool changed) { adjusted_ = adjusted_ || changed; }

 private:
  unsigned adjustments_;
  std::function<bool()> adjusts_;
  bool everOff_ = false;
  bool adjusted_ = false;
};

template <class Unit>
bool isEnumerator(Unit unit, Unit last) {
  // Expects enumerators that run from 0 to `last` without gaps; `last` itself is accepted.
  return unit >= Unit(0) && unit <= last;
}

template <class Base>
class OverridingPolicerOf : public Base, public Overrides {
 public:
  // The base's constructor does not pass through `cirIs`, so the rate is rounded here, without
  // asking `adjusts`.
  OverridingPolicerOf(PolicerConfig const& plain, unsigned adjustments,
                      std::function<bool()> adjusts)
      : Base(plain.name(), (adjustments & roundsTheRate) ? rounded(plain.cir()) : plain.cir(),
             plain.bc(), plain.pir(), plain.be()),
        Overrides(adjustments, std::move(adjusts)) {}

  // Each adjusts only a new value, so that setting the value held changes nothing.
  void cirIs(U64 const& asked) override {
    // Returning before `adjusts` also keeps a repeated value from counting as a change made while
    // off.
    if (asked == held().cir()) return Base::cirIs(asked);
    U64 value = asked;
    if (adjusts(roundsTheRate)) value = rounded(value);
    // The peak goes up before the rate is stored. With rate 800 and peak 900, asking for 1003
    // rounds to 1000, sets the peak to 1000, then the rate. If 1000 is already held, 1003 rounds
    // to the held rate and the peak is left alone.
    if (adjusts(raisesThePeak) && held().pir() < value && value != held().cir()) {
      noteAdjusted(true);
      this->pirIs(value);
    }
    noteAdjusted(value != asked);
    Base::cirIs(value);
  }
  void cmdVersionIs(U32 asked) override {
    if (asked == held().cmdVersion()) return Base::cmdVersionIs(asked);
    // Asking for 5000 stores 4096 and is noted; 4096 or less passes unaltered.
    U32 const value = adjusts(capsTheVersion) ? std::min(asked, versionCap) : asked;
    noteAdjusted(value != asked);
    Base::cmdVersionIs(value);
  }
  void cirUnitIs(RateUnit unit) override {
    if (refuses(unit, rateUnitInvalid)) return;
    Base::cirUnitIs(unit);
  }
  void pirUnitIs(RateUnit unit) override {
    if (refuses(unit, rateUnitInvalid)) return;
    Base::pirUnitIs(unit);
  }
  void bcUnitIs(BurstUnit unit) override {
    if (refuses(unit, burstUnitPackets)) return;
    Base::bcUnitIs(unit);
  }
  void beUnitIs(BurstUnit unit) override {
    if (refuses(unit, burstUnitPackets)) return;
    Base::beUnitIs(unit);
  }

  Ptr<Action> redActionsIs(ActionType type) override {
    // `adjusts` comes before the yellow test, so a new red action counts as a change even when its
    // yellow one exists.
    if (!held().redActions(type) && adjusts(pairsRedWithYellow) && !held().yellowActions(type)) {
      noteAdjusted(true);
      this->yellowActionsIs(type);
    }
    return Base::redActionsIs(type);
  }
  Ptr<Action> redActionsDel(ActionType type) override {
    // Must precede the base's removal, because `dropGreen` acts only while the red action is still
    // present.
    dropGreen(type);
    return Base::redActionsDel(type);
  }
  Ptr<Action> redActionsDel(typename Base::RedActionsCollection::Iterator& at) override {
    // The green action is no neighbour of the red ones, so the iterator stays valid.
    dropGreen(at.key());
    return Base::redActionsDel(at);
  }

  std::string breach() const override {
    PolicerConfig const& self = held();
    if (alwaysAdjusted(roundsTheRate) && self.cir() % rateStep != 0) {
      return "cir " + std::to_string(self.cir()) + " is not rounded";
    }
    if (alwaysAdjusted(capsTheVersion) && self.cmdVersion() > versionCap) {
      return "cmdVersion " + std::to_string(self.cmdVersion()) + " is above the cap";
    }
    if (alwaysAdjusted(refusesUnknownUnits) && !(isEnumerator(self.cirUnit(), rateUnitInvalid) &&
                                                 isEnumerator(self.pirUnit(), rateUnitInvalid) &&
                                                 isEnumerator(self.bcUnit(), burstUnitPackets) &&
                                                 isEnumerator(self.beUnit(), burstUnitPackets))) {
      return "a unit is no enumerator";
    }
    return "";
  }

 private:
  PolicerConfig const& held() const { return *this; }
  // Takes off the remainder: 1003 loses 3 and gives 1000, and 7 gives 0.
  static U64 rounded(U64 value) { return value - value % rateStep; }

  void dropGreen(ActionType type) {
    if (held().redActions(type) && held().greenActions(type) && adjusts(dropsGreenWithRed)) {
      noteAdjusted(true);
      this->greenActionsDel(type);
    }
  }

  template <class Unit>
  bool refuses(Unit unit, Unit last) {
    // Asks `adjusts` for valid units as well, so each unit set while off is recorded.
    bool const refused = adjusts(refusesUnknownUnits) && !isEnumerator(unit, last);
    noteAdjusted(refused);
    return refused;
  }
};

class OverridingClassAction : public ClassAction, public Overrides {
 public:
  OverridingClassAction(ClassAction const& plain, unsigned adjustments,
                        std::function<bool()> adjusts)
      : ClassAction(plain.name()), Overrides(adjustments, std::move(adjusts)) {}

  Ptr<PolicerConfig> policerIs(Kiv::Name name, U64 const& cir, U32 bc, U64 const& pir,
                               U32 be) override {
    // A new policer, not the one held.
    Ptr<PolicerConfig const> const present = static_cast<ClassAction const&>(*this).policer();
    if ((!present || present->name() != name) && adjusts(countsPolicedClasses)) {
      // Reads `count` before it is set, so a class that already counts is not noted as adjusted.
      noteAdjusted(!static_cast<ClassAction const&>(*this).count());
      countIs(true);
    }
    return ClassAction::policerIs(std::move(name), cir, bc, pir, be);
  }

  std::string breach() const override { return ""; }
};

}  // namespace

bool hasVirtualMutators(Kiv::KivType const& type) {
  for (Kiv::KivType const* each :
       {PolicerConfig::_fwkType(), NamedPolicerConfig::_fwkType(), ClassAction::_fwkType()}) {
    if (&type == each) return true;
  }
  return false;
}

Ptr<Kiv::Entity> overridingTwinOf(Kiv::Entity const& plain, unsigned adjustments,
                                  std::function<bool()> adjusts) {
  // Tried before `PolicerConfig`, from which it derives; in the other order a named policer would
  // get a twin of the plain type.
  if (auto const* named = dynamic_cast<NamedPolicerConfig const*>(&plain)) {
    return new OverridingPolicerOf<NamedPolicerConfig>(*named, adjustments, std::move(adjusts));
  }
  if (auto const* policer = dynamic_cast<PolicerConfig const*>(&plain)) {
    return new OverridingPolicerOf<PolicerConfig>(*policer, adjustments, std::move(adjusts));
  }
  if (auto const* actions = dynamic_cast<ClassAction const*>(&plain)) {
    return new OverridingClassAction(*actions, adjustments, std::move(adjusts));
  }
  return nullptr;
}

std::string breachOf(Kiv::Entity const& twin) {
  // A cast sideways, from the entity base to the unrelated `Overrides` base; it gives null for an
  // entity that is no twin.
  auto const* overrides = dynamic_cast<Overrides const*>(&twin);
  return overrides ? overrides->breach() : "";
}

bool hasAdjusted(Kiv::Entity const& twin) {
  auto const* overrides = dynamic_cast<Overrides const*>(&twin);
  return overrides && overrides->adjusted();
}

}  // namespace Testing
