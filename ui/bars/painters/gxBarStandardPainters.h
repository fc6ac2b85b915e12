/*
 * Declares two stateless painters, the second derived from the first, that answer a bar's
 * questions in two ways: drawing methods put a part on the given device context, and small getters
 * return fixed pixel sizes. The getters are virtual and some are computed from others, so
 * overriding one can move a size derived from it. The second class inherits whatever it does not
 * override, so a change to the first normally shows in both looks.
 */
#pragma once
// The classic three-dimensional looks: thin raised and sunken edges, a
// double grip on docked toolbars, menus highlighted in the system colour
// and a mark without quick customization (standard); the enhanced look
// keeps all of it except the grip, the mark and the menu separators.
#include "gxBarPainter.h"

class TgxBarStandardPainter : public TgxBarPainter {
  RTL_CLASS(TgxBarStandardPainter, TgxBarPainter)

 public:
  bool IsStandardStyle() override { return true; }
  bool IsNonThemedStyle() override { return true; }

  void DrawGlyphHighlight(HDC DC, const TRect& R, const TgxBarGlyphStates& States, bool FrameAsked,
                          HBRUSH Brush) override;
  void DrawGlyphTick(HDC DC, const TRect& R, Integer Scale, bool Enabled) override;
  bool IsNarrowSpace(const TRect& R) override { return false; }
  void DrawMarkChevron(IgxBarToolbarWindow* AWindow, HDC DC, Integer Position, bool Narrow) override;
  void DrawMarkBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) override;
  Integer GetDockedBarExtra() override { return 2; }
  void DrawEmbossedDisabledRect(HDC DC, const TRect& R) override;
  // Also reached from outside this family: TgxBarXPPainter keeps an instance of this class and
  // forwards its own DrawButtonBackground here, so a change alters the themed look too.
  void DrawButtonBackground(HDC DC, const TRect& ItemRect, const TRect& Glyph, Integer IconAreaSize,
                            HBRUSH ItemBrush, bool Hot, bool Enabled, bool PressedLook) override;
  // R is passed by non-const reference, so the call may change it; a caller that needs the full
  // rectangle afterwards must keep a copy.
  void DrawButtonFrame(HDC DC, bool Pressed, bool DrawnSelected, bool Enabled, HBRUSH BarBrush, TRect& R) override;
  TRect GetEditInnerMargins() override { return TRect{2, 1, 2, 1}; }
  TRect GetEditTextOffsets() override { return TRect{0, 0, 0, 2}; }
  HBRUSH GetGlyphBackgroundBrush(HBRUSH ItemBrush, const TgxBarGlyphStates& States) override;
  Integer GetDownGlyphShift() override { return 1; }
  Integer GetPressedGlyphShift() override { return 1; }
  Integer GetButtonArrowExtra() override { return 1; }
  Integer GetFingerIndent() override { return 2; }
  // Room for two grip bars, the indent and one more pixel: with a finger width of 3 this is 2 * 3
  // + 2 + 1 = 9. Drawing in DrawDockedBarFrame has to stay within this size.
  Integer GetFingerSize() override { return 2 * GetFingerWidth() + GetFingerIndent() + 1; }
  Integer GetMenuSeparatorIndent() override { return 2; }
  bool UsesMenuBrush() override { return false; }
  bool AllowsQuickCustomizing() override { return false; }
  void DrawBarCloseButton(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R, Integer State) override;
  void DrawDockedBarFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) override;
  void DrawFloatingFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) override;
  // Both overloads are overridden together because in C++ declaring one alone would hide the other
  // from callers that use this class type.
  void DrawChildWindowButton(HDC DC, const TRect& R, Integer Button, Integer State) override;
  void DrawChildWindowButton(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R, Integer Button,
                             Integer State) override;
  Integer GetCaptionSideIndent() override { return 4; }
  Integer GetCaptionBottomGap() override { return 2; }
  Integer GetFloatingBottomGap() override { return 1; }
  bool HasFloatingClientEdge() override { return true; }
  bool HasFloatingInnerFrame() override { return true; }
  TRect CalcBarMarkRect(IgxBarToolbarWindow* AWindow) override;
  void DrawDropDownButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ParentBrush,
                          const TgxItemDrawState& State) override;
  void DrawComboArrowButton(HDC DC, TRect& R, HBRUSH Brush, HBRUSH ControlBrush, HBRUSH BarBrush, bool Hot,
                            bool Enabled, bool DroppedDown) override;
  void DrawComboListFrame(HDC DC, TColor Color, const TRect& R) override;
  bool IndentsRecentGroup() override { return true; }
  Integer GetMenuInnerBorder() override { return 2; }
  TRect GetMenuContentMargins(bool HasDetachCaption) override;
  void DrawMenuItemHighlight(HDC DC, const TgxBarRecentItemInfo& Item) override;

 protected:
  // One grip bar: a raised edge filled with the button face, cut out of the
  // clip region; the corner pixel on request.
  void DrawGripBar(HDC DC, const TRect& R, bool Vertical, bool CornerPixel);
};

// Overrides the grip sizes together with DrawDockedBarFrame, since the size reserved and the grip
// drawn have to agree.
class TgxBarEnhancedPainter : public TgxBarStandardPainter {
  RTL_CLASS(TgxBarEnhancedPainter, TgxBarStandardPainter)

 public:
  void DrawMarkChevron(IgxBarToolbarWindow* AWindow, HDC DC, Integer Position, bool Narrow) override {
    // Names TgxBarPainter explicitly to step over the standard look's version; an unqualified call
    // would recurse into this method.
    TgxBarPainter::DrawMarkChevron(AWindow, DC, Position, Narrow);
  }
  void DrawMarkBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) override;
  Integer GetFingerIndent() override { return 1; }
  // Room for a single grip bar: a finger width of 3 gives 3 + 1 + 2 = 6, against 9 in the standard
  // look.
  Integer GetFingerSize() override { return GetFingerWidth() + GetFingerIndent() + 2; }
  Integer GetMenuSeparatorIndent() override { return 12; }
  bool AllowsQuickCustomizing() override { return true; }
  void DrawDockedBarFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) override;
};
