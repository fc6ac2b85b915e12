// The bar manager's operations on its toolbars: making them with the
// manager, adding, renaming and resetting them, the docking permission, the
// restoring list and the dock site sizes kept in form files.
#include <algorithm>

#include "gxBarControl.h"
#include "gxBarDockSites.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/UpdateGuard.h"

namespace {

// The constructor below passes this function's address to the constructor it delegates to, which
// receives the toolbar list only as an IgxBarManagerBars.
std::unique_ptr<IgxBarManagerBars> makeToolbars(TgxBarManager* Manager) { return std::make_unique<TgxBars>(Manager); }

}  // namespace

TgxBarManager::TgxBarManager(TComponent* AOwner, TgxBarServices* AServices)
    : TgxBarManager(AOwner, AServices, &makeToolbars) {}

// AnsiCompareText ignores case, so "File" finds "FILE". The first match in list order wins, and
// null means there is none.
TgxBar* TgxBarManager::FindBarByName(const String& AName) const {
  for (Integer i = 0; i < FBars->GetCount(); ++i)
    if (AnsiCompareText(FBars->GetBar(i)->GetName(), AName) == 0) return FBars->GetBar(i);
  return nullptr;
}

// Compares exactly, so case matters here, unlike in the search by name.
TgxBar* TgxBarManager::FindBarByCaption(const String& ACaption) const {
  for (Integer i = 0; i < FBars->GetCount(); ++i)
    if (FBars->GetBar(i)->GetCaption() == ACaption) return FBars->GetBar(i);
  return nullptr;
}

TgxBar* TgxBarManager::AddToolBar(bool AIsMainMenu, bool AAskCaption) {
  String caption = GetUniqueBarCaption(GetResourceStringText(&gxSBAR_TOOLBARNEWNAME));
  // A handler replaces the service's own question. Refusing returns null before anything has been
  // created, so there is nothing to undo.
  if (AAskCaption && !(OnAskToolBarCaption ? OnAskToolBarCaption(caption)
                                           : Services().AskToolBarCaption(this, nullptr, caption)))
    return nullptr;
  // The guards end in reverse order, the list's before the manager's, once the bar is fully set
  // up.
  TUpdateGuard<TgxBarManager> update(this);
  TUpdateGuard<TgxBars> updateBars(FBars);
  TgxBar* bar = FBars->Add();
  bar->SetCaption(caption);
  if (auto* owner = dynamic_cast<TControl*>(GetOwner())) {
    TRect bounds = owner->GetBoundsRect();
    // A child control's bounds are relative to its parent, while floating positions are screen
    // coordinates. A form without a parent already has screen bounds.
    if (owner->GetParent() != nullptr) {
      const TPoint origin = owner->GetParent()->ClientToScreen(TPoint{bounds.Left, bounds.Top});
      bounds = TRect{origin.X, origin.Y, origin.X + bounds.Width(), origin.Y + bounds.Height()};
    }
    MONITORINFO info{};
    // Windows requires cbSize to be filled in before GetMonitorInfoA is called.
    info.cbSize = sizeof info;
    GetMonitorInfoA(MonitorFromPoint(POINT{bounds.Left, bounds.Top}, MONITOR_DEFAULTTONEAREST), &info);
    // The floating position starts 50 pixels left of the owner, or 10 to its right when that
    // leaves the work area. With a work area from 0 and an owner from 30 to 830, 30 - 50 = -20 is
    // too far left, so the bar gets 840.
    Integer left = bounds.Left - 50;
    if (left < info.rcWork.left) left = bounds.Right + 10;
    Integer top = bounds.Top;
    if (top < info.rcWork.top) top = info.rcWork.top + 10;
    bar->SetFloatLeft(left);
    bar->SetFloatTop(top);
  }
  // Must come before SetRow, which finds the dock site through the docking style.
  bar->SetDockingStyle(dsTop);
  if (AIsMainMenu) {
    bar->SetRow(0);
    bar->SetIsMainMenu(true);
    bar->SetVisible(true);
  } else {
    TgxDockControl* dock = bar->GetRealDockControl();
    // The row count is one past the last index, so SetRow appends a row: with rows 0 and 1 the new
    // bar gets row 2.
    bar->SetRow(dock != nullptr ? dock->RowCount() : 0);
    // SetVisible docks the bar before it returns, so the flag is needed only around that call.
    bar->SetOneOnRow(true);
    bar->SetVisible(true);
    bar->SetOneOnRow(false);
  }
  if (FDesigner != nullptr) FDesigner->SelectComponent(bar);
  return bar;
}

// SetCaption silently keeps the old caption if another bar already has the new one.
void TgxBarManager::RenameToolBar(TgxBar* ABar) {
  if (ABar == nullptr) return;
  String caption = ABar->GetCaption();
  if (OnAskToolBarCaption ? OnAskToolBarCaption(caption) : Services().AskToolBarCaption(this, ABar, caption))
    ABar->SetCaption(caption);
}

void TgxBarManager::ResetToolBar(TgxBar* ABar) {
  if (ABar != nullptr) ABar->Reset();
}

// The bar's own prohibitions come first. A site placed by a designer, whose stored style is
// dsNone, then decides through CanDockBar without the manager's set being consulted; in other
// cases that set decides. OnDocking runs last, even after a refusal.
bool TgxBarManager::CanDocking(TgxBar* ABar, TgxBarDockingStyle AStyle, TgxDockControl* ADockControl) {
  bool result;
  if (ABar->GetNotDocking().Contains(AStyle))
    result = false;
  else if (ADockControl != nullptr && ADockControl->GetStoredDockingStyle() == dsNone)
    result = ADockControl->CanDockBar(ABar);
  else
    result = !FNotDocking.Contains(AStyle);
  if (OnDocking) OnDocking(ABar, AStyle, ADockControl, result);
  return result;
}

HWND TgxBarManager::GetActiveMDIChildWindow() const {
  TCustomForm* form = MainForm();
  if (form == nullptr || form->GetFormStyle() != fsMDIForm) return nullptr;
  TCustomForm* child = form->GetActiveMDIChild();
  // HandleAllocated is asked first because GetHandle would create a missing window.
  return child != nullptr && child->HandleAllocated() ? child->GetHandle() : nullptr;
}

void TgxBarManager::SendMDIChildCommand(WPARAM Command) {
  if (HWND child = GetActiveMDIChildWindow()) SendMessageA(child, WM_SYSCOMMAND, Command, 0);
}

void TgxBarManager::DoBarClose(TgxBar* ABar) {
  if (OnBarClose) OnBarClose(this, ABar);
}

void TgxBarManager::DoBarDockingStyleChange(TgxBar* ABar) {
  // Also skips Changed, so docking done while bars are restored or loaded is not reported as a
  // change.
  if (HasInternalState(bmsRestoringBars) || IsLoading() || IsDestroying()) return;
  if (OnBarDockingStyleChange) OnBarDockingStyleChange(this, ABar);
  ABar->Changed(false);
}

void TgxBarManager::DoCloseButtonClick() {
  if (OnCloseButtonClick) OnCloseButtonClick(this);
}

// ---------------------------------------------------------------- restoring list

void TgxBarManager::BeginBarRestoring() {
  // An existing list is kept, so repeated calls lose no entries.
  if (!FRestoringBars) FRestoringBars = std::make_unique<std::vector<TgxBar*>>();
}

void TgxBarManager::EndBarRestoring() { FRestoringBars.reset(); }

void TgxBarManager::AddRestoringBar(TgxBar* ABar) {
  BeginBarRestoring();
  if (IndexOfRestoringBar(ABar) < 0) FRestoringBars->push_back(ABar);
}

// Bars call this when they are placed, hidden or destroyed, so the list keeps no pointer to a dead
// bar.
void TgxBarManager::RemoveRestoringBar(TgxBar* ABar) {
  if (!FRestoringBars) return;
  FRestoringBars->erase(std::remove(FRestoringBars->begin(), FRestoringBars->end(), ABar), FRestoringBars->end());
}

Integer TgxBarManager::IndexOfRestoringBar(TgxBar* ABar) const {
  if (!FRestoringBars) return -1;
  auto it = std::find(FRestoringBars->begin(), FRestoringBars->end(), ABar);
  return it == FRestoringBars->end() ? -1 : static_cast<Integer>(it - FRestoringBars->begin());
}

// ---------------------------------------------------------------- dock site sizes

void TgxBarManager::GetDockControlHeights(Integer (&Heights)[4]) const {
  // The order must match SetDockControlHeights. The first two sites are vertical, so their
  // thickness is the width; for the others it is the height. A missing site gives 0.
  const TgxBarDockingStyle styles[4] = {dsLeft, dsRight, dsTop, dsBottom};
  for (int i = 0; i < 4; ++i) {
    TgxDockControl* dock = FBars->GetDockControl(styles[i]);
    Heights[i] = dock == nullptr ? 0 : (i < 2 ? dock->GetWidth() : dock->GetHeight());
  }
}

void TgxBarManager::SetDockControlHeights(const Integer (&Heights)[4]) {
  const TgxBarDockingStyle styles[4] = {dsLeft, dsRight, dsTop, dsBottom};
  for (int i = 0; i < 4; ++i) {
    TgxDockControl* dock = FBars->GetDockControl(styles[i]);
    if (dock == nullptr) continue;
    if (i < 2)
      dock->SetWidth(Heights[i]);
    else
      dock->SetHeight(Heights[i]);
  }
}
