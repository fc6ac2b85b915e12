/*
 * Lets a mask decide what a text edit shows, accepts and stores. The properties keep the mask and
 * its kind and turn the kind into a function that creates a mode. The editor owns one mode, hands
 * it keys, selection changes and texts, and the mode acts back on the editor through TModeLink. A
 * mode made without an editor serves the properties alone, to test a new mask or to format a
 * value. Without a mask, the handlers for keys, clipboard and storing pass straight to the text
 * edit. FValueText caches the mode's value text and must be refreshed when the value or the mask
 * changes.
 */
#include "uiMaskEdit.h"

#include "Clipboard.h"
#include "SystemSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "uiEditConsts.h"

namespace {

// Counts nested InitializeMaskEditUnit calls, so that the first one registers and the last
// Finalize unregisters.
int gUnitUsers = 0;

// Blank means made up of spaces, tabs, line feeds, form feeds, carriage returns or zero bytes. An
// empty string is blank too, as the loop finds nothing to object to.
bool IsBlankMask(const String& S) {
  for (char C : S)
    if (!(C == ' ' || C == 0 || C == 9 || C == 10 || C == 12 || C == 13)) return false;
  return true;
}

template <class TMode>
std::unique_ptr<TuiMaskEditCustomMode> CreateMode(TuiCustomMaskEdit* Editor, IuiMaskEditModeProperties* Properties);

}  // namespace

// The mode's view of its editor.
class TuiCustomMaskEdit::TModeLink : public IuiMaskEditModeEditor {
 public:
  // The link does not own the editor; the editor owns the link, so FEdit stays valid for as long
  // as the link exists.
  explicit TModeLink(TuiCustomMaskEdit* Edit) : FEdit(Edit) {}

  bool LacksInnerEdit() const override { return FEdit->LacksInnerEdit(); }
  bool HasWindow() const override { return FEdit->HandleAllocated(); }
  bool IsMasked() const override { return FEdit->IsMasked(); }
  String GetDisplayText() const override {
    String Text;
    FEdit->GetInnerText(Text);
    return Text;
  }
  Integer GetSelStart() const override { return FEdit->GetSelStart(); }
  Integer GetSelLength() const override { return FEdit->GetSelLength(); }
  // The caret is taken to be at the end of the selection, whichever way it was made: start 2 and
  // length 3 give 5.
  Integer GetCaretIndex() const override { return FEdit->GetSelStart() + FEdit->GetSelLength(); }
  void SetSelStartGuarded(Integer Value) override { FEdit->SetSelStartGuarded(Value); }
  void SetSelLengthGuarded(Integer Value) override { FEdit->SetSelLengthGuarded(Value); }
  // Replacing the inner text can move the caret, so its position is read first and put back under
  // the guard. WriteDisplayText goes through the data binding instead and leaves the caret to it.
  void PutValueIntoInnerEdit(const String& Text) override {
    const Integer Start = FEdit->GetSelStart();
    FEdit->PutValueIntoInnerEdit(TVariant(Text));
    FEdit->SetSelStartGuarded(Start);
  }
  void WriteDisplayText(const String& Text) override { FEdit->GetDataBinding()->PutDisplayValue(TVariant(Text)); }
  void SetEditValueByUser(const String& Text) override { FEdit->SetEditValueByUser(TVariant(Text)); }
  bool IsValueModified() const override { return FEdit->GetValueModified(); }
  String GetInnerText() const override { return GetDisplayText(); }
  // Formats the stored edit value as it would be shown in the present focus state, without reading
  // or changing the inner edit.
  String GetPreparedEditValue() const override {
    TVariant Display;
    FEdit->ActiveProperties()->PrepareDisplayValue(FEdit->GetEditValue(), Display, FEdit->Focused());
    return VarToStr(Display);
  }
  void SendKeyToSelf(Word Key) override { FEdit->SendKeyToSelf(Key); }
  void SendCharToSelf(char C) override { FEdit->SendCharToSelf(C); }
  bool GetShiftFlag() const override { return FEdit->GetShiftFlag(); }
  void SetShiftFlag(bool Value) override { FEdit->SetShiftFlag(Value); }
  bool AcceptsCharAt(char& C, Integer Position) override { return FEdit->AcceptsCharAt(C, Position); }
  void Beep() override { SystemBeep(0); }

 private:
  TuiCustomMaskEdit* FEdit;
};

namespace {

// Each instance has the signature of TuiMaskEditModeClass, so its address can stand for a mode
// type. Without an editor the mode gets a null link and has just the properties to work with.
template <class TMode>
std::unique_ptr<TuiMaskEditCustomMode> CreateMode(TuiCustomMaskEdit* Editor, IuiMaskEditModeProperties* Properties) {
  return std::make_unique<TMode>(Editor ? Editor->ModeLink() : nullptr, Properties);
}

}  // namespace

// ---------------------------------------------------------------- properties

TuiCustomMaskEditProperties::TuiCustomMaskEditProperties(TPersistent* AOwner) : TuiCustomTextEditProperties(AOwner) {
  ValidateOnEnter = true;
}

TuiCustomMaskEditProperties::~TuiCustomMaskEditProperties() = default;

// A kind that is neither of the two tested gets the RegExprEx mode, so a new kind needs its own
// line here.
TuiMaskEditModeClass TuiCustomMaskEditProperties::GetModeClass(TuiEditMaskKind Kind) {
  if (Kind == emkStandard) return &CreateMode<TuiMaskEditStandardMode>;
  if (Kind == emkRegExpr) return &CreateMode<TuiMaskEditRegExprMode>;
  return &CreateMode<TuiMaskEditRegExprExMode>;
}

// The provider is asked for the standard kind alone. A regular expression kind returns its stored
// mask even when that is blank, and without a provider a blank standard mask comes back as an
// empty string.
String TuiCustomMaskEditProperties::GetEditMask() {
  if (FMaskKind == emkStandard && IsBlankMask(FEditMask))
    return GetDefaultValuesProvider() != nullptr ? GetDefaultValuesProvider()->DefaultEditMask() : String();
  return FEditMask;
}

bool TuiCustomMaskEditProperties::IsMasked() { return !IsBlankMask(GetEditMask()); }

void TuiCustomMaskEditProperties::SetEditMask(const String& Value) {
  // The comparison is with the effective mask. If nothing is stored and the provider gives "00",
  // setting "00" stores it, but the editors see the same mask as before and get no signal.
  if (Value == GetEditMask()) {
    FEditMask = Value;
    return;
  }
  // A bad expression raises here, before anything is stored.
  GetModeClass(FMaskKind)(nullptr, this)->ApplyMask(Value);
  // The mode that tested the mask is already gone. The editor's own mode takes the mask over in
  // HandlePropertiesChange, after the signal.
  FEditMask = Value;
  SignalChanged();
}

void TuiCustomMaskEditProperties::SetMaskKind(TuiEditMaskKind Value) { SetField(FMaskKind, Value); }

void TuiCustomMaskEditProperties::SetAlwaysShowBlanksAndLiterals(bool Value) {
  SetField(FAlwaysShowBlanksAndLiterals, Value);
}

// A character case other than normal forces the flag on: with ecUpperCase, passing false still
// stores true.
void TuiCustomMaskEditProperties::SetCaseInsensitive(bool Value) {
  FCaseInsensitive = GetCharCase() != ecNormal ? true : Value;
  SignalChanged();
}

// The flag is set before the inherited call, so it is in place when the new case becomes known.
// Going back to ecNormal leaves it on.
void TuiCustomMaskEditProperties::ChangeCharCase(TEditCharCase Value) {
  if (Value == ecUpperCase || Value == ecLowerCase) FCaseInsensitive = true;
  TuiCustomTextEditProperties::ChangeCharCase(Value);
}

// With a mask, the maximum length is held at 0. SetMaxLength(10) arrives here with 10 stored, and
// the call below turns it into 0. That call runs this method again, which the guard stops.
// Unlocking happens before the guard is cleared, so whatever it sets off still finds the guard up.
void TuiCustomMaskEditProperties::MaxLengthChanged() {
  if (!IsMasked()) return TuiCustomTextEditProperties::MaxLengthChanged();
  if (FMaxLengthGuard) return;
  FMaxLengthGuard = true;
  TScopeExit reset([this] { FMaxLengthGuard = false; });
  LockUpdates();
  TScopeExit unlock([this] { UnlockUpdates(); });
  SetMaxLength(0);
}

// Without a class the text edit's constructor creates no lookup data, so a masked editor has to
// cope with a null FLookupData.
TuiTextEditLookupDataClass TuiCustomMaskEditProperties::GetLookupDataClass() {
  return IsMasked() ? nullptr : TuiCustomTextEditProperties::GetLookupDataClass();
}

void TuiCustomMaskEditProperties::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TuiCustomMaskEditProperties*>(Source);
  if (Other == nullptr) return TuiCustomTextEditProperties::Assign(Source);
  LockUpdates();
  TScopeExit unlock([this] { UnlockUpdates(); });
  TuiCustomTextEditProperties::Assign(Source);
  // The kind goes first, because SetEditMask tests the mask with a mode of the current kind and
  // would raise on a mask written for another one.
  SetMaskKind(Other->GetMaskKind());
  // The effective mask is copied, so a default from the source's provider becomes a stored mask
  // here.
  SetEditMask(Other->GetEditMask());
  // Comes after the inherited Assign, which sets the character case and may switch this flag on.
  SetCaseInsensitive(Other->GetCaseInsensitive());
  SetIgnoreMaskBlank(Other->GetIgnoreMaskBlank());
  SetAlwaysShowBlanksAndLiterals(Other->GetAlwaysShowBlanksAndLiterals());
}

void TuiCustomMaskEditProperties::NotifyOwnerChanged() {
  // DisplayMode compares kind and mask alone. Other settings, such as the case, reach a display
  // mode by its being dropped here and made again when next needed.
  FDisplayMode.reset();
  TuiCustomTextEditProperties::NotifyOwnerChanged();
}

// A mask can format whatever text it gets, so the lookup test of the text edit applies to unmasked
// editors alone.
bool TuiCustomMaskEditProperties::AcceptsDisplayValue(const TVariant& Value, bool IsEditing) {
  return IsMasked() || TuiCustomTextEditProperties::AcceptsDisplayValue(Value, IsEditing);
}

// Keeps one mode between calls and builds a new one when kind or mask differ. The result is null
// for a blank mask, and it belongs to the properties, so callers must not keep it across a change.
TuiMaskEditCustomMode* TuiCustomMaskEditProperties::DisplayMode() {
  const String Mask = GetEditMask();
  if (IsBlankMask(Mask)) {
    FDisplayMode.reset();
    return nullptr;
  }
  if (!FDisplayMode || FDisplayMode->ModeKind() != FMaskKind || FDisplayMode->GetMask() != Mask) {
    FDisplayMode = GetModeClass(FMaskKind)(nullptr, this);
    FDisplayMode->ApplyMask(Mask);
  }
  return FDisplayMode.get();
}

void TuiCustomMaskEditProperties::PrepareDisplayValue(const TVariant& EditValue, TVariant& DisplayValue,
                                                      bool IsFocused) {
  IuiEditDefaultValuesProvider* Provider = GetDefaultValuesProvider();
  // Away from the focus, a display format of the provider takes precedence over the mask.
  if (!IsMasked() || (!IsFocused && Provider != nullptr && Provider->HasDisplayFormat(false)))
    return TuiCustomTextEditProperties::PrepareDisplayValue(EditValue, DisplayValue, IsFocused);
  TuiMaskEditCustomMode* Mode = DisplayMode();
  const String Text = EditValue.IsNull() ? String() : VarToStr(EditValue);
  String Result;
  // A standard mask shows in full while focused or when blanks and literals are always wanted;
  // otherwise just the value text appears. The other kinds take the first branch in either state.
  // StoreEditValue makes the same choice and has to stay in step.
  if (IsFocused || FMaskKind != emkStandard || FAlwaysShowBlanksAndLiterals)
    Mode->FormatDisplayText(Text, false, Result);
  else
    Mode->GetValueText(Text, false, Result);
  DisplayValue = TVariant(Result);
}

void TuiCustomMaskEditProperties::ValidateDisplayValue(TVariant& DisplayValue, String& ErrorText, TuiCustomEdit* Edit,
                                                       bool& Error) {
  auto* MaskEdit = dynamic_cast<TuiCustomMaskEdit*>(Edit);
  // An error found earlier keeps its text. The inherited check runs in either case and receives
  // the error state.
  if (!Error && MaskEdit != nullptr && MaskEdit->IsMasked() &&
      !MaskEdit->GetMode()->IsValueComplete(VarToStr(DisplayValue))) {
    Error = true;
    ErrorText = GetResourceStringText(&suiMaskEditInvalidEditValue);
  }
  TuiCustomTextEditProperties::ValidateDisplayValue(DisplayValue, ErrorText, Edit, Error);
}

// ---------------------------------------------------------------- editor

TuiCustomMaskEdit::TuiCustomMaskEdit(TComponent* AOwner, bool AInPlace, TuiCustomEditPropertiesClass APropertiesClass)
    : TuiCustomTextEdit(AOwner, AInPlace, APropertiesClass != nullptr ? APropertiesClass : GetPropertiesClass()),
      FLink(std::make_unique<TModeLink>(this)) {
  // The base constructor has already handled the properties, but a virtual call made there does
  // not reach this class. The mode is therefore created here and the properties are handled once
  // more, now with the mask.
  InitializeMode();
  HandlePropertiesChange(ActiveProperties());
}

TuiCustomMaskEdit::~TuiCustomMaskEdit() {
  Destroying();
  // The mode works through FLink, so it goes while the link and the editor are still there. A late
  // selection change finds FMode null and does nothing.
  FMode.reset();
}

IuiMaskEditModeEditor* TuiCustomMaskEdit::ModeLink() { return FLink.get(); }

void TuiCustomMaskEdit::InitializeMode() {
  // The first properties change replaces it with the mode of the mask kind.
  FMode = std::make_unique<TuiMaskEditStandardMode>(FLink.get(), ActiveProperties());
  FShift = false;
}

// Lets the inner edit carry out a key itself. While the message is sent, FInternalKey makes
// HandleKeyDown and HandleKeyPress return at once; without it the mode would get its own key back
// and could send it again without end.
void TuiCustomMaskEdit::SendKeyToSelf(Word Key) {
  if (GetInnerEdit() == nullptr) return;
  FInternalKey = true;
  TScopeExit reset([this] { FInternalKey = false; });
  ::SendMessageA(GetInnerEdit()->GetControl()->GetHandle(), WM_KEYDOWN, Key, 0);
}

// The same for a character. The cast to BYTE keeps characters above 127 from being widened to a
// negative number: -23 is sent as 233.
void TuiCustomMaskEdit::SendCharToSelf(char C) {
  if (GetInnerEdit() == nullptr) return;
  FInternalKey = true;
  TScopeExit reset([this] { FInternalKey = false; });
  ::SendMessageA(GetInnerEdit()->GetControl()->GetHandle(), WM_CHAR, static_cast<BYTE>(C), 0);
}

// The inner edit reports a changed selection to HandleInnerSelectionChange. The guard keeps a move
// made by the mode from coming back to the mode as if the user had made it.
void TuiCustomMaskEdit::SetSelStartGuarded(Integer Value) {
  FSelectionGuard = true;
  TScopeExit reset([this] { FSelectionGuard = false; });
  SetSelStart(Value);
}

void TuiCustomMaskEdit::SetSelLengthGuarded(Integer Value) {
  FSelectionGuard = true;
  TScopeExit reset([this] { FSelectionGuard = false; });
  SetSelLength(Value);
}

// Keeps the mode's text equal to what the editor shows after a change it did not make itself.
// AcceptsModeText lets a descendant hold the text back.
void TuiCustomMaskEdit::PassTextToMode(const String& Text) {
  if (IsMasked() && AcceptsModeText()) FMode->SetModeText(Text);
}

void TuiCustomMaskEdit::StoreTextAsValue() { StoreEditValue(TVariant(GetText())); }

void TuiCustomMaskEdit::Loaded() {
  TuiCustomTextEdit::Loaded();
  if (!IsMasked()) return;
  SetChangeEventsLock(true, false);
  TScopeExit unlock([this] { SetChangeEventsLock(false, false); });
  // While loading, StoreEditValue passed the value on without the mask. Storing the text once more
  // takes it through the mode, with change events locked because this is no edit by the user.
  StoreTextAsValue();
}

void TuiCustomMaskEdit::HandleValueChanged() {
  // The value text is renewed before the inherited call, so that handlers fired from there read
  // the new text through GetTextForLookup.
  if (IsMasked()) {
    String Inner;
    GetInnerText(Inner);
    FMode->GetValueText(Inner, true, FValueText);
  }
  TuiCustomTextEdit::HandleValueChanged();
}

void TuiCustomMaskEdit::HandlePropertiesChange(TuiCustomEditProperties* AProperties) {
  if (!FMode || !FLink) return TuiCustomTextEdit::HandlePropertiesChange(AProperties);
  TuiCustomMaskEditProperties* Properties = ActiveProperties();
  // This method writes to the properties itself, for instance with SetMaxLength(0), so changes are
  // locked to keep those writes from leading back here.
  Properties->SetChangesLocked(true);
  TScopeExit unlock([Properties] { Properties->SetChangesLocked(false); });
  // The differences are worked out before anything is touched, since the steps below clear the
  // stored mask and replace the mode they are measured against.
  const String Mask = Properties->GetEditMask();
  // A changed format counts as a new mask even if the mask's text is the same.
  const bool MaskChanged = Mask != FMode->GetMask() || Properties->GetFormatChanging();
  const bool KindChanged = FMode->ModeKind() != Properties->GetMaskKind();
  const bool CaseChanged = static_cast<Byte>(Properties->GetCharCase()) != FMode->GetRecordedCharCase();
  bool StoredCleared = false;
  if (KindChanged) {
    // A standard mask means something else as a regular expression, so crossing that border drops
    // the stored mask. Between the two regular expression kinds it is kept.
    if ((FMode->ModeKind() == emkStandard) != (Properties->GetMaskKind() == emkStandard)) {
      Properties->FEditMask.clear();
      StoredCleared = true;
    }
    FMode = Properties->GetModeClass(Properties->GetMaskKind())(this, Properties);
    const String Current = Properties->GetEditMask();
    FMode->ApplyMask(Current);
    if (!IsBlankMask(Current)) FMode->SynchronizeText();
  }
  if (MaskChanged) {
    Properties->SetMaxLength(0);
    FMode->ApplyMask(Mask);
    // Puts back a mask that arrived together with the new kind. Say the mode had "000": if mask
    // and kind both changed, the new mask differs from "000" and is stored again. If just the kind
    // changed, the mask still equals "000", this block is skipped and the stored mask stays empty.
    if (StoredCleared) Properties->FEditMask = Mask;
    if (!IsBlankMask(Mask)) {
      FMode->SynchronizeText();
    } else if (FMode->ModeKind() == emkStandard && HandleAllocated() && GetSelLength() == 1) {
      SetSelLengthGuarded(0);
    }
  }
  if (CaseChanged) {
    if (Properties->GetCharCase() == ecNormal) {
      if (GetInnerTextEdit() != nullptr) GetInnerTextEdit()->SetCharCase(ecNormal);
      FMode->SynchronizeText();
    }
    FMode->SetRecordedCharCase(static_cast<Byte>(Properties->GetCharCase()));
  }
  // A null value is left alone while there is an inner edit.
  if (LacksInnerEdit() || !GetEditValue().IsNull())
    if (IsMasked()) FMode->InitEditValue();
  // The inherited handler must run with changes unlocked, so the lock ends here. Dismiss keeps the
  // scope exit from unlocking twice; until this point it covers exceptions.
  unlock.Dismiss();
  Properties->SetChangesLocked(false);
  if (auto* RegExprMode = dynamic_cast<TuiMaskEditRegExprMode*>(FMode.get())) RegExprMode->UpdateCaseInsensitive();
  TuiCustomTextEdit::HandlePropertiesChange(AProperties);
  FMode->SetRecordedEchoMode(static_cast<Byte>(Properties->GetEchoMode()));
  // The same inner text can have another value text under the new settings, so the cache is
  // renewed last, once the display is up to date.
  if (KindChanged || CaseChanged || MaskChanged) {
    String Inner;
    GetInnerText(Inner);
    FMode->GetValueText(Inner, true, FValueText);
  }
}

void TuiCustomMaskEdit::HandleKeyDown(Word& Key, TShiftState Shift) {
  // Keys sent by SendKeyToSelf belong to the inner edit. Elsewhere in this method, setting Key to
  // 0 means that the key is used up.
  if (FInternalKey) return;
  if (!IsMasked() || IsClickKey(Key, Shift)) return TuiCustomTextEdit::HandleKeyDown(Key, Shift);
  if (!CanProcessKeyDown(Key, Shift)) {
    if (OnPassKeyToHost) OnPassKeyToHost(this, Key, Shift);
    Key = 0;
    return;
  }
  if (Key == VK_TAB) return TuiCustomTextEdit::HandleKeyDown(Key, Shift);
  // The mode reads this flag later through the link, to tell moving the caret from extending the
  // selection.
  FShift = Shift.Contains(ssShift);
  const bool Ctrl = Shift.Contains(ssCtrl);
  switch (Key) {
    case VK_UP:
    case VK_DOWN:
      if (OnPassKeyToHost) OnPassKeyToHost(this, Key, Shift);
      Key = 0;
      break;
    case VK_LEFT:
    case VK_RIGHT: {
      const bool Left = Key == VK_LEFT;
      if (Ctrl) {
        // Ctrl with an arrow acts as Home or End: the inner edit moves first, then the mode
        // adjusts the caret.
        SendKeyToSelf(Left ? VK_HOME : VK_END);
        if (!(Left ? FMode->HandleHome() : FMode->HandleEnd())) Key = 0;
        break;
      }
      // Read before the mode acts, because the mode may move the caret. The host gets the arrow
      // when the caret was already at the edge, so a key that just reaches the edge does not also
      // leave the editor.
      const bool AtEdge = Left ? FMode->IsCaretAtFirstPosition() : FMode->IsCaretAtEnd();
      if (!(Left ? FMode->HandleLeft() : FMode->HandleRight())) {
        if (AtEdge && OnPassKeyToHost) OnPassKeyToHost(this, Key, Shift);
        Key = 0;
      }
      break;
    }
    case VK_DELETE:
      // Shift+Delete works as Backspace when nothing is selected. With a selection the mode is not
      // asked and the key goes on to the text edit; without Shift, HandleDelete decides.
      if (!(FShift ? (GetSelLength() == 0 ? FMode->HandleBackspace() : true) : FMode->HandleDelete())) Key = 0;
      break;
    case VK_HOME:
      if (!FMode->HandleHome()) Key = 0;
      break;
    case VK_END:
      if (!FMode->HandleEnd()) Key = 0;
      break;
  }
  if (Key != 0) TuiCustomTextEdit::HandleKeyDown(Key, Shift);
}

void TuiCustomMaskEdit::HandleKeyPress(char& Key) {
  if (FInternalKey) return;
  if (!IsMasked()) return TuiCustomTextEdit::HandleKeyPress(Key);
  // Tab and Escape are not text, and a character refused by ProcessKeyPress must not reach the
  // mode.
  if (Key == 9 || Key == 27 || !ProcessKeyPress(Key)) {
    Key = 0;
    return;
  }
  if (Key == 13) return;
  // These are the characters of Ctrl+C, Ctrl+V and Ctrl+X, which are commands rather than input
  // for the mask.
  if (Key == 3 || Key == 22 || Key == 24) return TuiCustomTextEdit::HandleKeyPress(Key);
  // When the mode answers false, the character is taken away from the inner edit, which would
  // otherwise handle it as well.
  const bool Go = Key == 8 ? FMode->HandleBackspace() : FMode->HandleChar(Key);
  if (!Go) Key = 0;
}

void TuiCustomMaskEdit::StoreEditValue(const TVariant& Value) {
  if (!IsMasked() || IsLoading()) return TuiCustomTextEdit::StoreEditValue(Value);
  // Null is formatted like an empty text.
  const String Text = Value.IsNull() ? String() : VarToStr(Value);
  String Result;
  TuiCustomMaskEditProperties* Properties = ActiveProperties();
  if (Focused() || FMode->ModeKind() != emkStandard || Properties->GetAlwaysShowBlanksAndLiterals())
    FMode->FormatDisplayText(Text, true, Result);
  else
    FMode->GetValueText(Text, true, Result);
  TuiCustomTextEdit::StoreEditValue(TVariant(Result));
  // The text is read back after storing, so the mode agrees with what was really kept.
  PassTextToMode(GetText());
}

void TuiCustomMaskEdit::UpdateDisplayFromValue() {
  TuiCustomTextEdit::UpdateDisplayFromValue();
  if (IsMasked() && FMode) PassTextToMode(GetText());
}

void TuiCustomMaskEdit::CutSelectionToClipboard() {
  if (!IsMasked()) return TuiCustomTextEdit::CutSelectionToClipboard();
  if (Focused() && !DoEditing()) {
    // A read-only editor copies and deletes nothing.
    CopySelectionToClipboard();
    return;
  }
  CopySelectionToClipboard();
  // The copy is made before this, while the selection still exists. If the mode answers true, the
  // deletion is left to the inner edit, where a Backspace removes the selection.
  if (FMode->HandleDelete()) SendCharToSelf(8);
}

void TuiCustomMaskEdit::PasteFromClipboard() {
  if (!Clipboard()->HasFormat(CF_TEXT)) return;
  if (!IsMasked()) return TuiCustomTextEdit::PasteFromClipboard();
  const String Text = Clipboard()->GetAsText();
  FMode->SetPastedTextLength(static_cast<Integer>(Text.size()));
  FMode->BeforePasteText();
  ReplaceSelectedText(Text);
  FMode->AfterPasteText();
}

void TuiCustomMaskEdit::ReplaceSelectedText(const String& Text) {
  if (!IsMasked()) return TuiCustomTextEdit::ReplaceSelectedText(Text);
  // The mode learns the length first and is then called before and after the change. The inherited
  // method joins the texts and calls StoreEditValue, whose override here runs the result through
  // the mask.
  FMode->SetPastedTextLength(static_cast<Integer>(Text.size()));
  FMode->BeforePasteText();
  TuiCustomTextEdit::ReplaceSelectedText(Text);
  FMode->AfterPasteText();
}

bool TuiCustomMaskEdit::IsPlainEditable() {
  return ActiveProperties()->GetEditMask().empty() && TuiCustomTextEdit::IsPlainEditable();
}

void TuiCustomMaskEdit::GetTextForLookup(String& Text) {
  if (!IsMasked()) return TuiCustomTextEdit::GetTextForLookup(Text);
  // The text edit answers WM_GETTEXT and WM_GETTEXTLENGTH from here, so a masked editor reports
  // its value text and not the displayed one.
  Text = FValueText;
}

bool TuiCustomMaskEdit::IsTextAcceptable(const String& Text) {
  if (!IsMasked()) return TuiCustomTextEdit::IsTextAcceptable(Text);
  // The text is first set as if the user had entered it; then the value text the mode made of it
  // becomes the edit value. The answer is true whatever the mask made of the text.
  SetEditValueByUser(TVariant(Text));
  SetEditValueRaw(TVariant(FValueText));
  return true;
}

void TuiCustomMaskEdit::HandleInnerSelectionChange() {
  // FMode is tested because the inner edit can report a selection before the mode exists or after
  // it is gone.
  if (!FSelectionGuard && FMode && IsMasked()) FMode->HandleSelectionChange();
}

void TuiCustomMaskEdit::ReapplyTextFormat() { PassTextToMode(GetText()); }

void TuiCustomMaskEdit::DblClick() {
  if (FMode && IsMasked()) FMode->PrepareSelectAll();
  TuiCustomTextEdit::DblClick();
}

void TuiCustomMaskEdit::DoEnter() {
  if (FMode && IsMasked() && ActiveProperties()->GetAutoSelect()) FMode->PrepareSelectAll();
  TuiCustomTextEdit::DoEnter();
}

void TuiCustomMaskEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FMode && IsMasked() && Button == mbLeft) FMode->HandleSelectionChange();
  TuiCustomTextEdit::MouseDown(Button, Shift, X, Y);
}

void TuiCustomMaskEdit::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (FMode && IsMasked() && Shift.Contains(ssLeft)) {
    // A drag extends the selection as Shift with the arrows would.
    const bool saved = FShift;
    FShift = true;
    TScopeExit restore([this, saved] { FShift = saved; });
    FMode->HandleSelectionChange();
  }
  TuiCustomTextEdit::MouseMove(Shift, X, Y);
}

void TuiCustomMaskEdit::SubclassInnerEdit() {
  // Each masked call must be followed by RestoreInnerEditWindowProc, or the inner edit stays
  // undrawn.
  if (!IsMasked()) return TuiCustomTextEdit::SubclassInnerEdit();
  if (HasInnerEdit() && GetInnerEdit()->GetControl()->HandleAllocated())
    ::SendMessageA(GetInnerEdit()->GetControl()->GetHandle(), WM_SETREDRAW, 0, 0);
}

// Both methods ask IsMasked, so the mask must not change between them. The repaint is needed
// because whatever changed meanwhile was not drawn.
void TuiCustomMaskEdit::RestoreInnerEditWindowProc() {
  if (!IsMasked()) return TuiCustomTextEdit::RestoreInnerEditWindowProc();
  if (!HasInnerEdit() || !GetInnerEdit()->GetControl()->HandleAllocated()) return;
  HWND inner = GetInnerEdit()->GetControl()->GetHandle();
  ::SendMessageA(inner, WM_SETREDRAW, 1, 0);
  ::InvalidateRect(inner, nullptr, TRUE);
}

// ---------------------------------------------------------------- unit

void InitializeMaskEditUnit() {
  if (gUnitUsers++ > 0) return;
  GetEditPropertiesRegistry()->Register(TuiMaskEditProperties::StaticClass(),
                                        GetResourceStringText(&suiSEditRepositoryMaskItem));
}

void FinalizeMaskEditUnit() {
  // A call without a matching Initialize finds the count at 0 and leaves the registry alone.
  if (gUnitUsers <= 0 || --gUnitUsers > 0) return;
  GetEditPropertiesRegistry()->Unregister(TuiMaskEditProperties::StaticClass());
}
