/*
 * Exercises the collection of caption buttons: hit testing, the state machine behind hot, pressed
 * and disabled, hints, assignment and screen tips. UpdateStates is the centre of it, taking a
 * cursor position and a pressed flag, setting the state of the buttons and calling the hint and
 * change callbacks. Bounds have to be set before a button can be hit. The last test follows a hint
 * from the manager's hint object to the position of the hint window.
 */
#include <gtest/gtest.h>

#include "gxBarCaptionButtons.h"
#include "gxBarHintWindow.h"
#include "gxBarManager.h"
#include "gxBarScreenTips.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"

using namespace bars_test;

namespace {

// The collection has no owner and belongs to the fixture. Each test starts with buttons 0 to 2,
// enabled and with empty bounds.
struct TButtonsFixture : ::testing::Test {
  void SetUp() override {
    for (Integer i = 0; i < 3; ++i) buttons.Add();
  }
  TgxBarCaptionButton* Button(Integer I) { return buttons.GetButton(I); }
  TgxBarCaptionButtons buttons{nullptr};
};

}  // namespace

TEST_F(TButtonsFixture, HitTestAndBounds) {
  // All rectangles empty: never hit, no bounds.
  for (const TPoint p : {TPoint{0, 0}, TPoint{5, 5}, TPoint{-1, -1}}) EXPECT_EQ(buttons.HitTest(p), -1);
  EXPECT_EQ(buttons.GetButtonsBounds(), TRect{});
  Button(0)->SetBounds(TRect{10, 2, 20, 12});
  Button(1)->SetBounds(TRect{20, 2, 30, 12});
  Button(2)->SetBounds(TRect{40, 0, 40, 12});  // empty
  // Left and top edges count as inside, right and bottom edges do not. So x = 20 belongs to button
  // 1 alone, and x = 30 hits nothing.
  EXPECT_EQ(buttons.HitTest(TPoint{10, 2}), 0);
  EXPECT_EQ(buttons.HitTest(TPoint{20, 5}), 1);
  EXPECT_EQ(buttons.HitTest(TPoint{30, 5}), -1);
  EXPECT_EQ(buttons.HitTest(TPoint{40, 5}), -1);
  // The empty rectangle of button 2 is left out; otherwise the union would reach up to 0 and right
  // to 40.
  EXPECT_EQ(buttons.GetButtonsBounds(), (TRect{10, 2, 30, 12}));
  // A disabled button is skipped.
  Button(0)->SetEnabled(false);
  EXPECT_EQ(Button(0)->GetState(), gxCaptionButtonDisabled);
  EXPECT_EQ(buttons.HitTest(TPoint{15, 5}), -1);
  // Disabling affects hit testing only: the button still takes part in the common bounds.
  EXPECT_EQ(buttons.GetButtonsBounds(), (TRect{10, 2, 30, 12}));
}

TEST_F(TButtonsFixture, StatesHintsAndChanges) {
  Button(0)->SetBounds(TRect{10, 2, 20, 12});
  Button(1)->SetBounds(TRect{20, 2, 30, 12});
  Button(0)->SetHint("Close");
  std::vector<std::pair<TgxBarCaptionButton*, bool>> hints;
  buttons.Hints.ShowHint = [&](TgxBarCaptionButton* b, bool show) { hints.push_back({b, show}); };
  Integer changes = 0;
  buttons.OnChange = [&](TuiOwnedInterfacedCollection*, TCollectionItem*) { ++changes; };
  // The point lies in button 0 and nothing is pressed, so that button turns hot and asks for its
  // hint exactly once.
  buttons.UpdateStates(TPoint{12, 5}, false);
  EXPECT_EQ(Button(0)->GetState(), gxCaptionButtonHot);
  EXPECT_EQ(Button(1)->GetState(), gxCaptionButtonNormal);
  EXPECT_EQ(Button(0)->GetHintText(), "Close");
  EXPECT_GT(changes, 0);
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0], std::make_pair(Button(0), true));
  // Pressing withdraws the hint: the text becomes empty and the callback gets false for the same
  // button.
  buttons.UpdateStates(TPoint{12, 5}, true);
  EXPECT_EQ(Button(0)->GetState(), gxCaptionButtonPressed);
  EXPECT_EQ(Button(0)->GetHintText(), "");
  EXPECT_EQ(hints.back(), std::make_pair(Button(0), false));
  buttons.UpdateStates(TPoint{50, 50}, false);
  EXPECT_EQ(Button(0)->GetState(), gxCaptionButtonNormal);
  // A disabled button never becomes hot, also when selected by keyboard.
  Button(1)->SetEnabled(false);
  // The next point lies in button 1, which is selected as well, yet disabled wins over both.
  // Button 2 has no bounds and turns hot through the selection alone.
  buttons.IsKeyboardSelected = [&](TgxBarCaptionButton* b) { return b == Button(1) || b == Button(2); };
  buttons.UpdateStates(TPoint{25, 5}, false);
  EXPECT_EQ(Button(1)->GetState(), gxCaptionButtonDisabled);
  EXPECT_FALSE(Button(1)->CanShowHint());
  EXPECT_EQ(Button(2)->GetState(), gxCaptionButtonHot);
  // Enabling gives the normal state at once, without a call of UpdateStates.
  Button(1)->SetEnabled(true);
  EXPECT_EQ(Button(1)->GetState(), gxCaptionButtonNormal);
}

TEST_F(TButtonsFixture, ClickAssignAndScreenTip) {
  TForm* form = NewForm<TForm>(nullptr);
  auto* repository = new TgxBarScreenTipRepository(form);
  repository->SetName("Tips");
  TgxBarScreenTip* tip = repository->GetItems()->Add();
  Integer clicks = 0;
  Button(0)->OnClick = [&](TObject*) { ++clicks; };
  Button(0)->SetHint("Close");
  Button(0)->SetKeyTip("C");
  Button(0)->SetBounds(TRect{1, 2, 3, 4});
  Button(0)->SetScreenTip(tip);
  Button(0)->SetEnabled(false);
  // Assign takes over the click handler and the enabled flag as well as the texts, bounds and
  // screen tip.
  Button(1)->Assign(Button(0));
  EXPECT_EQ(Button(1)->GetHint(), "Close");
  EXPECT_EQ(Button(1)->GetKeyTip(), "C");
  EXPECT_EQ(Button(1)->GetBounds(), (TRect{1, 2, 3, 4}));
  EXPECT_EQ(Button(1)->GetScreenTip(), tip);
  EXPECT_FALSE(Button(1)->GetEnabled());
  // Click runs the copied handler although button 1 is disabled here, so it does not look at the
  // enabled flag itself.
  Button(1)->Click();
  EXPECT_EQ(clicks, 1);
  // Freeing the tip clears it everywhere.
  FreeObject(tip);
  EXPECT_EQ(Button(0)->GetScreenTip(), nullptr);
  EXPECT_EQ(Button(1)->GetScreenTip(), nullptr);
  FreeObject(form);
}

TEST_F(TButtonsFixture, HintWindowAsksTheButton) {
  TForm* form = NewForm<TForm>(nullptr);
  auto* manager = new TgxBarManager(form);
  TgxBarHintWindow window(nullptr);
  // The real cursor is moved so that the position callback gets a known point: 300 + 10 and 300 +
  // 20 give the expected 310 and 320.
  SetCursorPos(300, 300);
  buttons.Hints.Position = [](TgxBarCaptionButton*, const TPoint& cursor, Integer) {
    return TPoint{cursor.X + 10, cursor.Y + 20};
  };
  manager->SetHintObject(Button(0));
  ASSERT_TRUE(window.ShowHintText(manager, "Close", ""));
  EXPECT_EQ(window.GetLeft(), 310);
  EXPECT_EQ(window.GetTop(), 320);
  // The button belongs to the fixture and not to the form, so the manager lets go of it before the
  // form is freed.
  manager->SetHintObject(nullptr);
  FreeObject(form);
}
