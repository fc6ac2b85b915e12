/*
 * Covers bar groups, component lists, background pictures and the basic properties of bar items.
 * Groups hold items and other groups: switches set on a group pass down through them, and a group
 * may not contain itself at any depth. Changes are counted through manager callbacks to show that
 * one switch causes one rebuild. Loading is a separate phase in which names and indexes are stored
 * as read and resolved later. The item tests follow the hint derived from the caption, the
 * position in the manager and the effect of customizing.
 */
#include <gtest/gtest.h>

#include "gxBarCategories.h"
#include "gxBarComponents.h"
#include "gxBarItems.h"
#include "gxBarManager.h"
#include "Forms.h"

namespace {

// Returns the message of an EgxException, or an empty string if F throws nothing. Exceptions
// outside that class pass through and fail the test.
String ErrorOf(const std::function<void()>& F) {
  try {
    F();
  } catch (const EgxException& e) {
    return e.what();
  }
  return "";
}

struct BarGroups : ::testing::Test {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = new TgxBarManager(Form);
  ~BarGroups() override { FreeObject(Form); }
  TgxBarItem* NewItem() { return new TgxBarItem(Form); }
};

TEST_F(BarGroups, RecursiveGroupsAreRefused) {
  TgxBarGroup* a = Manager->AddGroup();
  TgxBarGroup* b = Manager->AddGroup();
  TgxBarGroup* c = Manager->AddGroup();
  EXPECT_EQ(Manager->GetGroupCount(), 3);
  EXPECT_EQ(a->GetOwner(), Form);
  // Owner and parent differ: the form owns the group, while the manager is its parent component.
  EXPECT_EQ(a->GetParentComponent(), Manager);
  b->Add(a);
  EXPECT_EQ(ErrorOf([&] { a->Add(b); }), "You cannot create recursive groups");
  c->Add(b);
  // c holds b and b holds a, so adding c to a would close a loop over two levels.
  EXPECT_EQ(ErrorOf([&] { a->Add(c); }), "You cannot create recursive groups");  // through a nested group
  EXPECT_EQ(ErrorOf([&] { a->Add(a); }), "You cannot create recursive groups");
  EXPECT_EQ(a->GetCount(), 0);
  TgxBarItem* item = NewItem();
  a->Add(item);
  // A duplicate and a null are ignored without an error, so the count stays at 1.
  a->Add(item);
  a->Add(nullptr);
  EXPECT_EQ(a->GetCount(), 1);
  // A member that goes leaves the group.
  FreeObject(item);
  EXPECT_EQ(a->GetCount(), 0);
  // A freed group leaves both the group that contains it and the manager's list, which goes from 3
  // to 2.
  FreeObject(b);
  EXPECT_EQ(c->GetCount(), 0);
  EXPECT_EQ(Manager->GetGroupCount(), 2);
}

TEST_F(BarGroups, SwitchesReachNestedGroupsInsideOneUpdate) {
  TgxBarGroup* outer = Manager->AddGroup();
  TgxBarGroup* inner = Manager->AddGroup();
  TgxBarItem* a = NewItem();
  TgxBarItem* b = NewItem();
  outer->Add(a);
  outer->Add(inner);
  inner->Add(b);
  Integer passes = 0;
  Manager->OnUpdateBarsRebuild = [&](TgxBarManager*) { ++passes; };
  outer->SetEnabled(false);
  EXPECT_FALSE(a->GetEnabled());
  EXPECT_FALSE(inner->GetEnabled());
  EXPECT_FALSE(b->GetEnabled());
  // The nested group runs its own update inside the outer one, so all the changes together cost a
  // single pass.
  EXPECT_EQ(passes, 1);
  // A lock held by the caller absorbs the group's own, and the one pass comes at EndUpdate.
  Manager->BeginUpdate();
  outer->SetVisible(ivInCustomizing);
  Manager->EndUpdate();
  EXPECT_EQ(b->GetVisible(), ivInCustomizing);
  EXPECT_EQ(passes, 2);
  // A loading group opens no bracket; the nested one still does its own.
  outer->BeginLoading();
  outer->SetEnabled(true);
  outer->EndLoading();
  EXPECT_TRUE(b->GetEnabled());
  EXPECT_EQ(passes, 3);
}

TEST_F(BarGroups, ItemNamesReadWhileLoadingResolveInLoaded) {
  TgxBarGroup* group = Manager->AddGroup();
  TgxBarItem* a = NewItem();
  a->SetName("A");
  TgxBarItem* b = NewItem();
  b->SetName("B");
  group->BeginLoading();
  group->ReadItemNames({"B", "Missing", "A"});
  EXPECT_EQ(group->GetCount(), 0);
  // Until loading ends the group has only names, and it writes them back unchanged, including one
  // that matches no item.
  EXPECT_EQ(group->WriteItemNames(), (std::vector<String>{"B", "Missing", "A"}));
  group->EndLoading();
  ASSERT_EQ(group->GetCount(), 2);
  // Members follow the order of the names read and not the order of creation. The unknown name is
  // dropped, leaving B, A.
  EXPECT_EQ(group->GetItem(0), b);
  EXPECT_EQ(group->WriteItemNames(), (std::vector<String>{"B", "A"}));
  group->ReadItemNames({"A"});  // outside loading: at once, replacing
  EXPECT_EQ(group->WriteItemNames(), (std::vector<String>{"A"}));
}

TEST_F(BarGroups, ListsHearTheirComponentsChange) {
  TgxBarComponentList list;
  TgxBarItem* a = NewItem();
  std::vector<TgxBarComponent*> heard;
  list.OnComponentChanged = [&](TgxBarComponent* C, bool) { heard.push_back(C); };
  list.Add(a);
  a->SetEnabled(false);
  a->SetName("Renamed");
  // The change of the enabled state and the change of name are each reported once.
  EXPECT_EQ(heard, (std::vector<TgxBarComponent*>{a, a}));
  // An extracted component is no longer heard, so the next change adds nothing to the two entries.
  list.Extract(a);
  a->SetEnabled(true);
  EXPECT_EQ(heard.size(), 2u);
  list.Add(a);
  FreeObject(a);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(BarObjectList, UniqueEntriesAndCopies) {
  TObject a, b;
  TgxObjectList list;
  // AddUnique returns the new index, or -1 for a duplicate or a null.
  EXPECT_EQ(list.AddUnique(&a), 0);
  EXPECT_EQ(list.AddUnique(&a), -1);
  EXPECT_EQ(list.AddUnique(nullptr), -1);
  list.AddUnique(&b);
  EXPECT_EQ(list.GetItem(5), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);
  EXPECT_EQ(list.LastItem(), &b);
  TgxObjectList target;
  target.AddUnique(&b);
  list.Add(&a);  // a duplicate slipped in through the plain Add
  list.CopyTo(&target);
  // The source holds a, b, a and the target already has b. The unique target takes a once and ends
  // with 2, while the plain list below takes all 3.
  EXPECT_EQ(target.GetCount(), 2);
  // The list must not own its entries, because a and b live on the stack.
  TObjectList plain(false);
  list.CopyTo(&plain);
  EXPECT_EQ(plain.GetCount(), 3);
  EXPECT_EQ(TgxObjectList().LastItem(), nullptr);
}

TEST_F(BarGroups, BackgroundBarRunsTheStylePassSubMenuOnlyStores) {
  TgxBarBackgrounds* backgrounds = Manager->GetBackgrounds();
  Integer passes = 0;
  Manager->OnStyleChangePass = [&](TgxBarManager*) { ++passes; };
  TBitmap picture;
  picture.SetWidth(4);
  picture.SetHeight(4);
  // A sub-menu picture is only stored; nothing on the bars has to be restyled for it.
  backgrounds->SetSubMenu(&picture);
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(backgrounds->GetSubMenu()->GetWidth(), 4);
  backgrounds->SetBar(&picture);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(backgrounds->GetBar()->GetWidth(), 4);
  backgrounds->GetBar()->SetWidth(8);  // a later change of the picture too
  // One change of the picture may report more than once, so only a lower bound is checked.
  EXPECT_GE(passes, 2);
}

}  // namespace

namespace {

struct BarItems : ::testing::Test {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = new TgxBarManager(Form);
  ~BarItems() override { FreeObject(Form); }
};

// Stands for an item that opens a menu; for such an item the caption does not fill in an empty
// hint.
class TSubItem : public TgxBarItem {
 public:
  using TgxBarItem::TgxBarItem;
  bool IsSubItem() const override { return true; }
};

TEST_F(BarItems, CaptionAndHintTable) {
  // The hint follows the caption if it is empty or if its part before "|" equals the cleaned old
  // caption. In the second row "&Old" cleans to "Old", which matches, so that part becomes "Open"
  // and the long text stays. In the third row the hint differs and is kept.
  const struct {
    const char* OldCaption;
    const char* OldHint;
    const char* NewCaption;
    const char* NewHint;
  } rows[] = {
      {"", "", "&Open...", "Open"},
      {"&Old", "Old|long text", "&Open...", "Open|long text"},
      {"&Old", "Something else", "&Open...", "Something else"},
      {"Old", "Old", "Save &As...", "Save As"},
      {"Old", "", "R&&D", "R&D"},
  };
  for (const auto& r : rows) {
    TgxBarItem item(Form);
    item.SetCaption(r.OldCaption);
    item.SetHint(r.OldHint);
    item.SetCaption(r.NewCaption);
    EXPECT_EQ(item.GetHint(), r.NewHint) << r.NewCaption;
  }
  TSubItem sub(Form);
  sub.SetCaption("&Open...");
  EXPECT_EQ(sub.GetHint(), "");
  TgxBarItem item(Form);
  item.SetCaption("A&b...c...&d");
  // Only the first accelerator mark and the first ellipsis are removed; later ones stay in the
  // text.
  EXPECT_EQ(item.GetCleanCaption(), "Abc...&d");
}

TEST_F(BarItems, MergeOrderCategoryAndCustomizing) {
  auto* item = new TgxBarItem(Form);
  EXPECT_EQ(item->GetCategory(), -1);
  item->SetMergeOrder(-5);
  EXPECT_EQ(item->GetMergeOrder(), 0);
  item->SetCategory(-1);
  item->SetCategory(3);  // beyond the one category: ignored
  EXPECT_EQ(item->GetCategory(), -1);
  item->BeginLoading();
  item->SetCategory(3);  // while loading: stored as is
  item->EndLoading();
  EXPECT_EQ(item->GetCategory(), 3);

  // Placement next to the last item of the category: L + 1 when L < P, else L.
  Manager->GetCategories()->Add("Second");
  auto* a = new TgxBarItem(Form);
  auto* b = new TgxBarItem(Form);
  auto* c = new TgxBarItem(Form);
  a->SetCategory(0);  // items: item a b c -> a is alone in 0
  b->SetCategory(1);
  c->SetCategory(0);  // last of 0 is a (index 1) < c (index 3): goes to 2
  EXPECT_EQ(c->IndexInManager(), 2);
  // The manager now holds item, a, c, b. Moving a to the front puts it before b, which tests the
  // other direction of the placement rule.
  a->MoveInManager(0);
  a->SetCategory(1);  // last of 1 is b (index 3) > a (index 0): goes to 3
  EXPECT_EQ(a->IndexInManager(), 3);

  c->SetEnabled(false);
  item->SetCategoryIndex(-1);
  item->SetEnabled(false);
  // Customizing makes a disabled item report itself enabled, but only if it has a category: c is
  // in 0 and item is in none. Designing lifts this and shows the stored value again.
  Manager->SetCustomizing(true);
  EXPECT_TRUE(c->GetEnabled());
  EXPECT_FALSE(item->GetEnabled());
  Manager->SetDesigning(true);
  EXPECT_FALSE(c->GetEnabled());
  Manager->SetDesigning(false);

  // Visibility while customizing and at run time.
  c->SetVisible(ivInCustomizing);
  EXPECT_TRUE(c->CanBeVisible());
  Manager->SetCustomizing(false);
  EXPECT_FALSE(c->CanBeVisible());
  c->SetVisible(ivNever);
  // ivNever stays hidden even while customizing, unlike ivInCustomizing above.
  Manager->SetCustomizing(true);
  EXPECT_FALSE(c->CanBeVisible());
  Manager->SetCustomizing(false);
}

}  // namespace

TEST_F(BarGroups, ItemsAreWrittenUnlessTheAncestorHasTheSameMembers) {
  TgxBarGroup* group = Manager->AddGroup();
  TgxBarGroup* ancestor = Manager->AddGroup();
  TgxBarItem* a = NewItem();
  a->SetName("A");
  TgxBarItem* b = NewItem();
  b->SetName("B");
  group->Add(a);
  group->Add(b);
  EXPECT_TRUE(group->ShouldWriteItems(nullptr));
  EXPECT_TRUE(group->ShouldWriteItems(ancestor));
  ancestor->Add(b);
  ancestor->Add(a);
  EXPECT_TRUE(group->ShouldWriteItems(ancestor));  // another order
  // Removing b and adding it again puts it last, so the ancestor now has A, B like the group, and
  // nothing needs to be written.
  ancestor->Remove(b);
  ancestor->Add(b);
  EXPECT_FALSE(group->ShouldWriteItems(ancestor));
  // An inherited group being loaded answers with the names it read.
  group->BeginLoading();
  group->ReadItemNames({"A"});
  EXPECT_EQ(group->WriteItemNames(), (std::vector<String>{"A"}));
  // The comparison uses the pending name list, A alone, which differs from the ancestor's A, B
  // although the old members are still in the group.
  EXPECT_TRUE(group->ShouldWriteItems(ancestor));
  group->EndLoading();
}

TEST_F(BarGroups, IndexMovesTheGroupInTheManagersList) {
  TgxBarGroup* a = Manager->AddGroup();
  TgxBarGroup* b = Manager->AddGroup();
  EXPECT_EQ(b->GetIndex(), 1);
  b->SetIndex(0);
  EXPECT_EQ(Manager->GetGroup(0), b);
  // Moving b to the front pushed a from 0 to 1.
  EXPECT_EQ(a->GetIndex(), 1);
  a->SetIndex(5);  // out of range: stays
  EXPECT_EQ(a->GetIndex(), 1);
}
