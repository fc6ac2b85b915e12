/*
 * Implements top-level windows on the Win32 API: their creation and destruction, placement, modal
 * and modeless showing, closing, focus, dialog keys and MDI. Window traits are kept in fields that
 * CreateParams and CreateWnd read whenever a window is made, so the setters store a value and then
 * either adjust the live window or recreate it. Showing runs from the visibility messages into
 * CMShowingChanged, which creates, places, announces and displays the window in that order.
 * ShowModal adds a nested message loop that ends when FModalResult is set and CloseModal lets it
 * stand. FFormState links these paths: fsCreating guards the create and destroy handlers, and
 * fsModal changes what Close does.
 */
#include "Forms.h"

#include <algorithm>
#include <cmath>

#include "Application.h"
#include "SystemSeams.h"
#include "platform/rtl/ScopeExit.h"

// The form starts hidden with fsCreating set, and AfterConstruction clears that flag as its last
// step. Screen may be null here, in which case the form goes unregistered and 96 pixels per inch
// is assumed.
TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(this)) {
  FFormState.Include(fsCreating);
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FVisible = false;
  FColor = clBtnFace;
  FParentColor = false;
  FParentFont = false;
  FWidth = 320;
  FHeight = 240;
  FPixelsPerInch = Screen ? Screen->GetPixelsPerInch() : 96;
  if (Screen) Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  // BeforeDestruction leaves fsCreating set, so this branch serves a form deleted without passing
  // through it. A form whose creation failed also still has the flag, and its OnDestroy is
  // skipped.
  if (!FFormState.Contains(fsCreating) && !IsDestroying()) {
    // A failing OnDestroy must not escape the destructor: the form is freed all the same.
    try {
      DoDestroy();
    } catch (...) {
      HandleDestroyError(this);
    }
  }
  // Owned components may refer to the form's members: they go first.
  Destroying();
  DestroyComponents();
  if (Screen) Screen->RemoveForm(this);
  // The application must not keep a pointer to a main form that is gone.
  if (Application && Application->GetMainForm() == this) Application->SetMainForm(nullptr);
}

// fsCreating goes last on purpose: if OnCreate or InitializeForm throws, the flag stays set and
// freeing the half-built form does not run OnDestroy.
void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  if (FOldCreateOrder) DoCreate();
  InitializeForm();
  if (!FOldCreateOrder) DoCreate();
  FFormState.Exclude(fsCreating);
}

void TCustomForm::BeforeDestruction() {
  // Read before the flag is set below: a form still marked fsCreating never finished its creation,
  // so it gets no OnDestroy.
  const bool destroyHandler = !FFormState.Contains(fsCreating);
  FFormState.Include(fsCreating);  // OnDestroy runs once, also when it fails
  if (destroyHandler) {
    try {
      DoDestroy();
    } catch (...) {
      HandleDestroyError(this);
    }
  }
  TWinControl::BeforeDestruction();
}

// This and the wrappers down to Paint do nothing while their handler is unset. They are virtual,
// so an override that leaves out the inherited call also silences the handler.
void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}
void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}
void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}
void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}
void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::PaintWindow(HDC DC) {
  // The canvas receives the font, the background colour and a callback; the callback reaches the
  // virtual Paint, so overrides draw as well as OnPaint.
  FCanvas->PaintOn(DC, FFont.get(), FColor, [this] { Paint(); });
}

void TCustomForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // Replaces whatever style the base class chose; the bits are built up again below from the
  // border style, icons and form style.
  Params.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  Params.ExStyle = 0;
  if (FParent) {
    Params.Style |= WS_CHILD;
  } else {
    // A main form has no owner and asks for its own taskbar button. Other top-level forms are
    // owned by the application's window, or by none without an application.
    Params.WndParent = Application && Application->GetMainForm() != this ? Application->GetHandle() : nullptr;
    if (Application && Application->GetMainForm() == this) Params.ExStyle |= WS_EX_APPWINDOW;
  }
  // Dialog, tool and borderless forms get no minimize or maximize box, whatever FBorderIcons
  // holds. For example, bsDialog with the default icons ends with WS_SYSMENU alone added to its
  // popup and caption bits.
  bool allowMinMax = true;
  switch (FBorderStyle) {
    case bsNone:
      Params.Style |= FParent ? 0 : WS_POPUP;
      allowMinMax = false;
      break;
    case bsSingle:
      Params.Style |= WS_CAPTION | WS_BORDER;
      break;
    case bsSizeable:
      Params.Style |= WS_CAPTION | WS_THICKFRAME;
      break;
    case bsDialog:
      Params.Style |= WS_POPUP | WS_CAPTION;
      Params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      allowMinMax = false;
      break;
    case bsToolWindow:
      Params.Style |= WS_CAPTION;
      Params.ExStyle |= WS_EX_TOOLWINDOW;
      allowMinMax = false;
      break;
    case bsSizeToolWin:
      Params.Style |= WS_CAPTION | WS_THICKFRAME;
      Params.ExStyle |= WS_EX_TOOLWINDOW;
      allowMinMax = false;
      break;
  }
  if (FBorderStyle != bsNone) {
    if (FBorderIcons.Contains(biSystemMenu)) {
      Params.Style |= WS_SYSMENU;
      if (allowMinMax && FBorderIcons.Contains(biMinimize)) Params.Style |= WS_MINIMIZEBOX;
      if (allowMinMax && FBorderIcons.Contains(biMaximize)) Params.Style |= WS_MAXIMIZEBOX;
    }
    // Windows does not show the help button beside a minimize or maximize box, so the style is
    // requested when neither is present.
    if (FBorderIcons.Contains(biHelp) && !(Params.Style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)))
      Params.ExStyle |= WS_EX_CONTEXTHELP;
  }
  if (FFormStyle == fsStayOnTop && !FParent) Params.ExStyle |= WS_EX_TOPMOST;
  if (FFormStyle == fsMDIChild && !FParent) {
    // An MDI child lives in the client window of the main form, so that form must exist, be
    // another form and have the style fsMDIForm.
    TCustomForm* frame = Application ? Application->GetMainForm() : nullptr;
    if (frame == nullptr || frame == this || frame->GetFormStyle() != fsMDIForm)
      throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    // The client window is made in the frame's CreateWnd, so the frame's handle has to exist
    // before GetClientHandle is read.
    frame->HandleNeeded();
    Params.WndParent = frame->GetClientHandle();
    // WS_POPUP and WS_CHILD exclude each other, and the border style may have set the first.
    Params.Style = (Params.Style & ~WS_POPUP) | WS_CHILD;
    Params.ExStyle = (Params.ExStyle & ~WS_EX_APPWINDOW) | WS_EX_MDICHILD;
  }
  if (FAlphaBlend) Params.ExStyle |= WS_EX_LAYERED;
  // CW_USEDEFAULT leaves the position to the system; PlaceForm returns without moving forms that
  // have these two settings.
  if (FPosition == poDefault || FPosition == poDefaultPosOnly) Params.X = Params.Y = static_cast<Integer>(CW_USEDEFAULT);
}

// Runs for each new window, including one made by RecreateWnd, so the MDI client, layering and
// icon are set up again from the fields.
void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  if (FFormStyle == fsMDIForm && !FParent) {
    // No window menu is given, and the ids of the MDI children count up from 0xFF00.
    CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
    FClientHandle = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL,
                                    0, 0, 0, 0, FHandle, nullptr, GetModuleHandleA(nullptr), &ccs);
    // The client was created with zero size and gets its real bounds here.
    UpdateMDIClientBounds();
  }
  ApplyAlphaBlend();
  if (FIcon) {
    SendMessageA(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIcon));
    SendMessageA(FHandle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FIcon));
  }
}

void TCustomForm::DestroyWindowHandle() {
  // The client is a child of the form's window and is destroyed with it. Clearing the handle first
  // keeps messages that arrive during destruction away from DefFrameProcA and
  // UpdateMDIClientBounds.
  FClientHandle = nullptr;
  TWinControl::DestroyWindowHandle();
}

void TCustomForm::UpdateMDIClientBounds() {
  if (FClientHandle == nullptr) return;
  // The client fills what the aligned controls leave.
  RECT r;
  ::GetClientRect(FHandle, &r);
  // Taking the innermost edge on each side makes the order of the controls irrelevant when several
  // are stacked. In an 800 by 600 form with a 40 pixel alTop bar at 0 and an alBottom bar whose
  // top is 580, the client lands at 0, 40 with size 800 by 540.
  for (TControl* c : Controls()) {
    if (!c->GetVisible()) continue;
    switch (c->GetAlign()) {
      case alTop: r.top = std::max<LONG>(r.top, c->GetTop() + c->GetHeight()); break;
      case alBottom: r.bottom = std::min<LONG>(r.bottom, c->GetTop()); break;
      case alLeft: r.left = std::max<LONG>(r.left, c->GetLeft() + c->GetWidth()); break;
      case alRight: r.right = std::min<LONG>(r.right, c->GetLeft()); break;
      default: break;
    }
  }
  // When the aligned controls overlap, the difference turns negative and is held at 0.
  MoveWindow(FClientHandle, r.left, r.top, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top),
             TRUE);
}

TCustomForm* TCustomForm::GetActiveMDIChild() {
  if (FClientHandle == nullptr) return nullptr;
  auto child = reinterpret_cast<HWND>(SendMessageA(FClientHandle, WM_MDIGETACTIVE, 0, 0));
  // The result is nullptr when no child is active or the window found does not belong to a form.
  return dynamic_cast<TCustomForm*>(FindControl(child));
}

void TCustomForm::DefaultHandler(TMessage& Message) {
  if (FHandle != nullptr && FFormStyle == fsMDIForm && FClientHandle != nullptr) {
    // The frame's own procedure would size the client over the aligned controls.
    if (Message.Msg == WM_SIZE) {
      Message.Result = DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
      UpdateMDIClientBounds();
      return;
    }
    Message.Result = DefFrameProcA(FHandle, FClientHandle, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  // The real window style is checked as well, because SetFormStyle can change FFormStyle without
  // making a new window, and DefMDIChildProcA expects a genuine MDI child.
  if (FHandle != nullptr && FFormStyle == fsMDIChild && !FParent &&
      (GetWindowLongA(FHandle, GWL_EXSTYLE) & WS_EX_MDICHILD) != 0) {
    Message.Result = DefMDIChildProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  TWinControl::DefaultHandler(Message);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Both pointers are plain references to controls that may be freed before the form, so they are
  // dropped when the removal is announced.
  if (AComponent == FActiveControl) FActiveControl = nullptr;
  if (AComponent == FFocusedControl) FFocusedControl = nullptr;
}

void TCustomForm::UpdateBoundsRect(const TRect& R) { TWinControl::UpdateBoundsRect(R); }

void TCustomForm::KeyDown(Word& Key, TShiftState Shift) { TWinControl::KeyDown(Key, Shift); }

void TCustomForm::Show() {
  SetVisible(true);
  // Brings the form to the front even when it was already visible.
  if (FHandle && !FParent) SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TCustomForm::CMVisibleChanged(TMessage& Message) {
  if (FParent) {
    TWinControl::CMVisibleChanged(Message);
    return;
  }
  // A top-level form has no parent whose visibility matters, so the change goes straight to
  // CMShowingChanged.
  Perform(CM_SHOWINGCHANGED);
}

void TCustomForm::CMShowingChanged(TMessage&) {
  if (FParent) {
    UpdateShowing();
    return;
  }
  if (FVisible) {
    HandleNeeded();
    // Placement happens at the first showing; later ones keep the position the user or the code
    // gave the form.
    if (!FPlaced) {
      PlaceForm();
      FPlaced = true;
    }
    FFormState.Include(fsShowing);
    {
      // The guard clears fsShowing even when the OnShow handler throws, which also leaves the
      // window undisplayed.
      TScopeExit shown([this] { FFormState.Exclude(fsShowing); });
      DoShow();
    }
    // Read after OnShow, so a handler may still pick the state: SetWindowState merely stores it
    // while the window is hidden.
    int cmd = FWindowState == wsMaximized ? SW_SHOWMAXIMIZED
              : FWindowState == wsMinimized ? SW_SHOWMINIMIZED
                                            : SW_SHOWNORMAL;
    ShowWindow(FHandle, cmd);
    // With no active control chosen, the search starts from the beginning and its result is
    // remembered. If that control cannot take the focus, the form takes it, provided its window is
    // the active one.
    if (!FActiveControl) FActiveControl = FindNextControl(nullptr, true, true, false);
    if (FActiveControl && FActiveControl->CanFocus())
      ::SetFocus(FActiveControl->GetHandle());
    else if (GetActiveWindow() == FHandle)
      ::SetFocus(FHandle);
  } else {
    DoHide();
    if (FHandle) ShowWindow(FHandle, SW_HIDE);
    if (Screen && Screen->GetActiveForm() == this) Screen->SetActiveForm(nullptr);
  }
}

TMonitor* TCustomForm::GetMonitor() {
  if (!Screen) return nullptr;
  // Without a window the stored bounds decide, which lets PlaceForm ask about a form that has not
  // been shown yet.
  return FHandle ? Screen->MonitorFromWindow(FHandle) : Screen->MonitorFromRect(GetBoundsRect());
}

void TCustomForm::PlaceForm() {
  if (!Screen || FParent) return;
  TMonitor* monitor = nullptr;
  // A null monitor means no particular one was requested or found: dmDesktop, or a main or active
  // form that is missing or is this form itself.
  switch (FDefaultMonitor) {
    case dmDesktop: break;
    case dmPrimary: monitor = Screen->GetPrimaryMonitor(); break;
    case dmMainForm:
      if (Application && Application->GetMainForm() && Application->GetMainForm() != this)
        monitor = Application->GetMainForm()->GetMonitor();
      break;
    case dmActiveForm:
      if (Screen->GetActiveForm() && Screen->GetActiveForm() != this) monitor = Screen->GetActiveForm()->GetMonitor();
      break;
  }
  TRect area = monitor ? monitor->GetBoundsRect() : Screen->GetDesktopRect();
  Integer l = FLeft, t = FTop;
  // Centres the form on a rectangle: 320 by 240 on a 1920 by 1080 monitor at the origin gives left
  // 800 and top 420.
  auto centerOn = [&](const TRect& r) {
    l = r.Left + (r.Width() - FWidth) / 2;
    t = r.Top + (r.Height() - FHeight) / 2;
  };
  switch (FPosition) {
    case poScreenCenter:
      centerOn(monitor ? area : Screen->GetPrimaryMonitor()->GetBoundsRect());
      break;
    case poDesktopCenter:
      centerOn(Screen->GetDesktopRect());
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* ref = nullptr;
      // An owner that is not a form falls back to the main form, and if that is missing or is this
      // form, to the primary monitor.
      if (FPosition == poOwnerFormCenter) ref = dynamic_cast<TCustomForm*>(GetOwner());
      if (!ref && Application) ref = Application->GetMainForm();
      if (ref && ref != this)
        centerOn(ref->GetBoundsRect());
      else
        centerOn(Screen->GetPrimaryMonitor()->GetBoundsRect());
      break;
    }
    case poDesigned:
      // A form asked onto a monitor it is not on moves there, keeping its offset.
      if (monitor) {
        TMonitor* current = Screen->MonitorFromRect(GetBoundsRect());
        if (current && current != monitor) {
          TRect from = current->GetBoundsRect();
          // A form at 100, 50 on a monitor at the origin, asked onto one that starts at 1920, 0,
          // moves to 2020, 50.
          l = area.Left + (FLeft - from.Left);
          t = area.Top + (FTop - from.Top);
        }
      }
      break;
    default:
      // The remaining positions leave the bounds as they are.
      return;
  }
  SetBounds(l, t, FWidth, FHeight);
}

// Disables the thread's other windows, shows the form and serves messages until a result stands,
// then gives activation back. The scope guards undo these steps in reverse order of declaration:
// restore first, then hideOnError, then ownerBack, so their order in the code matters.
TModalResult TCustomForm::ShowModal() {
  // Without an application object there is no message loop to wait in.
  if (!Application) throw EInvalidOperation("Cannot show a modal form without an application");
  if (FVisible || !FEnabled || FFormState.Contains(fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
  // A control that holds the mouse capture would go on receiving the mouse although its window is
  // about to be disabled.
  if (GetCapture()) SendMessageA(GetCapture(), WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  FFormState.Include(fsModal);
  HWND previousActive = GetActiveWindow();
  // Every other window of the thread waits for this one.
  std::vector<HWND> disabled;
  // The handle must exist before the enumeration, which uses it to leave this form out.
  HandleNeeded();
  struct Ctx {
    HWND self;
    std::vector<HWND>* list;
  } ctx{FHandle, &disabled};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(p);
        // Windows already disabled are not listed. In a nested showing, the inner form therefore
        // does not re-enable those that the outer one disabled.
        if (w != c->self && IsWindowVisible(w) && IsWindowEnabled(w)) c->list->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  for (HWND w : disabled) EnableWindow(w, FALSE);
  if (Application) ++Application->FModalLevel;
  // The form belongs to the window it answers while it is up: it stays above
  // that window, and the system gives the keyboard back there.
  const HWND owner = ModalOwner(previousActive);
  // Kept so that ownerBack can put the earlier owner back once the showing ends.
  const HWND formerOwner = GetWindow(FHandle, GW_OWNER);
  if (owner) SetWindowLongPtrA(FHandle, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  TScopeExit ownerBack([&] {
    if (owner && FHandle) SetWindowLongPtrA(FHandle, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(formerOwner));
  });
  // On a failure the other windows are enabled again before this one hides, so one of them gets the focus.
  TScopeExit hideOnError([this] {
    if (FVisible) Hide();
  });
  TScopeExit restore([&] {
    for (HWND w : disabled)
      if (IsWindow(w)) EnableWindow(w, TRUE);
    if (Application) --Application->FModalLevel;
    FFormState.Exclude(fsModal);
  });
  Show();
  // Cleared after Show, so a result set inside OnShow does not end the loop; one set while
  // messages are served does.
  FModalResult = mrNone;
  // Posted rather than sent, so it is handled inside the loop below, after the result has been
  // cleared.
  if (SystemSeams().AnswersModalForms()) PostMessageA(FHandle, CM_MODALSTARTED, 0, 0);
  do {
    Application->HandleMessage();
    // Termination ends the loop without asking CloseModal. Any other result goes through
    // CloseModal, which may set it back to mrNone and so keep the form open.
    if (Application->GetTerminated())
      FModalResult = mrCancel;
    else if (FModalResult != mrNone)
      CloseModal();
  } while (FModalResult == mrNone);
  // Activate the previous window before hiding, so the focus goes back to it.
  const bool giveBack = previousActive && previousActive != FHandle && IsWindow(previousActive);
  if (giveBack) {
    // A disabled window cannot be activated properly, so the others are enabled before
    // SetActiveWindow. Clearing the list then leaves the restore guard nothing to enable a second
    // time.
    for (HWND w : disabled)
      if (IsWindow(w)) EnableWindow(w, TRUE);
    disabled.clear();
    SetActiveWindow(previousActive);
  }
  Hide();
  hideOnError.Dismiss();
  // A window manager may hand the focus elsewhere when this window goes.
  if (giveBack && IsWindowVisible(previousActive) && IsWindowEnabled(previousActive)) {
    SetForegroundWindow(previousActive);
    if (GetFocus() == nullptr) ::SetFocus(previousActive);
  }
  return FModalResult;
}

// An owner must be a visible top-level window, so embedded forms, hidden ones and this form itself
// are passed over. With nullptr as the answer, ShowModal leaves the present owner in place.
HWND TCustomForm::ModalOwner(HWND PreviousActive) {
  if (FParent) return nullptr;
  auto usable = [this](TCustomForm* Form) {
    return Form && Form != this && !Form->FParent && Form->HandleAllocated() && IsWindowVisible(Form->FHandle);
  };
  auto* active = dynamic_cast<TCustomForm*>(FindControl(PreviousActive));
  if (usable(active)) return active->FHandle;
  TCustomForm* main = Application ? Application->GetMainForm() : nullptr;
  return usable(main) ? main->FHandle : nullptr;
}

void TCustomForm::CloseModal() {
  // Starts as caNone so that a refused CloseQuery has the same effect as a close handler answering
  // caNone: the result is cleared and the modal loop goes on.
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  switch (action) {
    case caNone:
      FModalResult = mrNone;
      break;
    case caFree:
      // With a window, Release just posts a message, so the form outlives this call and ShowModal
      // can still finish with it.
      Release();
      break;
    default:
      break;
  }
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  if (FFormState.Contains(fsModal)) {
    // For a modal form the result alone is set; the query and close handlers run later, when the
    // loop in ShowModal calls CloseModal.
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // Closing the main form ends the application for any action but caNone, so caHide and caMinimize
  // are not carried out for it.
  if (Application && Application->GetMainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
  }
}

// Posting lets a form be released from one of its own handlers, since the object stays alive until
// CM_RELEASE arrives. Without a window it is freed at once, and the caller must not touch it
// afterwards.
void TCustomForm::Release() {
  if (FHandle)
    PostMessageA(FHandle, CM_RELEASE, 0, 0);
  else
    FreeObject(this);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border bits are read in CreateParams, so a new window is needed to apply them;
  // SetBorderIcons does the same.
  RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (FBorderIcons == Value) return;
  FBorderIcons = Value;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (FFormStyle == Value) return;
  FFormStyle = Value;
  // An existing window only has its stay-on-top order changed here; the MDI styles take effect
  // when a window is created.
  if (FHandle && !FParent)
    SetWindowPos(FHandle, Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TWindowState TCustomForm::GetWindowState() {
  // The user can minimize or maximize a visible window without going through SetWindowState, so
  // the window itself is asked. A hidden form answers the state stored for its next showing.
  if (FHandle && IsWindowVisible(FHandle)) {
    if (IsIconic(FHandle)) return wsMinimized;
    if (IsZoomed(FHandle)) return wsMaximized;
    return wsNormal;
  }
  return FWindowState;
}

void TCustomForm::SetWindowState(TWindowState Value) {
  // Stored in every case, so a form that is hidden now takes this state when it is next shown.
  FWindowState = Value;
  if (FHandle && IsWindowVisible(FHandle) && FFormStyle == fsMDIChild && !FParent) {
    // An MDI child's parent is the client window, which must carry out maximizing and restoring to
    // keep its children consistent.
    HWND client = ::GetParent(FHandle);
    if (Value == wsMaximized)
      SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(FHandle), 0);
    else if (Value == wsNormal)
      SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(FHandle), 0);
    else
      ShowWindow(FHandle, SW_MINIMIZE);
    return;
  }
  if (FHandle && IsWindowVisible(FHandle))
    ShowWindow(FHandle, Value == wsMaximized ? SW_MAXIMIZE : Value == wsMinimized ? SW_MINIMIZE : SW_RESTORE);
}

void TCustomForm::SetAlphaBlend(bool Value) {
  if (FAlphaBlend == Value) return;
  FAlphaBlend = Value;
  ApplyAlphaBlend();
}

void TCustomForm::SetAlphaBlendValue(Byte Value) {
  FAlphaBlendValue = Value;
  ApplyAlphaBlend();
}

void TCustomForm::SetTransparentColor(bool Value) {
  if (FTransparentColor == Value) return;
  FTransparentColor = Value;
  ApplyAlphaBlend();
}

void TCustomForm::SetTransparentColorValue(TColor Value) {
  FTransparentColorValue = Value;
  ApplyAlphaBlend();
}

// Brings the live window in line with the four blending fields. It does nothing without a window,
// since CreateWnd calls it again, nor for a form inside a parent.
void TCustomForm::ApplyAlphaBlend() {
  if (!FHandle || FParent) return;
  LONG_PTR ex = GetWindowLongPtrA(FHandle, GWL_EXSTYLE);
  if (FAlphaBlend || FTransparentColor) {
    // SetLayeredWindowAttributes fails on a window without WS_EX_LAYERED, so the style comes
    // first.
    SetWindowLongPtrA(FHandle, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    const DWORD flags = (FAlphaBlend ? LWA_ALPHA : 0) | (FTransparentColor ? LWA_COLORKEY : 0);
    SetLayeredWindowAttributes(FHandle, static_cast<COLORREF>(ColorToRGB(FTransparentColorValue)),
                               FAlphaBlend ? FAlphaBlendValue : 255, flags);
  } else if (ex & WS_EX_LAYERED) {
    SetWindowLongPtrA(FHandle, GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    // A window that stops being layered has to be painted anew, frame and children included.
    RedrawWindow(FHandle, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void TCustomForm::SetIcon(HICON Value) {
  // The handle is kept for windows created later, so the caller must keep the icon alive as long
  // as the form uses it.
  FIcon = Value;
  if (FHandle) {
    SendMessageA(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Value));
    SendMessageA(FHandle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Value));
  }
}

void TCustomForm::ScaleBy(Integer M, Integer D) {
  if (D == 0 || M == D) return;
  // Rounds to the nearest, with halves away from zero. At 120/96 a width of 100 becomes 125, 15
  // becomes 19 and a font height of -11 becomes -14. Working in double keeps the product from
  // overflowing an Integer.
  auto scale = [&](Integer v) { return static_cast<Integer>(std::lround(static_cast<double>(v) * M / D)); };
  std::function<void(TWinControl*)> scaleChildren = [&](TWinControl* parent) {
    // Alignment is held off while the children change, or it would move controls that are still
    // waiting to be scaled.
    parent->DisableAlign();
    for (TControl* c : parent->Controls()) {
      c->SetBounds(scale(c->GetLeft()), scale(c->GetTop()), scale(c->GetWidth()), scale(c->GetHeight()));
      // A control that uses its parent's font is skipped, because that font is scaled on its own
      // account.
      if (!c->GetParentFont()) c->GetFont()->SetHeight(scale(c->GetFont()->GetHeight()));
      if (auto* w = dynamic_cast<TWinControl*>(c)) scaleChildren(w);
    }
    parent->EnableAlign();
  };
  DisableAlign();
  SetClientWidth(scale(GetClientWidth()));
  SetClientHeight(scale(GetClientHeight()));
  FFont->SetHeight(scale(FFont->GetHeight()));
  scaleChildren(this);
  EnableAlign();
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
  // The form cannot be its own active control; passing it clears the choice. A control outside the
  // form is refused before anything changes.
  if (Control == this) Control = nullptr;
  if (Control && !ContainsControl(Control)) throw EInvalidOperation("Invalid active control");
  FActiveControl = Control;
  // The focus moves at once only while the form is active. Otherwise the choice waits for the
  // WM_ACTIVATE branch of WndProc or the next showing.
  if (Control && FHandle && IsWindowVisible(FHandle) && FActive && Control->CanFocus())
    ::SetFocus(Control->GetHandle());
}

void TCustomForm::FocusControl(TWinControl* Control) {
  // Unlike SetActiveControl, this refuses a control that cannot take the focus, and it does not
  // require the form to be active already.
  if (!Control || !Control->CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FActiveControl = Control == this ? nullptr : Control;
  if (FHandle && IsWindowVisible(FHandle)) ::SetFocus(Control->GetHandle());
}

void TCustomForm::FormControlRemoved(TWinControl* Control) {
  // Removing a container takes its contents along, so a reference to a control nested inside it is
  // dropped too.
  if (FActiveControl == Control || (FActiveControl && Control->ContainsControl(FActiveControl)))
    SetActiveControl(nullptr);
  if (FFocusedControl == Control || (FFocusedControl && Control->ContainsControl(FFocusedControl)))
    FFocusedControl = nullptr;
}

bool TCustomForm::SetFocusedControl(TWinControl* Control) {
  if (FFocusedControl == Control) return false;
  TWinControl* previous = FFocusedControl;
  // Recorded before CM_EXIT is sent, so that a handler moving the focus again is noticed by the
  // comparison further down.
  FFocusedControl = Control;
  // When the form itself receives the focus, the last active control is kept, so it can get the
  // focus back later.
  if (Control != this) FActiveControl = Control;
  if (Screen) {
    Screen->SetActiveForm(this);
    Screen->SetActiveControl(Control);
  }
  if (previous && previous != this) previous->Perform(CM_EXIT);
  // The exit sent the focus elsewhere (a refused value takes it back): that move entered its own control.
  if (FFocusedControl != Control) return true;
  if (Control && Control != this) Control->Perform(CM_ENTER);
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
  return true;
}

TControl* TCustomForm::GetFocusedControlOrSelf() { return FFocusedControl ? FFocusedControl : this; }

namespace {

// Offers a dialog key to every control below Parent until one takes it.
void BroadcastDialogKey(TWinControl* Parent, TMessage& Message) {
  // Walks a copy, so a handler may change the parent's control list without upsetting the loop.
  // Each control is asked before its own children, and a hidden or disabled one is skipped
  // together with everything below it.
  for (TControl* c : std::vector<TControl*>(Parent->Controls())) {
    if (!c->GetVisible() || !c->GetEnabled()) continue;
    Message.Result = c->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam);
    if (Message.Result != 0) return;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      BroadcastDialogKey(w, Message);
      if (Message.Result != 0) return;
    }
  }
}

}  // namespace

void TCustomForm::CMDialogKey(TMessage& Message) {
  // A result of 0 means the key was not used here; 1 means it was consumed.
  Message.Result = 0;
  switch (Message.WParam) {
    case VK_TAB:
      // GetKeyState is negative while a key is down: Ctrl+Tab is left alone, and Shift reverses
      // the direction.
      if (GetKeyState(VK_CONTROL) < 0) return;
      SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
      Message.Result = 1;
      return;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      if (FActiveControl && FActiveControl->GetParent()) {
        bool forward = Message.WParam == VK_RIGHT || Message.WParam == VK_DOWN;
        // Arrow keys move among the controls of the active control's parent, whereas Tab starts
        // its search from the form.
        FActiveControl->GetParent()->SelectNext(FActiveControl, forward, false);
        Message.Result = 1;
      }
      return;
    case VK_RETURN:
    case VK_ESCAPE:
      // The default and cancel buttons may sit deep inside panels.
      BroadcastDialogKey(this, Message);
      return;
  }
}

void TCustomForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ACTIVATE: {
      bool active = LOWORD(Message.WParam) != WA_INACTIVE;
      FActive = active;
      if (active) {
        FFormState.Include(fsActivated);
        if (Screen) Screen->SetActiveForm(this);
        Activate();
        // The high word is nonzero for a minimized window, which gets no focus. The early return
        // skips DefWindowProc, which would otherwise put the focus on the form's window instead of
        // the control.
        if (FActiveControl && FActiveControl->HandleAllocated() && FActiveControl->CanFocus() &&
            !HIWORD(Message.WParam)) {
          ::SetFocus(FActiveControl->GetHandle());
          Message.Result = 0;
          return;
        }
      } else {
        Deactivate();
      }
      DefaultHandler(Message);
      return;
    }
    case WM_CLOSE:
      Close();
      Message.Result = 0;
      return;
    case WM_QUERYENDSESSION:
      // The system's shut-down asks as closing the form would.
      Message.Result = CloseQuery() ? TRUE : FALSE;
      return;
    case WM_HELP:
      WMHelp(Message);
      return;
    case WM_GETMINMAXINFO: {
      // The default values are filled in first and then overridden. A constraint of 0 or less
      // means no limit, so the system's value stays.
      DefaultHandler(Message);
      auto* mm = reinterpret_cast<MINMAXINFO*>(Message.LParam);
      if (FConstraints->MinWidth > 0) mm->ptMinTrackSize.x = FConstraints->MinWidth;
      if (FConstraints->MinHeight > 0) mm->ptMinTrackSize.y = FConstraints->MinHeight;
      if (FConstraints->MaxWidth > 0) mm->ptMaxTrackSize.x = FConstraints->MaxWidth;
      if (FConstraints->MaxHeight > 0) mm->ptMaxTrackSize.y = FConstraints->MaxHeight;
      return;
    }
    case CM_RELEASE:
      // The object is gone after this call, so nothing may touch a member before the return.
      FreeObject(this);
      return;
    case CM_MODALSTARTED:
      // The posted message may be served after the modal showing has ended, so the state is
      // checked again. An answer of mrNone leaves the form open.
      if (FFormState.Contains(fsModal) && SystemSeams().AnswersModalForms()) {
        TModalResult r = SystemSeams().ModalAnswer(this);
        if (r != mrNone) FModalResult = r;
      }
      return;
    case CM_DIALOGKEY:
      CMDialogKey(Message);
      return;
  }
  TWinControl::WndProc(Message);
}

// ------------------------------------------------------------------ frames

TCustomFrame::TCustomFrame(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FWidth = 320;
  FHeight = 240;
}

void TCustomFrame::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // Keeps the frame's own painting from drawing over the controls placed on it.
  Params.Style |= WS_CLIPCHILDREN;
}

void TCustomForm::WMHelp(TMessage& Message) {
  // Set before the checks, so the request counts as answered even when no help topic is found.
  Message.Result = 1;
  const auto* info = reinterpret_cast<const HELPINFO*>(Message.LParam);
  if (!info || info->iContextType != HELPINFO_WINDOW || !Application) return;
  TControl* control = TWinControl::FindControl(static_cast<HWND>(info->hItemHandle));
  if (!control) control = this;
  while (control && control->GetHelpContext() == 0 && control != this) control = control->GetParent();
  Integer context = control ? control->GetHelpContext() : 0;
  if (context != 0) Application->HelpContext(context);
}

TCustomForm* GetParentForm(TControl* Control, bool TopForm) {
  TCustomForm* found = nullptr;
  for (TControl* c = Control; c; c = c->GetParent())
    if (auto* f = dynamic_cast<TCustomForm*>(c)) {
      // With TopForm the walk goes on and a later match replaces this one, so a control on form B
      // embedded in form A yields A; without it the answer is B.
      found = f;
      if (!TopForm) break;
    }
  return found;
}
