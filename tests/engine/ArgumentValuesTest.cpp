#include <Qos/pattern/entity/ArgumentValues.h>
#include <gmock/gmock.h>

#include <cstring>
#include <stdexcept>

namespace Testing {
namespace {

using Qos::Pattern::ArgumentValues;

/// A value that counts the live copies of its kind, and can refuse to be made.
template <std::size_t Size>
struct Counted {
  static inline int live = 0;
  static inline bool refuse = false;

  explicit Counted(char fill) {
    if (refuse) throw std::runtime_error("refused");
    std::memset(bytes, fill, Size);
    ++live;
  }
  Counted(Counted const& other) : Counted(other.bytes[0]) {}
  ~Counted() { --live; }

  char bytes[Size];
};

template <class T>
Kiv::ValueOps const countedOps = [] {
  Kiv::ValueOps ops{};
  ops.size = sizeof(T);
  ops.construct = [](void* at, void const* from) {
    new (at) T(from ? *static_cast<T const*>(from) : T('0'));
  };
  ops.destroy = [](void* value) { static_cast<T*>(value)->~T(); };
  return ops;
}();

// One that fits the holder's own room, and one that it must allocate.
using Small = Counted<8>;
using Large = Counted<100>;

TEST(ArgumentValues, HoldsACopyOfEachValueOrTheDefaultAndDestroysEachOnce) {
  Small const small('s');
  Large const large('l');
  {
    ArgumentValues values;
    void* const added[] = {values.add(countedOps<Large>, &large), values.add(countedOps<Small>),
                           values.add(countedOps<Small>, &small), values.add(countedOps<Large>)};
    char const expected[] = {'l', '0', 's', '0'};
    for (std::size_t i = 0; i < std::size(added); ++i) {
      EXPECT_EQ(values.addresses()[i], added[i]);
      EXPECT_EQ(*static_cast<char const*>(added[i]), expected[i]) << i;
    }
    EXPECT_NE(added[2], &small);
    EXPECT_NE(added[0], &large);
    EXPECT_EQ(Small::live, 3);
    EXPECT_EQ(Large::live, 3);
  }
  EXPECT_EQ(Small::live, 1);
  EXPECT_EQ(Large::live, 1);
}

/// Makes a value while every kind refuses to be made.
template <class Make>
void expectRefused(Make make) {
  Small::refuse = Large::refuse = true;
  EXPECT_THROW(make(), std::runtime_error);
  Small::refuse = Large::refuse = false;
}

TEST(ArgumentValues, AValueThatCannotBeMadeLeavesTheOthersToBeDestroyed) {
  for (Kiv::ValueOps const* const refused : {&countedOps<Small>, &countedOps<Large>}) {
    {
      ArgumentValues values;
      values.add(countedOps<Small>);
      values.add(countedOps<Large>);
      expectRefused([&] { values.add(*refused); });
      EXPECT_EQ(Small::live, 1);
      EXPECT_EQ(Large::live, 1);
    }
    EXPECT_EQ(Small::live, 0);
    EXPECT_EQ(Large::live, 0);
  }
}

// Its block is given back too, which the leak check of the sanitizing build sees.
TEST(AnyValue, AValueThatCannotBeMadeLeavesItHoldingNothing) {
  for (Kiv::ValueOps const* const refused : {&countedOps<Small>, &countedOps<Large>}) {
    Kiv::AnyValue held(countedOps<Large>);
    expectRefused([&] { held.emplace(*refused); });
    EXPECT_EQ(held.address(), nullptr);
    EXPECT_EQ(Large::live, 0);
  }
}

}  // namespace
}  // namespace Testing
