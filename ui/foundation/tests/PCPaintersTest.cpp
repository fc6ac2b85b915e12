// The nine page-control styles, driven through the fake page control and
// read back from its memory bitmap; colours come from the running system.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <optional>

#include "TestSeams.h"
#include "gxOffice11.h"
#include "gxThemes.h"
#include "ui/foundation/tests/FakePageControl.h"
#include "ui/foundation/tests/PictureTestSupport.h"
#include "ui/foundation/tests/VisualStylesExpected.h"
#include "uiLookAndFeel.h"
#include "uiPCPainters.h"
#include "uiPCPaintersFactory.h"

namespace {

// P::Class()->Create hands back an owner of the base type, and the cast to P is unchecked, so P
// has to be the class that its own Class() creates. The painter works on pc through the pointer
// given here, so pc is declared first and outlives it.
template <class P>
std::unique_ptr<P> make(FakePageControl& pc) {
  return std::unique_ptr<P>(static_cast<P*>(P::Class()->Create(&pc).release()));
}

// Tabs along the top with gaps between them; bounds from (Start + i * (Length + Gap), Top).
void addSpacedTabs(FakePageControl& pc, Integer Count, Integer Length, Integer Across, Integer Gap, TPoint Start) {
  for (Integer i = 0; i < Count; ++i) {
    // With Length 50, Gap 10 and Start (2, 2) the tabs begin at x = 2, 62, 122. The tab height is
    // not set here but comes from SetRowExtent below.
    TuiPCTab* t = pc.Tabs.Add("");
    t->Left = Start.X + i * (Length + Gap);
    t->Top = Start.Y;
    t->Width = Length;
  }
  // Refresh follows the last Add, so that the visible list holds the new tabs before SetRowExtent
  // gives them their size across the row.
  pc.Visible.Refresh();
  pc.Visible.SetRowExtent(Across);
  pc.First = 0;
  // First and Last are inclusive indexes; with Count 0 on an empty control this gives 0 and -1, an
  // empty range.
  pc.Last = pc.Tabs.GetCount() - 1;
}

// Right and Bottom are excluded, so a rect filled entirely with C gives RectWidth * RectHeight,
// and an empty or inverted rect gives 0. The tests rely on this to show that an area is wholly
// painted or wholly untouched.
Integer countColour(FakePageControl& pc, const TRect& R, TColor C) {
  Integer n = 0;
  for (Integer y = R.Top; y < R.Bottom; ++y)
    for (Integer x = R.Left; x < R.Right; ++x) n += pc.Is(x, y, C);
  return n;
}

// Compares the three colour bytes one by one and ignores the top byte. The tolerance is inclusive
// and applies to each channel, not to their sum: with 2, 0x10 matches 0x12 but not 0x13.
bool closeTo(Cardinal A, Cardinal B, Integer Tolerance) {
  for (Integer shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<Integer>((A >> shift) & 0xFF) - static_cast<Integer>((B >> shift) & 0xFF)) > Tolerance)
      return false;
  return true;
}

// SendMessage returns only after the receiver has handled the message, so code after this call
// sees the new theme state. Without a receiver window nothing is sent.
void themeChanged() {
  if (HWND wnd = GetThemeChangedReceiverWindow()) SendMessageA(wnd, WM_THEMECHANGED, 0, 0);
}

}  // namespace

// ---------------------------------------------------------------- registry and defaults

TEST(PCPainters, StartUpRegistersTheNineStylesOnce) {
  InitializePCPaintersUnit();
  TuiPCPaintersFactory* factory = PaintersFactory();
  ASSERT_NE(factory, nullptr);
  // Listed in registration order, because the loop below compares entry i with the factory's class
  // i. The IDs are not consecutive: 4 is left out, and the lookup further down expects nullptr for
  // it.
  struct {
    Integer ID;
    const char* Name;
  } expected[] = {{1, "Tabs"},      {2, "Buttons"}, {3, "FlatButtons"}, {5, "ExtraFlat"}, {6, "UltraFlat"},
                  {7, "Flat"},      {8, "Office11"}, {9, "Slanted"},    {10, "OneNote"}};
  // An ASSERT, since the loop below asks for nine classes by index and must not run past a shorter
  // list.
  ASSERT_EQ(factory->Count(), 9);
  FakePageControl pc;
  for (Integer i = 0; i < 9; ++i) {
    const TuiPCPainterClass* c = factory->GetPainterClass(i);
    EXPECT_EQ(c->GetStyleID(), expected[i].ID);
    EXPECT_EQ(c->GetStyleName(), expected[i].Name);
    std::unique_ptr<TuiPCCustomPainter> painter = c->Create(&pc);
    ASSERT_NE(painter, nullptr);
    // Goes from class to painter and back to the class; the pointers are compared, so each style
    // has to have one single class object.
    EXPECT_EQ(painter->GetPainterClass(), c);
  }
  EXPECT_EQ(factory->FindByStyleID(4), nullptr);
  // Standard style numbers are a separate numbering from the style IDs: 1 finds Buttons, whose ID
  // is 2, and 2 finds FlatButtons, whose ID is 3.
  EXPECT_EQ(factory->FindByStandardStyle(1), TuiPCButtonsPainter::Class());
  EXPECT_EQ(factory->FindByStandardStyle(2), TuiPCFlatButtonsPainter::Class());
  // The common base is not a style of its own: it reports ID -1 and its Create yields no painter.
  EXPECT_EQ(TuiPCStandardPainter::Class()->GetStyleID(), -1);
  EXPECT_EQ(TuiPCStandardPainter::Class()->Create(&pc), nullptr);
  EXPECT_FALSE(TuiPCOneNotePainter::Class()->AllowRotate());
  EXPECT_TRUE(TuiPCSlantedPainter::Class()->AllowRotate());
  // Registering a class that is already present leaves the count at nine.
  RegisterPCPainterClass(TuiPCSlantedPainter::Class());
  EXPECT_EQ(factory->Count(), 9);
  FinalizePCPaintersUnit();
  // Finalizing drops the factory, so the pointer fetched at the top must not be used from here on.
  EXPECT_EQ(PaintersFactory(), nullptr);
}

TEST(PCPainters, DefaultStyleForEachLookAndFeel) {
  InitializePCPaintersUnit();
  TuiPCPaintersFactory* factory = PaintersFactory();
  struct {
    TuiLookAndFeelKind Kind;
    const TuiPCPainterClass* Class;
  } cases[] = {{lfStandard, TuiPCTabsPainter::Class()},
               {lfFlat, TuiPCFlatPainter::Class()},
               {lfUltraFlat, TuiPCUltraFlatPainter::Class()},
               {lfOffice11, TuiPCOffice11Painter::Class()}};
  for (const auto& c : cases) {
    TuiLookAndFeel lf(nullptr);
    lf.SetKind(c.Kind);
    // Native style is switched off so that the kind alone decides; the last part of the test shows
    // that it would otherwise take precedence.
    lf.SetNativeStyle(false);
    EXPECT_EQ(factory->FindDefaultForLookAndFeel(&lf), c.Class) << c.Kind;
  }
  // The override must come before the message, as the receiver reacts to the state it finds when
  // the message arrives.
  ForceThemesEnabled(true);
  themeChanged();
  if (AreThemeKindsUsable(0)) {
    TuiLookAndFeel lf(nullptr);
    lf.SetKind(lfUltraFlat);
    lf.SetNativeStyle(true);
    // The kind asks for UltraFlat, but with usable themes the native setting wins and the Tabs
    // style is chosen.
    EXPECT_EQ(factory->FindDefaultForLookAndFeel(&lf), TuiPCTabsPainter::Class());
  }
  // The override is shared by the whole process, so it is withdrawn and announced again before
  // later tests run.
  ForceThemesEnabled(std::nullopt);
  themeChanged();
  FinalizePCPaintersUnit();
}

// ---------------------------------------------------------------- standard navigator

TEST(PCStandardPainter, NavigatorPositionsAndRegion) {
  FakePageControl pc(200, 100);
  pc.NavigatorVisible = true;
  auto painter = make<TuiPCTabsPainter>(pc);
  TuiPCCustomPainter::TTabsAreaInfo info;
  // An empty button set comes first, while the bitmap is still blank: no positions, no width, and
  // PaintButtons must leave all 200 * 100 pixels as they were.
  painter->CalculateTabsAreaInfo(TuiPCNavigatorButtons{}, info);
  EXPECT_TRUE(painter->ButtonPositions.empty());
  EXPECT_EQ(painter->GetButtonsRegionWidth(TuiPCNavigatorButtons{}), 0);
  painter->PaintButtons();
  EXPECT_EQ(countColour(pc, TRect{0, 0, 200, 100}, FakePageControl::kBack), 200 * 100);

  pc.NavigatorPosition = 2;
  TuiPCNavigatorButtons all{nbTopLeft, nbBottomRight, nbGoDialog, nbClose};
  painter->CalculateTabsAreaInfo(all, info);
  ASSERT_EQ(painter->ButtonPositions.size(), 4u);
  // The layout order differs from the order in which the set was written: the go-dialog button
  // comes first and the close button last.
  const TuiPCNavigatorButton order[4] = {nbGoDialog, nbTopLeft, nbBottomRight, nbClose};
  // Runs along the buttons: each must start where the previous one ended. The widths are 12 + 20 +
  // 20 + 20 = 72, and as the last one has to end at 200, the first starts at 128.
  Integer left = painter->ButtonPositions[0].Bounds.Left;
  for (size_t i = 0; i < 4; ++i) {
    const TRect& b = painter->ButtonPositions[i].Bounds;
    EXPECT_EQ(painter->ButtonPositions[i].Button, order[i]);
    EXPECT_EQ(b.Left, left);
    EXPECT_EQ(RectHeight(b), 20);
    EXPECT_EQ(RectWidth(b), order[i] == nbGoDialog ? 12 : 20);
    left = b.Right;
  }
  EXPECT_EQ(left, 200);
  // The tabs lose exactly the width reserved for the buttons, so tabs and navigator cannot
  // overlap.
  EXPECT_EQ(info.Bounds.Right, 200 - painter->GetButtonsRegionWidth(all));

  const TSize menu{50, 80};
  pc.Position = tpBottom;
  pc.NavigatorPosition = 0;
  // CalculateTabsAreaInfo rebuilds ButtonPositions, so it has to run after each change of position
  // and before button bounds are read.
  painter->CalculateTabsAreaInfo(all, info);
  TRect go = painter->GetGoDialogButtonBounds();
  // With tabs at the bottom the menu opens upwards: its 80 pixels end at the button's top edge,
  // and the left edges line up.
  EXPECT_EQ(painter->GetGoDialogMenuPosition(menu, TPoint{-1, -1}), (TPoint{go.Left, go.Top - 80}));
  pc.Position = tpRight;
  pc.NavigatorPosition = 1;
  painter->CalculateTabsAreaInfo(all, info);
  go = painter->GetGoDialogButtonBounds();
  // Here the menu lines up with the button's right edge instead, hence Right - 50 for a menu 50
  // wide.
  EXPECT_EQ(painter->GetGoDialogMenuPosition(menu, TPoint{-1, -1}), (TPoint{go.Right - 50, go.Top - 80}));
  // Without a go-dialog button there is nothing to align with, and the caller's default point
  // comes back unchanged.
  painter->CalculateTabsAreaInfo(TuiPCNavigatorButtons{nbClose}, info);
  EXPECT_EQ(painter->GetGoDialogMenuPosition(menu, TPoint{7, 9}), (TPoint{7, 9}));
}

TEST(PCStandardPainter, NaturalTabWidth) {
  FakePageControl pc;
  pc.AddTabs(1, 60, 18);
  auto painter = make<TuiPCTabsPainter>(pc);
  // The tab was placed 60 wide, yet the answer is 42: the natural width is worked out from the
  // tab's content, not read from its present bounds.
  EXPECT_EQ(painter->GetTabNormalWidth(pc.Tabs.GetTab(0)), 42);
  pc.TabWidth = 30;
  // A TabWidth set on the control replaces the natural width, even when it is smaller.
  EXPECT_EQ(painter->GetTabNormalWidth(pc.Tabs.GetTab(0)), 30);
}

// A disabled arrow: the highlight copy one pixel right and down, the shadow at its place.
TEST(PCStandardPainter, DisabledNavigatorGlyphIsEmbossed) {
  FakePageControl pc(100, 40);
  pc.NavigatorVisible = true;
  auto painter = make<TuiPCTabsPainter>(pc);
  const TRect r{10, 10, 30, 30};
  TPoint offset;
  painter->GetButtonGlyphOffset(nbTopLeft, offset);
  // GetButtonGlyphOffset is relative to the button, so its corner is added to get bitmap
  // coordinates; the probes below are then relative to the glyph.
  TPoint o{r.Left + offset.X, r.Top + offset.Y};
  painter->DrawNavButton(nbTopLeft, r);
  EXPECT_TRUE(pc.Is(o.X + 4, o.Y + 4, clBtnText));
  // The enabled glyph has no second copy, which proves that the highlight found below comes from
  // the disabled state.
  EXPECT_FALSE(pc.Is(o.X + 5, o.Y + 5, clBtnHighlight));
  pc.ButtonStates[nbTopLeft] = nbsDisabled;
  // Clearing is needed, or pixels left by the enabled glyph could satisfy or spoil the checks on
  // the disabled one.
  pc.Clear();
  painter->DrawNavButton(nbTopLeft, r);
  EXPECT_TRUE(pc.Is(o.X + 4, o.Y + 4, clBtnShadow));
  // The shadow copy does not cover these two points, so the highlight beneath shows. Moved back by
  // one pixel they are (4, 4) and (4, 8) of the glyph.
  EXPECT_TRUE(pc.Is(o.X + 5, o.Y + 5, clBtnHighlight));
  EXPECT_TRUE(pc.Is(o.X + 5, o.Y + 9, clBtnHighlight));
}

// A tab the handler draws itself gets nothing from the painter, is announced
// like the others and is clipped out of what follows.
TEST(PCStandardPainter, CustomDrawnTabsAreNotifiedAndClippedOut) {
  FakePageControl pc(200, 60);
  pc.AddTabs(2, 60, 18, TPoint{2, 2});
  pc.TopArea = TRect{0, 0, 200, 21};
  // DefaultDraw becomes false for tab 0 only, so tab 1 serves as the normally painted comparison.
  pc.OnDrawTab = [](TuiPCTab* Tab, bool& DefaultDraw) { DefaultDraw = Tab->Index != 0; };
  auto painter = make<TuiPCTabsPainter>(pc);
  painter->PaintTab(0);
  painter->PaintTab(1);
  EXPECT_EQ(pc.Painted, (std::vector<Integer>{0, 1}));
  TRect r0 = painter->GetTabFullRect(0), r1 = painter->GetTabFullRect(1);
  // The handler drew nothing either, so every pixel of tab 0 must still have the background
  // colour.
  EXPECT_EQ(countColour(pc, r0, FakePageControl::kBack), RectWidth(r0) * RectHeight(r0));
  EXPECT_LT(countColour(pc, r1, FakePageControl::kBack), RectWidth(r1) * RectHeight(r1));
  // A fill over the whole control makes the clipping visible: no red may reach either tab, while
  // the point (150, 40) outside both shows that the fill itself took place.
  pc.Canvas.FillRectColor(TRect{0, 0, 200, 60}, clRed);
  EXPECT_EQ(countColour(pc, r0, clRed), 0);
  EXPECT_EQ(countColour(pc, r1, clRed), 0);
  EXPECT_TRUE(pc.Is(150, 40, clRed));
}

// ---------------------------------------------------------------- button styles

TEST(PCButtonPainters, FlatButtonFramesAndFills) {
  FakePageControl pc(200, 60);
  addSpacedTabs(pc, 2, 50, 20, 10, TPoint{2, 2});
  pc.Selected = 0;
  auto painter = make<TuiPCFlatButtonsPainter>(pc);
  // The full rect is taken from the painter rather than from the tab's own bounds, since a style
  // may paint beyond them.
  TRect r = painter->GetTabFullRect(0);
  painter->DrawTabFrameAndBackground(pc.Tabs.GetTab(0), 0);
  // Sunken and thick: shadow then dark shadow on the top-left, highlight and light on the bottom-right.
  EXPECT_TRUE(pc.Is(r.Left, r.Top + 5, clBtnShadow));
  EXPECT_TRUE(pc.Is(r.Left + 1, r.Top + 5, cl3DDkShadow));
  EXPECT_TRUE(pc.Is(r.Right - 1, r.Top + 5, clBtnHighlight));
  EXPECT_TRUE(pc.Is(r.Left + 5, r.Top + 5, clBtnHighlight));  // a selected tab without colour
  // Tab 0 stays selected; tracking overrides the sunken frame of the selected state.
  pc.Tracked = 0;
  pc.Clear();
  painter->DrawTabFrameAndBackground(pc.Tabs.GetTab(0), 0);
  // Tracked: thin and raised.
  EXPECT_TRUE(pc.Is(r.Left, r.Top + 5, clBtnHighlight));
  EXPECT_TRUE(pc.Is(r.Right - 1, r.Top + 5, clBtnShadow));
  // One pixel in is already fill here, where the thick frame had its second line, so the raised
  // frame is a single pixel wide.
  EXPECT_TRUE(pc.Is(r.Left + 1, r.Top + 5, clBtnHighlight));
  pc.Tracked = -1;
  pc.Tabs.GetTab(1)->Highlighted = true;
  pc.Clear();
  painter->DrawTabFrameAndBackground(pc.Tabs.GetTab(1), 1);
  TRect r1 = painter->GetTabFullRect(1);
  // A highlighted tab is filled with the system highlight colour although it is neither selected
  // nor tracked.
  EXPECT_TRUE(pc.Is(r1.Left + 5, r1.Top + 5, clHighlight));

  // Uses the state left above: tab 0 selected, tab 1 highlighted, nothing tracked. The rects r and
  // r1 are reused too, so both button styles must give a tab the same rect.
  auto buttons = make<TuiPCButtonsPainter>(pc);
  pc.Clear();
  buttons->DrawTabFrameAndBackground(pc.Tabs.GetTab(0), 0);
  EXPECT_TRUE(pc.Is(r.Left + 5, r.Top + 5, clBtnHighlight));
  // The sunken frame differs from the flat one: here the dark shadow is the outermost line, there
  // it is the second one.
  EXPECT_TRUE(pc.Is(r.Left, r.Top + 5, cl3DDkShadow));
  pc.Clear();
  buttons->DrawTabFrameAndBackground(pc.Tabs.GetTab(1), 1);
  EXPECT_TRUE(pc.Is(r1.Left + 5, r1.Top + 5, clHighlight));
  EXPECT_TRUE(pc.Is(r1.Left, r1.Top + 5, clBtnHighlight));
}

TEST(PCButtonPainters, SeparatorsOnlyBetweenTabsOfARow) {
  FakePageControl pc(260, 60);
  addSpacedTabs(pc, 3, 50, 20, 10, TPoint{2, 2});
  // Moves the third tab to a second row, so that tab 1 becomes the last of row 0 although another
  // tab follows it by index.
  pc.Tabs.GetTab(2)->RowIndex = 1;
  pc.Tabs.GetTab(2)->Left = 2;
  pc.Tabs.GetTab(2)->Top = 25;
  pc.RowCount = 2;
  pc.TopRowCount = 2;
  pc.TopArea = TRect{0, 0, 260, 50};
  auto painter = make<TuiPCFlatButtonsPainter>(pc);
  painter->PaintTabs();
  TRect r0 = painter->GetTabFullRect(0), r1 = painter->GetTabFullRect(1);
  // (10 - 2) div 2 = 4 pixels into the gap: shadow, then highlight beside it.
  EXPECT_TRUE(pc.Is(r0.Right + 4, r0.Top + 5, clBtnShadow));
  // The separator is two pixels wide, and centring it leaves four free pixels on either side in a
  // gap of ten.
  EXPECT_TRUE(pc.Is(r0.Right + 5, r0.Top + 5, clBtnHighlight));
  EXPECT_TRUE(pc.Is(r0.Right + 1, r0.Top + 5, clBtnFace));
  // The row's last tab gets none.
  EXPECT_EQ(countColour(pc, TRect{r1.Right, r1.Top, r1.Right + 10, r1.Bottom}, FakePageControl::kBack), 10 * 20);

  FakePageControl rotated(200, 100);
  rotated.Rotate = true;
  rotated.RotatedTabExtent = 40;
  addSpacedTabs(rotated, 3, 40, 20, 10, TPoint{2, 2});
  // Turned tabs stand side by side, at x = 2, 32 and 62.
  for (Integer i = 0; i < 3; ++i) rotated.Tabs.GetTab(i)->Left = 2 + i * 30;
  auto single = make<TuiPCFlatButtonsPainter>(rotated);
  single->PaintTabs();
  // Nothing is selected or tracked, so a shadow pixel could only come from a separator; searching
  // the whole bitmap shows that turned tabs get none.
  EXPECT_EQ(countColour(rotated, TRect{0, 0, 200, 100}, clBtnShadow), 0);
}

// ---------------------------------------------------------------- Tabs and Flat

// Three tabs 60 long on top, the first selected; the page frame's top line is row 20.
TEST(PCTabsPainter, SelectedTabStandsProudAndOpensIntoThePage) {
  FakePageControl pc(200, 60);
  pc.AddTabs(3, 60, 18, TPoint{2, 2});
  pc.TopArea = TRect{0, 0, 200, 21};
  pc.Selected = 0;
  auto painter = make<TuiPCTabsPainter>(pc);
  // The selected tab's bounds (2, 2, 62, 20) grow by two pixels to the left, top and right and by
  // one at the bottom. That last row is row 20, where it covers the page frame's top line.
  EXPECT_EQ(painter->GetTabFullRect(0), (TRect{0, 0, 64, 21}));
  // The neighbour keeps its plain bounds, so the selected tab overlaps its first two columns, 62
  // and 63.
  EXPECT_EQ(painter->GetTabFullRect(1), (TRect{62, 2, 122, 20}));
  // The page frame starts one row above the end of TopArea, 21 - 1 = 20, which makes tab and page
  // share that row.
  EXPECT_EQ(painter->GetPageFrameRect(), (TRect{0, 20, 200, 60}));
  painter->Paint();
  // Row 20: the tab's own lines replace the frame's top line; row 21 is the opening.
  for (Integer x = 0; x < 64; ++x) {
    // Only the two lines at each end interrupt the button face. In row 21 the right-hand pair is
    // gone, as the page begins there.
    TColor row20 = x == 0 ? clBtnHighlight : x == 1 ? cl3DLight : x == 62 ? clBtnShadow : x == 63 ? cl3DDkShadow
                                                                                              : clBtnFace;
    TColor row21 = x == 0 ? clBtnHighlight : x == 1 ? cl3DLight : clBtnFace;
    EXPECT_TRUE(pc.Is(x, 20, row20)) << x;
    EXPECT_TRUE(pc.Is(x, 21, row21)) << x;
  }
  // The selected tab's own lines: (L, T, R, B) = (0, 0, 64, 21).
  for (Integer y = 2; y < 21; ++y) {
    EXPECT_TRUE(pc.Is(0, y, clBtnHighlight)) << y;
    EXPECT_TRUE(pc.Is(1, y, cl3DLight)) << y;
    EXPECT_TRUE(pc.Is(62, y, clBtnShadow)) << y;
    EXPECT_TRUE(pc.Is(63, y, cl3DDkShadow)) << y;
  }
  for (Integer x = 2; x < 62; ++x) {
    EXPECT_TRUE(pc.Is(x, 0, clBtnHighlight)) << x;
    // Column 61 of the second row, next to the right-hand shadow line, is deliberately left out of
    // the check.
    EXPECT_TRUE(x == 61 || pc.Is(x, 1, cl3DLight)) << x;
  }
  // Beyond it the page frame runs on: outer highlight, inner light.
  EXPECT_EQ(painter->GetPageClientRect(), (TRect{2, 22, 198, 58}));
  EXPECT_TRUE(pc.Is(100, 20, clBtnHighlight));
  EXPECT_TRUE(pc.Is(100, 21, cl3DLight));
  // The neighbour's top line lies two pixels lower.
  EXPECT_TRUE(pc.Is(64, 0, pc.Color));
  EXPECT_TRUE(pc.Is(80, 2, clBtnHighlight));
  EXPECT_TRUE(pc.Is(30, 0, clBtnHighlight));

  // Only geometry is tested from here on. At the bottom the growth is mirrored: one pixel towards
  // the page, now upwards, and two pixels away from it.
  pc.Position = tpBottom;
  pc.TopRowCount = 0;
  pc.BottomArea = TRect{0, 0, 200, 60};
  TRect bounds = painter->GetTabBounds(pc.Tabs.GetTab(0));
  EXPECT_EQ(painter->GetTabFullRect(0),
            (TRect{bounds.Left - 2, bounds.Top - 1, bounds.Right + 2, bounds.Bottom + 2}));
}

TEST(PCTabsPainter, TabWithoutColourUnderControlFrameFillsButtonFace) {
  FakePageControl pc(200, 60);
  pc.AddTabs(2, 60, 18, TPoint{2, 2});
  pc.TopArea = TRect{0, 0, 200, 21};
  pc.ControlFrame = true;
  // Red makes it obvious if the tab took the control's colour instead of button face.
  pc.Color = clRed;
  auto painter = make<TuiPCTabsPainter>(pc);
  painter->PaintTab(1);
  EXPECT_TRUE(pc.Is(90, 10, clBtnFace));
  auto flat = make<TuiPCFlatPainter>(pc);
  pc.Clear();
  flat->PaintTab(1);
  EXPECT_TRUE(pc.Is(90, 10, clBtnFace));
  EXPECT_TRUE(pc.Is(62, 10, clBtnHighlight));
  // The Flat style follows its highlight line with a second one, button face lightened by 85
  // percent.
  EXPECT_TRUE(pc.Is(63, 10, LightenColor(clBtnFace, 85)));
}

// Against an independent hue-saturation-value conversion.
TEST(PCTabsPainter, LightenColorBrightensThroughHueSaturationBrightness) {
  // Value is the largest channel, and multiplying all channels by the same factor keeps hue and
  // saturation. For 0x204080 and 20 percent the channels 128, 64, 32 times 1.2 give 153, 76, 38
  // after truncation.
  auto reference = [](TColor Color, Integer Percent) {
    Cardinal rgb = ColorToRGB(Color);
    double c[3] = {double(rgb & 0xFF), double((rgb >> 8) & 0xFF), double((rgb >> 16) & 0xFF)};
    double max = std::max({c[0], c[1], c[2]});
    // Capped at full brightness: pure red is already there, so its scale is 1 for every percentage
    // and it stays as it is.
    double v = std::min(1.0, max / 255 * (100 + Percent) / 100);
    // Black has no hue to keep and would make the division below one by zero.
    if (max == 0) return Cardinal(0);
    double scale = v * 255 / max;  // same hue and saturation, brighter
    Cardinal out = 0;
    for (Integer i = 0; i < 3; ++i) out |= Cardinal(std::min(255.0, c[i] * scale)) << (8 * i);
    return out;
  };
  const TColor colours[] = {clRed, clBlue, clLime, static_cast<TColor>(0x1EC80A), static_cast<TColor>(0x204080),
                            static_cast<TColor>(0x030201), clBtnFace, clBtnShadow, clWhite, clBlack};
  for (TColor c : colours)
    for (Integer p : {0, 13, 20, 85}) {
      // ColorToRGB turns system colours such as clBtnFace into plain values, so both sides compare
      // real channels. A tolerance of 2 absorbs different rounding in the two calculations.
      Cardinal got = ColorToRGB(LightenColor(c, p));
      EXPECT_TRUE(closeTo(got, reference(c, p), 2)) << std::hex << c << " " << std::dec << p << " got " << std::hex << got;
    }
  Cardinal face = ColorToRGB(LightenColor(clBtnFace, 85));
  for (Integer shift = 0; shift < 24; shift += 8) EXPECT_LE((face >> shift) & 0xFF, 255u);
}

// Natively a left-side tab with vertical text is the themed top tab turned a
// quarter turn: its caption reads upwards.
TEST(PCTabsPainter, NativeLeftTabIsTheTopTabTurned) {
  ForceThemesEnabled(true);
  themeChanged();
  // Declared before pc, which keeps only a pointer to it.
  TuiLookAndFeel lf(nullptr);
  lf.SetNativeStyle(true);
  FakePageControl pc(100, 200);
  pc.Position = tpLeft;
  pc.LookAndFeel = &lf;
  pc.AddTabs(1, 80, 22, TPoint{2, 2});
  pc.TopArea = TRect{0, 0, 25, 200};
  pc.Tabs.GetTab(0)->Caption = "WWWWW";
  auto painter = make<TuiPCTabsPainter>(pc);
  // On a system that cannot paint tabs natively the override is withdrawn before the test is left,
  // as the skip may not reach the clean-up at the end.
  if (!painter->IsNativePainting()) {
    ForceThemesEnabled(std::nullopt);
    themeChanged();
    SKIP_ONLY_IF_VISUAL_STYLES_DECLARED_ABSENT("no native tab painting");
  }
  painter->PaintTab(0);
  TRect text = painter->TabContentData.TextRect;
  // Taller than wide means the text was laid out along the side of the control, not across it.
  EXPECT_GT(RectHeight(text), RectWidth(text));

  // Without a caption, pixel for pixel: the top tab's column x is the left tab's row x.
  pc.Clear();
  pc.Tabs.GetTab(0)->Caption.clear();
  pc.ControlFrame = true;  // the middle part, the same from either end
  painter->PaintTab(0);
  Integer part, state;
  // The part and state come from the painter, so the reference bitmap draws the very theme piece
  // that the painter picked for this tab.
  painter->GetNativeTabPartAndState(0, part, state);
  TBitmap top(80, 22, pf24bit);
  // The theme may leave some pixels transparent; filling with the control's colour first gives
  // both pictures the same background there.
  top.GetCanvas()->GetBrush()->SetColor(pc.Color);
  top.GetCanvas()->FillRect(TRect{0, 0, 80, 22});
  DrawThemeBackground(GetThemeForKind(dtkTab), top.GetCanvas()->GetHandle(), part, state, TRect{0, 0, 80, 22}, nullptr);
  Integer differing = 0, themed = 0;
  // Counts the pixels that differ from the corner pixel. Without this, two blank areas would
  // compare as equal and the test would pass with nothing drawn.
  for (Integer x = 0; x < 80; ++x)
    for (Integer y = 0; y < 22; ++y) themed += top.GetCanvas()->GetPixels(x, y) != top.GetCanvas()->GetPixels(0, 0);
  ASSERT_GT(themed, 0) << "the theme drew nothing";
  for (Integer x = 0; x < 80; ++x)
    for (Integer y = 0; y < 22; ++y)
      differing += pc.Pixel(2 + y, 2 + x) != ColorToRGB(top.GetCanvas()->GetPixels(x, y));
  EXPECT_EQ(differing, 0);
  ForceThemesEnabled(std::nullopt);
  themeChanged();
}

// ---------------------------------------------------------------- flat family

namespace {
// Notes each virtual call and passes it on, so the order of painting is recorded while the picture
// stays that of the ExtraFlat style. It is constructed directly, because the class object's Create
// would return the plain painter.
class LoggingExtraFlat : public TuiPCExtraFlatPainter {
 public:
  using TuiPCExtraFlatPainter::TuiPCExtraFlatPainter;
  std::vector<String> Log;
  void PaintTab(Integer I) override {
    Log.push_back("tab" + std::to_string(I));
    TuiPCExtraFlatPainter::PaintTab(I);
  }
  void DrawRowBorder(TRect R, Integer Row) override {
    Log.push_back("border" + std::to_string(Row));
    TuiPCExtraFlatPainter::DrawRowBorder(R, Row);
  }
};
}  // namespace

TEST(PCFlatPainters, RowsPaintTabsThenBorderAndTheRowGapTakesTheSelectedColour) {
  InitializePCPaintersUnit();
  FakePageControl pc(200, 120);
  pc.RowCount = 3;
  pc.TopRowCount = 3;
  pc.MultiLine = true;
  for (Integer i = 0; i < 6; ++i) {
    TuiPCTab* t = pc.Tabs.Add("");
    // Two tabs per row, with row 0 lowest and next to the page: the tops are 51, 27 and 3 for rows
    // 0, 1 and 2.
    t->RowIndex = i / 2;
    t->Left = 7 + (i % 2) * 60;
    t->Top = 3 + (2 - i / 2) * 24;
    t->Width = 58;
  }
  pc.Visible.Refresh();
  pc.Visible.SetRowExtent(17);
  pc.TopArea = TRect{0, 0, 200, 74};
  // Tab 1 lies in row 0, the row beside the gap, and its own yellow is what the gap has to take
  // over.
  pc.Selected = 1;
  pc.Tabs.GetTab(1)->Color = clYellow;
  LoggingExtraFlat painter(&pc);
  painter.Paint();
  // Rows are painted in index order, and each row's border comes after both of its tabs but before
  // the next row.
  const std::vector<String> expected = {"tab0", "tab1", "border0", "tab2", "tab3", "border1", "tab4", "tab5", "border2"};
  EXPECT_EQ(painter.Log, expected);
  EXPECT_EQ(painter.GetRowGapColor(), clYellow);
  TRect gap;
  painter.GetRowGapRect(gap);
  ASSERT_FALSE(IsRectEmptyOrInverted(gap));
  // Row 0's border under the tabs' bottom: button face twice, then white.
  TRect row0;
  painter.GetTabRowRect(0, true, row0);
  // x = 150 lies to the right of both tabs, which end at 67 + 58 = 125, so these probes meet the
  // border and not a tab.
  EXPECT_TRUE(pc.Is(150, row0.Bottom - 1, clBtnFace));
  EXPECT_TRUE(pc.Is(150, row0.Bottom - 2, clBtnFace));
  EXPECT_TRUE(pc.Is(150, row0.Bottom - 3, clWhite));
  EXPECT_TRUE(pc.Is(150, row0.Bottom - 4, GetPCLightFaceColor()));
  EXPECT_TRUE(pc.Is(gap.Right - 5, gap.Top, clYellow));
  EXPECT_TRUE(pc.Is(gap.Right - 5, gap.Bottom - 1, clYellow));
  FinalizePCPaintersUnit();
}

TEST(PCFlatPainters, UnselectedTabsAndSeparators) {
  InitializePCPaintersUnit();
  FakePageControl pc(260, 60);
  // One pixel between tabs, so r.Right of a tab is just the column where its separator would
  // stand.
  addSpacedTabs(pc, 4, 50, 17, 1, TPoint{7, 4});
  pc.TopArea = TRect{0, 0, 260, 27};
  pc.Selected = 1;
  auto painter = make<TuiPCExtraFlatPainter>(pc);
  painter->PaintTabs();
  TRect r0 = painter->GetTabFullRect(0), r2 = painter->GetTabFullRect(2), r3 = painter->GetTabFullRect(3);
  EXPECT_TRUE(pc.Is(r0.Left, r0.Top, GetPCLightFaceColor()));
  EXPECT_TRUE(pc.Is(r0.Left + 5, r0.Top + 5, GetPCLightFaceColor()));
  // No separator beside the selected tab or after the last one; one between 2 and 3.
  EXPECT_FALSE(pc.Is(r0.Right, r0.Top + 5, clBtnShadow));
  EXPECT_TRUE(pc.Is(r2.Right, r2.Top + 5, clBtnShadow));
  EXPECT_FALSE(pc.Is(r3.Right, r3.Top + 5, clBtnShadow));

  pc.ControlFrame = true;
  // With a control frame the tab fill changes from the light face colour to the control's own
  // colour, whereas the Tabs and Flat styles use button face in that case.
  pc.Color = clAqua;
  pc.Clear();
  painter->PaintTab(0);
  EXPECT_TRUE(pc.Is(r0.Left, r0.Top, clAqua));
  EXPECT_TRUE(pc.Is(r0.Left + 5, r0.Top + 5, clAqua));
  FinalizePCPaintersUnit();
}

TEST(PCFlatPainters, Office11FlatAndGradientFills) {
  InitializePCPaintersUnit();
  FakePageControl pc(200, 100);
  pc.AddTabs(2, 50, 17, TPoint{7, 4});
  pc.TopArea = TRect{0, 0, 200, 27};
  auto painter = make<TuiPCOffice11Painter>(pc);
  // -1 is no tab's index, so the fill does not depend on a tab's colour or state.
  painter->FillTabBackground(pc.Canvas.GetCanvas(), TRect{0, 0, 200, 20}, -1);
  TColor mixed = MixColors(Office11Color(0), Office11Color(1), 50);
  EXPECT_TRUE(pc.Is(3, 0, mixed));
  // The same colour at the top and the bottom shows that, without the gradient option, the two
  // scheme colours are blended evenly into one flat fill.
  EXPECT_TRUE(pc.Is(3, 19, mixed));
  EXPECT_FALSE(painter->IsPageBackgroundComplex());
  painter->DoPaintPageClientArea();
  TRect page = painter->GetPageClientRect();
  EXPECT_TRUE(pc.Is(100, page.Top, mixed));
  EXPECT_TRUE(pc.Is(100, page.Bottom - 1, mixed));
  painter->FillButtonBackground(TRect{150, 5, 165, 20}, nbsHot);
  // A hot button is blended the same way, from another pair of scheme colours.
  EXPECT_TRUE(pc.Is(157, 12, MixColors(Office11Color(22), Office11Color(23), 50)));
  // Both flags are set: the gradient itself and its use in the page area. The page background then
  // counts as complex, as one colour can no longer describe it.
  pc.Options = pcoGradient | pcoGradientClientArea;
  EXPECT_TRUE(painter->IsPageBackgroundComplex());
  painter->DoPaintPageClientArea();
  TRect client = painter->GetPageClientRect();
  // The gradient runs from colour 0 at the top to colour 1 at the bottom; the tolerance of 8
  // allows for the steps near both ends.
  EXPECT_TRUE(closeTo(pc.Pixel(100, client.Top), ColorToRGB(Office11Color(0)), 8));
  EXPECT_TRUE(closeTo(pc.Pixel(100, client.Bottom - 1), ColorToRGB(Office11Color(1)), 8));
  FinalizePCPaintersUnit();
}

// Vertical captions on Office11 rows: the text bitmap takes the row fill, not
// a black square for the tab's missing colour.
TEST(PCFlatPainters, Office11VerticalCaptionKeepsTheRowFill) {
  InitializePCPaintersUnit();
  FakePageControl pc(100, 200);
  pc.Position = tpLeft;
  pc.AddTabs(2, 60, 20, TPoint{4, 7});
  pc.TopArea = TRect{0, 0, 27, 200};
  pc.Tabs.GetTab(1)->Caption = "Ab";
  auto painter = make<TuiPCOffice11Painter>(pc);
  painter->PaintTab(1);
  TRect text = painter->TabContentData.TextRect;
  ASSERT_FALSE(IsRectEmptyOrInverted(text));
  EXPECT_GT(RectHeight(text), RectWidth(text));
  Integer area = RectWidth(text) * RectHeight(text);
  // The letters themselves may be black, so black is limited to less than half of the area rather
  // than forbidden.
  EXPECT_LT(countColour(pc, text, clBlack), area / 2);
  // No untouched pixel may remain, which shows that the whole text rectangle was filled.
  EXPECT_EQ(countColour(pc, text, FakePageControl::kBack), 0);
  FinalizePCPaintersUnit();
}

// ---------------------------------------------------------------- Slanted and OneNote

namespace {
struct SlantedRow {
  // Declared before the painter, so that the painter is destroyed first.
  FakePageControl pc{300, 60};
  std::unique_ptr<TuiPCSlantedPainter> painter;
  Integer along = 0;
  explicit SlantedRow(Integer Kind, Integer Positions, bool Rotate = false) {
    pc.Slants = TuiPCSlants{Kind, Positions};
    pc.Rotate = Rotate;
    // The distance between tabs is known only from the painter's metrics, while the tabs need it
    // for their positions. One temporary tab therefore serves for measuring and is removed before
    // the real three are placed.
    pc.Tabs.Add("");
    pc.Visible.Refresh();
    painter = make<TuiPCSlantedPainter>(pc);
    painter->UpdateMetrics();
    Integer between;
    painter->GetTabsDistances(along, between);
    pc.Tabs.Clear();
    for (Integer i = 0; i < 3; ++i) {
      TuiPCTab* t = pc.Tabs.Add("");
      // The step is the tab's length plus the distance; a negative distance makes each tab overlap
      // the one before it.
      t->Left = 4 + i * (70 + along);
      t->Top = 2;
      t->Width = 70;
    }
    pc.Visible.Refresh();
    pc.Visible.SetRowExtent(painter->GetTabHeight());
    pc.First = 0;
    pc.Last = 2;
    pc.TopArea = TRect{0, 0, 300, 2 + painter->GetTabHeight()};
  }
};
}  // namespace

TEST(PCSlantedPainter, OverlappingTabsHitTheSelectedOne) {
  SlantedRow row(1, 3);
  TuiPCSlantedPainter& p = *row.painter;
  // The integer division rounds the overlap down to an even number: a SlantCut of 9 would give -8.
  EXPECT_EQ(row.along, -(p.SlantCut / 2) * 2);
  TRect v0 = p.GetTabVisibleRect(0);
  // Points of tab 0's rect that lie in tab 1's shape, in tab 0's shape or in both.
  std::optional<TPoint> onlyNext, both;
  // Set before the search, so that the clip region and the hit tests below all see tab 1 as
  // selected.
  row.pc.Selected = 1;
  for (Integer y = v0.Top; y < v0.Bottom; ++y)
    for (Integer x = v0.Left; x < v0.Right; ++x) {
      bool in0 = p.GetTabRegion(0, false)->ContainsXY(x, y), in1 = p.GetTabClipRegion(1)->ContainsXY(x, y);
      // The first match in scan order is kept; later ones are ignored, so the points found do not
      // depend on how large the regions are.
      if (in1 && !in0 && !onlyNext) onlyNext = TPoint{x, y};
      if (in1 && in0 && !both) both = TPoint{x, y};
    }
  // Must be an ASSERT: the lines below dereference both points, and without an overlap there would
  // be nothing to test.
  ASSERT_TRUE(onlyNext && both);
  EXPECT_FALSE(p.IsTabHit(0, onlyNext->X, onlyNext->Y));
  EXPECT_EQ(p.GetTabVisibleIndexAt(onlyNext->X, onlyNext->Y), 1);
  EXPECT_FALSE(p.IsTabHit(0, both->X, both->Y));
  // In the shared area the selected tab gets the hit. Once tab 0 is selected, the same point
  // belongs to tab 0, so it is the selection and not the index that decides.
  EXPECT_EQ(p.GetTabVisibleIndexAt(both->X, both->Y), 1);
  row.pc.Selected = 0;
  EXPECT_EQ(p.GetTabVisibleIndexAt(both->X, both->Y), 0);
}

TEST(PCSlantedPainter, RotatedTabsKeepCornersAndExchangeDistances) {
  SlantedRow rotated(1, 3, true);
  Integer along, between;
  rotated.painter->GetTabsDistances(along, between);
  EXPECT_EQ(along, -3);
  EXPECT_EQ(between, 1);
  TPoints points;
  TLinePositions lines;
  const TRect r{10, 10, 60, 30};
  rotated.painter->GetTabOutline(r, points, lines);
  // Points lie on pixels, so the right and bottom edges are 59 and 29 for a rect ending at 60 and
  // 30. Both upper corners are cut by two pixels: (10, 12) to (12, 10) and (57, 10) to (59, 12).
  EXPECT_EQ(points, (TPoints{{10, 29}, {10, 12}, {12, 10}, {57, 10}, {59, 12}, {59, 29}}));
  // One entry for each segment between neighbouring points, five for six points, named by the side
  // or corner where the segment runs.
  EXPECT_EQ(lines, (TLinePositions{lpL, lpLT, lpT, lpRT, lpR}));
  SlantedRow plain(1, 3);
  plain.painter->GetTabsDistances(along, between);
  // The unturned row has -3 between rows where the turned one has it along the row; that is the
  // exchange.
  EXPECT_EQ(between, -3);

  SlantedRow corners(0, 1, true);
  corners.painter->GetTabOutline(r, points, lines);
  // With only one position set, just the left corner is cut, here by six pixels from (10, 16) to
  // (16, 10). The right one stays square, which leaves five points.
  EXPECT_EQ(points, (TPoints{{10, 29}, {10, 16}, {16, 10}, {59, 10}, {59, 29}}));
}

TEST(PCSlantedPainter, GradientColoursOfHotAndIdleTabs) {
  SlantedRow row(1, 3);
  row.pc.Options = pcoGradient;
  row.pc.Color = static_cast<TColor>(0x4080C0);
  TuiPCSlantedPainter& p = *row.painter;
  TColor c = p.GetTabColor(0), c1, c2;
  p.GetTabGradientColors(0, c1, c2);
  // An idle tab runs from a slightly lighter shade of its colour to a darker one; a hot tab starts
  // lighter still and ends in the colour itself.
  EXPECT_EQ(c1, LightenColor(c, 13));
  EXPECT_EQ(c2, ScaleColor(c, 90));
  row.pc.Hot = 0;
  p.GetTabGradientColors(0, c1, c2);
  EXPECT_EQ(c1, LightenColor(c, 20));
  EXPECT_EQ(c2, c);
  p.PaintTab(0);
  TRect r = p.GetTabFullRect(0);
  Integer mid = (r.Left + r.Right) / 2;
  // Near the bottom the hot gradient has almost reached the tab's colour, while near the top it
  // must still differ from it visibly, which also proves the direction.
  EXPECT_TRUE(closeTo(row.pc.Pixel(mid, r.Bottom - 2), ColorToRGB(c), 12));
  EXPECT_FALSE(closeTo(row.pc.Pixel(mid, r.Top + 6), ColorToRGB(c), 4));
}

TEST(PCSlantedPainter, OneNoteFollowsTheColourScheme) {
  InitializePCPaintersUnit();
  // Replaces the system's theme queries, so the test gets the olive scheme whatever theme is
  // running.
  TOffice11ThemeBinding binding;
  binding.ThemesUsable = [] { return true; };
  binding.GetCurrentThemeName = OliveLunaThemeName;
  SetOffice11ThemeBinding(binding);
  ASSERT_NE(GetPaletteListener(), nullptr);
  // The colours are worked out again when the listener receives this message, so setting the
  // binding alone would leave the earlier ones in place.
  SendMessageA(GetPaletteListener()->GetWindowHandle(), WM_SYSCOLORCHANGE, 0, 0);
  const TColor olive[6] = {0x588060, 0x6B7760, 0xFFFFFF, 0x385D3F, 0xFFFFFF, 0x8CC2B0};
  // GetOneNoteColor counts from 1, the array from 0.
  for (Integer i = 0; i < 6; ++i) EXPECT_EQ(GetOneNoteColor(i + 1), olive[i]) << i;
  FakePageControl pc(200, 80);
  pc.AddTabs(2, 60, 20, TPoint{4, 2});
  pc.TopArea = TRect{0, 0, 200, 22};
  auto painter = make<TuiPCOneNotePainter>(pc);
  painter->UpdateMetrics();
  painter->Paint();
  // The frame is one pixel thick around the client area, so inflating by one reaches its lines.
  TRect frame = RectInflate(painter->GetPageClientRect(), 1, 1);
  EXPECT_TRUE(pc.Is(100, frame.Bottom - 1, olive[0]));
  // Withdraws the replacement and has the colours worked out once more, for the sake of later
  // tests; without a theme, colour 1 falls back to the system's button shadow.
  SetOffice11ThemeBinding({});
  SendMessageA(GetPaletteListener()->GetWindowHandle(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(GetOneNoteColor(1), clBtnShadow);
  FinalizePCPaintersUnit();
}

// ---------------------------------------------------------------- sheets

namespace {

String sheetFolder() { return FolderBesideExecutable("pc-painters"); }

// Four captioned tabs (selected, hot, disabled, plain) and the whole
// navigator along one side of a control, laid out as a page control would.
void paintSide(const TuiPCPainterClass* Class, TuiPCTabPosition Position, FakePageControl& pc) {
  pc.Position = Position;
  pc.Slants = TuiPCSlants{1, 3};
  pc.Focused = true;
  pc.NavigatorVisible = true;
  pc.NavigatorPosition = 2;
  // Three buttons get a different state each and the close button keeps its default, so one sheet
  // shows four appearances.
  pc.ButtonStates[nbTopLeft] = nbsDisabled;
  pc.ButtonStates[nbBottomRight] = nbsHot;
  pc.ButtonStates[nbGoDialog] = nbsPressed;
  const char* captions[] = {"Selected", "Hot", "Disabled", "Plain"};
  for (const char* c : captions) pc.Tabs.Add(c);
  pc.Tabs.GetTab(2)->Enabled = false;
  pc.Visible.Refresh();
  pc.First = 0;
  pc.Last = 3;
  pc.Selected = 0;
  pc.Hot = 1;
  std::unique_ptr<TuiPCCustomPainter> base = Class->Create(&pc);
  // This unchecked cast requires that each registered style derives from TuiPCStandardPainter.
  auto* painter = static_cast<TuiPCStandardPainter*>(base.get());
  // Metrics come first, as the area, the tab height and the distances asked for below build on
  // them.
  painter->UpdateMetrics();
  TuiPCCustomPainter::TTabsAreaInfo info;
  TuiPCNavigatorButtons buttons{nbTopLeft, nbBottomRight, nbGoDialog, nbClose};
  painter->CalculateTabsAreaInfo(buttons, info);
  Integer h = painter->GetTabHeight(), along, between;
  painter->GetTabsDistances(along, between);
  pc.Visible.SetRowExtent(h);
  auto* flat = dynamic_cast<TuiPCExtraFlatPainter*>(painter);
  // The thickness between tabs and page: styles of the ExtraFlat family state their own row gap,
  // the others get one pixel.
  Integer extra = flat != nullptr ? flat->GetRowGap() : 1;
  bool vertical = Position == tpLeft || Position == tpRight;
  Integer pos = (vertical ? info.Bounds.Top : info.Bounds.Left) + 4;
  for (Integer i = 0; i < 4; ++i) {
    TuiPCTab* t = pc.Tabs.GetTab(i);
    // Width is the length along the row, also for vertical positions, where it advances the top
    // coordinate.
    t->Width = painter->GetTabNormalWidth(t);
    switch (Position) {
      case tpTop: t->Left = pos, t->Top = 3; break;
      case tpBottom: t->Left = pos, t->Top = pc.Height - 3 - h; break;
      case tpLeft: t->Left = 3, t->Top = pos; break;
      case tpRight: t->Left = pc.Width - 3 - h, t->Top = pos; break;
    }
    // along can be negative for slanted tabs, which then overlap as they do in a real row.
    pos += t->Width + along;
  }
  pc.RowCount = 1;
  // A single row counts as a top row for tpTop and tpLeft; for the two opposite sides the top
  // count of 0 makes it a bottom row.
  pc.TopRowCount = Position == tpTop || Position == tpLeft ? 1 : 0;
  pc.TabsAreaState = 1;
  // Margin, tab height and extra add up: with h = 18 and extra = 1 the top area ends at 22, and in
  // a control 200 high the bottom area starts at 178.
  pc.TopArea = vertical ? TRect{0, 0, 3 + h + extra, pc.Height} : TRect{0, 0, pc.Width, 3 + h + extra};
  pc.BottomArea = vertical ? TRect{pc.Width - 3 - h - extra, 0, pc.Width, pc.Height}
                           : TRect{0, pc.Height - 3 - h - extra, pc.Width, pc.Height};
  painter->Paint();
}

}  // namespace

TEST(PCPainters, OneSheetPerStyle) {
  InitializePCPaintersUnit();
  constexpr Integer w = 300, h = 200;
  const String folder = sheetFolder();
  for (Integer i = 0; i < PaintersFactory()->Count(); ++i) {
    const TuiPCPainterClass* c = PaintersFactory()->GetPainterClass(i);
    // Two by two controls with ten pixels between them: 2 * 300 + 10 = 610 wide and 410 high.
    TBitmap sheet(2 * w + 10, 2 * h + 10, pf24bit);
    sheet.GetCanvas()->GetBrush()->SetColor(clWhite);
    sheet.GetCanvas()->FillRect(TRect{0, 0, sheet.GetWidth(), sheet.GetHeight()});
    const TuiPCTabPosition positions[4] = {tpTop, tpBottom, tpLeft, tpRight};
    for (Integer k = 0; k < 4; ++k) {
      FakePageControl pc(w, h);
      ASSERT_NO_THROW(paintSide(c, positions[k], pc)) << c->GetStyleName() << " " << k;
      // k % 2 picks the column and k / 2 the row, so the fourth position lands at (310, 210).
      BitBlt(sheet.GetCanvas()->GetHandle(), (k % 2) * (w + 10), (k / 2) * (h + 10), w, h,
             pc.Bitmap.GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
      // Every pixel of the control was painted.
      EXPECT_EQ(countColour(pc, TRect{0, 0, w, h}, FakePageControl::kBack), 0) << c->GetStyleName() << " " << k;
    }
    const String file = folder + c->GetStyleName() + ".bmp";
    sheet.SaveToFile(file);
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
  }
  FinalizePCPaintersUnit();
}

// Tabs far too small for their shapes paint without raising in every style.
TEST(PCPainters, TinyTabsPaintInEveryStyle) {
  InitializePCPaintersUnit();
  for (Integer i = 0; i < PaintersFactory()->Count(); ++i) {
    const TuiPCPainterClass* c = PaintersFactory()->GetPainterClass(i);
    // 0 gives empty tabs, while 1 and 3 leave less room than frames and cut corners normally take
    // up.
    for (Integer size : {0, 1, 3}) {
      FakePageControl pc(40, 40);
      pc.AddTabs(3, size, size, TPoint{1, 1});
      // A caption makes the painter lay out text as well, in a rect that has no room for it.
      pc.Tabs.GetTab(1)->Caption = "Caption";
      pc.TopArea = TRect{0, 0, 40, size + 2};
      pc.Selected = 0;
      pc.Hot = 1;
      // Style 9 is Slanted; it gets the other slant kind, the one used in its overlap tests, while
      // the rest use kind 0.
      pc.Slants = TuiPCSlants{c->GetStyleID() == 9 ? 1 : 0, 3};
      std::unique_ptr<TuiPCCustomPainter> painter = c->Create(&pc);
      painter->UpdateMetrics();
      EXPECT_NO_THROW(painter->Paint()) << c->GetStyleName() << " " << size;
      // The index returned does not matter; hit testing on such tiny shapes just must not raise
      // either.
      EXPECT_NO_THROW(painter->GetTabVisibleIndexAt(1, 1)) << c->GetStyleName() << " " << size;
    }
  }
  FinalizePCPaintersUnit();
}
