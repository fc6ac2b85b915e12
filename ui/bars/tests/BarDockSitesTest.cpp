/*
 * Checks where dock sites place toolbars: the bands in which a dropped bar opens a new row, the
 * size and background of a site, and how bars share the length of a row. Rows are made by giving
 * bars a row number and making them visible, after which the message queue is pumped so that
 * positions can be read. Later changes are applied through an explicit layout. Drop points are
 * built in client coordinates and mapped to the screen, as the sites expect them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gxBarCaptionButtons.h"
#include "gxBarComponents.h"
#include "gxBarDockSites.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MDIFrame.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "ui/bars/testsupport/ToolbarFixture.h"

using namespace bars_test;

namespace {

TEST(DockSites, DropZonesOfNearAndFarEdgeSites) {
  TToolbarFixture f;
  TgxBar* a = f.AddBar("A", {30});
  TgxBar* b = f.AddBar("B", {30});
  a->SetVisible(true);
  // Puts B into a second row, so that there is a boundary between rows 0 and 1 to measure.
  b->SetRow(1);
  b->SetVisible(true);
  Pump();
  TgxDockControl* top = f.Dock(dsTop);
  ASSERT_EQ(top->RowCount(), 2);
  const Integer h0 = top->GetRowThickness(0);
  Integer lo, hi;
  // The band before the first row lies outside the site, from 23 to 14 pixels above its top edge.
  top->GetDockZone(-1, 0, lo, hi);
  EXPECT_EQ(lo, -23);
  EXPECT_EQ(hi, -14);
  top->GetDockZone(0, 1, lo, hi);
  EXPECT_EQ(lo, 9);
  EXPECT_EQ(hi, 14);
  // A point on the band 9 pixels below row 0's top gives a new row 1.
  POINT p{10, 10};
  // y = 10 lies between 9 and 14, the band between the rows, so the answer is a new row 1. The
  // point y = 2 further down misses the band and means row 0 itself, to be shared.
  ClientToScreen(top->GetHandle(), &p);
  Integer row;
  bool one;
  top->GetRowIndexAt(TPoint{p.x, p.y}, row, one);
  EXPECT_EQ(row, 1);
  EXPECT_TRUE(one);
  p = POINT{10, 2};
  ClientToScreen(top->GetHandle(), &p);
  top->GetRowIndexAt(TPoint{p.x, p.y}, row, one);
  EXPECT_EQ(row, 0);
  EXPECT_FALSE(one);
  EXPECT_GT(h0, 0);

  TgxDockControl* bottom = f.Dock(dsBottom);
  bottom->GetDockZone(0, 1, lo, hi);  // no rows: the band after them
  const Integer c = bottom->GetClientHeight();
  EXPECT_EQ(hi - lo, 5);
  // With no rows the band is measured from the client height: it runs from c + 9 to c + 14.
  EXPECT_EQ(lo, c + 23 - 14);
  // The point still comes from the top site. An empty site answers with a new row 0 all the same.
  bottom->GetRowIndexAt(TPoint{p.x, p.y}, row, one);
  EXPECT_EQ(row, 0);
  EXPECT_TRUE(one);
}

TEST(DockSites, TheManagersBarBackgroundIsTiledUnderTheSitesOwn) {
  TToolbarFixture f;
  TgxDockControl* top = f.Dock(dsTop);
  EXPECT_FALSE(top->HasBackground());
  TBitmap tile;
  // The tile is smaller than the surface, so pixel (3, 3) can be blue only if the picture is
  // repeated. Red would mean that the plain colour was used.
  tile.SetWidth(2);
  tile.SetHeight(2);
  tile.GetCanvas()->GetBrush()->SetColor(clBlue);
  tile.GetCanvas()->FillRect(TRect{0, 0, 2, 2});
  f.Manager->GetBackgrounds()->SetBar(&tile);
  EXPECT_TRUE(top->HasBackground());
  TPaintSurface surface(6, 6, bars_test::kSurfaceFill, pf32bit);
  top->DrawBackground(surface.DC(), TRect{0, 0, 6, 6}, clRed);
  EXPECT_EQ(surface.Pixel(3, 3), RGB(0, 0, 255));
  // The site's own picture wins.
  tile.GetCanvas()->GetBrush()->SetColor(clLime);
  tile.GetCanvas()->FillRect(TRect{0, 0, 2, 2});
  top->GetBackgroundBitmap()->Assign(&tile);
  top->DrawBackground(surface.DC(), TRect{0, 0, 6, 6}, clRed);
  EXPECT_EQ(surface.Pixel(3, 3), RGB(0, 255, 0));
}

TEST(DockSites, SizesAlignAndWholeRow) {
  TToolbarFixture f;
  TgxBar* a = f.AddBar("A", {30, 30});
  a->SetVisible(true);
  Pump();
  TgxDockControl* top = f.Dock(dsTop);
  EXPECT_EQ(top->GetHeight(), top->GetRowsSize());
  f.Manager->SetSunkenBorder(true);
  top->FrameChanged();
  Pump();
  // The sunken border adds 2 pixels to the height taken by the rows.
  EXPECT_EQ(top->GetHeight(), top->GetRowsSize() + 2);

  auto* user = new TgxBarDockControl(f.Form);
  user->SetBarManager(f.Manager);
  user->SetParent(f.Form);
  Pump();
  EXPECT_EQ(user->GetRowsSize(), 0);
  user->SetDesigning(true, false);
  // A site without bars takes no room at run time but 3 pixels while designing, unless zero size
  // is allowed there too.
  EXPECT_EQ(user->GetRowsSize(), 3);
  user->SetAllowZeroSizeInDesignTime(true);
  EXPECT_EQ(user->GetRowsSize(), 0);
  user->SetDesigning(false, false);

  TgxBar* b = f.AddBar("B", {30});
  b->SetDockControl(user);
  b->SetVisible(true);
  user->SetDockAlign(dalLeft);
  EXPECT_EQ(b->GetControl()->GetDockingStyle(), dsLeft);
  // A site without alignment treats its bars as docked at the top.
  user->SetDockAlign(dalNone);
  EXPECT_EQ(b->GetControl()->GetDockingStyle(), dsTop);

  f.Manager->SetSunkenBorder(false);
  TgxBar* status = f.AddBar("S", {30}, dsBottom);
  status->SetBorderStyle(bbsNone);
  status->SetWholeRow(true);
  status->SetVisible(true);
  Pump();
  // A whole-row bar fills the client width, however little its single 30 pixel item needs.
  EXPECT_EQ(status->GetControl()->GetWidth(), f.Dock(dsBottom)->GetClientWidth());
  EXPECT_TRUE(status->GetControl()->GetHasSizeGrip());
  // The bottom site keeps its far edge.
  EXPECT_EQ(f.Dock(dsBottom)->GetTop() + f.Dock(dsBottom)->GetHeight(), f.Form->GetClientHeight());
}

// Two toolbars sharing row 0 of the top dock site.
struct TRowFixture : TToolbarFixture {
  TgxBar* A;
  TgxBar* B;
  // B is told to share row 0 before it is shown. BLeft is its wished left edge in that row.
  TRowFixture(Integer BLeft) {
    A = AddBar("A", {60, 60, 60});
    B = AddBar("B", {60, 60, 60});
    A->SetVisible(true);
    B->SetRow(0);
    B->SetOneOnRow(false);
    B->SetDockedLeft(BLeft);
    B->SetVisible(true);
    Pump();
  }
  TgxBarControl* Wa() { return A->GetControl(); }
  TgxBarControl* Wb() { return B->GetControl(); }
  Integer L() { return Dock(dsTop)->GetClientWidth(); }
  // Changing a bar's wished position or the form's width is followed by this call, so that the row
  // is laid out anew before positions are read.
  void Layout() {
    Dock(dsTop)->UpdateLayout();
    Pump();
  }
};

TEST(DockRowLayout, LooseRowKeepsPositionsInsideTheLength) {
  TRowFixture f(300);
  ASSERT_EQ(f.Dock(dsTop)->RowCount(), 1);
  ASSERT_EQ(f.Dock(dsTop)->Rows(0)->ColCount(), 2);
  EXPECT_EQ(f.Wa()->GetLeft(), 0);
  EXPECT_EQ(f.Wb()->GetLeft(), 300);
  // Far beyond the row. The layout pushes B back until its right edge meets the end, without
  // cutting it.
  f.Dock(dsTop)->FindCol(f.Wb())->Pos.X = 5000;
  f.Layout();
  EXPECT_EQ(f.Wb()->GetLeft() + f.Wb()->GetWidth(), f.L());
  EXPECT_FALSE(f.Wb()->GetTruncated());

  // A now grows over the gap up to B. With the bars aligned automatically instead, further down, B
  // moves left until it touches A.
  f.A->SetUseRestSpace(true);
  f.Layout();
  EXPECT_EQ(f.Wa()->GetLeft() + f.Wa()->GetWidth(), f.Wb()->GetLeft());
  f.A->SetUseRestSpace(false);
  f.Manager->SetAutoAlignBars(true);
  f.Layout();
  EXPECT_EQ(f.Wb()->GetLeft(), f.Wa()->GetLeft() + f.Wa()->GetWidth());
}

TEST(DockRowLayout, SqueezedRowStretchesTheFirstAndTruncatesTheLast) {
  TRowFixture f(300);
  const Integer full = f.Wa()->GetWidth();
  // Leaves room for one and a half bars: if a bar were 200 wide, two would need 400 and get 300.
  // The row can then no longer keep both at full width.
  f.Form->SetClientWidth(full + full / 2);
  f.Layout();
  EXPECT_EQ(f.Wa()->GetLeft(), 0);
  EXPECT_EQ(f.Wb()->GetLeft() + f.Wb()->GetWidth(), f.L());
  // Either bar may be the one cut, so the check for the mark below picks it by its flag.
  EXPECT_TRUE(f.Wa()->GetTruncated() || f.Wb()->GetTruncated());
  EXPECT_EQ(f.Wa()->GetLeft() + f.Wa()->GetWidth(), f.Wb()->GetLeft());
  // The truncated bar shows its mark.
  TgxBarControl* cut = f.Wb()->GetTruncated() ? f.Wb() : f.Wa();
  EXPECT_TRUE(cut->HasMark());
}

TEST(DockRowLayout, WholeRowToolbarNeverSharesItsRow) {
  TToolbarFixture f;
  TgxBar* whole = f.AddBar("W", {60});
  whole->SetWholeRow(true);
  whole->SetVisible(true);
  TgxBar* other = f.AddBar("O", {60});
  // O asks to share row 0, but W claims the whole row, so two rows must result.
  other->SetRow(0);
  other->SetOneOnRow(false);
  other->SetVisible(true);
  Pump();
  TgxDockControl* top = f.Dock(dsTop);
  EXPECT_EQ(top->RowCount(), 2);
  EXPECT_NE(whole->GetRow(), other->GetRow());
  EXPECT_EQ(whole->GetControl()->GetWidth(), top->GetClientWidth());
  // Dropped into the whole-row bar's row: a new row.
  const Integer rows = top->RowCount();
  // The row count was taken before this step, as undocking may remove the row of O. The drop has
  // to bring the count back at least to that.
  top->UndockBarControl(other->GetControl(), false);
  const TRect r = top->GetRowRect(whole->GetRow());
  POINT p{100, r.Top + 2};
  ClientToScreen(top->GetHandle(), &p);
  // Two pixels below the top of a row would normally mean joining it, as the drop zone test shows.
  // Here the row belongs to W alone, so O gets another one.
  top->DockBarControl(other->GetControl(), TPoint{p.x, p.y}, true);
  EXPECT_NE(other->GetRow(), whole->GetRow());
  EXPECT_EQ(top->Rows(whole->GetRow())->ColCount(), 1);
  EXPECT_GE(top->RowCount(), rows);
}

}  // namespace
