/*
 * Describes the watchdog's two values to the runtime. One table of fields serves the recovery
 * settings in all their forms: the parsing and reading constructors, `appendTo` and `writeTo` work
 * through it, the type object takes its attributes from it, and the handle finds a field in it by
 * id. The action needs only its enumerators and a type object.
 */
#include <Kiv/reflect/DefineValue.h>
#include <Pfc/Watchdog.h>

namespace Pfc {

using Config = WatchdogRecoveryConfig;

// Being nested in the class, it may take the offsets of private members.
struct Config::Description {
  // The order gives the attribute ids: `_fwkType` counts up from `firstId`, so `recoveryTime` has
  // that id and `forced` the next.
  static constexpr Kiv::Field fields[] = {
      {"recoveryTime", &Kiv::valueOps<double>, offsetof(Config, recoveryTime_), false, true},
      {"forced", &Kiv::valueOps<bool>, offsetof(Config, forced_), false, true},
  };
  static constexpr Kiv::Structure structure{"WatchdogRecoveryConfig", "Pfc::WatchdogRecoveryConfig",
                                            fields};

  class Handle : public Kiv::GenericIfValue {
   public:
    Kiv::Ptr<GenericIf> attributeOp(AttributeOp const& op, Kiv::Ptr<GenericIf const> const& index,
                                    Kiv::Ptr<GenericIf> const& value) override {
      refuseChangeIfConst(op);
      Kiv::Field const* const field = structure.field(op.attributeId);
      return field ? fieldOp(*field, address_, op, index.ptr(), value.ptr())
                   : GenericIf::attributeOp(op, index, value);
    }

   protected:
    using GenericIfValue::GenericIfValue;
  };
};

namespace {

constexpr Kiv::Enumerator actions[] = {
    {"watchdogActionNone", watchdogActionNone},
    {"watchdogActionDisablePort", watchdogActionDisablePort},
    {"watchdogActionDrop", watchdogActionDrop},
    {"watchdogActionNotifyOnly", watchdogActionNotifyOnly},
};
// Takes the function, not the type that it returns, so this can be a constant while the type is
// made on the first call.
constexpr Kiv::Enumeration enumeration{"WatchdogAction", "Pfc::WatchdogAction", actions,
                                       _fwkType_WatchdogAction};

[[maybe_unused]] Kiv::KivType* const enteredAtLoad[] = {_fwkType_WatchdogAction(),
                                                        Config::_fwkType()};

}  // namespace

// The argument only selects the overload; its value is not looked at.
Kiv::Enumeration const& enumerationOf(WatchdogAction) { return enumeration; }

Kiv::KivType* _fwkType_WatchdogAction() {
  static Kiv::KivType* const type = Kiv::defineEnumeration<WatchdogAction>();
  return type;
}

Config::WatchdogRecoveryConfig(Kiv::String8::IteratorConst& it,
                               Kiv::String8::IteratorConst const& end) {
  Description::structure.parse(this, it, end);
}

Config::WatchdogRecoveryConfig(Kiv::NboAttrLog::In* in, Kiv::StreamBogon) {
  Description::structure.read(this, *in);
}

void Config::appendTo(std::string& text) const { Description::structure.appendTo(text, this); }
void Config::writeTo(Kiv::NboAttrLog::Out& out) const { Description::structure.write(out, this); }

Kiv::KivType* Config::_fwkType() {
  // The attributes are added before `type` is set, so no caller of this function gets the type
  // without them.
  static Kiv::KivType* const type = [] {
    using namespace Kiv::AttrFlag;
    Kiv::Structure const& structure = Description::structure;
    Kiv::KivType* const made =
        Kiv::defineValue(structure.name, structure.fullName, Kiv::valueOps<Config>,
                         Kiv::ValueHandle<Config, Description::Handle>::make);
    Kiv::AttributeId id = Kiv::Structure::firstId;
    for (Kiv::Field const& field : structure.fields) {
      made->defineAttr(field.name, field.ops->type(), writable | ofValue | stored, id++);
    }
    return made;
  }();
  return type;
}

}  // namespace Pfc
