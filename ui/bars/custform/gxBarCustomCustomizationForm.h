#pragma once
// The customization form's base: the one form of the process in which a
// manager's toolbars, categories and commands are edited, its three lists
// with their helpers, and the protocol that keeps lists, actions and the
// designer's selection in step with the manager.
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "gxBarCustFormDialogs.h"
#include "gxBarCustFormPainters.h"
#include "gxBarManager.h"
#include "ActnList.h"
#include "Forms.h"
#include "ImageList.h"
#include "StdCtrls.h"
#include "uiClasses.h"

class TgxBar;
class TgxBarItem;
class TgxBarCustomCustomizationForm;
class TgxBarRunTimeSelectionController;

// The refill, pull-selection and update-actions messages of the lists
// (registered at the unit's start) and the coalesced refresh of a list.
extern UINT gxWM_LB_SYNCHRONIZE;
extern UINT gxWM_LB_SYNCHRONIZESELECTION;
extern UINT gxWM_LB_UPDATEEVENTS;
inline constexpr UINT WM_GXBAR_REFRESHLIST = WM_APP + 104;

// Start and end of the unit (called by the bars unit's own).
void InitializeCustomizationFormUnit();
void FinalizeCustomizationFormUnit();

// The form the unit shows for a manager (the concrete form's file makes it).
TgxBarCustomCustomizationForm* NewCustomizationForm(TgxBarManager* Manager);

void ShowCustomizationForm(TgxBarManager* AManager, bool AShow);
TgxBarCustomCustomizationForm* GetCustomizationForm();
bool CustomizationFormExists();
void RefreshCustomizationFormLook();
void UpdateCustomizationFormHelpButton();
void UpdateCustomizationFormOptions();
// Shows or hides the form, and an open sub-menu editor (without activating
// it), with its manager's form.
void FollowWindowPos(const WINDOWPOS& Pos);
// The manager's style with bmsUseLookAndFeel resolved through its painter.
TgxBarManagerStyle GetEffectiveBarManagerStyle(TgxBarManager* AManager);

// A manager's category list and everything else between one customizing
// session's open and close that the manager does not offer itself.
void UnmergeAllForCustomizing(TgxBarManager* AManager);
void RemergeAfterCustomizing(TgxBarManager* AManager);


// Hooks a list box's window procedure for its form and answers the
// protocol messages in descendants.
class TgxBarCustomizationFormListBoxHelper : public TObject {
 public:
  TgxBarCustomizationFormListBoxHelper(TgxBarCustomCustomizationForm* AForm, TListBox* AListBox);
  ~TgxBarCustomizationFormListBoxHelper() override;
  TListBox* GetListBox() const { return FListBox; }
  TgxBarCustomCustomizationForm* GetForm() const { return FForm; }

 protected:
  // The protocol messages go to Refill, PullSelection and UpdateActions,
  // every other one to HandleMessage.
  void WndProc(TMessage& Message);
  virtual void Refill(TObject* Object, Integer Row) {}
  virtual void PullSelection();
  virtual void UpdateActions() {}
  virtual void HandleMessage(TMessage& Message) { CallPrevious(Message); }
  // The procedure the helper replaced (empty: the list box's own).
  void CallPrevious(TMessage& Message) {
    if (FPrevWndProc)
      FPrevWndProc(Message);
    else
      FListBox->WndProc(Message);
  }
  TgxBarCustomCustomizationForm* FForm;
  TListBox* FListBox;
  TWndMethod FPrevWndProc;
};

// What a row move works on: a list of objects that can move entries.
struct TgxBarOwningList {
  std::function<Integer(TObject*)> IndexOf;
  std::function<void(Integer CurIndex, Integer NewIndex)> Move;
  std::function<Integer()> Count;
  std::function<void()> BeginUpdate, EndUpdate;
};

class TgxBarCustomCustomizationForm : public TForm {
 public:
  explicit TgxBarCustomCustomizationForm(TgxBarManager* ABarManager);
  ~TgxBarCustomCustomizationForm() override;

  TgxBarManager* GetBarManager() const { return FBarManager; }
  // An action of the form's own (the form owns it).
  TAction* MakeAction(const char* Name, const char* Caption, const char* Hint, Integer Image, Integer Tag);

  // ---- virtual operations in slot order
  virtual void ShowHelp();
  virtual TColor GetCommandListColor();
  virtual TgxBar* GetBar(Integer Row);
  virtual TListBox* GetBarListBox() = 0;
  virtual TListBox* GetCategoryListBox() = 0;
  virtual TListBox* GetCommandListBox() = 0;
  virtual const TgxBarCustomizationFormPainter* GetPainterClass();
  virtual void ItemsChanged(TgxBarItem* Item);
  virtual void RefillLists() = 0;
  virtual void InitializeControls() {}
  virtual void RestoreChangeHandlers();
  virtual void SetDescriptionText(const String&) {}
  virtual void UpdateLook();
  virtual void DesignSelectionChanged() = 0;
  virtual void SetActivePageIndex(Integer Index) = 0;
  virtual void ShowCommandsPage() = 0;
  virtual void UpdateHelpButton() = 0;
  virtual void UpdateOptions() = 0;

  // ---- rows and the protocol
  static TObject* RowObject(TListBox* List, Integer Row);
  static bool IsRowSelected(TListBox* List, Integer Row);
  // The object of the one selected row (multi-select: only when exactly one).
  static TObject* CurrentObject(TListBox* List);
  static Integer CurrentRow(TListBox* List);
  static std::vector<TObject*> SelectedObjects(TListBox* List);
  void PushListSelection(TListBox* List);
  void PullListSelection(TListBox* List);
  // Kind 1 with an object: that object's row; else a whole refill.
  void RefreshList(TListBox* List, TObject* Object, Integer Kind);
  void UpdateListActions(TListBox* List, TAction* AddAction, const std::function<bool(TObject*)>& Test,
                         TAction* MoveDownAction, TAction* MoveUpAction, TAction* DeleteAction);
  void DeleteSelectedRows(TListBox* List, bool Push, const std::function<void(TObject*)>& Remover = {});
  void MoveSelectedRows(TListBox* List, const TgxBarOwningList& Owner, Integer Direction);
  TgxBarItem* CurrentItem();
  TgxBar* CurrentBar();

  // ---- bar, category and command handlers
  void ToggleBarVisible(Integer Row);
  static bool CanBarBeClosed(TgxBar* Bar);
  void CategoriesAddClick();
  void CategoriesInsertClick();
  void CategoriesRenameClick();
  bool CanDeleteCategory();
  void CategoriesDeleteClick();
  void CategoriesVisibleClick(bool Down);
  void CategoriesItemsVisibleChange(Integer Index);
  // The category of the current row of the category list (-1 without).
  Integer CurrentCategoryIndex();
  void RefillCommands() { RefreshList(GetCommandListBox(), nullptr, 1); }
  // The design-time menus of the two lists, at the cursor.
  virtual void ShowCategoriesPopup() {}
  virtual void ShowCommandsPopup() {}
  // A command dragged over the category list at design time selects the row
  // under the cursor (true) or its own category again (false); dropped on a
  // row it moves to that category. The drag-and-drop unit calls these.
  bool DragItemOverCategories(TgxBarItem* Item, const TPoint& ScreenPos);
  void DropItemOnCategories(TgxBarItem* Item, const TPoint& ScreenPos);
  void EndItemDragOverCategories(TgxBarItem* Item);

  TAction* aAddItem = nullptr;
  TAction* aNewToolBar = nullptr;
  TAction* aRenameToolBar = nullptr;
  TAction* aDeleteToolBar = nullptr;
  TAction* aResetToolBar = nullptr;
  TAction* aDeleteItem = nullptr;
  TAction* aMoveUpItem = nullptr;
  TAction* aMoveDownItem = nullptr;
  TAction* aSubMenuEditor = nullptr;
  TAction* aClearItemList = nullptr;
  // The pictures of the actions.
  TImageList* imgGroups = nullptr;

  TgxBarRunTimeSelectionController* GetRunTimeSelection() const { return FRunTimeSelection.get(); }
  bool IsFormDestroying() const { return FDestroying; }
  // The windows disabled while the form shows (tests).
  const std::vector<HWND>* GetDisabledWindows() const { return FDisabledWindows.get(); }

  // The floating bar windows of another manager while the form shows.
  static void DisableFloatingBars(TgxBarManager* Manager);
  static void EnableFloatingBars(TgxBarManager* Manager);

 protected:
  void InitializeForm() override;
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void DoShow() override;
  void DoHide() override;
  void DoClose(TCloseAction& Action) override;
  void DoDestroy() override;

  void aAddItemExecute();
  void aDeleteItemExecute();
  void aMoveItemExecute(TAction* Action);
  void aSubMenuEditorExecute();
  void aClearItemListExecute();
  void aNewToolBarExecute();
  void aRenameToolBarExecute();
  void aDeleteToolBarExecute();
  void aResetToolBarExecute();

  void DisableManagerForms();
  void EnableManagerForms();
  void SaveDesignSelection();
  void RestoreDesignSelection();
  void FocusList(TListBox* List);

  TgxBarManager* FBarManager;
  std::unique_ptr<TgxBarCustomizationFormListBoxHelper> FBarListHelper, FCategoryListHelper, FItemsListHelper;
  std::vector<TObject*> FSavedSelection;
  TuiComponentCollectionChangeEvent FPrevBarsChange;
  std::function<void(TgxBarItem*)> FPrevItemListChange;
  TgxBarManagerNotifyProc FPrevStyleChangePass;
  TListBox* FPushingList = nullptr;
  std::unique_ptr<std::vector<HWND>> FDisabledWindows;
  std::unique_ptr<TgxBarRunTimeSelectionController> FRunTimeSelection;
  bool FDestroying = false;
  bool FHandlersChained = false;
};
