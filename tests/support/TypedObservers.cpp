/*
 * Wraps the notifiee classes of several entity types so that their callbacks end in a test's
 * `Answer`. A lookup walks the constant table `makers`, whose rows pair a `dynamic_cast` test with
 * a function that builds the matching observer. The constructor of `Typed` binds that observer to
 * its entity; from then on `heard` and `heardAbout` settle which entity the answer receives.
 * Supporting a further type takes an observer class and a row in `makers`.
 */
#include "support/TypedObservers.h"

#include <Qos/Qos.h>

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Ptr;

/// The child that a const lookup gives, as one that an answer may change.
template <class Child>
Kiv::Entity* changeable(Ptr<Child const> const& child) {
  // A null child stays null here, and `heardAbout` then falls back to the observed entity. That is
  // how the callback for an entry that is gone still gets an answer.
  return const_cast<Child*>(child.ptr());
}

// `Base` supplies the callbacks to override and `Observed` the entity's type. They are separate
// parameters because an observer class may be bound to an entity of a type derived from the one it
// observes.
template <class Base, class Observed>
class Typed : public Base {
 public:
  Typed(Ptr<Observed> const& entity, Answer answer) : answer_(std::move(answer)) {
    this->isWeakReferenceIs(true);
    this->isRegisteredNotifieeIs(true);
    this->notifierIs(entity);
  }

  void onParent() override { heard(); }
  void onVersion() override { heard(); }

 protected:
  // The static cast holds because the constructor accepts nothing but an `Observed`. It
  // dereferences the notifier, so it may be called only while one is bound.
  Observed const& observed() const { return static_cast<Observed const&>(*this->rawNotifier()); }
  void heard() { heardAbout(nullptr); }
  void heardAbout(Kiv::Entity* about) {
    // The answer may let go of this observer, and `answer_` would go with it. The local copy keeps
    // the running function alive, and no member is touched after the call.
    Answer const answer = answer_;
    answer(about ? about : this->rawNotifier());
  }

 private:
  Answer answer_;
};

class IntfConfigObserver : public Typed<IntfConfig::Notifiee, IntfConfig> {
 public:
  using Typed::Typed;
  void onTrustMode() override { heard(); }
  void onDefaultCos() override { heard(); }
  void onDefaultDscp() override { heard(); }
  void onShapeRate() override { heard(); }
  // A keyed attribute has three callbacks, and only the one with a key can name a child. The
  // lookup happens after the change, so it finds the entry as it now stands.
  void onTxQueueConfig(TxQueue const& key) override {
    heardAbout(changeable(observed().txQueueConfig(key)));
  }
  void onTxQueueConfigkivImmediate() override { heard(); }
  void onTxQueueConfig() override { heard(); }
  void onPfcPortConfig() override { heard(); }
  void onFabricPfcDlb() override { heard(); }
};

// A template over the base, so that the plain and the named policer share these overrides though
// their `Notifiee` classes differ. `this->` is needed because the base depends on the template's
// parameters.
template <class Base, class Observed>
class PolicerObserverOf : public Typed<Base, Observed> {
 public:
  using Typed<Base, Observed>::Typed;
  void onCir() override { this->heard(); }
  void onBc() override { this->heard(); }
  void onPir() override { this->heard(); }
  void onBe() override { this->heard(); }
  void onNamed() override { this->heard(); }
  void onCirUnit() override { this->heard(); }
  void onBcUnit() override { this->heard(); }
  void onPirUnit() override { this->heard(); }
  void onBeUnit() override { this->heard(); }
  void onCmdVersion() override { this->heard(); }
  void onGreenActions(ActionType key) override {
    this->heardAbout(changeable(this->observed().greenActions(key)));
  }
  void onGreenActionskivImmediate() override { this->heard(); }
  void onGreenActions() override { this->heard(); }
  void onYellowActions(ActionType key) override {
    this->heardAbout(changeable(this->observed().yellowActions(key)));
  }
  void onYellowActionskivImmediate() override { this->heard(); }
  void onYellowActions() override { this->heard(); }
  void onRedActions(ActionType key) override {
    this->heardAbout(changeable(this->observed().redActions(key)));
  }
  void onRedActionskivImmediate() override { this->heard(); }
  void onRedActions() override { this->heard(); }
};
using PolicerObserver = PolicerObserverOf<PolicerConfig::Notifiee, PolicerConfig>;

class NamedPolicerObserver
    : public PolicerObserverOf<NamedPolicerConfig::Notifiee, NamedPolicerConfig> {
 public:
  using PolicerObserverOf::PolicerObserverOf;
  void onShared() override { heard(); }
  void onParamChangeVersion() override { heard(); }
};

class ClassActionObserver : public Typed<ClassAction::Notifiee, ClassAction> {
 public:
  using Typed::Typed;
  void onPolicyAction(ActionType key) override {
    heardAbout(changeable(observed().policyAction(key)));
  }
  void onPolicyActionkivImmediate() override { heard(); }
  void onPolicyAction() override { heard(); }
  void onPolicer() override { heardAbout(changeable(observed().policer())); }
  void onCount() override { heard(); }
};

class ActionObserver : public Typed<Action::Notifiee, Action> {
 public:
  using Typed::Typed;
  void onRate() override { heardAbout(changeable(observed().rate())); }
  void onValue() override { heard(); }
};

class ActionRateObserver : public Typed<ActionRate::Notifiee, ActionRate> {
 public:
  using Typed::Typed;
  void onRateUnit() override { heard(); }
  void onVal() override { heard(); }
};

/// Makes an `Observer` of an entity that is an `Observed`.
struct Maker {
  // Shown to tell the rows apart; two rows use the same observer class for different entity types.
  char const* kind;
  bool ofTheBase;
  bool (*fits)(Kiv::Entity const& entity);
  Ptr<Kiv::PtrInterface::NotifieeConst> (*make)(Ptr<Kiv::Entity> const& entity, Answer answer);
};

template <class Observer, class Observed>
constexpr Maker makerOf(char const* kind, bool ofTheBase = false) {
  // Neither lambda captures anything, so both convert to plain function pointers and the table can
  // be `constexpr`. `make` expects an entity that `fits` has accepted, as the cast would otherwise
  // yield null.
  return {
      kind, ofTheBase,
      [](Kiv::Entity const& entity) { return dynamic_cast<Observed const*>(&entity) != nullptr; },
      [](Ptr<Kiv::Entity> const& entity, Answer answer) -> Ptr<Kiv::PtrInterface::NotifieeConst> {
        return new Observer(dynamicPtrCast<Observed>(entity), std::move(answer));
      }};
}

/// The most derived type first.
constexpr Maker makers[] = {
    makerOf<NamedPolicerObserver, NamedPolicerConfig>("NamedPolicerConfig"),
    makerOf<PolicerObserver, NamedPolicerConfig>("PolicerConfig of a NamedPolicerConfig", true),
    makerOf<PolicerObserver, PolicerConfig>("PolicerConfig"),
    makerOf<ClassActionObserver, ClassAction>("ClassAction"),
    makerOf<ActionObserver, Action>("Action"),
    makerOf<ActionRateObserver, ActionRate>("ActionRate"),
    makerOf<IntfConfigObserver, IntfConfig>("IntfConfig"),
};

// The first fitting row wins. A `NamedPolicerConfig` also passes the test of the plain
// "PolicerConfig" row, so that row must stay below the named one.
Maker const* makerFor(Kiv::Entity const& entity, bool ofTheBase) {
  for (Maker const& each : makers) {
    if (each.ofTheBase == ofTheBase && each.fits(entity)) return &each;
  }
  return nullptr;
}

}  // namespace

std::size_t typedObserverKindCount() { return std::size(makers); }

bool hasTypedObserver(Kiv::Entity const& entity) { return makerFor(entity, false); }

TypedObserver typedObserverOf(Ptr<Kiv::Entity> const& entity, bool ofTheBase, Answer answer) {
  // Without a row for the base, the entity's usual observer is made instead: a `ClassAction` gets
  // the kind "ClassAction" whatever `ofTheBase` says.
  Maker const* maker = ofTheBase ? makerFor(*entity, true) : nullptr;
  if (!maker) maker = makerFor(*entity, false);
  if (!maker) return {};
  return {maker->make(entity, std::move(answer)), maker->kind};
}

}  // namespace Testing
