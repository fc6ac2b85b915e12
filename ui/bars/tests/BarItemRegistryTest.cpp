/*
 * Exercises the item class registry, the data objects that watch styles and merged bars, and the
 * start-up of the bar unit. The registry ties an item class to its control class, makes the item
 * class known to GetClass and offers some of its classes by index. Tests that read the global
 * registry keep the unit running meanwhile, through a TBarUnitUser or a pair of InitializeBarUnit
 * and FinalizeBarUnit calls. The style tests share a fixture that collects the reported change
 * kinds, 0 for a colour and 1 for a font.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gxBarItemRegistry.h"
#include "gxBarItems.h"
#include "gxBarManager.h"
#include "Application.h"
#include "TestSeams.h"
#include "ui/bars/testsupport/BarsTestSupport.h"

namespace {

class TRegTestItem : public TgxBarItem {
  RTL_CLASS(TRegTestItem, TgxBarItem)

 public:
  using TgxBarItem::TgxBarItem;
};

// Derives from a registered class but is not registered itself, to show that the control class
// lookup does not fall back to the parent class.
class TRegTestSubItem : public TRegTestItem {
  RTL_CLASS(TRegTestSubItem, TRegTestItem)

 public:
  using TRegTestItem::TRegTestItem;
};

class TRegTestHidden : public TgxBarItem {
  RTL_CLASS(TRegTestHidden, TgxBarItem)

 public:
  using TgxBarItem::TgxBarItem;
};

class TRegTestControl : public TObject {
  RTL_CLASS(TRegTestControl, TObject)
};

TEST(BarItemRegistry, ExactClassesOfferedClassesAndStreaming) {
  // Started here: an earlier test's shut-down leaves no registry behind.
  bars_test::TBarUnitUser unit;
  TgxBarItemList* registry = GetItemClassRegistry();
  ASSERT_NE(registry, nullptr);
  // The registry already holds the unit's own classes, so the checks below are relative to these
  // counts.
  const Integer before = registry->GetCount(), offeredBefore = registry->GetOfferedItemClassCount();
  registry->RegisterItemClass(TRegTestItem::StaticClass(), TRegTestControl::StaticClass(), true);
  registry->RegisterItemClass(TRegTestHidden::StaticClass(), TRegTestControl::StaticClass(), false);
  EXPECT_EQ(GetClass("TRegTestItem"), TRegTestItem::StaticClass());
  EXPECT_EQ(registry->GetOfferedItemClassCount(), offeredBefore + 1);
  EXPECT_EQ(registry->GetOfferedItemClass(offeredBefore), TRegTestItem::StaticClass());
  // An index past the end or below zero yields null instead of failing.
  EXPECT_EQ(registry->GetOfferedItemClass(offeredBefore + 1), nullptr);
  EXPECT_EQ(registry->GetOfferedItemClass(-1), nullptr);

  TForm* form = NewForm<TForm>(nullptr);
  new TgxBarManager(form);
  auto* item = new TRegTestItem(form);
  auto* sub = new TRegTestSubItem(form);
  EXPECT_EQ(item->GetControlClass(false), TRegTestControl::StaticClass());
  EXPECT_EQ(sub->GetControlClass(false), nullptr);  // only exact classes count
  // The form owns the manager and both items, so they are gone before their classes are
  // unregistered.
  FreeObject(form);

  // The higher index goes first. Removing the entry at before would move the other one down into
  // its place, and before + 1 would then miss it.
  registry->UnregisterItemClass(before + 1);
  registry->UnregisterItemClass(before);
  EXPECT_EQ(GetClass("TRegTestItem"), nullptr);
  EXPECT_EQ(registry->GetCount(), before);

  // A list going away unregisters its classes, the last first.
  auto* own = new TgxBarItemList;
  own->RegisterItemClass(TRegTestItem::StaticClass(), TRegTestControl::StaticClass(), true);
  own->RegisterItemClass(TRegTestHidden::StaticClass(), TRegTestControl::StaticClass(), true);
  EXPECT_EQ(GetClass("TRegTestHidden"), TRegTestHidden::StaticClass());
  delete own;
  EXPECT_EQ(GetClass("TRegTestItem"), nullptr);
  EXPECT_EQ(GetClass("TRegTestHidden"), nullptr);
}

struct TStyleFixture : ::testing::Test {
  TuiStyle A{nullptr}, B{nullptr};
  std::vector<Integer> kinds;
  // Declared after the styles and kinds, and therefore destroyed before them: it can still
  // unsubscribe from A and B, and its callback does not outlive the vector it fills.
  std::unique_ptr<TgxBarItemStylesData> data = std::make_unique<TgxBarItemStylesData>(2);
  void SetUp() override {
    data->OnChange = [this](Integer Kind) { kinds.push_back(Kind); };
  }
};

TEST_F(TStyleFixture, AStyleInBothSlotsIsListenedToOnce) {
  data->SetStyle(0, &A);
  data->SetStyle(1, &A);
  EXPECT_EQ(A.GetListenerCount(), 1);
  // Slot 1 still holds A, so emptying slot 0 must not end the subscription. It ends when the last
  // slot lets the style go.
  data->SetStyle(0, nullptr);
  EXPECT_EQ(A.GetListenerCount(), 1);
  data->SetStyle(1, &B);
  EXPECT_EQ(A.GetListenerCount(), 0);
  EXPECT_EQ(B.GetListenerCount(), 1);
  data.reset();  // lets every style go, reporting nothing
  EXPECT_EQ(B.GetListenerCount(), 0);
  // Covers the whole test: assigning and emptying the slots reported nothing either.
  EXPECT_TRUE(kinds.empty());
}

TEST_F(TStyleFixture, ChangeKindsAndTheLock) {
  data->SetStyle(0, &A);
  kinds.clear();
  A.SetColor(clRed);
  EXPECT_EQ(kinds, (std::vector<Integer>{0}));
  // The colour's current RGB under another name: nothing changed.
  kinds.clear();
  // Colours are compared by their resolved RGB, not by the TColor value passed in. The next pair
  // repeats this with a system colour, clBtnFace against what GetSysColor returns for it.
  A.SetColor(static_cast<TColor>(ColorToRGB(clRed)));
  EXPECT_TRUE(kinds.empty());
  A.SetColor(clBtnFace);
  kinds.clear();
  A.SetColor(static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));
  EXPECT_TRUE(kinds.empty());
  // Font and colour in one notice: the font kind only.
  kinds.clear();
  // While unsubscribed, data hears of neither change. The one NotifySubscribers call after
  // subscribing again has to cover both.
  A.Unsubscribe(data.get());
  A.GetFont()->SetHeight(-20);
  A.SetColor(clBlue);
  A.Subscribe(data.get());
  A.NotifySubscribers();
  EXPECT_EQ(kinds, (std::vector<Integer>{1}));
  // The lock never lowers a pending font change.
  kinds.clear();
  // Changes inside the pair are held back and reported once by EndChange. The font height makes
  // the pending kind 1, and the text colour set after it does not lower that. A pair with no
  // change in between reports nothing.
  data->BeginChange();
  A.GetFont()->SetHeight(-22);
  A.SetTextColor(clLime);
  data->EndChange();
  EXPECT_EQ(kinds, (std::vector<Integer>{1}));
  kinds.clear();
  data->BeginChange();
  data->EndChange();
  EXPECT_TRUE(kinds.empty());
  // A freed style leaves its slots.
  {
    // Destroyed at the closing brace while slot 1 still refers to it.
    TuiStyle temporary(nullptr);
    data->SetStyle(1, &temporary);
  }
  EXPECT_EQ(data->GetStyle(1), nullptr);
}

TEST(BarItemRegistry, MergeDataForgetsFreedBars) {
  TgxBarMergeData merge;
  auto* a = new TComponent(nullptr);
  auto* b = new TComponent(nullptr);
  merge.MergedBarList = {a, b};
  std::vector<TComponent*> copy;
  // Given a target, the bars are copied there and the internal saved list stays empty. Given null,
  // they are saved inside the object.
  merge.SaveMergedBars(&copy);
  EXPECT_EQ(copy, (std::vector<TComponent*>{a, b}));
  EXPECT_EQ(merge.GetSavedMergedBarCount(), 0);
  merge.SaveMergedBars(nullptr);
  ASSERT_EQ(merge.GetSavedMergedBarCount(), 2);
  // The saved list is a copy and survives this. Clearing comes before the free so that
  // MergedBarList does not keep a pointer to the freed component.
  merge.MergedBarList.clear();
  FreeObject(a);
  ASSERT_EQ(merge.GetSavedMergedBarCount(), 1);
  EXPECT_EQ(merge.GetSavedMergedBar(0), b);
  merge.ClearSavedMergedBars();
  EXPECT_EQ(merge.GetSavedMergedBarCount(), 0);
  FreeObject(b);
}

TEST(BarItemRegistry, UnitStartUpChainsTheSoundPriming) {
  InitializeBarUnit();
  std::vector<String> sounds;
  // The hook captures a local by reference, so it is taken out again right after Initialize.
  SetPlaySoundHook([&](const String& Name, DWORD) { sounds.push_back(Name); });
  Application->Initialize();
  SetPlaySoundHook(nullptr);
  EXPECT_EQ(sounds, (std::vector<String>{""}));
  EXPECT_NE(GetItemClassRegistry(), nullptr);
  FinalizeBarUnit();
}

TEST(BarItemRegistry, UnitStartUpRegistersTheSixteenClassesInOrder) {
  // A row's position in the table is its expected registry index, so the order matters. Offered is
  // compared with the record's Visible flag.
  struct Row {
    const char* Item;
    const char* Control;
    bool Offered;
  };
  const std::vector<Row> expected = {
      {"TgxBarButton", "TgxBarButtonControl", true},
      {"TgxBarLargeButton", "TgxBarLargeButtonControl", true},
      {"TgxBarEdit", "TgxBarEditControl", true},
      {"TCustomgxBarCombo", "TCustomgxBarComboControl", true},
      {"TgxBarCombo", "TgxBarComboControl", true},
      {"TgxBarSubItem", "TgxBarSubItemControl", true},
      {"TgxBarListItem", "TgxBarContainerItemControl", true},
      {"TgxBarContainerItem", "TgxBarContainerItemControl", true},
      {"TgxBarExtraPaneListItem", "TgxBarContainerItemControl", false},
      {"TgxBarLabel", "TgxBarCustomStaticControl", false},
      {"TgxBarSeparator", "TgxBarSeparatorControl", true},
      {"TgxBarApplicationMenuButtonItem", "TgxBarApplicationMenuButtonControl", false},
      {"TgxBarQuickCustExtButton", "TgxBarQuickCustExtButtonControl", false},
      {"TgxBarQuickCustItem", "TgxBarQuickCustItemControl", false},
      {"TgxBarQuickAccessItem", "TgxBarSubItemControl", false},
      {"TSystemMenuSubItem", "TSystemMenuSubItemControl", false},
  };
  bars_test::TBarUnitUser unit;
  TgxBarItemList* registry = GetItemClassRegistry();
  ASSERT_NE(registry, nullptr);
  // More entries are allowed, since other classes may be registered after these. The check stops
  // the test on failure, so that Get is not called beyond the end.
  ASSERT_GE(registry->GetCount(), Integer(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const TRegItemRecord* record = registry->Get(Integer(i));
    EXPECT_EQ(record->ItemClass->ClassName(), expected[i].Item) << i;
    EXPECT_EQ(record->ItemControlClass->ClassName(), expected[i].Control) << i;
    EXPECT_EQ(record->Visible, expected[i].Offered) << i;
  }
}

}  // namespace
