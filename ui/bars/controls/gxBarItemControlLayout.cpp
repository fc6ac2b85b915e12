// The layout half of the item controls: the view levels a control may take,
// what it shows at each, its glyph and its extents along and across its bar.
#include <algorithm>

#include "gxBarCategories.h"
#include "gxBarControl.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "GraphicsTypes.h"
#include "ImageList.h"
#include "platform/rtl/ScopeExit.h"
#include "gxCore.h"

// ---------------------------------------------------------------- view levels

TgxBarItemViewLevels TgxBarItemControl::GetPossibleViewLevels() {
  // The size is passed as 0 and not taken from GetViewSize, because the current level is later
  // chosen from this set. Without a glyph an icon-only level would show nothing, so the text level
  // stays the sole choice.
  if (HasGlyph(0)) return {ivlSmallIconWithText, ivlSmallIcon};
  return {ivlSmallIconWithText};
}

// An empty set would leave GetHighestViewLevel and the fallback in GetAllowedViewLevels nothing to
// choose from, so it raises here, with the class name in the message.
TgxBarItemViewLevels TgxBarItemControl::GetCheckedPossibleViewLevels() {
  const TgxBarItemViewLevels levels = GetPossibleViewLevels();
  if (levels.Empty()) throw EgxException(ClassType()->ClassName() + ".GetPossibleViewLevels = []");
  return levels;
}

TgxBarItemViewLevels TgxBarItemControl::GetAllowedViewLevels() {
  const TgxBarItemViewLevels possible = GetCheckedPossibleViewLevels();
  // The link can narrow the possible levels but not add to them: {ivlSmallIconWithText,
  // ivlSmallIcon} with a link set of {ivlSmallIcon} leaves {ivlSmallIcon}. If the two sets share
  // nothing, the link's wish is dropped and the whole possible set is returned, so the result is
  // not empty.
  const TgxBarItemViewLevels allowed = FItemLink != nullptr ? possible * FItemLink->GetViewLevels() : possible;
  return allowed.Empty() ? possible : allowed;
}

TgxBarViewStructure TgxBarItemControl::GetViewStructure() {
  TgxBarViewStructure result;
  switch (FViewInfo->GetViewLevel()) {
    case ivlLargeIconWithText:
    case ivlSmallIconWithText:
      // The text levels take the caption and then fall into the icon case, which adds the glyph if
      // one can be found for the current size. At ivlSmallIcon without a glyph the structure
      // therefore stays empty.
      result = {vsCaption};
      [[fallthrough]];
    case ivlSmallIcon:
      if (HasGlyph(GetViewSize())) result.Include(vsGlyph);
      return result;
    case ivlDefault:
      return GetDefaultViewStructure();
    default:
      return {};
  }
}

// Size 2 comes from the large icon level alone, while 0 or 1 at the default level comes from the
// manager's large icons option. The extent methods switch to the large layout at 2 only;
// LargeImagesApply is what gives size kind 1 its effect.
Integer TgxBarItemControl::GetViewSize() {
  switch (FViewInfo->GetViewLevel()) {
    case ivlLargeIconWithText:
      return 2;
    case ivlSmallIconWithText:
    case ivlSmallIcon:
      return 0;
    default:
      return GetGlyphSizeKind();
  }
}

Integer TgxBarItemControl::GetGlyphSizeKind() {
  TgxBarManager* manager = Manager();
  IgxBarPainter* painter = GetPainter();
  // The option alone is not enough: the painter has to allow large icons too, and a control
  // without a link has no manager and so stays at 0.
  if (manager != nullptr && manager->GetImageOptions()->GetLargeIcons() && painter != nullptr &&
      painter->AllowsLargeIcons())
    return 1;
  return 0;
}

Integer TgxBarItemControl::GetParentOrientation() {
  return FParent != nullptr ? FParent->GetOrientationKind() : 0;
}

// ---------------------------------------------------------------- glyph sources

namespace {

// Turns away the -1 that the index getters give when there is no item, as well as an index past
// the end of the list.
bool HoldsImage(TCustomImageList* List, Integer Index) {
  return List != nullptr && Index >= 0 && Index < List->GetCount();
}

}  // namespace

TgxBarManager* TgxBarItemControl::Manager() const {
  return FItemLink != nullptr ? FItemLink->Manager() : nullptr;
}

TuiCanvas* TgxBarItemControl::Canvas() const { return FParent != nullptr ? FParent->GetBarCanvas() : nullptr; }

Integer TgxBarItemControl::GetImageIndex() {
  return FItemLink != nullptr && FItemLink->GetItem() != nullptr ? FItemLink->GetItem()->GetImageIndex() : -1;
}

TBitmap* TgxBarItemControl::GetGlyph() { return FItemLink != nullptr ? FItemLink->GetGlyph() : nullptr; }

TBitmap* TgxBarItemControl::GetLargeGlyph() {
  return FItemLink != nullptr && FItemLink->GetItem() != nullptr ? FItemLink->GetItem()->GetLargeGlyph() : nullptr;
}

Integer TgxBarItemControl::GetLargeImageIndex() {
  return FItemLink != nullptr && FItemLink->GetItem() != nullptr ? FItemLink->GetItem()->GetLargeImageIndex() : -1;
}

bool TgxBarItemControl::IsEnabled() {
  return FItemLink != nullptr && FItemLink->GetItem() != nullptr && FItemLink->GetItem()->GetEnabled();
}

TCustomImageList* TgxBarItemControl::GetSmallImageList() {
  TgxBarManager* manager = Manager();
  if (manager == nullptr) return nullptr;
  TgxBarImageOptions* options = manager->GetImageOptions();
  // Just the list changes for a disabled item, not the index, so the disabled list must hold its
  // images in the same order as the normal one. When no disabled list is set, the normal list
  // serves disabled items too.
  if (!IsEnabled() && options->GetImageList(ilkDisabledImages) != nullptr)
    return options->GetImageList(ilkDisabledImages);
  return options->GetImages();
}

TCustomImageList* TgxBarItemControl::GetLargeImageList() {
  TgxBarManager* manager = Manager();
  if (manager == nullptr) return nullptr;
  TgxBarImageOptions* options = manager->GetImageOptions();
  if (!IsEnabled() && options->GetImageList(ilkDisabledLargeImages) != nullptr)
    return options->GetImageList(ilkDisabledLargeImages);
  return options->GetLargeImages();
}

// Size 2 takes large images unconditionally. For other sizes the argument has no influence:
// outside menus, the manager's large icons and the option to use large images for them decide.
bool TgxBarItemControl::LargeImagesApply(Integer ViewSize) {
  if (ViewSize == 2) return true;
  TgxBarManager* manager = Manager();
  return manager != nullptr && !IsInMenu() && GetGlyphSizeKind() == 1 &&
         manager->GetImageOptions()->GetUseLargeImagesForLargeIcons();
}

bool TgxBarItemControl::LargeImageExists(Integer ViewSize) {
  if (!LargeImagesApply(ViewSize)) return false;
  TCustomImageList* list = GetLargeImageList();
  // The index may be the small one, see GetImageIndexFor. An item with image index 3 and large
  // index -1 thus has a large image as soon as the large list holds four or more.
  return HoldsImage(list, GetImageIndexFor(ViewSize));
}

TCustomImageList* TgxBarItemControl::GetImageListFor(Integer ViewSize) {
  return LargeImageExists(ViewSize) ? GetLargeImageList() : GetSmallImageList();
}

Integer TgxBarItemControl::GetImageIndexFor(Integer ViewSize) {
  if (LargeImagesApply(ViewSize) && GetLargeImageList() != nullptr && GetLargeImageIndex() != -1)
    return GetLargeImageIndex();
  return GetImageIndex();
}

// Looks for a picture in a fixed order: the large bitmap where large images apply, an image of the
// large list, the link's own glyph, then an image of the small list. List and Index are filled in
// even when a bitmap wins or nothing is found, so a caller must test the result and Bitmap before
// using them.
bool TgxBarItemControl::GetGlyphSource(Integer ViewSize, Integer& Index, TCustomImageList*& List,
                                       TBitmap*& Bitmap) {
  List = GetImageListFor(ViewSize);
  Index = GetImageIndexFor(ViewSize);
  TBitmap* large = GetLargeGlyph();
  if (large != nullptr && !large->GetEmpty() && LargeImagesApply(ViewSize))
    Bitmap = large;
  else if (LargeImageExists(ViewSize))
    Bitmap = nullptr;
  else
    Bitmap = GetGlyph();
  // An empty bitmap counts as none, which gives the image list its turn on the next line.
  if (Bitmap != nullptr && Bitmap->GetEmpty()) Bitmap = nullptr;
  if (Bitmap != nullptr || HoldsImage(List, Index)) return true;
  // Toolbars and sub-menus give no default item glyph yet.
  Bitmap = nullptr;
  return false;
}

bool TgxBarItemControl::HasGlyph(Integer ViewSize) {
  Integer index;
  TCustomImageList* list;
  TBitmap* bitmap;
  return GetGlyphSource(ViewSize, index, list, bitmap);
}

// For a disabled control this tells whether a list of disabled images supplies the picture. A
// bitmap has no such counterpart and gives false. The list asked for must match the one
// GetGlyphSource would use, hence the same LargeImageExists test.
bool TgxBarItemControl::IsGlyphAvailable(Integer ViewSize) {
  if (IsEnabled()) return true;
  Integer index;
  TCustomImageList* list;
  TBitmap* bitmap;
  GetGlyphSource(ViewSize, index, list, bitmap);
  if (bitmap != nullptr) return false;
  TgxBarManager* manager = Manager();
  if (manager == nullptr) return false;
  TgxBarImageOptions* options = manager->GetImageOptions();
  return options->GetImageList(LargeImageExists(ViewSize) ? ilkDisabledLargeImages : ilkDisabledImages) != nullptr;
}

TSize TgxBarItemControl::GetGlyphSize(Integer ViewSize) {
  Integer index;
  TCustomImageList* list;
  TBitmap* bitmap;
  if (GetGlyphSource(ViewSize, index, list, bitmap)) {
    if (bitmap != nullptr) return TSize{bitmap->GetWidth(), bitmap->GetHeight()};
    return TSize{list->GetWidth(), list->GetHeight()};
  }
  // A control without a glyph still gets a size, so that layout has something to reserve: 20 by 20
  // at size 2, otherwise the manager's glyph size, or 16 without a manager.
  if (ViewSize == 2) return TSize{20, 20};
  const Integer size = Manager() != nullptr ? Manager()->GetGlyphSize() : 16;
  return TSize{size, size};
}

// ---------------------------------------------------------------- extents

Integer TgxBarItemControl::GetTextSpacing() {
  return FParent != nullptr ? FParent->GetFont()->GetSize() / 2 : 0;
}

Integer TgxBarItemControl::CalcDefaultWidth() {
  TuiCanvas* canvas = Canvas();
  const String caption = FItemLink != nullptr ? FItemLink->GetCaption() : String();
  if (canvas == nullptr || caption.empty()) return 0;
  // DT_CALCRECT makes the call stretch r to fit the text and draw nothing. Prefix handling stays
  // on, so an ampersand that marks an access key adds no width.
  TRect r{0, 0, 0, 0};
  DrawTextA(canvas->GetDeviceContext(), caption.data(), static_cast<int>(caption.size()), AsRECT(&r),
            DT_SINGLELINE | DT_CALCRECT);
  return r.Right - r.Left;
}

namespace {

// Gives a glyph's extent along the bar; callers negate the flag to get the extent across it. A
// glyph of 32 by 24 is 32 along a horizontal bar and 24 along a vertical one.
Integer AlongSize(const TSize& S, bool Vertical) { return Vertical ? S.cy : S.cx; }

}  // namespace

// In the extent methods "horizontal" means along the bar and "vertical" across it. On a vertical
// bar the screen width is therefore the extent across, and CalcHeightInParent makes the opposite
// choice, so the two methods must be changed together.
Integer TgxBarItemControl::CalcWidth() {
  if (IsInMenu()) {
    IgxBarPainter* painter = GetPainter();
    const Integer w = CalcContentWidth();
    return painter != nullptr ? painter->AdjustMenuItemWidth(w) : w;
  }
  return IsVerticalParent() ? CalcVerticalExtent() : CalcHorizontalExtent();
}

Integer TgxBarItemControl::CalcHorizontalExtent() {
  return GetViewSize() == 2 ? CalcLargeHorizontalExtent() : CalcContentWidth();
}

Integer TgxBarItemControl::CalcVerticalExtent() {
  return GetViewSize() == 2 ? CalcLargeVerticalExtent() : CalcVerticalContentExtent();
}

Integer TgxBarItemControl::CalcContentWidth() { return GetGlyphAreaWidth() + CalcCaptionWidth() + GetEditAreaWidth(); }

Integer TgxBarItemControl::GetGlyphAreaWidth() {
  // A menu row reserves the icon column whether or not the item has a glyph, so the view structure
  // is not asked.
  if (IsInMenu()) return FParent->GetIconAreaSize();
  if (!GetViewStructure().Contains(vsGlyph)) return 0;
  return AlongSize(GetGlyphSize(GetViewSize()), IsVerticalParent());
}

Integer TgxBarItemControl::CalcCaptionWidth() {
  const TgxBarViewStructure structure = GetViewStructure();
  if (!structure.Contains(vsCaption)) return 0;
  IgxBarPainter* painter = GetPainter();
  Integer w = CalcDefaultWidth();
  if (IsInMenu()) {
    const String shortCut = GetShortCutText();
    // The shortcut shares the row with the caption, so its text and a gap that depends on the
    // menu's text size are added to the width.
    if (!shortCut.empty() && Canvas() != nullptr)
      w += Canvas()->MeasureTextWidth(shortCut) + FParent->GetTextSize() - 6;
    const TRect margins = painter->CalcItemSpacing();
    return w + margins.Left + margins.Right + FParent->GetIconAreaSize();
  }
  // A caption standing alone gets spacing on both sides. Beside a glyph it needs just the
  // painter's left indent, since GetGlyphAreaWidth already counts the glyph.
  if (!structure.Contains(vsGlyph)) return w + 2 * GetTextSpacing();
  return w + painter->GetCaptionIndents().Left;
}

Integer TgxBarItemControl::CalcLargeHorizontalExtent() {
  const Integer a = AlongSize(GetGlyphSize(2), IsVerticalParent());
  if (!GetViewStructure().Contains(vsCaption)) return a + 10;
  const Integer caption = CalcDefaultWidth();
  // Above or below the caption the glyph shares its width, so the larger one counts; beside it the
  // widths add up. With a glyph of 32 and a caption of 50 that is max(32, 56) + 10 = 66 against 32
  // + 50 + 16 = 98.
  switch (GetGlyphLayout()) {
    case glTop:
    case glBottom:
      return std::max(a, caption + 6) + 10;
    default:
      return a + caption + 16;
  }
}

Integer TgxBarItemControl::CalcLargeVerticalExtent() {
  // The negated flag asks for the glyph's extent across the bar. Here the stacked layouts add up
  // and the side by side ones take the larger part, the reverse of CalcLargeHorizontalExtent: a
  // glyph of 24 and text of 13 give 44 stacked and 30 side by side.
  const Integer a = AlongSize(GetGlyphSize(2), !IsVerticalParent());
  if (!GetViewStructure().Contains(vsCaption)) return a + 6;
  // A fixed sample with a capital and a descender is measured, so the result does not vary with
  // the caption's letters.
  const Integer text = Canvas() != nullptr ? Canvas()->MeasureTextHeight("Qq") : 0;
  switch (GetGlyphLayout()) {
    case glTop:
    case glBottom:
      return a + text + 7;
    default:
      return std::max(a, text) + 6;
  }
}

Integer TgxBarItemControl::CalcVerticalContentExtent() {
  const TgxBarViewStructure structure = GetViewStructure();
  // A text size of the control's own wins over the parent's; 0 means it has none. Caption and
  // glyph lie side by side, so the larger one decides: text 21 and glyph 16 give 21.
  const Integer text = structure.Contains(vsCaption) ? (FTextSize != 0 ? FTextSize : FParent->GetTextSize()) : 0;
  const Integer glyph =
      structure.Contains(vsGlyph) ? AlongSize(GetGlyphSize(GetViewSize()), !IsVerticalParent()) : 0;
  return std::max(text, glyph);
}

Integer TgxBarItemControl::GetCalculatedWidth() {
  // The parameters must be brought up to date before measuring, because a changed view size drops
  // the caches there. The same holds for GetCalculatedHeight.
  CalcDrawParams(false);
  return std::max(CalcWidth(), GetMinimumSize());
}

// ---------------------------------------------------------------- draw parameters

void TgxBarItemControl::CalcDrawParams(bool Full) {
  TgxBarItemControlDrawParams* p = FDrawParams.get();
  // Measuring passes false and skips the caption, state and selection fields, which then keep
  // their values from the last full call.
  if (Full) {
    p->Caption = FItemLink != nullptr ? FItemLink->GetCaption() : String();
    p->Description = GetDescription();
    p->ShortCut = String();
    p->PaintType = GetParentOrientation();
    p->Enabled = IsEnabled();
    p->CanSelect = AcceptsMouseByState();
    p->DrawnSelected = IsDrawnSelected();
    p->HasDropDown = HasDropDown();
    p->HotPartIndex = FHotPartIndex;
    p->Customizing = FParent != nullptr && FParent->IsCustomizing();
    p->SelectedByKeyboard = p->DrawnSelected && !FSelectedByMouse;
  }
  p->Canvas = GetCanvas();
  const Integer viewSize = GetViewSize();
  // The comparison needs the size of the previous call, so it must come before the new size is
  // stored.
  if (viewSize != p->ViewSize) InvalidateCaches();
  p->ViewSize = viewSize;
  p->ViewStructure = GetViewStructure();
  IgxBarPainter* painter = GetPainter();
  const Integer glyph = Manager() != nullptr ? Manager()->GetGlyphSize() : 16;
  // The glyph area uses the manager's glyph size, not that of the item's own picture, and grows by
  // the painter's padding when there is a painter.
  p->HorzGlyphAreaSize = painter != nullptr ? glyph + painter->GetButtonHorzPadding() : glyph;
  p->VertGlyphAreaSize = painter != nullptr ? glyph + painter->GetButtonVertPadding() : glyph;
}

Integer TgxBarItemControl::CalcHeightInParent() {
  // A parent of bar kind 2 has its height taken from CalcHeight and not from the extents along or
  // across a bar.
  if (FParent != nullptr && FParent->GetBarKind() == 2) return CalcHeight();
  return IsVerticalParent() ? CalcHorizontalExtent() : CalcVerticalExtent();
}

Integer TgxBarItemControl::GetCalculatedHeight() {
  CalcDrawParams(false);
  return std::max(CalcHeightInParent(), GetMinimumHeight());
}
