/*
 * Finds or makes facilities by name under one lock, and writes trace lines to the global streams.
 * The registry and its facilities are never freed, so a reference from `named` stays valid.
 */
#include <Kiv/core/Exception.h>
#include <Kiv/core/Trace.h>

#include <iostream>
#include <map>
#include <mutex>
#include <sstream>

namespace Kiv {

constinit bool TraceFacility::anyWasEnabled_ = false;
constinit std::ostream* traceStream_ = nullptr;
constinit std::ostream* coverageStream_ = nullptr;

TraceFacility& TraceFacility::named(std::string_view name) {
  struct Registry {
    std::mutex mutex;
    std::map<std::string_view, TraceFacility*> facilities;
  };
  static auto* const registry = new Registry;

  std::scoped_lock const lock(registry->mutex);
  auto const found = registry->facilities.find(name);
  if (found != registry->facilities.end()) return *found->second;
  auto* const facility = new TraceFacility(name);
  // The key views the facility's own name, as the caller's text may not last.
  registry->facilities.emplace(facility->name(), facility);
  return *facility;
}

void TraceFacility::levelEnabledIs(int level, bool on) {
  // `bitOf` gives 0 for a level outside 0 to 9; level 3 gives 8.
  if (!bitOf(level)) throwRangeException(format("no trace level %d", level));
  levelBits_ = on ? levelBits_ | bitOf(level) : levelBits_ & ~bitOf(level);
}

void traceHelper(TraceFacility const& facility, String8 const& subject,
                 std::ostringstream const& message, int level, bool enabled, char const* path,
                 int line, char const* function) {
  // Stands before the test of `enabled`, so that points whose level is off count as covered.
  if (coverageStream_) *coverageStream_ << path << ':' << line << '\n';
  if (!enabled) return;
  std::ostream& stream = traceStream_ ? *traceStream_ : std::cerr;
  stream << facility.name() << ' ' << level << ' ' << path << ':' << line << ' ' << function << ' '
         << subject << ' ' << message.view() << '\n';
}

}  // namespace Kiv
