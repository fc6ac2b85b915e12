/*
 * Checks the bar item classes through their public setters and getters: buttons with groups and
 * down state, drop-down menus, separators, large buttons, window items and the registry that pairs
 * item classes with control classes. Most tests start from a fixture that builds a form and a
 * manager in standard style, then create items on that form. Rules about where an item may appear
 * are tested by adding it to the links of a toolbar or a popup menu. Only the accelerator test
 * shows the form, because it needs links that have real controls.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gxBarButtonControls.h"
#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarItemRegistry.h"
#include "gxBarManager.h"
#include "gxBarPopupMenu.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "gxCore.h"

using namespace bars_test;

namespace {

// Unit is the first member, so it is constructed before the form and manager and destroyed after
// the destructor body has freed both.
struct TItemsFixture {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;

  TItemsFixture() {
    Form->SetBounds(100, 100, 500, 300);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
  }
  ~TItemsFixture() {
    // The manager goes first, while the form it was created on still exists.
    FreeObject(Manager);
    FreeObject(Form);
  }
  // The style is set before the group because a bsDefault button keeps group 0 whatever is
  // assigned, so a style that accepts groups has to be in place first.
  TgxBarButton* Button(TgxBarButtonStyle Style, Integer Group = 0) {
    auto* b = new TgxBarButton(Form);
    b->SetButtonStyle(Style);
    b->SetGroupIndex(Group);
    return b;
  }
};

}  // namespace

TEST(BarButtons, GroupsKeepOneButtonDown) {
  TItemsFixture f;
  TgxBarButton* a = f.Button(bsChecked, 1);
  TgxBarButton* b = f.Button(bsChecked, 1);
  TgxBarButton* other = f.Button(bsChecked, 2);
  other->SetDown(true);
  a->SetDown(true);
  b->SetDown(true);
  // Pressing b released a, since both are in group 1, while the button in group 2 was not touched.
  EXPECT_FALSE(a->GetDown());
  EXPECT_TRUE(b->GetDown());
  EXPECT_TRUE(other->GetDown());  // another group

  // The only down button stays down unless the group allows all up.
  b->SetDown(false);
  EXPECT_TRUE(b->GetDown());
  // The switch is set on a but read from b: it is shared by the whole group, and group 2 keeps its
  // own answer.
  a->SetAllowAllUp(true);
  EXPECT_TRUE(b->GetAllowAllUp());
  EXPECT_FALSE(other->GetAllowAllUp());
  b->SetDown(false);
  EXPECT_FALSE(b->GetDown());

  // The short-cut path toggles a check style.
  a->SetShortCut(TextToShortCut("Ctrl+K"));
  // No button of group 1 is down at this point, so the toggle turns a on.
  a->DispatchShortCut(a->GetShortCut());
  EXPECT_TRUE(a->GetDown());

  // Plain buttons have no group and are never down.
  TgxBarButton* plain = f.Button(bsDefault);
  plain->SetGroupIndex(1);
  EXPECT_EQ(plain->GetGroupIndex(), 0);
  plain->SetDown(true);
  EXPECT_FALSE(plain->GetDown());
  // A new style releases the button.
  a->SetButtonStyle(bsCheckedDropDown);
  EXPECT_FALSE(a->GetDown());
}

TEST(BarButtons, DropDownMenuRefusesRecursionAndForgetsAFreedMenu) {
  TItemsFixture f;
  TgxBarButton* button = f.Button(bsDropDown);
  auto* own = new TgxBarPopupMenu(f.Form);
  auto* holding = new TgxBarPopupMenu(f.Form);
  // The button now sits inside this menu, so using the menu as its drop-down would make the menu
  // reachable from itself.
  holding->GetItemLinks()->AddItem(button);
  button->SetDropDownMenu(own);
  try {
    button->SetDropDownMenu(holding);
    FAIL() << "no exception";
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "You cannot create recursive menus");
  }
  // A refused assignment leaves the earlier menu in place. The button answers with that menu's own
  // links object, not with a copy.
  EXPECT_EQ(button->GetDropDownMenu(), own);
  EXPECT_EQ(button->GetItemLinks(), own->GetItemLinks());

  // Nor may its own menu show it.
  EXPECT_THROW(own->GetItemLinks()->AddItem(button), EgxException);

  // The button must drop its pointer when the menu dies, because GetItemLinks is answered through
  // that menu.
  FreeObject(own);
  EXPECT_EQ(button->GetDropDownMenu(), nullptr);
  EXPECT_EQ(button->GetItemLinks(), nullptr);
}

TEST(BarButtons, SeparatorsOnlyInMenusAndDefaultCaptions) {
  TItemsFixture f;
  auto* separator = new TgxBarSeparator(f.Form);
  TgxBar* bar = f.Manager->GetBars()->Add();
  try {
    bar->GetItemLinks()->AddItem(separator);
    FAIL() << "no exception";
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "A separator item cannot be placed on the specified toolbar");
  }
  auto* menu = new TgxBarPopupMenu(f.Form);
  // The refusal by the toolbar leaves the separator usable, so the same object can go into a menu.
  EXPECT_NO_THROW(menu->GetItemLinks()->AddItem(separator));
  EXPECT_EQ(menu->GetItemLinks()->GetLink(0)->GetItem(), separator);

  EXPECT_EQ(f.Button(bsDefault)->GetDefaultCaption(), "New Button");
  EXPECT_EQ(separator->GetDefaultCaption(), "New Separator");
  EXPECT_TRUE(separator->GetShowCaption());
  EXPECT_TRUE((new TgxBarLabel(f.Form))->GetShowCaption());
  // Defaults of a new button.
  TgxBarButton* b = f.Button(bsDefault);
  EXPECT_TRUE(b->GetCloseSubMenuOnClick());
  EXPECT_TRUE(b->GetDropDownEnabled());
  EXPECT_TRUE(b->GetUnclickAfterDoing());
  // The two masks share no bits, so the expected value is 0x0439. The large button test checks
  // that 0x0020 is absent there.
  EXPECT_EQ(b->GetDesignOperations(), 0x0419 | 0x0020);
}

TEST(BarButtons, LargeButtonSynchronisesImageIndexUntilSetOnItsOwn) {
  TItemsFixture f;
  auto* large = new TgxBarLargeButton(f.Form);
  EXPECT_TRUE(large->GetShowCaption());
  EXPECT_FALSE(large->IsImageIndexValueWritten());
  // While the two indexes are in sync, setting the large one also sets the normal one, and the
  // normal one need not be written out.
  large->SetLargeImageIndex(5);
  EXPECT_EQ(large->GetImageIndex(), 5);
  // Setting the normal index directly ends the sync. From here the two are independent: large
  // stays 5 now, and normal stays 3 when large becomes 7.
  large->SetImageIndex(3);
  EXPECT_FALSE(large->GetSyncImageIndex());
  EXPECT_EQ(large->GetLargeImageIndex(), 5);
  EXPECT_TRUE(large->IsImageIndexValueWritten());
  large->SetLargeImageIndex(7);
  EXPECT_EQ(large->GetImageIndex(), 3);
  // Switching back on copies the large index again.
  large->SetSyncImageIndex(true);
  EXPECT_EQ(large->GetImageIndex(), 7);

  // A negative height is clamped to 0.
  large->SetHeight(-4);
  EXPECT_EQ(large->GetHeight(), 0);
  EXPECT_EQ(large->GetDesignOperations() & 0x0020, 0);
}

TEST(BarButtons, ToolbarButtonShowingOnlyItsGlyphIsNotFoundByItsAccelerator) {
  TItemsFixture f;
  TgxBar* bar = f.Manager->GetBars()->Add();
  auto glyph = RedGlyph();
  // Found is false only where a glyph exists and the paint style hides the caption on a toolbar,
  // which are psStandard and psCaptionInMenu. Without a glyph, psStandard falls back to the
  // caption.
  struct TCase {
    bool Glyph;
    TgxBarPaintStyle Style;
    bool Found;
  } cases[] = {
      {true, psStandard, false},  {false, psStandard, true},     {true, psCaption, true},
      {true, psCaptionGlyph, true}, {true, psCaptionInMenu, false},
  };
  // Links are added in table order, so link i belongs to cases[i] in the checks below.
  for (const TCase& c : cases) {
    TgxBarButton* b = f.Button(bsDefault);
    b->SetCaption("&Open");
    if (c.Glyph) b->SetGlyph(glyph.get());
    b->SetPaintStyle(c.Style);
    bar->GetItemLinks()->AddItem(b);
  }
  bar->SetDockingStyle(dsTop);
  bar->SetVisible(true);
  f.Form->Show();
  // Showing the form and pumping messages gives the links their controls, which the loop below
  // requires before it asks anything else.
  Pump();
  TgxBarItemLinks* links = bar->GetItemLinks();
  for (size_t i = 0; i < std::size(cases); ++i) {
    TgxBarItemLink* link = links->GetLink(static_cast<Integer>(i));
    ASSERT_NE(link->GetControl(), nullptr);
    // The answer depends on the link and not just on the item: the item of link 0 is refused here
    // and accepted through its menu link at the end.
    EXPECT_EQ(link->GetItem()->GetEffectiveEnabled(link), cases[i].Found) << i;
  }
  // The search skips the glyph-only button and finds the one without glyph.
  EXPECT_EQ(links->FindAccelLink('O', {}), links->GetLink(1));

  // In a menu the caption always shows.
  auto* menu = new TgxBarPopupMenu(f.Form);
  TgxBarItemLink* inMenu = menu->GetItemLinks()->AddItem(links->GetLink(0)->GetItem());
  EXPECT_TRUE(inMenu->GetItem()->GetEffectiveEnabled(inMenu));
}

TEST(BarButtons, RegistryRowsOfTheSimpleItems) {
  // Class lookups need no form or manager, so the unit user stands alone here.
  TBarUnitUser unit;
  TgxBarItemList* registry = GetItemClassRegistry();
  EXPECT_EQ(registry->ControlClassOf(TgxBarButton::StaticClass()), TgxBarButtonControl::StaticClass());
  EXPECT_EQ(registry->ControlClassOf(TgxBarLabel::StaticClass()), TgxBarCustomStaticControl::StaticClass());
  EXPECT_EQ(registry->ControlClassOf(TgxBarSeparator::StaticClass()), TgxBarSeparatorControl::StaticClass());
  EXPECT_EQ(registry->GetOfferedItemClass(0), TgxBarButton::StaticClass());
  // Labels are not offered.
  for (Integer i = 0; i < registry->GetOfferedItemClassCount(); ++i)
    EXPECT_NE(registry->GetOfferedItemClass(i), TgxBarLabel::StaticClass());
}

TEST(BarButtons, WindowItemTextAndEvents) {
  TItemsFixture f;
  auto* item = new TgxBarWindowItem(f.Form);
  Integer changes = 0;
  item->OnChange = [&](TObject*) { ++changes; };
  item->SetText("abc");
  // The same text again is not a change, so the counter stays at 1.
  item->SetText("abc");
  EXPECT_EQ(item->GetText(), "abc");
  EXPECT_EQ(changes, 1);
  Word key = VK_F2;
  // The handler gets the key by reference. Setting it to 0 swallows the key, and KeyDown hands
  // that 0 back to its caller.
  item->OnKeyDown = [](TObject*, Word& Key, TShiftState) { Key = 0; };
  item->KeyDown(key, {});
  EXPECT_EQ(key, 0);
  EXPECT_FALSE(item->HandlesShortCutDirectly());
  // A bar that turns its links shows the plain button control.
  EXPECT_EQ(item->GetControlClass(true), TgxBarButtonControl::StaticClass());
}
