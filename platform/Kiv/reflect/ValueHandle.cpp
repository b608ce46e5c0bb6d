#include <Kiv/reflect/ValueHandle.h>

#include <Kiv/core/OffLimits.h>

#include <algorithm>

namespace Kiv {
namespace {

/// The freed blocks of one thread, in lists by size in steps of 16 bytes. A block that no list
/// takes goes back to the heap, and so do all once the thread ends. It destroys nothing itself, so
/// that a thread reaches it without a guard; a thread's first kept block sets up its emptying.
class Recycler {
 public:
  void* take(std::size_t size) {
    std::size_t const list = listOf(size);
    if (list >= lists) return ::operator new(size);
    // Each block of a list has the list's largest size, so that any size of the list fits it.
    if (!lists_[list]) return ::operator new(blockSize(list));
    Block* const block = lists_[list];
    keptIs(*block, list, false);
    lists_[list] = block->next;
    ++room_[list];
    return block;
  }

  void give(void* block, std::size_t size) {
    std::size_t const list = listOf(size);
    if (list >= lists || (!room_[list] && !open())) return ::operator delete(block);
    auto* const freed = static_cast<Block*>(block);
    freed->next = lists_[list];
    lists_[list] = freed;
    --room_[list];
    keptIs(*freed, list, true);
  }

  /// For the end of the thread. What is freed later goes straight back to the heap.
  void close() {
    for (std::size_t list = 0; list < lists; ++list) {
      while (Block* const block = lists_[list]) {
        keptIs(*block, list, false);
        lists_[list] = block->next;
        ::operator delete(block);
      }
      room_[list] = 0;
    }
  }

 private:
  struct Block {
    Block* next;
  };

  static constexpr std::size_t step = 16;
  static constexpr std::size_t lists = 8;
  static constexpr U8 mostKept = 16;

  static std::size_t listOf(std::size_t size) { return (size - 1) / step; }
  static std::size_t blockSize(std::size_t list) { return (list + 1) * step; }

  /// A kept block is off limits but for its link, which a leak checker follows.
  static void keptIs(Block& block, std::size_t list, bool kept) {
    offLimitsIs(&block + 1, blockSize(list) - sizeof(Block), kept);
  }

  /// Whether a full list may take more: only before the thread's first kept block, which sets up
  /// the emptying and gives each list its room.
  [[gnu::noinline]] bool open();

  Block* lists_[lists] = {};
  /// How many more blocks each list takes; none until the first is kept, or once the thread ends.
  U8 room_[lists] = {};
  /// The emptying at the thread's end is set up; from then on a full list takes no more.
  bool opened_ = false;
};

[[gnu::tls_model("initial-exec")]] constinit thread_local Recycler recycler;

bool Recycler::open() {
  if (opened_) return false;
  struct AtExit {
    ~AtExit() { recycler.close(); }
  };
  thread_local AtExit const atExit;
  opened_ = true;
  std::fill_n(room_, lists, mostKept);
  return true;
}

}  // namespace

void* GenericIfValue::operator new(std::size_t size) { return recycler.take(size); }

void GenericIfValue::operator delete(void* block, std::size_t size) noexcept {
  recycler.give(block, size);
}

void* GenericIfValue::voidPtrIs(Ptr<KivType const> const& wanted) const {
  if (wanted != type_) throwTypeException(type_->name());
  return address_;
}

String8 GenericIfValue::strRep() const { return strepAt(ops_, address_); }

Ptr<GenericIf> GenericIfValue::clone() { return type()->genericIf(address_, isConst()); }

Ptr<GenericIf> GenericIfValue::fieldOp(Field const& field, void* value, AttributeOp const& op,
                                       GenericIf const* index, GenericIf const* operand) const {
  if (index) throwBadIndexAttrException(field.name);
  if (op.opId == AttributeOp::get) return field.ops->type()->genericIf(field.in(value), isConst());
  if (op.opId != AttributeOp::set || !field.isSettable) {
    throwOpNotSupportedException(field.name, op.opId);
  }
  field.ops->assign(field.in(value), unwrap(operand, field.ops->type(), field.name));
  return nullptr;
}

AttributeId GenericIfEnum::attributeId(String8 name) const {
  return name == "value" ? valueId : GenericIf::attributeId(name);
}

Ptr<GenericIf> GenericIfEnum::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const&,
                                          Ptr<GenericIf> const&) {
  if (op.attributeId != valueId) throwUnknownAttrException(type()->name());
  return type()->genericIf(address_, false);
}

Ptr<GenericIf> ValueType::genericIf(void const* value, bool isConst) const {
  return makeHandle_(const_cast<ValueType*>(this), value, isConst);
}

Ptr<GenericIf> ValueType::genericIfWithCopy(void const* value, bool isConst, void*& copy) const {
  GenericIfValue* const made = makeHandle_(const_cast<ValueType*>(this), value, isConst);
  copy = made->address();
  return made;
}

Ptr<GenericIf> ValueType::genericIf(String8 const& text, bool isConst) const {
  AnyValue value(ops_);
  Text::Iterator it = text.begin();
  ops_.parse(value.address(), it, text.end());
  Text::needEnd(text, it);
  return makeHandle_(const_cast<ValueType*>(this), value.address(), isConst);
}

}  // namespace Kiv
