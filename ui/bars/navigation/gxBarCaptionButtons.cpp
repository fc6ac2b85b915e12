/*
 * Keeps the state of a toolbar's caption buttons and passes their changes and hint requests on.
 * Mouse handling enters through UpdateStates, which picks a state for the enabled buttons;
 * SetState stores it, calls the ShowHint callback and then reports through Changed. The window's
 * part is reached through std::function callbacks that are tested before use, so the collection
 * works without them. A screen tip is held by plain pointer, and TTipLink clears that pointer when
 * the tip dies.
 */
#include "gxBarCaptionButtons.h"

#include <algorithm>

#include "gxBarAccessibilityBase.h"
#include "gxBarScreenTips.h"

namespace {

bool isEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// Right and bottom are exclusive, so neighbours sharing an edge don't both match: with {0,0,16,16}
// and {16,0,32,16}, x 16 belongs to the second. An empty rectangle holds no point.
bool contains(const TRect& R, const TPoint& P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

}  // namespace

// Hears the screen tip's destruction.
class TgxBarCaptionButton::TTipLink : public TComponent {
 public:
  explicit TTipLink(TgxBarCaptionButton* AButton) : TComponent(nullptr), FButton(AButton) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FButton->FScreenTip) FButton->FScreenTip = nullptr;
  }

 private:
  // Not owned; the button owns this link and so outlives it.
  TgxBarCaptionButton* FButton;
};

TgxBarCaptionButton::TgxBarCaptionButton(TCollection* Collection)
    : TuiInterfacedCollectionItem(Collection),
      FGlyph(std::make_unique<TBitmap>()),
      FTipLink(std::make_unique<TTipLink>(this)) {
  FGlyph->OnChange = [this](TObject*) { Changed(false); };
}

TgxBarCaptionButton::~TgxBarCaptionButton() {
  ReleaseAccessibilityHelper(this);
  // Unregisters from the tip while FTipLink still exists, since the members are destroyed after
  // this body.
  SetScreenTip(nullptr);
  // Stops a late glyph notification from calling Changed on a half-destroyed button.
  FGlyph->OnChange = nullptr;
}

TgxBarCaptionButtons* TgxBarCaptionButton::GetButtons() const {
  return static_cast<TgxBarCaptionButtons*>(GetCollection());
}

void TgxBarCaptionButton::Assign(TPersistent* Source) {
  auto* button = dynamic_cast<TgxBarCaptionButton*>(Source);
  if (button == nullptr) {
    TuiInterfacedCollectionItem::Assign(Source);
    return;
  }
  // The setters keep FState in step with FEnabled and move the free notification to the new tip.
  // The source's hot or pressed state isn't copied.
  SetEnabled(button->FEnabled);
  SetGlyph(button->FGlyph.get());
  FHint = button->FHint;
  FKeyTip = button->FKeyTip;
  FBounds = button->FBounds;
  SetScreenTip(button->FScreenTip);
  OnClick = button->OnClick;
}

void TgxBarCaptionButton::Click() {
  if (OnClick) OnClick(this);
}

void TgxBarCaptionButton::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  // A re-enabled button starts as normal even under the mouse; the next UpdateStates call makes it
  // hot.
  SetState(Value ? gxCaptionButtonNormal : gxCaptionButtonDisabled);
}

void TgxBarCaptionButton::SetGlyph(TBitmap* Value) { FGlyph->Assign(Value); }

void TgxBarCaptionButton::SetScreenTip(TgxBarScreenTip* Value) {
  if (FScreenTip == Value) return;
  // Must come before the pointer is overwritten, or the old tip would stay registered with this
  // link.
  if (FScreenTip != nullptr) FScreenTip->RemoveFreeNotification(FTipLink.get());
  FScreenTip = Value;
  if (FScreenTip != nullptr) FScreenTip->FreeNotification(FTipLink.get());
}

void TgxBarCaptionButton::SetBounds(const TRect& Value) {
  if (FBounds == Value) return;
  FBounds = Value;
  Changed(false);
}

void TgxBarCaptionButton::SetState(Integer Value) {
  if (FState == Value) return;
  FState = Value;
  TgxBarCaptionButtons* buttons = GetButtons();
  // Going from hot to pressed hides the hint too, as a state other than hot passes false.
  if (buttons != nullptr && buttons->Hints.ShowHint) buttons->Hints.ShowHint(this, FState == gxCaptionButtonHot);
  Changed(false);
}

TgxBarCustomHintViewInfo* TgxBarCaptionButton::CreateHintViewInfo(const String& Text, const String& ShortCut) {
  TgxBarCaptionButtons* buttons = GetButtons();
  if (buttons != nullptr && buttons->Hints.CreateViewInfo) return buttons->Hints.CreateViewInfo(this, Text, ShortCut);
  return nullptr;
}

TPoint TgxBarCaptionButton::GetHintPosition(const TPoint& Cursor, Integer Height) {
  TgxBarCaptionButtons* buttons = GetButtons();
  if (buttons != nullptr && buttons->Hints.Position) return buttons->Hints.Position(this, Cursor, Height);
  return Cursor;
}

// ---------------------------------------------------------------- collection

TgxBarCaptionButtons::TgxBarCaptionButtons(TPersistent* AOwner)
    : TuiOwnedInterfacedCollection(AOwner, TgxBarCaptionButton::StaticClass()) {}

void TgxBarCaptionButtons::UpdateStates(const TPoint& P, bool Pressed) {
  for (Integer i = 0; i < GetCount(); ++i) {
    TgxBarCaptionButton* button = GetButton(i);
    // A disabled button keeps its state, so hovering cannot turn it hot.
    if (!button->GetEnabled()) continue;
    const bool over = contains(button->GetBounds(), P) || (IsKeyboardSelected && IsKeyboardSelected(button));
    button->SetState(over ? (Pressed ? gxCaptionButtonPressed : gxCaptionButtonHot) : gxCaptionButtonNormal);
  }
}

// With overlapping rectangles the lower index wins. Keyboard selection plays no part here, unlike
// in UpdateStates.
Integer TgxBarCaptionButtons::HitTest(const TPoint& P) const {
  for (Integer i = 0; i < GetCount(); ++i) {
    TgxBarCaptionButton* button = GetButton(i);
    if (button->GetEnabled() && contains(button->GetBounds(), P)) return i;
  }
  return -1;
}

TRect TgxBarCaptionButtons::GetButtonsBounds() const {
  TRect bounds{};
  // Marks the first real rectangle; starting the union from the zero rectangle would stretch it to
  // the origin. {10,2,26,18} and {28,2,44,18} give {10,2,44,18}.
  bool any = false;
  for (Integer i = 0; i < GetCount(); ++i) {
    const TRect& r = GetButton(i)->GetBounds();
    if (isEmpty(r)) continue;
    if (!any) {
      bounds = r;
      any = true;
    } else {
      bounds = TRect{std::min(bounds.Left, r.Left), std::min(bounds.Top, r.Top), std::max(bounds.Right, r.Right),
                     std::max(bounds.Bottom, r.Bottom)};
    }
  }
  return bounds;
}

TgxBarCaptionButtons::~TgxBarCaptionButtons() { ReleaseAccessibilityHelper(this); }
