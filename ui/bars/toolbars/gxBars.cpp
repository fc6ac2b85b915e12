// The manager's toolbars: the collection, its docking timer and the moving
// of a toolbar between docks.
#include "gxBarToolbars.h"

#include <algorithm>

#include "gxBarCaptionButtons.h"
#include "gxBarControl.h"
#include "gxBarDockSites.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarItems.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "Bitmap.h"
#include "Forms.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/UpdateGuard.h"
#include "gxCore.h"

// ---------------------------------------------------------------- TgxBars

TgxBars::TgxBars(TgxBarManager* AManager) : TuiComponentCollection(AManager, TgxBar::StaticClass()), FManager(AManager) {
  // These callbacks capture this collection, so the destructor has to clear them before the
  // manager could call them again. A name also counts as taken when the manager's owner holds a
  // component of that name; captions are compared among the toolbars only.
  FManager->IsBarNameTaken = [this](const String& Name) {
    for (Integer i = 0; i < GetCount(); ++i)
      if (GetBar(i)->GetName() == Name) return true;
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
        // The flag is cleared before the rebuild, so a change made during RebuildBar marks the
        // toolbar again for a later pass instead of being lost.
        bar->SetChanged(false);
        bar->GetControl()->RebuildBar();
      }
  };
  // The four default sites need a window to sit in, so they are made only when the manager's owner
  // is a window control. The collection frees them itself in its destructor.
  if (auto* owner = dynamic_cast<TWinControl*>(FManager->GetOwner())) {
    for (TgxBarDockingStyle style : {dsLeft, dsTop, dsRight, dsBottom}) {
      auto* dock = new TgxDockControl(nullptr, style, FManager);
      FDockControls[style] = dock;
      dock->SetParent(owner);
    }
  }
}

// The timer goes first so that no docking step can run on toolbars being freed. The toolbars go
// before the sites they are docked at, and the manager's callbacks stay set until both are gone.
TgxBars::~TgxBars() {
  StopDockingTimer();
  Clear();
  for (TgxDockControl*& dock : FDockControls) {
    TgxDockControl* d = dock;
    // The entry is emptied before the site is freed, so a lookup made during its destruction
    // cannot find a half-destroyed site.
    dock = nullptr;
    if (d != nullptr) FreeObject(d);
  }
  FManager->IsBarNameTaken = nullptr;
  FManager->IsBarCaptionTaken = nullptr;
  FManager->OnUpdateBarsRebuild = nullptr;
}

// Forgets a default site that is destroyed from elsewhere; otherwise the destructor would free it
// a second time.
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
  Item->SetName(FManager->GetUniqueBarName(FManager->GetName() + "Bar"));
}

void TgxBars::FireOnChange(TuiComponentCollectionItem* Item, TuiCollectionChange Action) {
  TuiComponentCollection::FireOnChange(Item, Action);
  // Only a change to a particular toolbar marks the design as modified, and not while the manager
  // is being destroyed.
  if (Item != nullptr && Action == uinChanged && !FManager->IsDestroying()) FManager->DesignerModified();
}

// An explicit site takes precedence over the default site of the style. When neither exists the
// call does nothing. UndockBarControl chooses in the same way.
void TgxBars::DockBarControl(TgxBarControl* ABarControl, TgxBarDockingStyle Style, TgxDockControl* ADockControl,
                             const TPoint& ScreenPoint) {
  TgxDockControl* dock = ADockControl != nullptr ? ADockControl : GetDockControl(Style);
  if (dock != nullptr) dock->DockBarControl(ABarControl, ScreenPoint, true);
}

void TgxBars::UndockBarControl(TgxBarControl* ABarControl, TgxBarDockingStyle Style, TgxDockControl* ADockControl) {
  TgxDockControl* dock = ADockControl != nullptr ? ADockControl : GetDockControl(Style);
  if (dock != nullptr) dock->UndockBarControl(ABarControl, true);
}

// While a toolbar is being moved and the style asked for is the one it started with, the answer
// comes from where it was grabbed. Across the docking direction it is the negated move offset:
// with grab point {30, 8} and move offset {0, -7}, a toolbar docked at the top gets {30, 7}. Other
// cases ask the control.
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
  if (FDockingTimer != 0) KillTimer(nullptr, FDockingTimer);
  FDockingTimer = 0;
}

namespace {
// A timer without a window hands its callback no object, so MoveStep leaves the collection here
// just before it sets the timer.
TgxBars* gTimerBars = nullptr;
}

// SetTimer keeps firing until it is killed, so the timer is stopped first to get a single step.
// The cursor is read afresh and shifted by the move offset as in MoveBarControl, and the true
// argument lets MoveStep dock the toolbar without waiting again.
void CALLBACK TgxBars::DockingTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  TgxBars* bars = gTimerBars;
  if (bars == nullptr || bars->FMovingBarControl == nullptr) return;
  bars->StopDockingTimer();
  POINT p;
  GetCursorPos(&p);
  bars->MoveStep(bars->FMovingBarControl, TPoint{p.x + bars->FMoveOffset.X, p.y + bars->FMoveOffset.Y}, true);
}

// Collects the default sites and then the manager's other ones without duplicates, and returns the
// first whose zone holds P. Styles are tried in the order left, right, top, bottom, so where zones
// overlap a left site wins over a top one. Style and Target are written only on success.
bool TgxBars::FindTarget(TgxBarControl* ABarControl, const TPoint& P, TgxBarDockingStyle& Style,
                         TgxDockControl*& Target) {
  TgxBar* bar = ABarControl->GetBar();
  std::vector<TgxDockControl*> docks;
  for (TgxBarDockingStyle s : {dsLeft, dsTop, dsRight, dsBottom})
    if (FDockControls[s] != nullptr) docks.push_back(FDockControls[s]);
  for (Integer i = 0; i < FManager->GetDockControlCount(); ++i)
    if (auto* d = dynamic_cast<TgxDockControl*>(FManager->GetDockControl(i));
        d != nullptr && std::find(docks.begin(), docks.end(), d) == docks.end())
      docks.push_back(d);
  for (TgxBarDockingStyle s : {dsLeft, dsRight, dsTop, dsBottom})
    for (TgxDockControl* d : docks) {
      if (d->GetDockingStyle() != s || !d->HandleAllocated() || !IsWindowVisible(d->GetHandle())) continue;
      if (!FManager->CanDocking(bar, s, d)) continue;
      const TRect z = d->GetDockZoneRect();
      if (!(P.X >= z.Left && P.X < z.Right && P.Y >= z.Top && P.Y < z.Bottom)) continue;
      // The zone test knows nothing of windows lying on top. When the site's parent sits in
      // another window, that window must report the parent as its visible child at P, so a site on
      // a covered parent is passed over.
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

// One step of a move: finds the site under P, then either shifts the toolbar where it is or
// changes its dock. P is the cursor plus FMoveOffset; ByTimer tells that the docking delay has run
// out.
void TgxBars::MoveStep(TgxBarControl* W, TPoint P, bool ByTimer) {
  TgxBarDockingStyle style = dsNone;
  TgxDockControl* target = nullptr;
  bool found = false;
  // Holding Ctrl during a move skips the search for a site, so the toolbar floats. Otherwise the
  // shifted point is tried first and the bare cursor position second.
  if (!(FMoving && BarServicesOf(FManager).IsCtrlDown())) {
    found = FindTarget(W, P, style, target);
    if (!found && FMoving)
      found = FindTarget(W, TPoint{P.X - FMoveOffset.X, P.Y - FMoveOffset.Y}, style, target);
  }
  if (!FManager->CanDocking(W->GetBar(), found ? style : dsNone, found ? target : nullptr)) return;
  // A floating toolbar does not dock as soon as it enters a zone. Each mouse step there restarts
  // the timer and goes on as if no site was found, so docking happens only after the mouse has
  // rested for the waiting time.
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
    // Floating follows the bare cursor, so the offset is taken off again: with offset {0, -7}, P
    // {100, 48} becomes {100, 55}.
    P = TPoint{P.X - FMoveOffset.X, P.Y - FMoveOffset.Y};
  }
  // Same style and same site means no change of dock. A docked toolbar has a target here, since a
  // style other than dsNone comes only from a successful search.
  if (style == W->GetDockingStyle() && target == W->GetDockControl()) {
    if (!W->IsFloating()) {
      target->MoveBarControl(W, P);
    } else {
      const TPoint g = GetGrabOffset(W, dsNone);
      W->SetBounds(P.X - g.X, P.Y - g.Y, W->GetWidth(), W->GetHeight());
    }
    return;
  }
  // The window stays hidden while its dock and size change, and is shown again at the end with
  // SW_SHOWNA so that it does not take the activation.
  if (W->HandleAllocated()) ShowWindow(W->GetHandle(), SW_HIDE);
  if (!W->IsFloating()) {
    if (TgxDockControl* old = W->GetDockControl()) old->UndockBarControl(W, true);
    if (W->GetItemLinks() != nullptr) W->GetItemLinks()->ClearItemRects();
  }
  if (found) {
    // The lock covers ChangeDock alone. It is released before DockBarControl, also when ChangeDock
    // throws.
    W->FUpdateLock++;
    {
      TScopeExit unlock([W] { W->FUpdateLock--; });
      W->ChangeDock(style, target);
    }
    DockBarControl(W, style, target, P);
  } else {
    W->ChangeDock(dsNone, nullptr);
    const TSize size = W->GetSizeForDockingStyle(dsNone);
    const TPoint g = GetGrabOffset(W, dsNone);
    W->SetBounds(P.X - g.X, P.Y - g.Y, size.cx, size.cy);
  }
  if (W->HandleAllocated()) ShowWindow(W->GetHandle(), SW_SHOWNA);
}

// Runs its own message loop until the left button goes up, Escape is pressed, the capture is lost
// or the program quits. Escape only ends the move: the toolbar stays where the last step put it.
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
  GetWindowRect(W->GetHandle(), &wr);
  if (!W->IsFloating()) {
    TgxDockControl* dock = W->GetDockControl();
    TgxDockRow* row = W->GetDockRow();
    const Integer rowIndex = dock->IndexOfRow(row);
    const TPoint origin{wr.left, wr.top};
    dock->UndockBarControl(W, false);
    Integer lo, hi;
    // The toolbar has been undocked by now, so an empty row means it was alone there and that
    // row's zone is used. Otherwise the range reaches back into the previous zone by at most its
    // own height: with plo 30, phi 44, lo0 40 and hi0 66, lo is max(30, 44 - 26) = 30 and hi is
    // 66.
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
    // The offset takes the cursor to the middle of the zone, across the docking direction only, so
    // the place where the toolbar was grabbed does not by itself push it to another row. With the
    // middle at 48 and the cursor at 55 it is -7.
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
  // Waiting paint messages are handled before the capture starts, so the windows are up to date
  // when the move begins.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&msg);
  HWND capture = FManager->GetWindowForMessages();
  if (capture == nullptr) capture = W->GetHandle();
  SetCapture(capture);
  // A position the cursor cannot have, so that the first mouse move is not taken for a repeat.
  TPoint last{-100000, -100000};
  // Runs on every way out of the loop, exceptions included. The capture is released only if it is
  // still ours, and a toolbar that ended up docked has its column positions saved.
  TScopeExit finish([&] {
    StopDockingTimer();
    if (GetCapture() == capture) ReleaseCapture();
    FMoving = false;
    W->SetMoving(false);
    if (!W->IsFloating())
      if (TgxDockControl* d = W->GetDockControl()) d->SaveColumnPositions();
    FMovingBarControl = nullptr;
  });
  while (GetCapture() == capture) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // GetMessage has swallowed the quit message, so it is posted again for the outer loop to
      // see.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Pressing or releasing Ctrl changes whether the toolbar may dock, so it is turned into a
    // mouse move. Resetting last keeps the position test below from dropping it.
    if ((msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) && msg.wParam == VK_CONTROL) {
      last = TPoint{-100000, -100000};
      GetCursorPos(&cursor);
      msg.message = WM_MOUSEMOVE;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
    // Other keys are swallowed during the move and reach no window.
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) continue;
    if (msg.message == WM_MOUSEMOVE) {
      GetCursorPos(&cursor);
      // Mouse messages can arrive without any movement. Passing them on would restart the docking
      // timer each time and keep a resting toolbar from docking.
      if (cursor.x == last.X && cursor.y == last.Y) continue;
      last = TPoint{cursor.x, cursor.y};
      MoveStep(W, TPoint{cursor.x + FMoveOffset.X, cursor.y + FMoveOffset.Y}, false);
      continue;
    }
    if (msg.message == WM_LBUTTONUP) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
