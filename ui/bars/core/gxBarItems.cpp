/*
 * Implements the command behind any number of links on bars and menus, and keeps their controls,
 * its manager and an optional action in step with it. A typical setter ignores an equal value,
 * stores a new one and calls a change reaction, which walks FLinks to the controls on screen and
 * often tells the change listeners too. An action first hands its values over in bulk through
 * ActionChange; later changes come through the action link, which passes a value on only while
 * item and action still agree. Clicks and short cuts meet in DoClick, which runs either the item's
 * own handler or the action. Since links point back at the item, they are deleted before it goes.
 */
#include "gxBarItems.h"

#include <algorithm>

#include "gxBarCategories.h"
#include "gxBarItemLinks.h"
#include "gxBarLinksWindow.h"
#include "gxBarItemRegistry.h"
#include "gxBarManager.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "Application.h"
#include "ImageList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeExit.h"
#include "uiObjectLinks.h"
#include "uiStyles.h"

// ---------------------------------------------------------------- action link

namespace {

// The third state, ivInCustomizing, has no boolean counterpart, so an item in that state never
// counts as linked to its action's visibility.
TgxBarItemVisible VisibleOf(bool Value) { return Value ? ivAlways : ivNever; }

}  // namespace

TgxBarItemActionLink::TgxBarItemActionLink(TgxBarItem* AClient) : TActionLink(AClient), FItem(AClient) {}

// This and the tests below treat a property as linked while the item's value equals the action's.
// With both captions "Open", a new action caption reaches the item; once the item has been renamed
// "Load", it keeps its own.
bool TgxBarItemActionLink::IsCaptionLinked() {
  return TActionLink::IsCaptionLinked() && FItem->GetCaption() == CustomAction()->GetCaption();
}

bool TgxBarItemActionLink::IsCheckedLinked() {
  return TActionLink::IsCheckedLinked() && FItem->HasDownState() && FItem->GetDown() == CustomAction()->GetChecked();
}

bool TgxBarItemActionLink::IsEnabledLinked() {
  return TActionLink::IsEnabledLinked() && FItem->GetEnabled() == CustomAction()->GetEnabled();
}

bool TgxBarItemActionLink::IsHelpContextLinked() {
  return TActionLink::IsHelpContextLinked() && FItem->GetHelpContext() == CustomAction()->GetHelpContext();
}

// A hint derived from the caption was not set by hand, so the action may still replace it.
bool TgxBarItemActionLink::IsHintLinked() {
  return TActionLink::IsHintLinked() && (FItem->GetHint() == CustomAction()->GetHint() || FItem->IsHintFromCaption());
}

bool TgxBarItemActionLink::IsImageIndexLinked() {
  return TActionLink::IsImageIndexLinked() && FItem->GetActualImageIndex() == CustomAction()->GetImageIndex();
}

bool TgxBarItemActionLink::IsShortCutLinked() {
  return TActionLink::IsShortCutLinked() && FItem->GetShortCut() == CustomAction()->GetShortCut();
}

bool TgxBarItemActionLink::IsVisibleLinked() {
  return TActionLink::IsVisibleLinked() && FItem->GetVisible() == VisibleOf(CustomAction()->GetVisible());
}

bool TgxBarItemActionLink::IsOnExecuteLinked() {
  return TActionLink::IsOnExecuteLinked() && SameEventCode(FItem->OnClick, GetAction()->OnExecute);
}

// The setters ask again on each change, so a property that has drifted from the action is left
// alone without any flag being stored.
void TgxBarItemActionLink::SetCaption(const String& Value) {
  if (IsCaptionLinked()) FItem->SetCaption(Value);
}

void TgxBarItemActionLink::SetChecked(bool Value) {
  if (IsCheckedLinked()) FItem->SetDown(Value);
}

void TgxBarItemActionLink::SetEnabled(bool Value) {
  if (IsEnabledLinked()) FItem->SetEnabled(Value);
}

void TgxBarItemActionLink::SetHelpContext(Integer Value) {
  if (IsHelpContextLinked()) FItem->SetHelpContext(Value);
}

void TgxBarItemActionLink::SetHint(const String& Value) {
  if (IsHintLinked()) FItem->SetHint(Value);
}

void TgxBarItemActionLink::SetImageIndex(Integer Value) {
  if (IsImageIndexLinked()) FItem->SetActualImageIndex(Value);
}

void TgxBarItemActionLink::SetShortCut(Word Value) {
  if (IsShortCutLinked()) FItem->SetShortCut(Value);
}

void TgxBarItemActionLink::SetVisible(bool Value) {
  if (IsVisibleLinked()) FItem->SetVisible(VisibleOf(Value));
}

void TgxBarItemActionLink::SetOnExecute(const TNotifyEvent& Value) {
  if (IsOnExecuteLinked()) FItem->OnClick = Value;
}

// ---------------------------------------------------------------- item

TgxBarItem::TgxBarItem(TComponent* AOwner, Integer AStyleCount) : TgxBarComponent(AOwner) {
  // The manager is the owner itself, else the first one with the same owner, else the first of
  // all. There may be none, which is why FBarManager is tested for null throughout.
  TgxBarManager* manager = dynamic_cast<TgxBarManager*>(AOwner);
  for (Integer i = 0; manager == nullptr && i < GetBarManagerCount(); ++i)
    if (::GetBarManager(i)->GetOwner() == AOwner) manager = ::GetBarManager(i);
  if (manager == nullptr) manager = ::GetBarManager(0);
  // The styles and glyphs do not exist yet at this point, so whatever AddItem triggers must not
  // touch them.
  if (manager != nullptr) manager->AddItem(this);
  FStylesData = std::make_unique<TgxBarItemStylesData>(AStyleCount);
  // Only a font change asks for a rebuild, as it can alter the size of controls; other style
  // changes just repaint.
  FStylesData->OnChange = [this](Integer Kind) { StylesChanged(Kind == gxStyleChangeFont); };
  FGlyph = std::make_unique<TBitmap>();
  FGlyph->OnChange = [this](TObject*) { GlyphChanged(); };
  FLargeGlyph = std::make_unique<TBitmap>();
  FLargeGlyph->OnChange = [this](TObject*) { LargeGlyphChanged(); };
}

// OnDestroy fires while the links still exist, so a handler can look at them.
void TgxBarItem::BeforeDestruction() {
  if (!IsDestroying() && OnDestroy) OnDestroy(this);
  TgxBarComponent::BeforeDestruction();
  DeleteAllLinks();
}

TgxBarItem::~TgxBarItem() {
  IncludeState(csDestroying);
  // Freed without BeforeDestruction (a plain delete): no link may outlive us.
  DeleteAllLinks();
  if (FBarManager != nullptr) FBarManager->RemoveItem(this);
  // These handlers capture this; cleared, they cannot call into the half-destroyed item while its
  // members go.
  FGlyph->OnChange = nullptr;
  FLargeGlyph->OnChange = nullptr;
  FStylesData->OnChange = nullptr;
  FActionLink.reset();
  // Tells a ClickThroughLink still on the stack that the item is gone.
  ClearObjectLinks(this);
}

template <typename F>
void TgxBarItem::ForEachLinkControl(F Action) const {
  // A reaction may rebuild a bar, which recreates the controls.
  const std::vector<TgxBarItemLink*> links = FLinks;
  // Works on a copy, as an action may change FLinks. A pointer from the copy is only compared
  // until it is found in FLinks again, because its link may have been deleted meanwhile; its
  // control is fetched afresh for the same reason.
  for (TgxBarItemLink* link : links)
    if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end() && link->GetLinkControl() != nullptr)
      Action(link, link->GetLinkControl());
}

const TMetaClass* TgxBarItem::GetControlClass(bool) {
  // No registry once the unit has shut down: no controls either.
  const TgxBarItemList* registry = GetItemClassRegistry();
  return registry != nullptr ? registry->ControlClassOf(ClassType()) : nullptr;
}

bool TgxBarItem::CanPlaceOnBar(TgxBarPlaceKind, TComponent*, String& Message) {
  Message.clear();
  return true;
}

void TgxBarItem::SetWidth(Integer Value) {
  if (Value == FWidth || Value < 0) return;
  FWidth = Value;
  WidthChanged();
}

// ---------------------------------------------------------------- links

TgxBarItemLink* TgxBarItem::Links(Integer Index) const {
  return Index >= 0 && Index < LinkCount() ? FLinks[static_cast<size_t>(Index)] : nullptr;
}

TgxBarItemLink* TgxBarItem::FindActiveLink() const {
  for (TgxBarItemLink* link : FLinks)
    if (IgxBarLinkControl* c = link->GetLinkControl(); c != nullptr && c->IsActiveControl()) return link;
  return nullptr;
}

// Prefers the link selected in the designer and falls back to the first one, so the result is null
// only for an item without links.
TgxBarItemLink* TgxBarItem::CurrentLink() const {
  IgxBarDesigner* designer = FBarManager != nullptr ? FBarManager->GetDesigner() : nullptr;
  if (designer != nullptr)
    for (TgxBarItemLink* link : FLinks)
      if (designer->IsLinkSelected(link)) return link;
  return FLinks.empty() ? nullptr : FLinks.front();
}

void TgxBarItem::AddOwnerToList(std::vector<TComponent*>& List) {
  AddUniqueComponent(List, FBarManager != nullptr ? FBarManager->GetOwner() : nullptr);
}

bool TgxBarItem::CanDeleteInDesigner(bool Force) {
  return (!FLinks.empty() && !Force) || TgxBarComponent::CanDeleteInDesigner(Force);
}

// Deleting goes in two steps: the first call removes the links and keeps the item, the next one,
// with no links left, removes the item itself. Force skips the first step.
bool TgxBarItem::DeleteFromDesigner(TgxBarComponent*& Reference, bool Force) {
  if (!FLinks.empty() && !Force) {
    DeleteAllLinks();
    return true;
  }
  return TgxBarComponent::DeleteFromDesigner(Reference, Force);
}

TgxBarComponent* TgxBarItem::GetNextSelectable() const {
  TgxBarItemLink* current = CurrentLink();
  TgxBarItemLinks* links = current != nullptr ? current->GetLinks() : nullptr;
  if (links == nullptr) return nullptr;
  const Integer n = links->GetCount(), at = current->GetIndex();
  // Searches the neighbours in a circle: with four links and the current one at 2, it tries 3, 0
  // and 1. The item's own other links are passed over.
  for (Integer k = 1; k < n; ++k) {
    TgxBarItem* item = links->GetLink((at + k) % n)->GetItem();
    if (item != nullptr && item != this) return item;
  }
  return nullptr;
}

Word TgxBarItem::GetDesignOperations() const {
  if (!IsDesigning()) return 0x0419;
  return BarServicesOf(GetBarManager()).IsLinkBeingCustomized() ? 0x1EDF : 0x0002;
}

void TgxBarItem::DeleteAllLinks() {
  if (FLinks.empty()) return;
  // One update lock around the loop spares a visible bar a refresh per deleted link. It is taken
  // only if a link sits on a bar of kind 0 whose manager is not locked yet, and not while the
  // item's manager is being destroyed.
  TgxBarManager* locked = nullptr;
  if (FBarManager != nullptr && !FBarManager->IsDestroying())
    for (TgxBarItemLink* link : FLinks) {
      IgxBarLinksWindow* bar = link->BarWindow();
      if (bar != nullptr && bar->GetBarKind() == 0 && bar->ShowingManager() != nullptr &&
          !bar->ShowingManager()->IsUpdateLocked()) {
        locked = FBarManager;
        break;
      }
    }
  if (locked != nullptr) locked->BeginUpdate();
  TScopeExit end([locked] {
    if (locked != nullptr) locked->EndUpdate();
  });
  // The loop ends only because both branches take the link out of FLinks, the deletion as well as
  // SetItemRaw(nullptr).
  while (!FLinks.empty()) {
    TgxBarItemLink* link = FLinks.back();
    // A link outside a collection is freed by whoever holds it: forget it.
    if (link->GetLinks() == nullptr) {
      link->SetItemRaw(nullptr);
      continue;
    }
    delete link;
  }
}

void TgxBarItem::UpdateLinkControls() {
  ForEachLinkControl([](TgxBarItemLink*, IgxBarLinkControl* c) { c->UpdateAndRepaint(); });
}

void TgxBarItem::RepaintLinkControls() {
  ForEachLinkControl([](TgxBarItemLink*, IgxBarLinkControl* c) {
    IgxBarLinksWindow* bar = c->ShowingWindow();
    // The selected control of an active window is left out; RebuildParentBars makes the same
    // exception.
    if (bar != nullptr && bar->ShowsSelected(c) && bar->IsWindowActive()) return;
    c->Repaint();
  });
}

// Bars are collected first and rebuilt afterwards, since a rebuild recreates the controls the
// search goes through. Two links on one bar cause a single rebuild.
void TgxBarItem::RebuildParentBars(std::initializer_list<Integer> Kinds) {
  std::vector<IgxBarLinksWindow*> bars;
  for (TgxBarItemLink* link : FLinks) {
    IgxBarLinkControl* c = link->GetLinkControl();
    IgxBarLinksWindow* bar = c != nullptr ? c->ShowingWindow() : nullptr;
    if (bar == nullptr || std::find(Kinds.begin(), Kinds.end(), bar->GetBarKind()) == Kinds.end()) continue;
    if (bar->ShowsSelected(c) && bar->IsWindowActive()) continue;
    if (std::find(bars.begin(), bars.end(), bar) == bars.end()) bars.push_back(bar);
  }
  for (IgxBarLinksWindow* bar : bars)
    if (IsLinksWindowAlive(bar)) bar->RebuildBar();
}

// ---------------------------------------------------------------- change reactions

void TgxBarItem::CaptionChanged() {
  // A link with a caption of its own does not show the item's, so its control has nothing to
  // update. Glyph and width changes are filtered in the same way.
  ForEachLinkControl([](TgxBarItemLink* link, IgxBarLinkControl* c) {
    if (!link->GetUserDefine().Contains(udCaption)) c->CaptionChanged();
  });
  NotifyChangeListeners();
}

void TgxBarItem::EnabledChanged() {
  ForEachLinkControl([](TgxBarItemLink*, IgxBarLinkControl* c) { c->EnabledChanged(); });
}

void TgxBarItem::GlyphChanged() {
  // Two passes: the widths are reset everywhere before a control reacts, so that a layout set off
  // by one control finds no outdated width in another.
  ForEachLinkControl([](TgxBarItemLink* link, IgxBarLinkControl* c) {
    if (!link->GetUserDefine().Contains(udGlyph)) c->ResetMeasuredWidths();
  });
  ForEachLinkControl([](TgxBarItemLink* link, IgxBarLinkControl* c) {
    if (!link->GetUserDefine().Contains(udGlyph)) c->GlyphChanged();
  });
  NotifyChangeListeners();
}

void TgxBarItem::HotGlyphChanged() {
  ForEachLinkControl([](TgxBarItemLink*, IgxBarLinkControl* c) { c->UpdateAndRepaint(); });
}

void TgxBarItem::LargeGlyphChanged() {
  ForEachLinkControl([](TgxBarItemLink*, IgxBarLinkControl* c) {
    c->ResetMeasuredWidths();
  });
  ForEachLinkControl([](TgxBarItemLink*, IgxBarLinkControl* c) { c->LargeGlyphChanged(); });
  NotifyChangeListeners();
}

void TgxBarItem::ShortCutChanged() {
  RebuildParentBars({2});
  NotifyChangeListeners();
}

void TgxBarItem::VisibleChanged() {
  TgxBarManager* manager = FBarManager;
  {
    if (manager != nullptr) manager->BeginUpdate();
    TScopeExit end([manager] {
      if (manager != nullptr) manager->EndUpdate();
    });
    // Goes through the links themselves and not through ForEachLinkControl, because a hidden link
    // has no control and would never be shown again.
    const std::vector<TgxBarItemLink*> links = FLinks;
    for (TgxBarItemLink* link : links)
      if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->RefreshVisibility();
  }
  // Listeners are told after the lock is released, when the bars have caught up.
  NotifyChangeListeners();
}

void TgxBarItem::WidthChanged() {
  ForEachLinkControl([](TgxBarItemLink* link, IgxBarLinkControl* c) {
    if (!link->GetUserDefine().Contains(udWidth)) c->WidthChanged();
  });
}

void TgxBarItem::ImageListChanged(Integer Kind) {
  switch (Kind) {
    case ilkImages:
    case ilkDisabledImages: GlyphChanged(); break;
    case ilkHotImages: HotGlyphChanged(); break;
    default: LargeGlyphChanged(); break;
  }
}

// A rebuild recreates each control and then rebuilds the bars around them; otherwise a repaint is
// enough.
void TgxBarItem::StylesChanged(bool Rebuild) {
  if (IsDestroying()) return;
  ForEachLinkControl([Rebuild](TgxBarItemLink* link, IgxBarLinkControl* c) {
    if (Rebuild)
      link->RecreateControl();
    else
      c->UpdateAndRepaint();
  });
  if (Rebuild)
    RebuildParentBars({0, 1, 2});
  else
    RepaintLinkControls();
}

// ---------------------------------------------------------------- enabled, visible, names

bool TgxBarItem::GetEnabled() const {
  // While the user customizes bars at run time, items with a category report themselves enabled.
  // FEnabled keeps the real value and applies again afterwards.
  if (FBarManager != nullptr && !FBarManager->IsDesigning() && FBarManager->IsCustomizing() && FCategory >= 0)
    return true;
  return FEnabled;
}

void TgxBarItem::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  if (!IsLoading()) EnabledChanged();
  NotifyChangeListeners();
}

void TgxBarItem::SetVisible(TgxBarItemVisible Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  // While designing or loading, the links are not refreshed and only the listeners hear of the
  // change.
  if (!IsDesigning() && !IsLoading())
    VisibleChanged();
  else
    NotifyChangeListeners();
}

void TgxBarItem::SetName(const String& NewName) {
  TComponent::SetName(NewName);
  if (!(IsDesigning() && NewName.empty())) NotifyChangeListeners();
}

void TgxBarItem::SetDescription(const String& Value) {
  if (FDescription == Value) return;
  FDescription = Value;
  NotifyChangeListeners();
}

bool TgxBarItem::CanBeVisible() const {
  const bool customizing = FBarManager != nullptr && FBarManager->IsCustomizingOrDesigning();
  switch (FVisible) {
    // An item without content, such as one with nothing to show yet, appears only while
    // customizing.
    case ivAlways: return HasContent() || customizing;
    case ivInCustomizing: return customizing;
    default: return false;
  }
}

// ---------------------------------------------------------------- category and place

void TgxBarItem::SetCategory(Integer Value) {
  // The value is stored unchecked during loading, as the categories may not have been read yet.
  if (IsLoading()) {
    FCategory = Value;
    return;
  }
  if (FBarManager == nullptr || Value < 0 || Value >= FBarManager->GetCategories()->GetCount()) return;
  const std::vector<TgxBarItem*> same = FBarManager->GetItemsByCategory(Value);
  if (!same.empty()) {
    TgxBarItem* last = same.back();
    const Integer l = last->IndexInManager(), p = IndexInManager();
    // Moves the item behind the last one of its new category. From position 5 with the last at 2
    // the target is 3; from 1 with the last at 4 it is 4, because taking the item out shifts the
    // others down by one.
    if (last != this) FBarManager->MoveItem(p, l < p ? l + 1 : l);
  }
  FCategory = Value;
  NotifyChangeListeners();
}

Integer TgxBarItem::IndexInManager() const {
  if (FBarManager == nullptr) return -1;
  for (Integer i = 0; i < FBarManager->GetItemCount(); ++i)
    if (FBarManager->GetItem(i) == this) return i;
  return -1;
}

void TgxBarItem::MoveInManager(Integer NewIndex) {
  const Integer current = IndexInManager();
  if (current >= 0 && current != NewIndex) FBarManager->MoveItem(current, NewIndex);
}

TComponent* TgxBarItem::GetParentComponent() const { return FCategory >= 0 ? FBarManager : nullptr; }

void TgxBarItem::SetParentComponent(TComponent* Value) {
  if (IsLoading()) return;
  auto* manager = dynamic_cast<TgxBarManager*>(Value);
  // Thrown before anything has changed, for null as well as for a component of another class.
  if (manager == nullptr) throw EInvalidCast("Invalid class typecast");
  if (manager != FBarManager) {
    if (FBarManager != nullptr) FBarManager->RemoveItem(this);
    manager->AddItem(this);
  }
  BarManagerChanged();
}

void TgxBarItem::DesignerItemChanged() {
  if (FBarManager != nullptr && FBarManager->GetDesigner() != nullptr) FBarManager->GetDesigner()->ItemChanged(this);
}

// ---------------------------------------------------------------- simple setters

void TgxBarItem::SetAlign(TgxBarItemAlign Value) {
  if (FAlign == Value) return;
  FAlign = Value;
  RebuildParentBars({0, 1, 2});
}

void TgxBarItem::SetGlyphLayout(TgxBarGlyphLayout Value) {
  if (FGlyphLayout == Value) return;
  FGlyphLayout = Value;
  RebuildParentBars({0, 1, 2});
}

void TgxBarItem::SetShowCaption(bool Value) {
  if (FShowCaption == Value) return;
  FShowCaption = Value;
  if (!IsLoading()) RebuildParentBars({0, 1, 2});
}

void TgxBarItem::SetPaintStyle(TgxBarPaintStyle Value) {
  if (FPaintStyle == Value) return;
  FPaintStyle = Value;
  if (!IsLoading()) ButtonStateChanged();
}

void TgxBarItem::SetShortCut(Word Value) {
  if (FShortCut == Value) return;
  FShortCut = Value;
  if (!IsLoading()) ShortCutChanged();
}

void TgxBarItem::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  GlyphChanged();
}

void TgxBarItem::SetLargeImageIndex(Integer Value) {
  if (FLargeImageIndex == Value) return;
  FLargeImageIndex = Value;
  LargeGlyphChanged();
}

void TgxBarItem::SetScreenTip(TComponent* Value) {
  if (FScreenTip == Value) return;
  if (FScreenTip != nullptr) FScreenTip->RemoveFreeNotification(this);
  FScreenTip = Value;
  // Asks to be told when the component is freed; Notification then clears the pointer, which would
  // otherwise dangle.
  if (FScreenTip != nullptr) FScreenTip->FreeNotification(this);
}

// Copies into the item's own bitmap, so the caller keeps Value. The OnChange handler set in the
// constructor then starts the reaction.
void TgxBarItem::SetGlyph(TBitmap* Value) { FGlyph->Assign(Value); }

void TgxBarItem::SetLargeGlyph(TBitmap* Value) { FLargeGlyph->Assign(Value); }

TuiStyle* TgxBarItem::GetStyle() const { return FStylesData->GetStyle(0); }

void TgxBarItem::SetStyle(TuiStyle* Value) { FStylesData->SetStyle(0, Value); }

void TgxBarItem::GetStyleValues(TBitmap*& Bitmap, TColor& Color, TFont*& Font, TColor& TextColor) const {
  GetSlotStyleValues(0, Bitmap, Color, Font, TextColor);
}

void TgxBarItem::GetSlotStyleValues(Integer Slot, TBitmap*& Bitmap, TColor& Color, TFont*& Font,
                                    TColor& TextColor) const {
  // Outputs are preset to null and clDefault, so the caller can tell an unassigned value from a
  // set one. Bitmap and font remain the style's property and must not be freed.
  Bitmap = nullptr;
  Color = clDefault;
  Font = nullptr;
  TextColor = clDefault;
  TuiStyle* style = FStylesData->GetStyle(Slot);
  if (style == nullptr) return;
  const TuiStyleValues assigned = style->GetAssignedValues();
  if (assigned.Contains(svBitmap)) Bitmap = style->GetBitmap();
  if (assigned.Contains(svColor)) Color = style->GetColor();
  if (assigned.Contains(svFont)) Font = style->GetFont();
  if (assigned.Contains(svTextColor)) TextColor = style->GetTextColor();
}

TCustomImageList* TgxBarItem::GetGlyphImages() const {
  return FBarManager != nullptr ? FBarManager->GetImageOptions()->GetImages() : nullptr;
}

bool TgxBarItem::HasGlyphImage() const {
  TCustomImageList* images = GetGlyphImages();
  return images != nullptr && FImageIndex >= 0 && FImageIndex < images->GetCount();
}

String TgxBarItem::GetDefaultCaption() const { return GetResourceStringText(&gxSBAR_NEWITEMCAPTION); }

// ---------------------------------------------------------------- caption and hint

String TgxBarItem::GetCleanCaption() const {
  // "&Save as..." becomes "Save as". Only the first ampersand goes, so the escaped "R&&D" becomes
  // "R&D".
  String s = GetCaption();
  if (const size_t amp = s.find('&'); amp != String::npos) s.erase(amp, 1);
  if (const size_t dots = s.find("..."); dots != String::npos) s.erase(dots, 3);
  return s;
}

// Compares the part before the bar: "Open|Opens a file" follows the caption "&Open...". Without a
// bar the whole hint counts.
bool TgxBarItem::IsHintFromCaption() const { return FHint.substr(0, FHint.find('|')) == GetCleanCaption(); }

// A property still linked to the action need not be stored with the item, since the action
// supplies it. The other Is...Stored tests follow the same rule.
bool TgxBarItem::IsCaptionStored() const { return FActionLink == nullptr || !FActionLink->IsCaptionLinked(); }

void TgxBarItem::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  // Has to be worked out before FCaption changes, as it compares the hint with the old caption. An
  // action being applied brings its own hint, so the caption must not fill it in.
  const bool follows = !FApplyingAction && !IsSubItem() && (FHint.empty() || IsHintFromCaption());
  FCaption = Value;
  if (IsLoading()) return;
  if (follows) {
    const String clean = GetCleanCaption();
    const size_t bar = FHint.find('|');
    // Only the part before the bar is replaced: with the new caption "&Load...", "Open|Opens a
    // file" becomes "Load|Opens a file".
    FHint = bar == String::npos ? clean : clean + FHint.substr(bar);
  }
  CaptionChanged();
}

// ---------------------------------------------------------------- action

TBasicAction* TgxBarItem::GetAction() const { return FActionLink != nullptr ? FActionLink->GetAction() : nullptr; }

void TgxBarItem::SetAction(TBasicAction* Value) {
  if (Value == GetAction()) return;
  // Dropping the action leaves the values it supplied in the item.
  if (Value == nullptr) {
    if (TBasicAction* old = GetAction()) old->RemoveFreeNotification(this);
    FActionLink.reset();
    return;
  }
  // Values taken from an action that is still loading are no edit by the user, so the designer's
  // modified mark is held back meanwhile.
  TgxBarManager* lockedManager = Value->IsLoading() ? FBarManager : nullptr;
  if (lockedManager != nullptr) lockedManager->LockDesignerModified(true);
  TScopeExit unlock([lockedManager] {
    if (lockedManager != nullptr) lockedManager->LockDesignerModified(false);
  });
  if (FActionLink == nullptr) FActionLink.reset(CreateActionLink());
  if (TBasicAction* old = GetAction()) old->RemoveFreeNotification(this);
  // Later changes arrive property by property through the link's setters.
  FActionLink->SetAction(Value);
  // An action still loading fills only what the item has left at its default; otherwise its values
  // replace the item's.
  ActionChange(Value, Value->IsLoading());
  Value->FreeNotification(this);
}

// With CheckDefaults, a value is taken over only where the item still has its default: an empty
// caption or hint, image index -1, short cut 0, ivAlways and so on. A caption "Save" set on the
// item thus survives.
void TgxBarItem::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* action = dynamic_cast<TCustomAction*>(Sender);
  if (action == nullptr) return;
  {
    // Without the flag, SetCaption would derive a hint from the caption, and the test for an empty
    // hint below would then turn the action's own hint away.
    FApplyingAction = true;
    TScopeExit done([this] { FApplyingAction = false; });
    if (!CheckDefaults || GetCaption().empty()) SetCaption(action->GetCaption());
  }
  if (HasDownState() && (!CheckDefaults || !GetDown())) SetDown(action->GetChecked());
  if (!CheckDefaults || GetEnabled()) SetEnabled(action->GetEnabled());
  if (!CheckDefaults || FHelpContext == 0) SetHelpContext(action->GetHelpContext());
  if (!CheckDefaults || FHint.empty()) SetHint(action->GetHint());
  if (!CheckDefaults || GetActualImageIndex() == -1) SetActualImageIndex(action->GetImageIndex());
  if (!CheckDefaults || FShortCut == 0) SetShortCut(action->GetShortCut());
  if (!CheckDefaults || GetVisible() == ivAlways) SetVisible(VisibleOf(action->GetVisible()));
  if (!CheckDefaults || !OnClick) OnClick = action->OnExecute;
}

bool TgxBarItem::IsEnabledStored() const { return FActionLink == nullptr || !FActionLink->IsEnabledLinked(); }
bool TgxBarItem::IsHelpContextStored() const {
  return FActionLink == nullptr || !FActionLink->IsHelpContextLinked();
}
bool TgxBarItem::IsHintStored() const { return FActionLink == nullptr || !FActionLink->IsHintLinked(); }
bool TgxBarItem::IsImageIndexStored() const { return FActionLink == nullptr || !FActionLink->IsImageIndexLinked(); }
bool TgxBarItem::IsShortCutStored() const { return FActionLink == nullptr || !FActionLink->IsShortCutLinked(); }
bool TgxBarItem::IsVisibleStored() const { return FActionLink == nullptr || !FActionLink->IsVisibleLinked(); }
bool TgxBarItem::IsOnClickStored() const { return FActionLink == nullptr || !FActionLink->IsOnExecuteLinked(); }

void TgxBarItem::AssignTo(TPersistent* Dest) {
  auto* action = dynamic_cast<TCustomAction*>(Dest);
  if (action == nullptr) {
    TgxBarComponent::AssignTo(Dest);
    return;
  }
  action->SetCaption(GetCaption());
  if (HasDownState()) action->SetChecked(GetDown());
  action->SetEnabled(GetEnabled());
  action->SetHelpContext(FHelpContext);
  action->SetHint(FHint);
  action->SetImageIndex(FImageIndex);
  action->SetShortCut(FShortCut);
  // ivInCustomizing cannot be expressed as a boolean, so the action's visibility is left as it is.
  if (GetVisible() != ivInCustomizing) action->SetVisible(GetVisible() == ivAlways);
  action->SetOnExecute(OnClick);
}

void TgxBarItem::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TgxBarItem*>(Source);
  if (other == nullptr) {
    TgxBarComponent::Assign(Source);
    return;
  }
  // The action comes first because it overwrites many properties, which the lines below then set
  // to the source's values. The caption likewise precedes the hint, since SetCaption may rewrite
  // it. Name and links are not copied.
  SetAction(other->GetAction());
  SetAlign(other->FAlign);
  SetCaption(other->GetCaption());
  SetCategory(other->FCategory);
  SetDescription(other->FDescription);
  // Takes the field, because GetEnabled may report true merely while customizing.
  SetEnabled(other->FEnabled);
  SetHelpContext(other->FHelpContext);
  SetHint(other->FHint);
  SetKeyTip(other->FKeyTip);
  SetMergeKind(other->FMergeKind);
  SetMergeOrder(other->FMergeOrder);
  SetStyle(other->GetStyle());
  SetScreenTip(other->FScreenTip);
  SetVisible(other->GetVisible());
  Data = other->Data;
  SetGlyph(other->FGlyph.get());
  SetImageIndex(other->FImageIndex);
  SetLargeGlyph(other->FLargeGlyph.get());
  SetLargeImageIndex(other->FLargeImageIndex);
  SetShortCut(other->FShortCut);
  OnClick = other->OnClick;
}

void TgxBarItem::Loaded() {
  TgxBarComponent::Loaded();
  // The action may have been read after the item, so its values are applied once more, filling
  // only what is still at its default.
  if (TBasicAction* action = GetAction()) ActionChange(action, true);
  if (OnLoaded) OnLoaded(this);
}

void TgxBarItem::Notification(TComponent* AComponent, TOperation Operation) {
  TgxBarComponent::Notification(AComponent, Operation);
  if (Operation != opRemove || AComponent == nullptr) return;
  // The action is about to be freed; this drops the link to it before it can dangle.
  if (AComponent == GetAction()) SetAction(nullptr);
  if (AComponent == FScreenTip) FScreenTip = nullptr;
}

// ---------------------------------------------------------------- click chain and short cuts

void TgxBarItem::DoClick() {
  // A disabled item ignores the click altogether. The manager hears of an accepted one before the
  // item's handler or action runs.
  if (!GetEnabled()) return;
  try {
    if (FBarManager != nullptr) FBarManager->DoClickItem(this);
    Click();
  } catch (...) {
    // No exception leaves this method; without an application object, as during shutdown, it goes
    // to the fallback handler.
    if (Application != nullptr)
      Application->HandleException(this);
    else
      HandleDestroyError(this);
  }
}

void TgxBarItem::ClickThroughLink(TgxBarItemLink* Link) {
  // Set only for the duration of the click, so that handlers can find out which link was used.
  FClickedLink = Link;
  // A click handler may free the item.
  TuiObjectLink* self = AddObjectLink(this);
  TScopeExit forget([&] {
    // Ref is null if the item was freed during the click; then FClickedLink must not be written.
    // The object link itself is released either way.
    if (self->Ref != nullptr) FClickedLink = nullptr;
    RemoveObjectLink(self);
  });
  DoClick();
}

void TgxBarItem::Click() {
  TBasicAction* action = GetAction();
  // A handler of the item's own takes the place of the action. If OnClick is merely the action's
  // OnExecute, the click goes through the action link, so the action itself is executed and the
  // handler does not run twice.
  if (OnClick && (action == nullptr || !SameEventCode(OnClick, action->OnExecute))) {
    OnClick(this);
    return;
  }
  if (!IsDesigning() && FActionLink != nullptr) FActionLink->Execute();
}

void TgxBarItem::DirectClick() {
  if (HandlesShortCutDirectly()) DoClick();
}

bool TgxBarItem::DispatchShortCut(Word ShortCut) {
  // A disabled item also blocks the short cuts of its submenu. Otherwise its own short cut is
  // tried before those of the links inside, and true tells the caller that the key has been used
  // up.
  if (!GetEnabled()) return false;
  if (HandlesShortCutDirectly() && ShortCut == FShortCut) {
    DirectClick();
    return true;
  }
  if (TgxBarItemLinks* links = GetItemLinks()) return links->DispatchShortCut(ShortCut);
  return false;
}
