/*
 * Checks a collection of item links: which links are visible and in what order, where group lines
 * fall, how accelerator keys find a link, and what happens when a link's item, overrides or owner
 * state change. The fixture fills a collection with items named A, B, C and so on, and tests read
 * the result back as a string of item names. Visibility depends on state shared through the
 * manager, such as its style, the percentage for recent items and the customizing switch, as well
 * as on each link's own flags. Owners written for single tests decide whether an item is accepted
 * and whether the collection acts as a toolbar.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "Forms.h"
#include "ui/bars/testsupport/TestBarControl.h"

using namespace bars_test;

namespace {

// Links A, B, C, D of a manager in a personalising style.
struct TLinksFixture {
  TForm* Form = NewForm<TForm>(nullptr);
  // Members are initialised in the order they are declared, and each one here needs the one before
  // it.
  TgxBarManager* Manager = new TgxBarManager(Form);
  std::unique_ptr<TgxBarItemLinks> Links = std::make_unique<TgxBarItemLinks>(Manager);

  explicit TLinksFixture(Integer Count = 4) {
    // Recent-item limits have no effect in the standard style, so the tests on personalising
    // depend on this.
    Manager->SetStyle(bmsEnhanced);
    for (Integer i = 0; i < Count; ++i) {
      auto* item = new TTestBarItem(Form);
      item->SetName(String(1, static_cast<char>('A' + i)));
      // Item 2, for example, is named C and captioned "&C", so its name and its accelerator letter
      // agree.
      item->SetCaption(String("&") + static_cast<char>('A' + i));
      Links->AddItem(item);
    }
  }
  ~TLinksFixture() {
    // The collection refers to the manager, which the form owns, so it goes first.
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
    // Turns the link-to-place mapping around. It relies on the recent indexes being a permutation
    // of 0 to count - 1, so that each slot is filled exactly once.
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
  // C had its line only from the hidden B, so clearing B's flag removes it.
  EXPECT_FALSE(f.Link(2)->GetBeginGroup());

  EXPECT_EQ(f.Links->IndexOfItemName("C"), 2);
  // This lookup is case-sensitive, unlike the manager's lookup behind SetItemName.
  EXPECT_EQ(f.Links->IndexOfItemName("c"), -1);
  // Moving the first link to place 2 turns ABC into BCA.
  f.Links->Move(0, 2);
  EXPECT_EQ(f.Links->IndexOfItemName("A"), 2);
  f.Links->Move(0, 3);  // out of range: nothing
  f.Links->Move(1, 1);
  EXPECT_EQ(f.Links->IndexOfItemName("A"), 2);
}

TEST(BarItemLinks, Accelerators) {
  TLinksFixture f(1);
  auto* item = f.Link(0)->GetItem();
  // Shift is ignored for a letter but not for a digit, Ctrl blocks the match, and a caption
  // without an ampersand has no accelerator.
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
    // The pointer difference prints the row number on failure.
    EXPECT_EQ(f.Link(0)->MatchesAccelerator(r.Key, r.Shift), r.Match) << &r - rows;
  }
}

TEST(BarItemLinks, RecentLinksShowInCollectionOrder) {
  TLinksFixture f;
  EXPECT_EQ(f.Visible(), "ABCD");
  f.Link(2)->TouchRecent(true);
  f.Link(0)->TouchRecent(true);
  // Touching C gives CABD, then touching A gives ACBD, so the last one touched leads.
  EXPECT_EQ(f.RecentOrder(), "ACBD");
  f.Links->SetRecentItemCount(2);
  EXPECT_EQ(f.Visible(), "AC");
  f.Links->SetRecentItemCount(0);
  EXPECT_EQ(f.Visible(), "");
  // Brings back the limit of 2 that was in force before the menu was emptied.
  f.Links->RestoreRecentItemCount();
  EXPECT_EQ(f.Visible(), "AC");
  // A limit of -1 means no limit.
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
  // The standard style ignores the requested 2 and keeps reporting no limit.
  EXPECT_EQ(f.Links->GetRecentItemCount(), -1);
  EXPECT_EQ(f.Visible(), "ABCD");
}

TEST(BarItemLinks, RecentItemCountFromUseCounts) {
  TLinksFixture f;
  const Cardinal counts[] = {10, 2, 8, 0};
  for (Integer i = 0; i < 4; ++i) f.Link(i)->SetUseCount(counts[i]);
  // C goes to the front first and A after it: ABCD becomes CABD and then ACBD.
  f.Link(2)->SetRecentIndex(0);
  f.Link(0)->SetRecentIndex(0);
  ASSERT_EQ(f.RecentOrder(), "ACBD");
  // Threshold 0 + (10 - 0) * 50%: A and C qualify.
  f.Manager->SetMostRecentItemsPercents(50);
  // The threshold is 5. In recent order the counts are 10, 8, 2 and 0, so the first two places
  // reach it.
  EXPECT_EQ(f.Links->CalcRecentItemCount(), 2);
  // At 100% the smallest count qualifies: the whole menu.
  f.Manager->SetMostRecentItemsPercents(100);
  EXPECT_EQ(f.Links->CalcRecentItemCount(), -1);

  // The links that can be visible move to the front.
  f.Link(1)->SetVisible(false);
  f.Links->CompactRecentOrder();
  // Hidden B drops behind D, while A, C and D keep their order among themselves.
  EXPECT_EQ(f.RecentOrder(), "ACDB");
}

namespace {

class TSeparatorItem : public TTestBarItem {
 public:
  using TTestBarItem::TTestBarItem;
  bool IsSeparator() const override { return true; }
};

// An owner that refuses items named "Refused" as a recursive menu would.
struct TRefusingOwner : IgxBarLinksOwner {
  // Message is filled only on refusal, and its text is what the exception thrown by SetItem
  // carries.
  bool CanContainItem(TgxBarItem* Item, String& Message) override {
    if (Item->GetName() != "Refused") return true;
    Message = "You cannot create recursive menus";
    return false;
  }
  TComponent* GetOwnerComponent() override { return nullptr; }
  TgxBarItemLinks* GetItemLinks() override { return nullptr; }
};

String Names(TgxBarItemLinks* Links, bool Visible) {
  String s;
  // The visible list and the list of links that could be visible each have their own count, so
  // count and accessor must be chosen together.
  const Integer n = Visible ? Links->VisibleCount() : Links->CanVisibleCount();
  for (Integer i = 0; i < n; ++i) {
    TgxBarItemLink* l = Visible ? Links->VisibleLinks(i) : Links->CanVisibleLinks(i);
    s += l->GetItem()->IsSeparator() ? String("|") : l->GetItem()->GetName();
  }
  return s;
}

}  // namespace

TEST(BarItemLinks, SeparatorsAndGroupLines) {
  TLinksFixture f(0);
  auto add = [&](bool Separator, const char* Name) {
    TTestBarItem* item = Separator ? new TSeparatorItem(f.Form) : new TTestBarItem(f.Form);
    item->SetName(Name);
    return f.Links->AddItem(item);
  };
  add(true, "S1");
  add(false, "A");
  add(true, "S2");
  add(true, "S3");
  TgxBarItemLink* b = add(false, "B");
  add(true, "S4");
  f.Links->RefreshVisibleLists();
  // Of S1 A S2 S3 B S4, the doubled separator shrinks to one and the trailing one goes, while the
  // leading one stays.
  EXPECT_EQ(Names(f.Links.get(), true), "|A|B");
  EXPECT_EQ(Names(f.Links.get(), false), "|A|B");
  f.Links->BeginUpdate();
  f.Links->RefreshVisibleLists();
  // A refresh inside an update leaves out this thinning, and so does customizing below, so all
  // four separators show.
  EXPECT_EQ(Names(f.Links.get(), true), "|A||B|");
  f.Links->EndUpdate();
  f.Manager->SetCustomizing(true);
  EXPECT_EQ(Names(f.Links.get(), true), "|A||B|");
  f.Manager->SetCustomizing(false);
  EXPECT_EQ(Names(f.Links.get(), true), "|A|B");
  // A link right after a separator item draws no second line.
  b->SetBeginGroup(true);
  EXPECT_FALSE(b->GetBeginGroup());
  f.Link(0)->SetBeginGroup(true);
  EXPECT_FALSE(f.Link(0)->GetBeginGroup());  // the first visible link never
}

TEST(BarItemLinks, SettingTheItem) {
  TRefusingOwner owner;
  TLinksFixture f(0);
  // This second collection has the refusing owner. Its events arrive through the same manager as
  // those of the fixture's empty collection.
  TgxBarItemLinks links(f.Manager, &owner);
  std::vector<String> events;
  f.Manager->OnItemLinkAdd = [&](TgxBarManager*, TgxBarItemLink*) { events.push_back("add"); };
  f.Manager->OnItemLinkDelete = [&](TgxBarManager*, TgxBarItemLink*) { events.push_back("delete"); };
  f.Manager->OnItemLinkChange = [&](TgxBarManager*, TgxBarItemLink*) { events.push_back("change"); };
  auto* good = new TTestBarItem(f.Form);
  good->SetName("Good");
  auto* refused = new TTestBarItem(f.Form);
  refused->SetName("Refused");
  TgxBarItemLink* link = links.AddItem(good);
  EXPECT_EQ(events, (std::vector<String>{"add"}));  // inside the collection's own update
  events.clear();
  try {
    // The old item is let go before the new one is checked, so a refusal leaves the link empty
    // rather than back on Good.
    link->SetItem(refused);
    ADD_FAILURE() << "refusal expected";
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "You cannot create recursive menus");
  }
  EXPECT_EQ(link->GetItem(), nullptr);  // stays without item
  EXPECT_EQ(good->LinkCount(), 0);
  EXPECT_EQ(events, (std::vector<String>{"change"}));  // told also on refusal
  events.clear();
  link->SetItem(nullptr);  // no item already: nothing changes
  EXPECT_EQ(links.GetCount(), 1);
  link->SetItem(good);
  events.clear();
  // Taking the item away from a link that has one removes the whole link from the collection, so
  // this pointer is not used again.
  link->SetItem(nullptr);
  EXPECT_EQ(links.GetCount(), 0);
  EXPECT_EQ(events, (std::vector<String>{"delete"}));
  events.clear();
  // Not while loading, not while the manager goes.
  f.Manager->BeginLoading();
  links.Add();
  f.Manager->EndLoading();
  EXPECT_TRUE(events.empty());
  links.Clear();
  // The handlers capture events, which is destroyed before links and the fixture, so they are
  // taken off while it still exists.
  f.Manager->OnItemLinkAdd = nullptr;
  f.Manager->OnItemLinkChange = nullptr;
  f.Manager->OnItemLinkDelete = nullptr;

  // A manager going away frees its items' links without telling.
  TForm* form = NewForm<TForm>(nullptr);
  auto* manager = new TgxBarManager(form);
  // The collection is not owned by the form, so it can be examined after its manager is gone.
  auto survivor = std::make_unique<TgxBarItemLinks>(manager);
  survivor->AddItem(new TTestBarItem(form));
  manager->OnItemLinkDelete = [&](TgxBarManager*, TgxBarItemLink*) { events.push_back("delete while going"); };
  events.clear();
  FreeObject(form);
  EXPECT_TRUE(events.empty());
  // The item went with the form and took its link along, and the collection has let go of the
  // manager pointer.
  EXPECT_EQ(survivor->GetCount(), 0);
  EXPECT_EQ(survivor->GetManager(), nullptr);
}

TEST(BarItemLinks, PerPlaceOverrides) {
  TLinksFixture f(2);
  TgxBarItemLink* link = f.Link(0);
  // Setting the value already in effect records no override.
  link->SetUserWidth(0);  // the effective width already
  EXPECT_TRUE(link->GetUserDefine().Empty());
  link->SetUserWidth(40);
  link->SetUserCaption("Mine");
  link->SetUserPaintStyle(psCaptionGlyph);
  EXPECT_EQ(link->GetUserDefine(), (TgxBarUserDefines{udCaption, udPaintStyle, udWidth}));
  EXPECT_EQ(link->GetCaption(), "Mine");
  EXPECT_EQ(link->GetWidth(), 40);
  EXPECT_EQ(link->GetPaintStyle(), psCaptionGlyph);
  // Removing a kind resets its override.
  link->SetUserDefine({udCaption});
  EXPECT_EQ(link->GetUserWidth(), 0);
  EXPECT_EQ(link->GetUserPaintStyle(), psStandard);
  EXPECT_EQ(link->GetCaption(), "Mine");
  // With no overrides left, the caption comes from the item again.
  link->SetUserDefine({});
  EXPECT_EQ(link->GetUserCaption(), "");
  EXPECT_EQ(link->GetCaption(), "&A");

  // Copying from the customizing link, kind by kind.
  TgxBarItemLink* source = f.Link(1);
  source->SetUserPaintStyle(psCaption);
  source->SetPosition(ipContinuesRow);
  source->SetViewLevels({ivlSmallIcon});
  source->SetButtonGroup(bgpStart);
  source->SetDistributed(false);
  source->SetBeginGroup(true);
  source->SetMostRecentlyUsed(false);
  link->SetUserCaption("X");
  // Kind 0 copies nothing from the source here; it clears the link's own overrides, including the
  // caption just set.
  link->ApplyCustomization(0, source);
  EXPECT_TRUE(link->GetUserDefine().Empty());
  for (Integer kind = 1; kind <= 13; ++kind) link->ApplyCustomization(kind, source);
  // The caption lands on the item itself, so it would show at every link of that item without a
  // caption of its own.
  EXPECT_EQ(link->GetItem()->GetCaption(), "&B");  // 4: set on the item
  EXPECT_EQ(link->GetUserPaintStyle(), psCaption);
  EXPECT_EQ(link->GetPosition(), ipContinuesRow);
  EXPECT_EQ(link->GetViewLevels(), TgxBarItemViewLevels{ivlSmallIcon});
  EXPECT_EQ(link->GetButtonGroup(), bgpStart);
  EXPECT_FALSE(link->GetDistributed());
  EXPECT_TRUE(link->GetStoredBeginGroup());
  EXPECT_FALSE(link->GetMostRecentlyUsed());
}

TEST(BarItemLinks, PassGroupToNext) {
  const struct {
    // At a later place the next link ends up with a line if either of the two had one. At the
    // first place it ends up with just what the first link had.
    Integer Index;
    bool OwnGroup, NextGroup, NextAfter;
  } rows[] = {
      {0, false, true, false},  // at the first place the next drops its line
      {0, true, false, true},   // ... or takes ours when it has none
      {0, false, false, false},
      {1, true, false, true},
      {1, false, true, true},
      {1, false, false, false},
  };
  for (const auto& r : rows) {
    TLinksFixture f(3);
    f.Link(r.Index)->SetBeginGroup(r.OwnGroup);
    f.Link(r.Index + 1)->SetBeginGroup(r.NextGroup);
    f.Link(r.Index)->PassGroupToNext();
    // Reads the stored flag, because GetBeginGroup also weighs visibility and neighbours and could
    // hide the result.
    EXPECT_EQ(f.Link(r.Index + 1)->GetStoredBeginGroup(), r.NextAfter) << &r - rows;
  }
  TLinksFixture f(2);
  f.Link(1)->SetBeginGroup(true);
  f.Link(1)->PassGroupToNext();  // the last: nothing
  EXPECT_TRUE(f.Link(1)->GetStoredBeginGroup());
}

TEST(BarItemLinks, MenuAcceleratorWalkTestsTheStartLast) {
  TLinksFixture f(3);
  f.Link(0)->GetItem()->SetCaption("&Save");
  f.Link(1)->GetItem()->SetCaption("&Open");
  f.Link(2)->GetItem()->SetCaption("&Send");
  // The default start is link 0, which also matches S, but the walk tests links 1 and 2 before
  // coming back to it.
  EXPECT_EQ(f.Links->FindAccelLink('S', {}), f.Link(2));  // from the first: the next S
  EXPECT_EQ(f.Links->FindAccelLink('S', {}, f.Link(2)), f.Link(0));
  EXPECT_EQ(f.Links->FindAccelLink('S', {ssAlt}, f.Link(0)), f.Link(2));  // Alt does not count
  EXPECT_EQ(f.Links->FindAccelLink('O', {}, f.Link(1)), f.Link(1));      // the start last
  f.Link(1)->GetItem()->SetEnabled(false);
  // A disabled item is passed over even though its caption matches.
  EXPECT_EQ(f.Links->FindAccelLink('O', {}), nullptr);
}

TEST(BarItemLinks, ToolbarAcceleratorWalkStartsAfterTheStart) {
  // IsToolbarOwner makes the collection search by toolbar rules instead of the menu rules of the
  // test above.
  struct : IgxBarLinksOwner {
    bool CanContainItem(TgxBarItem*, String&) override { return true; }
    TComponent* GetOwnerComponent() override { return nullptr; }
    TgxBarItemLinks* GetItemLinks() override { return nullptr; }
    bool IsToolbarOwner() const override { return true; }
  } owner;
  TForm* form = NewForm<TForm>(nullptr);
  form->SetBounds(40, 40, 300, 260);
  auto* manager = new TgxBarManager(form);
  TgxBarItemLinks links(manager, &owner);
  for (const char* caption : {"&Save", "&Open", "&Send"}) {
    auto* item = new TTestBarItem(form);
    item->SetCaption(caption);
    links.AddItem(item);
  }
  EXPECT_FALSE(links.ShowsAllLinks());
  auto* bar = new TTestBarControl(form);
  bar->AssignItemLinks(&links);
  bar->SetParent(form);
  bar->SetBounds(10, 10, 120, 200);
  // The toolbar walk needs the bar's window; until there is one, even a matching caption finds
  // nothing.
  EXPECT_EQ(links.FindAccelLink('S', {}), nullptr);  // no window yet
  form->Show();
  bar->Show();
  bar->HandleNeeded();
  bar->Layout();
  // Without a start the first link is tested first, where the menu walk would have answered with
  // link 2.
  EXPECT_EQ(links.FindAccelLink('S', {}), links.GetLink(0));
  EXPECT_EQ(links.FindAccelLink('S', {}, links.GetLink(0)), links.GetLink(2));
  EXPECT_EQ(links.FindAccelLink('S', {}, links.GetLink(2)), links.GetLink(0));
  EXPECT_EQ(links.FindAccelLink('O', {}, links.GetLink(1)), links.GetLink(1));  // after one full turn
  EXPECT_EQ(links.FindAccelLink('O', {ssCtrl}), nullptr);
  // The bar uses links and the form owns the manager, so both are freed while links is still in
  // scope.
  FreeObject(bar);
  FreeObject(form);
}

TEST(BarItemLinks, RecentItemCountTable) {
  // Use counts in recent order A, B, C, D; the count of links shown.
  const struct {
    // The threshold is the smallest count plus (100 - Percents)% of the spread, with fractions
    // dropped: for 9, 5, 3, 1 at 95 that is 1 + 8 * 5 / 100 = 1. The result is the last place that
    // reaches it, plus one. In the row with a single 7 the third place qualifies, so the two zeros
    // before it are shown as well.
    Cardinal Counts[4];
    Integer Percents;
    Integer Expected;
  } rows[] = {
      {{9, 5, 3, 1}, 50, 2},    // threshold 1 + 4 = 5
      {{9, 5, 3, 1}, 95, -1},   // threshold 1: all four, shown as all
      {{9, 5, 3, 1}, 0, 1},     // threshold 9
      {{4, 4, 4, 4}, 50, -1},   // one count: everything
      {{0, 0, 7, 0}, 50, 3},    // the last qualifying place counts
      {{10, 0, 0, 0}, 100, -1},
  };
  for (const auto& r : rows) {
    TLinksFixture f;
    for (Integer i = 0; i < 4; ++i) f.Link(i)->SetUseCount(r.Counts[i]);
    f.Manager->SetMostRecentItemsPercents(r.Percents);
    EXPECT_EQ(f.Links->CalcRecentItemCount(), r.Expected) << &r - rows;
  }
  TLinksFixture f;
  f.Manager->SetStyle(bmsStandard);
  // The standard style answers -1 whatever the use counts are.
  EXPECT_EQ(f.Links->CalcRecentItemCount(), -1);
}

namespace {

// An owner component whose loading state the test sets.
class TStateComponent : public TComponent {
 public:
  using TComponent::TComponent;
  using TComponent::IncludeState;
  using TComponent::ExcludeState;
};

}  // namespace

TEST(BarItemLinks, InheritedPartsReadTheirItemByNameAndTheBarTakesDistribution) {
  TLinksFixture f(2);
  TStateComponent owner(nullptr);
  struct TOwner : IgxBarLinksOwner {
    // Has no initial value, so it must be set before the collection is given this owner.
    TComponent* Component;
    bool CanContainItem(TgxBarItem*, String&) override { return true; }
    TComponent* GetOwnerComponent() override { return Component; }
    TgxBarItemLinks* GetItemLinks() override { return nullptr; }
  } linksOwner;
  linksOwner.Component = &owner;
  TgxBarItemLinks links(f.Manager, &linksOwner);
  TgxBarItemLink* link = links.AddItem(f.Link(0)->GetItem());
  // Only the name is stored; the link keeps item A until the owner is in a state where the name
  // decides.
  link->SetItemName("b");  // case-insensitive in the manager
  EXPECT_EQ(link->GetItem()->GetName(), "A");
  owner.IncludeState(csLoading);
  owner.IncludeState(csAncestor);
  // While the owner is loading as an ancestor, the item is looked up by the stored name, which
  // gives B. With csReading added, the link answers with its directly set item again.
  EXPECT_EQ(link->GetItem()->GetName(), "B");
  owner.IncludeState(csReading);
  EXPECT_EQ(link->GetItem()->GetName(), "A");
  owner.ExcludeState(csReading);
  owner.ExcludeState(csAncestor);
  owner.ExcludeState(csLoading);

  link->SetDistributed(false);
  // A link that is not distributed by the bar is listed here, and the list empties once the bar
  // takes over.
  EXPECT_EQ(links.DistributionList(), (std::vector<TgxBarItemLink*>{link}));
  // Cleared so that the later check shows SetDistributedByBar itself marks the manager as
  // modified.
  f.Manager->SetModified(false);
  link->SetDistributedByBar(true);
  EXPECT_TRUE(link->GetDistributed());
  EXPECT_TRUE(links.DistributionList().empty());
  EXPECT_TRUE(f.Manager->GetModified());
}

TEST(BarItemLinks, AssigningACollectionCopiesLinksAndTheirVisibility) {
  TLinksFixture f(2);
  f.Link(0)->SetBeginGroup(true);
  f.Link(1)->SetVisible(false);
  f.Links->Add();  // a link without item
  TgxBarItemLinks copy(f.Manager);
  // This link is there to be replaced: after Assign the count is 3, not 4.
  copy.AddItem(f.Link(0)->GetItem());
  copy.Assign(f.Links.get());
  ASSERT_EQ(copy.GetCount(), 3);
  EXPECT_EQ(copy.GetLink(0)->GetItem(), f.Link(0)->GetItem());
  EXPECT_TRUE(copy.GetLink(0)->GetStoredBeginGroup());
  EXPECT_FALSE(copy.GetLink(1)->GetVisible());
  EXPECT_EQ(copy.GetLink(2)->GetItem(), nullptr);
  // B stays hidden in the copy and the link without an item is not counted, so only A shows.
  EXPECT_EQ(copy.VisibleCount(), 1);
  // One link is in the source and one in the copy; the link added before Assign no longer counts.
  EXPECT_EQ(f.Link(0)->GetItem()->LinkCount(), 2);
}
