// Reads its input as a program of reflective operations, fitting and unfitting, on a tree that is
// observed and mirrored. A misuse must raise one of the runtime's exceptions, and the mirror must
// end equal to the tree.
//
// The input chooses whether the mirror is writable. If it is, each step goes to either tree, and
// the wire carries a little or much either way between steps, so that changes cross on it. Now and
// then the link is made anew to the same mirror, which must be brought into step in place.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <memory>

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

/// One end's tree and what the program holds of it. Handles never cross to the other tree, which
/// is in another process as far as the link is concerned.
struct Side {
  Ptr<Entity> root;
  std::array<Handle, 6> handles;
  std::array<GenericIf::AttributeIteratorConst, 2> iterators;
};

class Program {
 public:
  Program(std::uint8_t const* data, std::size_t size)
      : input_(data, size),
        type_(pick(rootTypes())),
        limit_(oneIn(2) ? Wire::smallest : Kiv::NboAttrLog::Out::defaultLimit),
        access_(oneIn(2) ? Kiv::Endpoint::Access::writable : Kiv::Endpoint::Access::readOnly) {
    source_.root = randomTree(*type_, 0, 0);
    // A mirror given before the link, built alike and then changed, must step to it in place.
    if (oneIn(2)) mirror_.root = randomTree(*type_, 0, static_cast<unsigned>(below(16)));
    link();
  }

  void run() {
    while (input_.remaining_bytes() > 0) {
      try {
        step();
      } catch (Kiv::Exception const&) {
        // Any other kind of exception is a finding.
      }
    }
    requireConvergence(source_.root, *wire_);
    requireInPlace();
  }

 private:
  std::size_t below(std::size_t bound) { return input_.ConsumeIntegral<std::uint8_t>() % bound; }
  bool oneIn(std::size_t chances) { return below(chances) == chances - 1; }
  template <class Items>
  auto pick(Items& items) -> decltype(items[0]) {
    return items[below(std::size(items))];
  }

  bool writable() const { return access_ == Kiv::Endpoint::Access::writable; }

  /// Cuts the link, with whatever is under way on it, and makes it anew to the same mirror.
  void link() {
    wire_.reset();
    wire_ = std::make_unique<Wire>(source_.root, mirror_.root, limit_, access_);
  }

  /// A mirror that the far end made itself, once it has arrived, stays the mirror of every link.
  void requireInPlace() {
    if (!mirror_.root) mirror_.root = wire_->mirror<Entity>();
    require(wire_->mirror<Entity>() == mirror_.root, "a link made anew replaced the mirror");
  }

  /// Either way, a little or all that waits.
  void carry() {
    bool const back = writable() && oneIn(2);
    std::size_t const most = oneIn(4) ? Wire::all : 1 + 8 * below(256);
    if (back) {
      wire_->backward(most);
    } else {
      wire_->forward(most);
    }
  }

  /// An empty slot stands for the root.
  Handle target() {
    Handle const& held = pick(side_->handles);
    return held ? held : handleOf(side_->root);
  }

  void keep(Handle const& handle) {
    if (handle) pick(side_->handles) = handle;
  }

  /// Mostly a handle of the wanted type, or none where none is wanted.
  Handle operand(KivType const* wanted) {
    if (oneIn(16)) return pick(side_->handles);
    if (oneIn(16)) wanted = oneIn(2) ? nullptr : pick(valueTypes());
    if (!wanted) return nullptr;
    if (dynamic_cast<Kiv::ValueType const*>(wanted) && !oneIn(4)) {
      return pick(samplesOf(*wanted))->clone();
    }
    for (Handle const& held : side_->handles) {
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
      case 6: pick(side_->iterators) = owner->attributeIteratorConst(attribute.id()); break;
      case 7: {
        Handle const key = operand(attribute.keyType());
        pick(side_->iterators) = owner->attributeIteratorKeyConst(attribute.id(), key);
        break;
      }
      default: operate(owner, attribute);
    }
  }

  void useIterator() {
    GenericIf::AttributeIteratorConst& it = pick(side_->iterators);
    Ptr<GenericIf const> const owner =
        it.handle && !oneIn(16) ? it.handle : Ptr<GenericIf const>(target());
    switch (below(6)) {
      case 0: return keep(owner->attributeIterator_iterObj(it));
      case 1: return keep(owner->attributeIterator_iterKey(it));
      case 2: return owner->attributeIterator_iterDel(it);
      case 3: pick(side_->iterators) = owner->attributeIterator_iterClone(it); break;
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

  /// The tree that the step changes: the source's, or the mirror's once it has one and may change.
  void chooseSide() {
    side_ = &source_;
    if (!writable() || !oneIn(2)) return;
    if (!mirror_.root) mirror_.root = wire_->mirror<Entity>();
    if (mirror_.root) side_ = &mirror_;
  }

  void step() {
    chooseSide();
    switch (below(21)) {
      case 0: pick(side_->handles) = nullptr; break;
      case 1: return keep(target()->clone());
      case 2: target()->strRep(); break;
      case 3: return keep(handleOf(entityOf(target()), true));
      case 4: {
        // A handle on no entity, unless the type happens to fit.
        KivType const& type = *pick(rootTypes());
        return keep(type.genericIf_(side_->root.ptr(), false));
      }
      case 5: return observe(target());
      case 6: return activity_->run();
      case 7: return carry();
      case 8:
      case 9: return useIterator();
      case 10:
        if (oneIn(8)) {
          if (!mirror_.root) mirror_.root = wire_->mirror<Entity>();
          return link();
        }
        [[fallthrough]];
      default: useAttribute(target());
    }
  }

  FuzzedDataProvider input_;
  KivType const* type_;
  std::size_t limit_;
  Kiv::Endpoint::Access access_;
  Side source_;
  Side mirror_;
  Side* side_ = &source_;
  std::unique_ptr<Wire> wire_;
  Ptr<Kiv::ActivityConfig> activity_ = new Kiv::ActivityConfig;
  Ptr<KeyPrinter> observer_ = new KeyPrinter;
};

}  // namespace
}  // namespace Fuzz

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  Fuzz::Program(data, size).run();
  return 0;
}
