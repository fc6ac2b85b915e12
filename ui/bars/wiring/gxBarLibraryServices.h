/*
 * Declares the full set of calls that the lower rooms can make without including the rooms that do
 * the work. A caller holds only the TgxBarServices interface, so each call arrives here through
 * virtual dispatch. The class declares no data of its own, so whatever state a call needs lives
 * elsewhere. LibraryBarServices hands out the object that InitializeBarUnit installs before it
 * starts any room and that FinalizeBarUnit takes away last.
 */
#pragma once
// The services as the bars unit's start-up installs them: the lower rooms
// reach navigation, the design controller, the customizing popups, the
// customization form and its drag and drop through these.
#include "gxBarServices.h"

// Every method overrides one of the base, so a signature changed in TgxBarServices stops this
// class from compiling instead of silently leaving the base version in use.
class TgxBarLibraryServices : public TgxBarServices {
 public:
  bool NavigationWantsKey(Word Key, LPARAM Flags) override;
  void NavigationKeyDown(Word Key, LPARAM Flags) override;
  void StopNavigation() override;
  bool NavigationActive() override;
  void EndKeyTipWait() override;
  void PrepareKeyTips(TgxBarManager* Manager, Word Key) override;
  bool SelectDefaultObject(TgxBarManager* Manager, Word Key) override;
  IgxBarNavigator* Navigator() override;

  bool DesignEscape() override;
  bool DesignDelete(bool Ctrl) override;
  void CheckDesignSelection() override;
  bool CloseQuickCustomization() override;
  TgxBarControl* CreateQuickControl(TgxBarControl* Toolbar, TgxBar* Bar) override;
  void AddQuickAccessItem(TgxBarControl* Toolbar, TgxBarItemLinks* Links) override;
  TgxBarControl* ShowQuickCustomization(TgxBarControl* Toolbar, const TRect& R) override;
  TCustomgxBarControl* QuickControl() override;
  bool IsLinkBeingCustomized() override;
  void ForgetDesignObject(TObject* Object) override;
  void SetDesignDragging(bool Running) override;

  bool CustomizingFormExists() override;
  void ShowCustomizingForm(TgxBarManager* Manager, bool Show) override;
  // Caption is a non-const reference, so the text travels back through it while the result is a
  // separate yes or no.
  bool AskToolBarCaption(TgxBarManager* Manager, TgxBar* Bar, String& Caption) override;
  void CustomizationFormFollows(TgxBarManager* Manager, const WINDOWPOS& Pos) override;
  TgxBarItem* AddItemDialog(TgxBarManager* Manager, Integer CategoryIndex) override;
  bool PickGroupItems(TgxBarGroup* Group, std::vector<TComponent*>& List) override;
  void EditSubMenu(TgxBarItemLinks* Links) override;
  void FreeSubMenuEditor() override;
  // Manager is a reference to a pointer: one call can answer both the window and the manager that
  // goes with it.
  HWND CustomizationFormWindow(TgxBarManager*& Manager) override;
  bool ItemOverCategoryList(TgxBarItem* Item, const TPoint& P) override;
  bool DragItemOverCategories(TgxBarItem* Item, const TPoint& P) override;
  void DropItemOnCategories(TgxBarItem* Item, const TPoint& P) override;
  void ActivateSubMenuEditorUnder(const TPoint& P) override;
  void PopupModifyMenu(TgxBarPopupMenu* Menu, TPoint P, Integer OwnerHeight) override;

  void ShowItemLinkPopup(TCustomgxBarControl* Bar, TgxBarItemLink* Link) override;
  void ShowToolbarsPopup(TgxBarManager* Manager, IgxBarPainter* Painter) override;

  bool AcceptsDrops(TgxBar* Bar) override;
  void StartItemDrag(TgxBarManager* Manager, TgxBarItem* Item, TgxBarItemLink* Link) override;
  void ShowMenuLinkPopup(TCustomgxBarControl* Menu, TgxBarItemLink* Link) override;
  TgxBarItem* DraggedItem() override;
  bool KeepWindowForDrag(TCustomgxBarControl* Bar) override;

  TgxBarAccessibilityHelper* MakeAccessibilityHelper(TObject* Owner, Integer Kind) override;

  // This and CreatePopupMenuLinks return a unique_ptr, so the caller owns the new object and
  // decides when it dies. The raw pointers returned elsewhere in the class carry no such transfer
  // in their type.
  std::unique_ptr<TgxBarInputServices> CreateInputServices(TgxBarManager* Manager) override;
  std::unique_ptr<IgxBarPopupMenuLinkList> CreatePopupMenuLinks(TgxBarManager* Manager) override;
  bool WinControlKeyboard(WPARAM Key, bool KeyUp, bool AltReleased) override;
};

// The one instance the unit installs.
TgxBarLibraryServices& LibraryBarServices();
