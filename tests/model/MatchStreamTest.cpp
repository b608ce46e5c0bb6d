// A match statement streamed between a publisher and a mirror that may write.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Records.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Ptr;
using Kiv::U64;

constexpr std::size_t roomy = Kiv::NboAttrLog::Out::defaultLimit;
constexpr auto writable = Kiv::Endpoint::Access::writable;

// A mirror's sync mode puts nothing of the publisher's in doubt: it keeps the entries of `intColl`
// that the mirror did not send, and goes on sending its VLAN operand.
TEST(MatchStream, ASyncModeFromAWritableMirrorLeavesThePublisherAsItIs) {
  for (Kiv::U32 const closing : {0U, 1U}) {
    SCOPED_TRACE(closing);
    Ptr<ClassMapMatch> const match = new ClassMapMatch("match", matchVlan);
    match->intCollIs(1, 10);
    match->intCollIs(2, 20);
    Ptr<ClassMapMatchVlan> const vlan = match->vlanValueIs("vlan", 1, 2);
    Tap tap(match, roomy, writable);
    U64 const mirrorId = adapterAt(tap.far, tap.copy).entityId().value();

    tap.near.receive(Record{mirrorId, 135, Body().u32(2)}.framed());
    tap.near.receive(Record{mirrorId, 135, Body().u32(closing)}.framed());
    EXPECT_EQ(tap.near.error(), "");
    EXPECT_EQ(match->intColl(1), 10U);
    EXPECT_EQ(match->intColl(2), 20U);

    vlan->vlanIs(77);
    tap.settle();
    EXPECT_EQ(tap.copy->vlanValue()->vlan(), 77);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

}  // namespace
}  // namespace Testing
