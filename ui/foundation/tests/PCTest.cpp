#include <gtest/gtest.h>

#include "ui/foundation/gxCore.h"
#include "ui/foundation/uiPC.h"
#include "ui/foundation/uiPCConsts.h"
#include "ui/foundation/uiPCPaintersFactory.h"

namespace {

class FakePageControl : public IuiPCPageControl {
 public:
  TuiPCTabs Tabs;
  TuiVisibleTabList Visible{&Tabs};
  TuiPCTabPosition Position = tpTop;
  Integer RowCount = 1, TopRowCount = 1, First = 0, Last = 0;
  bool MultiLine = false, HideTabs = false, Rotate = false;
  TRect TopArea{0, 0, 200, 20}, BottomArea;
  TuiPCImageList Images{this};

  TuiPCTabs* GetTabs() override { return &Tabs; }
  TuiVisibleTabList* GetVisibleTabs() override { return &Visible; }
  TControl* GetActivePage() override { return nullptr; }
  TuiCanvas* GetCanvas() override { return nullptr; }
  TFont* GetFont() override { return nullptr; }
  TColor GetColor() override { return clBtnFace; }
  Integer GetWidth() override { return 200; }
  Integer GetHeight() override { return 100; }
  bool GetControlFrame() override { return false; }
  bool GetHideTabs() override { return HideTabs; }
  bool GetPageFrameVisible() override { return true; }
  bool GetRotateTabs() override { return Rotate; }
  bool GetMultiLine() override { return MultiLine; }
  bool GetRaggedRight() override { return false; }
  TuiPCTabPosition GetTabPosition() override { return Position; }
  Integer GetRowCount() override { return RowCount; }
  Integer GetTopRowCount() override { return TopRowCount; }
  TRect GetTopTabsArea() override { return TopArea; }
  TRect GetBottomTabsArea() override { return BottomArea; }
  Integer GetFirstShownTab() override { return First; }
  Integer GetLastShownTab() override { return Last; }
  Integer GetSelectedTab() override { return 0; }
  Integer GetHotTab() override { return -1; }
  Integer GetPressedTab() override { return -1; }
  Integer GetTrackedTab() override { return -1; }
  Word GetOptions() override { return 0; }
  Integer GetImageSpacing() override { return 0; }
  SmallInt GetTabWidth() override { return 0; }
  SmallInt GetTabHeight() override { return 0; }
  Integer GetFixedTabWidth() override { return 0; }
  Integer GetRotatedTabExtent() override { return 0; }
  Integer GetMaxContentWidth() override { return 0; }
  Integer GetRotatedContentAlignment() override { return 0; }
  bool GetNavigatorVisible() override { return false; }
  Integer GetNavigatorPosition() override { return 0; }
  Integer GetButtonState(TuiPCNavigatorButton) override { return 0; }
  TuiPCSlants GetSlants() override { return {}; }
  Integer GetTabsAreaState() override { return 0; }
  bool HasCustomDrawTabs() override { return false; }
  void DoDrawTab(TuiPCTab*, bool&) override {}
  bool GetEnabled() override { return true; }
  bool GetFocused() override { return false; }
  bool GetParentBackground() override { return false; }
  TuiPCImageList* GetImageList() override { return &Images; }
  Integer GetTabImageIndex(Integer) override { return -1; }
  TControl* GetTabPage(Integer) override { return nullptr; }
  void PrepareTabCanvasFont(TuiPCTab*, TCanvas*) override {}
  void DoTabPainted(TCanvas*, TuiPCTab*, const TuiPCTabContentData&) override {}
  void InvalidateRect(const TRect&) override {}
};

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
  Integer GetTabHeight() override { return 20; }
  TRect GetGoDialogButtonBounds() override { return {}; }
};

template <Integer ID>
class NamedClass : public TuiPCCustomPainterClass {
 public:
  Integer GetStyleID() const override { return ID; }
  String GetStyleName() const override { return "Style" + std::to_string(ID); }
};

}  // namespace

TEST(PCPaintersFactory, RegistersOnceAndFreesWhenEmpty) {
  static const NamedClass<1> a;
  static const NamedClass<2> b;
  ASSERT_EQ(PaintersFactory(), nullptr);
  RegisterPCPainterClass(&a);
  RegisterPCPainterClass(&a);
  RegisterPCPainterClass(&b);
  ASSERT_NE(PaintersFactory(), nullptr);
  EXPECT_EQ(PaintersFactory()->Count(), 2);
  EXPECT_EQ(PaintersFactory()->FindByStyleID(2), &b);
  EXPECT_EQ(PaintersFactory()->FindByStyleName("Style1"), &a);
  EXPECT_EQ(PaintersFactory()->FindByStyleID(4), nullptr);
  UnregisterPCPainterClass(&a);
  UnregisterPCPainterClass(&a);
  UnregisterPCPainterClass(&b);
  EXPECT_EQ(PaintersFactory(), nullptr);
  UnregisterPCPainterClass(&b);
  RegisterPCPainterClass(&b);
  EXPECT_EQ(PaintersFactory()->Count(), 1);
  UnregisterPCPainterClass(&b);
}

TEST(PCVisibleTabList, FindsByBisectionAndReportsBadIndexes) {
  TuiPCTabs tabs;
  for (int i = 0; i < 10; ++i) tabs.Add("T");
  TuiVisibleTabList list(&tabs);
  Integer pos = -7;
  EXPECT_FALSE(list.FindVisibleIndex(3, pos));
  EXPECT_EQ(pos, 0);
  try {
    list.GetTab(0);
    FAIL();
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "TuiVisibleTabList.GetTab: There are no visible tabs");
  }
  list.SetIndexes({2, 5, 9});
  struct { Integer Index; bool Found; Integer Position; } cases[] = {
      {5, true, 1}, {6, false, 2}, {1, false, 0}, {10, false, 3}, {2, true, 0}, {9, true, 2}, {3, false, 1}};
  for (auto& c : cases) {
    EXPECT_EQ(list.FindVisibleIndex(c.Index, pos), c.Found) << c.Index;
    EXPECT_EQ(pos, c.Position) << c.Index;
  }
  EXPECT_EQ(list.GetTab(1)->Index, 5);
  try {
    list.GetTab(3);
    FAIL();
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "TuiVisibleTabList.GetTab: TabVisibleIndex (3) must be between 0 and 2");
  }
  EXPECT_THROW(tabs.GetTab(10), EgxException);
}

TEST(PCOrientation, RotatesOffsetsAndKinds) {
  TRect r{1, 2, 3, 4};
  EXPECT_EQ(PCRotateOffsets(r, tpTop), (TRect{1, 2, 3, 4}));
  EXPECT_EQ(PCRotateOffsets(r, tpBottom), (TRect{3, 4, 1, 2}));
  EXPECT_EQ(PCRotateOffsets(r, tpLeft), (TRect{2, 3, 4, 1}));
  EXPECT_EQ(PCRotateOffsets(r, tpRight), (TRect{4, 1, 2, 3}));
  FakePageControl pc;
  pc.Position = tpBottom;
  pc.TopRowCount = 0;
  TuiPCTab* tab = pc.Tabs.Add("A");
  tab->RowIndex = 0;
  EXPECT_EQ(PCTabSide(&pc, tab), pctsBottom);
  for (Integer d = 0; d < 3; ++d) EXPECT_EQ(PCTabKind(PCTabSide(&pc, tab), d), 10 + d);
  pc.Position = tpRight;
  EXPECT_EQ(PCTextDirection(&pc), pctdUpwards);
  EXPECT_EQ(PCTextDirection(&pc, true), pctdHorizontal);
  TRect box{0, 0, 10, 20};
  EXPECT_EQ(PCRotatePoint({2, 3}, box, pctsBottom), (TPoint{2, 16}));
}

TEST(PCCustomPainter, PageFrameOffsetsAndVisibleRects) {
  FakePageControl pc;
  for (int i = 0; i < 3; ++i) {
    TuiPCTab* t = pc.Tabs.Add("T");
    t->Left = i * 50;
    t->Width = 50;
  }
  pc.Tabs.GetTab(1)->IsVisible = false;
  pc.Visible.Refresh();
  pc.Visible.SetRowExtent(20);
  pc.First = 0;
  pc.Last = 1;
  TestPainter painter(&pc);
  TRect offset;
  painter.GetPageFrameRectOffset(offset);
  EXPECT_EQ(offset, (TRect{0, 20, 0, 0}));
  EXPECT_EQ(painter.GetPageFrameRect(), (TRect{0, 20, 200, 100}));
  painter.GetPageClientRectOffset(offset);
  EXPECT_EQ(offset, (TRect{0, 20, 0, 0}));
  EXPECT_EQ(painter.GetTabVisibleRect(0), (TRect{0, 0, 50, 20}));
  EXPECT_EQ(painter.GetTabVisibleRect(1), (TRect{100, 0, 150, 20}));
  EXPECT_EQ(painter.GetTabVisibleIndexAt(120, 5), 1);
  pc.Last = 0;  // the second visible tab scrolled out of the shown range
  EXPECT_TRUE(IsRectEmptyOrInverted(painter.GetTabVisibleRect(1)));
  EXPECT_EQ(painter.GetTabVisibleIndexAt(120, 5), -1);
  pc.First = -1;
  Integer first, last;
  painter.GetShownRange(first, last);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(last, -2);
  pc.HideTabs = true;
  painter.GetPageFrameRectOffset(offset);
  EXPECT_EQ(offset, TRect{});
}

TEST(PCImageList, DrawWithoutImagesRaises) {
  FakePageControl pc;
  try {
    pc.Images.Draw(nullptr, 0, 0, 0, true, clWhite);
    FAIL();
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "TuiPCImageList.Draw: BaseImages is not assigned");
  }
  TCustomImageList images(16, 16);
  pc.Images.SetBaseImages(&images);
  pc.Images.SetImageRotation(taClockwise90);
  EXPECT_EQ(pc.Images.GetImageSize().cx, 16);
}

TEST(PCConsts, RegistersItsTexts) {
  InitializePCConstsUnit();
  TgxResourceStringsRepository* repo = GetResourceStringsRepository();
  Integer index = repo->IndexOfProduct(uiPCProductName);
  ASSERT_GE(index, 0);
  TgxProductResourceStrings* product = repo->GetProduct(index);
  EXPECT_EQ(product->GetResStringCount(), 12);
  EXPECT_EQ(product->FindResString("suiPCAllowRotateError"), &suiPCAllowRotateError);
  EXPECT_STREQ(suiPCPageIndexError.Text, "%d is an invalid PageIndex value.  PageIndex must be between 0 and %d");
  FinalizePCConstsUnit();
  EXPECT_EQ(repo->IndexOfProduct(uiPCProductName), -1);
}
