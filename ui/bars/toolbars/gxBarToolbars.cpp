/*
 * Keeps a toolbar's settings apart from its window: the bar object persists, while its
 * TgxBarControl is created when the bar is shown and freed when it is hidden. Many setters store a
 * value and then rebuild, reframe or move the window if there is one. Docking is a style plus an
 * optional site; SetDockingStyle and SetDockControl call each other to keep the two in step, and
 * FDockingStyleChanging stops the recursion. While the manager loads, docking and visibility go
 * into the FLoaded fields, which ApplyLoadedValues applies later. Merging adds another bar's links
 * to this one and hides that bar.
 */
#include "gxBarToolbars.h"

#include <algorithm>

#include "gxBarCaptionButtons.h"
#include "gxBarControl.h"
#include "gxBarDockSites.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarItems.h"
#include "gxBarStrs.h"
#include "Bitmap.h"
#include "Forms.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/UpdateGuard.h"
#include "gxCore.h"

// ---------------------------------------------------------------- TgxBar

TgxBar::TgxBar(TComponent* AOwner) : TuiComponentCollectionItem(AOwner) {
  FEditFont = std::make_unique<TFont>();
  FFont = std::make_unique<TFont>();
  // Font and pictures can be edited in place without going through a setter, so their change
  // events are what bring such edits to the window.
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
  // Set first because InternalUnMerge checks it: a bar created by merging would otherwise free
  // itself again when its last merged bar leaves.
  IncludeState(csDestroying);
  if (OnDestroy) OnDestroy(this);
  // Reported only when a single bar goes, not when the manager takes all its bars down.
  if (FManager != nullptr && !FManager->IsDestroying() && FManager->OnBarDelete) FManager->OnBarDelete(FManager, this);
  FCaptionButtons.reset();
  if (auto* into = GetMergedWith()) {
    // An exception must not leave a destructor, so a failure to leave the host bar goes to
    // HandleDestroyError and the cleanup continues.
    try {
      into->InternalUnMerge(this, false);
    } catch (...) {
      HandleDestroyError(this);
    }
  }
  // Each call removes the entry it was given, so the loop ends. It has to run before FMergeData is
  // released, since InternalUnMerge works on that list.
  while (!FMergeData->MergedBarList.empty())
    InternalUnMerge(static_cast<TgxBar*>(FMergeData->MergedBarList.back()), false);
  FMergeData.reset();
  if (FControl != nullptr) {
    TgxBarControl* control = FControl;
    // The pointer is cleared before the window is freed, so code that runs during its destruction
    // finds no control. Writing FVisible directly avoids the position saving and the events of
    // SetVisible.
    FControl = nullptr;
    FVisible = false;
    FreeObject(control);
  }
  if (FDockRow != nullptr) FDockRow->RemoveBar(this, true);
  FDockRow = nullptr;
  if (FManager != nullptr && FManager->GetMainMenuBar() == this) FManager->SetMainMenuBar(nullptr);
  if (FManager != nullptr) FManager->RemoveRestoringBar(this);
  // Released after the window, which was given these links when the bar was shown.
  FItemLinks.reset();
  // These objects are destroyed only after this body ends; without their handlers they cannot call
  // back into a bar that is half gone.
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
  // Created once and kept if the parent is set again, so links already added survive.
  if (!FItemLinks) FItemLinks = std::make_unique<TgxBarItemLinks>(FManager, this);
  FItemLinks->SetUsesRecent(FUseRecentItems);
  // The handler is taken off while the manager's font is copied. FontChanged would otherwise treat
  // the copy as the bar's own font and set FUseOwnFont.
  auto handler = std::move(FFont->OnChange);
  FFont->OnChange = nullptr;
  FFont->Assign(FManager->GetFont());
  FFont->OnChange = std::move(handler);
  if (!FManager->IsLoading()) {
    if (FManager->OnBarAdd) FManager->OnBarAdd(FManager, this);
    ReportChanged();
  }
}

void TgxBar::SetName(const String& NewName) {
  // With the name locked, the component keeps its name and the requested one is only noted in
  // OldName.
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
  // Has no effect between two bars of the same manager, because SetCaption refuses a caption
  // another bar holds.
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
  // Assigning the font fires FontChanged, which turns FUseOwnFont on, so the flag has to be copied
  // afterwards. If the source has it off, SetUseOwnFont also puts the manager's font back.
  FFont->Assign(bar->FFont.get());
  SetUseOwnFont(bar->FUseOwnFont);
  // Last, so that a window created here starts with the settings copied above.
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
  // The control's background bitmap is dropped first, so that the rebuild does not paint from the
  // old picture.
  FControl->FreeBackgroundBitmap();
  RebuildControl();
}

// The site a bar docks at chooses the window class, which is why moving to another site can mean
// creating a new window.
const TMetaClass* TgxBar::GetControlClass() {
  if (TgxDockControl* dock = GetRealDockControl()) return dock->GetBarControlClass();
  return TgxBarControl::StaticClass();
}

TgxBars* TgxBar::GetBars() const { return FManager != nullptr ? FManager->GetBars() : nullptr; }

// An explicit site wins. Otherwise the style selects the manager's default site for that edge.
// Floating bars and bars without a manager get null.
TgxDockControl* TgxBar::GetRealDockControl() const {
  if (TgxDockControl* dock = GetDockControl()) return dock;
  const TgxBarDockingStyle style = GetDockingStyle();
  if (style != dsNone && GetBars() != nullptr) return GetBars()->GetDockControl(style);
  return nullptr;
}

IgxBarPainter* TgxBar::GetPainter() const {
  if (TgxDockControl* dock = GetRealDockControl()) return dock->GetPainter();
  return FManager != nullptr ? FManager->DefaultPainter() : nullptr;
}

// Goes round the list: with 3 bars, index 2 leads to (2 + 1) % 3 = 0. With fewer than two bars
// there is no next one.
TgxBar* TgxBar::GetNextBar() const {
  TgxBars* bars = GetBars();
  if (bars == nullptr || bars->GetCount() < 2) return nullptr;
  const Integer i = GetIndex();
  return bars->GetBar((i + 1) % bars->GetCount());
}

bool TgxBar::CanClose() const { return FAllowClose && !FIsMainMenu; }

// dsNone stands for floating, so it counts as a place too. The bar's and the manager's sets are
// judged separately, and moving is blocked only when one of them alone holds all five styles.
bool TgxBar::CanMove() const {
  const TgxBarDockingStyles all{dsNone, dsLeft, dsTop, dsRight, dsBottom};
  auto holdsAll = [&](TgxBarDockingStyles s) {
    for (TgxBarDockingStyle d : {dsNone, dsLeft, dsTop, dsRight, dsBottom})
      if (!s.Contains(d)) return false;
    return true;
  };
  (void)all;
  return !holdsAll(FNotDocking) && !(FManager != nullptr && holdsAll(FManager->GetNotDocking()));
}

bool TgxBar::CanHaveSizeGrip() const {
  return FBorderStyle == bbsNone && GetDockingStyle() == dsBottom && FWholeRow;
}

bool TgxBar::HasSizeGrip() const {
  if (!CanHaveSizeGrip() || !FSizeGrip) return false;
  if (FControl != nullptr && FControl->IsOwnerFormMaximized()) return false;
  // Without a window there is no position to check, so the settings alone decide.
  if (FControl == nullptr || !FControl->HandleAllocated()) return true;
  // Only while the bar sits at the bottom of each parent's client area.
  HWND wnd = FControl->GetHandle();
  // Climbs from the bar through its parents, comparing bottoms in screen coordinates. If the bar
  // ends at 700 and its parent's client area at 720, something lies below it and there is no grip.
  while (HWND parent = ::GetParent(wnd)) {
    // GetParent returns the owner of a top-level window, so the climb stops at the first window
    // without WS_CHILD.
    if ((GetWindowLongPtrA(wnd, GWL_STYLE) & WS_CHILD) == 0) break;
    RECT r, client;
    GetWindowRect(wnd, &r);
    GetClientRect(parent, &client);
    POINT bottom{0, client.bottom};
    ::ClientToScreen(parent, &bottom);
    if (r.bottom != bottom.y) return false;
    // An MDI child ends the climb: the grip belongs to that form, wherever it lies inside the main
    // form.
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
  // Size and position stay the same; SWP_FRAMECHANGED makes Windows recalculate the non-client
  // area, so that a changed border takes effect.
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
  // Captions stay unique within a manager: a caption another bar holds is ignored without an
  // error, and callers can tell only by reading the caption back.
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
  // A main menu always stays multi-line, so switching this off is ignored for it.
  if (FMultiLine == Value || (FIsMainMenu && !Value)) return;
  FMultiLine = Value;
  if (FControl != nullptr && !FControl->IsFloating()) RebuildControl();
}

void TgxBar::SetNotDocking(TgxBarDockingStyles Value) {
  FNotDocking = Value;
  RebuildControl();
}

void TgxBar::SetOneOnRow(bool Value) {
  // While the site is destroying a bar's handle, the flag keeps its value.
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
  if (FControl != nullptr && !FControl->IsFloating() && GetVisible()) {
    // Hiding frees the window and showing docks a new one, so the bar is placed afresh under the
    // new setting.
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
  if (FManager != nullptr) FManager->BeginUpdate();
  // Runs on every way out, exceptions included, so the manager's update lock stays balanced.
  TScopeExit endUpdate([this] {
    if (FManager != nullptr) FManager->EndUpdate();
  });
  // A manager has one main menu bar. The previous one gives up the role first, which also clears
  // the manager's pointer before it is set to this bar.
  if (Value && FManager != nullptr && FManager->GetMainMenuBar() != nullptr && FManager->GetMainMenuBar() != this)
    FManager->GetMainMenuBar()->SetIsMainMenu(false);
  // Must change before the calls below: SetMultiLine(false) would be ignored while the bar still
  // counted as the main menu.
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
  // A font change made outside SetUseOwnFont counts as the user's choice and switches the bar to
  // its own font. FEditFont keeps a copy of that font.
  if (!FInternalFontChange) FUseOwnFont = true;
  if (FUseOwnFont) FEditFont->Assign(FFont.get());
  if (FControl != nullptr) FControl->ApplyBarFont();
}

void TgxBar::SetUseOwnFont(bool Value) {
  if (FUseOwnFont == Value) return;
  // Assigning the manager's font below fires FontChanged. Without this flag, turning the own font
  // off would turn it straight on again.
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
  // Docked positions are never negative: -15 is stored as 0.
  FDockedLeft = std::max(Value, 0);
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

// Unlike the docked positions, these values are stored unclamped: a monitor to the left of or
// above the primary one has negative screen coordinates.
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
  // Calls nest, and only the outermost one clears the pending mark, so an inner pair cannot lose a
  // move already requested.
  if (FPositionUpdateLock++ == 0) FNeedPositionUpdate = false;
}

void TgxBar::EndPositionUpdate() {
  // Only the last matching call moves the window, once. Setting FloatLeft and FloatTop inside a
  // pair gives one move instead of two.
  if (--FPositionUpdateLock > 0) return;
  if (FNeedPositionUpdate) {
    FNeedPositionUpdate = false;
    UpdateControlPosition();
  }
}

void TgxBar::UpdateControlPosition() {
  // While FStoringPosition is set, the position setters only record values and leave the window
  // where it is.
  if (FControl == nullptr || FStoringPosition) return;
  if (GetBars() != nullptr && GetBars()->IsMoving()) return;
  if (!FControl->IsFloating()) {
    // A docked bar is taken out of its site without a layout update and docked again at the new
    // position; the layout is updated by that second step.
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
  if (IsManagerLoading()) return FLoadedDockingStyle;
  // A site's style follows from its alignment, so it takes precedence over the stored style.
  if (FDockControl != nullptr) return FDockControl->GetDockingStyle();
  return FDockingStyle;
}

TgxBarDockingStyle TgxBar::GetDockedDockingStyle() const {
  return FDockedDockControl != nullptr ? FDockedDockControl->GetDockingStyle() : FDockedDockingStyle;
}

void TgxBar::SetDockedDockControl(TgxDockControl* Value) {
  // Sites of another manager are silently ignored.
  if (Value != nullptr && Value->GetBarManager() != FManager) return;
  FDockedDockControl = Value;
  ReportChanged();
}

void TgxBar::DockingStyleChanged() {
  if (FManager != nullptr) FManager->DoBarDockingStyleChange(this);
}

void TgxBar::SetDockControl(TgxDockControl* Value) {
  if (Value != nullptr && Value->GetBarManager() != FManager) return;
  if (IsManagerLoading()) {
    FLoadedDockControl = Value;
    return;
  }
  if (FDockControl == Value) return;
  // A bar whose window exists may need a different window class at the new site, so it is hidden,
  // which frees the window, and shown again. Nested calls from SetDockingStyle leave this to the
  // outer call.
  const bool reshow = !FDockingStyleChanging && FControl != nullptr &&
                      (Value != FControl->GetDockControl() ||
                       (Value == nullptr && (FControl->GetDockControl() == nullptr ||
                                             !GetBars()->IsDefaultDockControl(FControl->GetDockControl()))));
  if (reshow) SetVisible(false);
  FDockControl = Value;
  if (FItemLinks) FItemLinks->ClearItemRects();
  if (!FDockingStyleChanging) {
    FDockingStyleChanging = true;
    TScopeExit clear([this] { FDockingStyleChanging = false; });
    // With the flag set, SetDockingStyle only records the site's style; it does not call back
    // here, reshow the bar or raise the event.
    if (Value != nullptr) SetDockingStyle(Value->GetDockingStyle());
  }
  if (reshow) SetVisible(true);
  if (FControl != nullptr) FControl->SetDockControl(GetRealDockControl());
  // The guard above has cleared the flag by now in the outer call, so one change of docking raises
  // one event.
  if (!FDockingStyleChanging) DockingStyleChanged();
}

void TgxBar::SetDockingStyle(TgxBarDockingStyle Value) {
  if (IsManagerLoading()) {
    FLoadedDockingStyle = Value;
    return;
  }
  if (GetDockingStyle() == Value && FDockingStyle == Value) return;
  const bool reshow = !FDockingStyleChanging && FControl != nullptr && FControl->GetDockingStyle() != Value;
  if (reshow) SetVisible(false);
  FDockingStyle = Value;
  if (!FDockingStyleChanging) {
    FDockingStyleChanging = true;
    TScopeExit clear([this] { FDockingStyleChanging = false; });
    // Choosing a style drops any explicit site, so the bar goes to the default site of that edge
    // or floats.
    SetDockControl(nullptr);
  }
  if (FItemLinks) FItemLinks->ClearItemRects();
  if (reshow) SetVisible(true);
  if (!FDockingStyleChanging) DockingStyleChanged();
}

// Writes the docking fields directly, without hiding, showing or moving the window as the setters
// do.
void TgxBar::SyncDocking(TgxBarDockingStyle Style, TgxDockControl* ADockControl) {
  if (IsManagerLoading()) return;
  TgxBars* bars = GetBars();
  // Compared before the fields are overwritten, since GetDockingStyle reads them.
  const bool changed = Style != GetDockingStyle();
  if (Style != dsNone) FEverDocked = true;
  FDockingStyle = Style;
  // Default sites are stored as null, because the style alone is enough for GetRealDockControl to
  // find them.
  FDockControl = bars != nullptr && bars->IsDefaultDockControl(ADockControl) ? nullptr : ADockControl;
  if (Style == dsNone && FDockRow != nullptr) SetDockRow(nullptr);
  if (changed) DockingStyleChanged();
}

void TgxBar::ChangeDocking(TgxBarDockingStyle Style, TgxDockControl* ADockControl) {
  if (ADockControl != nullptr && GetBars() != nullptr && GetBars()->IsDefaultDockControl(ADockControl))
    ADockControl = nullptr;
  // An equal style still goes through SetDockControl: for a bar at a designer's top site, dsTop
  // with null moves it to the default top site. SetDockingStyle would also clear a site, but here
  // only the style has to change.
  if (Style == GetDockingStyle() || (ADockControl != nullptr && ADockControl != FDockControl))
    SetDockControl(ADockControl);
  else
    SetDockingStyle(Style);
}

Integer TgxBar::GetRow() const {
  if (FDockRow != nullptr) {
    // Inserting or deleting rows shifts the numbers, so the live index is preferred to the stored
    // FRow.
    const Integer i = FDockRow->GetDockControl()->IndexOfRow(FDockRow);
    if (i >= 0) return i;
  }
  return FRow;
}

void TgxBar::SetRow(Integer Value) {
  Value = std::max(Value, 0);
  if (Value == GetRow() && FDockRow != nullptr) return;
  FRow = Value;
  TgxDockControl* dock = GetRealDockControl();
  if (dock == nullptr) return;
  TgxDockRow* row;
  if (Value >= dock->RowCount()) {
    row = dock->AddRow();
    // Under an update lock or while restoring, missing rows are filled in so that row numbers
    // hold. With 1 row and Value 3, rows are added until there are 4; otherwise one row is added
    // and the bar lands on row 1.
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
  if (FDockRow == Value || IsManagerDestroying()) return;
  // The bar leaves its old row before joining another, and a row it leaves empty may be deleted,
  // so the pointer is cleared at once.
  if (FDockRow != nullptr) FDockRow->RemoveBar(this, true);
  FDockRow = nullptr;
  if (Value != nullptr) Value->AddBar(this);
}

// ---------------------------------------------------------------- visibility

bool TgxBar::GetVisible() const { return IsManagerLoading() ? FLoadedVisible : FVisible; }

void TgxBar::CreateControl() {
  const TMetaClass* cls = GetControlClass();
  // The class comes from the dock site, and the static_cast below relies on it descending from
  // TgxBarControl.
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
  // The control is checked again because the window may be destroyed while it is being docked.
  TScopeExit unlockPlacing([this] {
    if (FControl != nullptr) FControl->FUpdateLock--;
  });
  const TgxBarDockingStyle style = GetDockingStyle();
  if (style != dsNone) {
    TgxDockControl* dock = GetRealDockControl();
    if (dock == nullptr) return;
    FEverDocked = true;
    FControl->ChangeDock(style, dock);
    // The docked position is in the site's client coordinates, while DockBarControl expects a
    // screen point.
    POINT p{FDockedLeft, FDockedTop};
    if (dock->HandleAllocated()) ::ClientToScreen(dock->GetHandle(), &p);
    dock->DockBarControl(FControl, TPoint{p.x, p.y}, true);
  } else {
    FControl->ChangeDock(dsNone, nullptr);
    const TSize size = FControl->GetSizeForDockingStyle(dsNone);
    FControl->SetBounds(FFloatLeft, FFloatTop, size.cx, size.cy);
  }
  bool show = style != dsNone;
  if (!show && FManager != nullptr) {
    TCustomForm* form = FManager->MainForm();
    bool showing = form != nullptr && form->HandleAllocated();
    // A floating bar is not shown if the main form or a window it is embedded in is minimized. The
    // walk ends at the first top-level window.
    for (HWND w = showing ? form->GetHandle() : nullptr; w != nullptr; w = ::GetParent(w)) {
      if (IsIconic(w)) showing = false;
      if ((GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD) == 0) break;
    }
    // If floating bars hide while the application is inactive, the main form must be the active
    // window, except during customizing.
    show = showing && (!FManager->GetHideFloatingBarsWhenInactive() || FManager->IsCustomizing() ||
                       (form != nullptr && form->HandleAllocated() && GetActiveWindow() == form->GetHandle()));
  }
  if (show && FControl->HandleAllocated()) {
    FControl->SetVisible(true);
    // SW_SHOWNA shows the window without activating it, so the focus stays where it was.
    ShowWindow(FControl->GetHandle(), SW_SHOWNA);
  }
  if (FManager != nullptr) FManager->RemoveRestoringBar(this);
}

void TgxBar::ControlDestroyed(TgxBarControl* AControl) {
  // Only the current window clears the pointer; a notice from an older window must not detach its
  // successor.
  if (FControl == AControl) FControl = nullptr;
}

void TgxBar::SetVisible(bool Value) {
  if (Value && IsManagerDestroying()) return;
  // Hiding a bar that is already hidden changes nothing further down, but it does cancel a pending
  // restore.
  if (!Value && !FVisible && FManager != nullptr) FManager->RemoveRestoringBar(this);
  if (IsManagerLoading()) {
    if (Value != FVisible) FInternallyHidden = false;
    FLoadedVisible = Value;
    return;
  }
  if (FVisible == Value) return;
  FInternallyHidden = false;
  // Has to happen while the window still exists, since it is freed below.
  if (!Value && FControl != nullptr) FControl->StoreBarPosition();
  FVisible = Value;
  if (Value) {
    if (FManager == nullptr) return;
    CreateControl();
    // The links are assigned before placing, because the window's size in PlaceControl depends on
    // its items.
    FControl->AssignItemLinks(FItemLinks.get());
    PlaceControl();
  } else if (FControl != nullptr) {
    TgxBarControl* control = FControl;
    // Cleared before freeing, as in the destructor, so that nothing reaches the dying window
    // through the bar.
    FControl = nullptr;
    FreeObject(control);
  }
  ReportChanged();
  if (FManager != nullptr && !FManager->IsDestroying() && !FManager->HasInternalState(bmsRestoringBars) &&
      FManager->OnBarVisibleChange)
    FManager->OnBarVisibleChange(FManager, this);
}

// Call this after the manager has finished loading; before that, the setters would only write the
// FLoaded fields again. An explicit site brings its own style, so the loaded style is used only
// without one, and visibility comes last so that the window is created in its final place.
void TgxBar::ApplyLoadedValues() {
  FPredefined = true;
  TgxDockControl* dock = FLoadedDockControl;
  const TgxBarDockingStyle style = FLoadedDockingStyle;
  const bool visible = FLoadedVisible;
  SetDockControl(dock);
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

// Merging is one level deep: a merged bar cannot take in others, and a bar holding merged ones
// cannot be merged itself. All checks come before the first change, so a refused call leaves both
// bars as they were.
void TgxBar::Merge(TgxBar* Bar) {
  if (GetMergedWith() != nullptr)
    throw EgxException(GetResourceStringText(&gxSBAR_CANTMERGEWITHMERGEDTOOLBAR));
  if (Bar == nullptr || Bar == this) throw EgxException(GetResourceStringText(&gxSBAR_CANTMERGETOOLBAR));
  if (Bar->GetMergedWith() == this)
    throw EgxException(Format(GetResourceStringText(&gxSBAR_TOOLBARSALREADYMERGED), Bar->FCaption, FCaption));
  if (Bar->GetMergedBarCount() > 0)
    throw EgxException(Format(GetResourceStringText(&gxSBAR_TOOLBARHASMERGEDTOOLBARS), Bar->FCaption));
  const bool wasMerged = Bar->GetMergedWith() != nullptr;
  // A bar merged elsewhere moves straight over without being shown in between.
  if (wasMerged) Bar->GetMergedWith()->InternalUnMerge(Bar, false);
  SetMergingBar(Bar);
  // Clears the merging bar even if combining the links throws.
  TScopeExit clear([] { SetMergingBar(nullptr); });
  Bar->FMergeData->MergedWith = this;
  FMergeData->MergedBarList.push_back(Bar);
  if (FManager != nullptr && FItemLinks && Bar->FItemLinks) {
    TUpdateGuard<TgxBarManager> update(FManager);
    FItemLinks->Merge(Bar->FItemLinks.get());
  }
  // A bar coming from another host is already hidden, so the visibility saved at its first merge
  // is kept.
  if (!wasMerged) Bar->FMergeData->VisibleBeforeMerging = Bar->GetVisible();
  Bar->SetVisible(false);
}

void TgxBar::UnMerge(TgxBar* Bar) {
  if (Bar == this) throw EgxException(GetResourceStringText(&gxSBAR_CANTUNMERGETOOLBAR));
  // Null means every merged bar. A bar that is not merged at all is ignored, while one merged into
  // a different bar is an error.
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
  // The targets are copied because the list shrinks during the work. With null they are taken last
  // merged first, undoing the merges in reverse.
  std::vector<TgxBar*> targets;
  if (Bar != nullptr)
    targets.push_back(Bar);
  else
    for (auto it = list.rbegin(); it != list.rend(); ++it) targets.push_back(static_cast<TgxBar*>(*it));
  // The links are left alone while the manager is being destroyed; the bookkeeping below still
  // runs.
  if (FManager != nullptr && FItemLinks && !FManager->IsDestroying()) {
    TUpdateGuard<TgxBarManager> update(FManager);
    for (TgxBar* b : targets) FItemLinks->Unmerge(b);
  }
  for (TgxBar* b : targets) {
    b->FMergeData->MergedWith = nullptr;
    list.erase(std::remove(list.begin(), list.end(), b), list.end());
    if (RestoreVisibility) b->SetVisible(b->FMergeData->VisibleBeforeMerging);
  }
  // A bar that exists only because of a merge has no purpose once its last merged bar has left, so
  // it is hidden or freed.
  if (list.empty() && FMergeData->CreatedByMerge && !IsDestroying()) {
    if (KeepWhenEmptyAfterUnmerge) {
      // Read before SetVisible(false), which would overwrite the answer.
      FMergeData->VisibleAfterCustomizing = GetVisible();
      SetVisible(false);
      SetHidden(true);
    } else {
      // The bar is gone after this, so neither this method nor its callers may touch its members
      // afterwards.
      FreeObject(this);
    }
  }
}
