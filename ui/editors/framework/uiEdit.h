/*
 * Declares the editor control together with its data binding, the interface to its inner native
 * control, the per-editor data of an in-place host and the counter that holds back change events.
 * A value set by code enters through SetEditValue and reaches SetValueCore with FromUser false,
 * while the ClearKey goes through SetEditValueByUser. Posting is a separate step, which the key
 * handlers take after CanPostImmediately agrees. Handlers that change the value in several steps
 * bracket them with SetChangeEventsLock. The modified, validated and user-action flags live in the
 * editor and are shared by the key, clipboard and binding code, so the order in which a handler
 * sets them matters.
 */
#pragma once
// The base of every editor control: properties, an optional repository item,
// the edit value with its modified and validated flags, validation, posting
// to the binding, revert and change events that can be held back.
#include <memory>
#include <utility>
#include <vector>

#include "uiPopupWindows.h"
#include "uiContainer.h"
#include "uiEditErrors.h"
#include "uiEditProperties.h"
#include "uiEditRepository.h"
#include "uiEditStyles.h"
#include "uiEditViewInfo.h"

class TuiCustomEdit;

// The editor's view of the native control inside it.
struct IuiCustomInnerEdit : public virtual IInterface {
  static constexpr TGUID IID = {0x8F31D6A2, 0x47C5, 0x4E0B, {0x9D, 0x72, 0x1A, 0xE8, 0x63, 0x5F, 0xC0, 0x94}};
  virtual TWinControl* GetControl() = 0;
  virtual TuiCustomEdit* GetOwnerEdit() = 0;
  virtual LRESULT CallDefaultWindowProc(UINT Msg, WPARAM WParam, LPARAM LParam) = 0;
  // True when the inner control handles cut and paste itself.
  virtual bool OwnsClipboard() = 0;
  virtual void GetInnerValue(TVariant& Value) = 0;
  virtual void GetOnChange(TNotifyEvent& Handler) = 0;
  virtual bool GetReadOnly() = 0;
  virtual void LockInnerChanges(bool Lock) = 0;
  // Focus without auto-selection.
  virtual void SafeSetFocus() = 0;
  virtual void SetInnerValue(const TVariant& Value) = 0;
  virtual void SetParent(TWinControl* Parent) = 0;
  virtual void SetOnChange(const TNotifyEvent& Handler) = 0;
  virtual void SetReadOnly(bool Value) = 0;

 protected:
  // Protected and not virtual, so outside code cannot delete the control through this interface;
  // its lifetime is managed through its real class.
  ~IuiCustomInnerEdit() = default;
};

// Creates the inner edit of an editor; the editor owns the control.
using TuiInnerEditClass = IuiCustomInnerEdit* (*)(TuiCustomEdit* Edit);

// Data an in-place host keeps for an editor between activations; it forgets
// the editor when the editor is freed.
class TuiCustomEditData : public TObject {
 public:
  explicit TuiCustomEditData(TuiCustomEdit* AEdit);
  ~TuiCustomEditData() override;
  TuiCustomEdit* GetEdit() const { return FEdit; }
  // Starts true so that the first AttachEditData runs InitializeEditData and then clears it. Later
  // activations with the same data skip that step unless the flag is set again.
  bool WasCleared = true;

 private:
  TuiCustomEdit* FEdit;
  std::unique_ptr<TuiFreeNotificator> FNotificator;
};
using TuiCustomEditDataClass = TuiCustomEditData* (*)(TuiCustomEdit* Edit);

// The state behind SetChangeEventsLock. It is a depth and not a flag, because handlers that lock
// may call others that lock too: at LockCount 2, taking one away leaves 1 and IsLocked still
// answers true. The two pending marks are separate because the change event and the edit-value
// event are raised by different methods.
class TuiEditChangeEventsCatcher : public TObject {
 public:
  explicit TuiEditChangeEventsCatcher(TuiCustomEdit* AEdit) : Edit(AEdit) {}
  bool IsLocked() const { return LockCount > 0; }

  // A plain back pointer: the editor owns this object through FChangeEvents, so the editor
  // outlives it.
  TuiCustomEdit* Edit;
  Integer LockCount = 0;
  bool ChangePending = false;
  bool EditValueChangedPending = false;
};

// The editor's own adapter to its data: every answer comes from the editor.
class TuiEditDataBinding : public TPersistent {
  RTL_CLASS(TuiEditDataBinding, TPersistent)

 public:
  explicit TuiEditDataBinding(TuiCustomEdit* AEdit);
  ~TuiEditDataBinding() override;
  TPersistent* GetOwner() const override;

  virtual void DefaultValuesChanged();
  virtual TVariant GetDisplayValue();
  virtual bool GetModified();
  virtual bool IsEditing();
  virtual TVariant GetStoredValue();
  // Here read-only is nothing but the opposite of IsDataAvailable, so overriding IsDataAvailable
  // changes this answer as well.
  virtual bool IsReadOnly() { return !IsDataAvailable(); }
  virtual void ResetValue();
  virtual void PutDisplayValue(const TVariant& Value);
  virtual bool EnterEditMode();
  // Nothing to do here, as the editor itself holds the value. A binding that keeps its value
  // elsewhere has to override this.
  virtual void StoreValue(const TVariant& Value) {}
  virtual bool CanLeaveUnposted();
  // Uses the provider with no null check, so a descendant that replaces FDefaultValuesProvider
  // must not leave it empty.
  virtual bool IsDataAvailable() { return FDefaultValuesProvider->DataAvailable(); }
  // Goes through the virtual IsEditing, so a descendant that overrides that one alone changes both
  // answers.
  virtual bool IsEditingNow() { return IsEditing(); }
  virtual bool ExecuteAction(TBasicAction* Action) { return false; }
  virtual void StoreValueUnfocused();
  virtual bool UpdateAction(TBasicAction* Action) { return false; }
  virtual void RefreshDisplayValue();
  virtual void BindingChanged() {}

  TuiCustomEdit* GetEdit() const { return FEdit; }
  // The binding keeps ownership; the pointer is good for as long as the binding and its provider
  // live.
  IuiEditDefaultValuesProvider* GetProvider() const { return FDefaultValuesProvider.get(); }

 protected:
  TuiCustomEdit* FEdit;
  std::unique_ptr<TuiCustomEditDefaultValuesProvider> FDefaultValuesProvider;
};

// The properties may be the editor's own or come from a repository item, which is why the input
// and sizing code asks EffectiveProperties on each use instead of holding on to GetOwnProperties.
// The editor listens to the item to learn of its removal and of changes in its properties.
class TuiCustomEdit : public TuiContainer, public IuiEditRepositoryItemListener {
  friend class TuiCustomEditViewData;
  friend class TuiCustomEditViewInfo;

 public:
  // APropertiesClass: the class of this editor's properties (a descendant
  // of GetPropertiesClass); nullptr for the base class.
  explicit TuiCustomEdit(TComponent* AOwner, bool AInPlace = false,
                         TuiCustomEditPropertiesClass APropertiesClass = nullptr);
  ~TuiCustomEdit() override;
  // The constructor variant for editors inside another control's cell.
  template <typename T>
  static T* CreateInplaceEdit(TComponent* AOwner) {
    // T needs a constructor that takes the owner and the in-place flag. The result is a plain
    // pointer: as with other components AOwner frees it, and with a null owner the caller has to.
    return new T(AOwner, true);
  }

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IuiEditRepositoryItemListener, IuiContainerActiveControl>(this, IID, Obj);
  }

  // Static, so it answers for the class named in the source and not for the object at hand. Ask
  // PropertiesClass when all you have is a base pointer.
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiCustomEditProperties::StaticClass(); }
  // The class of this editor's properties; each editor answers its own.
  TuiCustomEditPropertiesClass PropertiesClass() const { return FPropertiesClass; }

  // Properties.
  TuiCustomEditProperties* GetOwnProperties() const { return FProperties.get(); }
  TuiCustomEditProperties* EffectiveProperties();
  TuiEditRepositoryItem* GetRepositoryItem() const { return FRepositoryItem; }
  void SetRepositoryItem(TuiEditRepositoryItem* Value);
  virtual bool IsRepositoryItemAcceptable(TuiEditRepositoryItem* Item);
  TuiEditDataBinding* GetDataBinding() const { return FDataBinding.get(); }

  // Value life cycle.
  TVariant GetEditValue() const { return FEditValue; }
  void SetEditValue(const TVariant& Value) { SetValueCore(Value, false); }
  virtual void SetValueCore(const TVariant& Value, bool FromUser);
  virtual void SetEditValueFromInner(const TVariant& Value);
  virtual void SetEditValueByUser(const TVariant& Value);
  // Same as SetEditValue in this class, but virtual, so a descendant can treat the silent path
  // differently without touching the ordinary setter.
  virtual void SetEditValueSilently(const TVariant& Value) { SetValueCore(Value, false); }
  virtual void ClearEditValue();
  // Null alone means no value. An empty string is still a value, so clearing the text and clearing
  // the value are not the same here.
  virtual bool HasValue() { return !FEditValue.IsNull(); }
  // Answers whether an edit may go ahead. The key handlers drop the input when it says no, and a
  // cut in the inner edit turns into a copy.
  bool DoEditing();
  virtual bool CanModifyValue();
  bool ValidateValue(bool RaiseOnError);
  // Validate is false where the check is already done or not wanted: the Enter key calls
  // ValidateValue(true) first, and the ClearKey posts the empty value unchecked.
  void PostValue(bool Validate);
  bool CanPostImmediately();
  virtual void RevertEditValue();
  virtual bool DeactivateInplace();
  virtual void HandleEnter();
  virtual void HandleExit(bool CallInherited);
  virtual void HandleFocusChange();

  bool GetValueModified() const { return FValueModified; }
  bool GetChangedSinceEnter() const { return FChangedSinceEnter; }
  bool GetValueValidated() const { return FValueValidated; }
  bool GetInPlace() const { return FInPlace; }
  bool GetUserAction() const { return FUserAction; }
  void SetUserAction(bool Value) { FUserAction = Value; }
  bool GetPosting() const { return FPosting; }
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TVariant GetSavedValue() const { return FSavedValue; }
  void SetModified(bool Value);
  void SetModifiedSinceEnter(bool Value);
  // The saved flag pairs go into FModifiedStack, so saves can nest; pair each save with one
  // restore, or a later restore picks up the wrong pair.
  void SaveModifiedState();
  void RestoreModifiedState();
  // Pair each lock with a release. The key handlers release in a scope exit, so a validation error
  // that raises an exception cannot leave the events held.
  void SetChangeEventsLock(bool Lock, bool Fire = true);
  TuiEditChangeEventsCatcher* GetChangeEvents() const { return FChangeEvents.get(); }
  // A depth: Click does nothing while it is above 0. Release only what was locked: from 0 a stray
  // release gives -1, and the next lock merely brings it back to 0, which does not stop a click.
  void AdjustClickLock(bool Lock) { FClickLockDepth += Lock ? 1 : -1; }
  void FlagModifiedAndClick();
  // True while being destroyed, or when the class has an inner edit class
  // but the inner edit does not exist.
  virtual bool LacksInnerEdit() { return IsDestroying() || (GetInnerEditClass() != nullptr && FInnerEdit == nullptr); }
  // Not the opposite of LacksInnerEdit. For a live editor whose GetInnerEditClass is nullptr both
  // answer false: it has no inner edit and does not miss one.
  bool HasInnerEdit() const { return FInnerEdit != nullptr; }
  IuiCustomInnerEdit* GetInnerEdit() const { return FInnerEdit; }
  virtual TuiInnerEditClass GetInnerEditClass() { return nullptr; }
  virtual IuiCustomInnerEdit* CreateInnerEdit();
  virtual void SetupInnerEdit();
  virtual void ApplyReadOnlyToInner();

  // Keyboard (keys the editor does not process go to OnPassKeyToHost).
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  virtual void HandleKeyDown(Word& Key, TShiftState Shift);
  virtual void HandleKeyPress(char& Key) { ProcessKeyPress(Key); }
  virtual void HandleKeyUp(Word& Key, TShiftState Shift) {}
  virtual void HandleTabKey(TShiftState Shift) {}
  virtual bool CanProcessKeyDown(Word Key, TShiftState Shift);
  virtual bool ProcessKeyPress(char& Key);
  virtual bool WantsNavigationKeys() { return false; }
  virtual bool IsClickKey(Word Key, TShiftState Shift);
  bool IsEditorShortCut(TShortCut Value);
  // With false no key counts as input, so CanProcessKeyDown lets keys through without calling
  // DoEditing. A descendant that takes text must answer true for its editing keys, or they skip
  // that question.
  virtual bool IsValidInputKey(Word Key, TShiftState Shift) { return false; }
  // The counterpart of IsValidInputKey for characters: ProcessKeyPress calls DoEditing just for
  // those that answer true here.
  virtual bool IsTextChangingChar(char Ch) { return false; }
  bool GetEscapeHandled() const { return FEscapeHandled; }

  // Mouse and embedded buttons.
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Click() override;
  void DblClick() override;
  virtual void HandleButtonDown(Integer Index) {}
  virtual void HandleButtonUp(Integer Index) {}
  virtual bool ClicksWhileLoading() { return false; }

  // Clipboard; the base editor has no text.
  virtual void CopySelectionToClipboard() {}
  virtual void CutSelectionToClipboard() {}
  virtual void PasteFromClipboard() {}

  // In-place activation.
  virtual void AttachEditData(TuiCustomEditData*& Data);
  virtual void ActivateByKey(char Key, TuiCustomEditData*& Data);
  void ActivateByMouse(TShiftState Shift, Integer X, Integer Y, TuiCustomEditData*& Data);
  virtual void SubclassInnerEdit();
  virtual void RestoreInnerEditWindowProc();
  virtual void InnerEditWindowProc(TMessage& Message);

  // Auto-size.
  virtual void GetSizeProperties(TuiEditSizeProperties& Size);
  void CalculateAutoSize(Integer& W, Integer& H);
  bool IsAutoWidth();
  bool KeepsWidthWhenAutoSizing() { return IsAutoSizeActive() && AutoSizeKeepsWidth(); }
  void EnsureHandle();
  virtual void AutoSizeChanged() {}
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

  // Paints the editor's look for the binding's stored value.
  virtual void PaintCopy();

  // Key is passed by reference. For Tab, a handler that sets it to 0 has taken the key over and
  // the editor does not move the focus; for the other keys passed on, the editor sets it to 0
  // afterwards anyway.
  std::function<void(TObject* Sender, Word& Key, TShiftState Shift)> OnPassKeyToHost;

  // Layout and painting.
  TuiCustomEditViewInfo* ViewInfo() const { return static_cast<TuiCustomEditViewInfo*>(GetViewInfo()); }
  virtual std::unique_ptr<TuiCustomEditViewData> CreateViewData();
  virtual void FillViewDataState(TuiCustomEditViewData* ViewData);
  virtual bool HandlesOwnPaint(HDC DC) { return false; }
  // Index of the first view-info button flagged Default, -1 when none.
  Integer GetDefaultButtonIndex();
  void SetInplaceRects(const TuiInplaceLayout& Layout, bool Flag) {
    FInplaceRects = Layout;
    FInplaceFlag = Flag;
    FInplaceRectsValid = true;
  }
  // The host's rectangle for an in-place editor (its cell, in the editor's
  // coordinates); empty when the host gave none.
  TRect GetInplaceRect() const { return FInplaceRectsValid ? FInplaceRects.Rect : TRect{}; }
  virtual void AdjustInnerEditPosition();

  // In-place hosts.
  virtual TuiCustomEditDataClass GetEditDataClass() { return nullptr; }
  // Called by AttachEditData when the data is marked WasCleared. FEditData already points to that
  // data at this moment, so an override can fill it.
  virtual void InitializeEditData() {}
  TuiCustomEditData* GetEditData() const { return FEditData; }
  bool GetEditDataAttached() const { return FEditDataAttached; }
  // Compares first, because the editor may have been attached to other data since; a late call
  // from the old data must not drop the current one.
  void ForgetEditData(TuiCustomEditData* Data) {
    if (FEditData == Data) FEditData = nullptr;
  }

  // The extra streamed properties "Height", "Width", "AnchorX", "AnchorY":
  // whether each is written, its value (anchors are refreshed first), and
  // reading one back.
  bool IsExtraPropertyStored(const String& Name);
  Integer WriteExtraProperty(const String& Name);
  void ReadExtraProperty(const String& Name, Integer Value);
  // Reading the editor's state: the own properties report nothing until
  // Loaded re-attaches their handler.
  virtual void ReadState(const std::function<void()>& ReadBody);
  virtual bool HasAutoSizeAnchor() { return HasHorzAnchor() || HasVertAnchor(); }
  virtual bool HasHorzAnchor() { return false; }
  virtual bool HasVertAnchor() { return false; }
  virtual void UpdateAutoSizeAnchors();
  bool IsReadOnlyEffective();

  virtual void FireChange();
  virtual void FireEditValueChanged();
  virtual void HandleValueChanged();
  virtual void CallChangeHandlers();
  virtual void CallEditValueChangedHandlers();
  virtual void HandlePropertiesChange(TuiCustomEditProperties* AProperties);
  virtual void ValidateDisplayValue(TVariant& Value, String& ErrorText, bool& Error);
  virtual void HandleValidationError(const String& ErrorText, bool AbortWhenEmpty);
  virtual void GetInnerText(String& Text) { Text.clear(); }
  virtual void GetCurrentValue(TVariant& Value);
  // What the ClearKey writes into the editor. Override it where the empty value of an editor is
  // something other than Null.
  virtual void InitEmptyValue(TVariant& Value) { Value = TVariant::Null(); }
  virtual void StoreEditValue(const TVariant& Value) {}
  virtual void AssignEditValue(const TVariant& Value);
  virtual void PutValueIntoInnerEdit(const TVariant& Value) {}
  virtual void UpdateDisplayFromValue() {}
  virtual void UpdateDisplayedText() {}
  virtual void SelectAllText() {}
  virtual bool CanSelectAll() { return false; }
  virtual bool IsTextEditable() { return true; }
  virtual void DoButtonClick(Integer Index);
  // Sets a flag, not a depth: after two nested calls the first EndValidation already makes
  // GetPosting answer false.
  virtual void BeginValidation() { FPosting = true; }
  virtual void EndValidation() { FPosting = false; }

  // Sizing and small questions of the base editor.
  bool GetAutoSize() const { return FAutoSize; }
  virtual void ApplyAutoSize(bool Value);
  // An in-place editor takes its size from the host's cell, so its AutoSize setting has no effect.
  virtual bool IsAutoSizeActive() { return FAutoSize && !FInPlace; }
  virtual bool AutoSizeKeepsWidth() { return false; }
  virtual bool AutoSizeFitsWidth() { return EffectiveProperties()->GetButtonsLayout() == 2; }
  virtual bool IsTransparentActive() { return FTransparent && !FInPlace; }
  virtual bool UsesParentBackground() { return false; }
  virtual bool IsPaintingCopy();
  virtual bool IsCharAllowedByField(char Ch);
  virtual bool HasFocusOrIsActive();
  virtual bool IsPopupOrInplace() { return FInPlace; }
  virtual void GetInnerEditValue(TVariant& Value) { Value = GetEditValue(); }
  // Asked by ActivateByKey before it sends the activating key on as a character. Answering false
  // still activates the editor, but types nothing.
  virtual bool CanKeyPostValue(Word Key) { return true; }
  virtual bool CanAcceptText(const String& Text) { return false; }
  virtual void ClickDefaultButton();
  virtual void SetKeepValueFlag(bool Value) { FKeepValueFlag = Value; }
  bool GetKeepValueFlag() const { return FKeepValueFlag; }
  Integer GetCapturedButton() const { return FCapturedButton; }
  TuiTimer* GetDblClickTimer() const { return FDblClickTimer.get(); }
  Integer GetAnchorX() const { return FAnchorX; }
  Integer GetAnchorY() const { return FAnchorY; }
  // Focus brings the edit format; without focus it is used just when the properties have no
  // display format. The same value can therefore show two texts, and a focus change calls for a
  // new one.
  bool UsesEditFormat() { return !EffectiveProperties()->UsesDisplayFormat() || Focused(); }
  void SetParent(TWinControl* AParent) override;
  void SetName(const String& NewName) override;

  bool ExecuteAction(TBasicAction* Action) override;
  bool UpdateAction(TBasicAction* Action) override;

  // Repository item listener.
  void ItemRemoved(TuiEditRepositoryItem* Sender) override;
  void ItemPropertiesChanged(TuiEditRepositoryItem* Sender) override;

  TuiEditEditingEvent OnEditing;
  TNotifyEvent OnPostEditValue;

 protected:
  void DoEnter() override;
  void DoExit() override;
  void FocusChanged() override;
  void Loaded() override;
  bool IsInplace() override { return FInPlace; }
  void WndProc(TMessage& Message) override;
  bool PreprocessInnerMessage(TMessage& Message) override;
  void MouseStateChanged() override;
  void AdjustInnerControlPosition() override;
  void Paint() override;
  bool TabKeyMovesFocus() override { return false; }
  void FocusInnerControl() override;
  void CreateHandle() override;
  // Has to name a class derived from TuiCustomEditViewInfo: ViewInfo and PaintCopy cast what it
  // creates without a check.
  TuiContainerViewInfoClass GetPaintInfoClass() override;
  bool RefreshContainer(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent) override;
  // Calculates the view info for the local bounds.
  void CalculateViewInfo(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent);
  TuiContainerStyleValues GetHiddenStyleValues() override { return 0xFC00; }
  TuiContainerStyleClass GetStyleClass() override {
    // FProperties may not exist yet while the editor is being built; the plain edit style stands
    // in until it does.
    return FProperties ? FProperties->GetStyleClass() : &TuiEditStyle::CreateInstance;
  }
  Integer GetColorState() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void BeforeRepositoryItemChange() {}
  virtual void AfterRepositoryItemChange() {}

 private:
  friend class TuiEditDataBinding;
  bool FInPlace;
  TuiCustomEditPropertiesClass FPropertiesClass;
  // Members are destroyed in reverse order: the binding goes before the properties, and those
  // before the catcher, unless the destructor frees them sooner. Keep this in mind when moving
  // these lines, since the binding points back to the editor.
  std::unique_ptr<TuiEditChangeEventsCatcher> FChangeEvents;
  std::unique_ptr<TuiCustomEditProperties> FProperties;
  std::unique_ptr<TuiEditDataBinding> FDataBinding;
  // Not owned. ItemRemoved is the listener call that tells the editor of the item's removal.
  TuiEditRepositoryItem* FRepositoryItem = nullptr;
  TVariant FEditValue = TVariant::Null();
  TVariant FSavedValue = TVariant::Null();
  std::vector<std::pair<bool, bool>> FModifiedStack;  // (ChangedSinceEnter, ValueModified)
  Integer FClickLockDepth = 0;
  Integer FEditingLockDepth = 0;
  bool FEditingQueryActive = false;
  bool FValueValidated = false;
  bool FValidating = false;
  bool FUserAction = false;
  bool FChangedSinceEnter = false;
  bool FValueModified = false;
  bool FPosting = false;
  bool FSuppressFocusEvents = false;
  bool FTransparent = false;
  bool FLastFocusState = false;
  bool FAutoSize = true;
  bool FKeepValueFlag = false;
  bool FFirstParentPending = false;
  // When set, AdjustInnerControlPosition takes FAnchorX and FAnchorY as they are, for one pass,
  // instead of refreshing them from the present bounds.
  bool FAnchorsPending = false;
  // Position of the pressed button in the view info, recorded by MouseDown while the editor has
  // the mouse capture; -1 for none.
  Integer FCapturedButton = -1;
  // The largest Integer means that no anchor is set, and AdjustInnerControlPosition then leaves
  // Left alone. FAnchorY works the same way for Top.
  Integer FAnchorX = 2147483647;
  Integer FAnchorY = 2147483647;
  // Started by ActivateByMouse and tested in MouseDown with no null check, so it has to exist
  // before mouse input arrives.
  std::unique_ptr<TuiTimer> FDblClickTimer;
  IuiCustomInnerEdit* FInnerEdit = nullptr;
  TuiInplaceLayout FInplaceRects;
  bool FInplaceFlag = false;
  bool FInplaceRectsValid = false;
  bool FEscapeHandled = false;
  bool FEscapePressed = false;
  bool FHandleCreating = false;
  // True while AdjustInnerControlPosition applies bounds it has computed, so that a nested
  // SetBounds does not compute the size again.
  bool FAdjustingSize = false;
  // May be empty even while the inner edit is subclassed, when the control had no procedure of its
  // own. FInnerSubclassed therefore holds that state separately.
  TWndMethod FSavedInnerWindowProc;
  bool FInnerSubclassed = false;
  TuiCustomEditData* FEditData = nullptr;
  bool FEditDataAttached = false;

 protected:
  // Descendants with an inner edit call this at the end of their
  // constructor: it creates the inner edit and makes it the inner control.
  void InstallInnerEdit();
  // The stored value without any of the life cycle's steps.
  void SetEditValueRaw(const TVariant& Value) { FEditValue = Value; }
  void AttachEditHandler();
};
