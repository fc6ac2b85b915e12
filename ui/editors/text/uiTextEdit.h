/*
 * Declares how a text editor is put together: flags in a values object, settings in a properties
 * object, and a control that reads those settings through ActiveProperties. The control implements
 * IuiLookupEditor largely by forwarding to the active properties, so the lookup data can work
 * without knowing the control's class. The editing style links the parts: the properties derive
 * it, and both the control's editability and the lookup's search rules depend on it. Many steps
 * are virtual, so derived editors can replace one without touching the rest.
 */
#pragma once
// The single-line text editor and its properties: the edit value, the
// display text and the inner edit's text kept in step, character case,
// password echo, a length limit in characters, lookup items with incremental
// completion, and clipboard operations through the editor's own text check.
#include <bitset>
#include <memory>

#include "platform/rtl/StringList.h"
#include "uiEdit.h"
#include "uiFormats.h"
#include "uiInnerTextEdit.h"
#include "uiLookupEditor.h"

class TuiCustomTextEdit;
class TuiCustomTextEditLookupData;

// Creates the lookup data of an editor; nullptr: no lookup.
using TuiTextEditLookupDataClass = TuiCustomTextEditLookupData* (*)(TuiCustomTextEdit* Editor);

using TuiNewLookupDisplayTextEvent = std::function<void(TObject* Sender, const String& AText)>;

class TuiTextEditPropertiesValues : public TuiCustomEditPropertiesValues {
  RTL_CLASS(TuiTextEditPropertiesValues, TuiCustomEditPropertiesValues)

 public:
  using TuiCustomEditPropertiesValues::TuiCustomEditPropertiesValues;
  void Assign(TPersistent* Source) override;
  void ClearAll() override;
  bool GetDisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(bool Value) { SetFlag(FDisplayFormat, Value); }
  bool GetEditFormat() const { return FEditFormat; }
  void SetEditFormat(bool Value) { SetFlag(FEditFormat, Value); }
  bool GetMaxLength() const { return FMaxLength; }
  void SetMaxLength(bool Value);

 private:
  bool FDisplayFormat = false;
  bool FEditFormat = false;
  // A yes or no, not a length; the number itself is the Integer of the same name in
  // TuiCustomTextEditProperties.
  bool FMaxLength = false;
};

// Listens for format changes as well as holding settings, so one object is reachable through two
// bases. The interface methods below tie both to a single identity and a single reference count.
class TuiCustomTextEditProperties : public TuiCustomEditProperties, public IFormatChangeListener {
  RTL_CLASS(TuiCustomTextEditProperties, TuiCustomEditProperties)

 public:
  explicit TuiCustomTextEditProperties(TPersistent* AOwner);
  ~TuiCustomTextEditProperties() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IFormatChangeListener>(this, IID, Obj);
  }
  // Goes to the base's counter, so a reference taken through IFormatChangeListener and one taken
  // on the properties count together. _Release has to stay its exact counterpart.
  Integer _AddRef() override { return TuiCustomEditProperties::_AddRef(); }
  Integer _Release() override { return TuiCustomEditProperties::_Release(); }
  // Only the listener's entry point. Derived properties change the reaction by overriding
  // HandleFormatChange, which can also be called directly.
  void FormatChanged() override { HandleFormatChange(); }

  void Assign(TPersistent* Source) override;
  void AlignmentChanged() override;
  void ApplyAlignment(TuiEditAlignment* Value) override;
  bool CanValidate() override { return true; }
  // TextAssignedValues casts to TuiTextEditPropertiesValues without a check. An override must
  // therefore return that class or a descendant of it.
  TuiCustomEditPropertiesValuesClass GetAssignedValuesClass() override {
    return TuiTextEditPropertiesValues::StaticClass();
  }
  Byte GetDisplayFormatOptions() override { return 1; }
  TuiCustomEditViewDataClass GetViewDataClass() override;
  TuiContainerViewInfoClass GetPaintInfoClass() override;
  bool InnerEditFiresChange() override { return true; }
  bool TracksEditValueChanges() override { return true; }
  bool CompareDisplayValues(const TVariant& V1, const TVariant& V2) override;
  void GetDisplayTextOf(const TVariant& Value, std::wstring& Text) override;
  String DisplayTextOf(const TVariant& Value);
  // ORs bits 1, 2, 3, 4, 6 and 8 (2 + 4 + 8 + 16 + 64 + 256 = 0x15E) into the inherited set, so
  // nothing the base reports is lost.
  Word GetCapabilityBits() override { return TuiCustomEditProperties::GetCapabilityBits() | 0x15E; }
  bool AcceptsDisplayValue(const TVariant& Value, bool IsEditing) override;
  // Follows the editing style: with the default GetEditingStyle, a hidden caret gives tesNoEdit
  // and the answer becomes false.
  bool KeepsValueForRevert() override { return GetEditingStyle() != tesNoEdit; }
  void PrepareDisplayValue(const TVariant& EditValue, TVariant& DisplayValue, bool IsFocused) override;
  bool HasOwnDisplayValueCheck(bool Flag) override { return true; }

  virtual void HandleFormatChange();
  // The default is a variant built from an empty string, not an unassigned one. Properties that
  // need another empty value override this.
  virtual void GetEmptyTextValue(TVariant& Value) { Value = TVariant(String()); }
  virtual bool IsLookupItem(const String& Text);
  virtual Integer GetFieldMaxLength();
  // Also the page size for the lookup's Go, which moves rows - 1 items at a time: with 8, a page
  // forward from item 0 lands on item 7.
  virtual Integer GetDefaultLookupRows() { return 8; }
  // Hiding the caret is what switches editing off here: it yields tesNoEdit, which in turn makes
  // the control's IsTextEditable false. The list styles, tesEditList and tesFixedList, can come
  // only from an override.
  virtual TuiTextEditingStyle GetEditingStyle() { return FCaretHidden ? tesNoEdit : tesEdit; }
  virtual TuiTextEditLookupDataClass GetLookupDataClass();
  // Merely tests the creator function for null and creates nothing, so it can be asked at any
  // time.
  bool UsesLookupData() { return GetLookupDataClass() != nullptr; }
  virtual void MaxLengthChanged() { SignalChanged(); }
  virtual void ChangeCharCase(TEditCharCase Value);
  virtual void MaskPasswordText(String& Text);
  virtual bool IsValueInLookup(TVariant& Value, bool IsEditing);

  TEditCharCase GetCharCase() const { return FCharCase; }
  // Routed through the virtual ChangeCharCase, so an override sees every change made by this
  // setter.
  void SetCharCase(TEditCharCase Value) { ChangeCharCase(Value); }
  TuiEditEchoMode GetEchoMode() const { return FEchoMode; }
  void SetEchoMode(TuiEditEchoMode Value) { SetField(FEchoMode, Value); }
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value) { SetField(FHideSelection, Value); }
  bool GetIncrementalSearch() const { return FIncrementalSearch; }
  void SetIncrementalSearch(bool Value) { SetField(FIncrementalSearch, Value); }
  TImeMode GetImeMode() const { return FImeMode; }
  void SetImeMode(TImeMode Value) { SetField(FImeMode, Value); }
  const TImeName& GetImeName() const { return FImeName; }
  void SetImeName(const TImeName& Value) { SetField(FImeName, Value); }
  bool GetOEMConvert() const { return FOEMConvert; }
  void SetOEMConvert(bool Value) { SetField(FOEMConvert, Value); }
  char GetPasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char Value) { SetField(FPasswordChar, Value); }
  bool GetCaretHidden() const { return FCaretHidden; }
  void SetCaretHidden(bool Value) { SetField(FCaretHidden, Value); }
  bool GetWholeTextLookup() const { return FWholeTextLookup; }
  void SetWholeTextLookup(bool Value) { SetField(FWholeTextLookup, Value); }
  bool GetTypeAheadInFixedList() const { return FTypeAheadInFixedList; }
  void SetTypeAheadInFixedList(bool Value);
  bool GetImmediateUpdateText() const { return FImmediateUpdateText; }
  // Stored directly, without SetField. The lookup's Go asks for the value on each move while its
  // list is visible, so a new setting applies from the next move.
  void SetImmediateUpdateText(bool Value) { FImmediateUpdateText = Value; }
  // 0: none.
  Integer GetMaxLength();
  void SetMaxLength(Integer Value);
  TStringList* GetLookupItems() const { return FLookupItems.get(); }
  // Copies the strings into the list owned here; the caller keeps Value and may free it
  // afterwards.
  void SetLookupItems(TStrings* Value) { FLookupItems->Assign(Value); }
  bool GetLookupItemsSorted() const { return FLookupItems->GetSorted(); }
  void SetLookupItemsSorted(bool Value) { FLookupItems->SetSorted(Value); }
  // The cast matters where char is signed: the byte 0xE4 is then -28 and, converted straight to an
  // index, would be far out of range, making test throw. As unsigned char it is 228, within the
  // 256 bits.
  bool IsCharAllowed(char Ch) const { return FAllowedChars.test(static_cast<unsigned char>(Ch)); }
  void SetAllowedChars(const String& Chars);
  bool GetFormatChanging() const { return FFormatChanging; }
  TuiTextEditPropertiesValues* TextAssignedValues() const {
    return static_cast<TuiTextEditPropertiesValues*>(GetAssignedValues());
  }

  TuiNewLookupDisplayTextEvent OnNewLookupDisplayText;

 private:
  TEditCharCase FCharCase = ecNormal;
  TuiEditEchoMode FEchoMode = eemNormal;
  bool FTypeAheadInFixedList = true;
  bool FFormatChanging = false;
  bool FCaretHidden = false;
  bool FHideSelection = true;
  bool FImmediateUpdateText = false;
  bool FIncrementalSearch = true;
  // Owned by the properties. GetLookupItems hands out the bare pointer, so callers must neither
  // delete it nor keep it longer than the properties live.
  std::unique_ptr<TStringList> FLookupItems;
  Integer FMaxLength = 0;
  bool FWholeTextLookup = false;
  bool FOEMConvert = false;
  TImeMode FImeMode = imDontCare;
  TImeName FImeName;
  char FPasswordChar = 0;
  // One bit for each value of a byte, indexed as in IsCharAllowed. A default bitset has every bit
  // clear, which by itself allows no character.
  std::bitset<256> FAllowedChars;
};

class TuiTextEditProperties : public TuiCustomTextEditProperties {
  RTL_CLASS(TuiTextEditProperties, TuiCustomTextEditProperties)

 public:
  using TuiCustomTextEditProperties::TuiCustomTextEditProperties;
};

// The inner edit is a friend because it shares the private state below, so a change to those
// fields can affect its code too.
class TuiCustomTextEdit : public TuiCustomEdit, public IuiLookupEditor {
  friend class TuiCustomInnerTextEdit;

 public:
  // A derived editor passes its properties class here, as TuiTextEdit does. It must agree with the
  // type that the editor's Properties casts to, since that cast is unchecked.
  explicit TuiCustomTextEdit(TComponent* AOwner, bool AInPlace = false,
                             TuiCustomEditPropertiesClass APropertiesClass = nullptr);
  ~TuiCustomTextEdit() override;
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiCustomTextEditProperties::StaticClass(); }
  // Uses the effective properties, while Properties returns the editor's own object. The lookup
  // answers and the editability test below read from here, so the effective object must descend
  // from TuiCustomTextEditProperties.
  TuiCustomTextEditProperties* ActiveProperties() {
    return static_cast<TuiCustomTextEditProperties*>(EffectiveProperties());
  }
  TuiCustomTextEditProperties* Properties() const {
    return static_cast<TuiCustomTextEditProperties*>(GetOwnProperties());
  }

  // The text is the inner edit's; program assignments skip DoEditing.
  String GetTextValue() override;
  void SetTextValue(const String& Value) override;

  IuiInnerTextEdit* GetInnerTextEdit() const { return FInnerTextEdit; }
  TuiCustomTextEditLookupData* GetLookupData() const { return FLookupData.get(); }
  Integer GetSelStart();
  Integer GetSelLength();
  void SetSelStart(Integer Value);
  void SetSelLength(Integer Value);
  bool GetCompletionActive() const { return FCompletionActive; }
  void SetCompletionActive(bool Value);
  // The input-method settings, taken from the properties for the inner edit.
  TImeMode GetImeMode() const { return FImeMode; }
  const TImeName& GetImeName() const { return FImeName; }
  bool GetBeepOnEnter() const { return FBeepOnEnter; }
  void SetBeepOnEnter(bool Value) { FBeepOnEnter = Value; }
  bool GetEscapeFlag() const { return FEscapeFlag; }
  void SetEscapeFlag(bool Value) { FEscapeFlag = Value; }
  // Set by the lookup data around its selection notice and cleared on leaving. It is a plain flag,
  // not a counter, so the first false ends the lock however many times true was set.
  void SetLookupUpdateLock(bool Value) override { FLookupUpdateLock = Value; }
  TuiCustomEdit* GetLookupEditControl() override { return this; }
  TStringList* GetLookupItemList() override { return ActiveProperties()->GetLookupItems(); }
  TuiTextEditingStyle GetLookupEditingStyle() override { return ActiveProperties()->GetEditingStyle(); }
  bool GetLookupWholeText() override { return ActiveProperties()->GetWholeTextLookup(); }
  Integer GetLookupDefaultRows() override { return ActiveProperties()->GetDefaultLookupRows(); }
  bool GetLookupImmediateUpdate() override { return ActiveProperties()->GetImmediateUpdateText(); }
  void GetLookupDisplayText(Integer Index, String& Text) override;
  Integer GetLookupItemIndex();
  void SetLookupItemIndex(Integer Index);

  // Text checks and edits.
  // The whole text after replacing the selection by NewText, and the caret.
  virtual bool CheckNewText(const String& NewText, String& Text, Integer& SelStart);
  virtual void ReplaceSelectedText(const String& Text);
  virtual void DeleteSelectedText();
  virtual void SetTextByUser(const String& Text);
  bool CanAcceptText(const String& Text) override;
  // A separate hook that by default gives the same answer as CanAcceptText; an override can be
  // stricter or looser without altering that check.
  virtual bool IsTextAcceptable(const String& Text) { return CanAcceptText(Text); }
  // Lets a derived editor search for something other than what its inner edit shows; by default
  // the two are the same.
  virtual void GetTextForLookup(String& Text) { GetInnerText(Text); }
  virtual void DoNewLookupDisplayText(const String& Text);
  virtual void UpdateFromLookupSelection();
  virtual void UpdateLookupFromText();
  virtual void ApplyPropertiesTextOption();
  virtual bool IsPlainEditable();
  virtual bool AllowsLookupInput(Integer Kind) { return false; }
  virtual void HandleInnerSelectionChange() {}
  virtual void ReapplyTextFormat() {}
  virtual Integer GetLineHeight();
  bool LocateAndComplete(String& Text);
  // The inner edit gained or lost the focus.
  void InnerFocusChanged() { FocusChanged(); }

  // Overrides of the editor.
  void GetInnerText(String& Text) override;
  TuiInnerEditClass GetInnerEditClass() override;
  // Only tesNoEdit counts as not editable. A tesFixedList editor still passes, because its keys
  // drive the search in the items.
  bool IsTextEditable() override { return ActiveProperties()->GetEditingStyle() != tesNoEdit; }
  // Wraps the current text, so what comes out is a string variant whatever type the edit value
  // has.
  void GetInnerEditValue(TVariant& Value) override { Value = TVariant(GetTextValue()); }
  void StoreEditValue(const TVariant& Value) override;
  void AssignEditValue(const TVariant& Value) override;
  bool IsCharAllowedByField(char Ch) override;
  void HandlePropertiesChange(TuiCustomEditProperties* AProperties) override;
  void PutValueIntoInnerEdit(const TVariant& Value) override;
  void UpdateDisplayFromValue() override;
  void UpdateValueFromDisplay();
  void UpdateDisplayedText() override;
  bool WantsNavigationKeys() override { return true; }
  bool IsValidInputKey(Word Key, TShiftState Shift) override;
  bool IsTextChangingChar(char Ch) override;
  void HandleValueChanged() override;
  void HandleKeyDown(Word& Key, TShiftState Shift) override;
  void HandleKeyPress(char& Key) override;
  void KeyPress(char& Key) override;
  void CopySelectionToClipboard() override;
  void CutSelectionToClipboard() override;
  void PasteFromClipboard() override;
  bool CanSelectAll() override;
  void SelectAllText() override;
  void AdjustInnerEditPosition() override;
  void GetSizeProperties(TuiEditSizeProperties& Size) override;
  void ValidateDisplayValue(TVariant& Value, String& ErrorText, bool& Error) override;
  // A plain copy, so in this editor both forms carry the same content.
  void ConvertDisplayToEditValue(const TVariant& DisplayValue, TVariant& EditValue) { EditValue = DisplayValue; }

 protected:
  void WndProc(TMessage& Message) override;
  void DoExit() override;
  bool RefreshContainer(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent) override;
  void UpdateInnerEditAppearance();

 private:
  void NavigateLookup(Integer Direction);
  bool FBeepOnEnter = true;
  TImeMode FImeMode = imDontCare;
  TImeName FImeName;
  bool FCompletionActive = false;
  bool FSetTextGuard = false;
  bool FDisplayUpdating = false;
  bool FProgramEdit = false;
  String FSavedText;
  // Kept apart from the text because an empty string can itself be a saved text; emptiness alone
  // could not tell that from nothing saved.
  bool FSavedTextValid = false;
  bool FLayoutGuard = false;
  bool FEscapeFlag = false;
  bool FLookupUpdateLock = false;
  // A bare interface pointer, null at first, which does not own the inner edit.
  IuiInnerTextEdit* FInnerTextEdit = nullptr;
  // The class is only forward-declared in this header, so the destructor is declared above and
  // must be defined where the type is complete; unique_ptr cannot delete an incomplete type. The
  // lookup data holds a raw pointer back to its editor and must not outlive it.
  std::unique_ptr<TuiCustomTextEditLookupData> FLookupData;
};

// Narrows the properties type. GetPropertiesClass and Properties hide the base's versions rather
// than override them, so through a TuiCustomTextEdit pointer the base's versions run.
class TuiTextEdit : public TuiCustomTextEdit {
 public:
  explicit TuiTextEdit(TComponent* AOwner, bool AInPlace = false)
      : TuiCustomTextEdit(AOwner, AInPlace, TuiTextEditProperties::StaticClass()) {}
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiTextEditProperties::StaticClass(); }
  TuiTextEditProperties* Properties() const { return static_cast<TuiTextEditProperties*>(GetOwnProperties()); }
  // Copies the settings into the editor's own object; Value is not kept and still belongs to the
  // caller.
  void SetProperties(TuiTextEditProperties* Value) { GetOwnProperties()->Assign(Value); }
};

// Registers the text properties with the editors' registry and the filter
// registry; nests.
void InitializeTextEditUnit();
// Counterpart of InitializeTextEditUnit; as those calls nest, each one needs its own call here.
void FinalizeTextEditUnit();
// 0x80C8 and 0x80C9 until the unit's start-up registered them.
UINT WM_REDRAWMISSPELLINGS();
// A function because the number changes at registration: it cannot serve as a case label, and a
// copy taken before start-up would go stale.
UINT WM_SPELLCHECKERAUTOCORRECT();
