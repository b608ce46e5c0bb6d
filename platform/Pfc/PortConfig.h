/*
 * Holds one flag for a port and lets others watch it: `enabledIs` changes the flag, and a
 * `NotifieeConst` hears of that through `onEnabled`.
 */
#pragma once

#include <Kiv/entity/Entity.h>

namespace Pfc {

/// The priority flow control of one port.
class KIV_PUBLIC PortConfig : public Kiv::Entity {
 public:
  class NotifieeConst;
  class KivNboAttrLogSa;

  // The handle, the type object and the stream adapter all know the flag by this id.
  static constexpr Kiv::AttributeId enabledId = Kiv::RuntimeId::firstOwn;

  PortConfig(Kiv::Name name, bool enabled) : Entity(std::move(name)), enabled_(enabled) {}

  static Kiv::KivType* _fwkType();
  Kiv::KivType* fwkType() const override;
  Kiv::String8 attributeString(Kiv::AttributeId id) const override;
  bool kivHasAttrLogInterface() const override;

  bool const& enabled() const { return enabled_; }
  void enabledIs(bool enabled);

 protected:
  Kiv::Ptr<Kiv::StreamAdapter> newAdapter(Kiv::Kiv_BitSet bits, Kiv::U32 depth,
                                          Kiv::Ptr<Kiv::NboAttrLog::Out> const& out,
                                          Kiv::PtrInterface* owner) override;

 private:
  bool enabled_;
};

class KIV_PUBLIC PortConfig::NotifieeConst : public Kiv::Entity::NotifieeConst {
 public:
  NotifieeConst() { hasCallbacksIs(true); }

  // Casts without a check of its own and relies on the notifier being a `PortConfig`, which is
  // what `observes` tests.
  Kiv::Ptr<PortConfig const> notifier() const { return static_cast<PortConfig*>(rawNotifier()); }
  virtual void onEnabled() {}

 protected:
  bool observes(Kiv::Entity const& entity) const override;
};

}  // namespace Pfc
