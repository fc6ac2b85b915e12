/*
 * Implements an item's membership in its manager and the properties its links show. Setters ignore
 * an unchanged value where they would notify, and tell the change listeners only after the new
 * state is stored. An item may have no manager, so the methods that need one check for it first.
 */
#include "ui/bars/gxBarItems.h"

#include "ui/bars/gxBarItemRegistry.h"
#include "ui/bars/gxBarCategories.h"
#include "ui/bars/gxBarManager.h"

TgxBarItem::TgxBarItem(TComponent* AOwner) : TgxBarComponent(AOwner) {
  TgxBarManager* manager = dynamic_cast<TgxBarManager*>(AOwner);
  for (Integer i = 0; manager == nullptr && i < GetBarManagerCount(); ++i)
    if (::GetBarManager(i)->GetOwner() == AOwner) manager = ::GetBarManager(i);
  if (manager == nullptr) manager = ::GetBarManager(0);
  // This runs inside the base constructor, so virtual calls on the item from here do not reach
  // overrides of derived classes.
  if (manager != nullptr) manager->AddItem(this);
}

TgxBarItem::~TgxBarItem() {
  if (FBarManager != nullptr) FBarManager->RemoveItem(this);
}

const TMetaClass* TgxBarItem::GetControlClass(bool) { return GetItemClassRegistry()->ControlClassOf(ClassType()); }

void TgxBarItem::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  NotifyChangeListeners();
}

void TgxBarItem::SetVisible(TgxBarItemVisible Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  NotifyChangeListeners();
}

bool TgxBarItem::GetEnabled() const {
  // FEnabled itself stays as it was, and SetEnabled compares with it, not with this answer.
  if (FBarManager != nullptr && !FBarManager->IsDesigning() && FBarManager->IsCustomizing() && FCategory >= 0)
    return true;
  return FEnabled;
}

void TgxBarItem::SetCategory(Integer Value) {
  if (IsLoading()) {
    FCategory = Value;
    return;
  }
  if (FBarManager == nullptr || Value < 0 || Value >= FBarManager->GetCategories()->GetCount()) return;
  const std::vector<TgxBarItem*> same = FBarManager->GetItemsByCategory(Value);
  if (!same.empty()) {
    TgxBarItem* last = same.back();
    const Integer l = last->IndexInManager(), p = IndexInManager();
    // The item should land right behind the last one of the category. With that one at 3 and this
    // item at 7 the target is 4. With the last at 7 and this item at 3 the target is 7, because
    // taking the item out moves the last one down to 6.
    if (last != this) FBarManager->MoveItem(p, l < p ? l + 1 : l);
  }
  FCategory = Value;
  NotifyChangeListeners();
}

// Example: "&Save As..." becomes "Save As".
String TgxBarItem::GetCleanCaption() const {
  String s = FCaption;
  if (const size_t amp = s.find('&'); amp != String::npos) s.erase(amp, 1);
  if (const size_t dots = s.find("..."); dots != String::npos) s.erase(dots, 3);
  return s;
}

// Only the part of the hint before "|" is compared, or the whole hint when there is none.
bool TgxBarItem::IsHintFromCaption() const { return FHint.substr(0, FHint.find('|')) == GetCleanCaption(); }

void TgxBarItem::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  // Must be decided before FCaption changes, since the hint is compared with the old caption.
  const bool follows = !IsSubItem() && (FHint.empty() || IsHintFromCaption());
  FCaption = Value;
  if (IsLoading()) return;
  if (follows) {
    const String clean = GetCleanCaption();
    const size_t bar = FHint.find('|');
    // The part from "|" on is kept: with the new caption "&Load...", the hint "Open|Opens a file"
    // becomes "Load|Opens a file".
    FHint = bar == String::npos ? clean : clean + FHint.substr(bar);
  }
  NotifyChangeListeners();
}

bool TgxBarItem::CanBeVisible() const {
  const bool customizing = FBarManager != nullptr && FBarManager->IsCustomizingOrDesigning();
  switch (FVisible) {
    case ivAlways: return HasContent() || customizing;
    case ivInCustomizing: return customizing;
    default: return false;
  }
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
