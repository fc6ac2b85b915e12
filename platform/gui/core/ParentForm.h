#pragma once
// What a control asks of the form it sits on: the forms answer
// (TCustomForm), so the controls need not know them.
class TControl;
class TWinControl;

class IParentForm {
 public:
  // The form as a control.
  virtual TWinControl* FormControl() = 0;
  // Whether the form sees its controls' keys first.
  virtual bool PreviewsKeys() = 0;
  // Makes Control the form's active control and focuses it when it can.
  virtual void FocusFormControl(TWinControl* Control) = 0;
  // The focus moved to Control.
  virtual void FormControlFocused(TWinControl* Control) = 0;
  // Control leaves the form: neither it nor a control inside it stays the
  // active or the focused one.
  virtual void FormControlRemoved(TWinControl* Control) = 0;

 protected:
  ~IParentForm() = default;
};

// The outermost form that holds Control (Control itself when it is one);
// nullptr when there is none.
IParentForm* ParentFormOf(TControl* Control);
