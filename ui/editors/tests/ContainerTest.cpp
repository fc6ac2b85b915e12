/*
 * Runs TuiContainer through its life: window creation, layout, focus, mouse tracking, repainting
 * and scroll bars. Small subclasses in between count calls or record messages that the container
 * handles inside. Tests that need a window put the container on a form, make its handle or show
 * the form, and then drive it by direct messages or calls; those about layout or actions alone use
 * a container without a window. Where a feature depends on the system, such as themes, long
 * captions or GetScrollBarInfo, the test first asks whether it is there.
 */
#include "uiContainer.h"

#include <gtest/gtest.h>

#include "ActnList.h"
#include "ScrollBarInfo.h"
#include "ui/editors/tests/EditorsTestControls.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiDataUtils.h"

using namespace editors_test;

namespace {

// Counts the state passes of each layout.
class TCountingContainer : public TuiContainer {
 public:
  using TuiContainer::TuiContainer;
  // Goes up once for each state pass, since a pass asks for the inner rectangle once. The tests
  // set it to 0 between layouts to count them one at a time.
  Integer InnerRectCalls = 0;
  void GetInnerControlRect(TRect& R) override {
    ++InnerRectCalls;
    TuiContainer::GetInnerControlRect(R);
  }
};

// Sees the caption the window is created with.
class TCaptionContainer : public TuiContainer {
 public:
  using TuiContainer::TuiContainer;
  // The caption of the first creation attempt.
  Integer CreateCaptionLength = -1;

 protected:
  void WndProc(TMessage& Message) override {
    // WM_NCCREATE carries the creation data in its lParam. The test for a negative length keeps
    // the first attempt's value if creation is tried again, and a missing name counts as length 0.
    if (Message.Msg == WM_NCCREATE && CreateCaptionLength < 0) {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(Message.LParam);
      CreateCaptionLength = cs->lpszName ? static_cast<Integer>(strlen(cs->lpszName)) : 0;
    }
    TuiContainer::WndProc(Message);
  }
};

TEST(UiContainer, ShadowedContainerHasAShapedWindow) {
  TDefaultController def;
  TShownForm f;
  auto* c = new TuiContainer(f.Form);
  c->SetBounds(10, 10, 60, 40);
  c->Style()->SetBorderStyle(cbsSingle);
  c->Style()->SetTransparentBorder(false);
  c->Style()->SetShadow(true);
  c->SetParent(f.Form);
  c->HandleNeeded();
  c->UpdateMouseState(false);
  // GetWindowRgn copies into a region that must already exist, so an empty one is made first. It
  // returns ERROR for a window without a region, which would make the points below meaningless.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(c->GetHandle(), rgn), ERROR);
  // Border rectangle (0, 0, 57, 37) and its copy moved 3 right and 3 down.
  EXPECT_TRUE(PtInRegion(rgn, 0, 0));
  // The window is 60 by 40 and the shadow takes 3, so the border covers columns 0 to 56 and rows 0
  // to 36, and its copy columns 3 to 59 and rows 3 to 39. Point (58, 20) is only in the copy.
  // Point (58, 1) is right of the border but above the copy, so it lies outside the window's
  // shape.
  EXPECT_TRUE(PtInRegion(rgn, 58, 20));
  EXPECT_TRUE(PtInRegion(rgn, 30, 38));
  EXPECT_TRUE(PtInRegion(rgn, 59, 39));
  EXPECT_FALSE(PtInRegion(rgn, 58, 1)) << "top-right corner";
  EXPECT_FALSE(PtInRegion(rgn, 1, 38)) << "bottom-left corner";
  // The region is this test's own copy, so it has to be deleted here.
  DeleteObject(rgn);

  // Native style has no shadow, and no shape beside its border.
  TFakeThemeScope theme;
  if (theme.Active()) {
    c->Style()->GetLookAndFeel()->SetNativeStyle(true);
    c->UpdateMouseState(false);
    EXPECT_FALSE(c->GetViewInfo()->ShadowOn);
    c->Style()->GetLookAndFeel()->SetNativeStyle(false);
  }
}

TEST(UiContainer, ThinnerBorderRunsTheStatePassAgain) {
  TDefaultController def;
  TCountingContainer c(nullptr);
  c.SetBounds(0, 0, 60, 40);
  c.Style()->SetBorderStyle(cbsSingle);  // the hot style draws it thick
  // The point lies inside the 60 by 40 container, so it becomes hot and the single border is drawn
  // thick.
  c.CalculateViewInfoFor(TPoint{20, 20}, true);
  EXPECT_EQ(c.GetViewInfo()->DrawnBorderStyle, cbsThick);
  EXPECT_EQ(c.InnerRectCalls, 1);
  c.InnerRectCalls = 0;
  // Outside the container, so the hot state ends and the border goes back from 2 pixels to 1. The
  // first pass still worked with the wider border, and a second one is needed to lay out the inner
  // control.
  c.CalculateViewInfoFor(TPoint{-1, -1}, true);
  EXPECT_EQ(c.GetViewInfo()->DrawnBorderStyle, cbsSingle);
  EXPECT_EQ(c.InnerRectCalls, 2) << "width 2 to 1: once more";
  c.InnerRectCalls = 0;
  c.CalculateViewInfoFor(TPoint{-1, -1}, true);
  EXPECT_EQ(c.InnerRectCalls, 1) << "same width: once";
}

// Whether this system creates a window with a caption of Length characters.
bool SystemTakesCaption(size_t Length) {
  // Tries it on a plain STATIC window, which involves none of the container's code.
  String s(Length, 'x');
  HWND h = CreateWindowExA(0, "STATIC", s.c_str(), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Creation may fail, or succeed with a shortened caption, so the length is compared too.
  const bool taken = h != nullptr && GetWindowTextLengthA(h) == static_cast<int>(Length);
  if (h) DestroyWindow(h);
  return taken;
}

TEST(UiContainer, LongCaptionsAreSetAfterCreation) {
  TDefaultController def;
  // One ordinary length and the two on either side of the limit: up to 65535 the caption is given
  // at creation, from 65536 on it is set afterwards.
  for (size_t length : {size_t{100}, size_t{65535}, size_t{65536}}) {
    SCOPED_TRACE(length);
    TShownForm f;
    auto* c = new TCaptionContainer(f.Form);
    c->SetBounds(0, 0, 50, 20);
    c->SetText(String(length, 'x'));
    c->SetParent(f.Form);
    c->HandleNeeded();
    ASSERT_TRUE(c->HandleAllocated()) << "a caption never stops the window";
    // Above the limit the window is created with an empty caption and gets its text later, so this
    // branch holds on any system. The shorter lengths are judged only where the system itself
    // takes such a caption.
    if (length >= 65536) {
      EXPECT_EQ(c->CreateCaptionLength, 0) << "set once the window exists";
      EXPECT_EQ(GetWindowTextLengthA(c->GetHandle()), static_cast<int>(length));
    } else if (SystemTakesCaption(length)) {
      EXPECT_EQ(c->CreateCaptionLength, static_cast<Integer>(length)) << "given at creation";
      EXPECT_EQ(GetWindowTextLengthA(c->GetHandle()), static_cast<int>(length));
    }
    FreeObject(c);
  }
}

TEST(UiContainer, RemovePendingMessagesOneOrAllAndQuit) {
  // Empties the queue first, so the counts below see only the messages posted here.
  Pump();
  const UINT msg = WM_APP + 40;
  for (int i = 0; i < 3; ++i) PostThreadMessageA(GetCurrentThreadId(), msg, i, 0);
  // With false only the first match goes: of three posted messages two are left.
  EXPECT_TRUE(RemovePendingMessages(nullptr, msg, msg, false));
  Integer left = 0;
  MSG m;
  while (PeekMessageA(&m, nullptr, msg, msg, PM_REMOVE)) ++left;
  EXPECT_EQ(left, 2);
  EXPECT_FALSE(RemovePendingMessages(nullptr, msg, msg, true)) << "nothing queued";

  // A WM_QUIT on the way is posted again and ends the removal.
  PostThreadMessageA(GetCurrentThreadId(), msg, 1, 0);
  PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 7, 0);
  PostThreadMessageA(GetCurrentThreadId(), msg, 2, 0);
  // The range runs from WM_QUIT up to msg and so takes in both kinds. The first msg is removed,
  // then WM_QUIT turns up, is posted again and stops the removal, which leaves the msg with wParam
  // 2 in the queue.
  EXPECT_TRUE(RemovePendingMessages(nullptr, WM_QUIT, msg, true));
  bool quit = false, second = false;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    // The exit code must survive the reposting: 7 went in and 7 has to come out.
    if (m.message == WM_QUIT) quit = m.wParam == 7;
    if (m.message == msg) second = m.wParam == 2;
  }
  EXPECT_TRUE(quit);
  EXPECT_TRUE(second) << "left in the queue";
}

TEST(UiContainer, WindowRoutines) {
  TShownForm f;
  auto* panel = new TuiContainer(f.Form);
  panel->SetParent(f.Form);
  HWND child = panel->GetHandle();
  EXPECT_EQ(GetFirstNonChildWindow(child), f.Form->GetHandle());
  EXPECT_EQ(GetFirstNonChildWindow(nullptr), nullptr);
  std::vector<HWND> disabled;
  DisableWindowAndRemember(disabled, child);
  // The window is already disabled, so it is not added a second time. Only windows that were
  // enabled are remembered, and so only those are enabled again.
  DisableWindowAndRemember(disabled, child);
  EXPECT_EQ(disabled.size(), 1u) << "only while enabled";
  EXPECT_FALSE(IsWindowEnabled(child));
  disabled.push_back(reinterpret_cast<HWND>(0x7FFF0));  // gone
  // The list now also holds a handle that belongs to no window; it must not keep the real one from
  // being enabled. A null list is accepted as well.
  EnableRememberedWindows(&disabled);
  EnableRememberedWindows(nullptr);
  EXPECT_TRUE(IsWindowEnabled(child));
  EXPECT_FALSE(IsCancelModeSuppressed());
  EXPECT_FALSE(IsFormActive(nullptr));
  f.Show();
  EXPECT_TRUE(IsFormActive(f.Form));
  EXPECT_TRUE(EqualStrings("Abc", "aBC", false));
  EXPECT_FALSE(EqualStrings("Abc", "aBC", true));
  EXPECT_EQ(HasGetScrollBarInfo(), GetProcAddress(GetModuleHandleA("user32.dll"), "GetScrollBarInfo") != nullptr);
  EXPECT_TRUE(IsControlWindow(panel, child, false));
  EXPECT_TRUE(IsWindowOfControlForm(panel, child));
}

TEST(UiContainer, FocusStaysWithTheInnerControl) {
  TDefaultController def;
  TShownForm f;
  // Three controls made in the order before, container, after, which is also their tab order. The
  // outer two show which way the focus left the container.
  auto* before = new TListBox(f.Form);
  before->SetBounds(10, 10, 80, 60);
  before->SetParent(f.Form);
  auto* c = new TListContainer(f.Form);
  c->SetBounds(100, 10, 120, 100);
  c->SetParent(f.Form);
  c->AddItems(5);
  auto* after = new TListBox(f.Form);
  after->SetBounds(240, 10, 80, 60);
  after->SetParent(f.Form);
  f.Show();

  c->SetFocus();
  Pump();
  // Focus given to the container ends up in its inner control, yet the container still counts as
  // focused.
  EXPECT_EQ(GetFocus(), c->List->GetHandle());
  EXPECT_TRUE(c->Focused());
  EXPECT_TRUE(c->GetViewInfo()->StateFlags.Contains(cstFocused));

  // Focus coming back from the inner window is not the container's business.
  Integer exits = 0;
  // OnExit of the list shows whether focus moving between the container and its own inner window
  // is taken for a real exit. It must stay at 0.
  c->List->OnExit = [&](TObject*) { ++exits; };
  ::SetFocus(c->GetHandle());
  EXPECT_EQ(GetFocus(), c->GetHandle());
  EXPECT_EQ(exits, 0) << "the container's own focus handling did not run";
  EXPECT_TRUE(c->Focused());
  ::SetFocus(c->List->GetHandle());
  EXPECT_TRUE(c->Focused());
  EXPECT_EQ(exits, 0);

  // Sends one Tab to the list with the given modifiers. Shift and Ctrl are read from the thread's
  // keyboard table, so they are set there for the duration of the call, and both bytes are written
  // so that a key really held down does not interfere. Alt travels in the message itself, as bit
  // 29 of lParam. Perform runs the handler at once, so the saved table can go back before the loop
  // runs.
  auto key = [&](bool Shift, bool Ctrl, bool Alt) {
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved[256];
    memcpy(saved, keys, sizeof keys);
    keys[VK_SHIFT] = Shift ? 0x80 : 0;
    keys[VK_CONTROL] = Ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
    c->List->Perform(WM_KEYDOWN, VK_TAB, Alt ? 0x20000000 : 0);
    SetKeyboardState(saved);
    Pump();
  };
  key(false, true, false);
  EXPECT_EQ(GetFocus(), c->List->GetHandle()) << "Ctrl+Tab stays";
  key(false, false, true);
  EXPECT_EQ(GetFocus(), c->List->GetHandle()) << "Alt+Tab stays";
  key(false, false, false);
  EXPECT_EQ(GetFocus(), after->GetHandle()) << "Tab moves on";
  // The plain Tab has moved the focus to the next control, so it is brought back before going the
  // other way.
  c->SetFocus();
  Pump();
  key(true, false, false);
  EXPECT_EQ(GetFocus(), before->GetHandle()) << "Shift+Tab moves back";
  EXPECT_FALSE(c->Focused());
}

TEST(UiContainer, MouseEnteringAndLeaving) {
  TDefaultController def;
  TShownForm f;
  auto* c = new TListContainer(f.Form);
  c->SetBounds(20, 20, 120, 100);
  c->SetParent(f.Form);
  f.Show();
  const TPoint inside = c->ClientToScreen(TPoint{60, 50});
  // The cursor is really moved, so that its position agrees with the enter message sent next.
  SetCursorPos(inside.X, inside.Y);
  c->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_TRUE(c->GetViewInfo()->StateFlags.Contains(cstHot));
  EXPECT_TRUE(c->IsMouseTracked());
  // Leaves that may have happened earlier are forgotten, so exactly one is expected from here on.
  c->MouseLeaves = 0;
  SetCursorPos(1200, 1000);
  // The leave is noticed while messages are handled, so the loop runs until tracking has ended.
  PumpUntil([&] { return !c->IsMouseTracked(); });
  EXPECT_EQ(c->MouseLeaves, 1);
  EXPECT_FALSE(c->GetViewInfo()->StateFlags.Contains(cstHot));
  EXPECT_FALSE(c->IsMouseTracked());
  // (-1, -1) is the cursor over another window: never hot.
  c->ApplyMouseState(TPoint{-1, -1}, 0, TShiftState{}, true);
  EXPECT_FALSE(c->GetViewInfo()->StateFlags.Contains(cstHot));
}

TEST(UiContainer, WithoutInnerControlTheWholeControlRepaints) {
  TDefaultController def;
  TShownForm f;
  auto* plain = new TuiContainer(f.Form);
  plain->SetBounds(10, 10, 100, 80);
  plain->SetParent(f.Form);
  auto* list = new TListContainer(f.Form);
  list->SetBounds(150, 10, 100, 80);
  list->SetParent(f.Form);
  f.Show();
  for (TuiContainer* c : {static_cast<TuiContainer*>(plain), static_cast<TuiContainer*>(list)}) {
    UpdateWindow(c->GetHandle());
    // Paints what is outstanding and declares the window clean. What GetUpdateRgn returns
    // afterwards comes from the state change alone.
    ValidateRect(c->GetHandle(), nullptr);
    c->ApplyMouseState(TPoint{-1, -1}, 0, TShiftState{}, false);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(c->GetHandle(), rgn, FALSE);
    // Both sides are truth values: the centre must be in the region for the plain container and
    // must not be for the one with a list.
    EXPECT_EQ(PtInRegion(rgn, 50, 40) != FALSE, c == plain) << "centre repainted only without an inner control";
    EXPECT_TRUE(PtInRegion(rgn, 1, 40)) << "the frame always";
    DeleteObject(rgn);
  }
  EXPECT_FALSE(plain->UsesOwnScrollBars());
  EXPECT_EQ(plain->GetHScrollBar(), nullptr) << "the base container owns no bars";
  plain->SynchronizeScrollBars(false);
  EXPECT_FALSE(plain->GetSizeGripInfo().Visible);
}

// An inner control with native bars; it paints the container's size grip
// in its non-client painting, as the shell views do.
class TNativeInner : public TListBox, public IuiContainerInnerControl {
 public:
  TuiContainer* Owner = nullptr;
  using TListBox::TListBox;
  // The container reaches its inner control through this interface, so the list box answers for
  // it.
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IuiContainerInnerControl>(this, IID, Obj);
  }
  // No reference counting, so a released interface cannot free the list box; its component owner
  // does that.
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  TWinControl* GetInnerWindowControl() override { return this; }
  TuiContainer* GetControlContainer() override { return Owner; }
  void WndProc(TMessage& Message) override {
    // The list box paints its own frame first. The other way round it would paint over the grip.
    TListBox::WndProc(Message);
    if (Message.Msg == WM_NCPAINT && Owner) PaintContainerSizeGrip(Owner);
  }
};

// Mirrors its inner control's bars with its own, as the shell views will.
class TOwnBarsContainer : public TuiContainer {
 public:
  TNativeInner* Inner;
  explicit TOwnBarsContainer(TComponent* AOwner) : TuiContainer(AOwner) {
    Inner = new TNativeInner(this);
    // Set before the control gets a parent, since its window procedure reads Owner.
    Inner->Owner = this;
    Inner->SetParent(this);
    SetInnerControl(Inner);
  }
  bool UsesOwnScrollBars() override { return true; }
  // Called when the user moves one of the container's own bars. Only the vertical one is passed
  // on, with the position used as the index of the top row.
  void Scroll(TScrollBarKind Kind, TScrollCode Code, Integer& Position) override {
    if (Kind == sbVertical) Inner->SetTopIndex(Position);
  }
};

TEST(UiContainer, OwnBarsMirrorTheInnerControlsBars) {
  if (!HasGetScrollBarInfo()) GTEST_SKIP() << "no GetScrollBarInfo";
  TDefaultController def;
  TShownForm f;
  auto* c = new TOwnBarsContainer(f.Form);
  c->SetBounds(10, 10, 200, 150);
  c->SetParent(f.Form);
  // A hundred rows in a height of 150 and a scroll width of 600 in a width of 200 make both native
  // bars appear, which the grip needs later.
  for (int i = 0; i < 100; ++i) c->Inner->GetItems()->Add("Row " + std::to_string(i));
  c->Inner->SetScrollWidth(600);
  f.Show();
  c->SynchronizeScrollBars(false);
  TuiScrollBar* v = c->GetVScrollBar();
  TuiScrollBar* h = c->GetHScrollBar();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->GetVisible());
  ASSERT_TRUE(h->GetVisible());
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  GetScrollInfo(c->Inner->GetHandle(), SB_VERT, &si);
  EXPECT_EQ(v->GetMax(), si.nMax);
  // The page reported by the window may be larger than the maximum, so the own bar limits it to
  // that.
  EXPECT_EQ(v->GetPageSize(), std::min<Integer>(si.nPage, si.nMax));
  SCROLLBARINFO info{};
  ASSERT_TRUE(QueryScrollBarInfo(c->Inner->GetHandle(), OBJID_VSCROLL, info));
  // The system gives the native bar's place on the screen. In the container's coordinates it is
  // where the own bar must lie, exactly on top.
  const TPoint native = c->ScreenToClient(TPoint{info.rcScrollBar.left, info.rcScrollBar.top});
  EXPECT_EQ(v->GetLeft(), native.X);
  EXPECT_EQ(v->GetTop(), native.Y);

  c->Inner->SetTopIndex(40);
  c->SynchronizeScrollBars(false);
  EXPECT_EQ(v->GetPosition(), GetScrollPos(c->Inner->GetHandle(), SB_VERT));
  EXPECT_EQ(v->GetPosition(), 40);

  // Dragging the own thumb scrolls the inner control.
  const TRect thumb = v->GetViewInfo()->ThumbRect;
  // Grabs the thumb in its middle and pulls it 30 pixels down. The messages go straight to the own
  // bar, and the inner list must follow from row 40 to a later one.
  const Integer x = (thumb.Left + thumb.Right) / 2, y = (thumb.Top + thumb.Bottom) / 2;
  v->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(x, y));
  v->Perform(WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(x, y + 30));
  v->Perform(WM_LBUTTONUP, 0, PointToLParam(x, y + 30));
  EXPECT_GT(c->Inner->GetTopIndex(), 40);

  // Both bars: the grip goes into the inner control's corner.
  EXPECT_TRUE(c->GetSizeGripInfo().Visible);
  TRect grip;
  // The grip rectangle is relative to the inner window's corner, frame included, which is why it
  // fits the window DC used below without conversion.
  GetSizeGripRectOfInner(c->Inner, grip);
  EXPECT_EQ(c->GetSizeGripInfo().Bounds, grip);
  EXPECT_EQ(grip.Width(), v->GetWidth());
  EXPECT_EQ(grip.Height(), h->GetHeight());
  // A wParam of 1 asks for the whole frame to be painted; sending it has the grip drawn before the
  // pixel is read.
  SendMessageA(c->Inner->GetHandle(), WM_NCPAINT, 1, 0);
  HDC dc = GetWindowDC(c->Inner->GetHandle());
  const COLORREF pixel = GetPixel(dc, grip.Left + grip.Width() / 2, grip.Top + grip.Height() / 2);
  ReleaseDC(c->Inner->GetHandle(), dc);
  const TuiCustomLookAndFeelPainter* painter = c->Style()->GetLookAndFeel()->GetPainter();
  EXPECT_EQ(pixel, RGBOf(painter->GetSizeGripAreaColor()));

  // Without GetScrollBarInfo nothing is mirrored.
  ForceGetScrollBarInfoAvailable(false);
  // The list goes back to row 0 while GetScrollBarInfo counts as absent, so the own bar must keep
  // its old position and not follow.
  c->Inner->SetTopIndex(0);
  c->SynchronizeScrollBars(false);
  EXPECT_NE(v->GetPosition(), 0) << "left as it was";
  // The override is global, so it is lifted here for the tests that come after.
  ForceGetScrollBarInfoAvailable(std::nullopt);
}

TEST(UiContainer, ActionsAndBindingAnswerNothing) {
  TDefaultController def;
  TuiContainer c(nullptr);
  TuiDataBinding binding(&c, &c);
  // Handed over by the test: the binding tells of its change to read-only through this callback,
  // and the container refreshes its state.
  binding.OnStateChanged = [&] { c.RefreshMouseState(); };
  binding.ChangeReadOnly(true);
  TBasicAction action(nullptr);
  EXPECT_FALSE(c.ExecuteAction(&action)) << "the base action handles no target";
  EXPECT_FALSE(c.UpdateAction(&action));
  EXPECT_FALSE(c.ExecuteAction(nullptr));
  EXPECT_FALSE(binding.ExecuteBoundAction(&action));
  EXPECT_FALSE(binding.UpdateBoundAction(&action));
  EXPECT_FALSE(binding.ExecuteBoundAction(nullptr));
  Integer executed = 0;
  action.OnExecute = [&](TObject*) { ++executed; };
  // The action works by itself through its own handler, though neither the container nor the
  // binding would carry it out.
  EXPECT_TRUE(action.Execute());
  EXPECT_EQ(executed, 1);
  EXPECT_FALSE(action.Update());
}

TEST(UiContainer, StyleColourAndFontFollowTheControl) {
  TDefaultController def;
  TShownForm f;
  auto* c = new TListContainer(f.Form);
  c->SetBounds(10, 10, 100, 80);
  c->SetParent(f.Form);
  c->HandleNeeded();
  c->SetColor(clYellow);
  EXPECT_EQ(c->Style()->GetColor(), clYellow) << "a colour set on the control is the style's";
  EXPECT_TRUE(c->Style()->GetAssignedValues() & StyleValueBit(svColor));
  // One call changes three places: the control, its style and the inner control.
  EXPECT_EQ(c->List->GetColor(), clYellow) << "and the inner control's";
  TFont font;
  font.SetName("Courier New");
  c->SetFont(&font);
  EXPECT_EQ(c->Style()->GetFont()->GetName(), "Courier New");
  // The font reaches the style but does not count as assigned, unlike the colour above.
  EXPECT_FALSE(c->Style()->GetAssignedValues() & StyleValueBit(svFont)) << "without assigning it";
  EXPECT_EQ(c->List->GetFont()->GetName(), "Courier New");
  // The other direction: a colour set in the style becomes the control's.
  c->Style()->SetColor(clAqua);
  EXPECT_EQ(c->GetColor(), clAqua);
  // Taking the parent's colour also clears the style's colour bit; otherwise the aqua assigned
  // above would still win over the form's colour.
  c->SetParentColor(true);
  EXPECT_FALSE(c->Style()->GetAssignedValues() & StyleValueBit(svColor));
  EXPECT_EQ(c->GetColor(), f.Form->GetColor());
}

}  // namespace
