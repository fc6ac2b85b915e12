/*
 * Exercises the painting side of the page control: the registry of painter classes, the list of
 * visible tabs, the rotation helpers, the base painter's rectangles and drawing, and the image
 * list. Most cases set fields on a FakePageControl, hand it to a TestPainter and compare the
 * rectangles or pixels that come back. The painter looks at the fake again on later calls, so a
 * case changes a field such as Position or First in between and keeps the same painter. The
 * painter registry, the resource strings and the forced theme setting are shared by the process,
 * so the cases that change them put them back at the end.
 */
#include <gtest/gtest.h>

#include <optional>

#include "TestSeams.h"
#include "gxThemes.h"

#include "gxCore.h"
#include "uiPC.h"
#include "uiPCConsts.h"
#include "uiPCPaintersFactory.h"
#include "ui/foundation/tests/FakePageControl.h"

namespace {

// Answers the margin, padding and distance hooks with zero and leaves the paint hooks empty, so
// the rectangles under test come from the base class's arithmetic and the fake's fields, with no
// look's own spacing mixed in.
class TestPainter : public TuiPCCustomPainter {
 public:
  using TuiPCCustomPainter::TuiPCCustomPainter;
  Integer GetTabNormalWidth(TuiPCTab*) override { return 0; }
  void GetTabImageMargins(Integer, TRect& M) override { M = {}; }
  void GetTabImageAlongMargins(Integer, TuiPCIntegerPair& M) override { M = {}; }
  void GetTabTextMargins(Integer, TRect& M) override { M = {}; }
  TPoint GetGoDialogMenuPosition(const TSize&, const TPoint& P) override { return P; }
  Integer GetImageTextDistance(Integer) override { return 0; }
  Integer GetMinTabNormalWidth(Integer) override { return 0; }
  void GetDefaultTabsPadding(TuiPCIntegerPair& P) override { P = {}; }
  TColor GetTabColor(Integer) override { return clBtnFace; }
  void GetTabContentAlongMargins(Integer, TuiPCIntegerPair& M) override { M = {}; }
  void CalculateTabsAreaInfo(TuiPCNavigatorButtons, TTabsAreaInfo&) override {}
  void GetTabContentAlongMarginsCompact(Integer, TuiPCIntegerPair& M) override { M = {}; }
  bool GetButtonAt(Integer, Integer, TuiPCNavigatorButton&) override { return false; }
  bool IsTabPressed(Integer) override { return false; }
  void PaintButtons() override {}
  void PaintPageFrame() override {}
  void PaintTabs() override {}
  // The same 20 that the cases pass as row extent and tab height.
  Integer GetTabHeight() override { return 20; }
  TRect GetGoDialogButtonBounds() override { return {}; }
  using TuiPCCustomPainter::CalculateTabImageAndTextRects;
};

// Each ID makes a separate type with its own style: NamedClass<1> answers 1 and "Style1", which
// lets the lookups by ID and by name be told apart.
template <Integer ID>
class NamedClass : public TuiPCCustomPainterClass {
 public:
  Integer GetStyleID() const override { return ID; }
  String GetStyleName() const override { return "Style" + std::to_string(ID); }
};

}  // namespace

// The factory exists only while at least one class is registered, so PaintersFactory() is null
// before the first registration and again after the last removal.
TEST(PCPaintersFactory, RegistersOnceAndFreesWhenEmpty) {
  // The lookups below return these very addresses, so the objects must outlive their registration;
  // static storage sees to that.
  static const NamedClass<1> a;
  static const NamedClass<2> b;
  ASSERT_EQ(PaintersFactory(), nullptr);
  RegisterPCPainterClass(&a);
  // Registering the same address twice adds nothing: three calls leave a count of 2.
  RegisterPCPainterClass(&a);
  RegisterPCPainterClass(&b);
  ASSERT_NE(PaintersFactory(), nullptr);
  EXPECT_EQ(PaintersFactory()->Count(), 2);
  EXPECT_EQ(PaintersFactory()->FindByStyleID(2), &b);
  EXPECT_EQ(PaintersFactory()->FindByStyleName("Style1"), &a);
  // An unknown ID gives null and raises nothing.
  EXPECT_EQ(PaintersFactory()->FindByStyleID(4), nullptr);
  UnregisterPCPainterClass(&a);
  // A second removal of the same class is ignored and must not take b with it; the factory goes
  // only when b is removed.
  UnregisterPCPainterClass(&a);
  UnregisterPCPainterClass(&b);
  EXPECT_EQ(PaintersFactory(), nullptr);
  // Removal must also be harmless when there is no factory, and a later registration must create a
  // new one that starts from nothing.
  UnregisterPCPainterClass(&b);
  RegisterPCPainterClass(&b);
  EXPECT_EQ(PaintersFactory()->Count(), 1);
  UnregisterPCPainterClass(&b);
}

// The list maps a position among the visible tabs to an index in the full tab collection. A search
// gives the position of an index, or the place where it would have to be inserted.
TEST(PCVisibleTabList, FindsByBisectionAndReportsBadIndexes) {
  TuiPCTabs tabs;
  for (int i = 0; i < 10; ++i) tabs.Add("T");
  TuiVisibleTabList list(&tabs);
  // A value no search returns, so the 0 below proves that a failed search writes the position too.
  Integer pos = -7;
  EXPECT_FALSE(list.FindVisibleIndex(3, pos));
  EXPECT_EQ(pos, 0);
  try {
    // GetTab must leave by the exception; if it returns, FAIL() ends the test.
    list.GetTab(0);
    FAIL();
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "TuiVisibleTabList.GetTab: There are no visible tabs");
  }
  // Three of the ten tabs are visible. The indexes are ascending, as bisection requires.
  list.SetIndexes({2, 5, 9});
  // On a miss, Position counts the smaller indexes: 6 comes after 2 and 5 and so gives 2, 10 comes
  // after all three and gives 3, and 1 comes before them and gives 0.
  struct { Integer Index; bool Found; Integer Position; } cases[] = {
      {5, true, 1}, {6, false, 2}, {1, false, 0}, {10, false, 3}, {2, true, 0}, {9, true, 2}, {3, false, 1}};
  for (auto& c : cases) {
    EXPECT_EQ(list.FindVisibleIndex(c.Index, pos), c.Found) << c.Index;
    EXPECT_EQ(pos, c.Position) << c.Index;
  }
  // Position 1 holds index 5, so the tab returned is the sixth of the collection.
  EXPECT_EQ(list.GetTab(1)->Index, 5);
  try {
    // One past the last position; the message must carry both the bad value and the valid range.
    list.GetTab(3);
    FAIL();
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "TuiVisibleTabList.GetTab: TabVisibleIndex (3) must be between 0 and 2");
  }
  // The collection checks its own bounds: ten tabs allow indexes 0 to 9.
  EXPECT_THROW(tabs.GetTab(10), EgxException);
}

TEST(PCOrientation, RotatesOffsetsAndKinds) {
  // Four different values, so that a mistaken swap of any two sides shows.
  TRect r{1, 2, 3, 4};
  // The offsets are given as for tabs on top, then turned to the real position. At the bottom
  // opposite sides change places. At the left each side takes the value of the next one in the
  // order Left, Top, Right, Bottom, so Left gets Top's 2 and Bottom gets Left's 1; at the right
  // each takes the previous one's.
  EXPECT_EQ(PCRotateOffsets(r, tpTop), (TRect{1, 2, 3, 4}));
  EXPECT_EQ(PCRotateOffsets(r, tpBottom), (TRect{3, 4, 1, 2}));
  EXPECT_EQ(PCRotateOffsets(r, tpLeft), (TRect{2, 3, 4, 1}));
  EXPECT_EQ(PCRotateOffsets(r, tpRight), (TRect{4, 1, 2, 3}));
  FakePageControl pc;
  pc.Position = tpBottom;
  // With no rows on top, row 0 already belongs to the bottom side.
  pc.TopRowCount = 0;
  TuiPCTab* tab = pc.Tabs.Add("A");
  tab->RowIndex = 0;
  EXPECT_EQ(PCTabSide(&pc, tab), pctsBottom);
  for (Integer d = 0; d < 3; ++d) EXPECT_EQ(PCTabKind(PCTabSide(&pc, tab), d), 10 + d);
  pc.Position = tpRight;
  EXPECT_EQ(PCTextDirection(&pc), pctdUpwards);
  // The second argument overrides the direction that follows from the position.
  EXPECT_EQ(PCTextDirection(&pc, true), pctdHorizontal);
  TRect box{0, 0, 10, 20};
  // On the bottom side x stays and y is mirrored inside the box: the last of its 20 rows is 19,
  // and 19 - 3 = 16.
  EXPECT_EQ(PCRotatePoint({2, 3}, box, pctsBottom), (TPoint{2, 16}));
}

TEST(PCCustomPainter, PageFrameOffsetsAndVisibleRects) {
  FakePageControl pc;
  // Three tabs of width 50 side by side, at 0, 50 and 100.
  for (int i = 0; i < 3; ++i) {
    TuiPCTab* t = pc.Tabs.Add("T");
    t->Left = i * 50;
    t->Width = 50;
  }
  // With the middle tab hidden, visible index 1 means the third tab, which is why its rectangle
  // below starts at 100.
  pc.Tabs.GetTab(1)->IsVisible = false;
  pc.Visible.Refresh();
  pc.Visible.SetRowExtent(20);
  // First and Last are visible indexes, and both ends belong to the shown range.
  pc.First = 0;
  pc.Last = 1;
  TestPainter painter(&pc);
  TRect offset;
  painter.GetPageFrameRectOffset(offset);
  // One row of 20 above the page pushes the frame down by 20; in the fake's 200 by 100 area that
  // leaves {0, 20, 200, 100}.
  EXPECT_EQ(offset, (TRect{0, 20, 0, 0}));
  EXPECT_EQ(painter.GetPageFrameRect(), (TRect{0, 20, 200, 100}));
  painter.GetPageClientRectOffset(offset);
  EXPECT_EQ(offset, (TRect{0, 20, 0, 0}));
  EXPECT_EQ(painter.GetTabVisibleRect(0), (TRect{0, 0, 50, 20}));
  EXPECT_EQ(painter.GetTabVisibleRect(1), (TRect{100, 0, 150, 20}));
  // The hit test answers with a visible index, not with the tab's index in the collection, which
  // would be 2 here.
  EXPECT_EQ(painter.GetTabVisibleIndexAt(120, 5), 1);
  pc.Last = 0;  // the second visible tab scrolled out of the shown range
  // A tab outside the shown range has an empty rectangle, so the same point that hit it before now
  // hits nothing.
  EXPECT_TRUE(IsRectEmptyOrInverted(painter.GetTabVisibleRect(1)));
  EXPECT_EQ(painter.GetTabVisibleIndexAt(120, 5), -1);
  // First = -1 stands for no shown tabs. The range then comes back as -1 to -2, so a loop from
  // first to last runs zero times.
  pc.First = -1;
  Integer first, last;
  painter.GetShownRange(first, last);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(last, -2);
  // Hidden tabs take no space, so the frame fills the whole area although the row extent is still
  // 20.
  pc.HideTabs = true;
  painter.GetPageFrameRectOffset(offset);
  EXPECT_EQ(offset, TRect{});
}

TEST(PCImageList, DrawWithoutImagesRaises) {
  FakePageControl pc;
  try {
    // The null canvas does no harm here: the missing BaseImages must be reported before anything
    // is drawn.
    pc.Images.Draw(nullptr, 0, 0, 0, true, clWhite);
    FAIL();
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "TuiPCImageList.Draw: BaseImages is not assigned");
  }
  TCustomImageList images(16, 16);
  pc.Images.SetBaseImages(&images);
  pc.Images.SetImageRotation(taClockwise90);
  // A square image keeps its width after a quarter turn; the 8 by 4 image in a later case shows
  // the sides being exchanged.
  EXPECT_EQ(pc.Images.GetImageSize().cx, 16);
}

TEST(PCConsts, RegistersItsTexts) {
  // Adds the product with its texts to the shared repository; FinalizePCConstsUnit must follow, or
  // the product would stay there for later cases.
  InitializePCConstsUnit();
  TgxResourceStringsRepository* repo = GetResourceStringsRepository();
  Integer index = repo->IndexOfProduct(uiPCProductName);
  ASSERT_GE(index, 0);
  TgxProductResourceStrings* product = repo->GetProduct(index);
  EXPECT_EQ(product->GetResStringCount(), 12);
  // The repository hands out the address of the constant itself, so identity is compared and not
  // just the text.
  EXPECT_EQ(product->FindResString("suiPCAllowRotateError"), &suiPCAllowRotateError);
  // Compared character by character, including the two spaces between the sentences and the two %d
  // places, whose order callers depend on.
  EXPECT_STREQ(suiPCPageIndexError.Text, "%d is an invalid PageIndex value.  PageIndex must be between 0 and %d");
  FinalizePCConstsUnit();
  EXPECT_EQ(repo->IndexOfProduct(uiPCProductName), -1);
}

// The page frame offsets by tab position and tabs-area state, rows on both sides.
TEST(PCCustomPainter, PageFrameOffsetsForEveryPositionAndTabsAreaState) {
  // One row on each side of a 200 by 100 control. The two areas have mostly different edges, so an
  // expected number can be traced to its source.
  FakePageControl pc(200, 100);
  pc.RowCount = 2;
  pc.TopRowCount = 1;
  pc.TopArea = TRect{5, 10, 30, 40};
  pc.BottomArea = TRect{150, 70, 190, 95};
  TestPainter painter(&pc);
  // At tpTop the offsets are TopArea.Bottom = 40 and 100 - BottomArea.Top = 100 - 70 = 30. At
  // tpLeft the horizontal edges count: TopArea.Right = 30 and 200 - 150 = 50. At tpBottom and
  // tpRight the two sides change places, and the state alters only the Top number: 10 against 30,
  // and 5 against 50.
  struct {
    TuiPCTabPosition Position;
    Integer State;
    TRect Offset;
  } cases[] = {
      {tpTop, 0, {0, 40, 0, 30}},    {tpTop, 1, {0, 40, 0, 30}},    {tpLeft, 0, {0, 30, 0, 50}},
      {tpBottom, 0, {0, 10, 0, 40}}, {tpBottom, 1, {0, 30, 0, 40}}, {tpRight, 0, {0, 5, 0, 30}},
      {tpRight, 1, {0, 50, 0, 30}},
  };
  for (const auto& c : cases) {
    pc.Position = c.Position;
    pc.TabsAreaState = c.State;
    TRect offset;
    painter.GetPageFrameRectOffset(offset);
    EXPECT_EQ(offset, c.Offset) << c.Position << " " << c.State;
  }
  // Without top rows TopArea no longer counts, and the 40 that tpBottom gave for Bottom above
  // falls to 0.
  pc.TopRowCount = 0;
  pc.Position = tpBottom;
  TRect offset;
  painter.GetPageFrameRectOffset(offset);
  EXPECT_EQ(offset.Bottom, 0);
}

// Image and caption centred across and along, in each text direction: vertical
// text reading upwards runs from the bottom, downwards from the top and
// measures across from the right.
TEST(PCCustomPainter, TabContentLayoutInTheThreeDirections) {
  FakePageControl pc;
  pc.AddTabs(1, 100, 20);
  pc.Tabs.GetTab(0)->Caption = "Caption";
  TestPainter painter(&pc);
  TCanvas* canvas = pc.Canvas.GetCanvas();
  // The expected rectangles are built from measured sizes, so they hold for whatever font the
  // canvas has. The height comes from "Zg", with a capital and a descender, and not from the
  // caption's own letters.
  Integer w = canvas->TextWidth("Caption"), h = canvas->TextHeight("Zg");
  TRect image, text;
  painter.CalculateTabImageAndTextRects(0, TRect{0, 0, 100, 20}, image, text);
  // The page has no image, so the image rectangle is empty and the caption is centred alone.
  EXPECT_TRUE(IsRectEmptyOrInverted(image));
  // With w = 40 and h = 13, for example, the text runs from 30 to 70 and from 3 to 16, as (20 -
  // 13) / 2 rounds down to 3.
  EXPECT_EQ(text, (TRect{(100 - w) / 2, (20 - h) / 2, (100 - w) / 2 + w, (20 - h) / 2 + h}));
  pc.Position = tpLeft;
  painter.CalculateTabImageAndTextRects(0, TRect{0, 0, 20, 100}, image, text);
  // Along the tab the distance is taken from the bottom, so an odd remainder falls on the other
  // side: with w = 41 the text ends at 100 - 29 = 71 and starts at 30.
  EXPECT_EQ(text, (TRect{(20 - h) / 2, 100 - (100 - w) / 2 - w, (20 - h) / 2 + h, 100 - (100 - w) / 2}));
  pc.Options = pcoTextDownwards;
  painter.CalculateTabImageAndTextRects(0, TRect{0, 0, 20, 100}, image, text);
  // Across the tab the distance is now taken from the right: h = 13 gives 4 to 17, where upward
  // text had 3 to 16.
  EXPECT_EQ(text, (TRect{20 - (20 - h) / 2 - h, (100 - w) / 2, 20 - (20 - h) / 2, (100 - w) / 2 + w}));
}

// A page with an image index but no images, or an index past the last
// image, paints its caption and raises nothing.
TEST(PCCustomPainter, ImageIndexWithoutTheImageDrawsNoImage) {
  FakePageControl pc;
  pc.AddTabs(1, 100, 20);
  pc.Tabs.GetTab(0)->Caption = "A";
  // The page asks for image 0 while no image list has been assigned yet.
  pc.ImageIndexes = {0};
  TestPainter painter(&pc);
  // Each paint clips out what it drew; every call here starts afresh.
  auto paint = [&] {
    pc.Canvas.PushClipRegion();
    painter.DrawTabImageAndText(pc.Tabs.GetTab(0), 0);
    pc.Canvas.PopClipRegion();
  };
  // TuiPCImageList.Draw raises without BaseImages, so the painter has to find out beforehand that
  // there is nothing to draw.
  EXPECT_NO_THROW(paint());
  TCustomImageList images(16, 16);
  TBitmap red(16, 16, pf24bit);
  red.GetCanvas()->GetBrush()->SetColor(clRed);
  red.GetCanvas()->FillRect(TRect{0, 0, 16, 16});
  images.Add(&red, nullptr);
  pc.Images.SetBaseImages(&images);
  // Index 5 with a single image in the list: the image is left out just as if there were no list.
  pc.ImageIndexes = {5};
  pc.Clear();
  EXPECT_NO_THROW(paint());
  pc.ImageIndexes = {0};
  pc.Clear();
  paint();
  // Counts the whole tab: all 256 pixels must arrive, so neither the caption nor the clipping may
  // cover part of the image.
  Integer reds = 0;
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 0; x < 100; ++x) reds += pc.Is(x, y, clRed);
  EXPECT_EQ(reds, 16 * 16);
}

// Rotated images are made once per background colour, each offered to OnPrepareBitmap.
TEST(PCImageList, RotatedImagesAreCachedPerBackgroundColour) {
  FakePageControl pc;
  TCustomImageList images(8, 4);
  TBitmap image(8, 4, pf24bit);
  image.GetCanvas()->GetBrush()->SetColor(clBlue);
  image.GetCanvas()->FillRect(TRect{0, 0, 8, 4});
  images.Add(&image, nullptr);
  pc.Images.SetBaseImages(&images);
  pc.Images.SetImageRotation(taClockwise90);
  // An 8 by 4 image turned by 90 degrees is 4 wide and 8 high.
  EXPECT_EQ(pc.Images.GetImageSize().cx, 4);
  Integer prepared = 0;
  // Runs when a rotated bitmap is made and not when a kept one is drawn again, so the counter
  // shows whether the cache was used.
  pc.Images.OnPrepareBitmap = [&](TuiPCImageList*, TBitmap*) { ++prepared; };
  pc.Images.Draw(&pc.Canvas, 10, 10, 0, true, clWhite);
  pc.Images.Draw(&pc.Canvas, 10, 10, 0, true, clWhite);
  EXPECT_EQ(prepared, 1);
  // Drawn at 10, 10 the turned image covers x 10 to 13 and y 10 to 17: the first two points are
  // opposite corners, the third lies just outside.
  EXPECT_TRUE(pc.Is(10, 10, clBlue));
  EXPECT_TRUE(pc.Is(13, 17, clBlue));
  EXPECT_FALSE(pc.Is(14, 10, clBlue));
  // A different background colour needs a bitmap of its own, which raises the counter to 2.
  pc.Images.Draw(&pc.Canvas, 10, 10, 0, true, clYellow);
  EXPECT_EQ(prepared, 2);
  try {
    // The list has one image, so index 1 is the first bad one and the valid range reads 0 to 0.
    pc.Images.Draw(&pc.Canvas, 0, 0, 1, true, clWhite);
    FAIL();
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "TuiPCImageList.Draw: Index (1) must be between 0 and 0");
  }
}

// A disabled caption is drawn twice: highlight one pixel right and down, then
// shadow. Glyph edges may be smoothed, so the test reads brightness: nothing
// darker than the shadow, and something brighter than the tab.
TEST(PCCustomPainter, DisabledCaptionIsEmbossed) {
  FakePageControl pc;
  pc.AddTabs(1, 100, 20);
  pc.Tabs.GetTab(0)->Caption = "IIII";
  TestPainter painter(&pc);
  // The sum of the three colour channels, from 0 for black to 765 for white; their order in the
  // value does not matter.
  auto brightness = [](Cardinal C) { return Integer(C & 0xFF) + Integer((C >> 8) & 0xFF) + Integer((C >> 16) & 0xFF); };
  // Clears and repaints, then scans only the caption's rectangle. The results start at the
  // opposite ends of the scale, so the first pixel replaces both.
  auto paint = [&](Integer& Darkest, Integer& Brightest) {
    pc.Clear();
    painter.DrawTabImageAndText(pc.Tabs.GetTab(0), 0);
    TRect image, text;
    painter.CalculateTabImageAndTextRects(0, painter.GetTabFullRect(0), image, text);
    Darkest = 3 * 255;
    Brightest = 0;
    for (Integer y = text.Top; y < text.Bottom; ++y)
      for (Integer x = text.Left; x < text.Right; ++x) {
        Darkest = std::min(Darkest, brightness(pc.Pixel(x, y)));
        Brightest = std::max(Brightest, brightness(pc.Pixel(x, y)));
      }
  };
  Integer darkest, brightest;
  paint(darkest, brightest);
  // The enabled caption must go below the shadow's brightness; otherwise the check on the disabled
  // one would prove nothing.
  EXPECT_LT(darkest, brightness(ColorToRGB(clBtnShadow)));
  pc.Tabs.GetTab(0)->Enabled = false;
  paint(darkest, brightest);
  EXPECT_GE(darkest, brightness(ColorToRGB(clBtnShadow)));
  EXPECT_GT(brightest, brightness(ColorToRGB(clBtnFace)));
}

// The page's content insets from the "Tab" theme; none without visual styles.
TEST(PCCustomPainter, NativeContentOffsets) {
  FakePageControl pc;
  TestPainter painter(&pc);
  // SendMessage returns only after the window has handled the message, so the new theme setting is
  // in force for the next call. Without a receiver window nothing is sent.
  auto themeChanged = [] {
    if (HWND wnd = GetThemeChangedReceiverWindow()) SendMessageA(wnd, WM_THEMECHANGED, 0, 0);
  };
  ForceThemesEnabled(false);
  themeChanged();
  TRect offset;
  painter.GetNativeContentOffset(offset);
  EXPECT_EQ(offset, TRect{});
  ForceThemesEnabled(true);
  themeChanged();
  // Even when forced on, themes may be missing on the system; the measured offsets are then not
  // checked.
  if (GetThemeForKind(dtkTab) != nullptr) {
    pc.ControlFrame = true;
    painter.GetNativeContentOffset(offset);
    if (IsStandardWindowsTheme()) {
      EXPECT_EQ(offset, (TRect{3, 3, 6, 6}));
    } else {
      TRect content;
      ASSERT_EQ(GetThemeBackgroundContentRect(GetThemeForKind(dtkTab), pc.Canvas.GetDeviceContext(), 9, 0,
                                              TRect{0, 0, 100, 100}, content),
                S_OK);
      // The theme gives a content rectangle inside a 100 by 100 box, while the painter gives
      // distances from the edges: content {3, 3, 94, 94} would become {3, 3, 6, 6}.
      EXPECT_EQ(offset, (TRect{content.Left, content.Top, 100 - content.Right, 100 - content.Bottom}));
    }
  }
  // Lifts the forced setting, so that later cases see the system's own state again.
  ForceThemesEnabled(std::nullopt);
  themeChanged();
}
