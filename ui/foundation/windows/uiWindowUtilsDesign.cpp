/*
 * Reports design-time edits to the form designer and keeps a child component tied to its control.
 * An edit climbs from the changed component to the outermost owner still being designed, and that
 * root goes to the UISeams hook. The child holds a pointer to a control it does not own, which
 * free notification clears when the control goes first.
 */
#include "uiWindowUtils.h"

#include "platform/rtl/ScopeExit.h"
#include "uiControls.h"
#include "uiSeams.h"

// The design-time pieces of the window utilities, apart because they ask the
// library's controls, which stand on the utilities.

// ---------------------------------------------------------------- design time

void SetDesignerModified(TComponent* Component) {
  if (Component == nullptr) return;
  auto* uiControl = dynamic_cast<TuiControl*>(Component);
  const bool designing = uiControl ? uiControl->IsDesigning() : Component->GetComponentState().Contains(csDesigning);
  if (!designing) return;
  auto busy = [](TComponent* c) {
    TComponentState s = c->GetComponentState();
    return s.Contains(csLoading) || s.Contains(csWriting) || s.Contains(csDestroying);
  };
  if (busy(Component)) return;
  if (auto* control = dynamic_cast<TControl*>(Component))
    for (TWinControl* p = control->GetParent(); p != nullptr; p = p->GetParent())
      if (busy(p)) return;
  TComponent* root = Component;
  // Stops below the first owner that is not designing: for a button on a designed form owned by a
  // running application, root is the form.
  while (root->GetOwner() != nullptr && root->GetOwner()->GetComponentState().Contains(csDesigning))
    root = root->GetOwner();
  UISeams().DesignerModified(root);
}

void TuiDesignController::NotifyDesignerModified(TComponent* Form) {
  // A locked or nested call is dropped, not queued, so a designer that calls back in here cannot
  // recurse.
  if (FLockCount > 0 || FNotifying) return;
  FNotifying = true;
  TScopeExit notified([this] { FNotifying = false; });
  SetDesignerModified(Form);
}

// ---------------------------------------------------------------- child component

TuiControlChildComponent::TuiControlChildComponent(TComponent* AOwner) : TuiComponent(AOwner) { Initialize(); }

// Initialize runs in the delegated constructor, before AssignControl, so FControl is still null
// there.
TuiControlChildComponent::TuiControlChildComponent(TuiControl* AControl, bool AssignOwner)
    : TuiControlChildComponent(AssignOwner && AControl ? AControl->GetOwner() : nullptr) {
  AssignControl(AControl);
}

TuiControlChildComponent::~TuiControlChildComponent() {
  if (FControl) FControl->RemoveChildComponent(this);
}

void TuiControlChildComponent::AssignControl(TuiControl* AControl) {
  if (FControl == AControl) return;
  if (FControl) FControl->RemoveFreeNotification(this);
  FControl = AControl;
  if (FControl) FControl->FreeNotification(this);
}

void TuiControlChildComponent::Notification(TComponent* AComponent, TOperation Operation) {
  TuiComponent::Notification(AComponent, Operation);
  // Clearing the pointer here keeps the destructor from calling RemoveChildComponent on a dead
  // control.
  if (Operation == opRemove && AComponent == FControl) FControl = nullptr;
}

TComponent* TuiControlChildComponent::GetParentComponent() const { return FControl; }

void TuiControlChildComponent::SetParentComponent(TComponent* Value) {
  TuiComponent::SetParentComponent(Value);
  if (auto* control = dynamic_cast<TuiControl*>(Value)) control->AddChildComponent(this);
}
