// The bar manager's own dock site.
#include "gxBarDockSites.h"

#include <algorithm>

#include "gxBarAccessibilityBase.h"
#include "gxBarComponents.h"
#include "gxBarControl.h"
#include "gxBarItemLinks.h"
#include "gxBarPainterInterface.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "Forms.h"
#include "platform/rtl/ScopeExit.h"

// ---------------------------------------------------------------- TgxBarDockControl

TgxBarDockControl::TgxBarDockControl(TComponent* AOwner) : TgxDockControl(AOwner) {
  SetAlign(alTop);
  SetColor(clWindow);
  // Setting a colour turns ParentColor off in the VCL, so this has to come after SetColor().
  SetParentColor(true);
  SetHeight(0);
}

void TgxBarDockControl::CreateParams(TCreateParams& Params) {
  TgxDockControl::CreateParams(Params);
  // Paint() draws a focus rectangle along the client edge in the designer, so each resize must
  // redraw the whole site or pieces of the old rectangle stay behind.
  if (IsDesigning()) Params.WindowClass.style |= CS_HREDRAW | CS_VREDRAW;
}

void TgxBarDockControl::BarManagerChanged() {
  TgxDockControl::BarManagerChanged();
  if (IsDestroying()) return;
  UpdateColor();
  FrameChanged();
}

bool TgxBarDockControl::CanDockBar(TgxBar* ABar) {
  if (!GetAllowDocking()) return false;
  TgxBarControl* control = ABar->GetControl();
  if (control == nullptr || !control->HandleAllocated() || !HandleAllocated()) return true;
  // A site that lies inside the bar's own window must refuse the bar, or that window would become
  // a child of its own descendant. Without both handles there is nothing to compare, and the bar
  // is accepted.
  return !IsChild(control->GetHandle(), GetHandle());
}

void TgxBarDockControl::UpdateColor() {
  if (FUseOwnColor) return;
  TgxDockControl::UpdateColor();
}

void TgxBarDockControl::SetDockColor(TColor Value) {
  SetColor(Value);
  // A colour set during loading or restoring does not count as the site's own, so UpdateColor()
  // may still replace it.
  if (!IsLoading() && !(FBarManager != nullptr && FBarManager->IsRestoringBarsOrCreating())) FUseOwnColor = true;
}

void TgxBarDockControl::SetUseOwnColor(bool Value) {
  if (FUseOwnColor == Value) return;
  FUseOwnColor = Value;
  if (!Value) TgxDockControl::UpdateColor();
}

Integer TgxBarDockControl::GetRowsSize() {
  // During loading and restoring the present thickness is the answer, so AdjustThickness() keeps
  // the size the site already has.
  if (IsLoading() || (FBarManager != nullptr && (FBarManager->IsLoading() || FBarManager->IsRestoringBarsOrCreating())))
    return ClientThickness();
  const Integer s = TgxDockControl::GetRowsSize();
  if (s != 0) return s;
  return IsDesigning() && !FAllowZeroSizeInDesignTime ? 3 : 0;
}

bool TgxBarDockControl::HasSunkenBorder() { return GetSunkenBorder(); }

bool TgxBarDockControl::GetSunkenBorder() const {
  if (FUseOwnSunkenBorder) return FSunkenBorder;
  return FBarManager != nullptr && FBarManager->GetSunkenBorder();
}

void TgxBarDockControl::SetSunkenBorder(bool Value) {
  // Setting the value already in effect changes nothing, so a site that follows the manager goes
  // on following it.
  if (GetSunkenBorder() == Value) return;
  FSunkenBorder = Value;
  FUseOwnSunkenBorder = true;
  FrameChanged();
}

void TgxBarDockControl::SetUseOwnSunkenBorder(bool Value) {
  if (FUseOwnSunkenBorder == Value) return;
  const bool old = GetSunkenBorder();
  // The value in effect is taken over, so switching to an own border leaves the look as it is;
  // only switching back can change the frame.
  if (Value) FSunkenBorder = old;
  FUseOwnSunkenBorder = Value;
  if (!Value && GetSunkenBorder() != old) FrameChanged();
}

void TgxBarDockControl::SetAllowZeroSizeInDesignTime(bool Value) {
  if (FAllowZeroSizeInDesignTime == Value) return;
  FAllowZeroSizeInDesignTime = Value;
  if (HandleAllocated()) {
    RECT r;
    ::GetClientRect(GetHandle(), &r);
    // Nothing was resized, but a WM_SIZE with the present size makes WndProc() work out an empty
    // site's thickness again.
    SendMessageA(GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
  }
}

TgxBarDockAlign TgxBarDockControl::GetDockAlign() const {
  switch (GetAlign()) {
    case alTop:
      return dalTop;
    case alBottom:
      return dalBottom;
    case alLeft:
      return dalLeft;
    case alRight:
      return dalRight;
    default:
      return dalNone;
  }
}

void TgxBarDockControl::SetDockAlign(TgxBarDockAlign Value) {
  // Both tables are indexed by TgxBarDockAlign and must keep its order. No alignment counts as
  // top, as it does in GetDockingStyle().
  static const TAlign aligns[5] = {alNone, alTop, alBottom, alLeft, alRight};
  static const TgxBarDockingStyle styles[5] = {dsTop, dsTop, dsBottom, dsLeft, dsRight};
  if (FBarManager != nullptr) FBarManager->BeginUpdate();
  {
    TScopeExit end([this] {
      if (FBarManager != nullptr) FBarManager->EndUpdate();
    });
    for (Integer r = 0; r < RowCount(); ++r)
      for (Integer i = 0; i < Rows(r)->ColCount(); ++i)
        Rows(r)->Cols(i)->GetBarControl()->ChangeDockingStyle(styles[Value]);
    SetAlign(aligns[Value]);
  }
  for (Integer r = 0; r < RowCount(); ++r)
    for (Integer i = 0; i < Rows(r)->ColCount(); ++i) Rows(r)->Cols(i)->GetBarControl()->RebuildBar();
  if (GetParent() != nullptr) GetParent()->Realign();
  UpdateLayout();
}

void TgxBarDockControl::Paint() {
  TgxDockControl::Paint();
  if (!IsDesigning()) return;
  HDC dc = GetCanvas()->GetHandle();
  RECT r;
  ::GetClientRect(GetHandle(), &r);
  DrawFocusRect(dc, &r);
}

void TgxBarDockControl::WndProc(TMessage& Message) {
  TgxDockControl::WndProc(Message);
  if (Message.Msg != WM_SIZE || RowCount() != 0) return;
  if (IsLoading() || (FBarManager != nullptr && (FBarManager->IsLoading() || FBarManager->IsRestoringBarsOrCreating())))
    return;
  const Integer t = IsDesigning() && !FAllowZeroSizeInDesignTime ? 3 : 0;
  if (ClientThickness() == t) return;
  // The frame is kept on top of the wanted client size: in the designer a height of 42 with a
  // client of 40 becomes 3 + 2 = 5. The new size sends WM_SIZE again, which then stops at the test
  // above.
  Integer extra = IsHorizontal() ? GetHeight() - ClientThickness() : GetWidth() - ClientThickness();
  if (IsHorizontal())
    SetHeight(t + extra);
  else
    SetWidth(t + extra);
}
