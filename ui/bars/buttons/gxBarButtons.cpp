/*
 * Holds the state behind bar buttons, large buttons, separators and text-editing items, and passes
 * changes on to the controls of their links. Setters store the value first, then repaint the link
 * controls or rebuild the parent bars, depending on whether the layout may change. Button groups
 * have no object of their own: they are found by scanning the manager's items for equal group
 * indexes. Drop-down calls are forwarded to an attached menu that the button does not own and
 * watches through free notifications. While an item is loading, much of this propagation is held
 * back, and the large button tracks which image properties were set.
 */
#include "gxBarButtons.h"

#include "gxBarButtonControls.h"
#include "gxBarCategories.h"
#include "gxBarControlToolbar.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarStrs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// A null link, or one whose links have no owner, counts as not on a toolbar, so callers may use
// the link freely once this returns true.
bool IsOnToolbar(const TgxBarItemLink* Link) {
  const TgxBarItemLinks* links = Link != nullptr ? Link->GetLinks() : nullptr;
  return links != nullptr && links->GetLinksOwner() != nullptr && links->GetLinksOwner()->IsToolbarOwner();
}

bool ShowsCaption(TgxBarPaintStyle Style) { return Style == psCaption || Style == psCaptionGlyph; }

}  // namespace

// ---------------------------------------------------------------- button

TgxBarButton::TgxBarButton(TComponent* AOwner) : TgxBarItem(AOwner) { SetUnclickAfterDoing(true); }

TgxBarButton::~TgxBarButton() {
  // The menu can outlive the button, so the button withdraws its notification instead of leaving a
  // pointer to itself behind.
  if (FDropDownMenuComponent != nullptr) FDropDownMenuComponent->RemoveFreeNotification(this);
}

TgxBarItemLinks* TgxBarButton::GetItemLinks() const {
  return FDropDownMenu != nullptr ? FDropDownMenu->GetItemLinks() : nullptr;
}

bool TgxBarButton::GetEffectiveEnabled(TgxBarItemLink* Link) const {
  if (!GetEnabled()) return false;
  if (!IsOnToolbar(Link)) return true;
  if (ShowsCaption(Link->GetPaintStyle())) return true;
  // The link's own style may show no caption while its control does, because the control can
  // adjust the style it paints with. Without a control there is no caption to reach.
  auto* control = dynamic_cast<TgxBarButtonControl*>(Link->GetControl());
  return control != nullptr && ShowsCaption(control->GetPaintStyle());
}

void TgxBarButton::ButtonStateChanged() {
  for (Integer i = 0; i < LinkCount(); ++i) {
    // Links that define their own paint style do not follow the item, so they are skipped.
    TgxBarItemLink* link = Links(i);
    if (link->GetControl() != nullptr && !link->GetUserDefine().Contains(udPaintStyle))
      link->GetControl()->PaintStyleChanged();
  }
}

Word TgxBarButton::GetDesignOperations() const {
  return static_cast<Word>(TgxBarItem::GetDesignOperations() | (IsDesigning() ? 0x0120 : 0x0020));
}

String TgxBarButton::GetDefaultCaption() const { return GetResourceStringText(&gxSBAR_NEWBUTTONCAPTION); }

void TgxBarButton::DirectClick() {
  // Down changes before the inherited click runs, so code reached from there reads the new state.
  // SetDown may refuse the change, as for the last down button of a group, and the click still
  // goes ahead.
  if (GetEnabled() && HasCheckStyle()) SetDown(!FDown);
  TgxBarItem::DirectClick();
}

TgxBarButtonStyle TgxBarButton::GetButtonStyle() const { return static_cast<TgxBarButtonStyle>(FButtonStyleBits); }

void TgxBarButton::SetButtonStyle(TgxBarButtonStyle Value) {
  const Byte bits = static_cast<Byte>(Value);
  if (bits == FButtonStyleBits) return;
  FButtonStyleBits = bits;
  // Runs with the new style already in place. Without the check bit the group rule no longer
  // applies and the button comes up; from bsChecked to bsCheckedDropDown, the only down member of
  // a group without AllowAllUp stays down.
  SetDown(false);
  if (!IsLoading()) RebuildParentBars({0, 1, 2});
  NotifyChangeListeners();
}

void TgxBarButton::SetDown(bool Value) {
  if (FDown == Value || (Value && !HasCheckStyle())) return;
  TgxBarButton* release = nullptr;
  // The group rules wait until loading is over, so Down values are taken as they come, whatever
  // the order in which the group's buttons load.
  if (!IsLoading() && HasCheckStyle() && FGroupIndex != 0 && FBarManager != nullptr) {
    bool otherDown = false;
    for (Integer i = 0; i < FBarManager->GetItemCount(); ++i) {
      auto* other = dynamic_cast<TgxBarButton*>(FBarManager->GetItem(i));
      if (other == nullptr || other == this || !other->HasCheckStyle() || other->FGroupIndex != FGroupIndex ||
          !other->FDown)
        continue;
      otherDown = true;
      if (release == nullptr) release = other;
    }
    // Refuses to raise the last down member of a group that must keep one down.
    if (!Value && !FAllowAllUp && !otherDown) return;
    if (!Value) release = nullptr;
  }
  // Must be set before the other button is released. With A down and B being pressed, A's
  // SetDown(false) scans the group, finds B already down and may come up; in the other order A
  // would see no down member and refuse.
  FDown = Value;
  if (IsLoading()) return;
  UpdateLinkControls();
  if (release != nullptr) release->SetDown(false);
}

void TgxBarButton::SetGroupIndex(Integer Value) {
  if (FGroupIndex == Value) return;
  FGroupIndex = HasCheckStyle() ? Value : 0;
  // Judged against the new group: a down button moved into group 3 stays down if nothing there is
  // down and its AllowAllUp is false, but comes up if a member is already down. Group 0 always
  // releases it.
  SetDown(false);
}

void TgxBarButton::SetAllowAllUp(bool Value) {
  FAllowAllUp = Value;
  if (FGroupIndex == 0 || FBarManager == nullptr) return;
  // Writes the field directly, since calling the setter on each member would start the same scan
  // again from every one of them.
  for (Integer i = 0; i < FBarManager->GetItemCount(); ++i)
    if (auto* other = dynamic_cast<TgxBarButton*>(FBarManager->GetItem(i)); other != nullptr &&
                                                                            other->FGroupIndex == FGroupIndex)
      other->FAllowAllUp = Value;
}

void TgxBarButton::SetDropDownEnabled(bool Value) {
  FDropDownEnabled = Value;
  if (!IsLoading()) RepaintLinkControls();
}

void TgxBarButton::SetLowered(bool Value) {
  FLowered = Value;
  if (!IsLoading()) RebuildParentBars({0, 1, 2});
}

void TgxBarButton::SetDropDownMenu(IgxBarDropDownMenu* Value) {
  if (FDropDownMenu == Value) return;
  // Tested before anything is changed, so the exception leaves the old menu and its notification
  // intact.
  if (Value != nullptr && Value->GetItemLinks()->ContainsOwner(this))
    throw EgxException(GetResourceStringText(&gxSBAR_RECURSIVEMENUS));
  if (FDropDownMenuComponent != nullptr) FDropDownMenuComponent->RemoveFreeNotification(this);
  FDropDownMenu = Value;
  FDropDownMenuComponent = Value != nullptr ? Value->GetOwnerComponent() : nullptr;
  if (FDropDownMenuComponent != nullptr) FDropDownMenuComponent->FreeNotification(this);
}

bool TgxBarButton::IsDownStored() const {
  return GetActionLink() == nullptr || !GetActionLink()->IsCheckedLinked();
}

void TgxBarButton::Notification(TComponent* AComponent, TOperation Operation) {
  TgxBarItem::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent != nullptr && AComponent == FDropDownMenuComponent) {
    // Both pointers go together; from here on GetItemLinks and CreateBarControl return null and
    // DropDown does nothing.
    FDropDownMenu = nullptr;
    FDropDownMenuComponent = nullptr;
  }
}

// Without a menu the answer is false with an empty message.
bool TgxBarButton::CanContainItem(TgxBarItem* Item, String& Message) {
  Message.clear();
  return FDropDownMenu != nullptr && FDropDownMenu->CanContainItem(Item, Message);
}

IgxBarLinksWindow* TgxBarButton::CreateBarControl() {
  return FDropDownMenu != nullptr ? FDropDownMenu->CreateBarControl() : nullptr;
}

void TgxBarButton::DropDown(TgxBarItemControl* Control, Integer X, bool Opening, Integer Y) {
  if (FDropDownMenu != nullptr) FDropDownMenu->DropDownFrom(Control, X, Y, Opening);
}

// ---------------------------------------------------------------- large button

TgxBarLargeButton::TgxBarLargeButton(TComponent* AOwner) : TgxBarButton(AOwner) {
  SetShowCaption(true);
  FHotGlyph = std::make_unique<TBitmap>();
  FHotGlyph->OnChange = [this](TObject*) { HotGlyphChanged(); };
}

// The handler captures this item, so it is unhooked before the bitmap and the base parts are
// destroyed.
TgxBarLargeButton::~TgxBarLargeButton() { FHotGlyph->OnChange = nullptr; }

void TgxBarLargeButton::SetImageIndex(Integer Value) {
  if (IsLoading() && !FSynchronizing) FImageIndexLoaded = true;
  TgxBarButton::SetImageIndex(Value);
  // A set FSynchronizing means the value was mirrored from LargeImageIndex, which must neither end
  // the synchronisation nor be copied back.
  if (FSynchronizing) return;
  if (IsLoading()) {
    // Fills a large index that is still unset: loading ImageIndex 5 with LargeImageIndex at -1
    // makes both 5. The guard flag keeps this copy from counting as a loaded value.
    if (GetLargeImageIndex() == -1 && (FSyncImageIndex || !FSyncImageIndexLoaded)) {
      FSynchronizing = true;
      TScopeExit done([this] { FSynchronizing = false; });
      SetLargeImageIndex(GetImageIndex());
    }
  } else if (!FSyncImageIndexLoaded) {
    // An ImageIndex of its own ends the synchronisation.
    FSyncImageIndex = false;
  }
}

void TgxBarLargeButton::SetLargeImageIndex(Integer Value) {
  if (IsLoading() && !FSynchronizing) FLargeImageIndexLoaded = true;
  TgxBarButton::SetLargeImageIndex(Value);
}

void TgxBarLargeButton::LargeGlyphChanged() {
  if (!FSynchronizing && FSyncImageIndex) {
    if (IsLoading() && FImageIndexLoaded) {
      // An ImageIndex loaded earlier is not overwritten. With ImageIndex 7 and LargeImageIndex 4
      // synchronisation is switched off; with equal values it stays on.
      FSyncImageIndex = GetLargeImageIndex() == GetImageIndex();
    } else {
      FSynchronizing = true;
      TScopeExit done([this] { FSynchronizing = false; });
      SetImageIndex(GetLargeImageIndex());
    }
  }
  TgxBarButton::LargeGlyphChanged();
}

void TgxBarLargeButton::HotGlyphChanged() {
  for (Integer i = 0; i < LinkCount(); ++i)
    if (TgxBarItemControl* c = Links(i)->GetControl()) c->Repaint();
}

void TgxBarLargeButton::WidthChanged() { RebuildParentBars({0, 1, 2}); }

bool TgxBarLargeButton::GetEffectiveEnabled(TgxBarItemLink* Link) const {
  if (!TgxBarButton::GetEffectiveEnabled(Link)) return false;
  return !IsOnToolbar(Link) || GetShowCaption();
}

Word TgxBarLargeButton::GetDesignOperations() const {
  // Takes away the bit that the plain button adds in both of its cases.
  return static_cast<Word>(TgxBarButton::GetDesignOperations() & ~0x0020);
}

void TgxBarLargeButton::SetAutoGrayScale(bool Value) {
  FAutoGrayScale = Value;
  RepaintLinkControls();
}

void TgxBarLargeButton::SetHeight(Integer Value) {
  if (Value < 0 || Value == FHeight) return;
  FHeight = Value;
  RebuildParentBars({0, 1, 2});
}

// Copies into the existing bitmap, so the OnChange handler stays attached.
void TgxBarLargeButton::SetHotGlyph(TBitmap* Value) { FHotGlyph->Assign(Value); }

void TgxBarLargeButton::SetHotImageIndex(Integer Value) {
  FHotImageIndex = Value;
  HotGlyphChanged();
}

void TgxBarLargeButton::SetSyncImageIndex(bool Value) {
  if (IsLoading() && !FSynchronizing) FSyncImageIndexLoaded = true;
  if (FSyncImageIndex == Value) return;
  // Set before the call below, because LargeGlyphChanged copies LargeImageIndex to ImageIndex only
  // while this flag is on. Switching it off leaves both indexes as they are.
  FSyncImageIndex = Value;
  if (Value) LargeGlyphChanged();
}

bool TgxBarLargeButton::HasHotGlyphImage() const {
  TCustomImageList* list = FBarManager != nullptr ? FBarManager->GetImageOptions()->GetImageList(ilkHotImages) : nullptr;
  // Stricter than HasHotImage, which looks at the index alone: here the image list must exist and
  // contain it.
  return list != nullptr && FHotImageIndex >= 0 && FHotImageIndex < list->GetCount();
}

bool TgxBarLargeButton::HasLargeGlyphImage() const {
  TCustomImageList* list = FBarManager != nullptr ? FBarManager->GetImageOptions()->GetLargeImages() : nullptr;
  return list != nullptr && GetLargeImageIndex() >= 0 && GetLargeImageIndex() < list->GetCount();
}

void TgxBarLargeButton::Loaded() {
  TgxBarButton::Loaded();
  FImageIndexLoaded = false;
  FLargeImageIndexLoaded = false;
  // If this stayed set, a later SetImageIndex could no longer end the synchronisation.
  FSyncImageIndexLoaded = false;
}

// ---------------------------------------------------------------- label and separator

TgxBarLabel::TgxBarLabel(TComponent* AOwner) : TgxBarItem(AOwner) { SetShowCaption(true); }

bool TgxBarSeparator::CanPlaceOnBar(TgxBarPlaceKind Kind, TComponent*, String& Message) {
  Message.clear();
  if (Kind == pkMenu) return true;
  Message = GetResourceStringText(&gxSBAR_CANTPLACESEPARATOR);
  return false;
}

Word TgxBarSeparator::GetDesignOperations() const {
  return static_cast<Word>(TgxBarLabel::GetDesignOperations() & ~0x1000);
}

String TgxBarSeparator::GetDefaultCaption() const { return GetResourceStringText(&gxSBAR_NEWSEPARATORCAPTION); }

// ---------------------------------------------------------------- window item

const TMetaClass* TgxBarWindowItem::GetControlClass(bool IsVertical) {
  if (IsVertical) return TgxBarButtonControl::StaticClass();
  return TgxBarItem::GetControlClass(IsVertical);
}

// Handles at most one link: the first that passes both tests is entered, and the loop ends there.
void TgxBarWindowItem::Focus(bool OnlyShownLink) {
  for (Integer i = 0; i < LinkCount(); ++i) {
    // A vertical bar shows the item as a plain button.
    TgxBarItemControl* control = Links(i)->GetControl();
    if (control == nullptr || !control->HasInnerWindow()) continue;
    TCustomgxBarControl* bar = control->GetParent();
    if (OnlyShownLink && (bar == nullptr || !bar->HandleAllocated() || !IsWindowVisible(bar->GetHandle()))) continue;
    auto* toolbar = dynamic_cast<TgxBarControl*>(bar);
    if (toolbar == nullptr) throw EInvalidCast("Invalid class typecast");
    // Entered, not only selected: the bar must be active for its kill-focus
    // handling (Enter, Alt, F10) to end the editing.
    toolbar->EnterBar(control);
    // Entering the bar can destroy it or move the selection, so the toolbar is checked for being
    // alive before it is touched, and the control is clicked only if it is still selected.
    if (!IsBarControlAlive(toolbar) || toolbar->GetSelectedControl() != control) return;
    control->ClickPart(false, false);
    return;
  }
}

void TgxBarWindowItem::SetText(const String& Value) {
  if (FText == Value) return;
  FText = Value;
  RepaintLinkControls();
  // The text is already stored, so an OnChange handler reads the new value; setting the same text
  // again from there stops at the comparison above. The second repaint shows whatever the handler
  // changed.
  Change();
  RepaintLinkControls();
}

void TgxBarWindowItem::Change() {
  if (!IsLoading() && OnChange) OnChange(this);
}

void TgxBarWindowItem::CurChange() {
  if (OnCurChange) OnCurChange(this);
}

void TgxBarWindowItem::Enter() {
  if (OnEnter) OnEnter(this);
}

void TgxBarWindowItem::Exit() {
  if (OnExit) OnExit(this);
}

// Key is passed by reference, so a handler's change to it reaches the caller.
void TgxBarWindowItem::KeyDown(Word& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TgxBarWindowItem::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TgxBarWindowItem::KeyUp(Word& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
