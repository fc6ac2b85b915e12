/*
 * Drives buttons through their public calls and window messages and checks colours, groups,
 * drop-down menus, dialog keys, sizes, right-to-left drawing, hover and actions. Tests that draw
 * or take input put the button on a TShownForm, which owns it; tests of plain properties keep it
 * on the stack without an owner. DrawnState sends an owner-draw request and records the state that
 * the draw-parameters event reports. The menu tests count popups in an event that sets Handled,
 * and pump messages before they look at the counters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/rtl/ScopeExit.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "ActnList.h"
#include "ImageList.h"
#include "uiButtons.h"

using namespace editors_test;

namespace {

// The state a draw request paints, read through the draw-parameters event.
TuiButtonState DrawnState(TuiCustomButton* Button, UINT ItemState) {
  TuiButtonState drawn = uibsNormal;
  Button->OnGetDrawParams = [&](TuiCustomButton*, TuiButtonState State, TColor&, TFont*) { drawn = State; };
  TBitmap target(Button->GetWidth(), Button->GetHeight(), pf24bit);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.hwndItem = Button->GetHandle();
  item.hDC = target.GetCanvas()->GetHandle();
  item.itemState = ItemState;
  item.rcItem = RECT{0, 0, Button->GetWidth(), Button->GetHeight()};
  // Sent straight to the button, so neither the parent's WM_DRAWITEM nor a real repaint is needed;
  // the drawing goes to the bitmap's device context.
  Button->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
  // The handler refers to the local variable drawn, so a paint after the return would write to a
  // dead variable if it stayed attached.
  Button->OnGetDrawParams = nullptr;
  return drawn;
}

TEST(ButtonTest, ColoursFallBackAndClear) {
  TuiButton button(nullptr);
  TuiButtonColors* colors = button.GetColors();
  colors->SetColorAt(uibcDefault, clRed);
  EXPECT_EQ(colors->FaceColorFor(uibsNormal), clRed);  // unassigned Normal takes Default
  colors->SetColorAt(uibcNormal, clBlue);
  EXPECT_EQ(colors->FaceColorFor(uibsHot), clBlue);    // unassigned Hot takes Normal
  colors->SetColorAt(uibcHot, clLime);
  EXPECT_TRUE(colors->ColorAssigned(uibcHot));
  // clNone takes the colour out of the assigned set, after which it reads as clDefault.
  colors->SetColorAt(uibcHot, clNone);
  EXPECT_FALSE(colors->ColorAssigned(uibcHot));
  EXPECT_EQ(colors->ColorAt(uibcHot), clDefault);
  // Outside design mode the set itself cannot be written.
  colors->SetAssignedColors(TuiButtonAssignedColors{});
  // Normal was assigned above; the empty set would have cleared it had the write been accepted.
  EXPECT_TRUE(colors->ColorAssigned(uibcNormal));
  button.SetMargin(-5);
  EXPECT_EQ(button.GetMargin(), -1);
  button.SetMargin(3);
  EXPECT_EQ(button.GetMargin(), 3);
}

TEST(ButtonTest, SpeedButtonsOfOneGroupReleaseEachOther) {
  TShownForm f;
  auto* alone = new TuiButton(f.Form);
  alone->SetParent(f.Form);
  alone->SetDown(true);
  EXPECT_FALSE(alone->GetDown());  // group 0 never stays down

  auto* first = new TuiButton(f.Form);
  auto* second = new TuiButton(f.Form);
  for (TuiButton* b : {first, second}) {
    b->SetParent(f.Form);
    b->GetSpeedButtonOptions()->SetCanBeFocused(false);
    b->GetSpeedButtonOptions()->SetGroupIndex(1);
  }
  first->SetDown(true);
  EXPECT_TRUE(first->GetDown());
  second->SetDown(true);
  EXPECT_TRUE(second->GetDown());
  EXPECT_FALSE(first->GetDown());
  second->SetDown(false);
  EXPECT_TRUE(second->GetDown());  // the down one stays down
  // Only with AllowAllUp may the group's last down button be released, so the same SetDown(false)
  // that had no effect above now works.
  second->GetSpeedButtonOptions()->SetAllowAllUp(true);
  second->SetDown(false);
  EXPECT_FALSE(second->GetDown());
}

TEST(ButtonTest, SplitButtonParts) {
  TShownForm f;
  auto* button = new TuiButton(f.Form);
  button->SetParent(f.Form);
  button->SetKind(uibkDropDownButton);
  button->SetBounds(10, 10, 75, 25);
  f.Show();
  // The arrow part is the last 15 of the 75 pixels, in the button's own coordinates, so its
  // position on the form does not enter.
  EXPECT_EQ(button->GetDropDownPartRect(), (TRect{60, 0, 75, 25}));
  EXPECT_LT(button->CalculateContentRect(uibsNormal).Right, 63);
  Integer clicks = 0, popups = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  button->OnDropDownMenuPopup = [&](TObject*, TPopupMenu*&, bool& Handled) {
    ++popups;
    Handled = true;
  };
  // Clicks at column X of the button by messages alone, leaving the real cursor where it is. The
  // pump lets work that the click has queued run before the counters are read.
  auto press = [&](Integer X) {
    ::SendMessageA(button->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, 10));
    ::SendMessageA(button->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(X, 10));
    Pump(20);
  };
  // Column 65 is inside the arrow part (60 to 75) and column 30 is left of it, so each press may
  // raise only one of the two counters.
  press(65);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(clicks, 0);
  press(30);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(popups, 1);
  // Alt+Down asks for the menu too.
  button->Perform(WM_SYSKEYDOWN, VK_DOWN, 0x20000000);
  Pump(20);
  EXPECT_EQ(popups, 2);
}

TEST(ButtonTest, DropDownKindOpensItsMenuOnEveryClickAndNeverClicks) {
  TShownForm f;
  auto* button = new TuiButton(f.Form);
  button->SetParent(f.Form);
  button->SetKind(uibkDropDown);
  f.Show();
  Integer clicks = 0, popups = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  button->OnDropDownMenuPopup = [&](TObject*, TPopupMenu*&, bool& Handled) {
    ++popups;
    Handled = true;
  };
  // The second round shows that a click after an opened menu opens it again and does not merely
  // close it.
  for (int i = 0; i < 2; ++i) {
    button->Click();
    Pump(20);
  }
  EXPECT_EQ(popups, 2);
  EXPECT_EQ(clicks, 0);
}

// The dialog's buttons: Enter and Esc give their modal results, and "OK"
// draws as the default.
TEST(ButtonTest, DialogButtonsAnswerEnterAndEscape) {
  TShownForm f(360, 160);
  auto* ok = new TuiButton(f.Form);
  ok->SetCaption("OK");
  ok->SetDefault(true);
  ok->SetModalResult(1);
  ok->SetBounds(190, 120, 75, 25);
  ok->SetParent(f.Form);
  auto* cancel = new TuiButton(f.Form);
  cancel->SetCaption("Cancel");
  cancel->SetCancel(true);
  cancel->SetModalResult(2);
  cancel->SetBounds(272, 120, 75, 25);
  cancel->SetParent(f.Form);
  f.Show();
  // The key goes directly to the button, and the result 1 says that it was taken.
  EXPECT_EQ(ok->Perform(CM_DIALOGKEY, VK_RETURN, 0), 1);
  EXPECT_EQ(f.Form->GetModalResult(), 1);
  // Reset so that the next check can only see the result set by the Cancel button.
  f.Form->SetModalResult(0);
  EXPECT_EQ(cancel->Perform(CM_DIALOGKEY, VK_ESCAPE, 0), 1);
  EXPECT_EQ(f.Form->GetModalResult(), 2);
  f.Form->SetModalResult(0);
  // Focus gives the default look, and the pressed state wins over it when both flags are set.
  EXPECT_EQ(DrawnState(ok, ODS_FOCUS), uibsDefault);
  EXPECT_EQ(DrawnState(ok, ODS_SELECTED | ODS_FOCUS), uibsPressed);
  EXPECT_EQ(DrawnState(cancel, 0), uibsNormal);
  ok->SetEnabled(false);
  // The request carries no disabled flag: the state comes from the control's own Enabled.
  EXPECT_EQ(DrawnState(ok, 0), uibsDisabled);
}

TEST(ButtonTest, OptimalSizeFollowsTheCaption) {
  TuiButton button(nullptr);
  button.SetCaption("&Browse");
  TSize size;
  button.CalculateOptimalSize(size);
  TuiScreenCanvas* canvas = GetScreenCanvas();
  // The screen canvas is shared, so its device context is given back however the test ends.
  TScopeExit release([canvas] { canvas->ReleaseDC(); });
  // The measurements match only if the canvas uses the same font as the button.
  canvas->SetFont(button.GetFont());
  // The accelerator mark "&" takes no width, and three times the width of "R" is added as padding.
  // A caption of 36 and an "R" of 7 give 57.
  EXPECT_EQ(size.cx, canvas->MeasureTextWidth("Browse") + 3 * canvas->MeasureTextWidth("R"));
  // The height is 14/8 of the text height, rounded to the nearest: 13 gives 22.75, so 23.
  EXPECT_EQ(size.cy, ::MulDiv(canvas->MeasureTextHeight("Wg"), 14, 8));
}


// A glyph drawn left of the caption moves to its right under right-to-left
// alignment.
TEST(ButtonTest, RightToLeftPutsTheGlyphOnTheOtherSide) {
  TShownForm f;
  auto* button = new TuiButton(f.Form);
  button->SetParent(f.Form);
  button->SetBounds(10, 10, 160, 32);
  button->SetCaption("Text");
  TBitmap glyph(16, 16, pf24bit);
  glyph.GetCanvas()->GetBrush()->SetColor(clWhite);  // the corner pixel: transparent
  glyph.GetCanvas()->FillRect(TRect{0, 0, 16, 16});
  glyph.GetCanvas()->GetBrush()->SetColor(clRed);
  glyph.GetCanvas()->FillRect(TRect{2, 2, 14, 14});
  button->GetButtonGlyph()->SetGlyph(&glyph);
  f.Show();
  // The mean column of the red pixels.
  auto glyphColumn = [&] {
    // Each call draws into a new bitmap, so red pixels of an earlier drawing cannot count.
    TBitmap target(button->GetWidth(), button->GetHeight(), pf24bit);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.hwndItem = button->GetHandle();
    item.hDC = target.GetCanvas()->GetHandle();
    item.rcItem = RECT{0, 0, button->GetWidth(), button->GetHeight()};
    button->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
    long sum = 0, count = 0;
    for (int x = 0; x < button->GetWidth(); ++x)
      for (int y = 0; y < button->GetHeight(); ++y)
        if (::GetPixel(item.hDC, x, y) == RGB(255, 0, 0)) {
          sum += x;
          ++count;
        }
    // -1 marks a drawing without red pixels, which is told apart from a glyph at column 0.
    return count > 0 ? sum / count : -1;
  };
  const long ltr = glyphColumn();
  ASSERT_GE(ltr, 0);
  EXPECT_LT(ltr, button->GetWidth() / 2);
  button->SetBiDiMode(bdRightToLeft);
  // A glyph that was not drawn gives -1 and fails here as well.
  EXPECT_GT(glyphColumn(), button->GetWidth() / 2);
}
}  // namespace

namespace {

// The placement functions are static and work on plain rectangles, so the test needs no window,
// menu or particular screen size.
TEST(ButtonTest, TheMenuOpensAboveWhenThereIsNoRoomBelow) {
  const TRect work{0, 0, 800, 545};
  const TRect button{10, 500, 85, 525};  // 20 pixels of work area below it
  const TPoint p = TuiCustomButton::DropDownMenuPoint(button, 100, work, paLeft);
  // A menu 100 high does not fit into the 20 pixels below, so it starts at 500 - (100 + 2) = 398.
  EXPECT_EQ(p, (TPoint{10, 500 - 102}));
  // A height of 15 fits below, so the menu starts at the button's bottom, 525. The alignment picks
  // the column: the right edge 85 here, the middle 10 + 37 = 47 next.
  EXPECT_EQ(TuiCustomButton::DropDownMenuPoint(button, 15, work, paRight), (TPoint{85, 525}));
  EXPECT_EQ(TuiCustomButton::DropDownMenuPoint(button, 15, work, paCenter).X, 10 + 75 / 2);
  EXPECT_EQ(TuiCustomButton::ChooseMenuAlignment(TPoint{0, 10}, work, paCenter), paRight);
  EXPECT_EQ(TuiCustomButton::ChooseMenuAlignment(TPoint{800, 10}, work, paCenter), paLeft);
  EXPECT_EQ(TuiCustomButton::ChooseMenuAlignment(TPoint{400, 10}, work, paCenter), paCenter);
}

TEST(ButtonTest, AltDownGoesOnFromAStandardButton) {
  TShownForm f;
  auto* button = new TuiButton(f.Form);
  button->SetParent(f.Form);
  f.Show();
  Integer popups = 0;
  button->OnDropDownMenuPopup = [&](TObject*, TPopupMenu*&, bool& Handled) {
    ++popups;
    Handled = true;
  };
  Word key = VK_DOWN;
  button->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { key = Key; };
  // The same message opens the menu in SplitButtonParts. Here the kind is left as constructed, so
  // no popup is asked for and the key handler still gets VK_DOWN.
  button->Perform(WM_SYSKEYDOWN, VK_DOWN, 0x20000000);
  Pump(20);
  EXPECT_EQ(popups, 0);
  EXPECT_EQ(key, VK_DOWN);
}

}  // namespace

namespace {

TEST(ButtonTest, HotUnderTheMouseOnlyWithAHoverTrackingPainter) {
  TShownForm f;
  auto* button = new TuiButton(f.Form);
  button->SetParent(f.Form);
  f.Show();
  // The mouse enters once, before the look is chosen. The button remembers this, so switching to a
  // painter that tracks hover makes it hot without a second entry.
  button->MouseEnter();
  button->GetLookAndFeel()->SetKind(lfStandard);
  EXPECT_EQ(DrawnState(button, 0), uibsNormal);
  button->GetLookAndFeel()->SetKind(lfUltraFlat);
  ASSERT_TRUE(button->GetButtonPainter()->DoesButtonTrackHover());
  EXPECT_EQ(DrawnState(button, 0), uibsHot);
  button->MouseLeave();
  EXPECT_EQ(DrawnState(button, 0), uibsNormal);
}

}  // namespace

namespace {

TEST(ButtonTest, OnlyPopupMenusAreTakenAsContextMenus) {
  TuiButton button(nullptr);
  TPopupMenu menu(nullptr);
  button.SetPopupMenu(&menu);
  EXPECT_EQ(button.GetPopupMenuComponent(), &menu);
  // The property accepts any component, but the getter answers null for one that is not a popup
  // menu.
  TComponent other(nullptr);
  button.SetPopupMenu(&other);
  EXPECT_EQ(button.GetPopupMenuComponent(), nullptr);
}

}  // namespace

namespace {

TEST(ButtonTest, FollowsItsActionAndItsListsImages) {
  TShownForm f;
  TImageList images(16, 16);
  TActionList list(nullptr);
  // The images belong to the list, not to the action; the button reaches them through the action's
  // list.
  list.SetImages(&images);
  TAction action(nullptr);
  list.Add(&action);
  action.SetCaption("&Run");
  action.SetHint("Run it|Runs the task");
  action.SetImageIndex(2);
  auto* button = new TuiButton(f.Form);
  button->SetParent(f.Form);
  button->SetAction(&action);
  EXPECT_EQ(button->GetCaption(), "&Run");
  EXPECT_EQ(button->GetHint(), "Run it|Runs the task");
  EXPECT_EQ(button->GetButtonGlyph()->GetImages(), &images);
  EXPECT_EQ(button->GetButtonGlyph()->GetImageIndex(), 2);

  // From here on the action changes while it is attached, and each change must reach the button
  // without another SetAction.
  action.SetEnabled(false);
  EXPECT_FALSE(button->GetEnabled());
  action.SetEnabled(true);
  action.SetImageIndex(0);
  EXPECT_EQ(button->GetButtonGlyph()->GetImageIndex(), 0);
  list.SetImages(nullptr);
  EXPECT_EQ(button->GetButtonGlyph()->GetImages(), nullptr);
  // Put back so that the null check after SetAction(nullptr) tests the detaching and not this
  // removal.
  list.SetImages(&images);

  Integer runs = 0, clicks = 0;
  action.OnExecute = [&](TObject*) { ++runs; };
  button->OnClick = [&](TObject*) { ++clicks; };
  // One click runs both the action and the button's own handler, each once.
  button->Click();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(clicks, 1);

  // In a group, the action's Checked is its Down state.
  auto* other = new TuiButton(f.Form);
  for (TuiButton* b : {button, other}) {
    b->GetSpeedButtonOptions()->SetCanBeFocused(false);
    b->GetSpeedButtonOptions()->SetGroupIndex(1);
  }
  other->SetParent(f.Form);
  action.SetChecked(true);
  EXPECT_TRUE(button->GetDown());
  // The link works both ways: pressing the other button releases this one, and that release is
  // written back to the action's Checked.
  other->SetDown(true);
  EXPECT_FALSE(button->GetDown());
  EXPECT_FALSE(action.GetChecked());

  // Detaching drops the images and the index, but the caption copied from the action stays, and
  // later changes of the action no longer arrive.
  button->SetAction(nullptr);
  EXPECT_EQ(button->GetButtonGlyph()->GetImages(), nullptr);
  EXPECT_EQ(button->GetButtonGlyph()->GetImageIndex(), -1);
  action.SetCaption("Other");
  EXPECT_EQ(button->GetCaption(), "&Run");
}

TEST(ButtonTest, ForgetsAFreedAction) {
  TuiButton button(nullptr);
  {
    // The action dies at the end of this block while the button lives on, so the button must drop
    // its pointer by itself.
    TAction action(nullptr);
    button.SetAction(&action);
    EXPECT_EQ(button.GetAction(), &action);
  }
  EXPECT_EQ(button.GetAction(), nullptr);
  button.Click();  // nothing to run
}

}  // namespace
