/*
 * Splits the check box into a properties object, which holds the three values, their texts and the
 * glyph, and a control, which holds the edit value. The control does not store its state: GetState
 * asks the active properties to map the current edit value each time. A state set while loading is
 * the exception, kept in a pending pair of fields until Loaded runs. Changes in the properties
 * come back through HandlePropertiesChange, which can alter the state without a new value.
 */
#pragma once
// The check box: an editor without an inner control whose edit value maps to
// unchecked, checked or grayed through three configurable values. It toggles
// on a click, on Space and on its accelerator, and can follow an action.
#include <memory>

#include "ActnList.h"
#include "uiEdit.h"

enum TuiCheckBoxNullValueShowingStyle { nssUnchecked, nssInactive, nssGrayedChecked };

// Rules for the three values live here and not in the control: the value setters keep them
// distinct, and the control only reads them.
class TuiCustomCheckBoxProperties : public TuiCustomEditProperties {
  RTL_CLASS(TuiCustomCheckBoxProperties, TuiCustomEditProperties)

 public:
  explicit TuiCustomCheckBoxProperties(TPersistent* AOwner);
  ~TuiCustomCheckBoxProperties() override;
  void Assign(TPersistent* Source) override;

  bool CanValidate() override { return true; }
  TuiCustomEditViewDataClass GetViewDataClass() override;
  bool InnerEditFiresChange() override { return true; }
  bool TracksEditValueChanges() override { return true; }
  TuiContainerStyleClass GetStyleClass() override;
  TuiContainerViewInfoClass GetPaintInfoClass() override;
  // Compares by state, so two different values that both show as grayed count as equal.
  bool CompareDisplayValues(const TVariant& V1, const TVariant& V2) override { return StateOf(V1) == StateOf(V2); }
  void GetDisplayTextOf(const TVariant& Value, std::wstring& Text) override;
  Byte GetSpecialFeatures() override { return TuiCustomEditProperties::GetSpecialFeatures() | 4; }
  Word GetCapabilityBits() override { return 0x5AD; }
  // Space is the only character that may activate an in-place box; HandleKeyPress then receives it
  // and toggles at once.
  bool IsActivationChar(char Ch) override { return Ch == ' '; }
  bool AcceptsDisplayValue(const TVariant& Value, bool IsEditing) override;
  bool KeepsValueForRevert() override { return true; }
  void PrepareDisplayValue(const TVariant& EditValue, TVariant& DisplayValue, bool IsFocused) override;

  // The glyph strip, made empty on first use.
  virtual TBitmap* EnsureGlyph();
  // True keeps caption and alignment in place for descendants that lay out
  // differently; nothing here answers True.
  virtual bool AlternateLayout() { return false; }

  // Gives a state for any value. With the default values True is checked, False is unchecked and a
  // text such as "abc" is grayed.
  TuiCheckBoxState StateOf(const TVariant& Value);
  // Strictly equal to none of the three values.
  bool IsUnknownValue(const TVariant& Value);
  // Ignored unless the three are distinct and checked and unchecked are not Null.
  void SetValues(const TVariant& Checked, const TVariant& Grayed, const TVariant& Unchecked);
  // An old stream's "Caption" inside the properties.
  void ReadCaption(const String& Value) { SetCaption(Value); }

  TAlignment GetHorzAlignment() { return GetAlignment()->GetHorz(); }
  void SetHorzAlignment(TAlignment Value) { GetAlignment()->SetHorz(Value); }
  bool GetAllowGrayed() const { return FAllowGrayed; }
  // A plain store is enough, since Toggle reads the setting afresh each time. Turning it off does
  // not change a box that is grayed at the moment.
  void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value);
  bool GetCaptionPending() const { return FCaptionPending; }
  // The control calls this with false once it has taken over the caption.
  void SetCaptionPending(bool Value) { FCaptionPending = Value; }
  const WideString& GetDisplayChecked() const { return FDisplayChecked; }
  void SetDisplayChecked(const WideString& Value) { FDisplayChecked = Value; }
  const WideString& GetDisplayGrayed() const { return FDisplayGrayed; }
  void SetDisplayGrayed(const WideString& Value) { FDisplayGrayed = Value; }
  const WideString& GetDisplayUnchecked() const { return FDisplayUnchecked; }
  void SetDisplayUnchecked(const WideString& Value) { FDisplayUnchecked = Value; }
  // Stored when different from the resource text of its default.
  bool IsDisplayCheckedStored() const;
  bool IsDisplayGrayedStored() const;
  bool IsDisplayUncheckedStored() const;
  bool GetFullFocusRect() const { return FFullFocusRect; }
  void SetFullFocusRect(bool Value) { SetField(FFullFocusRect, Value); }
  TBitmap* GetGlyph() { return EnsureGlyph(); }
  // Returns null when no glyph exists. Use this to test for one, because GetGlyph creates an empty
  // bitmap as a side effect.
  TBitmap* PeekGlyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  Integer GetGlyphCount() const { return FGlyphCount; }
  void SetGlyphCount(Integer Value);
  bool GetMultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value) { SetField(FMultiLine, Value); }
  TuiCheckBoxNullValueShowingStyle GetNullStyle() const { return FNullStyle; }
  void SetNullStyle(TuiCheckBoxNullValueShowingStyle Value) { SetField(FNullStyle, Value); }
  bool GetUseAlignmentWhenInplace() const { return FUseAlignmentWhenInplace; }
  void SetUseAlignmentWhenInplace(bool Value) { SetField(FUseAlignmentWhenInplace, Value); }
  const TVariant& GetValueChecked() const { return FValueChecked; }
  void SetValueChecked(const TVariant& Value) { SetValue(FValueChecked, Value, false); }
  const TVariant& GetValueGrayed() const { return FValueGrayed; }
  // The only one of the three setters that accepts Null, as the true argument says.
  void SetValueGrayed(const TVariant& Value) { SetValue(FValueGrayed, Value, true); }
  const TVariant& GetValueUnchecked() const { return FValueUnchecked; }
  void SetValueUnchecked(const TVariant& Value) { SetValue(FValueUnchecked, Value, false); }
  // Stored when not strictly True, Null and False.
  bool IsValueCheckedStored() const;
  bool IsValueGrayedStored() const;
  bool IsValueUncheckedStored() const;

 private:
  bool IsOwnerLoading() const;
  // Field is one of the three value members, changed in place only if Value passes the checks.
  void SetValue(TVariant& Field, const TVariant& Value, bool AcceptsNull);

  bool FAllowGrayed = false;
  // A holding place for the control's caption, with FCaptionPending telling whether it still has
  // to be handed over.
  String FCaption;
  WideString FDisplayChecked, FDisplayGrayed, FDisplayUnchecked;
  bool FFullFocusRect = false;
  std::unique_ptr<TBitmap> FGlyph;
  Integer FGlyphCount = 6;
  bool FCaptionPending = false;
  bool FMultiLine = false;
  TuiCheckBoxNullValueShowingStyle FNullStyle = nssGrayedChecked;
  bool FUseAlignmentWhenInplace = false;
  // These defaults are already distinct in the strict sense, which the checks in SetValue and
  // SetValues rely on.
  TVariant FValueChecked{true};
  TVariant FValueGrayed = TVariant::Null();
  TVariant FValueUnchecked{false};
};

// Adds no members, only a class of its own, which is the one registered with the properties
// registry and used by TuiCheckBox.
class TuiCheckBoxProperties : public TuiCustomCheckBoxProperties {
  RTL_CLASS(TuiCheckBoxProperties, TuiCustomCheckBoxProperties)

 public:
  using TuiCustomCheckBoxProperties::TuiCustomCheckBoxProperties;
};

// Same type and SameVariants.
bool StrictlyEqualVariants(const TVariant& V1, const TVariant& V2);

// A forward declaration is enough for the pointer returned below; the cast to it happens where the
// full type is known.
class TuiCustomCheckBoxViewInfo;

// Keeps no field for the current state, so code that changes the edit value must go through
// SetValueCore for the view and the events to follow.
class TuiCustomCheckBox : public TuiCustomEdit {
 public:
  explicit TuiCustomCheckBox(TComponent* AOwner, bool AInPlace = false,
                             TuiCustomEditPropertiesClass APropertiesClass = nullptr);
  ~TuiCustomCheckBox() override;
  // Static and therefore not overridden: the constructor of this class would pick this version
  // even for a descendant. That is why TuiCheckBox passes its own properties class explicitly.
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiCustomCheckBoxProperties::StaticClass(); }
  TuiCustomCheckBoxProperties* ActiveProperties() {
    // The cast is unchecked, so the effective properties must be of this class or a descendant.
    return static_cast<TuiCustomCheckBoxProperties*>(EffectiveProperties());
  }
  TuiCustomCheckBoxViewInfo* CheckBoxViewInfo() const;

  TuiCheckBoxState GetState();
  void SetState(TuiCheckBoxState Value);
  // A grayed box also answers false, so false does not mean unchecked. SetChecked(false) still
  // moves a grayed box to unchecked.
  bool GetChecked() { return GetState() == cbsChecked; }
  void SetChecked(bool Value) { SetState(Value ? cbsChecked : cbsUnchecked); }
  // Not stored when a linked action's Checked gives the same state.
  bool IsStateStored();
  bool GetSpacePressed() const { return FSpacePressed; }

  // Acts as a user's change: it runs the linked action and, with ImmediatePost, posts the value.
  // Use SetState or SetChecked to change the box without those steps.
  virtual void Toggle();
  // Repaints the box without erasing.
  void InvalidateBoxRect();

  // The action whose Checked the box follows; nullptr unlinks.
  TAction* GetAction() const { return FActionLink->GetAction(); }
  void SetAction(TAction* Value) { FActionLink->SetAction(Value, IsLoading()); }
  // Told of the action's changes; CheckDefaults: only values still at their
  // defaults follow.
  virtual void ActionChange(TObject* Sender, bool CheckDefaults);

  void SetValueCore(const TVariant& Value, bool FromUser) override;
  void Click() override;
  void HandlePropertiesChange(TuiCustomEditProperties* AProperties) override;
  // Clearing gives the unchecked value, not Null, so an emptied box does not turn grayed.
  void ClearEditValue() override { SetChecked(false); }
  bool ClicksWhileLoading() override;
  bool UsesParentBackground() override;
  bool HasOwnBorder() override;
  void GetSizeProperties(TuiEditSizeProperties& Size) override;
  void HandleKeyDown(Word& Key, TShiftState Shift) override;
  void HandleKeyPress(char& Key) override;
  void HandleKeyUp(Word& Key, TShiftState Shift) override;

 protected:
  void Loaded() override;
  void DoExit() override;
  void WndProc(TMessage& Message) override;
  void MouseStateChanged() override;
  bool RefreshContainer(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent) override;
  bool UsesParentColorByDefault() override { return true; }
  Integer GetColorState() override { return GetEnabled() ? 0 : 1; }
  void GetBorderRect(TRect& R) override;
  TuiContainerStyleValues GetHiddenStyleValues() override { return TuiCustomEdit::GetHiddenStyleValues() | 0xFC08; }

 private:
  void TextChanged();
  // Checked := Value with no click and no change events.
  void SetCheckedSilently(bool Value);

  // Set when Space presses the box and dropped on key-up or when the focus leaves.
  bool FSpacePressed = false;
  // True only while Loaded runs, when IsLoading may already be false but a pending state still has
  // to win over the action.
  bool FInLoaded = false;
  bool FStatePending = false;
  // Meaningful only while FStatePending is true; its initial value is not a request.
  TuiCheckBoxState FPendingState = cbsUnchecked;
  // On only during the mouse-state update inside SetValueCore.
  bool FBoxOnlyRefresh = false;
  // Its callback captures this control, so the link must not outlive it; owning it here ensures
  // that.
  std::unique_ptr<TActionClientLink> FActionLink;
};

// The ready-to-use check box: the custom class tied to TuiCheckBoxProperties.
class TuiCheckBox : public TuiCustomCheckBox {
 public:
  explicit TuiCheckBox(TComponent* AOwner, bool AInPlace = false)
      : TuiCustomCheckBox(AOwner, AInPlace, TuiCheckBoxProperties::StaticClass()) {}
  // Hides the base version for callers that name this class, and must agree with the class passed
  // to the constructor.
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiCheckBoxProperties::StaticClass(); }
  // Returns the control's own properties, whereas ActiveProperties returns the effective ones. The
  // cast holds because the constructor passes the matching class.
  TuiCheckBoxProperties* Properties() const { return static_cast<TuiCheckBoxProperties*>(GetOwnProperties()); }
  // Copies the settings into the existing object; Value stays with the caller and is not kept.
  void SetProperties(TuiCheckBoxProperties* Value) { Properties()->Assign(Value); }
};

// Calls are counted, so each one must be matched by a FinalizeCheckBoxUnit, and only the last of
// those unregisters.
void InitializeCheckBoxUnit();
void FinalizeCheckBoxUnit();
