/*
 * Drives a scroll bar with direct calls and mouse messages and checks its layout, position and
 * events. TFixture puts the bar on a form, gives it a track of known length whatever the system's
 * arrow size is, and records what OnScroll and OnChange report. Rectangles are read from the view
 * info, whose pointer is fetched once and read again after later changes, so the bar has to update
 * that object in place. Mouse tests send down, move and up in that order, because the pressed zone
 * set by the first decides what the others do.
 */
#include "uiScrollBar.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "Application.h"
#include "platform/rtl/Exceptions.h"

namespace {

struct TFixture {
  TForm* Form;
  TuiScrollBar* Bar;
  std::vector<std::pair<TScrollCode, Integer>> Scrolls;
  Integer Changes = 0;
  explicit TFixture(Integer Track = 200, TScrollBarKind Kind = sbHorizontal) {
    Form = NewForm<TForm>(nullptr);
    Form->SetBounds(0, 0, 600, 400);
    Bar = new TuiScrollBar(Form);
    // The kind goes first: changing it swaps width and height, which would turn round bounds that
    // were already set.
    Bar->SetKind(Kind);
    // Both arrows are added to the length, so exactly Track pixels lie between them and the
    // expected thumb positions can be worked out by hand.
    const Integer length = Track + 2 * Arrow();
    if (Kind == sbHorizontal)
      Bar->SetBounds(10, 10, length, GetSystemMetrics(SM_CYHSCROLL));
    else
      Bar->SetBounds(10, 10, GetSystemMetrics(SM_CXVSCROLL), length);
    Bar->SetParent(Form);
    // Mouse capture and screen coordinates need a window handle, so it is made before a message is
    // sent.
    Bar->HandleNeeded();
    // The handlers are attached last, so nothing raised during set-up is recorded. Pos comes by
    // reference, and the stored copy is the value as the handler received it.
    Bar->OnScroll = [this](TObject*, TScrollCode Code, Integer& Pos) { Scrolls.push_back({Code, Pos}); };
    Bar->OnChange = [this](TObject*) { ++Changes; };
  }
  ~TFixture() { FreeObject(Form); }
  static Integer Arrow() { return GetSystemMetrics(SM_CYHSCROLL); }
  void Mouse(UINT Msg, Integer X, Integer Y) {
    // Down and move carry MK_LBUTTON, so a move counts as a drag with the button held; the up
    // message carries no button, as in Windows.
    Bar->Perform(Msg, Msg == WM_LBUTTONDOWN || Msg == WM_MOUSEMOVE ? MK_LBUTTON : 0, PointToLParam(X, Y));
  }
  bool Scrolled(TScrollCode Code) const {
    for (auto& s : Scrolls)
      if (s.first == Code) return true;
    return false;
  }
};

TEST(UiScrollBar, Defaults) {
  TuiScrollBar bar(nullptr);
  EXPECT_EQ(bar.GetWidth(), 121);
  EXPECT_EQ(bar.GetHeight(), GetSystemMetrics(SM_CYHSCROLL));
  EXPECT_EQ(bar.GetKind(), sbHorizontal);
  EXPECT_EQ(bar.GetMin(), 0);
  EXPECT_EQ(bar.GetMax(), 100);
  EXPECT_EQ(bar.GetPosition(), 0);
  EXPECT_EQ(bar.GetPageSize(), 0);
  EXPECT_EQ(bar.GetSmallChange(), 1);
  EXPECT_EQ(bar.GetLargeChange(), 1);
  EXPECT_FALSE(bar.GetUnlimitedTracking());
  EXPECT_EQ(bar.GetControlStyle(), (TControlStyle{csCaptureMouse, csFramed, csOpaque}));
  EXPECT_FALSE(bar.GetRepeatTimer()->GetEnabled());
  EXPECT_EQ(bar.GetRepeatTimer()->GetInterval(), 400u);
  EXPECT_EQ(bar.GetBitmap()->GetWidth(), 121);
  EXPECT_EQ(GetSystemScrollBarSize(), (TSize{GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL)}));
}

TEST(UiScrollBar, RangeIsCheckedBeforeAnythingChanges) {
  TFixture f;
  TuiScrollBar* bar = f.Bar;
  bar->SetPosition(30);
  EXPECT_EQ(f.Changes, 1);
  try {
    // A maximum below Min, or a page of 101 against a Max of 100, throws and leaves all three
    // properties as they were. A position out of range is not an error: it is clamped, so -5
    // becomes Min 10 and 500 becomes Max 100.
    bar->SetMax(-1);
    FAIL() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Scrollbar property out of range");
  }
  EXPECT_THROW(bar->SetPageSize(101), EInvalidOperation);
  EXPECT_EQ(bar->GetMax(), 100);
  EXPECT_EQ(bar->GetPageSize(), 0);
  EXPECT_EQ(bar->GetPosition(), 30);
  bar->SetMin(10);
  bar->SetPosition(-5);
  EXPECT_EQ(bar->GetPosition(), 10);
  bar->SetPosition(500);
  EXPECT_EQ(bar->GetPosition(), 100);
  const Integer changes = f.Changes;
  // Setting the position it already has must not raise OnChange again.
  bar->SetPosition(100);
  EXPECT_EQ(f.Changes, changes);
}

TEST(UiScrollBar, ProportionalThumbTouchesTheFarArrowAtTheLastPage) {
  TFixture f;
  TuiScrollBar* bar = f.Bar;
  // The range 0 to 99 holds 100 values, so a page of 20 takes 200 * 20 / 100 = 40 pixels of the
  // track. The last position that shows a full page is 99 - 20 + 1 = 80, and the 160 pixels left
  // for travel give 2 pixels per position.
  bar->ApplyScrollRange(0, 99, true, 20, 0);
  const TuiScrollBarViewInfo* vi = bar->GetViewInfo();
  const Integer arrow = TFixture::Arrow();
  EXPECT_EQ(vi->TopLeftArrowRect, (TRect{0, 0, arrow, bar->GetHeight()}));
  EXPECT_EQ(vi->ThumbRect, (TRect{arrow, 0, arrow + 40, bar->GetHeight()}));
  EXPECT_EQ(vi->PageUpRect.Width(), 0);
  EXPECT_EQ(vi->PageDownRect, (TRect{arrow + 40, 0, arrow + 200, bar->GetHeight()}));
  bar->SetPosition(80);
  EXPECT_EQ(vi->ThumbRect.Right, vi->BottomRightArrowRect.Left);
  EXPECT_EQ(bar->PositionFromThumb(), 80);
  // A page that covers the whole range leaves the thumb no travel.
  bar->ApplyScrollRange(1, 100, true, 100, 50);
  EXPECT_EQ(vi->ThumbRect.Left, arrow);
}

TEST(UiScrollBar, PagelessThumbUsesTheSystemThumbSize) {
  TFixture f(200, sbVertical);
  TuiScrollBar* bar = f.Bar;
  const Integer thumb = GetSystemMetrics(SM_CYVTHUMB), arrow = TFixture::Arrow();
  bar->SetPosition(50);
  const TuiScrollBarViewInfo* vi = bar->GetViewInfo();
  EXPECT_EQ(vi->ThumbRect.Height(), thumb);
  // The thumb can travel over the track less its own length, and 50 in 0 to 100 puts it halfway
  // along that.
  EXPECT_EQ(vi->ThumbRect.Top, arrow + MulDiv(200 - thumb, 50, 100));
  EXPECT_EQ(bar->ZoneAtPoint(TPoint{2, arrow / 2}), szLineUp);
  EXPECT_EQ(bar->ZoneAtPoint(TPoint{2, bar->GetHeight() - 1}), szLineDown);
  // Zones include their first pixel and exclude their end: Top belongs to the thumb, Top - 1 to
  // page up, and Bottom already to page down.
  EXPECT_EQ(bar->ZoneAtPoint(TPoint{2, vi->ThumbRect.Top}), szThumb);
  EXPECT_EQ(bar->ZoneAtPoint(TPoint{2, vi->ThumbRect.Top - 1}), szPageUp);
  EXPECT_EQ(bar->ZoneAtPoint(TPoint{2, vi->ThumbRect.Bottom}), szPageDown);
  EXPECT_EQ(bar->ZoneAtPoint(TPoint{-1, arrow}), szNone);
}

TEST(UiScrollBar, NoThumbWithoutRangeRoomOrEnabling) {
  TFixture f;
  TuiScrollBar* bar = f.Bar;
  const TuiScrollBarViewInfo* vi = bar->GetViewInfo();
  bar->ApplyScrollRange(5, 5, true, 1, 5);
  EXPECT_EQ(vi->ThumbRect.Width(), 0);
  EXPECT_EQ(vi->PageUpRect.Width() + vi->PageDownRect.Width(), 0);
  EXPECT_EQ(bar->ZoneAtPoint(TPoint{TFixture::Arrow() + 10, 2}), szNone);
  // With Min equal to Max there is nowhere to go, so both steps leave the position at 5.
  bar->ScrollStep(scLineDown);
  bar->ScrollStep(scPageUp);
  EXPECT_EQ(bar->GetPosition(), 5);
  // Without a page the thumb of an empty range rests at the track start.
  bar->ApplyScrollRange(5, 5, true, 0, 5);
  EXPECT_EQ(vi->ThumbRect.Left, TFixture::Arrow());
  bar->ApplyScrollRange(0, 100, true, 0, 10);
  bar->SetEnabled(false);
  EXPECT_EQ(vi->ThumbRect.Width(), 0);
  EXPECT_EQ(bar->GetPartState(szLineUp), uibsDisabled);
  // A bar shorter than two arrows splits its length between them.
  bar->SetEnabled(true);
  // With arrows of 17 pixels the bar is 30 long, so each arrow gets 15 and no track is left.
  bar->SetWidth(2 * TFixture::Arrow() - 4);
  EXPECT_EQ(vi->TopLeftArrowRect.Width(), TFixture::Arrow() - 2);
  EXPECT_EQ(vi->BottomRightArrowRect.Left, TFixture::Arrow() - 2);
  EXPECT_EQ(vi->ThumbRect.Width(), 0);
}

// Min above 0 and a page that covers the whole range: no room to travel,
// so the thumb fills the track from its start, and clicking or dragging it
// keeps the position it had.
TEST(UiScrollBar, AThumbThatFillsItsTrackKeepsThePosition) {
  TFixture f;
  TuiScrollBar* bar = f.Bar;
  // The range 10 to 30 holds 21 values, fewer than the page of 25.
  bar->ApplyScrollRange(10, 30, true, 25, 20);
  const TRect thumb = bar->GetViewInfo()->ThumbRect;
  EXPECT_EQ(thumb.Left, TFixture::Arrow());
  EXPECT_EQ(thumb.Right, TFixture::Arrow() + 200);
  EXPECT_EQ(bar->PositionFromThumb(), 20);
  // The count is taken before the press, so press, drag and release together must raise no
  // OnChange.
  const Integer changes = f.Changes;
  f.Mouse(WM_LBUTTONDOWN, thumb.Left + 50, 3);
  ASSERT_EQ(bar->GetPressedZone(), szThumb);
  f.Mouse(WM_MOUSEMOVE, thumb.Left + 90, 3);
  EXPECT_EQ(bar->GetPosition(), 20);
  f.Mouse(WM_LBUTTONUP, thumb.Left + 90, 3);
  EXPECT_EQ(bar->GetPosition(), 20);
  EXPECT_EQ(f.Changes, changes);
  EXPECT_EQ(bar->GetViewInfo()->ThumbRect.Left, TFixture::Arrow());
}

TEST(UiScrollBar, KindSwapsWidthAndHeight) {
  TFixture f;
  const Integer w = f.Bar->GetWidth(), h = f.Bar->GetHeight();
  f.Bar->SetKind(sbVertical);
  EXPECT_EQ(f.Bar->GetWidth(), h);
  EXPECT_EQ(f.Bar->GetHeight(), w);
  // The bitmap and the arrow rectangles follow the new size at once, without waiting for a paint.
  EXPECT_EQ(f.Bar->GetBitmap()->GetHeight(), w);
  EXPECT_EQ(f.Bar->GetViewInfo()->BottomRightArrowRect.Bottom, w);
}

TEST(UiScrollBar, ScrollStepsClampAndLetTheHandlerDecide) {
  TFixture f;
  TuiScrollBar* bar = f.Bar;
  bar->SetSmallChange(3);
  bar->SetLargeChange(20);
  // Page steps stop at the ends: 10 - 20 gives 0 and 90 + 20 gives 100. scPosition moves nothing
  // but still reports.
  struct {
    TScrollCode Code;
    Integer From, To;
  } cases[] = {{scLineDown, 50, 53}, {scLineUp, 50, 47}, {scPageDown, 50, 70}, {scPageUp, 10, 0},
               {scPageDown, 90, 100}, {scTop, 50, 0},   {scBottom, 50, 100},  {scPosition, 50, 50}};
  for (auto& c : cases) {
    bar->SetPosition(c.From);
    // Cleared after the start position is set, so only the step's own event is counted.
    f.Scrolls.clear();
    bar->ScrollStep(c.Code);
    EXPECT_EQ(bar->GetPosition(), c.To) << c.Code;
    ASSERT_EQ(f.Scrolls.size(), 1u);
    // The handler is given the target already clamped: a page up from 10 reports 0, not -10.
    EXPECT_EQ(f.Scrolls[0], std::make_pair(c.Code, c.To));
  }
  bar->SetPosition(50);
  // The handler may replace the position, but its answer is clamped again, so 1000 ends as 100.
  bar->OnScroll = [](TObject*, TScrollCode, Integer& Pos) { Pos = 1000; };
  const Integer changes = f.Changes;
  bar->ScrollStep(scTrack);
  EXPECT_EQ(bar->GetPosition(), 100);
  EXPECT_EQ(f.Changes, changes);  // tracking changes no range
}

TEST(UiScrollBar, HeldArrowRepeatsWhileTheCursorStaysOnIt) {
  TFixture f;
  TuiScrollBar* bar = f.Bar;
  const Integer x = bar->GetWidth() - 3, y = 3;
  f.Mouse(WM_LBUTTONDOWN, x, y);
  // The press itself steps once, from 0 to 1, and then starts the timer with its long first
  // interval of 400.
  EXPECT_EQ(bar->GetPosition(), 1);
  EXPECT_EQ(bar->GetPressedZone(), szLineDown);
  EXPECT_TRUE(bar->GetRepeatTimer()->GetEnabled());
  EXPECT_EQ(bar->GetRepeatTimer()->GetInterval(), 400u);
  EXPECT_EQ(bar->GetPartState(szLineDown), uibsPressed);
  ASSERT_TRUE(bar->GetMouseCapture());
  // A timer tick brings no mouse coordinates, so the real cursor is moved onto the arrow. The tick
  // is then raised by hand, which spares the test the wait.
  const TPoint screen = bar->ClientToScreen(TPoint{x, y});
  SetCursorPos(screen.X, screen.Y);
  bar->GetRepeatTimer()->TickElapsed();
  EXPECT_EQ(bar->GetPosition(), 2);
  EXPECT_EQ(bar->GetRepeatTimer()->GetInterval(), 60u);
  // Leaving the arrow with the button still down only pauses the repeat; coming back starts it
  // again, and the release ends it.
  f.Mouse(WM_MOUSEMOVE, 5, y);
  EXPECT_FALSE(bar->GetRepeatTimer()->GetEnabled());
  f.Mouse(WM_MOUSEMOVE, x, y);
  EXPECT_TRUE(bar->GetRepeatTimer()->GetEnabled());
  f.Mouse(WM_LBUTTONUP, x, y);
  EXPECT_EQ(bar->GetPressedZone(), szNone);
  EXPECT_FALSE(bar->GetRepeatTimer()->GetEnabled());
  EXPECT_TRUE(f.Scrolled(scEndScroll));
  EXPECT_EQ(bar->GetHotZone(), szLineDown);
}

TEST(UiScrollBar, ThumbDragTracksAndSnapsBackFarAway) {
  for (bool unlimited : {false, true}) {
    TFixture f;
    TuiScrollBar* bar = f.Bar;
    bar->SetUnlimitedTracking(unlimited);
    bar->ApplyScrollRange(0, 99, true, 20, 0);
    // Copied by value, because the view info changes during the drag and the start position is
    // needed for comparison.
    const TRect thumb = bar->GetViewInfo()->ThumbRect;
    const Integer x = thumb.Left + 5, y = 3;
    f.Mouse(WM_LBUTTONDOWN, x, y);
    ASSERT_EQ(bar->GetPressedZone(), szThumb);
    f.Mouse(WM_MOUSEMOVE, x + 80, y);
    // At 2 pixels per position, 80 pixels make 40.
    EXPECT_EQ(bar->GetPosition(), 40);
    EXPECT_EQ(bar->GetViewInfo()->ThumbRect.Left, thumb.Left + 80);
    EXPECT_TRUE(f.Scrolled(scTrack));
    f.Mouse(WM_MOUSEMOVE, x + 80, y + bar->GetHeight() + 140);
    // Far below the bar a limited drag goes back to the position at the press, here 0, while
    // unlimited tracking keeps 40. The drag itself goes on, so the next move near the bar counts
    // again.
    EXPECT_EQ(bar->GetPosition(), unlimited ? 40 : 0);
    // Past the track's end the thumb stops at the far arrow.
    f.Mouse(WM_MOUSEMOVE, x + 200, y);
    // 200 pixels would be position 100, but the thumb has only 160 pixels of travel, which is 80.
    EXPECT_EQ(bar->GetPosition(), 80);
    f.Mouse(WM_LBUTTONUP, x + 200, y);
    EXPECT_EQ(bar->GetPosition(), 80);
    EXPECT_TRUE(f.Scrolled(scPosition));
    EXPECT_TRUE(f.Scrolled(scEndScroll));
    EXPECT_EQ(bar->GetPressedZone(), szNone);
  }
}

TEST(UiScrollBar, DisablingOrHidingStopsScrolling) {
  TFixture f;
  TuiScrollBar* bar = f.Bar;
  f.Mouse(WM_LBUTTONDOWN, 3, 3);
  ASSERT_EQ(bar->GetPressedZone(), szLineUp);
  // No button-up message arrives here, so disabling has to end the press itself; otherwise the
  // timer would go on stepping a disabled bar. Hiding the bar below follows the same rule.
  bar->SetEnabled(false);
  EXPECT_EQ(bar->GetPressedZone(), szNone);
  EXPECT_FALSE(bar->GetRepeatTimer()->GetEnabled());
  bar->SetEnabled(true);
  f.Mouse(WM_LBUTTONDOWN, 3, 3);
  bar->SetVisible(false);
  EXPECT_EQ(bar->GetPressedZone(), szNone);
}

}  // namespace
