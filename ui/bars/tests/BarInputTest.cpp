/*
 * Checks how bar windows turn mouse and key messages into selection, activation, clicks, drags and
 * hints. The tests send messages straight to a bar's window, and counting items and controls
 * record what the bar told them. One fixture builds real toolbars on a form; the other builds a
 * free-standing, menu-like bar whose behaviour a test can switch. The bars share one active chain,
 * the mouse capture and the real cursor, so a test positions the cursor before a mouse message and
 * leaves bars or ends tracking when it is done. The last test uses real system input instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gxBarControl.h"
#include "gxBarInput.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/InputServicesStandIn.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "ui/foundation/testsupport/MessagePump.h"

using namespace bars_test;

namespace {

// An item whose control counts what the bar tells it.
class TInputItem : public TTestBarItem {
  RTL_CLASS(TInputItem, TTestBarItem)

 public:
  using TTestBarItem::TTestBarItem;
  // Only declared here because it returns the control class, which is defined further down and
  // itself needs this item class.
  const TMetaClass* GetControlClass(bool) override;
  // These switches are read by the control at each query, so a test can change them in the middle
  // of a run.
  bool InnerWindow = false;
  bool TakesDownKey = false;
  bool SubMenu = false;
  // Counts runs of OnClick, as wired by the toolbar fixture. The control's own count goes up with
  // each ClickPart call instead.
  Integer Clicks = 0;
};

class TInputItemControl : public TTestItemControl {
  RTL_CLASS(TInputItemControl, TTestItemControl)

 public:
  TInputItem* Input() const { return static_cast<TInputItem*>(Item()); }
  // Fixed sizes keep the layout independent of captions and fonts.
  Integer GetCalculatedWidth() override { return 30; }
  Integer GetMinimumHeight() override { return 22; }
  void MouseEnter(TShiftState Shift, Integer X, Integer Y) override {
    ++Enters;
    TTestItemControl::MouseEnter(Shift, X, Y);
  }
  void MouseLeave() override {
    ++Leaves;
    TTestItemControl::MouseLeave();
  }
  void Activate(bool Immediate, bool ByMouse) override {
    ++Activations;
    TTestItemControl::Activate(Immediate, ByMouse);
  }
  void Deactivate(bool Immediate) override {
    ++Deactivations;
    TTestItemControl::Deactivate(Immediate);
  }
  void ClickPart(bool ByMouse, bool Flag) override {
    ++Clicks;
    // Goes to TgxBarItemControl directly and not through TTestItemControl as the overrides above
    // do; the item's OnClick is reached this way.
    TgxBarItemControl::ClickPart(ByMouse, Flag);
  }
  bool HasInnerWindow() override { return Input()->InnerWindow; }
  // The press tests rely on this: the bar is expected to hold the mouse capture from the press to
  // the release.
  bool NeedsMouseCapture() override { return true; }
  // An edit-like control's click starts editing; it closes no menu.
  bool ClosesMenuOnClick() override { return !Input()->InnerWindow; }
  // Accepts just VK_DOWN. The vertical bar test uses that to show that Right arrives translated
  // into this key.
  bool IsDropDownKey(Word Key) override { return Input()->TakesDownKey && Key == VK_DOWN; }
  // Counts and does nothing else, so a key that reaches the control leaves bar and selection as
  // they were.
  void KeyDown(Word&, TShiftState) override { ++KeyDowns; }
  bool HasSubMenu() override { return Input()->SubMenu; }
  void DoubleClick() override { ++DoubleClicks; }
  Integer Enters = 0, Leaves = 0, Activations = 0, Deactivations = 0, KeyDowns = 0, DoubleClicks = 0;
};

const TMetaClass* TInputItem::GetControlClass(bool) { return TInputItemControl::StaticClass(); }

// A form with a manager and its toolbars of input items.
struct TInputFixture {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;

  // The form is 500 wide, so with the default left edge it ends at 700. A second fixture placed at
  // 720 therefore does not overlap it.
  explicit TInputFixture(Integer Left = 200) {
    Form->SetBounds(Left, 150, 500, 300);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    Form->Show();
    Pump();
  }
  // The navigation bar pointer may still name a bar of this form, so it is cleared first. The
  // manager then goes before the form that owns it.
  ~TInputFixture() {
    SetNavigationBarControl(nullptr);
    FreeObject(Manager);
    FreeObject(Form);
  }
  TgxBar* AddBar(const String& Caption, std::vector<String> Captions, TgxBarDockingStyle Style = dsTop) {
    TgxBar* bar = Manager->GetBars()->Add();
    bar->SetCaption(Caption);
    for (const String& c : Captions) {
      auto* item = new TInputItem(Form);
      item->SetCaption(c);
      // Captures the item by pointer; the form owns the item, and the handler goes together with
      // it.
      item->OnClick = [item](TObject*) { ++item->Clicks; };
      bar->GetItemLinks()->AddItem(item);
    }
    bar->SetDockingStyle(Style);
    bar->SetVisible(true);
    // Lets docking and layout finish, because the tests read item rectangles right after this
    // call.
    Pump();
    return bar;
  }
  static TInputItemControl* Control(TgxBar* Bar, Integer I) {
    // The cast holds because AddBar fills its bars with TInputItem objects, whose control class is
    // this one.
    return static_cast<TInputItemControl*>(Bar->GetItemLinks()->GetLink(I)->GetControl());
  }
  static TInputItem* Item(TgxBar* Bar, Integer I) {
    return static_cast<TInputItem*>(Bar->GetItemLinks()->GetLink(I)->GetItem());
  }
};

TPoint Centre(TgxBarItemControl* C) {
  const TRect r = C->GetItemLink()->GetItemRect();
  return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

POINT ToScreen(TCustomgxBarControl* Bar, const TPoint& P) {
  POINT s{P.X, P.Y};
  ::ClientToScreen(Bar->GetHandle(), &s);
  return s;
}

// The cursor goes to the client point before the message, as with a real
// mouse; the hit test is asked first, as the system does.
void MouseAt(TCustomgxBarControl* Bar, UINT Msg, const TPoint& P, WPARAM Keys = 0) {
  const POINT s = ToScreen(Bar, P);
  SetCursorPos(s.x, s.y);
  // The hit test takes screen coordinates and the mouse message after it client coordinates, so
  // the same point is passed in two forms.
  SendMessageA(Bar->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y));
  SendMessageA(Bar->GetHandle(), Msg, Keys, MAKELPARAM(P.X, P.Y));
}

// Reaches the bar's window directly, past the message queue and the keyboard hook. Modifier keys
// are added by the caller with TKeysHeld.
void Key(TCustomgxBarControl* Bar, Word K) { SendMessageA(Bar->GetHandle(), WM_KEYDOWN, K, 0); }

// A menu-like bar of test items that may claim behaviour bits.
class TFlagBar : public TTestBarControl {
  RTL_CLASS(TFlagBar, TTestBarControl)

 public:
  using TTestBarControl::TTestBarControl;
  Word GetBehaviorFlags() override { return Flags; }
  // Asks for another focus loss from inside the first one. The count goes up before that, so a
  // missing guard against re-entry would show as a second run.
  void DoKillFocus() override {
    ++KillFocusRuns;
    // A close that loses the focus again must not start a second one.
    HandleKillFocus();
    TTestBarControl::DoKillFocus();
  }
  bool HasMark() override { return Mark; }
  bool BehavesAsMenu() override { return Menu; }
  // Records the states without passing them on, so a test can see both which state was set and how
  // often.
  void SetMarkState(Byte State) override { MarkStates.push_back(State); }
  Word Flags = 19;
  Integer KillFocusRuns = 0;
  bool Mark = false;
  bool Menu = false;
  std::vector<Byte> MarkStates;
};

struct TMenuFixture {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  std::unique_ptr<TgxBarItemLinks> Links;
  TFlagBar* Bar;

  // The items hang on a link collection of their own and not on a toolbar. The bar is a child
  // control of the form that merely shows these links.
  TMenuFixture() {
    Form->SetBounds(60, 60, 300, 260);
    Manager = new TgxBarManager(Form);
    Links = std::make_unique<TgxBarItemLinks>(Manager);
    for (int i = 0; i < 3; ++i) {
      auto* item = new TInputItem(Form);
      // Numbered hints such as "Tip|Long tip 0" let a test tell from the text which item the bar
      // took its hint from.
      item->SetHint("Tip|Long tip " + std::to_string(i));
      Links->AddItem(item);
    }
    Bar = NewBar();
    Bar->AssignItemLinks(Links.get());
    Form->Show();
    Pump();
  }
  ~TMenuFixture() {
    SetNavigationBarControl(nullptr);
    // A bar can be gone before the fixture is, so it is freed only if it still lives. The links
    // follow after the bar that shows them and before the form.
    if (IsBarControlAlive(Bar)) FreeObject(Bar);
    Links.reset();
    FreeObject(Form);
  }
  // Makes a bar without links, so it can also serve as the child menu of another bar. Window and
  // layout are forced at once, because the tests do not wait for painting.
  TFlagBar* NewBar() {
    auto* bar = new TFlagBar(Form);
    bar->SetParent(Form);
    bar->SetBounds(10, 10, 120, 200);
    bar->Show();
    bar->HandleNeeded();
    bar->Layout();
    return bar;
  }
  TInputItemControl* Control(Integer I) const {
    return static_cast<TInputItemControl*>(Links->GetLink(I)->GetControl());
  }
};

}  // namespace

// ---------------------------------------------------------------- mouse

TEST(BarInput, HotTrackingEntersAndLeavesEachControlOnce) {
  TInputFixture f;
  TgxBar* bar = f.AddBar("T", {"A", "B", "C"});
  TgxBarControl* w = bar->GetControl();
  TInputItemControl* a = f.Control(bar, 0);
  TInputItemControl* b = f.Control(bar, 1);
  const TPoint pa = Centre(a);
  MouseAt(w, WM_MOUSEMOVE, pa);
  // One more pixel inside A, and then the same point again: neither may count as entering a second
  // time.
  MouseAt(w, WM_MOUSEMOVE, TPoint{pa.X + 1, pa.Y});
  MouseAt(w, WM_MOUSEMOVE, TPoint{pa.X + 1, pa.Y});
  EXPECT_EQ(a->Enters, 1);
  EXPECT_EQ(a->Leaves, 0);
  // An inactive toolbar follows the mouse with its selection.
  EXPECT_EQ(w->GetSelectedControl(), a);
  EXPECT_TRUE(a->IsActive);
  EXPECT_EQ(f.Manager->GetInputState().MouseTrackingBarControl, w);

  MouseAt(w, WM_MOUSEMOVE, Centre(b));
  EXPECT_EQ(a->Leaves, 1);
  EXPECT_EQ(b->Enters, 1);
  EXPECT_EQ(a->Deactivations, 1);
  EXPECT_EQ(w->GetSelectedControl(), b);

  // The cursor leaves the window: one leave, and the selection goes.
  SetCursorPos(5, 5);
  // The message still names B's centre while the cursor is already at 5, 5. The bar has to go by
  // the real cursor, and so treats this as leaving.
  SendMessageA(w->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(Centre(b).X, Centre(b).Y));
  EXPECT_EQ(b->Leaves, 1);
  EXPECT_EQ(w->GetSelectedControl(), nullptr);
  EXPECT_EQ(f.Manager->GetInputState().MouseTrackingBarControl, nullptr);
  // Delivers a leave message that may still be queued; the count must stay at 1.
  Pump();
  EXPECT_EQ(b->Leaves, 1);
}

// Goes through a full press and release, a release over the wrong control, a disabled control and
// a press on the frame, checking capture and active bar after each.
TEST(BarInput, PressSelectsAndCapturesAndTheReleaseClicks) {
  TInputFixture f;
  TgxBar* bar = f.AddBar("T", {"A", "B"});
  TgxBarControl* w = bar->GetControl();
  TInputItemControl* a = f.Control(bar, 0);
  TInputItemControl* b = f.Control(bar, 1);

  MouseAt(w, WM_LBUTTONDOWN, Centre(a), MK_LBUTTON);
  EXPECT_EQ(TopActiveBarControl(), w);
  EXPECT_EQ(w->GetSelectedControl(), a);
  EXPECT_EQ(w->GetClickedControl(), a);
  EXPECT_EQ(GetCapture(), w->GetHandle());
  // The release ends everything the press began: click, capture, clicked control and the bar's
  // place as the top active one.
  MouseAt(w, WM_LBUTTONUP, Centre(a));
  EXPECT_EQ(f.Item(bar, 0)->Clicks, 1);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(w->GetClickedControl(), nullptr);
  EXPECT_EQ(TopActiveBarControl(), nullptr);

  // Released over another control: no click, and the bar is left.
  MouseAt(w, WM_LBUTTONDOWN, Centre(a), MK_LBUTTON);
  MouseAt(w, WM_LBUTTONUP, Centre(b));
  // A still has the one click from before and B has none; the release needs the control on which
  // the press began.
  EXPECT_EQ(f.Item(bar, 0)->Clicks, 1);
  EXPECT_EQ(f.Item(bar, 1)->Clicks, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(TopActiveBarControl(), nullptr);

  // A disabled control takes no press.
  f.Item(bar, 1)->SetEnabled(false);
  MouseAt(w, WM_LBUTTONDOWN, Centre(f.Control(bar, 1)), MK_LBUTTON);
  EXPECT_EQ(TopActiveBarControl(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);

  // A press on the frame leaves the menu mode.
  w->EnterBar(f.Control(bar, 0));
  ASSERT_TRUE(w->GetActive());
  // A non-client press that hits none of the frame's parts is enough to end the menu mode.
  SendMessageA(w->GetHandle(), WM_NCLBUTTONDOWN, HTNOWHERE, 0);
  EXPECT_FALSE(w->GetActive());
  EXPECT_EQ(TopActiveBarControl(), nullptr);

  // Clicking a bar never activates its window.
  EXPECT_EQ(SendMessageA(w->GetHandle(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(f.Form->GetHandle()),
                         MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
  // Repeats the check with the free-standing bar, so the answer is shown not to depend on being a
  // docked toolbar.
  TMenuFixture m;
  EXPECT_EQ(SendMessageA(m.Bar->GetHandle(), WM_MOUSEACTIVATE, 0, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
}

TEST(BarInput, IgnoredClickAndDoubleClicks) {
  TMenuFixture m;
  const TPoint p0 = Centre(m.Control(0));
  // The click that closed a window opened from this bar is swallowed.
  m.Bar->SetIgnoreNextClick(true);
  MouseAt(m.Bar, WM_LBUTTONDOWN, p0, MK_LBUTTON);
  EXPECT_EQ(m.Bar->GetSelectedControl(), nullptr);
  MouseAt(m.Bar, WM_LBUTTONUP, p0);
  // The flag is spent by a single press, so the same press a moment later selects the control as
  // usual.
  EXPECT_FALSE(m.Bar->GetIgnoreNextClick());
  MouseAt(m.Bar, WM_LBUTTONDOWN, p0, MK_LBUTTON);
  EXPECT_EQ(m.Bar->GetSelectedControl(), m.Control(0));
  MouseAt(m.Bar, WM_LBUTTONUP, p0);

  // A double click on a plain control is a press; on a selected sub-item
  // whose shortened menu is open it expands that menu.
  m.Bar->SetSelectedItemControl(nullptr);
  MouseAt(m.Bar, WM_LBUTTONDBLCLK, p0, MK_LBUTTON);
  EXPECT_EQ(m.Bar->GetSelectedControl(), m.Control(0));
  EXPECT_EQ(m.Control(0)->DoubleClicks, 0);
  // Turned on only now: the first double click had to meet a plain control, this one has to meet a
  // sub-item.
  static_cast<TInputItem*>(m.Links->GetLink(0)->GetItem())->SubMenu = true;
  TFlagBar* menu = m.NewBar();
  // The child bar stands in for the open menu, and its mark for the sign that the menu is
  // shortened. Expanding it arrives there as mark state 2, set exactly once.
  menu->SetParentBar(m.Bar);
  menu->Mark = true;
  MouseAt(m.Bar, WM_LBUTTONDBLCLK, p0, MK_LBUTTON);
  EXPECT_EQ(menu->MarkStates, (std::vector<Byte>{2}));
  FreeObject(menu);
  // Moves the cursor away and ends the tracking by hand, so no hot state is left when the bar is
  // freed.
  SetCursorPos(5, 5);
  m.Bar->MouseLeft();
}

TEST(BarInput, ToolbarMarkAndCloseButtonFollowTheMouse) {
  TInputFixture f;
  // The standard look shows no mark while every link fits.
  f.Manager->SetStyle(bmsEnhanced);
  TgxBar* bar = f.AddBar("T", {"A", "B"});
  TgxBarControl* w = bar->GetControl();
  ASSERT_TRUE(w->HasMark());
  const TRect mark = w->GetMarkRect();
  MouseAt(w, WM_MOUSEMOVE, TPoint{(mark.Left + mark.Right) / 2, (mark.Top + mark.Bottom) / 2});
  // State 1 means the mouse is over the mark; moving on to an item has to reset it to 0. The close
  // button below follows the same pattern.
  EXPECT_EQ(w->GetMarkState(), 1);
  MouseAt(w, WM_MOUSEMOVE, Centre(f.Control(bar, 0)));
  EXPECT_EQ(w->GetMarkState(), 0);

  bar->SetDockingStyle(dsNone);
  Pump();
  // Undocking may replace the bar's control, so the pointer is fetched again and not reused.
  w = bar->GetControl();
  ASSERT_TRUE(w->CanCloseBar());
  const TRect close = w->CloseButtonRect();
  MouseAt(w, WM_MOUSEMOVE, TPoint{(close.Left + close.Right) / 2, (close.Top + close.Bottom) / 2});
  EXPECT_EQ(w->GetCloseButtonState(), 1);
  MouseAt(w, WM_MOUSEMOVE, Centre(f.Control(bar, 0)));
  EXPECT_EQ(w->GetCloseButtonState(), 0);
  // Away from the window: the leave resets it too.
  MouseAt(w, WM_MOUSEMOVE, TPoint{(close.Left + close.Right) / 2, (close.Top + close.Bottom) / 2});
  SetCursorPos(5, 5);
  // The coordinates in the message do not matter here: the cursor is outside the window, and that
  // is what counts as a leave.
  SendMessageA(w->GetHandle(), WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(w->GetCloseButtonState(), 0);
}

TEST(BarInput, MouseOutsideTheActiveChainIsDropped) {
  TInputFixture f;
  TgxBar* bar = f.AddBar("T", {"A", "B"});
  TgxBarControl* w = bar->GetControl();
  TMenuFixture m;
  // Entering this bar makes it the active chain. The toolbar of the other fixture is not part of
  // it, so the press and release on the toolbar are dropped.
  m.Bar->EnterBar(m.Control(0));
  ASSERT_EQ(TopActiveBarControl(), m.Bar);
  // A click beside the open menu does not reach the toolbar underneath.
  MouseAt(w, WM_LBUTTONDOWN, Centre(f.Control(bar, 0)), MK_LBUTTON);
  MouseAt(w, WM_LBUTTONUP, Centre(f.Control(bar, 0)));
  EXPECT_EQ(f.Item(bar, 0)->Clicks, 0);
  EXPECT_EQ(w->GetSelectedControl(), nullptr);
  // The dropped click must not close the open menu by itself either.
  EXPECT_EQ(TopActiveBarControl(), m.Bar);
  m.Bar->LeaveBar();
  EXPECT_EQ(TopActiveBarControl(), nullptr);
}

// At design time a press on an item prepares a drag. The test goes just short of the drag
// distance, releases, and then repeats the press and goes past it.
TEST(BarInput, ShortDesignTimeMoveStartsNoDragAndTheReleaseOnlyReleases) {
  TInputFixture f;
  TgxBar* bar = f.AddBar("T", {"A", "B"});
  TgxBarControl* w = bar->GetControl();
  // Replaces the service that would start a real drag and notes the dragged item instead, so no
  // drag loop can block the test.
  struct TDrags : TInputServicesStandIn {
    using TInputServicesStandIn::TInputServicesStandIn;
    void BeginDragItem(TgxBarItem* Item, TgxBarItemLink*) override { Items.push_back(Item); }
    std::vector<TgxBarItem*> Items;
  } watch(f.Manager);
  const auto& drags = watch.Items;
  f.Manager->SetDesigning(true);
  const TPoint p = Centre(f.Control(bar, 0));
  const Integer cx = GetSystemMetrics(SM_CXDRAG);
  MouseAt(w, WM_LBUTTONDOWN, p, MK_LBUTTON);
  // The drag is only pending after the press; item and capture are remembered until a move or the
  // release decides.
  ASSERT_TRUE(w->GetDragPending());
  EXPECT_EQ(GetCapture(), w->GetHandle());
  EXPECT_EQ(f.Manager->GetInputState().DragItem, f.Item(bar, 0));
  // The drag rectangle is centred on the press point. With a width of 4, moving by 1 pixel stays
  // inside and moving by 3, as further below, leaves it.
  MouseAt(w, WM_MOUSEMOVE, TPoint{p.X + cx / 2 - 1, p.Y}, MK_LBUTTON);
  EXPECT_TRUE(drags.empty());
  EXPECT_TRUE(w->GetDragPending());
  MouseAt(w, WM_LBUTTONUP, TPoint{p.X + cx / 2 - 1, p.Y});
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(w->GetDragPending());
  EXPECT_EQ(f.Manager->GetInputState().DragItem, nullptr);
  // At design time the release drops the pending drag and clicks nothing.
  EXPECT_EQ(f.Item(bar, 0)->Clicks, 0);
  EXPECT_TRUE(drags.empty());

  // Past the drag rectangle the drag starts once.
  MouseAt(w, WM_LBUTTONDOWN, p, MK_LBUTTON);
  MouseAt(w, WM_MOUSEMOVE, TPoint{p.X + cx / 2 + 1, p.Y}, MK_LBUTTON);
  // Equality with a single entry shows that the drag began once, and the lines after it that the
  // pending state and the capture were given up.
  EXPECT_EQ(drags, std::vector<TgxBarItem*>{f.Item(bar, 0)});
  EXPECT_FALSE(w->GetDragPending());
  EXPECT_EQ(GetCapture(), nullptr);
  f.Manager->SetDesigning(false);
}

// ---------------------------------------------------------------- keyboard

TEST(BarInput, ArrowsWrapAndHomeEndTakeTheEnds) {
  TInputFixture f;
  TgxBar* bar = f.AddBar("T", {"A", "B", "C"});
  TgxBarControl* w = bar->GetControl();
  auto* a = f.Control(bar, 0);
  auto* b = f.Control(bar, 1);
  auto* c = f.Control(bar, 2);
  w->EnterBar(a);
  ASSERT_EQ(TopActiveBarControl(), w);
  // The steps build on each other, starting at A: Left wraps to C, Right wraps back to A, and so
  // on. Changing one step shifts the ones after it. The final Up leaves the selection alone, as
  // this bar is horizontal.
  struct {
    Word Key;
    TgxBarItemControl* Expected;
  } const steps[] = {{VK_LEFT, c}, {VK_RIGHT, a}, {VK_RIGHT, b}, {VK_END, c}, {VK_RIGHT, a}, {VK_HOME, a},
                     {VK_LEFT, c}, {VK_UP, c}};
  for (const auto& s : steps) {
    Key(w, s.Key);
    EXPECT_EQ(w->GetSelectedControl(), s.Expected) << "key " << s.Key;
  }
  // Tab and Shift+Tab act as Right and Left; a control with an inner
  // window reached by Tab is clicked into editing.
  f.Item(bar, 1)->InnerWindow = true;
  w->SetSelectedItemControl(a);
  Key(w, VK_TAB);
  EXPECT_EQ(w->GetSelectedControl(), b);
  EXPECT_EQ(b->Clicks, 1);
  {
    // Shift counts as held only inside this block, so the plain Right after it is not taken for a
    // shifted key.
    TKeysHeld shift{VK_SHIFT};
    Key(w, VK_TAB);
  }
  EXPECT_EQ(w->GetSelectedControl(), a);
  Key(w, VK_RIGHT);
  EXPECT_EQ(b->Clicks, 1);  // an arrow only selects
  // Escape leaves the toolbar.
  Key(w, VK_ESCAPE);
  EXPECT_EQ(TopActiveBarControl(), nullptr);
  EXPECT_EQ(w->GetSelectedControl(), nullptr);
}

// Two forms with a manager each, and a toolbar between them that cannot be entered, so the next
// toolbar has to be found across managers.
TEST(BarInput, CtrlTabEntersTheNextToolbarAcrossManagers) {
  TInputFixture f;
  TgxBar* first = f.AddBar("First", {"A", "B"});
  TgxBar* empty = f.AddBar("Empty", {"X"}, dsBottom);
  // Its single item is disabled and hidden, which leaves nothing to select; Ctrl+Tab must pass
  // over this bar.
  f.Item(empty, 0)->SetEnabled(false);
  empty->GetItemLinks()->GetLink(0)->SetVisible(false);
  TInputFixture g(720);
  TgxBar* other = g.AddBar("Other", {"C", "D"});
  TgxBarControl* w = first->GetControl();

  w->EnterBar(f.Control(first, 1));
  {
    TKeysHeld ctrl{VK_CONTROL};
    Key(w, VK_TAB);
  }
  EXPECT_EQ(TopActiveBarControl(), other->GetControl());
  EXPECT_EQ(other->GetControl()->GetSelectedControl(), g.Control(other, 0));
  EXPECT_FALSE(w->GetActive());
  {
    TKeysHeld ctrl{VK_CONTROL};
    Key(other->GetControl(), VK_TAB);
  }
  EXPECT_EQ(TopActiveBarControl(), w);
  // The first control is selected, although the second one was when this bar was left: entering by
  // Ctrl+Tab starts at the beginning.
  EXPECT_EQ(w->GetSelectedControl(), f.Control(first, 0));
  {
    // Going backwards from the first toolbar wraps around to the other one, again past the empty
    // bar.
    TKeysHeld keys{VK_CONTROL, VK_SHIFT};
    Key(w, VK_TAB);
  }
  EXPECT_EQ(TopActiveBarControl(), other->GetControl());
  other->GetControl()->LeaveBar();
}

// The bar is entered anew for each part, because F10, Alt and a click all leave it.
TEST(BarInput, F10AltAndAccelerators) {
  TInputFixture f;
  TgxBar* bar = f.AddBar("T", {"&Open", "&Save", "&Sort"});
  TgxBarControl* w = bar->GetControl();

  f.Manager->UseF10ForMenu = false;
  w->EnterBar(f.Control(bar, 0));
  // With the setting off, F10 must not leave the bar; switched on two lines below, the same key
  // does.
  Key(w, VK_F10);
  EXPECT_TRUE(w->GetActive());
  f.Manager->UseF10ForMenu = true;
  Key(w, VK_F10);
  EXPECT_FALSE(w->GetActive());
  w->EnterBar(f.Control(bar, 0));
  Key(w, VK_MENU);
  EXPECT_FALSE(w->GetActive());

  // A shared accelerator moves the selection from match to match; a
  // unique one clicks.
  w->EnterBar(f.Control(bar, 0));
  // Starting at Open, the first S goes to Save and the second to Sort, and neither is clicked.
  Key(w, 'S');
  EXPECT_EQ(w->GetSelectedControl(), f.Control(bar, 1));
  Key(w, 'S');
  EXPECT_EQ(w->GetSelectedControl(), f.Control(bar, 2));
  EXPECT_EQ(f.Item(bar, 1)->Clicks + f.Item(bar, 2)->Clicks, 0);
  Key(w, 'O');
  EXPECT_EQ(f.Item(bar, 0)->Clicks, 1);
  EXPECT_FALSE(w->GetActive());
  // A disabled item's accelerator does nothing.
  w->EnterBar(f.Control(bar, 1));
  // Disabled while Save is selected, so the check can show that O neither clicks Open nor moves
  // the selection.
  f.Item(bar, 0)->SetEnabled(false);
  Key(w, 'O');
  EXPECT_EQ(f.Item(bar, 0)->Clicks, 1);
  EXPECT_EQ(w->GetSelectedControl(), f.Control(bar, 1));
  w->LeaveBar();
}

TEST(BarInput, OnAVerticalBarDownSelectsTheNextLinkAndRightReachesTheDropDownKey) {
  TInputFixture f;
  TgxBar* bar = f.AddBar("V", {"A", "B", "C"}, dsLeft);
  TgxBarControl* w = bar->GetControl();
  ASSERT_TRUE(w->IsRealVertical());
  // The item asks for Down, yet on a vertical bar Down must still move on to the next link.
  f.Item(bar, 0)->TakesDownKey = true;
  w->EnterBar(f.Control(bar, 0));
  Key(w, VK_DOWN);
  EXPECT_EQ(w->GetSelectedControl(), f.Control(bar, 1));
  Key(w, VK_UP);
  EXPECT_EQ(w->GetSelectedControl(), f.Control(bar, 0));
  Key(w, VK_RIGHT);
  EXPECT_EQ(w->GetSelectedControl(), f.Control(bar, 0));
  // Exactly one key arrived: Right, translated to the drop-down key. Down and Up were used up by
  // the selection.
  EXPECT_EQ(f.Control(bar, 0)->KeyDowns, 1);
  w->LeaveBar();
}

// ---------------------------------------------------------------- selection and the active chain

TEST(BarInput, SelectionDeactivatesTheOldControlOnce) {
  TMenuFixture m;
  TInputItemControl* a = m.Control(0);
  TInputItemControl* b = m.Control(1);
  m.Bar->SetSelectedItemControl(a);
  // Selecting alone does not activate the control. It is done by hand here, so that A has
  // something to deactivate while B has not.
  a->Activate(false, false);
  m.Bar->SetSelectedItemControl(b);
  EXPECT_EQ(a->Deactivations, 1);
  EXPECT_FALSE(a->GetSelectedByMouse());
  // Selecting the same control again must do nothing, so A's count stays at 1 below.
  m.Bar->SetSelectedItemControl(b);
  m.Bar->SetSelectedItemControl(nullptr);
  EXPECT_EQ(a->Deactivations, 1);
  EXPECT_EQ(b->Deactivations, 0);  // it was never active

  // The mouse selection activates; keyboard navigation's bar with bit
  // 0x40 keeps its selection under the mouse.
  m.Bar->HotSelectControl(a);
  EXPECT_EQ(m.Bar->GetSelectedControl(), a);
  EXPECT_TRUE(a->GetSelectedByMouse());
  EXPECT_TRUE(a->IsActive);
  m.Bar->Flags = 19 | 0x40;
  // Both conditions are needed: the behaviour bit and being the current navigation bar. Once the
  // second is taken away, the mouse can move the selection again although the bit is still set.
  SetNavigationBarControl(m.Bar);
  m.Bar->HotSelectControl(b);
  EXPECT_EQ(m.Bar->GetSelectedControl(), a);
  SetNavigationBarControl(nullptr);
  m.Bar->HotSelectControl(b);
  EXPECT_EQ(m.Bar->GetSelectedControl(), b);
  // The second deactivation belongs to the mouse selection of B; the refused attempt before it
  // added none.
  EXPECT_EQ(a->Deactivations, 2);
}

// Compares two ways to close a child bar: losing the focus closes the parents too, Escape closes
// only the child.
TEST(BarInput, KillFocusClosesTheChainUpwardOnceUnlessEscapeClosed) {
  TMenuFixture m;
  TFlagBar* child = m.NewBar();
  child->SetParentBar(m.Bar);
  m.Bar->EnterBar(m.Control(0));
  // Activated after its parent, so the child becomes the top of the chain and the parent stays
  // active below it.
  child->SetActive(true);
  ASSERT_EQ(TopActiveBarControl(), child);
  child->HandleKillFocus();
  // TFlagBar asks for the close again from inside it, so a count of 1 for both bars proves that
  // the repeated request was ignored.
  EXPECT_EQ(child->KillFocusRuns, 1);
  EXPECT_EQ(m.Bar->KillFocusRuns, 1);
  EXPECT_FALSE(child->GetActive());
  EXPECT_FALSE(m.Bar->GetActive());
  EXPECT_EQ(TopActiveBarControl(), nullptr);
  // The state bit that marks a running close has to be cleared again, or the bar could not be
  // closed this way a second time.
  EXPECT_FALSE(child->HasState(bcsInKillFocus));

  m.Bar->EnterBar(m.Control(0));
  child->SetActive(true);
  child->CloseByEscape();
  EXPECT_FALSE(child->GetActive());
  EXPECT_TRUE(m.Bar->GetActive());
  EXPECT_EQ(TopActiveBarControl(), m.Bar);
  m.Bar->LeaveBar();
  // The child refers to the fixture's bar as its parent, so it is freed before the fixture frees
  // that bar.
  FreeObject(child);
}

TEST(BarInput, DisabledItemsEmptyTheHintUnlessAllowed) {
  TMenuFixture m;
  static_cast<TgxBarItem*>(m.Links->GetLink(1)->GetItem())->SetEnabled(false);
  m.Bar->HotSelectControl(m.Control(0));
  // The bar's hint is the long part after the separator, unlike the hint window, which shows the
  // short part.
  EXPECT_EQ(m.Bar->GetHint(), "Long tip 0");
  m.Manager->ShowHintForDisabledItems = false;
  MouseAt(m.Bar, WM_MOUSEMOVE, Centre(m.Control(1)));
  // The disabled item can be selected all the same; only its hint is left empty.
  EXPECT_EQ(m.Bar->GetSelectedControl(), m.Control(1));
  EXPECT_EQ(m.Bar->GetHint(), "");
  m.Manager->ShowHintForDisabledItems = true;
  // Goes back to the first item, so that selecting the second is a real change and its hint is
  // worked out under the new setting.
  m.Bar->HotSelectControl(m.Control(0));
  m.Bar->HotSelectControl(m.Control(1));
  EXPECT_EQ(m.Bar->GetHint(), "Long tip 1");
  SetCursorPos(5, 5);
  m.Bar->MouseLeft();
}

TEST(BarInput, ClickShowsPressedOutsideMenusAndClosesTheChain) {
  TMenuFixture m;
  TInputItemControl* c = m.Control(0);
  auto* item = static_cast<TInputItem*>(m.Links->GetLink(0)->GetItem());
  std::vector<bool> pressed;
  // The pressed state is sampled during the click, because it is already gone when Key returns.
  item->OnClick = [&](TObject*) { pressed.push_back(c->GetPressed()); };
  for (bool menu : {false, true}) {
    m.Bar->Menu = menu;
    m.Bar->EnterBar(c);
    ASSERT_EQ(TopActiveBarControl(), m.Bar);
    Key(m.Bar, VK_RETURN);
    EXPECT_EQ(TopActiveBarControl(), nullptr) << menu;
    EXPECT_FALSE(c->GetPressed());
  }
  // One entry per round: pressed while the bar is no menu, not pressed once it behaves as one.
  EXPECT_EQ(pressed, (std::vector<bool>{true, false}));
}

// The one test here with real system input: hit test, capture and message queue all take part, so
// each step has to be waited for.
TEST(BarInput, ARealClickReachesTheToolbarItem) {
  TInputFixture f;
  TgxBar* bar = f.AddBar("T", {"A", "B"});
  TgxBarControl* w = bar->GetControl();
  const POINT s = ToScreen(w, Centre(f.Control(bar, 1)));
  SetCursorPos(s.x, s.y);
  // Handles the messages caused by the cursor move before a button goes down.
  Pump();
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  // Down and up are sent separately, because the capture in between could not be seen if both were
  // queued together.
  SendInput(1, &input[0], sizeof(INPUT));
  PumpUntil([&] { return w->GetClickedControl() != nullptr; });
  EXPECT_EQ(GetCapture(), w->GetHandle());
  SendInput(1, &input[1], sizeof(INPUT));
  // SendInput only queues the event, so messages are pumped until the click arrives. The checks
  // below then confirm that B got one click and A none.
  PumpUntil([&] { return f.Item(bar, 1)->Clicks != 0; });
  EXPECT_EQ(f.Item(bar, 1)->Clicks, 1);
  EXPECT_EQ(f.Item(bar, 0)->Clicks, 0);
  EXPECT_EQ(TopActiveBarControl(), nullptr);
}
