/*
 * Checks how a TuiControl places, shows, hides and drives the scroll bars and size grip it owns.
 * Most tests build a form with one TContentControl, give it a content size through Content, which
 * runs UpdateScrollBars, and then read the bars back. The control answers
 * PrepareScrollBarsParameters from its public fields, so a test steers the outcome by setting a
 * field and then updating the bars or recreating the window. Scrolls travel the other way, from a
 * bar into the control's Scroll override, which logs them.
 */
#include "uiControlScrollBars.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "Application.h"

namespace {

// Content of ContentW x ContentH pixels shown one client page at a time.
class TContentControl : public TuiControl {
 public:
  using TuiControl::TuiControl;
  Integer ContentW = 50, ContentH = 50;
  bool AllowHide = true;
  bool Pixel = false;
  // Pages measured as if both bars were always shown.
  bool Pessimistic = false;
  // Wishes that follow the bars actually shown: each bar flips the other.
  bool Flipping = false;
  bool OwnBars = true;
  std::vector<std::pair<TScrollBarKind, TScrollCode>> Scrolls;

  void PrepareScrollBarsParameters() override {
    // No pair of bars satisfies both wishes. A shown horizontal bar gives the vertical one a page
    // of 100 over 0..99, so it is not needed; with the vertical bar hidden the horizontal page is
    // 100 too, so that bar should go; with it gone the vertical page drops to 10 and the vertical
    // bar is needed, which calls the horizontal one back.
    if (Flipping) {
      const bool h = GetHScrollBar()->GetVisible(), v = GetVScrollBar()->GetVisible();
      SetScrollBarInfo(sbHorizontal, 0, 99, 1, v ? 10 : 100, 0, true, true);
      SetScrollBarInfo(sbVertical, 0, 99, 1, h ? 100 : 10, 0, true, true);
      return;
    }
    TRect r = GetClientBounds();
    // Takes off both bars whatever is shown, so the page does not grow when a bar goes away.
    if (Pessimistic) r = TRect{0, 0, GetWidth() - GetVScrollBarWidth(), GetHeight() - GetHScrollBarHeight()};
    // The range is inclusive: 500 pixels of content run from 0 to 499. The page is the client
    // width, which shrinks when the vertical bar appears, so one bar can make the other necessary.
    SetScrollBarInfo(sbHorizontal, 0, ContentW - 1, 1, r.Width(), 0, true, AllowHide);
    SetScrollBarInfo(sbVertical, 0, ContentH - 1, 1, r.Height(), 0, true, AllowHide);
  }
  bool IsPixelScrollBar(TScrollBarKind) override { return Pixel; }
  bool UsesOwnScrollBars() override { return OwnBars; }
  // The position is left as passed in, so the bar keeps the place it moved to.
  void Scroll(TScrollBarKind Kind, TScrollCode Code, Integer&) override { Scrolls.push_back({Kind, Code}); }
  void Recreate() { RecreateWnd(); }
};

// The form owns the control, so freeing the form frees both. HandleNeeded makes the control's
// window although the form stays hidden until a test shows it.
struct TFixture {
  TForm* Form;
  TContentControl* Control;
  TFixture() {
    Form = NewForm<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Control = new TContentControl(Form);
    Control->SetBounds(10, 10, 200, 150);
    Control->SetParent(Form);
    Control->HandleNeeded();
  }
  ~TFixture() { FreeObject(Form); }
  TuiControlScrollBar* H() { return Control->GetHScrollBar(); }
  TuiControlScrollBar* V() { return Control->GetVScrollBar(); }
  // Sets both sizes before the single update, so the bars are not worked out for a mix of old and
  // new content.
  void Content(Integer W, Integer Hgt) {
    Control->ContentW = W;
    Control->ContentH = Hgt;
    Control->UpdateScrollBars();
  }
};

TEST(UiControlScrollBars, BarsAreChildrenAndStartHidden) {
  TFixture f;
  ASSERT_NE(f.H(), nullptr);
  EXPECT_EQ(f.H()->GetParent(), f.Control);
  EXPECT_EQ(f.V()->GetParent(), f.Control);
  EXPECT_EQ(f.Control->GetSizeGrip()->GetParent(), f.Control);
  EXPECT_EQ(f.V()->GetKind(), sbVertical);
  EXPECT_FALSE(f.H()->GetVisible());
  EXPECT_FALSE(f.V()->GetTabStop());
  EXPECT_TRUE(f.H()->GetControlStyle().Contains(csReplicatable));
  EXPECT_FALSE(f.H()->GetControlStyle().Contains(csFramed));
  EXPECT_TRUE(f.Control->IsOwnScrollBarPart(f.Control->GetSizeGrip()));
  EXPECT_FALSE(f.Control->IsOwnScrollBarPart(f.Control));
}

TEST(UiControlScrollBars, BarsLieAlongTheEdgesWithTheGripBetween) {
  TFixture f;
  // A border would inset the client area; without one the outer edges are exactly 200 and 150.
  f.Control->SetBorderStyle(cbkNone);
  f.Content(500, 500);
  const Integer hh = f.Control->GetHScrollBarHeight(), vw = f.Control->GetVScrollBarWidth();
  ASSERT_TRUE(f.H()->GetVisible());
  ASSERT_TRUE(f.V()->GetVisible());
  EXPECT_EQ(f.Control->GetClientBounds(), (TRect{0, 0, 200 - vw, 150 - hh}));
  EXPECT_EQ(f.H()->GetBoundsRect(), (TRect{0, 150 - hh, 200 - vw, 150}));
  EXPECT_EQ(f.V()->GetBoundsRect(), (TRect{200 - vw, 0, 200, 150 - hh}));
  EXPECT_TRUE(f.Control->GetSizeGrip()->GetVisible());
  EXPECT_EQ(f.Control->GetSizeGrip()->GetBoundsRect(), (TRect{200 - vw, 150 - hh, 200, 150}));
  EXPECT_EQ(f.V()->GetMax(), 499);
  EXPECT_EQ(f.V()->GetPageSize(), 150 - hh);
  EXPECT_EQ(f.V()->GetLargeChange(), 150 - hh);
  // Content that grows only downwards needs only the vertical bar.
  f.Content(100, 500);
  EXPECT_FALSE(f.H()->GetVisible());
  EXPECT_TRUE(f.V()->GetVisible());
  EXPECT_FALSE(f.Control->GetSizeGrip()->GetVisible());
  // With the horizontal bar gone the page gets its height back, 150 instead of 150 - hh.
  EXPECT_EQ(f.V()->GetPageSize(), 150);
}

TEST(UiControlScrollBars, InAShownFormBarsAndGripAreShownWindowsOnTop) {
  TFixture f;
  f.Content(500, 500);
  f.Form->Show();
  Application->ProcessMessages();
  for (TWinControl* part : {static_cast<TWinControl*>(f.H()), static_cast<TWinControl*>(f.V()),
                            static_cast<TWinControl*>(f.Control->GetSizeGrip())}) {
    ASSERT_TRUE(part->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(part->GetHandle()));
    EXPECT_EQ(GetParent(part->GetHandle()), f.Control->GetHandle());
  }
  // The grip is the last of the three brought to the top.
  EXPECT_EQ(GetWindow(f.Control->GetHandle(), GW_CHILD), f.Control->GetSizeGrip()->GetHandle());
  // Its square is filled with the painter's grip-area colour.
  TuiSizeGrip* grip = f.Control->GetSizeGrip();
  // Forces the painting to happen now, because the pixel is read straight afterwards.
  RedrawWindow(f.Form->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC dc = GetDC(grip->GetHandle());
  const COLORREF corner = GetPixel(dc, grip->GetWidth() - 1, grip->GetHeight() - 1);
  ReleaseDC(grip->GetHandle(), dc);
  const COLORREF expected = ColorToRGB(grip->GetLookAndFeel()->GetPainter()->GetSizeGripAreaColor());
  HDC screen = GetDC(nullptr);
  // A display with few colours shows the nearest one it has, so the expected colour is mapped the
  // same way before comparing.
  EXPECT_EQ(corner, GetNearestColor(screen, expected));
  ReleaseDC(nullptr, screen);
}

TEST(UiControlScrollBars, ScrollBarsSettingRulesOutAKind) {
  TFixture f;
  f.Control->SetScrollBars(ssVertical);
  f.Content(1000, 1000);
  EXPECT_FALSE(f.H()->GetVisible());
  EXPECT_TRUE(f.V()->GetVisible());
  // No Content call follows: the setter itself must bring the bars up to date.
  f.Control->SetScrollBars(ssNone);
  EXPECT_FALSE(f.V()->GetVisible());
}

TEST(UiControlScrollBars, OnePageOfContentHidesOrDisablesTheBar) {
  TFixture f;
  f.Control->SetScrollBars(ssVertical);
  // With the horizontal bar ruled out the page stays 150. Content of 150 fits exactly, while 151
  // is one pixel too many.
  f.Content(100, 150);
  EXPECT_FALSE(f.V()->GetVisible());
  f.Content(100, 151);
  EXPECT_TRUE(f.V()->GetVisible());
  EXPECT_TRUE(f.V()->GetEnabled());
  f.Control->AllowHide = false;
  f.Content(100, 150);
  EXPECT_TRUE(f.V()->GetVisible());
  EXPECT_FALSE(f.V()->GetEnabled());
  // The bar is only disabled, so it keeps 0..150 from the content of 151 and does not take the new
  // end of 149.
  EXPECT_EQ(f.V()->GetMax(), 150);  // the range the bar had before
}

TEST(UiControlScrollBars, PixelContentThatFitsWithoutBarsShowsNone) {
  for (bool pixel : {true, false}) {
    TFixture f;
    f.Control->Pessimistic = true;
    f.Control->Pixel = pixel;
    const Integer vw = f.Control->GetVScrollBarWidth(), hh = f.Control->GetHScrollBarHeight();
    // Five pixels more than the space left beside both bars, yet less than the whole control. The
    // pessimistic page therefore asks for both bars, and only pixel scrolling notices that neither
    // is needed.
    f.Content(200 - vw + 5, 150 - hh + 5);
    EXPECT_EQ(f.H()->GetVisible(), !pixel);
    EXPECT_EQ(f.V()->GetVisible(), !pixel);
  }
}

// The update has to end although the wishes never agree. It stops with the horizontal bar visible
// but disabled and the vertical one hidden.
TEST(UiControlScrollBars, FlippingBarsSettleWithTheFlipperDisabled) {
  TFixture f;
  f.Control->Flipping = true;
  f.Control->UpdateScrollBars();
  EXPECT_TRUE(f.H()->GetVisible());
  EXPECT_FALSE(f.H()->GetEnabled());
  EXPECT_FALSE(f.V()->GetVisible());
}

// Locks nest, so after two locks the first unlock changes nothing. The last one applies the new
// content without another update call.
TEST(UiControlScrollBars, LockedUpdatesWaitForTheLastUnlock) {
  TFixture f;
  f.Control->LockScrollBarsUpdate();
  f.Control->LockScrollBarsUpdate();
  f.Content(1000, 1000);
  EXPECT_FALSE(f.V()->GetVisible());
  f.Control->UnlockScrollBarsUpdate();
  EXPECT_FALSE(f.V()->GetVisible());
  f.Control->UnlockScrollBarsUpdate();
  EXPECT_TRUE(f.V()->GetVisible());
}

TEST(UiControlScrollBars, BarScrollsReachTheControl) {
  TFixture f;
  f.Content(1000, 1000);
  f.V()->ScrollStep(scLineDown);
  f.H()->ScrollStep(scPageDown);
  // Guards the indexing below; further entries after the first two are allowed.
  ASSERT_GE(f.Control->Scrolls.size(), 2u);
  EXPECT_EQ(f.Control->Scrolls[0], std::make_pair(sbVertical, scLineDown));
  EXPECT_EQ(f.Control->Scrolls[1], std::make_pair(sbHorizontal, scPageDown));
  EXPECT_EQ(f.Control->GetScrollBarPosition(sbVertical), 1);
}

TEST(UiControlScrollBars, ClickOnABarFocusesTheControlFirst) {
  TFixture f;
  auto* other = new TContentControl(f.Form);
  other->SetBounds(250, 10, 80, 20);
  other->SetParent(f.Form);
  f.Form->Show();
  f.Content(1000, 1000);
  other->SetFocus();
  f.Control->FocusesOnClick = false;
  f.V()->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(3, 3));
  // Releases the button so that the second press starts from an idle bar.
  f.V()->Perform(WM_LBUTTONUP, 0, PointToLParam(3, 3));
  EXPECT_FALSE(f.Control->Focused());
  f.Control->FocusesOnClick = true;
  f.V()->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(3, 3));
  EXPECT_TRUE(f.Control->Focused());
  // Taking the focus must not swallow the press: the point (3, 3) still lands on the upper arrow.
  EXPECT_EQ(f.V()->GetPressedZone(), szLineUp);
  f.V()->Perform(WM_LBUTTONUP, 0, PointToLParam(3, 3));
}

TEST(UiControlScrollBars, AControlUsingForeignBarsDropsItsOwn) {
  TFixture f;
  f.Control->OwnBars = false;
  // A changed OwnBars is picked up when the window is made again, hence Recreate and HandleNeeded
  // after each change.
  f.Control->Recreate();
  f.Control->HandleNeeded();
  EXPECT_EQ(f.Control->GetHScrollBar(), nullptr);
  EXPECT_EQ(f.Control->GetSizeGrip(), nullptr);
  EXPECT_FALSE(f.Control->IsVertScrollBarVisible());
  // Has to get through with null bar pointers. Flipping must stay off here, since its branch reads
  // both bars.
  f.Control->UpdateScrollBars();
  f.Control->OwnBars = true;
  f.Control->Recreate();
  f.Control->HandleNeeded();
  ASSERT_NE(f.Control->GetVScrollBar(), nullptr);
  EXPECT_EQ(f.Control->GetVScrollBar()->GetParent(), f.Control);
}

}  // namespace
