/*
 * Makes a port's flag reachable through reflection and announces its changes. `Type` describes the
 * class, builds ports from the stream and hands out a `Handle`, which turns a get or set by
 * attribute id into a call of `enabled` or `enabledIs`. A set through a handle thus notifies just
 * as a direct one does.
 */
#include <Kiv/log/In.h>
#include <Kiv/reflect/GenericIfEntity.h>
#include <Pfc/PortConfig.h>

namespace Pfc {
namespace {

using Kiv::AttributeId;
using Kiv::GenericIf;
using Kiv::Ptr;

class Handle : public Kiv::GenericIfEntity {
 public:
  Handle(PortConfig* port, bool isConst) : GenericIfEntity(port, isConst) {}

  Kiv::KivType* type() const override { return PortConfig::_fwkType(); }

  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                             Ptr<GenericIf> const& value) override {
    if (op.attributeId != PortConfig::enabledId) {
      return GenericIfEntity::attributeOp(op, index, value);
    }
    refuseChangeIfConst(op);
    auto& port = static_cast<PortConfig&>(entity());
    if (index) throwBadIndexAttrException("enabled");
    if (op.opId == AttributeOp::get) return result(port.enabled());
    if (op.opId != AttributeOp::set) throwOpNotSupportedException("enabled", op.opId);
    // The cast to `bool*` rests on the type object passed to `unwrap`; the two must name the same
    // type.
    port.enabledIs(
        *static_cast<bool*>(unwrap(value.ptr(), Kiv::Builtin<bool>::_fwkType(), "enabled")));
    return nullptr;
  }

  void onChange(AttributeId id, void const*) override {
    if (!kivOnAttribute(id, nullptr)) onAttribute(id);
  }

  void handleNotification(Kiv::ActivityConfig*) override {
    // The id taken only tells that something is pending. `enabled` is the one attribute that the
    // class adds, so it is what gets reported; a second would need the id itself.
    if (takePendingAttributeId()) onAttribute(PortConfig::enabledId);
  }
};

class Type : public Kiv::KivType {
 public:
  Type() : KivType("PortConfig", Kiv::Entity::_fwkType()) {
    using namespace Kiv::AttrFlag;
    sizeIs(sizeof(PortConfig));
    isEntityIs(true);
    hasGenericIfSupportIs(true);
    // The arguments are listed in the order of the constructor's parameters.
    constructorArgNameQEnq("name");
    constructorArgTypeQEnq("Kiv::Name");
    constructorArgNameQEnq("enabled");
    constructorArgTypeQEnq("bool");
    for (auto const& attr : baseType()->attributeQ()) attributeQEnq(attr->inheritedBy(*this));
    defineAttr("enabled", Kiv::Builtin<bool>::_fwkType(),
               writable | constructorArgument | notifying | stored, PortConfig::enabledId);
  }

  using KivType::genericIf;
  using KivType::newEntity;

  Ptr<GenericIf> genericIf_(PtrInterface* object, bool isConst) const override {
    return new Handle(dynamic_cast<PortConfig*>(object), isConst);
  }

  Ptr<GenericIf> genericIf(Kiv::String8 const& text, bool isConst) const override {
    return genericIf_(strepToEntity(text, *this).ptr(), isConst);
  }

  Ptr<Kiv::Entity> newEntity(Ptr<Kiv::NboAttrLog::In> const& in, Kiv::Kiv_BitSet, Kiv::U32,
                             PtrInterface*) const override {
    // The name comes before the flag, as the adapter's `writeArguments` puts them. Reading into
    // locals fixes that order, which the evaluation of constructor arguments would not.
    Kiv::Name const name = in->nextString();
    bool const enabled = in->nextbool();
    return new PortConfig(name, enabled);
  }
};

[[maybe_unused]] Kiv::KivType* const enteredAtLoad = PortConfig::_fwkType();

}  // namespace

Kiv::KivType* PortConfig::_fwkType() {
  static Kiv::KivType* const type = Kiv::enterType(new Type, "Pfc::PortConfig");
  return type;
}

Kiv::KivType* PortConfig::fwkType() const { return _fwkType(); }

Kiv::String8 PortConfig::attributeString(AttributeId id) const {
  return id == enabledId ? "enabled" : Entity::attributeString(id);
}

void PortConfig::enabledIs(bool enabled) {
  // Stores the new value and compares the old one, so setting true on a port that holds true
  // neither counts nor notifies. The value is in place before `deliver`, so a notifiee that reads
  // `enabled` sees the new one.
  if (std::exchange(enabled_, enabled) == enabled) return;
  countChange();
  deliver(enabledId, nullptr, [](PtrInterface::NotifieeConst& notifiee, void const*) {
    static_cast<NotifieeConst&>(notifiee).onEnabled();
  });
}

bool PortConfig::NotifieeConst::observes(Kiv::Entity const& entity) const {
  return dynamic_cast<PortConfig const*>(&entity);
}

}  // namespace Pfc
