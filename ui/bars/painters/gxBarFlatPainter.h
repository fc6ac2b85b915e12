/*
 * Gives the bars their flat measurements, brushes and drawing steps by overriding the base
 * painter. The short inline methods answer questions about sizes, flags and colors, and the
 * drawing methods are expected to agree with them, since layout reserves room from the one and
 * painting fills it through the other. Brushes are fetched through virtual getters, mostly
 * numbered flat brushes of the manager, so a derived look can recolor by replacing getters.
 * Several drawing methods take their rectangle by reference and may hand it back changed, so the
 * caller should go on with the returned rectangle.
 */
#pragma once
// The flat look: no three-dimensional edges; hot and pressed items get a
// one-pixel selection frame over a tinted fill from the manager's flat
// brushes, and a sub-menu shares one outline with the item that opened it.
#include "gxBarPainter.h"

// Meant to be derived from as well as used directly: TgxBarOffice11Painter overrides the getters
// and calls back into this class for the cases its own palette does not cover.
class TgxBarFlatPainter : public TgxBarPainter {
  RTL_CLASS(TgxBarFlatPainter, TgxBarPainter)

 public:
  // ---- the flat look's own operations
  // The frame of a split button's drop-down part.
  virtual void DrawSplitButtonFrame(HDC DC, bool Down, bool DrawnSelected, bool InMenu, HBRUSH BarBrush,
                                    const TRect& R);
  // Uses the same flat brush as GetToolbarBrush. A derived look that replaces only GetToolbarBrush
  // leaves this one on flat brush 1.
  virtual HBRUSH GetPressedItemBrush() { return GetManagerFlatBrush(1); }
  // A system color brush belongs to Windows, so neither the painter nor a caller has to delete it.
  virtual HBRUSH GetBorderBrush() { return GetSysColorBrush(COLOR_BTNSHADOW); }
  // The owner's frame joined to its open window, the inside in the parent
  // brush.
  virtual void DrawPressedOwnerFrame(HDC DC, const TRect& R, const TRect& SubMenuRect);
  // SubMenuRect is the open window in the DC's coordinates (empty: none):
  // the part of the item touching it is filled, the window's area left
  // out, and the item framed, so that both share one outline.
  virtual void DrawOwnerFrameThrough(HDC DC, const TRect& R, const TRect& SubMenuRect);
  virtual void DrawMenuOwnerFrame(HDC DC, const TRect& R);
  // The item framed through to its open menu, the inside in the parent brush.
  void DrawJoinedOwner(HDC DC, const TRect& R, const TRect& MenuRect, bool Vertical) override;
  // Only passes the call on to the virtual DrawMenuOwnerLink, so a derived look changes the link
  // by overriding that method and can leave this one alone.
  void DrawMenuOwnerEdge(HDC DC, const TRect& Edge, const TRect& OwnerRect, const TRect& MenuRect) override {
    DrawMenuOwnerLink(DC, Edge, OwnerRect, MenuRect);
  }
  virtual void DrawMenuOwnerLink(HDC DC, const TRect& LinkRect, const TRect& R, const TRect& SubMenuRect);
  virtual TColor GetSeparatorLineColor() { return clBtnShadow; }

  // ---- what it changes of the base
  void FrameSelectedRect(HDC DC, const TRect& R) override;
  // Overrides that fill the item themselves can finish with DrawGlyphHighlightFrame and pass
  // FillInside as false, which keeps their fill visible.
  void DrawGlyphHighlight(HDC DC, const TRect& R, const TgxBarGlyphStates& States, bool FrameAsked,
                          HBRUSH Brush) override;
  void DrawGlyphTick(HDC DC, const TRect& R, Integer Scale, bool Enabled) override;
  // Active is ignored, so a floating bar's caption keeps one color whether or not it is active.
  TColor GetCaptionColor(bool Active) override { return clInactiveCaption; }
  TColor GetCaptionGlyphColor(Integer State) override;
  void DrawMarkBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) override;
  // With caption buttons ending at 20 the text starts at 25.
  Integer GetCaptionTextLeft(Integer CaptionButtonsRight) override { return CaptionButtonsRight + 5; }
  Integer GetMarkGlyphColor(Integer MarkState) override;
  void DrawExpandButtonFrame(HDC DC, const TRect& R, HBRUSH LightBrush) override;
  void DrawSpinArrow(HDC DC, const TPoint& P, const TSize& ArrowSize, bool Up, bool Enabled) override;
  // Both overloads are declared here because declaring only one would hide the base's other
  // DrawSpinArrow from calls made through this class.
  void DrawSpinArrow(HDC DC, const TPoint& P, const TSize& ArrowSize, bool Up, bool Enabled, bool Hot) override;
  void CalcSpinEditPartRects(const TRect& R, TRect& EditPart, TRect& UpPart, TRect& DownPart) override;
  void DrawButtonBackground(HDC DC, const TRect& ItemRect, const TRect& Glyph, Integer IconAreaSize,
                            HBRUSH ItemBrush, bool Hot, bool Enabled, bool PressedLook) override;
  void DrawSunkenFrame(HDC DC, TRect& R) override;
  void DrawCustomFrame(HDC DC, Integer Style, TRect& R) override;
  // R is in and out: in TgxBarOffice11Painter it comes back one pixel smaller on each side, ready
  // for the content.
  void DrawButtonFrame(HDC DC, bool Pressed, bool DrawnSelected, bool Enabled, HBRUSH BarBrush, TRect& R) override;
  HBRUSH GetGlyphBackgroundBrush(HBRUSH ItemBrush, const TgxBarGlyphStates& States) override;
  bool UsesFlatGlyphs() override { return true; }
  bool IsFlat() override { return true; }
  bool UsesFlatDisabledGlyphs() override { return true; }
  Integer GetButtonArrowExtra() override { return 1; }
  Integer GetFingerIndent() override { return 1; }
  // Indent, grip and two more pixels: a finger width of 3 gives 3 + 1 + 2 = 6. Both parts come
  // from virtual getters, so an override of either changes this sum too.
  Integer GetFingerSize() override { return GetFingerWidth() + GetFingerIndent() + 2; }
  Integer GetButtonArrowWidth(TgxBarManager* AManager, bool LargeIcons) override {
    // The qualified call takes the base width and trims one pixel; an unqualified call would
    // recurse into this method.
    return TgxBarPainter::GetButtonArrowWidth(AManager, LargeIcons) - 1;
  }
  Integer GetLargeButtonArrowWidth(TgxBarManager* AManager) override {
    return TgxBarPainter::GetLargeButtonArrowWidth(AManager) - 1;
  }
  Integer GetMenuSeparatorIndent() override { return 8; }
  bool HasItemOffset() override { return true; }
  HBRUSH GetToolbarBrush() override { return GetManagerFlatBrush(1); }
  HBRUSH GetBarBrush(IgxBarToolbarWindow* AWindow) override;
  HBRUSH GetAlternateToolbarBrush() override { return GetManagerFlatBrush(2); }
  HBRUSH GetFaceBrush() override { return GetManagerFlatBrush(3); }
  HBRUSH GetSelectionBrush() override { return GetManagerFlatBrush(4); }
  // Centers the line in the separator: size 5 gives a gap of 2 on each side and one pixel for the
  // line. The division rounds down, so an overriding size of 6 still gives 2 and leaves two
  // pixels.
  Integer GetSeparatorGap() override { return (GetSeparatorSize() - 1) / 2; }
  Integer GetSeparatorSize() override { return 5; }
  void DrawBarSeparator(bool Across, HDC DC, HBRUSH Brush, const TRect& R) override;
  void DrawBarCloseButton(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R, Integer State) override;
  void DrawDockedBarFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) override;
  void DrawFloatingFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) override;
  void DrawCaptionMark(HDC DC, const TRect& R, Integer MarkState) override;
  void DrawChildWindowButton(HDC DC, const TRect& R, Integer Button, Integer State) override;
  // Same system brush as GetMenuBrush, so an owner drawn with it matches the menu face.
  HBRUSH GetOwnerToolbarBrush() override { return GetSysColorBrush(COLOR_WINDOW); }
  TRect CalcQuickCustCheckRect(const TRect& R) override;
  void DrawSelectedFrame(HDC DC, const TRect& R) override;
  bool JoinsQuickControlToBar() override { return true; }
  // Together with the width below, an item measured as 100 by 20 becomes 109 by 22.
  Integer AdjustMenuItemHeight(Integer Height) override { return Height + 2; }
  Integer AdjustMenuItemWidth(Integer Width) override { return Width + 9; }
  void DrawDropDownButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ParentBrush,
                          const TgxItemDrawState& State) override;
  void DrawComboArrowButton(HDC DC, TRect& R, HBRUSH Brush, HBRUSH ControlBrush, HBRUSH BarBrush, bool Hot,
                            bool Enabled, bool DroppedDown) override;
  Integer GetMenuArrowMargin() override { return 1; }
  Integer GetMenuSeparatorHeight() override { return 5; }
  TRect CalcMenuSeparatorRect(TCustomgxBarControl* ASubMenu, TgxBarItemControl* AControl,
                              const TRect& ItemRect) override;
  // MarkSize and ArrowWidth are results; an override can call this version first and then replace
  // just one of them.
  void CalcMenuMarkMetrics(TuiCanvas* ACanvas, Integer TextSize, Integer& MarkSize, Integer& ArrowWidth) override;
  Integer GetTearOffCaptionHeight(Integer CaptionTextHeight) override { return CaptionTextHeight + 1; }
  Integer CalcExpandChevronSize(Integer Height) override;
  Integer GetDefaultTextSize() override { return 20; }
  TRect GetMenuItemGlyphRect(const TRect& ItemRect, Integer IconAreaSize) override;
  TRect CalcDetachCaptionRect(const TRect& R) override { return TRect{R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2}; }
  void DrawMenuWindowFrame(HDC DC, const TRect& WindowRect, Integer DetachCaptionHeight, bool CaptionHot) override;
  void DrawMenuWindowFrame(TCustomgxBarControl* ASubMenu, HDC DC, const TRect& WindowRect, Integer DetachCaptionHeight,
                           bool CaptionHot) override;
  void DrawMenuClientFrame(HDC DC, HBRUSH Brush, const TRect& R, bool HasDetachCaption) override;
  void DrawDetachCaption(HDC DC, const TRect& R, bool Hot) override;
  void DrawMenuSeparatorRow(TCustomgxBarControl* ASubMenu, HDC DC, HBRUSH Brush, const TRect& R) override;
  void DrawMenuDivider(HDC DC, const TRect& R) override;
  Integer GetSubMenuTextHeight(TuiCanvas* ACanvas) override { return TgxBarPainter::GetSubMenuTextHeight(ACanvas) + 1; }
  HBRUSH GetMenuBrush() override { return GetSysColorBrush(COLOR_WINDOW); }
  // One pixel per side, the amount by which the DrawEditBorder of TgxBarOffice11Painter shrinks
  // its rectangle. Change the two together, or the edit's content will be misplaced against its
  // border.
  TRect GetEditBorderMargins() override { return TRect{1, 1, 1, 1}; }
  void DrawEditBorder(HDC DC, TRect& R, const TgxItemDrawState& State, HBRUSH BarBrush,
                      HBRUSH ParentBrush) override;
  Integer GetEditButtonBorder() override { return 6; }
  Integer GetEditCaptionGap() override { return 5; }
  // The flag counts only for paint type 1: flag 3 with type 1 gives true, while flag 3 with type 0
  // or flag 0 with type 1 gives false.
  bool IsMenuFlag(Integer Flag, Integer PaintType) override { return Flag != 0 && PaintType == 1; }
  bool IsNonThemedStyle() override { return true; }
  void DrawDropDownWindowFrame(HWND Wnd, bool WithBand, Integer Corner, TRect& GripRect, TRect& CloseRect,
                               bool CloseHot, bool ClosePressed) override;
  bool HasFlatDateNavigator() override { return true; }
  void DrawCalendarButton(HDC DC, bool Pressed, const String& Caption, const TRect& R) override;
  Integer GetFlatSpacing() override { return 9; }
  Integer GetDockedBarExtra() override { return 1; }

  // ---- item operations from the draw parameters
  using TgxBarPainter::GetDropArrowColor;
  using TgxBarPainter::IsEditButtonHot;
  using TgxBarPainter::DrawEditText;
  Integer GetFontBasedHeight(TgxBarItemControl* AControl) override;
  Integer GetItemStateIndex(TgxBarItemControl* AControl, const TgxItemDrawState& State) override;
  Integer GetMenuPartExtra(TgxBarItemControl* AControl) override;
  HBRUSH GetItemBrush(TgxBarItemControl* AControl) override;
  // The using-declarations above keep the base's other overloads of this name callable; without
  // them this declaration would hide them. The same holds for DrawEditText and IsEditButtonHot.
  TColor GetDropArrowColor(bool Hot, bool Enabled, bool DroppedDown) override;
  HBRUSH GetArrowBackBrush(TgxBarItemControl* AControl) override;
  TRect GetMenuItemCaptionRect(TgxBarItemControl* AControl, const TRect& ItemRect) override;
  Integer GetMenuItemCaptionIndent(TgxBarItemControl* AControl) override {
    // Six pixels on top of the base indent, taken with a qualified call so that the base version
    // runs and not this one again.
    return TgxBarPainter::GetMenuItemCaptionIndent(AControl) + 6;
  }
  void DrawEditText(TuiCanvas* ACanvas, const TRect& R, const String& Text, Integer Step) override;
  void FrameSelectedMenuEdit(HDC DC, const TRect& R) override;
  bool IsEditButtonHot(TgxBarItemControl* AControl) override;
  // The caption indent less the icon area.
  Integer GetEditBorderSize() override { return 9; }
  // Only the left edge moves: an edit from 10 to 110 gets its text from 17 to 110.
  TRect CalcEditTextRect(TgxBarItemControl* AControl, const TRect& R) override { return TRect{R.Left + 7, R.Top, R.Right, R.Bottom}; }
  bool IsMenuEditSelected(TgxBarItemControl* AControl) override;
  void DrawSpinButton(HDC DC, const TRect& R, Integer Part, Integer PressedPart, bool DrawnSelected, bool Enabled,
                      HBRUSH BarBrush, const TSize& ArrowSize) override;
  // Selection alone is not enough; the colored-face condition must hold as well.
  bool IsExpanderHot(bool Selected) override { return Selected && IsFlatOnColoredFace(); }
  bool IsExpanderArrowDark(bool Selected) override;
  // The empty body replaces the base's drawing, so a scroll button gets no edge in this look.
  void DrawScrollButtonEdge(HDC DC, const TgxBarRecentItemInfo& Item, HBRUSH ParentBrush) override {}

 protected:
  // The owner, selection or item frame of a glyph; FillInside also fills a
  // framed item that is down, selected, pressed, non-recent or active.
  void DrawGlyphHighlightFrame(HDC DC, const TRect& R, const TgxBarGlyphStates& S, bool FrameAsked, HBRUSH Brush,
                               bool FillInside);
  // In high contrast: a black face, or a black face with non-white text.
  static bool IsHighContrast();
};

// The one flat painter the other looks hand their flat parts to.
TgxBarFlatPainter* GetSharedFlatPainter();
