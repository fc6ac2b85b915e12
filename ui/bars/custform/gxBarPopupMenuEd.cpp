/*
 * Shows a thin caption window with the sub-menu control of an item-link collection hanging below
 * it. ShowSubMenuEditor turns customizing on, creates the single editor if needed, gives it the
 * links and shows it; activation then creates the control. From there the window procedure keeps
 * the two windows together. Closing destroys the form, and DoDestroy undoes the ties to the
 * control, the manager and the links' owner.
 */
#include "gxBarPopupMenuEd.h"

#include "gxBarCustFormDialogs.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "gxBarSubMenu.h"
#include "gxBarToolkit.h"
#include "platform/rtl/ScopeExit.h"
#include "uiWindowUtils.h"


namespace {
// The one editor instance; both DoDestroy and the destructor reset it, so a non-null value means a
// live form.
TgxBarSubMenuEditor* gEditor = nullptr;
}  // namespace

TgxBarSubMenuEditor* GetSubMenuEditor() { return gEditor; }

TgxBarSubMenuEditor::TgxBarSubMenuEditor() : TForm(nullptr) {
  SetTag(100);
  SetCaption("Halvory SubMenu Editor");
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetBorderStyle(bsDialog);
  SetClientWidth(196);
  SetClientHeight(4);
}

TgxBarSubMenuEditor::~TgxBarSubMenuEditor() {
  if (gEditor == this) gEditor = nullptr;
}

TgxBarSubMenuControl* TgxBarSubMenuEditor::GetSubMenuControl() const {
  return FItemLinks != nullptr ? dynamic_cast<TgxBarSubMenuControl*>(FItemLinks->GetBarControl()) : nullptr;
}

void TgxBarSubMenuEditor::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  // Style and ExStyle are assigned outright, which discards what the base class chose from the
  // border settings.
  Params.Style = WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU;
  Params.ExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  Params.WindowClass.style = 0x820;
  if (TCustomForm* form = OpenCustomizationForm())
    if (form->HandleAllocated()) Params.WndParent = ::GetParent(form->GetHandle());
}

// Release defers the destruction through a posted message, so handlers still running on this form
// can finish. Without a window there is nothing to post to, and the form is freed at once.
void TgxBarSubMenuEditor::CloseEditor() {
  if (FDestroyingEditor) return;
  if (HandleAllocated())
    Release();
  else
    FreeObject(this);
}

void TgxBarSubMenuEditor::SetItemLinks(TgxBarItemLinks* Value) {
  if (FItemLinks == Value) return;
  if (FLinksOwner != nullptr) FLinksOwner->RemoveFreeNotification(this);
  // Must run before FItemLinks changes, because GetSubMenuControl looks the control up through the
  // old links.
  if (TgxBarSubMenuControl* old = GetSubMenuControl()) old->Close();
  FItemLinks = Value;
  FLinksOwner = nullptr;
  if (Value == nullptr) {
    CloseEditor();
    return;
  }
  if (TgxBarManager* m = Value->GetManager()) m->SubMenuEditorLinks = Value;
  FLinksOwner = Value->OwnerComponent();
  if (FLinksOwner != nullptr) FLinksOwner->FreeNotification(this);
}

void TgxBarSubMenuEditor::Notification(TComponent* AComponent, TOperation Operation) {
  TForm::Notification(AComponent, Operation);
  // The owner of the links is being destroyed. Both pointers are cleared first so that the
  // teardown started by CloseEditor no longer reaches through them.
  if (Operation == opRemove && AComponent == FLinksOwner) {
    FLinksOwner = nullptr;
    FItemLinks = nullptr;
    CloseEditor();
  }
}

void TgxBarSubMenuEditor::DoShow() {
  TForm::DoShow();
  // Kept on the work area of its monitor.
  const TRect work = GetMonitorWorkAreaAt(TPoint{GetLeft(), GetTop()});
  SetBounds(std::max(GetLeft(), work.Left), std::max(GetTop(), work.Top), GetWidth(), GetHeight());
}

void TgxBarSubMenuEditor::Activate() {
  TForm::Activate();
  FormActivate();
}

void TgxBarSubMenuEditor::FormActivate() {
  if (FItemLinks == nullptr) return;
  // A customization drag may be under way; the links may refuse its item.
  if (TgxBarItem* dragged = BarServices().DraggedItem()) {
    String message;
    if (!FItemLinks->CanContainItem(dragged, message)) return;
  }
  TgxBarSubMenuControl* control = GetSubMenuControl();
  if (control == nullptr) {
    control = dynamic_cast<TgxBarSubMenuControl*>(FItemLinks->CreateBarControl());
    if (control == nullptr) return;
    const TRect b = ScreenBounds();
    control->SetLeft(b.Left);
    control->SetTop(b.Bottom);
    control->SetOwnerHeight(b.Height());
    control->ShowMenu();
  }
  // The caption window takes the width of the sub-menu, and WM_GETMINMAXINFO uses the remembered
  // value.
  FSubMenuWidth = control->GetWidth();
  SetWidth(FSubMenuWidth);
}

TRect TgxBarSubMenuEditor::ScreenBounds() {
  if (!HandleAllocated()) return GetBoundsRect();
  RECT r{};
  GetWindowRect(GetHandle(), &r);
  return TRect{r.left, r.top, r.right, r.bottom};
}

void TgxBarSubMenuEditor::PlaceSubMenu() {
  TgxBarSubMenuControl* control = GetSubMenuControl();
  if (control == nullptr || !control->HandleAllocated()) return;
  const TRect b = ScreenBounds();
  // Only the position changes: SWP_NOSIZE makes the two zeros meaningless, and SWP_NOACTIVATE
  // leaves the active window as it is.
  SetWindowPos(control->GetHandle(), nullptr, b.Left, b.Bottom, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TgxBarSubMenuEditor::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETMINMAXINFO: {
      TForm::WndProc(Message);
      auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
      if (GetSubMenuControl() != nullptr) FSubMenuWidth = GetSubMenuControl()->GetWidth();
      const Integer h = ScreenBounds().Height();
      // Equal minimum and maximum sizes fix the window. With a sub-menu 140 wide, both width
      // limits become 140; a width of 0 means not known yet and leaves the base limits.
      info->ptMaxSize.y = info->ptMinTrackSize.y = info->ptMaxTrackSize.y = h;
      if (FSubMenuWidth > 0) info->ptMaxSize.x = info->ptMinTrackSize.x = info->ptMaxTrackSize.x = FSubMenuWidth;
      return;
    }
    case WM_MOVE:
      TForm::WndProc(Message);
      PlaceSubMenu();
      return;
    case WM_NCLBUTTONDOWN:
      if (Message.WParam == HTCLOSE) {
        // The sub-menu closes before the default handling of the close button starts.
        if (TgxBarSubMenuControl* control = GetSubMenuControl()) control->Close();
      } else if (HandleAllocated()) {
        SetActiveWindow(GetHandle());
      }
      break;
    default: break;
  }
  TForm::WndProc(Message);
}

void TgxBarSubMenuEditor::DoClose(TCloseAction& Action) {
  TForm::DoClose(Action);
  // Closing destroys the form instead of hiding it, so the next ShowSubMenuEditor creates a new
  // one.
  Action = caFree;
}

void TgxBarSubMenuEditor::DoDestroy() {
  // Set first, so that a CloseEditor call reached during the teardown returns at once.
  FDestroyingEditor = true;
  TForm::DoDestroy();
  if (TgxBarSubMenuControl* control = GetSubMenuControl()) control->Close();
  if (FItemLinks != nullptr)
    if (TgxBarManager* m = FItemLinks->GetManager())
      if (m->SubMenuEditorLinks == FItemLinks) m->SubMenuEditorLinks = nullptr;
  if (FLinksOwner != nullptr) FLinksOwner->RemoveFreeNotification(this);
  if (gEditor == this) gEditor = nullptr;
}

void ShowSubMenuEditor(TgxBarItemLinks* AItemLinks) {
  if (AItemLinks == nullptr) return;
  TgxBarManager* manager = AItemLinks->GetManager();
  if (manager != nullptr) {
    manager->SetCustomizing(true);
    if (manager->IsCustomizingOrDesigning())
      ShowCustomizationFormCommandsPage();
  }
  if (gEditor == nullptr) {
    gEditor = NewForm<TgxBarSubMenuEditor>();
    gEditor->SetCaption(GetResourceStringText(&gxSBAR_SUBMENUEDITORCAPTION));
    gEditor->HandleNeeded();
    gEditor->SetClientHeight(0);
  }
  gEditor->SetItemLinks(AItemLinks);
  PumpMouseMessages();
  // Messages handled by the pump can close the editor, so the pointer is tested again.
  if (gEditor != nullptr) gEditor->Show();
}
