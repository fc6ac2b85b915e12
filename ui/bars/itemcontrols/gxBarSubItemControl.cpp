/*
 * Opens and closes the drop-down of a sub-item: it has the item's links make the menu window,
 * places that window against the control and shows it. The window is not stored here; SubMenu
 * looks it up through the item at each call, so it is asked for again after steps that may have
 * changed it. DoDropDown chooses between opening and closing, OpenDropDown fires the item's events
 * before it prepares, places and shows the menu, and CloseDropDown cuts the tie again. That tie is
 * the menu's sub-item control, which IsDroppedDown compares with this control.
 */
#include "gxBarSubItemControl.h"

#include "gxBarControlToolbar.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "Colors.h"
#include "platform/rtl/ScopeExit.h"
#include "uiObjectLinks.h"

namespace {

bool whiteButtonFace() { return ColorToRGB(clBtnFace) == RGB(255, 255, 255); }

}  // namespace

TgxBarSubItemControl::~TgxBarSubItemControl() { IsActive = false; }

TCustomgxBarSubItem* TgxBarSubItemControl::SubItem() const {
  return GetItemLink() != nullptr ? dynamic_cast<TCustomgxBarSubItem*>(GetItemLink()->GetItem()) : nullptr;
}

// Nil at any missing step: no link, an item of another class, no links, or a bar control that is
// not a sub-menu window.
TgxBarSubMenuControl* TgxBarSubItemControl::SubMenu() const {
  TCustomgxBarSubItem* item = SubItem();
  TgxBarItemLinks* links = item != nullptr ? item->GetItemLinks() : nullptr;
  return links != nullptr ? dynamic_cast<TgxBarSubMenuControl*>(links->GetBarControl()) : nullptr;
}

TCustomgxBarControl* TgxBarSubItemControl::GetDropDownBarControl() { return SubMenu(); }

// The window belongs to the item's links, so several controls of one item would find the same
// menu. Only the active control that the menu names as its sub-item control counts as dropped
// down.
bool TgxBarSubItemControl::IsDroppedDown() {
  TgxBarSubMenuControl* menu = SubMenu();
  return menu != nullptr && IsActive && menu->GetSubItemControl() == this;
}

bool TgxBarSubItemControl::IsSubMenuOpenOnHover() {
  auto* toolbar = dynamic_cast<TgxBarControl*>(GetParent());
  return toolbar != nullptr && toolbar->GetBar() != nullptr;
}

bool TgxBarSubItemControl::CanDropDown() {
  TCustomgxBarSubItem* item = SubItem();
  // A disabled item made by the item editor is refused here; for the others the inherited rule
  // decides.
  if (item != nullptr && item->CreatedByItemEditor && !item->GetEnabled()) return false;
  return TgxBarButtonLikeControl::CanDropDown();
}

void TgxBarSubItemControl::Activate(bool Immediate, bool ByMouse) {
  if (IsSubMenuAvailable()) TgxBarButtonLikeControl::Activate(Immediate, ByMouse);
}

void TgxBarSubItemControl::Deactivate(bool Immediate) {
  if (IsSubMenuAvailable()) TgxBarButtonLikeControl::Deactivate(Immediate);
}

bool TgxBarSubItemControl::IsDropDownKey(Word Key) {
  return TgxBarButtonLikeControl::IsDropDownKey(Key) || Key == VK_RETURN;
}

TgxBarItemViewLevels TgxBarSubItemControl::GetPossibleViewLevels() {
  TgxBarItemViewLevels levels = TgxBarButtonLikeControl::GetPossibleViewLevels();
  levels.Include(ivlLargeIconWithText);
  return levels;
}

bool TgxBarSubItemControl::HandlesDoubleClick() {
  TgxBarManager* manager = GetItemLink() != nullptr ? GetItemLink()->Manager() : nullptr;
  return manager == nullptr || !manager->IsDesigning();
}

// For example, a toolbar item with ShowCaption off and no glyph gets vsGlyph alone, while the same
// item in a menu gets vsCaption alone. The result is therefore never empty.
TgxBarViewStructure TgxBarSubItemControl::GetDefaultViewStructure() {
  TgxBarViewStructure result;
  const TCustomgxBarSubItem* item = SubItem();
  const bool caption = IsInMenu() || (item != nullptr && item->GetShowCaption());
  if (caption) result.Include(vsCaption);
  // A sub-item always shows at least its glyph area.
  if (HasGlyph(GetViewSize()) || !caption) result.Include(vsGlyph);
  return result;
}

void TgxBarSubItemControl::CalcDrawParams(bool Full) {
  TgxBarButtonLikeControl::CalcDrawParams(Full);
  if (!Full) return;
  TgxBarItemControlDrawParams* p = GetDrawParams();
  const bool dropped = IsDroppedDown();
  // An open menu alone does not give the pressed look; a part must also be hot and the mouse still
  // held inside.
  p->PressedLook = dropped && GetHotPartIndex() != -1 && IsMouseHeldInside();
  p->DroppedDown = dropped;
  p->HasDropDown = true;
}

bool TgxBarSubItemControl::IsCaptionShadowAllowed() {
  IgxBarPainter* painter = GetPainter();
  if (!painter->IsFlat()) return false;
  // Refused on a white button face unless the painter has its own item background colour.
  return !(whiteButtonFace() && !painter->HasItemBackgroundColor());
}

bool TgxBarSubItemControl::IsCaptionSelected() {
  if (IsDrawnSelected()) return false;
  IgxBarPainter* painter = GetPainter();
  const bool flat = painter->IsFlat();
  if (whiteButtonFace() && ((!flat && painter->IsMenuBarHotItem(this)) || (flat && IsDroppedDown()))) return true;
  return TgxBarButtonLikeControl::IsCaptionSelected();
}

// ---------------------------------------------------------------- opening and closing

void TgxBarSubItemControl::CreateSubMenu() {
  TCustomgxBarSubItem* item = SubItem();
  if (item != nullptr) item->GetItemLinks()->CreateBarControl();
}

void TgxBarSubItemControl::PrepareSubMenu() {
  CreateSubMenu();
  TgxBarSubMenuControl* menu = SubMenu();
  if (menu == nullptr) return;
  // IsDroppedDown stays false until the menu names this control, so this must come before the menu
  // is shown.
  menu->SetSubItemControl(this);
  // Joined to its owner only on the toolbars of the looks with item offsets.
  if (!IsInMenu() && GetPainter()->HasItemOffset()) menu->SetOwnerBounds(GetParent()->ControlScreenRect(this));
}

// For example, bounds of (10, 2, 60, 24) on a horizontal toolbar give the point (10, 24) and
// OwnerHeight 22; on a vertical one they give (60, 2) and OwnerWidth 50. The extent that is not
// used stays 0.
void TgxBarSubItemControl::GetSubMenuPosition(TPoint& P, Integer& OwnerWidth, Integer& OwnerHeight) {
  TCustomgxBarControl* parent = GetParent();
  const TRect r = GetViewInfo()->GetBounds();
  OwnerWidth = OwnerHeight = 0;
  if (auto* menu = dynamic_cast<TgxBarSubMenuControl*>(parent)) {
    P = TPoint{r.Right, r.Top - menu->GetTopOffset()};
    OwnerWidth = r.Width();
  } else if (!parent->IsRealVertical()) {
    P = TPoint{r.Left, r.Bottom};
    OwnerHeight = r.Height();
  } else {
    P = TPoint{r.Right, r.Top};
    OwnerWidth = r.Width();
  }
  // Without a window there is no client origin to convert from, so P then stays in the parent's
  // client coordinates.
  if (parent->HandleAllocated()) P = parent->ClientToScreen(P);
}

void TgxBarSubItemControl::DoDropDown(bool ByMouse, bool Flag) {
  TCustomgxBarControl* parent = GetParent();
  TgxBarManager* manager = GetItemLink() != nullptr ? GetItemLink()->Manager() : nullptr;
  if (IsDroppedDown()) {
    // In the other styles, outside customizing, a second call leaves the open menu as it is.
    if (parent->IsCustomizing() || (manager != nullptr && manager->GetStyle() == bmsStandard)) Deactivate(true);
    return;
  }
  // Activate can run the item's events, which may free this control; the link's Ref is then nil
  // and no member may be touched.
  TuiObjectLink* self = AddObjectLink(this);
  TScopeExit forget([self] { RemoveObjectLink(self); });
  Activate(true, ByMouse);
  // Only an opening without the mouse goes on to select the first selectable entry.
  if (self->Ref == nullptr || ByMouse) return;
  TgxBarSubMenuControl* menu = SubMenu();
  TgxBarItemLink* first = menu != nullptr ? menu->GetItemLinks()->FirstSelectableLink() : nullptr;
  if (first != nullptr && first->GetControl() != nullptr) menu->SetSelectedItemControl(first->GetControl());
}

void TgxBarSubItemControl::EnterButtonDownMode(bool ByMouse) {
  TgxBarButtonLikeControl::EnterButtonDownMode(ByMouse);
  ClickPart(ByMouse, false);
}

void TgxBarSubItemControl::OpenDropDown(bool ByMouse) {
  TCustomgxBarSubItem* item = SubItem();
  if (item == nullptr) return;
  // The item's events may free this control (a rebuild of its bar).
  TuiObjectLink* self = AddObjectLink(this);
  // Captures the link and not this, because the exit also runs on the paths where the control is
  // already gone.
  TScopeExit forget([self] { RemoveObjectLink(self); });
  // Both events come before the menu window is made, so entries that their handlers add or remove
  // are already settled in the links when PrepareSubMenu runs.
  item->Popup();
  if (self->Ref == nullptr) return;
  item->ClickThroughLink(GetItemLink());
  if (self->Ref == nullptr) return;
  PrepareSubMenu();
  TgxBarSubMenuControl* menu = SubMenu();
  if (menu == nullptr) return;
  TPoint p{};
  Integer ownerWidth = 0, ownerHeight = 0;
  GetSubMenuPosition(p, ownerWidth, ownerHeight);
  menu->SetOwnerWidth(ownerWidth);
  menu->SetOwnerHeight(ownerHeight);
  menu->SetLeft(p.X);
  menu->SetTop(p.Y);
  GetParent()->SetChildBar(menu);
  if (!IsInMenu()) Repaint();
  menu->SetShowAnimation(ShowAnimation);
  // The flag has been handed to the menu and serves one opening only.
  ShowAnimation = false;
  menu->ShowMenu();
  // Once the menu has its window the item can draw itself joined to it.
  if (self->Ref != nullptr && !IsInMenu() && SubMenu() != nullptr && SubMenu()->HandleAllocated()) Repaint();
}

void TgxBarSubItemControl::CloseDropDown(bool Flag) {
  TgxBarSubMenuControl* menu = SubMenu();
  // Cutting the tie first makes IsDroppedDown false before the inherited closing runs.
  if (Flag && menu != nullptr) menu->SetSubItemControl(nullptr);
  // Fetched before the inherited call, so that the close-up event afterwards needs only this local
  // and no member of the control.
  TCustomgxBarSubItem* item = SubItem();
  TgxBarButtonLikeControl::CloseDropDown(Flag);
  if (Flag && item != nullptr) item->CloseUp();
}
