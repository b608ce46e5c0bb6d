#pragma once

#include <Kiv/entity/Entity.h>
#include <Kiv/reflect/GenericIf.h>

namespace Kiv {

class GenericIfEntity;

/// Collects the change reports of the handles that are given to it, until the host runs it.
class KIV_PUBLIC ActivityConfig : public PtrInterface {
 public:
  ActivityConfig();
  ~ActivityConfig() override;

  bool hasPending() const { return !pending_.empty(); }
  /// Delivers the reports that are pending now. Those that their observers cause wait for the next
  /// run.
  void run();

 private:
  friend class GenericIfEntity;

  /// A handle takes itself out when it goes.
  std::vector<GenericIfEntity*> pending_;
};

/// The handle of an entity. It keeps the entity alive and reports its changes, which it hears
/// itself, at the tail of the entity's notifiees. Every operation of a handle on no entity raises a
/// `TypeException` with the short type name.
class KIV_PUBLIC GenericIfEntity : public GenericIf {
 public:
  /// The notifiee that the entity's list holds for the handle, which is the handle itself.
  using GenericIf_Adapter_ = GenericIfEntity;

  /// Hears the changes that a handle reports.
  class KIV_PUBLIC Observer : public PtrInterface {
   public:
    /// `key` is null unless exactly one entry of a collection has changed.
    virtual void onAttribute(AttributeId id, Ptr<GenericIf const> const& key) = 0;
  };

  /// Pending ids that stand for all attributes: several have changed, or all may have.
  static constexpr AttributeId severalAttributes = -1;
  static constexpr AttributeId allAttributes = -2;

  ~GenericIfEntity() override;

  Entity* obj() const { return rawNotifier(); }
  void* voidPtrIs(Ptr<KivType const> const& type) const override;
  String8 strRep() const override;
  using GenericIf::clone;
  Ptr<GenericIf> clone() override;
  String8 attributeString(AttributeId id) const override;
  /// Answers for the attributes that every entity has.
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                             Ptr<GenericIf> const& value) override;

  void observerIs(Ptr<Observer> observer);
  void observerDel(Observer const* observer);
  /// Report a change to the observers.
  void onAttribute(AttributeId id) override;
  virtual void onAttribute(AttributeId id, Ptr<GenericIf const> const& key);

  /// With an activity, reports wait until it runs. With none, they are made at once.
  void activityConfigIs(Ptr<ActivityConfig> activity);

  void kivDoZombieReactors(bool zombie) override;
  /// The entity's last reference has gone: the handle stops listening.
  void onZeroReferences() override;
  /// What waits to be reported; 0 for nothing.
  AttributeId pendingAttributeId() const { return pendingId_; }
  void pendingAttributeIdIs(AttributeId id);
  /// Makes the pending report.
  virtual void handleNotification(ActivityConfig* activity) = 0;

 protected:
  GenericIfEntity(Entity* entity, bool isConst);

  bool observes(Entity const& entity) const override;
  Entity& entity() const {
    if (!obj()) throwTypeException(type()->name());
    return *obj();
  }

  /// Takes a change for later delivery and counts it in `pendingCount`, which may be null and
  /// saturates. False if the change is to be reported now.
  bool kivOnAttribute(AttributeId id, U8* pendingCount) {
    if (!activity_) return false;
    holdForActivity(id, pendingCount);
    return true;
  }
  AttributeId takePendingAttributeId();

 private:
  void holdForActivity(AttributeId id, U8* pendingCount);

  AttributeId pendingId_ = 0;
  Ptr<ActivityConfig> activity_;
  std::vector<Ptr<Observer>> observers_;
};

/// Reads a quoted path and returns the entity there, or null if there is none. Raises a
/// `TypeException` if it is not of the given type.
KIV_PUBLIC Ptr<Entity> strepToEntity(String8 const& text, KivType const& type);

}  // namespace Kiv
