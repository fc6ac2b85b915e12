/*
 * Declares a drop-down editor that shows a borrowed control as its popup content, with its
 * properties and popup window. The properties hold the pointer to the control, while the editor
 * has the fields for that control's former placement: what to show is a setting, what to give back
 * is state of one editor. SavePopupControl and RestorePopupControl are the virtual pair around
 * that state. The window names its own view info class, which overrides the painting of the frame.
 */
#pragma once
// The popup edit: a drop-down editor whose popup borrows any control of the
// application (a panel, a whole form) and gives it back, with its parent,
// alignment, bounds and visibility, when the popup closes.
#include "uiDropDownEdit.h"

class TuiCustomPopupEditProperties : public TuiCustomDropDownEditProperties {
  RTL_CLASS(TuiCustomPopupEditProperties, TuiCustomDropDownEditProperties)

 public:
  explicit TuiCustomPopupEditProperties(TPersistent* AOwner);
  ~TuiCustomPopupEditProperties() override;
  void Assign(TPersistent* Source) override;
  void HandleFreeNotification(TComponent* Component) override;
  TuiEditPopupWindowClass GetPopupWindowClass() override;
  bool HasPopupList() override { return false; }
  bool PopupTakesFocus() override { return true; }

  TControl* GetPopupControl() const { return FPopupControl; }
  void SetPopupControl(TControl* Value);

 private:
  // Plain pointer that does not keep the control alive; null means none has been set.
  TControl* FPopupControl = nullptr;
};

class TuiPopupEditProperties : public TuiCustomPopupEditProperties {
  RTL_CLASS(TuiPopupEditProperties, TuiCustomPopupEditProperties)

 public:
  explicit TuiPopupEditProperties(TPersistent* AOwner);
};

class TuiPopupEditPopupWindowViewInfo : public TuiCustomEditPopupWindowViewInfo {
 public:
  void PaintPopupFrame(TuiCanvas* ACanvas, TRect& Rect) override;
};

class TuiPopupEditPopupWindow : public TuiCustomEditPopupWindow {
 public:
  explicit TuiPopupEditPopupWindow(TControl* AOwnerControl);
  TuiContainerViewInfoClass GetPaintInfoClass() override;
};

class TuiCustomPopupEdit : public TuiCustomDropDownEdit {
 public:
  explicit TuiCustomPopupEdit(TComponent* AOwner, bool AInPlace = false,
                              TuiCustomEditPropertiesClass APropertiesClass = nullptr);
  ~TuiCustomPopupEdit() override;
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiCustomPopupEditProperties::StaticClass(); }
  // Yields the properties in force, which may come from a repository item. The cast is unchecked
  // and relies on their class descending from the one GetPropertiesClass names.
  TuiCustomPopupEditProperties* ActiveProperties() {
    return static_cast<TuiCustomPopupEditProperties*>(EffectiveProperties());
  }
  TuiCustomPopupEditProperties* Properties() const {
    return static_cast<TuiCustomPopupEditProperties*>(GetOwnProperties());
  }

  bool CanDropDown() override;
  void InitPopup() override;
  TWinControl* GetPopupFocusedControl() override;
  void GetPopupContentSize(TSize& Size) override;
  void SetPopupContentBounds(const TRect& R) override;
  void PreparePopup() override;

  // Virtual operations in slot order.
  virtual void RequestPopupClose(TObject* Sender, Integer Reason);
  virtual void RestorePopupControl();
  virtual void SavePopupControl();

 protected:
  void PopupClosed() override;

 private:
  TAlign FSavedAlign = alNone;
  TRect FSavedBounds;
  TWinControl* FSavedParent = nullptr;
  bool FSavedVisible = false;
  TFormBorderStyle FSavedBorderStyle = bsNone;
  // Starts false, while the fields above hold defaults and describe no control.
  bool FSaved = false;
};

class TuiPopupEdit : public TuiCustomPopupEdit {
 public:
  // Passes its class down explicitly: GetPropertiesClass is static and not dispatched virtually,
  // so a base constructor that calls it gets a base version.
  explicit TuiPopupEdit(TComponent* AOwner, bool AInPlace = false)
      : TuiCustomPopupEdit(AOwner, AInPlace, TuiPopupEditProperties::StaticClass()) {}
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiPopupEditProperties::StaticClass(); }
  TuiPopupEditProperties* Properties() const { return static_cast<TuiPopupEditProperties*>(GetOwnProperties()); }
  bool CanEditLeafValue() { return IsPlainEditable(); }
};
