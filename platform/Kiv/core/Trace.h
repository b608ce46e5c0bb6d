#pragma once

#include <Kiv/core/String8.h>

#include <iosfwd>

namespace Kiv {

/// A named source of text traces with levels 0 to 9, all off at first. Facilities are never freed,
/// so a destructor may trace while the process exits.
class KIV_PUBLIC TraceFacility : NoCopy {
 public:
  static constexpr int levels = 10;

  /// The facility of that name, made on first use.
  static TraceFacility& named(std::string_view name);

  std::string const& name() const { return name_; }

  /// The switch of the whole facility.
  bool enabled() const { return enabled_; }
  void enabledIs(bool on) {
    enabled_ = on;
    if (on) anyWasEnabled_ = true;
  }
  /// Until then, what only serves tracing can be left out.
  static bool anyWasEnabled() { return anyWasEnabled_; }

  /// Whether both the facility and the level are on.
  bool enabled(int level) const { return enabled_ && (levelBits_ & bitOf(level)); }
  void levelEnabledIs(int level, bool on);

 private:
  explicit TraceFacility(std::string_view name) : name_(name) {}
  static U32 bitOf(int level) { return level >= 0 && level < levels ? 1U << level : 0; }

  static bool anyWasEnabled_;

  std::string name_;
  bool enabled_ = false;
  U32 levelBits_ = 0;
};

/// A library's hold on its facility.
class TraceHandle {
 public:
  /// With `switchOn`, enables the facility; otherwise leaves it as the host set it.
  TraceHandle(String8 const& name, bool switchOn) : facility_(&TraceFacility::named(name.view())) {
    if (switchOn) facility_->enabledIs(true);
  }

  TraceFacility& facility() const { return *facility_; }

 private:
  TraceFacility* facility_;
};

/// Where enabled traces go; null means standard error.
KIV_PUBLIC extern std::ostream* traceStream_;
/// If set, hears "path:line" of every trace point that is reached, enabled or not.
KIV_PUBLIC extern std::ostream* coverageStream_;

/// Writes "facility level path:line function subject message" as one line, if `enabled`.
KIV_PUBLIC void traceHelper(TraceFacility const& facility, String8 const& subject,
                            std::ostringstream const& message, int level, bool enabled,
                            char const* path, int line, char const* function);

}  // namespace Kiv
