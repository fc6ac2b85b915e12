/*
 * Lends an existing control to a drop-down editor for as long as its popup is shown. The
 * properties hold the control and drop it when it is freed. Opening first rejects a control that
 * would end up inside itself, then records the control's placement and moves it into the popup
 * window. Closing the popup or destroying the editor puts it back, with FSaved pairing each
 * restore with one earlier save.
 */
#include "uiPopupEdit.h"

#include "uiEditConsts.h"
#include "uiEditErrors.h"

// ---------------------------------------------------------------- properties

TuiCustomPopupEditProperties::TuiCustomPopupEditProperties(TPersistent* AOwner)
    : TuiCustomDropDownEditProperties(AOwner) {
  SetPopupAutoSize(true);
  SetPopupMinHeight(100);
  SetPopupMinWidth(100);
  SetPopupHeight(200);
  SetPopupWidth(250);
  SetPopupSizeable(true);
}

TuiCustomPopupEditProperties::~TuiCustomPopupEditProperties() {
  if (FPopupControl != nullptr && GetNotificator() != nullptr) GetNotificator()->RemoveSender(FPopupControl);
}

void TuiCustomPopupEditProperties::SetPopupControl(TControl* Value) {
  if (FPopupControl == Value) return;
  // The old control is unregistered before the new one is stored, so only the current one is
  // watched.
  if (FPopupControl != nullptr) GetNotificator()->RemoveSender(FPopupControl);
  FPopupControl = Value;
  if (FPopupControl != nullptr) GetNotificator()->AddSender(FPopupControl);
}

void TuiCustomPopupEditProperties::HandleFreeNotification(TComponent* Component) {
  TuiCustomDropDownEditProperties::HandleFreeNotification(Component);
  // Clears the field directly, because SetPopupControl would call RemoveSender for a control that
  // is already being freed.
  if (Component == FPopupControl) FPopupControl = nullptr;
}

void TuiCustomPopupEditProperties::Assign(TPersistent* Source) {
  TuiCustomDropDownEditProperties::Assign(Source);
  // Both properties then point to the same control; it is not cloned.
  if (auto* source = dynamic_cast<TuiCustomPopupEditProperties*>(Source)) SetPopupControl(source->FPopupControl);
}

TuiEditPopupWindowClass TuiCustomPopupEditProperties::GetPopupWindowClass() {
  return [](TControl* Owner) -> TuiCustomEditPopupWindow* { return new TuiPopupEditPopupWindow(Owner); };
}

TuiPopupEditProperties::TuiPopupEditProperties(TPersistent* AOwner) : TuiCustomPopupEditProperties(AOwner) {
  SetImmediateDropDown(true);
  SetImmediatePopup(true);
}

// ---------------------------------------------------------------- popup window

TuiPopupEditPopupWindow::TuiPopupEditPopupWindow(TControl* AOwnerControl) : TuiCustomEditPopupWindow(AOwnerControl) {
  // Virtual calls made in the base constructor cannot reach this class's GetPaintInfoClass, so the
  // paint info is built again here.
  RebuildPaintInfo();
  ViewInfo()->CloseGlyphState = 1;
}

TuiContainerViewInfoClass TuiPopupEditPopupWindow::GetPaintInfoClass() {
  return []() -> TuiContainerViewInfo* { return new TuiPopupEditPopupWindowViewInfo; };
}

void TuiPopupEditPopupWindowViewInfo::PaintPopupFrame(TuiCanvas* ACanvas, TRect& Rect) {
  if (FrameStyle != epbsFrame3D || NativeLook) return TuiCustomEditPopupWindowViewInfo::PaintPopupFrame(ACanvas, Rect);
  // Runs once after each of the four rings: a Rect of 0,0,100,80 leaves as 4,4,96,76, inside the
  // frame.
  auto shrink = [&Rect] { Rect = TRect{Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1}; };
  ACanvas->DrawEdge3D(Rect, false, true);
  shrink();
  ACanvas->DrawEdge3D(Rect, false, false);
  shrink();
  ACanvas->FrameRect(Rect, clInactiveBorder);
  shrink();
  ACanvas->FrameRect(Rect, clBtnFace);
  shrink();
}

// ---------------------------------------------------------------- editor

TuiCustomPopupEdit::TuiCustomPopupEdit(TComponent* AOwner, bool AInPlace, TuiCustomEditPropertiesClass APropertiesClass)
    : TuiCustomDropDownEdit(AOwner, AInPlace, APropertiesClass != nullptr ? APropertiesClass : GetPropertiesClass()) {}

TuiCustomPopupEdit::~TuiCustomPopupEdit() {
  // Also while a show is pending: the popup frees whatever it still holds.
  RestorePopupControl();
}

bool TuiCustomPopupEdit::CanDropDown() { return ActiveProperties()->GetPopupControl() != nullptr; }

void TuiCustomPopupEdit::InitPopup() {
  TControl* control = ActiveProperties()->GetPopupControl();
  bool circular = control != nullptr && control == GetPopupWindow();
  // The walk starts at the editor itself. With the editor on a panel on a form, choosing any of
  // these three as popup control throws before the inherited setup runs.
  for (TControl* c = this; c != nullptr && !circular; c = c->GetParent()) circular = c == control;
  if (circular) throw EuiEditError(GetResourceStringText(&uiSEditPopupCircularReferencingError));
  TuiCustomDropDownEdit::InitPopup();
}

TWinControl* TuiCustomPopupEdit::GetPopupFocusedControl() {
  return dynamic_cast<TWinControl*>(ActiveProperties()->GetPopupControl());
}

void TuiCustomPopupEdit::GetPopupContentSize(TSize& Size) {
  TControl* control = ActiveProperties()->GetPopupControl();
  Size = control != nullptr ? TSize{control->GetWidth(), control->GetHeight()} : TSize{0, 0};
}

void TuiCustomPopupEdit::SetPopupContentBounds(const TRect& R) {
  if (TControl* control = ActiveProperties()->GetPopupControl())
    control->SetBounds(R.Left, R.Top, R.Width(), R.Height());
}

void TuiCustomPopupEdit::SavePopupControl() {
  TControl* control = ActiveProperties()->GetPopupControl();
  if (control == nullptr) return;
  FSavedAlign = control->GetAlign();
  if (auto* form = dynamic_cast<TCustomForm*>(control)) {
    FSavedBorderStyle = form->GetBorderStyle();
    form->SetBorderStyle(bsNone);
  }
  FSavedBounds = control->GetBoundsRect();
  FSavedParent = control->GetParent();
  FSavedVisible = control->GetVisible();
  // Stays false when there is no control, so a later restore does nothing.
  FSaved = true;
}

void TuiCustomPopupEdit::RestorePopupControl() {
  TControl* control = ActiveProperties()->GetPopupControl();
  if (control == nullptr || !FSaved) return;
  // Cleared first, so a repeated call, such as the destructor's after PopupClosed, returns early.
  FSaved = false;
  control->SetVisible(false);
  control->SetParent(FSavedParent);
  // Must precede the bounds, as alClient would override them.
  control->SetAlign(FSavedAlign);
  if (auto* form = dynamic_cast<TCustomForm*>(control)) form->SetBorderStyle(FSavedBorderStyle);
  control->SetBoundsRect(FSavedBounds);
  control->SetVisible(FSavedVisible);
}

void TuiCustomPopupEdit::PreparePopup() {
  TControl* control = ActiveProperties()->GetPopupControl();
  // A second save while the control is lent out would record the popup window as its original
  // parent.
  if (!FSaved) SavePopupControl();
  if (control != nullptr) {
    control->SetParent(GetPopupWindow());
    control->SetVisible(true);
  }
  TuiCustomDropDownEdit::PreparePopup();
  // Aligned only after the inherited step, so until then GetPopupContentSize can report the
  // control's own size and not that of the window it fills.
  if (control != nullptr) control->SetAlign(alClient);
}

void TuiCustomPopupEdit::PopupClosed() {
  RestorePopupControl();
  TuiCustomDropDownEdit::PopupClosed();
}

void TuiCustomPopupEdit::RequestPopupClose(TObject* Sender, Integer Reason) {
  // Stored before the request, so the reason is in place whenever closing happens.
  SetCloseReason(Reason);
  PostPopupCloseRequest(GetPopupWindow());
}
