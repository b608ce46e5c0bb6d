#pragma once

#include <Kiv/type/IntrospectionReactor.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Testing {

using Call = Kiv::IntrospectionReactor::Call;

/// Keeps the calls that the introspection reactor receives.
struct Recorder : Kiv::IntrospectionReactor::Handler {
  struct Entry {
    Call call;
    std::string subject;

    bool operator==(Entry const&) const = default;
  };

  /// Makes a recorder the reactor's handler.
  static Kiv::Ptr<Recorder> install() {
    Kiv::Ptr<Recorder> const made = new Recorder;
    Kiv::IntrospectionReactor::global()->handlerIs(made);
    return made;
  }

  void onCall(Call call, std::string_view subject) override {
    entries.push_back({call, std::string(subject)});
  }

  auto count(Call call) const { return std::ranges::count(entries, call, &Entry::call); }

  std::vector<Entry> entries;
};

}  // namespace Testing
