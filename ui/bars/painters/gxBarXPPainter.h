#pragma once
// The native look: bars, menus and item controls drawn with the parts of
// the running system's visual style. Its sizes are measured from the
// style when a painter is made (the last one made sets them for all).
// Without visual styles the manager chooses the enhanced look instead.
#include <vector>

#include "gxBarFlatPainter.h"

// One row of a dock site as the dock background's lines see it.
struct TgxBarDockRowLine {
  TRect Rect;
  // Every toolbar of the row is borderless.
  bool Borderless = false;
};

// The themed calendar button (the Office 11 look borrows it).
void DrawThemedCalendarButton(HDC DC, bool Pressed, const String& Caption, const TRect& R);

class TgxBarXPPainter : public TgxBarPainter {
  RTL_CLASS(TgxBarXPPainter, TgxBarPainter)

 public:
  TgxBarXPPainter();

  // ---- state tables of the themed parts
  // The toolbar button part state of a glyph's background: 4 disabled,
  // 3 pressed, 5 down (or dropped down without a split), 2 drawn selected,
  // 1 normal.
  static Integer GetGlyphPartState(const TgxBarGlyphStates& States);
  // The drop-down part's state: 4 when it or its drop-down is disabled, 3
  // dropped down (or pressed outside menus), 5 down outside menus, 2 drawn
  // selected, 1 normal.
  static Integer GetDropDownPartState(const TgxItemDrawState& State, bool DropDownEnabled);
  // Which lines a row of a dock site gets: a highlight along its leading
  // edge and a shadow along its trailing one.
  static void GetDockRowLines(TgxBarDockingStyle Style, Integer Row, Integer RowCount, bool Borderless,
                              bool& Highlight, bool& Shadow);
  // The site's themed background with the row lines, over Site.
  void PaintDockSite(HDC DC, const TRect& Site, TgxBarDockingStyle Style,
                     const std::vector<TgxBarDockRowLine>& Rows);

  // ---- what it changes of the base
  void DrawGlyphHighlight(HDC DC, const TRect& R, const TgxBarGlyphStates& States, bool FrameAsked,
                          HBRUSH Brush) override;
  void DrawGlyphTick(HDC DC, const TRect& R, Integer Scale, bool Enabled) override;
  void DrawMarkBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) override;
  Integer GetCaptionTextLeft(Integer CaptionButtonsRight) override { return CaptionButtonsRight + 5; }
  Integer GetEllipsisDotLift(Integer DotSize) override { return 2 * DotSize; }
  void DrawEllipsisDot(HDC DC, const TRect& R, bool Enabled, bool Selected) override;
  void DrawButtonBackground(HDC DC, const TRect& ItemRect, const TRect& Glyph, Integer IconAreaSize,
                            HBRUSH ItemBrush, bool Hot, bool Enabled, bool PressedLook) override;
  HBRUSH GetGlyphBackgroundBrush(HBRUSH ItemBrush, const TgxBarGlyphStates& States) override;
  Integer GetDownGlyphShift() override { return 1; }
  Integer GetPressedGlyphShift() override { return 1; }
  bool UsesFlatGlyphs() override { return true; }
  Integer GetFingerIndent() override { return 0; }
  Integer GetFingerSize() override { return GetFingerWidth() + 2; }
  Integer GetFingerWidth() override;
  Integer GetButtonArrowWidth(TgxBarManager* AManager, bool LargeIcons) override {
    return TgxBarPainter::GetButtonArrowWidth(AManager, LargeIcons) + 3;
  }
  Integer GetLargeButtonArrowWidth(TgxBarManager* AManager) override {
    return TgxBarPainter::GetLargeButtonArrowWidth(AManager) + 3;
  }
  void DrawDockSiteBackground(TgxDockControl* ADockControl, HDC DC, const TRect& R) override;
  bool UsesThemeBackground() override { return true; }
  HBRUSH GetToolbarBrush() override;
  HBRUSH GetBarBrush() override { return GetToolbarBrush(); }
  HBRUSH GetFaceBrush() override { return GetSysColorBrush(COLOR_BTNFACE); }
  HBRUSH GetSelectionBrush() override { return GetSysColorBrush(COLOR_HIGHLIGHT); }
  Integer GetComboArrowWidth(Integer ZeroWidth) override;
  Integer GetSeparatorGap() override { return (GetSeparatorSize() - 1) / 2; }
  Integer GetSeparatorSize() override;
  Integer GetDockedBorderWidth() override { return 0; }
  void PaintCaptionStrip(HDC DC, const TRect& R) override;
  bool HasCaptionStrip() override { return true; }
  TSize GetCloseButtonSize() override;
  void DrawBarSeparator(bool Across, HDC DC, HBRUSH Brush, const TRect& R) override;
  void DrawBarCloseButton(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R, Integer State) override;
  void DrawDockedBarFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) override;
  void DrawFloatingFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) override;
  void DrawChildWindowButton(HDC DC, const TRect& R, Integer Button, Integer State) override;
  bool JoinsQuickControlToBar() override { return true; }
  bool UsesFlatButtons() override { return true; }
  Integer GetButtonHorzPadding() override;
  Integer GetButtonVertPadding() override { return GetButtonHorzPadding(); }
  Integer AdjustMenuItemHeight(Integer Height) override { return Height + 1; }
  void DrawItemArrow(HDC DC, const TRect& R, const TgxItemDrawState& State, Integer MenuArrowSize,
                     TColor Color = clDefault) override;
  void DrawDropDownButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ParentBrush,
                          const TgxItemDrawState& State) override;
  Integer GetArrowPartGap() override { return 0; }
  void DrawComboButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ControlBrush, HBRUSH BarBrush, bool Hot,
                       bool Enabled, bool DroppedDown) override;
  Integer GetMenuArrowMargin() override { return 1; }
  Integer GetMenuSeparatorHeight() override;
  TRect CalcMenuSeparatorRect(TCustomgxBarControl* ASubMenu, TgxBarItemControl* AControl,
                              const TRect& ItemRect) override;
  Integer GetTearOffCaptionHeight(Integer CaptionTextHeight) override { return CaptionTextHeight + 1; }
  TRect CalcDetachCaptionRect(const TRect& R) override { return TRect{R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2}; }
  void DrawMenuWindowFrame(HDC DC, const TRect& WindowRect, Integer DetachCaptionHeight, bool CaptionHot) override;
  void DrawMenuClientFrame(HDC DC, HBRUSH Brush, const TRect& R, bool HasDetachCaption) override;
  void DrawMenuSeparatorRow(TCustomgxBarControl* ASubMenu, HDC DC, HBRUSH Brush, const TRect& R) override;
  void DrawMenuDivider(HDC DC, const TRect& R) override;
  HBRUSH GetMenuBrush() override { return GetSysColorBrush(COLOR_MENU); }
  TColor GetEditBackgroundColor() override { return clWindow; }
  TColor GetEditBrushColor(TCustomgxBarControl* ABarControl) override;
  TColor GetEditTextColor() override;
  TColor GetEditDisabledTextColor() override;
  TRect GetEditBorderMargins() override;
  void DrawEditBorder(HDC DC, TRect& R, const TgxItemDrawState& State, HBRUSH BarBrush,
                      HBRUSH ParentBrush) override;
  bool IsEditButtonHot(bool InMenu, bool NonRecent) override { return InMenu && NonRecent; }
  Integer GetEditButtonBorder() override { return 6; }
  Integer GetEditCaptionGap() override { return 5; }
  TRect GetDropDownButtonMargins() override { return TRect{1, 1, 1, 1}; }
  void DrawDropDownWindowFrame(HWND Wnd, bool WithBand, Integer Corner, TRect& GripRect, TRect& CloseRect,
                               bool CloseHot, bool ClosePressed) override;
  bool HasFlatDateNavigator() override { return true; }
  void DrawCalendarButton(HDC DC, bool Pressed, const String& Caption, const TRect& R) override {
    DrawThemedCalendarButton(DC, Pressed, Caption, R);
  }
  TRect GetSpinButtonMargins() override { return TRect{0, 0, 0, 0}; }
  void DrawSpinButton(HDC DC, const TRect& R, Integer Part, Integer PressedPart, bool DrawnSelected, bool Enabled,
                      HBRUSH BarBrush, const TSize& ArrowSize) override;
  TColor GetHighlightColor() override;
  Integer GetProgressBarHeight() override;
  // ---- item operations from the draw parameters
  using TgxBarPainter::IsEditButtonHot;
  using TgxBarPainter::DrawEditText;
  bool IsMenuBarHotItem(TgxBarItemControl* AControl) override;
  void DrawDropDownButtonFace(HDC DC, const TRect& R, bool Pressed, bool DrawnSelected, bool Enabled,
                              HBRUSH BarBrush) override;
  void DrawDropDownButtonFrame(TgxBarItemControl* AControl, HDC DC, const TRect& R, HBRUSH Brush) override;
  Integer GetDropDownPanelHeight() override;
  void DrawEditText(TuiCanvas* ACanvas, const TRect& R, const String& Text) override;
  TRect CalcEditTextRect(TgxBarItemControl* AControl, const TRect& R) override { return TRect{R.Left + 5, R.Top, R.Right, R.Bottom}; }
  bool IsEditButtonHot(TgxBarItemControl* AControl) override;
  void DrawProgressFrame(HDC DC, const TRect& R, HBRUSH ParentBrush) override;
  void DrawProgressBar(HDC DC, const TRect& R, bool Vertical, Integer Position, Integer Min, Integer Max,
                       TColor Color, bool Solid, HBRUSH ParentBrush) override;
  void DrawProgressBlocks(HDC DC, const TRect& R, bool Vertical, Integer Position, Integer Min, Integer Max,
                          HBRUSH Brush) override;

  Integer GetSeparatorLineHeight() override { return GetMenuSeparatorHeight(); }
};
