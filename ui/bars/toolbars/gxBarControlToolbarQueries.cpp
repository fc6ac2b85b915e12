// The toolbar window's queries and its window: sizes, margins, the
// non-client frame, creation parameters and placement.
#include "gxBarControlToolbar.h"

#include <algorithm>

#include "gxBarComponents.h"
#include "gxBarDockSites.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarStrs.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "platform/rtl/ScopeExit.h"
#include "uiGeometry.h"

// ---------------------------------------------------------------- queries

bool TgxBarControl::CanMoveBar() { return FBar != nullptr && FBar->CanMove(); }

// HandleAllocated is asked first, so that the question does not create a window.
bool TgxBarControl::IsWindowShowing() { return HandleAllocated() && IsWindowVisible(GetHandle()); }

// A floating bar wraps whatever its MultiLine setting says; the setting counts only while it is
// docked.
bool TgxBarControl::IsMultiLine() { return IsFloating() || (FBar != nullptr && FBar->GetMultiLine()); }

// Differs from IsRealVertical, which the layout uses: a bar docked at the side counts as vertical
// here only if its TgxBar wants to be rotated.
bool TgxBarControl::IsVertical() { return IsRealVertical() && FBar != nullptr && FBar->GetRotateWhenVertical(); }

bool TgxBarControl::CanCloseBar() { return IsFloating() && FBar != nullptr && FBar->CanClose() && HasCaption(); }

// The buttons belong on the main menu bar, and only while a maximized MDI child has a system menu,
// because a maximized child has no caption of its own to carry them.
bool TgxBarControl::HasMDIButtons() {
  if (!IsMainMenuBar() || FBarManager == nullptr || !FBarManager->GetIsMDIMaximized()) return false;
  HWND child = FBarManager->GetActiveMDIChildWindow();
  return child != nullptr && (GetWindowLongPtrA(child, GWL_STYLE) & WS_SYSMENU) != 0;
}

bool TgxBarControl::HasCloseOrMDIButtons() {
  return HasMDIButtons() || (IsMainMenuBar() && FBarManager != nullptr && FBarManager->GetShowCloseButton());
}

Integer TgxBarControl::MDIButtonsWidth() {
  // Three buttons lie along the bar with 2 pixels between the groups: a button width of 17 gives 3
  // * 17 + 2 = 53. Across the bar, or with the close button alone, one button counts.
  return HasMDIButtons() && !IsRealVertical() ? 3 * FMDIButtonWidth + 2 : FMDIButtonWidth;
}

Integer TgxBarControl::MDIButtonsHeight() {
  return HasMDIButtons() && IsRealVertical() ? 3 * FMDIButtonHeight + 2 : FMDIButtonHeight;
}

// The length the buttons take from the row, 0 without them. The layout subtracts this from the
// space for links.
Integer TgxBarControl::GetButtonExtent() {
  if (!HasCloseOrMDIButtons()) return 0;
  return IsRealVertical() ? MDIButtonsHeight() : MDIButtonsWidth();
}

Integer TgxBarControl::GetGroupSeparatorSize() { return GetPainter()->GetSeparatorSize(); }

bool TgxBarControl::IsMainMenuBar() { return FBar != nullptr && FBar->GetIsMainMenu(); }

bool TgxBarControl::IsStatusBar() {
  return FBar != nullptr && FBar->GetBorderStyle() == bbsNone && FDockingStyle == dsBottom && FBar->GetWholeRow();
}

HBRUSH TgxBarControl::GetToolbarBrush() {
  IgxBarPainter* painter = GetPainter();
  return painter != nullptr && FWindowInfo ? painter->GetBarBrush(ToolbarWindowInfo(this))
                                           : TCustomgxBarControl::GetToolbarBrush();
}

// The background goes under the item first, so that areas the item leaves unpainted do not keep
// old pixels.
void TgxBarControl::DrawItemControl(TgxBarItemControl* AControl, TuiCanvas* ACanvas, const TRect& R) {
  DrawBackground(ACanvas->GetDeviceContext(), R, false, 0, false);
  TCustomgxBarControl::DrawItemControl(AControl, ACanvas, R);
}

bool TgxBarControl::HasMark() {
  if (FBar == nullptr || !FBar->GetShowMark() || IsStatusBar()) return false;
  // The mark shows when links were dropped, which CalcRows reports through FTruncated, or when
  // both painter and bar allow quick customizing.
  return FTruncated || (GetPainter()->AllowsQuickCustomizing() && FBar->GetAllowQuickCustomizing());
}

TRect TgxBarControl::GetMarkRect() {
  if (!HasMark()) return TRect{};
  return GetPainter()->CalcBarMarkRect(ToolbarWindowInfo(this));
}

void TgxBarControl::ApplyBarFont() {
  if (FBar != nullptr) GetFont()->Assign(FBar->GetFont());
  UpdateCanvasFont();
}

TFont* TgxBarControl::GetEditFont() {
  return FBar != nullptr && FBar->GetUseOwnFont() ? FBar->GetEditFont() : TCustomgxBarControl::GetEditFont();
}

void TgxBarControl::ApplyAlphaBlend() {
  // Docked bars and popups stay opaque at 255. During a move the value goes to the floating window
  // even while the docked one is in use.
  const bool translucent = FBar != nullptr && (FMoving || (IsFloating() && !IsPopup()));
  const Byte alpha = translucent ? FBar->GetAlphaBlendValue() : 255;
  HWND target = FMoving ? FFloatingHandle : HandleAllocated() ? GetHandle() : nullptr;
  if (target != nullptr) SetWindowAlpha(target, alpha);
}

bool TgxBarControl::IsUpdateLocked() {
  const bool locked = TCustomgxBarControl::IsUpdateLocked();
  // Asking has a side effect: a question met by a lock marks the bar as changed, so the update
  // held back is not forgotten.
  if (locked && FBar != nullptr) FBar->SetChanged(true);
  return locked;
}

bool TgxBarControl::IsOwnerFormMaximized() const {
  if (FBarManager == nullptr) return false;
  TCustomForm* form = FBarManager->MainOrMDIChildForm();
  return form != nullptr && form->HandleAllocated() && IsZoomed(form->GetHandle());
}

String TgxBarControl::GetWindowCaption() { return FBar != nullptr ? FBar->GetCaption() : String(); }

void TgxBarControl::UpdateCaption() {
  if (!HandleAllocated()) return;
  SetWindowTextA(GetHandle(), GetWindowCaption().c_str());
  // The caption is part of the non-client frame, so the frame is told to paint itself after the
  // text has changed.
  SendMessageA(GetHandle(), WM_NCPAINT, 0, 0);
}

TRect TgxBarControl::GetDragAreaRect() {
  if (IsFloating() || FBar == nullptr || FBar->GetBorderStyle() == bbsNone) return TRect{};
  // The area lies before the client origin: above it on a vertical bar, to its left on a
  // horizontal one. Floating and borderless bars return an empty rectangle.
  if (IsRealVertical()) return TRect{-100, -100, 100, 0};
  return TRect{-100, -100, 0, 100};
}

// Adds up the margins of opposite sides: 3 left and 3 right give a cx of 6. The style is a
// parameter, so a size can be asked for a style the bar does not have yet.
TSize TgxBarControl::GetFrameExtents(TgxBarDockingStyle Style) {
  TRect m{};
  const bool grip = FBar != nullptr && FBar->HasSizeGrip();
  GetPainter()->CalcBarNonClientMargins(ToolbarWindowInfo(this), Style, m, grip);
  return TSize{m.Left + m.Right, m.Top + m.Bottom};
}


// ---------------------------------------------------------------- window

void TgxBarControl::CreateParams(TCreateParams& Params) {
  TCustomgxBarControl::CreateParams(Params);
  Params.ExStyle = 0;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  if (!IsFloating()) {
    // A docked bar is a child window of its site. A floating one is a popup owned by the main
    // form, which keeps it above that form without clipping it there.
    Params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    Params.WndParent = FDockControl != nullptr ? FDockControl->GetHandle() : FParentWindow;
  } else {
    Params.Style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    TCustomForm* form = FBarManager != nullptr ? FBarManager->MainForm() : nullptr;
    Params.WndParent = form != nullptr ? form->GetHandle() : nullptr;
  }
}

void TgxBarControl::CreateWnd() {
  HWND kept = IsFloating() ? FFloatingHandle : FDockedHandle;
  // During a move the window for the new state already exists, and it is adopted instead of
  // created. Both conditions matter: SetMoving creates the second window with FMoving set but
  // without raising the lock.
  if (FMoving && FHandleLock > 0 && kept != nullptr && IsWindow(kept)) {
    AdoptWindowHandle(kept);
    // Adopting bypasses the base CreateWnd, so the item controls, font and metrics are set up
    // here.
    CreateControls();
    ApplyBarFont();
    CalcTextMetrics();
  } else {
    if (!IsFloating() && FDockControl != nullptr) FParentWindow = FDockControl->GetHandle();
    TCustomgxBarControl::CreateWnd();
  }
  SetWindowTextA(GetHandle(), GetWindowCaption().c_str());
  SendMessageA(GetHandle(), WM_NCACTIVATE, 1, 0);
}

void TgxBarControl::CalcTextMetrics() {
  TCustomgxBarControl::CalcTextMetrics();
  FMDIButtonWidth = GetSystemMetrics(SM_CXMENUSIZE) - 2;
  FMDIButtonHeight = GetSystemMetrics(SM_CYMENUSIZE) - 4;
  // The painters have no mark metric of their own yet.
  FMarkSize = 11;
}

void TgxBarControl::RebuildLayout(bool Recreate) {
  TCustomgxBarControl::RebuildLayout(Recreate);
  // A docked bar leaves its bounds to the site, which has to fit it in with its neighbours; a
  // floating bar sizes itself.
  if (!IsFloating()) {
    if (FDockControl != nullptr) FDockControl->UpdateLayout();
  } else if (HandleAllocated()) {
    UpdateFloatingClientSize();
  }
  RecalcViewInfo();
  if (IsWindowShowing()) Invalidate();
}

void TgxBarControl::UpdateFloatingClientSize() {
  const TSize s = CalcFloatingSize(dsNone, GetClientWidth());
  const TSize f = GetFrameExtents(dsNone);
  // The bounds are set only if they differ, which spares the window a round of size messages for
  // nothing.
  if (s.cx + f.cx != GetWidth() || s.cy + f.cy != GetHeight()) SetBounds(GetLeft(), GetTop(), s.cx + f.cx, s.cy + f.cy);
}

void TgxBarControl::ChangeDockingStyle(TgxBarDockingStyle Style) {
  // The old truncation says nothing about the new direction or length, and CalcRows would never
  // take it back.
  if (Style != FDockingStyle) FTruncated = false;
  FDockingStyleChanging = true;
  TScopeExit done([this] { FDockingStyleChanging = false; });
  FDockingStyle = Style;
  UpdateCanvasFont();
}

// Changes the site and style in one of two ways. During a move the bar switches between the two
// windows that SetMoving prepared; otherwise its window is destroyed and created again.
// FHandleLock is raised meanwhile, so that WindowPosChanged does not store positions from a
// half-finished change.
void TgxBarControl::ChangeDock(TgxBarDockingStyle Style, TgxDockControl* ADockControl) {
  if (GetBars() == nullptr || IsDestroyingBar()) return;
  if (FMoving) {
    FDockControl = ADockControl;
    ChangeDockingStyle(Style);
    // The handle is let go but not destroyed: FDockedHandle or FFloatingHandle still holds it for
    // the way back.
    ReleaseWindowHandle();
    FHandleLock++;
    {
      TScopeExit unlock([this] { FHandleLock--; });
      HandleNeeded();
    }
    if (!IsFloating()) {
      if (FDockControl != nullptr) ::SetParent(GetHandle(), FDockControl->GetHandle());
    } else if (FDockedHandle != nullptr) {
      ::SetParent(FDockedHandle, nullptr);
    }
    RebuildBar();
    return;
  }
  FHandleLock++;
  {
    TScopeExit unlock([this] { FHandleLock--; });
    // The old window goes before the fields change, while they still describe it.
    if (HandleAllocated()) DestroyHandle();
    FDockControl = ADockControl;
    ChangeDockingStyle(Style);
    // Forgets the old parent, so that CreateWnd takes it from the new site.
    FParentWindow = nullptr;
    HandleNeeded();
  }
  // Makes Windows compute the frame anew, as the margins depend on the style. It runs after the
  // lock is released, so WindowPosChanged takes part again.
  SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Starting a move creates the missing one of two windows, docked and floating, so that ChangeDock
// can swap them while the bar is dragged. Ending it keeps the window in use, destroys the other
// and stores the position.
void TgxBarControl::SetMoving(bool Value) {
  if (FMoving == Value) return;
  FMovingChanging = true;
  TScopeExit done([this] { FMovingChanging = false; });
  if (TgxBars* bars = GetBars()) bars->SetMovingBarControl(Value ? this : nullptr);
  if (Value) {
    FMoving = true;
    const TgxBarDockingStyle style = FDockingStyle;
    TgxDockControl* dock = FDockControl;
    if (!IsFloating()) {
      FDockedHandle = ReleaseWindowHandle();
      // The style is switched for a moment, so that HandleNeeded creates a floating window; it is
      // released, hidden and kept, and the real style returns. The other branch does the same with
      // the left site as a temporary parent.
      FDockingStyle = dsNone;
      DestroyControls();
      HandleNeeded();
      FFloatingHandle = ReleaseWindowHandle();
      ShowWindow(FFloatingHandle, SW_HIDE);
      FDockingStyle = style;
    } else {
      FFloatingHandle = ReleaseWindowHandle();
      FDockingStyle = dsLeft;
      FDockControl = GetBars()->GetDockControl(dsLeft);
      DestroyControls();
      FParentWindow = FDockControl != nullptr ? FDockControl->GetHandle() : nullptr;
      HandleNeeded();
      FDockedHandle = ReleaseWindowHandle();
      ShowWindow(FDockedHandle, SW_HIDE);
      FDockingStyle = style;
      FDockControl = dock;
    }
    // Under the lock CreateWnd adopts the kept window that matches the restored style, which is
    // the one the bar began with.
    FHandleLock++;
    {
      TScopeExit unlock([this] { FHandleLock--; });
      HandleNeeded();
    }
    if (IsFloating() && FDockedHandle != nullptr) ::SetParent(FDockedHandle, nullptr);
  } else {
    // The unused window is the one of the opposite state. Both fields are cleared before it is
    // destroyed, so neither holds a dead handle.
    HWND unused = IsFloating() ? FDockedHandle : FFloatingHandle;
    FDockedHandle = nullptr;
    FFloatingHandle = nullptr;
    if (unused != nullptr && unused != GetHandle()) {
      // The window procedure is replaced first, so that the messages of the destruction do not
      // reach this control, which lives on in the other window.
      SetWindowLongPtrA(unused, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
      DestroyWindow(unused);
    }
    // Must come before StoreBarPosition, which does nothing while FMoving is set.
    FMoving = false;
    if (FBar != nullptr) FBar->SyncDocking(FDockingStyle, FDockControl);
    StoreBarPosition();
  }
  SetCursor(Value ? crSizeAll : crDefault);
  if (HandleAllocated()) {
    RECT r;
    ::GetClientRect(GetHandle(), &r);
    // A window that was merely adopted gets no size message by itself, so the present client size
    // is sent to it.
    SendMessageA(GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
  }
  RebuildBar();
}

// Copies the window's place into the TgxBar, keeping docked and floating values apart, so that
// each survives while the other state is in use. Hidden or moving bars, and a manager being
// destroyed, leave the stored values alone.
void TgxBarControl::StoreBarPosition() {
  if (FBar == nullptr || !FBar->GetVisible() || FMoving || FBarManager == nullptr || FBarManager->IsDestroying()) return;
  FBar->SetStoringPosition(true);
  TScopeExit done([this] { FBar->SetStoringPosition(false); });
  if (!IsFloating()) {
    // Positions seen while the site loses its handle or the manager loads are passing ones and
    // must not replace the stored values.
    if ((FDockControl != nullptr && FDockControl->IsDestroyingBarHandle()) || FBarManager->IsLoading()) return;
    FBar->SetDockedDockingStyle(FDockingStyle);
    TgxBars* bars = GetBars();
    // A default site is stored as null; ToggleDocking then finds it again through the docking
    // style.
    FBar->SetDockedDockControl(bars != nullptr && bars->IsDefaultDockControl(FDockControl) ? nullptr : FDockControl);
    TgxDockRow* row = GetDockRow();
    FBar->SetOneOnRow(row != nullptr && row->ColCount() == 1);
    FBar->SetDockedLeft(GetLeft());
    FBar->SetDockedTop(GetTop());
  } else {
    FBar->SetFloatLeft(GetLeft());
    FBar->SetFloatTop(GetTop());
    FBar->SetFloatClientWidth(GetClientWidth());
    FBar->SetFloatClientHeight(GetClientHeight());
  }
}

TgxDockCol* TgxBarControl::GetDockCol() const {
  if (IsFloating() || FDockControl == nullptr) return nullptr;
  return FDockControl->FindCol(this);
}

TgxDockRow* TgxBarControl::GetDockRow() const {
  TgxDockCol* col = GetDockCol();
  return col != nullptr ? col->GetRow() : nullptr;
}

// Returns 0 both for the first row and for a bar without a row, so callers that must tell them
// apart need GetDockRow.
Integer TgxBarControl::GetDockRowIndex() const {
  TgxDockRow* row = GetDockRow();
  return row != nullptr ? std::max(FDockControl->IndexOfRow(row), 0) : 0;
}

Integer TgxBarControl::GetDockColIndex() const {
  TgxDockCol* col = GetDockCol();
  return col != nullptr ? std::max(col->GetRow()->IndexOfCol(col), 0) : 0;
}

void TgxBarControl::WindowPosChanged(const WINDOWPOS& Pos) {
  if (FBar == nullptr || FHandleLock > 0) return;
  TCustomgxBarControl::WindowPosChanged(Pos);
  if (FUpdateLock == 0 && !FMoving) FBar->SyncDocking(FDockingStyle, FDockControl);
  // A call that neither moves nor sizes, such as a pure frame change, stores nothing.
  if (FUpdateLock == 0 && !((Pos.flags & SWP_NOMOVE) && (Pos.flags & SWP_NOSIZE))) StoreBarPosition();
  // A plain move can change whether the bar has a size grip, and with it the frame. The nested
  // SetWindowPos carries SWP_NOMOVE, so it does not enter this branch again.
  if ((Pos.flags & SWP_NOSIZE) && !(Pos.flags & SWP_NOMOVE) && FBar->HasSizeGrip() != FHasSizeGrip) {
    UpdateDoubleBuffered();
    SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RebuildBar();
  }
  QuickPopupWindowPosChanged(Pos);
  // The site's picture under a moved toolbar is another part of it.
  if (!(Pos.flags & SWP_NOMOVE) && !IsFloating() && FDockControl != nullptr && FDockControl->HasBackground() &&
      HandleAllocated())
    RedrawWindow(GetHandle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

// Switches between docked and floating if the manager allows it. The bar is hidden before the
// change and shown after it, and from the hiding on only local variables are used, so the steps do
// not depend on this control's state.
void TgxBarControl::ToggleDocking() {
  if (FBar == nullptr || FBarManager == nullptr || FBarManager->IsDesigning()) return;
  TgxBar* bar = FBar;
  TgxBars* bars = GetBars();
  if (!IsFloating()) {
    if (!FBarManager->CanDocking(bar, dsNone, nullptr)) return;
    bar->SetVisible(false);
    bar->SetDockingStyle(dsNone);
    bar->SetVisible(true);
    return;
  }
  TgxDockControl* dock = bar->GetDockedDockControl();
  const bool neverDocked = !bar->GetEverDocked();
  // A bar that was never docked has no stored place, so it goes to the top site.
  TgxBarDockingStyle style = neverDocked ? dsTop : bar->GetDockedDockingStyle();
  if (neverDocked) dock = nullptr;
  TgxDockControl* target = dock != nullptr ? dock : bars->GetDockControl(style);
  if (!FBarManager->CanDocking(bar, style, target)) return;
  bar->SetVisible(false);
  if (dock != nullptr)
    bar->SetDockControl(dock);
  else
    bar->SetDockingStyle(style);
  if (neverDocked) {
    bar->SetOneOnRow(true);
    // RowCount is one past the last row: with 2 rows the bar gets index 2 and so a new row at the
    // end.
    bar->SetRow(target != nullptr ? target->RowCount() : 0);
  }
  bar->SetVisible(true);
}
