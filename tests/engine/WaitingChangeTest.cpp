// A writable mirror's change that crosses the source's change of the same: the mirror's is the
// later, and both ends settle on it, whether the mirror's log took it at once or it had to wait.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Match = Qos::ClassMapMatch;

struct Crossing {
  char const* name;
  /// What both ends hold before.
  std::function<void(Match&)> before;
  std::function<void(Match&)> atSource;
  std::function<void(Match&)> atMirror;
};

void PrintTo(Crossing const& c, std::ostream* out) { *out << c.name; }

class WritableMirrorsChange : public testing::TestWithParam<Crossing> {};

TEST_P(WritableMirrorsChange, StandsOverTheSourcesThatItCrossed) {
  Crossing const& crossing = GetParam();
  for (bool const waits : {false, true}) {
    SCOPED_TRACE(waits ? "it waits" : "written at once");
    Tap tap(Ptr<Match>(new Match("match", Qos::matchVlan)),
            waits ? Wire::smallest : Kiv::NboAttrLog::Out::defaultLimit,
            Kiv::Endpoint::Access::writable);
    crossing.before(*tap.source);
    tap.settle();
    if (waits) {
      // A change of another attribute fills the mirror's log.
      tap.copy->builtInClassMatchValueIs(Qos::matchLayer2Control);
      ASSERT_FALSE(tap.far.output().empty());
    }
    crossing.atMirror(*tap.copy);
    crossing.atSource(*tap.source);
    // The source's record reaches the mirror first.
    tap.forward();
    tap.settle();

    Ptr<Match> const expected(new Match("match", Qos::matchVlan));
    crossing.before(*expected);
    if (waits) expected->builtInClassMatchValueIs(Qos::matchLayer2Control);
    crossing.atMirror(*expected);
    EXPECT_EQ(difference(expected, tap.copy), "");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    , WritableMirrorsChange,
    testing::Values(
        Crossing{"Scalar", [](Match&) {}, [](Match& m) { m.intValueIs(1); },
                 [](Match& m) { m.intValueIs(2); }},
        Crossing{"String", [](Match&) {}, [](Match& m) { m.strValueIs("the source's"); },
                 [](Match& m) { m.strValueIs("the mirror's"); }},
        Crossing{"EntrySetTwice", [](Match&) {}, [](Match& m) { m.intCollIs(1, 3); },
                 [](Match& m) { m.intCollIs(1, 2); }},
        Crossing{"EntryRemovedAtMirror", [](Match& m) { m.intCollIs(1, 1); },
                 [](Match& m) { m.intCollIs(1, 3); }, [](Match& m) { m.intCollDel(1); }},
        Crossing{"EntryRemovedAtSource", [](Match& m) { m.intCollIs(1, 1); },
                 [](Match& m) { m.intCollDel(1); }, [](Match& m) { m.intCollIs(1, 2); }}),
    [](testing::TestParamInfo<Crossing> const& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Testing
