/*
 * Ties a data binding to a container that wraps one native control: binding events come back here
 * as handler calls, actions the base class declines go on to the binding, and leaving the control
 * makes it update its data first.
 */
#include "uiShellContainer.h"

#include "platform/rtl/ScopeExit.h"

TuiShellContainer::TuiShellContainer(TComponent* AOwner) : TuiContainer(AOwner) {
  FDataBinding = std::make_unique<TuiDataBinding>(this, this);
  FDataBinding->OnDataChanged = [this] { HandleBindingDataChange(); };
  FDataBinding->OnStateChanged = [this] { RefreshMouseState(); };
  FDataBinding->OnUpdateData = [this] { HandleBindingUpdateData(); };
}

TuiShellContainer::~TuiShellContainer() = default;

void TuiShellContainer::AttachInnerControl(TWinControl* Control) {
  SetInnerControl(Control);
  if (GetHScrollBar()) GetHScrollBar()->SetSmallChange(1);
  if (GetVScrollBar()) GetVScrollBar()->SetSmallChange(1);
}

void TuiShellContainer::SetFocus() {
  if (IsDesigning()) return;
  TuiContainer::SetFocus();
}

bool TuiShellContainer::ExecuteAction(TBasicAction* Action) {
  return TuiContainer::ExecuteAction(Action) || FDataBinding->ExecuteBoundAction(Action);
}

bool TuiShellContainer::UpdateAction(TBasicAction* Action) {
  return TuiContainer::UpdateAction(Action) || FDataBinding->UpdateBoundAction(Action);
}

void TuiShellContainer::DoExit() {
  if (IsBeingDestroyed() || FExiting) {
    TuiContainer::DoExit();
    return;
  }
  {
    // FExiting sends a nested DoExit straight to the base class. The refocus guard, declared last,
    // unwinds first: if NotifyUpdateData throws, focus returns while FExiting is still set.
    FExiting = true;
    TScopeExit exited([this] { FExiting = false; });
    TScopeExit refocus([this] { SetFocus(); });
    FDataBinding->NotifyUpdateData();
    refocus.Dismiss();
  }
  TuiContainer::DoExit();
}
