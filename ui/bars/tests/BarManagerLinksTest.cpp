// The manager over its link collections: the broken-link check, the
// customizing switch and the selected item control.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "Forms.h"
#include "TestSeams.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"

using namespace bars_test;

namespace {

// Answers for whoever holds a link collection. Toolbar is the part that varies: the broken-link
// check looks at a collection with no item behind it when the flag is true and skips it when
// false.
struct TToolbarOwner : IgxBarLinksOwner {
  bool Toolbar = true;
  bool CanContainItem(TgxBarItem*, String&) override { return true; }
  TComponent* GetOwnerComponent() override { return nullptr; }
  TgxBarItemLinks* GetItemLinks() override { return nullptr; }
  bool IsToolbarOwner() const override { return Toolbar; }
};

// An item with a link collection of its own. Until a test fills Own, GetItemLinks returns null, as
// for an item without links.
class TItemWithLinks : public TTestBarItem {
 public:
  using TTestBarItem::TTestBarItem;
  TgxBarItemLinks* GetItemLinks() const override { return Own.get(); }
  std::unique_ptr<TgxBarItemLinks> Own;
};

class TTestToolbar : public TTestBarControl {
 public:
  using TTestBarControl::TTestBarControl;
  Integer GetBarKind() override { return 0; }
};

TEST(BarManagerLinks, BrokenLinksAtDesignTime) {
  TForm* form = NewForm<TForm>(nullptr);
  form->SetName("Form1");
  auto* manager = new TgxBarManager(form);
  manager->SetName("gxBarManager1");
  auto* item = new TItemWithLinks(form);
  item->Own = std::make_unique<TgxBarItemLinks>(manager);
  item->Own->AddItem(new TTestBarItem(form));
  // Add without an item makes a broken link. The item's collection now holds two links, one good
  // and one broken, so a deletion must leave exactly one.
  item->Own->Add();
  TToolbarOwner toolbar, menu;
  menu.Toolbar = false;
  TgxBarItemLinks bar(manager, &toolbar), popup(manager, &menu);
  bar.Add();
  popup.Add();  // neither an item's nor a toolbar's: not looked at
  form->SetDesigning(true);

  std::vector<String> asked;
  // The hook captures this by reference, so each later assignment changes the reply to the next
  // question.
  Integer answer = IDNO;
  SetMessageBoxHook([&](const String& Text, const String& Caption, UINT Flags) {
    asked.push_back(Text);
    EXPECT_EQ(Caption, "Halvory");
    EXPECT_EQ(Flags, static_cast<UINT>(MB_ICONWARNING | MB_YESNOCANCEL));
    return answer;
  });
  // The check runs when a loading bracket closes, so an empty bracket is enough to repeat it.
  auto load = [&] {
    manager->BeginLoading();
    manager->EndLoading();
  };
  load();
  // Two collections hold a broken link, the item's and the toolbar's, yet the user is asked once.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0],
            "Form1.gxBarManager1 has broken bar item links. These links are not associated with any bar item, and may "
            "cause problems when creating a bar layout.\r\n\r\nDo you want to delete broken bar item links?");
  EXPECT_EQ(item->Own->GetCount(), 2);  // No keeps them
  answer = IDCANCEL;
  // Cancel leaves the load by an EAbort and deletes nothing.
  EXPECT_THROW(load(), EAbort);
  EXPECT_EQ(bar.GetCount(), 1);
  answer = IDYES;
  // Cleared first, so that the flag seen below can come only from this load.
  manager->SetModified(false);
  load();
  EXPECT_EQ(item->Own->GetCount(), 1);
  EXPECT_EQ(bar.GetCount(), 0);
  EXPECT_EQ(popup.GetCount(), 1);
  EXPECT_TRUE(manager->GetModified());
  asked.clear();
  load();  // nothing broken: no question
  EXPECT_TRUE(asked.empty());
  // Not at run time.
  form->SetDesigning(false);
  // A new broken link, so the silence that follows is due to the design flag and not to a lack of
  // broken links.
  bar.Add();
  load();
  EXPECT_TRUE(asked.empty());
  // The hook refers to locals of this test and has to go before they do.
  SetMessageBoxHook(nullptr);
  // bar and popup live on the stack and outlast the form, so their links are dropped while the
  // manager and the items still exist.
  bar.Clear();
  popup.Clear();
  item->Own.reset();
  FreeObject(form);
}

// Two toolbars of two items each on a shown form.
struct TTwoBars {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = new TgxBarManager(Form);
  TToolbarOwner Owner;
  std::unique_ptr<TgxBarItemLinks> Links[2];
  TTestToolbar* Bars[2] = {};

  // The links are filled before a toolbar takes them, and the handle and layout come last, so that
  // the links have their controls once the constructor ends. The toolbars stand at x = 10 and 140,
  // each 120 wide.
  TTwoBars() {
    Form->SetBounds(40, 40, 300, 260);
    for (Integer b = 0; b < 2; ++b) {
      Links[b] = std::make_unique<TgxBarItemLinks>(Manager, &Owner);
      for (Integer i = 0; i < 2; ++i) Links[b]->AddItem(new TTestBarItem(Form));
      Bars[b] = new TTestToolbar(Form);
      Bars[b]->AssignItemLinks(Links[b].get());
      Bars[b]->SetParent(Form);
      Bars[b]->SetBounds(10 + 130 * b, 10, 120, 200);
    }
    Form->Show();
    for (TTestToolbar* bar : Bars) {
      bar->Show();
      bar->HandleNeeded();
      bar->Layout();
    }
    Pump();
  }
  // Toolbars go before the collections they point to, and those before the form that owns the
  // manager and the items.
  ~TTwoBars() {
    for (TTestToolbar* bar : Bars) FreeObject(bar);
    for (auto& l : Links) l.reset();
    FreeObject(Form);
  }
  // Null when the link has no control at the moment. Fetch it again after a rebuild instead of
  // keeping the old pointer.
  TgxBarItemControl* Control(Integer B, Integer I) const { return Links[B]->GetLink(I)->GetControl(); }
};

TEST(BarManagerLinks, CustomizingShowsCustomizingItemsAndRebuildsTheToolbars) {
  TTwoBars f;
  TgxBarItem* hidden = f.Links[0]->GetLink(1)->GetItem();
  hidden->SetVisible(ivInCustomizing);
  EXPECT_EQ(f.Control(0, 1), nullptr);
  EXPECT_EQ(f.Links[0]->VisibleCount(), 1);
  std::vector<bool> formCalls;
  f.Manager->OnCustomizingForm = [&](TgxBarManager* Sender, bool Show) {
    EXPECT_EQ(Sender->IsCustomizing(), Show);
    formCalls.push_back(Show);
  };
  // The second toolbar is the one counted: none of its own items changes visibility, so a higher
  // count shows that the switch rebuilds it regardless.
  const Integer rebuilds = f.Bars[1]->RebuildCount;
  f.Manager->SetCustomizing(true);
  EXPECT_EQ(f.Links[0]->VisibleCount(), 2);
  EXPECT_NE(f.Control(0, 1), nullptr);
  EXPECT_GT(f.Bars[1]->RebuildCount, rebuilds);
  f.Manager->SetCustomizing(true);  // unchanged: nothing
  EXPECT_EQ(formCalls, (std::vector<bool>{true}));
  // A customization form of its own already open: not again.
  f.Manager->SetCustomizing(false);
  f.Manager->CustomizingFormExists = [] { return true; };
  f.Manager->SetCustomizing(true);
  EXPECT_FALSE(f.Manager->IsCustomizing());
  // The false comes from switching off above. The refused attempt adds no entry.
  EXPECT_EQ(formCalls, (std::vector<bool>{true, false}));
  EXPECT_EQ(f.Control(0, 1), nullptr);
}

TEST(BarManagerLinks, SelectingElsewhereClearsTheOldBarWhileCustomizing) {
  TTwoBars f;
  TgxBarItemControl* first = f.Control(0, 0);
  // The bar's selected control and the manager's selected item are separate, so both are set to
  // start from a consistent state.
  f.Bars[0]->SetSelectedItemControl(first);
  f.Manager->SetSelectedItem(first);
  f.Manager->SetSelectedItem(f.Control(1, 0));
  EXPECT_EQ(f.Bars[0]->GetSelectedControl(), first);  // at run time the old bar keeps it
  f.Manager->SetCustomizing(true);
  // Customizing rebuilt the toolbars, so the control is looked up anew.
  first = f.Control(0, 0);
  f.Bars[0]->SetSelectedItemControl(first);
  f.Manager->SetSelectedItem(first);
  f.Manager->SetSelectedItem(f.Control(0, 1));  // the same bar: left alone
  EXPECT_EQ(f.Bars[0]->GetSelectedControl(), first);
  f.Manager->SetSelectedItem(f.Control(1, 1));
  EXPECT_EQ(f.Bars[0]->GetSelectedControl(), nullptr);
  EXPECT_EQ(f.Manager->SelectedItem(), f.Control(1, 1));
  // The manager lets go of the control before the rebuild and the fixture's teardown.
  f.Manager->SetSelectedItem(nullptr);
  f.Manager->SetCustomizing(false);
}

}  // namespace
