/*
 * Checks the items that put other items into menus: sub-items, lists, extra-pane lists and
 * containers. Most cases call CreateLinks on a bare link collection, so the generated entries can
 * be read without opening a window. The last case opens a real popup menu and compares its links
 * before, during and after. Two ways of counting recur: an item index counts every line of a list,
 * a data index leaves out the separator lines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPopupMenu.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "gxCore.h"

using namespace bars_test;

namespace {

// Counts the re-evaluations of its links.
template <typename Base>
class TTestList : public Base {
 public:
  using Base::Base;
  // Counted before the base class does its work, so a change made inside the base call comes after
  // the count.
  void VisibleChanged() override {
    ++VisibleChanges;
    Base::VisibleChanged();
  }
  Integer VisibleChanges = 0;
};
using TTestListItem = TTestList<TgxBarListItem>;
using TTestExtraPaneList = TTestList<TgxBarExtraPaneListItem>;

struct TItemsFixture {
  // The registry gives the item controls.
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  // Uses Form, so it has to be declared after it: members are initialized in the order of
  // declaration.
  TgxBarManager* Manager = new TgxBarManager(Form);
  // The manager is not freed separately; it was created with the form as its owner and goes with
  // it.
  ~TItemsFixture() {
    TMenuCloser::CloseOpenMenus();
    FreeObject(Form);
  }
  // Turns links into text that can be compared in one step. A leading "|" marks a link that begins
  // a group, so "|&1 a" is the entry "&1 a" after a separator.
  std::vector<String> Captions(TgxBarItemLinks* Links, Integer From = 0) {
    std::vector<String> out;
    for (Integer i = From; i < Links->GetCount(); ++i) {
      TgxBarItemLink* link = Links->GetLink(i);
      out.push_back((link->GetStoredBeginGroup() ? "|" : "") + link->GetItem()->GetCaption());
    }
    return out;
  }
};

// Clears first, so a handler that calls it repeatedly does not pile up lines.
void SetLines(TStrings* Items, std::initializer_list<const char*> Lines) {
  Items->Clear();
  for (const char* line : Lines) Items->Add(line);
}

}  // namespace

TEST(BarSubItems, SubItemDefaultsAndRefusals) {
  TItemsFixture f;
  auto* a = new TgxBarSubItem(f.Form);
  auto* b = new TgxBarSubItem(f.Form);
  EXPECT_EQ(a->GetDefaultCaption(), "New SubItem");
  EXPECT_TRUE(a->GetShowCaption());
  a->SetHint("help");
  a->SetCaption("&File");
  EXPECT_EQ(a->GetHint(), "help");
  b->SetCaption("Edit");
  EXPECT_EQ(b->GetHint(), "");

  // From here on a contains b. Adding a to b would close a circle, and adding b to itself would be
  // the shortest one; both must be refused.
  a->GetItemLinks()->AddItem(b);
  for (TgxBarItem* item : {static_cast<TgxBarItem*>(a), static_cast<TgxBarItem*>(b)}) {
    try {
      b->GetItemLinks()->AddItem(item);
      // Reached when no exception came. FAIL records the failure and leaves the test.
      FAIL() << "accepted";
    } catch (const EgxException& e) {
      EXPECT_EQ(String(e.what()), "You cannot create recursive menus");
    }
  }
  // A refused call may leave a link behind, but no such link may carry an item.
  for (Integer i = 0; i < b->GetItemLinks()->GetCount(); ++i) EXPECT_EQ(b->GetItemLinks()->GetLink(i)->GetItem(), nullptr);

  a->SetBarSize(-4);
  EXPECT_EQ(a->GetBarSize(), 0);
  TgxBar* bar = f.Manager->GetBars()->Add();
  // With one bar in the manager 0 is the sole valid index. The value 1 is just past the end, and
  // like -2 and 5 it is turned into -1.
  for (Integer value : {-2, 1, 5}) {
    a->SetDetachingBar(value);
    EXPECT_EQ(a->GetDetachingBar(), -1) << value;
  }
  a->SetDetachingBar(0);
  EXPECT_EQ(a->DetachingBarObject(), bar);
  // After this notice the item no longer refers to the bar, and its index is back at -1.
  a->BarChanged(bar, true);
  EXPECT_EQ(a->GetDetachingBar(), -1);
}

TEST(BarSubItems, ListEntriesAreNumberedAndGrouped) {
  TItemsFixture f;
  auto* list = new TTestListItem(f.Form);
  SetLines(list->GetItems(), {"a", "-", "b"});
  TgxBarItemLinks target(f.Manager);
  list->CreateLinks(&target, 0, nullptr, true);
  EXPECT_EQ(f.Captions(&target), (std::vector<String>{"|&1 a", "|&2 b"}));
  EXPECT_EQ(target.GetLink(1)->GetItem()->GetTag(), 2);
  // Takes out what CreateLinks put in, so the same collection can serve the next list from index
  // 0.
  list->DeleteLinks(&target, 0);
  EXPECT_EQ(target.GetCount(), 0);

  // The tenth entry takes the letter A; without numbers only the text.
  auto* long_ = new TTestListItem(f.Form);
  for (Integer i = 0; i < 11; ++i) long_->GetItems()->Add("x" + std::to_string(i));
  long_->CreateLinks(&target, 0, nullptr, true);
  EXPECT_EQ(target.GetLink(8)->GetItem()->GetCaption(), "&9 x8");
  EXPECT_EQ(target.GetLink(9)->GetItem()->GetCaption(), "&A x9");
  EXPECT_EQ(target.GetLink(10)->GetItem()->GetCaption(), "&B x10");
  long_->DeleteLinks(&target, 0);
  auto* plain = new TTestListItem(f.Form);
  plain->SetShowNumbers(false);
  plain->SetShowCheck(true);
  // Set while the list is still empty. The value is kept and applies once the lines are there, so
  // "q" comes out checked.
  plain->SetItemIndex(1);
  SetLines(plain->GetItems(), {"p", "q"});
  plain->CreateLinks(&target, 0, nullptr, true);
  EXPECT_EQ(f.Captions(&target), (std::vector<String>{"|p", "q"}));
  auto* p = dynamic_cast<TgxBarButton*>(target.GetLink(0)->GetItem());
  auto* q = dynamic_cast<TgxBarButton*>(target.GetLink(1)->GetItem());
  ASSERT_TRUE(p != nullptr && q != nullptr);
  // Just the current entry gets the checked style; the others stay ordinary buttons.
  EXPECT_EQ(p->GetButtonStyle(), bsDefault);
  EXPECT_EQ(q->GetButtonStyle(), bsChecked);
  EXPECT_TRUE(q->GetDown());
}

TEST(BarSubItems, DataIndexSkipsSeparatorLines) {
  TItemsFixture f;
  auto* list = new TTestListItem(f.Form);
  EXPECT_EQ(list->GetDataIndex(), -1);
  // With no lines there is nothing to point at, so the item index stays -1.
  list->SetDataIndex(0);
  EXPECT_EQ(list->GetItemIndex(), -1);
  SetLines(list->GetItems(), {"a", "-", "b"});
  list->SetItemIndex(2);
  EXPECT_EQ(list->GetDataIndex(), 1);
  list->SetDataIndex(1);
  EXPECT_EQ(list->GetItemIndex(), 2);
  // Past the two entries the item index becomes 3, the number of lines and so no valid line.
  // Reading the data index back then gives -1.
  list->SetDataIndex(5);
  EXPECT_EQ(list->GetItemIndex(), 3);
  EXPECT_EQ(list->GetDataIndex(), -1);
}

TEST(BarSubItems, ClickingAnEntrySetsItemIndexFirstAndGetDataIsNotReentrant) {
  TItemsFixture f;
  auto* list = new TTestListItem(f.Form);
  std::vector<Integer> seen;
  list->OnClick = [&](TObject*) { seen.push_back(list->GetItemIndex()); };
  // Runs while the links are being created. Changing the lines here must not re-evaluate them,
  // which the unchanged counter proves.
  list->OnGetData = [&](TObject*) {
    const Integer before = list->VisibleChanges;
    SetLines(list->GetItems(), {"a", "-", "b"});
    EXPECT_EQ(list->VisibleChanges, before);
  };
  TgxBarItemLinks target(f.Manager);
  list->CreateLinks(&target, 0, nullptr, true);
  ASSERT_EQ(target.GetCount(), 2);
  target.GetLink(1)->GetItem()->DoClick();
  // The handler already sees index 2, the line of "b", so the index is stored before OnClick is
  // called.
  EXPECT_EQ(seen, (std::vector<Integer>{2}));
  // Outside OnGetData a change of the lines re-evaluates the links.
  const Integer before = list->VisibleChanges;
  list->GetItems()->Add("c");
  EXPECT_GT(list->VisibleChanges, before);
}

TEST(BarSubItems, ExtraPaneEntriesShowTheirFileNameWithoutText) {
  TItemsFixture f;
  auto* list = new TTestExtraPaneList(f.Form);
  list->SetCaption("Recent");
  auto* named = new TgxBarExtraPaneEntry;
  named->DisplayText = "Shown";
  auto* unnamed = new TgxBarExtraPaneEntry;
  unnamed->FileName = "C:\\data\\report.final.txt";
  unnamed->ImageIndex = 4;
  // Set up before the link collection below, so it runs after that collection is gone and the
  // entry objects outlive the links made from them.
  TScopeExit free([&] {
    delete named;
    delete unnamed;
  });
  list->GetItems()->AddObject("one", named);
  list->GetItems()->AddObject("two", unnamed);
  EXPECT_EQ(list->GetEntryDisplayText(0), "Shown");
  // The folder and the last extension are dropped, so "report.final.txt" becomes "report.final".
  EXPECT_EQ(list->GetEntryDisplayText(1), "report.final");
  // The event has the last word: a text it empties stays empty instead of falling back to another
  // name.
  list->OnGetEntryText = [](TObject*, Integer Index, String& Text) {
    if (Index == 0) Text.clear();
  };
  EXPECT_EQ(list->GetEntryDisplayText(0), "");

  TgxBarItemLinks target(f.Manager);
  list->CreateLinks(&target, 0, nullptr, true);
  // The caption label first, then the entries with their pictures.
  EXPECT_EQ(f.Captions(&target), (std::vector<String>{"Recent", "|&1 ", "&2 report.final"}));
  EXPECT_NE(dynamic_cast<TgxBarLabel*>(target.GetLink(0)->GetItem()), nullptr);
  EXPECT_EQ(target.GetLink(2)->GetItem()->GetImageIndex(), 4);
  EXPECT_EQ(target.GetLink(2)->GetItem()->GetPaintStyle(), psCaptionGlyph);
  // The hint is the string in the list, not the text shown, which the event has emptied for this
  // entry.
  EXPECT_EQ(target.GetLink(1)->GetItem()->GetHint(), "one");
}

TEST(BarSubItems, ContainerAndListItemsExpandInAMenuAndGiveThePlacesBack) {
  TItemsFixture f;
  auto* menu = new TgxBarPopupMenu(f.Form);
  TgxBarItemLinks* links = menu->GetItemLinks();
  auto* first = new TTestBarItem(f.Form);
  first->SetCaption("first");
  auto* list = new TTestListItem(f.Form);
  list->SetCaption("list");
  SetLines(list->GetItems(), {"a", "-", "b"});
  auto* container = new TgxBarContainerItem(f.Form);
  container->SetCaption("container");
  auto* inner = new TTestBarItem(f.Form);
  inner->SetCaption("inner");
  container->GetItemLinks()->AddItem(inner);
  auto* last = new TTestBarItem(f.Form);
  last->SetCaption("last");
  for (TgxBarItem* item : std::vector<TgxBarItem*>{first, list, container, last}) links->AddItem(item);
  // Taken before the menu opens, as the state the links must return to.
  const std::vector<String> original = f.Captions(links);

  // Returns with the menu still open, so the expanded links can be inspected.
  menu->PopupEx(100, 100, nullptr, false, nullptr, true, 0, 0);
  ASSERT_NE(menu->BarControl(), nullptr);
  EXPECT_EQ(f.Captions(links),
            (std::vector<String>{"first", "list", "|&1 a", "|&2 b", "container", "|inner", "last"}));
  // Each generated link can name the link it came from: "|&1 a" at index 2 points to the list at
  // index 1, which keeps its own place.
  EXPECT_EQ(links->GetLink(2)->GetMergeSource(), links->GetLink(1));
  menu->BarControl()->Close();
  EXPECT_EQ(f.Captions(links), original);
}
