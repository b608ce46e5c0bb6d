// The arguments that a parent gives its child's constructor: those of the child's type but for the
// ones that the parent's attribute leaves out.

#include <Qos/pattern/entity/EntityDescription.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace Testing {
namespace {

using Qos::Pattern::Argument;
using Qos::Pattern::ArgumentList;
using Qos::Pattern::Constructor;

TEST(ArgumentList, IndexingSizeAndIterationSkipJustTheOmittedOnesForEveryMask) {
  // The generator sets a bit for each argument that a parent leaves out, of at most 8; bits
  // beyond a constructor's arguments stand for nothing.
  std::array<Argument, Constructor::mostArguments> arguments{};
  for (Argument& each : arguments) each.name = "";
  for (std::size_t count = 0; count <= arguments.size(); ++count) {
    Constructor const constructor{nullptr, std::span<Argument const>(arguments.data(), count)};
    for (unsigned omitted = 0; omitted < 256; ++omitted) {
      SCOPED_TRACE(testing::Message() << count << " arguments, mask " << omitted);
      std::vector<Argument const*> given;
      for (std::size_t i = 0; i < count; ++i) {
        if (!(omitted >> i & 1)) given.push_back(&arguments[i]);
      }
      ArgumentList const list(constructor, static_cast<Kiv::U8>(omitted));
      ASSERT_EQ(list.size(), given.size());
      std::vector<Argument const*> iterated;
      for (Argument const* each : list) iterated.push_back(each);
      ASSERT_EQ(iterated, given);
      for (std::size_t i = 0; i < given.size(); ++i) ASSERT_EQ(&list[i], given[i]) << i;
    }
  }
}

}  // namespace
}  // namespace Testing
