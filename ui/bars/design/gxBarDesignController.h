#pragma once
// The one keeper of the bar library's selection and customizing context,
// at design time and at run time alike: the last selected object, the
// manager, bar window and links a customizing popup is open for, the
// internal items those popups consist of, and the deletion of the
// selection with its confirmation.
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"

class TCustomgxBarControl;
class TgxBarComponent;
class TgxBarControl;
class TgxBarItem;
class TgxBarItemLink;
class TgxBarItemLinks;
class TgxBarManager;
class TgxBarPopupMenu;
class TuiFreeNotificator;

class TgxBarDesignController : public TObject {
 public:
  TgxBarDesignController();
  ~TgxBarDesignController() override;

  // ---- internal items
  // A link in Links to a new item of ItemClass that is no command of the
  // manager; the controller frees it with the next ClearInternalItems.
  TgxBarItemLink* AddInternalItem(TgxBarItemLinks* Links, const TMetaClass* ItemClass, bool BeginGroup,
                                  intptr_t Tag, TNotifyEvent OnClick, const String& Caption);
  void RegisterInternalItem(TgxBarItem* Item);
  void ClearInternalItems();
  Integer InternalItemCount() const { return static_cast<Integer>(FInternalItems.size()); }
  // A new item of ItemClass in the customizing manager's category
  // "Default" (or 0), with a unique name and the class's default caption,
  // linked right after the customizing link.
  TgxBarItemLink* AddItemAfterCustomizingLink(const TMetaClass* ItemClass);
  void NotifyDesignerModified();
  // "&Customize..." when the links' manager may be customized; disabled
  // while a customization form exists.
  void AddCustomizeCommand(TgxBarItemLinks* Links, const TMetaClass* EntryClass, bool BeginGroup);
  // Frees the item of the first link until no link is left.
  static void FreeLinkItems(TgxBarItemLinks* Links);

  // ---- customizing context
  TgxBarManager* GetCustomizingManager() const { return FCustomizingManager; }
  void SetCustomizingManager(TgxBarManager* Value) { FCustomizingManager = Value; }
  TCustomgxBarControl* GetCustomizingBarControl() const { return FCustomizingBarControl; }
  void SetCustomizingBarControl(TCustomgxBarControl* Value) { FCustomizingBarControl = Value; }
  TgxBarItemLinks* GetCustomizingItemLinks() const { return FCustomizingItemLinks; }
  void SetCustomizingItemLinks(TgxBarItemLinks* Value) { FCustomizingItemLinks = Value; }
  TgxBarItemLink* GetCustomizingLink() const { return FCustomizingLink; }
  void SetCustomizingLink(TgxBarItemLink* Value) { FCustomizingLink = Value; }
  TgxBarPopupMenu* GetCustomizingPopup() const { return FCustomizingPopup; }
  void SetCustomizingPopup(TgxBarPopupMenu* Value) { FCustomizingPopup = Value; }
  bool IsCustomizingPopupShown() const { return FCustomizingPopup != nullptr; }
  bool IsLinkBeingCustomized() const { return IsCustomizingPopupShown() && FCustomizingLink != nullptr; }
  void DeleteCustomizingLink();

  // ---- quick customization
  // Opens the quick-customization window of a toolbar's mark next to the
  // mark rectangle R (screen coordinates).
  void ShowQuickCustomization(TgxBarControl* AToolbar, const TRect& R);
  TgxBarControl* GetQuickControl() const { return FQuickControl; }
  void QuickControlGone(TgxBarControl* AControl) {
    if (FQuickControl == AControl) FQuickControl = nullptr;
  }
  // Set while a customization drag runs.
  bool Dragging = false;

  // ---- selection
  // Operation: 0 and 2 make the object the last selected one, 1 re-checks
  // the last selected one, 3 and above change nothing here.
  void SelectSelectable(TObject* Selectable, Integer Operation);
  void SelectObjectInDesign(TObject* Object, Integer Operation);
  TObject* GetLastSelected() const { return FLastSelected; }
  void SetLastSelected(TObject* Value);
  void ForgetSelectedObject(TObject* Object);
  void CheckLastSelected();
  bool IsLastSelected(TObject* Object) const { return Object != nullptr && Object == FLastSelected; }
  bool IsSingleSelection(TgxBarManager* Manager);
  bool HasMultiLinkSelection(TgxBarManager* Manager);
  bool IsCustomizingLinkOf(TObject* Object) const;
  // The designer's selection without the objects that cannot be selected.
  std::vector<TObject*> GetSelectableSelection(TgxBarManager* Manager);
  TgxBarManager* FindCustomizingManager();

  // ---- deletion
  // Whether anything was to delete; nothing without a focused manager
  // (when NeedsFocus).
  bool DeleteSelection(bool DeleteItems, bool NeedsFocus);
  bool CanDeleteSomething();
  // Escape at design time: the selection goes to the last selected
  // object's parent; false when there was nothing to move from.
  bool SelectParentOfSelection();


 private:
  void InternalItemFreed(TComponent* Component);
  std::vector<TObject*> FilterDeletable(const std::vector<TObject*>& List, bool DeleteItems);
  bool CanDeleteWithRelated(TObject* Object, const std::vector<TObject*>& List);
  TObject* ChooseAfterDeletion(const std::vector<TObject*>& List);

  std::unique_ptr<TuiFreeNotificator> FNotificator;
  std::vector<TgxBarItem*> FInternalItems;
  TgxBarManager* FCustomizingManager = nullptr;
  TCustomgxBarControl* FCustomizingBarControl = nullptr;
  TgxBarItemLinks* FCustomizingItemLinks = nullptr;
  TgxBarItemLink* FCustomizingLink = nullptr;
  TgxBarPopupMenu* FCustomizingPopup = nullptr;
  TgxBarControl* FQuickControl = nullptr;
  TObject* FLastSelected = nullptr;
  bool FClearing = false;
};

// Created on first use; nil once the bars unit's shut-down has begun.
TgxBarDesignController* BarDesignController();
// The controller when it exists (never creates it).
TgxBarDesignController* ExistingBarDesignController();
// Whether an object takes part in design selections (items, bars, links).
bool IsBarSelectable(TObject* Object);
// The unit's shut-down frees it.
void FreeBarDesignController();
