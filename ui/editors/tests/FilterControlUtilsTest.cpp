/*
 * Tests the filter edit registry and the base helper without creating any edit control. The
 * registry test uses a small class tree and a guard that swaps the shared registry out, so the
 * guard must outlive each registry call. It follows a pair from filing to removal, when the
 * emptied registry itself must vanish. The helper test queries the base instance for operators,
 * value checks and default answers.
 */
#include <gtest/gtest.h>

#include "uiFilterControlUtils.h"

namespace {

// A small properties hierarchy: the helper is registered with a concrete class.
class TPropsBase : public TPersistent {
  RTL_CLASS(TPropsBase, TPersistent)
};
class TTextProps : public TPropsBase {
  RTL_CLASS(TTextProps, TPropsBase)
};
class TSiblingProps : public TPropsBase {
  RTL_CLASS(TSiblingProps, TPropsBase)
};

class TTextHelper : public TuiCustomFilterEditHelper {
  RTL_CLASS(TTextHelper, TuiCustomFilterEditHelper)

 public:
  // Differs from the base helper's false, so the answer shows that the lookup returned this class.
  bool KeepsButtons() const override { return true; }
};

// The editors' start-up registers helpers of its own; the test works on a
// registry of its own and puts theirs back afterwards.
class TOwnFilterRegistry {
 public:
  TOwnFilterRegistry() : FSaved(ExchangeFilterEditsRegistry(nullptr)) {}
  // Deletes whatever registry the test left, which may be none, and puts the saved one back.
  ~TOwnFilterRegistry() { delete ExchangeFilterEditsRegistry(FSaved); }

 private:
  TuiFilterEditsController* FSaved;
};

}  // namespace

TEST(FilterEditsRegistry, FilesHelpersUnderTheParentAndGoesAwayWhenEmpty) {
  TOwnFilterRegistry own;
  ASSERT_FALSE(FilterEditsRegistryExists());
  GetFilterEditsRegistry()->AddClassPair(TTextProps::StaticClass(), TTextHelper::StaticClass());
  // This pointer is good only until the last pair is removed; later lines fetch the registry
  // again.
  TuiFilterEditsController* registry = GetFilterEditsRegistry();
  ASSERT_EQ(registry->GetCount(), 1);
  // Filing under the parent lets the sibling class find the helper, while TPersistent, above that
  // parent, finds none.
  EXPECT_EQ(registry->GetItem(0)->ItemClass, TPropsBase::StaticClass());
  EXPECT_EQ(registry->LookUp(TSiblingProps::StaticClass()), TTextHelper::StaticClass());
  const TuiCustomFilterEditHelper* helper = registry->FindHelper(TSiblingProps::StaticClass());
  ASSERT_NE(helper, nullptr);
  EXPECT_TRUE(helper->KeepsButtons());
  EXPECT_EQ(registry->FindHelper(TPersistent::StaticClass()), nullptr);

  registry->RemoveClassPair(TTextProps::StaticClass(), TTextHelper::StaticClass());
  EXPECT_FALSE(FilterEditsRegistryExists());
  // Asking for the registry creates an empty one again.
  EXPECT_EQ(GetFilterEditsRegistry()->GetCount(), 0);
  GetFilterEditsRegistry()->AddClassPair(TTextProps::StaticClass(), TTextHelper::StaticClass());
  GetFilterEditsRegistry()->RemoveClassPair(TTextProps::StaticClass(), TTextHelper::StaticClass());
  EXPECT_FALSE(FilterEditsRegistryExists());
}

TEST(FilterEditHelper, SupportedOperatorsAndValues) {
  const TuiCustomFilterEditHelper* helper = TuiCustomFilterEditHelper::Instance();
  auto ops = [](std::initializer_list<int> numbers) {
    TuiFilterOperators set;
    for (int n : numbers) set.set(static_cast<size_t>(n));
    return set;
  };
  EXPECT_EQ(helper->SupportedOperators(nullptr, nullptr, false), ops({1, 2, 3, 4, 5, 6, 9, 10}));
  EXPECT_EQ(helper->SupportedOperators(nullptr, TuiIntegerValueType::Instance(), true),
            ops({1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(helper->SupportedOperators(nullptr, TuiWideStringValueType::Instance(), false),
            ops({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  TVariant bad("x"), good("7");
  // A failed check leaves the variant a string, but a successful one converts it in place, so "7"
  // becomes an integer.
  EXPECT_FALSE(helper->IsFilterValueValid(TuiIntegerValueType::Instance(), bad));
  EXPECT_EQ(bad.VarType(), varString);
  EXPECT_TRUE(helper->IsFilterValueValid(TuiIntegerValueType::Instance(), good));
  EXPECT_EQ(good.VarType(), varInteger);
  EXPECT_TRUE(helper->KeepsValuesProvider(nullptr));
  EXPECT_FALSE(helper->KeepsButtons());
  EXPECT_FALSE(helper->FilterByDisplayText());
  EXPECT_EQ(helper->FilterEditClass(), nullptr);
}
