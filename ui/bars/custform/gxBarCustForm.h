/*
 * Ties a base class interface to concrete controls, so that callers holding the base type can
 * reach the lists, switch pages and ask for refills or popups without knowing the layout. Several
 * option controls come in two variants, the second with an Ex suffix. The popup buttons, the
 * form's own manager and its menus start as nullptr, while the other controls have no initial
 * value and must be created before any member that uses them runs.
 */
#pragma once
// The customization form itself: the toolbars, commands and options pages,
// and at design time a list of all commands and an editor of item groups.
#include <functional>
#include <vector>

#include "gxBarCustomCustomizationForm.h"
#include "Buttons.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "ExtCtrls.h"
#include "GroupBox.h"
#include "Label.h"
#include "PageControl.h"
#include "ToolBar.h"
#include "TreeView.h"

class TgxBarButton;
class TgxBarCombo;
class TgxBarGroup;
class TgxBarPopupMenu;

class TgxBarCustomizationForm : public TgxBarCustomCustomizationForm {
 public:
  explicit TgxBarCustomizationForm(TgxBarManager* ABarManager);
  ~TgxBarCustomizationForm() override;

  // These three getters hand out the live controls, not copies, so a change made through the
  // result shows on the form at once.
  TListBox* GetBarListBox() override { return lbBarsList; }
  TListBox* GetCategoryListBox() override { return lbCategories; }
  TListBox* GetCommandListBox() override { return lbItems; }
  void ItemsChanged(TgxBarItem* Item) override;
  void RefillLists() override;
  void InitializeControls() override;
  void RestoreChangeHandlers() override;
  // The label is used without a test, so it must exist before the first description is set.
  void SetDescriptionText(const String& Text) override { DescriptionLabel->SetCaption(Text); }
  void DesignSelectionChanged() override;
  // The index goes straight to the page control, so its meaning follows the order of the tabs
  // there.
  void SetActivePageIndex(Integer Index) override { PageControl->SetActivePageIndex(Index); }
  // Selects the sheet by pointer and so does not depend on tab order. The page meant is tsItems,
  // not tsCommands.
  void ShowCommandsPage() override { PageControl->SetActivePage(tsItems); }
  void UpdateHelpButton() override;
  void UpdateOptions() override;

  // ---- option handlers
  void CBMenusShowRecentItemsFirstClick();
  void CBShowFullMenusAfterDelayClick();
  void BResetUsageDataClick();
  // Takes the sender because the check box has an Ex twin, which lets one handler read whichever
  // of the two was clicked.
  void CBLargeIconsClick(TCheckBox* Sender);
  void CBHint1Click(TCheckBox* Sender);
  void CBHint1ExClick();
  void CBHint2Click(TCheckBox* Sender);
  void ComboBoxMenuAnimationsClick(TComboBox* Sender);

  // ---- all commands and groups (design time)
  void RefillAllCommands(TgxBarItem* Item);
  void MeasureAllCommandsColumns();
  // Points into the form's own array of four widths, valid only while the form lives. The pointer
  // carries no length, so callers must stay within indexes 0 to 3.
  const Integer* GetAllCommandsColumnWidths() const { return FColumnWidths; }
  void aAddGroupExecute();
  void aDeleteGroupExecute();
  // The action passed in tells the handler which move is wanted, so the up and down actions can
  // share it.
  void aMoveGroupExecute(TAction* Action);
  void aAddGroupItemExecute();
  void aDeleteGroupItemExecute();
  void aMoveGroupItemExecute(TAction* Action);
  TgxBarGroup* CurrentGroup();
  // The accessibility objects of the manager's window, when its root brings
  // its own key tip windows manager.
  void FillKeyTipsTree();

  // Whether an item class publishes a ShortCut property (a class-level answer).
  static bool ClassPublishesShortCut(const TMetaClass* ItemClass);

  TPanel *Panel1, *Panel2, *Panel3, *Panel4;
  TButton* BClose;
  TBitBtn* BHelp;
  TPageControl* PageControl;
  TTabSheet *tsToolbars, *tsItems, *tsOptions, *tsCommands, *tsGroups, *TabSheet1;
  TLabel* LabelToobars;
  TListBox* lbBarsList;
  TButton *BBarNew, *BBarRename, *BBarDelete, *BBarReset;
  TPanel *Panel5, *Panel6, *Panel7, *Panel8, *Panel9;
  TLabel *LabelCategories, *LabelCommands, *LabelDescription, *DescriptionLabel;
  TControl *CategoriesPopupButtonPlace, *CommandsPopupButtonPlace;
  // Null until created, so code can test for them; the same holds for the manager, buttons and
  // menus further down.
  TCheckableButton *CategoriesPopupButton = nullptr, *CommandsPopupButton = nullptr;
  TListBox *lbCategories, *lbItems;
  TBevel* Bevel1;
  TPanel *StandardOptionsPanel, *EnhancedOptionsPanel;
  TCheckBox *CBLargeIcons, *CBHint1, *CBHint2;
  TLabel* LabelMenuAnimations;
  TComboBox* ComboBoxMenuAnimations;
  TLabel *Label3, *Label2, *Label1;
  TBevel *Bevel3, *Bevel2;
  TCheckBox *CBMenusShowRecentItemsFirst, *CBShowFullMenusAfterDelay;
  TButton* BResetUsageData;
  TCheckBox *CBLargeIconsEx, *CBHint1Ex, *CBHint2Ex;
  TComboBox* ComboBoxMenuAnimationsEx;
  TListBox* LAllCommands;
  TCheckBox* CBShowCommandsWithShortCut;
  TGroupBox *gbGroups, *gpGroupItems;
  TToolBar *tbGroups, *tbGroupItems;
  TBevel* Bevel4;
  TListBox *lbGroups, *lbGroupItems;
  TTreeView* tvKeyTips;
  // The form's own manager, buttons and menus behind the "... modify"
  // buttons (design time only).
  TgxBarManager* BarManager1 = nullptr;
  TgxBarButton *CategoriesAdd = nullptr, *CategoriesInsert = nullptr, *CategoriesRename = nullptr,
               *CategoriesVisible = nullptr, *CategoriesDelete = nullptr;
  TgxBarButton *CommandsAdd = nullptr, *CommandsDelete = nullptr, *CommandsClear = nullptr,
               *CommandsMoveUp = nullptr, *CommandsMoveDown = nullptr, *CommandsSubMenuEditor = nullptr;
  TgxBarCombo* CategoriesItemsVisible = nullptr;
  TgxBarPopupMenu *CategoriesPopupMenu = nullptr, *CommandsPopupMenu = nullptr;
  void CategoriesPopupMenuPopup();
  void ShowCategoriesPopup() override;
  void ShowCommandsPopup() override;
  void CommandsPopupMenuPopup();
  TAction *aAddGroup, *aDeleteGroup, *aMoveUpGroup, *aMoveDownGroup;
  TAction *aAddGroupItem, *aDeleteGroupItem, *aMoveUpGroupItem, *aMoveDownGroupItem;

 protected:
  void WndProc(TMessage& Message) override;

 private:
  void BuildLayout();
  void BuildOptionPanels();
  void BuildDesignPages();
  void BuildDesignMenus();
  void FillMenuAnimationNames(TComboBox* Combo);
  void SetMenuAnimationsLabel(TLabel* Label, TComboBox* Combo);
  void lbItemsDrawItem(Integer Index, TRect Rect, TOwnerDrawState State);
  void LAllCommandsDrawItem(Integer Index, TRect Rect, TOwnerDrawState State);
  // Takes the list as a parameter, unlike the two drawing routines above, so it can serve more
  // than one list box.
  void GroupsDrawItem(TListBox* List, Integer Index, TRect Rect, TOwnerDrawState State);
  void AllCommandsWndProc(TMessage& M);
  void GroupsWndProc(TMessage& M);
  void GroupItemsWndProc(TMessage& M);
  void UpdateGroupItemActions();
  void RememberSelectedGroupItems();

  // Plain pointers that own nothing: clearing the vector frees no component, and an entry must not
  // be used once its component is destroyed.
  std::vector<TComponent*> FSelectedGroupItems;
  // All zero until measured. A further column needs a larger array here and a matching change in
  // the readers of GetAllCommandsColumnWidths.
  Integer FColumnWidths[4] = {};
  TWndMethod FPrevAllCommandsProc, FPrevGroupsProc, FPrevGroupItemsProc;
  bool FUpdatingOptions = false;
  bool FDesignHooks = false;
};
