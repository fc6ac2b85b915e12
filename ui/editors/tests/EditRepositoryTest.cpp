/*
 * Checks how editors share properties through a repository item, and the registry and helpers
 * around that. While an item is set, the editor's effective properties are those of the item and
 * its own ones stop reporting to it; clearing or freeing the item switches back. The item keeps
 * its editors as listeners, so ListenerCount has to follow every set, clear and free. Further
 * tests cover the sorted registry of properties classes, the character and button helpers, and the
 * ownership of items in a repository.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ui/editors/tests/EditTestEditors.h"
#include "uiEditUnit.h"

using namespace editors_test;

namespace {

// The properties class of an editor that expects more than the base.
class TNarrowProperties : public TValidatingProperties {
  RTL_CLASS(TNarrowProperties, TValidatingProperties)

 public:
  using TValidatingProperties::TValidatingProperties;
};

// Supplies TNarrowProperties, the class that TNarrowEdit demands. TValidatingRepositoryItem
// supplies only its base class, which makes that item the unfit one.
class TNarrowRepositoryItem : public TuiEditRepositoryItem {
  RTL_CLASS(TNarrowRepositoryItem, TuiEditRepositoryItem)

 public:
  using TuiEditRepositoryItem::TuiEditRepositoryItem;
  TuiCustomEditPropertiesClass GetEditPropertiesClass() const override { return TNarrowProperties::StaticClass(); }
};

// Passing TNarrowProperties to the base constructor sets the properties class that a repository
// item has to match.
class TNarrowEdit : public TuiCustomEdit {
 public:
  explicit TNarrowEdit(TComponent* AOwner) : TuiCustomEdit(AOwner, false, TNarrowProperties::StaticClass()) {}
};

TEST(EditRepositoryTest, UnfitItemIsRefusedAndOldItemStays) {
  TComponent owner(nullptr);
  auto* fit = new TNarrowRepositoryItem(&owner);
  auto* unfit = new TValidatingRepositoryItem(&owner);
  // The items belong to owner, which is declared before the editor and therefore destroyed after
  // it, so the editor never outlives them.
  std::unique_ptr<TNarrowEdit> edit(new TNarrowEdit(nullptr));
  edit->SetRepositoryItem(fit);
  try {
    edit->SetRepositoryItem(unfit);
    ADD_FAILURE() << "accepted";
  } catch (const EuiEditError& e) {
    EXPECT_STREQ(e.what(), "The repository item is not acceptable");
  }
  // A refused item must change nothing: both the item and the effective properties are still those
  // of the first one.
  EXPECT_EQ(edit->GetRepositoryItem(), fit);
  EXPECT_EQ(edit->EffectiveProperties(), fit->GetProperties());
  edit->SetRepositoryItem(nullptr);
  EXPECT_EQ(edit->EffectiveProperties(), edit->GetOwnProperties());
  EXPECT_EQ(fit->ListenerCount(), 0);
}

TEST(EditRepositoryTest, FreedItemLeavesItsEditors) {
  // Held by a plain pointer and without an owner, because the test frees it itself while both
  // editors still use it.
  auto* item = new TValidatingRepositoryItem(nullptr);
  std::unique_ptr<TTestEdit> a(new TTestEdit(nullptr)), b(new TTestEdit(nullptr));
  a->SetRepositoryItem(item);
  b->SetRepositoryItem(item);
  EXPECT_EQ(item->ListenerCount(), 2);
  FreeObject(item);
  EXPECT_EQ(a->GetRepositoryItem(), nullptr);
  EXPECT_EQ(b->GetRepositoryItem(), nullptr);
  EXPECT_EQ(a->EffectiveProperties(), a->GetOwnProperties());
  // The own properties report to their editor again.
  a->Props()->SetReadOnly(true);
  EXPECT_TRUE(a->IsReadOnlyEffective());
}

TEST(EditRepositoryTest, ItemChangesReachEachEditorOncePerReport) {
  // Declared before the editors, so it is destroyed after them and they can still sign off from
  // it.
  std::unique_ptr<TValidatingRepositoryItem> item(new TValidatingRepositoryItem(nullptr));
  class TCountingEdit : public TTestEdit {
   public:
    using TTestEdit::TTestEdit;
    Integer Reports = 0;
    // Counts first, then passes the change on to the base; without that call the editor itself
    // would not react to the report.
    void HandlePropertiesChange(TuiCustomEditProperties* P) override {
      ++Reports;
      TTestEdit::HandlePropertiesChange(P);
    }
  };
  std::unique_ptr<TCountingEdit> a(new TCountingEdit(nullptr)), b(new TCountingEdit(nullptr));
  a->SetRepositoryItem(item.get());
  b->SetRepositoryItem(item.get());
  // Setting the item may have reported by itself, so the counts start afresh here.
  a->Reports = b->Reports = 0;
  item->GetProperties()->SetTransparent(true);
  EXPECT_EQ(a->Reports, 1);
  EXPECT_EQ(b->Reports, 1);
  EXPECT_TRUE(a->GetTransparent());
  item->GetProperties()->LockUpdates();
  item->GetProperties()->SetAutoSelect(false);
  item->GetProperties()->SetReadOnly(true);
  item->GetProperties()->UnlockUpdates(true);
  // Two setters under one lock add a single report for each editor, from 1 to 2.
  EXPECT_EQ(a->Reports, 2);
  EXPECT_EQ(b->Reports, 2);
  // The own properties no longer report while the item is in use.
  a->Props()->SetTransparent(true);
  EXPECT_EQ(a->Reports, 2);

  // Both properties' handlers run, the own ones first.
  String order;
  a->Props()->OnChange = [&](TObject*) { order += "own "; };
  item->GetProperties()->OnChange = [&](TObject*) { order += "item"; };
  a->FireChange();
  EXPECT_EQ(order, "own item");
  b.reset();
  // A destroyed editor takes itself off the item's listeners, which go from 2 to 1.
  EXPECT_EQ(item->ListenerCount(), 1);
}

TEST(EditRepositoryTest, RegistrySortsByNameAndKeepsOneEntryPerClass) {
  // Every call returns the same registry, so its entries outlive this test; the Unregister calls
  // at the end keep them out of other tests.
  TuiRegisteredClasses* registry = GetEditPropertiesRegistry();
  EXPECT_EQ(registry, GetEditPropertiesRegistry());
  registry->Register(TValidatingProperties::StaticClass(), "Zeta|first registered");
  registry->Register(TNarrowProperties::StaticClass(), "Alpha|second registered");
  // The class is already registered, so this must not add a second entry.
  registry->Register(TValidatingProperties::StaticClass(), "Zeta|again");
  const Integer zeta = registry->IndexOfClass(TValidatingProperties::StaticClass());
  const Integer alpha = registry->IndexOfClass(TNarrowProperties::StaticClass());
  ASSERT_GE(zeta, 0);
  ASSERT_GE(alpha, 0);
  // Alpha was registered second but sorts first. Only the relative order is compared, because
  // other classes may be registered as well. The display name is the part of the text before the
  // bar.
  EXPECT_LT(alpha, zeta);
  EXPECT_EQ(registry->GetDisplayName(alpha), "Alpha");
  Integer entries = 0;
  for (Integer i = 0; i < registry->GetCount(); ++i)
    if (registry->GetClass(i) == TValidatingProperties::StaticClass()) ++entries;
  EXPECT_EQ(entries, 1);
  registry->Unregister(TValidatingProperties::StaticClass());
  registry->Unregister(TNarrowProperties::StaticClass());
}

TEST(EditRepositoryTest, Helpers) {
  for (Integer c = 0; c < 256; ++c) {
    // Character 0 counts as white space, while 11, the vertical tab that the C function isspace
    // accepts, does not. Codes from 128 up become negative where char is signed, so negative
    // characters are tried too.
    const bool white = c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
    EXPECT_EQ(IsWhiteSpaceChar(static_cast<char>(c)), white) << c;
  }
  EXPECT_EQ(ShiftOfEditButton(0), TShiftState{});
  EXPECT_EQ(ShiftOfEditButton(1), TShiftState{ssLeft});
  EXPECT_EQ(ShiftOfEditButton(2), TShiftState{ssRight});
  EXPECT_EQ(ShiftOfEditButton(3), TShiftState{ssMiddle});
}

}  // namespace

namespace {

TEST(EditRepositoryTest, RepositoryKeepsAndFreesItsItems) {
  auto* repository = new TuiEditRepository(nullptr);
  repository->SetName("Repo");
  TuiEditRepositoryItem* a = repository->CreateItem(TValidatingRepositoryItem::StaticClass());
  TComponent other(nullptr);
  // The owner and the repository are separate things: b belongs to other but is still counted as
  // an item of the repository.
  TuiEditRepositoryItem* b = repository->CreateItemEx(TuiEditRepositoryItem::StaticClass(), &other);
  EXPECT_EQ(repository->Count(), 2);
  EXPECT_EQ(a->GetParentComponent(), repository);
  EXPECT_TRUE(a->HasParent());
  Integer children = 0;
  // Only a is passed on, although Count is 2, because b is owned by another component than the
  // repository.
  repository->GetChildren([&](TComponent* C) {
    ++children;
    EXPECT_EQ(C, a);
  }, repository);
  EXPECT_EQ(children, 1);
  String name;
  b->GetBaseName(name);
  EXPECT_EQ(name, "RepoItem");

  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  edit->SetRepositoryItem(a);
  FreeObject(b);  // an item freed by its owner leaves the repository
  EXPECT_EQ(repository->Count(), 1);
  // Frees the item it owns as well, and the editor that still uses that item has to let go of it.
  FreeObject(repository);
  EXPECT_EQ(edit->GetRepositoryItem(), nullptr);
}

}  // namespace
