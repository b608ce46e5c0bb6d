// What a handle of the status root reports once its activity runs, after changes of several of its
// attributes were held back.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <string>

namespace Testing {
namespace {

using Kiv::Ptr;

/// Notes "id" or "id/key" for each report.
struct ReportLog : Kiv::GenericIfEntity::Observer {
  void onAttribute(Kiv::AttributeId id, Ptr<Kiv::GenericIf const> const& key) override {
    log += std::to_string(id);
    if (key) log += "/" + std::string(key->strRep().c_str());
    log += " ";
  }
  std::string log;
};

// Held changes of more than one attribute are reported as a change of them all: every scalar and
// single child, in the order of their ids, and each collection that changed, with its key if it
// changed at one key only.
TEST(StatusRootReports, OfSeveralAttributesGoInIdOrderAndNameAKeyOnlyForASingleChange) {
  Ptr<Qos::Status> const status = Qos::statusFactory("status");
  Ptr<Qos::Status::GenericIf_> const handle = new Qos::Status::GenericIf_(status, false);
  Ptr<ReportLog> const log = new ReportLog;
  handle->observerIs(log);
  Ptr<Kiv::ActivityConfig> const activity = new Kiv::ActivityConfig;
  handle->activityConfigIs(activity);

  status->tcToCosMapIs(5, 1);
  status->cosToTcMapIs(1, 3);
  status->cosToTcMapIs(2, 3);
  EXPECT_EQ(log->log, "");
  activity->run();
  EXPECT_EQ(log->log, "259 261/5 266 267 268 269 270 271 272 277 278 279 280 281 ");
}

}  // namespace
}  // namespace Testing
