/*
 * Declares the interface a text editor uses to drive its edit window, and the TCustomEdit
 * descendant that implements it. Simple properties are forwarded to TCustomEdit, while alignment,
 * echo mode, password character and input-method settings are kept in fields and applied to the
 * window when it is created, painted or focused. The key, mouse and message overrides route input
 * to the owner before or after the base class. Selection accessors cope with a missing window,
 * returning 0 or doing nothing.
 */
#pragma once
// The native single-line edit inside a text editor: its input goes to the
// editor first, its window style follows the editor's properties, and it
// paints aligned text itself while unfocused.
#include "Edit.h"
#include "uiContainer.h"
#include "uiEdit.h"
#include "uiInputMethod.h"

// A pointer is all this header needs. GetControlContainer and GetOwnerEdit are defined in the
// source file because converting that pointer to a base class requires the complete type.
class TuiCustomTextEdit;

// Password mode adds ES_PASSWORD to the window style and makes both the native edit and
// PaintAlignedText mask the text.
enum TuiEditEchoMode { eemNormal, eemPassword };

// The text editor's view of its inner edit.
struct IuiInnerTextEdit : public virtual IuiCustomInnerEdit {
  // QueryInterface compares against this id, so changing it breaks callers that ask for the
  // interface by its old value.
  static constexpr TGUID IID = {0x263EBB8D, 0x1EA9, 0x4CAC, {0x83, 0x67, 0xAD, 0xD7, 0x4D, 0x2A, 0x96, 0x51}};
  virtual void ClearSelection() = 0;
  virtual void CopyToClipboard() = 0;
  virtual TAlignment GetAlignment() = 0;
  virtual bool GetAutoSelect() = 0;
  virtual TEditCharCase GetCharCase() = 0;
  virtual TuiEditEchoMode GetEchoMode() = 0;
  virtual Integer GetFirstVisibleCharIndex() = 0;
  virtual TImeMode GetImeMode() = 0;
  virtual TImeName GetImeName() = 0;
  // Describes the latest key event: each key handler clears it on entry and sets it again if the
  // key was consumed.
  virtual bool GetKeyHandled() = 0;
  virtual Integer GetMaxLength() = 0;
  virtual char GetPasswordChar() = 0;
  virtual Integer GetSelLength() = 0;
  virtual Integer GetSelStart() = 0;
  virtual String GetSelText() = 0;
  virtual bool GetUseLeftAlignmentOnEditing() = 0;
  virtual void SelectAll() = 0;
  virtual void SetAlignment(TAlignment Value) = 0;
  virtual void SetAutoSelect(bool Value) = 0;
  virtual void SetCharCase(TEditCharCase Value) = 0;
  virtual void SetEchoMode(TuiEditEchoMode Value) = 0;
  virtual void SetHideSelection(bool Value) = 0;
  virtual void SetKeyHandled(bool Value) = 0;
  virtual void SetImeMode(TImeMode Value) = 0;
  virtual void SetImeName(const TImeName& Value) = 0;
  virtual void SetMaxLength(Integer Value) = 0;
  virtual void SetOEMConvert(bool Value) = 0;
  virtual void SetOnSelChange(const TNotifyEvent& Event) = 0;
  virtual void SetPasswordChar(char Value) = 0;
  virtual void SetSelLength(Integer Value) = 0;
  virtual void SetSelStart(Integer Value) = 0;
  virtual void SetSelText(const String& Value) = 0;
  virtual void SetUseLeftAlignmentOnEditing(bool Value) = 0;

 protected:
  // Being protected, the destructor prevents deletion through the interface; the object is
  // destroyed as a component.
  ~IuiInnerTextEdit() = default;
};

class TuiCustomInnerTextEdit : public TCustomEdit, public IuiInnerTextEdit, public IuiContainerInnerControl {
 public:
  explicit TuiCustomInnerTextEdit(TuiCustomTextEdit* AOwner);
  ~TuiCustomInnerTextEdit() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    // These three interfaces are the ones offered here; a new one must be added to the list to be
    // found by query.
    return InterfaceQuery<IuiInnerTextEdit, IuiCustomInnerEdit, IuiContainerInnerControl>(this, IID, Obj);
  }

  // IuiContainerInnerControl
  TWinControl* GetInnerWindowControl() override { return this; }
  TuiContainer* GetControlContainer() override;
  // IuiCustomInnerEdit
  TWinControl* GetControl() override { return this; }
  TuiCustomEdit* GetOwnerEdit() override;
  LRESULT CallDefaultWindowProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;
  bool OwnsClipboard() override { return false; }
  // The value is the text as it stands in the edit, handed over as a string variant with no
  // conversion.
  void GetInnerValue(TVariant& Value) override { Value = TVariant(GetText()); }
  void GetOnChange(TNotifyEvent& Handler) override { Handler = OnChange; }
  bool GetReadOnly() override { return TCustomEdit::GetReadOnly(); }
  void LockInnerChanges(bool Lock) override;
  void SafeSetFocus() override;
  void SetInnerValue(const TVariant& Value) override;
  void SetParent(TWinControl* AParent) override { TCustomEdit::SetParent(AParent); }
  void SetOnChange(const TNotifyEvent& Handler) override { OnChange = Handler; }
  void SetReadOnly(bool Value) override { TCustomEdit::SetReadOnly(Value); }
  // IuiInnerTextEdit
  void ClearSelection() override { TCustomEdit::ClearSelection(); }
  void CopyToClipboard() override { TCustomEdit::CopyToClipboard(); }
  // Returns the alignment that was set, even while the window is left-aligned for editing.
  TAlignment GetAlignment() override { return FAlignment; }
  bool GetAutoSelect() override { return TCustomEdit::GetAutoSelect(); }
  TEditCharCase GetCharCase() override { return TCustomEdit::GetCharCase(); }
  TuiEditEchoMode GetEchoMode() override { return FEchoMode; }
  Integer GetFirstVisibleCharIndex() override;
  TImeMode GetImeMode() override { return FImeMode; }
  TImeName GetImeName() override { return FImeName; }
  bool GetKeyHandled() override { return FKeyHandled; }
  Integer GetMaxLength() override { return TCustomEdit::GetMaxLength(); }
  // 0 means that no character was set explicitly, and CreateWnd then picks the mask.
  char GetPasswordChar() override { return FInnerPasswordChar; }
  // While an input-method character is being delivered the selection is
  // kept aside, so completion does not fight the characters arriving.
  Integer GetSelLength() override;
  Integer GetSelStart() override;
  // The lead byte of a double-byte input-method character in delivery, else 0.
  char GetImeLeadChar() const { return FImeState == 2 ? FImeLeadChar : 0; }
  // Checking the handle first keeps a mere read from creating the window.
  String GetSelText() override { return HandleAllocated() ? TCustomEdit::GetSelText() : String(); }
  bool GetUseLeftAlignmentOnEditing() override { return FUseLeftAlignmentOnEditing; }
  void SelectAll() override {
    if (HandleAllocated()) TCustomEdit::SelectAll();
  }
  void SetAlignment(TAlignment Value) override;
  void SetAutoSelect(bool Value) override { TCustomEdit::SetAutoSelect(Value); }
  void SetCharCase(TEditCharCase Value) override { TCustomEdit::SetCharCase(Value); }
  void SetEchoMode(TuiEditEchoMode Value) override;
  void SetHideSelection(bool Value) override { TCustomEdit::SetHideSelection(Value); }
  void SetKeyHandled(bool Value) override { FKeyHandled = Value; }
  // Both take effect at once while the edit has the focus, else when it
  // gets it.
  void SetImeMode(TImeMode Value) override;
  void SetImeName(const TImeName& Value) override;
  void SetMaxLength(Integer Value) override { TCustomEdit::SetMaxLength(Value); }
  void SetOEMConvert(bool Value) override { TCustomEdit::SetOEMConvert(Value); }
  void SetOnSelChange(const TNotifyEvent& Event) override { FOnSelChange = Event; }
  void SetPasswordChar(char Value) override;
  // During delivery of an input-method character both setters change the kept values and leave the
  // window alone. Without a window the value is dropped, not stored for later.
  void SetSelLength(Integer Value) override;
  void SetSelStart(Integer Value) override;
  void SetSelText(const String& Value) override { TCustomEdit::SetSelText(Value); }
  void SetUseLeftAlignmentOnEditing(bool Value) override;

  // Does nothing during construction or while LockInnerChanges is in force, and a refused position
  // is not remembered.
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void WndProc(TMessage& Message) override;
  // The last stop for messages: an owner that is not being destroyed may claim one here, which
  // stops the native edit from getting it.
  void DefaultHandler(TMessage& Message) override;
  TuiCustomTextEdit* Owner() const { return FOwnerEdit; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  // Virtual, so a descendant can choose other margins. It runs after window creation and again
  // after size and font changes.
  virtual void SetInnerMargins();

 private:
  // A picture of the edit taken before a key is processed. Without a window it keeps these
  // defaults.
  struct TPrevState {
    String Text;
    // Tells an unsaved text from an empty one, so that a snapshot of the selection alone is not
    // compared by text.
    bool TextSaved = false;
    Integer SelStart = 0;
    Integer SelLength = 0;
  };
  TPrevState SaveState(bool WithText);
  bool StateChanged(const TPrevState& Prev);
  bool PaintAlignedText();
  bool OwnerAlive() const;
  TAlignment EffectiveAlignment() const;
  bool HasFocusedWindow();

  // Set once in the constructor and not owned. OwnerAlive must be checked before using it in
  // messages that can arrive during destruction.
  TuiCustomTextEdit* FOwnerEdit;
  TAlignment FAlignment = taLeftJustify;
  TuiEditEchoMode FEchoMode = eemNormal;
  bool FKeyHandled = false;
  // Starts true and drops at the end of the constructor.
  bool FCreatingInner = true;
  // Depth of nested locks; it does not go below 0.
  Integer FBoundsLock = 0;
  char FInnerPasswordChar = 0;
  // While true, a centred or right-aligned text is edited at the left and drawn in its place once
  // the focus is gone.
  bool FUseLeftAlignmentOnEditing = true;
  // Raised after EM_SETSEL has been processed, so it follows that message and not caret moves made
  // by keys.
  TNotifyEvent FOnSelChange;
  // 0 none, 1 a single-byte input-method character, 2 a double-byte one:
  // the WM_CHAR messages still to come.
  Integer FImeState = 0;
  // Meaningful only while the state is 2; GetImeLeadChar returns 0 once the first byte has
  // arrived.
  char FImeLeadChar = 0;
  // Start and length are captured on WM_IME_CHAR, may be altered by the setters, and are written
  // back after the last byte if completion is active.
  Integer FImeSelStart = 0;
  Integer FImeSelLength = 0;
  TImeMode FImeMode = imDontCare;
  TImeName FImeName;
  // Filled when settings are applied on focus and passed back when they are reset, so both calls
  // must use this same object.
  TuiImeState FImeSettingsState;
};
