#pragma once
// The painters that draw bars and menus and answer every size, margin and
// offset of their geometry, one per manager, of the class its paint style
// selects. They hold no state: every operation gets the bar, canvas or
// device context it works on, and restores every object it selects.
// The base class holds the default behaviour; each look refines it.
#include <windows.h>

#include <functional>
#include <vector>

#include "gxBarItemControl.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "gxBarPainterViews.h"
#include "Canvas.h"
#include "platform/rtl/ClassRef.h"
#include "uiCanvas.h"

class TCustomgxBarControl;
class TgxBarItemControl;
class TgxBarCustomHintViewInfo;
class TgxBarPainter;
class TgxDockControl;

class TgxBarPainter : public TObject, public IgxBarPainter {
  RTL_CLASS(TgxBarPainter, TObject)

 public:
  TgxBarPainter() = default;

  // ---- in the family's order
  virtual void DrawBarControlBackground(TCustomgxBarControl* ABarControl, TuiCanvas* ACanvas);
  virtual void DrawSkinnedNonClient(TCustomgxBarControl* ABarControl, HDC DC) {}
  virtual TRect CalcFloatingCaptionRect(const TRect& WindowRect);
  virtual bool IsSkinned() { return false; }
  virtual bool NeedsDoubleBuffering() { return false; }
  virtual bool AllowsLargeIcons() { return true; }
  // The frame or fill behind a glyph by its states; FrameAsked when the area
  // is at least 2 pixels larger than the glyph both ways.
  virtual void DrawGlyphHighlight(HDC DC, const TRect& R, const TgxBarGlyphStates& States, bool FrameAsked,
                                  HBRUSH Brush) {}
  // The check mark in the box R (9 x 7 at scale 1).
  virtual void DrawGlyphTick(HDC DC, const TRect& R, Integer Scale, bool Enabled) {}
  virtual void FrameSelectedRect(HDC DC, const TRect& R) {}
  virtual TColor GetStateTextColor(bool Selected, bool Flat);
  virtual void GetGrayedTextColors(bool Selected, bool Flat, TColor& Color1, TColor& Color2);
  virtual TColor GetItemTextColor(bool Selected, bool Flat) { return GetStateTextColor(Selected, Flat); }
  virtual bool IsStandardStyle() { return false; }
  virtual bool IsOffice11Style() { return false; }
  // Asked, with the bar's fading object, before fading is used; no painter
  // of this library offers the skin interface.
  virtual bool SupportsSkinInterface() { return false; }
  virtual bool IsMenuBarHotItem(TgxBarItemControl* AControl) { return false; }
  virtual bool HasItemBackgroundColor() { return false; }
  // Less than 17 pixels high.
  virtual bool IsNarrowSpace(const TRect& R) { return R.Bottom - R.Top < 17; }
  virtual TColor GetCaptionColor(bool Active);
  virtual TColor GetCaptionTextColor();
  virtual TColor GetCaptionGlyphColor(Integer State);
  virtual void PaintSizeGrip(TgxBarManager* AManager, HDC DC, const TRect& R);
  virtual void DrawMarkArrow(HDC DC, const TRect& R, TColor Color);
  virtual void DrawMarkChevron(IgxBarToolbarWindow* AWindow, HDC DC, Integer Position, bool Narrow);
  virtual void DrawMarkBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) {}
  virtual void DrawMarkGlyphs(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R);
  virtual Integer GetCaptionTextLeft(Integer CaptionButtonsRight) { return CaptionButtonsRight + 3; }
  virtual Integer GetMarkGlyphColor() { return COLOR_BTNTEXT; }
  // By the mark's state (0 normal, 1 hot, 2 pressed).
  virtual Integer GetMarkGlyphColor(Integer MarkState) { return GetMarkGlyphColor(); }
  virtual TRect GetCaptionIndents() { return TRect{4, 0, 0, 0}; }
  virtual void FillRectWithColor(TuiCanvas* ACanvas, const TRect& R, TColor Color);
  // Up for the top button, down for the bottom one; the triangle leaves the
  // clip region.
  virtual void DrawScrollButtonArrow(HDC DC, const TRect& R, bool Bottom, Integer TextSize);
  virtual Integer GetScrollButtonHeight(Integer TextSize) { return TextSize; }
  virtual TRect CalcScrollButtonRect(const TRect& ItemsRect, bool Bottom, Integer TextSize);
  // Size / 3 - 1, with the remainder.
  virtual Integer SplitByThree(Integer Size, Integer& Remainder);
  virtual void DrawSubMenuExpandButton(HDC DC, bool Hot, const TRect& R, Integer MarkSize);
  // Through an off-screen picture: the menu's background, the hot frame and
  // the chevrons; the button then leaves the clip region.
  virtual void PaintExpandButton(HDC DC, const TRect& R, bool Hot, Integer MarkSize, HBRUSH Background,
                                 HBRUSH LightBrush);
  virtual void DrawExpandButtonFrame(HDC DC, const TRect& R, HBRUSH LightBrush);
  virtual Integer GetMenuSkinExtra() { return 0; }
  // The bar's non-client widths: Left, Top, Right and Bottom of Margins.
  virtual void CalcBarNonClientMargins(IgxBarToolbarWindow* AWindow, TgxBarDockingStyle Style, TRect& Margins,
                                       bool HasSizeGrip);
  virtual Integer GetAlignedBarsOffset() { return 0; }
  virtual Integer GetDockedBarExtra() { return 0; }
  virtual Integer CalcIconAreaSize(TCustomgxBarControl* ABarControl);
  virtual Integer GetTextLineHeight(TuiCanvas* ACanvas);
  virtual Integer GetPopupFrameWidth() { return 2; }
  virtual void FillItemRect(HDC DC, HBRUSH Brush, const TRect& R);
  virtual bool UsesFlatGlyphs() { return false; }
  virtual bool IsFlat() { return false; }
  virtual bool IsFlatOnColoredFace() { return IsFlat() && ColorToRGB(clBtnFace) != RGB(255, 255, 255); }
  virtual bool UsesFlatDisabledGlyphs() { return false; }
  virtual bool IsBarBackgroundSolid() { return true; }
  virtual Integer GetButtonArrowExtra() { return 0; }
  virtual Integer GetFingerIndent() { return 0; }
  virtual Integer GetFloatingFrameWidth() { return GetSystemMetrics(SM_CXFRAME); }
  virtual Integer GetFloatingFrameHeight() { return GetSystemMetrics(SM_CYFRAME); }
  virtual Integer GetFloatingExtra() { return 0; }
  virtual Integer GetFingerSize() { return 0; }
  virtual Integer GetFingerWidth() { return 3; }
  // ButtonArrowWidth, doubled with large icons, made odd.
  virtual Integer GetButtonArrowWidth(TgxBarManager* AManager, bool LargeIcons);
  virtual Integer GetLargeButtonArrowWidth(TgxBarManager* AManager) { return AManager->GetLargeButtonArrowWidth(); }
  virtual Integer GetMenuSeparatorIndent() { return 0; }
  virtual void DrawDockBackground(HDC DC, HBRUSH Brush, const TRect& R, const TPoint& Origin);
  // A dock site's background; the looks that cache it per site use the
  // site's picture cache.
  virtual void DrawDockSiteBackground(TgxDockControl* ADockControl, HDC DC, const TRect& R);
  virtual void PaintDockedBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R);
  virtual void PaintFloatingBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R,
                                          const TRect& ClipRect);
  virtual bool UsesThemeBackground() { return false; }
  virtual bool HasItemOffset() { return false; }
  // Joined to the item that opened it: a flat look and not docked.
  virtual bool JoinsMenuToOwner(bool Docked) { return UsesFlatButtons() && !Docked; }
  virtual bool JoinsShadowToOwner(bool Docked, bool ParentAbsentOrDocked) {
    return JoinsMenuToOwner(Docked) && ParentAbsentOrDocked;
  }
  // The background and outline of a toolbar item joined to its open menu
  // (MenuRect in the item's coordinates); nothing in the looks that never
  // join.
  virtual void DrawJoinedOwner(HDC DC, const TRect& R, const TRect& MenuRect, bool Vertical) {}
  // The menu's side of that joint: its frame where it touches the owner
  // (Edge; OwnerRect and MenuRect in the menu's window coordinates).
  virtual void DrawMenuOwnerEdge(HDC DC, const TRect& Edge, const TRect& OwnerRect, const TRect& MenuRect) {}
  virtual HBRUSH GetParentBrush(TgxBarManager* AManager);
  virtual Integer GetBackgroundExtra() { return 0; }
  // Fills what no item of the control occupies: its window inside the
  // one-pixel outline every look draws first, less the client area that holds
  // the items (DC is the window's DC).
  virtual void FillBarRemainder(TCustomgxBarControl* ABarControl, HDC DC);
  virtual HBRUSH GetToolbarBrush() { return GetSysColorBrush(COLOR_BTNFACE); }
  virtual HBRUSH GetBarBrush() { return GetToolbarBrush(); }
  // The background of that toolbar.
  virtual HBRUSH GetBarBrush(IgxBarToolbarWindow* AWindow) { return GetBarBrush(); }
  virtual HBRUSH GetAlternateToolbarBrush();
  virtual HBRUSH GetFaceBrush() { return GetSysColorBrush(COLOR_BTNFACE); }
  virtual HBRUSH GetSelectionBrush() { return GetSysColorBrush(COLOR_HIGHLIGHT); }
  // 2 x the width of "0" - 1.
  virtual Integer GetComboArrowWidth(Integer ZeroWidth) { return 2 * ZeroWidth - 1; }
  virtual Integer CalcEditHeight(Integer TextHeight);
  virtual TRect GetEditTextOffsets() { return TRect{0, 2, 0, 2}; }
  virtual void BarResized(HWND Wnd, const TRect& R, bool Flag) {}
  virtual bool UsesMenuBrush() { return true; }
  virtual bool AllowsQuickCustomizing() { return true; }
  virtual Integer GetSeparatorGap() { return (GetSeparatorSize() - 2) / 2; }
  virtual Integer GetSeparatorSize() { return 6; }
  virtual TRect CalcDockedBorderRects();
  virtual Integer GetDockedBorderWidth() { return 1; }
  virtual TRect GetDockedBarMargins(IgxBarToolbarWindow* AWindow) { return TRect{2, 2, 2, 2}; }
  virtual Integer GetCaptionHeightPlusOne() { return GetSmallCaptionHeight() + 1; }
  virtual void PaintCaptionStrip(HDC DC, const TRect& R) { FillItemRect(DC, GetToolbarBrush(), R); }
  virtual Integer GetSmallCaptionHeight();
  virtual bool HasCaptionStrip() { return false; }
  virtual TSize GetCloseButtonSize();
  // The toolbar's picture, a status bar's background, its own colour, the
  // dock site's background or the floating background: the first that
  // applies.
  virtual void DrawBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, TColor Color, HBRUSH Brush, const TRect& R,
                                 const TRect& ClipRect);
  virtual void DrawBarSeparator(bool Across, HDC DC, HBRUSH Brush, const TRect& R);
  virtual void DrawCaptionButtonFace(HDC DC, Integer State, const TRect& R, bool Active);
  virtual void DrawBarCloseButton(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R, Integer State) {}
  virtual void DrawDockedBarFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {}
  virtual void DrawFloatingFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {}
  virtual void DrawFloatingCaption(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& WindowRect,
                                   const TRect& CaptionRect);
  virtual void DrawCaptionMark(HDC DC, const TRect& R, Integer MarkState);
  virtual void DrawBarMark(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R);
  virtual void DrawChildWindowButton(HDC DC, const TRect& R, Integer Button, Integer State) {}
  // With the toolbar, for the looks that draw a main menu's close button
  // their own way.
  virtual void DrawChildWindowButton(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R, Integer Button,
                                     Integer State) {
    DrawChildWindowButton(DC, R, Button, State);
  }
  virtual void DrawSizeGripCorner(TgxBarManager* AManager, HDC DC, HBRUSH Brush, const TRect& WindowRect);
  virtual void DrawStatusBarTopLine(HDC DC, HBRUSH Brush, const TRect& R);
  virtual Integer GetCaptionSideIndent() { return 0; }
  virtual TRect GetBarMarkRect(IgxBarToolbarWindow* AWindow) { return CalcBarMarkRect(AWindow); }
  virtual TRect CalcBarMarkRect(IgxBarToolbarWindow* AWindow);
  // Docked: the mark rectangle; floating: the whole non-client area.
  virtual void InvalidateBarMark(IgxBarToolbarWindow* AWindow);
  virtual Integer GetCaptionBottomGap() { return 0; }
  virtual Integer GetFloatingBottomGap() { return 0; }
  virtual bool HasFloatingClientEdge() { return false; }
  virtual bool HasFloatingInnerFrame() { return false; }
  virtual Integer GetMinFloatingWidth() { return 11; }
  virtual void DrawStatusBarBackground(TgxBarManager* AManager, HDC DC, HBRUSH Brush, const TRect& R);
  virtual TRect GetEmptyRect() { return TRect{}; }
  virtual Integer GetStatusBarTopGap() { return 2; }
  virtual TSize GetSizeGripSize(TgxBarManager* AManager);
  virtual HBRUSH GetOwnerToolbarBrush() { return GetBarBrush(); }
  // The square at the rectangle's left.
  virtual TRect CalcQuickCustCheckRect(const TRect& R);
  virtual void DrawSelectedFrame(HDC DC, const TRect& R) {}
  virtual bool JoinsQuickControlToBar() { return false; }
  virtual TRect CalcItemSpacing() { return TRect{3, 0, 3, 0}; }
  virtual bool UsesFlatButtons() { return IsFlat(); }
  virtual bool UsesFlatDropDowns() { return IsFlat(); }
  virtual Integer GetButtonHorzPadding() { return 6; }
  virtual Integer GetButtonVertPadding() { return 7; }
  virtual TSize GetItemGapSize() { return TSize{5, 3}; }
  virtual Integer AdjustMenuItemHeight(Integer Height) { return Height; }
  virtual Integer AdjustMenuItemWidth(Integer Width) { return Width; }
  virtual TColor GetDropArrowColor() { return clBtnText; }
  virtual Integer GetArrowPartGap() { return 1; }
  virtual Integer GetComboListFrameWidth() { return 2; }
  virtual void DrawComboListFrame(HDC DC, TColor Color, const TRect& R);
  virtual bool HasMenuGlyphBand() { return false; }
  virtual bool IndentsRecentGroup() { return false; }
  virtual Integer GetMenuArrowMargin() { return 2; }
  virtual Integer GetMenuArrowSize(Integer TextSize) { return TextSize / 4 * 3 + 1; }
  virtual Integer GetMenuSeparatorHeight() { return 10; }
  virtual Integer GetMenuBorderSize() { return GetMenuOuterBorder() + GetMenuInnerBorder(); }
  virtual Integer GetMenuOuterBorder() { return 1; }
  virtual Integer GetMenuInnerBorder() { return 1; }
  // Arrow width from the text size; the expand button's height from "0".
  virtual void CalcMenuMarkMetrics(TuiCanvas* ACanvas, Integer TextSize, Integer& MarkSize, Integer& ArrowWidth);
  virtual TRect GetMenuContentMargins(bool HasDetachCaption);
  virtual Integer GetTearOffCaptionHeight(Integer CaptionTextHeight) { return CaptionTextHeight + 3; }
  virtual Integer GetMenuIconAreaSize(TCustomgxBarControl* ASubMenu);
  virtual Integer GetMenuExtraSpace() { return 0; }
  virtual Integer CalcExpandChevronSize(Integer Height) { return (Height - 6) / 2; }
  virtual Integer GetDefaultTextSize() { return 19; }
  virtual TRect GetMenuItemGlyphRect(const TRect& ItemRect, Integer IconAreaSize);
  // The band above a control that begins a group.
  virtual TRect CalcMenuSeparatorRect(TCustomgxBarControl* ASubMenu, TgxBarItemControl* AControl,
                                      const TRect& ItemRect);
  virtual TRect CalcDetachCaptionRect(const TRect& R) { return TRect{R.Left + 3, R.Top + 3, R.Right - 3, R.Bottom - 3}; }
  virtual void DrawScrollButtonExtra(HDC DC, const TRect& R, bool Bottom) {}
  virtual void DrawSubMenuItemBackground(HDC DC, const TRect& R, const TRect& Origin, TBitmap* Bitmap, HBRUSH Brush);
  virtual void DrawMenuWindowFrame(HDC DC, const TRect& WindowRect, Integer DetachCaptionHeight, bool CaptionHot);
  // The same for a sub-menu window, whose free area some looks fill.
  virtual void DrawMenuWindowFrame(TCustomgxBarControl* ASubMenu, HDC DC, const TRect& WindowRect,
                                   Integer DetachCaptionHeight, bool CaptionHot) {
    DrawMenuWindowFrame(DC, WindowRect, DetachCaptionHeight, CaptionHot);
  }
  virtual void DrawMenuClientFrame(HDC DC, HBRUSH Brush, const TRect& R, bool HasDetachCaption);
  // The same for a given menu, for the looks whose frame depends on it.
  virtual void DrawMenuClientFrame(TCustomgxBarControl* ASubMenu, HDC DC, HBRUSH Brush, const TRect& R,
                                   bool HasDetachCaption) {
    DrawMenuClientFrame(DC, Brush, R, HasDetachCaption);
  }
  virtual void DrawDetachCaption(HDC DC, const TRect& R, bool Hot);
  virtual void DrawMenuSeparatorRow(TCustomgxBarControl* ASubMenu, HDC DC, HBRUSH Brush, const TRect& R);
  virtual void DrawMenuItemHighlight(HDC DC, const TgxBarRecentItemInfo& Item) {}
  virtual void DrawMenuDivider(HDC DC, const TRect& R);
  virtual HBRUSH AssignMenuItemBrush(HBRUSH Current) { return UsesMenuBrush() ? GetMenuBrush() : Current; }
  virtual Integer GetSubMenuTextHeight(TuiCanvas* ACanvas) { return GetTextLineHeight(ACanvas); }
  virtual HBRUSH GetMenuBrush() { return GetSysColorBrush(COLOR_BTNFACE); }
  virtual void DrawAppMenuFrame(HDC DC, const TRect& WindowRect) { DrawMenuWindowFrame(DC, WindowRect, 0, false); }
  virtual void DrawAppMenuButtonExtra(HDC DC, const TRect& R) {}
  // Leaves Excluded out of the clip region, then the menu's background.
  virtual void DrawAppMenuBackground(HDC DC, const TRect& R, const TRect& Excluded, TBitmap* Bitmap, HBRUSH Brush);
  virtual void DrawExtraPaneBackground(HDC DC, const TRect& R, const TRect& Origin, TBitmap* Bitmap, HBRUSH Brush) {
    DrawSubMenuItemBackground(DC, R, Origin, Bitmap, Brush);
  }
  virtual void DrawSeparatorOnCanvas(bool Across, TuiCanvas* ACanvas, HBRUSH Brush, const TRect& R) {
    DrawBarSeparator(Across, ACanvas->GetDeviceContext(), Brush, R);
  }
  virtual void PassLookAndFeel(TgxBarManager* AManager, TuiLookAndFeel* ALookAndFeel) {
    AManager->AssignPaintStyleTo(ALookAndFeel);
  }
  virtual TColor GetEditBackgroundColor() { return clWindow; }
  virtual TColor GetEditTextColor() { return clWindowText; }
  virtual TColor GetEditDisabledTextColor() { return clGrayText; }
  virtual bool IsEditFrameDrawn() { return true; }
  virtual Integer GetEditFrameExtra() { return 0; }
  virtual Integer GetEditExtra() { return 0; }
  virtual bool IsEditFrameState(Integer PaintType) { return false; }
  virtual void EditPaintHook() {}
  virtual void EditFramePaintHook() {}
  virtual TRect GetEditBorderMargins() { return TRect{2, 2, 2, 2}; }
  virtual TRect GetEditInnerMargins() { return TRect{2, 2, 2, 3}; }
  virtual Integer GetEditBorderSize() { return 2; }
  virtual Integer GetEditButtonBorder() { return 2; }
  // The same for a given control, for the looks that measure it from the
  // control.
  virtual Integer GetEditButtonBorder(TgxBarItemControl* AControl) { return GetEditButtonBorder(); }
  virtual Integer GetEditCaptionGap() { return 4; }
  // The colour of the bar's background brush.
  virtual TColor GetEditBrushColor(TCustomgxBarControl* ABarControl);
  // Enabled: the item's style colour or the edit's; disabled: the bar's.
  virtual TColor GetEditBackColor(TCustomgxBarControl* ABarControl, bool Enabled, TColor StyleColor);
  virtual TColor GetEditForeColor(bool Enabled, TColor StyleColor);
  virtual void CalcEditColors(TCustomgxBarControl* ABarControl, bool Enabled, TColor StyleTextColor,
                              TColor StyleBackColor, TColor& TextColor, TColor& BackColor);
  // Without a glyph the button border; with one in a menu the border size;
  // else 0.
  virtual Integer GetEditCaptionIndent(bool GlyphShown, bool InMenu);
  virtual bool IsEditHot(bool InMenu, bool Selected, bool NonRecent) { return InMenu && (Selected || NonRecent); }
  virtual bool IsEditButtonHot(bool InMenu, bool NonRecent) { return InMenu && NonRecent; }
  virtual bool IsMenuFlag(Integer Flag, Integer PaintType) { return false; }
  virtual bool HasSpinButtons() { return false; }
  virtual TRect GetDropDownButtonMargins() { return TRect{1, 2, 1, 2}; }
  virtual bool HasFlatDateNavigator() { return false; }
  virtual TColor GetCalendarHeaderColor() { return clBtnFace; }
  virtual TRect GetSpinButtonMargins() { return TRect{1, 0, 1, 0}; }
  virtual TColor GetHighlightColor() { return clHighlight; }
  virtual bool IsNonThemedStyle() { return false; }
  virtual Integer GetProgressBarHeight() { return 12; }
  virtual Integer GetMenuCaptionShift() { return 0; }
  virtual Integer GetMenuCaptionShift(TgxBarItemControl* AControl) { return GetMenuCaptionShift(); }
  virtual Integer GetFlatSpacing() { return 0; }
  virtual HBRUSH GetShadowBrush() { return GetSysColorBrush(COLOR_BTNSHADOW); }
  virtual Integer GetExpanderIndent() { return 5; }
  virtual bool IsExpanderArrowDark(bool Selected) { return true; }
  virtual TRect GetStaticBorderMargins(Integer Style);
  virtual TRect GetSeparatorTextMargins() { return TRect{6, 0, 0, 0}; }
  virtual Integer GetSeparatorLineHeight() { return 2; }
  // The sunken frame of a lowered button, on each side.
  virtual Integer GetLoweredBorderSize() { return 1; }
  virtual TColor GetItemTextColorOverride() { return clDefault; }
  virtual TColor GetItemBackColorOverride() { return clDefault; }
  virtual Integer GetSeparatorLineCount() { return 3; }
  virtual void StaticPaintHook() {}
  virtual void StaticFramePaintHook() {}

  // ---- item controls
  // The hint's view info (the caller owns it) at the mouse position.
  virtual TgxBarCustomHintViewInfo* CreateHintViewInfo(TgxBarManager* AManager, const String& Text,
                                                       const String& ShortCut);
  // Where the hint goes: at the point.
  virtual TPoint CalcHintPosition(TCustomgxBarControl* ABarControl, const TRect& R, Integer Height,
                                  const TPoint& P) {
    return P;
  }
  virtual HBRUSH GetGlyphBackgroundBrush(HBRUSH ItemBrush, const TgxBarGlyphStates& States) { return ItemBrush; }
  virtual Integer GetDownGlyphShift() { return 0; }
  virtual Integer GetPressedGlyphShift() { return 0; }
  virtual void DrawItemFrame(HDC DC, HBRUSH Brush, const TRect& R);
  virtual void DrawEmbossedDisabledRect(HDC DC, const TRect& R);
  virtual void DrawSunkenFrame(HDC DC, TRect& R);
  // A menu item's background; Glyph is where its glyph sits in the glyph
  // column.
  virtual void DrawButtonBackground(HDC DC, const TRect& ItemRect, const TRect& Glyph, Integer IconAreaSize,
                                    HBRUSH ItemBrush, bool Hot, bool Enabled, bool PressedLook) {}
  // The frame of a spin or drop-down button part; R comes back deflated by 1.
  virtual void DrawButtonFrame(HDC DC, bool Pressed, bool DrawnSelected, bool Enabled, HBRUSH BarBrush, TRect& R) {}
  // The drop-down part of a split button; Highlighted picks Brush over
  // ParentBrush.
  virtual void DrawDropDownButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ParentBrush,
                                  const TgxItemDrawState& State);
  // The combo's button: R comes back as the inside left for the arrow.
  virtual void DrawComboArrowButton(HDC DC, TRect& R, HBRUSH Brush, HBRUSH ControlBrush, HBRUSH BarBrush,
                                    bool Hot, bool Enabled, bool DroppedDown) {}
  // Down (checked) or pressed buttons shift their content; flat looks do not.
  virtual void OffsetItemRect(bool Down, bool PressedLook, TRect& R);
  virtual void OffsetTextRect(bool Pressed, TRect& R);
  // A split button: the drop-down part is the last DropDownWidth pixels.
  virtual void CalcButtonPartBounds(const TRect& R, bool HasDropDown, Integer DropDownWidth, TRect& MainPart,
                                    TRect& DropDownPart);
  // The glyph centred in Area; with a caption moved to the side its layout
  // names (on a vertical bar turned with the bar).
  virtual TRect CalcLayoutGlyphRect(const TRect& Area, const TSize& Glyph, bool CaptionShown,
                                    TgxBarGlyphLayout Layout, bool Vertical);
  // A menu's stretched glyph: scaled by the bar's text ratio; both sides one
  // smaller when both grew and both spares are odd, so that it centres.
  virtual TSize ScaleMenuGlyph(const TSize& Glyph, double Ratio, const TSize& Area);
  // The check mark of a down menu item without glyph: scale 2 from a
  // 16-point font, centred in R.
  virtual void DrawCenteredTick(HDC DC, const TRect& R, Integer FontSize, bool Enabled);
  // Colour 2 is the text; a different colour 1 is drawn first, one pixel
  // right and down. StyleColor clDefault: the state's colour.
  virtual void GetItemColors(TColor StyleColor, bool Enabled, bool Selected, bool Flat, TColor& Color1,
                             TColor& Color2);
  virtual void DrawItemCaption(TuiCanvas* ACanvas, const TRect& R, const String& Text, UINT Format, bool Enabled,
                               bool Selected, bool Flat, TColor StyleColor = clDefault);
  // A caption in the canvas's rotated font (reading downwards): the "&" of
  // the accelerator leaves the text and its underline is drawn by hand;
  // Alignment 0 start, 1 centre, 2 end along the height, centred across.
  virtual void DrawVerticalCaption(TuiCanvas* ACanvas, const TRect& R, const String& Text, Integer Alignment,
                                   bool Enabled, bool Selected, bool Flat, TColor StyleColor = clDefault);
  // Normal view size: the caption after the glyph area (or the text
  // spacing without a glyph), moved with the down and pressed states;
  // large: beside the glyph as the layout says. Alignment 0 left, 1 centre,
  // 2 right.
  virtual void CalcGlyphLayoutRects(const TgxCaptionLayout& Layout, const TgxItemDrawState& State,
                                    Integer& Alignment, TRect& Caption);
  // The arrow inside a sub-item or drop-down button: down (true) on a
  // horizontal toolbar, right in a menu and on a vertical toolbar. Box is
  // where it goes, Size the arrow size to draw.
  virtual void CalcItemDropDownArrow(Integer PaintType, const TRect& R, Integer ArrowSize, Integer TextSize,
                                     Integer FontHeight, bool DroppedDown, bool& Down, TRect& Box, Integer& Size);
  virtual void DrawItemDropDownArrow(HDC DC, Integer PaintType, const TRect& R, Integer ArrowSize, Integer TextSize,
                                     Integer FontHeight, bool DroppedDown, bool Enabled, bool Selected);
  // A button-like control from its draw parameters: in a menu its
  // background, glyph column and caption; on a bar its glyph, caption and
  // drop-down part or arrow.
  virtual void DrawButtonContent(TgxBarItemControl* AControl, const TRect& R);
  // The control's glyph centred in Area (placed by its layout in the large
  // view size, shifted when down or pressed); the answer, also the view
  // info's image bounds, is where it went.
  virtual TRect DrawItemGlyphArea(TgxBarItemControl* AControl, HDC DC, const TRect& Area,
                                  const TgxBarGlyphStates& States, HBRUSH ItemBrush);
  // The glyph (or, in a menu, the check mark of a down item without one)
  // over its background and highlight.
  virtual void DrawItemGlyph(TgxBarItemControl* AControl, HDC DC, const TgxBarGlyphStates& States,
                             const TRect& Glyph, const TRect& Area, HBRUSH ItemBrush);
  // A static (label) item: the bar's background, the glyph in its area, the
  // caption a quarter of the text size in (centred: not indented) or 2
  // pixels after the glyph.
  virtual void DrawStaticItem(TgxBarItemControl* AControl, const TRect& R, bool Centered);
  // A window item's text over the canvas brush.
  virtual void DrawWindowItemBackground(TuiCanvas* ACanvas, const TRect& R, const String& Text);
  // The states of a control's glyph from its draw parameters.
  static TgxBarGlyphStates GlyphStatesOf(TgxBarItemControl* AControl);
  // The control's open menu in its bar's client coordinates when the look
  // joins the two; empty otherwise.
  static TRect JoinedMenuRectOf(TgxBarItemControl* AControl);
  // The arrow of a drop-down part: right in a menu (MenuArrowSize), down
  // elsewhere; one pixel right and down while dropped down (not flat) in a
  // menu or a part wider than 9 pixels.
  virtual void DrawItemArrow(HDC DC, const TRect& R, const TgxItemDrawState& State, Integer MenuArrowSize,
                             TColor Color = clDefault);
  // The last DropDownWidth pixels of R: its button, then its arrow.
  virtual void DrawDropDownPart(HDC DC, const TRect& R, Integer DropDownWidth, HBRUSH Brush, HBRUSH ParentBrush,
                                const TgxItemDrawState& State, Integer MenuArrowSize);
  // A menu item's caption: at most two description lines at the bottom
  // (the caption then bold), the caption on one line, the short-cut text
  // right-aligned TextSize + 5 pixels from the right.
  virtual void DrawMenuItemCaption(TuiCanvas* ACanvas, const TRect& R, const String& Caption,
                                   const String& Description, const String& ShortCut, Integer TextSize, bool Enabled,
                                   bool Selected);
  virtual Integer GetMenuCaptionInflate() { return 0; }
  // The description's lines: wrapped to Width, the rest joined to the second.
  static std::vector<String> SplitDescription(HDC DC, const String& Text, Integer Width);

  // ---- edits, combos, spins
  // Selected: a sunken edge; then a frame in the parent's background, or
  // the button highlight when disabled without the parent's face. R ends
  // deflated by 2.
  virtual void DrawEditBorder(HDC DC, TRect& R, const TgxItemDrawState& State, HBRUSH BarBrush,
                              HBRUSH ParentBrush);
  // The combo's button and its arrow (a quarter of the width, made odd).
  virtual void DrawComboButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ControlBrush, HBRUSH BarBrush, bool Hot,
                               bool Enabled, bool DroppedDown);
  virtual void DrawComboButtonArrow(HDC DC, const TRect& R, TColor Color, Integer Size, bool Enabled);
  // 4 disabled, 3 pressed, 2 hot, 1 normal.
  virtual Integer GetSpinPartState(bool Enabled, Integer Part, Integer PressedPart, Integer HotPart);
  // Part 3 the upper (up) button, 4 the lower; ArrowSize from the control's
  // height (CalcSpinArrowSize).
  virtual void DrawSpinButton(HDC DC, const TRect& R, Integer Part, Integer PressedPart, bool DrawnSelected,
                              bool Enabled, HBRUSH BarBrush, const TSize& ArrowSize);
  // The arrow's base row for an up arrow (part 3), its top row for a down one.
  virtual TPoint CalcSpinArrowPos(const TRect& R, Integer Part, const TSize& ArrowSize);
  virtual void DrawSpinArrow(HDC DC, const TPoint& P, const TSize& ArrowSize, bool Up, bool Enabled);
  // With the button's hot state, for the looks that colour a hot arrow.
  virtual void DrawSpinArrow(HDC DC, const TPoint& P, const TSize& ArrowSize, bool Up, bool Enabled, bool Hot) {
    DrawSpinArrow(DC, P, ArrowSize, Up, Enabled);
  }
  // Three square dots at the bottom of the button.
  virtual void DrawEllipsisGlyph(HDC DC, const TRect& R, bool Enabled, bool Selected, bool Pressed);
  virtual Integer GetEllipsisDotLift(Integer DotSize) { return DotSize; }
  virtual void DrawEllipsisDot(HDC DC, const TRect& R, bool Enabled, bool Selected);

  // ---- progress bars, static items, separators, expanders, calendars
  virtual void DrawProgressBar(HDC DC, const TRect& R, bool Vertical, Integer Position, Integer Min, Integer Max,
                               TColor Color, bool Solid, HBRUSH ParentBrush);
  virtual void DrawProgressFrame(HDC DC, const TRect& R, HBRUSH ParentBrush) { FillItemRect(DC, ParentBrush, R); }
  // Style 0 none, 1 single sunken, 2 single raised, 3 etched, 4 raised
  // outside and sunken inside; R ends inside the border.
  virtual void DrawCustomFrame(HDC DC, Integer Style, TRect& R);
  // With a caption: the caption and divider lines at the top (unless First)
  // and bottom; else a menu's separator row or a toolbar's separator.
  virtual void DrawSeparatorItem(TuiCanvas* ACanvas, const TRect& R, const String& Caption, Integer PaintType,
                                 bool First, HBRUSH Brush);
  virtual void DrawExpanderHeader(TuiCanvas* ACanvas, const TRect& R, const String& Caption, bool Selected,
                                  bool Enabled, bool Expanded, HBRUSH BarBrush);
  virtual void DrawCalendarButton(HDC DC, bool Pressed, const String& Caption, const TRect& R);

  // Empty at half the control's width or more, or without a button.
  virtual TRect CalcEllipsisButtonRect(const TRect& R, bool HasButton);
  virtual Integer GetEllipsisButtonWidth(Integer Height);
  // The spin buttons' width: the arrow's width, twice its height and 4,
  // less the side margins.
  virtual Integer GetSpinButtonWidth(const TRect& R);
  // Half 1 the upper button, 2 the lower, at the right less the margins;
  // empty at half the control's width or more.
  virtual TRect CalcSpinButtonRect(const TRect& R, Integer Half);
  // Part 3 (up) and 4 (down), and the edit part ending before them.
  virtual void CalcSpinEditPartRects(const TRect& R, TRect& EditPart, TRect& UpPart, TRect& DownPart);
  // Selects the whole text of an edit window, telling it of a change first
  // when Notify.
  virtual void SendEditMessage(HWND EditWindow, bool Notify);
  // The entry's text (the control's own for -1) at 2 pixels in, over the
  // canvas brush.
  virtual void DrawEditText(TuiCanvas* ACanvas, const TRect& R, const String& Text);
  // Width and height of one spin arrow.
  virtual TSize CalcSpinArrowSize(Integer Height);
  // The blocks of a block progress bar filled up to Position.
  virtual std::vector<TRect> CalcProgressBlocks(const TRect& R, bool Vertical, Integer Position, Integer Min,
                                                Integer Max);

  // The frame of a combo-like item's drop-down window; the grip and the close
  // button come back in screen coordinates for hit testing.
  virtual void DrawDropDownWindowFrame(HWND Wnd, bool WithBand, Integer Corner, TRect& GripRect, TRect& CloseRect,
                                       bool CloseHot, bool ClosePressed);

  // ---- item states, colours and sizes from the draw parameters
  // The item's background colour when the look has one (clDefault else).
  virtual TColor GetItemBackgroundColor(TgxBarItemControl* AControl);
  virtual HBRUSH GetItemBrush(TgxBarItemControl* AControl);
  virtual HBRUSH GetArrowBackBrush(TgxBarItemControl* AControl) { return GetItemBrush(AControl); }
  // The drop arrow's colour by the item's states.
  virtual TColor GetDropArrowColor(bool Hot, bool Enabled, bool DroppedDown) { return GetDropArrowColor(); }
  TColor GetDropArrowColor(TgxBarItemControl* AControl) {
    const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
    return GetDropArrowColor(p->DrawnSelected, p->Enabled, p->DroppedDown);
  }
  virtual bool UsesFadedDisabledGlyphs(TCustomgxBarControl* ABarControl);
  virtual bool IsItemHighlighted(TgxBarItemControl* AControl);
  virtual bool IsItemPressedLook(TgxBarItemControl* AControl);
  // A themed background, or a bar picture showing through a recent item.
  virtual bool IsItemTransparent(TgxBarItemControl* AControl);
  virtual bool WantsSelectedCaption(TgxBarItemControl* AControl) { return false; }
  // 1: the glyph's background is the item's own brush; 0: the parent's.
  virtual Integer GetItemStateIndex(TgxBarItemControl* AControl, const TgxItemDrawState& State);
  virtual bool IsItemActive(TgxBarItemControl* AControl) { return AControl->IsActive; }
  virtual bool GetDrawParamsFlag(TgxBarItemControl* AControl) { return AControl->GetDrawParams()->DrawnSelected; }
  // Minus half the bar font's height: the text spacing of sub-items.
  virtual Integer GetFontBasedHeight(TgxBarItemControl* AControl);
  virtual void AddButtonExtraWidth(TgxBarItemControl* AControl, Integer& Width);
  virtual Integer GetMenuPartExtra(TgxBarItemControl* AControl);
  virtual void AddButtonHorzPadding(Integer& Width) { Width += GetButtonHorzPadding(); }
  virtual void AddButtonVertPadding(Integer& Height) { Height += GetButtonVertPadding(); }
  virtual TSize GetButtonPadding() { return TSize{GetButtonHorzPadding(), GetButtonVertPadding()}; }
  virtual Integer GetItemTextSize(TgxBarItemControl* AControl);
  virtual Integer GetSeparatorIndent(TgxBarItemControl* AControl);
  // The owner's offset and the icon area, as the menu's rows are adjusted.
  virtual Integer GetMenuGlyphColumnWidth(TCustomgxBarControl* ASubMenu);
  virtual Integer GetMenuItemCaptionIndent(TgxBarItemControl* AControl);
  virtual TRect GetMenuItemCaptionRect(TgxBarItemControl* AControl, const TRect& ItemRect);
  // One row of a sub-menu before its item draws: the menu's picture or its
  // brush; a look with a glyph band draws the band too.
  virtual void DrawSubMenuItemBackground(TCustomgxBarControl* ASubMenu, HDC DC, const TRect& ItemRect,
                                         bool NonRecent, HBRUSH Brush) {
    DrawSubMenuItemBackground(DC, ItemRect, ItemRect, nullptr, Brush);
  }
  // The application menu's margins; the application menu sets them.
  virtual TRect GetAppMenuMargins();
  static void SetAppMenuMargins(const TRect& Margins);

  // ---- arrows, captions and fills through the draw parameters
  // Direction 0 up, 1 down, 2 left, 3 right.
  virtual void DrawDirectedArrow(HDC DC, const TRect& R, Integer Direction, Integer Size, TColor Color, bool Enabled,
                                 bool Selected, bool Flat);
  // A down arrow fitted to R.
  virtual void DrawArrowDown(HDC DC, const TRect& R, TColor Color, bool Enabled, bool Selected, bool Flat);
  virtual void DrawCaptionText(TgxBarItemControl* AControl, const TRect& R, UINT Format, Integer Alignment);
  // With the caption shown: single line, ended by an ellipsis when cut.
  virtual void DrawGlyphAndCaption(TgxBarItemControl* AControl, const TRect& R, TuiCanvas* ACanvas);
  // The caption measured as one line.
  virtual TRect GetTextRect(TgxBarItemControl* AControl);
  // Through the parent bar's background (its picture too); the brush when
  // the control has no parent.
  virtual void FillParentBackground(TgxBarItemControl* AControl, HDC DC, HBRUSH Brush, const TRect& R);
  // The flag picks Brush; without it the parent's background.
  void FillItemRect(TgxBarItemControl* AControl, HDC DC, bool UseBrush, HBRUSH Brush, const TRect& R);
  void DrawItemFrame(TgxBarItemControl* AControl, HDC DC, bool UseBrush, HBRUSH Brush, const TRect& R);

  // ---- edit-like controls: layout
  // The rectangle less the inner margins, top and bottom by the text
  // offsets.
  virtual TRect GetContentRect(const TRect& R);
  virtual TRect GetBorderMarginsFor(Integer PaintType) { return GetEditBorderMargins(); }
  // Part 1, the caption: Margins.Left the indent, Margins.Right the gap.
  virtual TRect CalcEditButtonRect(TgxBarItemControl* AControl, Integer Part, TRect& Margins);
  virtual TRect CalcEditTextRect(TgxBarItemControl* AControl, const TRect& R) { return TRect{R.Left + 4, R.Top, R.Right, R.Bottom}; }
  // Parts 0 edit, 1 caption, 2 glyph, 3 and 4 spin or drop-down buttons.
  virtual void CalcButtonTextRect(TgxBarItemControl* AControl, TRect (&Parts)[5]);
  virtual TRect CalcButtonContentRect(TgxBarItemControl* AControl, const TRect& R);
  // With an ellipsis button (part 3); the edit part ends the part gap
  // before it.
  virtual void CalcButtonPartRects(TgxBarItemControl* AControl, const TRect& R, TRect (&Parts)[5]);
  virtual void CalcSpinButtonsWidth(TgxBarItemControl* AControl, const TRect (&Parts)[5], TRect& R);
  virtual bool IsMenuEdit(TgxBarItemControl* AControl) { return false; }
  virtual bool IsMenuEditSelected(TgxBarItemControl* AControl) {
    return IsMenuEdit(AControl) && AControl->GetDrawParams()->DrawnSelected;
  }
  virtual HBRUSH GetEditBrush(TgxBarItemControl* AControl);
  // Hot with the item's states (the plain form knows none).
  virtual bool IsEditButtonHot(TgxBarItemControl* AControl);

  // ---- edit-like controls: drawing
  // Fills, the menu frame, the glyph and the caption; the control draws its
  // frame (DrawEditBorder) and value itself.
  virtual void DrawEditLikeControl(TgxBarItemControl* AControl, const TRect& R);
  virtual void FillEditParts(TgxBarItemControl* AControl);
  virtual void FrameSelectedMenuEdit(HDC DC, const TRect& R) { FrameSelectedRect(DC, R); }
  virtual void DrawEditCaption(TgxBarItemControl* AControl, const TRect& R);
  virtual void DrawEditGlyph(TgxBarItemControl* AControl, const TRect& R);
  virtual void DrawEditFrame(TgxBarItemControl* AControl, HDC DC, const TRect& R) {}
  // The value drawn by Draw inside R, in the edit's colours; the clip region
  // comes back as it was.
  virtual void DrawItemClipped(TgxBarItemControl* AControl, TuiCanvas* ACanvas, const TRect& R,
                               const std::function<void()>& Draw);
  // Step: the text goes two pixels lower for each.
  virtual void DrawEditText(TuiCanvas* ACanvas, const TRect& R, const String& Text, Integer Step) {
    DrawEditText(ACanvas, R, Text);
  }

  // ---- drop-down buttons and windows
  virtual void DrawDropDownButtonFace(HDC DC, const TRect& R, bool Pressed, bool DrawnSelected, bool Enabled,
                                      HBRUSH BarBrush);
  virtual void DrawDropDownButtonFrame(TgxBarItemControl* AControl, HDC DC, const TRect& R, HBRUSH Brush);
  virtual bool HasDropDownWidth(TgxBarItemControl* AControl) { return AControl->GetDrawParams()->DropDownWidth > 0; }
  virtual void AddDropDownWidth(TgxBarItemControl* AControl, Integer& Width);
  virtual Integer GetDropDownPanelHeight();
  // R, a drop-down window's rectangle, becomes its client part: the border
  // off and, with Adjust and a control (screen rectangle), the panel band
  // where Corner puts it.
  virtual void CalcDropDownWindowRect(TRect& R, bool Adjust, const TRect* ControlRect, Integer& Corner);

  // ---- static items, separators, progress bars, expanders, spins
  virtual void DrawStaticBackground(TgxBarItemControl* AControl, const TRect& R);
  // The spare margins in the parent's background, the border, then Content
  // inside it.
  virtual void DrawStaticBorder(TgxBarItemControl* AControl, Integer Style, const TRect& R,
                                const std::function<void(const TRect&)>& Content);
  virtual void DrawSeparatorCaption(TuiCanvas* ACanvas, const TRect& R, const String& Caption, HBRUSH Brush);
  virtual void DrawProgressBlocks(HDC DC, const TRect& R, bool Vertical, Integer Position, Integer Min, Integer Max,
                                  HBRUSH Brush);
  virtual void DrawProgressBlock(HDC DC, const TRect& R, HBRUSH Brush) { FillCustomRect(DC, R, Brush); }
  virtual void FillCustomRect(HDC DC, const TRect& R, HBRUSH Brush) { FillRect(DC, AsRECT(&R), Brush); }
  virtual bool IsExpanderHot(bool Selected) { return Selected; }
  virtual void DrawExpanderBackground(HDC DC, const TRect& R, bool Selected, HBRUSH BarBrush);
  virtual void DrawExpanderArrow(HDC DC, const TRect& R, bool Expanded, bool Selected);
  virtual void DrawSpinButtons(TgxBarItemControl* AControl, HDC DC, const TRect& R);
  // Centred, opaque button text on button face; a pixel further when
  // pressed.
  virtual void DrawSmallButtonCaption(HDC DC, const TRect& R, const String& Caption, bool Pressed);

  // ---- scrolled sub-menus
  // The top (or bottom) TextSize pixels of the items rectangle; Item is the
  // row under it with its separator band.
  virtual void DrawScrollButton(HDC DC, const TRect& ItemsRect, bool Bottom, Integer TextSize, const TRect& Item,
                                HBRUSH Background, HBRUSH ParentBrush, const TgxBarRecentItemInfo* EdgeItem);
  virtual void DrawScrollButtonEdge(HDC DC, const TgxBarRecentItemInfo& Item, HBRUSH ParentBrush);
  virtual void FillScrollButton(HDC DC, const TRect& Item, HBRUSH Background);

  // Whether the bar shows a drop shadow. No look of this library draws one.
  virtual bool HasShadow(TCustomgxBarControl* ABarControl) { return false; }

  // The manager that owns the painter (set when it makes it).
  TgxBarManager* GetBarManager() const { return FBarManager; }
  void SetBarManager(TgxBarManager* AManager) { FBarManager = AManager; }

 protected:
  // The manager's flat brush (0 border, 1 toolbars, 2 downed, 3 downed and
  // selected, 4 selected); a painter without a manager asks the first one.
  HBRUSH GetManagerFlatBrush(Integer Index) const;
  // The area a dock site's cached picture covers: the site, and the part
  // asked for while the site is still thinner than its rows.
  static TRect DockSitePictureRect(TgxDockControl* ADockControl, const TRect& R);
  // FillBarRemainder's area filled with Brush.
  static void FillBarRemainderWith(TCustomgxBarControl* ABarControl, HDC DC, HBRUSH Brush);

 private:
  TgxBarManager* FBarManager = nullptr;
};
