#pragma once

#include <Kiv/core/Types.h>

namespace Kiv {

/// An intrusive list linked one way, through each member's `nextInChain_`, that holds no
/// references. A `T` stands in one at a time, and lets `ChainRaw<T>` reach that pointer.
///
/// Adding at the back and taking a member out walk the list from its head, so it suits short
/// lists, such as the observers of one entity, where a member's second pointer would cost more
/// than the walk.
template <class T>
class ChainRaw : NoCopy {
 public:
  T* front() const { return head_; }
  /// Null after the last.
  static T* next(T const& member) { return member.nextInChain_; }

  void pushFront(T& member) {
    member.nextInChain_ = head_;
    head_ = &member;
  }

  void pushBack(T& member) {
    T** at = &head_;
    while (*at) at = &(*at)->nextInChain_;
    member.nextInChain_ = nullptr;
    *at = &member;
  }

  /// Puts `member` just after `after`, which stands in the list.
  static void insertAfter(T& after, T& member) {
    member.nextInChain_ = after.nextInChain_;
    after.nextInChain_ = &member;
  }

  /// Takes out `member`, if it stands in the list.
  void remove(T& member) {
    for (T** at = &head_; *at; at = &(*at)->nextInChain_) {
      if (*at == &member) {
        *at = member.nextInChain_;
        member.nextInChain_ = nullptr;
        return;
      }
    }
  }

 private:
  T* head_ = nullptr;
};

}  // namespace Kiv
