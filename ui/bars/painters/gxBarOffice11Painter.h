#pragma once
// The Office 2003 look: toolbars with a two-colour gradient across their
// thickness and rounded corners, dock sites with their own gradient, menus
// with a gradient glyph band, gradient-filled hot and pressed items and grip
// dots. Every colour comes from the Office 11 palette by its role.
#include "gxBarFlatPainter.h"
#include "gxBarOffice11Colors.h"
#include "gxOffice11.h"

class TgxBarOffice11Painter : public TgxBarFlatPainter {
  RTL_CLASS(TgxBarOffice11Painter, TgxBarFlatPainter)

 public:
  TgxBarOffice11Painter();
  ~TgxBarOffice11Painter() override;

  // ---- its own operations
  // Grip dots: a row when Horizontal, else a column.
  virtual void DrawGripDots(HDC DC, bool Horizontal, const TRect& R);
  virtual Integer GetGripExtra() { return 2; }
  // The glyph column of a sub-menu item: the band gradient from the
  // menu's left edge over ColumnWidth (darker for non-recent items), the
  // extra width beside it in the dark colour, the rest of the item in
  // Brush.
  virtual void DrawMenuGlyphBand(HDC DC, const TRect& ItemRect, Integer MenuLeft, Integer ColumnWidth,
                                 Integer ExtraWidth, bool NonRecent, HBRUSH Brush);
  // The dock site's gradient colour at X of a site Width wide.
  TColor GetDockColorAt(Integer X, Integer Width, Integer Align);

  // ---- what it changes of the flat look
  void DrawGlyphHighlight(HDC DC, const TRect& R, const TgxBarGlyphStates& States, bool FrameAsked,
                          HBRUSH Brush) override;
  void FrameSelectedRect(HDC DC, const TRect& R) override { FrameOffice11Selection(DC, R); }
  TColor GetStateTextColor(bool Selected, bool Flat) override;
  void GetGrayedTextColors(bool Selected, bool Flat, TColor& Color1, TColor& Color2) override;
  bool IsOffice11Style() override { return true; }
  TColor GetCaptionColor(bool Active) override { return GetOffice11RoleColor(o11Caption); }
  TColor GetCaptionTextColor() override { return GetOffice11RoleColor(o11CaptionText); }
  TColor GetCaptionGlyphColor(Integer State) override;
  void DrawMarkBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) override;
  void DrawMarkGlyphs(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) override;
  void DrawSubMenuExpandButton(HDC DC, bool Hot, const TRect& R, Integer MarkSize) override;
  void DrawButtonFrame(HDC DC, bool Pressed, bool DrawnSelected, bool Enabled, HBRUSH BarBrush, TRect& R) override;
  bool UsesFlatGlyphs() override { return false; }
  bool UsesFlatDisabledGlyphs() override { return false; }
  bool IsBarBackgroundSolid() override;
  HBRUSH GetBorderBrush() override;
  Integer GetFingerIndent() override { return TgxBarFlatPainter::GetFingerIndent() + GetGripExtra(); }
  Integer GetFloatingFrameWidth() override { return 3; }
  Integer GetFloatingFrameHeight() override { return 3; }
  Integer GetFloatingExtra() override { return 2; }
  void DrawDockSiteBackground(TgxDockControl* ADockControl, HDC DC, const TRect& R) override;
  bool UsesThemeBackground() override { return true; }
  bool JoinsMenuToOwner(bool Docked) override { return true; }
  HBRUSH GetParentBrush(TgxBarManager* AManager) override;
  void DrawMenuOwnerFrame(HDC DC, const TRect& R) override;
  // The toolbar gradient over the whole item, outlined through to its menu.
  void DrawJoinedOwner(HDC DC, const TRect& R, const TRect& MenuRect, bool Vertical) override;
  void DrawMenuOwnerLink(HDC DC, const TRect& LinkRect, const TRect& R, const TRect& SubMenuRect) override;
  void PaintDockedBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) override;
  void PaintFloatingBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R,
                                  const TRect& ClipRect) override;
  void FillBarRemainder(TCustomgxBarControl* ABarControl, HDC DC) override;
  HBRUSH GetToolbarBrush() override;
  HBRUSH GetAlternateToolbarBrush() override;
  HBRUSH GetFaceBrush() override;
  HBRUSH GetSelectionBrush() override;
  Integer GetComboArrowWidth(Integer ZeroWidth) override { return 13; }
  TRect GetDockedBarMargins(IgxBarToolbarWindow* AWindow) override;
  void DrawBarSeparator(bool Across, HDC DC, HBRUSH Brush, const TRect& R) override;
  void DrawCaptionButtonFace(HDC DC, Integer State, const TRect& R, bool Active) override;
  void DrawDockedBarFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) override;
  void DrawFloatingFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) override;
  void DrawFloatingCaption(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& WindowRect,
                           const TRect& CaptionRect) override;
  TRect GetBarMarkRect(IgxBarToolbarWindow* AWindow) override;
  void InvalidateBarMark(IgxBarToolbarWindow* AWindow) override;
  TColor GetSeparatorLineColor() override { return GetOffice11RoleColor(o11SeparatorDark); }
  HBRUSH GetMenuBrush() override { return GetToolbarBrush(); }
  bool HasMenuGlyphBand() override { return true; }
  TRect CalcDetachCaptionRect(const TRect& R) override { return TRect{R.Left + 2, R.Top + 4, R.Right - 2, R.Bottom - 4}; }
  void CalcMenuMarkMetrics(TuiCanvas* ACanvas, Integer TextSize, Integer& MarkSize, Integer& ArrowWidth) override;
  Integer GetTearOffCaptionHeight(Integer CaptionTextHeight) override { return CaptionTextHeight + 5; }
  void DrawMenuWindowFrame(HDC DC, const TRect& WindowRect, Integer DetachCaptionHeight, bool CaptionHot) override;
  void DrawMenuClientFrame(HDC DC, HBRUSH Brush, const TRect& R, bool HasDetachCaption) override;
  // A menu over a picture or beside an owner band has no glyph band: its
  // client frame is plain.
  void DrawMenuClientFrame(TCustomgxBarControl* ASubMenu, HDC DC, HBRUSH Brush, const TRect& R,
                           bool HasDetachCaption) override;
  // In a menu the caption indent, elsewhere the control's text spacing.
  using TgxBarFlatPainter::GetEditButtonBorder;
  Integer GetEditButtonBorder(TgxBarItemControl* AControl) override;
  // A menu item without glyph starts its caption after the glyph column.
  using TgxBarFlatPainter::GetMenuCaptionShift;
  Integer GetMenuCaptionShift(TgxBarItemControl* AControl) override;
  void DrawDetachCaption(HDC DC, const TRect& R, bool Hot) override;
  void DrawComboListFrame(HDC DC, TColor Color, const TRect& R) override;
  HBRUSH GetOwnerToolbarBrush() override { return GetToolbarBrush(); }
  bool IsEditFrameState(Integer PaintType) override { return PaintType == 0 || PaintType == 3; }
  void DrawEditBorder(HDC DC, TRect& R, const TgxItemDrawState& State, HBRUSH BarBrush,
                      HBRUSH ParentBrush) override;
  bool IsEditHot(bool InMenu, bool Selected, bool NonRecent) override { return InMenu && Selected; }
  void DrawComboArrowButton(HDC DC, TRect& R, HBRUSH Brush, HBRUSH ControlBrush, HBRUSH BarBrush, bool Hot,
                            bool Enabled, bool DroppedDown) override;
  void DrawCalendarButton(HDC DC, bool Pressed, const String& Caption, const TRect& R) override;
  TColor GetCalendarHeaderColor() override { return GetOffice11RoleColor(o11CalendarHeader); }
  HBRUSH GetShadowBrush() override { return GetBorderBrush(); }
  TColor GetEditBrushColor(TCustomgxBarControl* ABarControl) override { return clBtnFace; }
  TColor GetEditDisabledTextColor() override { return GetOffice11RoleColor(o11DisabledText); }
  // ---- item operations from the draw parameters
  using TgxBarFlatPainter::GetDropArrowColor;
  using TgxBarFlatPainter::IsEditButtonHot;
  void DrawDirectedArrow(HDC DC, const TRect& R, Integer Direction, Integer Size, TColor Color, bool Enabled,
                         bool Selected, bool Flat) override;
  void DrawArrowDown(HDC DC, const TRect& R, TColor Color, bool Enabled, bool Selected, bool Flat) override;
  bool UsesFadedDisabledGlyphs(TCustomgxBarControl* ABarControl) override { return true; }
  HBRUSH GetItemBrush(TgxBarItemControl* AControl) override;
  TColor GetDropArrowColor(bool Hot, bool Enabled, bool DroppedDown) override;
  HBRUSH GetArrowBackBrush(TgxBarItemControl* AControl) override;
  void DrawEditFrame(TgxBarItemControl* AControl, HDC DC, const TRect& R) override;
  bool IsEditButtonHot(TgxBarItemControl* AControl) override;
  // The text starts where the glyph band ends.
  TRect CalcEditTextRect(TgxBarItemControl* AControl, const TRect& R) override;
  bool IsMenuEdit(TgxBarItemControl* AControl) override { return AControl->GetDrawParams()->PaintType == 1; }
  void DrawSeparatorCaption(TuiCanvas* ACanvas, const TRect& R, const String& Caption, HBRUSH Brush) override;
  using TgxBarFlatPainter::DrawSubMenuItemBackground;
  // The glyph band, unless the menu shows a picture.
  void DrawSubMenuItemBackground(TCustomgxBarControl* ASubMenu, HDC DC, const TRect& ItemRect, bool NonRecent,
                                 HBRUSH Brush) override;

  HBRUSH GetPressedItemBrush() override { return GetToolbarBrush(); }

 private:
  // The band colour of the toolbar gradient at row or column I of a
  // toolbar window N pixels thick.
  static TColor BandColorAt(TColor Light, TColor Dark, Integer N, Integer I);
  void PaintBand(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& Window, const TRect& Part);
};
