#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/Forms.h"
#include "ui/bars/gxBarItemLinks.h"
#include "ui/bars/gxBarManager.h"
#include "ui/bars/tests/TestBarControl.h"

using namespace bars_test;

namespace {

// Links A, B, C, D of a manager in a personalising style.
struct TLinksFixture {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = new TgxBarManager(Form);
  std::unique_ptr<TgxBarItemLinks> Links = std::make_unique<TgxBarItemLinks>(Manager);

  explicit TLinksFixture(Integer Count = 4) {
    Manager->SetStyle(bmsEnhanced);
    for (Integer i = 0; i < Count; ++i) {
      auto* item = new TTestBarItem(Form);
      item->SetName(String(1, static_cast<char>('A' + i)));
      item->SetCaption(String("&") + static_cast<char>('A' + i));
      Links->AddItem(item);
    }
  }
  ~TLinksFixture() {
    Links.reset();
    FreeObject(Form);
  }
  TgxBarItemLink* Link(Integer I) const { return Links->GetLink(I); }
  // The visible links' item names.
  String Visible() const {
    String s;
    for (Integer i = 0; i < Links->VisibleCount(); ++i) s += Links->VisibleLinks(i)->GetItem()->GetName();
    return s;
  }
  String RecentOrder() const {
    std::vector<TgxBarItemLink*> order(Links->GetCount());
    for (Integer i = 0; i < Links->GetCount(); ++i) order[Link(i)->RecentIndex()] = Link(i);
    String s;
    for (auto* l : order) s += l->GetItem()->GetName();
    return s;
  }
};

}  // namespace

TEST(BarItemLinks, GroupLinesAndLookups) {
  TLinksFixture f(3);
  f.Link(0)->SetBeginGroup(true);
  f.Link(1)->SetBeginGroup(true);
  f.Link(1)->SetVisible(false);
  EXPECT_FALSE(f.Link(0)->GetBeginGroup());  // the first visible link never
  EXPECT_TRUE(f.Link(1)->GetBeginGroup());   // hidden, its own flag
  EXPECT_TRUE(f.Link(2)->GetBeginGroup());   // after a hidden link that begins a group
  f.Link(1)->SetBeginGroup(false);
  EXPECT_FALSE(f.Link(2)->GetBeginGroup());

  EXPECT_EQ(f.Links->IndexOfItemName("C"), 2);
  EXPECT_EQ(f.Links->IndexOfItemName("c"), -1);
  f.Links->Move(0, 2);
  EXPECT_EQ(f.Links->IndexOfItemName("A"), 2);
  f.Links->Move(0, 3);  // out of range: nothing
  f.Links->Move(1, 1);
  EXPECT_EQ(f.Links->IndexOfItemName("A"), 2);
}

TEST(BarItemLinks, Accelerators) {
  TLinksFixture f(1);
  auto* item = f.Link(0)->GetItem();
  const struct {
    const char* Caption;
    Word Key;
    TShiftState Shift;
    bool Match;
  } rows[] = {
      {"&Open", 'O', {}, true},
      {"&Open", 'O', {ssShift}, true},
      {"&Open", 'O', {ssCtrl}, false},
      {"&Open", 'P', {}, false},
      {"Open", 'O', {}, false},
      {"&1 file", '1', {}, true},
      {"&1 file", '1', {ssShift}, false},
  };
  for (const auto& r : rows) {
    item->SetCaption(r.Caption);
    EXPECT_EQ(f.Link(0)->MatchesAccelerator(r.Key, r.Shift), r.Match) << &r - rows;
  }
}

TEST(BarItemLinks, RecentLinksShowInCollectionOrder) {
  TLinksFixture f;
  EXPECT_EQ(f.Visible(), "ABCD");
  f.Link(2)->TouchRecent(true);
  f.Link(0)->TouchRecent(true);
  EXPECT_EQ(f.RecentOrder(), "ACBD");
  f.Links->SetRecentItemCount(2);
  EXPECT_EQ(f.Visible(), "AC");
  f.Links->SetRecentItemCount(0);
  EXPECT_EQ(f.Visible(), "");
  f.Links->RestoreRecentItemCount();
  EXPECT_EQ(f.Visible(), "AC");
  f.Links->SetRecentItemCount(-1);
  EXPECT_EQ(f.Visible(), "ABCD");

  // A link no longer most recently used goes to the end of the order.
  f.Link(0)->SetMostRecentlyUsed(false);
  EXPECT_EQ(f.Link(0)->GetUseCount(), 0u);
  EXPECT_EQ(f.RecentOrder(), "CBDA");
  f.Link(3)->SetRecentIndex(99);  // clamped to the last place
  EXPECT_EQ(f.RecentOrder(), "CBAD");

  // The standard style never personalises.
  f.Manager->SetStyle(bmsStandard);
  EXPECT_FALSE(f.Links->UsesRecentItems());
  f.Links->SetRecentItemCount(2);
  EXPECT_EQ(f.Links->GetRecentItemCount(), -1);
  EXPECT_EQ(f.Visible(), "ABCD");
}

TEST(BarItemLinks, RecentItemCountFromUseCounts) {
  TLinksFixture f;
  const Cardinal counts[] = {10, 2, 8, 0};
  for (Integer i = 0; i < 4; ++i) f.Link(i)->SetUseCount(counts[i]);
  f.Link(2)->SetRecentIndex(0);
  f.Link(0)->SetRecentIndex(0);
  ASSERT_EQ(f.RecentOrder(), "ACBD");
  // Threshold 0 + (10 - 0) * 50%: A and C qualify.
  f.Manager->SetMostRecentItemsPercents(50);
  EXPECT_EQ(f.Links->CalcRecentItemCount(), 2);
  // At 100% the smallest count qualifies: the whole menu.
  f.Manager->SetMostRecentItemsPercents(100);
  EXPECT_EQ(f.Links->CalcRecentItemCount(), -1);

  // The links that can be visible move to the front.
  f.Link(1)->SetVisible(false);
  f.Links->CompactRecentOrder();
  EXPECT_EQ(f.RecentOrder(), "ACDB");
}
