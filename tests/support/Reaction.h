#pragma once

#include <Kiv/Kiv.h>

#include <functional>
#include <vector>

namespace Testing {

/// Notes the ids of what it hears from an entity, `RuntimeId::parent` included, and runs an action
/// after each. It does not keep the entity alive.
class Reaction : public Kiv::Entity::NotifieeConst {
 public:
  explicit Reaction(Kiv::Ptr<Kiv::Entity> const& entity, std::function<void()> action = nullptr)
      : action_(std::move(action)) {
    isWeakReferenceIs(true);
    isRegisteredNotifieeIs(true);
    bind(entity.ptr());
  }

  void onParent() override { onAttribute(Kiv::RuntimeId::parent); }
  void onAttribute(Kiv::AttributeId id) override {
    heard.push_back(id);
    if (action_) action_();
  }

  std::vector<Kiv::AttributeId> heard;

 private:
  std::function<void()> action_;
};

/// Counts what it hears of an entity's last reference, and runs an action each time. It does not
/// keep the entity alive.
class LastReference : public Kiv::Entity::NotifieeConst {
 public:
  explicit LastReference(Kiv::Ptr<Kiv::Entity> const& entity,
                         std::function<void()> action = nullptr)
      : action_(std::move(action)) {
    isWeakReferenceIs(true);
    isRegisteredNotifieeIs(true);
    notifierIs(entity);
  }

  void onZeroReferences() override {
    ++heard;
    if (action_) action_();
  }

  int heard = 0;

 private:
  std::function<void()> action_;
};

}  // namespace Testing
