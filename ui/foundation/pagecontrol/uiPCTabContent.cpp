// Layout and drawing of a tab's image and caption.
#include <algorithm>
#include <vector>
#include "uiPC.h"

// Places a tab's image and caption inside its rect and paints them. DrawTabImageAndText drives the
// work: it prepares the canvas font, gets both rects from CalculateTabImageAndTextRects, hands
// them to SetTabImageAndTextRects, then draws the image and the caption. The font has to come
// first because the layout measures the caption on that same canvas. Positions are worked out
// along and across the reading direction, so one calculation serves horizontal, upward and
// downward text. DrawTabTextInto renders the caption on a bitmap, which non-native painting then
// copies to the canvas.
Integer TuiPCCustomPainter::AlignContent(Integer Available, Integer Size) {
  IuiPCPageControl* pc = GetHostControl();
  Integer mode = 2;
  // The configured alignment counts only for rotated tabs whose width neither setting fixes;
  // otherwise the content is centred.
  if (pc->GetRotateTabs() && pc->GetTabWidth() <= 0 && pc->GetFixedTabWidth() <= 0) mode = pc->GetRotatedContentAlignment();
  Integer maxWidth = pc->GetMaxContentWidth();
  // Modes 0 and 1 centre a block of the maximum content width and put this content at its start or
  // its end, so tabs line up with each other. With Available 100, maxWidth 60 and Size 40, mode 0
  // gives 20, mode 1 gives 40 and plain centring gives 30.
  if (mode == 0) return (Available - maxWidth) / 2;
  if (mode == 1) return (Available - maxWidth) / 2 + maxWidth - Size;
  return (Available - Size) / 2;
}

namespace {

// Centres Size across a tab rect between two margins; direction 2 measures from the right.
void PlaceAcross(TRect& Target, const TRect& R, Integer Direction, TRect M, Integer Size) {
  if (Direction == 0) {
    Integer low = R.Top + M.Top, high = R.Bottom - M.Bottom;
    Target.Top = low + (high - low - Size) / 2;
    Target.Bottom = Target.Top + Size;
  } else if (Direction == 1) {
    Integer low = R.Left + M.Top, high = R.Right - M.Bottom;
    Target.Left = low + (high - low - Size) / 2;
    Target.Right = Target.Left + Size;
  } else {
    // Mirrors direction 1, odd pixel included: between 0 and 21 without margins, a size of 16
    // lands at 3 to 19 here but at 2 to 18 there.
    Integer low = R.Left + M.Bottom, high = R.Right - M.Top;
    Target.Right = high - (high - low - Size) / 2;
    Target.Left = Target.Right - Size;
  }
}

// An along span [A1, A2) measured from the start edge of the direction.
void PlaceAlong(TRect& Target, const TRect& R, Integer Direction, Integer A1, Integer A2) {
  if (Direction == 0) {
    Target.Left = R.Left + A1;
    Target.Right = R.Left + A2;
  } else if (Direction == 1) {
    // Upward text starts at the bottom edge, so the span is flipped: between 0 and 100, the span
    // 10 to 30 becomes Top 70 and Bottom 90.
    Target.Top = R.Bottom - A2;
    Target.Bottom = R.Bottom - A1;
  } else {
    Target.Top = R.Top + A1;
    Target.Bottom = R.Top + A2;
  }
}

bool KindOf(Integer Kind, std::initializer_list<Integer> Kinds) {
  return std::find(Kinds.begin(), Kinds.end(), Kind) != Kinds.end();
}

}  // namespace

void TuiPCCustomPainter::CalculateTabImageAndTextRects(Integer TabVisibleIndex, const TRect& TabRect,
                                                       TRect& ImageRect, TRect& TextRect) {
  IuiPCPageControl* pc = GetHostControl();
  const TuiPCPainterClass* cls = GetPainterClass();
  TuiPCTab* tab = GetTab(TabVisibleIndex);
  TCanvas* canvas = GetCanvas()->GetCanvas();
  ImageRect = TRect{};
  TextRect = TRect{};
  Integer d = GetTextDirection();
  Integer kind = GetTabKind(TabVisibleIndex);
  bool pressed = IsTabPressed(TabVisibleIndex);
  bool shifts = cls->ShiftsPressedContent();
  bool showsImage = TabShowsImage(TabVisibleIndex);
  bool available = AreImagesAvailable();
  bool rotate = pc->GetRotateTabs();
  bool hasCaption = !tab->Caption.empty();
  TSize imageSize = GetImageSize();
  TuiPCImageList* images = pc->GetImageList();
  Integer imageWidth = images != nullptr && images->GetBaseImages() != nullptr && available
                           ? images->GetBaseImages()->GetWidth() : 0;
  Integer spacing = pc->GetImageSpacing();

  auto acrossMargins = [&](TRect M) {
    if (shifts) {
      // One margin gains what the other loses, so the content moves a pixel and keeps its room.
      // Direction 2 counts from the right, where the same change moves left, so it is applied to
      // the unpressed state instead. Before any mirroring, a pressed tab thus sits one pixel
      // further right or down in each direction.
      if (d == 2 ? !pressed : pressed) {
        M.Top += 1;
        M.Bottom -= 1;
      }
    } else if (rotate) {
      M.Top = M.Bottom = 0;
    }
    if (cls->MirrorsContentMargins() && KindOf(kind, {5, 7, 10})) std::swap(M.Top, M.Bottom);
    return M;
  };
  auto alongAdjust = [&](TuiPCIntegerPair& P) {
    if (IsNativePainting() && KindOf(kind, {2, 9, 12})) std::swap(P.Before, P.After);
    if (shifts && pressed) {
      // Before counts from the bottom when d is 1, so the signs flip to keep the pressed shift
      // downwards.
      if (d == 1) { P.Before -= 1; P.After += 1; } else { P.Before += 1; P.After -= 1; }
    }
  };

  if (showsImage) {
    TRect M;
    GetTabImageMargins(TabVisibleIndex, M);
    PlaceAcross(ImageRect, TabRect, d, acrossMargins(M), d == 0 ? imageSize.cy : imageSize.cx);
  }
  if (hasCaption) {
    TRect M;
    GetTabTextMargins(TabVisibleIndex, M);
    PlaceAcross(TextRect, TabRect, d, acrossMargins(M), canvas->TextHeight("Zg"));
  }
  Integer fullLength = d != 0 ? RectHeight(TabRect) : RectWidth(TabRect);
  if (!hasCaption) {
    if (!showsImage) return;
    TuiPCIntegerPair P;
    GetTabImageAlongMargins(TabVisibleIndex, P);
    alongAdjust(P);
    Integer low, high;
    if (d == 1) { low = P.After; high = fullLength - P.Before; } else { low = P.Before; high = fullLength - P.After; }
    Integer free = high - low - imageWidth;
    if (d == 1 && !shifts) {
      // measured from the bottom edge
      Integer bottom = TabRect.Bottom - P.Before - free / 2;
      ImageRect.Bottom = bottom;
      ImageRect.Top = bottom - imageWidth;
    } else if (d == 0) {
      ImageRect.Left = TabRect.Left + low + free / 2;
      ImageRect.Right = ImageRect.Left + imageWidth;
    } else {
      ImageRect.Top = TabRect.Top + low + free / 2;
      ImageRect.Bottom = ImageRect.Top + imageWidth;
    }
    return;
  }

  TuiPCIntegerPair P;
  auto takeMargins = [&](bool Compact) {
    if (Compact) GetTabContentAlongMarginsCompact(TabVisibleIndex, P); else GetTabContentAlongMargins(TabVisibleIndex, P);
    alongAdjust(P);
    // For upward text this cancels the pressed shift of alongAdjust, so a pressed tab uses its
    // margins as given and an unpressed one sits a pixel higher.
    if (shifts && available && d == 1) { P.Before += 1; P.After -= 1; }
  };
  takeMargins(false);
  Integer L = fullLength - P.Before - P.After;
  // Rotated tabs reserve the image's room even when this tab shows none, which keeps captions in
  // the same area from tab to tab. Distance 6, spacing 0 and a 16 pixel image reserve 22.
  Integer extra = showsImage || (available && rotate) ? GetImageTextDistance(TabVisibleIndex) + 2 * spacing + imageWidth : 0;
  bool notFit = false;
  // A caption that is too long gets the compact margins. notFit stays set even if it fits
  // afterwards, so the content then starts right at the margin, without alignment.
  if (canvas->TextWidth(tab->Caption) > L - extra) {
    takeMargins(true);
    L = fullLength - P.Before - P.After;
    notFit = true;
  }
  Integer room = L - extra;
  Integer shown = 0;
  if (room > 0) {
    std::vector<char> buffer(tab->Caption.begin(), tab->Caption.end());
    // DT_MODIFYSTRING can add up to four characters, and the length of -1 needs a terminating
    // zero, hence five more bytes.
    buffer.resize(buffer.size() + 5, '\0');
    RECT r{0, 0, room, 0};
    DrawTextA(canvas->GetHandle(), buffer.data(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    shown = r.right - r.left;
    // If no more than the prefix mark and the ellipsis would remain, the caption gets zero width
    // and is not drawn.
    if (shown > room || String(buffer.data()) == "&...") shown = 0;
  }
  Integer content = extra + shown;
  if (content <= 0) {
    ImageRect = TextRect = TRect{};
    return;
  }
  Integer start = P.Before;
  // Image and caption are aligned as one block here. With L 100, extra 22 and shown 40, centring
  // starts the block 19 after the margin.
  if (!notFit && (!available || !rotate)) start += AlignContent(L, content);
  if (showsImage) PlaceAlong(ImageRect, TabRect, d, start + spacing, start + spacing + imageWidth);
  if (showsImage || (available && rotate)) start += GetImageTextDistance(TabVisibleIndex) + 2 * spacing + imageWidth;
  // With reserved image room the image stays at the margin and only the caption is aligned in the
  // rest: for the same numbers, 78 remain and the caption starts at 22 + 19 = 41 after the margin.
  if (!notFit && available && rotate) start += AlignContent(fullLength - start - P.After, shown);
  PlaceAlong(TextRect, TabRect, d, start, start + shown);
}

void TuiPCCustomPainter::DrawTabTextInto(TuiPCTab* Tab, Integer TabVisibleIndex, TBitmap* Bitmap, TRect TextRect,
                                         TColor Background) {
  TCanvas* canvas = Bitmap->GetCanvas();
  bool native = IsNativePainting();
  if (native) {
    canvas->SetFont(GetHostControl()->GetFont());
  } else {
    TCanvas* source = GetCanvas()->GetCanvas();
    canvas->SetFont(source->GetFont());
    canvas->SetPen(source->GetPen());
    canvas->SetBrush(source->GetBrush());
    canvas->GetBrush()->SetStyle(bsSolid);
    // A painter whose tabs take no solid colour (clDefault) paints the background itself.
    canvas->GetBrush()->SetColor(Background == clDefault ? GetControlColor() : Background);
    canvas->FillRect(TRect{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()});
  }
  // Needs the rect at its place in the tab, so it runs before the rect is moved to the bitmap's
  // own origin.
  PrepareTextBitmapBackground(Bitmap, TextRect, TabVisibleIndex);
  if (!native) TextRect = RectOffset(TextRect, TextRect.Left, TextRect.Top, false);
  canvas->GetBrush()->SetStyle(bsClear);
  if (!IsTabEnabled(TabVisibleIndex)) {
    if (IsDisabledTextEmbossed()) {
      // The highlight copy, one pixel right and down, goes first so that the shadow-coloured text
      // lies over it.
      canvas->GetFont()->SetColor(clBtnHighlight);
      DrawTabText(canvas, Tab->Caption, TabVisibleIndex, RectOffset(TextRect, 1, 1));
    }
    canvas->GetFont()->SetColor(clBtnShadow);
  }
  DrawTabText(canvas, Tab->Caption, TabVisibleIndex, TextRect);
}

void TuiPCCustomPainter::DrawTabImageAndText(TuiPCTab* Tab, Integer TabVisibleIndex) {
  IuiPCPageControl* pc = GetHostControl();
  TuiCanvas* canvas = GetCanvas();
  bool native = IsNativePainting();
  TabContentData.TabVisibleIndex = TabVisibleIndex;
  pc->PrepareTabCanvasFont(Tab, canvas->GetCanvas());
  TRect tabRect = GetTabFullRect(TabVisibleIndex);
  if (native) {
    // The native bitmap has its own origin, and vertical text is laid out unturned: a 24 by 100
    // tab becomes 100 by 24.
    tabRect = TRect{0, 0, RectWidth(tabRect), RectHeight(tabRect)};
    if (IsVerticalText()) std::swap(tabRect.Right, tabRect.Bottom);
  }
  TRect imageRect, textRect;
  CalculateTabImageAndTextRects(TabVisibleIndex, tabRect, imageRect, textRect);
  SetTabImageAndTextRects(TabVisibleIndex, imageRect, textRect);
  TColor background = GetTabColor(TabVisibleIndex);
  bool enabled = IsTabEnabled(TabVisibleIndex);
  TuiCanvas* target = native && Tab->NativeBitmap ? Tab->NativeBitmap->GetuiCanvas() : canvas;

  // Only an image the list holds is drawn: an index without images, or past
  // the last image, would raise in the middle of a paint.
  Integer imageIndex = pc->GetTabImageIndex(Tab->Index);
  TuiPCImageList* images = pc->GetImageList();
  if (imageIndex != -1 && TabShowsImage(TabVisibleIndex) && images->GetBaseImages() != nullptr &&
      imageIndex < images->GetBaseImages()->GetCount()) {
    images->SetNativePainting(native);
    images->Draw(target, imageRect.Left, imageRect.Top, imageIndex, enabled, background);
  }
  if (!Tab->Caption.empty() && !IsRectEmptyOrInverted(textRect)) {
    Integer direction = PCTextDirection(pc);
    if (direction != pctdHorizontal && !native) {
      // The turned caption is kept with the tab and reused by later paints, so a changed caption,
      // font, colour or size shows only once TextBitmap has been reset.
      if (!Tab->TextBitmap) {
        Tab->TextBitmap = std::make_unique<TuiBitmap32>(RectHeight(textRect), RectWidth(textRect));
        // The text rect turned a quarter, at its place: the background is found from there.
        DrawTabTextInto(Tab, TabVisibleIndex, Tab->TextBitmap.get(),
                        SetRectBounds(textRect.Left, textRect.Top, RectHeight(textRect), RectWidth(textRect)),
                        background);
        canvas->TurnBitmap(Tab->TextBitmap.get(), direction == pctdUpwards ? taCounterClockwise90 : taClockwise90);
      }
      target->DrawGraphicAt(textRect.Left, textRect.Top, Tab->TextBitmap.get());
    } else if (native) {
      if (Tab->NativeBitmap) DrawTabTextInto(Tab, TabVisibleIndex, Tab->NativeBitmap.get(), textRect, background);
    } else {
      TuiBitmap32 bitmap(RectWidth(textRect), RectHeight(textRect));
      DrawTabTextInto(Tab, TabVisibleIndex, &bitmap, textRect, background);
      canvas->DrawGraphicAt(textRect.Left, textRect.Top, &bitmap);
    }
  }
  if (!native) {
    std::unique_ptr<TuiRegion> region = GetTabClipRegion(TabVisibleIndex);
    // Takes the finished content out of the clip region so that later painting of the tab cannot
    // cover it; done before the drawing above, it would clip the content itself. Ownership of the
    // tab's region is given up by release.
    TuiRegion* content = new TuiRegion(RectUnion(textRect, imageRect));
    content->CombineWith(region.release(), rcmIntersect);
    canvas->SetClipRegion(content, rcmSubtract);
  }
}
