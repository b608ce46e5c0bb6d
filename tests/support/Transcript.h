#pragma once

#include <Kiv/Kiv.h>

#include <functional>
#include <string>
#include <vector>

namespace Testing {

/// Notes what an entity announces, as "trustMode" or "cosToTcMap[3]". It does not keep the entity
/// alive, so it also hears the destructor.
class Transcript : public Kiv::Entity::NotifieeConst {
 public:
  static Kiv::Ptr<Transcript> of(Kiv::Ptr<Kiv::Entity> const& entity);

  /// What was announced since the last call. A change of the parent reads "parent".
  std::vector<std::string> take() { return std::exchange(lines_, {}); }

  /// Runs inside the next announcement only.
  std::function<void()> onNext;

 private:
  void onChange(Kiv::AttributeId id, void const* key) override;
  void onParent() override { note("parent"); }
  void note(std::string line);

  std::vector<std::string> lines_;
};

}  // namespace Testing
