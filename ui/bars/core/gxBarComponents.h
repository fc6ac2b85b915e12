#pragma once
// The component classes that hang off a bar manager: the common base of
// items, groups and popup menus, the lists that hold them and hear of their
// changes, groups that switch their members together, and the manager's
// background bitmaps.
#include <functional>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Lists.h"

class TgxBarManager;
class TgxBarComponent;
class TgxBarComponentList;
class TgxBarGroup;
class TgxBarItem;
class TgxBarServices;

enum TgxBarItemVisible { ivNever, ivInCustomizing, ivAlways };

// What the manager's components, groups, backgrounds and categories ask of
// their manager, which sits above them in this room; the manager answers.
struct IgxBarComponentsHost {
  virtual TComponent* HostComponent() = 0;
  // Without a designer, or when it lets Component go.
  virtual bool DesignerAllowsDelete(TgxBarComponent* Component) = 0;
  virtual void BeginHostUpdate() = 0;
  virtual void EndHostUpdate() = 0;
  // ---- groups
  virtual void AddHostGroup(TgxBarGroup* Group) = 0;
  virtual void RemoveHostGroup(TgxBarGroup* Group) = 0;
  virtual Integer HostGroupIndex(const TgxBarGroup* Group) = 0;
  virtual void MoveHostGroup(Integer CurIndex, Integer NewIndex) = 0;
  // The background pictures changed.
  virtual void BackgroundsChanged() = 0;
  // ---- categories
  virtual Integer HostItemCount() = 0;
  virtual TgxBarItem* HostItem(Integer Index) = 0;
  virtual Integer ItemCategory(TgxBarItem* Item) = 0;
  virtual void SetItemCategory(TgxBarItem* Item, Integer Category) = 0;
  virtual void FreeItem(TgxBarItem* Item) = 0;
  virtual void CategoriesModified() = 0;
  virtual TgxBarItemVisible CategoryItemsVisibility(Integer Index) = 0;
  virtual void SetCategoryItemsVisibility(Integer Index, TgxBarItemVisible Value) = 0;
  virtual bool IsCategoryShown(Integer Index) = 0;
  virtual void ShowCategory(Integer Index, bool Value) = 0;

 protected:
  ~IgxBarComponentsHost() = default;
};

// The manager as its components see it (it is one); nil for nil.
IgxBarComponentsHost* ComponentsHostOf(TgxBarManager* Manager);
// Component when it is a manager, else nil.
TgxBarManager* AsBarManager(TComponent* Component);
// The services of Manager; without one, those in force.
TgxBarServices& BarServicesOf(const TgxBarManager* Manager);

class TgxBarComponent : public TComponent {
  RTL_CLASS(TgxBarComponent, TComponent)

 public:
  explicit TgxBarComponent(TComponent* AOwner) : TComponent(AOwner) {}
  ~TgxBarComponent() override;

  // Tells every list holding the component that it (or, with AllChanged,
  // everything) changed; nothing while destroying.
  virtual void NotifyChangeListeners(bool AllChanged = false);
  virtual bool GetEnabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value) = 0;
  TgxBarItemVisible GetVisible() const { return FVisible; }
  virtual void SetVisible(TgxBarItemVisible Value) = 0;
  // Without a designer, or when it allows it. Force: the component itself,
  // not only what it shows.
  virtual bool CanDeleteInDesigner(bool Force = false);
  // When deleting is allowed: frees the component (the caller's reference
  // is cleared first); answers whether it went.
  virtual bool DeleteFromDesigner(TgxBarComponent*& Reference, bool Force = false);
  virtual TgxBarManager* GetBarManager() const { return FBarManager; }
  // Adds the owner to List unless it is there.
  virtual void AddOwnerToList(std::vector<TComponent*>& List);
  virtual TComponent* GetSelectionParent() const { return GetOwner(); }
  // What the designer selects after this one; none here.
  virtual TgxBarComponent* GetNextSelectable() const { return nullptr; }
  // Customizing-popup command codes, bit n for code n.
  virtual Word GetDesignOperations() const { return 2; }
  virtual bool HasSeveralLinks() const { return false; }
  void SetName(const String& NewName) override;

 protected:
  friend class TgxBarComponentList;
  static void AddUniqueComponent(std::vector<TComponent*>& List, TComponent* Component);
  TgxBarManager* FBarManager = nullptr;
  bool FEnabled = true;
  TgxBarItemVisible FVisible = ivAlways;
  std::vector<TgxBarComponentList*> FChangeListeners;
};

// A non-owning list that listens to the changes of its components.
class TgxBarComponentList {
 public:
  TgxBarComponentList() = default;
  ~TgxBarComponentList();
  TgxBarComponentList(const TgxBarComponentList&) = delete;
  TgxBarComponentList& operator=(const TgxBarComponentList&) = delete;

  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  TgxBarComponent* Get(Integer Index) const;
  Integer IndexOf(const TgxBarComponent* Component) const;
  void Add(TgxBarComponent* Component);
  void Insert(Integer Index, TgxBarComponent* Component);
  // Takes the component out without touching it otherwise.
  void Extract(TgxBarComponent* Component);
  void Delete(Integer Index);
  void Move(Integer CurIndex, Integer NewIndex);
  void Clear();

  // Component nullptr with AllChanged: everything changed.
  std::function<void(TgxBarComponent* Component, bool AllChanged)> OnComponentChanged;

 private:
  friend class TgxBarComponent;
  void Forget(TgxBarComponent* Component);
  std::vector<TgxBarComponent*> FItems;
};

// A non-owning object list without nil entries or duplicates.
class TgxObjectList : public TObjectList {
 public:
  TgxObjectList() : TObjectList(false) {}
  // Ignores nil and objects already present; answers the index or -1.
  Integer AddUnique(TObject* AObject);
  // Clears Target, gives it this capacity and appends every entry (unique
  // when Target is a TgxObjectList).
  void CopyTo(TObjectList* Target) const;
  TObject* LastItem() const { return GetCount() == 0 ? nullptr : Get(GetCount() - 1); }
  // nullptr out of range.
  TObject* GetItem(Integer Index) const { return Index >= 0 && Index < GetCount() ? Get(Index) : nullptr; }
};

class TgxBarGroup : public TgxBarComponent {
  RTL_CLASS(TgxBarGroup, TgxBarComponent)

 public:
  explicit TgxBarGroup(TComponent* AOwner);
  ~TgxBarGroup() override;

  // Nil and present members are ignored; a group that holds this one
  // (directly or through nested groups) raises the recursive-groups message.
  void Add(TgxBarComponent* Component);
  Integer IndexOf(TgxBarComponent* Component) const { return FItems.IndexOf(Component); }
  void Remove(TgxBarComponent* Component);
  Integer GetCount() const { return FItems.GetCount(); }
  TgxBarComponent* GetItem(Integer Index) const { return FItems.Get(Index); }
  bool Contains(const TgxBarGroup* Group) const;
  // Position in the manager's group list; setting it moves the group.
  Integer GetIndex() const;
  void SetIndex(Integer Value);

  void SetEnabled(bool Value) override;
  void SetVisible(TgxBarItemVisible Value) override;
  // Joins the manager's group list.
  void SetBarManager(TgxBarManager* Value);
  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return true; }
  void SetParentComponent(TComponent* Value) override;

  // The "Items" form-file property: member names in member order. Read while
  // loading, the names are resolved in Loaded against the manager's owner.
  std::vector<String> WriteItemNames() const;
  void ReadItemNames(const std::vector<String>& Names);
  // "Items" is not written when Ancestor (the same group of the inherited
  // form) has the same member names in the same order.
  bool ShouldWriteItems(const TgxBarGroup* Ancestor) const;

 protected:
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void ResolveNames(const std::vector<String>& Names);
  void ForEachMember(const std::function<void(TgxBarComponent*)>& Action, bool Bracket);

  TgxBarComponentList FItems;
  std::vector<String> FPendingNames;
};

class TgxBarBackgrounds : public TPersistent {
 public:
  explicit TgxBarBackgrounds(TgxBarManager* ABarManager);
  ~TgxBarBackgrounds() override;

  void Assign(TPersistent* Source) override;
  TBitmap* GetBar() const { return FBar.get(); }
  // Runs the manager's style-change pass when it gets or loses a picture.
  void SetBar(TBitmap* Value);
  TBitmap* GetSubMenu() const { return FSubMenu.get(); }
  void SetSubMenu(TBitmap* Value);

 private:
  TgxBarManager* FBarManager;
  std::unique_ptr<TBitmap> FBar;
  std::unique_ptr<TBitmap> FSubMenu;
};
