#pragma once
// Pointer lists with change notification, and object and component lists
// that can own their items.
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// < 0, 0, > 0 as Item1 sorts before, with or after Item2.
using TListSortCompare = std::function<int(void* Item1, void* Item2)>;

// An ordered list of pointers (nullptr allowed). Index errors raise EListError
// "List index out of bounds (N)".
//
// Notify is virtual but C++ calls only this class's version from its own
// destructor: a subclass that must hear about the items left at destruction
// calls Clear() in its destructor.
class TList : public TObject {
 public:
  TList() = default;
  ~TList() override;

  Integer Add(void* Item);
  void Insert(Integer Index, void* Item);
  void Delete(Integer Index);
  // Removes the first occurrence; answers its index or -1.
  Integer Remove(void* Item);
  // Takes the first occurrence out without deleting (lnExtracted); answers
  // Item, or nullptr when it is not in the list.
  void* Extract(void* Item);
  virtual void Clear();
  Integer IndexOf(void* Item) const;
  void Move(Integer CurIndex, Integer NewIndex);
  void Exchange(Integer Index1, Integer Index2);
  // Removes the nullptr entries.
  void Pack();
  void Sort(const TListSortCompare& Compare);
  void* First() const { return Get(0); }
  void* Last() const { return Get(GetCount() - 1); }

  Integer GetCount() const { return static_cast<Integer>(FList.size()); }
  Integer Count() const { return GetCount(); }
  // Growing adds nullptr entries; shrinking deletes from the end.
  void SetCount(Integer NewCount);
  Integer GetCapacity() const { return static_cast<Integer>(FList.capacity()); }
  void SetCapacity(Integer NewCapacity);
  void* Get(Integer Index) const;
  void Put(Integer Index, void* Item);
  void* Items(Integer Index) const { return Get(Index); }
  void* operator[](Integer Index) const { return Get(Index); }
  // The entries themselves (read-only: changes go through the methods).
  const std::vector<void*>& List() const { return FList; }

 protected:
  // Called after an item (not nullptr) joined, was extracted or was deleted.
  virtual void Notify(void* Ptr, TListNotification Action) {}
  [[noreturn]] static void IndexError(Integer Index);

 private:
  void CheckIndex(Integer Index) const {
    if (Index < 0 || Index >= GetCount()) IndexError(Index);
  }
  std::vector<void*> FList;
};

// A list of objects that frees the objects it deletes while it owns them
// (extracted objects are never freed). Add objects through the TObject*
// methods so that the stored pointers are TObject pointers.
class TObjectList : public TList {
 public:
  explicit TObjectList(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
  ~TObjectList() override;

  Integer Add(TObject* AObject) { return TList::Add(AObject); }
  void Insert(Integer Index, TObject* AObject) { TList::Insert(Index, AObject); }
  Integer Remove(TObject* AObject) { return TList::Remove(AObject); }
  TObject* Extract(TObject* AObject) { return static_cast<TObject*>(TList::Extract(AObject)); }
  Integer IndexOf(TObject* AObject) const { return TList::IndexOf(AObject); }
  TObject* Get(Integer Index) const { return static_cast<TObject*>(TList::Get(Index)); }
  TObject* Items(Integer Index) const { return Get(Index); }
  TObject* operator[](Integer Index) const { return Get(Index); }
  void Put(Integer Index, TObject* AObject) { TList::Put(Index, AObject); }
  bool GetOwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

 protected:
  void Notify(void* Ptr, TListNotification Action) override;

 private:
  bool FOwnsObjects;
};

// A list of components that drops a component as soon as it is freed
// elsewhere (through a free notification), and with ownership frees those
// it deletes.
class TComponentList : public TObjectList {
 public:
  explicit TComponentList(bool AOwnsObjects = true);
  ~TComponentList() override;

  Integer Add(TComponent* AComponent) { return TList::Add(static_cast<TObject*>(AComponent)); }
  void Insert(Integer Index, TComponent* AComponent) { TList::Insert(Index, static_cast<TObject*>(AComponent)); }
  Integer Remove(TComponent* AComponent) { return TList::Remove(static_cast<TObject*>(AComponent)); }
  TComponent* Extract(TComponent* AComponent);
  Integer IndexOf(TComponent* AComponent) const { return TList::IndexOf(static_cast<TObject*>(AComponent)); }
  TComponent* Get(Integer Index) const;
  TComponent* Items(Integer Index) const { return Get(Index); }
  TComponent* operator[](Integer Index) const { return Get(Index); }

 protected:
  // Adds or drops the free-notification link; subclasses call it.
  void Notify(void* Ptr, TListNotification Action) override;

 private:
  class TNexus;
  friend class TNexus;
  void HandleFreeNotify(TComponent* AComponent);
  std::unique_ptr<TComponent> FNexus;
};
