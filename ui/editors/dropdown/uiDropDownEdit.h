#pragma once
// The base of the editors that open a popup below or above themselves: a
// mask editor with one drop-down button and a popup window that it
// initialises, prepares, shows and closes with a reason deciding whether the
// popup's selection is taken. A size the user gives the popup is kept.
#include <memory>

#include "Forms.h"
#include "uiDropDownPopupWindow.h"
#include "uiEditRepository.h"
#include "uiMaskEdit.h"
#include "uiTextEditViewInfo.h"

// Posted to the editor after a paste that opened its popup.
inline constexpr UINT UI_DROPDOWN_PASTED = 0x8097;

// Why a popup closed: focus loss and clicks elsewhere (0), Tab (1), F4 or
// Alt+arrow (2), Escape (3), Enter or a picked item (4). 1, 2 and 4 take
// the popup's selection.
inline constexpr Integer crUnknown = 0;
inline constexpr Integer crTab = 1;
inline constexpr Integer crClose = 2;
inline constexpr Integer crCancel = 3;
inline constexpr Integer crEnter = 4;

// Calls Call with the editor's own properties, then with its repository
// item's, each when it is a P.
template <typename P, typename F>
void ForEachPropertiesOf(TuiCustomEdit* Edit, F Call) {
  if (auto* own = dynamic_cast<P*>(Edit->GetOwnProperties())) Call(own);
  if (TuiEditRepositoryItem* item = Edit->GetRepositoryItem())
    if (auto* shared = dynamic_cast<P*>(item->GetProperties())) Call(shared);
}

class TuiCustomDropDownEditProperties : public TuiCustomMaskEditProperties {
  RTL_CLASS(TuiCustomDropDownEditProperties, TuiCustomMaskEditProperties)

 public:
  explicit TuiCustomDropDownEditProperties(TPersistent* AOwner);
  void Initialize() override;
  void Assign(TPersistent* Source) override;
  void NotifyOwnerChanged() override;
  TuiCustomEditViewDataClass GetViewDataClass() override;
  virtual bool HasPopupList() { return true; }

  // Virtual operations in slot order.
  virtual Integer GetDropButtonIndex() { return 0; }
  // True: a click in the text area opens the popup.
  virtual bool ClickOpensPopup() { return false; }
  virtual TuiEditPopupWindowClass GetPopupWindowClass();
  virtual bool KeepsPopupInWorkArea() { return true; }
  virtual bool PopupTakesFocus() { return false; }

  Integer GetDropButtonIndexValue() const { return FDropButtonIndex; }
  // nullptr when the drop button index is out of range.
  TBitmap* GetButtonGlyph();
  void SetButtonGlyph(TBitmap* Value);
  TAlignment GetPopupAlignment() const;
  void SetPopupAlignment(TAlignment Value);
  bool GetImmediateDropDown() const { return FImmediateDropDown; }
  void SetImmediateDropDown(bool Value) { FImmediateDropDown = Value; }
  bool GetImmediatePopup() const { return FImmediatePopup; }
  void SetImmediatePopup(bool Value) { FImmediatePopup = Value; }
  bool GetPopupAutoSize() const { return FPopupAutoSize; }
  void SetPopupAutoSize(bool Value) { FPopupAutoSize = Value; }
  bool GetPopupClientEdge() const { return FPopupClientEdge; }
  void SetPopupClientEdge(bool Value) { SetField(FPopupClientEdge, Value); }
  TuiPopupDirection GetDropDirection() const { return FDropDirection; }
  void SetDropDirection(TuiPopupDirection Value) { FDropDirection = Value; }
  TuiPopupXAlign GetDropAlignHorz() const { return FDropAlignHorz; }
  TuiPopupYAlign GetDropAlignVert() const { return FDropAlignVert; }
  void SetDropAlignVert(TuiPopupYAlign Value) { FDropAlignVert = Value; }
  Integer GetPopupHeight() const { return FPopupHeight; }
  void SetPopupHeight(Integer Value);
  Integer GetPopupMinHeight() const { return FPopupMinHeight; }
  void SetPopupMinHeight(Integer Value);
  Integer GetPopupMinWidth() const { return FPopupMinWidth; }
  void SetPopupMinWidth(Integer Value);
  bool GetPopupSizeable() const { return FPopupSizeable; }
  void SetPopupSizeable(bool Value) { SetField(FPopupSizeable, Value); }
  bool GetPopupSysPanelStyle() const { return FPopupSysPanelStyle; }
  void SetPopupSysPanelStyle(bool Value) { SetField(FPopupSysPanelStyle, Value); }
  Integer GetPopupWidth() const { return FPopupWidth; }
  void SetPopupWidth(Integer Value);
  bool GetPostPopupValueOnTab() const { return FPostPopupValueOnTab; }
  void SetPostPopupValueOnTab(bool Value) { FPostPopupValueOnTab = Value; }

  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnCloseUp;
  TNotifyEvent OnInitPopup;
  TNotifyEvent OnPopup;

 protected:
  // Turns the drop button into a glyph button and back as its glyph says.
  void CheckDropButtonKind();
  TuiEditButton* DropButton();

 private:
  Integer FDropButtonIndex = 0;
  bool FImmediateDropDown = true;
  bool FImmediatePopup = false;
  bool FPopupAutoSize = true;
  bool FPopupClientEdge = false;
  TuiPopupDirection FDropDirection = pdUpDown;
  Integer FPopupHeight = 0;
  TuiPopupXAlign FDropAlignHorz = pxaLeft;
  Integer FPopupMinHeight = 0;
  Integer FPopupMinWidth = 0;
  bool FPopupSizeable = false;
  bool FPopupSysPanelStyle = false;
  TuiPopupYAlign FDropAlignVert = pyaBottom;
  Integer FPopupWidth = 0;
  bool FPostPopupValueOnTab = false;
};

// What an in-place host keeps of a drop-down editor per cell.
class TuiCustomDropDownEditData : public TuiCustomEditData {
 public:
  using TuiCustomEditData::TuiCustomEditData;
  bool PopupSized = false;
  Integer StoredWidth = 0;
  Integer StoredHeight = 0;
};

class TuiCustomDropDownEditViewData : public TuiCustomTextEditViewData {
  RTL_CLASS(TuiCustomDropDownEditViewData, TuiCustomTextEditViewData)

 public:
  using TuiCustomTextEditViewData::TuiCustomTextEditViewData;
  void CalculateLayout(TuiCanvas* Canvas, const TRect& ABounds, const TPoint& P, Integer Button, TShiftState Shift,
                       TuiCustomEditViewInfo* ViewInfo, bool IsMouseEvent) override;
  bool IsButtonDown(TuiCustomEditViewInfo* ViewInfo, Integer ButtonIndex) override;
  bool CanPressButton(TuiCustomEditViewInfo* ViewInfo, Integer ButtonIndex) override;
  Integer GetNativeEditState() override;

  bool PopupOpen = false;
  bool HotWhileOpen = false;
  bool ArrowStaysDown = false;

 protected:
  bool IsDropButton(TuiCustomEditViewInfo* ViewInfo, Integer ButtonIndex);
};

// The popup's look follows the editor's buttons and style.
class TuiEditPopupControlLookAndFeel : public TuiLookAndFeel {
 public:
  explicit TuiEditPopupControlLookAndFeel(TuiCustomDropDownEdit* AEdit);
  TuiLookAndFeelKind GetEffectiveKind() const override;
  bool GetEffectiveNativeStyle() const override;
  TgxSkinName GetEffectiveSkinName() const override;
  // Tells the changes since the last refresh.
  void Refresh();

 private:
  TuiCustomDropDownEdit* FEdit;
  TuiLookAndFeelKind FKind;
  bool FNativeStyle;
  TgxSkinName FSkinName;
};

class TuiCustomDropDownEdit : public TuiCustomMaskEdit {
  friend class TuiCustomEditPopupWindow;

 public:
  explicit TuiCustomDropDownEdit(TComponent* AOwner, bool AInPlace = false,
                                 TuiCustomEditPropertiesClass APropertiesClass = nullptr);
  ~TuiCustomDropDownEdit() override;
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiCustomDropDownEditProperties::StaticClass(); }
  TuiCustomDropDownEditProperties* ActiveProperties() {
    return static_cast<TuiCustomDropDownEditProperties*>(EffectiveProperties());
  }
  TuiCustomDropDownEditProperties* Properties() const {
    return static_cast<TuiCustomDropDownEditProperties*>(GetOwnProperties());
  }

  TuiCustomEditPopupWindow* GetPopupWindow() const { return FPopupWindow.get(); }
  TuiEditPopupControlLookAndFeel* GetPopupLookAndFeel() const { return FPopupLookAndFeel.get(); }
  bool IsPopupVisible() override;
  Integer GetCloseReason() const { return FCloseReason; }
  bool GetPopupResized() const { return FPopupResized; }
  void SetPopupResized(bool Value) { FPopupResized = Value; }
  bool GetHotWhileOpen() const { return FHotWhileOpen; }
  bool IsPopupInitialized() const { return FPopupInitialized; }
  bool IgnoreListMouseMove = false;

  // Virtual operations in slot order.
  virtual bool CanDropDown() { return false; }
  virtual void CloseDropDown(Integer Reason);
  virtual void CreatePopupWindow();
  virtual void DoCloseUp();
  virtual void FinalizePopup();
  virtual void InitPopup();
  virtual void DoPopup();
  virtual void OpenPopup();
  virtual TWinControl* GetPopupFocusedControl();
  virtual void GetPopupContentSize(TSize& Size) { Size = TSize{0, 0}; }
  virtual void AttachPopupContent();
  virtual void ApplyPopupSettings();
  virtual void HandlePopupLookAndFeelChange() {}
  virtual void SetPopupContentBounds(const TRect& R);
  virtual void PreparePopup();
  virtual void StorePopupSize();

  void DropDown(bool Open);
  // The rectangle the popup drops from, in the editor's parent's coordinates.
  void GetOwnerRect(TRect& R);
  void UpdateHotWhileOpen();
  // A show request for the popup is queued.
  bool IsShowPending();

  // Overrides of the editors below.
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void HandleTabKey(TShiftState Shift) override;
  bool IsClickKey(Word Key, TShiftState Shift) override;
  bool IsPopupOrInplace() override;
  bool AllowsLookupInput(Integer Kind) override;
  bool CanKeyPostValue(Word Key) override;
  void HandleButtonDown(Integer Index) override;
  void HandlePropertiesChange(TuiCustomEditProperties* AProperties) override;
  void PasteFromClipboard() override;
  bool DeactivateInplace() override;
  TuiCustomEditDataClass GetEditDataClass() override;
  void InitializeEditData() override;
  std::unique_ptr<TuiCustomEditViewData> CreateViewData() override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void AttachEditData(TuiCustomEditData*& Data) override;
  void ActivateByKey(char Key, TuiCustomEditData*& Data) override;

 protected:
  void CreateHandle() override;
  void DestroyWnd() override;
  void DoEnter() override { TuiCustomMaskEdit::DoEnter(); }
  void DoExit() override;
  void FocusChanged() override;
  bool RefreshContainer(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent) override;
  void WndProc(TMessage& Message) override;
  bool PreprocessInnerMessage(TMessage& Message) override;

  // The closed and shown handlers of the popup window.
  virtual void PopupClosed();
  virtual void PopupShown();
  // Removes a queued show request and finishes as if the popup had closed.
  void CancelPendingShow();
  bool IsDropButtonIndex(Integer VisibleIndex);
  void SetCloseReason(Integer Value) { FCloseReason = Value; }

 private:
  bool FMouseActivating = false;
  bool FHotWhileOpen = false;
  std::unique_ptr<TuiEditPopupControlLookAndFeel> FPopupLookAndFeel;
  bool FPopupInitialized = false;
  bool FPopupResized = false;
  Integer FCloseReason = 0;
  std::unique_ptr<TuiCustomEditPopupWindow> FPopupWindow;
};
