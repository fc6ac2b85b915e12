// Forms and controls on a real window station: creation, painting, clicks,
// focus, modal forms, timers, mouse tracking and property inheritance.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "Bitmap.h"
#include "Forms.h"
#include "TestSeams.h"
#include "Timer.h"
#include "platform/os/testsupport/WaitUntil.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Serves messages until Done answers true or the time runs out.
bool PumpUntil(const std::function<bool()>& Done, int Milliseconds = GenerousWaitMs) {
  // The steady clock keeps the wait the same length even if the system time is changed meanwhile.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    // Messages are served before Done is asked, so a condition that hangs on messages already
    // queued can hold in the first round.
    Application->ProcessMessages();
    if (Done()) return true;
    Sleep(5);
  }
  // A last look after the deadline counts a condition that came true during the final sleep. With
  // a time of 0 the loop is skipped, so Done is asked once and no message is served.
  return Done();
}

// A condition that never holds makes PumpUntil use up its whole time, serving messages throughout.
void Pump(int Milliseconds) {
  PumpUntil([] { return false; }, Milliseconds);
}

// A windowed box filled with its colour.
class TBox : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Raised by the overrides below, which do not call the inherited methods. The tests read the
  // counters directly.
  int Paints = 0, Clicks = 0, Enters = 0, Leaves = 0, Focuses = 0;

 protected:
  void Paint() override {
    ++Paints;
    // The colour is read anew at each painting, so a box that follows its parent's colour fills
    // itself with whatever that is at the moment.
    GetCanvas()->GetBrush()->SetColor(GetColor());
    GetCanvas()->FillRect(GetClientRect());
  }
  void Click() override { ++Clicks; }
  void MouseEnter() override { ++Enters; }
  void MouseLeave() override { ++Leaves; }
  void DoEnter() override { ++Focuses; }
};

// A box without a window, painted by its parent.
class TSpot : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  int Paints = 0, Clicks = 0, Enters = 0, Leaves = 0;

 protected:
  void Paint() override {
    ++Paints;
    GetCanvas()->GetBrush()->SetColor(GetColor());
    GetCanvas()->FillRect(GetClientRect());
  }
  void Click() override { ++Clicks; }
  void MouseEnter() override { ++Enters; }
  void MouseLeave() override { ++Leaves; }
};

// The tests depend on this layout. Their probe points are client coordinates worked out from these
// bounds: (50, 50) lies in Panel, which spans x 10..189 and y 10..129, and (60, 180) lies in Spot,
// which spans x 40..139 and y 160..219. The points (5, 5) and (5, 150) must stay clear of all
// children, so moving a control means checking those points too.
class TTestForm : public TForm {
 public:
  // The form is both owner and parent of these controls, so the fixture frees the form and not the
  // children.
  TBox* Panel;
  TBox* First;
  TBox* Second;
  TSpot* Spot;
  TBox* Plain;

  explicit TTestForm(TComponent* AOwner) : TForm(AOwner) {
    SetBounds(40, 40, 420, 300);
    SetCaption("Test form");
    Panel = Make<TBox>(10, 10, 180, 120, clBlue);
    First = Make<TBox>(210, 10, 90, 40, clYellow);
    First->SetTabStop(true);
    Second = Make<TBox>(210, 60, 90, 40, clFuchsia);
    Second->SetTabStop(true);
    Spot = Make<TSpot>(40, 160, 100, 60, clRed);
    // Made without Make, which would give it a colour of its own. Left alone it goes on following
    // the form's colour, and the painting and inheritance tests rely on that.
    Plain = new TBox(this);
    Plain->SetBounds(210, 160, 90, 60);
    Plain->SetParent(this);
  }

 private:
  // Builds a child with bounds and colour in place before it gets its parent. Setting the colour
  // ends the following of the parent's colour, so Panel stays blue when the form turns green.
  template <typename T>
  T* Make(Integer L, Integer T_, Integer W, Integer H, TColor C) {
    T* c = new T(this);
    c->SetBounds(L, T_, W, H);
    c->SetColor(C);
    c->SetParent(this);
    return c;
  }
};

// Gives each test a fresh, still hidden form; a test that needs it on the screen calls ShowForm.
// Exceptions that reach the application's handler are gathered in Errors and fail the test at its
// end, so they cannot pass unnoticed inside the message loop.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->OnException = [this](TObject*, const std::exception& e) { Errors.push_back(e.what()); };
    Form = NewForm<TTestForm>(nullptr);
  }
  void TearDown() override {
    // The form goes first and the queue is served while the handler is still in place, so an error
    // raised by messages left over from the form still lands in Errors.
    FreeObject(Form);
    Application->ProcessMessages();
    // The handler holds a pointer to this fixture, so it must not outlive it.
    Application->OnException = nullptr;
    // The hooks refer to locals of the test that set them, so none may stay behind for the next
    // test.
    SetModalAnswerHook(nullptr);
    // The message part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(Errors.empty()) << Errors.front();
  }
  // Waits for Panel's first painting as the sign that the form is up; other controls may still be
  // unpainted then. A failed ASSERT leaves just this function, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void ShowForm() {
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->Panel->Paints > 0; }));
  }
  // Posts a left click at a screen point to the window the system finds there.
  static void ClickAt(TPoint P) {
    // The system's own hit test picks the window. A control without a window yields its parent's
    // window, which then has to route the click. The form must not be covered at this point, or
    // the covering window is found instead.
    HWND wnd = WindowFromPoint(POINT{P.X, P.Y});
    ASSERT_NE(wnd, nullptr);
    POINT c{P.X, P.Y};
    // Mouse messages carry coordinates relative to the client area of the window that gets them,
    // so the screen point is converted for the window just found.
    ScreenToClient(wnd, &c);
    // Press and release are both queued before either is served. The test with TPumpingBox needs
    // that: its release is already waiting while the press is handled.
    PostMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    PostMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    Application->ProcessMessages();
  }
  // Takes the middle in the control's own coordinates and maps it to the screen. For Spot, 100 x
  // 60 at (40, 160), that is (50, 30) in the control and (90, 190) in the form's client area.
  static TPoint CenterOf(TControl* C) { return C->ClientToScreen({C->GetWidth() / 2, C->GetHeight() / 2}); }

  TTestForm* Form = nullptr;
  std::vector<std::string> Errors;
};

// Gives the pixel the type it is compared in. Expected values go through ColorToRGB because a
// system colour such as clBtnFace has to be resolved before it can equal a pixel.
Cardinal PixelAt(TBitmap& B, Integer X, Integer Y) { return static_cast<Cardinal>(B.GetCanvas()->GetPixels(X, Y)); }

}  // namespace

TEST_F(FormsTest, FormWithChildrenIsCreatedShownAndPainted) {
  ASSERT_NO_FATAL_FAILURE(ShowForm());
  EXPECT_TRUE(IsWindowVisible(Form->GetHandle()));
  // ShowForm waited for Panel alone, so the other two get their own wait.
  EXPECT_TRUE(PumpUntil([&] { return Form->Spot->Paints > 0 && Form->Second->Paints > 0; }));
  EXPECT_EQ(GetParent(Form->Panel->GetHandle()), Form->GetHandle());
  // The client area holds the bounds the layout gave the children.
  EXPECT_EQ(Form->Panel->GetBoundsRect(), Bounds(10, 10, 180, 120));
  RECT r;
  GetWindowRect(Form->Panel->GetHandle(), &r);
  // Bounds count from the parent's client area, not from its frame. Mapping (10, 10) through the
  // form must therefore give the screen corner the system reports for Panel.
  TPoint origin = Form->ClientToScreen({10, 10});
  EXPECT_EQ(r.left, origin.X);
  EXPECT_EQ(r.top, origin.Y);
}

TEST_F(FormsTest, ClickReachesTheControlUnderTheMouse) {
  ASSERT_NO_FATAL_FAILURE(ShowForm());
  ASSERT_NO_FATAL_FAILURE(ClickAt(CenterOf(Form->Spot)));  // painted by the form, routed by it
  EXPECT_EQ(Form->Spot->Clicks, 1);
  EXPECT_EQ(Form->Panel->Clicks, 0);
  ASSERT_NO_FATAL_FAILURE(ClickAt(CenterOf(Form->Panel)));
  EXPECT_EQ(Form->Panel->Clicks, 1);
  EXPECT_EQ(Form->Spot->Clicks, 1);
  int formClicks = 0;
  Form->OnClick = [&](TObject*) { ++formClicks; };
  // The point (5, 150) is below Panel, which ends at y 130, and left of Spot, which starts at x
  // 40, so the form itself has to take the click.
  ASSERT_NO_FATAL_FAILURE(ClickAt(Form->ClientToScreen({5, 150})));
  EXPECT_EQ(formClicks, 1);
  // One click each from before; the click on the form added none to its children.
  EXPECT_EQ(Form->Spot->Clicks + Form->Panel->Clicks, 2);
}

TEST_F(FormsTest, TabMovesTheFocusInTabOrder) {
  ASSERT_NO_FATAL_FAILURE(ShowForm());
  Form->First->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Form->First->Focused(); }));
  EXPECT_EQ(Form->GetActiveControl(), Form->First);
  // Posted and not sent, so the key goes through the application's message loop as a typed one
  // does. The 1 is the repeat count.
  PostMessageA(Form->First->GetHandle(), WM_KEYDOWN, VK_TAB, 1);
  ASSERT_TRUE(PumpUntil([&] { return Form->Second->Focused(); }));
  EXPECT_EQ(Form->GetActiveControl(), Form->Second);
  EXPECT_EQ(Form->Second->Focuses, 1);
  // Only controls with a tab stop take part; the order wraps around.
  PostMessageA(Form->Second->GetHandle(), WM_KEYDOWN, VK_TAB, 1);
  EXPECT_TRUE(PumpUntil([&] { return Form->First->Focused(); }));
  // Second moves to the front, making the order Second, Panel, First, Plain. From First, Tab
  // passes Plain, which has no tab stop, and can reach Second only by wrapping.
  Form->Second->SetTabOrder(0);
  PostMessageA(Form->First->GetHandle(), WM_KEYDOWN, VK_TAB, 1);
  EXPECT_TRUE(PumpUntil([&] { return Form->Second->Focused(); })) << "wraps to the new first";
}

// As a control that rebuilds its parts deletes the old ones while they still have their parent.
TEST_F(FormsTest, AWindowedControlDeletedWithItsParentLeavesNoTraceInTabOrderOrFocus) {
  ASSERT_NO_FATAL_FAILURE(ShowForm());
  // It has no owner, so the test deletes it itself, and does so while Panel is still its parent
  // and it holds the focus.
  auto* inner = new TBox(nullptr);
  inner->SetBounds(5, 5, 40, 40);
  inner->SetTabStop(true);
  inner->SetParent(Form->Panel);
  inner->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return inner->Focused(); }));
  ASSERT_EQ(Form->GetActiveControl(), inner);
  delete inner;
  std::vector<TWinControl*> list;
  Form->GetTabOrderList(list);
  // The list holds windowed controls whether or not they have a tab stop, so Panel and Plain are
  // in it. Spot has no window and is absent.
  EXPECT_EQ(list, (std::vector<TWinControl*>{Form->Panel, Form->First, Form->Second, Form->Plain}));
  TWinControl* const active = Form->GetActiveControl();
  // Either no control is active or it is one from the list. The check compares pointers and does
  // not follow them, so it is valid even for a pointer to the deleted box.
  EXPECT_TRUE(active == nullptr || std::count(list.begin(), list.end(), active) == 1) << "the focus is on a live control";
  // Disabling the focused control looks for the next one through the whole tab order.
  Form->First->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Form->First->Focused(); }));
  Form->First->SetEnabled(false);
  EXPECT_TRUE(PumpUntil([&] { return Form->Second->Focused(); }));
}

TEST_F(FormsTest, ModalFormReturnsTheResultTheSeamChooses) {
  ASSERT_NO_FATAL_FAILURE(ShowForm());
  int queries = 0, hookCalls = 0;
  bool wasModalVisible = false;
  // The hook runs while ShowModal is under way and its return value becomes the modal result, so
  // the test needs no user to close the dialog.
  SetModalAnswerHook([&](TCustomForm* f) {
    ++hookCalls;
    // Looked up inside the hook, because both conditions are over once ShowModal has returned.
    wasModalVisible = IsWindowVisible(f->GetHandle()) && !IsWindowEnabled(Form->GetHandle());
    return mrYes;
  });
  TForm* dialog = NewForm<TForm>(nullptr);
  // CanClose is left as it came. The count of 1 shows that an answer from the hook still passes
  // through the close query.
  dialog->OnCloseQuery = [&](TObject*, bool& CanClose) { ++queries; };
  EXPECT_EQ(dialog->ShowModal(), mrYes);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(queries, 1);
  EXPECT_TRUE(wasModalVisible) << "the dialog shows and the other windows wait";
  EXPECT_FALSE(dialog->GetVisible());
  EXPECT_TRUE(IsWindowEnabled(Form->GetHandle()));
  // A form that is already visible cannot be shown modally. Show comes first to bring about that
  // state, and ShowModal has to refuse it.
  EXPECT_THROW(
      {
        dialog->Show();
        dialog->ShowModal();
      },
      EInvalidOperation);
  FreeObject(dialog);
}

TEST_F(FormsTest, TimerFiresWhileEnabledWithAHandler) {
  TTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(20);
  // The interval is set and the timer has not been disabled, so the missing handler alone keeps it
  // from running.
  EXPECT_FALSE(timer.GetRunning()) << "no handler, no timer";
  timer.SetOnTimer([&](TObject* s) {
    EXPECT_EQ(s, &timer);
    ++ticks;
  });
  EXPECT_TRUE(timer.GetRunning());
  // Two ticks show that it repeats and does not fire just once.
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }));
  timer.SetEnabled(false);
  // Lets a tick that was already queued when the timer was disabled come out before the count is
  // taken.
  Pump(30);
  int stopped = ticks;
  // Five intervals of 20 ms, long enough for a timer still running to show itself.
  Pump(100);
  EXPECT_EQ(ticks, stopped) << "a disabled timer stays quiet";
}

TEST_F(FormsTest, MouseEnterAndLeaveFireOnceEach) {
  ASSERT_NO_FATAL_FAILURE(ShowForm());
  // Starts from a point outside the form, which ends at (460, 340), so the first move onto Spot is
  // a real entry.
  SetCursorPos(1200, 1000);
  // The tracking is stepped by hand after each move, so the test does not depend on when the
  // application becomes idle.
  Application->DoMouseIdle();
  TPoint inside = CenterOf(Form->Spot);
  SetCursorPos(inside.X, inside.Y);
  Application->DoMouseIdle();
  // Still inside Spot, so this move must not count as a second entry.
  SetCursorPos(inside.X + 5, inside.Y + 3);
  Application->DoMouseIdle();
  // Serves the mouse messages the system made for the moves; they must not raise the counts again.
  Pump(20);
  EXPECT_EQ(Form->Spot->Enters, 1);
  EXPECT_EQ(Form->Spot->Leaves, 0);
  TPoint panel = CenterOf(Form->Panel);
  SetCursorPos(panel.X, panel.Y);
  Application->DoMouseIdle();
  Pump(20);
  EXPECT_EQ(Form->Spot->Leaves, 1);
  EXPECT_EQ(Form->Panel->Enters, 1);
  SetCursorPos(1200, 1000);
  Application->DoMouseIdle();
  // Checked without pumping in between, so the leave has to come from DoMouseIdle itself.
  EXPECT_EQ(Form->Panel->Leaves, 1);
  EXPECT_EQ(Form->Spot->Enters, 1);
}

TEST_F(FormsTest, ControlsPaintThemselvesIntoABitmap) {
  TRect client = Form->GetClientRect();
  // With 24 bits a pixel the colours are stored exactly and can be compared for equality.
  TBitmap bmp(client.Width(), client.Height(), pf24bit);
  // The form has not been shown yet, so this painting does not depend on what is on the screen.
  Form->PaintTo(bmp.GetCanvas()->GetHandle(), 0, 0);
  EXPECT_EQ(PixelAt(bmp, 50, 50), ColorToRGB(clBlue));
  EXPECT_EQ(PixelAt(bmp, 60, 180), ColorToRGB(clRed)) << "graphic child painted by its parent";
  EXPECT_EQ(PixelAt(bmp, 250, 80), ColorToRGB(clFuchsia));
  EXPECT_EQ(PixelAt(bmp, 5, 5), ColorToRGB(clBtnFace)) << "form background";
  EXPECT_EQ(PixelAt(bmp, 250, 180), ColorToRGB(clBtnFace)) << "a child that takes its parent's colour";

  // The screenshot for a person to look at.
  CreateDirectoryA("..\\..\\screenshots", nullptr);
  // The path is relative to the current directory. The result of CreateDirectoryA is ignored,
  // since it also fails when the directory exists.
  bmp.SaveToFile("..\\..\\screenshots\\test-form-paintto.bmp");
  ASSERT_NO_FATAL_FAILURE(ShowForm());
  // Gives the rest of the form time to reach the screen before it is copied.
  Pump(100);
  RECT wr;
  GetWindowRect(Form->GetHandle(), &wr);
  // The copy covers the whole window with its frame, so positions in it count from the window's
  // corner and not from the client area.
  TBitmap shot(wr.right - wr.left, wr.bottom - wr.top, pf24bit);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.GetCanvas()->GetHandle(), 0, 0, shot.GetWidth(), shot.GetHeight(), screen, wr.left, wr.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  shot.SaveToFile("..\\..\\screenshots\\test-form-screen.bmp");
  TPoint p = Form->Panel->ClientToScreen({5, 5});
  // Subtracting the window's corner turns the screen point into a place in the copy. This holds
  // only while nothing covers the form there.
  EXPECT_EQ(PixelAt(shot, p.X - wr.left, p.Y - wr.top), ColorToRGB(clBlue));
}

TEST_F(FormsTest, FontAndColourReachChildrenThatTakeTheParents) {
  Form->Second->GetFont()->SetName("Courier New");  // its own font from now on
  Form->GetFont()->SetName("Arial");
  Form->GetFont()->SetSize(14);
  EXPECT_EQ(Form->Panel->GetFont()->GetName(), "Arial");
  EXPECT_EQ(Form->Panel->GetFont()->GetSize(), 14);
  // Panel's font was never set directly, so it still follows the form. Setting just the name on
  // Second was enough to end that for Second.
  EXPECT_TRUE(Form->Panel->GetParentFont());
  EXPECT_EQ(Form->Second->GetFont()->GetName(), "Courier New");
  EXPECT_FALSE(Form->Second->GetParentFont());

  Form->SetColor(clGreen);
  EXPECT_EQ(Form->Plain->GetColor(), clGreen);
  EXPECT_TRUE(Form->Plain->GetParentColor());
  EXPECT_EQ(Form->Panel->GetColor(), clBlue);
  // Following again takes the parent's present colour at once, without waiting for its next
  // change.
  Form->Panel->SetParentColor(true);
  EXPECT_EQ(Form->Panel->GetColor(), clGreen);

  // A control placed later takes the parent's values at once.
  auto* late = new TBox(Form);
  late->SetParent(Form);
  EXPECT_EQ(late->GetColor(), clGreen);
  EXPECT_EQ(late->GetFont()->GetName(), "Arial");
}

TEST_F(FormsTest, BiDiModeReachesChildrenThatFollowTheParent) {
  Form->Second->SetBiDiMode(bdRightToLeftReadingOnly);  // its own from now on
  std::vector<UINT> told;
  // Stands in front of Panel's own procedure to record the notification. It must pass each message
  // on to WndProc, or Panel would not handle any.
  Form->Panel->WindowProc = [&](TMessage& M) {
    if (M.Msg == CM_BIDIMODECHANGED) told.push_back(M.Msg);
    Form->Panel->WndProc(M);
  };
  Form->SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(Form->Panel->GetBiDiMode(), bdRightToLeft);
  EXPECT_TRUE(Form->Panel->GetParentBiDiMode());
  // One change of the form's mode tells the child once.
  EXPECT_EQ(told.size(), 1u);
  EXPECT_EQ(Form->Second->GetBiDiMode(), bdRightToLeftReadingOnly);
  // Setting a mode on the form ends its own following, just as it does for a child.
  EXPECT_FALSE(Form->GetParentBiDiMode());
  auto* late = new TBox(Form);
  late->SetParent(Form);
  EXPECT_EQ(late->GetBiDiMode(), bdRightToLeft);
  Form->Second->SetParentBiDiMode(true);
  EXPECT_EQ(Form->Second->GetBiDiMode(), bdRightToLeft);
  // The procedure refers to told, which is gone when TearDown frees the form, so it has to be
  // taken off here.
  Form->Panel->WindowProc = nullptr;
}

TEST(ControlBiDi, DrawTextFlagsFollowTheMode) {
  // Plain bdRightToLeft swaps the sides and adds DT_RTLREADING: DT_RIGHT becomes DT_LEFT |
  // DT_RTLREADING. DT_CENTER has no side and stays. The other two right-to-left modes keep the
  // alignment and add just the reading flag. DT_LEFT is 0, so in a result it means that neither
  // DT_RIGHT nor DT_CENTER is set.
  const struct {
    TBiDiMode Mode;
    UINT In, Out;
  } rows[] = {
      {bdLeftToRight, DT_LEFT | DT_SINGLELINE, DT_LEFT | DT_SINGLELINE},
      {bdLeftToRight, DT_RIGHT, DT_RIGHT},
      {bdRightToLeft, DT_LEFT | DT_SINGLELINE, DT_RIGHT | DT_SINGLELINE | DT_RTLREADING},
      {bdRightToLeft, DT_RIGHT, DT_LEFT | DT_RTLREADING},
      {bdRightToLeft, DT_CENTER, DT_CENTER | DT_RTLREADING},
      {bdRightToLeftReadingOnly, DT_LEFT, DT_LEFT | DT_RTLREADING},
      {bdRightToLeftNoAlign, DT_RIGHT, DT_RIGHT | DT_RTLREADING},
  };
  TControl c(nullptr);
  for (const auto& row : rows) {
    c.SetBiDiMode(row.Mode);
    EXPECT_EQ(c.DrawTextBiDiModeFlags(row.In), row.Out) << row.Mode << " " << row.In;
  }
}

namespace {

// Shared by the form classes and the tests below, so each run has to clear it first.
std::vector<std::string> gSteps;

class TStepsBase : public TForm {
 public:
  explicit TStepsBase(TComponent* AOwner) : TForm(AOwner) {}
  // Set by the derived constructor and read in InitializeForm, which works because InitializeForm
  // runs after the constructors.
  bool Fail = false;

 protected:
  void InitializeForm() override {
    gSteps.push_back("base");
    // The step is recorded before the throw, so a failed creation still leaves "base" in the list.
    if (Fail) throw Exception("table closed");
  }
};

class TStepsForm : public TStepsBase {
 public:
  // The order flag and both handlers are set in the constructor body, before the creation handler
  // and InitializeForm are due.
  TStepsForm(TComponent* AOwner, bool OldOrder, bool AFail) : TStepsBase(AOwner) {
    gSteps.push_back("layout");
    SetOldCreateOrder(OldOrder);
    Fail = AFail;
    OnCreate = [](TObject*) { gSteps.push_back("create"); };
    OnDestroy = [](TObject*) { gSteps.push_back("destroy"); };
  }
};

}  // namespace

TEST(FormCreation, BaseStepsRunAfterLayoutAndCreationHandler) {
  struct Case {
    bool oldOrder;
    // The flag swaps the two middle steps: with the old order the creation handler runs before
    // InitializeForm, otherwise after it.
    std::vector<std::string> steps;
  } cases[] = {{true, {"layout", "create", "base", "destroy"}}, {false, {"layout", "base", "create", "destroy"}}};
  for (const Case& c : cases) {
    gSteps.clear();
    // Created and freed in one statement, so the list also gets its "destroy" entry.
    FreeObject(NewForm<TStepsForm>(nullptr, c.oldOrder, false));
    EXPECT_EQ(gSteps, c.steps);
  }
  gSteps.clear();
  int before = Screen->GetFormCount();
  // The throw comes after the constructors have finished, and the test gets no pointer to free.
  // NewForm therefore has to remove the form, which the count below confirms.
  EXPECT_THROW(NewForm<TStepsForm>(nullptr, true, true), Exception);
  EXPECT_EQ(Screen->GetFormCount(), before) << "a form whose creation failed is gone";
}

TEST(FormCreation, AFailingDestroyHandlerReachesTheApplicationAndTheFormsAreFreed) {
  std::vector<std::string> handled;
  // There is no fixture here, so the handler in place is kept and put back by hand.
  auto saved = Application->OnException;
  Application->OnException = [&](TObject*, const std::exception& e) { handled.push_back(e.what()); };
  int before = Screen->GetFormCount();
  // Freed directly, and as an owned form of another one.
  TForm* owner = NewForm<TForm>(nullptr);
  for (TComponent* formOwner : {static_cast<TComponent*>(nullptr), static_cast<TComponent*>(owner)}) {
    TForm* f = NewForm<TForm>(formOwner);
    f->OnDestroy = [](TObject*) { throw Exception("still busy"); };
    // The form without an owner is freed here; the other one is left to go with its owner below.
    if (!formOwner) FreeObject(f);
  }
  FreeObject(owner);
  Application->OnException = saved;
  // One message from each way of freeing. The count that follows shows that a throwing handler
  // does not keep its form alive.
  EXPECT_EQ(handled, (std::vector<std::string>{"still busy", "still busy"}));
  EXPECT_EQ(Screen->GetFormCount(), before);
}

TEST(FormCreation, CloseHidesAndCloseQueryCanRefuse) {
  TForm* f = NewForm<TForm>(nullptr);
  bool allow = false;
  TCloseAction action = caHide;
  // Both handlers read locals by reference, so the test can change the answer between two calls of
  // Close.
  f->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = allow; };
  f->OnClose = [&](TObject*, TCloseAction& A) { A = action; };
  f->Show();
  f->Close();
  EXPECT_TRUE(f->GetVisible());
  allow = true;
  f->Close();
  // caHide just hides the form. It still exists and has to be freed.
  EXPECT_FALSE(f->GetVisible());
  FreeObject(f);
}

namespace {

// A box whose own handling of a press serves the queued messages first, as a
// page change or a system control's click loop may.
class TPumpingBox : public TBox {
 public:
  using TBox::TBox;
  int Downs = 0;

 protected:
  void DefaultHandler(TMessage& Message) override {
    // The release queued behind the press is served here, before the inherited handling of the
    // press has run.
    if (Message.Msg == WM_LBUTTONDOWN) Application->ProcessMessages();
    TBox::DefaultHandler(Message);
  }
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override {
    ++Downs;
    TBox::MouseDown(Button, Shift, X, Y);
  }
};

}  // namespace

TEST_F(FormsTest, APressWhoseReleaseWentDuringItsHandlingTakesNoCapture) {
  auto* box = new TPumpingBox(Form);
  // Spans x 310..389 and y 200..259, clear of the other children, so the system finds this box at
  // its centre.
  box->SetBounds(310, 200, 80, 60);
  box->SetParent(Form);
  ASSERT_NO_FATAL_FAILURE(ShowForm());
  ASSERT_NO_FATAL_FAILURE(ClickAt(CenterOf(box)));
  EXPECT_EQ(box->Downs, 1);
  EXPECT_EQ(GetCapture(), nullptr) << "the next click would go to the box";
  EXPECT_EQ(box->Clicks, 0) << "no click waits for a release that has gone";
  // A click elsewhere reaches its own control.
  ASSERT_NO_FATAL_FAILURE(ClickAt(CenterOf(Form->Panel)));
  EXPECT_EQ(Form->Panel->Clicks, 1);
  EXPECT_EQ(box->Clicks, 0);
}

TEST_F(FormsTest, AModalFormBelongsToTheActiveFormAndGivesItTheFocusBack) {
  ASSERT_NO_FATAL_FAILURE(ShowForm());
  Form->First->SetTabStop(true);
  Form->First->SetFocus();
  // The activation and the focus are what the end of the test compares, so both must be settled
  // before the dialog comes up.
  SetForegroundWindow(Form->GetHandle());
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == Form->GetHandle() && Form->First->Focused(); }));
  TForm* dialog = NewForm<TForm>(nullptr);
  HWND owner = nullptr;
  SetModalAnswerHook([&](TCustomForm* f) {
    owner = GetWindow(f->GetHandle(), GW_OWNER);
    return mrCancel;
  });
  // Asking for the handle makes the window now, so ShowModal has to change the owner of an
  // existing window and put the former one back.
  const HWND formerOwner = GetWindow(dialog->GetHandle(), GW_OWNER);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(owner, Form->GetHandle());
  EXPECT_EQ(GetWindow(dialog->GetHandle(), GW_OWNER), formerOwner) << "only while it is up";
  EXPECT_EQ(GetActiveWindow(), Form->GetHandle());
  EXPECT_EQ(GetFocus(), Form->First->GetHandle());
  FreeObject(dialog);
}

TEST(FormCreation, TheSystemsEndOfSessionAsksTheCloseQuery) {
  TForm* f = NewForm<TForm>(nullptr);
  bool allow = false;
  f->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = allow; };
  // Sent and not posted, because the answer is the return value: FALSE refuses the end of the
  // session, TRUE agrees to it.
  EXPECT_EQ(SendMessageA(f->GetHandle(), WM_QUERYENDSESSION, 0, 0), FALSE);
  allow = true;
  EXPECT_EQ(SendMessageA(f->GetHandle(), WM_QUERYENDSESSION, 0, 0), TRUE);
  FreeObject(f);
}

// A main form whose window was made while it was built stands for the program all the same: it
// owns itself (a window manager gives it the keyboard when a dialog goes) and has the taskbar button.
TEST(MainFormWindow, TheFirstFormCreatedOwnsItselfEvenWhenItsWindowCameEarly) {
  struct TBuiltEarly : TForm {
    // Makes the window inside the constructor, before CreateForm has the finished form in hand.
    explicit TBuiltEarly(TComponent* AOwner) : TForm(AOwner) { HandleNeeded(); }
  };
  TCustomForm* const before = Application->GetMainForm();
  // With no main form set, the next form made by CreateForm takes that place.
  Application->SetMainForm(nullptr);
  TBuiltEarly *main = nullptr, *other = nullptr;
  // Runs on every way out of the test, so the former main form is put back even if a creation
  // throws. The pointers are captured by reference and start as null because they are filled in
  // later.
  TScopeExit back([&] {
    FreeObject(other);
    FreeObject(main);
    Application->SetMainForm(before);
  });
  Application->CreateForm(main);
  Application->CreateForm(other);
  EXPECT_EQ(Application->GetMainForm(), main);
  EXPECT_EQ(GetWindow(main->GetHandle(), GW_OWNER), nullptr);
  EXPECT_NE(GetWindowLongPtrA(main->GetHandle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
  // The second form shows the contrast: the application's window owns it and it lacks the taskbar
  // style.
  EXPECT_EQ(GetWindow(other->GetHandle(), GW_OWNER), Application->GetHandle());
  EXPECT_EQ(GetWindowLongPtrA(other->GetHandle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
}
