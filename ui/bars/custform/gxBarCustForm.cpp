/*
 * Builds and runs the window in which a bar manager's toolbars, commands and options are
 * customized, with extra pages and menus while designing. BuildLayout creates the controls with
 * fixed captions; InitializeControls then puts in the resource texts, replaces the placeholders
 * and, while designing, hooks the lists and the manager's link events. Options travel both ways:
 * UpdateOptions copies the manager's state into the controls under FUpdatingOptions, and the click
 * handlers write a user's change back to the manager. The hooks capture the form, so the
 * destructor removes them.
 */
#include "gxBarCustForm.h"

#include <algorithm>

#include "gxBarAccessibilityBase.h"
#include "gxBarButtons.h"
#include "gxBarCategories.h"
#include "gxBarComponents.h"
#include "gxBarCustFormGlyphs.h"
#include "gxBarEditItems.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarPopupMenu.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "gxBarSubItems.h"
#include "gxBarToolbars.h"
#include "Application.h"
#include "Colors.h"
#include "Menus.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiWindowUtils.h"

TgxBarCustomCustomizationForm* NewCustomizationForm(TgxBarManager* Manager) {
  return NewForm<TgxBarCustomizationForm>(Manager);
}

bool TgxBarCustomizationForm::ClassPublishesShortCut(const TMetaClass* C) {
  // Buttons and sub-items publish it; containers, labels and separators do not.
  if (C->InheritsFrom(TCustomgxBarContainerItem::StaticClass())) return false;
  // The container test above comes first, so a class that is both a container and one of these is
  // refused.
  return C->InheritsFrom(TgxBarButton::StaticClass()) || C->InheritsFrom(TCustomgxBarSubItem::StaticClass());
}

namespace {

String Str(const TResString& R) { return GetResourceStringText(&R); }

// Creates a control that the owner will free, and places it on its parent. The coordinates are
// relative to that parent.
template <typename T>
T* Make(TComponent* Owner, TWinControl* Parent, const char* Name, Integer L, Integer T_, Integer W, Integer H) {
  auto* c = new T(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(L, T_, W, H);
  return c;
}

TPanel* MakePanel(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align, Integer Size) {
  auto* p = Make<TPanel>(Owner, Parent, Name, 0, 0, Size, Size);
  // The alignment decides the position, so the panel is created at 0, 0 and Size matters only in
  // the direction that the alignment leaves free.
  p->SetAlign(Align);
  p->SetBevelOuter(bvNone);
  p->SetCaption("");
  return p;
}

TTabSheet* MakeSheet(TComponent* Owner, TPageControl* Control, const char* Name, const char* Caption) {
  auto* s = new TTabSheet(Owner);
  s->SetName(Name);
  s->SetPageControl(Control);
  s->SetCaption(Caption);
  return s;
}

TCheckBox* MakeCheck(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption, Integer L,
                     Integer T_, Integer W) {
  auto* c = Make<TCheckBox>(Owner, Parent, Name, L, T_, W, 17);
  c->SetCaption(Caption);
  return c;
}

TLabel* MakeLabel(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption, Integer L,
                  Integer T_) {
  auto* l = Make<TLabel>(Owner, Parent, Name, L, T_, 60, 13);
  l->SetCaption(Caption);
  return l;
}

Integer TextWidthIn(TFont* Font, const String& Text) { return TextExtentIn(Font, Text).cx; }

// Moves the bevel's left edge to the end of the label and keeps its right edge. A bevel at 70 with
// width 270 ends at 340; next to a label at 5 with width 100 it becomes 105 with width 235. A
// label reaching past the right edge leaves a width of 0.
void AlignBevelToLabel(TLabel* Label, TBevel* Bevel) {
  const Integer right = Bevel->GetLeft() + Bevel->GetWidth();
  const Integer left = Label->GetLeft() + Label->GetWidth();
  Bevel->SetBounds(left, Bevel->GetTop(), std::max<Integer>(0, right - left), Bevel->GetHeight());
}

}  // namespace

TgxBarCustomizationForm::TgxBarCustomizationForm(TgxBarManager* ABarManager)
    : TgxBarCustomCustomizationForm(ABarManager) {
  BuildLayout();
}

TgxBarCustomizationForm::~TgxBarCustomizationForm() {
  // The handlers were installed only while designing, and all of them capture this form. The
  // manager must still exist at this point, because its events are cleared through it.
  if (FDesignHooks) {
    FBarManager->OnItemLinkAdd = nullptr;
    FBarManager->OnItemLinkChange = nullptr;
    FBarManager->OnItemLinkDelete = nullptr;
    LAllCommands->WindowProc = FPrevAllCommandsProc;
    lbGroups->WindowProc = FPrevGroupsProc;
    lbGroupItems->WindowProc = FPrevGroupItemsProc;
  }
}

void TgxBarCustomizationForm::BuildLayout() {
  Panel1 = MakePanel(this, this, "Panel1", alBottom, 36);
  BClose = Make<TButton>(this, Panel1, "BClose", 283, 6, 75, 23);
  BClose->SetCaption("Close");
  BClose->SetDefault(true);
  BClose->SetCancel(true);
  BClose->SetModalResult(1);
  BClose->OnClick = [this](TObject*) { Close(); };
  BHelp = Make<TBitBtn>(this, Panel1, "BHelp", 6, 6, 24, 23);
  BHelp->OnClick = [this](TObject*) { ShowHelp(); };
  Panel2 = MakePanel(this, this, "Panel2", alLeft, 6);
  Panel3 = MakePanel(this, this, "Panel3", alRight, 6);
  Panel4 = MakePanel(this, this, "Panel4", alTop, 8);
  PageControl = Make<TPageControl>(this, this, "PageControl", 6, 8, 354, 266);
  // The page control takes whatever space the four edge panels leave, so their sizes act as its
  // margins.
  PageControl->SetAlign(alClient);

  tsToolbars = MakeSheet(this, PageControl, "tsToolbars", " Toolbars ");
  LabelToobars = MakeLabel(this, tsToolbars, "LabelToobars", "Toolb&ars:", 6, 6);
  lbBarsList = Make<TListBox>(this, tsToolbars, "lbBarsList", 6, 22, 224, 208);
  lbBarsList->SetStyle(lbOwnerDrawFixed);
  lbBarsList->SetAnchors(TAnchors{akLeft, akTop, akBottom});
  // Pairs each button field with the action that drives it. The actions belong to the base class
  // and must exist before this loop links them.
  struct TButtonRow {
    TButton* TgxBarCustomizationForm::*Field;
    const char* Name;
    TAction* TgxBarCustomCustomizationForm::*Action;
  };
  static const TButtonRow buttons[] = {
      {&TgxBarCustomizationForm::BBarNew, "BBarNew", &TgxBarCustomCustomizationForm::aNewToolBar},
      {&TgxBarCustomizationForm::BBarRename, "BBarRename", &TgxBarCustomCustomizationForm::aRenameToolBar},
      {&TgxBarCustomizationForm::BBarDelete, "BBarDelete", &TgxBarCustomCustomizationForm::aDeleteToolBar},
      {&TgxBarCustomizationForm::BBarReset, "BBarReset", &TgxBarCustomCustomizationForm::aResetToolBar},
  };
  // The buttons stand in one column 28 pixels apart, at 22, 50, 78 and 106.
  Integer top = 22;
  for (const TButtonRow& row : buttons) {
    TButton* b = Make<TButton>(this, tsToolbars, row.Name, 238, top, 104, 22);
    (this->*row.Action)->Link(b);
    this->*row.Field = b;
    top += 28;
  }

  tsItems = MakeSheet(this, PageControl, "tsItems", " Commands ");
  Panel6 = MakePanel(this, tsItems, "Panel6", alTop, 24);
  LabelCategories = MakeLabel(this, Panel6, "LabelCategories", "Cate&gories:", 5, 6);
  LabelCommands = MakeLabel(this, Panel6, "LabelCommands", "Comman&ds:", 146, 6);
  // The two labels only reserve the place of the Modify buttons. InitializeControls reads their
  // bounds while designing and deletes them in either case.
  CategoriesPopupButtonPlace = Make<TLabel>(this, Panel6, "CategoriesPopupButtonPlace", 70, 2, 70, 20);
  CommandsPopupButtonPlace = Make<TLabel>(this, Panel6, "CommandsPopupButtonPlace", 270, 2, 70, 20);
  Panel9 = MakePanel(this, tsItems, "Panel9", alBottom, 66);
  LabelDescription = MakeLabel(this, Panel9, "LabelDescription", "Description  ", 5, 4);
  Bevel1 = Make<TBevel>(this, Panel9, "Bevel1", 70, 10, 270, 2);
  Bevel1->SetShape(bsTopLine);
  DescriptionLabel = Make<TLabel>(this, Panel9, "DescriptionLabel", 5, 20, 335, 42);
  // Automatic sizing is off so that a long description wraps inside the fixed area instead of
  // resizing the label.
  DescriptionLabel->SetAutoSize(false);
  DescriptionLabel->SetWordWrap(true);
  DescriptionLabel->SetCaption("");
  Panel5 = MakePanel(this, tsItems, "Panel5", alLeft, 5);
  Panel8 = MakePanel(this, tsItems, "Panel8", alRight, 5);
  Panel7 = MakePanel(this, tsItems, "Panel7", alClient, 100);
  lbCategories = Make<TListBox>(this, Panel7, "lbCategories", 0, 0, 135, 148);
  lbCategories->SetAlign(alLeft);
  lbItems = Make<TListBox>(this, Panel7, "lbItems", 141, 0, 194, 148);
  lbItems->SetAlign(alRight);
  lbItems->SetStyle(lbOwnerDrawFixed);
  lbItems->SetItemHeight(22);
  lbItems->SetColor(clBtnFace);
  lbItems->OnDrawItem = [this](TWinControl*, Integer I, TRect R, TOwnerDrawState S) { lbItemsDrawItem(I, R, S); };
  LabelCategories->SetFocusControl(lbCategories);

  tsOptions = MakeSheet(this, PageControl, "tsOptions", " Options ");
  BuildOptionPanels();
  BuildDesignPages();
  // The first page is activated last, once all the pages exist.
  PageControl->SetActivePage(tsToolbars);
}

// Builds two alternative panels that both fill the Options page; UpdateOptions shows the one that
// fits the manager's style. Options found on both have a control on each, the second one with the
// suffix Ex.
void TgxBarCustomizationForm::BuildOptionPanels() {
  StandardOptionsPanel = MakePanel(this, tsOptions, "StandardOptionsPanel", alClient, 100);
  CBLargeIcons = MakeCheck(this, StandardOptionsPanel, "CBLargeIcons", "&Large icons", 12, 12, 300);
  CBHint1 = MakeCheck(this, StandardOptionsPanel, "CBHint1", "Show Tool&Tips on toolbars", 12, 36, 300);
  CBHint2 = MakeCheck(this, StandardOptionsPanel, "CBHint2", "Show s&hortcut keys in ToolTips", 12, 60, 300);
  LabelMenuAnimations = MakeLabel(this, StandardOptionsPanel, "LabelMenuAnimations", "&Menu animations:", 12, 92);
  ComboBoxMenuAnimations = Make<TComboBox>(this, StandardOptionsPanel, "ComboBoxMenuAnimations", 110, 88, 100, 21);
  ComboBoxMenuAnimations->SetStyle(csDropDownList);

  EnhancedOptionsPanel = MakePanel(this, tsOptions, "EnhancedOptionsPanel", alClient, 100);
  Label3 = MakeLabel(this, EnhancedOptionsPanel, "Label3", "Personalized Menus and Toolbars  ", 6, 6);
  Bevel3 = Make<TBevel>(this, EnhancedOptionsPanel, "Bevel3", 170, 12, 170, 2);
  Bevel3->SetShape(bsTopLine);
  CBMenusShowRecentItemsFirst = MakeCheck(this, EnhancedOptionsPanel, "CBMenusShowRecentItemsFirst",
                                          "Me&nus show recently used commands first", 12, 24, 320);
  CBShowFullMenusAfterDelay = MakeCheck(this, EnhancedOptionsPanel, "CBShowFullMenusAfterDelay",
                                        "Show f&ull menus after a short delay", 28, 46, 300);
  BResetUsageData = Make<TButton>(this, EnhancedOptionsPanel, "BResetUsageData", 12, 70, 120, 23);
  BResetUsageData->SetCaption("&Reset my usage data");
  Label2 = MakeLabel(this, EnhancedOptionsPanel, "Label2", "Other  ", 6, 104);
  Bevel2 = Make<TBevel>(this, EnhancedOptionsPanel, "Bevel2", 40, 110, 300, 2);
  Bevel2->SetShape(bsTopLine);
  CBLargeIconsEx = MakeCheck(this, EnhancedOptionsPanel, "CBLargeIconsEx", "&Large icons", 12, 122, 300);
  CBHint1Ex = MakeCheck(this, EnhancedOptionsPanel, "CBHint1Ex", "Show Tool&Tips on toolbars", 12, 144, 300);
  CBHint2Ex = MakeCheck(this, EnhancedOptionsPanel, "CBHint2Ex", "Show s&hortcut keys in ToolTips", 28, 166, 290);
  Label1 = MakeLabel(this, EnhancedOptionsPanel, "Label1", "&Menu animations:", 12, 194);
  ComboBoxMenuAnimationsEx = Make<TComboBox>(this, EnhancedOptionsPanel, "ComboBoxMenuAnimationsEx", 110, 190, 100, 21);
  ComboBoxMenuAnimationsEx->SetStyle(csDropDownList);

  // Wraps a handler so that it does nothing while UpdateOptions sets the controls. Otherwise
  // filling a checkbox from the manager could count as a click and write back to the manager.
  auto guarded = [this](auto Handler) {
    return [this, Handler](TObject* Sender) {
      if (!FUpdatingOptions) Handler(Sender);
    };
  };
  CBMenusShowRecentItemsFirst->OnClick = guarded([this](TObject*) { CBMenusShowRecentItemsFirstClick(); });
  CBShowFullMenusAfterDelay->OnClick = guarded([this](TObject*) { CBShowFullMenusAfterDelayClick(); });
  // The reset button mirrors no option and is never set by UpdateOptions, so it needs no guard.
  BResetUsageData->OnClick = [this](TObject*) { BResetUsageDataClick(); };
  // Each handler captures its own checkbox by value, so both copies share one method that reads
  // whichever was clicked.
  for (TCheckBox* c : {CBLargeIcons, CBLargeIconsEx})
    c->OnClick = guarded([this, c](TObject*) { CBLargeIconsClick(c); });
  CBHint1->OnClick = guarded([this](TObject*) { CBHint1Click(CBHint1); });
  CBHint1Ex->OnClick = guarded([this](TObject*) { CBHint1ExClick(); });
  for (TCheckBox* c : {CBHint2, CBHint2Ex}) c->OnClick = guarded([this, c](TObject*) { CBHint2Click(c); });
  for (TComboBox* c : {ComboBoxMenuAnimations, ComboBoxMenuAnimationsEx})
    c->OnChange = guarded([this, c](TObject*) { ComboBoxMenuAnimationsClick(c); });
}

// Creates the pages for all commands and for groups, along with the key tips page. They are built
// in every mode; InitializeControls hides the first two unless the manager is being designed.
void TgxBarCustomizationForm::BuildDesignPages() {
  tsCommands = MakeSheet(this, PageControl, "tsCommands", " All commands ");
  LAllCommands = Make<TListBox>(this, tsCommands, "LAllCommands", 6, 6, 334, 206);
  LAllCommands->SetStyle(lbOwnerDrawFixed);
  LAllCommands->SetItemHeight(16);
  LAllCommands->SetMultiSelect(true);
  LAllCommands->OnClick = [this](TObject*) { PushListSelection(LAllCommands); };
  LAllCommands->OnDrawItem = [this](TWinControl*, Integer I, TRect R, TOwnerDrawState S) {
    LAllCommandsDrawItem(I, R, S);
  };
  LAllCommands->OnKeyDown = [this](TObject*, Word& Key, TShiftState) {
    if (Key == VK_DELETE) DeleteSelectedRows(LAllCommands, true);
  };
  CBShowCommandsWithShortCut = MakeCheck(this, tsCommands, "CBShowCommandsWithShortCut",
                                         "Show commands that may have a shortcut", 6, 218, 300);
  CBShowCommandsWithShortCut->SetChecked(true);
  // Changing the filter changes which commands belong in the list, so the list is refreshed at
  // once.
  CBShowCommandsWithShortCut->OnClick = [this](TObject*) { RefreshList(LAllCommands, nullptr, 1); };

  tsGroups = MakeSheet(this, PageControl, "tsGroups", "Groups");
  gbGroups = Make<TGroupBox>(this, tsGroups, "gbGroups", 0, 0, 171, 238);
  gbGroups->SetAlign(alLeft);
  gbGroups->SetCaption(" Groups ");
  Bevel4 = Make<TBevel>(this, tsGroups, "Bevel4", 171, 0, 6, 238);
  Bevel4->SetAlign(alLeft);
  Bevel4->SetShape(bsSpacer);
  gpGroupItems = Make<TGroupBox>(this, tsGroups, "gpGroupItems", 177, 0, 169, 238);
  gpGroupItems->SetAlign(alClient);
  gpGroupItems->SetCaption(" Items ");
  tbGroups = Make<TToolBar>(this, gbGroups, "tbGroups", 0, 0, 160, 24);
  tbGroupItems = Make<TToolBar>(this, gpGroupItems, "tbGroupItems", 0, 0, 160, 24);
  lbGroups = Make<TListBox>(this, gbGroups, "lbGroups", 0, 24, 160, 200);
  lbGroupItems = Make<TListBox>(this, gpGroupItems, "lbGroupItems", 0, 24, 160, 200);
  // Both lists draw their own rows, with a height measured from the font of the list itself. Each
  // handler captures the pointer by value, since the loop variable is gone when it runs.
  for (TListBox* l : {lbGroups, lbGroupItems}) {
    l->SetAlign(alClient);
    l->SetBorderStyle(bsNone);
    l->SetStyle(lbOwnerDrawVariable);
    l->SetMultiSelect(true);
    l->OnMeasureItem = [l](TWinControl*, Integer, Integer& Height) { Height = TextExtentIn(l->GetFont(), "Qq").cy + 2; };
    l->OnDrawItem = [this, l](TWinControl*, Integer I, TRect R, TOwnerDrawState S) { GroupsDrawItem(l, I, R, S); };
  }
  lbGroups->OnClick = [this](TObject*) { PushListSelection(lbGroups); };
  // The selection is remembered before the actions are updated on each click.
  lbGroupItems->OnClick = [this](TObject*) {
    RememberSelectedGroupItems();
    UpdateGroupItemActions();
  };
  // Each row describes one action and the field that receives it. Tag is -1 for moving up and 1
  // for moving down; the move handlers get the action itself, so one method can serve both
  // directions.
  struct TGroupAction {
    TAction* TgxBarCustomizationForm::*Field;
    const char* Name;
    const char* Caption;
    const char* Hint;
    Integer Image;
    Integer Tag;
  };
  static const TGroupAction actions[] = {
      {&TgxBarCustomizationForm::aAddGroup, "aAddGroup", "Add Group", "Add Group (Ins)", 0, 0},
      {&TgxBarCustomizationForm::aDeleteGroup, "aDeleteGroup", "Delete Group", "Delete Group (Del)", 1, 0},
      {&TgxBarCustomizationForm::aMoveUpGroup, "aMoveUpGroup", "Move Up Group", "Move Up Group", 2, -1},
      {&TgxBarCustomizationForm::aMoveDownGroup, "aMoveDownGroup", "Move Down Group", "Move Down Group", 3, 1},
      {&TgxBarCustomizationForm::aAddGroupItem, "aAddGroupItem", "&Add...", "", 0, 0},
      {&TgxBarCustomizationForm::aDeleteGroupItem, "aDeleteGroupItem", "Delete", "", 1, 0},
      {&TgxBarCustomizationForm::aMoveUpGroupItem, "aMoveUpGroupItem", "Move Up Item", "", 2, -1},
      {&TgxBarCustomizationForm::aMoveDownGroupItem, "aMoveDownGroupItem", "aMoveDownGroupItem", "", 3, 1},
  };
  for (const TGroupAction& row : actions)
    this->*row.Field = MakeAction(row.Name, row.Caption, row.Hint, row.Image, row.Tag);
  aAddGroup->OnExecute = [this](TObject*) { aAddGroupExecute(); };
  aDeleteGroup->OnExecute = [this](TObject*) { aDeleteGroupExecute(); };
  aMoveUpGroup->OnExecute = [this](TObject*) { aMoveGroupExecute(aMoveUpGroup); };
  aMoveDownGroup->OnExecute = [this](TObject*) { aMoveGroupExecute(aMoveDownGroup); };
  aAddGroupItem->OnExecute = [this](TObject*) { aAddGroupItemExecute(); };
  aDeleteGroupItem->OnExecute = [this](TObject*) { aDeleteGroupItemExecute(); };
  aMoveUpGroupItem->OnExecute = [this](TObject*) { aMoveGroupItemExecute(aMoveUpGroupItem); };
  aMoveDownGroupItem->OnExecute = [this](TObject*) { aMoveGroupItemExecute(aMoveDownGroupItem); };
  // Returns a key handler for one list. The action pointers are copied when this is called, so the
  // actions must already have been created by the loop above.
  auto keys = [](TAction* Add, TAction* Del, TAction* Up, TAction* Down) {
    return [=](TObject*, Word& Key, TShiftState Shift) {
      if (Shift.Contains(ssCtrl) && (Key == VK_UP || Key == VK_DOWN)) {
        (Key == VK_UP ? Up : Down)->Execute();
        // Clearing the key keeps the list from also moving its own selection on Ctrl+Up or
        // Ctrl+Down.
        Key = 0;
      } else if (Key == VK_INSERT) {
        Add->Execute();
      } else if (Key == VK_DELETE) {
        Del->Execute();
      }
    };
  };
  lbGroups->OnKeyDown = keys(aAddGroup, aDeleteGroup, aMoveUpGroup, aMoveDownGroup);
  lbGroupItems->OnKeyDown = keys(aAddGroupItem, aDeleteGroupItem, aMoveUpGroupItem, aMoveDownGroupItem);
  // A null action is the separator between adding and deleting and moving.
  auto fillBar = [this](TToolBar* Bar, std::initializer_list<TAction*> Actions) {
    Bar->SetAlign(alTop);
    Bar->SetFlat(true);
    Bar->SetImages(imgGroups);
    for (TAction* a : Actions) {
      auto* b = new TToolButton(this);
      b->SetToolBar(Bar);
      if (a != nullptr) {
        // The bar's name is put in front, giving for example "tbGroups_aAddGroup", which keeps the
        // button's name different from that of its action.
        b->SetName(String(Bar->GetName()) + "_" + a->GetName());
        b->SetAction(a);
      } else {
        b->SetStyle(tbsSeparator);
      }
    }
  };
  fillBar(tbGroups, {aAddGroup, aDeleteGroup, nullptr, aMoveUpGroup, aMoveDownGroup});
  fillBar(tbGroupItems, {aAddGroupItem, aDeleteGroupItem, nullptr, aMoveUpGroupItem, aMoveDownGroupItem});

  TabSheet1 = MakeSheet(this, PageControl, "TabSheet1", "Key Tips");
  // The tab is hidden here, although InitializeControls still fills the tree on this page.
  TabSheet1->SetTabVisible(false);
  tvKeyTips = Make<TTreeView>(this, TabSheet1, "tvKeyTips", 0, 0, 100, 100);
  tvKeyTips->SetAlign(alClient);
}

void TgxBarCustomizationForm::InitializeControls() {
  const bool designing = FBarManager->IsDesigning();
  // 1. buttons
  BResetUsageData->SetEnabled(!designing);
  BClose->SetCaption(Str(gxSBAR_CLOSE));
  // The width is that of the localized text without its accelerator mark, plus 49 pixels. The left
  // edge is worked out from the new width, so the order of these lines matters.
  BClose->SetWidth(TextWidthIn(BClose->GetFont(), RemoveAccelChars(BClose->GetCaption(), false)) + 49);
  BClose->SetLeft(Panel1->GetClientWidth() - Panel3->GetWidth() - BClose->GetWidth());
  // Anchors are set after the button has its final place, because they preserve the distance to
  // the edges from then on.
  BClose->SetAnchors(TAnchors{akTop, akRight});
  UpdateHelpButton();
  // 2. toolbars page
  BBarReset->SetVisible(!designing && FBarManager->CanReset());
  LabelToobars->SetCaption(Str(gxSBAR_TOOLBARS));
  LabelToobars->SetFocusControl(lbBarsList);
  tsToolbars->SetCaption(Str(gxSBAR_TABSHEET1));
  // 3. commands page
  tsItems->SetCaption(Str(gxSBAR_TABSHEET2));
  LabelCommands->SetFocusControl(lbItems);
  // The menus must exist before the table below is filled, as it copies the menu pointers.
  if (designing) BuildDesignMenus();
  struct TPlace {
    TControl* Place;
    TLabel* Label;
    TCheckableButton** Button;
    TgxBarPopupMenu* Menu;
  };
  // While designing, each placeholder gives its bounds and parent to a drop-down button, which
  // then moves next to its label. The placeholder is deleted only after that, and outside design
  // mode it goes without a replacement.
  for (const TPlace& p :
       {TPlace{CategoriesPopupButtonPlace, LabelCategories, &CategoriesPopupButton, CategoriesPopupMenu},
        TPlace{CommandsPopupButtonPlace, LabelCommands, &CommandsPopupButton, CommandsPopupMenu}}) {
    if (designing) {
      auto* b = new TCheckableButton(this);
      b->SetCaption(Str(gxSBAR_MODIFY));
      b->SetBoundsRect(p.Place->GetBoundsRect());
      b->AlignAfter(p.Label);
      b->SetDropDownMenu(p.Menu);
      b->SetParent(p.Place->GetParent());
      *p.Button = b;
    }
    delete p.Place;
  }
  // The labels are gone, so the fields are cleared rather than left pointing to freed objects.
  CategoriesPopupButtonPlace = CommandsPopupButtonPlace = nullptr;
  LabelCategories->SetCaption(Str(gxSBAR_CATEGORIES));
  LabelCommands->SetCaption(Str(gxSBAR_COMMANDS));
  LabelDescription->SetCaption(Str(gxSBAR_DESCRIPTION));
  // 4. options page
  tsOptions->SetCaption(Str(gxSBAR_TABSHEET3));
  // Fills only the panel used by the current style. UpdateOptions makes the same test to choose
  // the visible panel, so the two must stay in step.
  if (GetEffectiveBarManagerStyle(FBarManager) == bmsStandard) {
    CBLargeIcons->SetCaption(Str(gxSBAR_LARGEICONS));
    CBHint1->SetCaption(Str(gxSBAR_HINTOPT1));
    CBHint2->SetCaption(Str(gxSBAR_HINTOPT2));
    SetMenuAnimationsLabel(LabelMenuAnimations, ComboBoxMenuAnimations);
    FillMenuAnimationNames(ComboBoxMenuAnimations);
  } else {
    Label3->SetCaption(Str(gxSBAR_PERSMENUSANDTOOLBARS));
    CBMenusShowRecentItemsFirst->SetCaption(Str(gxSBAR_MENUSSHOWRECENTITEMS));
    CBShowFullMenusAfterDelay->SetCaption(Str(gxSBAR_SHOWFULLMENUSAFTERDELAY));
    BResetUsageData->SetCaption(Str(gxSBAR_RESETUSAGEDATA));
    // Set after the caption, since the width is measured from the localized text.
    BResetUsageData->SetWidth(
        TextWidthIn(BResetUsageData->GetFont(), RemoveAccelChars(BResetUsageData->GetCaption(), false)) + 17);
    Label2->SetCaption(Str(gxSBAR_OTHEROPTIONS));
    CBLargeIconsEx->SetCaption(Str(gxSBAR_LARGEICONS));
    CBHint1Ex->SetCaption(Str(gxSBAR_HINTOPT1));
    CBHint2Ex->SetCaption(Str(gxSBAR_HINTOPT2));
    SetMenuAnimationsLabel(Label1, ComboBoxMenuAnimationsEx);
    FillMenuAnimationNames(ComboBoxMenuAnimationsEx);
  }
  // 5.-6. design pages
  tsCommands->SetTabVisible(designing);
  tsGroups->SetTabVisible(designing);
  if (designing) {
    FDesignHooks = true;
    // Each old window procedure is saved before it is replaced; the destructor restores all three
    // when FDesignHooks is set.
    FPrevAllCommandsProc = LAllCommands->WindowProc;
    LAllCommands->WindowProc = [this](TMessage& M) { AllCommandsWndProc(M); };
    FPrevGroupsProc = lbGroups->WindowProc;
    lbGroups->WindowProc = [this](TMessage& M) { GroupsWndProc(M); };
    FPrevGroupItemsProc = lbGroupItems->WindowProc;
    lbGroupItems->WindowProc = [this](TMessage& M) { GroupItemsWndProc(M); };
    // Posts a message instead of refreshing directly, so the list is rebuilt after the link change
    // that raised the event has finished. The handle test avoids creating a window just to receive
    // the message.
    auto request = [this](TgxBarManager*, TgxBarItemLink*) {
      if (HandleAllocated())
        PostMessageA(GetHandle(), WM_GXBAR_REFRESHLIST, reinterpret_cast<WPARAM>(LAllCommands), 0);
    };
    FBarManager->OnItemLinkAdd = request;
    FBarManager->OnItemLinkChange = request;
    FBarManager->OnItemLinkDelete = request;
  }
  // The bevels are fitted last, because the localized captions decide how wide their labels are.
  AlignBevelToLabel(LabelDescription, Bevel1);
  AlignBevelToLabel(Label3, Bevel3);
  AlignBevelToLabel(Label2, Bevel2);
  // 7. key tips
  FillKeyTipsTree();
}

void TgxBarCustomizationForm::FillKeyTipsTree() {
  TTreeNodes* nodes = tvKeyTips->GetItems();
  // Clearing comes before the checks, so the tree ends up empty when the owner is not a control
  // with a window or offers no key tips.
  nodes->Clear();
  auto* owner = dynamic_cast<TWinControl*>(FBarManager->GetOwner());
  if (owner == nullptr || !owner->HandleAllocated()) return;
  TgxBarAccessibilityHelper* root = GetWindowRootAccessible(owner->GetHandle());
  IgxBarKeyTipWindowsManager* manager = nullptr;
  if (root == nullptr || !root->GetKeyTipWindowsManager(manager)) return;
  nodes->BeginUpdate();
  TScopeExit end([nodes] { nodes->EndUpdate(); });
  // Objects that cannot be selected pass their children up to the node above.
  std::function<void(TuiAccessibilityHelper*, TTreeNode*)> add = [&](TuiAccessibilityHelper* Helper, TTreeNode* Parent) {
    TTreeNode* node = Parent;
    // A selectable helper gets a node of its own. For any other, node stays the parent, so a
    // selectable child of an unselectable container appears one level higher than it is nested.
    if (Helper->GetSelectableFlag() != 0) {
      TObject* described = Helper->GetOwnerObject();
      // The label is the class name of the object that the helper stands for, or of the helper
      // itself when there is none.
      node = nodes->AddChild(Parent, (described != nullptr ? described : Helper)->ClassType()->ClassName());
    }
    for (Integer i = 0; i < Helper->GetChildHelperCount(); ++i)
      if (TuiAccessibilityHelper* child = Helper->GetChildHelper(i)) add(child, node);
  };
  // The root starts without a parent node, so the first selectable helpers found become top-level
  // nodes.
  add(root, nullptr);
}

// Sets up a second bar manager, owned by the form, whose only use is to host the two design menus.
// It takes over the font of the manager being edited, so the menus match it.
void TgxBarCustomizationForm::BuildDesignMenus() {
  BarManager1 = new TgxBarManager(this);
  BarManager1->SetName("BarManager1");
  BarManager1->SetUseSystemFont(false);
  BarManager1->GetFont()->Assign(FBarManager->GetFont());
  // The default categories are replaced by exactly two, so the numbers 0 and 1 in the rows below
  // mean Categories and Commands.
  BarManager1->GetCategories()->Clear();
  BarManager1->GetCategories()->Add("Categories");
  BarManager1->GetCategories()->Add("Commands");
  struct TButtonRow {
    TgxBarButton* TgxBarCustomizationForm::*Field;
    const char* Name;
    Integer Category;
    const TResString* Caption;
    TShortCut ShortCut;
    std::function<void(TgxBarCustomizationForm*)> Click;
  };
  // Each row gives the field, name, category, caption, shortcut and click code of one button. The
  // category buttons call methods of the form, while the command buttons run the base form's
  // actions.
  const TButtonRow rows[] = {
      {&TgxBarCustomizationForm::CategoriesAdd, "CategoriesAdd", 0, &gxSBAR_ADDEX, 0,
       [](TgxBarCustomizationForm* F) { F->CategoriesAddClick(); }},
      {&TgxBarCustomizationForm::CategoriesInsert, "CategoriesInsert", 0, &gxSBAR_INSERTEX, VK_INSERT,
       [](TgxBarCustomizationForm* F) { F->CategoriesInsertClick(); }},
      {&TgxBarCustomizationForm::CategoriesRename, "CategoriesRename", 0, &gxSBAR_RENAMEEX, 0,
       [](TgxBarCustomizationForm* F) { F->CategoriesRenameClick(); }},
      {&TgxBarCustomizationForm::CategoriesVisible, "CategoriesVisible", 0, &gxSBAR_VISIBLE, 0,
       [](TgxBarCustomizationForm* F) { F->CategoriesVisibleClick(F->CategoriesVisible->GetDown()); }},
      {&TgxBarCustomizationForm::CategoriesDelete, "CategoriesDelete", 0, &gxSBAR_DELETE, VK_DELETE,
       [](TgxBarCustomizationForm* F) { F->CategoriesDeleteClick(); }},
      {&TgxBarCustomizationForm::CommandsAdd, "CommandsAdd", 1, &gxSBAR_ADDEX, VK_INSERT,
       [](TgxBarCustomizationForm* F) { F->aAddItem->Execute(); }},
      {&TgxBarCustomizationForm::CommandsDelete, "CommandsDelete", 1, &gxSBAR_DELETE, VK_DELETE,
       [](TgxBarCustomizationForm* F) { F->aDeleteItem->Execute(); }},
      {&TgxBarCustomizationForm::CommandsClear, "CommandsClear", 1, &gxSBAR_CLEAR, 0,
       [](TgxBarCustomizationForm* F) { F->aClearItemList->Execute(); }},
      {&TgxBarCustomizationForm::CommandsMoveUp, "CommandsMoveUp", 1, &gxSBAR_MOVEUP, scCtrl | VK_UP,
       [](TgxBarCustomizationForm* F) { F->aMoveUpItem->Execute(); }},
      {&TgxBarCustomizationForm::CommandsMoveDown, "CommandsMoveDown", 1, &gxSBAR_MOVEDOWN, scCtrl | VK_DOWN,
       [](TgxBarCustomizationForm* F) { F->aMoveDownItem->Execute(); }},
      {&TgxBarCustomizationForm::CommandsSubMenuEditor, "CommandsSubMenuEditor", 1, &gxSBAR_SUBMENUEDITOR, 0,
       [](TgxBarCustomizationForm* F) { F->aSubMenuEditor->Execute(); }},
  };
  for (const TButtonRow& row : rows) {
    auto* b = new TgxBarButton(this);
    b->SetName(row.Name);
    b->SetCategory(row.Category);
    b->SetCaption(Str(*row.Caption));
    b->SetShortCut(row.ShortCut);
    // The click code is copied because the rows are local, while the button's handler goes on
    // living after this method returns.
    auto click = row.Click;
    b->OnClick = [this, click](TObject*) { click(this); };
    this->*row.Field = b;
  }
  // The checked style gives the button a down state, which its click code reads as the new
  // visibility.
  CategoriesVisible->SetButtonStyle(bsChecked);
  const std::pair<TgxBarButton*, TgxBarCustFormGlyph> glyphs[] = {
      {CategoriesAdd, cfgAdd},         {CategoriesDelete, cfgDelete},     {CommandsAdd, cfgAddItem},
      {CommandsDelete, cfgDeleteItem}, {CommandsMoveUp, cfgMoveUp},       {CommandsMoveDown, cfgMoveDown}};
  for (const auto& g : glyphs) g.first->SetGlyph(MakeCustomizationFormGlyph(g.second).get());
  CategoriesItemsVisible = new TgxBarCombo(this);
  CategoriesItemsVisible->SetName("CategoriesItemsVisible");
  CategoriesItemsVisible->SetCategory(0);
  CategoriesItemsVisible->SetCaption("Items Visible:");
  CategoriesItemsVisible->SetWidth(100);
  // The order must follow TgxBarItemVisible, since the list index is set by casting that value
  // when the menu opens.
  for (const char* entry : {"Never", "InCustomizing", "Always"}) CategoriesItemsVisible->GetItems()->Add(entry);
  CategoriesItemsVisible->OnChange = [this](TObject*) {
    // Ignores the change made when the menu opens and shows the current value; only a user's
    // choice reaches the category.
    if (!FUpdatingOptions) CategoriesItemsVisibleChange(CategoriesItemsVisible->GetItemIndex());
  };
  // Builds a popup menu from the items in the order given. An item that is also named in
  // GroupStarts begins a new group, so CategoriesDelete stands apart from the entries above it.
  auto menu = [this](const char* Name, std::initializer_list<TgxBarItem*> Items,
                     std::initializer_list<TgxBarItem*> GroupStarts) {
    auto* m = new TgxBarPopupMenu(this);
    m->SetName(Name);
    m->SetBarManager(BarManager1);
    for (TgxBarItem* b : Items) {
      TgxBarItemLink* link = m->GetItemLinks()->AddItem(b);
      for (TgxBarItem* g : GroupStarts)
        if (g == b) link->SetBeginGroup(true);
    }
    return m;
  };
  CategoriesPopupMenu = menu("CategoriesPopupMenu",
                             {CategoriesAdd, CategoriesInsert, CategoriesRename, CategoriesVisible,
                              CategoriesItemsVisible, CategoriesDelete},
                             {CategoriesVisible, CategoriesDelete});
  CategoriesPopupMenu->OnPopup = [this](TObject*) { CategoriesPopupMenuPopup(); };
  CommandsPopupMenu = menu("CommandsPopupMenu",
                           {CommandsAdd, CommandsDelete, CommandsClear, CommandsMoveUp, CommandsMoveDown,
                            CommandsSubMenuEditor},
                           {CommandsMoveUp, CommandsSubMenuEditor});
  CommandsPopupMenu->OnPopup = [this](TObject*) { CommandsPopupMenuPopup(); };
}

// Brings the menu in line with the selected category each time it opens. Without a selection, the
// entries that need a category are disabled, and the visibility entry is shown unchecked.
void TgxBarCustomizationForm::CategoriesPopupMenuPopup() {
  const Integer index = CurrentCategoryIndex();
  const bool current = lbCategories->GetItemIndex() >= 0;
  for (TgxBarButton* b : {CategoriesInsert, CategoriesRename, CategoriesVisible}) b->SetEnabled(current);
  CategoriesVisible->SetDown(current && FBarManager->GetCategoryVisible(index));
  CategoriesItemsVisible->SetEnabled(current);
  if (current) {
    // Setting the combo's index can raise its change event; the flag keeps that from being taken
    // for a user's choice.
    FUpdatingOptions = true;
    TScopeExit done([this] { FUpdatingOptions = false; });
    CategoriesItemsVisible->SetItemIndex(static_cast<Integer>(FBarManager->GetCategoryItemsVisible(index)));
  }
  CategoriesDelete->SetEnabled(CanDeleteCategory());
}

void TgxBarCustomizationForm::ShowCategoriesPopup() {
  // The menu is created only while designing, so in other modes this does nothing.
  if (CategoriesPopupMenu != nullptr) CategoriesPopupMenu->PopupFromCursorPos();
}

void TgxBarCustomizationForm::ShowCommandsPopup() {
  if (CommandsPopupMenu != nullptr) CommandsPopupMenu->PopupFromCursorPos();
}

// The buttons are not linked to the actions, they only execute them, so their enabled state has to
// be copied whenever the menu opens.
void TgxBarCustomizationForm::CommandsPopupMenuPopup() {
  const std::pair<TgxBarButton*, TAction*> pairs[] = {
      {CommandsAdd, aAddItem},       {CommandsDelete, aDeleteItem},     {CommandsClear, aClearItemList},
      {CommandsMoveUp, aMoveUpItem}, {CommandsMoveDown, aMoveDownItem}, {CommandsSubMenuEditor, aSubMenuEditor}};
  for (const auto& p : pairs) p.first->SetEnabled(p.second->GetEnabled());
}

void TgxBarCustomizationForm::WndProc(TMessage& Message) {
  // The refresh is a posted message that concerns the design lists alone, so it is dropped when
  // the design hooks were never installed.
  if (Message.Msg == WM_GXBAR_REFRESHLIST && !FDesignHooks) return;
  TgxBarCustomCustomizationForm::WndProc(Message);
}

void TgxBarCustomizationForm::FillMenuAnimationNames(TComboBox* Combo) {
  TStrings* items = Combo->GetItems();
  items->BeginUpdate();
  {
    // The inner block ends the update before the items are measured below.
    TScopeExit end([items] { items->EndUpdate(); });
    items->Clear();
    // The names must stay in the order of TgxBarMenuAnimations, because the list index is cast to
    // that type and back.
    for (const TResString* s : {&gxSBAR_MENUANIM1, &gxSBAR_MENUANIM2, &gxSBAR_MENUANIM3, &gxSBAR_MENUANIM4,
                                &gxSBAR_MENUANIM5})
      items->Add(Str(*s));
  }
  Integer widest = 0;
  for (Integer i = 0; i < items->GetCount(); ++i)
    widest = std::max(widest, TextWidthIn(Combo->GetFont(), items->Get(i)));
  // The combo is as wide as its longest text plus 54 pixels, so no localized name is cut off.
  Combo->SetWidth(widest + 54);
  // The selection is set last, since clearing and refilling the list does not keep it.
  Combo->SetItemIndex(static_cast<Integer>(FBarManager->GetMenuAnimations()));
}

void TgxBarCustomizationForm::SetMenuAnimationsLabel(TLabel* Label, TComboBox* Combo) {
  Label->SetCaption(Str(gxSBAR_MENUANIMATIONS));
  // The combo moves only when a longer text would run into it, with a gap of 10 pixels. A label at
  // 12 with width 95 pushes it from 110 to 117; with width 60 the limit is 82 and it stays.
  const Integer right = Label->GetLeft() + Label->GetWidth() + 10;
  if (Combo->GetLeft() < right) Combo->SetLeft(right);
}

void TgxBarCustomizationForm::UpdateHelpButton() {
  BHelp->SetGlyph(FBarManager->GetHelpButtonGlyph());
  BHelp->SetVisible(FBarManager->GetShowHelpButton());
}

// Copies the manager's options into the controls of both panels, whichever is showing, so the
// hidden copies do not go stale. The flag silences the guarded handlers meanwhile and is reset on
// every exit.
void TgxBarCustomizationForm::UpdateOptions() {
  FUpdatingOptions = true;
  TScopeExit done([this] { FUpdatingOptions = false; });
  const bool standard = GetEffectiveBarManagerStyle(FBarManager) == bmsStandard;
  StandardOptionsPanel->SetVisible(standard);
  EnhancedOptionsPanel->SetVisible(!standard);
  TgxBarManager* m = FBarManager;
  CBMenusShowRecentItemsFirst->SetChecked(m->GetMenusShowRecentItemsFirst());
  CBShowFullMenusAfterDelay->SetChecked(m->GetShowFullMenusAfterDelay());
  // Full menus after a delay make sense only with recent items first, so that checkbox is enabled
  // from the one just set above.
  CBShowFullMenusAfterDelay->SetEnabled(CBMenusShowRecentItemsFirst->GetChecked());
  const bool large = m->GetImageOptions()->GetLargeIcons();
  CBLargeIcons->SetChecked(large);
  CBLargeIconsEx->SetChecked(large);
  CBHint1->SetChecked(m->GetShowHint());
  CBHint1Ex->SetChecked(m->GetShowHint());
  CBHint2->SetChecked(m->GetShowShortCutInHint());
  CBHint2Ex->SetChecked(m->GetShowShortCutInHint());
  // Shortcuts are part of the hint, so their checkbox is available only while hints are on. Only
  // the Ex copy is tied to hints in this way.
  CBHint2Ex->SetEnabled(CBHint1Ex->GetChecked());
  ComboBoxMenuAnimations->SetItemIndex(static_cast<Integer>(m->GetMenuAnimations()));
  ComboBoxMenuAnimationsEx->SetItemIndex(static_cast<Integer>(m->GetMenuAnimations()));
}

void TgxBarCustomizationForm::CBMenusShowRecentItemsFirstClick() {
  // The dependent checkbox follows at once; its own checked state is kept while it is disabled.
  CBShowFullMenusAfterDelay->SetEnabled(CBMenusShowRecentItemsFirst->GetChecked());
  FBarManager->SetMenusShowRecentItemsFirst(CBMenusShowRecentItemsFirst->GetChecked());
  UpdateCustomizationFormOptions();
}

void TgxBarCustomizationForm::CBShowFullMenusAfterDelayClick() {
  FBarManager->SetShowFullMenusAfterDelay(CBShowFullMenusAfterDelay->GetChecked());
  UpdateCustomizationFormOptions();
}

// Asking the user is left to the manager's method, so nothing is confirmed here.
void TgxBarCustomizationForm::BResetUsageDataClick() { FBarManager->ResetUsageDataWithConfirmation(); }

// Serves the checkboxes of both panels, so the new value is read from the sender and not from a
// fixed control.
void TgxBarCustomizationForm::CBLargeIconsClick(TCheckBox* Sender) {
  FBarManager->GetImageOptions()->SetLargeIcons(Sender->GetChecked());
  UpdateCustomizationFormOptions();
}

void TgxBarCustomizationForm::CBHint1Click(TCheckBox* Sender) {
  FBarManager->SetShowHint(Sender->GetChecked());
  UpdateCustomizationFormOptions();
}

void TgxBarCustomizationForm::CBHint1ExClick() {
  // Only this panel has the dependent shortcut checkbox, so it is updated here before the shared
  // handler stores the value.
  CBHint2Ex->SetEnabled(CBHint1Ex->GetChecked());
  CBHint1Click(CBHint1Ex);
}

void TgxBarCustomizationForm::CBHint2Click(TCheckBox* Sender) {
  FBarManager->SetShowShortCutInHint(Sender->GetChecked());
  UpdateCustomizationFormOptions();
}

void TgxBarCustomizationForm::ComboBoxMenuAnimationsClick(TComboBox* Sender) {
  const Integer index = Sender->GetItemIndex();
  // A combo without a selection gives -1, which the range check keeps from being cast to an
  // animation; the manager then keeps its current setting.
  if (index >= maNone && index <= maFade) FBarManager->SetMenuAnimations(static_cast<TgxBarMenuAnimations>(index));
  UpdateCustomizationFormOptions();
}
