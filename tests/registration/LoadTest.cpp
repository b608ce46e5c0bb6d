// A host that includes and links only the runtime, and learns the model by loading its library.

#include <Kiv/Kiv.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <ranges>
#include <sstream>

#include "registration/Recorder.h"
#include "support/Description.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using Kiv::KivAttr;
using Kiv::KivType;
using Names = std::vector<std::string>;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::UnorderedElementsAreArray;

// Splits at any whitespace, so the line breaks and indentation of the raw strings below leave no
// empty names. The `{}` is the end-of-stream iterator.
Names words(std::string const& text) {
  std::istringstream stream(text);
  return Names(std::istream_iterator<std::string>(stream), {});
}

// Each unit's types in the order of their registration, without the "Qos::".
Names const statusUnit = words(R"(
    PolicerHwStatus NamedPolicerStatus Counter ServicePolicyStatus PolicyMapStatus
    PolicyMapTypeStatus ClassMapStatus ClassMapTypeStatus EcnWredStatus TxQueueStatus IntfStatus
    Status)");
// The order counts here: one test compares it with the recorded calls and another, reversed, with
// the names in the library file. A type inserted in the wrong place fails both, although the set
// of names is right.
Names const typesUnit = words(R"(
    ConfigPriority EcnDelayThresholdUnit EcnDelayThresholdValue EcnDelayThreshold TrafficClass
    Cos Dscp TrustMode MapType Direction ShapeRateUnit ShapeRateVal ShapeRate IntfPairKey
    ServicePolicyKey QueueThreshold QueueThresholdUnit Percent Weight ActionType ActionStatus
    TxQueuePriority GuaranteedBwUnit GuaranteedBwVal GuaranteedBw RateUnit BurstUnit
    ActionRateType ActionRate Action PolicerConfig ClassAction ClassMapCpStaticType QueueType
    TxQueueId TxQueue BuiltInClassMapNames ClassMapNames)");
// `Input::Config` keeps its inner namespace, because the tests put only "Qos::" before each name.
Names const mainUnit = words(R"(
    EcnWredConfig TxQueueConfig PolicyMapNames ClassMapMatchCondition ClassMapMatchOption
    ClassMapMatchBuiltIn VlanRange ClassMapMatchVlan DscpVal DscpRange ClassMapMatchDscpEcn
    MplsTrafficClassVal MplsTrafficClassRange MplsTrafficClassTuple
    ClassMapMatchMplsTrafficClass ClassMapMatch ClassMapCpType ActionRateTypePps
    ActionRateTypeKbps ClassMapConfig ClassMapTypeConfig ClassPriority PolicyMapConfig
    PolicyMapTypeConfig ServicePolicyConfig NamedPolicerConfig IntfConfig RewriteEnableMode
    QosProfile QosProfileConfig QosProfileConfigDir Config CounterConfig HwConfig
    SliceStatusBase Shadow TxQueueHwShapeRate HwShapeRate TxQueueHwGuaranteedBw HwGuaranteedBw
    CoppStaticClass ClassMapHwStatus PolicyMapHwPrgmStatus PolicyMapHwStatusKey
    PolicyMapHwStatus PolicyMapTypeHwStatus HwTxQueue FeatureName HwProgrammingStatus
    HwProgrammingVersionAndStatus SliceHwStatus ChipCounter SliceHwCounter AclSliceHwStatus
    HwCounter HwStatus AclHwStatus Input::Config CliAclConfig IntfToLagMap)");

// The callers either go through the names one by one or compare them as a set, so they don't
// depend on the order of the units here.
Names allTypes() {
  Names all = statusUnit;
  all.insert(all.end(), typesUnit.begin(), typesUnit.end());
  all.insert(all.end(), mainUnit.begin(), mainUnit.end());
  return all;
}

/// The lines of `base`, then `own`.
Names after(KivType const& base, Names const& own) {
  // The inherited lines are read from the live base rather than written out, so a test that uses
  // this fixes only the attributes that the type adds and their place after the base's.
  Names lines = attributeLines(base);
  lines.insert(lines.end(), own.begin(), own.end());
  return lines;
}

/// The contents of a section of an ELF file; empty if it has none of that name.
std::string sectionOf(char const* path, std::string_view name) {
  // If the file can't be opened, the reads fail and the header stays zero. The section table is
  // then empty and `at` below throws, so an unreadable file isn't taken for one without the
  // section.
  std::ifstream file(path, std::ios::binary);
  // Offsets in an ELF file count from its start, so each read seeks to an absolute position and
  // none depends on where the one before it ended.
  auto const read = [&](std::streamoff offset, void* to, std::streamsize size) {
    file.seekg(offset).read(static_cast<char*>(to), size);
  };
  // The string has the section's full size and may hold NUL bytes. Callers must go by its length,
  // not by the first NUL.
  auto const contents = [&](ElfW(Shdr) const& section) {
    std::string bytes(section.sh_size, '\0');
    read(section.sh_offset, bytes.data(), bytes.size());
    return bytes;
  };

  // `ElfW` picks the 32-bit or 64-bit layout of the host itself. That fits a library which the
  // same program can load.
  ElfW(Ehdr) header{};
  read(0, &header, sizeof header);
  std::vector<ElfW(Shdr)> sections(header.e_shnum);
  read(header.e_shoff, sections.data(), sections.size() * sizeof sections[0]);
  // The section names are in a string table that is itself a section; `e_shstrndx` is its index.
  // It must be read before any section can be found by name.
  std::string const names = contents(sections.at(header.e_shstrndx));
  for (auto const& section : sections) {
    // `sh_name` is an offset into the string table, and the name runs from there to the next NUL.
    // The comparison with a string_view is by content, not by pointer.
    if (names.c_str() + section.sh_name == name) return contents(section);
  }
  return "";
}

// Loads the library once for all tests of the fixture, since the calls made while it loads can be
// heard only then. The tests share the recorder and the registered types, so none of them may
// change either.
class LoadedLibrary : public testing::Test {
 protected:
  void SetUp() override {
    // The recorder is static and is set by the first test that gets this far. Whichever test runs
    // first does the loading, so the tests don't depend on their order.
    if (recorder) return;
    // Checked before loading: if the types were already registered, the tests would pass without
    // the load having entered anything.
    ASSERT_FALSE(KivType::typeNode("Qos::Config")) << "the program was linked with the model";
    // Must come before `dlopen`, because the library's initialisers register the model before that
    // call returns. A recorder installed later would miss every call.
    recorder = Recorder::install();
    // RTLD_NOW resolves all undefined functions at once, so a missing one fails here with the text
    // of `dlerror` and not in the middle of a later test. RTLD_LOCAL keeps the library's symbols
    // from resolving those of libraries loaded afterwards.
    void* const library = dlopen(QOS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    // The types must outlive the host's handle.
    dlclose(library);
  }

  /// Has heard the load.
  static inline Kiv::Ptr<Recorder> recorder;
};

// Goes from the registry to the names and back: each node must be found again by its name, and the
// names together must be exactly those of the three units, with none missing, added or entered
// twice.
TEST_F(LoadedLibrary, EntersEveryTypeUnderItsFullName) {
  Names found;
  for (KivType const* type : KivType::typeNodes()) {
    std::string_view const fullName = type->fullName().view();
    // The registry holds the runtime's own types too, and these are not under test.
    if (!fullName.starts_with("Qos::")) continue;
    found.emplace_back(fullName.substr(std::strlen("Qos::")));
    EXPECT_EQ(&typeNamed(found.back()), type);
    // The short name is what follows the last colon: for "Qos::Input::Config" that colon is at
    // index 11, so the name starts at 12 and is "Config".
    EXPECT_EQ(type->name().view(), fullName.substr(fullName.rfind(':') + 1));
    EXPECT_TRUE(type->hasGenericIfSupport()) << fullName;
  }
  EXPECT_THAT(found, UnorderedElementsAreArray(allTypes()));
}

// A line gives an attribute's id, name and type, then the same three hexadecimal groups that
// `flagsOf` counts. The constructor's arguments are the four attributes from `intfId` to
// `defaultDscp`, in the same order.
TEST_F(LoadedLibrary, DescribesAnEntity) {
  KivType const& type = typeNamed("IntfStatus");
  EXPECT_TRUE(type.isEntity());
  EXPECT_FALSE(type.isValue());
  EXPECT_EQ(type.baseType(), Kiv::Entity::_fwkType());
  // Only a lower bound, because this host includes no header of the model and can't take the size
  // of the class.
  EXPECT_GT(type.size(), sizeof(Kiv::Entity));
  EXPECT_EQ(argumentsText(type),
            "(Ovrix::IntfId intfId, Qos::TrustMode trustMode, Qos::Cos defaultCos, "
            "Qos::Dscp defaultDscp)");
  Names const own = {
      "154 kivHasAttrLogInterface bool 22001 400 8",
      "258 intfId Ovrix::IntfId 220109 40000400 2",
      "259 trustMode Qos::TrustMode 22014b 1000400 2",
      "260 defaultCos Qos::Cos 22014b 1000400 2",
      "261 defaultDscp Qos::Dscp 22014b 1000400 2",
      "262 shapeRate Qos::ShapeRate 220143 1000400 2",
      "263 pfcPortStatus Pfc::PortConfig 8220143 11000400 2",
      "264 fabricPfcDlb U8 220143 1000400 2",
      "265 txQueueStatus Qos::TxQueueStatus[Qos::TxQueue] 9a20143 11000400 22",
      "266 doClose void* 20001 400 8",
      "0 fwkKey Ovrix::IntfId 200001 400 0",
  };
  EXPECT_EQ(attributeLines(type), after(*Kiv::Entity::_fwkType(), own));
}

// A number is a value with one constructor argument. Its `value` attribute comes first and is also
// the one that `valAttr` gives; the constants and the hash follow it.
TEST_F(LoadedLibrary, DescribesANumber) {
  KivType const& type = typeNamed("TxQueueId");
  EXPECT_TRUE(type.isValue());
  EXPECT_FALSE(type.isEnumType());
  EXPECT_EQ(type.size(), 1u);
  EXPECT_EQ(argumentsText(type), "(U8 value)");
  EXPECT_THAT(attributeLines(type),
              ElementsAre("2 value U8 220109 40000400 2", "3 min U8 220001 40000410 0",
                          "4 max U8 220001 40000410 0", "5 invalid U8 220001 40000410 0",
                          "6 hash U8 220001 40000400 0"));
  EXPECT_EQ(type.valAttr(), type.attributeQ().at(0).ptr());
}

// The id of an enumerator's attribute is its number, so the ids have gaps, as from 0 to 85. An
// enumeration has no value attribute, hence the null `valAttr`.
TEST_F(LoadedLibrary, DescribesAnEnumerationWithItsNumbersAsIds) {
  KivType const& type = typeNamed("ConfigPriority");
  EXPECT_TRUE(type.isValue());
  EXPECT_TRUE(type.isEnumType());
  EXPECT_THAT(attributeLines(type),
              ElementsAre("0 configPriorityDisable Qos::ConfigPriority 20001 40200400 0",
                          "85 configPriorityMsrp Qos::ConfigPriority 20001 40200400 0",
                          "90 configPriorityPdp Qos::ConfigPriority 20001 40200400 0",
                          "95 configPriorityProfile Qos::ConfigPriority 20001 40200400 0",
                          "100 configPriorityCli Qos::ConfigPriority 20001 40200400 0"));
  EXPECT_FALSE(type.valAttr());
}

// One example of each kind, so that a failure names a type and an attribute; the totals for whole
// units are checked further down. Compare `cir`, 22214b, with an ordinary settable argument,
// 22014b: a virtual mutator adds 2000 to the first group. The value map and the array differ only
// in the last group, 2 against 12.
TEST_F(LoadedLibrary, GivesEachKindOfAttributeItsFlags) {
  std::pair<char const*, char const*> const cases[] = {
      // Collections.
      {"Status", "273 hwMonitoredPri bool[U8] 1a20143 1000400 2"},
      {"Status", "259 cosToTcMap Qos::TrafficClass[Qos::Cos] 1a20143 1000400 12"},
      {"HwStatus", "292 hwTxQueue Qos::HwTxQueue[Qos::TxQueueId] 9a20143 1000400 12"},
      {"PolicerHwStatus",
       "265 redActionStatus Qos::ActionStatus[Qos::ActionType] 1a20143 1000400 22"},
      // Virtual mutators.
      {"PolicerConfig", "258 cir U64 22214b 1000400 2"},
      {"ClassAction", "258 policyAction Qos::Action[Qos::ActionType] 9a22143 11000400 22"},
      {"ClassAction", "259 policer Qos::PolicerConfig 8222143 11000400 2"},
      // A long string, and a constant of the type.
      {"Input::Config", "258 agentName Kiv::String 220143 1000400 2"},
      {"HwStatus", "273 numTcSupportedDefault U8 220001 40000410 0"},
      // Members of values.
      {"Cos", "2 value U8 22010f 400 2"},
      {"ActionRateType", "2 value U32 22010b 400 2"},
      {"ActionStatus", "2 type Qos::ActionType 220109 40000400 2"},
      {"ActionStatus", "3 prgmd bool 220107 400 2"},
      {"DscpVal", "6 hash U32 20001 400 8"},
      {"EcnDelayThreshold", "4 minEcnDelayThreshold Qos::EcnDelayThreshold 220005 410 8"},
      {"PolicyMapNames", "3 convertedPmapName Kiv::Name 220107 400 0"},
  };
  for (auto const& [type, line] : cases)
    EXPECT_THAT(attributeLines(typeNamed(type)), testing::Contains(line)) << type;
}

TEST_F(LoadedLibrary, GivesAKeyOnlyToWhatACollectionOfItsOwnUnitHolds) {
  // The key is a `TxQueue`, as in `cliTxQueueToHwTxQueue`, whose key argument is `txQueue`. It
  // isn't the `TxQueueId` that indexes `hwTxQueue`, which holds references to these objects.
  auto const key = typeNamed("HwTxQueue").attr("fwkKey");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->attrType(), &typeNamed("TxQueue"));
  // A root, a single child, and an entry of another unit's collection.
  for (char const* name : {"Config", "EcnWredConfig", "ClassAction"})
    EXPECT_FALSE(typeNamed(name).attr("fwkKey")) << name;
}

TEST_F(LoadedLibrary, ListsTheArgumentsThatACallerGivesForAChild) {
  struct {
    char const* type;
    char const* attribute;
    char const* arguments;
    char const* keyName;
    // The index of the key among the arguments, from zero: `txQueue` is the second of three, so 1.
    // It is also 0 where there is no key, so it means something only together with `keyName`.
    Kiv::U32 keyPosition;
  } const cases[] = {
      {"Action", "rate", "", "", 0},
      {"PolicyMapConfig", "classDefault", "(Kiv::Name name, Qos::MapType type)", "", 0},
      {"PolicerHwStatus", "greenActionStatus", "", "type", 0},
      // The name follows from the key.
      {"Counter", "policerStatus", "(Kiv::String intfName)", "intfName", 0},
      // The child's type is its container's.
      {"PolicyMapTypeConfig", "pmap", "(Kiv::Name name)", "name", 0},
      {"HwStatus", "cliTxQueueToHwTxQueue",
       "(Qos::TxQueueId hwId, Qos::TxQueue txQueue, U8 schGroupId)", "txQueue", 1},
  };
  for (auto const& each : cases) {
    SCOPED_TRACE(each.attribute);
    auto const attr = typeNamed(each.type).attr(each.attribute);
    // Stops the whole test, because the lines below dereference the attribute.
    ASSERT_TRUE(attr);
    EXPECT_EQ(argumentsText(*attr), each.arguments);
    EXPECT_EQ(attr->keyName().view(), each.keyName);
    EXPECT_EQ(attr->keyPosition(), each.keyPosition);
  }
}

TEST_F(LoadedLibrary, DerivedEntityInheritsItsBasesAttributesAndShadowsThem) {
  KivType const& base = typeNamed("PolicerConfig");
  KivType const& derived = typeNamed("NamedPolicerConfig");
  Names const own = {
      "154 kivHasAttrLogInterface bool 22001 400 8",
      "386 shared bool 220143 1000400 2",
      "387 version U32 220143 1000400 2",
      "388 paramChangeVersion U32 220143 1000400 2",
      "0 fwkKey Kiv::Name 200001 400 0",
  };
  // Fatal on a difference, because the index used further down relies on the base's attributes
  // coming first.
  ASSERT_EQ(attributeLines(derived), after(base, own));

  // An inherited collection keeps its argument list and key name when it is reached through the
  // derived type.
  auto const inherited = derived.attr("greenActions");
  ASSERT_TRUE(inherited);
  EXPECT_EQ(argumentsText(*inherited), "(Qos::ActionType actionType)");
  EXPECT_EQ(inherited->keyName().view(), "actionType");
  // Registering the derived type must leave its base as it was.
  EXPECT_FALSE(base.attr("shared"));

  // The first attribute after the inherited ones is the derived type's own
  // `kivHasAttrLogInterface`. Its base has one with the same name and the same id, 154, so both
  // lookups must prefer the later entry.
  KivAttr const* const later = derived.attributeQ()[base.attributeQ().size()].ptr();
  EXPECT_EQ(derived.attr("kivHasAttrLogInterface").ptr(), later);
  EXPECT_EQ(derived.attrWithId(154).ptr(), later);
}

// The two own constants come after the inherited lines, so `value` stays at index 0 and `valAttr`
// finds it there.
TEST_F(LoadedLibrary, DerivedNumberInheritsItsValueAttribute) {
  KivType const& derived = typeNamed("ActionRateTypePps");
  EXPECT_EQ(attributeLines(derived),
            after(typeNamed("ActionRateType"),
                  {"130 min U32 220001 40000410 0", "131 max U32 220001 40000410 0"}));
  EXPECT_EQ(derived.valAttr(), derived.attributeQ().at(0).ptr());
}

// Tries all 110 types, of which 16 can be created by name. The others, values as well as entities,
// must throw an exception that carries the type's short name.
TEST_F(LoadedLibrary, CreatesTheDirectoryTypesByNameAndRefusesTheOthers) {
  Names const creatable = words(R"(
      Config Input::Config CliAclConfig QosProfileConfigDir Status HwStatus AclHwStatus
      SliceHwStatus AclSliceHwStatus Shadow HwCounter CounterConfig HwConfig IntfToLagMap
      SliceHwCounter ClassAction)");
  for (std::string const& name : allTypes()) {
    SCOPED_TRACE(name);
    // A new directory for each type, so that an entity "made" for an earlier name can neither
    // clash with this one nor hide a refusal that left something behind.
    Kiv::Ptr<Kiv::Dir> const dir = new Kiv::Dir;
    auto const create = [&] { return dir->newEntity("Qos::" + name, "made"); };
    if (std::ranges::count(creatable, name)) {
      Kiv::Ptr<Kiv::Entity> const made = create();
      EXPECT_EQ(made->fwkType(), &typeNamed(name));
      EXPECT_EQ(made->name().view(), "made");
    } else {
      EXPECT_EQ(thrown<Kiv::TypeException>(create), typeNamed(name).name().view());
      EXPECT_FALSE(dir->entity("made"));
    }
  }
}

TEST_F(LoadedLibrary, MakesEachCallAsOftenAsTheModelAsks) {
  // Each sum is over QosStatus, QosTypes and Qos.
  EXPECT_EQ(recorder->count(Call::forcePointerAccessH), 26 + 10 + 90);
  // Each unit opens `Qos` once, and the last one also opens `Input` within it.
  EXPECT_EQ(recorder->count(Call::handleNameSpace), 1 + 1 + 2);
  EXPECT_EQ(recorder->count(Call::handleType), 12 + 38 + 60);
  // One exit for each namespace and each type: 1 + 12, 1 + 38 and 2 + 60.
  EXPECT_EQ(recorder->count(Call::handleScopeExit), 13 + 39 + 62);
  // Together with the instantiating attributes below, these are all the own attributes of a unit:
  // 89 + 18 = 107, 281 + 6 = 287 and 440 + 52 = 492, the sums of the counts in the tables of flags
  // further down.
  EXPECT_EQ(recorder->count(Call::defNoninstantiatingAttr), 89 + 281 + 440);
  EXPECT_EQ(recorder->count(Call::valAttrIs), 0 + 25 + 12);
  // The attributes that make their own entries: single children, collections of children and maps
  // keyed by a field. For the first unit that is 5 + 10 + 3 = 18. A collection of references isn't
  // among them.
  int const instantiating = 18 + 6 + 52;
  EXPECT_EQ(recorder->count(Call::attrDel), instantiating);
  EXPECT_EQ(recorder->count(Call::attrIs), instantiating);

  // Every entity inherits the runtime's attributes; the named policer and the two rates have a
  // base in the model.
  auto const inherited =
      (12 + 4 + 43) * std::ssize(Kiv::Entity::_fwkType()->attributeQ()) + 14 + 2 * 3;
  // Only instantiating and inherited attributes are announced this way. In the sum above, 12 + 4 +
  // 43 counts the entities, 14 is what the named policer takes over from `PolicerConfig` beyond
  // the runtime's attributes, and each rate takes three from `ActionRateType`.
  EXPECT_EQ(recorder->count(Call::handleAttr), instantiating + inherited);
  EXPECT_EQ(recorder->count(Call::handleAttrContextExit), instantiating + inherited);
}

/// How many of a unit's own attributes carry each "w0 w1 introspection", in hexadecimal.
std::map<std::string, int> flagsOf(Names const& unit) {
  std::map<std::string, int> counts;
  for (std::string const& name : unit) {
    KivType const& type = typeNamed(name);
    // `attributeQ` lists inherited attributes first, so dropping as many as the base has leaves
    // the type's own. Without this a base's attributes would be counted again for each derived
    // type. A type without a base drops none.
    std::size_t const inherited = type.baseType() ? type.baseType()->attributeQ().size() : 0;
    for (Kiv::Ptr<KivAttr> const& attr : type.attributeQ() | std::views::drop(inherited)) {
      std::ostringstream text;
      text << std::hex << attr->flags().w0 << ' ' << attr->flags().w1 << ' '
           << attr->introspectionFlags().value();
      ++counts[text.str()];
    }
  }
  return counts;
}

/// Each kind whose count is not the one expected, as "kind: N, not M", one to a line.
std::string differing(std::map<std::string, int> const& found,
                      std::map<std::string, int> const& expected) {
  std::string text;
  // Starts from the expected kinds and adds those found besides them with a wanted count of 0;
  // `try_emplace` leaves an existing count alone. So a kind that is missing and one that nobody
  // expected are both reported.
  std::map<std::string, int> all = expected;
  for (auto const& [kind, count] : found) all.try_emplace(kind, 0);
  for (auto const& [kind, wanted] : all) {
    auto const at = found.find(kind);
    int const count = at == found.end() ? 0 : at->second;
    if (count != wanted) {
      text += kind + ": " + std::to_string(count) + ", not " + std::to_string(wanted) + "\n";
    }
  }
  // Empty when the maps agree, which is why the tests compare with "". With 11 found where 12 are
  // wanted, a line reads "22001 400 8: 11, not 12".
  return text;
}

// Comparing the text of the differences, not the maps, makes a failure show only the kinds that
// are off. A new attribute in the model changes one count here and also the sums in the test of
// the calls above.
TEST_F(LoadedLibrary, GivesEachKindOfAttributeOfAUnitItsFlags) {
  EXPECT_EQ(differing(flagsOf(statusUnit),
                      {
                          {"22001 400 8", 12},          // kivHasAttrLogInterface
                          {"200001 400 0", 10},         // fwkKey
                          {"220109 40000400 2", 10},    // constant argument
                          {"220143 1000400 2", 40},     // settable
                          {"22014b 1000400 2", 7},      // settable argument
                          {"1a20143 1000400 2", 3},     // value map
                          {"1a20143 1000400 12", 6},    // array
                          {"1a20143 1000400 22", 3},    // map keyed by a field
                          {"9a20143 11000400 22", 10},  // children
                          {"8220143 11000400 2", 5},    // child
                          {"20001 400 8", 1},           // function
                      }),
            "");
  EXPECT_EQ(differing(flagsOf(typesUnit),
                      {
                          {"22001 400 8", 4},
                          {"200001 400 0", 1},
                          {"220109 40000400 2", 8},
                          {"220143 1000400 2", 3},
                          {"222143 1000400 2", 7},     // virtual mutators
                          {"22214b 1000400 2", 4},     // virtual mutators
                          {"9a22143 11000400 22", 4},  // virtual mutators
                          {"8220143 11000400 2", 1},
                          {"8222143 11000400 2", 1},  // virtual mutators
                          {"20001 400 8", 3},         // hash of a structure
                          {"20001 40200400 0", 102},  // enumerator
                          {"220001 40000410 0", 31},  // constant of a number
                          {"220001 40000400 0", 1},   // hash of a number
                          {"220005 410 8", 2},        // constant of a structure
                          {"220107 400 2", 3},        // field
                          {"220107 400 0", 96},       // field of a name record
                          {"22010f 400 2", 15},       // settable argument of a value
                          {"22010b 400 2", 1},        // value with a mutator
                      }),
            "");
  // The children and single children, 37 + 15, are the 52 instantiating attributes of this unit.
  // The single "references" row has the first group of a collection of children but not its
  // second.
  EXPECT_EQ(differing(flagsOf(mainUnit),
                      {
                          {"20001 40200400 0", 72},     // enumerator
                          {"22001 400 8", 43},          // kivHasAttrLogInterface
                          {"220109 40000400 2", 31},    // constant argument
                          {"22014b 1000400 2", 10},     // settable argument
                          {"220143 1000400 2", 203},    // settable
                          {"200001 400 0", 24},         // fwkKey
                          {"1a20143 1000400 12", 18},   // array
                          {"9a20143 1000400 12", 1},    // references
                          {"1a20143 1000400 2", 11},    // value map
                          {"220001 40000410 0", 12},    // constant of a number
                          {"220107 400 2", 6},          // field
                          {"220107 400 0", 3},          // field of a name record
                          {"22010f 400 2", 1},          // settable argument of a value
                          {"20001 400 8", 5},           // hash of a structure
                          {"8220143 11000400 2", 15},   // child
                          {"9a20143 11000400 22", 37},  // children
                      }),
            "");
}

// Replays the recorded calls as a stack of open scopes to get the full path under which each type
// was described. It shows that the types unit is described while `PolicerHwStatus` is still open.
TEST_F(LoadedLibrary, DescribesTheSharedTypesWithinTheFirstStatusThatNeedsThem) {
  Names open;
  Names described;
  for (auto const& [call, subject] : recorder->entries) {
    // Namespaces and types both open a scope, but only types are noted as described. Each entry on
    // the stack is the whole path so far, so closing a scope only needs a pop.
    if (call == Call::handleNameSpace || call == Call::handleType)
      open.push_back(open.empty() ? subject : open.back() + "::" + subject);
    if (call == Call::handleType) described.push_back(open.back());
    if (call == Call::handleScopeExit) {
      // An exit without an open scope must end the test here, since `pop_back` on an empty vector
      // is undefined.
      ASSERT_FALSE(open.empty());
      open.pop_back();
    }
  }
  EXPECT_THAT(open, testing::IsEmpty());

  Names expected;
  for (std::string const& name : statusUnit) {
    expected.push_back("Qos::" + name);
    // The shared types open `Qos` again inside the first status, so their paths hold it twice, as
    // in "Qos::PolicerHwStatus::Qos::Cos".
    if (name != "PolicerHwStatus") continue;
    for (std::string const& inner : typesUnit)
      expected.push_back("Qos::PolicerHwStatus::Qos::" + inner);
  }
  for (std::string const& name : mainUnit) expected.push_back("Qos::" + name);
  EXPECT_THAT(described, ElementsAreArray(expected));
}

// Builds the complete run of calls for `Action`. The child `rate` must come between `actionType`
// and `value`, in its place among the other attributes, and be deleted before it is set.
TEST_F(LoadedLibrary, AnnouncesInheritedAttributesFirstAndChildrenInTheirPlace) {
  std::vector<Recorder::Entry> expected = {{Call::handleType, "Action"}};
  for (Kiv::Ptr<KivAttr> const& attr : Kiv::Entity::_fwkType()->attributeQ()) {
    expected.push_back({Call::handleAttr, attr->name().c_str()});
    expected.push_back({Call::handleAttrContextExit});
  }
  expected.insert(expected.end(), {{Call::defNoninstantiatingAttr, "kivHasAttrLogInterface"},
                                   {Call::defNoninstantiatingAttr, "actionType"},
                                   {Call::attrDel, "rate"},
                                   {Call::attrIs, "rate"},
                                   {Call::handleAttr, "rate"},
                                   {Call::handleAttrContextExit},
                                   {Call::defNoninstantiatingAttr, "value"},
                                   {Call::defNoninstantiatingAttr, "fwkKey"},
                                   {Call::handleScopeExit}});
  // `search` finds only an unbroken run, so a call too many between the expected ones fails as
  // surely as a missing one. An empty result means that there was no match.
  EXPECT_FALSE(std::ranges::search(recorder->entries, expected).empty());
}

// Reads the file and doesn't need the library loaded, so it stands outside the fixture.
TEST(LibraryFile, NamesItsTypesInASection) {
  Names expected;
  for (Names const* unit : {&statusUnit, &typesUnit, &mainUnit}) {
    // Within the section each unit's names run backwards from their order of registration, while
    // the units themselves keep theirs. `Input::Config` is left out here because its name comes
    // after all the others.
    for (auto name = unit->rbegin(); name != unit->rend(); ++name) {
      if (*name != "Input::Config") expected.push_back("Qos::" + *name);
    }
  }
  expected.push_back("Qos::Input::Config");

  std::string section = sectionOf(QOS_LIBRARY, ".kiv.type");
  EXPECT_TRUE(section.ends_with('\0'));
  // Each name ends in a NUL, which `words` wouldn't treat as a separator. With spaces instead,
  // padding of several NULs between names also yields no empty entries.
  std::ranges::replace(section, '\0', ' ');
  EXPECT_THAT(words(section), ElementsAreArray(expected));
}

}  // namespace
}  // namespace Testing
