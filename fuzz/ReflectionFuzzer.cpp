// Reads its input as a program of reflective operations, fitting and unfitting, on a tree that is
// observed and mirrored. A misuse must raise one of the runtime's exceptions, and the mirror must
// end equal to the tree.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>

#include "Common.h"
#include "support/Samples.h"

namespace Fuzz {
namespace {

using Kiv::GenericIf;
using Kiv::KivAttr;

struct KeyPrinter : Kiv::GenericIfEntity::Observer {
  void onAttribute(Kiv::AttributeId, Ptr<GenericIf const> const& key) override {
    if (key) key->strRep();
  }
};

class Program {
 public:
  Program(std::uint8_t const* data, std::size_t size)
      : input_(data, size),
        root_(randomTree(*pick(rootTypes()), 0, 0)),
        wire_(root_, nullptr, oneIn(2) ? Wire::smallest : Kiv::NboAttrLog::Out::defaultLimit) {}

  void run() {
    while (input_.remaining_bytes() > 0) {
      try {
        step();
      } catch (Kiv::Exception const&) {
        // Any other kind of exception is a finding.
      }
    }
    requireConvergence(root_, wire_);
  }

 private:
  std::size_t below(std::size_t bound) { return input_.ConsumeIntegral<std::uint8_t>() % bound; }
  bool oneIn(std::size_t chances) { return below(chances) == chances - 1; }
  template <class Items>
  auto pick(Items& items) -> decltype(items[0]) {
    return items[below(std::size(items))];
  }

  /// An empty slot stands for the root.
  Handle target() {
    Handle const& held = pick(handles_);
    return held ? held : handleOf(root_);
  }

  void keep(Handle const& handle) {
    if (handle) pick(handles_) = handle;
  }

  /// Mostly a handle of the wanted type, or none where none is wanted.
  Handle operand(KivType const* wanted) {
    if (oneIn(16)) return pick(handles_);
    if (oneIn(16)) wanted = oneIn(2) ? nullptr : pick(valueTypes());
    if (!wanted) return nullptr;
    if (dynamic_cast<Kiv::ValueType const*>(wanted) && !oneIn(4)) {
      return pick(samplesOf(*wanted))->clone();
    }
    for (Handle const& held : handles_) {
      if (held && held->type() == wanted && !oneIn(3)) return held;
    }
    return wanted->genericIf(arguments(*wanted).ptr(), false);
  }

  Handle arguments(Kiv::ConstructorArguments const& constructor) {
    GenericIf::List list;
    for (Kiv::Name const& type : constructor.constructorArgTypeQ()) {
      if (!oneIn(32)) list.entryEnq(operand(KivType::typeNode(type.view())));
    }
    if (oneIn(32)) list.entryEnq(operand(nullptr));
    return new GenericIf::List_(list);
  }

  void operate(Handle const& owner, KivAttr const& attribute) {
    static constexpr int codes[] = {Op::set, Op::set,   Op::set,     Op::get,      Op::get,
                                    Op::del, Op::count, Op::version, Op::contains, Op::equals};
    int const code = oneIn(32) ? input_.ConsumeIntegral<int>() : pick(codes);
    bool const makesChild = attribute.flags().has(Kiv::AttrFlag::ownsEntities);
    bool const keyInValue = code == Op::set && (makesChild || !attribute.keyName().empty());
    Handle const index =
        oneIn(8) ? arguments(attribute) : operand(keyInValue ? nullptr : attribute.keyType());
    Handle const value =
        makesChild || oneIn(16) ? arguments(attribute) : operand(attribute.attrType());
    keep(owner->attributeOp({attribute.id(), code}, index,
                            code == Op::set || oneIn(4) ? value : nullptr));
  }

  void useAttribute(Handle const& owner) {
    auto const& attributes = owner->type()->attributeQ();
    if (attributes.empty() || oneIn(32)) {
      auto const id = input_.ConsumeIntegral<Kiv::AttributeId>();
      int const code = static_cast<int>(below(256));
      owner->attributeString(id);
      return keep(owner->attributeOp({id, code}, operand(owner->type()), nullptr));
    }
    KivAttr const& attribute = *pick(attributes);
    switch (below(8)) {
      case 6: pick(iterators_) = owner->attributeIteratorConst(attribute.id()); break;
      case 7: {
        Handle const key = operand(attribute.keyType());
        pick(iterators_) = owner->attributeIteratorKeyConst(attribute.id(), key);
        break;
      }
      default: operate(owner, attribute);
    }
  }

  void useIterator() {
    GenericIf::AttributeIteratorConst& it = pick(iterators_);
    Ptr<GenericIf const> const owner =
        it.handle && !oneIn(16) ? it.handle : Ptr<GenericIf const>(target());
    switch (below(6)) {
      case 0: return keep(owner->attributeIterator_iterObj(it));
      case 1: return keep(owner->attributeIterator_iterKey(it));
      case 2: return owner->attributeIterator_iterDel(it);
      case 3: pick(iterators_) = owner->attributeIterator_iterClone(it); break;
      default: owner->attributeIterator_iterInc(it);
    }
  }

  void observe(Handle const& handle) {
    auto* const entity = dynamic_cast<Kiv::GenericIfEntity*>(handle.ptr());
    if (!entity) return;
    entity->activityConfigIs(oneIn(2) ? activity_ : nullptr);
    entity->observerIs(observer_);
    if (oneIn(4)) entity->observerDel(observer_.ptr());
  }

  void step() {
    switch (below(20)) {
      case 0: pick(handles_) = nullptr; break;
      case 1: return keep(target()->clone());
      case 2: target()->strRep(); break;
      case 3: return keep(handleOf(entityOf(target()), true));
      case 4: {
        // A handle on no entity, unless the type happens to fit.
        KivType const& type = *pick(rootTypes());
        return keep(type.genericIf_(root_.ptr(), false));
      }
      case 5: return observe(target());
      case 6: return activity_->run();
      case 7: wire_.forward(1 + 8 * below(256)); break;
      case 8:
      case 9: return useIterator();
      default: useAttribute(target());
    }
  }

  FuzzedDataProvider input_;
  Ptr<Entity> root_;
  Wire wire_;
  Ptr<Kiv::ActivityConfig> activity_ = new Kiv::ActivityConfig;
  Ptr<KeyPrinter> observer_ = new KeyPrinter;
  std::array<Handle, 6> handles_;
  std::array<GenericIf::AttributeIteratorConst, 2> iterators_;
};

}  // namespace
}  // namespace Fuzz

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  Fuzz::Program(data, size).run();
  return 0;
}
