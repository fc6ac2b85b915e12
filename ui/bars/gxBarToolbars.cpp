/*
 * Keeps each toolbar's properties in step with its window and moves toolbars between docks with
 * the mouse. A TgxBar exists without a window: showing it creates the control, hands it the links
 * and places it, and hiding it stores the position and frees the control, so setters must cope
 * with a null FControl. While the manager loads, docking and visibility go into separate fields
 * that ApplyLoadedValues later passes through the normal setters. TgxBars creates the default dock
 * controls, supplies the manager's callbacks and runs the drag loop.
 */
#include "ui/bars/gxBarToolbars.h"

#include <algorithm>

#include "platform/gui/Forms.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/gui/Bitmap.h"
#include "platform/rtl/UpdateGuard.h"
#include "ui/bars/gxBarCaptionButtons.h"
#include "ui/bars/gxBarDockSites.h"
#include "ui/bars/gxBarItemLinks.h"
#include "ui/bars/gxBarItemRegistry.h"
#include "ui/bars/gxBarItems.h"
#include "ui/bars/gxBarStrs.h"
#include "ui/bars/gxBarToolbarWindow.h"
#include "ui/foundation/gxCore.h"

// ---------------------------------------------------------------- TgxBar

TgxBar::TgxBar(TComponent* AOwner) : TuiComponentCollectionItem(AOwner) {
  FEditFont = std::make_unique<TFont>();
  FFont = std::make_unique<TFont>();
  FFont->OnChange = [this](TObject*) { FontChanged(); };
  FGlyph = std::make_unique<TBitmap>();
  FGlyph->OnChange = [this](TObject*) { GlyphChanged(); };
  FBackgroundBitmap = std::make_unique<TBitmap>();
  FBackgroundBitmap->OnChange = [this](TObject*) { BackgroundChanged(); };
  FMergeData = std::make_unique<TgxBarMergeData>();
  FCaptionButtons = std::make_unique<TgxBarCaptionButtons>(this);
  FCaptionButtons->OnChange = [this](TuiOwnedInterfacedCollection*, TCollectionItem* Item) {
    CaptionButtonsChanged(static_cast<TgxBarCaptionButton*>(Item));
  };
}

TgxBar::~TgxBar() {
  // Comes first because InternalUnMerge tests it: a toolbar created by a merge would otherwise
  // free itself a second time when its last merged bar leaves.
  IncludeState(csDestroying);
  if (OnDestroy) OnDestroy(this);
  if (FManager != nullptr && !FManager->IsDestroying() && FManager->OnBarDelete) FManager->OnBarDelete(FManager, this);
  FCaptionButtons.reset();
  if (auto* into = GetMergedWith()) {
    // An exception must not leave a destructor, so a failed unmerge is handed to
    // HandleDestroyError and the rest of the cleanup goes on.
    try {
      into->InternalUnMerge(this, false);
    } catch (...) {
      HandleDestroyError(this);
    }
  }
  // Each call takes its bar off the list, which is what ends the loop. The item links must still
  // exist here, because unmerging works on them.
  while (!FMergeData->MergedBarList.empty())
    InternalUnMerge(static_cast<TgxBar*>(FMergeData->MergedBarList.back()), false);
  // Freed only now, since both kinds of unmerging above go through it.
  FMergeData.reset();
  if (FControl != nullptr) {
    TgxBarControl* control = FControl;
    // Cleared before the window is freed, so that code running during its destruction does not
    // reach it through this toolbar.
    FControl = nullptr;
    FVisible = false;
    FreeObject(control);
  }
  if (FDockRow != nullptr) FDockRow->RemoveBar(this, true);
  FDockRow = nullptr;
  // The manager may still refer to this toolbar as its main menu or as one to restore; both
  // references have to go before the object does.
  if (FManager != nullptr && FManager->GetMainMenuBar() == this) FManager->SetMainMenuBar(nullptr);
  if (FManager != nullptr) FManager->RemoveRestoringBar(this);
  FItemLinks.reset();
  // These handlers capture this object. They are detached so that the bitmaps and the font, which
  // are released after this body, cannot call back into it.
  FGlyph->OnChange = nullptr;
  FBackgroundBitmap->OnChange = nullptr;
  FFont->OnChange = nullptr;
}

TuiComponentCollection* TgxBar::GetParentCollection(TComponent* ParentComponent) {
  auto* manager = dynamic_cast<TgxBarManager*>(ParentComponent);
  return manager != nullptr ? manager->GetBars() : nullptr;
}

bool TgxBar::CanContainItem(TgxBarItem* Item, String& Message) {
  return Item->CanPlaceOnBar(pkToolbar, this, Message);
}

void TgxBar::SetParentComponent(TComponent* Value) {
  TuiComponentCollectionItem::SetParentComponent(Value);
  FManager = dynamic_cast<TgxBarManager*>(Value);
  if (FManager == nullptr) return;
  // The links need a manager, so they are created here and not in the constructor. A later change
  // of parent keeps the existing collection.
  if (!FItemLinks) FItemLinks = std::make_unique<TgxBarItemLinks>(FManager, this);
  FItemLinks->SetUsesRecent(FUseRecentItems);
  // Taking over the manager's font must not count as an edit: FontChanged would set FUseOwnFont.
  // The handler is therefore moved aside, and the field set to null explicitly, since a moved-from
  // function is left in an unspecified state.
  auto handler = std::move(FFont->OnChange);
  FFont->OnChange = nullptr;
  FFont->Assign(FManager->GetFont());
  FFont->OnChange = std::move(handler);
  // A toolbar read during loading is not a new one, so it raises no OnBarAdd and reports no
  // change.
  if (!FManager->IsLoading()) {
    if (FManager->OnBarAdd) FManager->OnBarAdd(FManager, this);
    ReportChanged();
  }
}

void TgxBar::SetName(const String& NewName) {
  // While the name is locked, the requested one is only noted in OldName and the component keeps
  // its present name.
  if (FNameLocked)
    OldName = NewName;
  else
    TuiComponentCollectionItem::SetName(NewName);
}

void TgxBar::Assign(TPersistent* Source) {
  auto* bar = dynamic_cast<TgxBar*>(Source);
  if (bar == nullptr) {
    TuiComponentCollectionItem::Assign(Source);
    return;
  }
  SetAllowClose(bar->FAllowClose);
  AllowCustomizing = bar->AllowCustomizing;
  SetAllowQuickCustomizing(bar->FAllowQuickCustomizing);
  AllowReset = bar->AllowReset;
  SetBorderStyle(bar->FBorderStyle);
  // Has no effect if another toolbar of this manager has the caption, as when a toolbar is copied
  // within one manager: SetCaption refuses duplicates.
  SetCaption(bar->FCaption);
  SetCaptionButtons(bar->FCaptionButtons.get());
  SetDockedDockControl(bar->FDockedDockControl);
  FDockedDockingStyle = bar->FDockedDockingStyle;
  SetDockedLeft(bar->FDockedLeft);
  SetDockedTop(bar->FDockedTop);
  SetFloatLeft(bar->FFloatLeft);
  SetFloatTop(bar->FFloatTop);
  SetFloatClientWidth(bar->FFloatClientWidth);
  SetFloatClientHeight(bar->FFloatClientHeight);
  SetHidden(bar->FHidden);
  SetIsMainMenu(bar->FIsMainMenu);
  if (FItemLinks && bar->FItemLinks) FItemLinks->Assign(bar->FItemLinks.get());
  SetNotDocking(bar->FNotDocking);
  OldName = bar->OldName;
  SetOneOnRow(bar->FOneOnRow);
  SetRotateWhenVertical(bar->FRotateWhenVertical);
  SetRow(bar->GetRow());
  SetShowMark(bar->FShowMark);
  SetSizeGrip(bar->FSizeGrip);
  SetWholeRow(bar->FWholeRow);
  ChangeDocking(bar->GetDockingStyle(), bar->GetDockControl());
  SetUseRecentItems(bar->GetUseRecentItems());
  SetUseRestSpace(bar->FUseRestSpace);
  SetColor(bar->FColor);
  // Copying the font can run FontChanged, which turns FUseOwnFont on. The next line then applies
  // the source's choice and goes back to the manager's font if the source used that.
  FFont->Assign(bar->FFont.get());
  SetUseOwnFont(bar->FUseOwnFont);
  // Comes last so that a window created here starts with the copied docking, size and font.
  SetVisible(bar->GetVisible());
}

void TgxBar::CaptionButtonsChanged(TgxBarCaptionButton* Button) {
  if (FControl != nullptr) FControl->UpdateCaptionButtons(Button);
}

void TgxBar::SetCaptionButtons(TgxBarCaptionButtons* Value) { FCaptionButtons->Assign(Value); }

void TgxBar::SetGlyph(TBitmap* Value) { FGlyph->Assign(Value); }

void TgxBar::SetBackgroundBitmap(TBitmap* Value) { FBackgroundBitmap->Assign(Value); }

void TgxBar::GlyphChanged() {
  if (FControl != nullptr) FControl->BarStateChanged();
}

void TgxBar::BackgroundChanged() {
  if (FControl == nullptr) return;
  FControl->FreeBackgroundBitmap();
  RebuildControl();
}

const TMetaClass* TgxBar::GetControlClass() {
  if (TgxDockControl* dock = GetRealDockControl()) return dock->GetBarControlClass();
  return TgxBarControl::StaticClass();
}

TgxBars* TgxBar::GetBars() const { return FManager != nullptr ? FManager->GetBars() : nullptr; }

TgxDockControl* TgxBar::GetRealDockControl() const {
  // FDockControl stays null for a toolbar in one of the default docks, so code that needs the dock
  // actually in use has to ask here. Null means the toolbar floats or no dock exists for its
  // style.
  if (TgxDockControl* dock = GetDockControl()) return dock;
  const TgxBarDockingStyle style = GetDockingStyle();
  if (style != dsNone && GetBars() != nullptr) return GetBars()->GetDockControl(style);
  return nullptr;
}

TgxBarPainter* TgxBar::GetPainter() const {
  if (TgxDockControl* dock = GetRealDockControl()) return dock->GetPainter();
  return FManager != nullptr ? FManager->DefaultPainter() : nullptr;
}

TgxBar* TgxBar::GetNextBar() const {
  TgxBars* bars = GetBars();
  // The search wraps round: after the last of three toolbars, index 2, comes index 0. A single
  // toolbar has no next one and gives null.
  if (bars == nullptr || bars->GetCount() < 2) return nullptr;
  const Integer i = GetIndex();
  return bars->GetBar((i + 1) % bars->GetCount());
}

bool TgxBar::CanClose() const { return FAllowClose && !FIsMainMenu; }

bool TgxBar::CanMove() const {
  const TgxBarDockingStyles all{dsNone, dsLeft, dsTop, dsRight, dsBottom};
  auto holdsAll = [&](TgxBarDockingStyles s) {
    for (TgxBarDockingStyle d : {dsNone, dsLeft, dsTop, dsRight, dsBottom})
      if (!s.Contains(d)) return false;
    return true;
  };
  (void)all;
  // A toolbar is fixed only if one of the two sets, its own or the manager's, forbids all five
  // styles by itself. The sets are not added together.
  return !holdsAll(FNotDocking) && !(FManager != nullptr && holdsAll(FManager->GetNotDocking()));
}

bool TgxBar::CanHaveSizeGrip() const {
  return FBorderStyle == bbsNone && GetDockingStyle() == dsBottom && FWholeRow;
}

bool TgxBar::HasSizeGrip() const {
  if (!CanHaveSizeGrip() || !FSizeGrip) return false;
  if (FControl != nullptr && FControl->IsOwnerFormMaximized()) return false;
  // Without a window there is no position to test, so the properties alone decide.
  if (FControl == nullptr || !FControl->HandleAllocated()) return true;
  // Only while the bar sits at the bottom of each parent's client area.
  HWND wnd = FControl->GetHandle();
  // Climbs from the toolbar to its top-level window. At each level the lower edge must meet the
  // bottom of the parent's client area, compared in screen coordinates; one gap, such as a panel
  // below the toolbar, and there is no grip.
  while (HWND parent = ::GetParent(wnd)) {
    // For a window that is not a child, GetParent can return its owner, which says nothing about
    // layout, so the climb ends here.
    if ((GetWindowLongPtrA(wnd, GWL_STYLE) & WS_CHILD) == 0) break;
    RECT r, client;
    GetWindowRect(wnd, &r);
    GetClientRect(parent, &client);
    POINT bottom{0, client.bottom};
    ::ClientToScreen(parent, &bottom);
    if (r.bottom != bottom.y) return false;
    // An MDI child is resized by its own corner, so where it lies inside the frame window does not
    // matter.
    if (auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(parent));
        form != nullptr && form->GetFormStyle() == fsMDIChild)
      break;
    wnd = parent;
  }
  return true;
}

Integer TgxBar::GetNonClientWidth(TgxBarDockingStyle Style) const {
  if (FControl == nullptr) return 0;
  return FControl->GetFrameExtents(Style).cx;
}

Integer TgxBar::GetNonClientHeight(TgxBarDockingStyle Style) const {
  if (FControl == nullptr) return 0;
  return FControl->GetFrameExtents(Style).cy;
}

void TgxBar::ReportChanged() { Changed(false); }

void TgxBar::RebuildControl() {
  if (FControl != nullptr && FControl->HandleAllocated()) FControl->RebuildBar();
}

void TgxBar::RefreshFrame() {
  if (FControl == nullptr || !FControl->HandleAllocated()) return;
  FControl->UpdateDoubleBuffered();
  // The window is neither moved, resized nor activated; SWP_FRAMECHANGED only makes Windows work
  // out the non-client area again, which a changed border or grip needs.
  SetWindowPos(FControl->GetHandle(), nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  FControl->RebuildBar();
}

// ---------------------------------------------------------------- simple setters

void TgxBar::SetAllowClose(bool Value) {
  if (FAllowClose == Value) return;
  FAllowClose = Value;
  if (FControl != nullptr && FControl->IsFloating()) FControl->UpdateCaption();
  ReportChanged();
}

void TgxBar::SetAllowQuickCustomizing(bool Value) {
  if (FAllowQuickCustomizing == Value) return;
  FAllowQuickCustomizing = Value;
  if (FControl == nullptr) return;
  if (FControl->IsFloating())
    FControl->UpdateCaption();
  else if (FManager != nullptr && FManager->GetPaintStyle() != 0)
    RebuildControl();
}

void TgxBar::SetBorderStyle(TgxBarBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RefreshFrame();
}

void TgxBar::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  // A caption in use by another toolbar is ignored without notice. Reset and ResetUsageData find a
  // toolbar's stored section by caption, so two equal ones could not be told apart.
  if (TgxBars* bars = GetBars())
    for (Integer i = 0; i < bars->GetCount(); ++i)
      if (bars->GetBar(i) != this && bars->GetBar(i)->FCaption == Value) return;
  FCaption = Value;
  if (FControl != nullptr) FControl->UpdateCaption();
  ReportChanged();
}

void TgxBar::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  RefreshFrame();
}

void TgxBar::SetHidden(bool Value) {
  if (FHidden == Value) return;
  FHidden = Value;
  ReportChanged();
}

void TgxBar::SetMultiLine(bool Value) {
  // A main menu cannot be set to a single line. SetIsMainMenu therefore changes its flag before it
  // calls this setter.
  if (FMultiLine == Value || (FIsMainMenu && !Value)) return;
  FMultiLine = Value;
  if (FControl != nullptr && !FControl->IsFloating()) RebuildControl();
}

void TgxBar::SetNotDocking(TgxBarDockingStyles Value) {
  FNotDocking = Value;
  RebuildControl();
}

void TgxBar::SetOneOnRow(bool Value) {
  // While the dock is destroying the toolbar's window handle, the value is left as it was.
  if (TgxDockControl* dock = GetRealDockControl(); dock != nullptr && dock->IsDestroyingBarHandle()) return;
  FOneOnRow = Value;
}

void TgxBar::SetRotateWhenVertical(bool Value) {
  if (FRotateWhenVertical == Value) return;
  FRotateWhenVertical = Value;
  if (FControl != nullptr) FControl->Perform(CM_FONTCHANGED);
}

void TgxBar::SetShowMark(bool Value) {
  if (FShowMark == Value) return;
  FShowMark = Value;
  RebuildControl();
}

void TgxBar::SetSizeGrip(bool Value) {
  if (FSizeGrip == Value) return;
  FSizeGrip = Value;
  // A toolbar that cannot have a grip now only stores the value, and HasSizeGrip takes it into
  // account once border, docking and row allow one.
  if (CanHaveSizeGrip()) RefreshFrame();
}

bool TgxBar::GetUseRecentItems() const { return FUseRecentItems; }

void TgxBar::SetUseRecentItems(bool Value) {
  if (FUseRecentItems == Value) return;
  FUseRecentItems = Value;
  if (FItemLinks) FItemLinks->SetUsesRecent(Value);
  RebuildControl();
}

void TgxBar::SetUseRestSpace(bool Value) {
  if (FUseRestSpace == Value) return;
  FUseRestSpace = Value;
  RebuildControl();
}

void TgxBar::SetWholeRow(bool Value) {
  if (FWholeRow == Value) return;
  FWholeRow = Value;
  // Hiding and showing creates the window anew and docks it again, so the row is laid out with the
  // new setting.
  if (FControl != nullptr && !FControl->IsFloating() && GetVisible()) {
    SetVisible(false);
    SetVisible(true);
  }
}

void TgxBar::SetAlphaBlendValue(Byte Value) {
  if (FAlphaBlendValue == Value) return;
  FAlphaBlendValue = Value;
  if (FControl != nullptr && FControl->IsFloating()) FControl->ApplyAlphaBlend();
}

void TgxBar::SetIsMainMenu(bool Value) {
  if (FIsMainMenu == Value) return;
  // The steps below change several properties and perhaps a second toolbar. The lock gathers their
  // effects into one update, which ends however the function is left.
  if (FManager != nullptr) FManager->BeginUpdate();
  TScopeExit endUpdate([this] {
    if (FManager != nullptr) FManager->EndUpdate();
  });
  // A manager has one main menu at a time. The former one steps down first, and in doing so clears
  // the manager's pointer before this toolbar is entered.
  if (Value && FManager != nullptr && FManager->GetMainMenuBar() != nullptr && FManager->GetMainMenuBar() != this)
    FManager->GetMainMenuBar()->SetIsMainMenu(false);
  // Has to precede SetMultiLine below, which refuses to turn wrapping off for a main menu.
  FIsMainMenu = Value;
  if (Value) {
    if (FManager != nullptr) FManager->SetMainMenuBar(this);
    SetWholeRow(true);
    SetMultiLine(true);
  } else {
    if (FManager != nullptr && FManager->GetMainMenuBar() == this) FManager->SetMainMenuBar(nullptr);
    SetMultiLine(false);
    SetWholeRow(false);
  }
  if (!IsManagerLoading() && FControl != nullptr) {
    if (FControl->IsFloating())
      FControl->UpdateCaption();
    else
      RebuildControl();
  }
  ReportChanged();
}

void TgxBar::FontChanged() {
  // A change that does not come from SetUseOwnFont is an edit of this toolbar's font, so the
  // toolbar stops following the manager's.
  if (!FInternalFontChange) FUseOwnFont = true;
  if (FUseOwnFont) FEditFont->Assign(FFont.get());
  if (FControl != nullptr) FControl->ApplyBarFont();
}

void TgxBar::SetUseOwnFont(bool Value) {
  if (FUseOwnFont == Value) return;
  // Copying the manager's font back fires FontChanged; without this flag that would turn
  // FUseOwnFont straight on again.
  FInternalFontChange = true;
  TScopeExit done([this] { FInternalFontChange = false; });
  FUseOwnFont = Value;
  if (Value)
    FontChanged();
  else if (FManager != nullptr)
    FFont->Assign(FManager->GetFont());
}

// ---------------------------------------------------------------- positions

void TgxBar::SetDockedLeft(Integer Value) {
  // Docked positions are relative to the dock's client area, so a negative value becomes 0.
  FDockedLeft = std::max(Value, 0);
  // Between BeginPositionUpdate and EndPositionUpdate the move is only noted, so several changes
  // end in a single placement.
  if (FPositionUpdateLock > 0)
    FNeedPositionUpdate = true;
  else
    UpdateControlPosition();
  ReportChanged();
}

void TgxBar::SetDockedTop(Integer Value) {
  FDockedTop = std::max(Value, 0);
  if (FPositionUpdateLock > 0)
    FNeedPositionUpdate = true;
  else
    UpdateControlPosition();
  ReportChanged();
}

// Unlike the docked setters these accept negative values, because a screen left of or above the
// primary one has negative coordinates.
#define GX_FLOAT_SETTER(Name, Field)  \
  void TgxBar::Set##Name(Integer Value) { \
    Field = Value;                        \
    if (FPositionUpdateLock > 0)          \
      FNeedPositionUpdate = true;         \
    else                                  \
      UpdateControlPosition();            \
    ReportChanged();                      \
  }
GX_FLOAT_SETTER(FloatLeft, FFloatLeft)
GX_FLOAT_SETTER(FloatTop, FFloatTop)
GX_FLOAT_SETTER(FloatClientWidth, FFloatClientWidth)
GX_FLOAT_SETTER(FloatClientHeight, FFloatClientHeight)
#undef GX_FLOAT_SETTER

void TgxBar::BeginPositionUpdate() {
  // Calls may nest. Only the outermost one clears the note of a pending move, so an inner pair
  // cannot lose a change made before it.
  if (FPositionUpdateLock++ == 0) FNeedPositionUpdate = false;
}

void TgxBar::EndPositionUpdate() {
  // The inner calls of a nested pair only count down; the last one carries out the pending move,
  // if any.
  if (--FPositionUpdateLock > 0) return;
  if (FNeedPositionUpdate) {
    FNeedPositionUpdate = false;
    UpdateControlPosition();
  }
}

void TgxBar::UpdateControlPosition() {
  // While the window's own position is being stored, or a drag is under way, the window leads and
  // the properties follow. Moving it from here would work against that.
  if (FControl == nullptr || FStoringPosition) return;
  if (GetBars() != nullptr && GetBars()->IsMoving()) return;
  if (!FControl->IsFloating()) {
    // A dock lays out its toolbars itself, so a docked one is taken out and placed again from its
    // stored position. A floating window is simply given new bounds.
    if (TgxDockControl* dock = FControl->GetDockControl()) dock->UndockBarControl(FControl, false);
    PlaceControl();
  } else {
    const TSize size = FControl->GetSizeForDockingStyle(dsNone);
    FControl->SetBounds(FFloatLeft, FFloatTop, size.cx, size.cy);
  }
}

// ---------------------------------------------------------------- docking

TgxDockControl* TgxBar::GetDockControl() const { return IsManagerLoading() ? FLoadedDockControl : FDockControl; }

TgxBarDockingStyle TgxBar::GetDockingStyle() const {
  // During loading only the loaded value counts. Afterwards the style of an explicit dock control
  // overrides FDockingStyle, which speaks for the toolbar only when there is no such control.
  if (IsManagerLoading()) return FLoadedDockingStyle;
  if (FDockControl != nullptr) return FDockControl->GetDockingStyle();
  return FDockingStyle;
}

TgxBarDockingStyle TgxBar::GetDockedDockingStyle() const {
  return FDockedDockControl != nullptr ? FDockedDockControl->GetDockingStyle() : FDockedDockingStyle;
}

void TgxBar::SetDockedDockControl(TgxDockControl* Value) {
  if (Value != nullptr && Value->GetBarManager() != FManager) return;
  FDockedDockControl = Value;
  ReportChanged();
}

void TgxBar::DockingStyleChanged() {
  if (FManager != nullptr) FManager->DoBarDockingStyleChange(this);
}

void TgxBar::SetDockControl(TgxDockControl* Value) {
  // A dock control of another manager is refused without notice.
  if (Value != nullptr && Value->GetBarManager() != FManager) return;
  if (IsManagerLoading()) {
    FLoadedDockControl = Value;
    return;
  }
  if (FDockControl == Value) return;
  // The window's class depends on the dock, so a window that has to change docks is destroyed and
  // created again. A call that comes from SetDockingStyle leaves this to its caller, which does
  // its own hiding and showing.
  const bool reshow = !FDockingStyleChanging && FControl != nullptr &&
                      (Value != FControl->GetDockControl() ||
                       (Value == nullptr && (FControl->GetDockControl() == nullptr ||
                                             !GetBars()->IsDefaultDockControl(FControl->GetDockControl()))));
  if (reshow) SetVisible(false);
  FDockControl = Value;
  if (FItemLinks) FItemLinks->ClearItemRects();
  // SetDockControl and SetDockingStyle call each other to keep both values in agreement. The flag
  // stops the echo: the inner call stores its value, and the outer one shows the window and
  // reports the change.
  if (!FDockingStyleChanging) {
    FDockingStyleChanging = true;
    TScopeExit clear([this] { FDockingStyleChanging = false; });
    // Clearing the dock control leaves the style alone, so the toolbar then belongs to the default
    // dock of the same style.
    if (Value != nullptr) SetDockingStyle(Value->GetDockingStyle());
  }
  if (reshow) SetVisible(true);
  if (FControl != nullptr) FControl->SetDockControl(GetRealDockControl());
  // The flag is clear again in the outer call and still set in an inner one, so a change is
  // reported once.
  if (!FDockingStyleChanging) DockingStyleChanged();
}

void TgxBar::SetDockingStyle(TgxBarDockingStyle Value) {
  if (IsManagerLoading()) {
    FLoadedDockingStyle = Value;
    return;
  }
  // Both are compared because an explicit dock control can hide a different FDockingStyle behind
  // its own.
  if (GetDockingStyle() == Value && FDockingStyle == Value) return;
  const bool reshow = !FDockingStyleChanging && FControl != nullptr && FControl->GetDockingStyle() != Value;
  if (reshow) SetVisible(false);
  FDockingStyle = Value;
  if (!FDockingStyleChanging) {
    FDockingStyleChanging = true;
    TScopeExit clear([this] { FDockingStyleChanging = false; });
    // A style chosen on its own means the default dock of that style, so an explicit dock control
    // is given up. When SetDockControl is the caller the flag is set, this step is skipped and the
    // control stays.
    SetDockControl(nullptr);
  }
  if (FItemLinks) FItemLinks->ClearItemRects();
  if (reshow) SetVisible(true);
  if (!FDockingStyleChanging) DockingStyleChanged();
}

void TgxBar::SyncDocking(TgxBarDockingStyle Style, TgxDockControl* ADockControl) {
  // Takes over the docking a window already has. Unlike the setters it neither hides, shows nor
  // places the window, which would disturb a move in progress.
  if (IsManagerLoading()) return;
  TgxBars* bars = GetBars();
  // Must be worked out before the fields below are overwritten, as GetDockingStyle reads them.
  const bool changed = Style != GetDockingStyle();
  if (Style != dsNone) FEverDocked = true;
  FDockingStyle = Style;
  // A default dock follows from the style and is stored as null, so FDockControl names only docks
  // chosen explicitly.
  FDockControl = bars != nullptr && bars->IsDefaultDockControl(ADockControl) ? nullptr : ADockControl;
  if (Style == dsNone && FDockRow != nullptr) SetDockRow(nullptr);
  if (changed) DockingStyleChanged();
}

void TgxBar::ChangeDocking(TgxBarDockingStyle Style, TgxDockControl* ADockControl) {
  if (ADockControl != nullptr && GetBars() != nullptr && GetBars()->IsDefaultDockControl(ADockControl))
    ADockControl = nullptr;
  // With the style unchanged, a null control makes the toolbar leave an explicit dock for the
  // default one. With a new explicit control the style comes from that control, and Style is not
  // used.
  if (Style == GetDockingStyle() || (ADockControl != nullptr && ADockControl != FDockControl))
    SetDockControl(ADockControl);
  else
    SetDockingStyle(Style);
}

Integer TgxBar::GetRow() const {
  // The row's present index is preferred to FRow, since rows added or deleted before it shift the
  // number.
  if (FDockRow != nullptr) {
    const Integer i = FDockRow->GetDockControl()->IndexOfRow(FDockRow);
    if (i >= 0) return i;
  }
  return FRow;
}

void TgxBar::SetRow(Integer Value) {
  Value = std::max(Value, 0);
  if (Value == GetRow() && FDockRow != nullptr) return;
  // Stored before the dock is looked up, so a floating toolbar still remembers the row it was
  // given.
  FRow = Value;
  TgxDockControl* dock = GetRealDockControl();
  if (dock == nullptr) return;
  TgxDockRow* row;
  // With 2 rows present, row 5 normally gives one new row with index 2. While updates are locked
  // or toolbars are being restored, rows are added until index 5 exists, so toolbars restored in
  // any order reach their stored rows. The manager's update pass deletes rows that stay empty.
  if (Value >= dock->RowCount()) {
    row = dock->AddRow();
    const bool fill = FManager != nullptr && (FManager->IsUpdateLocked() || FManager->IsRestoringBarsOrCreating());
    while (fill && dock->RowCount() <= Value) row = dock->AddRow();
  } else {
    row = dock->Rows(Value);
  }
  SetDockRow(row);
  ReportChanged();
  dock->UpdateLayout();
}

void TgxBar::SetDockRow(TgxDockRow* Value) {
  // While the manager is being destroyed, rows are left alone.
  if (FDockRow == Value || IsManagerDestroying()) return;
  if (FDockRow != nullptr) FDockRow->RemoveBar(this, true);
  FDockRow = nullptr;
  if (Value != nullptr) Value->AddBar(this);
}

// ---------------------------------------------------------------- visibility

bool TgxBar::GetVisible() const { return IsManagerLoading() ? FLoadedVisible : FVisible; }

void TgxBar::CreateControl() {
  const TMetaClass* cls = GetControlClass();
  // The class comes from the dock and the cast below is unchecked, so a class not derived from
  // TgxBarControl has to stop here.
  ZDB_ASSERT(cls->InheritsFrom(TgxBarControl::StaticClass()));
  auto* control = static_cast<TgxBarControl*>(cls->Create(FManager));
  control->AttachBar(this);
  FControl = control;
  control->ApplyBarFont();
  control->Perform(CM_FONTCHANGED);
}

void TgxBar::PlaceControl() {
  TgxBars* bars = GetBars();
  if (FControl == nullptr || bars == nullptr) return;
  // The window must not write its intermediate positions back meanwhile.
  FControl->FUpdateLock++;
  // The pointer is tested again on the way out, in case the window went away while it was being
  // placed.
  TScopeExit unlockPlacing([this] {
    if (FControl != nullptr) FControl->FUpdateLock--;
  });
  const TgxBarDockingStyle style = GetDockingStyle();
  if (style != dsNone) {
    TgxDockControl* dock = GetRealDockControl();
    if (dock == nullptr) return;
    FEverDocked = true;
    FControl->ChangeDock(style, dock);
    // The stored position is relative to the dock, while DockBarControl expects screen
    // coordinates, hence the conversion. A dock without a handle cannot convert, and the values
    // pass unchanged.
    POINT p{FDockedLeft, FDockedTop};
    if (dock->HandleAllocated()) ::ClientToScreen(dock->GetHandle(), &p);
    dock->DockBarControl(FControl, TPoint{p.x, p.y}, true);
  } else {
    FControl->ChangeDock(dsNone, nullptr);
    const TSize size = FControl->GetSizeForDockingStyle(dsNone);
    FControl->SetBounds(FFloatLeft, FFloatTop, size.cx, size.cy);
  }
  // A docked toolbar is shown with its dock. A floating one is a window of its own and appears
  // only if the main form is on screen.
  bool show = style != dsNone;
  if (!show && FManager != nullptr) {
    TCustomForm* form = FManager->MainForm();
    bool showing = form != nullptr && form->HandleAllocated();
    // Goes from the main form up through its parents to the top-level window; one minimized window
    // on the way keeps the toolbar hidden.
    for (HWND w = showing ? form->GetHandle() : nullptr; w != nullptr; w = ::GetParent(w)) {
      if (IsIconic(w)) showing = false;
      if ((GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD) == 0) break;
    }
    // With the option to hide floating toolbars of an inactive form, the form has to be the active
    // window, unless the user is customizing.
    show = showing && (!FManager->GetHideFloatingBarsWhenInactive() || FManager->IsCustomizing() ||
                       (form != nullptr && form->HandleAllocated() && GetActiveWindow() == form->GetHandle()));
  }
  if (show && FControl->HandleAllocated()) {
    FControl->SetVisible(true);
    // SW_SHOWNA shows the window without activating it, so the form keeps the focus.
    ShowWindow(FControl->GetHandle(), SW_SHOWNA);
  }
  // The toolbar now has its place and no longer waits to be restored. The early return above, for
  // a missing dock, leaves it on that list.
  if (FManager != nullptr) FManager->RemoveRestoringBar(this);
}

void TgxBar::ControlDestroyed(TgxBarControl* AControl) {
  // The test keeps a late notice from an old window from clearing the pointer to its successor.
  if (FControl == AControl) FControl = nullptr;
}

void TgxBar::SetVisible(bool Value) {
  if (Value && IsManagerDestroying()) return;
  // Hiding a toolbar that is already hidden still has a meaning: it cancels a pending restore,
  // which would otherwise bring the toolbar back.
  if (!Value && !FVisible && FManager != nullptr) FManager->RemoveRestoringBar(this);
  if (IsManagerLoading()) {
    if (Value != FVisible) FInternallyHidden = false;
    FLoadedVisible = Value;
    return;
  }
  if (FVisible == Value) return;
  FInternallyHidden = false;
  // The position can be read only while the window exists, so it is stored before the window is
  // freed below.
  if (!Value && FControl != nullptr) FControl->StoreBarPosition();
  FVisible = Value;
  if (Value) {
    // Without a manager the toolbar only remembers that it is to be visible; no window is created.
    if (FManager == nullptr) return;
    CreateControl();
    // The links go in before placing, because placing asks the window for its size.
    FControl->AssignItemLinks(FItemLinks.get());
    PlaceControl();
  } else if (FControl != nullptr) {
    TgxBarControl* control = FControl;
    FControl = nullptr;
    FreeObject(control);
  }
  ReportChanged();
  // The event is held back while toolbars are being restored or the manager is going, since then
  // the change is not an ordinary showing or hiding.
  if (FManager != nullptr && !FManager->IsDestroying() && !FManager->HasInternalState(bmsRestoringBars) &&
      FManager->OnBarVisibleChange)
    FManager->OnBarVisibleChange(FManager, this);
}

void TgxBar::ApplyLoadedValues() {
  FPredefined = true;
  // By now the manager must have finished loading, or the setters would write back into the loaded
  // fields instead of acting.
  TgxDockControl* dock = FLoadedDockControl;
  const TgxBarDockingStyle style = FLoadedDockingStyle;
  const bool visible = FLoadedVisible;
  SetDockControl(dock);
  // A dock control brings its own style along, so the loaded style matters only without one.
  // Visibility follows last, so the window is created in its final dock.
  if (dock == nullptr) SetDockingStyle(style);
  SetVisible(visible);
}

// ---------------------------------------------------------------- merging

TgxBar* TgxBar::GetMergedWith() const {
  return FMergeData ? static_cast<TgxBar*>(FMergeData->MergedWith) : nullptr;
}

Integer TgxBar::GetMergedBarCount() const {
  return FMergeData ? static_cast<Integer>(FMergeData->MergedBarList.size()) : 0;
}

void TgxBar::Merge(TgxBar* Bar) {
  // The checks come before any change, so a refused merge leaves both toolbars as they were.
  // Merging is one level deep: a merged toolbar cannot take in others, and one that holds merged
  // toolbars cannot be merged.
  if (GetMergedWith() != nullptr)
    throw EgxException(GetResourceStringText(&gxSBAR_CANTMERGEWITHMERGEDTOOLBAR));
  if (Bar == nullptr || Bar == this) throw EgxException(GetResourceStringText(&gxSBAR_CANTMERGETOOLBAR));
  if (Bar->GetMergedWith() == this)
    throw EgxException(Format(GetResourceStringText(&gxSBAR_TOOLBARSALREADYMERGED), Bar->FCaption, FCaption));
  if (Bar->GetMergedBarCount() > 0)
    throw EgxException(Format(GetResourceStringText(&gxSBAR_TOOLBARHASMERGEDTOOLBARS), Bar->FCaption));
  const bool wasMerged = Bar->GetMergedWith() != nullptr;
  // A toolbar that belongs to another host moves over directly and is not shown in between.
  if (wasMerged) Bar->GetMergedWith()->InternalUnMerge(Bar, false);
  SetMergingBar(Bar);
  TScopeExit clear([] { SetMergingBar(nullptr); });
  Bar->FMergeData->MergedWith = this;
  FMergeData->MergedBarList.push_back(Bar);
  if (FManager != nullptr && FItemLinks && Bar->FItemLinks) {
    TUpdateGuard<TgxBarManager> update(FManager);
    FItemLinks->Merge(Bar->FItemLinks.get());
  }
  // A toolbar taken over from another host is already hidden. Storing its visibility now would
  // record false, so the value from its first merge is kept.
  if (!wasMerged) Bar->FMergeData->VisibleBeforeMerging = Bar->GetVisible();
  Bar->SetVisible(false);
}

void TgxBar::UnMerge(TgxBar* Bar) {
  if (Bar == this) throw EgxException(GetResourceStringText(&gxSBAR_CANTUNMERGETOOLBAR));
  // Null stands for all merged toolbars. One that is not merged anywhere is ignored, while one
  // merged into a different host raises an exception.
  if (Bar != nullptr) {
    if (Bar->GetMergedWith() == nullptr) return;
    if (Bar->GetMergedWith() != this)
      throw EgxException(Format(GetResourceStringText(&gxSBAR_TOOLBARSARENOTMERGED), Bar->FCaption, FCaption));
  }
  InternalUnMerge(Bar, true);
}

void TgxBar::InternalUnMerge(TgxBar* Bar, bool RestoreVisibility) {
  auto& list = FMergeData->MergedBarList;
  if (list.empty()) return;
  // The loops below erase from the list, so they run over a separate one. When all leave, the one
  // merged last goes first.
  std::vector<TgxBar*> targets;
  if (Bar != nullptr)
    targets.push_back(Bar);
  else
    for (auto it = list.rbegin(); it != list.rend(); ++it) targets.push_back(static_cast<TgxBar*>(*it));
  // The links are separated under one update lock. If the manager is being destroyed this is
  // skipped, and only the merge records below are cleared.
  if (FManager != nullptr && FItemLinks && !FManager->IsDestroying()) {
    TUpdateGuard<TgxBarManager> update(FManager);
    for (TgxBar* b : targets) FItemLinks->Unmerge(b);
  }
  for (TgxBar* b : targets) {
    b->FMergeData->MergedWith = nullptr;
    list.erase(std::remove(list.begin(), list.end(), b), list.end());
    if (RestoreVisibility) b->SetVisible(b->FMergeData->VisibleBeforeMerging);
  }
  // A toolbar made only to hold merged ones has no use once the last has left: it is hidden or
  // freed. After FreeObject this object is gone, so no code may be added behind it. A toolbar
  // already in its destructor must not come here.
  if (list.empty() && FMergeData->CreatedByMerge && !IsDestroying()) {
    if (KeepWhenEmptyAfterUnmerge) {
      FMergeData->VisibleAfterCustomizing = GetVisible();
      SetVisible(false);
      SetHidden(true);
    } else {
      FreeObject(this);
    }
  }
}

// ---------------------------------------------------------------- TgxBars

bool (*TgxBars::IsCtrlDown)() = [] { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; };

TgxBars::TgxBars(TgxBarManager* AManager) : TuiComponentCollection(AManager, TgxBar::StaticClass()), FManager(AManager) {
  FManager->IsBarNameTaken = [this](const String& Name) {
    for (Integer i = 0; i < GetCount(); ++i)
      if (GetBar(i)->GetName() == Name) return true;
    // Component names must be unique within their owner, so a name used by another component there
    // is taken as well.
    TComponent* owner = FManager->GetOwner();
    return owner != nullptr && owner->FindComponent(Name) != nullptr;
  };
  FManager->IsBarCaptionTaken = [this](const String& Caption) {
    for (Integer i = 0; i < GetCount(); ++i)
      if (GetBar(i)->GetCaption() == Caption) return true;
    return false;
  };
  // The update pass: the dock sites drop their empty rows and lay out again,
  // changed toolbars rebuild.
  FManager->OnUpdateBarsRebuild = [this](TgxBarManager*) {
    for (Integer i = 0; i < FManager->GetDockControlCount(); ++i)
      if (auto* dock = dynamic_cast<TgxDockControl*>(FManager->GetDockControl(i))) {
        dock->DeleteEmptyRows();
        if (dock->HandleAllocated() && dock->GetVisible()) {
          dock->UpdateLayout();
          SendMessageA(dock->GetHandle(), WM_NCPAINT, 0, 0);
        }
      }
    for (Integer i = 0; i < GetCount(); ++i)
      if (TgxBar* bar = GetBar(i); bar->GetChanged() && bar->GetControl() != nullptr) {
        // Cleared before the rebuild, so a change reported during it is kept for the next pass.
        // Toolbars without a window keep their flag.
        bar->SetChanged(false);
        bar->GetControl()->RebuildBar();
      }
  };
  // A default dock needs a parent window. With an owner that is no window control none are
  // created, which is one reason why docks are tested for null throughout.
  if (auto* owner = dynamic_cast<TWinControl*>(FManager->GetOwner())) {
    for (TgxBarDockingStyle style : {dsLeft, dsTop, dsRight, dsBottom}) {
      auto* dock = new TgxDockControl(nullptr, style, FManager);
      FDockControls[style] = dock;
      dock->SetParent(owner);
    }
  }
}

TgxBars::~TgxBars() {
  // The order matters: the timer must not fire into a dying collection, and the toolbars leave
  // their dock rows while being destroyed, so they go before the docks.
  StopDockingTimer();
  Clear();
  for (TgxDockControl*& dock : FDockControls) {
    TgxDockControl* d = dock;
    // The entry is cleared before the dock is freed, so a lookup made during its destruction does
    // not return it.
    dock = nullptr;
    if (d != nullptr) FreeObject(d);
  }
  // The callbacks capture this collection, and the manager could call them after it is gone.
  FManager->IsBarNameTaken = nullptr;
  FManager->IsBarCaptionTaken = nullptr;
  FManager->OnUpdateBarsRebuild = nullptr;
}

void TgxBars::DockControlDestroyed(TgxDockControl* Control) {
  for (TgxDockControl*& dock : FDockControls)
    if (dock == Control) dock = nullptr;
}

bool TgxBars::IsDefaultDockControl(const TgxDockControl* Control) const {
  if (Control == nullptr) return false;
  for (TgxDockControl* dock : FDockControls)
    if (dock == Control) return true;
  return false;
}

TgxBar* TgxBars::Add() { return static_cast<TgxBar*>(AppendItem()); }

void TgxBars::RebuildBars() {
  for (Integer i = 0; i < GetCount(); ++i)
    if (TgxBarControl* control = GetBar(i)->GetControl()) control->RebuildBar();
}

void TgxBars::AssignItemName(TuiComponentCollectionItem* Item) {
  // For a manager named BarManager1 the unique name is built from "BarManager1Bar".
  Item->SetName(FManager->GetUniqueBarName(FManager->GetName() + "Bar"));
}

void TgxBars::FireOnChange(TuiComponentCollectionItem* Item, TuiCollectionChange Action) {
  TuiComponentCollection::FireOnChange(Item, Action);
  if (Item != nullptr && Action == uinChanged && !FManager->IsDestroying()) FManager->DesignerModified();
}

void TgxBars::DockBarControl(TgxBarControl* ABarControl, TgxBarDockingStyle Style, TgxDockControl* ADockControl,
                             const TPoint& ScreenPoint) {
  TgxDockControl* dock = ADockControl != nullptr ? ADockControl : GetDockControl(Style);
  if (dock != nullptr) dock->DockBarControl(ABarControl, ScreenPoint, true);
}

void TgxBars::UndockBarControl(TgxBarControl* ABarControl, TgxBarDockingStyle Style, TgxDockControl* ADockControl) {
  TgxDockControl* dock = ADockControl != nullptr ? ADockControl : GetDockControl(Style);
  if (dock != nullptr) dock->UndockBarControl(ABarControl, true);
}

TPoint TgxBars::GetGrabOffset(TgxBarControl* ABarControl, TgxBarDockingStyle Style) {
  if (FMoving && ABarControl == FMovingBarControl && Style == FMovingStartStyle) {
    if (Style == dsLeft || Style == dsRight) return TPoint{-FMoveOffset.X, FGrabPoint.Y};
    if (Style == dsNone) return FGrabPoint;
    return TPoint{FGrabPoint.X, -FMoveOffset.Y};
  }
  return ABarControl->GetGrabOffset(Style);
}

// ---------------------------------------------------------------- moving

void TgxBars::StopDockingTimer() {
  // A timer set without a window is known only by the id SetTimer returned, so the id is passed
  // with a null window and then reset to mean that no timer runs.
  if (FDockingTimer != 0) KillTimer(nullptr, FDockingTimer);
  FDockingTimer = 0;
}

namespace {
TgxBars* gTimerBars = nullptr;
}

void CALLBACK TgxBars::DockingTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  TgxBars* bars = gTimerBars;
  if (bars == nullptr || bars->FMovingBarControl == nullptr) return;
  bars->StopDockingTimer();
  POINT p;
  GetCursorPos(&p);
  bars->MoveStep(bars->FMovingBarControl, TPoint{p.x + bars->FMoveOffset.X, p.y + bars->FMoveOffset.Y}, true);
}

bool TgxBars::FindTarget(TgxBarControl* ABarControl, const TPoint& P, TgxBarDockingStyle& Style,
                         TgxDockControl*& Target) {
  TgxBar* bar = ABarControl->GetBar();
  // The default docks are listed first, then the manager's others, each once. Of two docks with
  // the same style whose zones overlap, the one listed earlier wins.
  std::vector<TgxDockControl*> docks;
  for (TgxBarDockingStyle s : {dsLeft, dsTop, dsRight, dsBottom})
    if (FDockControls[s] != nullptr) docks.push_back(FDockControls[s]);
  for (Integer i = 0; i < FManager->GetDockControlCount(); ++i)
    if (auto* d = dynamic_cast<TgxDockControl*>(FManager->GetDockControl(i));
        d != nullptr && std::find(docks.begin(), docks.end(), d) == docks.end())
      docks.push_back(d);
  // Where zones overlap at a corner this order decides, so left and right win over top and bottom.
  for (TgxBarDockingStyle s : {dsLeft, dsRight, dsTop, dsBottom})
    for (TgxDockControl* d : docks) {
      if (d->GetDockingStyle() != s || !d->HandleAllocated() || !IsWindowVisible(d->GetHandle())) continue;
      if (!FManager->CanDocking(bar, s, d)) continue;
      const TRect z = d->GetDockZoneRect();
      // Left and top edges belong to the zone, right and bottom do not, so a point on the line
      // between two adjoining zones falls into one of them.
      if (!(P.X >= z.Left && P.X < z.Right && P.Y >= z.Top && P.Y < z.Bottom)) continue;
      // The point may lie in the zone while another window covers the dock's parent. The
      // grandparent is asked which visible child is at that point, and the dock is passed over if
      // it is not the parent. A dock directly on a top-level form has no grandparent and skips
      // this test.
      if (TWinControl* parent = d->GetParent(); parent != nullptr && parent->GetParent() != nullptr &&
                                                 parent->GetParent()->HandleAllocated()) {
        POINT q{P.X, P.Y};
        HWND grand = parent->GetParent()->GetHandle();
        ::ScreenToClient(grand, &q);
        if (ChildWindowFromPointEx(grand, q, CWP_SKIPINVISIBLE) != parent->GetHandle()) continue;
      }
      Style = s;
      Target = d;
      return true;
    }
  return false;
}

void TgxBars::MoveStep(TgxBarControl* W, TPoint P, bool ByTimer) {
  TgxBarDockingStyle style = dsNone;
  TgxDockControl* target = nullptr;
  bool found = false;
  // Holding Ctrl during a drag skips the search, so the toolbar is treated as floating wherever it
  // is.
  if (!(FMoving && IsCtrlDown())) {
    found = FindTarget(W, P, style, target);
    // P is the cursor shifted by FMoveOffset. If that point meets no dock, the plain cursor
    // position gets a second try.
    if (!found && FMoving)
      found = FindTarget(W, TPoint{P.X - FMoveOffset.X, P.Y - FMoveOffset.Y}, style, target);
  }
  // Floating can be forbidden as well. With no permitted dock under the point the toolbar then
  // stays where it is.
  if (!FManager->CanDocking(W->GetBar(), found ? style : dsNone, found ? target : nullptr)) return;
  // A mouse move does not dock a floating toolbar at once: it restarts the waiting time and is
  // itself handled as a floating move.
  if (W->IsFloating() && found && !ByTimer) {
    StopDockingTimer();
    gTimerBars = this;
    FDockingTimer = SetTimer(nullptr, 0, static_cast<UINT>(std::max(FManager->GetWaitForDockingTime(), 1)),
                             DockingTimerProc);
    found = false;
    style = dsNone;
    target = nullptr;
  }
  FPositioningByTimer = ByTimer;
  TScopeExit clearTimerFlag([this] { FPositioningByTimer = false; });
  if (!found) {
    // The offset only has a meaning against the rows of a dock; a floating window follows the
    // cursor itself.
    P = TPoint{P.X - FMoveOffset.X, P.Y - FMoveOffset.Y};
  }
  // Dock and style are unchanged, so the window is only shifted. Everything below is for a change
  // of dock, which also changes the window's size.
  if (style == W->GetDockingStyle() && target == W->GetDockControl()) {
    if (!W->IsFloating()) {
      target->MoveBarControl(W, P);
    } else {
      const TPoint g = GetGrabOffset(W, dsNone);
      W->SetBounds(P.X - g.X, P.Y - g.Y, W->GetWidth(), W->GetHeight());
    }
    return;
  }
  // Hidden during the change, so the steps between the old and the new place are not seen.
  if (W->HandleAllocated()) ShowWindow(W->GetHandle(), SW_HIDE);
  if (!W->IsFloating()) {
    if (TgxDockControl* old = W->GetDockControl()) old->UndockBarControl(W, true);
    if (W->GetItemLinks() != nullptr) W->GetItemLinks()->ClearItemRects();
  }
  if (found) {
    // While the count is raised, the window does not write its passing position back to the
    // toolbar. The scope exit lowers it again even if the change throws.
    W->FUpdateLock++;
    {
      TScopeExit unlock([W] { W->FUpdateLock--; });
      W->ChangeDock(style, target);
    }
    DockBarControl(W, style, target, P);
  } else {
    W->ChangeDock(dsNone, nullptr);
    // The floating shape differs from the docked one, so the size is worked out again and not
    // taken from the window.
    const TSize size = W->GetSizeForDockingStyle(dsNone);
    const TPoint g = GetGrabOffset(W, dsNone);
    W->SetBounds(P.X - g.X, P.Y - g.Y, size.cx, size.cy);
  }
  if (W->HandleAllocated()) ShowWindow(W->GetHandle(), SW_SHOWNA);
}

void TgxBars::MoveBarControl(TgxBarControl* W) {
  if (!W->CanMoveBar()) return;
  TgxBar* bar = W->GetBar();
  if (!W->IsFloating())
    if (TgxDockCol* col = W->GetDockCol()) col->Pos = TPoint{bar->GetDockedLeft(), bar->GetDockedTop()};
  FMoving = true;
  FMovingStartStyle = W->GetDockingStyle();
  FMoveOffset = TPoint{};
  FGrabPoint = TPoint{};
  W->SetMoving(true);
  POINT cursor;
  GetCursorPos(&cursor);
  RECT wr;
  // Read before the toolbar is undocked below, since both the place to dock it again and the grab
  // point depend on where it was when the drag began.
  GetWindowRect(W->GetHandle(), &wr);
  if (!W->IsFloating()) {
    TgxDockControl* dock = W->GetDockControl();
    TgxDockRow* row = W->GetDockRow();
    const Integer rowIndex = dock->IndexOfRow(row);
    const TPoint origin{wr.left, wr.top};
    // The toolbar is taken out and docked again at the same place. In between, the row's column
    // count tells whether it was alone there, and the dock's zones are measured without it.
    dock->UndockBarControl(W, false);
    Integer lo, hi;
    if (row != nullptr && row->ColCount() == 0 && rowIndex < dock->RowCount()) {
      dock->GetDockZone(rowIndex - 1, 1, lo, hi);
    } else {
      Integer plo, phi, lo0, hi0;
      dock->GetDockZone(rowIndex - 1, 2, plo, phi);
      dock->GetDockZone(rowIndex, 0, lo0, hi0);
      lo = std::max(plo, phi - (hi0 - lo0));
      hi = hi0;
    }
    POINT mid{0, 0};
    if (dock->IsHorizontal())
      mid.y = (lo + hi) / 2;
    else
      mid.x = (lo + hi) / 2;
    ::ClientToScreen(dock->GetHandle(), &mid);
    // The offset leads from the cursor to the middle of the zone, across the dock only. With the
    // middle at y 50 and the cursor at y 58 it is -8, so the first step works with y 50, and a
    // small movement does not carry the toolbar into a neighbouring row.
    if (dock->IsHorizontal())
      FMoveOffset = TPoint{0, mid.y - cursor.y};
    else
      FMoveOffset = TPoint{mid.x - cursor.x, 0};
    W->FUpdateLock++;
    {
      TScopeExit unlock([W] { W->FUpdateLock--; });
      dock->DockBarControl(W, origin, false);
    }
  }
  FGrabPoint = TPoint{cursor.x - wr.left, cursor.y - wr.top};
  // Pending paint messages are carried out first, so the windows are up to date before the loop
  // below takes over.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&msg);
  HWND capture = FManager->GetWindowForMessages();
  if (capture == nullptr) capture = W->GetHandle();
  SetCapture(capture);
  // No cursor is ever at this position, so the first mouse move is not taken for a repeated one.
  TPoint last{-100000, -100000};
  // Runs on each way out of the loop, exceptions included. The capture is released only if it is
  // still held here, and column positions are saved only if the toolbar ended up docked.
  TScopeExit finish([&] {
    StopDockingTimer();
    if (GetCapture() == capture) ReleaseCapture();
    FMoving = false;
    W->SetMoving(false);
    if (!W->IsFloating())
      if (TgxDockControl* d = W->GetDockControl()) d->SaveColumnPositions();
    FMovingBarControl = nullptr;
  });
  // The drag lasts as long as the window holds the capture, so whatever takes the capture away
  // also ends the drag.
  while (GetCapture() == capture) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // This inner loop has swallowed WM_QUIT; it is posted again so that the application's main
      // loop receives it too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Pressing or releasing Ctrl changes where the toolbar may go although the mouse stands still.
    // The key is therefore turned into a mouse move, and the last position is reset so that the
    // comparison below does not drop it.
    if ((msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) && msg.wParam == VK_CONTROL) {
      last = TPoint{-100000, -100000};
      GetCursorPos(&cursor);
      msg.message = WM_MOUSEMOVE;
    }
    // Escape ends the drag where the toolbar stands; nothing is moved back. Other keys are dropped
    // on the next line, so they do not reach the form during a drag.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) continue;
    if (msg.message == WM_MOUSEMOVE) {
      GetCursorPos(&cursor);
      // Windows can send mouse moves although the cursor has not moved, for instance after a
      // window was shown or hidden. Skipping them avoids needless layouts.
      if (cursor.x == last.X && cursor.y == last.Y) continue;
      last = TPoint{cursor.x, cursor.y};
      MoveStep(W, TPoint{cursor.x + FMoveOffset.X, cursor.y + FMoveOffset.Y}, false);
      continue;
    }
    if (msg.message == WM_LBUTTONUP) break;
    // The remaining messages, such as paints and timers, are dispatched as usual, so the
    // application stays drawn while the drag goes on.
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
