#pragma once

#include <Kiv/collection/Map.h>
#include <Kiv/entity/Entity.h>

namespace Kiv {

/// How far the entity behind a directory entry or a message channel is in step with its source.
enum class EntryMode : U32 { local = 0, receiving = 1, synced = 3 };

/// Holds entities by name.
class KIV_PUBLIC Dir : public Entity {
 public:
  class KIV_PUBLIC Entry : public PtrInterface {
   public:
    explicit Entry(Ptr<Entity> entity) : entity_(std::move(entity)) {}

    Ptr<Entity> const& entity() const { return entity_; }
    EntryMode mode() const { return mode_; }
    void modeIs(EntryMode mode) { mode_ = mode; }

   private:
    Ptr<Entity> entity_;
    EntryMode mode_ = EntryMode::local;
  };

  /// Observers hear of an entry that came or went under this id, with its name as the key.
  static constexpr AttributeId entryId = RuntimeId::firstOwn;

  explicit Dir(Name name = {});
  ~Dir() override;

  static KivType* _fwkType();
  KivType* fwkType() const override;

  /// The process's top directory, which has no name, and where the paths in the text form of an
  /// entity start.
  static Dir& root();

  /// The entity of that name, which is created unless it exists. `typeName` is a full name, such
  /// as "Kiv::Dir". Raises a `NameInUseException` if one of another type has the name.
  Ptr<Entity> newEntity(std::string_view typeName, Name const& name);
  /// Detaches the entity and returns it; null if there is none.
  Ptr<Entity> entityDel(Name const& name);

  /// Null if there is none.
  Ptr<Entry> entry(Name const& name) const;
  Ptr<Entity> entity(Name const& name) const;

  /// Walks the entries in the order of their names.
  MapIterator<Name, Entry> begin() const;
  MapIterator<Name, Entry> end() const;

 protected:
  Entity* follow(std::string_view& path) override;

 private:
  void changed(Name const& name);

  RbTreeMapGeneric entries_;
};

}  // namespace Kiv
