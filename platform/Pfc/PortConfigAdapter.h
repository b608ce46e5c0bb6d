#pragma once

#include <Kiv/log/StreamAdapter.h>
#include <Pfc/PortConfig.h>

namespace Pfc {

/// Streams a port's one changeable attribute.
class KIV_PUBLIC PortConfig::KivNboAttrLogSa : public Kiv::StreamAdapter {
 public:
  KivNboAttrLogSa(Kiv_BitSet bits, Kiv::Ptr<PortConfig> const& port, Kiv::U32,
                  Kiv::Ptr<Out> const& out, Kiv::PtrInterface* owner)
      : StreamAdapter(bits, port.ptr(), out, owner) {}

  /// Writes the flag now, or leaves it pending.
  void onEnabled();
  bool changeWaits(Kiv::AttributeId id) const override;

  Kiv::KivType* streamedType() const override { return PortConfig::_fwkType(); }
  void onChange(Kiv::AttributeId, void const*) override { onEnabled(); }
  bool kivInstantiateSerialize() override { return true; }
  Kiv::Ptr<Kiv::NboAttrLog::FlowOut> flowOutIs(Kiv::Ptr<Out> const&, Kiv::ConnectDesc const&, bool,
                                               Kiv::AttributeId) override;
  Kiv::AttributeId handleAttrFlowOut(Kiv::AttributeId) override;
  /// A port has no constant argument.
  bool hasConstantsOf(Kiv::Entity const&) const override { return true; }
  bool doAdoptArguments(Kiv::Entity const& other) override;

 protected:
  void writeArguments(Out& out) override;
  bool receive(Incoming& record) override;

 private:
  class FlowOut;

  PortConfig& port() const { return static_cast<PortConfig&>(*rawNotifier()); }
  FlowOut* pending() const;
  /// True if the flag is on the log, or needs no record.
  bool writeEnabled();
  void apply(bool enabled);
};

}  // namespace Pfc
