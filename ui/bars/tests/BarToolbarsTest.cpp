/*
 * Checks the rules that bars and their manager keep about names, captions, rows, merging, fonts,
 * visibility and docking permission, mostly through getters rather than pixels. Tests work on bars
 * added through the fixture or the manager, whose events the fixture records as text in f.Events.
 * Several results depend on brackets: between BeginUpdate and EndUpdate rows are not tidied, and
 * between BeginLoading and EndLoading a bar gets no window and reports no events.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gxBarCaptionButtons.h"
#include "gxBarComponents.h"
#include "gxBarDockSites.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MDIFrame.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "ui/bars/testsupport/ToolbarFixture.h"
#include "gxCore.h"

using namespace bars_test;

namespace {

TEST(Toolbars, CaptionRowAndMainMenuRules) {
  TToolbarFixture f;
  TgxBar* a = f.AddBar("A", {30});
  TgxBar* b = f.AddBar("B", {30});
  // A caption already in use is refused without an exception, and the bar keeps its old one.
  b->SetCaption("A");
  EXPECT_EQ(b->GetCaption(), "B");
  EXPECT_EQ(GetLinksOfOwner(a), a->GetItemLinks());
  EXPECT_EQ(GetLinksOfOwner(f.Manager), nullptr);

  a->SetRow(0);
  b->SetRow(1);
  ASSERT_EQ(f.Dock(dsTop)->RowCount(), 2);
  TgxBar* c = f.AddBar("C", {30});
  // A row past the end is cut back to the next new one: with rows 0 and 1 in use, 7 becomes 2.
  c->SetRow(7);
  EXPECT_EQ(f.Dock(dsTop)->RowCount(), 3);
  EXPECT_EQ(c->GetRow(), 2);
  // During an update the requested row is taken literally, so row 5 makes the site hold six rows.
  // EndUpdate then removes the empty rows 3 and 4, which moves D from 5 to 3 and leaves four.
  f.Manager->BeginUpdate();
  TgxBar* d = f.AddBar("D", {30});
  d->SetRow(5);
  EXPECT_EQ(f.Dock(dsTop)->RowCount(), 6);
  EXPECT_EQ(d->GetRow(), 5);
  // The update pass drops the rows nobody holds.
  f.Manager->EndUpdate();
  EXPECT_EQ(f.Dock(dsTop)->RowCount(), 4);
  EXPECT_EQ(d->GetRow(), 3);
  c->SetRow(-4);
  EXPECT_EQ(c->GetRow(), 0);

  a->SetIsMainMenu(true);
  // There is one main menu at a time, so marking B takes the mark from A. It also forces whole row
  // and multi-line on B, and the attempt to switch multi-line off has no effect.
  b->SetIsMainMenu(true);
  EXPECT_FALSE(a->GetIsMainMenu());
  EXPECT_TRUE(b->GetWholeRow());
  EXPECT_TRUE(b->GetMultiLine());
  b->SetMultiLine(false);
  EXPECT_TRUE(b->GetMultiLine());
  EXPECT_EQ(f.Manager->GetMainMenuBar(), b);
}

TEST(Toolbars, MergeMisuseRaisesWithCaptions) {
  TToolbarFixture f;
  TgxBar* a = f.AddBar("Alpha", {30});
  TgxBar* b = f.AddBar("Beta", {30});
  TgxBar* c = f.AddBar("Gamma", {30});
  // Returns an empty text when nothing is thrown, so a call that wrongly succeeds fails the
  // comparison.
  auto message = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const EgxException& e) {
      return e.Message();
    }
    return "";
  };
  EXPECT_EQ(message([&] { a->Merge(nullptr); }), "You cannot merge with the specified toolbar");
  EXPECT_EQ(message([&] { a->Merge(a); }), "You cannot merge with the specified toolbar");
  // The one valid merge; the messages that follow depend on Beta being merged with Alpha. The
  // refused calls must leave that state alone, as the final UnMerge needs it.
  a->Merge(b);
  EXPECT_EQ(message([&] { b->Merge(c); }), "You cannot merge a toolbar with a toolbar that is already merged");
  EXPECT_EQ(message([&] { a->Merge(b); }), "The 'Beta' toolbar is already merged with the 'Alpha' toolbar");
  EXPECT_EQ(message([&] { c->Merge(a); }), "The 'Alpha' toolbar has merged toolbars");
  EXPECT_EQ(message([&] { a->UnMerge(a); }), "You cannot unmerge the specified toolbar");
  EXPECT_EQ(message([&] { c->UnMerge(b); }), "The 'Beta' toolbar is not merged with the 'Gamma' toolbar");
  a->UnMerge(b);
  EXPECT_EQ(b->GetMergedWith(), nullptr);
}

TEST(Toolbars, EventsAndLoadedValues) {
  TToolbarFixture f;
  f.Form->BeginLoading();
  TgxBar* bar = f.Manager->GetBars()->Add();
  bar->SetCaption("L");
  bar->SetDockingStyle(dsBottom);
  bar->SetVisible(true);
  // Although set visible, the bar has no window until loading ends.
  EXPECT_EQ(bar->GetControl(), nullptr);
  f.Form->EndLoading();
  EXPECT_TRUE(f.Events.empty());
  ASSERT_NE(bar->GetControl(), nullptr);
  EXPECT_EQ(bar->GetDockingStyle(), dsBottom);
  EXPECT_TRUE(bar->GetPredefined());
  bar->SetDockingStyle(dsLeft);
  // Moving a visible bar to another side reports its visibility twice before the style. Nothing
  // from the loading phase appears in the list.
  EXPECT_EQ(f.Events, (std::vector<std::string>{"visible:L", "visible:L", "style:L"}));
  f.Events.clear();
  FreeObject(bar);
  EXPECT_EQ(f.Events, (std::vector<std::string>{"delete:L"}));
}

TEST(Toolbars, LockedNameCaptionButtonsGlyphAndEditFont) {
  TToolbarFixture f;
  TgxBar* a = f.AddBar("A", {30, 40});
  const String name = a->GetName();
  a->SetNameLocked(true);
  // While locked, the bar keeps its name and the rejected one ends up in OldName.
  a->SetName("Renamed");
  EXPECT_EQ(a->GetName(), name);
  EXPECT_EQ(a->OldName, "Renamed");
  a->SetNameLocked(false);
  a->SetName("Renamed");
  EXPECT_EQ(a->GetName(), "Renamed");

  a->GetCaptionButtons()->Add()->SetHint("one");
  a->GetGlyph()->SetWidth(16);
  a->GetGlyph()->SetHeight(16);
  a->KeyTip = "T";
  TgxBar* b = f.AddBar("B", {});
  b->Assign(a);
  ASSERT_EQ(b->GetCaptionButtons()->GetCount(), 1);
  EXPECT_EQ(b->GetCaptionButtons()->GetButton(0)->GetHint(), "one");
  EXPECT_EQ(b->GetItemLinks()->GetCount(), 2);
  // Caption and glyph are not among the copied values.
  EXPECT_EQ(b->GetCaption(), "B");

  // The edit font follows the bar's own font only.
  a->SetVisible(true);
  EXPECT_EQ(a->GetControl()->GetEditFont(), f.Manager->GetEditFont());
  // Changing the bar's font switches UseOwnFont on by itself, and the edit font takes over the
  // same height.
  a->GetFont()->SetHeight(-20);
  EXPECT_TRUE(a->GetUseOwnFont());
  EXPECT_EQ(a->GetEditFont()->GetHeight(), -20);
  EXPECT_EQ(a->GetControl()->GetEditFont(), a->GetEditFont());
  // Giving up the own font brings back the manager's height for the normal font, while the edit
  // font object keeps its -20.
  a->SetUseOwnFont(false);
  EXPECT_EQ(a->GetFont()->GetHeight(), f.Manager->GetFont()->GetHeight());
  EXPECT_EQ(a->GetEditFont()->GetHeight(), -20);
}

TEST(Toolbars, FindByNameIgnoresCaseFindByCaptionDoesNot) {
  TToolbarFixture f;
  TgxBar* edit = f.AddBar("Edit", {});
  TgxBar* view = f.AddBar("View", {});
  edit->SetName("EditBar");
  view->SetName("ViewBar");
  struct TCase {
    const char* Name;
    const char* Caption;
    TgxBar* ByName;
    TgxBar* ByCaption;
  };
  // Each row makes one search by name and one by caption. The pair "View" and "ViewBar" is swapped
  // on purpose, to show that neither search looks at the other property.
  const TCase cases[] = {
      {"EditBar", "Edit", edit, edit},  {"EDITBAR", "EDIT", edit, nullptr}, {"viewbar", "view", view, nullptr},
      {"View", "ViewBar", nullptr, nullptr}, {"", "", nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(f.Manager->FindBarByName(c.Name), c.ByName);
    EXPECT_EQ(f.Manager->FindBarByCaption(c.Caption), c.ByCaption);
  }
  // A rename is found under the new name and caption only.
  edit->SetName("Editing");
  edit->SetCaption("Editing");
  EXPECT_EQ(f.Manager->FindBarByName("EditBar"), nullptr);
  EXPECT_EQ(f.Manager->FindBarByCaption("Edit"), nullptr);
  EXPECT_EQ(f.Manager->FindBarByName("editing"), edit);
  EXPECT_EQ(f.Manager->FindBarByCaption("Editing"), edit);
  EXPECT_EQ(f.Manager->FindBarByCaption("editing"), nullptr);
}

TEST(Toolbars, OpacityOnlyWhileFloating) {
  // Without this system function there is no opacity to test, so the test is skipped, not failed.
  if (GetSetLayeredWindowAttributesProc() == nullptr) GTEST_SKIP() << "no layered windows";
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("F", {30});
  bar->SetAlphaBlendValue(128);
  bar->SetVisible(true);
  Pump();
  const auto layered = [bar] {
    return (GetWindowLongA(bar->GetControl()->GetHandle(), GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
  };
  EXPECT_FALSE(layered());
  bar->SetDockingStyle(dsNone);
  Pump();
  EXPECT_TRUE(layered());
  // 255 is fully opaque, so the layered style is dropped even though the bar still floats.
  bar->SetAlphaBlendValue(255);
  EXPECT_FALSE(layered());
}

TEST(Toolbars, HidingRecordsThePositionAndShowingPutsItBack) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("P", {30, 30});
  bar->SetVisible(true);
  Pump();
  ASSERT_NE(bar->GetControl(), nullptr);
  // Moves the window directly, so that hiding has a left position of 50 to record that was not set
  // through the bar.
  bar->GetControl()->SetBounds(50, 0, bar->GetControl()->GetWidth(), bar->GetControl()->GetHeight());
  bar->SetVisible(false);
  EXPECT_EQ(f.Dock(dsTop)->GetHeight(), 0);
  EXPECT_EQ(bar->GetDockedDockingStyle(), dsTop);
  EXPECT_EQ(bar->GetDockedDockControl(), nullptr);
  EXPECT_TRUE(bar->GetOneOnRow());
  EXPECT_EQ(bar->GetDockedLeft(), 50);
  bar->SetDockingStyle(dsNone);
  bar->SetFloatLeft(300);
  bar->SetFloatTop(320);
  bar->SetVisible(true);
  Pump();
  ASSERT_NE(bar->GetControl(), nullptr);
  EXPECT_EQ(bar->GetControl()->GetLeft(), 300);
  const LONG_PTR style = GetWindowLongPtrA(bar->GetControl()->GetHandle(), GWL_STYLE);
  // Compares only the upper half of the style. The visible bit is copied from the actual value
  // into the expected one, so it cannot decide the result.
  EXPECT_EQ(style & 0xFFFF0000, (0x86000000 & 0xFFFF0000) | (style & WS_VISIBLE));
  bar->SetVisible(false);
  EXPECT_EQ(bar->GetFloatLeft(), 300);
  EXPECT_EQ(bar->GetFloatTop(), 320);
}

TEST(Toolbars, AddToolBarAndDockingPermission) {
  TToolbarFixture f;
  f.Form->SetBounds(0, 100, 300, 200);
  TgxBar* a = f.Manager->AddToolBar(false, false);
  TgxBar* b = f.Manager->AddToolBar(false, false);
  EXPECT_EQ(a->GetCaption(), "Custom 1");
  EXPECT_EQ(b->GetCaption(), "Custom 2");
  // The form reaches from 0 to 300, so a new floating bar must start beside it, not on top of it.
  EXPECT_GE(a->GetFloatLeft(), 300);

  TgxBarDockControl* free = new TgxBarDockControl(f.Form);
  free->SetParent(f.Form);
  free->SetBarManager(f.Manager);
  // Each row combines prohibitions with a target site and an optional handler. The third shows
  // that the manager's ban on dsTop does not reach a free dock control, and the last that the
  // handler's yes outweighs the bar's own ban.
  struct TCase {
    TgxBarDockingStyles BarNot, ManagerNot;
    bool FreeAllows;
    TgxBarDockingStyle Style;
    bool UseFree;
    int Override;  // -1 none
    bool Expected;
  } cases[] = {
      {{dsTop}, {}, true, dsTop, false, -1, false},
      {{}, {dsTop}, true, dsTop, false, -1, false},
      {{}, {dsTop}, true, dsTop, true, -1, true},
      {{}, {}, false, dsTop, true, -1, false},
      {{}, {}, true, dsLeft, false, 0, false},
      {{dsLeft}, {}, true, dsLeft, false, 1, true},
  };
  for (const TCase& c : cases) {
    a->SetNotDocking(c.BarNot);
    f.Manager->SetNotDocking(c.ManagerNot);
    free->SetAllowDocking(c.FreeAllows);
    // Cleared on each pass so that a row without an override does not inherit the handler of the
    // row before.
    f.Manager->OnDocking = nullptr;
    if (c.Override >= 0)
      f.Manager->OnDocking = [&](TgxBar*, TgxBarDockingStyle, TgxDockControl*, bool& can) { can = c.Override == 1; };
    EXPECT_EQ(f.Manager->CanDocking(a, c.Style, c.UseFree ? free : f.Dock(c.Style)), c.Expected);
  }
}

TEST(Toolbars, AutoHideEmptyBarsFollowsCategoryVisibility) {
  TToolbarFixture f;
  f.Manager->SetAutoHideEmptyBars(true);
  TgxBar* only = f.AddBar("Only", {});
  auto* item = new TSizedItem(f.Form);
  item->SetCategory(0);
  only->GetItemLinks()->AddItem(item);
  TgxBar* empty = f.AddBar("Empty", {});
  only->SetVisible(true);
  empty->SetVisible(true);
  // Hiding the category leaves Only without a visible item, so it disappears. Empty never had an
  // item and stays, and showing the category again brings Only back.
  f.Manager->SetCategoryItemsVisible(0, ivNever);
  EXPECT_FALSE(only->GetVisible());
  EXPECT_TRUE(empty->GetVisible());
  f.Manager->SetCategoryItemsVisible(0, ivAlways);
  EXPECT_TRUE(only->GetVisible());
  EXPECT_TRUE(empty->GetVisible());
}

}  // namespace
