// Reflection alone builds an entity of every type of the model and tries on each attribute what its
// kind refuses, through a plain handle, a const one, and a read-only mirror.

#include <gmock/gmock.h>

#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Reflection.h"
#include "support/Thrown.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::KivAttr;
using Kiv::KivType;
using Kiv::Ptr;

// Builds one forest of entities out of type nodes and attribute flags, then checks how each
// attribute answers the operations given to attributeOp. candidatesOf and otherText produce value
// texts that genericIf can parse, argumentsOf turns them into constructor lists, and forest uses
// those lists to grow children under the directory's entities. The tests share that forest, so an
// entry that one test adds is still there for the next. Most checks collect their mismatches in a
// list that must end up empty, so one run reports them all, and lower bounds on the counts keep a
// loop that visited nothing from passing.
bool holdsChildren(KivAttr const& attr) { return attr.flags().has(Kiv::AttrFlag::ownsEntities); }
/// A scalar that has a setter.
bool isSettable(KivAttr const& attr) { return attr.flags().has(Kiv::AttrFlag::notifying); }
/// A scalar that only the constructor sets.
bool isConstructorConstant(KivAttr const& attr) {
  // Compares the whole flag set, so an attribute with one flag more or less than this pair of
  // words is not taken for a constructor constant.
  return attr.flags() == KivAttr::AttrFlags{0x220109, 0x40000400};
}

// Throws on an unknown name instead of returning null, so callers can use the reference at once.
KivType const& typeOf(Kiv::Name const& name) {
  KivType const* const type = KivType::typeNode(name.view());
  if (!type) throw std::runtime_error("no type " + std::string(name.view()));
  return *type;
}

/// The text of a value of the type other than `current`; empty if none is found.
std::string otherText(KivType const& type, std::string const& current, int depth = 0);

// Lists texts that genericIf may parse into a value of the type, in the order otherText tries
// them. Some are only guesses: "1" and "2" are offered to types that may refuse them.
std::vector<std::string> candidatesOf(KivType const& type, int depth) {
  std::string const name(type.fullName().view());
  std::vector<std::string> texts;
  if (type.isEnumType()) {
    // The attributes of an enum type are its enumerators, and each is offered as its quoted name.
    for (Ptr<KivAttr> const& each : type.attributeQ())
      texts.push_back("'" + std::string(each->name().view()) + "'");
    return texts;
  }
  if (name == "bool") return {"True", "False"};
  if (name == "Kiv::String" || name == "Kiv::Name") return {"x1", "x2"};
  if (name == "Ovrix::IntfId") return {"Ethernet7", "Ethernet8"};
  texts = {"1", "2"};
  // Structures are expanded at depths 0, 1 and 2; at depth 3 only the two numbers are left, which
  // bounds the recursion through nested structures.
  if (!type.isValue() || type.valAttr() || depth > 2) return texts;
  // A structure: one of its fields changed.
  for (Ptr<KivAttr> const& field : type.attributeQ()) {
    if (!field->flags().has(Kiv::AttrFlag::stored)) continue;
    // An empty current value accepts the first candidate that prints as anything at all, so the
    // field's own default is not compared.
    std::string const inner = otherText(*field->attrType(), "", depth + 1);
    if (inner.empty()) continue;
    // Goes in front of the numbers, so otherText tries it first. For a type T with a field f whose
    // inner text is 1, this gives Value('T', ** {'f': 1}). With several stored fields the last one
    // ends up foremost.
    texts.insert(texts.begin(), "Value('" + name + "', ** {'" + std::string(field->name().view()) +
                                    "': " + inner + "})");
  }
  return texts;
}

// Compares printed forms, not the texts themselves: if the current value prints as 1, the
// candidate "1" is passed over and "2" is returned.
std::string otherText(KivType const& type, std::string const& current, int depth) {
  for (std::string const& text : candidatesOf(type, depth)) {
    // A candidate that the type refuses raises a Kiv::Exception and is skipped; any other
    // exception leaves the function.
    try {
      if (type.genericIf(text.c_str(), false)->strRep().view() != current) return text;
    } catch (Kiv::Exception const&) {
    }
  }
  // Callers read the empty text as no alternative: candidatesOf drops the field, and argumentsOf
  // falls back to the default.
  return "";
}

Handle valueOf(KivType const& type, std::string const& text) {
  return type.genericIf(text.c_str(), false);
}

/// The arguments of a child: defaults, but distinct names and interfaces; or each other than its
/// default.
Handle argumentsOf(Kiv::ConstructorArguments const& arguments, int serial, bool others = false) {
  // The serial keeps siblings apart: serial 7 gives Ethernet7 for an interface and n7 for an
  // argument whose type name starts with Kiv::. The interface test must come first in the chain,
  // and only the remaining types look at others.
  Kiv::GenericIf::List list;
  for (Kiv::Name const& typeName : arguments.constructorArgTypeQ()) {
    KivType const& type = typeOf(typeName);
    std::string const n = std::to_string(serial);
    std::string const text =
        typeName.view() == "Ovrix::IntfId"     ? "Ethernet" + n
        : typeName.view().starts_with("Kiv::") ? "n" + n
        : others ? otherText(type, std::string(type.genericIf(nullptr, false)->strRep().view()))
                 : "";
    // An empty text stands for the default value, which genericIf makes from a null pointer; it is
    // not parsed.
    list.entryEnq(text.empty() ? type.genericIf(nullptr, false) : valueOf(type, text));
  }
  return new Kiv::GenericIf::List_(list);
}

Handle withOneMore(Kiv::ConstructorArguments const& arguments) {
  // Starts from a list that fits the constructor, so the extra element is the only thing wrong
  // with it.
  Kiv::GenericIf::List list = Kiv::GenericIf::List::in(argumentsOf(arguments, 99).ptr());
  list.entryEnq(Kiv::handleOn(Kiv::U8(1)));
  return new Kiv::GenericIf::List_(list);
}

/// The entities that the directory makes, each with a child in every attribute that holds
/// children, and so on down.
std::vector<Ptr<Kiv::Entity>> const& forest() {
  // Built on the first call and kept for the whole process. The vector is const but the entities
  // are not, so changes made through handles remain visible to later callers.
  static std::vector<Ptr<Kiv::Entity>> const grown = [] {
    std::vector<Ptr<Kiv::Entity>> entities;
    Ptr<Kiv::Dir> const dir = new Kiv::Dir;
    int serial = 0;
    for (KivType* type : modelTypes()) {
      // Types that the directory cannot make raise TypeException and are left out here; they can
      // still enter the forest as children below.
      try {
        entities.push_back(
            dir->newEntity(type->fullName().view(), "root" + std::to_string(++serial)));
      } catch (Kiv::TypeException const&) {
      }
    }
    // Goes by index and reads the size anew on each pass, because the body appends to the same
    // vector. Iterators would be invalidated, and the appended children must get their own turn to
    // grow children.
    for (std::size_t i = 0; i < entities.size(); ++i) {
      Handle const handle = handleOf(entities[i]);
      for (Ptr<KivAttr> const& attr : handle->type()->attributeQ()) {
        if (!holdsChildren(*attr)) continue;
        // Setting an attribute that holds children takes a list of constructor arguments and
        // returns the child made from it. A fresh serial per call keeps names and interfaces
        // distinct across the forest.
        Handle const child =
            handle->attributeOp({attr->id(), Op::set}, nullptr, argumentsOf(*attr, ++serial));
        if (child) entities.push_back(entityOf(child));
      }
    }
    return entities;
  }();
  return grown;
}

/// One entity of each type.
std::vector<Ptr<Kiv::Entity>> samples() {
  // Keeps the first entity of each type in forest order, so one made by the directory is preferred
  // to a child of the same type.
  std::set<KivType const*> seen;
  std::vector<Ptr<Kiv::Entity>> found;
  for (Ptr<Kiv::Entity> const& each : forest()) {
    if (seen.insert(each->fwkType()).second) found.push_back(each);
  }
  return found;
}

/// What an operation raised: the kind of error and its text.
template <class Action>
std::string outcome(Action action) {
  // Handlers are tried from top to bottom, so one for a derived exception has to stand above one
  // for its base. An exception of a kind not listed passes through and fails the calling test.
  try {
    action();
  } catch (Kiv::ConstException const& error) {
    return std::string("const: ") + error.what();
  } catch (Kiv::BadIndexAttrException const& error) {
    return std::string("bad index: ") + error.what();
  } catch (Kiv::UnknownArgException const& error) {
    return std::string("unknown argument: ") + error.what();
  } catch (Kiv::OpNotSupportedException const& error) {
    return "not supported: " + std::string(error.what()) + " " + std::to_string(error.op);
  } catch (Kiv::TypeException const& error) {
    return std::string("type: ") + error.what();
  }
  // A text of its own for an operation that went through, so an accepted change shows up as a
  // mismatch.
  return "nothing";
}

TEST(EveryEntity, IsReachedByReflectionAlone) {
  std::set<std::string> reached;
  for (Ptr<Kiv::Entity> const& each : forest()) reached.emplace(each->fwkType()->fullName().view());
  for (KivType* type : modelTypes()) {
    // Held by nothing, and not made in a directory.
    if (type->isEntity() && type->fullName().view() != "Qos::MplsTrafficClassTuple") {
      EXPECT_TRUE(reached.count(std::string(type->fullName().view()))) << type->fullName().view();
    }
  }
}

// Sorts each attribute into one of four kinds: keyed by a field of its values, keyed separately,
// scalar, or holding children. Each kind has its own refusals, and the text of each must name the
// attribute, argument or type at fault.
TEST(EveryEntity, RefusesWhatEachKindOfAttributeDoesNotTake) {
  std::vector<std::string> wrong;
  std::size_t attributes = 0;
  Handle const someIndex = Kiv::handleOn(Kiv::U8(1));
  for (Ptr<Kiv::Entity> const& entity : samples()) {
    Handle const handle = handleOf(entity);
    // A const handle on the same entity, so the two differ in nothing but constness.
    Handle const constant = handleOf(entity, true);
    std::string const typeName(handle->type()->fullName().view());
    if (!typeName.starts_with("Qos::")) continue;
    for (Ptr<KivAttr> const& attr : handle->type()->attributeQ()) {
      Kiv::AttributeId const id = attr->id();
      if (id < Kiv::RuntimeId::firstOwn) continue;
      std::string const name(attr->name().view());
      ++attributes;
      auto const expect = [&](char const* what, std::string const& found,
                              std::string const& wanted) {
        if (found != wanted) wrong.push_back(typeName + "::" + name + ", " + what + ": " + found);
      };
      // Returns the refusal as text; the operation code reaches the text through error.op when the
      // operation is not supported.
      auto const op = [&](Handle const& on, int code, Handle const& index, Handle const& value) {
        return outcome([&] { on->attributeOp({id, code}, index, value); });
      };
      expect("id", std::to_string(handle->attributeId(attr->name().view())), std::to_string(id));
      expect("name", std::string(handle->attributeString(id).view()), name);
      // Index and value are both null and the wanted text is the same for every kind, so constness
      // has to be checked before a missing key or value is noticed.
      expect("set when const", op(constant, Op::set, nullptr, nullptr),
             "const: attempting to modify a const instance");
      expect("delete when const", op(constant, Op::del, nullptr, nullptr),
             "const: attempting to modify a const instance");

      expect("an unknown code", op(handle, 5, nullptr, nullptr), "not supported: " + name + " 5");

      bool const children = holdsChildren(*attr);
      if (attr->keyType() && !children && !attr->keyName().empty()) {
        // Keyed by a field of its values, which a set gives alone.
        expect("set with index", op(handle, Op::set, someIndex, nullptr), "bad index: " + name);
        expect("set nothing", op(handle, Op::set, nullptr, nullptr), "type: " + name);
        continue;
      }
      if (attr->keyType() && !children) {
        // Masks out the array bit; any nonzero result becomes true.
        bool const isArray = attr->introspectionFlags().value() & Kiv::Introspection::array;
        std::string const key = !isArray                                   ? "kiv_index"
                                : attr->keyType() == Qos::Dscp::_fwkType() ? "kivIndex1"
                                                                           : "kivIndex";
        // These four calls differ only in the operation. The set also lacks its value, yet the key
        // is what must be named, so the key is checked first.
        expect("get without key", op(handle, Op::get, nullptr, nullptr), "type: " + key);
        expect("contains without key", op(handle, Op::contains, nullptr, nullptr), "type: " + key);
        expect("delete without key", op(handle, Op::del, nullptr, nullptr), "type: " + key);
        expect("set without key", op(handle, Op::set, nullptr, nullptr), "type: " + key);
        // An array of references takes no value as a reference to nothing.
        if (!attr->flags().has(Kiv::AttrFlag::holdsEntities)) {
          // Any valid key will do, so that the missing value is the only thing left to refuse.
          Handle const index = valueOf(*attr->keyType(), otherText(*attr->keyType(), ""));
          expect("set nothing", op(handle, Op::set, index, nullptr), "type: " + name);
        }
        continue;
      }
      if (!children) {
        expect("get with index", op(handle, Op::get, someIndex, nullptr), "bad index: " + name);
        expect("count", op(handle, Op::count, nullptr, nullptr), "not supported: " + name + " 1");
        expect("delete", op(handle, Op::del, nullptr, nullptr), "not supported: " + name + " 129");
        if (isConstructorConstant(*attr)) {
          // Hands back the value the attribute already has, so the refusal can only concern the
          // operation and not the type of the value.
          Handle const current = handle->attributeOp({id, Op::get}, nullptr, nullptr);
          expect("set", op(handle, Op::set, nullptr, current), "not supported: " + name + " 128");
        } else if (isSettable(*attr)) {
          expect("set nothing", op(handle, Op::set, nullptr, nullptr), "type: " + name);
        }
        continue;
      }
      // Null is not an argument list, so the text names the list type rather than the attribute.
      expect("set nothing", op(handle, Op::set, nullptr, nullptr), "type: Kiv::GenericIf::List_");
      expect("set too many", op(handle, Op::set, nullptr, withOneMore(*attr)),
             "unknown argument: " + name);
      if (!attr->constructorArgNameQ().empty()) {
        // With an empty list, the first constructor argument is the one reported missing. A child
        // whose constructor takes no arguments would accept this list, hence the condition.
        expect("set none", op(handle, Op::set, nullptr, new Kiv::GenericIf::List_),
               "type: " + std::string(attr->constructorArgNameQ()[0].view()));
      }
      if (!attr->keyType()) {
        expect("get with index", op(handle, Op::get, someIndex, nullptr), "bad index: " + name);
        expect("count", op(handle, Op::count, nullptr, nullptr), "not supported: " + name + " 1");
        continue;
      }
      // The key is named as its attribute in the child is, but for the policy map's actions.
      std::string const key = typeName == "Qos::PolicyMapConfig" && name == "classAction"
                                  ? "classAction_Name"
                                  : std::string(attr->keyName().view());
      expect("get without key", op(handle, Op::get, nullptr, nullptr), "type: " + key);
      expect("contains without key", op(handle, Op::contains, nullptr, nullptr), "type: " + key);
      expect("delete without key", op(handle, Op::del, nullptr, nullptr), "type: " + key);
      // The arguments are valid, which leaves the index as the only fault: the child's key comes
      // from its arguments.
      expect("set with index", op(handle, Op::set, someIndex, argumentsOf(*attr, 98)),
             "bad index: " + name);
    }
  }
  // Guards against a pass in which the filters above skipped nearly everything.
  EXPECT_GT(attributes, 400U);
  EXPECT_THAT(wrong, testing::IsEmpty());
}

// Attempts one change per attribute on the far side of a wire and watches the demuxer's count of
// refused writes. These writes raise no exception that the test expects; the refusal is read from
// the demuxer.
TEST(EveryEntity, OfAReadOnlyMirrorNamesTheAttributeOfEachChangeThatItRefuses) {
  std::vector<std::string> wrong;
  std::set<std::string> tried;
  for (Ptr<Kiv::Entity> const& root : forest()) {
    // Only roots are wired; their children are visited through the mirrored subtree.
    if (root->parent()) continue;
    Wire wire(root);
    // Has to come before the mirror is read, so that the tree has reached the far side.
    wire.settle();
    Kiv::NboAttrLog::Demuxer const& demuxer = wire.far.demuxer();
    for (Ptr<Kiv::Entity> const& entity : subtreeOf(wire.far.mirror("root"))) {
      Handle const handle = handleOf(entity);
      std::string const typeName(handle->type()->fullName().view());
      if (!typeName.starts_with("Qos::")) continue;
      for (Ptr<KivAttr> const& attr : handle->type()->attributeQ()) {
        std::string const name(attr->name().view());
        // The id test comes first, so skipped ids are not recorded. The insertion fails for a pair
        // of type and attribute already met, so only its first entity is tried. Attributes that a
        // later branch skips still count in tried.
        if (attr->id() < Kiv::RuntimeId::firstOwn || !tried.insert(typeName + "::" + name).second)
          continue;
        KivType const& type = *attr->attrType();
        // Read just before the write, since the counter runs on over all attributes of the same
        // wire.
        Kiv::U64 const before = demuxer.refusedWrites();
        std::string const what = typeName + "::" + name;
        if (holdsChildren(*attr)) {
          // A single child that is there already keeps itself, and takes its settable arguments.
          if (!attr->keyType()) continue;
          handle->attributeOp({attr->id(), Op::set}, nullptr, argumentsOf(*attr, 97, true));
        } else if (attr->keyType() && !attr->keyName().empty()) {
          // Keyed by a field of its values.
          handle->attributeOp({attr->id(), Op::set}, nullptr, valueOf(type, otherText(type, "")));
        } else if (attr->keyType()) {
          if (attr->flags().has(Kiv::AttrFlag::holdsEntities)) continue;
          KivType const& keyType = *attr->keyType();
          Handle const key = valueOf(keyType, otherText(keyType, ""));
          // Reads the present value under the same key, so the value written differs from it; a
          // null result means that any value will do.
          Handle const old = handle->attributeOp({attr->id(), Op::get}, key, nullptr);
          std::string const text = otherText(type, old ? std::string(old->strRep().view()) : "");
          handle->attributeOp({attr->id(), Op::set}, key, valueOf(type, text));
        } else if (isSettable(*attr)) {
          Handle const old = handle->attributeOp({attr->id(), Op::get}, nullptr, nullptr);
          handle->attributeOp({attr->id(), Op::set}, nullptr,
                              valueOf(type, otherText(type, std::string(old->strRep().view()))));
        } else {
          continue;
        }
        // Exactly one refusal per attempt: a difference of 0 means the write went unrecorded, and
        // 2 that it was recorded twice. The text is compared only after this check, so that it
        // belongs to this write.
        if (demuxer.refusedWrites() != before + 1) {
          wrong.push_back(what + ": " + std::to_string(demuxer.refusedWrites() - before) +
                          " refusals");
          continue;
        }
        std::string const expected =
            "attribute " + name + " of " + std::string(entity->fullName().view()) + " is read-only";
        if (demuxer.lastRefusal().view() != expected) {
          wrong.push_back(what + ": " + std::string(demuxer.lastRefusal().view()));
        }
      }
    }
  }
  EXPECT_GT(tried.size(), 400U);
  EXPECT_THAT(wrong, testing::IsEmpty());
}

// Compares four views of each keyed attribute: the entries of a walk, the count, and a get and a
// contains for every key walked.
TEST(EveryEntity, WalksEachCollectionAsItsCountAndLookupsSay) {
  std::vector<std::string> wrong;
  std::size_t walked = 0;
  for (Ptr<Kiv::Entity> const& entity : samples()) {
    std::string const typeName(entity->fwkType()->fullName().view());
    if (!typeName.starts_with("Qos::")) continue;
    // The mutable pass must come first: it adds the extra entries, which the const pass then walks
    // but could not add itself.
    for (bool const isConst : {false, true}) {
      Handle const handle = handleOf(entity, isConst);
      for (Ptr<KivAttr> const& attr : handle->type()->attributeQ()) {
        if (attr->id() < Kiv::RuntimeId::firstOwn || !attr->keyType()) continue;
        std::string const what = typeName + "::" + std::string(attr->name().view());
        Kiv::AttributeId const id = attr->id();
        // One entry more where the attribute takes a value under a key of its own.
        if (!isConst && !holdsChildren(*attr) && attr->keyName().empty() &&
            !attr->flags().has(Kiv::AttrFlag::holdsEntities)) {
          KivType const& keyType = *attr->keyType();
          KivType const& type = *attr->attrType();
          handle->attributeOp({id, Op::set}, valueOf(keyType, otherText(keyType, "")),
                              valueOf(type, otherText(type, "")));
        }
        std::vector<Entry> const entries = entriesOf(handle, *attr);
        ++walked;
        Handle const count = handle->attributeOp({id, Op::count}, nullptr, nullptr);
        // An array of references counts its slots, but a walk skips those that refer to nothing.
        bool const refers =
            attr->flags().has(Kiv::AttrFlag::holdsEntities) && !holdsChildren(*attr);
        if (!refers && Kiv::valueOf<Kiv::U32>(count) != entries.size()) {
          wrong.push_back(what + ": count " + std::string(count->strRep().view()) + ", walked " +
                          std::to_string(entries.size()));
        }
        for (Entry const& entry : entries) {
          std::string const key = entry.key ? std::string(entry.key->strRep().view()) : "none";
          // Keys are const even when the walk goes through a mutable handle, and they carry the
          // attribute's own key type node.
          if (!entry.key || !entry.key->isConst() || entry.key->type() != attr->keyType()) {
            wrong.push_back(what + "[" + key + "]: the key");
            continue;
          }
          Handle const got = handle->attributeOp({id, Op::get}, entry.key, nullptr);
          Handle const there = handle->attributeOp({id, Op::contains}, entry.key, nullptr);
          if (!Kiv::valueOf<bool>(there)) wrong.push_back(what + "[" + key + "]: not contained");
          // A null value is accepted only if the walk and the lookup agree on it; the comparison
          // below needs both.
          if (!got || !entry.value) {
            if (got || entry.value) wrong.push_back(what + "[" + key + "]: one is null");
            continue;
          }
          // Constness follows the handle: values reached through a const handle must be const, and
          // those reached through a mutable one must not be.
          if (got->strRep() != entry.value->strRep() || got->isConst() != isConst ||
              entry.value->isConst() != isConst) {
            wrong.push_back(what + "[" + key + "]: " + std::string(got->strRep().view()) +
                            " against " + std::string(entry.value->strRep().view()));
          }
        }
      }
    }
  }
  EXPECT_GT(walked, 100U);
  EXPECT_THAT(wrong, testing::IsEmpty());
}

TEST(ModelTypes, MakeAnEntityFromAnArgumentListWhereTheyHaveAFactory) {
  std::istringstream words(R"(
      AclHwStatus AclSliceHwStatus Action ChipCounter ClassAction ClassMapConfig ClassMapHwStatus
      ClassMapMatchDscpEcn ClassMapMatchMplsTrafficClass ClassMapMatchVlan CliAclConfig Config
      CounterConfig HwConfig HwCounter HwProgrammingVersionAndStatus HwStatus HwTxQueue
      Input::Config IntfConfig IntfToLagMap MplsTrafficClassTuple NamedPolicerStatus PolicerConfig
      PolicerHwStatus PolicyMapConfig QosProfile QosProfileConfig QosProfileConfigDir
      ServicePolicyConfig ServicePolicyStatus SliceHwCounter SliceHwStatus Status TxQueueConfig
      TxQueueHwGuaranteedBw TxQueueHwShapeRate TxQueueStatus)");
  // Splits the list at whitespace; the empty braces are the end iterator. A name written twice
  // would collapse in the set, which the size check below catches.
  std::set<std::string> const factories{std::istream_iterator<std::string>(words), {}};
  EXPECT_EQ(factories.size(), 38U);
  for (KivType* type : modelTypes()) {
    if (!type->isEntity()) continue;
    // Drops the five characters of "Qos::", so Qos::Input::Config becomes Input::Config, as it is
    // spelled in the list.
    std::string const name(type->fullName().view().substr(5));
    SCOPED_TRACE(name);
    // The flag is not for the new entity, which its maker may change.
    auto const make = [&] { return type->genericIf(argumentsOf(*type, 1).ptr(), true); };
    if (!factories.count(name)) {
      // The refusal carries the type's short name, not its full one.
      EXPECT_EQ(thrown<Kiv::TypeException>(make), type->name().view());
      continue;
    }
    Handle const made = make();
    // Stops the test here on a null handle, since the next lines dereference it.
    ASSERT_TRUE(made);
    EXPECT_EQ(made->type(), type);
    EXPECT_FALSE(made->isConst());
    // An entity made straight from its type belongs to no other entity, unlike a child made
    // through an attribute.
    EXPECT_FALSE(entityOf(made)->parent());
  }
}

}  // namespace
}  // namespace Testing
