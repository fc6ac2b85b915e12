#pragma once
// Top-level windows: forms (shown modeless or modal) and frames.
//
// Forms are built in code in two phases: the derived constructor builds the
// layout (child controls, properties, handlers); NewForm then calls
// AfterConstruction, which runs the creation handler and the construction
// steps of a base form (InitializeForm). With OldCreateOrder (the default)
// the creation handler runs first, as if inside the constructor.
#include <windows.h>

#include <functional>
#include <memory>

#include "Controls.h"
#include "ParentForm.h"
#include "platform/rtl/ScopeExit.h"

class TMonitor;

using TModalResult = Integer;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;
constexpr TModalResult mrAbort = IDABORT;
constexpr TModalResult mrRetry = IDRETRY;
constexpr TModalResult mrIgnore = IDIGNORE;
constexpr TModalResult mrYes = IDYES;
constexpr TModalResult mrNo = IDNO;
constexpr TModalResult mrAll = mrNo + 1;
constexpr TModalResult mrNoToAll = mrAll + 1;
constexpr TModalResult mrYesToAll = mrNoToAll + 1;
constexpr TModalResult mrClose = mrYesToAll + 1;

using TFormBorderStyle = TBorderStyle;
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
  poMainFormCenter, poOwnerFormCenter
};
enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateItem>;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TCustomForm : public TWinControl, public IParentForm {
 public:
  // A form with no layout of its own; derived constructors add it.
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;
  // Runs the creation handler and InitializeForm in the order OldCreateOrder gives.
  void AfterConstruction() override;
  void BeforeDestruction() override;

  void Show();
  void Hide() { SetVisible(false); }
  // Shows the form, serves messages until ModalResult is set, hides it and
  // answers the result.
  virtual TModalResult ShowModal();
  // Asks the close-query handler, then closes as the close handler decides.
  void Close();
  virtual bool CloseQuery();
  // Frees the form once the messages already queued for it have been served.
  void Release();

  TModalResult GetModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  TFormState GetFormState() const { return FFormState; }
  bool GetOldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool Value) { FOldCreateOrder = Value; }

  TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons GetBorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TFormStyle GetFormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  TPosition GetPosition() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TDefaultMonitor GetDefaultMonitor() const { return FDefaultMonitor; }
  void SetDefaultMonitor(TDefaultMonitor Value) { FDefaultMonitor = Value; }
  // The monitor that holds most of the form.
  TMonitor* GetMonitor();
  TWindowState GetWindowState();
  void SetWindowState(TWindowState Value);
  bool GetAlphaBlend() const { return FAlphaBlend; }
  void SetAlphaBlend(bool Value);
  Byte GetAlphaBlendValue() const { return FAlphaBlendValue; }
  void SetAlphaBlendValue(Byte Value);
  // Pixels of TransparentColorValue let the windows below show through.
  bool GetTransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(bool Value);
  TColor GetTransparentColorValue() const { return FTransparentColorValue; }
  void SetTransparentColorValue(TColor Value);
  bool GetKeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }
  bool GetScaled() const { return FScaled; }
  void SetScaled(bool Value) { FScaled = Value; }
  Integer GetPixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(Integer Value) { FPixelsPerInch = Value; }
  // Scales positions, sizes and fonts of the form and its controls by M/D.
  void ScaleBy(Integer M, Integer D);
  // The icon of the caption; the form does not own it.
  HICON GetIcon() const { return FIcon; }
  void SetIcon(HICON Value);
  bool GetActive() const { return FActive; }

  TWinControl* GetActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  // Makes Control the active control and gives it the focus when it can.
  void FocusControl(TWinControl* Control);
  // The focus moved to Control (called from the focus messages).
  virtual bool SetFocusedControl(TWinControl* Control);
  TControl* GetFocusedControlOrSelf();

  TWinControl* FormControl() override { return this; }
  bool PreviewsKeys() override { return FKeyPreview; }
  void FocusFormControl(TWinControl* Control) override { FocusControl(Control); }
  void FormControlFocused(TWinControl* Control) override { SetFocusedControl(Control); }
  void FormControlRemoved(TWinControl* Control) override;

  TCanvas* GetCanvas() const { return FCanvas.get(); }

  // MDI: the client window of an fsMDIForm (nullptr otherwise or without a
  // window) and the child form it shows as active. A form style is chosen
  // before the window exists.
  HWND GetClientHandle() const { return FClientHandle; }
  TCustomForm* GetActiveMDIChild();

  // The form's own help file; empty: the application's.
  String HelpFile;

  TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate, OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

 protected:
  // Construction steps of a base form, after the layout is built.
  virtual void InitializeForm() {}
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  virtual void Activate();
  virtual void Deactivate();
  virtual void Paint();
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWindowHandle() override;
  // The frame and child default procedures for MDI forms.
  void DefaultHandler(TMessage& Message) override;
  void PaintWindow(HDC DC) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void WndProc(TMessage& Message) override;
  void CMShowingChanged(TMessage& Message) override;
  void CMVisibleChanged(TMessage& Message) override;
  virtual void CMDialogKey(TMessage& Message);
  // F1: the help context of the control asked about, or of its parents.
  virtual void WMHelp(TMessage& Message);
  void KeyDown(Word& Key, TShiftState Shift) override;
  void UpdateBoundsRect(const TRect& R) override;
  // Places the form as Position and DefaultMonitor ask, before it first shows.
  void PlaceForm();
  void ApplyAlphaBlend();
  void CloseModal();

 private:
  // The window a modal showing belongs to: the form that was active, else the shown main form.
  HWND ModalOwner(HWND PreviousActive);
  friend class TApplication;
  friend class TWinControl;
  TModalResult FModalResult = mrNone;
  TFormState FFormState;
  bool FOldCreateOrder = true;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TDefaultMonitor FDefaultMonitor = dmActiveForm;
  TWindowState FWindowState = wsNormal;
  bool FAlphaBlend = false;
  Byte FAlphaBlendValue = 255;
  bool FTransparentColor = false;
  TColor FTransparentColorValue = clBlack;
  bool FKeyPreview = false;
  bool FScaled = true;
  Integer FPixelsPerInch = 96;
  HICON FIcon = nullptr;
  bool FActive = false;
  bool FPlaced = false;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  std::unique_ptr<TControlCanvas> FCanvas;
  HWND FClientHandle = nullptr;
  void UpdateMDIClientBounds();
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

// The form that holds Control (Control itself when it is one): the
// outermost one, or the nearest unless TopForm; nullptr when there is none.
TCustomForm* GetParentForm(TControl* Control, bool TopForm = true);

// Builds a form of class T (its constructor makes the layout), then runs the
// creation steps; a failure there frees the form and propagates.
template <typename T, typename... Args>
T* NewForm(Args&&... args) {
  T* form = new T(std::forward<Args>(args)...);
  TScopeExit freeOnError([form] { FreeObject(form); });
  form->AfterConstruction();
  freeOnError.Dismiss();
  return form;
}

// A reusable group of controls placed on a form like one control.
class TCustomFrame : public TWinControl {
 public:
  explicit TCustomFrame(TComponent* AOwner);

 protected:
  void CreateParams(TCreateParams& Params) override;
};

class TFrame : public TCustomFrame {
 public:
  using TCustomFrame::TCustomFrame;
};
