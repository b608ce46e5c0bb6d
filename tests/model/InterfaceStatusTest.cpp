// The status of an interface: its defaults, its closing, and the traces that closing leaves.

#include <Kiv/core/ScopedValue.h>
#include <Kiv/core/Trace.h>
#include <Qos/QosStatus.h>
#include <Vellix/TraceFile.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <sstream>

#include "support/Reflection.h"
#include "support/Thrown.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Qos::IntfStatus;
using testing::ElementsAre;

// Every value passed here differs from the one that closing puts in its place (invalid, 8 and 64),
// so a close of this interface makes exactly three changes.
Ptr<IntfStatus> trustingInterface() {
  return new IntfStatus(Ovrix::IntfId("Ethernet1"), Qos::dscp, 5, 46);
}

// The queue's key is its id together with its type, which is the same for all queues made here.
// Calls with different ids therefore add separate entries to the interface.
Ptr<Qos::TxQueueStatus> addQueue(IntfStatus& status, Qos::TxQueueId id) {
  Qos::TxQueue queue;
  queue.idIs(id);
  queue.typeIs(Qos::ucq);
  return status.txQueueStatusIs(queue, Qos::priorityStrict, 50, {}, {});
}

// The expected numbers lie just past the real ranges: a CoS runs from 0 to 7 and a DSCP from 0 to
// 63, so 8 and 64 cannot be mistaken for configured values.
bool isClosed(IntfStatus const& status) {
  return status.trustMode() == Qos::invalid && status.defaultCos().value() == 8 &&
         status.defaultDscp().value() == 64;
}

/// Notes the name of each attribute that changes, without keeping the interface alive.
struct Witness : IntfStatus::NotifieeConst {
  // The reference is made weak before the notifier is set, so the witness never holds a counted
  // one. The destructor test depends on this: its `status = nullptr` has to drop the last
  // reference while the witness is still listening.
  explicit Witness(Ptr<IntfStatus> const& status) {
    isWeakReferenceIs(true);
    notifierIs(status);
    isRegisteredNotifieeIs(true);
  }

  void onTrustMode() override { heard.push_back("trustMode"); }
  void onDefaultCos() override { heard.push_back("defaultCos"); }
  void onDefaultDscp() override { heard.push_back("defaultDscp"); }
  void onPfcPortStatus() override { heard.push_back("pfcPortStatus"); }
  // The key is ignored, so removing two queues adds the same word twice.
  void onTxQueueStatus(Qos::TxQueue const&) override { heard.push_back("txQueueStatus"); }

  // Calls are kept in the order they came, repeats included, which lets a test check order and
  // number at once.
  std::vector<std::string> heard;
};

TEST(InterfaceStatus, RatesAndDelaysStartUnset) {
  Ptr<IntfStatus> const status = trustingInterface();
  // An unset rate does not read as zero. Its unit is an ordinary one, so only the number marks it
  // as unset, whereas the delay below has an invalid unit as well.
  EXPECT_EQ(status->shapeRate().rate().value(), 150000001U);
  EXPECT_EQ(status->shapeRate().unit(), Qos::shapeRateKbps);

  Qos::EcnDelayThreshold const delay = addQueue(*status, 3)->ecnDelayThreshold();
  EXPECT_EQ(delay.threshold().value(), 100000001U);
  EXPECT_EQ(delay.unit(), Qos::ecnDelayThresholdInvalidUnit);
}

TEST(InterfaceStatus, QueueIsNamedByItsTextAndNumbersNonEctBeforeWred) {
  // The interface is a temporary that is destroyed at the end of this statement. The returned
  // handle keeps the queue alive, so the rest of the test works on a queue whose interface has
  // gone.
  Ptr<Qos::TxQueueStatus> const queue = addQueue(*trustingInterface(), 3);

  EXPECT_EQ(queue->name().view(), "Value('Qos::TxQueue', ** {'id': 3, 'type': 'ucq'})");
  // The three children take equal arguments, so the attribute that holds each of them in the queue
  // is what tells them apart.
  EXPECT_EQ(queue->ecnStatusIs(1, 2, Qos::bytes, 50)->parentAttrId(), 262);
  EXPECT_EQ(queue->nonEctStatusIs(1, 2, Qos::bytes, 50)->parentAttrId(), 263);
  EXPECT_EQ(queue->wredStatusIs(1, 2, Qos::bytes, 50)->parentAttrId(), 264);
}

// ---- Closing

TEST(InterfaceClose, ResetsTheThreeTrustSettingsAndNothingElse) {
  Ptr<IntfStatus> const status = trustingInterface();
  status->fabricPfcDlbIs(7);
  status->pfcPortStatusIs("pfc", true);
  addQueue(*status, 3);
  Witness const witness(status);
  // Taken after the setup, so that only the closing is counted. The witness has no handler for
  // `fabricPfcDlb`; a reset of that value would show up here, as a fourth change.
  Kiv::U32 const changes = status->changeCount();

  // The second call finds the three values already reset and must change nothing: the count rises
  // by 3 and not by 6, and each name is heard once.
  status->doClose();
  status->doClose();

  EXPECT_TRUE(isClosed(*status));
  EXPECT_THAT(witness.heard, ElementsAre("trustMode", "defaultCos", "defaultDscp"));
  EXPECT_EQ(status->changeCount(), changes + 3);
}

TEST(InterfaceClose, EvenAConstHandleMayCallIt) {
  Ptr<IntfStatus> const status = trustingInterface();

  // The method is called by name through a const handle. It returns nothing, so the result handle
  // is empty, yet the interface is closed afterwards.
  EXPECT_FALSE(apply(handleOf(status, true), "doClose", Op::get, nullptr, Kiv::argumentList()));

  EXPECT_EQ(status->accessCount(), 0U);
  EXPECT_TRUE(isClosed(*status));
}

TEST(InterfaceClose, MalformedCallClosesNothing) {
  Ptr<IntfStatus> const status = trustingInterface();
  auto const call = [&](int code, Handle const& arguments, Handle const& index = nullptr,
                        bool isConst = false) {
    // The inner lambda runs later, inside `thrown`, when the parameters of `call` are gone. It
    // therefore captures copies, not references.
    return [=] { apply(handleOf(status, isConst), "doClose", code, index, arguments); };
  };

  // Each call below has a single thing wrong with it: no argument list, an argument too many, the
  // wrong operation, or an index. The exception's text names the expected list type in the first
  // case and the method in the others.
  EXPECT_EQ(thrown<Kiv::TypeException>(call(Op::get, nullptr)), "Kiv::GenericIf::List_");
  EXPECT_EQ(thrown<Kiv::UnknownArgException>(call(Op::get, Kiv::argumentList(true))), "doClose");
  EXPECT_EQ(thrown<Kiv::OpNotSupportedException>(call(Op::set, Kiv::argumentList())), "doClose");
  for (bool const isConst : {false, true}) {
    EXPECT_EQ(thrown<Kiv::BadIndexAttrException>(
                  call(Op::get, Kiv::argumentList(), Kiv::handleOn(Kiv::U32(1)), isConst)),
              "doClose");
  }
  // Checked after all the refused calls: the arguments must be examined before the method runs, or
  // one of them would have closed the interface.
  EXPECT_EQ(status->changeCount(), 0U);
  EXPECT_FALSE(isClosed(*status));
}

TEST(InterfaceClose, DestructorClosesBeforeItRemovesTheChildren) {
  Ptr<IntfStatus> status = trustingInterface();
  status->pfcPortStatusIs("pfc", true);
  addQueue(*status, 1);
  addQueue(*status, 2);
  Witness const witness(status);

  // This drops the last reference and runs the destructor. The three resets must be heard first,
  // then the removal of the PFC status, then one removal for each of the two queues.
  status = nullptr;

  EXPECT_THAT(witness.heard, ElementsAre("trustMode", "defaultCos", "defaultDscp", "pfcPortStatus",
                                         "txQueueStatus", "txQueueStatus"));
}

TEST(InterfaceClose, ObserverMayDropTheLastReferenceMeanwhile) {
  struct Dropper : Witness {
    // The base listens weakly, so `held` is the only counted reference once the temporary argument
    // is gone. The override of `onTrustMode` replaces the base's, which is why "trustMode" is
    // missing from what is heard.
    explicit Dropper(Ptr<IntfStatus> const& status) : Witness(status), held(status) {}
    void onTrustMode() override { held = nullptr; }
    Ptr<IntfStatus> held;
  } dropper(trustingInterface());

  // The first notification releases `held` in the middle of this call, so `doClose` has to keep
  // the interface alive itself until the other two resets are made. The close on destruction then
  // finds nothing left to change.
  dropper.held->doClose();

  EXPECT_THAT(dropper.heard, ElementsAre("defaultCos", "defaultDscp"));
}

TEST(InterfaceClose, ClosingADroppedMirrorIsNoWriteToItsSource) {
  Ptr<Qos::Status> const root = Qos::statusFactory("status");
  Ovrix::IntfId const id("Ethernet1");
  // This handle keeps the source's interface alive after its removal from the root. Otherwise its
  // own destructor would close it, and there would be no change count left to read.
  Ptr<IntfStatus> const kept = root->intfStatusIs(id, Qos::dscp, 5, 46);
  // The mirror is given write access on purpose: with a read-only one, the test could not tell a
  // suppressed write from a forbidden one.
  Wire wire(root, nullptr, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  wire.settle();
  Witness const witness(wire.mirror<Qos::Status>()->intfStatus(id));

  root->intfStatusDel(id);
  // Carries the removal to the mirror, which drops its interface; that interface's destructor
  // closes it, and the witness hears the resets.
  wire.forward();

  EXPECT_THAT(witness.heard, ElementsAre("trustMode", "defaultCos", "defaultDscp"));
  // Lets anything that the mirror might have written back reach the source before the source's
  // count is read.
  wire.settle();
  EXPECT_EQ(kept->changeCount(), 0U);
}

// ---- Tracing

class InterfaceTrace : public testing::Test {
 protected:
  static constexpr char const* textLine =
      "Qos 8 src-includes/Qos/QosStatus:12 doClose <unknown> void Qos::IntfStatus::doClose()\n";
  static constexpr char const* coverageLine = "src-includes/Qos/QosStatus:12\n";

  // The facility's switches are shared by the whole process, so they are turned off again for
  // tests that run later.
  ~InterfaceTrace() override { switchTo(false, 8); }

  static void switchTo(bool enabled, int onlyLevel) {
    Kiv::TraceFacility& facility = Kiv::TraceFacility::named("Qos");
    facility.enabledIs(enabled);
    // Exactly one level is left on. After `switchTo(true, 7)`, for example, a trace at level 8
    // such as that of `doClose` prints no text.
    for (int level = 0; level < Kiv::TraceFacility::levels; ++level) {
      facility.levelEnabledIs(level, level == onlyLevel);
    }
  }
};

TEST_F(InterfaceTrace, TextNeedsFacilityAndLevelWhileCoverageNeedsNeither) {
  struct Case {
    bool enabled;
    int level;
    bool covered;
    char const* text;
  };
  for (Case const& each : {Case{true, 8, false, textLine}, Case{true, 8, true, textLine},
                           Case{true, 7, true, ""}, Case{false, 8, true, ""}}) {
    SCOPED_TRACE(testing::Message() << each.enabled << ' ' << each.level << ' ' << each.covered);
    Ptr<IntfStatus> const status = trustingInterface();
    std::ostringstream text;
    std::ostringstream coverage;
    // The guards are declared after the streams they point to, so they restore the global pointers
    // before the streams are destroyed. The interface, declared first, goes last and closes once
    // more, when neither stream may be written to.
    Kiv::ScopedValue<std::ostream*> const textTo(Kiv::traceStream_, &text);
    Kiv::ScopedValue<std::ostream*> const coverageTo(Kiv::coverageStream_,
                                                     each.covered ? &coverage : nullptr);
    switchTo(each.enabled, each.level);

    status->doClose();

    switchTo(false, 8);
    EXPECT_EQ(text.str(), each.text);
    EXPECT_EQ(coverage.str(), each.covered ? coverageLine : "");
  }
}

TEST_F(InterfaceTrace, EachTraceFileGetsOneDescriptionAndARecordForEveryCall) {
  // One interface serves both rounds. It is already closed after the first call, so the records
  // show that a call is traced even when it changes nothing.
  Ptr<IntfStatus> const status = trustingInterface();
  for (std::size_t const capacity : {8U, 2U}) {
    // The second round has a file of its own, which must get its own description of the message
    // instead of relying on the one in the first file.
    Vellix::TraceFile file(capacity);
    Vellix::theTraceFile = &file;

    for (int call = 0; call < 3; ++call) status->doClose();

    auto const& records = file.ringBuf().records();
    // Three calls fill three of 8 places, but with 2 places only two records remain.
    ASSERT_EQ(records.size(), std::min<std::size_t>(capacity, 3));
    EXPECT_EQ(records.front().msgId, records.back().msgId);
    Vellix::TraceFile::Message const& message = file.message(records.front().msgId);
    EXPECT_EQ(message.path, "src-includes/Qos/QosStatus");
    EXPECT_EQ(message.line, 12);
    EXPECT_EQ(message.text, "Qos void Qos::IntfStatus::doClose()");
  }
}

TEST_F(InterfaceTrace, ARingTextKeepsItsFirst255Characters) {
  Vellix::TraceFile file;
  Vellix::MsgDesc description(&file, "src-includes/Qos/QosStatus", 12);
  // The name alone exceeds the limit, so the cut falls inside it and the space and signature that
  // follow must be dropped entirely.
  std::string const longName(300, 'q');

  (description << longName << " "
               << "void Qos::IntfStatus::doClose()")
      .finish();

  EXPECT_EQ(file.message(description.msgId()).text, longName.substr(0, 255));
}

TEST_F(InterfaceTrace, EntityDestroyedAtExitStillTraces) {
  auto const run = [] {
    // Made first, so it goes after everything that tracing sets up.
    static Ptr<IntfStatus> const survivor = trustingInterface();
    // Static objects are destroyed in the reverse order of their construction, so this file is
    // gone by the time `survivor` is destroyed and closes.
    static Vellix::TraceFile file;
    Vellix::theTraceFile = &file;
    // This close sets tracing up while the text is still switched off. The text expected below can
    // then come only from the close that `std::exit` causes when it destroys `survivor`.
    trustingInterface()->doClose();
    switchTo(true, 8);
    std::exit(0);
  };
  // CTest gives each test a fresh process, so nothing has traced yet in this fork of it.
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), testing::HasSubstr(textLine));
}

}  // namespace
}  // namespace Testing
