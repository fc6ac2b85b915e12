#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarContainerControls.h"
#include "gxBarEditControls.h"
#include "gxBarEditItems.h"
#include "gxBarItemRegistry.h"
#include "gxBarManager.h"
#include "gxBarSubItems.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"

using namespace bars_test;

namespace {

struct TItemFixture {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = new TgxBarManager(Form);
  ~TItemFixture() {
    FreeObject(Manager);
    FreeObject(Form);
  }
  TgxBarCombo* Combo(std::vector<const char*> Entries) {
    auto* c = new TgxBarCombo(Form);
    for (const char* e : Entries) c->GetItems()->Add(e);
    return c;
  }
};

}  // namespace

TEST(BarEditItems, EditValuesKeepTheirRules) {
  TItemFixture f;
  auto* edit = new TgxBarEdit(f.Form);
  EXPECT_EQ(edit->GetWidth(), 100);
  EXPECT_EQ(edit->GetStyleCount(), 2);
  for (Integer w : {0, -3}) {
    edit->SetWidth(w);
    EXPECT_EQ(edit->GetWidth(), 100) << w;
  }
  edit->SetWidth(140);
  EXPECT_EQ(edit->GetWidth(), 140);
  edit->SetMaxLength(-5);
  EXPECT_EQ(edit->GetMaxLength(), 0);
  edit->SetMaxLength(12);
  EXPECT_EQ(edit->GetMaxLength(), 12);
}

TEST(BarEditItems, ComboItemIndexTextAndChange) {
  TItemFixture f;
  TgxBarCombo* combo = f.Combo({"red", "green", "red"});
  Integer changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };

  combo->SetItemIndex(1);
  EXPECT_EQ(combo->GetText(), "green");
  EXPECT_EQ(changes, 1);

  // Beyond the last entry: none, and the text goes.
  combo->SetItemIndex(10);
  EXPECT_EQ(combo->GetItemIndex(), -1);
  EXPECT_EQ(combo->GetText(), "");
  EXPECT_EQ(changes, 2);

  // The text picks its entry; another entry with the same text still
  // reports a change.
  combo->SetText("red");
  EXPECT_EQ(combo->GetItemIndex(), 0);
  changes = 0;
  combo->SetItemIndex(2);
  EXPECT_EQ(combo->GetItemIndex(), 2);
  EXPECT_EQ(combo->GetText(), "red");
  EXPECT_EQ(changes, 1);

  // Removing entries below the index clears it.
  combo->GetItems()->Delete(2);
  EXPECT_EQ(combo->GetItemIndex(), -1);
}

TEST(BarEditItems, SortingKeepsTheCurrentText) {
  TItemFixture f;
  TgxBarCombo* combo = f.Combo({"c", "a", "b"});
  combo->SetItemIndex(0);
  combo->SetSorted(true);
  EXPECT_EQ(combo->GetItems()->Get(0), "a");
  EXPECT_EQ(combo->GetItemIndex(), 2);
  EXPECT_EQ(combo->GetText(), "c");
}

TEST(BarEditItems, FindEntryKeepsTheLongestPrefix) {
  TItemFixture f;
  TgxBarCombo* combo = f.Combo({"abx", "aby", "b", "aby"});
  const struct {
    const char* Text;
    Integer Expected;
  } cases[] = {
      {"ABY", 1},    // the second shares three letters
      {"aq", 0},     // only the first letter: the first entry
      {"", -1},      // nothing to find
      {"zeta", -1},  // no shared first letter
      {"ab", 0},     // the first full match wins at once
      {"abyss", 1},  // the longest prefix, not the last
  };
  for (const auto& c : cases) EXPECT_EQ(combo->FindEntry(c.Text), c.Expected) << c.Text;
}

TEST(BarEditItems, KeysForTheDropDownWindow) {
  TItemFixture f;
  auto* own = new TCustomgxBarCombo(f.Form);
  const TShiftState none{};
  for (LPARAM key : {LPARAM(VK_TAB), LPARAM(VK_RETURN), LPARAM(VK_ESCAPE)}) EXPECT_FALSE(own->CheckKeyForDropDownWindow(key, none)) << key;
  EXPECT_TRUE(own->CheckKeyForDropDownWindow('A', none));
  own->OnCheckKeyForDropDownWindow = [](TObject*, LPARAM Key, TShiftState, bool& Accept) {
    if (Key == VK_RETURN) Accept = true;
  };
  EXPECT_TRUE(own->CheckKeyForDropDownWindow(VK_RETURN, none));
  EXPECT_FALSE(own->CheckKeyForDropDownWindow(VK_TAB, none));

  TgxBarCombo* list = f.Combo({"a"});
  for (LPARAM key : {LPARAM(VK_PRIOR), LPARAM(VK_NEXT), LPARAM(VK_UP), LPARAM(VK_DOWN)}) {
    EXPECT_TRUE(list->CheckKeyForDropDownWindow(key, none)) << key;
    for (TShiftStateItem s : {ssShift, ssCtrl, ssAlt}) {
      TShiftState shift;
      shift.Include(s);
      EXPECT_FALSE(list->CheckKeyForDropDownWindow(key, shift)) << key;
    }
  }
  for (LPARAM key : {LPARAM(VK_LEFT), LPARAM(VK_RETURN), LPARAM('A')}) EXPECT_FALSE(list->CheckKeyForDropDownWindow(key, none));
}

TEST(BarEditItems, DropDownPlacement) {
  const TRect work{0, 0, 1000, 800};
  const TSize item{100, 20};
  const TSize list{200, 300};
  const struct {
    TPoint P;
    bool Beside;
    TPoint Expected;
  } cases[] = {
      {{400, 100}, false, {400, 100}},  // fits below
      {{900, 100}, false, {800, 100}},  // pulled in from the right
      {{100, 700}, false, {100, 380}},  // more room above: above the control
      {{100, 450}, false, {100, 450}},  // does not fit below, but more room below
      {{500, 100}, true, {500, 100}},   // beside, fits right
      {{900, 100}, true, {600, 100}},   // no room right, more room left: left of the control
      {{150, 700}, true, {150, 500}},   // held above the work area's bottom
      {{-50, -10}, false, {0, 0}},      // never above or left of the work area
  };
  for (const auto& c : cases) {
    const TPoint p = PlaceDropDownWindow(c.P, item, list, work, c.Beside);
    EXPECT_EQ(p.X, c.Expected.X) << c.P.X << "," << c.P.Y;
    EXPECT_EQ(p.Y, c.Expected.Y) << c.P.X << "," << c.P.Y;
  }
}

TEST(BarEditItems, RegistryOffersEveryItemClass) {
  TItemFixture f;
  TgxBarItemList* registry = GetItemClassRegistry();
  EXPECT_EQ(registry->GetOfferedItemClass(0), TgxBarButton::StaticClass());
  EXPECT_EQ(registry->GetOfferedItemClass(8), TgxBarSeparator::StaticClass());
  EXPECT_EQ(registry->GetOfferedItemClass(9), nullptr);
  const std::vector<const TMetaClass*> offered = {
      TgxBarButton::StaticClass(),      TgxBarLargeButton::StaticClass(), TgxBarEdit::StaticClass(),
      TCustomgxBarCombo::StaticClass(), TgxBarCombo::StaticClass(),       TgxBarSubItem::StaticClass(),
      TgxBarListItem::StaticClass(),    TgxBarContainerItem::StaticClass(), TgxBarSeparator::StaticClass()};
  for (size_t i = 0; i < offered.size(); ++i)
    EXPECT_EQ(registry->GetOfferedItemClass(static_cast<Integer>(i)), offered[i]) << i;
  EXPECT_EQ(registry->ControlClassOf(TgxBarCombo::StaticClass()), TgxBarComboControl::StaticClass());
  EXPECT_EQ(registry->ControlClassOf(TgxBarExtraPaneListItem::StaticClass()),
            TgxBarContainerItemControl::StaticClass());
  EXPECT_EQ(registry->ControlClassOf(TgxBarApplicationMenuButtonItem::StaticClass()),
            TgxBarApplicationMenuButtonControl::StaticClass());
  // A class between two registered ones gets no control of its own.
  EXPECT_EQ(registry->ControlClassOf(TgxBarCustomCombo::StaticClass()), nullptr);
}
