/*
 * Provides the windows that work beside ordinary forms: a message window that takes wake-ups and
 * timer ticks, hints, popups, and drag images with a hatched sizing frame. Timers share one lazily
 * created window, and a list of running identifiers decides whether a tick still has a live
 * receiver. A popup sizes itself around its children first, then computes its place from that
 * size, then shows, and it hides again on deactivation. Hints are clamped to the monitor's work
 * area and animated according to the system settings. The sizing frame is a drag image, itself a
 * popup, whose window region is hollowed out to a border.
 */
#include "uiPopupWindows.h"

#include <algorithm>
#include <vector>

#include "Application.h"
#include "SystemSeams.h"
#include "WndAlloc.h"
#include "gxPlatform.h"
#include "uiSeams.h"
#include "uiWindowUtils.h"

namespace {

// Head of a chain linked through FPreviousWaking; it is set only by controllers created after
// SetModuleIsLibrary(true).
TuiSystemController* gWakingController = nullptr;
bool gModuleIsLibrary = false;

// Timer identifiers of the running timers.
std::vector<UINT_PTR>& timerList() {
  static std::vector<UINT_PTR> list;
  return list;
}
TuiTimerWindow* gTimerWindow = nullptr;

// Deletes the shared timer window at static destruction and nulls the pointer, which Stop tests
// before it calls KillTimer.
struct TTimerWindowFree {
  ~TTimerWindowFree() {
    delete gTimerWindow;
    gTimerWindow = nullptr;
  }
} gTimerWindowFree;

// The flags of the running system as the test seam reports it.
TgxOSFlags currentOSFlags() {
  TOSVersion v = GetOSVersion();
  return CalculateOSFlags(static_cast<Cardinal>(v.Platform), static_cast<Cardinal>(v.Major),
                          static_cast<Cardinal>(v.Minor));
}

}  // namespace

// ---------------------------------------------------------------- message windows

TuiMessageWindow::TuiMessageWindow() {
  // The lambda captures this, so the object must stay at one address for as long as the handle
  // exists.
  FHandle = AllocateHWnd([this](TMessage& M) { WndProc(M); });
}

TuiMessageWindow::~TuiMessageWindow() { DeallocateHWnd(FHandle); }

void TuiMessageWindow::WndProc(TMessage& Message) {
  Message.Result = DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

TuiSystemController* WakingController() { return gWakingController; }
void SetModuleIsLibrary(bool Value) { gModuleIsLibrary = Value; }

TuiSystemController::TuiSystemController() {
  // The flag is read only here, so SetModuleIsLibrary has to run before the controller is created.
  // FInstalled remembers the outcome, and a later change of the flag does not upset the
  // destructor.
  if (gModuleIsLibrary) {
    FPreviousWaking = gWakingController;
    gWakingController = this;
    FInstalled = true;
  }
}

TuiSystemController::~TuiSystemController() {
  // Puts back the controller that was current at construction, so installed controllers have to be
  // destroyed in reverse order of creation.
  if (FInstalled) gWakingController = FPreviousWaking;
}

// Posts rather than sends, so the calling thread returns at once. The synchronize check then runs
// in WndProc, on the thread that owns the window.
void TuiSystemController::WakeMainThread() { PostMessageA(GetHandle(), UI_SYNCHRONIZE_WAKEUP, 0, 0); }

void TuiSystemController::WndProc(TMessage& Message) {
  if (Message.Msg == UI_SYNCHRONIZE_WAKEUP) {
    UISeams().CheckSynchronize();
    Message.Result = 0;
    return;
  }
  TuiMessageWindow::WndProc(Message);
}

// ---------------------------------------------------------------- timer

TuiTimerWindow* GetTimerWindow() {
  // Once the controls unit is finalizing no new window is made. The result can then be nullptr, in
  // which case Start leaves the timer stopped.
  if (gTimerWindow == nullptr && !IsControlsUnitFinalizing()) gTimerWindow = new TuiTimerWindow;
  return gTimerWindow;
}

// Compares the identifier as a plain number and never dereferences it, so it may be asked about a
// timer that has already been destroyed.
bool IsTimerListed(UINT_PTR ID) {
  auto& list = timerList();
  return std::find(list.begin(), list.end(), ID) != list.end();
}

void TuiTimerWindow::WndProc(TMessage& Message) {
  if (Message.Msg == WM_TIMER) {
    // A tick that arrives after its timer stopped finds no listed identifier.
    if (IsTimerListed(Message.WParam)) {
      // The identifier is the address of the TuiTimer, which is why the cast waits for the list
      // check above. Exceptions from the handler are caught here so that they do not unwind
      // through the window procedure; without an Application they are dropped.
      try {
        reinterpret_cast<TuiTimer*>(Message.WParam)->TickElapsed();
      } catch (...) {
        if (Application) Application->HandleException(nullptr);
      }
    }
    Message.Result = 0;
    return;
  }
  TuiMessageWindow::WndProc(Message);
}

TuiTimer::TuiTimer(TComponent* AOwner) : TComponent(AOwner) {}

// Stopping takes the identifier off the list, so a WM_TIMER still in the queue cannot reach the
// destroyed object.
TuiTimer::~TuiTimer() { Stop(); }

void TuiTimer::Start() {
  // Does nothing unless the timer is enabled, idle and has a handler. The setters rely on this:
  // they call Restart unconditionally, and a disabled timer or one with an empty handler simply
  // stays stopped.
  if (!FEnabled || FRunning || !FOnTimer) return;
  TuiTimerWindow* window = GetTimerWindow();
  if (window == nullptr) return;
  // The identifier is listed only if SetTimer succeeded, which keeps FRunning and the list in
  // step.
  FRunning = ::SetTimer(window->GetHandle(), GetTimerID(), FInterval, nullptr) != 0;
  if (FRunning) timerList().push_back(GetTimerID());
}

void TuiTimer::Stop() {
  if (!FRunning) return;
  // Tests the pointer directly instead of calling GetTimerWindow, which could create a window just
  // to stop a timer.
  if (gTimerWindow) ::KillTimer(gTimerWindow->GetHandle(), GetTimerID());
  FRunning = false;
  auto& list = timerList();
  list.erase(std::remove(list.begin(), list.end(), GetTimerID()), list.end());
}

void TuiTimer::Restart() {
  Stop();
  Start();
}

void TuiTimer::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Restart();
}

void TuiTimer::SetInterval(Cardinal Value) {
  // Zero is ignored and the old interval stays. A real change restarts a running timer, so its
  // current period begins again from the start.
  if (Value == 0 || Value == FInterval) return;
  FInterval = Value;
  Restart();
}

void TuiTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  Restart();
}

void TuiTimer::TickElapsed() {
  if (FOnTimer) FOnTimer(this);
}

// ---------------------------------------------------------------- hint window

TuiHintAnimation ResolveHintAnimation(TuiHintAnimation Kind, bool ToolTipAnimation, bool ToolTipFade) {
  // The system's tooltip animation switch overrides even an explicitly chosen kind. hanSystem is
  // resolved here, so the result is never hanSystem.
  if (Kind == hanNone || !ToolTipAnimation) return hanNone;
  if (Kind == hanSystem) return ToolTipFade ? hanBlend : hanSlideDown;
  return Kind;
}

DWORD HintAnimationFlags(TuiHintAnimation Kind) {
  DWORD flag = 0;
  switch (Kind) {
    case hanSlideRight: flag = AW_HOR_POSITIVE; break;
    case hanSlideLeft: flag = AW_HOR_NEGATIVE; break;
    case hanSlideDown: flag = AW_VER_POSITIVE; break;
    case hanSlideUp: flag = AW_VER_NEGATIVE; break;
    case hanCenter: flag = AW_CENTER; break;
    case hanHide: flag = AW_HIDE; break;
    case hanActivate: flag = AW_ACTIVATE; break;
    case hanBlend: flag = AW_BLEND; break;
    default: break;
  }
  // AW_SLIDE is added to every kind. hanNone would give AW_SLIDE alone, but ActivateHint filters
  // it out before calling.
  return flag | AW_SLIDE;
}

TPoint ClampToWorkArea(Integer Left, Integer Top, Integer Width, Integer Height, const TRect& WorkArea) {
  // The far edge is applied first and the near edge last, so an oversized window keeps its left
  // and top visible. In a work area from 0 to 1920, Left 1900 with Width 200 becomes 1720; with
  // Width 2000 the minimum is -80 and the result is 0.
  return TPoint{std::max(std::min(Left, WorkArea.Right - Width), WorkArea.Left),
                std::max(std::min(Top, WorkArea.Bottom - Height), WorkArea.Top)};
}

TuiBaseHintWindow::TuiBaseHintWindow(TComponent* AOwner) : THintWindow(AOwner) {}

void TuiBaseHintWindow::CreateParams(TCreateParams& Params) {
  THintWindow::CreateParams(Params);
  if (StandardHint) return;
  if (!Bordered) Params.Style &= ~static_cast<DWORD>(WS_BORDER);
  Params.ExStyle |= WS_EX_TOPMOST;
}

void TuiBaseHintWindow::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // The monitor is the one at the requested top-left corner, before any clamping.
  TPoint p = ClampToWorkArea(ALeft, ATop, AWidth, AHeight, GetMonitorWorkAreaAt(TPoint{ALeft, ATop}));
  THintWindow::SetBounds(p.X, p.Y, AWidth, AHeight);
}

void TuiBaseHintWindow::ClearWindowRegion() { SetWindowRgn(GetHandle(), nullptr, TRUE); }

void TuiBaseHintWindow::ShowNoActivate() { ShowWindow(GetHandle(), SW_SHOWNOACTIVATE); }

void TuiBaseHintWindow::ActivateHint(const TRect& Rect, const String& AHint) {
  // Both fields are reset first, so a hint rejected because its corner lies on no monitor reads as
  // not shown.
  FShown = false;
  FLastAnimation = hanNone;
  if (!IsPointOnMonitor(Rect.TopLeft())) return;
  if (StandardHint) {
    THintWindow::ActivateHint(Rect, AHint);
    FShown = true;
    return;
  }
  SetCaption(AHint);
  TRect r = Rect;
  AdjustHintRect(r);
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
  // Changes only the stacking order: position and size are kept and the hint takes no focus.
  SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const TgxOSFlags os = currentOSFlags();
  // Before Windows XP, AnimateWindow fails on a window that has a region. There the region is
  // cleared before the animation and BeforeShowHint runs after it; from XP on, BeforeShowHint can
  // come first.
  if (os.IsWinXPOrLater) BeforeShowHint();
  // Texts of 100 characters or more appear without animation. ShowNoActivate below makes the
  // window visible in that case too.
  if (AHint.size() < 100) {
    BOOL animation = FALSE, fade = FALSE;
    SystemParametersInfoA(SPI_GETTOOLTIPANIMATION, 0, &animation, 0);
    SystemParametersInfoA(SPI_GETTOOLTIPFADE, 0, &fade, 0);
    TuiHintAnimation kind = ResolveHintAnimation(AnimationKind, animation != FALSE, fade != FALSE);
    if (kind != hanNone) {
      if (!os.IsWinXPOrLater) ClearWindowRegion();
      FLastAnimation = kind;
      AnimateWindow(GetHandle(), AnimationTime, HintAnimationFlags(kind));
    }
  }
  if (!os.IsWinXPOrLater) BeforeShowHint();
  ShowNoActivate();
  Invalidate();
  FHotZone = TRect{};
  FShown = true;
}

void TuiBaseHintWindow::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
      // Unless the hint is a standard one, the base class does not see caption changes, so the
      // SetCaption call in ActivateHint triggers none of its handling.
      if (StandardHint) THintWindow::WndProc(Message);
      return;
    case WM_ERASEBKGND:
      if (ClearsBackground) {
        THintWindow::WndProc(Message);
        return;
      }
      // A nonzero result tells the system that the background is already erased.
      Message.Result = 1;
      return;
    case WM_NCHITTEST:
      // Lets mouse messages pass to the window of the same thread beneath the hint.
      Message.Result = HTTRANSPARENT;
      return;
  }
  THintWindow::WndProc(Message);
}

// ---------------------------------------------------------------- popup window

TPoint CalculatePopupPosition(const TRect& O, Integer Width, Integer Height, TuiPopupDirection Direction,
                              TuiPopupXAlign HorzPlacement, TuiPopupYAlign VertPlacement,
                              const std::function<TRect(const TPoint&)>& WorkAreaAt) {
  // Works in three steps: place, flip to the opposite side if the popup overflows and that side
  // has more room, then clamp. Take an owner of 100,700 to 200,720, a 150 by 200 popup opening
  // down with left alignment, and a work area of 1000 by 800. First y is 720, and 920 passes 800;
  // 700 above beats 80 below, so y becomes 500.
  TuiPopupXAlign horz = HorzPlacement;
  TuiPopupYAlign vert = VertPlacement;
  Integer x = 0, y = 0;
  auto place = [&] {
    if (horz == pxaCenter) x = (O.Left + O.Right - Width) / 2;
    if (vert == pyaCenter) y = (O.Top + O.Bottom - Height) / 2;
    // On the opening axis the popup goes outside the owner, touching its edge; on the other axis
    // the matching edges are lined up. A centred axis was already set above.
    if (Direction == pdSideways) {
      if (horz == pxaLeft) x = O.Left - Width;
      if (horz == pxaRight) x = O.Right;
      if (vert == pyaTop) y = O.Top;
      if (vert == pyaBottom) y = O.Bottom - Height;
    } else {
      if (horz == pxaLeft) x = O.Left;
      if (horz == pxaRight) x = O.Right - Width;
      if (vert == pyaTop) y = O.Top - Height;
      if (vert == pyaBottom) y = O.Bottom;
    }
  };
  place();
  // The work area is looked up at the owner's edge named by each alignment, or at the computed
  // coordinate on a centred axis.
  TPoint ref{horz == pxaLeft ? O.Left : horz == pxaRight ? O.Right : x,
             vert == pyaTop ? O.Top : vert == pyaBottom ? O.Bottom : y};
  const TRect w = WorkAreaAt(ref);
  if (Direction == pdUpDown) {
    // A tie favours below, and in the sideways case right. Only one of the two branches can run,
    // so a popup that fits on neither side does not flip back and forth.
    const Integer above = O.Top - w.Top, below = w.Bottom - O.Bottom;
    if (vert == pyaBottom && y + Height > w.Bottom && above > below)
      vert = pyaTop;
    else if (vert == pyaTop && y < w.Top && above <= below)
      vert = pyaBottom;
  } else {
    const Integer left = O.Left - w.Left, right = w.Right - O.Right;
    if (horz == pxaRight && x + Width > w.Right && left > right)
      horz = pxaLeft;
    else if (horz == pxaLeft && x < w.Left && left <= right)
      horz = pxaRight;
  }
  // The lambda captures by reference, so this second run uses the flipped alignment.
  place();
  // The opening axis is left unclamped unless centred, because shifting the popup along it would
  // push it over the owner. Within a clamp the left or top edge is applied last and wins when the
  // popup is larger than the work area.
  if (Direction == pdUpDown || horz == pxaCenter) {
    if (x + Width > w.Right) x = w.Right - Width;
    if (x < w.Left) x = w.Left;
  }
  if (Direction == pdSideways || vert == pyaCenter) {
    if (y + Height > w.Bottom) y = w.Bottom - Height;
    if (y < w.Top) y = w.Top;
  }
  return TPoint{x, y};
}

TuiPopupWindow::TuiPopupWindow() : TForm(nullptr) {
  SetBorderStyle(bsNone);
  SetDefaultMonitor(dmDesktop);
  SetFormStyle(fsStayOnTop);
  FUICanvas = std::make_unique<TuiCanvas>(GetCanvas());
}

// The UI canvas wraps the form's own canvas, so it is released while the base form still exists.
TuiPopupWindow::~TuiPopupWindow() { FUICanvas.reset(); }

void TuiPopupWindow::Notification(TComponent* AComponent, TOperation Operation) {
  TForm::Notification(AComponent, Operation);
  // Prevents a dangling anchor. From then on GetOwnerScreenBounds uses AnchorBounds as they stand.
  if (Operation == opRemove && AComponent == AnchorControl) AnchorControl = nullptr;
}

TRect TuiPopupWindow::GetOwnerScreenBounds() {
  // AnchorBounds has two meanings: screen coordinates without an anchor control, client
  // coordinates of that control with one.
  if (AnchorControl == nullptr) return AnchorBounds;
  TPoint tl = AnchorControl->ClientToScreen(AnchorBounds.TopLeft());
  TPoint br = AnchorControl->ClientToScreen(AnchorBounds.BottomRight());
  return TRect{tl.X, tl.Y, br.X, br.Y};
}

TPoint TuiPopupWindow::CalculatePosition() {
  return CalculatePopupPosition(GetOwnerScreenBounds(), GetWidth(), GetHeight(), OpenDirection, HorzPlacement,
                                VertPlacement, [](const TPoint& P) { return GetMonitorWorkAreaAt(P); });
}

// The widths have to match what PaintFrame draws, two nested edges for pbk3D and one line
// otherwise, or children would be laid over the frame.
Integer TuiPopupWindow::GetFrameWidth(TuiBorder Side) {
  switch (FrameKind) {
    case pbkSingle:
    case pbkFlat: return 1;
    case pbk3D: return 2;
    default: return 0;
  }
}

Integer TuiPopupWindow::GetSideSpace(TuiBorder Side) { return GetFrameWidth(Side) + InnerMargin; }

TRect TuiPopupWindow::GetInnerClientRect() {
  TRect r = GetClientRect();
  r.Left += GetSideSpace(bLeft);
  r.Top += GetSideSpace(bTop);
  r.Right -= GetSideSpace(bRight);
  r.Bottom -= GetSideSpace(bBottom);
  return r;
}

void TuiPopupWindow::InheritOwnerFont() {
  if (AnchorControl) GetFont()->Assign(AnchorControl->GetFont());
}

void TuiPopupWindow::AdjustClientSize() {
  if (!FitsChildren) return;
  // Shifts children by the frame and margin, then sizes the window around them, without drifting
  // on repeated calls. With 3 pixels per side, a child at 10 and 50 wide moves to 13 and the
  // window becomes 3 + 60 + 3 = 66 wide. On the next run the child is found at 13 with 3 applied,
  // so its relative position is 10 again.
  const Integer left = GetSideSpace(bLeft), top = GetSideSpace(bTop);
  Integer right = 0, bottom = 0;
  const auto children = Controls();
  std::vector<TPlacedChild> placed;
  for (TControl* child : children) {
    // A child still where the last run put it is already shifted; one that
    // is new or was moved since is taken as relative to the inner area.
    TPoint applied{0, 0};
    for (const TPlacedChild& p : FPlacedChildren)
      if (p.Child == child && p.Placed.X == child->GetLeft() && p.Placed.Y == child->GetTop()) applied = p.Applied;
    const Integer relLeft = child->GetLeft() - applied.X, relTop = child->GetTop() - applied.Y;
    right = std::max(right, relLeft + child->GetWidth());
    bottom = std::max(bottom, relTop + child->GetHeight());
    child->SetBounds(relLeft + left, relTop + top, child->GetWidth(), child->GetHeight());
    // Records the position read back after SetBounds, not the requested one, so a child that
    // adjusts its own bounds is still recognised next time.
    placed.push_back({child, TPoint{child->GetLeft(), child->GetTop()}, TPoint{left, top}});
  }
  FPlacedChildren = std::move(placed);
  if (!children.empty() || right != 0) {
    SetWidth(left + right + GetSideSpace(bRight));
    SetHeight(top + bottom + GetSideSpace(bBottom));
  }
}

void TuiPopupWindow::Popup() {
  // The order matters: the font is inherited before children are measured, and the size must be
  // final before CalculatePosition reads it.
  InheritOwnerFont();
  AdjustClientSize();
  SetLeft(CalculatePosition().X);
  SetTop(CalculatePosition().Y);
  Show();
}

void TuiPopupWindow::ClosePopup() { Hide(); }

void TuiPopupWindow::PaintFrame() {
  const TRect r{0, 0, GetWidth(), GetHeight()};
  switch (FrameKind) {
    case pbkSingle: FUICanvas->FrameRect(r, FrameLineColor); break;
    case pbkFlat: FUICanvas->DrawEdge3D(r, false, false); break;
    case pbk3D: {
      FUICanvas->DrawEdge3D(r, false, true);
      TRect inner = r;
      inner.Left += 1;
      inner.Top += 1;
      inner.Right -= 1;
      inner.Bottom -= 1;
      FUICanvas->DrawEdge3D(inner, false, false);
      break;
    }
    default: break;
  }
}

void TuiPopupWindow::Paint() {
  // The form paints first so that the frame ends up on top.
  TForm::Paint();
  PaintFrame();
}

void TuiPopupWindow::Deactivate() {
  TForm::Deactivate();
  ClosePopup();
}

void TuiPopupWindow::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ACTIVATE:
      if (LOWORD(Message.WParam) != WA_INACTIVE) {
        // For an activating window LParam is the window losing activation; it can be null, hence
        // the test before sending.
        FPrevActiveWindow = reinterpret_cast<HWND>(Message.LParam);
        // Keeps the caption of the window that lost activation looking active.
        if (FPrevActiveWindow) SendMessageA(FPrevActiveWindow, WM_NCACTIVATE, 1, 0);
      }
      break;
    case WM_ACTIVATEAPP:
      if (Message.WParam == 0) {
        // The whole application is losing activation, so the caption kept looking active above is
        // now drawn inactive before the popup closes.
        if (FPrevActiveWindow) SendMessageA(FPrevActiveWindow, WM_NCACTIVATE, 0, 0);
        TForm::WndProc(Message);
        ClosePopup();
        return;
      }
      break;
    case CM_VISIBLECHANGED:
      // The base class handles the change first, so VisibleChanged runs after that processing.
      TForm::WndProc(Message);
      VisibleChanged();
      return;
  }
  TForm::WndProc(Message);
}

// ---------------------------------------------------------------- drag image and size frame

TuiCustomDragImage::TuiCustomDragImage() {
  SetBounds(0, 0, 0, 0);
  SetAlphaBlend(true);
  // 180 of 255, about 71 percent opaque.
  SetAlphaBlendValue(180);
}

void TuiCustomDragImage::CreateParams(TCreateParams& Params) {
  TuiPopupWindow::CreateParams(Params);
  // A popup-style window with an owner stays above it, so the drag image is tied to OwnerForm or
  // else to the active form. With neither, the parent from the base class stands.
  if (OwnerForm)
    Params.WndParent = OwnerForm->GetHandle();
  else if (Screen && Screen->GetActiveForm())
    Params.WndParent = Screen->GetActiveForm()->GetHandle();
  Params.WindowClass.style |= CS_SAVEBITS;
}

void TuiCustomDragImage::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: Message.Result = 1; return;
    // The drag image must not catch the mouse, or hit tests would find it instead of the window
    // below.
    case WM_NCHITTEST: Message.Result = HTTRANSPARENT; return;
  }
  TuiPopupWindow::WndProc(Message);
}

void TuiCustomDragImage::ShowWindowCmd(int Command) {
  ShowWindow(GetHandle(), Command);
  // Paints at once instead of waiting for the next WM_PAINT from the message queue.
  Update();
}

void HollowOutRegion(TuiRegion* Region, Integer Width) {
  auto copyOf = [](TuiRegion* Source) {
    auto r = std::make_unique<TuiRegion>();
    CombineRgn(r->GetHandle(), Source->GetHandle(), nullptr, RGN_COPY);
    return r;
  };
  // The interior is what remains after intersecting the shape with itself shifted by Width in each
  // of four directions; subtracting it leaves a border. For a 100 by 50 rectangle and Width 3, the
  // shifts trim the interior to 3..97 by 3..47.
  auto interior = copyOf(Region);
  const TPoint moves[] = {{Width, 0}, {0, Width}, {-Width, 0}, {0, -Width}};
  for (const TPoint& m : moves) {
    auto moved = copyOf(interior.get());
    moved->MoveBy(m.X, m.Y);
    interior->CombineWith(moved.release(), rcmIntersect);
  }
  Region->CombineWith(interior.release(), rcmSubtract);
}

TuiSizeFrame::TuiSizeFrame(Integer AFrameWidth) : FFrameWidth(AFrameWidth) {
  // Undoes the translucency set by the base constructor.
  SetAlphaBlend(false);
  FRegion = std::make_unique<TuiRegion>();
  // Alternate black and white pixels, the hatch of a sizing frame.
  FPattern = std::make_unique<TBitmap>(8, 8, pf24bit);
  // The side of 8 is even, so the alternation continues unbroken where brush tiles meet.
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 8; ++x) FPattern->GetCanvas()->SetPixels(x, y, ((x + y) & 1) ? clWhite : clBlack);
  GetCanvas()->GetBrush()->SetBitmap(FPattern.get());
}

TuiSizeFrame::~TuiSizeFrame() {
  // Detaches the brush from the pattern before FPattern is destroyed with the other members.
  if (GetCanvas()) GetCanvas()->GetBrush()->SetBitmap(nullptr);
}

void TuiSizeFrame::PlaceOnRect(const TRect& R) {
  // Starts from a fresh solid region in window coordinates, origin 0,0. It has to be in place
  // before SetBounds, which hollows it and applies it to the window.
  FRegion = std::make_unique<TuiRegion>(0, 0, R.Width(), R.Height());
  SetBounds(R.Left, R.Top, R.Width(), R.Height());
}

void TuiSizeFrame::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TuiCustomDragImage::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (!HandleAllocated() || FRegion == nullptr) return;
  // Requires at least one pixel of interior: with a frame width of 3, a side of 6 is refused and 7
  // is accepted. When refused, the window keeps the region it had.
  if (!(2 * FFrameWidth < AWidth && 2 * FFrameWidth < AHeight)) return;
  if (!FillInterior) HollowOutRegion(FRegion.get(), FFrameWidth);
  HRGN current = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn returns ERROR for a window without a region, which counts as different. An equal
  // region returns early and spares the redraw that SetWindowRgn would cause.
  const bool hasRegion = GetWindowRgn(GetHandle(), current) != ERROR;
  const bool same = hasRegion && FRegion->SameAsHandle(current);
  DeleteObject(current);
  if (same) return;
  // The window takes over a copy; the frame keeps its own region.
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(copy, FRegion->GetHandle(), nullptr, RGN_COPY);
  // On success the system owns the copy and it must not be deleted here; only on failure does it
  // still belong to this method.
  if (SetWindowRgn(GetHandle(), copy, TRUE) == 0) DeleteObject(copy);
}

void TuiSizeFrame::Paint() {
  // Fills with the hatched brush set in the constructor; the window region limits what shows to
  // the border, or to the whole rectangle with FillInterior.
  GetCanvas()->FillRect(GetClientRect());
}
