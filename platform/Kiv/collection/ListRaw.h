#pragma once

#include <Kiv/core/Types.h>

namespace Kiv {

/// Lets a `T` stand in one `ListRaw<T>` at a time.
template <class T>
class KIV_PUBLIC ListLink {
  template <class>
  friend class ListRaw;

  T* next_ = nullptr;
  /// The head's is the tail.
  T* previous_ = nullptr;
};

/// An intrusive list that holds no references.
template <class T>
class ListRaw : NoCopy {
 public:
  bool empty() const { return !head_; }
  T* front() const { return head_; }
  T* back() const { return head_ ? head_->previous_ : nullptr; }
  /// Null after the last.
  static T* next(T const& member) { return member.next_; }

  void pushFront(T& member) {
    member.next_ = head_;
    member.previous_ = head_ ? head_->previous_ : &member;
    if (head_) head_->previous_ = &member;
    head_ = &member;
  }

  void pushBack(T& member) {
    if (!head_) return pushFront(member);
    member.next_ = nullptr;
    member.previous_ = head_->previous_;
    head_->previous_ = member.previous_->next_ = &member;
  }

  void remove(T& member) {
    (member.next_ ? member.next_ : head_)->previous_ = member.previous_;
    (&member == head_ ? head_ : member.previous_->next_) = member.next_;
  }

 private:
  T* head_ = nullptr;
};

}  // namespace Kiv
