/*
 * Implements the button definitions and the comparison that decides whether a drawn button needs
 * repainting. A setter stores its value and calls Changed, which reaches the collection's Update
 * and from there OnChange. The view infos work apart from that: each is compared with the one of
 * the previous pass, and its bounds are invalidated if the look differs.
 */
#include "uiEditButtons.h"

#include "GraphicsTypes.h"
#include "uiGeometry.h"
#include "uiWindowUtils.h"

// Mapped case by case because the two scales run in different orders: ebsPressed is 2 in the enum
// but 3 for the theme, and ebsHot is 3 but 2.
Integer EditButtonThemeState(TuiEditButtonState State) {
  switch (State) {
    case ebsDisabled: return 4;
    case ebsPressed: return 3;
    case ebsHot: return 2;
    default: return 1;
  }
}

TuiEditButton::TuiEditButton(TCollection* Collection) : TCollectionItem(Collection) {}

TuiEditButton::~TuiEditButton() = default;

void TuiEditButton::Assign(TPersistent* Source) {
  auto* button = dynamic_cast<TuiEditButton*>(Source);
  if (button == nullptr) return TCollectionItem::Assign(Source);
  TCollection* collection = GetCollection();
  // Holds the collection's notifications, so that the glyph copy and the final Changed do not each
  // trigger an update halfway through the assignment.
  if (collection != nullptr) collection->BeginUpdate();
  FCaption = button->FCaption;
  FShownCaption = button->FShownCaption;
  FContentAlignment = button->FContentAlignment;
  FDefault = button->FDefault;
  FEnabled = button->FEnabled;
  SetGlyph(button->FGlyph.get());
  FHint = button->FHint;
  FKind = button->FKind;
  FLeftAlignment = button->FLeftAlignment;
  FStretchable = button->FStretchable;
  FTag = button->FTag;
  FTextColor = button->FTextColor;
  FVisible = button->FVisible;
  FWidth = button->FWidth;
  Changed(false);
  if (collection != nullptr) collection->EndUpdate();
}

void TuiEditButton::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  FShownCaption = RemoveAccelChars(Value);
  Changed(false);
}

void TuiEditButton::SetDefault(bool Value) {
  if (FDefault == Value) return;
  if (Value && GetCollection() != nullptr) {
    auto* buttons = static_cast<TuiEditButtons*>(GetCollection());
    // Clears the fields directly and not through SetDefault, so the whole switch ends in one
    // notification. Changed(true) reports the list as a whole, since more than one button may have
    // changed.
    for (Integer i = 0; i < buttons->GetCount(); ++i) buttons->GetButton(i)->FDefault = false;
  }
  FDefault = Value;
  Changed(true);
}

TBitmap* TuiEditButton::GetGlyph() {
  if (!FGlyph) {
    FGlyph = std::make_unique<TBitmap>();
    // Drawing into the bitmap counts as a change of the button. Capturing this is sound because
    // the button owns the bitmap.
    FGlyph->OnChange = [this](TObject*) { Changed(false); };
  }
  return FGlyph.get();
}

void TuiEditButton::SetGlyph(TBitmap* Value) {
  if (Value == nullptr) {
    if (!FGlyph) return;
    FGlyph.reset();
    Changed(false);
    return;
  }
  GetGlyph()->Assign(Value);
}

void TuiEditButton::SetWidth(Integer Value) {
  // Below 0 is automatic, as 0 is; storing it would lock the setter.
  if (Value < 0) Value = 0;
  if (FWidth == Value) return;
  FWidth = Value;
  Changed(false);
}

Integer TuiEditButtons::VisibleCount() const {
  Integer count = 0;
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetButton(i)->GetVisible()) ++count;
  return count;
}

// Copies the bounds and the four fields that LooksDifferentFrom compares: enough for a snapshot of
// the last pass, but not a full copy. Caption, glyph and the rest keep their values.
void TuiEditButtonViewInfo::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TuiEditButtonViewInfo*>(Source);
  if (other == nullptr) return TPersistent::Assign(Source);
  ThemeState = other->ThemeState;
  BackdropColor = other->BackdropColor;
  Bounds = other->Bounds;
  Style = other->Style;
  State = other->State;
}

// Bounds take no part, so a button that has merely moved counts as unchanged.
bool TuiEditButtonViewInfo::LooksDifferentFrom(const TuiEditButtonViewInfo& Old) const {
  return Style != Old.Style || State != Old.State || BackdropColor != Old.BackdropColor ||
         ThemeState != Old.ThemeState;
}

std::unique_ptr<TuiRegion> TuiEditButtonViewInfo::CreateUpdateRegion(TuiEditButtonViewInfo* Old) {
  if (Old != nullptr && !LooksDifferentFrom(*Old)) return std::make_unique<TuiRegion>();
  return std::make_unique<TuiRegion>(Bounds);
}

bool TuiEditButtonViewInfo::RepaintIfChanged(HWND Window, TuiEditButtonViewInfo* Old, const TPoint& Offset) {
  // Without an earlier state the button counts as changed. The result is true even when Window is
  // null and nothing could be invalidated.
  if (Old != nullptr && !LooksDifferentFrom(*Old)) return false;
  const TRect r = RectOffsetPoint(Bounds, Offset);
  if (Window != nullptr) ::InvalidateRect(Window, AsRECT(&r), PaintsBackground);
  return true;
}
