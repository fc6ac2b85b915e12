// The drop-down popup form: showing, the closing rules of its hooks, system
// keys and capture. Clicks come from SendInput: thread mouse hooks see no
// posted clicks.
#include <gtest/gtest.h>

#include <vector>

#include "Application.h"
#include "ExtCtrls.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiWindowUtils.h"
#include "uiContainerPopups.h"

using namespace editors_test;

namespace {

// Records the clicks and system keys its window receives.
class TRecordingPanel : public TPanel {
 public:
  using TPanel::TPanel;
  // Counted in the window procedure, so a click that a hook swallows leaves the number unchanged.
  // The tests read it to tell a click that reached its target from one that was taken away.
  Integer Clicks = 0;
  bool HideOnClick = false;

 protected:
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_LBUTTONDOWN) ++Clicks;
    TPanel::WndProc(Message);
  }
};

// A popup whose answers to the overridable questions are plain fields that a test sets, and which
// logs the keys that arrive. The defaults leave the bounds uncorrected and let hooked clicks
// through.
class TTestPopup : public TuiCustomPopupWindow {
 public:
  using TuiCustomPopupWindow::TuiCustomPopupWindow;
  std::vector<WPARAM> SysKeys;
  std::vector<Word> KeysAfterHandling;
  bool Correct = false;
  bool SwallowClick = false;
  std::function<void()> OnHookedClick;

  bool CanCorrectBounds() override { return Correct; }
  // Runs the test's callback first and then answers. True takes the click away from the window
  // below, but the popup still closes.
  bool HandleHookedMouseMessage(HWND, UINT, const TPoint&, TShiftState) override {
    if (OnHookedClick) OnHookedClick();
    return SwallowClick;
  }

 protected:
  void KeyDown(Word& Key, TShiftState Shift) override {
    // The base class goes first, because the log has to show what it left in Key: 0 for a key it
    // used up, the key itself for one it passed on.
    TuiCustomPopupWindow::KeyDown(Key, Shift);
    KeysAfterHandling.push_back(Key);
  }
  void WndProc(TMessage& Message) override {
    // Only messages that reach the window are logged, so a system key filtered out earlier is
    // missing from the list.
    if (Message.Msg == WM_SYSKEYDOWN) SysKeys.push_back(Message.WParam);
    TuiCustomPopupWindow::WndProc(Message);
  }
};

// In screen coordinates, since the clicks are real input and not messages to one window.
TPoint CentreOf(TWinControl* C) { return C->ClientToScreen(TPoint{C->GetWidth() / 2, C->GetHeight() / 2}); }

// A shown form with an owner panel (top) and a target panel (bottom).
struct UiContainerPopupsOnForm : public ::testing::Test {
  TDefaultController Controller;
  TShownForm Shown{400, 300};
  TRecordingPanel* Owner = nullptr;
  TRecordingPanel* Target = nullptr;

  void SetUp() override {
    // The form owns both panels and frees them with itself. Owner spans y 10 to 34 and Target 200
    // to 260, so a popup 80 high below Owner ends at 114 and leaves Target uncovered for clicks.
    Owner = new TRecordingPanel(Shown.Form);
    Owner->SetParent(Shown.Form);
    Owner->SetBounds(10, 10, 200, 24);
    Target = new TRecordingPanel(Shown.Form);
    Target->SetParent(Shown.Form);
    Target->SetBounds(10, 200, 200, 60);
    Shown.Show();
  }
  // Makes a popup that is 120 by 80 and anchored to AOwner's bounds. Without a loop of its own
  // ShowPopup returns at once, and the test can go on while the popup is open. The caller's
  // unique_ptr is a local of the test body, so the popup goes before the fixture's form and panels
  // do.
  std::unique_ptr<TTestPopup> MakePopup(TControl* AOwner, bool Grabs) {
    auto p = std::make_unique<TTestPopup>(AOwner);
    p->SetGrabsFocus(Grabs);
    p->SetRunsOwnLoop(false);
    p->SetBounds(0, 0, 120, 80);
    p->AnchorBounds = AOwner->GetBoundsRect();
    return p;
  }
};

TEST(UiContainerPopups, HooksLiveWithTheUnitAndSystemKeysPass) {
  // Asked before the first popup of this test exists: the hooks do not wait for one.
  EXPECT_TRUE(ArePopupHooksInstalled());
  TTestPopup popup(nullptr);
  EXPECT_TRUE(popup.GetGrabsFocus());
  EXPECT_TRUE(popup.GetRunsOwnLoop());
  EXPECT_FALSE(popup.GetTopmostLikeParent());
  EXPECT_TRUE(popup.GetKeyPreview());
  // Arrows, Page Up and F4 may pass as system keys; letters, Space, Insert and the other function
  // key tried here may not.
  const struct {
    Word Key;
    bool Allowed;
  } keys[] = {{VK_PRIOR, true}, {VK_LEFT, true}, {VK_DOWN, true}, {VK_F4, true},
              {VK_SPACE, false}, {VK_INSERT, false}, {'A', false}, {VK_F5, false}};
  for (const auto& k : keys) EXPECT_EQ(popup.IsSysKeyAllowed(k.Key), k.Allowed) << k.Key;
  // Nothing to close: the popup of a nil owner never opens.
  popup.ShowPopup(nullptr);
  EXPECT_FALSE(popup.IsOpen());
}

TEST_F(UiContainerPopupsOnForm, ShowsOnceAndNotForAHiddenOwner) {
  auto popup = MakePopup(Owner, false);
  // Counts real openings. Neither a second ShowPopup on an open popup nor one for a hidden owner
  // gets as far as OnBeforeShow, so it stays at 1 to the end.
  Integer shows = 0;
  popup->OnBeforeShow = [&](TObject*) { ++shows; };
  popup->ShowPopup(nullptr);
  ASSERT_TRUE(popup->IsOpen());
  popup->ShowPopup(nullptr);
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(OpenPopupCount(), 1);
  // Below the owner, never activated: the form keeps the focus.
  const TPoint below = Owner->ClientToScreen(TPoint{0, Owner->GetHeight()});
  // The left edges line up and the popup's top is the owner's bottom: client point (0, 24) of the
  // owner, taken to the screen.
  EXPECT_EQ(popup->GetLeft(), below.X);
  EXPECT_EQ(popup->GetTop(), below.Y);
  EXPECT_NE(GetActiveWindow(), popup->GetHandle());
  EXPECT_TRUE(GetWindowLongA(popup->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST);

  std::vector<String> order;
  popup->OnBeforeClose = [&](TObject*) { order.push_back("before"); };
  popup->OnAfterClose = [&](TObject*) { order.push_back("after"); };
  popup->CloseUp();
  EXPECT_EQ(order, (std::vector<String>{"before", "after"}));
  EXPECT_FALSE(popup->IsOpen());
  EXPECT_FALSE(IsWindowVisible(popup->GetHandle()));

  Owner->SetVisible(false);
  popup->ShowPopup(nullptr);
  EXPECT_FALSE(popup->IsOpen());
  EXPECT_EQ(shows, 1);
}

TEST_F(UiContainerPopupsOnForm, FocusTakerIsOwnedByTheFormAndFocusesItsFirstTabStop) {
  auto popup = MakePopup(Owner, true);
  auto* inner = new TPanel(popup.get());
  inner->SetParent(popup.get());
  inner->SetBounds(4, 4, 40, 20);
  inner->SetTabStop(true);
  popup->ShowPopup(Target);  // not on the popup: cannot take the focus there
  ASSERT_TRUE(popup->IsOpen());
  // The owner window is the form and not the panel, though the panel is the component that owns
  // the popup.
  EXPECT_EQ(GetWindow(popup->GetHandle(), GW_OWNER), Shown.Form->GetHandle());
  // Masks out the two style bits that matter and wants WS_POPUP alone. The cast is needed because
  // WS_POPUP is the top bit and unsigned, while GetWindowLong returns a signed LONG.
  EXPECT_EQ(GetWindowLongA(popup->GetHandle(), GWL_STYLE) & (WS_CHILD | WS_POPUP), static_cast<LONG>(WS_POPUP));
  // Target was asked for but is not on the popup, so the choice falls to the first tab stop inside
  // it.
  EXPECT_EQ(popup->GetInitialFocus(), inner);
  EXPECT_TRUE(popup->Focused());
  popup->ClosePopup();
  EXPECT_FALSE(popup->Focused());
}

TEST_F(UiContainerPopupsOnForm, CorrectsBoundsToTheWorkArea) {
  auto popup = MakePopup(Owner, false);
  const TRect a = GetMonitorWorkAreaAt(TPoint{0, 0});
  popup->Correct = true;
  // At 30 left of the work area the 120 wide popup loses 30 and keeps 90. At 50 above the bottom
  // edge only 50 of its 80 rows fit.
  TPoint p{a.Left - 30, a.Bottom - 50};
  popup->CorrectBoundsToWorkArea(p);
  EXPECT_EQ(p.X, a.Left);
  EXPECT_EQ(popup->GetWidth(), 90);
  EXPECT_EQ(popup->GetHeight(), 50);
  // Cut at the top edge: moved down by what the height lost.
  popup->SetBounds(0, 0, 120, a.Bottom - a.Top + 40);
  // The popup is 40 higher than the work area and starts 10 above it. It loses those 40 rows, and
  // its top moves from -10 to -10 + 40 = 30 below the upper edge.
  p = TPoint{a.Left, a.Top - 10};
  popup->CorrectBoundsToWorkArea(p);
  EXPECT_EQ(popup->GetHeight(), a.Bottom - a.Top);
  EXPECT_EQ(p.Y, a.Top + 30);
  // With correction switched off the same overhang of 30 on the left is kept, and so is the full
  // width.
  popup->Correct = false;
  popup->SetBounds(0, 0, 120, 80);
  p = TPoint{a.Left - 30, a.Top};
  popup->CorrectBoundsToWorkArea(p);
  EXPECT_EQ(p.X, a.Left - 30);
  EXPECT_EQ(popup->GetWidth(), 120);
}

TEST_F(UiContainerPopupsOnForm, ClickOutsideAnActiveFocusTakerClosesItAndReachesItsTarget) {
  auto popup = MakePopup(Owner, true);
  popup->ShowPopup(nullptr);
  SetForegroundWindow(popup->GetHandle());
  // Activation takes effect through messages, so the loop runs until it is seen. The assert guards
  // the premise: the closing rule checked here is the one for an active popup.
  PumpUntil([&] { return GetActiveWindow() == popup->GetHandle(); });
  ASSERT_EQ(GetActiveWindow(), popup->GetHandle());
  ClickAt(CentreOf(Target));
  EXPECT_FALSE(popup->IsOpen());
  EXPECT_EQ(Target->Clicks, 1);
}

TEST_F(UiContainerPopupsOnForm, ClickOnTheOwnerReachesItUnlessTheOwnerWentAway) {
  auto popup = MakePopup(Owner, false);
  popup->ShowPopup(nullptr);
  ClickAt(CentreOf(Owner));
  EXPECT_FALSE(popup->IsOpen());
  EXPECT_EQ(Owner->Clicks, 1);

  // The owner hidden while its popup closes: the click is swallowed.
  popup->OnAfterClose = [&](TObject*) { Owner->SetVisible(false); };
  popup->ShowPopup(nullptr);
  // Worked out beforehand, while the owner is still visible and in place; the closing handler
  // hides it during the click.
  const TPoint centre = CentreOf(Owner);
  ClickAt(centre);
  EXPECT_FALSE(popup->IsOpen());
  EXPECT_EQ(Owner->Clicks, 1);
  // With the owner gone its place shows the form, and the click must not end up at the other panel
  // either.
  EXPECT_EQ(Target->Clicks, 0);
}

TEST_F(UiContainerPopupsOnForm, HookedClickHandlerMaySwallowTheClick) {
  auto popup = MakePopup(Owner, false);
  popup->SwallowClick = true;
  Integer asked = 0;
  popup->OnHookedClick = [&] { ++asked; };
  popup->ShowPopup(nullptr);
  ClickAt(CentreOf(Target));
  // The handler is asked once for the click; its answer decides only what happens to the click,
  // since the popup closes all the same.
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(popup->IsOpen());
  EXPECT_EQ(Target->Clicks, 0);
  // A click inside the popup closes nothing.
  popup->ShowPopup(nullptr);
  ClickAt(CentreOf(popup.get()));
  EXPECT_TRUE(popup->IsOpen());
  popup->ClosePopup();
}

TEST_F(UiContainerPopupsOnForm, AltLetterIsDroppedWhileALooplessPopupIsOpen) {
  auto popup = MakePopup(Owner, false);
  popup->ShowPopup(nullptr);
  // The lParam 0x20000000 is bit 29 of a key message, which says that Alt is down. The keys are
  // posted and not sent, so that they pass through the message queue. Of the four only the letter
  // is dropped, and the rest keep their order.
  for (WPARAM k : {WPARAM('X'), WPARAM(VK_LEFT), WPARAM(VK_F4), WPARAM(VK_DOWN)})
    PostMessageA(popup->GetHandle(), WM_SYSKEYDOWN, k, 0x20000000);
  Pump();
  EXPECT_EQ(popup->SysKeys, (std::vector<WPARAM>{VK_LEFT, VK_F4, VK_DOWN}));
  popup->ClosePopup();
  // Closed, nothing is filtered.
  PostMessageA(popup->GetHandle(), WM_SYSKEYDOWN, 'X', 0x20000000);
  Pump();
  // The same letter now arrives, which ties the filter to the popup being open and not to the
  // window.
  EXPECT_EQ(popup->SysKeys.back(), WPARAM('X'));
}

TEST_F(UiContainerPopupsOnForm, OwnLoopRemovesEnterAltAndSpaceSystemKeys) {
  auto popup = MakePopup(Owner, true);
  popup->SetRunsOwnLoop(true);
  // Messages can only be posted to an existing window, so the handle is made before the popup is
  // shown.
  popup->HandleNeeded();
  const HWND wnd = popup->GetHandle();
  for (WPARAM k : {WPARAM(VK_RETURN), WPARAM('X'), WPARAM(VK_MENU), WPARAM(VK_SPACE), WPARAM(VK_LEFT)})
    PostMessageA(wnd, WM_SYSKEYDOWN, k, 0x20000000);
  // Queued behind the five keys, so the popup's own loop works through them first and then ends.
  // Without it ShowPopup would not return and the test would hang.
  PostPopupCloseRequest(popup.get());
  popup->ShowPopup(nullptr);  // returns when the close request is served
  EXPECT_FALSE(popup->IsOpen());
  // Unlike a popup without a loop, this one lets the letter through; Enter, Alt itself and Space
  // are taken out.
  EXPECT_EQ(popup->SysKeys, (std::vector<WPARAM>{'X', VK_LEFT}));
}

// Every tick of the timer sets ModalResult; the first close query refuses.
TTestPopup* gTicked = nullptr;
// A timer procedure carries no pointer of the test's own, hence the global. It is checked for null
// because a tick may be handled when no popup is set.
void CALLBACK SetModalResultTick(HWND, UINT, UINT_PTR, DWORD) {
  if (gTicked) gTicked->SetModalResult(mrOk);
}

TEST_F(UiContainerPopupsOnForm, OwnLoopClosesOnModalResultUnlessCloseQueryRefuses) {
  auto popup = MakePopup(Owner, true);
  popup->SetRunsOwnLoop(true);
  Integer asked = 0;
  // The first query counts to 1 and refuses, the second counts to 2 and agrees. The loop therefore
  // has to survive a refusal and ask again when a later tick sets ModalResult.
  popup->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = ++asked > 1; };
  gTicked = popup.get();
  // Made for no window, so the ticks come to this thread's queue and are dispatched by the loop
  // inside ShowPopup.
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, &SetModalResultTick);
  popup->ShowPopup(nullptr);
  // The timer is stopped before the pointer is cleared and the popup goes away.
  KillTimer(nullptr, timer);
  gTicked = nullptr;
  EXPECT_FALSE(popup->IsOpen());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(popup->GetModalResult(), mrOk);
}

TEST_F(UiContainerPopupsOnForm, HidingAnOwnerClosesItsPopupAndTheLaterOnes) {
  auto* second = new TRecordingPanel(Shown.Form);
  second->SetParent(Shown.Form);
  second->SetBounds(250, 10, 100, 24);
  auto first = MakePopup(Target, false);
  auto mid = MakePopup(Owner, false);
  auto last = MakePopup(second, false);
  // The opening order matters: first, mid, last. Hiding Owner, which belongs to mid, closes last
  // and then mid, newest first, while first was opened earlier and stays.
  first->ShowPopup(nullptr);
  mid->ShowPopup(nullptr);
  last->ShowPopup(nullptr);
  ASSERT_EQ(OpenPopupCount(), 3);
  std::vector<TuiCustomPopupWindow*> closed;
  // The loop variable p is captured by value, so each handler records its own popup. By reference
  // they would refer to a variable that is gone when the handlers run.
  for (auto* p : {first.get(), mid.get(), last.get()}) p->OnBeforeClose = [&, p](TObject*) { closed.push_back(p); };
  Owner->SetVisible(false);
  Pump();
  EXPECT_EQ(closed, (std::vector<TuiCustomPopupWindow*>{last.get(), mid.get()}));
  EXPECT_TRUE(first->IsOpen());
  first->ClosePopup();
}

TEST_F(UiContainerPopupsOnForm, EscWithCaptureOnlyReleasesIt) {
  auto popup = MakePopup(Owner, false);
  popup->ShowPopup(nullptr);
  SetCapture(popup->GetHandle());
  // The first Esc only gives up the capture and is used up, which the log shows as 0. The second
  // finds no capture and comes out unchanged as VK_ESCAPE.
  SendMessageA(popup->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  SendMessageA(popup->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(popup->KeysAfterHandling, (std::vector<Word>{0, VK_ESCAPE}));
  popup->ClosePopup();
}

TEST_F(UiContainerPopupsOnForm, CloseRequestAndPrivateShow) {
  auto popup = MakePopup(Owner, false);
  popup->ShowPopup(nullptr);
  // The request is only posted, so the popup closes when the message loop runs and not inside this
  // call.
  PostPopupCloseRequest(popup.get());
  Pump();
  EXPECT_FALSE(popup->IsOpen());
  // Sent, not posted: the popup is open when the call returns, with no need to pump.
  SendMessageA(popup->GetHandle(), UI_POPUP_SHOW, 0, 0);
  EXPECT_TRUE(popup->IsOpen());
  // Hidden by other means: it leaves the open list too.
  popup->Hide();
  EXPECT_FALSE(popup->IsOpen());
  EXPECT_EQ(OpenPopupCount(), 0);
}

TEST_F(UiContainerPopupsOnForm, ChangingTheFocusPolicyRecreatesAndReopens) {
  auto popup = MakePopup(Owner, false);
  popup->ShowPopup(nullptr);
  const HWND before = popup->GetHandle();
  EXPECT_TRUE(GetWindowLongA(before, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  popup->SetGrabsFocus(true);
  EXPECT_TRUE(popup->IsOpen());
  // The handle is read anew, since the window was made again with another style and the old handle
  // no longer counts.
  EXPECT_EQ(GetWindowLongA(popup->GetHandle(), GWL_STYLE) & WS_CHILD, 0);
  popup->ClosePopup();
  ASSERT_EQ(OpenPopupCount(), 0);
  // A destroyed popup leaves the list.
  popup->SetGrabsFocus(false);
  popup->ShowPopup(nullptr);
  // Destroyed while still open, to show that the destructor takes it off the list without a
  // ClosePopup before it.
  popup.reset();
  EXPECT_EQ(OpenPopupCount(), 0);
}

TEST_F(UiContainerPopupsOnForm, SwitchingApplicationsClosesInactivePopups) {
  auto popup = MakePopup(Owner, false);
  popup->ShowPopup(nullptr);
  Pump();
  // A wParam of FALSE says that another application is being activated, so no second program is
  // needed.
  SendMessageA(Shown.Form->GetHandle(), WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_FALSE(popup->IsOpen());
  MSG m;
  // The caption change is posted, not sent. PM_NOREMOVE only looks at the message and leaves it
  // for the following Pump to deliver.
  ASSERT_TRUE(PeekMessageA(&m, Shown.Form->GetHandle(), WM_NCACTIVATE, WM_NCACTIVATE, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 0u) << "the caption shows inactive";
  Pump(10);

  // A disabled popup stays.
  popup->ShowPopup(nullptr);
  popup->SetEnabled(false);
  SendMessageA(Shown.Form->GetHandle(), WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_TRUE(popup->IsOpen());
  popup->SetEnabled(true);
  popup->ClosePopup();
  Pump(10);
}

// A popup owned inside an MDI child closes on a click on the MDI client or
// on another child.
TEST(UiContainerPopupsMDI, ClickOnTheFrameOrAnotherChildCloses) {
  TDefaultController controller;
  TForm* frame = NewForm<TForm>(nullptr);
  frame->SetFormStyle(fsMDIForm);
  frame->SetBounds(10, 10, 620, 460);
  // The application object outlives this test, so its main form is remembered here and put back at
  // the end.
  TCustomForm* savedMain = Application->GetMainForm();
  // MDI children attach to the application's main form, so the frame takes that role before they
  // are made.
  Application->SetMainForm(frame);
  frame->Show();
  SetForegroundWindow(frame->GetHandle());
  Pump(20);
  TForm* a = NewForm<TForm>(nullptr);
  a->SetFormStyle(fsMDIChild);
  a->SetBounds(0, 0, 260, 200);
  a->Show();
  TForm* b = NewForm<TForm>(nullptr);
  b->SetFormStyle(fsMDIChild);
  // Starts at x 300, clear of the first child's right edge at 260, so the click on its centre hits
  // neither that child nor the popup over it.
  b->SetBounds(300, 0, 260, 200);
  b->Show();
  auto* owner = new TRecordingPanel(a);
  owner->SetParent(a);
  owner->SetBounds(10, 10, 150, 24);
  Pump(30);
  TTestPopup popup(owner);
  popup.SetGrabsFocus(false);
  popup.SetRunsOwnLoop(false);
  popup.SetBounds(0, 0, 120, 60);
  popup.AnchorBounds = owner->GetBoundsRect();

  popup.ShowPopup(nullptr);
  ASSERT_TRUE(popup.IsOpen());
  ClickAt(b->ClientToScreen(TPoint{b->GetClientWidth() / 2, b->GetClientHeight() / 2}));
  EXPECT_FALSE(popup.IsOpen());

  popup.ShowPopup(nullptr);
  ASSERT_TRUE(popup.IsOpen());
  RECT client;
  GetWindowRect(frame->GetClientHandle(), &client);
  // Both children are 200 high at the top of the client area, so a point 20 above its bottom edge
  // hits the bare MDI client.
  ClickAt(TPoint{(client.left + client.right) / 2, client.bottom - 20});
  EXPECT_FALSE(popup.IsOpen());

  FreeObject(a);
  FreeObject(b);
  // The old main form goes back before the frame is freed, so the application is not left pointing
  // at a freed form.
  Application->SetMainForm(savedMain);
  FreeObject(frame);
}

}  // namespace
