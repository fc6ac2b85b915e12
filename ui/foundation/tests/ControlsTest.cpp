/*
 * Exercises the basic behaviour of TuiControl: client area, wheel and middle-button scrolling,
 * focus, drag phases, invalidation, listeners, popup menus and the choice of paint path.
 * TTestControl replaces the answers the control depends on with plain fields, logs the Scroll
 * calls and opens the mouse handlers to direct calls. Dialog codes and middle-button speeds come
 * from free functions and are checked without a control. The paint test also forces an OS version,
 * which has to be lifted again before other code runs.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "Application.h"
#include "TestSeams.h"
#include "uiControls.h"

namespace {

// A width other than zero makes it visible in the client bounds whether the border was counted.
class TBorderPainter : public TuiControlPainter {
 public:
  Integer GetBorderWidth() const override { return 2; }
};

class TTestControl : public TuiControl {
 public:
  using TuiControl::TuiControl;
  bool VertBar = false;
  bool DragStarts = false;
  std::vector<std::pair<TScrollBarKind, TScrollCode>> Scrolls;
  // Only the answer is faked, so client area and wheel handling can be tested without content that
  // needs a bar.
  bool IsVertScrollBarVisible() override { return VertBar; }
  const TuiControlPainter* GetLookAndFeelPainter() override {
    // Static because the control gets a bare pointer: the painter has to outlive the call, and all
    // test controls can share it.
    static TBorderPainter painter;
    return &painter;
  }
  void Scroll(TScrollBarKind Kind, TScrollCode Code, Integer& Position) override { Scrolls.push_back({Kind, Code}); }
  bool StartDragAndDrop(const TPoint&) override { return DragStarts; }
  bool Wheel(Integer Delta) { return DoMouseWheel(TShiftState{}, Delta, TPoint{}); }
  // The press is always at (5, 5), which is what GetMouseDownPos is later compared with.
  void Down(TMouseButton Button, TShiftState Shift) { MouseDown(Button, Shift, 5, 5); }
};

// The form owns the control and frees it. The window is made at once because some tests read its
// style or update region.
struct TFixture {
  TForm* Form;
  TTestControl* Control;
  TFixture() {
    Form = NewForm<TForm>(nullptr);
    Form->SetBounds(0, 0, 300, 200);
    Control = new TTestControl(Form);
    Control->SetBounds(10, 10, 100, 80);
    Control->SetParent(Form);
    Control->HandleNeeded();
  }
  ~TFixture() { FreeObject(Form); }
};

TEST(UiControl, Defaults) {
  TFixture f;
  TTestControl* c = f.Control;
  EXPECT_TRUE(c->FocusesOnClick);
  EXPECT_EQ(c->GetScrollBars(), ssBoth);
  EXPECT_EQ(c->GetBorderStyle(), cbkNone);
  EXPECT_TRUE(c->GetTabStop());
  EXPECT_TRUE(c->GetControlStyle().Contains(csParentBackground));
  EXPECT_NE(GetWindowLongA(c->GetHandle(), GWL_STYLE) & WS_CLIPCHILDREN, 0);
  EXPECT_EQ(c->GetDragAndDropPhase(), dpNone);
}

TEST(UiControl, ClientBoundsLeaveOutBorderAndBars) {
  TFixture f;
  TTestControl* c = f.Control;
  // The painter's 2 pixels do not count until a border style is set.
  EXPECT_EQ(c->GetBorderWidth(), 0);
  EXPECT_EQ(c->GetClientBounds(), (TRect{0, 0, 100, 80}));
  c->SetBorderStyle(cbkSingle);
  EXPECT_EQ(c->GetBorderWidth(), 2);
  c->VertBar = true;
  // The border takes 2 from each side, leaving 98 and 78 as the far edges; the vertical bar then
  // takes its width from the right edge only.
  EXPECT_EQ(c->GetClientBounds(), (TRect{2, 2, 98 - c->GetVScrollBarWidth(), 78}));
  c->SetExplicitBounds(TRect{5, 5, 25, 25});
  EXPECT_EQ(c->GetControlBounds(), (TRect{5, 5, 25, 25}));
}

TEST(UiControl, DialogCodesOfWantedKeys) {
  // The results are the Windows DLGC_ flags: 1 for arrows, 2 for tab, 4 for all keys and 0x80 for
  // characters. They add up, and the tab wish gives nothing when the second argument is true.
  EXPECT_EQ(WantedKeysToDialogCode(TuiControlKeys{ckTab}, false), 2);
  EXPECT_EQ(WantedKeysToDialogCode(TuiControlKeys{ckTab}, true), 0);
  EXPECT_EQ(WantedKeysToDialogCode(TuiControlKeys{ckAll, ckArrows, ckChars}, false), 4 + 1 + 0x80);
  EXPECT_EQ(WantedKeysToDialogCode(TuiControlKeys{}, false), 0);
}

TEST(UiControl, WheelScrollsOnlyWithAVisibleVerticalBar) {
  TFixture f;
  TTestControl* c = f.Control;
  EXPECT_FALSE(c->Wheel(120)) << "left to the class library";
  EXPECT_TRUE(c->Scrolls.empty());
  c->VertBar = true;
  EXPECT_TRUE(c->Wheel(120));
  const Integer lines = Mouse->GetWheelScrollLines();
  // One wheel notch of 120 becomes one line scroll for each line in the user's mouse setting, so
  // the count is read from Mouse and not fixed here.
  ASSERT_EQ(static_cast<Integer>(c->Scrolls.size()), lines);
  EXPECT_EQ(c->Scrolls[0], std::make_pair(sbVertical, scLineUp));
  c->Scrolls.clear();
  c->Wheel(-120);
  EXPECT_EQ(c->Scrolls[0], std::make_pair(sbVertical, scLineDown));
}

TEST(UiControl, MiddleButtonScrollingSpeeds) {
  const TSize screen{1280, 1024};
  const Integer side = 32;  // neutral zone reaches 16 pixels from the anchor
  auto s = CalcMiddleScrollState(TPoint{0, 10}, side, true, true, screen);
  EXPECT_EQ(s.Direction, dirNone);
  EXPECT_FALSE(s.OutsideNeutralZone);
  // Half of 32 is 16, so 17 is the first pixel outside the zone and gives the slowest speed.
  s = CalcMiddleScrollState(TPoint{0, 17}, side, true, true, screen);
  EXPECT_EQ(s.Direction, dirDown);
  EXPECT_EQ(s.Speed, 1);
  // Speed 1 lets tick 11 pass and scrolls on tick 12, while speed 12 below scrolls on tick 1
  // already.
  EXPECT_TRUE(IsMiddleScrollTick(12, s.Speed));
  EXPECT_FALSE(IsMiddleScrollTick(11, s.Speed));
  // 71 pixels up, which is 55 beyond the edge of the zone.
  s = CalcMiddleScrollState(TPoint{0, -(16 + 55)}, side, true, true, screen);
  EXPECT_EQ(s.Direction, dirUp);
  EXPECT_EQ(s.Speed, 12);
  EXPECT_TRUE(IsMiddleScrollTick(1, s.Speed));
  // Horizontal not allowed: a sideways move stays in the widened zone.
  s = CalcMiddleScrollState(TPoint{300, 5}, side, false, true, screen);
  EXPECT_EQ(s.Direction, dirNone);
  // Both distances are outside the zone; the larger one, 40 against 30, decides the direction.
  s = CalcMiddleScrollState(TPoint{-40, 30}, side, true, true, screen);
  EXPECT_EQ(s.Direction, dirLeft);
  EXPECT_EQ(MiddleScrollCursor(dirNone, true, false), crHorScroll);
  EXPECT_EQ(MiddleScrollCursor(dirRight, true, true), crRightScroll);
}

TEST(UiControl, ClickFocusesOnlyWhenAllowed) {
  TFixture f;
  TTestControl* c = f.Control;
  f.Form->Show();
  Application->ProcessMessages();
  auto* other = new TTestControl(f.Form);
  other->SetBounds(150, 10, 50, 50);
  other->SetParent(f.Form);
  // Gives the focus to another control first, so that a change can be seen. The form was shown
  // because a hidden window cannot take the focus.
  other->SetFocus();
  c->FocusesOnClick = false;
  c->Down(mbLeft, TShiftState{ssLeft});
  EXPECT_FALSE(c->Focused());
  c->FocusesOnClick = true;
  c->Down(mbLeft, TShiftState{ssLeft});
  EXPECT_TRUE(c->Focused());
  EXPECT_EQ(c->GetMouseDownPos(), (TPoint{5, 5}));
}

TEST(UiControl, OwnDragAndDropEndsOnKeysAndDoubleClicks) {
  TFixture f;
  TTestControl* c = f.Control;
  c->DragStarts = true;
  c->Down(mbLeft, TShiftState{ssLeft});
  EXPECT_EQ(c->GetDragAndDropPhase(), dpPending);
  // Begins the operation directly, without moving the mouse far enough.
  c->BeginDragAndDrop();
  EXPECT_EQ(c->GetDragAndDropPhase(), dpRunning);
  EXPECT_EQ(c->Perform(CN_KEYDOWN, 'A', 0), 1) << "the key is consumed";
  EXPECT_EQ(c->GetDragAndDropPhase(), dpNone);

  c->Down(mbLeft, TShiftState{ssLeft});
  c->BeginDragAndDrop();
  // DragStarts is still true here, so it is the double click alone that keeps a new operation from
  // becoming pending.
  c->Down(mbLeft, TShiftState{ssLeft, ssDouble});
  EXPECT_EQ(c->GetDragAndDropPhase(), dpNone) << "a double click never starts and ends a running one";
}

TEST(UiControl, InvalidateWithParentsOnlyLeavesTheOwnWindow) {
  TFixture f;
  TTestControl* c = f.Control;
  f.Form->Show();  // a hidden window has no update region
  HWND wnd = c->GetHandle();
  // Empties the update region left over from showing the form, so the checks below see only what
  // the messages add.
  UpdateWindow(wnd);
  ValidateRect(wnd, nullptr);
  c->Perform(CM_INVALIDATE, 1, 0);
  EXPECT_FALSE(GetUpdateRect(wnd, nullptr, FALSE));
  c->Perform(CM_INVALIDATE, 0, 0);
  EXPECT_TRUE(GetUpdateRect(wnd, nullptr, FALSE));
}

TEST(UiControl, MouseEnterLeaveAndFontListeners) {
  TFixture f;
  TTestControl* c = f.Control;
  Integer enters = 0, leaves = 0;
  c->OnMouseEnter = [&](TObject*) { ++enters; };
  c->OnMouseLeave = [&](TObject*) { ++leaves; };
  c->Perform(CM_MOUSEENTER, 0, 0);
  c->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(leaves, 1);

  // Lives on the stack, so the reference counts are dummies and nothing is freed through them.
  struct TListener : IuiFontListener {
    HRESULT QueryInterface(const TGUID&, void**) override { return hrNoInterface; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    void Changed(TObject* Sender, TFont* Font) override { ++Calls; }
    Integer Calls = 0;
  } listener;
  c->AddFontListener(&listener);
  c->GetFont()->SetSize(c->GetFont()->GetSize() + 2);
  // One size change may be reported more than once.
  EXPECT_GE(listener.Calls, 1);
  // The listener is destroyed before the fixture, so the control must let go of its pointer first.
  c->RemoveFontListener(&listener);
}

TEST(UiControl, PopupMenuAcceptsOnlyMenus) {
  TFixture f;
  TTestControl* c = f.Control;
  TComponent plain(nullptr);
  c->SetPopupMenu(&plain);
  EXPECT_EQ(c->GetPopupMenuComponent(), nullptr);
  // Has no owner, so the test has to free it.
  auto* menu = new TPopupMenu(nullptr);
  c->SetPopupMenu(menu);
  EXPECT_EQ(c->GetPopupMenu(), menu);
  FreeObject(menu);
  EXPECT_EQ(c->GetPopupMenuComponent(), nullptr) << "cleared when the menu goes";
}

// The seam's OS version chooses the paint path: on Windows 7 a paint goes
// through a bitmap, whose erase message carries the bitmap's DC twice.
TEST(UiControl, ForcedWindows7PaintsThroughABitmap) {
  class TEraseCounter : public TTestControl {
   public:
    using TTestControl::TTestControl;
    Integer BufferedErases = 0;
    void WndProc(TMessage& Message) override {
      // Two zeros would also be equal, so WParam must be set as well.
      if (Message.Msg == WM_ERASEBKGND && Message.WParam != 0 && Message.WParam == WPARAM(Message.LParam))
        ++BufferedErases;
      TTestControl::WndProc(Message);
    }
  };
  struct TCase {
    Integer Major, Minor;
    bool Buffered;
  };
  for (const TCase& k : {TCase{6, 1, true}, TCase{5, 1, false}, TCase{10, 0, false}}) {
    SCOPED_TRACE(k.Major * 10 + k.Minor);
    TOSVersion version;
    version.Platform = VER_PLATFORM_WIN32_NT;
    version.Major = k.Major;
    version.Minor = k.Minor;
    // Forced before the form exists and lifted after it is freed, so its windows live under one
    // version throughout.
    ForceOSVersion(version);
    TForm* form = NewForm<TForm>(nullptr);
    form->SetBounds(0, 0, 200, 150);
    auto* c = new TEraseCounter(form);
    c->SetBounds(10, 10, 100, 80);
    c->SetParent(form);
    form->Show();
    InvalidateRect(c->GetHandle(), nullptr, TRUE);
    UpdateWindow(c->GetHandle());
    // The number of paints is not fixed, so only whether there was a buffered one is compared.
    EXPECT_EQ(c->BufferedErases > 0, k.Buffered);
    FreeObject(form);
    ForceOSVersion(std::nullopt);
  }
}

}  // namespace
