/*
 * Resolves the look of a container in each state and passes changes on to whoever displays it. A
 * getter asks its own style first, then the same state's style in each controller along the chain,
 * and last a fallback rule, which for a focused, disabled or hot style often means asking the
 * normal style. Setters store a value, mark its bit as assigned and signal; signals are merged
 * while changes are held. Only a normal style keeps the font, look and feel and controller link,
 * and its siblings reach them through NormalStyle. A controller owns a style set of its own, and a
 * change in that set reaches the styles registered with it, and through them further controllers
 * down the chain.
 */
#include "uiContainerStyles.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "Control.h"

namespace {

TuiStyleController* gDefaultEditStyleController = nullptr;

// A chain of controllers is bounded: cycles are refused when set, and this
// keeps a walk finite even so.
constexpr Integer kMaxControllerChain = 64;

// The order must match the sv indexes, since GetStyleValueText uses the index directly: svColor is
// 2, so "Color" stands third.
const char* const kStyleValueNames[] = {"BorderColor", "BorderStyle", "Color",     "Edges",     "Font",
                                        "HotTrack",    "Shadow",      "TextColor", "TextStyle", "TransparentBorder"};

}  // namespace

TuiStyleController* DefaultEditStyleController() { return gDefaultEditStyleController; }
void SetDefaultEditStyleController(TuiStyleController* Value) { gDefaultEditStyleController = Value; }

// ---------------------------------------------------------------- construction

TuiContainerStyle::TuiContainerStyle(TPersistent* AOwner, TuiStyleStateIndex AStateIndex,
                                     TuiContainerStyle* ANormalStyle, bool APassThrough)
    : TuiInterfacedPersistent(AOwner),
      FPassThrough(APassThrough),
      FOwningObject(AOwner),
      FNormalStyleRef(AStateIndex != ssiNormal ? ANormalStyle : nullptr),
      FStateIndex(AStateIndex) {
  // A pass-through style starts with these four marked as assigned; its getters return the stored
  // color and text color and the borrowed font directly, without a lookup.
  if (FPassThrough)
    FAssignedValues = StyleValueBit(svColor) | StyleValueBit(svFont) | StyleValueBit(svTextColor) |
                      StyleValueBit(svTextStyle);
  FShownFont = std::make_unique<TFont>();
}

TuiContainerStyle* TuiContainerStyle::CreateInstance(TPersistent* AOwner, TuiStyleStateIndex AStateIndex,
                                                     TuiContainerStyle* ANormalStyle, bool APassThrough) {
  auto* style = new TuiContainerStyle(AOwner, AStateIndex, ANormalStyle, APassThrough);
  style->Initialize();
  return style;
}

// Runs after the constructor because it calls virtual methods such as GetFallbackStyleController,
// which would not reach a descendant's override during construction. Styles with a normal style to
// lean on stop at once and own none of this.
void TuiContainerStyle::Initialize() {
  if (!HasNoParentStyle()) return;
  if (!FPassThrough) {
    FOwnedFont = std::make_unique<TFont>();
    FFont = FOwnedFont.get();
    FFont->OnChange = [this](TObject* Sender) { HandleFontChange(Sender); };
  }
  // The look and feel must exist before the controller is set, because AddStyleListener links it
  // to the controller's look and feel as its master.
  FLookAndFeel = std::make_unique<TuiLookAndFeel>(this);
  FLookAndFeel->OnChangeNotify = [this](TuiLookAndFeel*, TuiLookAndFeelValues) { SignalChange(); };
  SetStyleController(GetFallbackStyleController());
}

TuiContainerStyle::~TuiContainerStyle() {
  FDestroying = true;
  // Leave the controller while the look and feel is still alive: RemoveStyleListener also clears
  // that object's master. FDestroying is already set, so late signals no longer reach
  // OnChangeNotify.
  if (HasNoParentStyle() && FStyleController != nullptr) FStyleController->RemoveStyleListener(this);
  FStyleController = nullptr;
  if (FLookAndFeel) FLookAndFeel->OnChangeNotify = nullptr;
  FLookAndFeel.reset();
  FShownFont.reset();
  if (FOwnedFont) FOwnedFont->OnChange = nullptr;
  FOwnedFont.reset();
  FFont = nullptr;
}

IuiStyledContainer* TuiContainerStyle::OwningContainer() const { return dynamic_cast<IuiStyledContainer*>(FOwningObject); }

// ---------------------------------------------------------------- lookup

const TuiContainerStyle* TuiContainerStyle::FindAssigned(Integer Index) const {
  const TuiContainerStyle* style = this;
  for (Integer depth = 0; style != nullptr && depth < kMaxControllerChain; ++depth) {
    if (style->IsOwnBit(Index)) return style;
    TuiStyleController* controller = style->NormalStyle()->FStyleController;
    if (controller == nullptr || controller->GetStateStyles() == nullptr) return nullptr;
    style = controller->GetStateStyles()->StyleForState(style->FStateIndex);
  }
  return nullptr;
}

bool TuiContainerStyle::IsStyleValueAssigned(Integer Index) const { return FindAssigned(Index) != nullptr; }

TColor TuiContainerStyle::GetBorderColor() const {
  if (FPassThrough) return clDefault;
  if (const TuiContainerStyle* s = FindAssigned(svBorderColor)) return s->FBorderColor;
  return GetFallbackBorderColor();
}

TuiContainerBorderStyle TuiContainerStyle::GetBorderStyle() const {
  if (FPassThrough) return IsOwnBit(svBorderStyle) ? FBorderStyle : GetFallbackBorderStyle();
  if (const TuiContainerStyle* s = FindAssigned(svBorderStyle)) return s->FBorderStyle;
  return GetFallbackBorderStyle();
}

TuiBorders TuiContainerStyle::GetEdges() const {
  if (FPassThrough) return TuiBorders{};
  // Edges, HotTrack, Shadow and TransparentBorder are shared by the whole set, so a state style
  // answers with the normal style's value and its own field is not read.
  if (!HasNoParentStyle()) return NormalStyle()->GetEdges();
  if (const TuiContainerStyle* s = FindAssigned(svEdges)) return s->FEdges;
  return GetFallbackEdges();
}

bool TuiContainerStyle::GetHotTrack() const {
  if (FPassThrough) return IsOwnBit(svHotTrack) ? FHotTrack : GetFallbackHotTrack();
  if (!HasNoParentStyle()) return NormalStyle()->GetHotTrack();
  if (const TuiContainerStyle* s = FindAssigned(svHotTrack)) return s->FHotTrack;
  return GetFallbackHotTrack();
}

bool TuiContainerStyle::GetShadow() const {
  if (FPassThrough) return false;
  if (!HasNoParentStyle()) return NormalStyle()->GetShadow();
  if (const TuiContainerStyle* s = FindAssigned(svShadow)) return s->FShadow;
  return GetFallbackShadow();
}

bool TuiContainerStyle::GetTransparentBorder() const {
  if (FPassThrough) return true;
  if (!HasNoParentStyle()) return NormalStyle()->GetTransparentBorder();
  if (const TuiContainerStyle* s = FindAssigned(svTransparentBorder)) return s->FTransparentBorder;
  return GetFallbackTransparentBorder();
}

// Font belongs to the normal style. It is nullptr in a pass-through style until SetFont or Assign
// lends it one, so callers test for that.
TFont* TuiContainerStyle::GetFont() const { return NormalStyle()->FFont; }

TuiLookAndFeel* TuiContainerStyle::GetLookAndFeel() const { return NormalStyle()->FLookAndFeel.get(); }

TColor TuiContainerStyle::QueryTextColor() const {
  if (FPassThrough) return FTextColor;
  if (const TuiContainerStyle* s = FindAssigned(svTextColor)) return s->FTextColor;
  return GetFallbackTextColor();
}

TFontStyles TuiContainerStyle::QueryTextStyle() const {
  if (FPassThrough) return GetFont() ? GetFont()->GetStyle() : TFontStyles{};
  if (const TuiContainerStyle* s = FindAssigned(svTextStyle)) return s->FTextStyle;
  return GetFallbackTextStyle();
}

TColor TuiContainerStyle::QueryColor() const {
  if (FPassThrough) return FColor;
  // With ParentColor on, the parent control's color wins even over an assigned Color;
  // GetPaintColor tests these two in the opposite order. State styles go straight to the lookup.
  if (HasNoParentStyle())
    if (IuiStyledContainer* c = OwningContainer(); c && c->GetStyledControl()->GetParentColor() &&
                                                   c->GetStyledControl()->GetParent())
      return c->GetStyledControl()->GetParent()->GetColor();
  if (const TuiContainerStyle* s = FindAssigned(svColor)) return s->FColor;
  return GetFallbackColor();
}

TColor TuiContainerStyle::GetPaintColor() const {
  if (FPassThrough) return FColor;
  // When painting, an assigned Color comes before the parent's color, and an in-place container
  // does not take the parent's color at all.
  if (const TuiContainerStyle* s = FindAssigned(svColor)) return s->FColor;
  if (HasNoParentStyle())
    if (IuiStyledContainer* c = OwningContainer(); c && !c->IsInplace() && c->GetStyledControl()->GetParentColor() &&
                                                   c->GetStyledControl()->GetParent())
      return c->GetStyledControl()->GetParent()->GetColor();
  return GetFallbackColor();
}

TuiContainerStyleValues TuiContainerStyle::GetAssignedValues() const {
  // Reports the full set whatever is stored: with ten values the result is 0x3FF. Code that needs
  // the real bits reads FAssignedValues.
  if (FPassThrough) {
    TuiContainerStyleValues all = 0;
    for (Integer i = 0; i < GetStyleValueTotal(); ++i) all |= StyleValueBit(i);
    return all;
  }
  return FAssignedValues;
}

TuiStyleController* TuiContainerStyle::GetActiveStyleController() const { return NormalStyle()->FStyleController; }

TuiStyleController* TuiContainerStyle::GetStyleController() const {
  TuiStyleController* c = NormalStyle()->FStyleController;
  // Hides the fallback controller, so that it is neither stored nor copied by Assign as if it had
  // been chosen explicitly.
  return c == GetFallbackStyleController() ? nullptr : c;
}

// ---------------------------------------------------------------- fallbacks

TColor TuiContainerStyle::GetFallbackBorderColor() const {
  // Disabled is tested before the normal style is consulted, so a border color assigned to the
  // normal style does not carry over to the disabled one.
  if (FStateIndex == ssiDisabled) return clBtnShadow;
  if (HasNoParentStyle()) return clWindowFrame;
  return NormalStyle()->GetBorderColor();
}

TuiContainerBorderStyle TuiContainerStyle::GetFallbackBorderStyle() const {
  if (HasNoParentStyle()) {
    TuiLookAndFeel* lf = GetLookAndFeel();
    switch (lf ? lf->GetKind() : lfUltraFlat) {
      case lfFlat: return cbsFlat;
      case lfStandard: return cbs3D;
      case lfUltraFlat: return cbsUltraFlat;
      case lfOffice11: return cbsOffice11;
    }
    return cbsUltraFlat;
  }
  // Focused and hot styles strengthen the normal border, but only with HotTrack on. A normal
  // cbsSingle gives cbsThick when focused; with HotTrack off, row becomes 0 and cbsSingle stays.
  // Disabled keeps its row but returns the normal border all the same.
  const Integer row = (GetHotTrack() || FStateIndex == ssiDisabled) ? FStateIndex : 0;
  const TuiContainerBorderStyle normal = NormalStyle()->GetBorderStyle();
  if (row != ssiFocused && row != ssiHot) return normal;
  switch (normal) {
    case cbsNone: return cbsFlat;
    case cbsSingle: return cbsThick;
    case cbsFlat: return cbs3D;
    default: return normal;
  }
}

TColor TuiContainerStyle::GetFallbackColor() const {
  IuiStyledContainer* c = OwningContainer();
  // A style without a container, such as one in a controller's set, counts as using the parent
  // color, so its normal fallback is clBtnFace rather than clWindow.
  const bool flag = c == nullptr || c->UsesParentColorByDefault();
  if (HasNoParentStyle()) return flag ? clBtnFace : clWindow;
  if (FStateIndex == ssiDisabled && !flag) return clBtnFace;
  return NormalStyle()->GetColor();
}

TColor TuiContainerStyle::GetFallbackTextColor() const {
  if (FStateIndex == ssiDisabled) return clBtnShadow;
  if (HasNoParentStyle()) return GetFont() ? GetFont()->GetColor() : clWindowText;
  return NormalStyle()->GetTextColor();
}

TFontStyles TuiContainerStyle::GetFallbackTextStyle() const {
  if (HasNoParentStyle()) return GetFont() ? GetFont()->GetStyle() : TFontStyles{};
  return NormalStyle()->GetTextStyle();
}

// ---------------------------------------------------------------- writing

template <typename T>
void TuiContainerStyle::SetValue(T& Field, const T& Value, Integer Index) {
  // Equality alone is not enough to skip: writing a value equal to the default still has to set
  // the bit, or the lookup would go on to the controller.
  if (IsOwnBit(Index) && Field == Value) return;
  Field = Value;
  FAssignedValues |= StyleValueBit(Index);
  SignalChange();
}

void TuiContainerStyle::SetBorderColor(TColor Value) { SetValue(FBorderColor, Value, svBorderColor); }
void TuiContainerStyle::SetBorderStyle(TuiContainerBorderStyle Value) { SetValue(FBorderStyle, Value, svBorderStyle); }
void TuiContainerStyle::SetColor(TColor Value) { SetValue(FColor, Value, svColor); }

void TuiContainerStyle::SetTextColor(TColor Value) {
  // Compares through the getter, so a descendant that overrides QueryTextColor decides what counts
  // as the current value.
  if (IsOwnBit(svTextColor) && GetTextColor() == Value) return;
  FTextColor = Value;
  FAssignedValues |= StyleValueBit(svTextColor);
  SignalChange();
}

void TuiContainerStyle::SetTextStyle(TFontStyles Value) {
  if (IsOwnBit(svTextStyle) && GetTextStyle() == Value) return;
  FTextStyle = Value;
  FAssignedValues |= StyleValueBit(svTextStyle);
  SignalChange();
}

void TuiContainerStyle::SetEdges(TuiBorders Value) {
  if (!HasNoParentStyle()) return NormalStyle()->SetEdges(Value);
  SetValue(FEdges, Value, svEdges);
}

void TuiContainerStyle::SetHotTrack(bool Value) {
  if (!HasNoParentStyle()) return NormalStyle()->SetHotTrack(Value);
  SetValue(FHotTrack, Value, svHotTrack);
}

void TuiContainerStyle::SetShadow(bool Value) {
  if (!HasNoParentStyle()) return NormalStyle()->SetShadow(Value);
  SetValue(FShadow, Value, svShadow);
}

void TuiContainerStyle::SetTransparentBorder(bool Value) {
  if (!HasNoParentStyle()) return NormalStyle()->SetTransparentBorder(Value);
  SetValue(FTransparentBorder, Value, svTransparentBorder);
}

void TuiContainerStyle::SetFont(TFont* Value) {
  if (!HasNoParentStyle()) return NormalStyle()->SetFont(Value);
  if (FPassThrough) {
    // A pass-through style only borrows the font: the caller's object must outlive its use here,
    // and no change is signalled.
    FFont = Value;
    return;
  }
  if (Value == nullptr || FFont == nullptr) return;
  {
    // Copying may fire the font's OnChange, which signals as well; the hold merges that with the
    // signal below. The bit is set explicitly because HandleFontChange leaves it alone while the
    // font value is locked.
    HoldChanges();
    TScopeExit release([this] { ReleaseChanges(); });
    FFont->Assign(Value);
    FAssignedValues |= StyleValueBit(svFont);
    SignalChange();
  }
}

void TuiContainerStyle::SetLookAndFeel(TuiLookAndFeel* Value) {
  if (TuiLookAndFeel* lf = GetLookAndFeel()) lf->Assign(Value);
}

void TuiContainerStyle::SetAssignedValues(TuiContainerStyleValues Value) {
  if (FAssignedValues != Value) {
    FAssignedValues = Value;
    // Clearing the Font bit must also replace the font's content, since GetFont returns the object
    // itself and does no lookup.
    if (HasNoParentStyle()) RefreshUnassignedFont();
  }
  SignalChange();
}

void TuiContainerStyle::HandleFontChange(TObject*) {
  if (FFontValueLockCount <= 0) FAssignedValues |= StyleValueBit(svFont);
  SignalChange();
}

void TuiContainerStyle::ResetFontToDefault() {
  if (FFont == nullptr) return;
  TFont fresh;
  FFont->Assign(&fresh);
}

void TuiContainerStyle::RefreshUnassignedFont() {
  // An unassigned font holds a copy of the nearest assigned font in the controller chain, so this
  // has to run whenever the controller or the bits change. The lock keeps the copying from marking
  // Font as assigned.
  if (FPassThrough || IsOwnBit(svFont) || FFont == nullptr) return;
  ++FFontValueLockCount;
  TScopeExit unlock([this] { --FFontValueLockCount; });
  const TuiContainerStyle* source = FindAssigned(svFont);
  if (source != nullptr && source != this && source->GetFont() != nullptr) {
    FFont->Assign(source->GetFont());
  } else {
    IuiStyledContainer* c = OwningContainer();
    // With ParentFont on, the font is left as it is, since resetting it would overwrite what the
    // control took from its parent.
    if (c == nullptr || !c->GetStyledControl()->GetParentFont()) ResetFontToDefault();
  }
}

void TuiContainerStyle::SignalChange() {
  FPendingChange = true;
  FlushChange();
}

void TuiContainerStyle::FlushChange() {
  // The pending flag survives a hold, so two signals under one hold lead to a single notification
  // when the count returns to 0. It is cleared before the handler runs, so a signal raised inside
  // the handler counts as a new change.
  if (!FPendingChange || FHoldCount != 0) return;
  FPendingChange = false;
  if (!FDestroying && !FPassThrough && OnChangeNotify) OnChangeNotify(this);
}

void TuiContainerStyle::ReleaseChanges() {
  // Holds nest: with a count of 2 the first release leaves 1 and FlushChange does nothing. An
  // unmatched release does not take the count below zero.
  if (FHoldCount > 0) --FHoldCount;
  FlushChange();
}

void TuiContainerStyle::HandleControllerChange(TuiStyleController*) {
  // The font refresh and the change itself are one change.
  HoldChanges();
  TScopeExit release([this] { ReleaseChanges(); });
  RefreshUnassignedFont();
  SignalChange();
}

void TuiContainerStyle::HandleControllerFree(TuiStyleController* Controller) {
  // Passing nullptr selects the fallback controller. When the default controller itself is dying,
  // it has already cleared the global pointer, so the style ends up with none.
  if (NormalStyle()->FStyleController == Controller) SetStyleController(nullptr);
}

void TuiContainerStyle::SetStyleController(TuiStyleController* Value) {
  if (!HasNoParentStyle()) return NormalStyle()->SetStyleController(Value);
  TuiStyleController* fallback = GetFallbackStyleController();
  // The fallback controller's own normal style takes no controller; otherwise the default would
  // become its own fallback.
  if (fallback != nullptr && FOwningObject == fallback) return;
  if (Value == nullptr) Value = fallback;
  // No cycles: the new controller must not reach back to this style.
  Integer depth = 0;
  // Follows the chain upward from the new controller. If this is the normal style of A, and B
  // already uses A, setting B here visits B, then A, finds this style and returns with the old
  // controller kept. A chain longer than the limit is refused in the same way.
  for (TuiStyleController* c = Value; c != nullptr && c->GetStateStyles() != nullptr;
       c = c->GetStyle()->FStyleController) {
    if (c->GetStyle() == this || ++depth > kMaxControllerChain) return;
  }
  if (Value == FStyleController) return;
  // Unregister before the pointer changes and register after: the first clears the look and feel's
  // master, the second sets the new one. The change handler comes last, so the font refresh
  // already searches the new chain.
  if (FStyleController != nullptr) FStyleController->RemoveStyleListener(this);
  FStyleController = Value;
  if (Value != nullptr) Value->AddStyleListener(this);
  HandleControllerChange(Value);
}

void TuiContainerStyle::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TuiContainerStyle*>(Source);
  if (source == nullptr) {
    TuiInterfacedPersistent::Assign(Source);
    return;
  }
  HoldChanges();
  TScopeExit release([this] { ReleaseChanges(); });
  if (HasNoParentStyle()) {
    // A source on the fallback controller yields nullptr here, which gives this style its own
    // fallback. This must precede the font copy, because changing the controller may refresh the
    // font.
    SetStyleController(source->GetStyleController());
    if (GetLookAndFeel() && source->GetLookAndFeel()) GetLookAndFeel()->Assign(source->GetLookAndFeel());
  }
  FBorderColor = source->FBorderColor;
  FBorderStyle = source->FBorderStyle;
  FEdges = source->FEdges;
  FHotTrack = source->FHotTrack;
  FShadow = source->FShadow;
  FTransparentBorder = source->FTransparentBorder;
  FColor = source->FColor;
  if (FPassThrough) {
    FFont = source->GetFont();
    FTextColor = source->GetTextColor();
  } else if (HasNoParentStyle() && FFont != nullptr && source->GetFont() != nullptr) {
    FFont->Assign(source->GetFont());
    // A pass-through source keeps its text color apart from the borrowed font, so the color is put
    // into the copied font separately.
    if (source->FPassThrough) FFont->SetColor(source->GetTextColor());
  }
  // Text color and text style are copied as the source resolves them, while the fields above are
  // copied raw; the mask decides which of them count as assigned.
  FTextColor = source->GetTextColor();
  FTextStyle = source->GetTextStyle();
  // The mask is copied after the font, because copying the font can set the Font bit through
  // HandleFontChange even when the source has it clear.
  FAssignedValues = source->FAssignedValues;
  SignalChange();
}

void TuiContainerStyle::ResetToDefaults() {
  HoldChanges();
  TScopeExit release([this] { ReleaseChanges(); });
  SetAssignedValues(0);
  // What follows belongs to the whole set, so resetting a state style clears only its own assigned
  // values.
  if (!HasNoParentStyle()) return;
  if (FLookAndFeel) FLookAndFeel->Reset();
  IuiStyledContainer* c = OwningContainer();
  if (c != nullptr) {
    c->GetStyledControl()->SetParentColor(false);
    c->GetStyledControl()->SetParentFont(true);
  } else if (!FPassThrough) {
    ResetFontToDefault();
  }
  if (c != nullptr && c->UsesParentColorByDefault()) {
    TuiStyleController* controller = FStyleController;
    const bool controllerColor =
        controller != nullptr && controller->GetStateStyles() != nullptr && controller->GetStyle()->IsStyleValueAssigned(svColor);
    // ParentColor goes back on only if the controller chain assigns no Color; otherwise QueryColor
    // would return the parent's color ahead of the controller's.
    if (!controllerColor) c->GetStyledControl()->SetParentColor(true);
  }
}

TFont* TuiContainerStyle::GetPaintFont() {
  // The result is one object owned by this style and rewritten by each call, so callers must not
  // keep it across calls or free it. Copying the base font first matters, as it would overwrite
  // the color and style set next.
  if (TFont* f = GetFont()) FShownFont->Assign(f);
  FShownFont->SetColor(GetTextColor());
  FShownFont->SetStyle(GetTextStyle());
  return FShownFont.get();
}

// ---------------------------------------------------------------- names and storing

bool TuiContainerStyle::GetStyleValueText(Integer Index, String& Name) const {
  if (Index >= 0 && Index < 10) {
    Name = kStyleValueNames[Index];
    return true;
  }
  Name.clear();
  return false;
}

bool TuiContainerStyle::FindStyleValue(const String& Name, Integer& Index) const {
  String text;
  // Goes through the virtual count and name methods, so values added by a descendant are found
  // too. Index is left untouched when nothing matches.
  for (Integer i = 0; i < GetStyleValueTotal(); ++i)
    if (GetStyleValueText(i, text) && SameText(text, Name)) {
      Index = i;
      return true;
    }
  return false;
}

TuiContainerStyleValues TuiContainerStyle::GetUnpublishedStyleValues() const {
  // These are the five values whose setters forward to the normal style, so publishing them on a
  // state style would only repeat the normal style's.
  return StyleValueBit(svEdges) | StyleValueBit(svFont) | StyleValueBit(svHotTrack) | StyleValueBit(svShadow) |
         StyleValueBit(svTransparentBorder);
}

bool TuiContainerStyle::IsStateStyleProperty(const String& PropertyName) const {
  if (SameText(PropertyName, "LookAndFeel") || SameText(PropertyName, "StyleController")) return false;
  Integer index;
  if (!FindStyleValue(PropertyName, index)) return true;
  return (GetUnpublishedStyleValues() & StyleValueBit(index)) == 0;
}

bool TuiContainerStyle::IsValueStored(const String& PropertyName) const {
  if (SameText(PropertyName, "LookAndFeel")) return true;
  if (SameText(PropertyName, "StyleController")) return HasNoParentStyle() && GetStyleController() != nullptr;
  Integer index;
  if (!FindStyleValue(PropertyName, index) || (FAssignedValues & StyleValueBit(index)) == 0) return false;
  // An assigned value is still subject to the container's answer, which is told whether a state
  // style is asking. Without a container the bit alone decides.
  if (IuiStyledContainer* c = OwningContainer()) return c->IsStyleValueStored(PropertyName, FStateIndex != ssiNormal);
  return true;
}

bool TuiContainerStyle::IsBorderShown() const { return HasNoParentStyle() ? true : NormalStyle()->IsBorderShown(); }

// ---------------------------------------------------------------- style set

TuiContainerStyles::TuiContainerStyles(TPersistent* AOwner, TuiContainerStyleClass AStyleClass) {
  // The normal style is created first because the other three receive a pointer to it.
  FStyles[0].reset(AStyleClass(AOwner, ssiNormal, nullptr, false));
  for (Integer i = 1; i < 4; ++i)
    FStyles[static_cast<size_t>(i)].reset(
        AStyleClass(AOwner, static_cast<TuiStyleStateIndex>(i), FStyles[0].get(), false));
}

TuiContainerStyles::~TuiContainerStyles() {
  // State styles are destroyed before the normal style they point to.
  for (Integer i = 3; i >= 0; --i) FStyles[static_cast<size_t>(i)].reset();
}

TuiContainerStyles* TuiContainerStyles::CreateInstance(TPersistent* AOwner, TuiContainerStyleClass AStyleClass) {
  return new TuiContainerStyles(AOwner, AStyleClass);
}

void TuiContainerStyles::SetChangeHandler(std::function<void(TObject*)> Handler) {
  for (auto& s : FStyles) s->OnChangeNotify = Handler;
}

// ---------------------------------------------------------------- controller

TuiStyleController::TuiStyleController(TComponent* AOwner) : TComponent(AOwner) { CreateStateStyles(); }

void TuiStyleController::CreateStateStyles() {
  // The old set is destroyed before the new one is built, so FStateStyles is nullptr meanwhile;
  // AddStyleListener and the chain walks test for that. The handler is attached last, so changes
  // made during construction notify no listeners.
  FStateStyles.reset();
  FStateStyles.reset(new TuiContainerStyles(this, GetStyleClass()));
  FStateStyles->SetChangeHandler([this](TObject*) { NotifyListeners(); });
}

TuiStyleController::~TuiStyleController() {
  FDestroying = true;
  // The default controller going away leaves its users with no controller
  // rather than with this dying one.
  if (gDefaultEditStyleController == this) gDefaultEditStyleController = nullptr;
  // Works on a copy because HandleControllerFree makes a style unregister, which erases it from
  // FStyleUsers. The membership test skips styles that left while an earlier one was being
  // handled.
  const std::vector<TuiContainerStyle*> users = FStyleUsers;
  for (auto it = users.rbegin(); it != users.rend(); ++it)
    if (std::find(FStyleUsers.begin(), FStyleUsers.end(), *it) != FStyleUsers.end()) (*it)->HandleControllerFree(this);
  FStyleUsers.clear();
  FStateStyles.reset();
}

void TuiStyleController::AddStyleListener(TuiContainerStyle* Style) {
  // A style is listed once at most, so a repeated call neither doubles its notifications nor sets
  // the master again.
  if (Style == nullptr || std::find(FStyleUsers.begin(), FStyleUsers.end(), Style) != FStyleUsers.end()) return;
  FStyleUsers.push_back(Style);
  if (Style->GetLookAndFeel() && FStateStyles) Style->GetLookAndFeel()->SetMasterLookAndFeel(GetStyle()->GetLookAndFeel());
}

void TuiStyleController::RemoveStyleListener(TuiContainerStyle* Style) {
  auto it = std::find(FStyleUsers.begin(), FStyleUsers.end(), Style);
  if (it == FStyleUsers.end()) return;
  FStyleUsers.erase(it);
  if (Style->GetLookAndFeel()) Style->GetLookAndFeel()->SetMasterLookAndFeel(nullptr);
}

void TuiStyleController::NotifyListeners() {
  if (OnStyleChanged) OnStyleChanged(this);
  if (FDestroying) return;
  // Handlers may attach, detach or destroy styles, so the loop runs over a copy and calls only
  // those still registered. A listener that is the normal style of another controller signals its
  // own set's handler, which calls NotifyListeners there and carries the change down the chain.
  const std::vector<TuiContainerStyle*> users = FStyleUsers;
  for (TuiContainerStyle* s : users)
    if (std::find(FStyleUsers.begin(), FStyleUsers.end(), s) != FStyleUsers.end()) s->HandleControllerChange(this);
}

void TuiStyleController::Loaded() {
  TComponent::Loaded();
  NotifyListeners();
}

void TuiStyleController::ScaleFont(Integer M, Integer D) {
  TuiContainerStyle* normal = GetStyle();
  if ((normal->GetAssignedValues() & StyleValueBit(svFont)) != 0) {
    // The flag keeps a controller shared by several users from being scaled once per call. With M
    // = 120 and D = 96, size 8 becomes 10, and a second call leaves it at 10.
    if (FFontScaled) return;
    FFontScaled = true;
    normal->GetFont()->SetSize(MulDiv(normal->GetFont()->GetSize(), M, D));
    return;
  }
  // With no font of its own assigned, the font in use comes from further up the chain, so the
  // controller there is asked to scale instead.
  if (TuiStyleController* c = normal->GetActiveStyleController(); c != nullptr && c != this) c->ScaleFont(M, D);
}

TuiStyleController* TuiStyleController::GetFakeStyleController() const { return GetStyle()->GetStyleController(); }
