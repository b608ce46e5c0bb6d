/*
 * Keeps positional arguments as shared handles, and wraps such a list in a handle so that it can
 * travel as one argument itself. Copying a list or cloning its handle copies the references, not
 * the values behind them.
 */
#include <Kiv/reflect/List.h>

namespace Kiv {
namespace {

using List = GenericIf::List;

struct ListType : KivType {
  ListType() : KivType("List", nullptr) {}

  using KivType::genericIf;
  // A null value gives an empty list.
  Ptr<GenericIf> genericIf(void const* value, bool isConst) const override {
    return new GenericIf::List_(value ? *static_cast<List const*>(value) : List(), isConst);
  }
};

}  // namespace

List::List() = default;
List::List(std::initializer_list<Ptr<GenericIf>> entries) : entries_(entries) {}
List::List(List const&) = default;
List& List::operator=(List const&) = default;
List::~List() = default;

KivType* List::_fwkType() {
  // Made on first use and kept for the life of the process, so its address can serve as the type's
  // identity.
  static KivType* const type = enterType(new ListType, "Kiv::GenericIf::List");
  return type;
}

void List::entryEnq(Ptr<GenericIf> entry) { entries_.push_back(std::move(entry)); }

List const& List::in(GenericIf const* handle) {
  // A null handle fails the cast too, and so raises the same exception.
  if (!dynamic_cast<List_ const*>(handle)) throwTypeException("Kiv::GenericIf::List_");
  return *static_cast<List const*>(handle->voidPtrIs(_fwkType()));
}

KivType* GenericIf::List_::type() const { return List::_fwkType(); }

void* GenericIf::List_::voidPtrIs(Ptr<KivType const> const& wanted) const {
  if (wanted != type()) throwTypeException(type()->name());
  return &list_;
}

String8 GenericIf::List_::strRep() const {
  std::string text = "[";
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (i > 0) text += ", ";
    text += (list_.entry(i) ? list_.entry(i)->strRep() : "None").view();
  }
  return text + "]";
}

Ptr<GenericIf> GenericIf::List_::clone() { return new List_(list_, isConst()); }

}  // namespace Kiv
