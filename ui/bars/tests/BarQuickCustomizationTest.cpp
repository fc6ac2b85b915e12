/*
 * Tests a toolbar's mark and the quick customization window behind it: when the mark shows, what
 * the window lists, where it opens, how it paints and what closes it. Each test builds a
 * TQuickFixture and docks its bar, which also shows it; most then set the mark state to 2 to open
 * the window. State 0 closes it, and 1 is the hot mark. The Add or Remove Buttons menu hangs off
 * the window's last link, so the window has to be open before that menu can be. Some tests move
 * the real cursor, send input or read screen pixels, so they need a visible desktop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarDesignController.h"
#include "gxBarFadingHelpers.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarQuickCustomization.h"
#include "gxBarStandardPainters.h"
#include "gxBarStrs.h"
#include "gxBarSubItemControl.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Bitmap.h"
#include "Forms.h"
#include "platform/rtl/Strings.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/InputServicesStandIn.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/foundation/testsupport/MessagePump.h"
#include "uiWindowUtils.h"

using namespace bars_test;

namespace {

// A form with one toolbar of buttons "B0" .. "Bn".
struct TQuickFixture {
  // Declared first, so it is constructed before the form and manager and destroyed after the
  // destructor body has freed them.
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = nullptr;
  TgxBar* Bar = nullptr;
  std::vector<TgxBarButton*> Buttons;

  // Bounds holds edges, not a size: the default {100, 100, 700, 500} gives a form 600 wide and 400
  // high.
  explicit TQuickFixture(Integer Count = 4, TRect Bounds = TRect{100, 100, 700, 500}, bool Loading = false) {
    Form->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
    // Has to come before the manager is created, so that the manager and its bar come into being
    // while the form is loading, as if read from it.
    if (Loading) Form->BeginLoading();
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsEnhanced);
    Bar = Manager->GetBars()->Add();
    Bar->SetCaption("Tools");
    for (Integer i = 0; i < Count; ++i) {
      auto* b = new TgxBarButton(Form);
      b->SetCaption("B" + IntToStr(i));
      Bar->GetItemLinks()->AddItem(b);
      Buttons.push_back(b);
    }
    if (Loading) {
      // Marked while the form still loads. The reset entry is tested on such a bar.
      Bar->SetPredefined(true);
      Form->EndLoading();
    }
    Form->Show();
  }
  ~TQuickFixture() {
    // Menus close while the manager they belong to still exists. The manager then goes before the
    // form it was created on, so that Manager cannot point at something the form has already
    // freed.
    TMenuCloser::CloseOpenMenus();
    FreeObject(Manager);
    FreeObject(Form);
  }
  // Tests call this before they touch Toolbar(). The pump lets pending window messages run, so
  // that layout and visibility can be read afterwards.
  void Dock(TgxBarDockingStyle Style) {
    Bar->SetDockingStyle(Style);
    Bar->SetVisible(true);
    Pump();
  }
  TgxBarControl* Toolbar() const { return Bar->GetControl(); }
  // Gives nullptr when no popup is open and also when the popup is of another class. The tests use
  // nullptr as the sign that the window has closed.
  TgxBarQuickControl* Quick() const { return dynamic_cast<TgxBarQuickControl*>(Toolbar()->GetQuickPopup()); }
  // The mark's rectangle is in the toolbar's client coordinates, so both corners are converted. It
  // is worked out anew on each call and therefore follows a toolbar that has moved.
  TRect MarkOnScreen() const {
    TRect r = Toolbar()->GetMarkRect();
    POINT a{r.Left, r.Top}, b{r.Right, r.Bottom};
    ClientToScreen(Toolbar()->GetHandle(), &a);
    ClientToScreen(Toolbar()->GetHandle(), &b);
    return TRect{a.x, a.y, b.x, b.y};
  }
  TgxBarQuickControl* OpenQuick() {
    // Setting state 2 is what opens the window. The result is nullptr if it did not open, so
    // callers assert on it before use.
    Toolbar()->SetMarkState(2);
    Pump();
    return Quick();
  }
  // The captions of a collection, "|" before a link that begins a group.
  static std::string Captions(TgxBarItemLinks* Links) {
    std::string s;
    for (Integer i = 0; i < Links->GetCount(); ++i) {
      TgxBarItemLink* link = Links->GetLink(i);
      // The first link gets no separator even if it begins a group. A window holding only the Add
      // or Remove entry therefore reads as the bare caption, although that link does begin a
      // group.
      if (i > 0) s += link->GetStoredBeginGroup() ? "|" : ",";
      // A caption set on the link itself wins over the one the link would otherwise show.
      s += link->GetUserCaption().empty() ? link->GetCaption() : link->GetUserCaption();
    }
    return s;
  }
  // Opens the "&Add or Remove Buttons" menu of the open quick window.
  TgxBarSubMenuControl* OpenAddRemove() {
    // The entry is always looked up as the last link, because the copies of cut-off links stand
    // before it. With quick customizing off there is no such entry.
    TgxBarItemLinks* links = Quick()->GetItemLinks();
    auto* control = dynamic_cast<TgxBarSubItemControl*>(links->GetLink(links->GetCount() - 1)->GetControl());
    if (control == nullptr) return nullptr;
    // The control is selected before it is clicked, the order in which a user would reach it. The
    // pump then lets the submenu's window appear.
    Quick()->SetSelectedItemControl(control);
    control->ClickPart(false, false);
    Pump();
    // The unchecked cast relies on the last link holding a TgxBarQuickAccessItem, which the test
    // of the cut-off links verifies with a dynamic_cast.
    auto* item = static_cast<TgxBarQuickAccessItem*>(control->GetItemLink()->GetItem());
    return dynamic_cast<TgxBarSubMenuControl*>(item->GetItemLinks()->GetBarControl());
  }
};

// Expected captions come from the resource strings, so the comparisons do not depend on the
// wording.
std::string AddRemove() { return GetResourceStringText(&gxSBAR_ADDREMOVEBUTTONS); }

}  // namespace

TEST(BarMark, ShownByTheMarkRules) {
  // The rows amount to: ShowMark, and either truncated links, or quick customizing in a look that
  // is not the standard one. For example {true, false, bmsEnhanced, true} has a mark through
  // truncation alone.
  struct Case {
    bool ShowMark, AllowQuick;
    TgxBarManagerStyle Style;
    bool Truncated, Expected;
  };
  // The standard look draws no customize arrow: without cut-off links no mark.
  const Case cases[] = {
      {false, true, bmsEnhanced, true, false}, {true, true, bmsEnhanced, false, true},
      {true, false, bmsEnhanced, false, false}, {true, false, bmsEnhanced, true, true},
      {true, true, bmsStandard, false, false},  {true, true, bmsStandard, true, true},
  };
  // One fixture serves all rows. That works because each row sets all four inputs, leaving nothing
  // over from the row before.
  TQuickFixture f;
  f.Dock(dsTop);
  for (const Case& c : cases) {
    f.Manager->SetStyle(c.Style);
    f.Bar->SetShowMark(c.ShowMark);
    f.Bar->SetAllowQuickCustomizing(c.AllowQuick);
    // Overrides what the layout found. HasMark is read straight after, with no pump between in
    // which a new layout could set the flag again.
    f.Toolbar()->SetTruncated(c.Truncated);
    EXPECT_EQ(f.Toolbar()->HasMark(), c.Expected)
        << c.ShowMark << c.AllowQuick << static_cast<int>(c.Style) << c.Truncated;
  }
}

TEST(BarMark, TheWindowListsCutOffLinksThenAddOrRemoveButtons) {
  // A narrow form: the last buttons do not fit.
  TQuickFixture f(12, TRect{100, 100, 260, 400});
  f.Dock(dsTop);
  ASSERT_TRUE(f.Toolbar()->GetTruncated());
  TgxBarQuickControl* quick = f.OpenQuick();
  ASSERT_NE(quick, nullptr);
  EXPECT_EQ(f.Toolbar()->GetMarkState(), 2);
  EXPECT_TRUE(IsWindowVisible(quick->GetHandle()));
  TgxBarItemLinks* links = quick->GetItemLinks();
  // At least one copied link plus the Add or Remove entry.
  ASSERT_GE(links->GetCount(), 2);
  // The copies point at the toolbar's cut-off links, in order, up to the end.
  std::vector<Integer> originals;
  // Stops one short of the end: the last link is the Add or Remove entry and copies nothing.
  for (Integer i = 0; i + 1 < links->GetCount(); ++i) {
    // Data of a copy points back to the toolbar's own link. The two are separate links that share
    // one item.
    auto* original = static_cast<TgxBarItemLink*>(links->GetLink(i)->Data);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(links->GetLink(i)->GetItem(), original->GetItem());
    originals.push_back(original->GetIndex());
  }
  // The toolbar keeps the recently used links that fit; the rest are listed.
  std::vector<Integer> unseen;
  for (Integer i = 0; i < 12; ++i) {
    TgxBarItemLink* link = f.Bar->GetItemLinks()->GetLink(i);
    const TRect& r = link->GetItemRect();
    if (link->VisibleIndex() < 0 || r.Right <= r.Left) unseen.push_back(i);
  }
  ASSERT_FALSE(unseen.empty());
  // unseen is gathered in ascending index, so equality checks the order of the copies as well as
  // which links are listed.
  EXPECT_EQ(originals, unseen);
  TgxBarItemLink* last = links->GetLink(links->GetCount() - 1);
  EXPECT_EQ(last->GetCaption(), AddRemove());
  EXPECT_TRUE(last->GetStoredBeginGroup());
  EXPECT_NE(dynamic_cast<TgxBarQuickAccessItem*>(last->GetItem()), nullptr);
  // Not a command of the manager.
  for (Integer i = 0; i < f.Manager->GetItemCount(); ++i)
    EXPECT_EQ(dynamic_cast<TgxBarQuickAccessItem*>(f.Manager->GetItem(i)), nullptr);

  // Without quick customizing only the cut-off links.
  f.Toolbar()->SetMarkState(0);
  // Read without a pump: state 0 takes the window away at once.
  EXPECT_EQ(f.Quick(), nullptr);
  f.Bar->SetAllowQuickCustomizing(false);
  Pump();
  quick = f.OpenQuick();
  ASSERT_NE(quick, nullptr);
  // The width has not changed, so the same links are cut off. An equal count means that the Add or
  // Remove entry is gone.
  EXPECT_EQ(quick->GetItemLinks()->GetCount(), static_cast<Integer>(originals.size()));
}

TEST(BarMark, AddOrRemoveButtonsListsEveryLinkAndTogglesItInPlace) {
  TQuickFixture f(3);
  f.Dock(dsTop);
  ASSERT_NE(f.OpenQuick(), nullptr);
  // Everything fits: only the entry.
  EXPECT_EQ(TQuickFixture::Captions(f.Quick()->GetItemLinks()), AddRemove());
  TgxBarSubMenuControl* menu = f.OpenAddRemove();
  ASSERT_NE(menu, nullptr);
  TgxBarItemLinks* entries = menu->GetItemLinks();
  // Built in code, not read from a form: no reset entry.
  EXPECT_EQ(TQuickFixture::Captions(entries), "B0,B1,B2|" + GetResourceStringText(&gxSBAR_CUSTOMIZE));

  // Entry 1 stands for the bar's link 1, so clicking it acts on B1.
  auto* second = dynamic_cast<TgxBarQuickCustItemControl*>(entries->GetLink(1)->GetControl());
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->IsChecked());
  EXPECT_FALSE(second->ClosesMenuOnClick());
  second->Click(true);
  Pump();
  // Toggling hides the link but leaves it in the collection, so index 1 still means B1 here and
  // after the second click.
  EXPECT_FALSE(f.Bar->GetItemLinks()->GetLink(1)->GetVisible());
  // The menu stays, its entry shows the new state, the toolbar lost a button.
  ASSERT_EQ(menu->GetItemLinks(), entries);
  EXPECT_TRUE(IsWindowVisible(menu->GetHandle()));
  // second is still valid because the collection was not rebuilt; the same control reports the new
  // state and takes the next click.
  EXPECT_FALSE(second->IsChecked());
  EXPECT_EQ(f.Bar->GetItemLinks()->VisibleCount(), 2);
  second->Click(true);
  EXPECT_TRUE(f.Bar->GetItemLinks()->GetLink(1)->GetVisible());
}

TEST(BarMark, ResetEntryOnlyForAPredefinedBarOfAManagerReadFromItsForm) {
  struct Case {
    bool ManagerReset, BarReset, Expected;
  };
  // Both flags are needed: switching off either the manager's or the bar's removes the entry.
  for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
    TQuickFixture f(2, TRect{100, 100, 700, 500}, true);
    // Set before the window opens, since the menu's entries reflect the settings found at opening.
    f.Manager->AllowReset = c.ManagerReset;
    f.Bar->AllowReset = c.BarReset;
    f.Dock(dsTop);
    ASSERT_NE(f.OpenQuick(), nullptr);
    TgxBarSubMenuControl* menu = f.OpenAddRemove();
    ASSERT_NE(menu, nullptr);
    const std::string reset = GetResourceStringText(&gxSBAR_RESETTOOLBAR);
    const std::string customize = GetResourceStringText(&gxSBAR_CUSTOMIZE);
    // Whichever entry comes first after the buttons begins the group: the reset entry if present,
    // with Customize following after a comma, otherwise Customize itself.
    EXPECT_EQ(TQuickFixture::Captions(menu->GetItemLinks()),
              c.Expected ? "B0,B1|" + reset + "," + customize : "B0,B1|" + customize);
  }
}

TEST(BarMark, CustomizeIsAbsentWithoutCanCustomizeAndDisabledWhileAFormExists) {
  TQuickFixture f(1);
  f.Dock(dsTop);
  f.Manager->CanCustomize = false;
  ASSERT_NE(f.OpenQuick(), nullptr);
  TgxBarSubMenuControl* menu = f.OpenAddRemove();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(TQuickFixture::Captions(menu->GetItemLinks()), "B0");
  // Closes the window, so that the next opening builds the menu under the changed settings.
  f.Toolbar()->SetMarkState(0);
  f.Manager->CanCustomize = true;
  f.Manager->CustomizingFormExists = [] { return true; };
  ASSERT_NE(f.OpenQuick(), nullptr);
  menu = f.OpenAddRemove();
  ASSERT_NE(menu, nullptr);
  // B0 and Customize, which makes Customize link 1 below.
  ASSERT_EQ(menu->GetItemLinks()->GetCount(), 2);
  EXPECT_FALSE(menu->GetItemLinks()->GetLink(1)->GetItem()->GetEnabled());
  // Taken out again, so the manager is not torn down while it is told that a customizing form
  // exists.
  f.Manager->CustomizingFormExists = nullptr;
}

TEST(BarMark, ThePopupKeepsToTheMarkAndTheScreen) {
  // The edges of this work area place the forms in the last two blocks. Each block has its own
  // fixture, whose destructor closes the window before the next one opens.
  const TRect screen = GetMonitorWorkAreaAt(TPoint{0, 0});
  {
    // Along the top: its right edge meets the mark's right edge, below it.
    TQuickFixture f(3);
    f.Dock(dsTop);
    TgxBarQuickControl* quick = f.OpenQuick();
    ASSERT_NE(quick, nullptr);
    const TRect mark = f.MarkOnScreen();
    RECT r;
    GetWindowRect(quick->GetHandle(), &r);
    EXPECT_EQ(r.right, mark.Right);
    EXPECT_EQ(r.top, mark.Bottom);
  }
  {
    // A floating toolbar of a look that joins the window to the bar: left edges meet.
    TQuickFixture f(3);
    f.Manager->SetStyle(bmsFlat);
    f.Dock(dsNone);
    TgxBarQuickControl* quick = f.OpenQuick();
    ASSERT_NE(quick, nullptr);
    const TRect mark = f.MarkOnScreen();
    RECT r;
    GetWindowRect(quick->GetHandle(), &r);
    EXPECT_EQ(r.left, mark.Left);
    EXPECT_EQ(r.top, mark.Bottom);
  }
  {
    // Docked at the bottom of a form on the screen's bottom edge: above.
    TQuickFixture f(3, TRect{100, screen.Bottom - 300, 700, screen.Bottom});
    f.Dock(dsBottom);
    TgxBarQuickControl* quick = f.OpenQuick();
    ASSERT_NE(quick, nullptr);
    const TRect mark = f.MarkOnScreen();
    // Makes sure the window really would not fit below the mark. With room below, opening above
    // would not be expected.
    ASSERT_GT(mark.Bottom + quick->GetHeight(), screen.Bottom);
    RECT r;
    GetWindowRect(quick->GetHandle(), &r);
    EXPECT_EQ(r.bottom, mark.Top);
  }
  {
    // A vertical toolbar at the screen's right edge: left of the mark.
    TQuickFixture f(3, TRect{screen.Right - 400, 100, screen.Right, 500});
    f.Dock(dsRight);
    TgxBarQuickControl* quick = f.OpenQuick();
    ASSERT_NE(quick, nullptr);
    const TRect mark = f.MarkOnScreen();
    RECT r;
    GetWindowRect(quick->GetHandle(), &r);
    EXPECT_EQ(r.right, mark.Left);
    EXPECT_EQ(r.top, mark.Top);
  }
}

TEST(BarMark, TheWindowHasNoContextPopupAndNoMovableBorder) {
  TQuickFixture f(3);
  f.Dock(dsTop);
  TgxBarQuickControl* quick = f.OpenQuick();
  ASSERT_NE(quick, nullptr);
  // Counts both kinds of popup together, since neither may appear. It is declared after the
  // fixture and so is destroyed before the manager it was given.
  struct TPopups : TInputServicesStandIn {
    using TInputServicesStandIn::TInputServicesStandIn;
    void ShowCustomizingPopup(TCustomgxBarControl*, TgxBarItemLink*) override { ++Count; }
    void ShowToolbarsPopup(TCustomgxBarControl*, IgxBarPainter*) override { ++Count; }
    Integer Count = 0;
  } watch(f.Manager);
  const Integer& popups = watch.Count;
  // Right button down and up near the client corner. SendMessage returns only after the window has
  // handled each, so the count can be read without a pump.
  SendMessageA(quick->GetHandle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 2));
  SendMessageA(quick->GetHandle(), WM_RBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(popups, 0);
  RECT r;
  GetWindowRect(quick->GetHandle(), &r);
  // Top left corner, middle of the right edge and bottom left corner. Right and bottom of a window
  // rectangle are exclusive, hence the - 1.
  for (POINT p : {POINT{r.left, r.top}, POINT{r.right - 1, (r.top + r.bottom) / 2}, POINT{r.left, r.bottom - 1}}) {
    const LRESULT hit = SendMessageA(quick->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    // Neither answer lets the system size or drag the window, whereas HTCAPTION would make that
    // spot a handle for moving it.
    EXPECT_TRUE(hit == HTBORDER || hit == HTCLIENT) << hit;
    EXPECT_NE(hit, HTCAPTION);
  }
  EXPECT_TRUE(quick->HadHitTest());
}

// Around the items, inside the window's outline, the frame shows the look's
// remainder brush: the parent brush, or the window brush in Office 11.
TEST(BarMark, TheFrameBeyondTheItemsShowsTheRemainderBrush) {
  // Reads the colour back from the brush handle, to be compared with pixels on the screen. The
  // struct starts zeroed, so a failed GetObject gives 0.
  const auto brushColour = [](HBRUSH Brush) {
    LOGBRUSH lb{};
    GetObjectA(Brush, sizeof(lb), &lb);
    return static_cast<TColor>(lb.lbColor);
  };
  const TgxBarManagerStyle styles[] = {bmsEnhanced, bmsFlat, bmsOffice11};
  for (TgxBarManagerStyle style : styles) {
    SCOPED_TRACE(style);
    TQuickFixture f(3);
    f.Manager->SetStyle(style);
    f.Dock(dsTop);
    TgxBarQuickControl* quick = f.OpenQuick();
    ASSERT_NE(quick, nullptr);
    const TColor expected = style == bmsOffice11 ? brushColour(quick->GetPainter()->GetToolbarBrush())
                                                 : brushColour(f.Manager->GetFlatToolbarsBrush(1));
    // RDW_FRAME includes the non-client area, where the sampled pixels lie, and RDW_UPDATENOW
    // paints before the call returns.
    RedrawWindow(quick->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    Pump();
    RECT w;
    GetWindowRect(quick->GetHandle(), &w);
    const TRect client = quick->ClientRectInWindow();
    // The frame needs one pixel of outline and at least one of remainder. At exactly 2, w.left + 1
    // and w.left + client.Left - 1 are the same pixel; at 3 they are the first and last of the
    // remainder.
    ASSERT_GE(client.Left, 2);
    ASSERT_GE(client.Top, 2);
    const Integer midX = (w.left + w.right) / 2, midY = (w.top + w.bottom) / 2;
    // On the far sides the outline is at right - 1 and bottom - 1, because those edges are
    // exclusive, so - 2 is the first pixel inside it.
    for (POINT p : {POINT{w.left + 1, midY}, POINT{w.left + client.Left - 1, midY}, POINT{midX, w.top + 1},
                    POINT{w.right - 2, midY}, POINT{midX, w.bottom - 2}})
      EXPECT_EQ(ScreenPixel(p.x, p.y), expected) << p.x - w.left << "," << p.y - w.top;
    // The outline stays the frame's.
    EXPECT_NE(ScreenPixel(w.left, midY), expected);
  }
}

TEST(BarMark, AnotherBarsSelectionClosesTheInactiveWindowAtTheTimersTick) {
  TQuickFixture f(3);
  f.Dock(dsTop);
  TgxBar* other = f.Manager->GetBars()->Add();
  auto* b = new TgxBarButton(f.Form);
  b->SetCaption("Other");
  other->GetItemLinks()->AddItem(b);
  other->SetDockingStyle(dsTop);
  // Puts the second bar in a row of its own below the first.
  other->SetRow(1);
  other->SetVisible(true);
  Pump();
  TgxBarQuickControl* quick = f.OpenQuick();
  ASSERT_NE(quick, nullptr);
  EXPECT_FALSE(quick->IsHidingTimerRunning());
  // A selection in another bar is what starts the timer; just opening the window did not.
  other->GetControl()->SetSelectedItemControl(other->GetItemLinks()->GetLink(0)->GetControl());
  ASSERT_TRUE(quick->IsHidingTimerRunning());
  // Calls the tick directly instead of waiting for the timer, so the test does not depend on time.
  quick->HidingTimerTick();
  Pump();
  EXPECT_EQ(f.Quick(), nullptr);
  EXPECT_EQ(f.Toolbar()->GetMarkState(), 0);
  // The design controller must also let go of the window, or it would keep a pointer to one that
  // has closed.
  EXPECT_EQ(BarDesignController()->GetQuickControl(), nullptr);
}

TEST(BarMark, ClickingTheMarkOfAnOpenWindowClosesIt) {
  TQuickFixture f(3);
  f.Dock(dsTop);
  ASSERT_NE(f.OpenQuick(), nullptr);
  const TRect mark = f.Toolbar()->GetMarkRect();
  // The messages carry client coordinates, while the real cursor below is set in screen
  // coordinates. Both name the centre of the mark, so code that asks for the cursor position
  // agrees with the message.
  const LPARAM at = MAKELPARAM((mark.Left + mark.Right) / 2, (mark.Top + mark.Bottom) / 2);
  const TRect onScreen = f.MarkOnScreen();
  SetCursorPos((onScreen.Left + onScreen.Right) / 2, (onScreen.Top + onScreen.Bottom) / 2);
  SendMessageA(f.Toolbar()->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(f.Toolbar()->GetHandle(), WM_LBUTTONUP, 0, at);
  Pump();
  EXPECT_EQ(f.Quick(), nullptr);
  // 1 and not 0: the cursor still rests on the mark, which stays hot after its window closes.
  EXPECT_EQ(f.Toolbar()->GetMarkState(), 1);
  // A second click opens it again.
  SendMessageA(f.Toolbar()->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(f.Toolbar()->GetHandle(), WM_LBUTTONUP, 0, at);
  Pump();
  EXPECT_NE(f.Quick(), nullptr);
}

TEST(BarMark, TheHintOfAFloatingMarkEndsAtTheNextTickAfterTheCursorLeft) {
  TQuickFixture f(3);
  f.Dock(dsNone);
  ASSERT_TRUE(f.Toolbar()->HasMark());
  // Counts the calls that take the hint away.
  struct THides : TInputServicesStandIn {
    using TInputServicesStandIn::TInputServicesStandIn;
    void HideHint() override { ++Count; }
    Integer Count = 0;
  } watch(f.Manager);
  const Integer& hides = watch.Count;
  const TRect mark = f.MarkOnScreen();
  // The cursor has to be on the mark before the mark turns hot, because the tick compares the
  // cursor's place with it.
  SetCursorPos((mark.Left + mark.Right) / 2, (mark.Top + mark.Bottom) / 2);
  f.Toolbar()->SetMarkState(1);
  EXPECT_TRUE(f.Toolbar()->IsMarkHintTimerRunning());
  EXPECT_EQ(f.Manager->GetHintObject(), f.Toolbar());
  EXPECT_EQ(f.Toolbar()->GetMarkHintText(), GetResourceStringText(&gxSBAR_MOREBUTTONS));
  // Still on the mark: the tick changes nothing.
  f.Toolbar()->MarkHintTimerTick();
  EXPECT_EQ(f.Toolbar()->GetMarkState(), 1);
  // Away without any mouse-leave message.
  SetCursorPos(mark.Right + 200, mark.Bottom + 200);
  f.Toolbar()->MarkHintTimerTick();
  EXPECT_EQ(f.Toolbar()->GetMarkState(), 0);
  EXPECT_FALSE(f.Toolbar()->IsMarkHintTimerRunning());
  // Exactly one: the tick with the cursor on the mark hid nothing, the one after it had left did.
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(f.Manager->GetHintObject(), nullptr);
}

TEST(BarMark, ScreenshotOfTheQuickCustomizationMenu) {
  TQuickFixture f(12, TRect{100, 100, 300, 400});
  f.Form->SetCaption("Quick customization");
  f.Dock(dsTop);
  ASSERT_NE(f.OpenQuick(), nullptr);
  TgxBarSubMenuControl* menu = f.OpenAddRemove();
  ASSERT_NE(menu, nullptr);
  // Redraws all three windows, frames included, so that the saved picture does not show stale
  // areas.
  for (TCustomgxBarControl* w : std::initializer_list<TCustomgxBarControl*>{f.Toolbar(), f.Quick(), menu})
    RedrawWindow(w->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  // Fails only if the picture cannot be saved; its content is not compared with anything.
  EXPECT_TRUE(SaveScreenOfForm(f.Form->GetHandle(), menu->GetHandle(), "bars-quick-customization.bmp"));
}

namespace {

// A look with the skin interface, and a mark helper that has its two pictures.
class TSkinMarkPainter : public TgxBarEnhancedPainter {
 public:
  bool SupportsSkinInterface() override { return true; }
};

class TPictureMarkHelper : public TgxBarControlMarkFadingHelper {
 public:
  using TgxBarControlMarkFadingHelper::TgxBarControlMarkFadingHelper;
  // Ownership of both bitmaps passes to the caller through the pointers. The four integers stay as
  // the caller set them, since the test looks only at fade states and not at what is drawn.
  void GetFadingImages(std::unique_ptr<TBitmap>& Normal, std::unique_ptr<TBitmap>& Hot, Integer&, Integer&, Integer&,
                       Integer&) override {
    Normal = std::make_unique<TBitmap>(8, 8, pf32bit);
    Hot = std::make_unique<TBitmap>(8, 8, pf32bit);
  }
};

}  // namespace

TEST(BarMark, TheMarkFadesOutLeavingHotAndInLeavingNormal) {
  // A setting that outlives the test, so the last line gives it back by passing std::nullopt.
  ForceFadingMenuAnimation(true);
  // Exists before the fixture, so that the toolbar gets its mark helper from here.
  struct : TBarServicesStandIn {
    TgxBarControlMarkFadingHelper* CreateMarkFadingHelper(IgxBarToolbarWindow* W) override {
      return new TPictureMarkHelper(W);
    }
  } services;
  // Declared outside the inner block because the toolbar holds its address: it must outlive the
  // fixture.
  TSkinMarkPainter skin;
  {
    TQuickFixture f(3);
    f.Dock(dsTop);
    TgxBarControl* toolbar = f.Toolbar();
    TgxBarControlMarkFadingHelper* helper = toolbar->GetMarkFadingHelper();
    // Gives the state of the helper's running fade, or -1 when the fader has no element for it.
    auto fade = [&]() -> Integer {
      TgxFadingElement* e = GetFader()->Find(helper);
      return e == nullptr ? -1 : static_cast<Integer>(e->GetState());
    };
    // The look of the manager cannot fade.
    toolbar->SetMarkState(1);
    EXPECT_EQ(fade(), -1);
    toolbar->SetMarkState(0);
    toolbar->SetPainter(&skin);
    toolbar->SetMarkState(1);
    EXPECT_EQ(fade(), static_cast<Integer>(fsFadeIn));
    toolbar->SetMarkState(0);
    EXPECT_EQ(fade(), static_cast<Integer>(fsFadeOut));
    // While customizing the mark keeps its state: nothing fades.
    GetFader()->Clear();
    // The fader was emptied just before, so a -1 below means that no new fade began, not that an
    // old one had ended.
    f.Manager->SetCustomizing(true);
    toolbar->SetMarkState(1);
    EXPECT_EQ(fade(), -1);
    f.Manager->SetCustomizing(false);
    // A window that goes takes its fade along.
    toolbar->SetMarkState(1);
    // One fade is certainly running as the block ends, so the count of 0 after it comes from the
    // toolbar's destruction.
    ASSERT_EQ(GetFader()->GetCount(), 1);
  }
  EXPECT_EQ(GetFader()->GetCount(), 0);
  GetFader()->Clear();
  ForceFadingMenuAnimation(std::nullopt);
}

TEST(BarMark, TheOpenWindowFollowsItsMovingToolbarAndAHiddenOneGivesTheMarkBack) {
  TQuickFixture f(3);
  f.Manager->SetStyle(bmsFlat);
  f.Dock(dsNone);
  TgxBarQuickControl* quick = f.OpenQuick();
  ASSERT_NE(quick, nullptr);
  // The window keeps the mark's screen rectangle as its owner bounds, the value that must follow
  // the toolbar.
  EXPECT_EQ(quick->GetOwnerBounds(), f.MarkOnScreen());
  RECT r;
  GetWindowRect(f.Toolbar()->GetHandle(), &r);
  // Moves the native window directly by 37 and 21 pixels, without going through the bar's own
  // methods.
  SetWindowPos(f.Toolbar()->GetHandle(), nullptr, r.left + 37, r.top + 21, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Pump();
  // The same object as before: the window was moved along, not closed and opened anew.
  ASSERT_EQ(f.Quick(), quick);
  EXPECT_EQ(quick->GetOwnerBounds(), f.MarkOnScreen());

  ShowWindow(quick->GetHandle(), SW_HIDE);
  // Hiding the window natively is answered while messages are processed, so the test pumps until
  // the window is gone.
  EXPECT_TRUE(PumpUntil([&] { return f.Quick() == nullptr; }));
  EXPECT_EQ(f.Toolbar()->GetMarkState(), 0);
}

TEST(BarMark, AltOrAPressOutsideClosesTheOpenWindowButTheMarksOwnPressDoesNotReopenIt) {
  TQuickFixture f(3);
  f.Dock(dsTop);
  // Key input goes to the foreground window, so the form must be in front for Alt to reach it.
  SetForegroundWindow(f.Form->GetHandle());
  ASSERT_NE(f.OpenQuick(), nullptr);
  TapKey(VK_MENU);
  Pump();
  EXPECT_EQ(f.Quick(), nullptr);
  EXPECT_EQ(f.Toolbar()->GetMarkState(), 0);
  // A press elsewhere on the form.
  ASSERT_NE(f.OpenQuick(), nullptr);
  RECT r;
  GetWindowRect(f.Form->GetHandle(), &r);
  // 30 pixels above the form's lower edge, well away from the toolbar docked at the top.
  ClickAt(TPoint{(r.left + r.right) / 2, r.bottom - 30});
  Pump();
  EXPECT_EQ(f.Quick(), nullptr);
  EXPECT_EQ(f.Toolbar()->GetMarkState(), 0);
  // On the mark: its toggle closes the window, nothing opens it again.
  ASSERT_NE(f.OpenQuick(), nullptr);
  const TRect mark = f.MarkOnScreen();
  ClickAt(TPoint{(mark.Left + mark.Right) / 2, (mark.Top + mark.Bottom) / 2});
  Pump();
  EXPECT_EQ(f.Quick(), nullptr);
  // Only the open state is ruled out: whether the mark ends hot or plain is left open here.
  EXPECT_NE(f.Toolbar()->GetMarkState(), 2);
  // A press on an entry of its menu is no press outside.
  f.Toolbar()->SetMarkState(0);
  ASSERT_NE(f.OpenQuick(), nullptr);
  TgxBarSubMenuControl* menu = f.OpenAddRemove();
  ASSERT_NE(menu, nullptr);
  // The entry's rectangle is in the menu's client coordinates and needs converting before a real
  // click.
  const TRect entry = menu->GetItemLinks()->GetLink(0)->GetItemRect();
  POINT p{(entry.Left + entry.Right) / 2, (entry.Top + entry.Bottom) / 2};
  ClientToScreen(menu->GetHandle(), &p);
  ClickAt(TPoint{p.x, p.y});
  Pump();
  EXPECT_NE(f.Quick(), nullptr);
  // Shows that the press reached the entry: B0 was toggled off while the window stayed open.
  EXPECT_FALSE(f.Bar->GetItemLinks()->GetLink(0)->GetVisible());
}
