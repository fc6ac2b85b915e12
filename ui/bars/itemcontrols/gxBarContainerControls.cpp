/*
 * Specializes the submenu and button controls for three kinds of bar item: one that stands for a
 * list of links, one with a large glyph, and one for the application menu. The overrides take
 * captions, sizes and images from the linked item and mostly fall back to the base control when
 * the item or its setting is absent; a width or height of 0 counts as not set. Changes to an item
 * end either in a repaint of the control or in a rebuild through its parent, depending on whether
 * the layout can move.
 */
#include "gxBarContainerControls.h"

#include <algorithm>

#include "gxBarButtons.h"
#include "gxBarCategories.h"
#include "gxBarControl.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "gxBarSubItems.h"

// ---------------------------------------------------------------- container item control

TCustomgxBarContainerItem* TgxBarContainerItemControl::ContainerItem() const {
  // Nil covers both a missing link and a link to another kind of item, so callers test just once.
  return GetItemLink() != nullptr ? dynamic_cast<TCustomgxBarContainerItem*>(GetItemLink()->GetItem()) : nullptr;
}

String TgxBarContainerItemControl::GetCaption() {
  const String caption = GetItemLink() != nullptr ? GetItemLink()->GetCaption() : String();
  TCustomgxBarContainerItem* item = ContainerItem();
  const bool onToolbar = GetParent() != nullptr && GetParent()->GetBarKind() == 0;
  // Off a toolbar, an item that groups its first link shows "Files" as "(Files)". A control
  // without a parent is treated as off a toolbar.
  if (!onToolbar && item != nullptr && item->GroupsFirstLink()) return "(" + caption + ")";
  return caption;
}

bool TgxBarContainerItemControl::HasSubMenu() {
  TgxBarManager* manager = Manager();
  // True without a manager too, although CreateSubMenu then returns without making anything.
  return manager == nullptr || !manager->IsCustomizingOrDesigning();
}

bool TgxBarContainerItemControl::IsSubMenuAvailable() { return HasSubMenu(); }

void TgxBarContainerItemControl::CreateSubMenu() {
  TCustomgxBarContainerItem* item = ContainerItem();
  TgxBarManager* manager = Manager();
  if (item == nullptr || manager == nullptr || manager->IsCustomizingOrDesigning()) return;
  TgxBarItemLinks* links = item->GetItemLinks();
  // The menu control is made once for the links and reused at later openings; the links themselves
  // are refreshed below each time.
  if (links->GetBarControl() == nullptr) {
    auto* menu = new TContainerItemSubMenuControl(manager, item);
    if (GetParent() != nullptr && GetParent()->HandleAllocated()) menu->SetOwnerWindow(GetParent()->GetHandle());
    menu->AssignItemLinks(links);
  }
  // A list item's entries are made anew at every opening; a container
  // keeps its own links.
  if (dynamic_cast<TgxBarContainerItem*>(item) == nullptr) {
    // The update bracket joins the removals into one change. The loop relies on a deleted link
    // leaving the list, since otherwise the count would not fall.
    links->BeginUpdate();
    while (links->GetCount() > 0) delete links->GetLink(links->GetCount() - 1);
    links->EndUpdate();
    item->SetNeedClear();
  }
  // Runs for both kinds of item, and after the clearing, so a list item does not collect its old
  // entries again.
  item->CreateLinks(links, 0, GetItemLink(), true);
}

bool TgxBarContainerItemControl::IsDrawnSelected() {
  // Selection is not drawn while the parent is being customized, nor without a parent.
  return TgxBarSubItemControl::IsDrawnSelected() && GetParent() != nullptr && !GetParent()->IsCustomizing();
}

void TgxBarContainerItemControl::CalcDrawParams(bool Full) {
  TgxBarSubItemControl::CalcDrawParams(Full);
  // Must follow the base call, so that the caption with its possible parentheses is the one that
  // stays in the parameters.
  if (Full) GetDrawParams()->Caption = GetCaption();
}

Integer TgxBarContainerItemControl::CalcDefaultWidth() {
  TuiCanvas* canvas = Canvas();
  const String caption = GetCaption();
  if (canvas == nullptr || caption.empty()) return 0;
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing and widens the empty rectangle to the text, so right
  // minus left is the caption's width.
  DrawTextA(canvas->GetDeviceContext(), caption.data(), static_cast<int>(caption.size()), &r,
            DT_SINGLELINE | DT_CALCRECT);
  return r.right - r.left;
}

void TgxBarContainerItemControl::Draw(const TRect& R, Integer Orientation) {
  IgxBarPainter* painter = GetPainter();
  TCustomgxBarControl* bar = GetParent();
  TuiCanvas* canvas = GetCanvas();
  // The special drawing is for menu rows, orientation 1; other orientations, or a missing painter,
  // bar or canvas, use the base drawing.
  if (Orientation != 1 || painter == nullptr || bar == nullptr || canvas == nullptr) {
    TgxBarSubItemControl::Draw(R, Orientation);
    return;
  }
  // The entry stands for the links it expands into: no glyph, no arrow.
  CalcDrawParams(true);
  // Points at the parameters just calculated, so CalcDrawParams has to run before anything reads
  // them.
  const TgxBarItemControlDrawParams* p = GetDrawParams();
  const Integer iconArea = painter->GetMenuIconAreaSize(bar);
  painter->DrawButtonBackground(canvas->GetDeviceContext(), R, painter->GetMenuItemGlyphRect(R, iconArea), iconArea,
                                painter->GetItemBrush(this), p->DrawnSelected, p->Enabled, false);
  painter->DrawMenuItemCaption(canvas, painter->GetMenuItemCaptionRect(this, R), p->Caption, String(), String(),
                               bar->GetTextSize(), p->Enabled, p->DrawnSelected);
}

// ---------------------------------------------------------------- large button control

TgxBarLargeButton* TgxBarLargeButtonControl::LargeButton() const {
  return GetItemLink() != nullptr ? dynamic_cast<TgxBarLargeButton*>(GetItemLink()->GetItem()) : nullptr;
}

TgxBarItemViewLevels TgxBarLargeButtonControl::GetPossibleViewLevels() {
  TgxBarItemViewLevels levels = TgxBarButtonControl::GetPossibleViewLevels();
  // Added to the levels of a plain button, which all stay possible.
  levels.Include(ivlLargeIconWithText);
  return levels;
}

Integer TgxBarLargeButtonControl::GetGlyphSizeKind() {
  return IsInMenu() ? TgxBarButtonControl::GetGlyphSizeKind() : 2;
}

TgxBarViewStructure TgxBarLargeButtonControl::GetDefaultViewStructure() {
  if (IsInMenu()) return TgxBarButtonControl::GetDefaultViewStructure();
  TgxBarViewStructure s;
  s.Include(vsGlyph);
  // Outside menus the glyph is part of the structure whether or not an image exists; the caption
  // depends on the item's setting.
  if (TgxBarLargeButton* b = LargeButton(); b != nullptr && b->GetShowCaption()) s.Include(vsCaption);
  return s;
}

TgxBarGlyphLayout TgxBarLargeButtonControl::GetGlyphLayout() {
  TgxBarLargeButton* b = LargeButton();
  return b != nullptr ? b->GetGlyphLayout() : glTop;
}

Integer TgxBarLargeButtonControl::CalcHorizontalExtent() {
  TgxBarLargeButton* b = LargeButton();
  // A set width is used exactly as it is, with nothing added for the caption or arrow. Height
  // works the same way below.
  if (b != nullptr && b->GetWidth() != 0) return b->GetWidth();
  return TgxBarButtonControl::CalcHorizontalExtent();
}

Integer TgxBarLargeButtonControl::CalcVerticalExtent() {
  TgxBarLargeButton* b = LargeButton();
  if (b != nullptr && b->GetHeight() != 0) return b->GetHeight();
  return TgxBarButtonControl::CalcVerticalExtent();
}

bool TgxBarLargeButtonControl::DrawsGrayScale() {
  TgxBarLargeButton* b = LargeButton();
  // Gray is for the idle state: a selected button shows its colors, and a disabled one is not
  // handled here.
  return b != nullptr && !IsDrawnSelected() && IsEnabled() && b->GetAutoGrayScale();
}

Integer TgxBarLargeButtonControl::GetArrowWidth() {
  if (IsInToolbar() && GetPainter() != nullptr && Manager() != nullptr)
    return GetPainter()->GetLargeButtonArrowWidth(Manager());
  return TgxBarButtonControl::GetArrowWidth();
}

void TgxBarLargeButtonControl::LargeGlyphChanged() {
  // The large glyph is used at view size 2 alone, so other sizes have nothing to refresh.
  if (GetViewSize() != 2) return;
  TgxBarLargeButton* b = LargeButton();
  // With both dimensions fixed, or in a menu, a new glyph cannot change the layout and a repaint
  // is enough. Width 60 with height 0 still rebuilds, because the height is calculated.
  if ((b != nullptr && b->GetWidth() != 0 && b->GetHeight() != 0) || IsInMenu())
    Repaint();
  else
    RebuildParent();
}

bool TgxBarLargeButtonControl::GetGlyphSource(Integer ViewSize, Integer& Index, TCustomImageList*& List,
                                              TBitmap*& Bitmap) {
  TgxBarLargeButton* b = LargeButton();
  if (ViewSize != 2 || b == nullptr) return TgxBarButtonControl::GetGlyphSource(ViewSize, Index, List, Bitmap);
  // Cleared first, so a failed search does not leave the caller's old values behind.
  Index = -1;
  List = nullptr;
  Bitmap = nullptr;
  TgxBarImageOptions* options = Manager() != nullptr ? Manager()->GetImageOptions() : nullptr;
  TCustomImageList* hotList = options != nullptr ? options->GetImageList(ilkHotImages) : nullptr;
  TCustomImageList* largeList = options != nullptr ? options->GetLargeImages() : nullptr;
  // A list of 5 images accepts indexes 0 to 4; a nil list or an index of -1 holds nothing.
  auto holds = [](TCustomImageList* L, Integer I) { return L != nullptr && I >= 0 && I < L->GetCount(); };
  auto hotSource = [&]() {
    // The item's own bitmap goes before an image list, and an empty bitmap counts as none.
    if (b->GetHotGlyph() != nullptr && !b->GetHotGlyph()->GetEmpty()) {
      Bitmap = b->GetHotGlyph();
      return true;
    }
    if (b->HasHotImage() && holds(hotList, b->GetHotImageIndex())) {
      List = hotList;
      Index = b->GetHotImageIndex();
      return true;
    }
    return false;
  };
  auto largeSource = [&]() {
    if (b->GetLargeGlyph() != nullptr && !b->GetLargeGlyph()->GetEmpty()) {
      Bitmap = b->GetLargeGlyph();
      return true;
    }
    if (b->HasImage() && holds(largeList, b->GetLargeImageIndex())) {
      List = largeList;
      Index = b->GetLargeImageIndex();
      return true;
    }
    return false;
  };
  const bool hot = IsDrawnSelected();
  // A selected button tries the hot image first, an unselected one the large image, and each falls
  // back to the other. The first success stops the search, so one source fills the outputs.
  if (hot ? (hotSource() || largeSource()) : (largeSource() || hotSource())) return true;
  // Even without an image a list may be handed back, with Index at -1, so the result decides and
  // not the list.
  List = largeList != nullptr ? largeList : hotList;
  return false;
}

// ---------------------------------------------------------------- application menu button control

TgxBarViewStructure TgxBarApplicationMenuButtonControl::GetDefaultViewStructure() {
  TgxBarViewStructure s;
  s.Include(vsCaption);
  // Unlike the large button, the caption is fixed here and the glyph depends on whether one exists
  // for the view size.
  if (HasGlyph(GetViewSize())) s.Include(vsGlyph);
  return s;
}

Integer TgxBarApplicationMenuButtonControl::CalcHorizontalExtent() {
  TgxBarItem* item = GetItemLink() != nullptr ? GetItemLink()->GetItem() : nullptr;
  if (item != nullptr && item->GetWidth() != 0) return item->GetWidth();
  return TgxBarButtonLikeControl::CalcHorizontalExtent();
}

void TgxBarApplicationMenuButtonControl::Draw(const TRect& R, Integer Orientation) {
  TgxBarButtonLikeControl::Draw(R, Orientation);
  // Drawn after the base button, so the extra part lies on top of it.
  GetPainter()->DrawAppMenuButtonExtra(GetCanvas()->GetDeviceContext(), R);
}

// Caption, glyph and width can each alter the space the button needs, so all three changes go
// through the parent.
void TgxBarApplicationMenuButtonControl::CaptionChanged() { RebuildParent(); }

void TgxBarApplicationMenuButtonControl::GlyphChanged() { RebuildParent(); }

void TgxBarApplicationMenuButtonControl::WidthChanged() { RebuildParent(); }

void TgxBarApplicationMenuButtonControl::RebuildParent() {
  // A control without a parent has no bar to refresh, and the change then has no visible effect.
  if (GetParent() != nullptr) GetParent()->RepaintAll();
}
