/*
 * Runs a toolbar window, docked or floating: its frame, layout, mouse handling and painting.
 * WndProc hands window messages to handlers that finish them or pass them on to the base class.
 * Much hangs on the hit test, which keeps its own code in FHitTest while often telling Windows
 * HTCLIENT; MouseDown, the double click and the cursor act on that stored code. Painters see the
 * control only through TWindowInfo. The MDI button state is shared by all toolbars, and several
 * handlers check IsBarControlAlive after calls that can free the control.
 */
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

namespace {

// One main menu reacts at a time: the MDI button state is shared.
bool gMDIPressed = false;
bool gMDIHot = false;
// Index 0 is minimize, 1 restore and 2 close, the order of kMDICommands; -1 means none. A
// cancelled press clears the flags but not the index, so read it only while gMDIPressed is set.
Integer gMDIPressedIndex = -1;
Integer gMDIHotIndex = -1;
const WPARAM kMDICommands[3] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};

// Right and bottom edges are outside, so a point on the border of two adjoining rectangles belongs
// to just one.
bool PtIn(const TRect& R, const TPoint& P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

}  // namespace

// What the painter asks of the window.
class TgxBarControl::TWindowInfo : public IgxBarToolbarWindow {
 public:
  explicit TWindowInfo(TgxBarControl* AControl) : C(AControl) {}
  TgxBarBorderStyle GetBorderStyle() const override { return C->FBar != nullptr ? C->FBar->GetBorderStyle() : bbsSingle; }
  TgxBarDockingStyle GetDockingStyle() const override { return C->FDockingStyle; }
  bool GetWholeRow() const override { return C->FBar != nullptr && C->FBar->GetWholeRow(); }
  bool HasSizeGrip() const override { return C->FHasSizeGrip; }
  bool ShowsGrip() const override { return C->CanMoveBar(); }
  bool ShowsCaption() const override { return C->HasCaption(); }
  bool ShowsCloseButton() const override { return C->CanCloseBar(); }
  bool HasMark() const override { return C->HasMark(); }
  bool HasHiddenLinks() const override { return C->FTruncated; }
  TSize GetClientSize() const override { return TSize{C->GetClientWidth(), C->GetClientHeight()}; }
  TRect GetCaptionRect() const override {
    const TRect w = C->WindowRectAtZero();
    return C->GetPainter()->CalcFloatingCaptionRect(w);
  }
  Integer GetMarkSize() const override { return C->FMarkSize; }
  TgxBarManager* GetBarManager() const override { return C->FBarManager; }
  String GetCaption() const override { return C->FBar != nullptr ? C->FBar->GetCaption() : String(); }
  TBitmap* GetBackgroundBitmap() const override { return C->FBar != nullptr ? C->FBar->GetBackgroundBitmap() : nullptr; }
  IgxBarPainter* GetPainter() const override { return C->GetPainter(); }
  HWND GetWindowHandle() const override { return C->HandleAllocated() ? C->GetHandle() : nullptr; }
  bool PainterOffersSkinInterface() const override {
    return C->GetPainter() != nullptr && C->GetPainter()->SupportsSkinInterface();
  }
  void InvalidateMark() override {
    if (C->GetPainter() != nullptr) C->GetPainter()->InvalidateBarMark(this);
  }
  Integer GetCloseButtonState() const override { return C->FCloseButtonState; }
  bool IsMainMenu() const override { return C->FBar != nullptr && C->FBar->GetIsMainMenu(); }
  Integer GetMarkState() const override { return C->GetMarkState(); }
  bool PaintDockBackground(HDC DC, const TRect& R) override { return C->PaintDockBackground(DC, R); }
  // Left and Right come back in the dock control's client coordinates. On false the out values are
  // left untouched.
  bool GetDockPlace(Integer& SiteWidth, Integer& Left, Integer& Right, Integer& Align) const override {
    TgxDockControl* dock = C->FDockControl;
    if (C->IsFloating() || dock == nullptr || !dock->HandleAllocated() || !C->HandleAllocated()) return false;
    RECT r;
    GetWindowRect(C->GetHandle(), &r);
    MapWindowPoints(nullptr, dock->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
    SiteWidth = dock->GetClientWidth();
    Left = r.left;
    Right = r.right;
    auto* user = dynamic_cast<TgxBarDockControl*>(dock);
    // 0 stands in for the alignment when the dock isn't a TgxBarDockControl.
    Align = user != nullptr ? Integer(user->GetDockAlign()) : 0;
    return true;
  }
  void DrawCloseButton(HDC DC, const TRect& R) override {
    C->GetPainter()->DrawBarCloseButton(this, DC, R, C->FCloseButtonState);
  }

 private:
  TgxBarControl* C;
};

IgxBarToolbarWindow* ToolbarWindowInfo(TgxBarControl* AControl) { return AControl->FWindowInfo.get(); }

// ---------------------------------------------------------------- view info

void TgxBarControlViewInfo::Calculate() {
  auto* bar = static_cast<TgxBarControl*>(GetBarControl());
  // The item rectangles read below come from this layout, so it must run first.
  bar->RecalcLayout();
  Clear();
  TgxBarItemLinks* links = bar->GetItemLinks();
  if (links == nullptr) return;
  const Integer S = bar->GetGroupSeparatorSize();
  // Only a docked bar gives up client space to the mark.
  const Integer M = bar->IsFloating() ? 0 : bar->GetMarkSizeIfShown();
  const bool vertical = bar->IsRealVertical();
  const TRect client = bar->GetClientRect();
  for (Integer i = 0; i < links->VisibleCount(); ++i) {
    TgxBarItemLink* link = links->VisibleLinks(i);
    TgxBarItemControl* control = link->GetControl();
    const TRect R = link->GetItemRect();
    if (control == nullptr || R.Right <= R.Left || R.Bottom <= R.Top) continue;
    AddItemViewInfo(control->GetViewInfo());
    // Nothing precedes the first link, so it never gets a separator even if it begins a group.
    if (!link->GetBeginGroup() || i == 0) continue;
    const Integer H = link->GetRowHeight();
    if (!vertical) {
      // A group that starts a new row gets a line across the bar, otherwise an upright one to its
      // left. Items are centred in their row, hence the half difference: with top 30, height 20,
      // row height 24 and S = 6, the line across spans 22 to 28.
      if (R.Left == 0 && R.Top > 0)
        AddSeparator(TRect{0, R.Top - (H - R.Height()) / 2 - S, client.Right - M, R.Top - (H - R.Height()) / 2},
                     false, control);
      else
        AddSeparator(TRect{R.Left - S, R.Top - (H - R.Height()) / 2, R.Left, R.Top - (H - R.Height()) / 2 + H},
                     true, control);
    } else if (R.Top > 0) {
      // On a vertical bar the row height is the column's width, so the separator is widened to the
      // full column around the centred item.
      const Integer l = R.Left - (H - R.Width()) / 2;
      AddSeparator(TRect{l, R.Top - S, l + H, R.Top}, false, control);
    } else {
      // An item at the top of a column has its separator on the right, down the whole bar less the
      // mark. With right edge 20, width 20, H = 24 and S = 6 it spans 22 to 28.
      const Integer l = (H - R.Width()) / 2 + R.Right;
      AddSeparator(TRect{l, 0, l + S, client.Bottom - M}, true, control);
    }
  }
}

// ---------------------------------------------------------------- life

TgxBarControl::TgxBarControl(TComponent* AOwner) : TCustomgxBarControl(AOwner) {
  FWindowInfo = std::make_unique<TWindowInfo>(this);
}

TgxBarControl::~TgxBarControl() {
  // Does the base class's preparation if it hasn't begun yet, while the members used below still
  // exist.
  if (!HasState(bcsDestructionBegun)) TCustomgxBarControl::BeforeDestruction();
  if (FBar != nullptr && !IsFloating() && FDockControl != nullptr)
    FDockControl->UndockBarControl(this, FBarManager != nullptr && !FBarManager->IsDestroying());
  if (TgxBars* bars = GetBars(); bars != nullptr && bars->GetMovingBarControl() == this)
    bars->SetMovingBarControl(nullptr);
  // The control can hold one window for docking and one for floating. The one not in use is
  // destroyed here, the current one by DestroyHandle at the end.
  for (HWND* kept : {&FDockedHandle, &FFloatingHandle})
    if (*kept != nullptr && *kept != (HandleAllocated() ? GetHandle() : nullptr)) {
      DestroyWindow(*kept);
      *kept = nullptr;
    }
  if (FBar != nullptr) FBar->ControlDestroyed(this);
  if (FQuickPopup != nullptr) {
    TgxBarControl* popup = FQuickPopup;
    // Cleared before the free, so nothing reached from it sees a dying popup.
    FQuickPopup = nullptr;
    FreeObject(popup);
  }
  if (HandleAllocated()) DestroyHandle();
}

// Style and dock are copied, not looked up each time, so a later change on the bar doesn't reach
// these fields by itself.
void TgxBarControl::AttachBar(TgxBar* ABar) {
  FBar = ABar;
  FDockingStyle = ABar->GetDockingStyle();
  FDockControl = ABar->GetRealDockControl();
}

TgxBars* TgxBarControl::GetBars() const { return FBar != nullptr ? FBar->GetBars() : nullptr; }

bool TgxBarControl::MDIButtonPressed() { return gMDIPressed; }
Integer TgxBarControl::MDIPressedIndex() { return gMDIPressedIndex; }

// ---------------------------------------------------------------- buttons

TRect TgxBarControl::MDIButtonRect(Integer Index) {
  const bool vertical = IsRealVertical();
  const TRect c = GetClientRect();
  Integer length = vertical ? c.Height() : c.Width();
  if (!IsFloating()) length -= GetMarkSizeIfShown();
  const Integer breadth = vertical ? c.Width() : c.Height();
  // On a vertical bar bw is the size along the bar, so it takes the button's height; on the screen
  // the button keeps its proportions.
  const Integer bw = vertical ? FMDIButtonHeight : FMDIButtonWidth;
  const Integer bh = vertical ? FMDIButtonWidth : FMDIButtonHeight;
  Integer along;
  if (HasMDIButtons()) {
    // The group ends at the bar's end, with 2 pixels before the close button. If length is 200, bw
    // 16 and the group 50 wide, the buttons start at 150, 166 and 184, and the last ends at 200.
    along = length + Index * bw - (vertical ? MDIButtonsHeight() : MDIButtonsWidth());
    if (Index == 2) along += 2;
  } else {
    along = length - bw;
  }
  // A multi-line bar puts the buttons at its far edge, a single-line one centres them.
  Integer across = IsMultiLine() ? breadth - bh : (breadth - bh) / 2;
  if (vertical) return TRect{across, along, across + bh, along + bw};
  return TRect{along, across, along + bw, across + bh};
}

bool TgxBarControl::IsMDIButtonEnabled(Integer Index, UINT Mask) {
  if (Index == 1) return true;
  // Without MDI buttons only the close button can be enabled, and only on a main menu whose
  // manager shows it.
  if (!HasMDIButtons()) return Index == 2 && IsMainMenuBar() && FBarManager->GetShowCloseButton();
  HWND child = FBarManager->GetActiveMDIChildWindow();
  HMENU menu = child != nullptr ? GetSystemMenu(child, FALSE) : nullptr;
  if (menu == nullptr) return true;
  const UINT state = GetMenuState(menu, static_cast<UINT>(kMDICommands[Index]), MF_BYCOMMAND);
  // GetMenuState gives -1 for a command the child's system menu lacks, which counts as enabled
  // here. Mask picks what disables: painting passes only MF_GRAYED, a press also MF_DISABLED.
  return state == static_cast<UINT>(-1) || (state & Mask) == 0;
}

Integer TgxBarControl::MDIButtonAt(const TPoint& P) {
  if (!HasCloseOrMDIButtons()) return -1;
  // Without MDI buttons only index 2, the close button, has a place.
  for (Integer i = HasMDIButtons() ? 0 : 2; i < 3; ++i)
    if (PtIn(MDIButtonRect(i), P)) return i;
  return -1;
}

void TgxBarControl::RedrawMDIButtons() {
  if (!HandleAllocated()) return;
  HDC dc = GetDC(GetHandle());
  DrawCloseAndMDIButtons(dc);
  ReleaseDC(GetHandle(), dc);
}

void TgxBarControl::DrawCloseAndMDIButtons(HDC DC) {
  if (!HasCloseOrMDIButtons()) return;
  for (Integer i = HasMDIButtons() ? 0 : 2; i < 3; ++i) {
    TRect br = MDIButtonRect(i);
    RECT r = *AsRECT(&br);
    UINT kind = i == 0 ? DFCS_CAPTIONMIN : i == 1 ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONCLOSE;
    // Drawn pushed only while the pointer is over the pressed button, so dragging off it lets it
    // pop up.
    if (gMDIPressed && gMDIHot && gMDIPressedIndex == i) kind |= DFCS_PUSHED;
    if (!IsMDIButtonEnabled(i, MF_GRAYED)) kind |= DFCS_INACTIVE;
    DrawFrameControl(DC, &r, DFC_CAPTION, kind);
  }
}

TRect TgxBarControl::CloseButtonRect() {
  if (!CanCloseBar()) return TRect{};
  IgxBarPainter* painter = GetPainter();
  TRect caption = painter->CalcFloatingCaptionRect(WindowRectAtZero());
  const TPoint offset = ClientOffset();
  // The caption is calculated from the window's corner; this moves it to client coordinates, which
  // mouse points use. The button lies outside the client area, so its coordinates may be negative.
  caption = RectOffset(caption, -offset.X, -offset.Y);
  const TSize size = painter->GetCloseButtonSize();
  caption.Left = caption.Right - size.cx;
  TRect r = caption;
  // Centres the button in the caption: height 19 and button height 13 move the top down by 3. A
  // button at least as high as the caption fills its height.
  if (size.cy < r.Height()) {
    r.Top += (r.Height() - size.cy) / 2;
    r.Bottom = r.Top + size.cy;
  }
  return r;
}

TRect TgxBarControl::SizeGripRect() {
  const TSize grip = GetPainter()->GetSizeGripSize(FBarManager);
  // Starts at the client's right edge, so the grip lies in the window's margin and not over the
  // items.
  return TRect{GetClientWidth(), GetClientHeight() - grip.cy, GetClientWidth() + grip.cx, GetClientHeight()};
}

void TgxBarControl::SetCloseButtonState(Byte Value) {
  if (FCloseButtonState == Value) return;
  FCloseButtonState = Value;
  // A region value of 1 asks for the whole frame to be repainted.
  if (HandleAllocated()) SendMessageA(GetHandle(), WM_NCPAINT, 1, 0);
}

// ---------------------------------------------------------------- messages

void TgxBarControl::ToolbarNCCalcSize(TMessage& Message) {
  // Kept as it was while the docking style changes, when the bar's answer may not match the window
  // yet.
  if (!FDockingStyleChanging && FBar != nullptr) FHasSizeGrip = FBar->HasSizeGrip();
  TRect m{};
  GetPainter()->CalcBarNonClientMargins(FWindowInfo.get(), FDockingStyle, m, FHasSizeGrip);
  // LParam points at a rectangle in both forms of the message: NCCALCSIZE_PARAMS begins with the
  // proposed window rectangle.
  auto* r = reinterpret_cast<RECT*>(Message.LParam);
  r->left += m.Left;
  r->top += m.Top;
  r->right -= m.Right;
  r->bottom -= m.Bottom;
  // A window smaller than its margins gets an empty client area, not an inverted one.
  if (r->right < r->left) r->right = r->left;
  if (r->bottom < r->top) r->bottom = r->top;
  Message.Result = 0;
}

void TgxBarControl::ToolbarNCHitTest(TMessage& Message) {
  TCustomgxBarControl::WndProc(Message);
  if (GetBehaviorFlags() & 0x80) {
    FHitTest = static_cast<Integer>(Message.Result);
    return;
  }
  // The casts to short keep the sign: on a monitor left of the primary one, 0xFFF6 is -10 and not
  // 65526.
  POINT sp{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
  POINT cp = sp;
  ::ScreenToClient(GetHandle(), &cp);
  const TPoint p{cp.x, cp.y};
  const LRESULT def = Message.Result;
  if (!IsFloating()) {
    TgxBarItemControl* control = ItemControlAt(p);
    const bool overInput = def == HTCLIENT && control != nullptr;
    // Over an item the press belongs to the item, so FHitTest must not start a drag.
    if (overInput) {
      FHitTest = 0;
      return;
    }
    if (def == HTNOWHERE || def == HTCLIENT) {
      // Points before the client's start along the bar lie in the leading margin and can't be on a
      // button or the mark.
      const bool inside = IsRealVertical() ? p.Y >= 0 : p.X >= 0;
      if (inside) {
        if (MDIButtonAt(p) >= 0 || IsMarkAt(p)) {
          FHitTest = static_cast<Integer>(def);
          return;
        }
      }
      if (FHasSizeGrip && PtIn(SizeGripRect(), p)) {
        Message.Result = HTBOTTOMRIGHT;
        FHitTest = HTBOTTOMRIGHT;
        return;
      }
      // Windows is told it is client area, so the press arrives in MouseDown, where the stored
      // HTCAPTION starts the bar's own dragging instead of the system's.
      Message.Result = HTCLIENT;
      FHitTest = HTCAPTION;
    }
    return;
  }
  if (def == HTNOWHERE) {
    TRect m{};
    GetPainter()->CalcBarNonClientMargins(FWindowInfo.get(), dsNone, m, false);
    RECT wr;
    GetWindowRect(GetHandle(), &wr);
    const Integer fw = GetPainter()->GetFloatingFrameWidth(), fh = GetPainter()->GetFloatingFrameHeight();
    const LONG x = sp.x, y = sp.y;
    LRESULT code = 0;
    // The top edge is tested first, so both upper corners count as top, and no corner code is
    // given. With the window's left at 100 and fw = 4, x from 100 to 103 is the left edge.
    if (y < wr.top + fh)
      code = HTTOP;
    else if (x >= wr.right - fw)
      code = HTRIGHT;
    else if (y >= wr.bottom - fh)
      code = HTBOTTOM;
    else if (x < wr.left + fw)
      code = HTLEFT;
    if (code != 0) {
      Message.Result = code;
      FHitTest = static_cast<Integer>(code);
      return;
    }
    // Caption and close button are also reported as client area; FHitTest keeps the difference for
    // MouseDown.
    Message.Result = HTCLIENT;
    if (IsMarkAt(p) && !IsCustomizing())
      FHitTest = HTCLIENT;
    else if (PtIn(CloseButtonRect(), p))
      FHitTest = HTCLOSE;
    else
      FHitTest = HTCAPTION;
    return;
  }
  if (def == HTCLIENT) {
    if (ItemControlAt(p) != nullptr || MDIButtonAt(p) >= 0) {
      FHitTest = HTCLIENT;
      return;
    }
    // Empty space between the items drags a floating bar just like its caption.
    FHitTest = HTCAPTION;
  }
}

// Tracks the close button in a message loop of its own and returns whether the button was released
// over it. Losing the capture ends the loop without a click, and the guard resets capture and
// button state on each way out.
bool TgxBarControl::CaptionButtonLoop() {
  SetCloseButtonState(2);
  HWND wnd = GetHandle();
  SetCapture(wnd);
  bool click = false;
  MSG msg;
  TScopeExit finish([&] {
    if (GetCapture() == wnd) ReleaseCapture();
    // Messages dispatched in the loop may destroy the window, so it is checked before the state is
    // reset.
    if (IsWindow(wnd)) SetCloseButtonState(0);
  });
  while (GetCapture() == wnd) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // The quit message was taken off the queue here, so it is posted again for the outer loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    POINT cp;
    GetCursorPos(&cp);
    ::ScreenToClient(wnd, &cp);
    const bool over = PtIn(CloseButtonRect(), TPoint{cp.x, cp.y});
    if (msg.message == WM_MOUSEMOVE && msg.hwnd == wnd) {
      FLastMousePos = TPoint{cp.x, cp.y};
      SetCloseButtonState(over ? 2 : 1);
      continue;
    }
    if (msg.message == WM_LBUTTONUP) {
      click = over;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return click;
}

void TgxBarControl::ToolbarNCLButtonDown(TMessage& Message) {
  // A press on the frame closes the open menus first.
  if (!IsInQuickControl()) {
    HandleKillFocus();
    // Closing the menus can free this toolbar.
    if (!IsBarControlAlive(this)) return;
  }
  POINT cp;
  GetCursorPos(&cp);
  ::ScreenToClient(GetHandle(), &cp);
  if (FBar != nullptr && CanCloseBar() && PtIn(CloseButtonRect(), TPoint{cp.x, cp.y})) {
    ActivateOwnerFormIfShown();
    if (CaptionButtonLoop()) {
      // Read before hiding, so the manager calls after it don't need this control's fields.
      TgxBar* bar = FBar;
      TgxBarManager* manager = FBarManager;
      bar->SetVisible(false);
      manager->DesignerModified();
      manager->DoBarClose(bar);
    }
    return;
  }
  TCustomgxBarControl::WndProc(Message);
}

void TgxBarControl::ToolbarSizing(TMessage& Message) {
  if (!IsFloating()) {
    TCustomgxBarControl::WndProc(Message);
    return;
  }
  auto* r = reinterpret_cast<RECT*>(Message.LParam);
  const TSize frame = GetFrameExtents(dsNone);
  // The dragged edge decides what is given: left and right fix a width and compute the height, top
  // and bottom the reverse. The opposite edge stays put. With a 300 wide rectangle and frame 8, a
  // layout for 292 is asked for; if 280 fits best, the window becomes 288 wide.
  switch (Message.WParam) {
    case WMSZ_LEFT:
    case WMSZ_RIGHT: {
      const TSize s = CalcFloatingSize(dsNone, (r->right - r->left) - frame.cx);
      if (Message.WParam == WMSZ_LEFT)
        r->left = r->right - s.cx - frame.cx;
      else
        r->right = r->left + s.cx + frame.cx;
      r->bottom = r->top + s.cy + frame.cy;
      break;
    }
    case WMSZ_TOP:
    case WMSZ_BOTTOM: {
      const TSize s = CalcSizeForHeight(dsNone, (r->bottom - r->top) - frame.cy);
      r->right = r->left + s.cx + frame.cx;
      if (Message.WParam == WMSZ_TOP)
        r->top = r->bottom - s.cy - frame.cy;
      else
        r->bottom = r->top + s.cy + frame.cy;
      break;
    }
    // Corners don't size the bar: the current window rectangle is put back.
    default: {
      RECT w;
      GetWindowRect(GetHandle(), &w);
      *r = w;
      break;
    }
  }
  // Keeps the caption within reach: a top of -20 moves the whole rectangle down by 5, without
  // changing its height.
  if (r->top < -15) {
    const LONG d = -15 - r->top;
    r->top += d;
    r->bottom += d;
  }
  Message.Result = 1;
}

void TgxBarControl::ToolbarGetMinMaxInfo(TMessage& Message) {
  TCustomgxBarControl::WndProc(Message);
  auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
  // Set after the base class's answer, so a floating bar may become smaller than the system's
  // usual minimum and larger than the screen.
  info->ptMinTrackSize = POINT{10, 10};
  info->ptMaxTrackSize = POINT{30000, 30000};
  info->ptMaxSize = POINT{30000, 30000};
  info->ptMaxPosition = POINT{30000, 30000};
}

void TgxBarControl::ToolbarWindowPosChanging(TMessage& Message) {
  TCustomgxBarControl::WndProc(Message);
  auto* pos = reinterpret_cast<WINDOWPOS*>(Message.LParam);
  if (!IsFloating() || ((pos->flags & SWP_NOMOVE) && (pos->flags & SWP_NOSIZE))) return;
  RECT wr;
  GetWindowRect(GetHandle(), &wr);
  // A change may carry only a position or only a size; the missing half is taken from the current
  // window to get the full target rectangle.
  RECT r{(pos->flags & SWP_NOMOVE) ? wr.left : pos->x, (pos->flags & SWP_NOMOVE) ? wr.top : pos->y, 0, 0};
  const LONG w = (pos->flags & SWP_NOSIZE) ? wr.right - wr.left : pos->cx;
  const LONG h = (pos->flags & SWP_NOSIZE) ? wr.bottom - wr.top : pos->cy;
  r.right = r.left + w;
  r.bottom = r.top + h;
  // Touching one monitor is enough; only a bar that would be wholly out of sight is brought back.
  if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL) != nullptr) return;
  POINT cursor;
  GetCursorPos(&cursor);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoA(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &info);
  const RECT& work = info.rcWork;
  LONG x = r.left, y = r.top;
  // Pulled into the work area nearest the pointer: with the work area ending at 1920, a bar 200
  // wide at 2000 goes to 1720.
  if (r.right <= work.left) x = work.left;
  if (r.bottom <= work.top) y = work.top;
  if (r.left >= work.right) x = work.right - w;
  if (r.top >= work.bottom) y = work.bottom - h;
  pos->x = x;
  pos->y = y;
  if (pos->flags & SWP_NOSIZE) {
    pos->cx = w;
    pos->cy = h;
  }
  // A change that asked for no move must now move, or Windows would ignore the corrected position.
  pos->flags &= ~static_cast<UINT>(SWP_NOMOVE);
}

void TgxBarControl::ToolbarSetCursor(TMessage& Message) {
  if (!FMoving && CanMoveBar() && LOWORD(Message.LParam) == HTCLIENT) {
    POINT cp;
    GetCursorPos(&cp);
    ::ScreenToClient(GetHandle(), &cp);
    // HTCLIENT in the message may still mean a drag area, as the hit test reports it so; FHitTest
    // tells them apart.
    SetCursor(PtIn(GetDragAreaRect(), TPoint{cp.x, cp.y}) || FHitTest == HTCAPTION ? crSizeAll : crDefault);
  }
  TCustomgxBarControl::WndProc(Message);
}

void TgxBarControl::ToolbarDestroy(TMessage& Message) {
  TgxDockControl* dock = FDockControl;
  // Set for the whole of the base handling, and cleared by the guard however it ends.
  if (dock != nullptr) dock->SetDestroyingBarHandle(true);
  TScopeExit clear([dock] {
    if (dock != nullptr) dock->SetDestroyingBarHandle(false);
  });
  TCustomgxBarControl::WndProc(Message);
  // A window that goes with its control, or under a handle lock, isn't to be restored. Otherwise a
  // bar still marked visible is put on the manager's list of bars to bring back.
  if (FBar == nullptr || FHandleLock > 0 || IsDestroyingBar()) return;
  if (FBar->GetVisible() && FBarManager != nullptr && !FBarManager->IsDestroying()) {
    FBarManager->AddRestoringBar(FBar);
  }
}

void TgxBarControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE:
      ToolbarNCCalcSize(Message);
      return;
    case WM_NCHITTEST:
      ToolbarNCHitTest(Message);
      return;
    case WM_NCLBUTTONDOWN:
      ToolbarNCLButtonDown(Message);
      return;
    case WM_SIZING:
      ToolbarSizing(Message);
      return;
    case WM_GETMINMAXINFO:
      ToolbarGetMinMaxInfo(Message);
      return;
    case WM_WINDOWPOSCHANGING:
      ToolbarWindowPosChanging(Message);
      return;
    case WM_SETCURSOR:
      ToolbarSetCursor(Message);
      return;
    case WM_GETDLGCODE:
      Message.Result = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
      return;
    case WM_GETOBJECT:
      Message.Result = DefWindowProcA(GetHandle(), Message.Msg, Message.WParam, Message.LParam);
      return;
    case WM_SETFOCUS:
      return;
    case WM_MOUSEACTIVATE:
      // A click must not take activation from the form. Since that also stops Windows from raising
      // the window, a floating bar is raised by hand.
      Message.Result = MA_NOACTIVATE;
      if (IsFloating() && HandleAllocated())
        SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return;
    case WM_LBUTTONDBLCLK:
      // Relies on the hit test that came before the click, so both the caption and empty bar space
      // toggle docking.
      if (FHitTest == HTCAPTION) {
        ToggleDocking();
        return;
      }
      break;
    case WM_CANCELMODE:
      if (gMDIPressed || gMDIHot) {
        ReleaseCapture();
        gMDIPressed = gMDIHot = false;
        RedrawMDIButtons();
      }
      break;
    case WM_DESTROY:
      ToolbarDestroy(Message);
      return;
    case WM_TIMER:
      // 1 is the mark's hint timer that SetMarkState starts; other timers go to the base class.
      if (Message.WParam == 1) {
        MarkHintTimerTick();
        return;
      }
      break;
    default:
      break;
  }
  TCustomgxBarControl::WndProc(Message);
}

// ---------------------------------------------------------------- mouse

void TgxBarControl::ActivateOwnerFormIfShown() {
  // Floating bars that stay while the form is inactive bring it back.
  if (FBarManager == nullptr || FBarManager->GetHideFloatingBarsWhenInactive()) return;
  TCustomForm* form = FBarManager->AnyForm();
  // The form may itself be embedded in another window, so its root is activated.
  if (form != nullptr && form->HandleAllocated()) SetActiveWindow(GetAncestor(form->GetHandle(), GA_ROOT));
}

void TgxBarControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbRight) ReleaseCapture();
  if (Button == mbLeft && IsFloating() && !IsInQuickControl()) ActivateOwnerFormIfShown();
  TCustomgxBarControl::MouseDown(Button, Shift, X, Y);
  // The base handling can run code that frees this toolbar.
  if (Button != mbLeft || !IsBarControlAlive(this)) return;
  const TPoint p{X, Y};
  if (FBarManager != nullptr && !FBarManager->IsCustomizing()) {
    const Integer i = MDIButtonAt(p);
    if (i >= 0) {
      // A press on a disabled button is swallowed as well, so it doesn't turn into a drag.
      if (IsMDIButtonEnabled(i, MF_GRAYED | MF_DISABLED)) {
        gMDIPressed = gMDIHot = true;
        gMDIPressedIndex = gMDIHotIndex = i;
        RedrawMDIButtons();
        // With the capture, MouseUp arrives even if the button is released outside the bar.
        SetCapture(GetHandle());
      }
      return;
    }
  }
  if (FHitTest == HTCAPTION && GetBars() != nullptr) {
    RECT wr;
    GetWindowRect(GetHandle(), &wr);
    POINT cursor;
    GetCursorPos(&cursor);
    // Records where in the window the pointer took hold, before the move begins.
    SetDragRatios(TPoint{cursor.x - wr.left, cursor.y - wr.top}, TSize{wr.right - wr.left, wr.bottom - wr.top});
    GetBars()->MoveBarControl(this);
    return;
  }
  if (IsMarkAt(p) && !IsCustomizing()) {
    // A second press on the open mark closes its window and leaves the mark hot; from any other
    // state it opens.
    SetMarkState(GetMarkState() == 2 ? 1 : 2);
    return;
  }
  // Presses outside the client area: frame sizing and the caption buttons.
  const TRect client = GetClientRect();
  // Edges and caption buttons reported as client area end up here; the press is sent on as a frame
  // press with the stored code, which reaches ToolbarNCLButtonDown.
  if (!IsCustomizing() && !PtIn(client, p) && HandleAllocated()) {
    POINT sp{X, Y};
    ::ClientToScreen(GetHandle(), &sp);
    SendMessageA(GetHandle(), WM_NCLBUTTONDOWN, static_cast<WPARAM>(FHitTest), MAKELPARAM(sp.x, sp.y));
  }
}

void TgxBarControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  const TPoint p{X, Y};
  if (gMDIPressed) {
    const bool hot = MDIButtonAt(p) == gMDIPressedIndex;
    if (hot != gMDIHot) {
      gMDIHot = hot;
      RedrawMDIButtons();
    }
  }
  TCustomgxBarControl::MouseMove(Shift, X, Y);
}

void TgxBarControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (gMDIPressed && Button == mbLeft) {
    ReleaseCapture();
    // Saved before the reset, since the command is chosen only after the shared state is cleared
    // and the button drawn as released.
    const Integer pressed = gMDIPressedIndex;
    const bool over = MDIButtonAt(TPoint{X, Y}) == pressed;
    gMDIPressed = gMDIHot = false;
    gMDIPressedIndex = gMDIHotIndex = -1;
    RedrawMDIButtons();
    if (over) {
      if (HasMDIButtons())
        FBarManager->SendMDIChildCommand(kMDICommands[pressed]);
      else
        FBarManager->DoCloseButtonClick();
    }
  }
  TCustomgxBarControl::MouseUp(Button, Shift, X, Y);
}

void TgxBarControl::DoMouseMove(TShiftState Shift, const TPoint& P, TgxBarItemControl* AControl) {
  if (!IsMouseOutside(true) && TopActiveBarControl() == nullptr) {
    // State 2 is left alone: an open quick window must not close because the pointer moves.
    if (HasMark() && GetMarkState() != 2) SetMarkState(IsMarkAt(P) ? 1 : 0);
    if (CanCloseBar()) SetCloseButtonState(PtIn(CloseButtonRect(), P) ? 1 : 0);
  }
  // Changing the mark's state above can free the popup and this toolbar with it.
  if (IsBarControlAlive(this)) TCustomgxBarControl::DoMouseMove(Shift, P, AControl);
}

void TgxBarControl::DoMouseLeave() {
  TCustomgxBarControl::DoMouseLeave();
  if (!IsBarControlAlive(this)) return;
  if (!GetActive()) {
    SetCloseButtonState(0);
    if (HasCloseOrMDIButtons() && gMDIHot && !gMDIPressed) {
      gMDIHot = false;
      gMDIHotIndex = -1;
      RedrawMDIButtons();
    }
  } else if (TgxBarItemControl* selected = GetSelectedControl(); selected != nullptr && selected->IsButtonLike()) {
    selected->Repaint();
  }
}

// Beyond the base test, a docked bar reacts only while its form is active, or while the active
// window is the manager's form or a child of it. A floating bar skips this check.
bool TgxBarControl::IsMouseOutside(bool UnmovedCounts) {
  if (TCustomgxBarControl::IsMouseOutside(UnmovedCounts)) return true;
  if (IsFloating() || FBarManager == nullptr) return false;
  TCustomForm* form = FDockControl != nullptr ? GetOwnerForm(FDockControl, 2) : FBarManager->AnyForm();
  TCustomForm* owner = FBarManager->AnyForm();
  HWND active = GetActiveWindow();
  if (form == nullptr || !form->HandleAllocated() || active == form->GetHandle()) return false;
  if (owner == nullptr || !owner->HandleAllocated()) return true;
  return active != owner->GetHandle() && !IsChild(owner->GetHandle(), active);
}

// ---------------------------------------------------------------- painting

void TgxBarControl::Resize() {
  TCustomgxBarControl::Resize();
  if (!HandleAllocated() || IsDestroyingBar() || GetViewInfo() == nullptr) return;
  RecalcViewInfo();
  Invalidate();
}

bool TgxBarControl::CanPaintNonClient() {
  if (!HandleAllocated() || IsDestroyingBar()) return false;
  RECT w, c;
  GetWindowRect(GetHandle(), &w);
  ::GetClientRect(GetHandle(), &c);
  // A client rectangle starts at 0, so its right and bottom are sizes; equal sizes mean there is
  // no frame to paint.
  return (w.right - w.left) != c.right || (w.bottom - w.top) != c.bottom;
}

void TgxBarControl::DrawBackground(HDC DC, const TRect& R, bool, Integer, bool) {
  const TColor color = FBar != nullptr ? FBar->GetColor() : clDefault;
  if (IgxBarPainter* painter = GetPainter()) {
    painter->DrawBarBackground(FWindowInfo.get(), DC, color, GetToolbarBrush(), R, R);
    return;
  }
  // Without a painter, the default colour falls back to the button face.
  HBRUSH b = CreateSolidBrush(ColorToRGB(color == clDefault ? clBtnFace : color));
  FillRect(DC, AsRECT(&R), b);
  DeleteObject(b);
}

bool TgxBarControl::PaintDockBackground(HDC DC, const TRect& R) {
  TgxDockControl* dock = FDockControl;
  if (IsFloating() || dock == nullptr || !dock->HandleAllocated() || !HandleAllocated()) return false;
  RECT w;
  GetWindowRect(GetHandle(), &w);
  MapWindowPoints(nullptr, dock->GetHandle(), reinterpret_cast<POINT*>(&w), 2);
  TPoint shift{w.left, w.top};
  // In frame painting the DC starts at the window's corner, otherwise at the client's, so only
  // then is the client offset added.
  if (!FPaintingNonClient) {
    const TPoint client = ClientOffset();
    shift.X += client.X;
    shift.Y += client.Y;
  }
  // The site draws in its own coordinates onto our area.
  const int saved = SaveDC(DC);
  TScopeExit restore([&] { RestoreDC(DC, saved); });
  // With the bar at (40, 26) in the dock, the dock's point (40, 26) is drawn at our (0, 0), so the
  // background runs on without a seam.
  OffsetWindowOrgEx(DC, shift.X, shift.Y, nullptr);
  dock->DrawBackground(DC, RectOffsetPoint(R, shift), dock->GetColor());
  return true;
}

void TgxBarControl::DrawNonClientArea(HDC DC) {
  // PaintDockBackground may be called back while the frame is painted and needs to know the DC's
  // origin; the guard clears the flag again.
  FPaintingNonClient = true;
  TScopeExit done([this] { FPaintingNonClient = false; });
  const TRect window = WindowRectAtZero();
  const TRect client = ClientRectInWindow();
  HRGN frame = CreateRectRgn(window.Left, window.Top, window.Right, window.Bottom);
  HRGN inner = CreateRectRgn(client.Left, client.Top, client.Right, client.Bottom);
  // The client area is cut out, so the frame's background doesn't paint over the items.
  CombineRgn(frame, frame, inner, RGN_DIFF);
  DeleteObject(inner);
  PaintWithClip(DC, frame, FHasSizeGrip, false);
  DeleteObject(frame);
  IgxBarPainter* painter = GetPainter();
  IgxBarToolbarWindow* info = FWindowInfo.get();
  if (IsFloating()) {
    painter->DrawFloatingFrame(info, DC, window);
    if (HasCaption())
      painter->DrawFloatingCaption(info, DC, GetToolbarBrush(), window, painter->CalcFloatingCaptionRect(window));
  } else if (FBar != nullptr && FBar->GetBorderStyle() == bbsSingle) {
    painter->DrawDockedBarFrame(info, DC, window);
  } else if (FHasSizeGrip) {
    painter->PaintSizeGrip(FBarManager, DC, RectOffsetPoint(SizeGripRect(), ClientOffset()));
  }
  // Comes last, as it dims everything drawn so far and copies it to the window. It does nothing
  // when DC isn't the dimming bitmap's.
  DimNonClientArea(DC);
}

void TgxBarControl::Paint() {
  if (IsDestroyingBar()) return;
  TuiCanvas* canvas = GetBarCanvas();
  HDC dc = canvas->GetDeviceContext();
  PrepareClientForDimming(dc);
  const int saved = SaveDC(dc);
  {
    TScopeExit restore([&] { RestoreDC(dc, saved); });
    // Painting runs front to back: each finished separator, button and the mark is cut out of the
    // clip, so the background at the end fills only what is left and nothing flickers.
    PaintItemControls();
    if (GetViewInfo() != nullptr)
      for (Integer i = 0; i < GetViewInfo()->SeparatorCount(); ++i) {
        TRect r;
        const bool vertical = GetViewInfo()->GetSeparator(i, r);
        GetPainter()->DrawBarSeparator(vertical, dc, GetToolbarBrush(), r);
        ExcludeClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
      }
    DrawCloseAndMDIButtons(dc);
    if (HasCloseOrMDIButtons())
      for (Integer i = HasMDIButtons() ? 0 : 2; i < 3; ++i) {
        const TRect r = MDIButtonRect(i);
        ExcludeClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
      }
    // A floating bar's mark isn't drawn here, as it takes no client space.
    if (HasMark() && !IsFloating()) {
      const TRect mark = GetMarkRect();
      GetPainter()->DrawBarMark(FWindowInfo.get(), dc, GetToolbarBrush(), mark);
      ExcludeClipRect(dc, mark.Left, mark.Top, mark.Right, mark.Bottom);
    }
    const TRect client = GetClientRect();
    DrawBackground(dc, client, false, 0, false);
  }
  // Runs after the clip is restored, so the dimming covers the parts cut out above too.
  DimClientArea(dc);
}

bool TgxBarControl::HasBackgroundBitmap() {
  if (TCustomgxBarControl::HasBackgroundBitmap()) return true;
  if (FBar != nullptr && FBar->GetBackgroundBitmap() != nullptr && !FBar->GetBackgroundBitmap()->GetEmpty())
    return true;
  TgxBarManager* manager = GetBarManager();
  // Last resort is the bitmap the manager holds for its bars; an empty bitmap counts as none.
  return manager != nullptr && manager->GetBackgrounds()->GetBar() != nullptr &&
         !manager->GetBackgrounds()->GetBar()->GetEmpty();
}
