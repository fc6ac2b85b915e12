/*
 * Decides which of a control's two own scroll bars show, gives them their ranges and places them
 * and the size grip around the client area. UpdateScrollBars drives this:
 * CalculateScrollBarsParams lets the control state its wishes, SetScrollBarInfo stores them in
 * each bar's Data, and ApplyData carries them over to the bar itself. A run that changes a bar's
 * visibility hands over to HandleBoundsChange; one that doesn't places the bars and the grip
 * itself.
 */
#include "uiControlScrollBars.h"

#include "platform/rtl/ScopeExit.h"
#include "uiObjectLinks.h"
#include "uiWindowUtils.h"

namespace {

// A descendant whose wishes never settle must not keep the loops going.
constexpr Integer kMaxParamsPasses = 16;
constexpr Integer kMaxUpdateDepth = 8;

bool allowsKind(TScrollStyle Style, TScrollBarKind Kind) {
  return Style == ssBoth || (Kind == sbHorizontal ? Style == ssHorizontal : Style == ssVertical);
}

}  // namespace

// ---------------------------------------------------------------- control scroll bar

TuiControlScrollBar::TuiControlScrollBar(TComponent* AOwner) : TuiScrollBar(AOwner) {
  SetColor(clBtnFace);
  FControlStyle.Exclude(csFramed);
  FControlStyle.Include(csNoDesignVisible);
  SetTabStop(false);
  SetVisible(false);
}

TuiControlScrollBar::~TuiControlScrollBar() { ClearObjectLinks(this); }

void TuiControlScrollBar::ApplyData() {
  if (Data.Visible) {
    ApplyScrollRange(Data.Min, Data.Max, true, Data.PageSize, Data.Position);
    SetSmallChange(Data.SmallChange);
    SetLargeChange(Data.LargeChange);
  }
  // Must follow ApplyScrollRange, which enables the bar whenever the position changes; set
  // earlier, a wish for a disabled bar would be lost.
  SetEnabled(Data.Enabled);
  if (GetVisible() != Data.Visible) SetVisible(Data.Visible);
}

void TuiControlScrollBar::FocusParent() {
  TWinControl* parent = GetParent();
  if (parent == nullptr) return;
  auto* control = dynamic_cast<TuiControl*>(parent);
  if ((control && control->AllowsFocusOnClick(this)) || (!control && parent->CanFocus())) parent->SetFocus();
}

void TuiControlScrollBar::WndProc(TMessage& Message) {
  if (Message.Msg == CM_DESIGNHITTEST) {
    Message.Result = 1;
    return;
  }
  // Moving the focus runs handlers that may destroy this bar. The link is held apart from the bar,
  // so its Ref can be tested after FocusParent, and the base class is skipped if the bar is gone.
  // The exit lambda captures the link rather than this for the same reason.
  TuiObjectLink* link = AddObjectLink(this);
  TScopeExit unlink([link] { RemoveObjectLink(link); });
  if (Message.Msg == WM_LBUTTONDOWN) FocusParent();
  if (link->Ref != nullptr) TuiScrollBar::WndProc(Message);
}

// ---------------------------------------------------------------- size grip

TuiSizeGrip::TuiSizeGrip(TComponent* AOwner) : TCustomControl(AOwner) {
  SetColor(clBtnFace);
  FControlStyle.Include(csNoDesignVisible);
  FLookAndFeel = std::make_unique<TuiLookAndFeel>(this);
  FLookAndFeel->OnChangeNotify = [this](TuiLookAndFeel*, TuiLookAndFeelValues) { Invalidate(); };
}

TuiSizeGrip::~TuiSizeGrip() { FLookAndFeel.reset(); }

void TuiSizeGrip::WndProc(TMessage& Message) {
  // Paint fills the whole client area, so erasing it first would just add flicker.
  if (Message.Msg == WM_ERASEBKGND)
    Message.Result = 1;
  else
    TCustomControl::WndProc(Message);
}

void TuiSizeGrip::Paint() {
  const TuiCustomLookAndFeelPainter* painter = FLookAndFeel->GetPainter();
  if (painter == nullptr) painter = TuiCustomLookAndFeelPainter::Instance();
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(painter->GetSizeGripAreaColor());
  canvas->FillRect(GetClientRect());
}

// ---------------------------------------------------------------- the control's scroll-bar operations

void TuiControl::HandleSettingsChanged() {
  if (!UsesOwnScrollBars()) return;
  const Integer h = GetSystemMetrics(SM_CYHSCROLL), w = GetSystemMetrics(SM_CXVSCROLL);
  if (h == FHScrollBarHeight && w == FVScrollBarWidth) return;
  FHScrollBarHeight = h;
  FVScrollBarWidth = w;
  if (FHScrollBar) FHScrollBar->SetHeight(h);
  if (FVScrollBar) FVScrollBar->SetWidth(w);
  HandleBoundsChange();
}

// The bars and the grip get no owner, so DestroyScrollBars has to free them. Existing pointers are
// overwritten without a test, so no bars may exist at the call.
void TuiControl::CreateScrollBars() {
  auto wire = [this](TuiControlScrollBar* bar) {
    bar->OnScroll = [this, bar](TObject*, TScrollCode Code, Integer& Position) {
      Scroll(bar->GetKind(), Code, Position);
    };
  };
  FHScrollBar = new TuiControlScrollBar(nullptr);
  FHScrollBar->SetKind(sbHorizontal);
  wire(FHScrollBar);
  FVScrollBar = new TuiControlScrollBar(nullptr);
  FVScrollBar->SetKind(sbVertical);
  wire(FVScrollBar);
  FSizeGrip = new TuiSizeGrip(nullptr);
  FSizeGrip->GetLookAndFeel()->SetMasterLookAndFeel(GetLookAndFeelObject());
  for (TControl* c : {static_cast<TControl*>(FHScrollBar), static_cast<TControl*>(FVScrollBar),
                      static_cast<TControl*>(FSizeGrip)}) {
    TControlStyle style = c->GetControlStyle();
    style.Include(csReplicatable);
    c->SetControlStyle(style);
  }
  FHScrollBar->GetLookAndFeel()->SetMasterLookAndFeel(GetLookAndFeelObject());
  FVScrollBar->GetLookAndFeel()->SetMasterLookAndFeel(GetLookAndFeelObject());
  // Has to come after SetKind, which swaps width and height when the kind changes and would turn
  // the thickness into the length.
  FHScrollBar->SetHeight(FHScrollBarHeight);
  FVScrollBar->SetWidth(FVScrollBarWidth);
  if (TuiSettingsController* settings = GetSettingsController()) settings->Register(this);
}

void TuiControl::ParentScrollBars() {
  // FSizeGrip is made last and cleared first, so a non-null grip means that both bars exist as
  // well.
  if (!UsesOwnScrollBars() || FSizeGrip == nullptr) return;
  FHScrollBar->SetParent(this);
  FVScrollBar->SetParent(this);
  FSizeGrip->SetParent(this);
}

void TuiControl::DestroyScrollBars() {
  if (FSizeGrip == nullptr) return;
  // Unregistering comes first so that no settings change reaches the control while its bars are
  // half freed.
  if (TuiSettingsController* settings = GetSettingsController()) settings->Unregister(this);
  // Freed here even while the control is being destroyed: a bar outliving
  // this part of the control could still call back into it.
  FreeObject(FSizeGrip);
  FSizeGrip = nullptr;
  FreeObject(FVScrollBar);
  FVScrollBar = nullptr;
  FreeObject(FHScrollBar);
  FHScrollBar = nullptr;
}

void TuiControl::InitializeWindow() { ParentScrollBars(); }

bool TuiControl::IsHorzScrollBarVisible() {
  if (!UsesOwnScrollBars() || FHScrollBar == nullptr) return false;
  // While CalculateScrollBarsParams runs, the answer is the wish in Data, so each pass sees the
  // outcome of the one before; at other times it is what the bar really shows.
  return FCalculatingScrollBarsParams ? FHScrollBar->Data.Visible : FHScrollBar->GetVisible();
}

bool TuiControl::IsVertScrollBarVisible() {
  if (!UsesOwnScrollBars() || FVScrollBar == nullptr) return false;
  return FCalculatingScrollBarsParams ? FVScrollBar->Data.Visible : FVScrollBar->GetVisible();
}

Integer TuiControl::GetScrollBarPosition(TScrollBarKind Kind) {
  TuiControlScrollBar* bar = Kind == sbHorizontal ? FHScrollBar : FVScrollBar;
  return bar ? bar->GetPosition() : 0;
}

bool TuiControl::IsOwnScrollBarPart(TControl* Control) {
  return Control != nullptr && (Control == FHScrollBar || Control == FVScrollBar || Control == FSizeGrip);
}

// Records the wish in Data; the bar itself changes in ApplyData. A bar is needed when the page is
// shorter than the range: with 0 to 99 a page of 20 shows it, while a page of 100 fails 100 < 100,
// and the bar is then hidden or, if hiding is not allowed, shown disabled with its former range. A
// position below AMin also counts as not needed, whereas one above AMax is taken and clamped later
// by ApplyScrollRange.
void TuiControl::SetScrollBarInfo(TScrollBarKind Kind, Integer AMin, Integer AMax, Integer AStep, Integer APage,
                                  Integer APosition, bool AllowShow, bool AllowHide) {
  TuiControlScrollBar* bar = Kind == sbHorizontal ? FHScrollBar : FVScrollBar;
  if (bar == nullptr) return;
  TuiScrollBarInfo info = bar->Data;
  info.ShowAllowed = AllowShow && allowsKind(GetScrollBars(), Kind);
  info.HideAllowed = AllowHide;
  if (info.ShowAllowed) {
    if (AMin <= AMax && Int64(APage) < Int64(AMax) - AMin + 1 && AMin <= APosition) {
      info.PageSize = APage;
      info.Min = AMin;
      info.Max = AMax;
      info.SmallChange = static_cast<TScrollBarInc>(AStep);
      info.LargeChange = static_cast<TScrollBarInc>(APage);
      info.Position = APosition;
      info.Enabled = true;
      info.Visible = true;
    } else if (info.HideAllowed) {
      info.Visible = false;
    } else {
      info.Enabled = false;
      info.Visible = true;
    }
  } else {
    info.Visible = false;
  }
  bar->Data = info;
}

TRect TuiControl::GetHScrollBarBounds() {
  TRect r = GetClientBounds();
  r.Top = r.Bottom;
  r.Bottom += FHScrollBar ? FHScrollBar->GetHeight() : FHScrollBarHeight;
  return r;
}

TRect TuiControl::GetVScrollBarBounds() {
  TRect r = GetClientBounds();
  r.Left = r.Right;
  r.Right += FVScrollBar ? FVScrollBar->GetWidth() : FVScrollBarWidth;
  return r;
}

TRect TuiControl::GetSizeGripBounds() {
  if (FHScrollBar == nullptr) return TRect{};
  return TRect{FVScrollBar->GetLeft(), FHScrollBar->GetTop(), FVScrollBar->GetLeft() + FVScrollBar->GetWidth(),
               FHScrollBar->GetTop() + FHScrollBar->GetHeight()};
}

// The grip goes last because GetSizeGripBounds reads the positions the bars have just been given.
void TuiControl::SetScrollBarsBounds() {
  if (FSizeGrip == nullptr) return;
  if (FHScrollBar->GetVisible()) FHScrollBar->SetBoundsRect(GetHScrollBarBounds());
  if (FVScrollBar->GetVisible()) FVScrollBar->SetBoundsRect(GetVScrollBarBounds());
  if (FSizeGrip->GetVisible()) FSizeGrip->SetBoundsRect(GetSizeGripBounds());
}

void TuiControl::UpdateScrollBarsState() {
  if (!UsesOwnScrollBars() || FSizeGrip == nullptr) return;
  if (FHScrollBar->GetVisible()) FHScrollBar->UpdateState();
  if (FVScrollBar->GetVisible()) FVScrollBar->UpdateState();
  if (FSizeGrip->GetVisible()) FSizeGrip->UpdateState();
}

void TuiControl::BringScrollBarsToFront() {
  if (FSizeGrip == nullptr) return;
  FHScrollBar->BringToFront();
  FVScrollBar->BringToFront();
  FSizeGrip->BringToFront();
}

// Runs a postponed update once, however many were asked for under the lock. The flag is cleared
// first so that a request made during that update, under a new lock, is not lost.
void TuiControl::UnlockScrollBarsUpdate() {
  if (FScrollBarsLockCount > 0) --FScrollBarsLockCount;
  if (FScrollBarsLockCount == 0 && FScrollBarsUpdateNeeded) {
    FScrollBarsUpdateNeeded = false;
    UpdateScrollBars();
  }
}

// Starts from two hidden bars and repeats PrepareScrollBarsParameters until a pass leaves both
// wishes unchanged. One pass may not do, because a bar takes room from the other direction: a
// vertical bar shown in pass one can call for the horizontal one in pass two, and pass three then
// confirms both. The bars must exist.
void TuiControl::CalculateScrollBarsParams() {
  if (FCalculatingScrollBarsParams) return;
  FCalculatingScrollBarsParams = true;
  TScopeExit calculated([this] { FCalculatingScrollBarsParams = false; });
  FHScrollBar->Data.Visible = false;
  FVScrollBar->Data.Visible = false;
  for (Integer pass = 0; pass < kMaxParamsPasses; ++pass) {
    const bool h = IsHorzScrollBarVisible(), v = IsVertScrollBarVisible();
    PrepareScrollBarsParameters();
    if (h == IsHorzScrollBarVisible() && v == IsVertScrollBarVisible()) break;
  }
  const TuiScrollBarInfo hi = FHScrollBar->Data, vi = FVScrollBar->Data;
  // Two bars can be there just because of each other, each covering the room whose lack calls for
  // the other. With ranges of 0 to 99, pages of 83 and bars 17 thick, 17 + 83 reaches 100 both
  // ways, so neither is needed. If one had to stay, it would still take its room.
  if (!(hi.Visible && hi.Enabled && hi.HideAllowed && vi.Visible && vi.Enabled && vi.HideAllowed)) return;
  const Integer hThickness = FHScrollBar->GetHeight(), vThickness = FVScrollBar->GetWidth();
  // The thickness is in pixels, so it may be added to the page only where the range is counted in
  // pixels too.
  const bool hRemovable =
      IsPixelScrollBar(sbHorizontal) && Int64(vThickness) + hi.PageSize >= Int64(hi.Max) - hi.Min + 1;
  const bool vRemovable =
      IsPixelScrollBar(sbVertical) && Int64(hThickness) + vi.PageSize >= Int64(vi.Max) - vi.Min + 1;
  if (!hRemovable || !vRemovable) return;
  // The enlarged page is no longer shorter than the range, so SetScrollBarInfo takes its hiding
  // branch, which the test above has shown to be allowed.
  SetScrollBarInfo(sbHorizontal, hi.Min, hi.Max, hi.SmallChange, hi.PageSize + vThickness, hi.Position,
                   hi.ShowAllowed, hi.HideAllowed);
  SetScrollBarInfo(sbVertical, vi.Min, vi.Max, vi.SmallChange, vi.PageSize + hThickness, vi.Position, vi.ShowAllowed,
                   vi.HideAllowed);
}

void TuiControl::UpdateScrollBars() {
  if (!UsesOwnScrollBars() || FSizeGrip == nullptr) return;
  if (FScrollBarsLockCount > 0) {
    FScrollBarsUpdateNeeded = true;
    return;
  }
  if (FScrollBarsUpdateDepth >= kMaxUpdateDepth) return;
  const bool outermost = !FUpdatingScrollBars;
  if (outermost) {
    FInitialHScrollBarVisible = FHScrollBar->GetVisible();
    FInitialVScrollBarVisible = FVScrollBar->GetVisible();
  }
  const bool wasUpdating = FUpdatingScrollBars;
  FUpdatingScrollBars = true;
  ++FScrollBarsUpdateDepth;
  // Runs on exceptions too. Clearing the settled flag with the outermost run makes the next update
  // calculate afresh.
  TScopeExit updated([this, outermost, wasUpdating] {
    FUpdatingScrollBars = wasUpdating;
    --FScrollBarsUpdateDepth;
    if (outermost) FScrollBarsParamsSettled = false;
  });

  const bool hWas = FHScrollBar->GetVisible(), vWas = FVScrollBar->GetVisible();
  if (!FScrollBarsParamsSettled) {
    CalculateScrollBarsParams();
    // A nested run whose wishes equal the visibility the outermost run began with has come full
    // circle. Say the vertical bar was hidden, the outer run showed it and the nested run wants it
    // hidden again: it stays visible but disabled, and further nested runs no longer calculate.
    FScrollBarsParamsSettled = !outermost && FHScrollBar->Data.Visible == FInitialHScrollBarVisible &&
                               FVScrollBar->Data.Visible == FInitialVScrollBarVisible;
  }
  if (FScrollBarsParamsSettled) {
    // Showing one bar hid the other and back: the flipping bar stays, disabled.
    const bool initial[2] = {FInitialHScrollBarVisible, FInitialVScrollBarVisible};
    TuiControlScrollBar* bars[2] = {FHScrollBar, FVScrollBar};
    for (int i = 0; i < 2; ++i)
      if (bars[i]->GetVisible() != initial[i]) {
        bars[i]->SetEnabled(false);
        bars[i]->SetVisible(true);
      }
  } else {
    FHScrollBar->ApplyData();
    FVScrollBar->ApplyData();
  }
  // Compares with the start of this run, not of the outermost one. A bar that came or went changes
  // the client area, so the bounds change takes over.
  if (FHScrollBar->GetVisible() != hWas || FVScrollBar->GetVisible() != vWas) {
    HandleBoundsChange();
  } else {
    FSizeGrip->SetVisible(FHScrollBar->GetVisible() && FVScrollBar->GetVisible());
    SetScrollBarsBounds();
    if (NeedsScrollBarsOnTop()) BringScrollBarsToFront();
  }
}
