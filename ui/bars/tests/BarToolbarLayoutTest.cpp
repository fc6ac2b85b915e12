/*
 * Checks how a toolbar places its links for a given width, using items of known widths from
 * TToolbarFixture. One test covers truncation, right alignment and wrapping by groups, another the
 * choice of recently used links, and the last the client and center alignments and the separators.
 * Bars are made visible and messages pumped before their control is asked for. After a change of
 * size or alignment, the layout has to be recalculated before item rectangles are read.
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
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MDIFrame.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "ui/bars/testsupport/ToolbarFixture.h"

using namespace bars_test;

namespace {

TEST(ToolbarLayout, SingleLineTruncationAlignmentAndWrapping) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("T", {60, 60, 60});
  bar->SetShowMark(false);
  bar->SetVisible(true);
  Pump();
  TgxBarControl* w = bar->GetControl();
  // A width of 100 holds the first 60 but not the second, which would end at 120. A link without
  // room gets an empty rectangle.
  w->SetBounds(0, 0, 100, w->GetHeight());
  w->RecalcLayout();
  TgxBarItemLinks* links = bar->GetItemLinks();
  EXPECT_GT(links->GetLink(0)->GetItemRect().Width(), 0);
  EXPECT_EQ(links->GetLink(1)->GetItemRect().Width(), 0);
  EXPECT_TRUE(w->GetTruncated());

  // An iaRight link ends the row.
  static_cast<TSizedItem*>(links->GetLink(0)->GetItem())->Align = iaRight;
  // At 400 all three links (180) would fit, so the empty second link below comes from the
  // alignment and not from lack of room.
  w->SetBounds(0, 0, 400, w->GetHeight());
  w->RecalcLayout();
  EXPECT_EQ(links->GetLink(0)->GetItemRect().Right, w->GetClientWidth());
  EXPECT_EQ(links->GetLink(1)->GetItemRect().Width(), 0);
  static_cast<TSizedItem*>(links->GetLink(0)->GetItem())->Align = iaLeft;

  // Multi-line: a group that does not fit moves as a whole.
  bar->SetMultiLine(true);
  links->GetLink(1)->SetBeginGroup(true);
  // Link 1 alone would fit after link 0 (60 + 60 = 120), but its group with link 2 brings the row
  // to 180, over 150. Both go to the second row, and the height is two rows of 40 with a separator
  // between them.
  const TSize s = w->WrapLinks(dsTop, 150, TSize{0, 0});
  EXPECT_TRUE(w->BeginsNewRow(links->GetLink(1)));
  EXPECT_FALSE(w->BeginsNewRow(links->GetLink(2)));
  EXPECT_EQ(s.cy, 40 + w->GetGroupSeparatorSize() + 40);
}

TEST(ToolbarLayout, ShortenedBarShowsTheMostRecentlyUsedLinksThatFit) {
  TToolbarFixture f;
  f.Manager->SetStyle(bmsEnhanced);
  TgxBar* bar = f.AddBar("R", {60, 60, 60, 60});
  bar->SetVisible(true);
  Pump();
  TgxBarItemLinks* links = bar->GetItemLinks();
  ASSERT_TRUE(links->UsesRecentItems());
  // Link 2 is touched last and so is the most recent, yet the visible links keep their order on
  // the bar: 2, then 3.
  links->GetLink(3)->TouchRecent(false);
  links->GetLink(2)->TouchRecent(false);
  TgxBarControl* w = bar->GetControl();
  // Two links of 60 take 120 of the 150; a third would need 180.
  const TSize s = w->CalcFloatingSize(dsTop, 150);
  ASSERT_EQ(links->VisibleCount(), 2);
  EXPECT_EQ(links->VisibleLinks(0), links->GetLink(2));
  EXPECT_EQ(links->VisibleLinks(1), links->GetLink(3));
  EXPECT_LE(s.cx, 150);
  // Room for all: no limit.
  w->CalcFloatingSize(dsTop, 1000);
  EXPECT_EQ(links->VisibleCount(), 4);
}

TEST(ToolbarLayout, ClientItemsAndSeparatorPlacements) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("S", {40, 40, 40});
  bar->SetShowMark(false);
  bar->SetAllowQuickCustomizing(false);
  bar->SetVisible(true);
  Pump();
  TgxBarControl* w = bar->GetControl();
  TgxBarItemLinks* links = bar->GetItemLinks();
  // iaClient fills the rest of the row, never below its minimum.
  static_cast<TSizedItem*>(links->GetLink(2)->GetItem())->Align = iaClient;
  w->SetBounds(0, 0, 300, w->GetHeight());
  w->RecalcLayout();
  EXPECT_EQ(links->GetLink(2)->GetItemRect().Right, w->GetClientWidth());
  // iaCenter moves it by half the room left after it.
  static_cast<TSizedItem*>(links->GetLink(2)->GetItem())->Align = iaLeft;
  w->RecalcLayout();
  const TRect left = links->GetLink(2)->GetItemRect();
  static_cast<TSizedItem*>(links->GetLink(2)->GetItem())->Align = iaCenter;
  w->RecalcLayout();
  // With a left-aligned right edge at 120 and a client width of 300, for example, the link would
  // move by (300 - 120) / 2 = 90.
  EXPECT_EQ(links->GetLink(2)->GetItemRect().Left, left.Left + (w->GetClientWidth() - left.Right) / 2);
  EXPECT_EQ(links->GetLink(2)->GetItemRect().Width(), left.Width());
  static_cast<TSizedItem*>(links->GetLink(2)->GetItem())->Align = iaLeft;

  // A group start inside a row: a vertical line just before the link; at
  // the start of a lower row: a horizontal line above the row.
  links->GetLink(1)->SetBeginGroup(true);
  links->GetLink(2)->SetBeginGroup(true);
  bar->SetMultiLine(true);
  const Integer S = w->GetGroupSeparatorSize();
  const TSize frame = w->GetFrameExtents(dsTop);
  // Two links and one separator fit with 10 pixels to spare. The third link needs S + 40 more, so
  // it starts a lower row.
  w->SetBounds(0, 0, 40 + S + 40 + frame.cx + 10, w->GetHeight());
  w->RecalcViewInfo();
  TCustomgxBarControlViewInfo* vi = w->GetViewInfo();
  ASSERT_EQ(vi->SeparatorCount(), 2);
  TRect r1, r2;
  // The result gives the direction, true for a vertical line and false for a horizontal one; the
  // rectangle comes back through the second argument.
  EXPECT_TRUE(vi->GetSeparator(0, r1));
  EXPECT_EQ(r1.Right, links->GetLink(1)->GetItemRect().Left);
  EXPECT_EQ(r1.Width(), S);
  EXPECT_FALSE(vi->GetSeparator(1, r2));
  EXPECT_EQ(r2.Left, 0);
  EXPECT_EQ(r2.Bottom, links->GetLink(2)->GetItemRect().Top);
  EXPECT_EQ(r2.Height(), S);
}

}  // namespace
