#pragma once

#include <Qos/Qos.h>

#include <functional>
#include <string>
#include <utility>

namespace Testing {

/// Writes a word into a log for each thing that it hears, and then reacts.
class InterfaceObserver : public Qos::IntfConfig::Notifiee {
 public:
  /// Starts bound and registered. Each of its words begins with `tag`.
  InterfaceObserver(Kiv::Ptr<Qos::IntfConfig> const& intf, std::string& log, std::string tag = "")
      : log_(log), tag_(std::move(tag)) {
    isRegisteredNotifieeIs(true);
    notifierIs(intf);
  }

  void onTrustMode() override { hear("trustMode"); }
  void onDefaultCos() override { hear("defaultCos"); }
  void onShapeRate() override { hear("shapeRate"); }
  void onPfcPortConfig() override { hear("pfc"); }
  void onTxQueueConfig() override { hear("queues"); }
  void onTxQueueConfig(Qos::TxQueue const& key) override {
    hear("queue" + std::to_string(key.id().value()));
  }
  void onZeroReferences() override { hear("zero"); }
  void onNotificationException(Kiv::AttributeId id) override {
    log_ += tag_ + "threw" + std::to_string(id) + " ";
    if (rethrows) throw;
  }

  /// May destroy the observer.
  std::function<void()> reaction = [] {};
  bool rethrows = false;

 private:
  void hear(std::string const& word) {
    log_ += tag_ + word + " ";
    std::function<void()> const react = reaction;
    react();
  }

  std::string& log_;
  std::string tag_;
};

}  // namespace Testing
