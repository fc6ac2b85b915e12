/*
 * Declares a host control that owns a set of per-state styles and a view info, and points at the
 * inner control it wraps. Keys and mouse input come in through its own window messages or through
 * the public methods that inner controls forward to, while mouse-leave notices arrive through a
 * small adapter and end in StopMouseTracking. Look, layout and scroll bar mirroring are split into
 * small virtual methods that descendants replace one at a time. The style set must exist before a
 * style getter runs, because the getters dereference it without a test.
 */
#pragma once
// The container: a library control that hosts one native inner control,
// draws a styled border (with an optional shadow) around it, and routes
// focus, keys, mouse, colour, font and drag settings between itself and the
// inner control; it can mirror the inner control's native scroll bars with
// its own and paint the size grip into the inner control's corner.
#include <windows.h>

#include <memory>

#include "uiControlScrollBars.h"
#include "uiControls.h"
#include "uiWindowUtils.h"
#include "uiContainerRoutines.h"
#include "uiContainerStyles.h"
#include "uiContainerViewInfo.h"

class TuiContainer;
class TuiScrollBar;

// Private messages a container answers.
inline constexpr UINT UI_CONTAINER_UPDATEMOUSESTATE = 0x807F;
// Both values lie in the WM_APP range (0x8000 to 0xBFFF), at WM_APP + 0x7F and WM_APP + 0x80, so
// they cannot meet a system message. A descendant that adds its own private message must pick
// another number.
inline constexpr UINT UI_CONTAINER_SYNCHRONIZESCROLLBARS = 0x8080;

// Implemented by every inner control.
struct IuiContainerInnerControl : public virtual IInterface {
  static constexpr TGUID IID = {0x1B8C2E4A, 0x7D3F, 0x4A61, {0x9C, 0x05, 0x3E, 0x8B, 0x21, 0xD7, 0x64, 0xF0}};
  virtual TWinControl* GetInnerWindowControl() = 0;
  virtual TuiContainer* GetControlContainer() = 0;

 protected:
  // Protected and not virtual, so nobody can delete a control through this interface pointer; its
  // lifetime stays with the control's owner.
  ~IuiContainerInnerControl() = default;
};

// Answers the inner control when there is one, else the container itself.
struct IuiContainerActiveControl : public virtual IInterface {
  static constexpr TGUID IID = {0xA4A77F28, 0x1D03, 0x425B, {0x9A, 0x83, 0x0B, 0x85, 0x3B, 0x5D, 0x8D, 0xEF}};
  virtual TWinControl* GetActiveControl() = 0;

 protected:
  ~IuiContainerActiveControl() = default;
};

// Full starts as true. AfterCreate sets Full back to true but leaves Rect alone, so Rect can still
// hold an older value when Full is true.
struct TuiInnerRegionInfo {
  bool Full = true;
  TRect Rect;  // inner-control coordinates
};

// Bounds is relative to the inner control's window, not to the container, so it must be converted
// before it is used on the container's own canvas.
struct TuiContainerGripInfo {
  bool Visible = false;
  TRect Bounds;  // inner-control window coordinates
};

// Implements its interfaces without reference counting: an interface pointer to a container does
// not keep it alive, and whoever holds one must drop it before the control is freed.
class TuiContainer : public TuiControl, public IuiContainerActiveControl, public IuiStyledContainer {
 public:
  explicit TuiContainer(TComponent* AOwner);
  ~TuiContainer() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IuiContainerActiveControl>(this, IID, Obj);
  }
  // Returning -1 is the usual VCL sign that references are not counted; the component's owner
  // decides when the object goes.
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  TWinControl* GetActiveControl() override;

  // Styles.
  TuiContainerStyle* Style() const { return FStateStyles->GetStyle(); }
  // This getter and SetStyle work on the style for the normal state. GetActiveStyle and
  // GetStyleForState are the virtual calls that may answer another one.
  TuiContainerStyle* GetStyle() const { return Style(); }
  TuiContainerStyle* GetStyleDisabled() const { return FStateStyles->GetStyleDisabled(); }
  TuiContainerStyle* GetStyleFocused() const { return FStateStyles->GetStyleFocused(); }
  TuiContainerStyle* GetStyleHot() const { return FStateStyles->GetStyleHot(); }
  // The four setters pass Value to Assign on the existing style and do not store the pointer.
  // Style pointers handed out earlier therefore stay valid, and FStateStyles remains the owner.
  void SetStyle(TuiContainerStyle* Value) { Style()->Assign(Value); }
  void SetStyleDisabled(TuiContainerStyle* Value) { GetStyleDisabled()->Assign(Value); }
  void SetStyleFocused(TuiContainerStyle* Value) { GetStyleFocused()->Assign(Value); }
  void SetStyleHot(TuiContainerStyle* Value) { GetStyleHot()->Assign(Value); }
  TuiContainerStyles* GetStateStyles() const { return FStateStyles.get(); }
  TuiStyleController* GetFakeStyleController() const { return Style()->GetStyleController(); }
  // Discards its argument. The getter reads the controller of the normal style, so a change has to
  // be made through that style.
  void SetFakeStyleController(TuiStyleController*) {}
  TuiContainerViewInfo* GetViewInfo() const { return FViewInfo.get(); }

  TWinControl* GetInnerControl() const { return FInnerControl; }
  void SetInnerControl(TWinControl* Control);
  // Forwards to the virtual ApplyDragKind, which is the place for a descendant to react to a new
  // drag kind.
  void SetDragKind(TDragKind Value) { ApplyDragKind(Value); }
  void SetDragMode(TDragMode Value) override;

  bool IsBeingDestroyed() const { return IsDestroying(); }
  bool IsCreating() const { return FCreating; }
  bool IsInnerMouseDown() const { return FInnerMouseDown; }
  void SetInnerMouseDown(bool Value) { FInnerMouseDown = Value; }
  bool IsStateRefreshed() const { return FStateRefreshed; }
  Integer GetNonClientLockCount() const { return FNonClientLockCount; }
  Integer GetAlignLockCount() const { return FAlignLockCount; }
  const TuiContainerGripInfo& GetSizeGripInfo() const { return FSizeGrip; }
  const TuiInnerRegionInfo& GetLastInnerRegion() const { return FLastInnerRegion; }
  TuiContainerStateFlags GetCachedState() const { return FCachedState; }

  void UpdateMouseState(bool IsMouseEvent);
  bool ApplyMouseState(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent);
  bool HandleInnerMessage(TMessage& Message);
  void LockAlignControls(bool Lock);
  bool IsStyleValueStored(const String& PropertyName, bool IsStateStyle) override;
  TControl* GetStyledControl() override { return this; }

  bool Focused() override;
  void SetFocus() override;
  void GetTabOrderList(std::vector<TWinControl*>& List) override;
  void Invalidate() override;
  void Update() override;
  TDragImageList* GetDragImages() override;

  // Virtual operations in slot order.
  virtual void ApplyStyleToInnerControl();
  // Inserting or moving a virtual method in this group shifts the slots after it, so everything
  // compiled against this header has to be rebuilt together.
  virtual void UpdateScrollBarFromInner(TuiScrollBar* ScrollBar);
  virtual void CalculateViewInfoFor(const TPoint& P, bool HotTrack);
  virtual bool TabKeyMovesFocus() { return true; }
  virtual bool HasOwnBorder();
  virtual bool CanUpdateMouseState();
  virtual bool CanShowContextPopupAt(const TPoint& P) { return true; }
  virtual void HandleStyleChange(TuiContainerStyle* AStyle);
  // The caller owns the region (nullptr: none).
  virtual HRGN CreateWindowRegion();
  virtual void HandleBindingDataChange() {}
  // Passes false for IsMouseEvent: this is a recheck on request, not the answer to a real mouse
  // message.
  virtual void RefreshMouseState() { UpdateMouseState(false); }
  bool UsesParentColorByDefault() override { return false; }
  virtual bool PreprocessInnerMessage(TMessage& Message) { return false; }
  virtual void MouseStateChanged() {}
  virtual bool RefreshContainer(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent);
  // Also the end point of the tracking adapter's MouseLeave. The adapter calls it virtually, so an
  // override here sees those notices too.
  virtual void StopMouseTracking();
  virtual TuiContainerStyle* GetActiveStyle();
  virtual TColor GetBackgroundColor();
  virtual TColor ComputeBorderColor();
  virtual void GetBorderExtent(TRect& R);
  virtual void GetPainterColors(TColor& Color, TColor& TextColor);
  virtual Integer GetColorState();
  virtual void CalculateInnerControlBounds(const TRect& ClientRect, TControl* Control, TuiInnerRegionInfo& Info);
  virtual void GetBorderRect(TRect& R);
  // A zero rectangle trims nothing: given as Extension to CreateShadowedRegion, it leaves the
  // shadow at full size, 3 pixels right of and below the border rectangle.
  virtual void GetRegionExtension(TRect& R) { R = TRect{}; }
  // Class references are modelled as pointers to static CreateInstance functions. An override
  // returns the factory of its own style class, and the same pattern serves the style set and the
  // view info below.
  virtual TuiContainerStyleClass GetStyleClass() { return &TuiContainerStyle::CreateInstance; }
  virtual TuiContainerStylesClass GetStyleSetClass() { return &TuiContainerStyles::CreateInstance; }
  virtual TuiContainerViewInfoClass GetPaintInfoClass();
  virtual bool HasShadow();
  virtual void CallInnerEventHandler(Integer A, Integer B);
  virtual TuiContainerStyle* GetStyleForState();
  virtual TuiContainerStyleValues GetHiddenStyleValues() { return 0; }
  virtual bool IsNativeScrollBarVisible(const SCROLLBARINFO& Info);
  virtual bool IsContainerFocused() { return Focused(); }
  virtual bool UsesDefaultChildLayout() { return false; }
  virtual bool IsMouseTracked();
  virtual bool IsNativeStyle();
  virtual bool IsReadOnlyState() { return false; }
  virtual bool IsBackgroundFromParent() { return false; }
  virtual void AdjustInnerControlPosition();
  virtual void ClipToWindowShape();
  virtual void HandleBindingUpdateData() {}
  virtual void UpdateWindowRegion();
  // CanUseTheme takes a kind as a plain Integer and refuses values below 0 or from
  // gxThemeKindCount up, so a negative kind makes that test fail.
  virtual Integer GetThemedObjectKind() { return 3; }
  virtual Integer GetNativePart();
  virtual Integer GetNativeState();
  // Windows fills SCROLLBARINFO.rcScrollBar in screen coordinates; code that places something
  // inside the container from it has to convert first.
  virtual void GetNativeScrollBarBounds(const SCROLLBARINFO& Info, TRect& R);
  virtual bool CanMirrorScrollBar(TuiScrollBar* ScrollBar, const SCROLLBARINFO& Info);
  virtual bool GetNativeScrollBarInfo(SCROLLBARINFO& Info, TScrollBarKind Kind);
  virtual void FocusInnerControl();
  virtual void ApplyDragKind(TDragKind Value);
  virtual void SetScrollBarVisible(TuiScrollBar* ScrollBar, bool Visible);
  // Marks the whole inner control as the last region, so nothing remembered from before the
  // creation counts as a partial one.
  virtual void AfterCreate() { FLastInnerRegion.Full = true; }
  virtual void GetInnerControlRect(TRect& R);
  virtual bool IsPopupVisible() { return false; }
  virtual bool HandleShortCutMessage(TMessage& Message);
  bool IsInplace() override { return false; }
  virtual void SynchronizeScrollBars(bool KeepBars);

  // Overrides of the control base.
  TRect GetClientBounds() override;
  bool CanFocusOnClick() override;
  bool AllowsFocusOnClick(TControl* Child) override { return false; }
  // Reads through the normal style, so it too needs FStateStyles to be set. Keep that in mind when
  // calling it during construction or destruction.
  TuiLookAndFeel* GetLookAndFeelObject() override { return Style()->GetLookAndFeel(); }
  bool UsesOwnScrollBars() override { return false; }
  void UpdateScrollBars() override;
  bool CanDragAtDesignTime(Integer X, Integer Y, TShiftState Shift) override { return false; }
  void TranslationChanged() override;
  bool MayFocus() override;
  void HandleColorChange() override;
  void CursorChanged() override;
  void FocusChanged() override;
  void MouseEnterControl(TControl* AControl) override;
  void MouseLeaveControl(TControl* AControl) override;
  virtual void EnabledChanged();

  // The keyboard and mouse entry points the inner controls forward to.
  void KeyDown(Word& Key, TShiftState Shift) override;
  // KeyUp, KeyPress and DoMouseWheel add nothing to the base behaviour. They are redeclared here
  // to be public on this class, so that inner controls can call them.
  void KeyUp(Word& Key, TShiftState Shift) override { TuiControl::KeyUp(Key, Shift); }
  void KeyPress(char& Key) override { TuiControl::KeyPress(Key); }
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override {
    return TuiControl::DoMouseWheel(Shift, WheelDelta, MousePos);
  }

 protected:
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void WndProc(TMessage& Message) override;
  void AdjustClientRect(TRect& Rect) override;
  // A default argument on a virtual method comes from the static type of the call, so an override
  // should repeat the same nullptr default.
  void AlignControls(TControl* AControl, TRect* Rect = nullptr) override;
  void CreateHandle() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWindowHandle(const TCreateParams& Params) override;
  void Paint() override;
  void Resize() override;
  void DoContextPopup(TPoint MousePos, bool& Handled) override;

  // The mouse-tracking service's notice comes through this adapter, so that
  // its MouseLeave does not meet the control's own.
  class TTrackingCaller : public IuiMouseTrackingCaller {
   public:
    // Keeps a plain back pointer. The adapter is a member of the container it points to, so it
    // cannot outlive its owner.
    explicit TTrackingCaller(TuiContainer* Owner) : FOwner(Owner) {}
    HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
      return InterfaceQuery<IuiMouseTrackingCaller>(this, IID, Obj);
    }
    // The tracking service's references are not counted, so tracking has to end before the
    // container is destroyed, or a late notice would reach freed memory.
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    void MouseLeave() override { FOwner->StopMouseTracking(); }

   private:
    TuiContainer* FOwner;
  };
  // Hands out the address of an embedded member; the receiver must not delete it.
  IuiMouseTrackingCaller* GetTrackingCaller() { return &FTrackingCaller; }
  // Rebuilds the style set and the view info from the class-returning
  // operations: a descendant that overrides them calls it in its
  // constructor (the base constructor only reaches the base classes).
  void RebuildCompanions();

  bool FInternalChange = false;

 private:
  void WMSetFocus(TMessage& Message) override;
  void WMKillFocus(TMessage& Message) override;
  bool IsInnerControlFocused();
  void SetInternalFont(TFont* Value);

  // Not owned through this pointer, and null while there is no inner control, so test it before
  // use.
  TWinControl* FInnerControl = nullptr;
  TuiInnerRegionInfo FLastInnerRegion;
  bool FInnerMouseDown = false;
  bool FStateRefreshed = false;
  // The two lock fields are counts, not flags, and start at 0; their getters expose the number
  // itself.
  Integer FAlignLockCount = 0;
  Integer FNonClientLockCount = 0;
  bool FMouseStateBusy = false;
  Integer FMouseStateChangedDepth = 0;
  TuiContainerGripInfo FSizeGrip;
  bool FCreating = false;
  TuiContainerStateFlags FCachedState;
  // A plain pointer that owns nothing, unlike the two smart pointers that follow.
  TuiContainerStyle* FActiveStyle = nullptr;
  // Members are destroyed in reverse order of declaration, so the tracking adapter goes first,
  // then the view info, and the style set last. Keep this order if the view info's destructor may
  // look at styles.
  std::unique_ptr<TuiContainerStyles> FStateStyles;
  std::unique_ptr<TuiContainerViewInfo> FViewInfo;
  // Receives this before the container is fully built, which works because the adapter's
  // constructor only stores the pointer.
  TTrackingCaller FTrackingCaller{this};

 public:
  // Empty until somebody assigns it. Calling an empty std::function throws std::bad_function_call,
  // so test it first.
  std::function<void(Integer A, Integer B)> InnerEventHandler;
};

// ---------------------------------------------------------------- container procedures

// Empty unless both of the container's own bars are visible; in the inner
// control's window coordinates.
void GetContainerSizeGripRect(TuiContainer* Container, TRect& R);
void FillContainerSizeGrip(TuiContainer* Container, const TRect& R);
void PaintContainerSizeGrip(TuiContainer* Container);
void GetSizeGripRectOfInner(TWinControl* InnerControl, TRect& R);
bool IsControlWindow(TWinControl* Control, HWND Wnd, bool Deep);
bool IsRelatedWindow(TWinControl* Control, HWND Wnd);
bool IsWindowOfControlForm(TControl* Control, HWND Wnd);
