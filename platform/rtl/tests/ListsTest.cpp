/*
 * Checks the pointer lists: the order of items and notifications in TList, the ownership rules of
 * TObjectList, and how TComponentList follows components that are freed elsewhere. TRecordingList
 * logs the notifications and TCounted counts live objects, so the tests can compare exact
 * sequences and numbers.
 */
#include "platform/rtl/Lists.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct TRecordingList : TList {
  std::vector<std::pair<void*, TListNotification>> Log;
  // Clear has to run here: once the base destructor runs, virtual calls no longer reach this
  // Notify.
  ~TRecordingList() override { Clear(); }

 protected:
  void Notify(void* Ptr, TListNotification Action) override { Log.emplace_back(Ptr, Action); }
};

// Makes a recognisable pointer from a number. It points at nothing, so it suits a plain TList but
// not a list that frees or uses its items.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

// Counts its live instances in an int owned by the test, which must outlive them all.
class TCounted : public TObject {
 public:
  explicit TCounted(int* Alive) : FAlive(Alive) { ++*FAlive; }
  ~TCounted() override { --*FAlive; }

 private:
  int* FAlive;
};
}  // namespace

TEST(Lists, OperationsAndTheirNotifications) {
  TRecordingList l;
  l.Add(P(1));
  l.Add(nullptr);  // nil entries are kept but never notified
  l.Insert(0, P(2));
  l.Add(P(3));
  EXPECT_EQ(l.List(), (std::vector<void*>{P(2), P(1), nullptr, P(3)}));
  // From 2, 1, nil, 3 the move gives 3, 2, 1, nil, and the exchange then gives 3, 1, 2, nil.
  l.Move(3, 0);
  l.Exchange(1, 2);
  EXPECT_EQ(l.List(), (std::vector<void*>{P(3), P(1), P(2), nullptr}));
  EXPECT_EQ(l.Extract(P(1)), P(1));
  EXPECT_EQ(l.Extract(P(9)), nullptr);
  EXPECT_EQ(l.Remove(P(2)), 1);
  EXPECT_EQ(l.Remove(P(2)), -1);
  // Replacing an item reports the old pointer as deleted, then the new one as added; Pack drops
  // the nil without a notice.
  l.Put(0, P(4));
  l.Pack();
  EXPECT_EQ(l.List(), (std::vector<void*>{P(4)}));
  using N = std::pair<void*, TListNotification>;
  EXPECT_EQ(l.Log, (std::vector<N>{{P(1), lnAdded}, {P(2), lnAdded}, {P(3), lnAdded}, {P(1), lnExtracted},
                                   {P(2), lnDeleted}, {P(3), lnDeleted}, {P(4), lnAdded}}));
  l.Log.clear();
  l.Add(P(5));
  l.SetCount(0);
  EXPECT_EQ(l.Log.back(), N(P(4), lnDeleted));  // shrinking deletes from the end
  EXPECT_EQ(l.Count(), 0);
}

TEST(Lists, IndexErrorsAndSorting) {
  TList l;
  EXPECT_THROW(l.Get(0), EListError);
  EXPECT_THROW(l.Insert(1, nullptr), EListError);
  try {
    l.Delete(-1);
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
  }
  for (intptr_t v : {5, 3, 9, 1}) l.Add(P(v));
  l.Sort([](void* a, void* b) { return int(reinterpret_cast<intptr_t>(a) - reinterpret_cast<intptr_t>(b)); });
  EXPECT_EQ(l.List(), (std::vector<void*>{P(1), P(3), P(5), P(9)}));
  // A comparer that is not an order must not break anything.
  l.Sort([](void*, void*) { return 1; });
  // Such a comparer defines no order, so the number of items is all that can be checked.
  EXPECT_EQ(l.Count(), 4);
}

TEST(Lists, ObjectListFreesOnlyWhatItDeletes) {
  int alive = 0;
  auto* kept = new TCounted(&alive);
  {
    TObjectList l;
    l.Add(new TCounted(&alive));
    l.Add(kept);
    l.Add(new TCounted(&alive));
    // Delete frees the object, leaving two. Extract hands kept back to the caller, so the list's
    // end frees just the third and one stays alive.
    l.Delete(0);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(l.Extract(kept), kept);
  }
  EXPECT_EQ(alive, 1);
  TObjectList notOwning(false);
  notOwning.Add(kept);
  notOwning.Clear();
  EXPECT_EQ(alive, 1);
  delete kept;
}

TEST(Lists, ComponentListDropsComponentsFreedElsewhere) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  {
    TComponentList list(false);
    list.Add(a);
    list.Add(b);
    // Freeing a must take it out of the list, which would otherwise hold a dangling pointer.
    delete a;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0), b);
  }
  // The list is gone; freeing b must not reach it.
  delete b;
  EXPECT_EQ(owner.GetComponentCount(), 0);

  auto* c = new TComponent(nullptr);
  {
    TComponentList owning;
    owning.Add(c);
  }  // freed by the list; a leak or double free shows under the sanitizers
}
