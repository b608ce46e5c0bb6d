// Which reads of the policy configuration's containers and named policers count an access.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Ptr;
using Kiv::U32;

// The reads below go through const entities, and count an access each.
TEST(PolicyReadCount, DISABLED_ReadsThroughAConstEntityCountNoAccess) {
  Ptr<ClassMapTypeConfig> const classMaps = new ClassMapTypeConfig("'mapQos'", mapQos);
  Ptr<PolicyMapTypeConfig> const policyMaps = new PolicyMapTypeConfig("'mapQos'", mapQos);
  policyMaps->pmapIs("p");
  Ptr<NamedPolicerConfig> const policer = new NamedPolicerConfig("gold", 1, 2, 3, 4);

  struct Case {
    char const* what;
    Kiv::Entity const* entity;
    std::function<void()> read;
  };
  Ptr<ClassMapTypeConfig const> const constClassMaps = classMaps;
  Ptr<PolicyMapTypeConfig const> const constPolicyMaps = policyMaps;
  Ptr<NamedPolicerConfig const> const constPolicer = policer;
  Case const cases[] = {
      {"class-map type", classMaps.ptr(), [&] { constClassMaps->type(); }},
      {"policy-map type", policyMaps.ptr(), [&] { constPolicyMaps->type(); }},
      {"policy map by name", policyMaps.ptr(), [&] { constPolicyMaps->pmap("p"); }},
      {"shared", policer.ptr(), [&] { constPolicer->shared(); }},
      {"version", policer.ptr(), [&] { constPolicer->version(); }},
      {"paramChangeVersion", policer.ptr(), [&] { constPolicer->paramChangeVersion(); }},
  };
  for (Case const& each : cases) {
    U32 const before = each.entity->accessCount();
    each.read();
    EXPECT_EQ(each.entity->accessCount(), before) << each.what;
  }

  // The same reads through the entities themselves count one each.
  U32 const before = policer->accessCount();
  policer->version();
  EXPECT_EQ(policer->accessCount(), before + 1);
}

}  // namespace
}  // namespace Testing
