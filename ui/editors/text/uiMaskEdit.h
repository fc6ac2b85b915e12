/*
 * Declares an editor whose input is steered by a mask, together with its properties. The
 * properties hold mask, kind and flags and answer a mode's questions about them; the editor owns
 * the mode and calls it from the handlers it overrides. When the properties change,
 * HandlePropertiesChange brings the mode into line, replacing it if the kind is another. The
 * custom classes carry the logic, and the plain ones join the editor to its matching properties
 * class.
 */
#pragma once
// The mask edit: the text edit with an input mask whose kind chooses the mode
// that decides keys, caret, display and stored value.
#include <memory>

#include "uiMaskEditModes.h"
#include "uiTextEdit.h"

class TuiCustomMaskEdit;

// Creates a mode; Editor nullptr makes a display mode.
using TuiMaskEditModeClass = std::unique_ptr<TuiMaskEditCustomMode> (*)(TuiCustomMaskEdit* Editor,
                                                                         IuiMaskEditModeProperties* Properties);

// Some settings bind each other: a character case other than normal keeps the case-insensitive
// flag on, and a mask keeps the maximum length at 0. Change them through the setters, which see to
// this.
class TuiCustomMaskEditProperties : public TuiCustomTextEditProperties, public IuiMaskEditModeProperties {
  RTL_CLASS(TuiCustomMaskEditProperties, TuiCustomTextEditProperties)

 public:
  explicit TuiCustomMaskEditProperties(TPersistent* AOwner);
  ~TuiCustomMaskEditProperties() override;

  void Assign(TPersistent* Source) override;
  void NotifyOwnerChanged() override;
  Byte GetDisplayFormatOptions() override { return IsMasked() ? 0 : 1; }
  bool AcceptsDisplayValue(const TVariant& Value, bool IsEditing) override;
  void PrepareDisplayValue(const TVariant& EditValue, TVariant& DisplayValue, bool IsFocused) override;
  void ValidateDisplayValue(TVariant& DisplayValue, String& ErrorText, TuiCustomEdit* Edit, bool& Error) override;
  void MaxLengthChanged() override;
  void ChangeCharCase(TEditCharCase Value) override;
  TuiTextEditLookupDataClass GetLookupDataClass() override;
  // A descendant can bring its own modes. The returned function must work with a null Editor,
  // since SetEditMask and DisplayMode call it that way.
  virtual TuiMaskEditModeClass GetModeClass(TuiEditMaskKind Kind);

  // The effective mask: the default-values provider's for a blank classic mask.
  String GetEditMask();
  void SetEditMask(const String& Value);
  const String& GetStoredEditMask() const { return FEditMask; }
  // Goes by the effective mask, so a default from the provider counts as a mask too.
  bool IsMasked();
  TuiEditMaskKind GetMaskKind() const { return FMaskKind; }
  void SetMaskKind(TuiEditMaskKind Value);
  bool GetAlwaysShowBlanksAndLiterals() const { return FAlwaysShowBlanksAndLiterals; }
  void SetAlwaysShowBlanksAndLiterals(bool Value);
  void SetCaseInsensitive(bool Value);
  void SetIgnoreMaskBlank(bool Value) { FIgnoreMaskBlank = Value; }

  // IuiMaskEditModeProperties
  Byte GetModeCharCase() const override { return static_cast<Byte>(GetCharCase()); }
  Byte GetModeEchoMode() const override { return static_cast<Byte>(GetEchoMode()); }
  bool GetCaseInsensitive() const override { return FCaseInsensitive; }
  bool GetIgnoreMaskBlank() const override { return FIgnoreMaskBlank; }
  bool GetBeepOnError() const override { return BeepOnError; }

 private:
  // The editor clears and rewrites FEditMask directly while it handles a change, because the
  // setter would test the mask and signal again.
  friend class TuiCustomMaskEdit;
  TuiMaskEditCustomMode* DisplayMode();

  bool FAlwaysShowBlanksAndLiterals = false;
  bool FCaseInsensitive = true;
  // The mask as it was set, which may be blank while GetEditMask returns the provider's.
  String FEditMask;
  bool FIgnoreMaskBlank = false;
  TuiEditMaskKind FMaskKind = emkStandard;
  // Set while MaxLengthChanged puts the length back to 0, which calls it again.
  bool FMaxLengthGuard = false;
  // Formats values without an editor; created on demand by DisplayMode.
  std::unique_ptr<TuiMaskEditCustomMode> FDisplayMode;
};

class TuiMaskEditProperties : public TuiCustomMaskEditProperties {
  RTL_CLASS(TuiMaskEditProperties, TuiCustomMaskEditProperties)

 public:
  using TuiCustomMaskEditProperties::TuiCustomMaskEditProperties;
};

class TuiCustomMaskEdit : public TuiCustomTextEdit {
 public:
  explicit TuiCustomMaskEdit(TComponent* AOwner, bool AInPlace = false,
                             TuiCustomEditPropertiesClass APropertiesClass = nullptr);
  ~TuiCustomMaskEdit() override;
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiCustomMaskEditProperties::StaticClass(); }
  // The cast is unchecked, so a properties class given to the constructor must descend from
  // TuiCustomMaskEditProperties.
  TuiCustomMaskEditProperties* ActiveProperties() {
    return static_cast<TuiCustomMaskEditProperties*>(EffectiveProperties());
  }
  // A change of the mask kind replaces the mode, so do not keep this pointer.
  TuiMaskEditCustomMode* GetMode() const { return FMode.get(); }
  bool IsMasked() { return ActiveProperties()->IsMasked(); }

  // Answer false to keep displayed text from being passed to the mode.
  virtual bool AcceptsModeText() { return true; }
  // Position is 1-based; the hook may clear the character.
  virtual bool AcceptsCharAt(char& C, Integer Position) { return true; }
  virtual void StoreTextAsValue();

  void SendKeyToSelf(Word Key);
  void SendCharToSelf(char C);
  void SetSelStartGuarded(Integer Value);
  void SetSelLengthGuarded(Integer Value);
  void PassTextToMode(const String& Text);
  bool GetShiftFlag() const { return FShift; }
  void SetShiftFlag(bool Value) { FShift = Value; }
  const String& GetValueText() const { return FValueText; }
  IuiMaskEditModeEditor* ModeLink();

  // Overrides of the text edit.
  void Loaded() override;
  void HandleValueChanged() override;
  void HandleKeyDown(Word& Key, TShiftState Shift) override;
  void HandleKeyPress(char& Key) override;
  void StoreEditValue(const TVariant& Value) override;
  void HandlePropertiesChange(TuiCustomEditProperties* AProperties) override;
  void UpdateDisplayFromValue() override;
  void CutSelectionToClipboard() override;
  void PasteFromClipboard() override;
  bool IsPlainEditable() override;
  void GetTextForLookup(String& Text) override;
  bool IsTextAcceptable(const String& Text) override;
  void HandleInnerSelectionChange() override;
  void ReplaceSelectedText(const String& Text) override;
  void ReapplyTextFormat() override;
  void DblClick() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  // Masked, activation by a key only holds the inner edit's redrawing
  // instead of subclassing it, so the mode sees the key's text as a whole.
  void SubclassInnerEdit() override;
  void RestoreInnerEditWindowProc() override;

 protected:
  void DoEnter() override;

 private:
  class TModeLink;
  void InitializeMode();

  // True while the mode moves the selection itself, so that the move is not reported back to it.
  bool FSelectionGuard = false;
  // Declared before FMode, as members are destroyed in reverse order and the mode holds a pointer
  // to the link.
  std::unique_ptr<TModeLink> FLink;
  std::unique_ptr<TuiMaskEditCustomMode> FMode;
  // True while a key or character is being sent to the inner edit on the mode's behalf.
  bool FInternalKey = false;
  // The Shift state of the last key handled with a mask; a mouse drag sets it for a moment.
  bool FShift = false;
  // The value text of the inner text under the present mask. It is also what the editor reports as
  // its text.
  String FValueText;
};

class TuiMaskEdit : public TuiCustomMaskEdit {
 public:
  explicit TuiMaskEdit(TComponent* AOwner, bool AInPlace = false)
      : TuiCustomMaskEdit(AOwner, AInPlace, TuiMaskEditProperties::StaticClass()) {}
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiMaskEditProperties::StaticClass(); }
  // These are the editor's own properties; ActiveProperties returns the ones in effect, which may
  // belong to a repository item.
  TuiMaskEditProperties* Properties() const { return static_cast<TuiMaskEditProperties*>(GetOwnProperties()); }
  bool CanEditLeafValue() { return IsPlainEditable(); }
};

// Registers the mask properties with the editors' registry; nests.
void InitializeMaskEditUnit();
// Call it once for each InitializeMaskEditUnit.
void FinalizeMaskEditUnit();
