#pragma once
// Collections: ordered lists of persistent items made by the collection
// itself from its item class.
#include <vector>

#include "platform/rtl/Classes.h"

class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
 public:
  // Joins Collection (when given) as its last item. Create items through
  // TCollection::Add so that the collection is told once the item is whole.
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;
  static const TMetaClass* StaticClass();
  const TMetaClass* ClassType() const override;

  TCollection* GetCollection() const { return FCollection; }
  // Leaves the current collection and joins Value (either may be nullptr);
  // raises EListError when Value makes items of another class.
  virtual void SetCollection(TCollection* Value);
  Integer GetID() const { return FID; }
  Integer GetIndex() const;
  // Moves the item within its collection: one change of the whole collection.
  virtual void SetIndex(Integer Value);
  virtual String GetDisplayName() const { return ClassName(); }
  virtual void SetDisplayName(const String& Value) { Changed(false); }
  TPersistent* GetOwner() const override;
  String GetNamePath() const override;

 protected:
  // Tells the collection: this item (AllItems false) or the whole collection.
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  Integer FID = 0;
};

class TCollection : public TPersistent {
 public:
  // ItemClass: the class reference (see ClassRef.h) of the items it makes.
  explicit TCollection(const TMetaClass* ItemClass);
  ~TCollection() override;
  static const TMetaClass* StaticClass();
  const TMetaClass* ClassType() const override;

  TCollectionItem* Add();
  TCollectionItem* Insert(Integer Index);
  void Delete(Integer Index);
  virtual void Clear();
  // From another collection: Clear, then one item per source item, each
  // assigned from it; one change in all.
  void Assign(TPersistent* Source) override;
  // Changes inside a bracket are reported once, as a change of the whole
  // collection, by the outermost EndUpdate.
  virtual void BeginUpdate();
  virtual void EndUpdate();
  Integer GetUpdateCount() const { return FUpdateCount; }
  TCollectionItem* FindItemID(Integer ID) const;

  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  Integer Count() const { return GetCount(); }
  TCollectionItem* GetItem(Integer Index) const;
  TCollectionItem* Items(Integer Index) const { return GetItem(Index); }
  // Assigns Value into the item at Index.
  void SetItem(Integer Index, TCollectionItem* Value);
  const TMetaClass* GetItemClass() const { return FItemClass; }
  String GetNamePath() const override;

 protected:
  // Item nil: the whole collection changed.
  virtual void Update(TCollectionItem* Item) {}
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action) {}
  // Reports a change of the whole collection unless inside a bracket.
  void Changed();

 private:
  friend class TCollectionItem;
  // Constructing: the item's class cannot be checked yet.
  void InsertItem(TCollectionItem* Item, bool Constructing);
  void RemoveItem(TCollectionItem* Item);
  void MoveItem(Integer CurIndex, Integer NewIndex);

  const TMetaClass* FItemClass;
  std::vector<TCollectionItem*> FItems;
  Integer FUpdateCount = 0;
  Integer FNextID = 0;
  bool FCreating = false;  // inside Add: the item is announced once whole
};

class TOwnedCollection : public TCollection {
 public:
  TOwnedCollection(TPersistent* AOwner, const TMetaClass* ItemClass) : TCollection(ItemClass), FOwner(AOwner) {}
  static const TMetaClass* StaticClass();
  const TMetaClass* ClassType() const override;
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};
