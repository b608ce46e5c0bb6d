#pragma once

#include <Kiv/value/ValueTraits.h>

namespace Pfc {

KIV_USE_VALUE_FUNCTIONS;

/// What the watchdog does about a queue that flow control has stalled.
enum WatchdogAction : int {
  watchdogActionNone,
  watchdogActionDisablePort,
  watchdogActionDrop,
  watchdogActionNotifyOnly,
};

KIV_PUBLIC Kiv::Enumeration const& enumerationOf(WatchdogAction);
KIV_PUBLIC Kiv::KivType* _fwkType_WatchdogAction();

/// Raises a range error for a number that is no enumerator.
inline WatchdogAction WatchdogActionInstance(Kiv::U32 number) {
  return WatchdogAction(enumerationOf(WatchdogAction()).instance(number));
}

/// When the watchdog puts a queue back into service.
class KIV_PUBLIC WatchdogRecoveryConfig {
 public:
  constexpr WatchdogRecoveryConfig() = default;
  constexpr WatchdogRecoveryConfig(double recoveryTime, bool forced)
      : recoveryTime_(recoveryTime), forced_(forced) {}
  WatchdogRecoveryConfig(Kiv::String8::IteratorConst& it, Kiv::String8::IteratorConst const& end);
  WatchdogRecoveryConfig(Kiv::NboAttrLog::In* in, Kiv::StreamBogon);

  static Kiv::KivType* _fwkType();

  /// In seconds.
  double recoveryTime() const { return recoveryTime_; }
  void recoveryTimeIs(double seconds) { recoveryTime_ = seconds; }
  /// Whether it does so even if the queue is still paused.
  bool forced() const { return forced_; }
  void forcedIs(bool forced) { forced_ = forced; }

  bool operator==(WatchdogRecoveryConfig const&) const = default;

  void appendTo(std::string& text) const;
  void writeTo(Kiv::NboAttrLog::Out& out) const;

 private:
  struct Description;

  double recoveryTime_ = 0;
  bool forced_ = false;
};

}  // namespace Pfc
