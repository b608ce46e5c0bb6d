#include <Kiv/type/KivType.h>
#include <Pfc/PortConfigAdapter.h>

namespace Pfc {

using Adapter = PortConfig::KivNboAttrLogSa;
using Kiv::AttributeId;
using Kiv::Ptr;

class Adapter::FlowOut : public Kiv::NboAttrLog::FlowOut {
 public:
  using Kiv::NboAttrLog::FlowOut::FlowOut;

  bool hasDirtyAttributes() const override { return dirty; }
  void mark(AttributeId id) override { dirty |= id == enabledId; }
  /// The flag travels in the creation record.
  void markFrom(AttributeId) override {}

  bool dirty = false;
  /// The flag waits because this end changed it, not only to be sent again.
  bool changed = false;
};

bool PortConfig::kivHasAttrLogInterface() const { return true; }

Ptr<Kiv::StreamAdapter> PortConfig::newAdapter(Kiv::Kiv_BitSet bits, Kiv::U32 depth,
                                               Ptr<Kiv::NboAttrLog::Out> const& out,
                                               Kiv::PtrInterface* owner) {
  return new Adapter(bits, this, depth, out, owner);
}

Ptr<Kiv::NboAttrLog::FlowOut> Adapter::flowOutIs(Ptr<Out> const&, Kiv::ConnectDesc const&, bool,
                                                 AttributeId) {
  return new FlowOut(*this);
}

Adapter::FlowOut* Adapter::pending() const { return static_cast<FlowOut*>(flowOut()); }

void Adapter::onEnabled() {
  if (!writeEnabled() && pending()) pending()->changed = true;
}

bool Adapter::writeEnabled() {
  static Kiv::KivAttr const* const attr = streamedType()->attrWithId(enabledId).ptr();
  Gate const verdict = gateFor(enabledId, nullptr, attr);
  if (verdict == Gate::later) {
    resend(enabledId);
    return false;
  }
  if (verdict == Gate::open) {
    if (!prepareImmediateTransmission(enabledId)) {
      resend(enabledId);
      return false;
    }
    beginRecord({.attributeId = enabledId, .variableSize = false, .valueSize = sizeof(bool)})
        .putNumber(Kiv::U8{port().enabled()});
    endRecord();
  }
  if (pending()) pending()->dirty = pending()->changed = false;
  return true;
}

bool Adapter::changeWaits(AttributeId id) const {
  if (id != enabledId || has(authoritative)) return false;
  // Or the change has gone in a record that the source, which answers it, had yet to see.
  return (pending() && pending()->changed) || ownChangeUnseen(enabledId);
}

AttributeId Adapter::handleAttrFlowOut(AttributeId) {
  // A port in doubt waits until the peer has sent it again. One that has left the tree waits for
  // nothing: the peer has let go of it.
  if (has(unconfirmed) && !isUnderRoot() && pending())
    pending()->dirty = pending()->changed = false;
  FlagAnchor const scheduled(*this, inScheduledFlowOut, true);
  if (pending() && pending()->dirty) writeEnabled();
  return 0;
}

void Adapter::writeArguments(Out& out) {
  out.putString(port().name().view());
  out.putNumber(Kiv::U8{port().enabled()});
}

bool Adapter::receive(Incoming& record) {
  if (record.id != enabledId) return false;
  bool const enabled = record.in.nextbool();
  if (record.apply && !changeWaits(enabledId)) apply(enabled);
  return true;
}

bool Adapter::doAdoptArguments(Kiv::Entity const& other) {
  apply(static_cast<PortConfig const&>(other).enabled());
  return true;
}

void Adapter::apply(bool enabled) {
  auto const holdsAsked = [&] { return port().enabled() == enabled; };
  IsActiveAnchor const anchor(*this, enabledId, nullptr, nullptr, holdsAsked);
  port().enabledIs(enabled);
}

}  // namespace Pfc
