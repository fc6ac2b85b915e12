/*
 * Draws bars, menus and item controls by turning item flags into a part and state number and
 * handing these to the visual-style API. Sizes come from one shared record, gMetrics, which the
 * constructor fills through MeasureTheme and the size getters merely read. Theme handles, by
 * contrast, are asked for at each drawing call. Since themed parts can be partly transparent, many
 * methods first fill the rectangle with a brush and then draw the part, and that order matters.
 * Some pieces are borrowed from the flat painter, the standard painter or the base class. Dock
 * site backgrounds go through a bitmap cache that belongs to the dock control.
 */
#include "gxBarXPPainter.h"

#include <algorithm>

#include "gxBarCommon.h"
#include "gxBarControl.h"
#include "gxBarDockSites.h"
#include "gxBarFlatPainter.h"
#include "gxBarStandardPainters.h"
#include "gxBarSubItemControl.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "Colors.h"
#include "GraphicsTypes.h"
#include "gxOffice11.h"
#include "gxThemes.h"
#include "uiGeometry.h"

namespace {

// Parts and states of the visual-style classes, by their numbers.
enum : Integer {
  TP_BUTTON = 1,
  TP_SPLITBUTTON = 3,
  TP_SPLITBUTTONDROPDOWN = 4,
  TP_SEPARATOR = 5,
  TP_SEPARATORVERT = 6,
  RP_BACKGROUND = 0,
  RP_GRIPPER = 1,
  RP_GRIPPERVERT = 2,
  WP_MDIMINBUTTON = 16,
  WP_MDICLOSEBUTTON = 20,
  WP_MDIRESTOREBUTTON = 22,
  WP_SMALLCLOSE = 19,
  CP_DROPDOWNBUTTON = 1,
  EP_EDITTEXT = 1,
  SPNP_UP = 1,
  SPNP_DOWN = 2,
  PP_BAR = 1,
  PP_BARVERT = 2,
  PP_CHUNK = 3,
  SP_GRIPPER = 3,
  // One set of state numbers serves several theme classes here. The order normal, hot, pressed is
  // relied on: DrawBarCloseButton gets its state by adding 1 to a number from 0 to 2.
  ST_NORMAL = 1,
  ST_HOT = 2,
  ST_PRESSED = 3,
  ST_DISABLED = 4,
  ST_CHECKED = 5,
  // Property id with which GetHighlightColor reads the fill colour of a progress chunk.
  TMT_FILLCOLOR_ = 3802,
};

// Empty or inverted rectangles are skipped, so callers can pass computed strips without checking
// them first.
void FillWith(HDC DC, const TRect& R, HBRUSH Brush) {
  if (R.Right > R.Left && R.Bottom > R.Top) FillRect(DC, AsRECT(&R), Brush);
}

void Part(TgxThemeKind Kind, HDC DC, Integer PartId, Integer State, const TRect& R) {
  DrawThemeBackground(GetThemeForKind(Kind), DC, PartId, State, R, nullptr);
}

// The sizes measured from the visual style, shared by every XP painter.
struct TXPMetrics {
  // These initial values are what the getters return before any painter exists, or when the
  // toolbar class has no theme.
  Integer SeparatorSize = 6;
  TSize CloseButtonSize{0, 0};
  Integer ButtonPadding = 6;
  Integer ComboArrowWidth = 13;
  // Four border widths, one for each side, not a rectangle with a position.
  TRect EditBorderMargins{2, 2, 2, 2};
  Integer FingerWidth = 3;
  Integer ProgressBarHeight = 12;
  Integer MenuSeparatorHeight = 6;
};
TXPMetrics gMetrics;

// Yields a zero size when the class has no theme. The screen device context is borrowed only for
// the measurement and has to be released on the same path.
TSize PartSize(TgxThemeKind Kind, Integer PartId, Integer State) {
  TSize size{0, 0};
  HTHEME theme = GetThemeForKind(Kind);
  if (theme == nullptr) return size;
  HDC dc = GetDC(nullptr);
  GetThemePartSize(theme, dc, PartId, State, TRect{0, 0, 100, 100}, 1, size);
  ReleaseDC(nullptr, dc);
  return size;
}

// Finds a part's border widths by asking for its content inside a 100 by 100 probe: what is
// missing from 100 is border. Without a theme the whole probe comes back, so borders computed from
// it are 0.
TRect ContentIn100(TgxThemeKind Kind, Integer PartId, Integer State) {
  TRect content{0, 0, 100, 100};
  HTHEME theme = GetThemeForKind(Kind);
  if (theme == nullptr) return content;
  HDC dc = GetDC(nullptr);
  GetThemeBackgroundContentRect(theme, dc, PartId, State, TRect{0, 0, 100, 100}, content);
  ReleaseDC(nullptr, dc);
  return content;
}

void MeasureTheme() {
  TXPMetrics m;
  // The toolbar class alone decides whether the style is measured. Without it the defaults are
  // written back, which also discards sizes measured earlier.
  if (GetThemeForKind(dtkToolBar) == nullptr) {
    gMetrics = m;
    return;
  }
  m.SeparatorSize = PartSize(dtkToolBar, TP_SEPARATOR, ST_NORMAL).cx;
  m.CloseButtonSize = PartSize(dtkWindow, WP_SMALLCLOSE, ST_NORMAL);
  // Top and bottom borders added together: content from 3 to 97 is 94 high and gives a padding of
  // 6. GetButtonVertPadding and GetButtonHorzPadding both return this one number.
  m.ButtonPadding = 100 - ContentIn100(dtkToolBar, TP_SPLITBUTTON, ST_NORMAL).Height();
  m.ComboArrowWidth = PartSize(dtkComboBox, CP_DROPDOWNBUTTON, ST_NORMAL).cx;
  const TRect edit = ContentIn100(dtkEdit, EP_EDITTEXT, ST_NORMAL);
  // Left and top are distances already, while right and bottom must be taken from 100: content {2,
  // 2, 98, 98} becomes {2, 2, 2, 2}.
  m.EditBorderMargins = TRect{edit.Left, edit.Top, 100 - edit.Right, 100 - edit.Bottom};
  m.FingerWidth = PartSize(dtkRebar, RP_GRIPPER, ST_NORMAL).cx;
  const TRect bar = ContentIn100(dtkProgress, PP_BAR, ST_NORMAL);
  m.ProgressBarHeight = PartSize(dtkProgress, PP_CHUNK, ST_NORMAL).cy + (100 - bar.Width());
  m.MenuSeparatorHeight = PartSize(dtkToolBar, TP_SEPARATORVERT, ST_NORMAL).cy;
  // The finished record is copied in one step, so sizes from two measurements are not mixed.
  gMetrics = m;
}

}  // namespace

// An unpressed button is drawn in the hot state, not the normal one, because a toolbar button at
// rest usually shows no frame in a visual style. The window colour goes down first for parts that
// let the background through.
void DrawThemedCalendarButton(HDC DC, bool Pressed, const String& Caption, const TRect& R) {
  FillWith(DC, R, GetSysColorBrush(COLOR_WINDOW));
  Part(dtkToolBar, DC, TP_BUTTON, Pressed ? ST_PRESSED : ST_HOT, R);
  // The caption moves one pixel right and down with the pressed face.
  TRect text = Pressed ? RectOffset(R, 1, 1) : R;
  // The old background mode is kept and put back below, as the device context belongs to the
  // caller.
  const int mode = SetBkMode(DC, TRANSPARENT);
  DrawTextA(DC, Caption.c_str(), static_cast<int>(Caption.size()), AsRECT(&text),
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetBkMode(DC, mode);
}

// Each construction measures again and replaces the sizes for painters that already exist. After a
// change of visual style the getters keep the old sizes until another painter is made.
TgxBarXPPainter::TgxBarXPPainter() { MeasureTheme(); }

// ---------------------------------------------------------------- state tables

Integer TgxBarXPPainter::GetGlyphPartState(const TgxBarGlyphStates& S) {
  // The order of the tests is the precedence: a disabled button that is also pressed gives 4, and
  // one that is both down and drawn selected gives 5, not 2.
  if (!S.Enabled) return ST_DISABLED;
  if (S.PressedLook) return ST_PRESSED;
  // A split button with its menu open is not shown as checked, because its arrow is a separate
  // part with its own state. With only DroppedDown and Split set the result is 1.
  if (S.Down || (S.DroppedDown && !S.Split)) return ST_CHECKED;
  if (S.DrawnSelected) return ST_HOT;
  return ST_NORMAL;
}

Integer TgxBarXPPainter::GetDropDownPartState(const TgxItemDrawState& State, bool DropDownEnabled) {
  if (!State.Enabled || !DropDownEnabled) return ST_DISABLED;
  // Inside menus neither pressed nor down counts: Down with DrawnSelected gives 2 in a menu but 5
  // on a toolbar.
  if (State.DroppedDown || (State.PressedLook && !State.InMenu)) return ST_PRESSED;
  if (State.Down && !State.InMenu) return ST_CHECKED;
  if (State.DrawnSelected) return ST_HOT;
  return ST_NORMAL;
}

void TgxBarXPPainter::GetDockRowLines(TgxBarDockingStyle Style, Integer Row, Integer RowCount, bool Borderless,
                                      bool& Highlight, bool& Shadow) {
  Highlight = Shadow = !Borderless;
  if (Borderless) return;
  // Lines at the outer ends of a site are dropped, and which end that is depends on the side. A
  // top site with two rows gets only a shadow on row 0 and only a highlight on row 1; with a
  // single row it gets neither.
  if (Row == 0 && (Style == dsTop || Style == dsLeft)) Highlight = false;
  // Left sites are absent from this test, so their last row keeps its shadow: a single row docked
  // left has a shadow and no highlight.
  if (Row == RowCount - 1 && (Style == dsTop || Style == dsBottom || Style == dsRight)) Shadow = false;
}

void TgxBarXPPainter::PaintDockSite(HDC DC, const TRect& Site, TgxBarDockingStyle Style,
                                    const std::vector<TgxBarDockRowLine>& Rows) {
  // The background covers the whole site, so it must come before the row lines. Row rectangles
  // have to be in the same coordinates as Site.
  Part(dtkRebar, DC, RP_BACKGROUND, 0, Site);
  // In top and bottom sites the lines run along the top and bottom edges of a row; in the other
  // sites they run along its left and right edges.
  const bool across = Style == dsTop || Style == dsBottom;
  HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT), shadow = GetSysColorBrush(COLOR_BTNSHADOW);
  const Integer count = static_cast<Integer>(Rows.size());
  for (Integer i = 0; i < count; ++i) {
    bool highlight = false, dark = false;
    GetDockRowLines(Style, i, count, Rows[i].Borderless, highlight, dark);
    const TRect& r = Rows[i].Rect;
    if (highlight) FillWith(DC, across ? TRect{r.Left, r.Top, r.Right, r.Top + 1} : TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, light);
    if (dark)
      FillWith(DC, across ? TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom} : TRect{r.Right - 1, r.Top, r.Right, r.Bottom},
               shadow);
  }
}

void TgxBarXPPainter::DrawDockSiteBackground(TgxDockControl* ADockControl, HDC DC, const TRect& R) {
  TBitmap* cache = ADockControl->GetBackgroundCache();
  const TRect site = DockSitePictureRect(ADockControl, R);
  // The picture is rebuilt only when the cache is empty or the site's size has changed. Code that
  // alters rows, border styles or the theme at an unchanged size must empty the cache, or the old
  // lines stay.
  if (cache->GetEmpty() || cache->GetWidth() != site.Width() || cache->GetHeight() != site.Height()) {
    cache->SetSize(site.Width(), site.Height());
    std::vector<TgxBarDockRowLine> rows;
    for (Integer i = 0; i < ADockControl->RowCount(); ++i) {
      TgxDockRow* row = ADockControl->Rows(i);
      // A row without columns starts as not borderless; otherwise the loop below, finding nothing
      // to object to, would leave it without lines.
      bool borderless = row->ColCount() > 0;
      for (Integer j = 0; j < row->ColCount(); ++j) {
        TgxBar* bar = row->Cols(j)->GetBarControl()->GetBar();
        // One bordered bar, or a column with no bar, is enough to give the entire row its lines.
        if (bar == nullptr || bar->GetBorderStyle() != bbsNone) borderless = false;
      }
      rows.push_back(TgxBarDockRowLine{ADockControl->GetRowRect(i), borderless});
    }
    PaintDockSite(cache->GetCanvas()->GetHandle(), site, ADockControl->GetDockingStyle(), rows);
  }
  // Only the requested part is copied. R serves unshifted as source and destination, so cache and
  // device context must share one origin.
  BitBlt(DC, R.Left, R.Top, R.Width(), R.Height(), cache->GetCanvas()->GetHandle(), R.Left, R.Top, SRCCOPY);
}

// ---------------------------------------------------------------- glyphs

void TgxBarXPPainter::DrawGlyphHighlight(HDC DC, const TRect& R, const TgxBarGlyphStates& S, bool FrameAsked,
                                         HBRUSH Brush) {
  // These cases take the plain brush and no themed part: an active glyph, or a check mark in a
  // menu that is not down and is either selected or non-recent.
  if ((S.InMenu() && S.CheckMark && !S.Down && (S.DrawnSelected || S.NonRecent)) || S.Active) {
    FillWith(DC, R, Brush);
    return;
  }
  // Laid under the themed part, whose transparent pixels would otherwise show what was on the
  // device context before.
  FillItemRect(DC, Brush, R);
  // An item that opens on hover is a flat block of the system highlight colour in any of these
  // states; at rest it falls through to the themed part.
  if (S.OpensOnHover && !S.InMenu() && (S.PressedLook || S.DrawnSelected || S.Down || S.DroppedDown)) {
    FillWith(DC, R, GetSysColorBrush(COLOR_HIGHLIGHT));
    return;
  }
  Part(dtkToolBar, DC, S.Split ? TP_SPLITBUTTON : TP_BUTTON, GetGlyphPartState(S), R);
}

void TgxBarXPPainter::DrawGlyphTick(HDC DC, const TRect& R, Integer Scale, bool Enabled) {
  GetSharedFlatPainter()->DrawGlyphTick(DC, R, Scale, Enabled);
}

HBRUSH TgxBarXPPainter::GetGlyphBackgroundBrush(HBRUSH ItemBrush, const TgxBarGlyphStates& S) {
  // Matches the selected check mark case in DrawGlyphHighlight, which fills with the brush it is
  // given. A mark that is non-recent but not selected keeps the item's brush.
  if (S.DrawnSelected && S.InMenu() && !S.Down && S.CheckMark) return GetSelectionBrush();
  return ItemBrush;
}

void TgxBarXPPainter::DrawEllipsisDot(HDC DC, const TRect& R, bool Enabled, bool Selected) {
  if (Enabled)
    FillWith(DC, R, GetSysColorBrush(COLOR_BTNTEXT));
  else
    TgxBarPainter::DrawEllipsisDot(DC, R, Enabled, Selected);
}

void TgxBarXPPainter::DrawButtonBackground(HDC DC, const TRect& ItemRect, const TRect& Glyph, Integer IconAreaSize,
                                           HBRUSH ItemBrush, bool Hot, bool Enabled, bool PressedLook) {
  // Made on the first call and then shared by all themed painters. It is not a TgxBarXPPainter, so
  // creating it leaves the measured sizes alone.
  static TgxBarStandardPainter classic;
  classic.DrawButtonBackground(DC, ItemRect, Glyph, IconAreaSize, ItemBrush, Hot, Enabled, PressedLook);
}

// ---------------------------------------------------------------- toolbars

void TgxBarXPPainter::DrawMarkBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) {
  FillWith(DC, R, Brush);
  TRect r = R;
  // Only the themed part's rectangle is adjusted for a borderless bar, on the left and right in a
  // vertical dock and on the top and bottom otherwise. The fill above has covered R in full.
  if (AWindow->GetBorderStyle() == bbsNone) {
    if (AWindow->IsVerticalDock())
      r = RectInflateSides(r, -2, 0, -2, 0);
    else
      r = RectInflateSides(r, 0, -2, 0, -2);
  }
  static const Integer states[] = {ST_NORMAL, ST_HOT, ST_PRESSED};
  // The clamp keeps the table index valid: mark states 0, 1 and 2 give normal, hot and pressed,
  // and a 7 would count as 2.
  Part(dtkToolBar, DC, TP_BUTTON, states[std::clamp<Integer>(AWindow->GetMarkState(), 0, 2)], r);
}

Integer TgxBarXPPainter::GetFingerWidth() { return gMetrics.FingerWidth; }
Integer TgxBarXPPainter::GetComboArrowWidth(Integer ZeroWidth) { return gMetrics.ComboArrowWidth; }
Integer TgxBarXPPainter::GetSeparatorSize() { return gMetrics.SeparatorSize; }
TSize TgxBarXPPainter::GetCloseButtonSize() { return gMetrics.CloseButtonSize; }
Integer TgxBarXPPainter::GetButtonHorzPadding() { return gMetrics.ButtonPadding; }
Integer TgxBarXPPainter::GetMenuSeparatorHeight() { return gMetrics.MenuSeparatorHeight; }
TRect TgxBarXPPainter::GetEditBorderMargins() { return gMetrics.EditBorderMargins; }
Integer TgxBarXPPainter::GetProgressBarHeight() { return gMetrics.ProgressBarHeight; }

HBRUSH TgxBarXPPainter::GetToolbarBrush() {
  // The manager's brush is preferred, and a painter without a manager or a themed brush falls back
  // to the button face. Callers must not delete the result, as system colour brushes belong to the
  // system.
  HBRUSH themed = GetBarManager() != nullptr ? GetBarManager()->GetThemedToolbarBrush() : nullptr;
  return themed != nullptr ? themed : GetSysColorBrush(COLOR_BTNFACE);
}

void TgxBarXPPainter::PaintCaptionStrip(HDC DC, const TRect& R) {
  // Without a manager the strip is painted as active.
  const bool active = GetBarManager() == nullptr || GetBarManager()->GetMainFormActive();
  FillWith(DC, R, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
}

void TgxBarXPPainter::DrawBarSeparator(bool Across, HDC DC, HBRUSH Brush, const TRect& R) {
  FillWith(DC, R, Brush);
  // The part named VERT is the horizontal line meant for vertical toolbars, hence its use when the
  // separator runs across.
  Part(dtkToolBar, DC, Across ? TP_SEPARATORVERT : TP_SEPARATOR, ST_NORMAL, R);
}

void TgxBarXPPainter::DrawBarCloseButton(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R, Integer State) {
  // States outside 0 to 2 are clamped and then shifted to the theme's numbering, so 1 becomes 2,
  // the hot state.
  Part(dtkWindow, DC, WP_SMALLCLOSE, std::clamp<Integer>(State, 0, 2) + 1, R);
}

void TgxBarXPPainter::DrawDockedBarFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {
  if (!AWindow->ShowsGrip()) return;
  // With R {0, 0, 200, 26}, a finger width of 3 and the indent of 0, the gripper of a horizontal
  // bar is {2, 2, 5, 24}. It ends at 5, which is just what GetFingerSize returns (3 + 2), so inset
  // and size must change together.
  const TRect r = RectInflate(R, -2, -2);
  const Integer at = GetFingerIndent(), w = GetFingerWidth();
  if (AWindow->IsVerticalDock())
    Part(dtkRebar, DC, RP_GRIPPERVERT, ST_NORMAL, TRect{r.Left, r.Top + at, r.Right, r.Top + at + w});
  else
    Part(dtkRebar, DC, RP_GRIPPER, ST_NORMAL, TRect{r.Left + at, r.Top, r.Left + at + w, r.Bottom});
}

void TgxBarXPPainter::DrawFloatingFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {
  GetSharedFlatPainter()->DrawFloatingFrame(AWindow, DC, R);
}

void TgxBarXPPainter::DrawChildWindowButton(HDC DC, const TRect& R, Integer Button, Integer State) {
  FillWith(DC, R, GetToolbarBrush());
  static const Integer parts[] = {WP_MDIMINBUTTON, WP_MDIRESTOREBUTTON, WP_MDICLOSEBUTTON};
  // Buttons 0, 1 and 2 are minimize, restore and close; a number outside that range is drawn as
  // close.
  const Integer part = Button >= 0 && Button < 3 ? parts[Button] : WP_MDICLOSEBUTTON;
  // Compared as whole values, not as bits: 1, 2 and 4 are recognised, and a 3 ends up as normal.
  const Integer state = State == 1 ? ST_DISABLED : State == 2 ? ST_HOT : State == 4 ? ST_PRESSED : ST_NORMAL;
  Part(dtkWindow, DC, part, state, R);
}

// ---------------------------------------------------------------- item parts

void TgxBarXPPainter::DrawItemArrow(HDC DC, const TRect& R, const TgxItemDrawState& State, Integer MenuArrowSize,
                                    TColor Color) {
  // On toolbars the themed drop-down part carries its own arrow.
  if (State.InMenu) TgxBarPainter::DrawItemArrow(DC, R, State, MenuArrowSize, Color);
}

void TgxBarXPPainter::DrawDropDownButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ParentBrush,
                                         const TgxItemDrawState& State) {
  TgxBarPainter::DrawDropDownButton(DC, R, Brush, ParentBrush, State);
  // The themed part is hot while the button is; it takes no other flag.
  const Integer state = GetDropDownPartState(
      {.InMenu = State.InMenu, .DroppedDown = State.DroppedDown, .DrawnSelected = State.Hot}, true);
  // In a menu the arrow area is drawn as a button of its own; on a toolbar it is the right half of
  // a split button, which brings its arrow with it.
  Part(dtkToolBar, DC, State.InMenu ? TP_BUTTON : TP_SPLITBUTTONDROPDOWN, state, R);
}

void TgxBarXPPainter::DrawComboButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ControlBrush, HBRUSH BarBrush,
                                      bool Hot, bool Enabled, bool DroppedDown) {
  // Disabled wins over dropped down, and dropped down over hot.
  const Integer state = !Enabled ? ST_DISABLED : DroppedDown ? ST_PRESSED : Hot ? ST_HOT : ST_NORMAL;
  HTHEME theme = GetThemeForKind(dtkComboBox);
  // A see-through button sits on the edit's background colour, so that no earlier pixels show at
  // its corners.
  if (IsThemeBackgroundPartiallyTransparent(theme, CP_DROPDOWNBUTTON, state))
    FillRectSolid(DC, R, GetEditBackgroundColor());
  DrawThemeBackground(theme, DC, CP_DROPDOWNBUTTON, state, R, nullptr);
}

TRect TgxBarXPPainter::CalcMenuSeparatorRect(TCustomgxBarControl* ASubMenu, TgxBarItemControl* AControl,
                                             const TRect& ItemRect) {
  // The separator lies above the item, outside ItemRect: an item with its top at 40 and a
  // separator height of 6 gives a strip from 34 to 40.
  return TRect{ItemRect.Left, ItemRect.Top - GetMenuSeparatorHeight(), ItemRect.Right, ItemRect.Top};
}

void TgxBarXPPainter::DrawMenuWindowFrame(HDC DC, const TRect& WindowRect, Integer DetachCaptionHeight,
                                          bool CaptionHot) {
  FrameRect(DC, AsRECT(&WindowRect), GetSysColorBrush(COLOR_BTNSHADOW));
  if (DetachCaptionHeight <= 0) return;
  const TRect in = RectInflate(WindowRect, -1, -1);
  // The extra pixel makes room for the frame drawn inside the area. A window {0, 0, 100, 200} with
  // a caption height of 12 gives the area {1, 1, 99, 14}, and the caption itself gets {2, 2, 98,
  // 13}, 11 pixels high. That equals the text height, to which GetTearOffCaptionHeight had added
  // 1.
  const TRect area{in.Left, in.Top, in.Right, in.Top + DetachCaptionHeight + 1};
  FrameRect(DC, AsRECT(&area), GetMenuBrush());
  DrawDetachCaption(DC, RectInflate(area, -1, -1), CaptionHot);
}

void TgxBarXPPainter::DrawMenuClientFrame(HDC DC, HBRUSH Brush, const TRect& R, bool HasDetachCaption) {
  FrameRect(DC, AsRECT(&R), GetMenuBrush());
}

void TgxBarXPPainter::DrawMenuSeparatorRow(TCustomgxBarControl* ASubMenu, HDC DC, HBRUSH Brush, const TRect& R) {
  // The row is filled before the divider, since the line part need not cover its whole rectangle.
  FillItemRect(DC, Brush, R);
  DrawMenuDivider(DC, R);
}

// Uses the same part whose height MeasureTheme stores as MenuSeparatorHeight; change both
// together.
void TgxBarXPPainter::DrawMenuDivider(HDC DC, const TRect& R) { Part(dtkToolBar, DC, TP_SEPARATORVERT, ST_NORMAL, R); }

// ---------------------------------------------------------------- edits, spins, progress

TColor TgxBarXPPainter::GetEditBrushColor(TCustomgxBarControl* ABarControl) {
  return GetThemedEditColor(GetThemeForKind(dtkEdit), ST_DISABLED);
}

TColor TgxBarXPPainter::GetEditTextColor() { return GetThemedEditTextColor(GetThemeForKind(dtkEdit), ST_NORMAL); }

TColor TgxBarXPPainter::GetEditDisabledTextColor() {
  return GetThemedEditTextColor(GetThemeForKind(dtkEdit), ST_DISABLED);
}

void TgxBarXPPainter::DrawEditBorder(HDC DC, TRect& R, const TgxItemDrawState& State, HBRUSH BarBrush,
                                     HBRUSH ParentBrush) {
  HTHEME theme = GetThemeForKind(dtkEdit);
  const Integer state = State.Enabled ? ST_NORMAL : ST_DISABLED;
  TRect content = R;
  GetThemeBackgroundContentRect(theme, DC, EP_EDITTEXT, state, R, content);
  const Integer saved = SaveDC(DC);
  // Cutting the content out of the clip region leaves only the border ring to paint, so the edit's
  // interior is not overwritten. SaveDC and RestoreDC around it end the exclusion for later
  // drawing.
  ExcludeClipRect(DC, content.Left, content.Top, content.Right, content.Bottom);
  // An enabled edit that is not selected, or has ParentFace set, gets its border ring filled with
  // the bar's brush and so shows no themed frame. A selected or disabled one gets the themed
  // border.
  if (State.Enabled && (!State.DrawnSelected || State.ParentFace))
    FillItemRect(DC, BarBrush, R);
  else
    DrawThemeBackground(theme, DC, EP_EDITTEXT, state, R, nullptr);
  RestoreDC(DC, saved);
  // Hands the interior back to the caller: with borders of 2 pixels, {0, 0, 80, 22} returns as {2,
  // 2, 78, 20}.
  R = content;
}

void TgxBarXPPainter::DrawDropDownWindowFrame(HWND Wnd, bool WithBand, Integer Corner, TRect& GripRect,
                                              TRect& CloseRect, bool CloseHot, bool ClosePressed) {
  DrawDropDownWindowNonClient(Wnd,
                              {.WithBand = WithBand,
                               .Flat = true,
                               .Corner = Corner,
                               .CloseHot = CloseHot,
                               .ClosePressed = ClosePressed},
                              GripRect, CloseRect);
}

void TgxBarXPPainter::DrawSpinButton(HDC DC, const TRect& R, Integer APart, Integer PressedPart, bool DrawnSelected,
                                     bool Enabled, HBRUSH BarBrush, const TSize& ArrowSize) {
  FillWith(DC, R, BarBrush);
  // When the control is drawn selected, the part being painted is itself passed as the selected
  // one; otherwise 0 is passed.
  const Integer state = GetSpinPartState(Enabled, APart, PressedPart, DrawnSelected ? APart : 0);
  // Only part 3 is drawn as the up button; other values give the down button.
  Part(dtkSpin, DC, APart == 3 ? SPNP_UP : SPNP_DOWN, state, R);
}

TColor TgxBarXPPainter::GetHighlightColor() {
  COLORREF c;
  HTHEME theme = GetThemeForKind(dtkProgress);
  // The order of the tests matters: the colour variable is uninitialised and is read only after
  // the call has reported success. Without a theme or this property the base colour is used.
  if (theme != nullptr && GetThemeColor(theme, PP_CHUNK, ST_NORMAL, TMT_FILLCOLOR_, c) == S_OK)
    return static_cast<TColor>(c);
  return TgxBarPainter::GetHighlightColor();
}

// ---------------------------------------------------------------- item operations from the draw parameters

bool TgxBarXPPainter::IsMenuBarHotItem(TgxBarItemControl* AControl) {
  // The cast gives null for other kinds of item and for a null control, so both answer false.
  auto* sub = dynamic_cast<TgxBarSubItemControl*>(AControl);
  return sub != nullptr && sub->IsSubMenuOpenOnHover();
}

void TgxBarXPPainter::DrawDropDownButtonFace(HDC DC, const TRect& R, bool Pressed, bool DrawnSelected, bool Enabled,
                                             HBRUSH BarBrush) {
  TgxBarGlyphStates states;
  states.Enabled = Enabled;
  states.PressedLook = Pressed;
  states.DrawnSelected = DrawnSelected;
  // Reuses the toolbar glyph's background so that the button follows the same state table. The
  // ellipsis comes after it, or it would be painted over.
  DrawGlyphHighlight(DC, R, states, true, BarBrush);
  DrawEllipsisGlyph(DC, R, Enabled, DrawnSelected, Pressed);
}

void TgxBarXPPainter::DrawDropDownButtonFrame(TgxBarItemControl* AControl, HDC DC, const TRect& R, HBRUSH Brush) {
  DrawItemFrame(AControl, DC, false, Brush, R);
}

Integer TgxBarXPPainter::GetDropDownPanelHeight() {
  const TSize close = PartSize(dtkWindow, WP_SMALLCLOSE, ST_NORMAL);
  const TSize grip = PartSize(dtkStatus, SP_GRIPPER, 0);
  // The taller of the two parts with its margin wins: a close button 13 high and a grip 15 high
  // give max(17, 16) = 17. Without a theme both measure 0 and the result is 4. Unlike the shared
  // sizes, this is measured at each call.
  return std::max<Integer>(close.cy + 4, grip.cy + 1);
}

void TgxBarXPPainter::DrawEditText(TuiCanvas* ACanvas, const TRect& R, const String& Text) {
  GetSharedFlatPainter()->DrawEditText(ACanvas, R, Text);
}

bool TgxBarXPPainter::IsEditButtonHot(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  // Selection counts here as well, whereas the overload taking two flags looks only at InMenu and
  // NonRecent.
  return p->PaintType == 1 && (p->DrawnSelected || p->NonRecent);
}

namespace {

// A square counts as horizontal.
bool IsVerticalBar(const TRect& R) { return R.Height() > R.Width(); }

}  // namespace

void TgxBarXPPainter::DrawProgressFrame(HDC DC, const TRect& R, HBRUSH ParentBrush) {
  // The frame takes its direction from the rectangle's shape, while DrawProgressBar goes by its
  // Vertical argument; the two must agree for frame and chunks to match.
  const Integer part = IsVerticalBar(R) ? PP_BARVERT : PP_BAR;
  HTHEME theme = GetThemeForKind(dtkProgress);
  if (theme != nullptr && IsThemeBackgroundPartiallyTransparent(theme, part, ST_NORMAL)) FillWith(DC, R, ParentBrush);
  Part(dtkProgress, DC, part, ST_NORMAL, R);
}

void TgxBarXPPainter::DrawProgressBar(HDC DC, const TRect& R, bool Vertical, Integer Position, Integer Min,
                                      Integer Max, TColor Color, bool Solid, HBRUSH ParentBrush) {
  DrawProgressFrame(DC, R, ParentBrush);
  // The chunks run inside the bar part's content.
  TRect content = R;
  // Without a theme the content stays the full R.
  if (HTHEME theme = GetThemeForKind(dtkProgress))
    GetThemeBackgroundContentRect(theme, DC, Vertical ? PP_BARVERT : PP_BAR, ST_NORMAL, R, content);
  // Must precede the call below: DrawProgressBlocks divides by Max - Min and has no check of its
  // own, and a position under Min would give a negative length. The empty frame is already drawn
  // by then.
  if (Max <= Min || Position <= Min) return;
  DrawProgressBlocks(DC, content, Vertical, Position, Min, Max, nullptr);
}

void TgxBarXPPainter::DrawProgressBlocks(HDC DC, const TRect& R, bool Vertical, Integer Position, Integer Min,
                                         Integer Max, HBRUSH Brush) {
  const Integer extent = Vertical ? R.Height() : R.Width();
  // A position beyond Max counts as Max. With an extent of 200, a range of 0 to 50 and position
  // 20, the filled length is 80. MulDiv multiplies in 64 bits and rounds, so large ranges do not
  // overflow the product.
  const Integer end = MulDiv(extent, std::min(Position, Max) - Min, Max - Min);
  // Vertical bars grow upwards from the bottom: a height of 100 filled by 40 covers 60 to 100.
  const TRect filled = Vertical ? TRect{R.Left, R.Bottom - end, R.Right, R.Bottom}
                                : TRect{R.Left, R.Top, R.Left + end, R.Bottom};
  // The vertical chunk is the part numbered directly after the horizontal one.
  Part(dtkProgress, DC, Vertical ? PP_CHUNK + 1 : PP_CHUNK, ST_NORMAL, filled);
}
