/*
 * Exercises the collection, list and component base classes by changing them and comparing the
 * notifications they send with an expected sequence. The fixture records changes of a component
 * collection whose items belong to a form, and TListEvents does the same for component lists. A
 * change with a null item stands for the whole collection, which is how several changes under a
 * lock are reported as one. The remaining tests cover sorting, ownership, event order, interface
 * counting, hidden links and destruction.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/Strings.h"
#include "uiClasses.h"

namespace {

// ---------------------------------------------------------------- component collection fixture

class TBarHost;

class TBarItem : public TuiComponentCollectionItem {
  RTL_CLASS(TBarItem, TuiComponentCollectionItem)
 public:
  using TuiComponentCollectionItem::TuiComponentCollectionItem;
  // Defined below TBarHost, because it needs that class to be complete.
  TuiComponentCollection* GetParentCollection(TComponent* ParentComponent) override;
  // A source of another class is ignored without an error, and Value stays as it was.
  void Assign(TPersistent* Source) override {
    if (auto* s = dynamic_cast<TBarItem*>(Source)) Value = s->Value;
  }
  Integer Value = 0;
};

// Serves as an item of the wrong class for Bars. It does not override GetParentCollection, which
// matters when a parent is set on it.
class TOtherItem : public TuiComponentCollectionItem {
  RTL_CLASS(TOtherItem, TuiComponentCollectionItem)
 public:
  using TuiComponentCollectionItem::TuiComponentCollectionItem;
};

class TBarHost : public TComponent {
 public:
  using TComponent::TComponent;
  // The item class given here decides what AppendItem creates and which items are accepted.
  TuiComponentCollection Bars{this, TBarItem::StaticClass()};
};

// Any parent other than a TBarHost, null included, yields no collection.
TuiComponentCollection* TBarItem::GetParentCollection(TComponent* ParentComponent) {
  auto* host = dynamic_cast<TBarHost*>(ParentComponent);
  return host != nullptr ? &host->Bars : nullptr;
}

// One recorded notification. Item may point to a component that has since been freed, so it is
// compared by address and never followed.
struct TChange {
  TuiComponentCollectionItem* Item;
  TuiCollectionChange Action;
  bool operator==(const TChange&) const = default;
};

class ComponentCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    host = new TBarHost(&form);
    // The handler only records, so each test can compare the complete sequence, including its
    // length.
    host->Bars.OnChange = [this](TObject* sender, TuiComponentCollectionItem* item, TuiCollectionChange action) {
      EXPECT_EQ(sender, &host->Bars);
      changes.push_back({item, action});
    };
  }
  std::vector<TChange> changes;  // declared first: the form's teardown still reports
  TComponent form{nullptr};
  // Owned by form, so no test has to free it, although one does so on purpose.
  TBarHost* host = nullptr;
};

TEST_F(ComponentCollection, AddAndFreeNotifyOnceEach) {
  TuiComponentCollectionItem* item = host->Bars.AppendItem();
  // The item is owned by the form, not by the host. The host is its parent through the collection,
  // so ownership and parentage differ here.
  EXPECT_EQ(item->GetOwner(), &form);
  EXPECT_EQ(item->GetCollection(), &host->Bars);
  EXPECT_EQ(item->GetParentComponent(), host);
  EXPECT_TRUE(item->HasParent());
  EXPECT_EQ(item->GetIndex(), 0);
  EXPECT_EQ(changes, (std::vector<TChange>{{item, uinAdded}}));
  changes.clear();
  // Deleting an item directly is allowed: it takes itself out of its collection and reports this
  // as an extraction.
  delete item;
  EXPECT_EQ(changes, (std::vector<TChange>{{item, uinExtracted}}));
  EXPECT_EQ(host->Bars.GetCount(), 0);
}

TEST_F(ComponentCollection, LockedChangesGiveOneChangeWhenUnlocked) {
  host->Bars.LockChanges();
  TuiComponentCollectionItem* a = host->Bars.AppendItem();
  host->Bars.AppendItem();
  delete a;
  EXPECT_TRUE(changes.empty());
  // With false the pending changes are dropped, although an item was added and another freed in
  // the meantime.
  host->Bars.UnlockChanges(false);
  EXPECT_TRUE(changes.empty());
  // Locks are counted. After two locks the first unlock reports nothing, even with true, and only
  // the second sends the single change.
  host->Bars.LockChanges();
  host->Bars.LockChanges();
  host->Bars.UnlockChanges(true);  // still locked once
  EXPECT_TRUE(changes.empty());
  host->Bars.UnlockChanges(true);
  EXPECT_EQ(changes, (std::vector<TChange>{{nullptr, uinChanged}}));
}

TEST_F(ComponentCollection, IdentifiersOnlyIncrease) {
  TuiComponentCollectionItem* a = host->Bars.AppendItem();
  TuiComponentCollectionItem* b = host->Bars.AppendItem();
  EXPECT_EQ(a->GetID(), 0);
  EXPECT_EQ(b->GetID(), 1);
  delete b;
  // The freed identifier 1 is not given out again: the new item sits at index 1 but gets
  // identifier 2.
  EXPECT_EQ(host->Bars.AppendItem()->GetID(), 2);
}

TEST_F(ComponentCollection, MovingReportsAWholeCollectionChangeOnlyWhenTheIndexChanges) {
  TuiComponentCollectionItem* a = host->Bars.AppendItem();
  TuiComponentCollectionItem* b = host->Bars.AppendItem();
  changes.clear();
  // The item is already at index 0, so nothing moves and nothing is reported.
  a->SetIndex(0);
  EXPECT_TRUE(changes.empty());
  a->SetIndex(1);
  EXPECT_EQ(host->Bars.GetItem(0), b);
  EXPECT_EQ(changes, (std::vector<TChange>{{nullptr, uinChanged}}));
  changes.clear();
  // With false the change concerns this item alone, so the notification carries the item instead
  // of null.
  b->Changed(false);
  EXPECT_EQ(changes, (std::vector<TChange>{{b, uinChanged}}));
}

TEST_F(ComponentCollection, ItemsOfAnotherClassAreNotInserted) {
  // The form owns this item and frees it, since the collection does not take it in.
  auto* other = new TOtherItem(&form);
  host->Bars.InsertItem(other);
  EXPECT_EQ(host->Bars.GetCount(), 0);
  EXPECT_EQ(other->GetCollection(), nullptr);
  EXPECT_TRUE(changes.empty());
  // This item class names no parent collection.
  EXPECT_THROW(other->SetParentComponent(host), EAbstractError);
  // An item without a collection has index -1.
  EXPECT_EQ(other->GetIndex(), -1);
}

TEST_F(ComponentCollection, ClearFreesTheItemsWithOneChange) {
  for (int i = 0; i < 3; ++i) host->Bars.AppendItem();
  // The items are components of the form, so its component count shows that Clear really freed
  // them and did not just unlink them.
  Integer before = form.GetComponentCount();
  changes.clear();
  host->Bars.Clear();
  EXPECT_EQ(host->Bars.GetCount(), 0);
  EXPECT_EQ(form.GetComponentCount(), before - 3);
  EXPECT_EQ(changes, (std::vector<TChange>{{nullptr, uinChanged}}));
}

TEST_F(ComponentCollection, AssignCopiesItemByItem) {
  TComponent sourceForm(nullptr);
  auto* sourceHost = new TBarHost(&sourceForm);
  // The values 7 and 8 reach the target through TBarItem::Assign, which copies Value.
  for (Integer v : {7, 8}) static_cast<TBarItem*>(sourceHost->Bars.AppendItem())->Value = v;
  host->Bars.AppendItem();
  changes.clear();
  host->Bars.Assign(&sourceHost->Bars);
  // The target started with one item and ends with two, the count of the source.
  ASSERT_EQ(host->Bars.GetCount(), 2);
  EXPECT_EQ(static_cast<TBarItem*>(host->Bars.GetItem(1))->Value, 8);
  EXPECT_EQ(changes, (std::vector<TChange>{{nullptr, uinChanged}}));
  TPersistent other;
  // Only another component collection can be assigned; a plain persistent object raises a
  // conversion error.
  EXPECT_THROW(host->Bars.Assign(&other), EConvertError);
}

TEST_F(ComponentCollection, FreeingTheHostFirstLeavesNoDanglingItems) {
  host->Bars.AppendItem();
  host->Bars.AppendItem();
  // This count includes the host and its two items, so all three must be gone afterwards.
  Integer before = form.GetComponentCount();
  delete host;  // its collection frees the items, silently
  EXPECT_EQ(form.GetComponentCount(), before - 3);
}

// ---------------------------------------------------------------- component list

struct TListEvents {
  // Counts the notifications sent for single items, which a lock or a Clear does not merge, unlike
  // those in Changes.
  int Notifies = 0;
  std::vector<std::pair<TComponent*, TuiCollectionChange>> Changes;
  void Attach(TuiComponentList& list) {
    list.OnNotify = [this](TObject*, TComponent*, TListNotification) { ++Notifies; };
    list.OnChange = [this](TObject*, TComponent* c, TuiCollectionChange change) { Changes.push_back({c, change}); };
  }
};

TEST(ComponentList, ClearingFiveItemsGivesFiveNotificationsAndOneChange) {
  TComponent form(nullptr);
  TuiComponentList list;
  for (int i = 0; i < 5; ++i) list.Add(new TComponent(&form));
  // Events are attached after the list is filled, so the five additions are not counted.
  TListEvents events;
  events.Attach(list);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(events.Notifies, 5);
  ASSERT_EQ(events.Changes.size(), 1u);
  EXPECT_EQ(events.Changes[0], std::make_pair(static_cast<TComponent*>(nullptr), uinChanged));
  EXPECT_EQ(form.GetComponentCount(), 5);  // the list does not own them
}

TEST(ComponentList, AForeignObjectIsTakenOutAgain) {
  TuiComponentList list;
  TListEvents events;
  events.Attach(list);
  TObject foreign;
  // The cast to TList gets round the component-only Add, so an object that is no component really
  // enters the list and has to be thrown out by it.
  static_cast<TList&>(list).Add(static_cast<TObject*>(&foreign));
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(events.Notifies, 0);
  EXPECT_TRUE(events.Changes.empty());
}

TEST(ComponentList, ReportsAddsRemovalsAndFreedComponents) {
  TComponent form(nullptr);
  TuiComponentList list;
  TListEvents events;
  events.Attach(list);
  auto* a = new TComponent(&form);
  auto* b = new TComponent(&form);
  list.Add(a);
  list.Add(b);
  // The way out decides the action: Remove reports uinDeleted, while freeing the component reports
  // uinExtracted.
  list.Remove(a);
  delete b;  // dropped through its free notification
  EXPECT_EQ(list.GetCount(), 0);
  std::vector<std::pair<TComponent*, TuiCollectionChange>> expected = {
      {a, uinAdded}, {b, uinAdded}, {a, uinDeleted}, {b, uinExtracted}};
  EXPECT_EQ(events.Changes, expected);
  events.Changes.clear();
  list.LockChanges();
  list.Add(a);
  // The component added under the lock stays in the list; only its notification is lost.
  list.UnlockChangesSilently();
  EXPECT_TRUE(events.Changes.empty());
  list.LockChanges();
  // One change is reported although nothing was altered between lock and unlock.
  list.UnlockChanges();
  EXPECT_EQ(events.Changes.size(), 1u);
}

// ---------------------------------------------------------------- owned interfaced collection

class TValueItem : public TCollectionItem {
  RTL_CLASS(TValueItem, TCollectionItem)
 public:
  using TCollectionItem::TCollectionItem;
  // Reports a change of this one item. Tests that write Value directly skip that notification.
  void SetValue(Integer v) {
    Value = v;
    Changed(false);
  }
  Integer Value = 0;
};

// Lists the values in the collection's current order, which makes a sort visible.
std::vector<Integer> Values(TCollection& c) {
  std::vector<Integer> v;
  for (Integer i = 0; i < c.GetCount(); ++i) v.push_back(static_cast<TValueItem*>(c.GetItem(i))->Value);
  return v;
}

TEST(OwnedInterfacedCollection, ResortsOnlyOnWholeCollectionChanges) {
  TuiOwnedInterfacedCollection c(nullptr, TValueItem::StaticClass());
  int changes = 0;
  c.OnChange = [&](TuiOwnedInterfacedCollection*, TCollectionItem*) { ++changes; };
  // The sign of the difference gives the order: for 1 and 3 it is -2, so 1 comes first.
  c.OnCompare = [](TuiOwnedInterfacedCollection*, TCollectionItem* a, TCollectionItem* b) {
    return static_cast<TValueItem*>(a)->Value - static_cast<TValueItem*>(b)->Value;
  };
  // The update bracket holds the notification back until all three values are set.
  c.BeginUpdate();
  for (Integer v : {3, 1, 2}) static_cast<TValueItem*>(c.Add())->Value = v;
  c.EndUpdate();
  EXPECT_EQ(Values(c), (std::vector<Integer>{3, 1, 2}));  // not sorted yet
  c.SetSorted(true);
  EXPECT_EQ(Values(c), (std::vector<Integer>{1, 2, 3}));
  changes = 0;
  static_cast<TValueItem*>(c.GetItem(0))->SetValue(9);  // one item: no re-sort
  EXPECT_EQ(Values(c), (std::vector<Integer>{9, 2, 3}));
  EXPECT_EQ(changes, 1);
  // An empty bracket still counts as a change of the whole collection, and that triggers the sort
  // which the single-item change did not.
  c.BeginUpdate();
  c.EndUpdate();
  EXPECT_EQ(Values(c), (std::vector<Integer>{2, 3, 9}));
  // Sorting again adds no notification of its own: one came from SetValue and one from EndUpdate.
  EXPECT_EQ(changes, 2);
}

TEST(OwnedInterfacedCollection, TheDefaultComparerKeepsTheOrder) {
  TuiOwnedInterfacedCollection c(nullptr, TValueItem::StaticClass());
  for (Integer v : {5, 4, 6, 1}) static_cast<TValueItem*>(c.Add())->Value = v;
  c.SetSorted(true);
  // Without OnCompare, switching sorting on leaves the items in the order they were added.
  EXPECT_EQ(Values(c), (std::vector<Integer>{5, 4, 6, 1}));
}

// ---------------------------------------------------------------- small classes

struct TCounted : TObject {
  explicit TCounted(int& Count) : FCount(Count) { ++FCount; }
  ~TCounted() override { --FCount; }
  int& FCount;
};

TEST(ObjectList, OwningListFreesItsItemsOnClearAndDestruction) {
  int alive = 0;
  {
    TuiObjectList owning(true);
    owning.Add(new TCounted(alive));
    owning.Add(new TCounted(alive));
    owning.Clear();
    EXPECT_EQ(alive, 0);
    // Left in the list on purpose, so that only the list's destructor can free it when the scope
    // ends.
    owning.Add(new TCounted(alive));
  }
  EXPECT_EQ(alive, 0);
  TCounted kept(alive);
  {
    // A list that does not own its items must leave this stack object alone; alive stays 1 after
    // the list is gone.
    TuiObjectList borrowing(false);
    borrowing.Add(&kept);
    EXPECT_EQ(borrowing.GetItem(0), &kept);
  }
  EXPECT_EQ(alive, 1);
}

TEST(EventHandlerCollection, CallsInOrderAndForgetsRemovedHandlers) {
  TuiEventHandlerCollection handlers;
  String calls;
  int args = 7;
  // Arguments travel as an untyped pointer, so handler and caller must agree on the type, here an
  // int.
  handlers.Add([&](TObject*, const void* a) { calls += "a" + IntToStr(*static_cast<const int*>(a)); });
  // Add returns the value that Remove later needs to find this handler.
  Integer b = handlers.Add([&](TObject*, const void*) { calls += "b"; });
  handlers.Add([&](TObject*, const void*) { calls += "c"; });
  handlers.CallAll(nullptr, &args);
  handlers.Remove(b);
  handlers.CallEvents(nullptr, &args);
  // The first round gives "a7bc" and the second, without b, gives "a7c". CallAll and CallEvents
  // pass the arguments in the same way.
  EXPECT_EQ(calls, "a7bca7c");
  EXPECT_EQ(handlers.GetCount(), 2);
}

TEST(StringList, SortUsesOnCompareWhenAssigned) {
  TuiStringList list;
  for (const char* s : {"bb", "a", "ccc"}) list.Add(s);
  list.OnCompare = [](TStringList* l, Integer i1, Integer i2) {
    // Longer strings come first. The sizes are cast to a signed type because an unsigned
    // difference could not become negative.
    return static_cast<Integer>(l->Get(i2).size()) - static_cast<Integer>(l->Get(i1).size());
  };
  list.Sort();
  EXPECT_EQ(list.GetCommaText(), "ccc,bb,a");
  // With no handler, Sort goes back to comparing the text itself.
  list.OnCompare = nullptr;
  list.Sort();
  EXPECT_EQ(list.GetCommaText(), "a,bb,ccc");
}

// No class implements this interface; its identifier is there to make a query fail.
struct IProbe : public virtual IInterface {
  static constexpr TGUID IID = {0x11111111, 0x2222, 0x3333, {0, 1, 2, 3, 4, 5, 6, 7}};
};

TEST(InterfacedBases, CountsNeverFreeAndItemsForwardToTheirCollection) {
  TuiIUnknownObject plain;
  // The value -1 signals that references are not counted, so releasing an interface never frees
  // the object and its owner stays in charge.
  EXPECT_EQ(plain._AddRef(), -1);
  EXPECT_EQ(plain._Release(), -1);
  void* found = nullptr;
  EXPECT_EQ(plain.QueryInterface(IInterface::IID, &found), hrOK);
  EXPECT_EQ(plain.QueryInterface(IProbe::IID, &found), hrNoInterface);

  TuiOwnedInterfacedCollection c(nullptr, TuiInterfacedCollectionItem::StaticClass());
  auto* item = static_cast<TuiInterfacedCollectionItem*>(c.Add());
  EXPECT_EQ(item->_AddRef(), -1);

  // An item that belongs to no collection must answer as well, with the same -1.
  TuiInterfacedCollectionItem loose(nullptr);
  EXPECT_EQ(loose._Release(), -1);

  TPersistent owner;
  TuiInterfacedPersistent p(&owner);
  EXPECT_EQ(p.GetOwner(), &owner);
}

// Lets a test choose which components are offered as hidden links.
class THiddenLinker : public TuiComponent {
 public:
  using TuiComponent::TuiComponent;
  std::vector<TComponent*> Hidden;

 protected:
  void CollectHiddenLinks(TList* List) override {
    // The order of adding matters, as the links are filled in the same order.
    for (TComponent* c : Hidden) List->Add(c);
  }
};

TEST(UiComponent, HiddenLinksAreRefreshedOnlyWhileDesigning) {
  TComponent form(nullptr);
  auto* linker = new THiddenLinker(&form);
  auto* a = new TComponent(&form);
  auto* b = new TComponent(&form);
  linker->Hidden = {a, b};
  // Outside design mode the refresh leaves the links empty, even though two components are
  // offered.
  linker->RefreshHiddenLinks();
  EXPECT_EQ(linker->GetFakeComponentLink1(), nullptr);
  // Set on the form, design mode also reaches the linker it owns.
  form.SetDesigning(true);
  linker->BeginLoading();
  linker->EndLoading();  // Loaded refreshes them
  EXPECT_EQ(linker->GetFakeComponentLink1(), a);
  EXPECT_EQ(linker->GetFakeComponentLink2(), b);
  // Only two components were collected, so the third link stays null.
  EXPECT_EQ(linker->GetFakeComponentLink3(), nullptr);
}

TEST(UiComponent, BeforeDestructionMarksItDestroying) {
  TuiComponent c(nullptr);
  auto* child = new TComponent(&c);
  EXPECT_FALSE(c.BeingDestroyed());
  // Called by hand so that the marks can be checked while the objects still exist. The owned child
  // is marked along with its owner.
  c.BeforeDestruction();
  EXPECT_TRUE(c.BeingDestroyed());
  EXPECT_TRUE(child->IsDestroying());
}

}  // namespace
