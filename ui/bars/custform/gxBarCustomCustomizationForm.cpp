/*
 * Runs the one customization form of the toolbars and keeps its lists in step with the bar
 * manager. InitializeCustomizationFormUnit must come first, since it registers the list messages
 * and no form opens before it. ShowCustomizationForm then separates merged bars, creates the form
 * and, on closing, merges the surviving bars again. InitializeForm puts a helper on each of the
 * bar, category and command lists, which answers the registered messages by filling rows, taking
 * over the selection or updating actions, and it chains the manager's change events to refresh
 * those lists. DoDestroy undoes this in order, and at run time a selection controller takes the
 * designer's place.
 */
#include "gxBarCustomCustomizationForm.h"

#include <algorithm>
#include <utility>

#include "Application.h"
#include "Colors.h"
#include "SystemSeams.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiPainters.h"
#include "gxBarAddGroupItemsEd.h"
#include "gxBarCategories.h"
#include "gxBarControl.h"
#include "gxBarCustFormGlyphs.h"
#include "gxBarHooks.h"
#include "gxBarItemEd.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarNameEd.h"
#include "gxBarPopupMenuEd.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "gxBarSubItems.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "uiContainerRoutines.h"

// These hold 0 until the unit is initialized. As their values are known just at run time, the
// window procedures compare them in if chains instead of a switch.
UINT gxWM_LB_SYNCHRONIZE = 0;
UINT gxWM_LB_SYNCHRONIZESELECTION = 0;
UINT gxWM_LB_UPDATEEVENTS = 0;

namespace {

// The one open form, or null. It is cleared before or during the form's destruction, so other code
// must test it before each use.
TgxBarCustomCustomizationForm* gForm = nullptr;
bool gUnitStarted = false;
// Set while the form's own destruction switches customizing off.
bool gDestroyingForm = false;
// Floating bars disabled by DisableFloatingBars. The list is shared by all managers and is emptied
// when the bars are enabled again.
std::vector<HWND> gDisabledBars;

// One merge to be restored later. The pointers own nothing, and either bar may be gone by then, so
// RemergeAfterCustomizing looks both up before using them.
struct TMergePair {
  TgxBar* Target;
  TgxBar* Source;
};
// The separated pairs, kept by the manager whose customizing separated them.
std::vector<std::pair<TgxBarManager*, std::vector<TMergePair>>> gMerges;

String Str(const TResString& R) { return GetResourceStringText(&R); }

void RepaintOtherManagersBars(TgxBarManager* AManager) {
  for (Integer i = 0; i < GetBarManagerCount(); ++i) {
    TgxBarManager* m = GetBarManager(i);
    if (m == AManager) continue;
    TgxBars* bars = m->GetBars();
    for (Integer j = 0; j < bars->GetCount(); ++j) {
      TgxBar* bar = bars->GetBar(j);
      TgxBarControl* control = bar->GetControl();
      // A bar without a window has nothing to repaint, and asking for its handle would create one.
      if (!bar->GetVisible() || control == nullptr || !control->HandleAllocated()) continue;
      control->RepaintAll();
      // A WParam of 1 asks for the whole frame, which the repaint of the client area does not
      // cover.
      SendMessageA(control->GetHandle(), WM_NCPAINT, 1, 0);
    }
  }
}

// The result can be null, and the callers test for that.
TCustomForm* ManagerForm(TgxBarManager* M) { return M->IsDesigning() ? M->AnyForm() : M->MainOrMDIChildForm(); }

}  // namespace

// Measures on the screen's device context, so it works before any window has been created.
SIZE TextExtentIn(TFont* Font, const String& Text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font->GetHandle());
  SIZE sz{};
  GetTextExtentPoint32A(dc, Text.c_str(), static_cast<int>(Text.size()), &sz);
  // The context must not go back while the caller's font is still selected in it.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return sz;
}

// ---------------------------------------------------------------- unit

void InitializeCustomizationFormUnit() {
  // Windows returns the same number for the same text, so registering again does no harm to
  // numbers already in use.
  gxWM_LB_SYNCHRONIZE = RegisterWindowMessageA("gxWM_LB_SYNCHRONIZE");
  gxWM_LB_SYNCHRONIZESELECTION = RegisterWindowMessageA("gxWM_LB_SYNCHRONIZESELECTION");
  gxWM_LB_UPDATEEVENTS = RegisterWindowMessageA("gxWM_LB_UPDATEEVENTS");
  gUnitStarted = true;
}

void FinalizeCustomizationFormUnit() {
  // Freeing runs DoDestroy, which still needs the manager and its bars. The managers must
  // therefore outlive this call.
  if (gForm != nullptr) FreeObject(gForm);
  gForm = nullptr;
  gUnitStarted = false;
  BarServices().FreeSubMenuEditor();
}

TgxBarCustomCustomizationForm* GetCustomizationForm() { return gForm; }
TCustomForm* OpenCustomizationForm() { return gForm; }

void ShowCustomizationFormCommandsPage() {
  if (gForm != nullptr) gForm->ShowCommandsPage();
}

bool CustomizationFormExists() { return gForm != nullptr; }

// Separates each merged pair in which either bar belongs to the manager, and notes the pairs for
// RemergeAfterCustomizing. An entry is stored even when no pair was found.
void UnmergeAllForCustomizing(TgxBarManager* AManager) {
  std::vector<TMergePair> pairs;
  for (Integer i = 0; i < GetBarManagerCount(); ++i) {
    TgxBars* bars = GetBarManager(i)->GetBars();
    for (Integer j = 0; j < bars->GetCount(); ++j) {
      TgxBar* source = bars->GetBar(j);
      TgxBar* target = source->GetMergedWith();
      if (target != nullptr &&
          (source->GetOwningManager() == AManager || target->GetOwningManager() == AManager))
        pairs.push_back({target, source});
    }
  }
  // Done after the scan, so that the loops above see the merges as they were and do not walk bars
  // while these change.
  for (const TMergePair& p : pairs) p.Target->UnMerge(p.Source);
  gMerges.emplace_back(AManager, std::move(pairs));
}

void RemergeAfterCustomizing(TgxBarManager* AManager) {
  auto it = std::find_if(gMerges.begin(), gMerges.end(), [&](const auto& e) { return e.first == AManager; });
  if (it == gMerges.end()) return;
  // The pairs are taken out and the entry is erased before any merging. A nested call for the same
  // manager then finds no entry and returns, and the loop does not depend on gMerges staying
  // unchanged.
  std::vector<TMergePair> pairs = std::move(it->second);
  gMerges.erase(it);
  for (const TMergePair& p : pairs) {
    // Only bars that still exist are merged again.
    bool alive = false;
    // The search compares addresses in the bars of all managers, so a bar that was deleted
    // meanwhile is not touched.
    for (Integer i = 0; i < GetBarManagerCount() && !alive; ++i) {
      TgxBars* bars = GetBarManager(i)->GetBars();
      alive = bars->IndexOf(p.Target) >= 0;
    }
    bool sourceAlive = false;
    for (Integer i = 0; i < GetBarManagerCount() && !sourceAlive; ++i)
      sourceAlive = GetBarManager(i)->GetBars()->IndexOf(p.Source) >= 0;
    // A source that was merged elsewhere during customizing stays where it is.
    if (alive && sourceAlive && p.Source->GetMergedWith() == nullptr) p.Target->Merge(p.Source);
  }
}

// Opens or closes the form for a manager. Opening does nothing while a form exists. Closing runs
// its later steps even when there is no form to free, because the form's own destruction may be
// what led here.
void ShowCustomizationForm(TgxBarManager* AManager, bool AShow) {
  if (AShow) {
    if (gForm != nullptr || !gUnitStarted) return;
    // Bars are separated before the event and before the form exists, so both meet each bar on its
    // own.
    UnmergeAllForCustomizing(AManager);
    if (AManager->OnShowCustomizingForm) AManager->OnShowCustomizingForm(AManager);
    RepaintOtherManagersBars(AManager);
    gForm = NewCustomizationForm(AManager);
    gForm->Show();
    return;
  }
  // While the form is destroying itself it must not be freed a second time; the flag marks that
  // case.
  if (!gDestroyingForm && gForm != nullptr) {
    TgxBarCustomCustomizationForm* form = gForm;
    // Cleared before the object is freed, so code called during the destruction finds no open
    // form.
    gForm = nullptr;
    FreeObject(form);
  }
  BarServices().FreeSubMenuEditor();
  if (AManager->OnHideCustomizingForm) AManager->OnHideCustomizingForm(AManager);
  RepaintOtherManagersBars(AManager);
  RemergeAfterCustomizing(AManager);
}

void RefreshCustomizationFormLook() {
  if (gForm != nullptr) gForm->UpdateLook();
}
void UpdateCustomizationFormHelpButton() {
  if (gForm != nullptr) gForm->UpdateHelpButton();
}
void UpdateCustomizationFormOptions() {
  if (gForm != nullptr) gForm->UpdateOptions();
}

// Shows and hides the form together with the window whose position changed. Moves and resizes
// carry neither flag and have no effect.
void FollowWindowPos(const WINDOWPOS& Pos) {
  if (gForm == nullptr || !gForm->HandleAllocated()) return;
  TgxBarSubMenuEditor* editor = GetSubMenuEditor();
  HWND editorWnd = editor != nullptr && editor->HandleAllocated() ? editor->GetHandle() : nullptr;
  if (Pos.flags & SWP_SHOWWINDOW) {
    ShowWindow(gForm->GetHandle(), SW_SHOW);
    // The submenu editor is shown without being activated, so the form shown before it keeps the
    // activation.
    if (editorWnd != nullptr) ShowWindow(editorWnd, SW_SHOWNA);
  } else if (Pos.flags & SWP_HIDEWINDOW) {
    ShowWindow(gForm->GetHandle(), SW_HIDE);
    if (editorWnd != nullptr) ShowWindow(editorWnd, SW_HIDE);
  }
}

// Turns the look-and-feel setting into a concrete style. An explicit style is returned as it is;
// otherwise a paint style of 2 gives bmsFlat, while 0 or an unlisted value such as 7 gives
// bmsStandard.
TgxBarManagerStyle GetEffectiveBarManagerStyle(TgxBarManager* AManager) {
  if (AManager->GetStyle() != bmsUseLookAndFeel) return AManager->GetStyle();
  switch (AManager->GetPaintStyle()) {
    case 1: return bmsEnhanced;
    case 2: return bmsFlat;
    case 3: return bmsXP;
    case 4: return bmsOffice11;
    default: return bmsStandard;
  }
}

// Takes over the font's name and character set but not its size, so the layout keeps the size it
// was made for.
void AssignManagerFont(TCustomForm* AForm, TgxBarManager* AManager) {
  AForm->GetFont()->SetName(AManager->GetFont()->GetName());
  AForm->GetFont()->SetCharset(AManager->GetFont()->GetCharset());
}

// ---------------------------------------------------------------- list box helpers

TgxBarCustomizationFormListBoxHelper::TgxBarCustomizationFormListBoxHelper(TgxBarCustomCustomizationForm* AForm,
                                                                           TListBox* AListBox)
    : FForm(AForm), FListBox(AListBox), FPrevWndProc(AListBox->WindowProc) {
  // The former procedure was saved in the initializer list, before this replaces it. The lambda
  // holds this helper's address, so the helper must stay alive for as long as it is installed.
  AListBox->WindowProc = [this](TMessage& M) { WndProc(M); };
}

TgxBarCustomizationFormListBoxHelper::~TgxBarCustomizationFormListBoxHelper() {
  // Writes to the list box, so the helper has to be destroyed before the list box is.
  FListBox->WindowProc = FPrevWndProc;
}

void TgxBarCustomizationFormListBoxHelper::WndProc(TMessage& M) {
  if (M.Msg == gxWM_LB_SYNCHRONIZE)
    Refill(reinterpret_cast<TObject*>(M.WParam), static_cast<Integer>(M.LParam));
  else if (M.Msg == gxWM_LB_SYNCHRONIZESELECTION)
    PullSelection();
  else if (M.Msg == gxWM_LB_UPDATEEVENTS)
    UpdateActions();
  else
    HandleMessage(M);
}

void TgxBarCustomizationFormListBoxHelper::PullSelection() { FForm->PullListSelection(FListBox); }

namespace {

// The list of toolbars, each row with a check box for the bar's visibility. Several rows can be
// selected at design time, one at run time.
class TgxBarCustomizationFormBarListHelper : public TgxBarCustomizationFormListBoxHelper {
 public:
  TgxBarCustomizationFormBarListHelper(TgxBarCustomCustomizationForm* AForm, TListBox* AListBox)
      : TgxBarCustomizationFormListBoxHelper(AForm, AListBox) {
    TgxBarManager* m = AForm->GetBarManager();
    AListBox->SetStyle(lbOwnerDrawFixed);
    AListBox->SetMultiSelect(m->IsDesigning());
    AListBox->OnDrawItem = [this](TWinControl*, Integer Index, TRect R, TOwnerDrawState S) { Draw(Index, R, S); };
    AListBox->OnClick = [this](TObject*) { FForm->PushListSelection(FListBox); };
    AListBox->OnKeyDown = [this](TObject*, Word& Key, TShiftState) { KeyDown(Key); };
    AListBox->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState S, Integer X, Integer Y) {
      MouseDown(B, S, X, Y);
    };
  }

  // The sample has a capital and a descender, so it spans the full height of a text line. A text
  // height of 13 gives rows of 15.
  void UpdateRowHeight() { FListBox->SetItemHeight(TextExtentIn(FListBox->GetFont(), "Zg").cy + 2); }

 protected:
  void Refill(TObject* Object, Integer Row) override {
    TgxBarManager* m = FForm->GetBarManager();
    TStrings* items = FListBox->GetItems();
    // A null object fails this cast and leads to the full fill below. A bar changes just its own
    // row, and a row number outside the list is ignored.
    if (auto* bar = dynamic_cast<TgxBar*>(Object)) {
      if (Row >= 0 && Row < items->GetCount()) {
        // The row's selection and the item index are read before the text is replaced and put back
        // afterwards, as replacing a row can lose them.
        const bool selected = FListBox->GetMultiSelect() && FListBox->GetSelected(Row);
        const Integer index = FListBox->GetItemIndex();
        items->Put(Row, bar->GetCaption());
        if (FListBox->GetMultiSelect()) FListBox->SetSelected(Row, selected);
        if (!FListBox->GetMultiSelect()) FListBox->SetItemIndex(index);
      }
      return;
    }
    TgxBars* bars = m->GetBars();
    for (Integer i = 0; i < bars->GetCount(); ++i) {
      TgxBar* bar = bars->GetBar(i);
      // Hidden bars are offered at design time and left out at run time.
      if (bar->GetHidden() && !m->IsDesigning()) continue;
      items->AddObject(bar->GetCaption(), bar);
    }
  }

  void UpdateActions() override {
    TgxBarManager* m = FForm->GetBarManager();
    TgxBar* bar = FForm->CurrentBar();
    // A predefined bar can be renamed at design time but not at run time. Resetting is the reverse
    // kind of case: it needs a predefined bar that also allows it.
    FForm->aRenameToolBar->SetEnabled(bar != nullptr && !(bar->GetPredefined() && !m->IsDesigning()));
    FForm->aResetToolBar->SetEnabled(bar != nullptr && bar->GetPredefined() && bar->AllowReset);
    FForm->UpdateListActions(
        FListBox, FForm->aNewToolBar,
        [m](TObject* O) {
          auto* b = dynamic_cast<TgxBar*>(O);
          // Without a designer nothing objects, so any row that holds a bar counts as deletable.
          return b != nullptr && (m->GetDesigner() == nullptr || m->GetDesigner()->CanDeleteComponent(b));
        },
        nullptr, nullptr, FForm->aDeleteToolBar);
  }

 private:
  void Draw(Integer Index, TRect R, TOwnerDrawState State) {
    TCanvas* c = FListBox->GetCanvas();
    HDC dc = c->GetHandle();
    c->FillRect(R);
    auto* bar = dynamic_cast<TgxBar*>(TgxBarCustomCustomizationForm::RowObject(FListBox, Index));
    if (bar == nullptr) return;
    // The box is a square as wide as the row is high. In a row 15 high that starts at 0 it spans 0
    // to 15, and the caption begins at 17.
    const TRect box{R.Left, R.Top, R.Left + R.Height(), R.Bottom};
    FForm->GetPainterClass()->DrawCheckBox(dc, box, bar->GetVisible(), TgxBarCustomCustomizationForm::CanBarBeClosed(bar));
    RECT text{box.Right + 2, R.Top, R.Right, R.Bottom};
    SetBkMode(dc, TRANSPARENT);
    const String caption = bar->GetCaption();
    // DT_NOPREFIX keeps an ampersand in the caption visible instead of turning it into an
    // underline.
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }

  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    if (Button != mbLeft) return;
    // With true as its second argument, ItemAtPos gives -1 for a point below the last row.
    const Integer row = FListBox->ItemAtPos(TPoint{X, Y}, true);
    if (row < 0) return;
    const TRect r = FListBox->ItemRect(row);
    // This must match the square that Draw uses for the check box.
    const bool inBox = X >= r.Left && X < r.Left + r.Height();
    // A press on the box toggles the bar, and so does a double click beside it. The second press
    // of a double click on the box is ignored, so that the box does not flip straight back.
    if ((inBox && !Shift.Contains(ssDouble)) || (!inBox && Shift.Contains(ssDouble))) FForm->ToggleBarVisible(row);
  }

  void KeyDown(Word& Key) {
    switch (Key) {
      case VK_SPACE: FForm->ToggleBarVisible(FListBox->GetItemIndex()); break;
      case VK_INSERT: FForm->aNewToolBar->Execute(); break;
      case VK_DELETE: FForm->aDeleteToolBar->Execute(); break;
      default: break;
    }
  }
};

class TgxBarCustomizationFormCategoryListHelper : public TgxBarCustomizationFormListBoxHelper {
 public:
  TgxBarCustomizationFormCategoryListHelper(TgxBarCustomCustomizationForm* AForm, TListBox* AListBox)
      : TgxBarCustomizationFormListBoxHelper(AForm, AListBox) {
    AListBox->OnClick = [this](TObject*) { FForm->RefillCommands(); };
    AListBox->OnKeyDown = [this](TObject*, Word& Key, TShiftState Shift) {
      // The keys edit categories at design time, and just without Shift, Ctrl or Alt.
      if (!FForm->GetBarManager()->IsDesigning() || Shift.Contains(ssShift) || Shift.Contains(ssCtrl) ||
          Shift.Contains(ssAlt))
        return;
      if (Key == VK_INSERT) FForm->CategoriesInsertClick();
      if (Key == VK_DELETE) FForm->CategoriesDeleteClick();
    };
    AListBox->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState, Integer X, Integer Y) {
      if (B == mbLeft) {
        // At design time a category row is dragged to a new place.
        const Integer row = FListBox->ItemAtPos(TPoint{X, Y}, true);
        if (FForm->GetBarManager()->IsDesigning() && row >= 0) {
          FDraggingCategory = row;
          // With false the drag starts once the mouse has moved a little, so a plain click still
          // selects the row.
          FListBox->BeginDrag(false);
        }
        return;
      }
      if (B != mbRight) return;
      FListBox->SetFocus();
      const Integer row = FListBox->ItemAtPos(TPoint{X, Y}, true);
      // The menu should act on the row under the pointer, so that row is selected first. Setting
      // the index from code raises no click event, hence the direct refill of the commands.
      if (row >= 0 && row != FListBox->GetItemIndex()) {
        FListBox->SetItemIndex(row);
        FForm->RefillCommands();
      }
      if (FForm->GetBarManager()->IsDesigning()) FForm->ShowCategoriesPopup();
    };
    AListBox->OnDragOver = [this](TObject*, TObject* Source, Integer X, Integer Y, TDragState, bool& Accept) {
      Accept = Source == FListBox;
      if (!Accept || FDraggingCategory < 0) return;
      const Integer row = FListBox->ItemAtPos(TPoint{X, Y}, true);
      if (row < 0 || row == FDraggingCategory) return;
      // The category moves while the pointer is still over the list. The same indexes serve the
      // manager and the list, because at design time every category has a row and the two orders
      // agree.
      FForm->GetBarManager()->GetCategories()->Move(FDraggingCategory, row);
      FListBox->GetItems()->Move(FDraggingCategory, row);
      FListBox->SetItemIndex(row);
      // The dragged category now stands at this row. Dragging row 1 over row 3 moves 1 to 3, and
      // going on to row 4 moves 3 to 4.
      FDraggingCategory = row;
    };
    // Runs for a cancelled drag as well; moves already made are kept.
    AListBox->OnEndDrag = [this](TObject*, TObject*, Integer, Integer) { FDraggingCategory = -1; };
  }

  // The row being dragged, or -1 when there is none.
  Integer FDraggingCategory = -1;

 protected:
  void Refill(TObject* Object, Integer) override {
    // A single changed object is ignored, since the rows are plain names without objects.
    if (Object == nullptr) {
      TgxBarManager* m = FForm->GetBarManager();
      TStrings* items = FListBox->GetItems();
      TgxBarManagerCategories* cats = m->GetCategories();
      // At run time invisible categories get no row, so a row number there need not equal the
      // category's index.
      for (Integer i = 0; i < cats->GetCount(); ++i)
        if (m->IsDesigning() || m->GetCategoryVisible(i)) items->Add(cats->Get(i));
      // Starts on the first category, because the commands list stays empty while no category is
      // chosen.
      if (items->GetCount() > 0) FListBox->SetItemIndex(0);
    }
  }
  // The category list follows no designer selection.
  void PullSelection() override {}
};

class TgxBarCustomizationFormItemsListHelper : public TgxBarCustomizationFormListBoxHelper {
 public:
  TgxBarCustomizationFormItemsListHelper(TgxBarCustomCustomizationForm* AForm, TListBox* AListBox)
      : TgxBarCustomizationFormListBoxHelper(AForm, AListBox) {
    TgxBarManager* m = AForm->GetBarManager();
    AListBox->SetStyle(lbOwnerDrawFixed);
    AListBox->SetItemHeight(22);
    AListBox->SetMultiSelect(m->IsDesigning());
    TControlStyle style = AListBox->GetControlStyle();
    // Without this flag a press does not make the control capture the mouse, which leaves the
    // tracking of a possible drag to DetectDrag in MouseDown.
    style.Exclude(csCaptureMouse);
    style.Include(csOpaque);
    AListBox->SetControlStyle(style);
    AListBox->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState, Integer X, Integer Y) {
      MouseDown(B, X, Y);
    };
    // The menu waits for the button's release. By then MouseDown has selected the row it is meant
    // for.
    AListBox->OnMouseUp = [this](TObject*, TMouseButton B, TShiftState, Integer, Integer) {
      if (B == mbRight && FForm->GetBarManager()->IsDesigning()) FForm->ShowCommandsPopup();
    };
    AListBox->OnDblClick = [this](TObject*) {
      TgxBarItem* item = FForm->CurrentItem();
      IgxBarDesigner* d = FForm->GetBarManager()->GetDesigner();
      if (item != nullptr && d != nullptr) d->OpenEventHandler(item);
    };
    AListBox->OnKeyDown = [this](TObject*, Word& Key, TShiftState Shift) { KeyDown(Key, Shift); };
  }

 protected:
  void HandleMessage(TMessage& M) override {
    // Rows paint their own background, so just the space below them is erased, which avoids
    // flicker. A result of 1 tells Windows that the erasing is done.
    if (M.Msg == WM_ERASEBKGND) {
      EraseBelowRows(reinterpret_cast<HDC>(M.WParam));
      M.Result = 1;
    } else if (M.Msg == WM_MOUSEACTIVATE) {
      CallPrevious(M);
      // This message carries no mouse position, so the cursor is asked for it. The caret then
      // moves to the row under the pointer, and the focus does not first appear on another row.
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(FListBox->GetHandle(), &p);
      const Integer row = FListBox->ItemAtPos(TPoint{p.x, p.y}, true);
      if (row >= 0) SendMessageA(FListBox->GetHandle(), LB_SETCARETINDEX, static_cast<WPARAM>(row), 0);
    } else {
      CallPrevious(M);
    }
  }

 private:
  void Refill(TObject* Object, Integer Row) override {
    TListBox* categories = FForm->GetCategoryListBox();
    const Integer catRow = categories->GetItemIndex();
    // With no category chosen there is nothing to list.
    if (catRow < 0) return;
    TStrings* items = FListBox->GetItems();
    if (auto* item = dynamic_cast<TgxBarItem*>(Object)) {
      if (Row >= 0 && Row < items->GetCount()) {
        const Integer index = FListBox->GetItemIndex();
        items->Put(Row, item->GetCaption());
        if (!FListBox->GetMultiSelect()) FListBox->SetItemIndex(index);
      }
      return;
    }
    // Asks for the category's index instead of using catRow, since the two can differ when
    // categories are hidden at run time.
    for (TgxBarItem* item : FForm->GetBarManager()->GetVisibleItemsByCategory(FForm->CurrentCategoryIndex()))
      items->AddObject(item->GetCaption(), item);
  }

  void UpdateActions() override {
    TgxBarManager* m = FForm->GetBarManager();
    TgxBarItem* item = FForm->CurrentItem();
    // Both casts give null for a null item, so the submenu editor is disabled when no command is
    // current.
    FForm->aSubMenuEditor->SetEnabled(dynamic_cast<TgxBarSubItem*>(item) != nullptr ||
                                      dynamic_cast<TgxBarContainerItem*>(item) != nullptr);
    // Clearing needs at least one row and the designer's consent for every row. The loop stops at
    // the first refusal.
    bool allDeletable = FListBox->GetItems()->GetCount() > 0;
    IgxBarDesigner* d = m->GetDesigner();
    for (Integer i = 0; allDeletable && i < FListBox->GetItems()->GetCount(); ++i)
      allDeletable = d == nullptr || d->AllowsDeletion(TgxBarCustomCustomizationForm::RowObject(FListBox, i));
    FForm->aClearItemList->SetEnabled(allDeletable);
    FForm->UpdateListActions(FListBox, FForm->aAddItem, nullptr, FForm->aMoveDownItem, FForm->aMoveUpItem,
                             FForm->aDeleteItem);
    FForm->SetDescriptionText(item != nullptr ? item->GetDescription() : String());
  }

  // Fills the client area from the end of the last row to the bottom, or all of it when the list
  // is empty. ItemRect takes scrolling into account, so a row end at or past the client's bottom
  // means there is nothing to fill.
  void EraseBelowRows(HDC DC) {
    RECT client{};
    GetClientRect(FListBox->GetHandle(), &client);
    const Integer count = FListBox->GetItems()->GetCount();
    Integer top = 0;
    if (count > 0) {
      const TRect last = FListBox->ItemRect(count - 1);
      top = last.Bottom;
    }
    if (top >= client.bottom) return;
    RECT r{client.left, top, client.right, client.bottom};
    HBRUSH b = CreateSolidBrush(ColorToRGB(FListBox->GetColor()));
    FillRect(DC, &r, b);
    DeleteObject(b);
  }

  void MouseDown(TMouseButton Button, Integer X, Integer Y) {
    bool dragging = false;
    if (Button == mbLeft) {
      POINT p{X, Y};
      // DetectDrag takes the point in screen coordinates. Its answer is kept until the selection
      // has been updated, because the drag started at the end takes the current item.
      ClientToScreen(FListBox->GetHandle(), &p);
      dragging = BarServices().DetectDrag(FListBox->GetHandle(), p);
    } else if (Button == mbRight) {
      FListBox->SetFocus();
      const Integer row = FListBox->ItemAtPos(TPoint{X, Y}, true);
      if (FListBox->GetMultiSelect()) {
        // A right click leaves just the row under it selected, or none when it lands below the
        // rows.
        FListBox->ClearSelection();
        if (row >= 0) FListBox->SetSelected(row, true);
      }
      if (row >= 0) FListBox->SetItemIndex(row);
    }
    FForm->PushListSelection(FListBox);
    TgxBarItem* item = FForm->CurrentItem();
    if (dragging && item != nullptr) BarServicesOf(FForm->GetBarManager()).StartItemDrag(FForm->GetBarManager(), item, nullptr);
  }

  void KeyDown(Word& Key, TShiftState Shift) {
    if (!FForm->GetBarManager()->IsDesigning()) return;
    const bool plain = !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
    if (plain && Key == VK_INSERT) FForm->aAddItem->Execute();
    if (plain && Key == VK_DELETE) FForm->aDeleteItem->Execute();
    // Ctrl with an arrow key moves the command instead of the selection.
    if (Shift.Contains(ssCtrl) && (Key == VK_UP || Key == VK_DOWN)) {
      (Key == VK_UP ? FForm->aMoveUpItem : FForm->aMoveDownItem)->Execute();
      // A zero key stops the list box from also acting on the arrow.
      Key = 0;
    }
  }
};

}  // namespace

// ---------------------------------------------------------------- the form

TgxBarCustomCustomizationForm::TgxBarCustomCustomizationForm(TgxBarManager* ABarManager)
    : TForm(nullptr), FBarManager(ABarManager) {
  // A first caption; InitializeForm replaces this one and those of the toolbar actions with
  // resource strings.
  SetCaption("Customize");
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 374, 344);
  imgGroups = new TImageList(this);
  imgGroups->SetName("imgGroups");
  FillCustomizationFormImages(imgGroups);
  // One row of the action table. The member pointer names the form's field that receives the
  // action, so a single loop creates them all.
  struct TActionRow {
    TAction* TgxBarCustomCustomizationForm::*Field;
    const char* Name;
    const char* Caption;
    Integer Image;
    Integer Tag;
  };
  // Image numbers follow TgxBarCustFormGlyph, for example 4 for cfgAddItem and 2 for cfgMoveUp,
  // and -1 means no picture. The tag is the step of a move: -1 up, 1 down.
  static const TActionRow rows[] = {
      {&TgxBarCustomCustomizationForm::aAddItem, "aAddItem", "Add Item", 4, 0},
      {&TgxBarCustomCustomizationForm::aNewToolBar, "aNewToolBar", "&New...", -1, 0},
      {&TgxBarCustomCustomizationForm::aRenameToolBar, "aRenameToolBar", "R&ename...", -1, 0},
      {&TgxBarCustomCustomizationForm::aDeleteToolBar, "aDeleteToolBar", "&Delete", -1, 0},
      {&TgxBarCustomCustomizationForm::aResetToolBar, "aResetToolBar", "&Reset...", -1, 0},
      {&TgxBarCustomCustomizationForm::aDeleteItem, "aDeleteItem", "Delete Item", 5, 0},
      {&TgxBarCustomCustomizationForm::aMoveUpItem, "aMoveUpItem", "Move Up", 2, -1},
      {&TgxBarCustomCustomizationForm::aMoveDownItem, "aMoveDownItem", "Move Down", 3, 1},
      {&TgxBarCustomCustomizationForm::aSubMenuEditor, "aSubMenuEditor", "SubMenu Editor...", -1, 0},
      {&TgxBarCustomCustomizationForm::aClearItemList, "aClearItemList", "Clear", -1, 0},
  };
  for (const TActionRow& row : rows) this->*row.Field = MakeAction(row.Name, row.Caption, "", row.Image, row.Tag);
  aAddItem->OnExecute = [this](TObject*) { aAddItemExecute(); };
  aNewToolBar->OnExecute = [this](TObject*) { aNewToolBarExecute(); };
  aRenameToolBar->OnExecute = [this](TObject*) { aRenameToolBarExecute(); };
  aDeleteToolBar->OnExecute = [this](TObject*) { aDeleteToolBarExecute(); };
  aResetToolBar->OnExecute = [this](TObject*) { aResetToolBarExecute(); };
  aDeleteItem->OnExecute = [this](TObject*) { aDeleteItemExecute(); };
  aMoveUpItem->OnExecute = [this](TObject*) { aMoveItemExecute(aMoveUpItem); };
  aMoveDownItem->OnExecute = [this](TObject*) { aMoveItemExecute(aMoveDownItem); };
  aSubMenuEditor->OnExecute = [this](TObject*) { aSubMenuEditorExecute(); };
  aClearItemList->OnExecute = [this](TObject*) { aClearItemListExecute(); };
}

TAction* TgxBarCustomCustomizationForm::MakeAction(const char* Name, const char* Caption, const char* Hint,
                                                  Integer Image, Integer Tag) {
  // The form owns the action and frees it.
  auto* a = new TAction(this);
  a->SetName(Name);
  a->SetCaption(Caption);
  a->SetHint(Hint);
  a->SetImageIndex(Image);
  a->SetTag(Tag);
  return a;
}

TgxBarCustomCustomizationForm::~TgxBarCustomCustomizationForm() {
  // The helpers go first, while the list boxes still exist, because their destructor puts the old
  // window procedure back into the list.
  FBarListHelper.reset();
  FCategoryListHelper.reset();
  FItemsListHelper.reset();
  // The run-time controller dies with the form, so the manager must not keep pointing to it. Any
  // other designer is left in place.
  if (!FBarManager->IsDesigning() && FBarManager->GetDesigner() == FRunTimeSelection.get())
    FBarManager->SetDesigner(nullptr);
}

// The second step of construction. The list boxes must already exist, because the helpers hook
// into them at once.
void TgxBarCustomCustomizationForm::InitializeForm() {
  FBarListHelper = std::make_unique<TgxBarCustomizationFormBarListHelper>(this, GetBarListBox());
  FCategoryListHelper = std::make_unique<TgxBarCustomizationFormCategoryListHelper>(this, GetCategoryListBox());
  FItemsListHelper = std::make_unique<TgxBarCustomizationFormItemsListHelper>(this, GetCommandListBox());
  AssignManagerFont(this, FBarManager);
  // Comes after the manager's font was assigned, since the row height is measured with the list's
  // font.
  static_cast<TgxBarCustomizationFormBarListHelper*>(FBarListHelper.get())->UpdateRowHeight();
  // Taken before anything here can change the selection; RestoreDesignSelection returns to it at
  // the end.
  SaveDesignSelection();
  // The starting height becomes the minimum, so the form can grow but not get smaller.
  GetConstraints()->MinHeight = GetHeight();
  SetCaption(Str(gxSBAR_CAPTION));
  aNewToolBar->SetCaption(Str(gxSBAR_TNEW));
  aRenameToolBar->SetCaption(Str(gxSBAR_TRENAME));
  aDeleteToolBar->SetCaption(Str(gxSBAR_TDELETE));
  aResetToolBar->SetCaption(Str(gxSBAR_TRESET));
  // At run time this controller acts as the manager's designer, so the lists work with a selection
  // in the same way in both modes. Its events are connected before it selects the first bar.
  if (!FBarManager->IsDesigning()) {
    FRunTimeSelection = std::make_unique<TgxBarRunTimeSelectionController>();
    FRunTimeSelection->OnSelectionChanged = [this](TgxBarRunTimeSelectionController*) { DesignSelectionChanged(); };
    FRunTimeSelection->OnItemChanged = [this](TgxBarItem* Item) { ItemsChanged(Item); };
    FBarManager->SetDesigner(FRunTimeSelection.get());
    if (FBarManager->GetBars()->GetCount() > 0) FRunTimeSelection->SelectObject(FBarManager->GetBars()->GetBar(0), 2);
  }
  // Each of the three events is chained: the old handler is saved, called first and put back by
  // RestoreChangeHandlers.
  FPrevBarsChange = FBarManager->GetBars()->OnChange;
  FBarManager->GetBars()->OnChange = [this](TObject* Sender, TuiComponentCollectionItem* Item,
                                            TuiCollectionChange Action) {
    if (FPrevBarsChange) FPrevBarsChange(Sender, Item, Action);
    RefreshList(GetBarListBox(), Item, Action == uinChanged ? 1 : 0);
  };
  FPrevItemListChange = FBarManager->OnItemListChange;
  FBarManager->OnItemListChange = [this](TgxBarItem* Item) {
    if (FPrevItemListChange) FPrevItemListChange(Item);
    ItemsChanged(Item);
  };
  FPrevStyleChangePass = FBarManager->OnStyleChangePass;
  FBarManager->OnStyleChangePass = [this](TgxBarManager* Sender) {
    if (FPrevStyleChangePass) FPrevStyleChangePass(Sender);
    UpdateLook();
  };
  FHandlersChained = true;
  InitializeControls();
  // Runs last because it refills the lists, which needs the helpers and the controls in place.
  UpdateLook();
}

void TgxBarCustomCustomizationForm::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  Params.Style = WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  Params.ExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  Params.WindowClass.style = 0x820;
  auto* owner = dynamic_cast<TWinControl*>(FBarManager->GetOwner());
  // As the owner of this popup window, that window keeps the form above it.
  if (owner != nullptr && owner->HandleAllocated()) Params.WndParent = owner->GetHandle();
}

void TgxBarCustomCustomizationForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCHITTEST:
      // The default answer is taken first and then narrowed: side edges count as client area and
      // corners as the top or bottom edge. HTBOTTOMRIGHT becomes HTBOTTOM, so the user can change
      // the height but not the width.
      TForm::WndProc(Message);
      switch (Message.Result) {
        case HTLEFT:
        case HTRIGHT: Message.Result = HTCLIENT; break;
        case HTTOPLEFT:
        case HTTOPRIGHT: Message.Result = HTTOP; break;
        case HTBOTTOMLEFT:
        case HTBOTTOMRIGHT: Message.Result = HTBOTTOM; break;
        default: break;
      }
      return;
    case WM_ACTIVATE: {
      TForm::WndProc(Message);
      // Nothing is passed on while the form is going away or the manager is already busy with
      // activation, which would otherwise send messages round in circles.
      if (FDestroying || FBarManager->HasInternalState(bmsActivating)) return;
      TCustomForm* form = ManagerForm(FBarManager);
      // Passes the change on to the manager's form, so it follows the activation of this window.
      // If that form is itself the other window involved, Windows informs it directly and a copy
      // would be one too many.
      if (form != nullptr && form->HandleAllocated() &&
          form->GetHandle() != reinterpret_cast<HWND>(Message.LParam))
        SendMessageA(form->GetHandle(), WM_ACTIVATE, Message.WParam, Message.LParam);
      return;
    }
    case WM_MOUSEWHEEL: {
      // The casts keep the sign, since coordinates are negative on a monitor left of or above the
      // main one: a low word of 0xFF9C means -100.
      POINT p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
      HWND under = WindowFromPoint(p);
      TListBox* lists[3] = {GetBarListBox(), GetCategoryListBox(), GetCommandListBox()};
      TListBox* target = nullptr;
      for (TListBox* l : lists)
        if (l->HandleAllocated() && l->GetHandle() == under) target = l;
      // Lets the wheel scroll the list under the pointer when the focus is elsewhere. If a list
      // box is the active control, the message takes its normal way.
      if (target != nullptr && dynamic_cast<TCustomListBox*>(GetActiveControl()) == nullptr) {
        // The value 3 remains if the system setting cannot be read.
        UINT lines = 3;
        SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        // Just the sign is used. A delta of -120 with three lines sends SB_LINEDOWN three times.
        const short delta = static_cast<short>(HIWORD(Message.WParam));
        for (UINT i = 0; i < lines; ++i)
          SendMessageA(target->GetHandle(), WM_VSCROLL, delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        Message.Result = 0;
        return;
      }
      break;
    }
    case WM_GXBAR_REFRESHLIST: {
      RemovePendingMessages(GetHandle(), WM_GXBAR_REFRESHLIST, WM_GXBAR_REFRESHLIST, true);
      RefreshList(reinterpret_cast<TListBox*>(Message.WParam), nullptr, 1);
      return;
    }
    default: break;
  }
  TForm::WndProc(Message);
}

void TgxBarCustomCustomizationForm::DoShow() {
  TForm::DoShow();
  DisableManagerForms();
}

void TgxBarCustomCustomizationForm::DoHide() {
  // Enabled before this form disappears, because Windows cannot activate a disabled window and
  // might bring another program to the front.
  EnableManagerForms();
  TForm::DoHide();
}

void TgxBarCustomCustomizationForm::DoClose(TCloseAction& Action) {
  TForm::DoClose(Action);
  // Closing destroys the form instead of hiding it, so DoDestroy does the clean-up.
  Action = caFree;
}

void TgxBarCustomCustomizationForm::DoDestroy() {
  // Set first, so that WM_ACTIVATE messages arriving from here on are not passed to the manager's
  // form.
  FDestroying = true;
  TForm::DoDestroy();
  EnableManagerForms();
  if (gForm == this) gForm = nullptr;
  // The old handlers return before customizing is switched off, so the changes this causes do not
  // refresh lists that are going away.
  RestoreChangeHandlers();
  {
    gDestroyingForm = true;
    // Resets the flag even if switching off throws; otherwise later forms could not be freed.
    TScopeExit clear([] { gDestroyingForm = false; });
    FBarManager->SetCustomizing(false);
  }
  RestoreDesignSelection();
}

void TgxBarCustomCustomizationForm::DisableManagerForms() {
  // The vector also serves as the mark that the forms are disabled. A second call returns here, so
  // the first record is not overwritten.
  if (FDisabledWindows) return;
  FDisabledWindows = std::make_unique<std::vector<HWND>>();
  for (Integer i = 0; i < GetBarManagerCount(); ++i) {
    TgxBarManager* m = ::GetBarManager(i);
    TCustomForm* form = ManagerForm(m);
    if (form == nullptr || !form->HandleAllocated() || form == this) continue;
    // The floating bars of the manager being customized stay enabled, since the user works on
    // them.
    if (m != FBarManager) DisableFloatingBars(m);
    DisableWindowAndRemember(*FDisabledWindows, form->GetHandle());
  }
}

void TgxBarCustomCustomizationForm::EnableManagerForms() {
  if (!FDisabledWindows) return;
  for (Integer i = 0; i < GetBarManagerCount(); ++i)
    EnableFloatingBars(::GetBarManager(i));
  // Windows may have been destroyed meanwhile, so just the handles that still exist are enabled.
  std::vector<HWND> alive;
  for (HWND w : *FDisabledWindows)
    if (IsWindow(w)) alive.push_back(w);
  EnableRememberedWindows(&alive);
  // Without this the next DoShow would take the forms as already disabled.
  FDisabledWindows.reset();
}

void TgxBarCustomCustomizationForm::DisableFloatingBars(TgxBarManager* M) {
  TgxBars* bars = M->GetBars();
  for (Integer i = 0; i < bars->GetCount(); ++i) {
    TgxBarControl* c = bars->GetBar(i)->GetControl();
    // Takes floating bars that are enabled at this moment. One that was disabled before is not
    // recorded and so stays disabled afterwards.
    if (c != nullptr && c->HandleAllocated() && bars->GetBar(i)->GetDockingStyle() == dsNone &&
        IsWindowEnabled(c->GetHandle())) {
      EnableWindow(c->GetHandle(), FALSE);
      gDisabledBars.push_back(c->GetHandle());
    }
  }
}

// The parameter is unused because the list is shared: the first call enables the recorded bars of
// all managers, and the following ones find the list empty.
void TgxBarCustomCustomizationForm::EnableFloatingBars(TgxBarManager*) {
  for (HWND w : gDisabledBars)
    if (IsWindow(w)) EnableWindow(w, TRUE);
  gDisabledBars.clear();
}

void TgxBarCustomCustomizationForm::SaveDesignSelection() {
  FSavedSelection.clear();
  if (IgxBarDesigner* d = FBarManager->GetDesigner()) d->GetSelectedObjects(FSavedSelection);
}

void TgxBarCustomCustomizationForm::RestoreDesignSelection() {
  // At run time there is no earlier selection to return to, since the designer then is the form's
  // own controller.
  if (!FBarManager->IsDesigning()) return;
  if (IgxBarDesigner* d = FBarManager->GetDesigner()) d->ReplaceSelection(FSavedSelection);
}

void TgxBarCustomCustomizationForm::RestoreChangeHandlers() {
  // The handlers are put back once. A second call, or one before InitializeForm has chained them,
  // would overwrite valid handlers with old or empty ones.
  if (!FHandlersChained) return;
  FHandlersChained = false;
  FBarManager->GetBars()->OnChange = FPrevBarsChange;
  FBarManager->OnItemListChange = FPrevItemListChange;
  FBarManager->OnStyleChangePass = FPrevStyleChangePass;
}

// Does nothing at design time. At run time the event comes first and the help topic after it, and
// both happen when both are set.
void TgxBarCustomCustomizationForm::ShowHelp() {
  if (FBarManager->IsDesigning()) return;
  if (FBarManager->OnHelpButtonClick) FBarManager->OnHelpButtonClick(FBarManager);
  if (FBarManager->HelpContext != 0 && Application) Application->HelpContext(FBarManager->HelpContext);
}

TColor TgxBarCustomCustomizationForm::GetCommandListColor() {
  return GetEffectiveBarManagerStyle(FBarManager) == bmsFlat ? clWindow : clBtnFace;
}

// Gives null for a row without a bar.
TgxBar* TgxBarCustomCustomizationForm::GetBar(Integer Row) {
  return dynamic_cast<TgxBar*>(RowObject(GetBarListBox(), Row));
}

const TgxBarCustomizationFormPainter* TgxBarCustomCustomizationForm::GetPainterClass() {
  return GetCustomizationFormPainter(FBarManager);
}

void TgxBarCustomCustomizationForm::ItemsChanged(TgxBarItem* Item) {
  RefreshList(GetCommandListBox(), Item, 1);
}

void TgxBarCustomCustomizationForm::UpdateLook() {
  UpdateOptions();
  RefillLists();
  // These system colours hold for all styles that do not use the look and feel.
  TColor color = clWindow, textColor = clWindowText;
  if (FBarManager->GetStyle() == bmsUseLookAndFeel) {
    const TuiCustomLookAndFeelPainter* p = FBarManager->GetLookAndFeel()->GetPainter();
    color = p->GetEditColorForFlag(false, clDefault);
    textColor = p->GetEditTextColorForFlag(false, clDefault);
    // A painter may answer clDefault when it has no colour of its own, and the system colour then
    // takes its place.
    if (color == clDefault) color = clWindow;
    if (textColor == clDefault) textColor = clWindowText;
  }
  for (TListBox* l : {GetBarListBox(), GetCategoryListBox()}) {
    l->SetColor(color);
    l->GetFont()->SetColor(textColor);
  }
  // The command list is coloured apart from the other two, by the effective style: window colour
  // for bmsFlat, button face for the rest.
  GetCommandListBox()->SetColor(GetCommandListColor());
}
