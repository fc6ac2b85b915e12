/*
 * Resolves editor style values in layers. A getter asks Holder which style has the value assigned
 * and reads that style's field; with no holder it calls the virtual GetFallback method, which asks
 * the normal style's getter or, where there is no parent style, gives a constant. Setters end in
 * SetEditValue, which stores the field, marks the value as assigned and signals the change.
 */
#include "uiEditStyles.h"


namespace {
// Read at Index - svButtonStyle, so the order must follow the sv constants: svGradientButtons is
// 13, and 13 - 10 = 3 is "GradientButtons".
const char* const kEditStyleValueNames[] = {"ButtonStyle",     "ButtonTransparency", "PopupBorderStyle",
                                             "GradientButtons", "Gradient",           "GradientDirection"};
}

TuiContainerStyle* TuiCustomEditStyle::CreateInstance(TPersistent* AOwner, TuiStyleStateIndex AStateIndex,
                                                      TuiContainerStyle* ANormalStyle, bool APassThrough) {
  auto* style = new TuiCustomEditStyle(AOwner, AStateIndex, ANormalStyle, APassThrough);
  // Called once the object is complete, so a virtual call made from Initialize reaches this
  // class's overrides, which it would not do from a base constructor.
  style->Initialize();
  return style;
}

TuiContainerStyle* TuiEditStyle::CreateInstance(TPersistent* AOwner, TuiStyleStateIndex AStateIndex,
                                                TuiContainerStyle* ANormalStyle, bool APassThrough) {
  auto* style = new TuiEditStyle(AOwner, AStateIndex, ANormalStyle, APassThrough);
  style->Initialize();
  return style;
}

void TuiCustomEditStyle::Assign(TPersistent* Source) {
  // A null source or one of another class has none of the fields below and goes to the base alone.
  // That return comes before HoldChanges, so hold and release stay paired.
  auto* source = dynamic_cast<TuiCustomEditStyle*>(Source);
  if (source == nullptr) return TuiContainerStyle::Assign(Source);
  HoldChanges();
  // Fields are copied directly and not through the setters, which would mark each one as assigned
  // and, in a state style, send four of them on to the normal style.
  FButtonStyle = source->FButtonStyle;
  FButtonTransparency = source->FButtonTransparency;
  FGradient = source->FGradient;
  FGradientButtons = source->FGradientButtons;
  FGradientDirection = source->FGradientDirection;
  FPopupBorderStyle = source->FPopupBorderStyle;
  FPopupCloseGlyph = source->FPopupCloseGlyph;
  TuiContainerStyle::Assign(Source);
  SignalChange();
  ReleaseChanges();
}

TuiStyleController* TuiCustomEditStyle::GetFallbackStyleController() const {
  // A pass-through style and a style in an in-place container get no default controller. A style
  // without a container counts as standing alone and does get it.
  if (IsPassThrough()) return nullptr;
  if (IuiStyledContainer* container = OwningContainer(); container != nullptr && container->IsInplace()) return nullptr;
  return DefaultEditStyleController();
}

bool TuiCustomEditStyle::GetStyleValueText(Integer Index, String& Name) const {
  if (Index < svButtonStyle) return TuiContainerStyle::GetStyleValueText(Index, Name);
  if (Index >= GetStyleValueTotal()) return false;
  Name = kEditStyleValueNames[Index - svButtonStyle];
  return true;
}

template <typename T>
void TuiCustomEditStyle::SetEditValue(T& Field, T Value, Integer Index) {
  // Equality alone is not enough to leave early. On a new style SetButtonStyle(btsDefault) finds
  // the field equal already, but the value is not yet marked as assigned, so it goes on to set the
  // bit and signal; a second such call does nothing.
  if (IsOwnBit(Index) && Field == Value) return;
  Field = Value;
  FAssignedValues |= StyleValueBit(Index);
  SignalChange();
}

const TuiCustomEditStyle* TuiCustomEditStyle::Holder(Integer Index) const {
  // A pass-through style answers from its own values or not at all. Otherwise FindAssigned may
  // give a different style, and the unchecked cast needs that one to be a TuiCustomEditStyle too.
  if (IsPassThrough()) return IsOwnBit(Index) ? this : nullptr;
  return static_cast<const TuiCustomEditStyle*>(FindAssigned(Index));
}

bool TuiCustomEditStyle::IsStyleValueAssigned(Integer Index) const {
  if (Index < svButtonStyle) return TuiContainerStyle::IsStyleValueAssigned(Index);
  // True also when the value is held by a style other than this one; IsOwnBit is the narrower
  // question.
  return Holder(Index) != nullptr;
}

TuiEditButtonStyle TuiCustomEditStyle::GetFallbackButtonStyle() const {
  // Runs the whole lookup again on the normal style. For a state style with no holder: the normal
  // style's Holder is tried next, then its own fallback, which ends the chain with btsDefault once
  // HasNoParentStyle is true. The other fallbacks work the same way.
  return HasNoParentStyle() ? btsDefault : Base()->GetButtonStyle();
}
TuiEditButtonTransparency TuiCustomEditStyle::GetFallbackButtonTransparency() const {
  return HasNoParentStyle() ? ebtNone : Base()->GetButtonTransparency();
}
bool TuiCustomEditStyle::GetFallbackGradient() const { return HasNoParentStyle() ? false : Base()->GetGradient(); }
bool TuiCustomEditStyle::GetFallbackGradientButtons() const {
  return HasNoParentStyle() ? false : Base()->GetGradientButtons();
}
TuiEditGradientDirection TuiCustomEditStyle::GetFallbackGradientDirection() const {
  return HasNoParentStyle() ? dirDown : Base()->GetGradientDirection();
}
TuiEditPopupBorderStyle TuiCustomEditStyle::GetFallbackPopupBorderStyle() const {
  return HasNoParentStyle() ? epbsDefault : Base()->GetPopupBorderStyle();
}

TuiEditButtonStyle TuiCustomEditStyle::GetButtonStyle() const {
  const TuiCustomEditStyle* s = Holder(svButtonStyle);
  return s ? s->FButtonStyle : GetFallbackButtonStyle();
}
TuiEditButtonTransparency TuiCustomEditStyle::GetButtonTransparency() const {
  const TuiCustomEditStyle* s = Holder(svButtonTransparency);
  return s ? s->FButtonTransparency : GetFallbackButtonTransparency();
}
bool TuiCustomEditStyle::GetGradient() const {
  const TuiCustomEditStyle* s = Holder(svGradient);
  return s ? s->FGradient : GetFallbackGradient();
}
bool TuiCustomEditStyle::GetGradientButtons() const {
  const TuiCustomEditStyle* s = Holder(svGradientButtons);
  return s ? s->FGradientButtons : GetFallbackGradientButtons();
}
TuiEditGradientDirection TuiCustomEditStyle::GetGradientDirection() const {
  const TuiCustomEditStyle* s = Holder(svGradientDirection);
  return s ? s->FGradientDirection : GetFallbackGradientDirection();
}
TuiEditPopupBorderStyle TuiCustomEditStyle::GetPopupBorderStyle() const {
  const TuiCustomEditStyle* s = Holder(svPopupBorderStyle);
  return s ? s->FPopupBorderStyle : GetFallbackPopupBorderStyle();
}

// Stored in this very style, unlike the four setters below, so each state can have its own button
// style.
void TuiCustomEditStyle::SetButtonStyle(TuiEditButtonStyle Value) { SetEditValue(FButtonStyle, Value, svButtonStyle); }

// These values are kept once per editor: a state style passes them to its base.
void TuiCustomEditStyle::SetButtonTransparency(TuiEditButtonTransparency Value) {
  // The state style's own field and bit stay untouched; its getter comes back to the value through
  // the fallback, which asks Base().
  if (!HasNoParentStyle()) return Base()->SetButtonTransparency(Value);
  SetEditValue(FButtonTransparency, Value, svButtonTransparency);
}
void TuiCustomEditStyle::SetGradient(bool Value) {
  if (!HasNoParentStyle()) return Base()->SetGradient(Value);
  SetEditValue(FGradient, Value, svGradient);
}
void TuiCustomEditStyle::SetGradientDirection(TuiEditGradientDirection Value) {
  if (!HasNoParentStyle()) return Base()->SetGradientDirection(Value);
  SetEditValue(FGradientDirection, Value, svGradientDirection);
}
void TuiCustomEditStyle::SetPopupBorderStyle(TuiEditPopupBorderStyle Value) {
  if (!HasNoParentStyle()) return Base()->SetPopupBorderStyle(Value);
  SetEditValue(FPopupBorderStyle, Value, svPopupBorderStyle);
}

TuiEditStyleController::TuiEditStyleController(TComponent* AOwner) : TuiStyleController(AOwner) {
  // Called here because during the base constructor the GetStyleClass override is not yet in
  // force. For the same reason an override in a further derived class does not count at this point
  // either.
  CreateStateStyles();
}
