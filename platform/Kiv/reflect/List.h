#pragma once

#include <Kiv/reflect/GenericIf.h>

namespace Kiv {

/// The arguments of a reflective construction or call, by position. An entry may be null.
class KIV_PUBLIC GenericIf::List {
 public:
  List();
  List(std::initializer_list<Ptr<GenericIf>> entries);
  List(List const&);
  List& operator=(List const&);
  ~List();

  static KivType* _fwkType();

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  /// Null beyond the last.
  GenericIf* entry(std::size_t position) const {
    return position < size() ? entries_[position].ptr() : nullptr;
  }
  void entryEnq(Ptr<GenericIf> entry);

  /// The list that `handle` holds. Anything else raises the type exception
  /// "Kiv::GenericIf::List_".
  static List const& in(GenericIf const* handle);

 private:
  std::vector<Ptr<GenericIf>> entries_;
};

/// The handle of an argument list.
class KIV_PUBLIC GenericIf::List_ : public GenericIf {
 public:
  explicit List_(List const& list = {}, bool isConst = false) : GenericIf(isConst), list_(list) {}

  KivType* type() const override;
  void* voidPtrIs(Ptr<KivType const> const& type) const override;
  String8 strRep() const override;
  using GenericIf::clone;
  Ptr<GenericIf> clone() override;

 private:
  mutable List list_;
};

/// An argument list that holds a handle on each of the values.
template <Value... T>
Ptr<GenericIf> argumentList(T const&... values) {
  return new GenericIf::List_(GenericIf::List{handleOn(values)...});
}

}  // namespace Kiv
