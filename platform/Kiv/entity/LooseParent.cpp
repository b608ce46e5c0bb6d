#include <Kiv/entity/Entity.h>

namespace Kiv {
namespace {

/// Watches a child and a parent that does not hold it, and goes with the first of them.
class LooseLink {
 public:
  LooseLink(Entity& child, Entity& parent) : child_(*this, child), parent_(*this, parent) {}

 private:
  class End : public PtrInterface::NotifieeConst {
   public:
    End(LooseLink& link, Entity& entity) : link_(link) {
      isWeakReferenceIs(true);
      bind(&entity);
    }

   private:
    void onUnbound() override { link_.cut(); }

    LooseLink& link_;
  };

  void cut() {
    Entity* const child = child_.rawNotifier();
    delete this;
    if (child) child->parentIs(nullptr);
  }

  End child_;
  End parent_;
};

}  // namespace

void Entity::looseParentIs(Entity& parent) {
  new LooseLink(*this, parent);
  parentIs(&parent);
}

}  // namespace Kiv
