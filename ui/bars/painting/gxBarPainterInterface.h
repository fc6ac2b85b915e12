/*
 * Declares the contract between the bars and the object that draws them, as pure virtual methods
 * without any data. Methods that measure return sizes, margins or rectangles, or write them
 * through reference parameters, and methods that draw take such values back together with a device
 * context, a canvas or an item control. Many calls therefore come in pairs, and a painter has to
 * answer both halves from the same geometry. The manager is attached through SetBarManager, and
 * methods that take no manager argument can reach it only through the painter itself.
 */
#pragma once
// What the bars ask of a look: every drawing operation and every size,
// margin and offset of their geometry. The bars below the painter base hold
// their painter through this, so that the base, which reads their state to
// draw them, can sit above them. TgxBarPainter gives the default of each.
#include <windows.h>

#include <functional>
#include <vector>

#include "gxBarItemControlDrawParams.h"
#include "gxBarPainterViews.h"
#include "Bitmap.h"
#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"
#include "uiCanvas.h"

// Names are enough here because the interface handles these types only by pointer. An inline body
// that read one of their members would need the full definition, and with it an include that the
// layering described above rules out.
class TCustomgxBarControl;
class TgxBarCustomHintViewInfo;
class TgxBarItemControl;
class TgxBarManager;
class TgxDockControl;
class TuiLookAndFeel;

// A class that leaves even one of these methods without a body stays abstract and cannot be
// created, so a new method needs an implementation in the base or in each concrete painter. Only
// GetBarManager is const; nothing else can be called through a pointer to a const painter.
struct IgxBarPainter {
  // Virtual, so deleting a painter through this interface also runs the destructor of the concrete
  // class.
  virtual ~IgxBarPainter() = default;

  // ---- in the family's order
  virtual void DrawBarControlBackground(TCustomgxBarControl* ABarControl, TuiCanvas* ACanvas) = 0;
  virtual void DrawSkinnedNonClient(TCustomgxBarControl* ABarControl, HDC DC) = 0;
  // Works from the window rectangle alone, so the result is in whatever coordinates the caller
  // used for WindowRect.
  virtual TRect CalcFloatingCaptionRect(const TRect& WindowRect) = 0;
  virtual bool IsSkinned() = 0;
  virtual bool NeedsDoubleBuffering() = 0;
  virtual bool AllowsLargeIcons() = 0;
  // FrameAsked is a request passed beside the glyph states, not one of them, so an override has to
  // consider both.
  virtual void DrawGlyphHighlight(HDC DC, const TRect& R, const TgxBarGlyphStates& States, bool FrameAsked,
                                  HBRUSH Brush) = 0;
  virtual void DrawGlyphTick(HDC DC, const TRect& R, Integer Scale, bool Enabled) = 0;
  virtual void FrameSelectedRect(HDC DC, const TRect& R) = 0;
  virtual TColor GetStateTextColor(bool Selected, bool Flat) = 0;
  // Gives two colours through its references, where the neighbouring text colour methods return
  // one. Both references must be assigned, or the caller goes on with whatever its variables held.
  virtual void GetGrayedTextColors(bool Selected, bool Flat, TColor& Color1, TColor& Color2) = 0;
  // Has the same parameters as GetStateTextColor, so calling one for the other compiles without a
  // warning.
  virtual TColor GetItemTextColor(bool Selected, bool Flat) = 0;
  virtual bool IsStandardStyle() = 0;
  virtual bool IsOffice11Style() = 0;
  // The fading helpers of the toolbar window depend on a skin interface: without one there are no
  // pictures to fade between.
  virtual bool SupportsSkinInterface() = 0;
  virtual bool IsMenuBarHotItem(TgxBarItemControl* AControl) = 0;
  virtual bool HasItemBackgroundColor() = 0;
  virtual bool IsNarrowSpace(const TRect& R) = 0;
  virtual TColor GetCaptionColor(bool Active) = 0;
  virtual TColor GetCaptionTextColor() = 0;
  virtual TColor GetCaptionGlyphColor(Integer State) = 0;
  virtual void PaintSizeGrip(TgxBarManager* AManager, HDC DC, const TRect& R) = 0;
  virtual void DrawMarkArrow(HDC DC, const TRect& R, TColor Color) = 0;
  virtual void DrawMarkChevron(IgxBarToolbarWindow* AWindow, HDC DC, Integer Position, bool Narrow) = 0;
  // Shares its parameter list with DrawBarMark, so the compiler will not notice if the two are
  // confused.
  virtual void DrawMarkBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) = 0;
  virtual void DrawMarkGlyphs(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) = 0;
  virtual Integer GetCaptionTextLeft(Integer CaptionButtonsRight) = 0;
  // Overloaded with the version that takes a mark state. A derived class that overrides just one
  // of them hides the other from calls made through the derived type, unless it adds a using
  // declaration. The same holds for every overloaded name in this interface.
  virtual Integer GetMarkGlyphColor() = 0;
  // In the mark state that the fading helper reads from the window, 2 means pressed.
  virtual Integer GetMarkGlyphColor(Integer MarkState) = 0;
  // The rectangle carries four separate side values and not an area, so Right - Left is no width
  // here. The other methods that return margins, indents or offsets as a TRect are to be read the
  // same way.
  virtual TRect GetCaptionIndents() = 0;
  virtual void FillRectWithColor(TuiCanvas* ACanvas, const TRect& R, TColor Color) = 0;
  virtual void DrawScrollButtonArrow(HDC DC, const TRect& R, bool Bottom, Integer TextSize) = 0;
  // CalcScrollButtonRect and DrawScrollButton take a TextSize too. Give all three the same value,
  // or the space reserved for the button and the button drawn can differ.
  virtual Integer GetScrollButtonHeight(Integer TextSize) = 0;
  virtual TRect CalcScrollButtonRect(const TRect& ItemsRect, bool Bottom, Integer TextSize) = 0;
  // Has two results: the return value and Remainder. The caller's Remainder is meaningful only
  // after the call.
  virtual Integer SplitByThree(Integer Size, Integer& Remainder) = 0;
  // Hot comes before the rectangle here but after it in PaintExpandButton; check the order when
  // moving arguments from one call to the other.
  virtual void DrawSubMenuExpandButton(HDC DC, bool Hot, const TRect& R, Integer MarkSize) = 0;
  // Background and LightBrush have the same type, so swapping them compiles and only shows on the
  // screen.
  virtual void PaintExpandButton(HDC DC, const TRect& R, bool Hot, Integer MarkSize, HBRUSH Background,
                                 HBRUSH LightBrush) = 0;
  virtual void DrawExpandButtonFrame(HDC DC, const TRect& R, HBRUSH LightBrush) = 0;
  virtual Integer GetMenuSkinExtra() = 0;
  // The margins come back through Margins, not as a return value. HasSizeGrip is passed in by the
  // caller instead of being left for the painter to find out.
  virtual void CalcBarNonClientMargins(IgxBarToolbarWindow* AWindow, TgxBarDockingStyle Style, TRect& Margins,
                                       bool HasSizeGrip) = 0;
  virtual Integer GetAlignedBarsOffset() = 0;
  virtual Integer GetDockedBarExtra() = 0;
  virtual Integer CalcIconAreaSize(TCustomgxBarControl* ABarControl) = 0;
  // The canvas is the only input, so the font must be selected in it before the call.
  virtual Integer GetTextLineHeight(TuiCanvas* ACanvas) = 0;
  virtual Integer GetPopupFrameWidth() = 0;
  virtual void FillItemRect(HDC DC, HBRUSH Brush, const TRect& R) = 0;
  virtual bool UsesFlatGlyphs() = 0;
  virtual bool IsFlat() = 0;
  virtual bool IsFlatOnColoredFace() = 0;
  virtual bool UsesFlatDisabledGlyphs() = 0;
  virtual bool IsBarBackgroundSolid() = 0;
  virtual Integer GetButtonArrowExtra() = 0;
  virtual Integer GetFingerIndent() = 0;
  virtual Integer GetFloatingFrameWidth() = 0;
  virtual Integer GetFloatingFrameHeight() = 0;
  virtual Integer GetFloatingExtra() = 0;
  virtual Integer GetFingerSize() = 0;
  virtual Integer GetFingerWidth() = 0;
  virtual Integer GetButtonArrowWidth(TgxBarManager* AManager, bool LargeIcons) = 0;
  virtual Integer GetLargeButtonArrowWidth(TgxBarManager* AManager) = 0;
  virtual Integer GetMenuSeparatorIndent() = 0;
  // Origin is a point here, while DrawSubMenuItemBackground and DrawExtraPaneBackground take a
  // rectangle under the same name.
  virtual void DrawDockBackground(HDC DC, HBRUSH Brush, const TRect& R, const TPoint& Origin) = 0;
  virtual void DrawDockSiteBackground(TgxDockControl* ADockControl, HDC DC, const TRect& R) = 0;
  virtual void PaintDockedBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) = 0;
  // R is followed by ClipRect, a second rectangle of the same type. Exchanging them would still
  // compile.
  virtual void PaintFloatingBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R,
                                          const TRect& ClipRect) = 0;
  virtual bool UsesThemeBackground() = 0;
  virtual bool HasItemOffset() = 0;
  virtual bool JoinsMenuToOwner(bool Docked) = 0;
  // The second flag folds two cases into one: it is true both when there is no parent and when the
  // parent is docked. Only a parent that is present and not docked gives false.
  virtual bool JoinsShadowToOwner(bool Docked, bool ParentAbsentOrDocked) = 0;
  virtual void DrawJoinedOwner(HDC DC, const TRect& R, const TRect& MenuRect, bool Vertical) = 0;
  // Three rectangles of one type follow each other: the edge, the owner and the menu. Their order
  // is the only thing that tells them apart.
  virtual void DrawMenuOwnerEdge(HDC DC, const TRect& Edge, const TRect& OwnerRect, const TRect& MenuRect) = 0;
  virtual HBRUSH GetParentBrush(TgxBarManager* AManager) = 0;
  virtual Integer GetBackgroundExtra() = 0;
  virtual void FillBarRemainder(TCustomgxBarControl* ABarControl, HDC DC) = 0;
  virtual HBRUSH GetToolbarBrush() = 0;
  // This overload knows no window, so its answer cannot depend on a particular bar; callers that
  // have one can use the version below.
  virtual HBRUSH GetBarBrush() = 0;
  virtual HBRUSH GetBarBrush(IgxBarToolbarWindow* AWindow) = 0;
  virtual HBRUSH GetAlternateToolbarBrush() = 0;
  virtual HBRUSH GetFaceBrush() = 0;
  virtual HBRUSH GetSelectionBrush() = 0;
  // Takes a text measure from the caller instead of a canvas, so it has to be measured with the
  // font that will be used for drawing.
  virtual Integer GetComboArrowWidth(Integer ZeroWidth) = 0;
  virtual Integer CalcEditHeight(Integer TextHeight) = 0;
  virtual TRect GetEditTextOffsets() = 0;
  virtual void BarResized(HWND Wnd, const TRect& R, bool Flag) = 0;
  virtual bool UsesMenuBrush() = 0;
  virtual bool AllowsQuickCustomizing() = 0;
  virtual Integer GetSeparatorGap() = 0;
  virtual Integer GetSeparatorSize() = 0;
  // Returns a single TRect in spite of the plural name, and takes no bar, so the result can depend
  // only on the painter's own state.
  virtual TRect CalcDockedBorderRects() = 0;
  virtual Integer GetDockedBorderWidth() = 0;
  virtual TRect GetDockedBarMargins(IgxBarToolbarWindow* AWindow) = 0;
  virtual Integer GetCaptionHeightPlusOne() = 0;
  virtual void PaintCaptionStrip(HDC DC, const TRect& R) = 0;
  virtual Integer GetSmallCaptionHeight() = 0;
  virtual bool HasCaptionStrip() = 0;
  virtual TSize GetCloseButtonSize() = 0;
  // Color and Brush are both given, so an override has to decide which of them fills the area.
  virtual void DrawBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, TColor Color, HBRUSH Brush, const TRect& R,
                                 const TRect& ClipRect) = 0;
  virtual void DrawBarSeparator(bool Across, HDC DC, HBRUSH Brush, const TRect& R) = 0;
  // State precedes the rectangle here, whereas DrawBarCloseButton takes it last.
  virtual void DrawCaptionButtonFace(HDC DC, Integer State, const TRect& R, bool Active) = 0;
  virtual void DrawBarCloseButton(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R, Integer State) = 0;
  virtual void DrawDockedBarFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) = 0;
  virtual void DrawFloatingFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) = 0;
  virtual void DrawFloatingCaption(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& WindowRect,
                                   const TRect& CaptionRect) = 0;
  virtual void DrawCaptionMark(HDC DC, const TRect& R, Integer MarkState) = 0;
  virtual void DrawBarMark(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) = 0;
  // The fading helper for these buttons numbers them 0 minimize, 1 restore and 2 close. Button and
  // State are both Integers and would be swapped without a compiler error.
  virtual void DrawChildWindowButton(HDC DC, const TRect& R, Integer Button, Integer State) = 0;
  // The overload for callers that have the window; the one above draws from the button and its
  // state alone.
  virtual void DrawChildWindowButton(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R, Integer Button,
                                     Integer State) = 0;
  virtual void DrawSizeGripCorner(TgxBarManager* AManager, HDC DC, HBRUSH Brush, const TRect& WindowRect) = 0;
  virtual void DrawStatusBarTopLine(HDC DC, HBRUSH Brush, const TRect& R) = 0;
  virtual Integer GetCaptionSideIndent() = 0;
  // Same signature as CalcBarMarkRect, so a call to the wrong one of the two compiles.
  virtual TRect GetBarMarkRect(IgxBarToolbarWindow* AWindow) = 0;
  virtual TRect CalcBarMarkRect(IgxBarToolbarWindow* AWindow) = 0;
  virtual void InvalidateBarMark(IgxBarToolbarWindow* AWindow) = 0;
  virtual Integer GetCaptionBottomGap() = 0;
  virtual Integer GetFloatingBottomGap() = 0;
  virtual bool HasFloatingClientEdge() = 0;
  virtual bool HasFloatingInnerFrame() = 0;
  virtual Integer GetMinFloatingWidth() = 0;
  virtual void DrawStatusBarBackground(TgxBarManager* AManager, HDC DC, HBRUSH Brush, const TRect& R) = 0;
  virtual TRect GetEmptyRect() = 0;
  virtual Integer GetStatusBarTopGap() = 0;
  virtual TSize GetSizeGripSize(TgxBarManager* AManager) = 0;
  virtual HBRUSH GetOwnerToolbarBrush() = 0;
  virtual TRect CalcQuickCustCheckRect(const TRect& R) = 0;
  virtual void DrawSelectedFrame(HDC DC, const TRect& R) = 0;
  virtual bool JoinsQuickControlToBar() = 0;
  virtual TRect CalcItemSpacing() = 0;
  virtual bool UsesFlatButtons() = 0;
  virtual bool UsesFlatDropDowns() = 0;
  virtual Integer GetButtonHorzPadding() = 0;
  virtual Integer GetButtonVertPadding() = 0;
  virtual TSize GetItemGapSize() = 0;
  // The adjusted height is the return value; the argument is passed by value and stays as it was,
  // unlike with the Add methods further down.
  virtual Integer AdjustMenuItemHeight(Integer Height) = 0;
  virtual Integer AdjustMenuItemWidth(Integer Width) = 0;
  virtual TColor GetDropArrowColor() = 0;
  virtual Integer GetArrowPartGap() = 0;
  virtual Integer GetComboListFrameWidth() = 0;
  virtual void DrawComboListFrame(HDC DC, TColor Color, const TRect& R) = 0;
  virtual bool HasMenuGlyphBand() = 0;
  virtual bool IndentsRecentGroup() = 0;
  virtual Integer GetMenuArrowMargin() = 0;
  virtual Integer GetMenuArrowSize(Integer TextSize) = 0;
  virtual Integer GetMenuSeparatorHeight() = 0;
  virtual Integer GetMenuBorderSize() = 0;
  virtual Integer GetMenuOuterBorder() = 0;
  virtual Integer GetMenuInnerBorder() = 0;
  // Both results come back together through references. MarkSize is also the name under which
  // DrawSubMenuExpandButton and PaintExpandButton take their size.
  virtual void CalcMenuMarkMetrics(TuiCanvas* ACanvas, Integer TextSize, Integer& MarkSize, Integer& ArrowWidth) = 0;
  virtual TRect GetMenuContentMargins(bool HasDetachCaption) = 0;
  virtual Integer GetTearOffCaptionHeight(Integer CaptionTextHeight) = 0;
  virtual Integer GetMenuIconAreaSize(TCustomgxBarControl* ASubMenu) = 0;
  virtual Integer GetMenuExtraSpace() = 0;
  virtual Integer CalcExpandChevronSize(Integer Height) = 0;
  virtual Integer GetDefaultTextSize() = 0;
  virtual TRect GetMenuItemGlyphRect(const TRect& ItemRect, Integer IconAreaSize) = 0;
  virtual TRect CalcMenuSeparatorRect(TCustomgxBarControl* ASubMenu, TgxBarItemControl* AControl,
                                      const TRect& ItemRect) = 0;
  virtual TRect CalcDetachCaptionRect(const TRect& R) = 0;
  virtual void DrawScrollButtonExtra(HDC DC, const TRect& R, bool Bottom) = 0;
  // Bitmap is a pointer and may be null as far as the type goes, while Brush is passed beside it.
  // An overload further down takes the sub-menu instead of the bitmap and origin.
  virtual void DrawSubMenuItemBackground(HDC DC, const TRect& R, const TRect& Origin, TBitmap* Bitmap,
                                         HBRUSH Brush) = 0;
  // This version has no sub-menu to ask; the overload below passes it along with the same
  // remaining arguments.
  virtual void DrawMenuWindowFrame(HDC DC, const TRect& WindowRect, Integer DetachCaptionHeight, bool CaptionHot) = 0;
  virtual void DrawMenuWindowFrame(TCustomgxBarControl* ASubMenu, HDC DC, const TRect& WindowRect,
                                   Integer DetachCaptionHeight, bool CaptionHot) = 0;
  // Here too a second version adds the sub-menu in front. Keep the two in step when the parameters
  // change.
  virtual void DrawMenuClientFrame(HDC DC, HBRUSH Brush, const TRect& R, bool HasDetachCaption) = 0;
  virtual void DrawMenuClientFrame(TCustomgxBarControl* ASubMenu, HDC DC, HBRUSH Brush, const TRect& R,
                                   bool HasDetachCaption) = 0;
  virtual void DrawDetachCaption(HDC DC, const TRect& R, bool Hot) = 0;
  virtual void DrawMenuSeparatorRow(TCustomgxBarControl* ASubMenu, HDC DC, HBRUSH Brush, const TRect& R) = 0;
  virtual void DrawMenuItemHighlight(HDC DC, const TgxBarRecentItemInfo& Item) = 0;
  virtual void DrawMenuDivider(HDC DC, const TRect& R) = 0;
  // Returns the brush to use from now on. Current is passed by value, so a caller that ignores the
  // result keeps its old brush.
  virtual HBRUSH AssignMenuItemBrush(HBRUSH Current) = 0;
  virtual Integer GetSubMenuTextHeight(TuiCanvas* ACanvas) = 0;
  virtual HBRUSH GetMenuBrush() = 0;
  virtual void DrawAppMenuFrame(HDC DC, const TRect& WindowRect) = 0;
  virtual void DrawAppMenuButtonExtra(HDC DC, const TRect& R) = 0;
  // Excluded stands where the neighbouring background methods take Origin. Both are rectangles, so
  // a wrong one goes unnoticed by the compiler.
  virtual void DrawAppMenuBackground(HDC DC, const TRect& R, const TRect& Excluded, TBitmap* Bitmap, HBRUSH Brush) = 0;
  virtual void DrawExtraPaneBackground(HDC DC, const TRect& R, const TRect& Origin, TBitmap* Bitmap, HBRUSH Brush) = 0;
  virtual void DrawSeparatorOnCanvas(bool Across, TuiCanvas* ACanvas, HBRUSH Brush, const TRect& R) = 0;
  virtual void PassLookAndFeel(TgxBarManager* AManager, TuiLookAndFeel* ALookAndFeel) = 0;
  virtual TColor GetEditBackgroundColor() = 0;
  virtual TColor GetEditTextColor() = 0;
  virtual TColor GetEditDisabledTextColor() = 0;
  virtual bool IsEditFrameDrawn() = 0;
  virtual Integer GetEditFrameExtra() = 0;
  virtual Integer GetEditExtra() = 0;
  // PaintType follows the draw parameters: 0 for a horizontal bar, 1 for a menu, 2 for a vertical
  // bar.
  virtual bool IsEditFrameState(Integer PaintType) = 0;
  // Receives neither a device context nor a control, so an override can act only on what the
  // painter itself holds. The same goes for the other three paint hooks.
  virtual void EditPaintHook() = 0;
  virtual void EditFramePaintHook() = 0;
  virtual TRect GetEditBorderMargins() = 0;
  virtual TRect GetEditInnerMargins() = 0;
  virtual Integer GetEditBorderSize() = 0;
  virtual Integer GetEditButtonBorder() = 0;
  // The overload for a particular control, which lets the border depend on that control's state.
  virtual Integer GetEditButtonBorder(TgxBarItemControl* AControl) = 0;
  virtual Integer GetEditCaptionGap() = 0;
  virtual TColor GetEditBrushColor(TCustomgxBarControl* ABarControl) = 0;
  virtual TColor GetEditBackColor(TCustomgxBarControl* ABarControl, bool Enabled, TColor StyleColor) = 0;
  virtual TColor GetEditForeColor(bool Enabled, TColor StyleColor) = 0;
  // Fills both colours in one call from the style colours given. The text colour comes before the
  // background colour in the inputs and in the outputs.
  virtual void CalcEditColors(TCustomgxBarControl* ABarControl, bool Enabled, TColor StyleTextColor,
                              TColor StyleBackColor, TColor& TextColor, TColor& BackColor) = 0;
  virtual Integer GetEditCaptionIndent(bool GlyphShown, bool InMenu) = 0;
  virtual bool IsEditHot(bool InMenu, bool Selected, bool NonRecent) = 0;
  // The flags are InMenu and NonRecent; IsEditHot has Selected between them. An overload further
  // down takes the control itself.
  virtual bool IsEditButtonHot(bool InMenu, bool NonRecent) = 0;
  virtual bool IsMenuFlag(Integer Flag, Integer PaintType) = 0;
  virtual bool HasSpinButtons() = 0;
  virtual TRect GetDropDownButtonMargins() = 0;
  virtual bool HasFlatDateNavigator() = 0;
  virtual TColor GetCalendarHeaderColor() = 0;
  virtual TRect GetSpinButtonMargins() = 0;
  virtual TColor GetHighlightColor() = 0;
  virtual bool IsNonThemedStyle() = 0;
  virtual Integer GetProgressBarHeight() = 0;
  virtual Integer GetMenuCaptionShift() = 0;
  // Lets the shift depend on one control, where the version above can give only a single value for
  // the painter.
  virtual Integer GetMenuCaptionShift(TgxBarItemControl* AControl) = 0;
  virtual Integer GetFlatSpacing() = 0;
  virtual HBRUSH GetShadowBrush() = 0;
  virtual Integer GetExpanderIndent() = 0;
  virtual bool IsExpanderArrowDark(bool Selected) = 0;
  virtual TRect GetStaticBorderMargins(Integer Style) = 0;
  virtual TRect GetSeparatorTextMargins() = 0;
  virtual Integer GetSeparatorLineHeight() = 0;
  virtual Integer GetLoweredBorderSize() = 0;
  virtual TColor GetItemTextColorOverride() = 0;
  virtual TColor GetItemBackColorOverride() = 0;
  virtual Integer GetSeparatorLineCount() = 0;
  virtual void StaticPaintHook() = 0;
  virtual void StaticFramePaintHook() = 0;

  // ---- item controls
  virtual TgxBarCustomHintViewInfo* CreateHintViewInfo(TgxBarManager* AManager, const String& Text,
                                                       const String& ShortCut) = 0;
  // Height is an input, so the hint must be measured before it can be placed. The result is the
  // position that a TgxBarHintViewInfo takes in its constructor.
  virtual TPoint CalcHintPosition(TCustomgxBarControl* ABarControl, const TRect& R, Integer Height,
                                  const TPoint& P) = 0;
  // Takes the item's brush and returns one for the glyph. The handle alone does not say who must
  // delete it, so an override should not hand out a brush that nobody frees.
  virtual HBRUSH GetGlyphBackgroundBrush(HBRUSH ItemBrush, const TgxBarGlyphStates& States) = 0;
  virtual Integer GetDownGlyphShift() = 0;
  virtual Integer GetPressedGlyphShift() = 0;
  virtual void DrawItemFrame(HDC DC, HBRUSH Brush, const TRect& R) = 0;
  virtual void DrawEmbossedDisabledRect(HDC DC, const TRect& R) = 0;
  // R is not const: an override may change the caller's rectangle. Pass a copy when the original
  // is still needed afterwards.
  virtual void DrawSunkenFrame(HDC DC, TRect& R) = 0;
  // The flags run Hot, Enabled, PressedLook, while DrawButtonFrame expects Pressed, DrawnSelected,
  // Enabled. Since all are bool, arguments copied from one call to the other compile in the wrong
  // order.
  virtual void DrawButtonBackground(HDC DC, const TRect& ItemRect, const TRect& Glyph, Integer IconAreaSize,
                                    HBRUSH ItemBrush, bool Hot, bool Enabled, bool PressedLook) = 0;
  virtual void DrawButtonFrame(HDC DC, bool Pressed, bool DrawnSelected, bool Enabled, HBRUSH BarBrush, TRect& R) = 0;
  virtual void DrawDropDownButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ParentBrush,
                                  const TgxItemDrawState& State) = 0;
  // Takes three brushes in a row: the item's, the control's and the bar's. R can be changed by the
  // call here, but not in DrawComboButton, which otherwise has the same parameters.
  virtual void DrawComboArrowButton(HDC DC, TRect& R, HBRUSH Brush, HBRUSH ControlBrush, HBRUSH BarBrush, bool Hot,
                                    bool Enabled, bool DroppedDown) = 0;
  // Moves the rectangle in place, so a second call with the same variable starts from the already
  // moved one.
  virtual void OffsetItemRect(bool Down, bool PressedLook, TRect& R) = 0;
  virtual void OffsetTextRect(bool Pressed, TRect& R) = 0;
  // Splits R into two parts through its last two parameters. Both must be assigned even when
  // HasDropDown is false, since the caller has no other sign that one was left untouched.
  virtual void CalcButtonPartBounds(const TRect& R, bool HasDropDown, Integer DropDownWidth, TRect& MainPart,
                                    TRect& DropDownPart) = 0;
  // CaptionShown matters because the same glyph can be centred alone or placed beside a caption.
  // Layout names the glyph's side: glLeft, glRight, glTop or glBottom.
  virtual TRect CalcLayoutGlyphRect(const TRect& Area, const TSize& Glyph, bool CaptionShown, TgxBarGlyphLayout Layout,
                                    bool Vertical) = 0;
  virtual TSize ScaleMenuGlyph(const TSize& Glyph, double Ratio, const TSize& Area) = 0;
  virtual void DrawCenteredTick(HDC DC, const TRect& R, Integer FontSize, bool Enabled) = 0;
  virtual void GetItemColors(TColor StyleColor, bool Enabled, bool Selected, bool Flat, TColor& Color1,
                             TColor& Color2) = 0;
  // The default StyleColor is taken from the static type of the pointer or reference, not from the
  // override that runs. An override should repeat clDefault, or the same call gives different
  // colours through the interface and through the class.
  virtual void DrawItemCaption(TuiCanvas* ACanvas, const TRect& R, const String& Text, UINT Format, bool Enabled,
                               bool Selected, bool Flat, TColor StyleColor = clDefault) = 0;
  // Alignment stands where DrawItemCaption takes its UINT format. DrawText flags passed here would
  // convert silently to an Integer.
  virtual void DrawVerticalCaption(TuiCanvas* ACanvas, const TRect& R, const String& Text, Integer Alignment,
                                   bool Enabled, bool Selected, bool Flat, TColor StyleColor = clDefault) = 0;
  // Returns nothing; Alignment and Caption carry the result to the code that draws the text.
  virtual void CalcGlyphLayoutRects(const TgxCaptionLayout& Layout, const TgxItemDrawState& State,
                                    Integer& Alignment, TRect& Caption) = 0;
  // Works out the direction, the box and the size of the arrow without drawing.
  // DrawItemDropDownArrow takes the same inputs in the same order, so both can be fed from one set
  // of values.
  virtual void CalcItemDropDownArrow(Integer PaintType, const TRect& R, Integer ArrowSize, Integer TextSize,
                                     Integer FontHeight, bool DroppedDown, bool& Down, TRect& Box, Integer& Size) = 0;
  virtual void DrawItemDropDownArrow(HDC DC, Integer PaintType, const TRect& R, Integer ArrowSize, Integer TextSize,
                                     Integer FontHeight, bool DroppedDown, bool Enabled, bool Selected) = 0;
  // Neither a canvas nor a caption is passed, so both must come from the control. In its draw
  // parameters Canvas starts as null and has to be set before painting.
  virtual void DrawButtonContent(TgxBarItemControl* AControl, const TRect& R) = 0;
  // Draws and also returns a rectangle, so dropping the result loses information that the caller
  // may need for the next step.
  virtual TRect DrawItemGlyphArea(TgxBarItemControl* AControl, HDC DC, const TRect& Area,
                                  const TgxBarGlyphStates& States, HBRUSH ItemBrush) = 0;
  // The glyph's rectangle comes first and the whole area second. The states stand before both,
  // unlike in DrawItemGlyphArea.
  virtual void DrawItemGlyph(TgxBarItemControl* AControl, HDC DC, const TgxBarGlyphStates& States, const TRect& Glyph,
                             const TRect& Area, HBRUSH ItemBrush) = 0;
  virtual void DrawStaticItem(TgxBarItemControl* AControl, const TRect& R, bool Centered) = 0;
  virtual void DrawWindowItemBackground(TuiCanvas* ACanvas, const TRect& R, const String& Text) = 0;
  virtual void DrawItemArrow(HDC DC, const TRect& R, const TgxItemDrawState& State, Integer MenuArrowSize,
                             TColor Color = clDefault) = 0;
  virtual void DrawDropDownPart(HDC DC, const TRect& R, Integer DropDownWidth, HBRUSH Brush, HBRUSH ParentBrush,
                                const TgxItemDrawState& State, Integer MenuArrowSize) = 0;
  // Caption, Description and ShortCut are strings in a row, in the order in which
  // TgxBarItemControlDrawParams declares them.
  virtual void DrawMenuItemCaption(TuiCanvas* ACanvas, const TRect& R, const String& Caption, const String& Description,
                                   const String& ShortCut, Integer TextSize, bool Enabled, bool Selected) = 0;
  virtual Integer GetMenuCaptionInflate() = 0;

  // ---- edits, combos, spins
  virtual void DrawEditBorder(HDC DC, TRect& R, const TgxItemDrawState& State, HBRUSH BarBrush,
                              HBRUSH ParentBrush) = 0;
  virtual void DrawComboButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ControlBrush, HBRUSH BarBrush, bool Hot,
                               bool Enabled, bool DroppedDown) = 0;
  virtual void DrawComboButtonArrow(HDC DC, const TRect& R, TColor Color, Integer Size, bool Enabled) = 0;
  // Compares one part against the pressed and the hot one. In the draw parameters HotPartIndex
  // starts at -1, a value outside the zero-based indices.
  virtual Integer GetSpinPartState(bool Enabled, Integer Part, Integer PressedPart, Integer HotPart) = 0;
  virtual void DrawSpinButton(HDC DC, const TRect& R, Integer Part, Integer PressedPart, bool DrawnSelected,
                              bool Enabled, HBRUSH BarBrush, const TSize& ArrowSize) = 0;
  // Needs the arrow's size first: CalcSpinArrowSize supplies it, and the point returned here goes
  // to DrawSpinArrow with that same size.
  virtual TPoint CalcSpinArrowPos(const TRect& R, Integer Part, const TSize& ArrowSize) = 0;
  virtual void DrawSpinArrow(HDC DC, const TPoint& P, const TSize& ArrowSize, bool Up, bool Enabled) = 0;
  // Adds Hot to the version above. An override of one should agree with the other for an arrow
  // that is not hot.
  virtual void DrawSpinArrow(HDC DC, const TPoint& P, const TSize& ArrowSize, bool Up, bool Enabled, bool Hot) = 0;
  virtual void DrawEllipsisGlyph(HDC DC, const TRect& R, bool Enabled, bool Selected, bool Pressed) = 0;
  virtual Integer GetEllipsisDotLift(Integer DotSize) = 0;
  virtual void DrawEllipsisDot(HDC DC, const TRect& R, bool Enabled, bool Selected) = 0;

  // ---- progress bars, static items, separators, expanders, calendars
  virtual void DrawProgressBar(HDC DC, const TRect& R, bool Vertical, Integer Position, Integer Min, Integer Max,
                               TColor Color, bool Solid, HBRUSH ParentBrush) = 0;
  virtual void DrawProgressFrame(HDC DC, const TRect& R, HBRUSH ParentBrush) = 0;
  // May change R, so the caller can go on with the space inside the frame; DrawStaticBorder passes
  // that space to a callback instead.
  virtual void DrawCustomFrame(HDC DC, Integer Style, TRect& R) = 0;
  virtual void DrawSeparatorItem(TuiCanvas* ACanvas, const TRect& R, const String& Caption, Integer PaintType,
                                 bool First, HBRUSH Brush) = 0;
  // The flags run Selected, Enabled, Expanded, while DrawExpanderArrow takes Expanded before
  // Selected. Mind this when one is written in terms of the other.
  virtual void DrawExpanderHeader(TuiCanvas* ACanvas, const TRect& R, const String& Caption, bool Selected,
                                  bool Enabled, bool Expanded, HBRUSH BarBrush) = 0;
  virtual void DrawCalendarButton(HDC DC, bool Pressed, const String& Caption, const TRect& R) = 0;
  virtual TRect CalcEllipsisButtonRect(const TRect& R, bool HasButton) = 0;
  virtual Integer GetEllipsisButtonWidth(Integer Height) = 0;
  virtual Integer GetSpinButtonWidth(const TRect& R) = 0;
  virtual TRect CalcSpinButtonRect(const TRect& R, Integer Half) = 0;
  // Gives three rectangles at once, the edit part and the two button parts, so that one
  // calculation decides how they share R.
  virtual void CalcSpinEditPartRects(const TRect& R, TRect& EditPart, TRect& UpPart, TRect& DownPart) = 0;
  virtual void SendEditMessage(HWND EditWindow, bool Notify) = 0;
  virtual void DrawEditText(TuiCanvas* ACanvas, const TRect& R, const String& Text) = 0;
  virtual TSize CalcSpinArrowSize(Integer Height) = 0;
  // Returns the blocks by value, so the caller owns the list; an empty one means nothing to fill.
  virtual std::vector<TRect> CalcProgressBlocks(const TRect& R, bool Vertical, Integer Position, Integer Min,
                                                Integer Max) = 0;
  // Takes a window and no device context, so an override has to obtain one from Wnd and release
  // it. GripRect and CloseRect are writable and tell the caller where those parts lie.
  virtual void DrawDropDownWindowFrame(HWND Wnd, bool WithBand, Integer Corner, TRect& GripRect, TRect& CloseRect,
                                       bool CloseHot, bool ClosePressed) = 0;

  // ---- item states, colours and sizes from the draw parameters
  virtual TColor GetItemBackgroundColor(TgxBarItemControl* AControl) = 0;
  virtual HBRUSH GetItemBrush(TgxBarItemControl* AControl) = 0;
  virtual HBRUSH GetArrowBackBrush(TgxBarItemControl* AControl) = 0;
  // The overload without parameters gives one colour for all states; this one distinguishes hot,
  // enabled and dropped down.
  virtual TColor GetDropArrowColor(bool Hot, bool Enabled, bool DroppedDown) = 0;
  virtual bool UsesFadedDisabledGlyphs(TCustomgxBarControl* ABarControl) = 0;
  virtual bool IsItemHighlighted(TgxBarItemControl* AControl) = 0;
  virtual bool IsItemPressedLook(TgxBarItemControl* AControl) = 0;
  virtual bool IsItemTransparent(TgxBarItemControl* AControl) = 0;
  virtual bool WantsSelectedCaption(TgxBarItemControl* AControl) = 0;
  virtual Integer GetItemStateIndex(TgxBarItemControl* AControl, const TgxItemDrawState& State) = 0;
  virtual bool IsItemActive(TgxBarItemControl* AControl) = 0;
  virtual bool GetDrawParamsFlag(TgxBarItemControl* AControl) = 0;
  virtual Integer GetFontBasedHeight(TgxBarItemControl* AControl) = 0;
  // Changes Width in place, as the other Add methods do. Calling it twice in one measurement
  // applies the change twice.
  virtual void AddButtonExtraWidth(TgxBarItemControl* AControl, Integer& Width) = 0;
  virtual Integer GetMenuPartExtra(TgxBarItemControl* AControl) = 0;
  virtual void AddButtonHorzPadding(Integer& Width) = 0;
  virtual void AddButtonVertPadding(Integer& Height) = 0;
  // Returns both directions as one TSize, where the two methods above apply them separately to a
  // running size. Use one way or the other, not both.
  virtual TSize GetButtonPadding() = 0;
  virtual Integer GetItemTextSize(TgxBarItemControl* AControl) = 0;
  virtual Integer GetSeparatorIndent(TgxBarItemControl* AControl) = 0;
  virtual Integer GetMenuGlyphColumnWidth(TCustomgxBarControl* ASubMenu) = 0;
  virtual Integer GetMenuItemCaptionIndent(TgxBarItemControl* AControl) = 0;
  virtual TRect GetMenuItemCaptionRect(TgxBarItemControl* AControl, const TRect& ItemRect) = 0;
  // Overloads the earlier method of this name. It takes the sub-menu and NonRecent in place of the
  // origin and bitmap.
  virtual void DrawSubMenuItemBackground(TCustomgxBarControl* ASubMenu, HDC DC, const TRect& ItemRect, bool NonRecent,
                                         HBRUSH Brush) = 0;
  virtual TRect GetAppMenuMargins() = 0;

  // ---- arrows, captions and fills through the draw parameters
  virtual void DrawDirectedArrow(HDC DC, const TRect& R, Integer Direction, Integer Size, TColor Color, bool Enabled,
                                 bool Selected, bool Flat) = 0;
  virtual void DrawArrowDown(HDC DC, const TRect& R, TColor Color, bool Enabled, bool Selected, bool Flat) = 0;
  // The device context and the text come from the control. Format and Alignment are both integer
  // types, so their order needs care.
  virtual void DrawCaptionText(TgxBarItemControl* AControl, const TRect& R, UINT Format, Integer Alignment) = 0;
  virtual void DrawGlyphAndCaption(TgxBarItemControl* AControl, const TRect& R, TuiCanvas* ACanvas) = 0;
  virtual TRect GetTextRect(TgxBarItemControl* AControl) = 0;
  virtual void FillParentBackground(TgxBarItemControl* AControl, HDC DC, HBRUSH Brush, const TRect& R) = 0;

  // ---- edit-like controls: layout
  virtual TRect GetContentRect(const TRect& R) = 0;
  virtual TRect GetBorderMarginsFor(Integer PaintType) = 0;
  // Returns the rectangle of one button and writes Margins as well; a caller that reuses its
  // Margins variable sees it changed.
  virtual TRect CalcEditButtonRect(TgxBarItemControl* AControl, Integer Part, TRect& Margins) = 0;
  virtual TRect CalcEditTextRect(TgxBarItemControl* AControl, const TRect& R) = 0;
  // The array is passed by reference to exactly five rectangles; an array of another length does
  // not compile. It is writable, so the call can change parts that were already laid out.
  virtual void CalcButtonTextRect(TgxBarItemControl* AControl, TRect (&Parts)[5]) = 0;
  virtual TRect CalcButtonContentRect(TgxBarItemControl* AControl, const TRect& R) = 0;
  // Lays out the five parts from R. It has to run before CalcSpinButtonsWidth, which only reads
  // them.
  virtual void CalcButtonPartRects(TgxBarItemControl* AControl, const TRect& R, TRect (&Parts)[5]) = 0;
  // Parts are const here and must already be filled. The result goes into R in spite of the word
  // Width in the name.
  virtual void CalcSpinButtonsWidth(TgxBarItemControl* AControl, const TRect (&Parts)[5], TRect& R) = 0;
  virtual bool IsMenuEdit(TgxBarItemControl* AControl) = 0;
  virtual bool IsMenuEditSelected(TgxBarItemControl* AControl) = 0;
  virtual HBRUSH GetEditBrush(TgxBarItemControl* AControl) = 0;
  // Reads the state from the control, where the earlier overload is given the flags by its caller.
  virtual bool IsEditButtonHot(TgxBarItemControl* AControl) = 0;

  // ---- edit-like controls: drawing
  virtual void DrawEditLikeControl(TgxBarItemControl* AControl, const TRect& R) = 0;
  virtual void FillEditParts(TgxBarItemControl* AControl) = 0;
  virtual void FrameSelectedMenuEdit(HDC DC, const TRect& R) = 0;
  virtual void DrawEditCaption(TgxBarItemControl* AControl, const TRect& R) = 0;
  virtual void DrawEditGlyph(TgxBarItemControl* AControl, const TRect& R) = 0;
  virtual void DrawEditFrame(TgxBarItemControl* AControl, HDC DC, const TRect& R) = 0;
  // Draw must hold a callable, since calling an empty std::function throws. It is passed by const
  // reference, so an override that wanted it after returning would have to copy it.
  virtual void DrawItemClipped(TgxBarItemControl* AControl, TuiCanvas* ACanvas, const TRect& R,
                               const std::function<void()>& Draw) = 0;
  // Differs from the earlier DrawEditText only by Step, so leaving that argument out picks the
  // other method and not a default.
  virtual void DrawEditText(TuiCanvas* ACanvas, const TRect& R, const String& Text, Integer Step) = 0;

  // ---- drop-down buttons and windows
  virtual void DrawDropDownButtonFace(HDC DC, const TRect& R, bool Pressed, bool DrawnSelected, bool Enabled,
                                      HBRUSH BarBrush) = 0;
  virtual void DrawDropDownButtonFrame(TgxBarItemControl* AControl, HDC DC, const TRect& R, HBRUSH Brush) = 0;
  virtual bool HasDropDownWidth(TgxBarItemControl* AControl) = 0;
  // Adds to a running width. The draw parameters hold DropDownWidth, which is 0 until the control
  // sets it.
  virtual void AddDropDownWidth(TgxBarItemControl* AControl, Integer& Width) = 0;
  virtual Integer GetDropDownPanelHeight() = 0;
  // R is both input and result, and Corner is written too. ControlRect is a pointer and can
  // therefore be null, so an override must test it before use.
  virtual void CalcDropDownWindowRect(TRect& R, bool Adjust, const TRect* ControlRect, Integer& Corner) = 0;

  // ---- static items, separators, progress bars, expanders, spins
  virtual void DrawStaticBackground(TgxBarItemControl* AControl, const TRect& R) = 0;
  // R stays untouched; Content is called with a rectangle instead, so the override decides where
  // the inside of the border lies.
  virtual void DrawStaticBorder(TgxBarItemControl* AControl, Integer Style, const TRect& R,
                                const std::function<void(const TRect&)>& Content) = 0;
  virtual void DrawSeparatorCaption(TuiCanvas* ACanvas, const TRect& R, const String& Caption, HBRUSH Brush) = 0;
  virtual void DrawProgressBlocks(HDC DC, const TRect& R, bool Vertical, Integer Position, Integer Min, Integer Max,
                                  HBRUSH Brush) = 0;
  virtual void DrawProgressBlock(HDC DC, const TRect& R, HBRUSH Brush) = 0;
  virtual void FillCustomRect(HDC DC, const TRect& R, HBRUSH Brush) = 0;
  virtual bool IsExpanderHot(bool Selected) = 0;
  virtual void DrawExpanderBackground(HDC DC, const TRect& R, bool Selected, HBRUSH BarBrush) = 0;
  virtual void DrawExpanderArrow(HDC DC, const TRect& R, bool Expanded, bool Selected) = 0;
  virtual void DrawSpinButtons(TgxBarItemControl* AControl, HDC DC, const TRect& R) = 0;
  virtual void DrawSmallButtonCaption(HDC DC, const TRect& R, const String& Caption, bool Pressed) = 0;

  // ---- scrolled sub-menus
  virtual void DrawScrollButton(HDC DC, const TRect& ItemsRect, bool Bottom, Integer TextSize, const TRect& Item,
                                HBRUSH Background, HBRUSH ParentBrush, const TgxBarRecentItemInfo* EdgeItem) = 0;
  virtual void DrawScrollButtonEdge(HDC DC, const TgxBarRecentItemInfo& Item, HBRUSH ParentBrush) = 0;
  virtual void FillScrollButton(HDC DC, const TRect& Item, HBRUSH Background) = 0;
  virtual bool HasShadow(TCustomgxBarControl* ABarControl) = 0;

  // The manager that owns the painter (set when it makes it).
  virtual TgxBarManager* GetBarManager() const = 0;
  // Call this before using methods that need the manager but do not receive it. The pointer is
  // raw, so the manager has to outlive its use by the painter.
  virtual void SetBarManager(TgxBarManager* AManager) = 0;
};
