#pragma once
// Base classes the library derives from or keeps items in: interface
// implementers without reference counting, a component whose object links
// die with it, sortable owned collections, collections and lists of
// components with change events, an owning object list and a multicast event.
#include <functional>
#include <vector>

#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/StringList.h"

enum TuiCollectionChange { uinAdded, uinChanged, uinExtracting, uinExtracted, uinDeleted };

// Implements IInterface for a plain object; the counts never free it.
class TuiIUnknownObject : public TObject, public virtual IInterface {
 public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return InterfaceQuery<>(this, IID, Obj); }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
};

class TuiInterfacedPersistent : public TInterfacedPersistent {
  RTL_CLASS(TuiInterfacedPersistent, TInterfacedPersistent)

 public:
  explicit TuiInterfacedPersistent(TPersistent* AOwner) : FOwner(AOwner) {}
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};

class TuiComponent : public TComponent {
  RTL_CLASS(TuiComponent, TComponent)

 public:
  explicit TuiComponent(TComponent* AOwner) : TComponent(AOwner) {}
  // Links to this component read nullptr from here on.
  ~TuiComponent() override;
  // Marks the component (and its components) destroying before any
  // descendant destructor runs.
  void BeforeDestruction() override;

  bool BeingDestroyed() const { return IsDestroying(); }
  // Designer links to components this one uses without owning; never stored.
  TComponent* GetFakeComponentLink1() const { return FFakeComponentLink1; }
  TComponent* GetFakeComponentLink2() const { return FFakeComponentLink2; }
  TComponent* GetFakeComponentLink3() const { return FFakeComponentLink3; }
  // While designing, with an owner and not destroying: the fake links become
  // the first three entries of CollectHiddenLinks (nullptr where fewer).
  void RefreshHiddenLinks();

 protected:
  void Loaded() override;
  // Adds TComponent pointers to List.
  virtual void CollectHiddenLinks(TList* List) {}

 private:
  TComponent* FFakeComponentLink1 = nullptr;
  TComponent* FFakeComponentLink2 = nullptr;
  TComponent* FFakeComponentLink3 = nullptr;
};

// A collection item whose reference counting goes to its collection.
class TuiInterfacedCollectionItem : public TCollectionItem, public virtual IInterface {
  RTL_CLASS(TuiInterfacedCollectionItem, TCollectionItem)

 public:
  explicit TuiInterfacedCollectionItem(TCollection* Collection);
  void AfterConstruction() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return InterfaceQuery<>(this, IID, Obj); }
  Integer _AddRef() override;
  Integer _Release() override;

 private:
  IInterface* FOwnerInterface = nullptr;
};

class TuiOwnedInterfacedCollection;
using TuiCollectionChangeEvent = std::function<void(TuiOwnedInterfacedCollection* Sender, TCollectionItem* Item)>;
using TuiCollectionCompareEvent =
    std::function<Integer(TuiOwnedInterfacedCollection* Sender, TCollectionItem* Item1, TCollectionItem* Item2)>;

// An owned collection that can keep itself sorted: whole-collection changes
// re-sort it, and every change is reported through OnChange.
class TuiOwnedInterfacedCollection : public TOwnedCollection, public virtual IInterface {
  RTL_CLASS(TuiOwnedInterfacedCollection, TOwnedCollection)

 public:
  TuiOwnedInterfacedCollection(TPersistent* AOwner, const TMetaClass* ItemClass)
      : TOwnedCollection(AOwner, ItemClass) {}
  ~TuiOwnedInterfacedCollection() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return InterfaceQuery<>(this, IID, Obj); }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  bool GetSorted() const { return FSorted; }
  // Turning it on sorts at once (as a change of the whole collection).
  void SetSorted(bool Value);
  // Orders the items by OnCompare, else by CompareItems; nothing inside an
  // update bracket or while sorting.
  void SortItems();

  TuiCollectionChangeEvent OnChange;
  TuiCollectionCompareEvent OnCompare;

 protected:
  void Update(TCollectionItem* Item) override;
  // The sign of Item1's index minus Item2's: keeps the current order.
  virtual Integer CompareItems(TCollectionItem* Item1, TCollectionItem* Item2);

 private:
  enum : Byte { stDestroying = 1, stUpdating = 2, stSorting = 4 };
  Byte FState = 0;
  bool FSorted = false;
};

using TuiStringListCompareEvent = std::function<Integer(TStringList* List, Integer Index1, Integer Index2)>;

// A string list whose Sort uses OnCompare when it is assigned.
class TuiStringList : public TStringList {
 public:
  using TStringList::TStringList;
  void Sort() override;
  TuiStringListCompareEvent OnCompare;
};

// A pointer list of objects; with OwnsObjects, Clear (and destruction)
// frees them.
class TuiObjectList : public TList {
 public:
  explicit TuiObjectList(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
  ~TuiObjectList() override;

  void Clear() override;
  Integer Add(TObject* AObject) { return TList::Add(AObject); }
  void Insert(Integer Index, TObject* AObject) { TList::Insert(Index, AObject); }
  Integer Remove(TObject* AObject) { return TList::Remove(AObject); }
  Integer IndexOf(TObject* AObject) const { return TList::IndexOf(AObject); }
  TObject* GetItem(Integer Index) const { return static_cast<TObject*>(Get(Index)); }
  bool GetOwnsObjects() const { return FOwnsObjects; }

 private:
  bool FOwnsObjects;
};

using TuiEventHandler = std::function<void(TObject* Sender, const void* EventArgs)>;

// A multicast event: handlers are called in the order they were added.
class TuiEventHandlerCollection : public TObject {
 public:
  // Answers a key that removes the handler again.
  Integer Add(TuiEventHandler Handler);
  void Remove(Integer Key);
  void CallAll(TObject* Sender, const void* EventArgs) const;
  void CallEvents(TObject* Sender, const void* EventArgs) const { CallAll(Sender, EventArgs); }
  Integer GetCount() const { return static_cast<Integer>(FHandlers.size()); }

 private:
  struct TEntry {
    Integer Key;
    TuiEventHandler Handler;
  };
  std::vector<TEntry> FHandlers;
  Integer FNextKey = 1;
};

// ---------------------------------------------------------------- component collections

class TuiComponentCollection;

// A component listed in a collection that its parent component holds; its
// owner (usually the form) frees it, and freeing it takes it out.
class TuiComponentCollectionItem : public TComponent {
  RTL_CLASS(TuiComponentCollectionItem, TComponent)

 public:
  explicit TuiComponentCollectionItem(TComponent* AOwner) : TComponent(AOwner) {}
  ~TuiComponentCollectionItem() override;

  TuiComponentCollection* GetCollection() const { return FCollection; }
  Integer GetID() const { return FID; }
  // Position in the collection, -1 without one.
  Integer GetIndex() const;
  // The collection ParentComponent holds for items of this class; each item
  // class supplies it (EAbstractError here).
  virtual TuiComponentCollection* GetParentCollection(TComponent* ParentComponent);
  virtual String GetDisplayName() const { return GetName(); }
  virtual void SetCollection(TuiComponentCollection* Value);
  virtual void SetIndex(Integer Value);

  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return GetParentComponent() != nullptr; }
  void SetParentComponent(TComponent* Value) override;

  // Reports a change of this item (or of all when AllItems) to the
  // collection; nothing while destroying.
  void Changed(bool AllItems);

 private:
  friend class TuiComponentCollection;
  TuiComponentCollection* FCollection = nullptr;
  Integer FID = 0;
};

using TuiComponentCollectionChangeEvent =
    std::function<void(TObject* Sender, TuiComponentCollectionItem* Item, TuiCollectionChange Action)>;

// Lists components owned elsewhere. A descendant that overrides ItemNotify
// and must hear about the items left at destruction calls Clear() in its
// own destructor.
class TuiComponentCollection : public TPersistent {
  RTL_CLASS(TuiComponentCollection, TPersistent)

 public:
  TuiComponentCollection(TComponent* AParentComponent, const TMetaClass* AItemClass);
  ~TuiComponentCollection() override;

  // From another component collection: one item per source item, each
  // assigned from it, and one change in all.
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override { return FParentComponent; }

  // A new item of the item class, owned by the parent component's owner.
  TuiComponentCollectionItem* AppendItem();
  // Frees every item (last first) with one change.
  void Clear();
  // Items of another class are ignored.
  void InsertItem(TuiComponentCollectionItem* Item);
  void RemoveItem(TuiComponentCollectionItem* Item);
  // Fires OnChange unless changes are locked.
  void Changed(TuiComponentCollectionItem* Item, TuiCollectionChange Action);
  virtual void LockChanges();
  // With Force, one uinChanged (Item nullptr) once the lock is gone.
  virtual void UnlockChanges(bool Force = true);
  void BeginUpdate() { LockChanges(); }
  void EndUpdate() { UnlockChanges(true); }

  TComponent* GetParentComponent() const { return FParentComponent; }
  const TMetaClass* GetItemClass() const { return FItemClass; }
  Integer GetCount() const { return FItems.GetCount(); }
  TuiComponentCollectionItem* GetItem(Integer Index) const {
    return static_cast<TuiComponentCollectionItem*>(FItems.Get(Index));
  }
  Integer IndexOf(TuiComponentCollectionItem* Item) const { return FItems.IndexOf(Item); }
  Integer GetUpdateCount() const { return FUpdateCount; }

  TuiComponentCollectionChangeEvent OnChange;

 protected:
  virtual void ItemNotify(TuiComponentCollectionItem* Item, TuiCollectionChange Action) {}
  virtual void AssignItemName(TuiComponentCollectionItem* Item) {}
  virtual void FireOnChange(TuiComponentCollectionItem* Item, TuiCollectionChange Action);

 private:
  friend class TuiComponentCollectionItem;
  TComponent* FParentComponent;
  const TMetaClass* FItemClass;
  TList FItems;
  Integer FUpdateCount = 0;
  Integer FNextID = 0;
};

// ---------------------------------------------------------------- component list

using TuiComponentListChangeEvent =
    std::function<void(TObject* Sender, TComponent* Item, TuiCollectionChange Change)>;
using TuiComponentListNotifyEvent =
    std::function<void(TObject* Sender, TComponent* Item, TListNotification Action)>;

// A component list (not owning) that drops freed components and reports adds,
// removals and changes. Entries must be TObject pointers; those not of
// ItemClassOf are taken out again as soon as they are added.
class TuiComponentList : public TComponentList {
 public:
  TuiComponentList() : TComponentList(false) {}
  // No events from here on.
  ~TuiComponentList() override;

  // Deletes entry 0 until empty, then reports one uinChanged.
  void Clear() override;
  void LockChanges() { ++FUpdateCount; }
  void UnlockChanges();
  void UnlockChangesSilently() { --FUpdateCount; }
  Integer GetUpdateCount() const { return FUpdateCount; }

  TuiComponentListChangeEvent OnChange;
  TuiComponentListNotifyEvent OnNotify;

 protected:
  void Notify(void* Ptr, TListNotification Action) override;
  virtual void DoItemNotify(TComponent* Item, TListNotification Action);
  virtual const TMetaClass* ItemClassOf() const { return TComponent::StaticClass(); }
  void FireChanged(TComponent* Item, TuiCollectionChange Change);

 private:
  Integer FUpdateCount = 0;
  bool FRejecting = false;
};
