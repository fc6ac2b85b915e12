/*
 * Checks how the links of one bar are merged into another and taken out again, and how one link
 * collection is assigned to another. The merge tests fill a main and a child bar, call Merge and
 * compare the resulting link names as a comma-separated list, so both content and order count.
 * Some install OnMergeItemLink on the manager to watch or override the decision for a link.
 * UnMerge takes the same child bar that was passed to Merge.
 */
#include <gtest/gtest.h>

#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarManager.h"
#include "gxBarToolbars.h"
#include "ui/bars/testsupport/BarLayoutTestSupport.h"

using namespace bars_test;

namespace {

// A main bar and a child bar whose links merge into it.
struct TMergeForm : TLayoutForm {
  TgxBar* Main;
  TgxBar* Child;

  TMergeForm() : TLayoutForm(false) {
    Manager->SetStyle(bmsStandard);
    Main = AddBar("Main", dsTop);
    Child = AddBar("Child", dsTop);
  }
  // Kind and order are set on the item, not on its link, so they must be in place before Merge
  // reads them. The defaults give an item that is simply added.
  TTestBarItem* Item(const String& Name, TgxBarItemMergeKind Kind = mkAdd, Integer Order = 0) {
    TTestBarItem* item = AddItem(Name);
    item->SetMergeKind(Kind);
    item->SetMergeOrder(Order);
    return item;
  }
};

TEST(BarLinkMerging, AnMkNoneLinkAddsNothingUnlessTheEventSaysSo) {
  TMergeForm f;
  f.Main->GetItemLinks()->AddItem(f.Item("a"));
  f.Child->GetItemLinks()->AddItem(f.Item("n", mkNone));
  f.Child->GetItemLinks()->AddItem(f.Item("x"));
  f.Main->Merge(f.Child);
  EXPECT_EQ(TLayoutForm::Names(f.Main->GetItemLinks()), "a,x");
  f.Main->UnMerge(f.Child);
  EXPECT_EQ(TLayoutForm::Names(f.Main->GetItemLinks()), "a");

  std::vector<std::string> seen;
  // Kind and Index come in holding the default decision and are references, so what the handler
  // writes replaces it. It is installed only now so that the first merge shows the default alone.
  f.Manager->OnMergeItemLink = [&](TgxBarManager*, TgxBarItemLinks* Dst, TgxBarItemLinks* Src, TgxBarItemLink* Link,
                                   TgxBarItemMergeKind& Kind, Integer& Index) {
    EXPECT_EQ(Dst, f.Main->GetItemLinks());
    EXPECT_EQ(Src, f.Child->GetItemLinks());
    seen.push_back(Link->GetItem()->GetName() + ":" + std::to_string(Kind) + ":" + std::to_string(Index));
    if (Link->GetItem()->GetName() == "n") {
      Kind = mkAdd;
      Index = 0;
    }
  };
  f.Main->Merge(f.Child);
  // Kinds print as numbers: 2 is mkNone, 0 is mkAdd. "n" arrives with index -1 because it would
  // not be added. The handler puts it at 0, so the bar holds n,a when "x" is decided, and its
  // index is 2, the end.
  EXPECT_EQ(seen, (std::vector<std::string>{"n:2:-1", "x:0:2"}));
  EXPECT_EQ(TLayoutForm::Names(f.Main->GetItemLinks()), "n,a,x");
  // The added links record the bar they came from.
  EXPECT_EQ(f.Main->GetItemLinks()->GetLink(0)->GetMergedFromBar(), f.Child);
  // A link of the bar's own has no source bar, which tells it from the merged ones.
  EXPECT_EQ(f.Main->GetItemLinks()->GetLink(1)->GetMergedFromBar(), nullptr);
}

TEST(BarLinkMerging, MergeOrderPlacesAddedLinksAfterTheLastLinkOfLargestOrderNotAbove) {
  struct TCase {
    Integer Order;
    const char* Expected;
  } cases[] = {{4, "p1,p3,p5,q3,s"}, {2, "p1,s,p3,p5,q3"}, {0, "s,p1,p3,p5,q3"}, {9, "p1,p3,p5,s,q3"}};
  // The bar's orders are 1,3,5,3. For 4 the largest order not above it is 3, last held by q3, so
  // "s" follows q3. For 9 it is 5, so "s" follows p5 although q3 comes later. For 0 there is none
  // and "s" goes first.
  for (const TCase& c : cases) {
    TMergeForm f;
    for (auto [name, order] : {std::pair{"p1", 1}, {"p3", 3}, {"p5", 5}, {"q3", 3}})
      f.Main->GetItemLinks()->AddItem(f.Item(name, mkAdd, order));
    f.Child->GetItemLinks()->AddItem(f.Item("s", mkAdd, c.Order));
    f.Main->Merge(f.Child);
    EXPECT_EQ(TLayoutForm::Names(f.Main->GetItemLinks()), c.Expected) << c.Order;
  }
}

TEST(BarLinkMerging, DecisionsThatCannotBeDoneAreSkipped) {
  struct TCase {
    TgxBarItemMergeKind Kind;
    Integer Index;
  } cases[] = {{mkAdd, -1}, {mkAdd, 3}, {mkMergeByCaption, 7}, {mkMergeByCaption, 0}};
  // With two links in the main bar, -1 and 3 are no places to add at and 7 names no link to merge
  // with. Index 0 exists, but "a" has no menu to take the links.
  for (const TCase& c : cases) {
    TMergeForm f;
    f.Main->GetItemLinks()->AddItem(f.Item("a"));  // no sub-menu: not compatible
    f.Main->GetItemLinks()->AddItem(f.Item("b"));
    TTestSubItem* sub = f.AddSubItem("s");
    f.Child->GetItemLinks()->AddItem(sub);
    f.Manager->OnMergeItemLink = [&](TgxBarManager*, TgxBarItemLinks*, TgxBarItemLinks*, TgxBarItemLink*,
                                     TgxBarItemMergeKind& Kind, Integer& Index) {
      Kind = c.Kind;
      Index = c.Index;
    };
    f.Main->Merge(f.Child);
    EXPECT_EQ(TLayoutForm::Names(f.Main->GetItemLinks()), "a,b") << c.Kind << " " << c.Index;
  }
}

TEST(BarLinkMerging, SubItemsOfEqualCaptionMergeTheirMenusAndUnmergeTakesBackExactlyTheMergedLinks) {
  TMergeForm f;
  TTestSubItem* file = f.AddSubItem("file");
  file->SetMergeKind(mkMergeByCaption);
  file->SetCaption("&File");
  file->GetItemLinks()->AddItem(f.Item("open"));
  f.Main->GetItemLinks()->AddItem(file);
  f.Main->GetItemLinks()->AddItem(f.Item("help"));
  TTestSubItem* childFile = f.AddSubItem("childFile");
  childFile->SetMergeKind(mkMergeByCaption);
  // The two sub-items differ in name and match only by caption.
  childFile->SetCaption("&File");
  childFile->GetItemLinks()->AddItem(f.Item("print"));
  f.Child->GetItemLinks()->AddItem(childFile);
  f.Child->GetItemLinks()->AddItem(f.Item("extra"));
  f.Form->Show();
  // The child bar has to be visible first, or its hiding by Merge and its return after UnMerge
  // would prove nothing.
  f.Child->SetVisible(true);

  f.Main->Merge(f.Child);
  EXPECT_EQ(TLayoutForm::Names(f.Main->GetItemLinks()), "file,help,extra");
  EXPECT_EQ(TLayoutForm::Names(file->GetItemLinks()), "open,print");
  EXPECT_FALSE(f.Child->GetVisible());
  // Links placed after the merge stay.
  file->GetItemLinks()->AddItem(f.Item("late"));
  // The same item gets a second link here, so both the menu and the bar have a late link behind a
  // merged one. Cutting the lists back to their old length would lose it.
  f.Main->GetItemLinks()->AddItem(f.Manager->GetItemByName("late"));

  f.Main->UnMerge(f.Child);
  EXPECT_EQ(TLayoutForm::Names(f.Main->GetItemLinks()), "file,help,late");
  EXPECT_EQ(TLayoutForm::Names(file->GetItemLinks()), "open,late");
  EXPECT_EQ(TLayoutForm::Names(f.Child->GetItemLinks()), "childFile,extra");
  EXPECT_TRUE(f.Child->GetVisible());
}

}  // namespace

namespace {

// The class name marks the MDI system menu.
class TSystemMenuSubItem : public TTestBarItem {
  RTL_CLASS(TSystemMenuSubItem, TTestBarItem)

 public:
  using TTestBarItem::TTestBarItem;
};

TEST(BarLinkMerging, CollectionAssignKeepsTheSystemMenuFirstAndTheCopiedVisibility) {
  TMergeForm f;
  // Built directly because Item() creates plain TTestBarItem objects, which lack the class name
  // that matters here.
  auto* system = new TSystemMenuSubItem(f.Form);
  system->SetName("system");
  f.Main->GetItemLinks()->AddItem(system);
  f.Main->GetItemLinks()->AddItem(f.Item("a"));
  f.Child->GetItemLinks()->AddItem(f.Item("x"));
  f.Child->GetItemLinks()->AddItem(f.Item("y"))->SetVisible(false);
  f.Main->GetItemLinks()->Assign(f.Child->GetItemLinks());
  // "a" is replaced, while "system" keeps its place ahead of the copied links.
  EXPECT_EQ(TLayoutForm::Names(f.Main->GetItemLinks()), "system,x,y");
  EXPECT_TRUE(f.Main->GetItemLinks()->GetLink(1)->GetVisible());
  // The hidden state belongs to the link of "y" and is copied with it; index 2 because "system"
  // takes 0.
  EXPECT_FALSE(f.Main->GetItemLinks()->GetLink(2)->GetVisible());
  // Without a system menu first nothing is added.
  f.Child->GetItemLinks()->Assign(f.Main->GetItemLinks());
  EXPECT_EQ(TLayoutForm::Names(f.Child->GetItemLinks()), "system,x,y");
}

}  // namespace
