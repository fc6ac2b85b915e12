/*
 * Exercises the window helpers: accelerator text and key classification, rectangle reads, the
 * hourglass cursor, mouse tracking by timer, the settings controller, popup menus, design-time
 * notices and child components. Cursor, tracking list, settings controller and hooks are shared by
 * the whole program, so a test that changes them puts them back before it ends. The tracking tests
 * pair a TCaller, which counts callbacks, with a TLeaveCounter, which counts messages reaching the
 * control, and pump the application's messages so that timer ticks arrive.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application.h"
#include "TestSeams.h"
#include "uiControls.h"
#include "uiWindowUtils.h"
#include "platform/os/testsupport/WaitUntil.h"
#include "ui/foundation/testsupport/uiTestSeams.h"

namespace {

// A doubled ampersand yields one literal ampersand and a single one is dropped: in "a&&&b" the
// first two give "&" and the third goes, leaving "a&b". A single ampersand at the very end has no
// character to mark; it becomes "_" with Underscore set and vanishes without it.
TEST(WindowUtils, RemoveAccelChars) {
  struct {
    const char* Text;
    bool Underscore;
    const char* Expected;
  } cases[] = {
      {"&File", true, "File"},  {"Save && Exit", true, "Save & Exit"}, {"End&", false, "End"},
      {"End&", true, "End_"},   {"a&&&b", true, "a&b"},                {"", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveAccelChars(String(c.Text), c.Underscore), c.Expected) << c.Text;
  EXPECT_EQ(RemoveAccelChars(WideString(u"&Open&"), true), u"Open_");
}

TEST(WindowUtils, NonCharKeysAndShiftStates) {
  // The two lists meet at the edges of the ranges: 32 is a character key but 33 is not, 47 is not
  // but 48 is, 145 is not but 146 is, and 254 is not but 255 is.
  for (Word key : {3, 8, 9, 13, 16, 20, 27, 33, 47, 91, 145, 160, 165, 229, 246, 254}) EXPECT_TRUE(IsNonCharKey(key)) << key;
  for (Word key : {0, 32, 48, 65, 90, 146, 255, 256, 300}) EXPECT_FALSE(IsNonCharKey(key)) << key;
  EXPECT_TRUE(IsShiftStateEmpty(TShiftState{}));
  EXPECT_FALSE(IsShiftStateEmpty(TShiftState{ssDouble}));
  EXPECT_TRUE(IsShiftStateLeftButtonOnly(TShiftState{ssLeft}, false));
  // A double click counts as an extra state unless the last argument allows it; that argument
  // excuses ssDouble alone, so ssCtrl still fails below.
  EXPECT_FALSE(IsShiftStateLeftButtonOnly(TShiftState{ssLeft, ssDouble}, false));
  EXPECT_TRUE(IsShiftStateLeftButtonOnly(TShiftState{ssLeft, ssDouble}, true));
  EXPECT_FALSE(IsShiftStateLeftButtonOnly(TShiftState{ssLeft, ssCtrl}, true));
  // ssAlt and ssDouble have no MK_ bit among the expected flags, so they must drop out of the
  // result.
  EXPECT_EQ(ShiftStateToMouseKeys(TShiftState{ssShift, ssCtrl, ssLeft, ssAlt, ssDouble}), MK_SHIFT | MK_CONTROL | MK_LBUTTON);
}

TEST(WindowUtils, SafeRectanglesAnswerEmptyForABadWindow) {
  // The test relies on this value naming no live window.
  HWND bad = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7FFF1234));
  EXPECT_EQ(GetWindowRectSafe(bad), TRect{});
  EXPECT_EQ(GetClientRectSafe(bad), TRect{});
  EXPECT_EQ(GetControlWindowRect(nullptr), TRect{});
  EXPECT_FALSE(IsOwnerWindow(nullptr, bad));
}

TEST(WindowUtils, FullComponentName) {
  TComponent owner(nullptr);
  owner.SetName("Form1");
  auto* child = new TComponent(&owner);
  child->SetName("Button1");
  EXPECT_EQ(GetFullComponentName(child), "Form1.Button1");
  EXPECT_EQ(GetFullComponentName(&owner), "Form1");
  EXPECT_EQ(GetFullComponentName(nullptr), "");
}

TEST(WindowUtils, HourglassRestoresOnlyAtTheOuterEnd) {
  Screen->SetCursor(crDefault);
  // The nesting depth must not go below zero here. At -1, the two begins would only reach 1, and
  // the first matching end would restore the cursor too early.
  EndHourglass();  // unmatched: nothing changes
  EXPECT_EQ(Screen->GetCursor(), crDefault);
  BeginHourglass();
  BeginHourglass();
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  EndHourglass();
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  EndHourglass();
  EXPECT_EQ(Screen->GetCursor(), crDefault);
}

// Lives on the test's stack, so the reference-count methods count nothing and never free it.
// Leaves records how often tracking reported the end to its caller.
class TCaller : public IuiMouseTrackingCaller {
 public:
  HRESULT QueryInterface(const TGUID&, void**) override { return hrNoInterface; }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  void MouseLeave() override { ++Leaves; }
  Integer Leaves = 0;
};

class TLeaveCounter : public TuiControl {
 public:
  using TuiControl::TuiControl;
  Integer LeaveMessages = 0;

 protected:
  // Counts before handing the message on, so the totals do not depend on what the base class does
  // with it.
  void WndProc(TMessage& Message) override {
    if (Message.Msg == CM_MOUSELEAVE) ++LeaveMessages;
    if (Message.Msg == UI_SETTINGS_CHANGED) ++SettingsMessages;
    TuiControl::WndProc(Message);
  }

 public:
  Integer SettingsMessages = 0;
};

TEST(WindowUtils, TrackingOfADisabledControlEndsAtTheNextTick) {
  auto* form = NewForm<TForm>(nullptr);
  form->SetBounds(0, 0, 200, 200);
  auto* control = new TLeaveCounter(form);
  control->SetBounds(0, 0, 100, 100);
  control->SetParent(form);
  control->HandleNeeded();
  TCaller caller;
  // Bounds that hold every point: only the disabled window can end tracking.
  StartMouseTracking(control, TRect{-100000, -100000, 100000, 100000}, &caller);
  ASSERT_TRUE(IsMouseTracked(&caller));
  // The same caller is already tracked, so this call adds no entry. Its one-pixel bounds must not
  // replace the wide ones either, or the cursor's position could end tracking before the window is
  // disabled.
  StartMouseTracking(control, TRect{0, 0, 1, 1}, &caller);
  EXPECT_EQ(MouseTrackingCount(), 1) << "a second start keeps the first timer";
  EXPECT_THROW(CheckMouseTrackingListEmpty(), EgxException);
  try {
    CheckMouseTrackingListEmpty();
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "MouseTrackingTimerList.Count <> 0");
  }

  EnableWindow(control->GetHandle(), FALSE);
  TApplication* app = Application;
  // The timer tick is delivered as a message, so the condition has to pump before it looks. The
  // expectations after the wait report a tick that never came.
  WaitUntil([&] {
    app->ProcessMessages();
    return !IsMouseTracked(&caller);
  });
  EXPECT_FALSE(IsMouseTracked(&caller));
  EXPECT_EQ(caller.Leaves, 1);
  // A lower bound only; the exact count of one is the business of the next test.
  EXPECT_GE(control->LeaveMessages, 1);
  EXPECT_NO_THROW(CheckMouseTrackingListEmpty());
  FreeObject(form);
}

// Whether the message loop saw the mouse on the control, and whether it saw
// it leave before the tracking timer did: the control hears of the leaving
// once.
TEST(WindowUtils, LeavingATrackedControlGivesOneMouseLeave) {
  auto* form = NewForm<TForm>(nullptr);
  form->SetBounds(0, 0, 300, 200);
  auto* control = new TLeaveCounter(form);
  control->SetBounds(20, 20, 100, 80);
  control->SetParent(form);
  form->Show();
  Application->ProcessMessages();
  // The control covers 20 to 120 across and 20 to 100 down in the form. Its own point (50, 40) is
  // therefore (70, 60) there, while (250, 150) lies clear of it but still over the same form.
  const TPoint inside = control->ClientToScreen(TPoint{50, 40});
  const TPoint outside = form->ClientToScreen(TPoint{250, 150});
  struct {
    bool LoopSawItEnter, LoopSawItLeave;
  } cases[] = {{true, true}, {true, false}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.LoopSawItEnter << c.LoopSawItLeave);
    SetCursorPos(inside.X, inside.Y);
    if (c.LoopSawItEnter) Application->DoMouseIdle();
    // Reset after the loop may have noted the entry and before tracking starts, so each case
    // counts only its own leaving.
    control->LeaveMessages = 0;
    TCaller caller;
    StartMouseTracking(control, TRect{0, 0, 100, 80}, &caller);
    SetCursorPos(outside.X, outside.Y);
    if (c.LoopSawItLeave) Application->DoMouseIdle();
    WaitUntil([&] {
      Application->ProcessMessages();
      return !IsMouseTracked(&caller);
    });
    ASSERT_FALSE(IsMouseTracked(&caller));
    Application->DoMouseIdle();  // a later look of the loop adds nothing
    EXPECT_EQ(control->LeaveMessages, 1);
    EXPECT_EQ(caller.Leaves, 1);
  }
  FreeObject(form);
}

TEST(WindowUtils, AFreedControlTakesItsTrackingWithIt) {
  auto* form = NewForm<TForm>(nullptr);
  auto* control = new TLeaveCounter(form);
  control->SetParent(form);
  control->HandleNeeded();
  TCaller first, second;
  StartMouseTracking(control, TRect{0, 0, 10, 10}, &first);
  // Entries belong to callers, not controls: two callers on one control make two entries, and
  // freeing the control must remove both without calling MouseLeave on either.
  StartMouseTracking(control, TRect{0, 0, 10, 10}, &second);
  ASSERT_EQ(MouseTrackingCount(), 2);
  FreeObject(control);
  EXPECT_EQ(MouseTrackingCount(), 0);
  EXPECT_FALSE(IsMouseTracked(&first));
  EXPECT_NO_THROW(CheckMouseTrackingListEmpty());
  Application->ProcessMessages();  // a late tick finds nothing to touch
  EXPECT_EQ(first.Leaves + second.Leaves, 0);
  FreeObject(form);
}

TEST(WindowUtils, ALeakAtShutDownIsFreedAndReportedNotThrown) {
  std::vector<std::string> written;
  SetDebugOutputHook([&](const char* Text) { written.push_back(Text); });
  TCaller caller;
  // Tracking may start without a control; nothing then ends it by being freed, which leaves an
  // entry for the release below to find.
  StartMouseTracking(nullptr, TRect{0, 0, 10, 10}, &caller);
  ASSERT_EQ(MouseTrackingCount(), 1);
  EXPECT_EQ(ReleaseLeakedMouseTracking(), 1);
  EXPECT_EQ(MouseTrackingCount(), 0);
  // A second release finds an empty list and writes nothing, which is why one line in total is
  // expected.
  EXPECT_EQ(ReleaseLeakedMouseTracking(), 0);
  // The hook writes into a local vector, so it comes down before that vector goes, and before the
  // assertion below can return early.
  SetDebugOutputHook(nullptr);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], "MouseTrackingTimerList.Count <> 0");
}

TEST(WindowUtils, SettingsControllerPassesOnlyNonClientMetricChanges) {
  auto* form = NewForm<TForm>(nullptr);
  auto* control = new TLeaveCounter(form);
  control->SetParent(form);
  control->HandleNeeded();
  auto* bystander = new TLeaveCounter(form);
  bystander->SetParent(form);
  bystander->HandleNeeded();
  Application->ProcessMessages();
  // Creating and showing windows may already have brought settings messages, so both counts start
  // again from zero.
  control->SettingsMessages = 0;
  bystander->SettingsMessages = 0;
  TuiSettingsController* controller = GetSettingsController();
  controller->Unregister(bystander);
  controller->Register(control);
  // Registering twice must leave one entry; a second one would deliver the change twice and make
  // the count below 2.
  controller->Register(control);
  ASSERT_EQ(controller->GetControls().size(), 1u);
  ASSERT_NE(controller->GetWindow(), nullptr);
  // SendMessage returns only after the window has handled the message, so the counts can be read
  // at once without pumping. WParam tells which setting changed.
  SendMessageA(controller->GetWindow(), WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  EXPECT_EQ(control->SettingsMessages, 0);
  SendMessageA(controller->GetWindow(), WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
  EXPECT_EQ(control->SettingsMessages, 1);
  EXPECT_EQ(bystander->SettingsMessages, 0) << "not registered";
  controller->Unregister(control);
  EXPECT_EQ(controller->GetWindow(), nullptr) << "the window goes with the last control";
  controller->Register(bystander);  // as its destruction expects
  FreeObject(form);
}

// The break on the item at index 3 starts a second column, giving columns of three and two visible
// items, so the first decides the height. With a text height of 15, an item takes 19 and the menu
// 3 * 19 + 4 = 61.
TEST(WindowUtils, PopupMenuHeightTakesTheTallestColumn) {
  TPopupMenu menu(nullptr);
  for (int i = 0; i < 5; ++i) {
    auto* item = new TMenuItem(&menu);
    item->Caption = "Item";
    if (i == 3) item->Break = mbBreak;
    menu.GetItems()->Add(item);
  }
  auto* hidden = new TMenuItem(&menu);
  hidden->Visible = false;
  menu.GetItems()->Add(hidden);
  TCanvas* canvas = GetScreenCanvas()->GetCanvas();
  canvas->GetFont()->Assign(Screen->GetMenuFont());
  const Integer item = canvas->TextHeight("Qg") + 4;
  GetScreenCanvas()->ReleaseDC();
  EXPECT_EQ(CalcPopupMenuHeight(&menu), 3 * item + 4);
}

// A menu that is no TPopupMenu and can be reached only through its interface. It accepts the key
// 'K' and records where it was asked to appear; Shown starts at (-1, -1) so that a missing call is
// noticeable.
class TShortcutMenu : public TComponent, public IuiPopupMenuComponent {
 public:
  using TComponent::TComponent;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TComponent::QueryInterface(IID, Obj); }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  bool AcceptsShortCut(const TMessage& Message) override { return Message.WParam == 'K'; }
  void Popup(Integer X, Integer Y) override { Shown = TPoint{X, Y}; }
  TPoint Shown{-1, -1};
};

TEST(WindowUtils, PopupMenuRoutinesUseThePopupInterface) {
  TShortcutMenu menu(nullptr);
  EXPECT_TRUE(IsPopupMenuShortCut(&menu, TMessage{WM_KEYDOWN, 'K', 0, 0}));
  EXPECT_FALSE(IsPopupMenuShortCut(&menu, TMessage{WM_KEYDOWN, 'L', 0, 0}));
  EXPECT_FALSE(IsPopupMenuShortCut(nullptr, TMessage{}));
  EXPECT_TRUE(ShowPopupMenuAt(nullptr, &menu, 5, 7));
  EXPECT_EQ(menu.Shown, (TPoint{5, 7}));
  EXPECT_FALSE(ShowPopupMenuAt(nullptr, nullptr, 0, 0));
  // With automatic popup off, the routine must decline and answer false rather than show the menu.
  TPopupMenu manual(nullptr);
  manual.SetAutoPopup(false);
  EXPECT_FALSE(ShowPopupMenuAt(nullptr, &manual, 0, 0));
}

TEST(WindowUtils, DesignControllerNotifiesOnlyUnlockedDesignTimeComponents) {
  Integer calls = 0;
  SetDesignerModifiedHook([&](TComponent*) { ++calls; });
  TComponent component(nullptr);
  TuiDesignController controller;
  controller.NotifyDesignerModified(&component);
  EXPECT_EQ(calls, 0) << "not at design time";
  component.SetDesigning(true);
  // Design time alone is not enough: the lock holds back this notice, and it is dropped rather
  // than delivered on unlocking, since the final count is 1 and not 2.
  controller.LockModified();
  controller.NotifyDesignerModified(&component);
  EXPECT_EQ(calls, 0);
  controller.UnlockModified();
  controller.UnlockModified();  // below zero is ignored
  controller.NotifyDesignerModified(&component);
  EXPECT_EQ(calls, 1);
  SetDesignerModifiedHook(nullptr);
}

TEST(WindowUtils, ChildComponentFollowsItsControl) {
  auto* form = NewForm<TForm>(nullptr);
  auto* control = new TuiControl(form);
  auto* child = new TuiControlChildComponent(control, true);
  // The child is built from the control but owned by the control's owner; the control is only its
  // parent. Removing it therefore clears the parent link without freeing it, and the link can be
  // set again.
  EXPECT_EQ(child->GetOwner(), form);
  EXPECT_EQ(child->GetParentComponent(), control);
  EXPECT_TRUE(child->HasParent());
  control->RemoveChildComponent(child);
  EXPECT_FALSE(child->HasParent());
  child->SetParentComponent(control);
  EXPECT_EQ(child->GetControl(), control);
  FreeObject(form);
}

}  // namespace
