/*
 * Keeps three things of a text edit in step: the edit value, the text in the inner edit and an
 * optional lookup list. UpdateDisplayFromValue carries the value to the screen and
 * UpdateValueFromDisplay brings it back. Inserted text passes CheckNewText first, which applies
 * selection, length limit and lookup. Typed keys complete the text from the list or walk through
 * it. The editing style decides which of these ways are open. FCompletionActive marks text
 * completed from the list, and FLookupUpdateLock keeps a change that came from the list from
 * starting another search.
 */
#include "uiTextEdit.h"

#include <algorithm>
#include <cstring>

#include "Clipboard.h"
#include "SystemSeams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiCanvas.h"
#include "uiEditConsts.h"
#include "uiTextEditLookupData.h"
#include "uiTextEditViewInfo.h"
#include "uiVariants.h"

namespace {

// Both numbers change when InitializeTextEditUnit registers the messages, so ask the functions
// below each time and do not keep the result.
UINT gRedrawMisspellings = 0x80C8;
UINT gSpellCheckerAutoCorrect = 0x80C9;
Integer gUnitUsers = 0;

String ApplyCharCase(const String& Text, TEditCharCase CharCase) {
  switch (CharCase) {
    case ecUpperCase: return AnsiUpperCase(Text);
    case ecLowerCase: return AnsiLowerCase(Text);
    default: return Text;
  }
}

// The number of characters of Text: a double-byte lead byte and its trail
// count as one.
Integer CharCount(const String& Text) {
  // In a double-byte code page, an A followed by one byte pair is three bytes and counts as 2. A
  // lead byte at the very end, with no trail, counts as one character.
  Integer count = 0;
  for (size_t i = 0; i < Text.size(); ++i, ++count)
    if (::IsDBCSLeadByte(static_cast<BYTE>(Text[i])) && i + 1 < Text.size()) ++i;
  return count;
}

// The byte length of the first N characters of Text.
size_t BytesOfChars(const String& Text, Integer N) {
  // For the same three bytes, N = 2 gives 3, so a pair is not cut in half. An N beyond the end
  // gives the whole length.
  size_t i = 0;
  for (Integer c = 0; c < N && i < Text.size(); ++c, ++i)
    if (::IsDBCSLeadByte(static_cast<BYTE>(Text[i])) && i + 1 < Text.size()) ++i;
  return i;
}

}  // namespace

UINT WM_REDRAWMISSPELLINGS() { return gRedrawMisspellings; }
UINT WM_SPELLCHECKERAUTOCORRECT() { return gSpellCheckerAutoCorrect; }

void InitializeTextEditUnit() {
  // Calls nest; the first one does the work and the rest are just counted.
  if (gUnitUsers++ > 0) return;
  gRedrawMisspellings = ::RegisterWindowMessageA("WM_REDRAWMISSPELLINGS");
  gSpellCheckerAutoCorrect = ::RegisterWindowMessageA("WM_SPELLCHECKERAUTOCORRECT");
  GetEditPropertiesRegistry()->Register(TuiTextEditProperties::StaticClass(),
                                        GetResourceStringText(&suiSEditRepositoryTextItem));
}

void FinalizeTextEditUnit() {
  // A surplus call finds the count at 0 and does nothing.
  if (gUnitUsers <= 0 || --gUnitUsers > 0) return;
  GetEditPropertiesRegistry()->Unregister(TuiTextEditProperties::StaticClass());
}

// ---------------------------------------------------------------- assigned values

void TuiTextEditPropertiesValues::SetMaxLength(bool Value) {
  if (FMaxLength == Value) return;
  FMaxLength = Value;
  // Switching the flag changes the effective length, since GetMaxLength falls back to the field's
  // when it is off.
  if (auto* owner = dynamic_cast<TuiCustomTextEditProperties*>(GetOwner())) owner->MaxLengthChanged();
}

void TuiTextEditPropertiesValues::ClearAll() {
  // The owner can be null or of another class; the flags are then changed without a lock. With an
  // owner, the lock joins the separate changes into one update.
  auto* owner = dynamic_cast<TuiCustomEditProperties*>(GetOwner());
  if (owner != nullptr) owner->LockUpdates();
  TScopeExit unlock([owner] {
    if (owner != nullptr) owner->UnlockUpdates(true);
  });
  TuiCustomEditPropertiesValues::ClearAll();
  SetDisplayFormat(false);
  SetEditFormat(false);
  SetMaxLength(false);
}

void TuiTextEditPropertiesValues::Assign(TPersistent* Source) {
  auto* owner = dynamic_cast<TuiCustomEditProperties*>(GetOwner());
  if (owner != nullptr) owner->LockUpdates();
  TScopeExit unlock([owner] {
    if (owner != nullptr) owner->UnlockUpdates(true);
  });
  TuiCustomEditPropertiesValues::Assign(Source);
  // Copies which settings count as assigned. The settings themselves are copied by the Assign of
  // the properties.
  if (auto* other = dynamic_cast<TuiTextEditPropertiesValues*>(Source)) {
    SetDisplayFormat(other->FDisplayFormat);
    SetEditFormat(other->FEditFormat);
    SetMaxLength(other->FMaxLength);
  }
}

// ---------------------------------------------------------------- properties

TuiCustomTextEditProperties::TuiCustomTextEditProperties(TPersistent* AOwner)
    : TuiCustomEditProperties(AOwner), FLookupItems(std::make_unique<TStringList>()) {
  // Equal lines are kept, also when the list is sorted.
  FLookupItems->SetDuplicates(dupAccept);
  FLookupItems->OnChange = [this](TObject*) { SignalChanged(); };
  // Must be undone in the destructor, or the controller would go on calling a deleted object.
  if (TuiFormatController* controller = GetFormatController()) controller->AddListener(this);
}

TuiCustomTextEditProperties::~TuiCustomTextEditProperties() {
  if (TuiFormatController* controller = GetFormatController()) controller->RemoveListener(this);
  // The list is destroyed after this body has run, and its handler captures this object.
  FLookupItems->OnChange = nullptr;
}

void TuiCustomTextEditProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TuiCustomTextEditProperties*>(Source);
  if (source == nullptr) return TuiCustomEditProperties::Assign(Source);
  LockUpdates();
  TScopeExit unlock([this] { UnlockUpdates(true); });
  TuiCustomEditProperties::Assign(Source);
  // A virtual call, so that a descendant can adjust settings tied to the case, as the mask
  // properties do.
  ChangeCharCase(source->FCharCase);
  SetEchoMode(source->FEchoMode);
  FTypeAheadInFixedList = source->FTypeAheadInFixedList;
  SetCaretHidden(source->FCaretHidden);
  SetHideSelection(source->FHideSelection);
  FImmediateUpdateText = source->FImmediateUpdateText;
  SetIncrementalSearch(source->FIncrementalSearch);
  SetWholeTextLookup(source->FWholeTextLookup);
  FAllowedChars = source->FAllowedChars;
  // Sorting is off during the copy, so the lines arrive in the source's order; the source's
  // setting follows.
  FLookupItems->SetSorted(false);
  FLookupItems->Assign(source->FLookupItems.get());
  FLookupItems->SetSorted(source->FLookupItems->GetSorted());
  // Without an assigned length in the source, the flag stays off and the field's length applies
  // here as well.
  TextAssignedValues()->SetMaxLength(false);
  if (source->TextAssignedValues()->GetMaxLength()) SetMaxLength(source->FMaxLength);
  SetOEMConvert(source->FOEMConvert);
  SetImeMode(source->FImeMode);
  SetImeName(source->FImeName);
  SetPasswordChar(source->FPasswordChar);
  OnNewLookupDisplayText = source->OnNewLookupDisplayText;
}

void TuiCustomTextEditProperties::AlignmentChanged() {
  LockUpdates();
  TScopeExit unlock([this] { UnlockUpdates(true); });
  TuiCustomEditProperties::AlignmentChanged();
}

void TuiCustomTextEditProperties::ApplyAlignment(TuiEditAlignment* Value) {
  LockUpdates();
  TScopeExit unlock([this] { UnlockUpdates(true); });
  TuiCustomEditProperties::ApplyAlignment(Value);
}

TuiCustomEditViewDataClass TuiCustomTextEditProperties::GetViewDataClass() {
  return [](TuiCustomEditProperties* P, TuiCustomEditStyle* S, bool I) -> TuiCustomEditViewData* {
    return new TuiCustomTextEditViewData(P, S, I);
  };
}

TuiContainerViewInfoClass TuiCustomTextEditProperties::GetPaintInfoClass() {
  return []() -> TuiContainerViewInfo* { return new TuiCustomTextEditViewInfo(); };
}

void TuiCustomTextEditProperties::HandleFormatChange() {
  // The flag is up just while the change is signalled. The mask edit reads it and applies its mask
  // again even if the text of the mask is the same.
  FFormatChanging = true;
  TScopeExit reset([this] { FFormatChanging = false; });
  SignalChanged();
}

TuiTextEditLookupDataClass TuiCustomTextEditProperties::GetLookupDataClass() {
  return [](TuiCustomTextEdit* Editor) { return new TuiCustomTextEditLookupData(Editor); };
}

// Compares whole lines without regard to case, so "abc" finds "ABC", and goes through the list
// from the start each time.
bool TuiCustomTextEditProperties::IsLookupItem(const String& Text) {
  for (Integer i = 0; i < FLookupItems->GetCount(); ++i)
    if (AnsiSameText(FLookupItems->Get(i), Text)) return true;
  return false;
}

Integer TuiCustomTextEditProperties::GetFieldMaxLength() {
  IuiEditDefaultValuesProvider* provider = GetDefaultValuesProvider();
  return provider != nullptr ? provider->DefaultMaxLength() : 0;
}

void TuiCustomTextEditProperties::ChangeCharCase(TEditCharCase Value) { SetField(FCharCase, Value); }

void TuiCustomTextEditProperties::SetTypeAheadInFixedList(bool Value) {
  if (FTypeAheadInFixedList == Value) return;
  FTypeAheadInFixedList = Value;
  // The flag plays a part in fixed lists alone, so in the other styles it is stored without a
  // signal.
  if (GetEditingStyle() == tesFixedList) SignalChanged();
}

// An assigned 0 and no assignment differ. With a field length of 20, an assigned 0 means no limit,
// while no assignment means 20.
Integer TuiCustomTextEditProperties::GetMaxLength() {
  return TextAssignedValues()->GetMaxLength() ? FMaxLength : GetFieldMaxLength();
}

void TuiCustomTextEditProperties::SetMaxLength(Integer Value) {
  if (Value < 0) Value = 0;
  // Both tests are needed: setting 0 for the first time changes no number but still has to mark
  // the length as assigned.
  if (TextAssignedValues()->GetMaxLength() && FMaxLength == Value) return;
  FMaxLength = Value;
  LockUpdates();
  TScopeExit unlock([this] { UnlockUpdates(true); });
  // The length is stored before the flag, because switching the flag on calls MaxLengthChanged at
  // once. The call below covers the case where the flag was already on; the lock holds the two
  // together.
  TextAssignedValues()->SetMaxLength(true);
  MaxLengthChanged();
}

void TuiCustomTextEditProperties::SetAllowedChars(const String& Chars) {
  // The new set replaces the old one, and an empty string leaves it empty. The cast matters
  // because a plain char above 127 may be negative and cannot serve as an index.
  FAllowedChars.reset();
  for (char c : Chars) FAllowedChars.set(static_cast<unsigned char>(c));
}

void TuiCustomTextEditProperties::MaskPasswordText(String& Text) {
  // Every byte becomes the password character, or an asterisk if none is set, so the length still
  // shows: "abc" gives "***". The other echo modes get the character case here.
  if (FEchoMode == eemPassword)
    Text.assign(Text.size(), FPasswordChar != 0 ? FPasswordChar : '*');
  else
    Text = ApplyCharCase(Text, FCharCase);
}

// Tests the text and also rewrites Value in the required character case, which CheckNewText relies
// on. An empty text passes unchanged in all styles. Text missing from the list is refused in the
// two list styles, provided the lookup is in use.
bool TuiCustomTextEditProperties::IsValueInLookup(TVariant& Value, bool IsEditing) {
  String text = VarToStr(Value);
  if (text.empty()) return true;
  const TuiTextEditingStyle style = GetEditingStyle();
  if ((style == tesEditList || style == tesFixedList) && UsesLookupData() && !IsLookupItem(text)) return false;
  Value = TVariant(ApplyCharCase(text, FCharCase));
  return true;
}

bool TuiCustomTextEditProperties::AcceptsDisplayValue(const TVariant& Value, bool IsEditing) {
  if (Value.IsNull() || Value.VarType() != varString) return true;
  // Works on a copy, because IsValueInLookup may change the case and this method just answers yes
  // or no. Values that are not strings pass without a test.
  TVariant copy = Value;
  return IsValueInLookup(copy, IsEditing);
}

void TuiCustomTextEditProperties::PrepareDisplayValue(const TVariant& EditValue, TVariant& DisplayValue,
                                                      bool IsFocused) {
  try {
    DisplayValue = TVariant(VarToStr(EditValue));
  } catch (const EVariantError&) {
    DisplayValue = TVariant(String());
  }
}

// The text of a value without the focus. An accepted value goes through PrepareDisplayValue, which
// descendants override; a refused one is shown as plain text, and one that cannot be converted as
// empty. Password masking comes last, so it covers all three.
String TuiCustomTextEditProperties::DisplayTextOf(const TVariant& Value) {
  String text;
  try {
    if (AcceptsDisplayValue(Value, false)) {
      TVariant display;
      PrepareDisplayValue(Value, display, false);
      text = VarToStr(display);
    } else {
      text = VarToStr(Value);
    }
  } catch (const EVariantError&) {
    text.clear();
  }
  MaskPasswordText(text);
  return text;
}

void TuiCustomTextEditProperties::GetDisplayTextOf(const TVariant& Value, std::wstring& Text) {
  const String text = DisplayTextOf(Value);
  Text.assign(text.begin(), text.end());
}

bool TuiCustomTextEditProperties::CompareDisplayValues(const TVariant& V1, const TVariant& V2) {
  // Values count as equal if they look equal: without a mask, the number 5 and the string "5" do.
  return DisplayTextOf(V1) == DisplayTextOf(V2);
}

// ---------------------------------------------------------------- editor

TuiCustomTextEdit::TuiCustomTextEdit(TComponent* AOwner, bool AInPlace, TuiCustomEditPropertiesClass APropertiesClass)
    : TuiCustomEdit(AOwner, AInPlace, APropertiesClass != nullptr ? APropertiesClass : GetPropertiesClass()) {
  InstallInnerEdit();
  if (HasInnerEdit()) {
    // Stays null if the inner edit does not offer this interface, which is why the methods below
    // test it.
    FInnerTextEdit = dynamic_cast<IuiInnerTextEdit*>(GetInnerEdit());
    GetInnerEdit()->GetControl()->SetColor(clWindow);
    if (FInnerTextEdit != nullptr) FInnerTextEdit->SetOnSelChange([this](TObject*) { HandleInnerSelectionChange(); });
  }
  SetBounds(GetLeft(), GetTop(), 121, 21);
  // The properties may offer no lookup, as the masked ones do, and FLookupData is then null.
  if (TuiTextEditLookupDataClass lookupClass = ActiveProperties()->GetLookupDataClass()) {
    FLookupData.reset(lookupClass(this));
    FLookupData->OnSelectItem = [this](TObject*) { UpdateFromLookupSelection(); };
  }
  HandlePropertiesChange(ActiveProperties());
}

TuiCustomTextEdit::~TuiCustomTextEdit() {
  // The text is saved while the inner edit can still be asked. Once FSavedTextValid is set,
  // WM_GETTEXT and WM_GETTEXTLENGTH answer from the copy.
  GetInnerText(FSavedText);
  Destroying();
  FSavedTextValid = true;
  FLookupData.reset();
  // Points into the inner edit and is not owned; cleared so that late calls find null.
  FInnerTextEdit = nullptr;
}

void TuiCustomTextEdit::GetLookupDisplayText(Integer Index, String& Text) {
  if (FLookupData) FLookupData->GetDisplayText(Index, Text);
}

TuiInnerEditClass TuiCustomTextEdit::GetInnerEditClass() {
  return [](TuiCustomEdit* Edit) -> IuiCustomInnerEdit* {
    return new TuiCustomInnerTextEdit(static_cast<TuiCustomTextEdit*>(Edit));
  };
}

void TuiCustomTextEdit::GetInnerText(String& Text) {
  if (GetInnerEdit() == nullptr) {
    Text.clear();
    return;
  }
  TVariant value;
  GetInnerEdit()->GetInnerValue(value);
  Text = VarToStr(value);
}

String TuiCustomTextEdit::GetTextValue() {
  const LRESULT length = Perform(WM_GETTEXTLENGTH);
  // WM_GETTEXT counts the closing zero, so the buffer has one byte more than the text: for "abc"
  // the length is 3, the buffer 4 and the copied count 3.
  String text(static_cast<size_t>(length) + 1, '\0');
  const LRESULT copied = Perform(WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(copied));
  return text;
}

void TuiCustomTextEdit::SetTextValue(const String& Value) {
  // Ends up in WndProc, where IsTextAcceptable may refuse the text. The caller is not told.
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Value.c_str()));
}

Integer TuiCustomTextEdit::GetSelStart() {
  const TuiTextEditingStyle style = ActiveProperties()->GetEditingStyle();
  // A fixed list has a selection worth reporting just while text is being completed. Code that
  // needs the real position in the other case reads FInnerTextEdit directly, as CheckNewText does.
  if (style == tesNoEdit || (style == tesFixedList && !FCompletionActive) || FInnerTextEdit == nullptr) return 0;
  return FInnerTextEdit->GetSelStart();
}

Integer TuiCustomTextEdit::GetSelLength() {
  const TuiTextEditingStyle style = ActiveProperties()->GetEditingStyle();
  if (style == tesNoEdit || (style == tesFixedList && !FCompletionActive) || FInnerTextEdit == nullptr) return 0;
  return FInnerTextEdit->GetSelLength();
}

void TuiCustomTextEdit::SetSelStart(Integer Value) {
  if (ActiveProperties()->GetEditingStyle() != tesNoEdit && FInnerTextEdit != nullptr) FInnerTextEdit->SetSelStart(Value);
}

void TuiCustomTextEdit::SetSelLength(Integer Value) {
  if (ActiveProperties()->GetEditingStyle() != tesNoEdit && FInnerTextEdit != nullptr)
    FInnerTextEdit->SetSelLength(Value);
}

void TuiCustomTextEdit::SetCompletionActive(bool Value) {
  if (!HandleAllocated() || FCompletionActive == Value) return;
  FCompletionActive = Value;
  UpdateDisplayedText();
}

Integer TuiCustomTextEdit::GetLineHeight() {
  TuiScreenCanvas* canvas = GetScreenCanvas();
  TScopeExit release([canvas] { canvas->ReleaseDC(); });
  canvas->SetFont(GetInnerEdit() != nullptr ? GetInnerEdit()->GetControl()->GetFont() : GetFont());
  // Measures a tall letter and one that reaches below the line, so the height fits both. The scope
  // exit releases the device context even if measuring fails.
  return canvas->MeasureTextHeight("Wg");
}

bool TuiCustomTextEdit::IsPlainEditable() {
  return ActiveProperties()->GetEchoMode() == eemNormal && ActiveProperties()->CanEdit();
}

bool TuiCustomTextEdit::IsCharAllowedByField(char Ch) {
  return TuiCustomEdit::IsCharAllowedByField(Ch) || ActiveProperties()->IsCharAllowed(Ch);
}

bool TuiCustomTextEdit::IsTextChangingChar(char Ch) {
  const auto c = static_cast<unsigned char>(Ch);
  // Backspace, Ctrl+V, Ctrl+X and printable characters. Ctrl+C, which is 3, changes no text. The
  // cast keeps characters above 127 from turning negative and failing the last test.
  return c == 8 || c == 22 || c == 24 || c > 31;
}

bool TuiCustomTextEdit::IsValidInputKey(Word Key, TShiftState Shift) {
  if (TuiCustomEdit::IsValidInputKey(Key, Shift) || Key == VK_DELETE) return true;
  // The paging and vertical arrow keys count as input while there is a list to walk through. Up
  // and Down with Alt are left out.
  if (FLookupData && !FLookupData->IsEmpty() && AllowsLookupInput(0)) {
    if (Key == VK_PRIOR || Key == VK_NEXT) return true;
    if ((Key == VK_UP || Key == VK_DOWN) && !Shift.Contains(ssAlt)) return true;
  }
  return false;
}

bool TuiCustomTextEdit::CanSelectAll() {
  const TuiTextEditingStyle style = ActiveProperties()->GetEditingStyle();
  return (style == tesEdit || style == tesEditList) && GetInnerEdit() != nullptr;
}

void TuiCustomTextEdit::SelectAllText() {
  if (FInnerTextEdit != nullptr) FInnerTextEdit->SelectAll();
}

void TuiCustomTextEdit::GetSizeProperties(TuiEditSizeProperties& Size) {
  Size = TuiEditSizeProperties{};
  Size.LineLimit = 1;
}

// ---------------------------------------------------------------- value, display and inner text

void TuiCustomTextEdit::PutValueIntoInnerEdit(const TVariant& Value) {
  if (GetInnerEdit() != nullptr) GetInnerEdit()->SetInnerValue(Value);
}

void TuiCustomTextEdit::UpdateDisplayFromValue() {
  TuiCustomTextEditProperties* properties = ActiveProperties();
  // If the properties cannot validate now, the display stays as it is.
  if (!properties->CanValidate()) return;
  const TVariant value = GetEditValue();
  TVariant display;
  try {
    const bool accepted = properties->AcceptsDisplayValue(value, UsesEditFormat());
    if (accepted) {
      properties->PrepareDisplayValue(value, display, Focused());
    } else if (Focused()) {
      properties->GetEmptyTextValue(display);
    } else {
      display = TVariant(VarToStr(value));
    }
  } catch (const EVariantError&) {
    display = TVariant(String());
  }
  // Showing a value is not an edit. The modified state is saved here and restored on exit, and
  // FDisplayUpdating tells HandleValueChanged to protect it as well.
  SaveModifiedState();
  FDisplayUpdating = true;
  TScopeExit restore([this] {
    FDisplayUpdating = false;
    RestoreModifiedState();
    ApplyPropertiesTextOption();
    UpdateDisplayedText();
  });
  GetDataBinding()->PutDisplayValue(display);
}

void TuiCustomTextEdit::UpdateValueFromDisplay() {
  const TVariant old = GetEditValue();
  String text;
  GetInnerText(text);
  TVariant value;
  ConvertDisplayToEditValue(TVariant(text), value);
  // The type counts too: going from the number 5 to the string "5" is a change even if the two
  // compare as equal.
  const bool changed = !(old.VarType() == value.VarType() && SameVariants(old, value));
  SetEditValueRaw(value);
  if (GetUserAction())
    SetModified(true);
  else
    SetModifiedSinceEnter(false);
  if (changed) {
    FireEditValueChanged();
    // Skipped where the inner edit reports changes itself, as the event would otherwise fire
    // twice.
    if (!ActiveProperties()->InnerEditFiresChange()) FireChange();
  }
}

void TuiCustomTextEdit::StoreEditValue(const TVariant& Value) {
  GetDataBinding()->PutDisplayValue(Value);
  // During a user action just the display is written here. Otherwise the edit value is read back
  // from the display at once and the change does not count as the user's.
  if (!GetUserAction()) {
    ApplyPropertiesTextOption();
    UpdateValueFromDisplay();
    SetModifiedSinceEnter(false);
  }
}

void TuiCustomTextEdit::AssignEditValue(const TVariant& Value) {
  // In the free style, a text missing from the list is announced through OnNewLookupDisplayText
  // before it is assigned, so a handler can still add it.
  if (ActiveProperties()->GetEditingStyle() == tesEdit && FLookupData) {
    const String text = VarToStr(Value);
    if (!text.empty() && !ActiveProperties()->IsLookupItem(text)) DoNewLookupDisplayText(text);
  }
  TuiCustomEdit::AssignEditValue(Value);
}

bool TuiCustomTextEdit::CanAcceptText(const String& Text) {
  TVariant value(Text);
  if (!ActiveProperties()->IsValueInLookup(value, UsesEditFormat())) return false;
  // DoEditing comes after the lookup test, so that a refused text does not start an edit.
  if (GetUserAction() && !DoEditing()) return false;
  StoreEditValue(value);
  return true;
}

void TuiCustomTextEdit::DoNewLookupDisplayText(const String& Text) {
  if (Properties()->OnNewLookupDisplayText) Properties()->OnNewLookupDisplayText(this, Text);
  if (GetRepositoryItem() != nullptr) {
    // With a repository item, the effective properties are the item's. Its event follows the one
    // of the editor's own properties.
    auto* item = static_cast<TuiCustomTextEditProperties*>(EffectiveProperties());
    if (item->OnNewLookupDisplayText) item->OnNewLookupDisplayText(this, Text);
  }
}

// Works out the text and caret that inserting NewText would give, and stores neither. Use Text and
// SelStart just when the answer is true, since a late refusal leaves them partly set.
bool TuiCustomTextEdit::CheckNewText(const String& NewText, String& Text, Integer& SelStart) {
  TuiCustomTextEditProperties* properties = ActiveProperties();
  const TuiTextEditingStyle style = properties->GetEditingStyle();
  if (GetUserAction() && style == tesNoEdit) return false;
  // These styles replace the whole text, so everything is selected first.
  if (style == tesFixedList || style == tesNoEdit) SelectAllText();
  String current;
  GetInnerText(current);
  // Start and length are limited to the text, because substr raises on a start beyond the end.
  // Without the inner interface the caret counts as being at the end.
  const auto selStart = static_cast<size_t>(std::clamp<Integer>(
      FInnerTextEdit != nullptr ? FInnerTextEdit->GetSelStart() : static_cast<Integer>(current.size()), 0,
      static_cast<Integer>(current.size())));
  const auto selLength = std::min(
      static_cast<size_t>(std::max<Integer>(FInnerTextEdit != nullptr ? FInnerTextEdit->GetSelLength() : 0, 0)),
      current.size() - selStart);
  const String before = current.substr(0, selStart);
  const String after = current.substr(selStart + selLength);
  const Integer maxLength = properties->GetMaxLength();
  if (GetUserAction() && style == tesEdit && maxLength > 0) {
    // Only the room left is taken; nothing after the caret is lost.
    const Integer room = maxLength - CharCount(before) - CharCount(after);
    // An empty NewText, as when cutting, passes even if a program has set a text longer than the
    // limit; otherwise such a text could not be shortened.
    if (room <= 0 && !NewText.empty()) return false;
    const String inserted = NewText.substr(0, BytesOfChars(NewText, std::max<Integer>(room, 0)));
    if (inserted.empty() && !NewText.empty()) return false;
    // With a limit of 5, the text "abcd" and "bc" selected, before is "a", after is "d" and the
    // room is 3. Inserting "wxyz" takes "wxy" and gives "awxyd" with the caret at 4.
    Text = before + inserted + after;
    SelStart = static_cast<Integer>(before.size() + inserted.size());
  } else if (style == tesFixedList) {
    Text = NewText;
    SelStart = static_cast<Integer>(NewText.size());
  } else {
    // Changes by the program also come here, so the length limit does not apply to them.
    Text = before + NewText + after;
    SelStart = static_cast<Integer>(selStart + NewText.size());
  }
  TVariant value(Text);
  if (!properties->IsValueInLookup(value, UsesEditFormat())) return false;
  // Editing is requested last, once the text is known to be acceptable.
  if (GetUserAction() && !DoEditing()) return false;
  Text = VarToStr(value);
  return true;
}

void TuiCustomTextEdit::ReplaceSelectedText(const String& Text) {
  const bool saved = GetUserAction();
  if (Focused() || FProgramEdit) SetUserAction(true);
  // Puts back the earlier state and not simply false, because the call can come from within a user
  // action.
  TScopeExit restore([this, saved] { SetUserAction(saved); });
  String result;
  Integer caret = 0;
  if (!CheckNewText(Text, result, caret)) return;
  StoreEditValue(TVariant(result));
  // The caret is set after storing, since new text in the inner edit can move it.
  SetSelStart(caret);
}

void TuiCustomTextEdit::DeleteSelectedText() {
  const bool saved = GetUserAction();
  if (Focused() || FProgramEdit) SetUserAction(true);
  TScopeExit restore([this, saved] { SetUserAction(saved); });
  if (FInnerTextEdit == nullptr || FInnerTextEdit->GetSelLength() == 0) return;
  const Integer start = FInnerTextEdit->GetSelStart();
  String text;
  GetInnerText(text);
  text.erase(static_cast<size_t>(start), static_cast<size_t>(FInnerTextEdit->GetSelLength()));
  // The shortened text has to pass the same tests as a new one. If a list style has no such line,
  // nothing is deleted and the selection stays.
  if (CanAcceptText(text)) SetSelStart(start);
}

void TuiCustomTextEdit::SetTextByUser(const String& Text) {
  if (!DoEditing()) return;
  SetTextValue(Text);
  SetModified(true);
}

void TuiCustomTextEdit::CopySelectionToClipboard() {
  const TuiTextEditingStyle style = ActiveProperties()->GetEditingStyle();
  if (style == tesFixedList || style == tesNoEdit) SelectAllText();
  if (GetSelLength() > 0 && FInnerTextEdit != nullptr) FInnerTextEdit->CopyToClipboard();
}

void TuiCustomTextEdit::CutSelectionToClipboard() {
  if (FInnerTextEdit == nullptr || FInnerTextEdit->GetSelLength() == 0) return;
  if (Focused()) {
    SetUserAction(true);
    TScopeExit reset([this] { SetUserAction(false); });
    String text;
    Integer caret = 0;
    // CheckNewText serves here as a test of whether the cut is allowed. The inner edit then copies
    // and deletes by itself, so the computed text goes unused.
    if (CheckNewText(String(), text, caret)) GetInnerEdit()->CallDefaultWindowProc(WM_CUT, 0, 0);
    return;
  }
  FInnerTextEdit->CopyToClipboard();
  ReplaceSelectedText(String());
}

void TuiCustomTextEdit::PasteFromClipboard() {
  if (!Clipboard()->HasFormat(CF_TEXT)) return;
  const String text = Clipboard()->GetAsText();
  if (Focused()) {
    SetUserAction(true);
    TScopeExit reset([this] { SetUserAction(false); });
    String result;
    Integer caret = 0;
    // As with cutting, the result is used as a permission and the inner edit inserts the text
    // itself.
    if (CheckNewText(text, result, caret) && GetInnerEdit() != nullptr)
      GetInnerEdit()->CallDefaultWindowProc(WM_PASTE, 0, 0);
    return;
  }
  ReplaceSelectedText(text);
}

void TuiCustomTextEdit::ApplyPropertiesTextOption() {
  // Called when text is set from the value or by the program, which ends a completion the user had
  // begun.
  if (FLookupData) FCompletionActive = false;
}

void TuiCustomTextEdit::UpdateDisplayedText() {
  if (GetInnerEdit() != nullptr) GetInnerEdit()->GetControl()->Invalidate();
  if (HandleAllocated()) Invalidate();
}

void TuiCustomTextEdit::HandleValueChanged() {
  // Events are held until the handler is through, so that they see the finished state.
  SetChangeEventsLock(true);
  TScopeExit unlock([this] { SetChangeEventsLock(false, true); });
  if (FDisplayUpdating) {
    SaveModifiedState();
    TScopeExit restore([this] { RestoreModifiedState(); });
    TuiCustomEdit::HandleValueChanged();
  } else {
    TuiCustomEdit::HandleValueChanged();
  }
  if (!CanSelectAll()) UpdateDisplayedText();
}

void TuiCustomTextEdit::ValidateDisplayValue(TVariant& Value, String& ErrorText, bool& Error) {
  TuiCustomTextEditProperties* properties = ActiveProperties();
  // While a completion is active, the text of the found list item is validated, not the text typed
  // so far.
  if (properties->CanValidate() && properties->GetEditingStyle() == tesEdit && FLookupData && FCompletionActive) {
    String text;
    FLookupData->GetDisplayText(FLookupData->GetActiveKey(), text);
    Value = TVariant(text);
  }
  TuiCustomEdit::ValidateDisplayValue(Value, ErrorText, Error);
}

void TuiCustomTextEdit::HandlePropertiesChange(TuiCustomEditProperties* AProperties) {
  if (FInnerTextEdit == nullptr && GetInnerEdit() == nullptr) return TuiCustomEdit::HandlePropertiesChange(AProperties);
  TuiCustomTextEditProperties* properties = ActiveProperties();
  if (FLookupData) {
    FLookupData->PropertiesChanged();
    // Skipped while the change comes from the list itself, which would otherwise be searched for
    // its own item.
    if (!FLookupUpdateLock) FLookupData->TextChanged();
  }
  if (!CanSelectAll()) UpdateDisplayedText();
  FImeMode = properties->GetImeMode();
  FImeName = properties->GetImeName();
  if (FInnerTextEdit != nullptr) {
    FInnerTextEdit->SetAlignment(properties->GetAlignment()->GetHorz());
    FInnerTextEdit->SetUseLeftAlignmentOnEditing(properties->GetUseLeftAlignmentOnEditing());
    // In place, selecting on entry stays off in the inner edit, whatever the properties say.
    FInnerTextEdit->SetAutoSelect(properties->GetAutoSelect() && !GetInPlace());
    FInnerTextEdit->SetCharCase(properties->GetCharCase());
    FInnerTextEdit->SetEchoMode(properties->GetEchoMode());
    FInnerTextEdit->SetHideSelection(properties->GetHideSelection());
    FInnerTextEdit->SetMaxLength(properties->GetMaxLength());
    FInnerTextEdit->SetOEMConvert(properties->GetOEMConvert());
    FInnerTextEdit->SetImeMode(FImeMode);
    FInnerTextEdit->SetImeName(FImeName);
    FInnerTextEdit->SetPasswordChar(properties->GetPasswordChar());
  }
  // While a value is being posted, display and value are left alone.
  if (!GetPosting()) UpdateLookupFromText();
  UpdateDisplayedText();
  TuiCustomEdit::HandlePropertiesChange(AProperties);
}

// Brings text and value together after a change of the properties. The free style and tesNoEdit
// just show the value again, unless there is unsaved input. The list styles drop a text that is no
// longer in the list and then let the value follow the display.
void TuiCustomTextEdit::UpdateLookupFromText() {
  if (GetInnerEdit() == nullptr) return;
  const TuiTextEditingStyle style = ActiveProperties()->GetEditingStyle();
  if (style == tesEdit || style == tesNoEdit) {
    if (!GetValueModified()) UpdateDisplayFromValue();
    return;
  }
  String text;
  GetInnerText(text);
  if ((GetValueModified() && !GetValueValidated()) || (!GetInPlace())) {
    if (!text.empty() && !ActiveProperties()->IsLookupItem(text)) {
      SaveModifiedState();
      TScopeExit restore([this] { RestoreModifiedState(); });
      TVariant empty;
      ActiveProperties()->GetEmptyTextValue(empty);
      // Clearing the display is not the user's doing, so the modified state is kept around it.
      GetDataBinding()->PutDisplayValue(empty);
    }
    if (!GetValueModified()) UpdateValueFromDisplay();
  } else {
    UpdateDisplayFromValue();
  }
}

void TuiCustomTextEdit::UpdateFromLookupSelection() {
  String text;
  FLookupData->GetDisplayText(FLookupData->GetActiveKey(), text);
  const TVariant value(text);
  // Editing is requested when the chosen item differs from the value; choosing the same one again
  // needs no permission.
  if (!SameVariants(value, GetEditValue()) && !DoEditing()) return;
  const bool changed = !SameVariants(value, GetEditValue());
  SaveModifiedState();
  FLookupUpdateLock = true;
  {
    // This scope ends before SetModified below. Restored later, the saved state would overwrite
    // the new mark.
    TScopeExit restore([this] {
      FLookupUpdateLock = false;
      RestoreModifiedState();
    });
    SetEditValueByUser(value);
  }
  if (changed) SetModified(true);
  SelectAllText();
}

Integer TuiCustomTextEdit::GetLookupItemIndex() { return FLookupData ? FLookupData->GetActiveKey() : -1; }

void TuiCustomTextEdit::SetLookupItemIndex(Integer Index) {
  if (!FLookupData) return;
  const Integer before = GetLookupItemIndex();
  // Clicks are held back while key and value change, so that a single Click follows at the end,
  // and just when the item is really another one.
  AdjustClickLock(true);
  {
    TScopeExit unlock([this] { AdjustClickLock(false); });
    FLookupData->SetActiveKeyIndex(Index);
    String text;
    FLookupData->GetDisplayText(FLookupData->GetActiveKey(), text);
    if (!SameVariants(TVariant(text), GetEditValue())) {
      FLookupUpdateLock = true;
      TScopeExit reset([this] { FLookupUpdateLock = false; });
      SetEditValueFromInner(TVariant(text));
    }
  }
  if (GetLookupItemIndex() != before) {
    SetModifiedSinceEnter(false);
    Click();
  }
}

// ---------------------------------------------------------------- keys

bool TuiCustomTextEdit::LocateAndComplete(String& Text) {
  String tail;
  const bool found = FLookupData->LocateText(Text, tail, false);
  FCompletionActive = found;
  if (Text.empty()) {
    FCompletionActive = false;
    if (ActiveProperties()->GetEditingStyle() != tesFixedList) StoreEditValue(TVariant(String()));
  }
  if (found) {
    GetDataBinding()->PutDisplayValue(TVariant(Text + tail));
    SetSelStart(static_cast<Integer>(Text.size()));
    SetSelLength(static_cast<Integer>(tail.size()));
  }
  UpdateDisplayedText();
  return found;
}

void TuiCustomTextEdit::HandleKeyPress(char& Key) {
  if (FInnerTextEdit != nullptr) FInnerTextEdit->SetKeyHandled(false);
  TuiCustomEdit::HandleKeyPress(Key);
  // Key 0 means that the key was used up, here and on return to the caller.
  if (Key == 0) return;
  TuiCustomTextEditProperties* properties = ActiveProperties();
  const TuiTextEditingStyle style = properties->GetEditingStyle();
  FLookupUpdateLock = false;
  SetUserAction(true);
  // LocateAndComplete overwrites the flag and moves the active item, so both are noted before the
  // search.
  const bool completionBefore = FCompletionActive;
  const Integer keyBefore = GetLookupItemIndex();
  AdjustClickLock(true);
  bool completed = false;
  {
    TScopeExit unlock([&] {
      AdjustClickLock(false);
      SetUserAction(false);
    });
    const bool lookup = FLookupData != nullptr && !FLookupData->IsEmpty();
    const bool canComplete =
        lookup && ((style == tesEdit && properties->GetIncrementalSearch()) || style == tesEditList || style == tesFixedList);
    // Without type-ahead there is no typed prefix that Backspace could shorten.
    if (style == tesFixedList && !properties->GetTypeAheadInFixedList() && Key == '\b') {
      Key = 0;
      FCompletionActive = false;
      return;
    }
    String text;
    GetInnerText(text);
    const Integer selStart = FInnerTextEdit != nullptr ? FInnerTextEdit->GetSelStart() : 0;
    const Integer selLength = FInnerTextEdit != nullptr ? FInnerTextEdit->GetSelLength() : 0;
    if (Key == '\b' && canComplete) {
      // Treats everything behind the caret as completed text, so Backspace shortens the part
      // before it. With "Berlin" and the caret at 3, the prefix "Ber" becomes "Be" and is searched
      // again.
      if (style == tesEditList && !text.empty() && !FCompletionActive) {
        SetSelLength(static_cast<Integer>(text.size()) - selStart);
        FCompletionActive = true;
      }
      if (FCompletionActive) {
        String prefix = text.substr(0, static_cast<size_t>(selStart));
        if (!prefix.empty()) prefix.pop_back();
        FLookupUpdateLock = true;
        LocateAndComplete(prefix);
        completed = true;
        if (style == tesFixedList) Key = 0;
      }
    } else if (static_cast<unsigned char>(Key) > 31 && canComplete) {
      // In the free style, completion needs a selection, a running completion or the caret at the
      // end. A character typed in the middle is simply inserted.
      const bool caretAllows = style != tesEdit || selLength > 0 || FCompletionActive ||
                               (selStart == static_cast<Integer>(text.size()));
      if (caretAllows) {
        FLookupUpdateLock = true;
        String search;
        // A selection is replaced by the key: "Be" with "rlin" selected and an n typed gives
        // "Ben". Without one, the key goes in at the caret, so "Brlin" with an e at 1 gives
        // "Berlin". A fixed list starts with the key alone.
        if (selLength > 0)
          search = text.substr(0, static_cast<size_t>(selStart)) + Key;
        else if (style != tesFixedList)
          search = text.substr(0, static_cast<size_t>(selStart)) + Key + text.substr(static_cast<size_t>(selStart));
        else
          search = String(1, Key);
        // With type-ahead, a running completion goes on from the prefix even when no selection is
        // left, as after typing an item to its end.
        if (style == tesFixedList && completionBefore && properties->GetTypeAheadInFixedList())
          search = text.substr(0, static_cast<size_t>(selStart)) + Key;
        String attempt = search;
        bool found = LocateAndComplete(attempt);
        // If no line begins with the longer text, a fixed list starts a new search with the last
        // key.
        if (!found && style == tesFixedList) {
          attempt = String(1, Key);
          found = LocateAndComplete(attempt);
        }
        if (found) {
          Key = 0;
          // In the list styles a character that leads to no item is swallowed. In the free style
          // the key is left for the inner edit to insert.
          completed = true;
        } else if (style == tesEditList || style == tesFixedList) {
          Key = 0;
          // The failed search switched completion off; putting it back lets the next key go on
          // from the old prefix.
          if (style == tesFixedList && properties->GetTypeAheadInFixedList()) FCompletionActive = completionBefore;
        }
      }
    }
  }
  // Runs after the click lock and the user action have ended, once for the whole key.
  if (GetLookupItemIndex() != keyBefore) FlagModifiedAndClick();
  if (completed) Key = 0;
  if (Key != 0 && FInnerTextEdit != nullptr) FInnerTextEdit->SetKeyHandled(false);
}

void TuiCustomTextEdit::NavigateLookup(Integer Direction) {
  SetChangeEventsLock(true);
  AdjustClickLock(true);
  TScopeExit unlock([this] {
    AdjustClickLock(false);
    SetChangeEventsLock(false, true);
  });
  const Integer before = GetLookupItemIndex();
  FLookupData->Go(static_cast<TuiLookupDirection>(Direction), false);
  // Marking, clicking and posting depend on the item having changed, so a key pressed at the end
  // of the list has no effect. FLookupData must exist; HandleKeyDown checks it.
  if (GetLookupItemIndex() != before) {
    FlagModifiedAndClick();
    if (CanPostImmediately() && ActiveProperties()->ImmediatePost && ValidateValue(true)) PostValue(false);
  }
}

void TuiCustomTextEdit::HandleKeyDown(Word& Key, TShiftState Shift) {
  TuiCustomTextEditProperties* properties = ActiveProperties();
  const TuiTextEditingStyle style = properties->GetEditingStyle();
  // These keys do nothing within a fixed list, so they end the completion and go to the host.
  if (style == tesFixedList && !IsClickKey(Key, Shift) && (Key == VK_LEFT || Key == VK_RIGHT || Key == VK_DELETE)) {
    FCompletionActive = false;
    if (OnPassKeyToHost) OnPassKeyToHost(this, Key, Shift);
    Key = 0;
    return;
  }
  // The inherited handler may clear Key, so the Enter test below uses this copy.
  const Word pressed = Key;
  const bool completionBefore = FCompletionActive;
  TuiCustomEdit::HandleKeyDown(Key, Shift);
  // Enter takes over the item that the completion found.
  if (pressed == VK_RETURN && completionBefore && FLookupData) {
    FLookupData->SelectItem();
    SelectAllText();
  }
  // The Windows key codes from 33 to 46: paging, End, Home, the arrows and, up to Delete, a few
  // more such as Insert, which land in the default branch.
  if (Key >= VK_PRIOR && Key <= VK_DELETE) {
    const Integer selLength = FInnerTextEdit != nullptr ? FInnerTextEdit->GetSelLength() : 0;
    switch (Key) {
      case VK_LEFT:
      case VK_RIGHT:
        // Closes the selection on the side of the arrow: with start 2 and length 3, Left gives 2
        // and Right gives 5. The key is used up, or the caret would move one further. A length
        // above 0 also proves that FInnerTextEdit is set.
        if (!Shift.Contains(ssShift) && selLength > 0) {
          const Integer start = FInnerTextEdit->GetSelStart();
          SetSelStart(Key == VK_LEFT ? start : start + selLength);
          SetSelLength(0);
          Key = 0;
        }
        FCompletionActive = false;
        break;
      case VK_DELETE:
        if (style == tesEditList) {
          if (OnPassKeyToHost) OnPassKeyToHost(this, Key, Shift);
          Key = 0;
        } else {
          FCompletionActive = false;
        }
        break;
      default: {
        // Home and End walk the list in a fixed list; in the other styles they are left for the
        // inner edit to move the caret.
        const bool nav = Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN ||
                         (style == tesFixedList && (Key == VK_HOME || Key == VK_END));
        if (nav && FLookupData && AllowsLookupInput(0) && !FLookupData->IsEmpty()) {
          Integer direction = ldNext;
          switch (Key) {
            case VK_PRIOR: direction = Shift.Contains(ssCtrl) ? ldFirst : ldPageBack; break;
            case VK_NEXT: direction = Shift.Contains(ssCtrl) ? ldLast : ldPageForward; break;
            case VK_END: direction = ldLast; break;
            case VK_HOME: direction = ldFirst; break;
            case VK_UP: direction = ldPrevious; break;
            default: direction = ldNext; break;
          }
          NavigateLookup(direction);
          Key = 0;
        } else if (Key != VK_HOME && Key != VK_END) {
          if (OnPassKeyToHost) OnPassKeyToHost(this, Key, Shift);
          Key = 0;
        }
        break;
      }
    }
  }
  if (Key == VK_END && style != tesFixedList && (FInnerTextEdit == nullptr || FInnerTextEdit->GetSelLength() == 0))
    FCompletionActive = false;
  if (Key != 0 && FInnerTextEdit != nullptr) FInnerTextEdit->SetKeyHandled(false);
}

void TuiCustomTextEdit::KeyPress(char& Key) {
  if (Key == '\x1B' && GetEscapeHandled() && FEscapeFlag && !IsPopupVisible()) FEscapeFlag = false;
  TuiCustomEdit::KeyPress(Key);
}

void TuiCustomTextEdit::DoExit() {
  TuiCustomEdit::DoExit();
  FCompletionActive = false;
}

// ---------------------------------------------------------------- layout

void TuiCustomTextEdit::AdjustInnerEditPosition() {
  // Moving the inner edit can lead back here, which the guard stops.
  if (GetInnerEdit() == nullptr || FLayoutGuard) return;
  FLayoutGuard = true;
  TScopeExit reset([this] { FLayoutGuard = false; });
  const Integer h = GetLineHeight();
  const TRect client = ViewInfo()->ClientArea;
  std::unique_ptr<TuiCustomEditViewData> data = CreateViewData();
  const TRect margins = data->InplaceLayout.Margins;
  Integer top = client.Top + margins.Top;
  switch (ActiveProperties()->GetAlignment()->GetVert()) {
    case taBottomJustify: top = client.Bottom - h - margins.Bottom; break;
    // With a client area from 0 to 21, a line of 13 and margins of 1, top is 1 + (21 - 13 - 1 - 1)
    // / 2 = 4.
    case taVCenter: top = client.Top + margins.Top + (client.Height() - h - margins.Top - margins.Bottom) / 2; break;
    default: break;
  }
  // A line higher than the area would start above it. A line of 30 in the same area gives -4 and
  // is put back to 1, so the top of the text stays visible.
  top = std::max(top, client.Top + margins.Top);
  const TRect bounds{client.Left + margins.Left, top, client.Left + margins.Left + client.Width() - margins.Left -
                                                         margins.Right + 1,
                     top + h};
  TWinControl* inner = GetInnerEdit()->GetControl();
  // Bounds that are already right are not set again, which spares the inner edit a needless move.
  if (inner->GetBoundsRect() != bounds) {
    auto* edit = dynamic_cast<TuiCustomInnerTextEdit*>(inner);
    if (edit != nullptr) edit->LockInnerChanges(false);
    inner->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
  }
}

void TuiCustomTextEdit::UpdateInnerEditAppearance() {
  if (GetInnerEdit() == nullptr || IsCreating()) return;
  TWinControl* inner = GetInnerEdit()->GetControl();
  // Colour and font are set under the lock so that the inner edit does not treat them as changes
  // of its own. The colour comes after Assign, which would overwrite it.
  GetInnerEdit()->LockInnerChanges(true);
  TScopeExit unlock([this] { GetInnerEdit()->LockInnerChanges(false); });
  inner->SetColor(ViewInfo()->BackColor);
  inner->GetFont()->Assign(GetFont());
  inner->GetFont()->SetColor(ViewInfo()->TextColor);
}

bool TuiCustomTextEdit::RefreshContainer(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent) {
  const bool result = TuiCustomEdit::RefreshContainer(P, Button, Shift, IsMouseEvent);
  if (result) UpdateInnerEditAppearance();
  return result;
}

// ---------------------------------------------------------------- messages

void TuiCustomTextEdit::WndProc(TMessage& Message) {
  // Tested outside the switch, because a number registered at run time cannot be a case label.
  if (Message.Msg == gSpellCheckerAutoCorrect) {
    // Only a spell-checking service of this thread may send it, and none
    // exists: the pointer in LParam is never read.
    Message.Result = 0;
    return;
  }
  switch (Message.Msg) {
    case WM_SETTEXT: {
      // A WM_SETTEXT that arrives while one is being handled goes on to the inherited handler and
      // is not tested again.
      if (FSetTextGuard) break;
      Message.Result = 0;
      FSetTextGuard = true;
      TScopeExit reset([this] { FSetTextGuard = false; });
      const char* text = reinterpret_cast<const char*>(Message.LParam);
      // A null pointer counts as an empty text. The result is 1 if the text was taken and 0 if
      // not.
      if (IsTextAcceptable(text != nullptr ? String(text) : String())) Message.Result = 1;
      return;
    }
    case WM_GETTEXT: {
      const auto size = static_cast<size_t>(Message.WParam);
      if (size < 1 || Message.LParam == 0) {
        Message.Result = 0;
        return;
      }
      String text;
      if (FSavedTextValid)
        text = FSavedText;
      else
        GetTextForLookup(text);
      // The size includes the closing zero. With a size of 4, "abcdef" is cut to "abc" and the
      // result is 3.
      if (text.size() > size - 1) text.resize(size - 1);
      std::memcpy(reinterpret_cast<char*>(Message.LParam), text.c_str(), text.size() + 1);
      Message.Result = static_cast<LRESULT>(text.size());
      return;
    }
    case WM_GETTEXTLENGTH: {
      String text;
      // Has to choose its text just as WM_GETTEXT does, since GetTextValue sizes its buffer from
      // this answer.
      if (FSavedTextValid)
        text = FSavedText;
      else
        GetTextForLookup(text);
      Message.Result = static_cast<LRESULT>(text.size());
      return;
    }
    case WM_CLEAR:
      // Clearing needs a writable editor with data behind it; otherwise the message is dropped.
      if (!ActiveProperties()->GetReadOnly() && GetDataBinding()->IsDataAvailable()) DeleteSelectedText();
      return;
    case WM_SETFOCUS:
      // The inner window must exist before the focus can move to it. While the handle is being
      // destroyed, none may be created.
      if (GetInnerEdit() != nullptr && !GetInPlace() && !GetControlState().Contains(csDestroyingHandle))
        GetInnerEdit()->GetControl()->HandleNeeded();
      break;
    default: break;
  }
  TuiCustomEdit::WndProc(Message);
}
