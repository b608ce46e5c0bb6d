// What the library exports of the hardware root, for hosts that link against its interface rather
// than compile its members in.

#include <Qos/Qos.h>
#include <dlfcn.h>
#include <gmock/gmock.h>

namespace Testing {
namespace {

/// Looks in the library and what it loads, not in the test's own copies of inline members.
bool exported(char const* symbol) {
  void* const library = dlopen("libQos.so.1", RTLD_LAZY | RTLD_NOLOAD);
  return library && dlsym(library, symbol) != nullptr;
}

TEST(HardwareSymbols, EachScalarMutatorIsExported) {
  // A member that is compiled into the library resolves as any exported one must.
  ASSERT_TRUE(
      exported("_ZN3Qos8HwStatus11hwTxQueueIsENS_9TxQueueIdERKN3Kiv3PtrIKNS_9HwTxQueueEEE"));
  char const* const mutators[] = {
      "_ZN3Qos8HwStatus15hwInitializedIsEb",                                 // bool
      "_ZN3Qos8HwStatus16numTcSupportedIsEh",                                // U8
      "_ZN3Qos8HwStatus23ecnSegmentSizeInBytesIsEj",                         // U32
      "_ZN3Qos8HwStatus23pmapCounterUpdateTimeIsERKd",                       // double
      "_ZN3Qos8HwStatus12defaultCosIsENS_3CosE",                             // one byte
      "_ZN3Qos8HwStatus18defaultTrustModeIsENS_9TrustModeE",                 // enumeration
      "_ZN3Qos8HwStatus17maxShapeRatePpsIsENS_12ShapeRateValE",              // one word
      "_ZN3Qos8HwStatus22minEcnDelayThresholdIsERKNS_17EcnDelayThresholdE",  // structure
      "_ZN3Qos8HwStatus14dlbSupportedIsEb",                                  // the last
      "_ZN3Qos13PolicerConfig5cirIsERKy",  // a virtual one, of a type that others derive from
  };
  for (char const* symbol : mutators) EXPECT_TRUE(exported(symbol)) << symbol;
}

}  // namespace
}  // namespace Testing
