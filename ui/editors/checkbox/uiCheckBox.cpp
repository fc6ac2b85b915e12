/*
 * Maps an edit value to one of three box states and back, and turns user input into state changes.
 * Mouse, Space and accelerator all end in Toggle, which picks the next state; SetState translates
 * that into the matching configured value. SetValueCore compares the state before and after a
 * value is stored and raises click and change only when it moved. Locks on clicks and change
 * events, taken and released in pairs, keep loading and action updates silent. A use count guards
 * the registration of the properties class and the tick mask.
 */
#include "uiCheckBox.h"

#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/WideStrings.h"
#include "gxCore.h"
#include "uiGeometry.h"
#include "uiCheckBoxViewInfo.h"
#include "uiContainerRoutines.h"
#include "uiEditConsts.h"
#include "uiEditUtils.h"
#include "uiFilterControlUtils.h"
#include "uiVariants.h"

namespace {

// A plain counter without locking, so the initialize and finalize calls must not run on several
// threads at once.
Integer gUnitUsers = 0;

WideString ResourceText(const TResString* Text) { return AnsiToWide(GetResourceStringText(Text)); }

}  // namespace

// Only the first call does the work. After two calls the count is 2, so the first
// FinalizeCheckBoxUnit lowers it to 1 and leaves everything registered, and the second one cleans
// up.
void InitializeCheckBoxUnit() {
  if (gUnitUsers++ > 0) return;
  GetEditPropertiesRegistry()->Register(TuiCheckBoxProperties::StaticClass(),
                                        GetResourceStringText(&suiSEditRepositoryCheckBoxItem));
  BuildTickMask();
}

void FinalizeCheckBoxUnit() {
  // The first test makes a surplus call harmless: the count stays at 0 instead of going negative,
  // which would let a later initialize skip or repeat its work.
  if (gUnitUsers <= 0 || --gUnitUsers > 0) return;
  GetEditPropertiesRegistry()->Unregister(TuiCheckBoxProperties::StaticClass());
  FreeTickMask();
}

// The type test comes on top of SameVariants, so an integer 1 is never strictly equal to a Boolean
// True, however SameVariants compares them.
bool StrictlyEqualVariants(const TVariant& V1, const TVariant& V2) {
  return V1.VarType() == V2.VarType() && SameVariants(V1, V2);
}

// ---------------------------------------------------------------- properties

TuiCustomCheckBoxProperties::TuiCustomCheckBoxProperties(TPersistent* AOwner)
    : TuiCustomEditProperties(AOwner),
      FDisplayChecked(ResourceText(&uiSEditCheckBoxChecked)),
      FDisplayGrayed(ResourceText(&uiSEditCheckBoxGrayed)),
      FDisplayUnchecked(ResourceText(&uiSEditCheckBoxUnchecked)) {}

// Frees the glyph while the other members still exist, because its OnChange handler captures this
// and calls SignalChanged.
TuiCustomCheckBoxProperties::~TuiCustomCheckBoxProperties() { FGlyph.reset(); }

void TuiCustomCheckBoxProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TuiCustomCheckBoxProperties*>(Source);
  // A source of another class has none of the fields below, so the base class alone decides what
  // to do with it.
  if (source == nullptr) return TuiCustomEditProperties::Assign(Source);
  LockUpdates();
  // The scope exit releases the update lock even if one of the assignments throws. Until then the
  // setters below run under a single lock.
  TScopeExit unlock([this] { UnlockUpdates(true); });
  TuiCustomEditProperties::Assign(Source);
  FAllowGrayed = source->FAllowGrayed;
  FDisplayChecked = source->FDisplayChecked;
  FDisplayGrayed = source->FDisplayGrayed;
  FDisplayUnchecked = source->FDisplayUnchecked;
  SetFullFocusRect(source->FFullFocusRect);
  // Reads the field rather than GetGlyph, which would create an empty bitmap in the source. A
  // source without a glyph passes null and so clears ours.
  SetGlyph(source->FGlyph.get());
  SetGlyphCount(source->FGlyphCount);
  SetMultiLine(source->FMultiLine);
  SetNullStyle(source->FNullStyle);
  SetUseAlignmentWhenInplace(source->FUseAlignmentWhenInplace);
  // The three values must go over together. Set one at a time, swapping True and False would fail
  // at the first step, since SetValueChecked refuses a value that is still in use as the unchecked
  // one.
  SetValues(source->FValueChecked, source->FValueGrayed, source->FValueUnchecked);
}

TuiCustomEditViewDataClass TuiCustomCheckBoxProperties::GetViewDataClass() {
  return [](TuiCustomEditProperties* P, TuiCustomEditStyle* S, bool I) -> TuiCustomEditViewData* {
    return new TuiCustomCheckBoxViewData(P, S, I);
  };
}

TuiContainerStyleClass TuiCustomCheckBoxProperties::GetStyleClass() { return &TuiCheckBoxStyle::CreateInstance; }

TuiContainerViewInfoClass TuiCustomCheckBoxProperties::GetPaintInfoClass() {
  return []() -> TuiContainerViewInfo* { return new TuiCustomCheckBoxViewInfo(); };
}

// Grayed is the fallback, so a value that matches neither the checked nor the unchecked one is
// shown with the grayed text.
void TuiCustomCheckBoxProperties::GetDisplayTextOf(const TVariant& Value, std::wstring& Text) {
  const WideString* text = &FDisplayGrayed;
  switch (StateOf(Value)) {
    case cbsUnchecked: text = &FDisplayUnchecked; break;
    case cbsChecked: text = &FDisplayChecked; break;
    default: break;
  }
  Text.assign(text->begin(), text->end());
}

// Adds the strict test, so a value of the wrong type is turned down here even if SameVariants
// would match it to one of the three.
bool TuiCustomCheckBoxProperties::AcceptsDisplayValue(const TVariant& Value, bool IsEditing) {
  return TuiCustomEditProperties::AcceptsDisplayValue(Value, IsEditing) && !IsUnknownValue(Value);
}

// The display value is the state number as a 32-bit integer. FValueGrayed is not compared:
// whatever matches neither of the other two becomes cbsGrayed. The checked value is tested first
// and wins if both would match.
void TuiCustomCheckBoxProperties::PrepareDisplayValue(const TVariant& EditValue, TVariant& DisplayValue,
                                                      bool IsFocused) {
  if (SameVariants(EditValue, FValueChecked))
    DisplayValue = TVariant(int32_t(cbsChecked));
  else if (SameVariants(EditValue, FValueUnchecked))
    DisplayValue = TVariant(int32_t(cbsUnchecked));
  else
    DisplayValue = TVariant(int32_t(cbsGrayed));
}

TBitmap* TuiCustomCheckBoxProperties::EnsureGlyph() {
  if (!FGlyph) {
    FGlyph = std::make_unique<TBitmap>();
    // Someone may draw on or load into the returned bitmap directly, without SetGlyph; this
    // handler passes such changes on to the editors.
    FGlyph->OnChange = [this](TObject*) { SignalChanged(); };
  }
  return FGlyph.get();
}

// Goes through the virtual PrepareDisplayValue, so a descendant that overrides the mapping changes
// the state, the display text and the comparison alike.
TuiCheckBoxState TuiCustomCheckBoxProperties::StateOf(const TVariant& Value) {
  TVariant display;
  PrepareDisplayValue(Value, display, false);
  return static_cast<TuiCheckBoxState>(display.AsInteger());
}

bool TuiCustomCheckBoxProperties::IsUnknownValue(const TVariant& Value) {
  return !StrictlyEqualVariants(Value, FValueChecked) && !StrictlyEqualVariants(Value, FValueGrayed) &&
         !StrictlyEqualVariants(Value, FValueUnchecked);
}

// An owner that is not a component, or no owner at all, counts as not loading, so the value checks
// then apply.
bool TuiCustomCheckBoxProperties::IsOwnerLoading() const {
  auto* owner = dynamic_cast<TComponent*>(GetOwner());
  return owner != nullptr && owner->IsLoading();
}

void TuiCustomCheckBoxProperties::SetValue(TVariant& Field, const TVariant& Value, bool AcceptsNull) {
  // During loading the values arrive one by one and may clash for a moment, so the checks are
  // skipped. Otherwise a value already held by one of the three fields is ignored. With the
  // defaults, SetValueChecked(False) does nothing, while an integer 1 is accepted because its type
  // is new.
  if (!IsOwnerLoading() && ((Value.IsNull() && !AcceptsNull) || !IsUnknownValue(Value))) return;
  Field = Value;
  SignalChanged();
}

void TuiCustomCheckBoxProperties::SetValues(const TVariant& Checked, const TVariant& Grayed,
                                            const TVariant& Unchecked) {
  // All three are taken or none. A Null grayed value is allowed, but Null for checked or unchecked
  // rejects the set unless the owner is loading.
  const bool valid = !Checked.IsNull() && !Unchecked.IsNull() && !StrictlyEqualVariants(Checked, Grayed) &&
                     !StrictlyEqualVariants(Checked, Unchecked) && !StrictlyEqualVariants(Grayed, Unchecked);
  if (!valid && !IsOwnerLoading()) return;
  FValueChecked = Checked;
  FValueGrayed = Grayed;
  FValueUnchecked = Unchecked;
  SignalChanged();
}

void TuiCustomCheckBoxProperties::SetCaption(const String& Value) {
  // Raised before the equality test, so even an unchanged caption is handed to the control at the
  // next properties change.
  FCaptionPending = true;
  if (Value == FCaption) return;
  FCaption = Value;
  SignalChanged();
}

bool TuiCustomCheckBoxProperties::IsDisplayCheckedStored() const {
  // Compares with freshly fetched resource text, not with a copy kept from construction.
  return FDisplayChecked != ResourceText(&uiSEditCheckBoxChecked);
}

bool TuiCustomCheckBoxProperties::IsDisplayGrayedStored() const {
  return FDisplayGrayed != ResourceText(&uiSEditCheckBoxGrayed);
}

bool TuiCustomCheckBoxProperties::IsDisplayUncheckedStored() const {
  return FDisplayUnchecked != ResourceText(&uiSEditCheckBoxUnchecked);
}

// Value is assigned into our own bitmap, so the caller keeps ownership of the one passed in.
void TuiCustomCheckBoxProperties::SetGlyph(TBitmap* Value) {
  if (Value == nullptr)
    FGlyph.reset();
  else
    EnsureGlyph()->Assign(Value);
  SignalChanged();
}

void TuiCustomCheckBoxProperties::SetGlyphCount(Integer Value) {
  if (Value == FGlyphCount) return;
  FGlyphCount = Value;
  // Without a glyph the count has no visible effect, so no change is signalled.
  if (FGlyph) SignalChanged();
}

bool TuiCustomCheckBoxProperties::IsValueCheckedStored() const {
  return !StrictlyEqualVariants(FValueChecked, TVariant(true));
}

bool TuiCustomCheckBoxProperties::IsValueGrayedStored() const { return !FValueGrayed.IsNull(); }

bool TuiCustomCheckBoxProperties::IsValueUncheckedStored() const {
  return !StrictlyEqualVariants(FValueUnchecked, TVariant(false));
}

// ---------------------------------------------------------------- check box

TuiCustomCheckBox::TuiCustomCheckBox(TComponent* AOwner, bool AInPlace, TuiCustomEditPropertiesClass APropertiesClass)
    : TuiCustomEdit(AOwner, AInPlace, APropertiesClass != nullptr ? APropertiesClass : GetPropertiesClass()),
      FActionLink(std::make_unique<TActionClientLink>(
          [this](TAction* Action, bool CheckDefaults) { ActionChange(Action, CheckDefaults); })) {
  // With csDoubleClicks set, the second press of a quick pair would arrive as a double click.
  // Without it both count as ordinary clicks, so the box toggles twice.
  FControlStyle.Exclude(csDoubleClicks);
  SetParentBackground(true);
  SetBounds(GetLeft(), GetTop(), 121, 21);
  // Starts from the configured unchecked value rather than Null, which would show as grayed.
  SetEditValueRaw(ActiveProperties()->GetValueUnchecked());
}

TuiCustomCheckBox::~TuiCustomCheckBox() = default;

TuiCustomCheckBoxViewInfo* TuiCustomCheckBox::CheckBoxViewInfo() const {
  // The cast is unchecked: it relies on GetPaintInfoClass creating a TuiCustomCheckBoxViewInfo or
  // a descendant of it.
  return static_cast<TuiCustomCheckBoxViewInfo*>(ViewInfo());
}

TuiCheckBoxState TuiCustomCheckBox::GetState() { return ActiveProperties()->StateOf(GetEditValue()); }

void TuiCustomCheckBox::SetState(TuiCheckBoxState Value) {
  // The three values may not have been read yet, so the state is only remembered and Loaded
  // applies it later. A second call while loading replaces the first.
  if (IsLoading()) {
    FPendingState = Value;
    FStatePending = true;
    return;
  }
  // Compares states, not values. If the edit value is unknown and so already shows grayed, asking
  // for cbsGrayed leaves that value as it is instead of writing the configured one.
  if (Value == GetState()) return;
  TuiCustomCheckBoxProperties* p = ActiveProperties();
  const TVariant value = Value == cbsChecked   ? p->GetValueChecked()
                         : Value == cbsGrayed ? p->GetValueGrayed()
                                              : p->GetValueUnchecked();
  SetEditValueByUser(value);
}

bool TuiCustomCheckBox::IsStateStored() {
  TAction* action = GetAction();
  if (action == nullptr) return GetState() != cbsUnchecked;
  return GetState() != (action->GetChecked() ? cbsChecked : cbsUnchecked);
}

// Events follow the state, not the value: replacing one unknown value with another keeps the box
// grayed and raises neither click nor change.
void TuiCustomCheckBox::SetValueCore(const TVariant& Value, bool FromUser) {
  const TuiCheckBoxState before = GetState();
  TuiCustomEdit::SetValueCore(Value, FromUser);
  const TuiCheckBoxState after = GetState();
  if (after != before) {
    // The view must hold the new state before Click and FireChange run, since handlers may cause a
    // repaint or read it.
    CheckBoxViewInfo()->BoxState = after;
    Click();
    FireChange();
  }
  {
    // Makes RefreshContainer treat the coming update as a mouse event. The scope exit resets the
    // flag even on an exception, as a flag left on would affect all later refreshes.
    FBoxOnlyRefresh = true;
    TScopeExit reset([this] { FBoxOnlyRefresh = false; });
    UpdateMouseState(false);
  }
  // The layout pass compared everything but the state, which is already new.
  if (after != before) InvalidateBoxRect();
}

bool TuiCustomCheckBox::RefreshContainer(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent) {
  // A new value compares the layout with the old one, so only the box repaints.
  return TuiCustomEdit::RefreshContainer(P, Button, Shift, IsMouseEvent || FBoxOnlyRefresh);
}

// A change of properties can alter the state while the edit value stays put. An edit value "Y" is
// grayed under the defaults; once ValueChecked becomes "Y" it is checked, and click and change are
// raised here.
void TuiCustomCheckBox::HandlePropertiesChange(TuiCustomEditProperties* AProperties) {
  TuiCustomCheckBoxProperties* p = ActiveProperties();
  // The caption belongs to the control, so it is moved over once and the flag cleared. Without the
  // flag each later properties change would overwrite a caption set on the control itself.
  if (p->GetCaptionPending()) {
    SetCaption(p->GetCaption());
    p->SetCaptionPending(false);
  }
  TuiCustomCheckBoxViewInfo* vi = CheckBoxViewInfo();
  const TuiCheckBoxState state = GetState();
  if (vi->BoxState != state) {
    vi->BoxState = state;
    InvalidateBoxRect();
    // With change events locked the box still repaints, but click and change are both skipped.
    if (!GetChangeEvents()->IsLocked()) {
      Click();
      FireChange();
    }
  }
  TuiCustomEdit::HandlePropertiesChange(AProperties);
}

void TuiCustomCheckBox::Toggle() {
  {
    SetChangeEventsLock(true);
    SetUserAction(true);
    // The braces end before the posting step, so the user flag and the lock are released by the
    // time the value is validated and posted. Passing true as second argument differs from the
    // silent paths, which pass false.
    TScopeExit unlock([this] {
      SetUserAction(false);
      SetChangeEventsLock(false, true);
    });
    // The start value covers the grayed case. With AllowGrayed the cycle is unchecked, grayed,
    // checked, unchecked; without it a grayed box still goes to checked but is not reached again
    // by toggling.
    TuiCheckBoxState next = cbsChecked;
    switch (GetState()) {
      case cbsUnchecked: next = ActiveProperties()->GetAllowGrayed() ? cbsGrayed : cbsChecked; break;
      case cbsChecked: next = cbsUnchecked; break;
      default: break;
    }
    SetState(next);
  }
  // The order matters: ValidateValue(true) runs only when immediate posting is on and possible,
  // and a failed validation stops the post.
  if (ActiveProperties()->ImmediatePost && CanPostImmediately() && ValidateValue(true)) PostValue(false);
}

void TuiCustomCheckBox::InvalidateBoxRect() {
  // Asking for the handle could create the window too early, and without a window there is nothing
  // to repaint.
  if (!HandleAllocated()) return;
  const TRect& r = CheckBoxViewInfo()->CheckBoxArea;
  RECT box{r.Left, r.Top, r.Right, r.Bottom};
  ::InvalidateRect(GetHandle(), &box, FALSE);
}

void TuiCustomCheckBox::Click() {
  TuiCustomEdit::Click();
  // The user's toggle runs the linked action; a silent follow does not click.
  if (GetAction() != nullptr && GetUserAction()) GetAction()->Execute();
}

void TuiCustomCheckBox::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* action = dynamic_cast<TAction*>(Sender);
  if (action == nullptr) return;
  // With CheckDefaults the action fills in only what is still at its default: an empty caption, an
  // enabled control, an empty hint. Without it the action's values overwrite all three.
  if (!CheckDefaults || GetCaption().empty()) SetCaption(action->GetCaption());
  if (!CheckDefaults || GetEnabled()) SetEnabled(action->GetEnabled());
  if (!CheckDefaults || GetHint().empty()) SetHint(action->GetHint());
  // A state explicitly set during loading takes precedence over the action's Checked until Loaded
  // has applied it.
  if ((IsLoading() || FInLoaded) && FStatePending) return;
  if (!CheckDefaults || !GetChecked()) {
    // An action knows only checked and unchecked, so its ordinary updates do not wipe out a grayed
    // state.
    if (GetState() == cbsGrayed && !CheckDefaults) return;
    SetCheckedSilently(action->GetChecked());
  }
}

void TuiCustomCheckBox::SetCheckedSilently(bool Value) {
  AdjustClickLock(true);
  SetChangeEventsLock(true);
  // Undoes both locks in reverse order, also when SetChecked throws.
  TScopeExit unlock([this] {
    SetChangeEventsLock(false, false);
    AdjustClickLock(false);
  });
  SetChecked(Value);
}

bool TuiCustomCheckBox::ClicksWhileLoading() { return GetDataBinding()->GetProvider()->IsDataBound(); }

bool TuiCustomCheckBox::UsesParentBackground() {
  return IsNativeStyle() && GetParentBackground() && !GetInPlace() && !GetTransparent();
}

bool TuiCustomCheckBox::HasOwnBorder() {
  if (!GetInPlace() && !ActiveProperties()->AlternateLayout()) return true;
  return TuiCustomEdit::HasOwnBorder();
}

void TuiCustomCheckBox::GetBorderRect(TRect& R) {
  if (!GetInPlace() && !ActiveProperties()->AlternateLayout() && ViewInfo()->UseNativeStyle &&
      GetActiveStyle()->GetTransparentBorder()) {
    // The negative amounts shrink the rectangle: a control of 121 by 21 gives a border from 2, 2
    // to 119, 19.
    R = RectInflate(TRect{0, 0, GetWidth(), GetHeight()}, -2, -2);
    return;
  }
  TuiCustomEdit::GetBorderRect(R);
}

void TuiCustomCheckBox::GetSizeProperties(TuiEditSizeProperties& Size) {
  Size = TuiEditSizeProperties{};
  // With multi-line captions LineLimit keeps its default, so lines are not cut to one.
  if (!ActiveProperties()->GetMultiLine()) Size.LineLimit = 1;
  Size.Width = CheckBoxViewInfo()->TextArea.Width();
}

void TuiCustomCheckBox::HandleKeyDown(Word& Key, TShiftState Shift) {
  TuiCustomEdit::HandleKeyDown(Key, Shift);
  TuiCustomCheckBoxViewInfo* vi = CheckBoxViewInfo();
  // The base handler ran first and may have changed Key. A held Space repeats this message, but
  // the box is then already pressed, so repeats are ignored.
  if (Key != VK_SPACE || (vi->BoxButtonState != cbbsNormal && vi->BoxButtonState != cbbsHot)) return;
  FSpacePressed = true;
  vi->BoxButtonState = cbbsPressed;
  UpdateMouseState(false);
  // Marks the key as handled. The toggle itself waits for HandleKeyUp.
  Key = 0;
}

void TuiCustomCheckBox::HandleKeyUp(Word& Key, TShiftState Shift) {
  TuiCustomEdit::HandleKeyUp(Key, Shift);
  TuiCustomCheckBoxViewInfo* vi = CheckBoxViewInfo();
  // Requiring the pressed state means that a Space pressed in another control and released here
  // does not toggle.
  if (Key != VK_SPACE || vi->BoxButtonState != cbbsPressed) return;
  FSpacePressed = false;
  // Leaves the pressed look before toggling, so event handlers meet a box that is already
  // released.
  vi->BoxButtonState = cbbsNormal;
  InvalidateBoxRect();
  Toggle();
}

void TuiCustomCheckBox::HandleKeyPress(char& Key) {
  TuiCustomEdit::HandleKeyPress(Key);
  TuiCustomCheckBoxViewInfo* vi = CheckBoxViewInfo();
  // A host that activates the editor by Space gives it the character.
  if (GetInPlace() && Key == ' ' && (vi->BoxButtonState == cbbsNormal || vi->BoxButtonState == cbbsHot)) {
    Toggle();
    Key = 0;
  }
}

void TuiCustomCheckBox::MouseStateChanged() {
  TuiCustomCheckBoxViewInfo* vi = CheckBoxViewInfo();
  // The left button went up over the control.
  if (vi->PrevBoxButtonState == cbbsPressed && vi->BoxButtonState == cbbsHot) Toggle();
}

// Brings the control to its final state without raising events. FInLoaded stays on throughout, so
// an action update in this phase still respects a pending state.
void TuiCustomCheckBox::Loaded() {
  FInLoaded = true;
  SetChangeEventsLock(true);
  AdjustClickLock(true);
  TScopeExit unlock([this] {
    AdjustClickLock(false);
    SetChangeEventsLock(false, false);
    FInLoaded = false;
  });
  // Comes before the state is applied, because SetState merely queues again for as long as
  // IsLoading is true.
  TuiCustomEdit::Loaded();
  if (FStatePending) {
    FStatePending = false;
    SetState(FPendingState);
  } else if (!GetDataBinding()->GetProvider()->IsDataBound()) {
    // Without a queued state an unbound box starts unchecked; a data-bound one is left to the
    // value from its provider.
    SetState(cbsUnchecked);
  }
}

void TuiCustomCheckBox::DoExit() {
  // Focus can leave while Space is still held, and the key-up then goes to another window, so the
  // flag is dropped here.
  FSpacePressed = false;
  TuiCustomEdit::DoExit();
}

void TuiCustomCheckBox::TextChanged() {
  // The view keeps its own copy of the caption, which must be renewed before the repaint.
  CheckBoxViewInfo()->DisplayText = GetCaption();
  Invalidate();
}

void TuiCustomCheckBox::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONUP:
      // The box raises its own click when its state changes.
      FControlState.Exclude(csClicked);
      break;
    case CM_DIALOGCHAR:
      if (IsAccelOf(static_cast<char>(Message.WParam), GetCaption()) && CanFocus()) {
        SetFocus();
        // SetFocus can fail or be undone by another control's exit code, so the box toggles only
        // if it really has the focus. The accelerator counts as handled either way.
        if (Focused()) Toggle();
        Message.Result = 1;
        return;
      }
      break;
    case CM_PARENTCOLORCHANGED:
      TuiCustomEdit::WndProc(Message);
      if (ViewInfo()->UseNativeStyle && GetParentBackground()) Invalidate();
      return;
    case CM_TEXTCHANGED:
      TuiCustomEdit::WndProc(Message);
      TextChanged();
      return;
    default: break;
  }
  TuiCustomEdit::WndProc(Message);
}
