/*
 * Tests how a bar item works with its links, its action, its manager and a designer. The fixture
 * builds a form that owns the manager and the items, adds a separate links collection, and turns
 * application exceptions into log entries. A click passes through the manager's handler and then
 * the item's own or its action. Property values flow from an action to the item until the item
 * gets its own, and go the other way through Assign. Several tests free one object and check that
 * the others have dropped their pointers to it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarManager.h"
#include "ActnList.h"
#include "Application.h"
#include "Forms.h"
#include "platform/rtl/Exceptions.h"

namespace {

// A button-like item with a Down state and a links collection of its own.
class TDownItem : public TgxBarItem {
 public:
  using TgxBarItem::TgxBarItem;
  bool HasDownState() const override { return true; }
  bool GetDown() const override { return Down; }
  void SetDown(bool Value) override { Down = Value; }
  // Null until a test fills OwnLinks, so by default the item has no links collection of its own.
  TgxBarItemLinks* GetItemLinks() const override { return OwnLinks.get(); }
  bool Down = false;
  std::unique_ptr<TgxBarItemLinks> OwnLinks;
};

// Members are initialised in declaration order, which matters here: the form first, then the
// manager on it, then the links built on the manager.
struct BarItemBase : ::testing::Test {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = new TgxBarManager(Form);
  std::unique_ptr<TgxBarItemLinks> Links = std::make_unique<TgxBarItemLinks>(Manager);
  std::vector<String> Log;
  // Application outlives the fixture, so its handler is kept here and put back at the end. The
  // replacement captures this and must not stay installed.
  TExceptionEvent SavedOnException = Application->OnException;

  BarItemBase() {
    Application->OnException = [this](TObject*, const std::exception& e) { Log.push_back(String("error ") + e.what()); };
  }
  ~BarItemBase() override {
    Application->OnException = SavedOnException;
    // The collection was built on the manager, so it goes while the manager still exists. Freeing
    // the form then takes the manager and the remaining items.
    Links.reset();
    FreeObject(Form);
  }
  TDownItem* NewItem(const String& Name = "") {
    auto* item = new TDownItem(Form);
    if (!Name.empty()) item->SetName(Name);
    return item;
  }
};

TEST_F(BarItemBase, FreeingAnItemFreesEveryLinkOfIt) {
  TgxBarItem* a = NewItem("A");
  TgxBarItem* b = NewItem("B");
  // A second collection shows that freeing an item reaches its links wherever they are.
  TgxBarItemLinks other(Manager);
  Links->AddItem(a);
  Links->AddItem(b);
  other.AddItem(a);
  EXPECT_EQ(a->LinkCount(), 2);
  EXPECT_EQ(a->Links(0)->GetLinks(), Links.get());
  // Two links mean indexes 0 and 1; one past the end gives null.
  EXPECT_EQ(a->Links(2), nullptr);
  FreeObject(a);
  EXPECT_EQ(Links->GetCount(), 1);
  EXPECT_EQ(other.GetCount(), 0);
  EXPECT_EQ(Links->VisibleCount(), 1);
  EXPECT_EQ(Links->GetLink(0)->GetItem(), b);
  // Item := nil frees the link.
  Links->GetLink(0)->SetItem(nullptr);
  EXPECT_EQ(Links->GetCount(), 0);
  EXPECT_EQ(b->LinkCount(), 0);
}

TEST_F(BarItemBase, ClickChain) {
  TgxBarItem* item = NewItem();
  Manager->OnClickItem = [&](TgxBarManager*, TgxBarItem*) { Log.push_back("manager"); };
  item->OnClick = [&](TObject*) { Log.push_back("item"); };
  item->DoClick();
  EXPECT_EQ(Log, (std::vector<String>{"manager", "item"}));

  Log.clear();
  item->SetEnabled(false);
  item->DoClick();
  EXPECT_TRUE(Log.empty());
  item->SetEnabled(true);

  // Failures go to the application and end the chain there.
  Manager->OnClickItem = [&](TgxBarManager*, TgxBarItem*) { throw std::runtime_error("in manager"); };
  EXPECT_NO_THROW(item->DoClick());
  EXPECT_EQ(Log, (std::vector<String>{"error in manager"}));
  Log.clear();
  Manager->OnClickItem = nullptr;
  item->OnClick = [&](TObject*) { throw std::runtime_error("in item"); };
  EXPECT_NO_THROW(item->DoClick());
  EXPECT_EQ(Log, (std::vector<String>{"error in item"}));
}

TEST_F(BarItemBase, ClickedLinkAroundTheClickAndAFreedScreenTip) {
  TgxBarItem* item = NewItem();
  TgxBarItemLink* link = Links->AddItem(item);
  TgxBarItemLink* seen = nullptr;
  // The clicked link is set just for the duration of the click. The handler sees it, and
  // afterwards it is null again, so it has to be read inside the handler.
  item->OnClick = [&](TObject*) { seen = item->GetClickedLink(); };
  item->ClickThroughLink(link);
  EXPECT_EQ(seen, link);
  EXPECT_EQ(item->GetClickedLink(), nullptr);
  // An item freed by its own click is left alone afterwards.
  item->OnClick = [&](TObject*) { FreeObject(item); };
  // Freeing the item frees its link too, so both local pointers are dead once this returns. The
  // collection's count is what can still be checked.
  item->ClickThroughLink(link);
  EXPECT_EQ(Links->GetCount(), 0);

  TgxBarItem* tipped = NewItem();
  // Created without an owner, so the test decides when it goes.
  auto* tip = new TComponent(nullptr);
  tipped->SetScreenTip(tip);
  FreeObject(tip);
  EXPECT_EQ(tipped->GetScreenTip(), nullptr);
}

TEST_F(BarItemBase, ClickThroughAnActionWithTheSameHandler) {
  TgxBarItem* item = NewItem();
  auto* action = new TAction(Form);
  std::vector<TObject*> senders;
  action->OnExecute = [&](TObject* Sender) { senders.push_back(Sender); };
  item->SetAction(action);
  // SetAction has put the action's OnExecute into OnClick. Running both would push two senders.
  // DoClick notices that they are the same and runs the action alone, so the sender is the action
  // and not the item.
  ASSERT_TRUE(item->OnClick);
  item->DoClick();
  EXPECT_EQ(senders, (std::vector<TObject*>{action}));  // once, through the action
  // Another handler runs itself.
  item->OnClick = [&](TObject* Sender) { senders.push_back(Sender); };
  item->DoClick();
  EXPECT_EQ(senders.back(), item);
  // A freed action leaves the item.
  FreeObject(action);
  EXPECT_EQ(item->GetAction(), nullptr);
}

TEST_F(BarItemBase, ActionValuesWithAndWithoutDefaultChecks) {
  // The action's values differ from an item's defaults, so a copied value can be told from an
  // untouched one.
  auto* action = new TAction(Form);
  action->SetCaption("&Save");
  action->SetEnabled(false);
  action->SetHelpContext(7);
  action->SetHint("Saves");
  action->SetImageIndex(3);
  action->SetShortCut(0x4053);
  action->SetVisible(false);
  action->SetChecked(true);
  action->OnExecute = [](TObject*) {};

  // Checking defaults: only what is still at its default follows.
  TDownItem* mine = NewItem();
  mine->SetCaption("Mine");
  mine->SetHint("Own hint");
  mine->SetShortCut(0x4041);
  mine->SetVisible(ivInCustomizing);
  mine->OnClick = [](TObject*) {};
  mine->ActionChange(action, true);
  EXPECT_EQ(mine->GetCaption(), "Mine");
  EXPECT_FALSE(mine->GetEnabled());
  EXPECT_EQ(mine->GetHelpContext(), 7);
  EXPECT_EQ(mine->GetHint(), "Own hint");
  EXPECT_EQ(mine->GetImageIndex(), 3);
  EXPECT_EQ(mine->GetShortCut(), 0x4041);
  EXPECT_EQ(mine->GetVisible(), ivInCustomizing);
  EXPECT_TRUE(mine->Down);
  EXPECT_FALSE(SameEventCode(mine->OnClick, action->OnExecute));

  // Without: everything is copied; the hint is the action's, not the caption's.
  TDownItem* all = NewItem();
  all->SetCaption("Mine");
  all->ActionChange(action, false);
  EXPECT_EQ(all->GetCaption(), "&Save");
  EXPECT_EQ(all->GetHint(), "Saves");
  EXPECT_EQ(all->GetShortCut(), 0x4053);
  // The action's visibility is a yes or no while the item knows three states; false becomes
  // ivNever.
  EXPECT_EQ(all->GetVisible(), ivNever);
  EXPECT_TRUE(SameEventCode(all->OnClick, action->OnExecute));
}

TEST_F(BarItemBase, LinkedValuesFollowTheActionAndAreNotStored) {
  auto* action = new TAction(Form);
  action->SetCaption("Open");
  action->SetHint("Opens");
  TgxBarItem* item = NewItem();
  item->SetAction(action);
  // A value that comes from the action need not be stored with the item, so right after SetAction
  // none of these are.
  EXPECT_FALSE(item->IsCaptionStored());
  EXPECT_FALSE(item->IsEnabledStored());
  EXPECT_FALSE(item->IsHintStored());
  EXPECT_FALSE(item->IsShortCutStored());
  EXPECT_FALSE(item->IsVisibleStored());
  EXPECT_FALSE(item->IsOnClickStored());
  action->SetCaption("Open file");
  action->SetEnabled(false);
  EXPECT_EQ(item->GetCaption(), "Open file");
  EXPECT_FALSE(item->GetEnabled());
  // A value of the item's own no longer follows, and is stored.
  item->SetCaption("Mine");
  EXPECT_TRUE(item->IsCaptionStored());
  action->SetCaption("Other");
  EXPECT_EQ(item->GetCaption(), "Mine");
  item->SetShortCut(0x4041);
  EXPECT_TRUE(item->IsShortCutStored());
  action->SetVisible(false);
  EXPECT_EQ(item->GetVisible(), ivNever);
  EXPECT_FALSE(item->IsVisibleStored());
}

TEST_F(BarItemBase, AssignToAnAction) {
  TDownItem* item = NewItem();
  item->SetCaption("&Print");
  item->SetHint("Prints");
  item->SetShortCut(0x4050);
  item->Down = true;
  item->SetVisible(ivInCustomizing);
  auto* action = new TAction(Form);
  // Starting from false makes the two outcomes distinct: ivInCustomizing leaves it false, and
  // ivAlways later turns it true.
  action->SetVisible(false);
  // The reverse direction: the action takes its values from the item, with the down state arriving
  // as Checked.
  action->Assign(item);
  EXPECT_EQ(action->GetCaption(), "&Print");
  EXPECT_EQ(action->GetHint(), "Prints");
  EXPECT_EQ(action->GetShortCut(), 0x4050);
  EXPECT_TRUE(action->GetChecked());
  EXPECT_FALSE(action->GetVisible());  // ivInCustomizing changes nothing
  item->SetVisible(ivAlways);
  action->Assign(item);
  EXPECT_TRUE(action->GetVisible());
}

TEST_F(BarItemBase, ShortCuts) {
  TDownItem* item = NewItem();
  item->SetShortCut(0x4053);
  Integer clicks = 0;
  item->OnClick = [&](TObject*) { ++clicks; };
  EXPECT_TRUE(item->DispatchShortCut(0x4053));
  EXPECT_EQ(clicks, 1);
  // A disabled item reports the short cut as not handled and runs no handler, so clicks stays at
  // 1.
  item->SetEnabled(false);
  EXPECT_FALSE(item->DispatchShortCut(0x4053));
  EXPECT_EQ(clicks, 1);
  item->SetEnabled(true);

  // An item's own links: every action updates first, then the links in order.
  item->OwnLinks = std::make_unique<TgxBarItemLinks>(Manager);
  TDownItem* first = NewItem();
  TDownItem* second = NewItem();
  item->OwnLinks->AddItem(first);
  item->OwnLinks->AddItem(second);
  auto* action = new TAction(Form);
  std::vector<String> order;
  action->OnUpdate = [&](TObject*) { order.push_back("update"); };
  // The handler and short cut are set after SetAction, so they are the item's own. The item named
  // first stands earlier in the collection but has no matching short cut, so its handler stays
  // silent.
  second->SetAction(action);
  second->OnClick = [&](TObject*) { order.push_back("second"); };
  second->SetShortCut(0x4058);
  first->OnClick = [&](TObject*) { order.push_back("first"); };
  EXPECT_TRUE(item->DispatchShortCut(0x4058));
  EXPECT_EQ(order, (std::vector<String>{"update", "second"}));
  // Zero stands for no short cut, so it must not match the item that was never given one.
  EXPECT_FALSE(item->OwnLinks->DispatchShortCut(0));
  // Released by hand while the manager surely exists; otherwise it would go along with the item,
  // during the destruction of the form.
  item->OwnLinks.reset();
}

TEST_F(BarItemBase, ParentComponentIsTheManagerOnlyWithACategory) {
  TgxBarItem* item = NewItem();
  EXPECT_FALSE(item->HasParent());
  item->SetCategory(0);
  EXPECT_EQ(item->GetParentComponent(), Manager);
  // A parent has to be a bar manager. The form is none, so the call throws instead of ignoring it.
  EXPECT_THROW(item->SetParentComponent(Form), EInvalidCast);
  item->SetParentComponent(Manager);
  EXPECT_EQ(item->GetBarManager(), Manager);
}

}  // namespace

namespace {

// A designer whose answer to a deletion request is set through Allow and starts as a refusal.
// Names come back unchanged.
struct TDeletingDesigner : IgxBarDesigner {
  bool Allow = false;
  String UniqueName(const String& BaseName) override { return BaseName; }
  bool CanDeleteComponent(TComponent*) override { return Allow; }
};

TEST_F(BarItemBase, DesignOperationsAndCommandLists) {
  TDownItem* item = NewItem();
  std::vector<TComponent*> owners;
  item->AddOwnerToList(owners);
  // The second call must not list the same owner twice.
  item->AddOwnerToList(owners);
  EXPECT_EQ(owners, (std::vector<TComponent*>{Form}));
  EXPECT_EQ(item->GetDesignOperations(), 0x0419);
  Links->AddItem(item);
  EXPECT_FALSE(item->HasSeveralLinks());
  Links->AddItem(item);
  EXPECT_TRUE(item->HasSeveralLinks());
  EXPECT_EQ(item->CurrentLink(), Links->GetLink(0));
  EXPECT_EQ(item->GetNextSelectable(), nullptr);  // only itself
  TgxBarItem* next = NewItem();
  Links->AddItem(next);
  EXPECT_EQ(item->GetNextSelectable(), next);
  EXPECT_EQ(next->GetNextSelectable(), item);  // wrapping
  // Takes out the link to next, so that both remaining links belong to item and the count can drop
  // to 0 below.
  Links->GetLink(2)->SetItem(nullptr);

  // Deleting: first the links, then (when the designer allows) the item.
  TDeletingDesigner designer;
  Manager->SetDesigner(&designer);
  TgxBarComponent* reference = item;
  EXPECT_TRUE(item->CanDeleteInDesigner());
  EXPECT_FALSE(item->CanDeleteInDesigner(true));
  // The first call finds links, removes them and succeeds although Allow is still false. With no
  // links left, the second call depends on the designer and is refused. The third frees the item
  // and sets the reference to null, after which the local item pointer is dead too.
  EXPECT_TRUE(item->DeleteFromDesigner(reference));
  EXPECT_EQ(reference, item);
  EXPECT_EQ(Links->GetCount(), 0);
  EXPECT_FALSE(item->DeleteFromDesigner(reference));
  designer.Allow = true;
  EXPECT_TRUE(item->DeleteFromDesigner(reference));
  EXPECT_EQ(reference, nullptr);
  // The designer is a local and dies before the fixture's manager, so it is detached here.
  Manager->SetDesigner(nullptr);

  // The run-time command list of a category: what counts as visible now.
  TgxBarItem* always = NewItem();
  TgxBarItem* customizing = NewItem();
  TgxBarItem* never = NewItem();
  // The items made earlier were given no category, so category 0 holds just these three.
  for (TgxBarItem* i : {always, customizing, never}) i->SetCategory(0);
  customizing->SetVisible(ivInCustomizing);
  never->SetVisible(ivNever);
  EXPECT_EQ(Manager->GetVisibleItemsByCategory(0), (std::vector<TgxBarItem*>{always}));
  // Customizing mode adds the ivInCustomizing item to the list, while ivNever stays out in both
  // modes.
  Manager->SetCustomizing(true);
  EXPECT_EQ(Manager->GetVisibleItemsByCategory(0), (std::vector<TgxBarItem*>{always, customizing}));
  Manager->SetCustomizing(false);
  // No item was put into category 5, and asking for it gives an empty list.
  EXPECT_TRUE(Manager->GetVisibleItemsByCategory(5).empty());
}

}  // namespace
