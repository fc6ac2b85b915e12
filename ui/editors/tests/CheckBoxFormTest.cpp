// The check box on a shown form: real mouse clicks (SendInput), keys, the
// accelerator, the repainted region, and a sheet of looks for a person.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiGeometry.h"
#include "uiCheckBox.h"
#include "uiCheckBoxViewInfo.h"

using namespace editors_test;

namespace {

// SendInput acts at the current cursor position, so MoveTo has to come first. It only queues the
// input; the pump gives the window time to handle it.
void SendButton(DWORD Flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = Flags;
  SendInput(1, &in, sizeof(INPUT));
  Pump(40);
}

void MoveTo(const TPoint& P) {
  SetCursorPos(P.X, P.Y);
  Pump(40);
}

// Each test gets a fresh form with one check box, which the form owns, and a log of events in the
// order they fire. The controller is declared before the form and so outlives it.
struct CheckBoxOnForm : public ::testing::Test {
  TDefaultController Controller;
  TShownForm Shown{320, 200};
  TuiCheckBox* Box = nullptr;
  std::vector<std::string> Events;

  void SetUp() override {
    Shown.Form->SetColor(clBtnFace);
    Box = new TuiCheckBox(Shown.Form);
    Box->SetParent(Shown.Form);
    Box->SetBounds(20, 20, 160, 24);
    Box->SetCaption("&Option");
    Box->OnClick = [this](TObject*) { Events.push_back("click"); };
    Box->Properties()->OnChange = [this](TObject*) { Events.push_back("change"); };
    Box->Properties()->OnEditValueChanged = [this](TObject*) { Events.push_back("value"); };
    // The cursor is parked in the screen's corner before the form appears, so that the box does
    // not start out hot.
    MoveTo(TPoint{0, 0});
    Shown.Show();
  }
  void TearDown() override {
    // A test that stops in the middle of a press leaves the button held and the mouse captured;
    // releasing it here keeps that out of the next test.
    if (GetCapture() != nullptr) SendButton(MOUSEEVENTF_LEFTUP);
    MoveTo(TPoint{0, 0});
  }
  TPoint Inside() const { return Box->ClientToScreen(TPoint{8, 12}); }
  // Row 80 is below the control, which is 24 high, but still over the form.
  TPoint Outside() const { return Box->ClientToScreen(TPoint{8, 80}); }
};

TEST_F(CheckBoxOnForm, PressOutAndBackInDoesNotToggle) {
  MoveTo(Inside());
  SendButton(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(Box->CheckBoxViewInfo()->BoxButtonState, cbbsPressed);
  MoveTo(Outside());
  // Leaving the control cancels the press, so coming back with the button still held and releasing
  // it changes nothing.
  EXPECT_EQ(Box->CheckBoxViewInfo()->BoxButtonState, cbbsNormal);
  MoveTo(Inside());
  SendButton(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(Box->GetState(), cbsUnchecked);
  EXPECT_TRUE(Events.empty());
}

TEST_F(CheckBoxOnForm, PressAndReleaseInsideTogglesOnce) {
  MoveTo(Inside());
  SendButton(MOUSEEVENTF_LEFTDOWN);
  SendButton(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(Box->GetState(), cbsChecked);
  EXPECT_EQ(Events, (std::vector<std::string>{"click", "change", "value"}));
  // The cursor is still over the box after the release, hence hot and not normal.
  EXPECT_EQ(Box->CheckBoxViewInfo()->BoxButtonState, cbbsHot);
}

TEST_F(CheckBoxOnForm, SpaceTogglesOnceOnKeyUp) {
  Box->SetFocus();
  Pump(20);
  HWND wnd = Box->GetHandle();
  SendMessageA(wnd, WM_KEYDOWN, VK_SPACE, 0x00390001);
  EXPECT_TRUE(Box->GetSpacePressed());
  EXPECT_EQ(Box->CheckBoxViewInfo()->BoxButtonState, cbbsPressed);
  // Bit 30 marks the key as already down. The repeat must not toggle; only the key-up, with bits
  // 30 and 31 set, does.
  SendMessageA(wnd, WM_KEYDOWN, VK_SPACE, 0x40390001);  // auto-repeat while held
  EXPECT_EQ(Box->GetState(), cbsUnchecked);
  SendMessageA(wnd, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0390001));
  EXPECT_EQ(Box->GetState(), cbsChecked);
  EXPECT_FALSE(Box->GetSpacePressed());
  EXPECT_EQ(Events, (std::vector<std::string>{"click", "change", "value"}));
}

TEST_F(CheckBoxOnForm, AcceleratorFocusesAndToggles) {
  // With the grayed state allowed, the step after unchecked is grayed, so a single toggle ends
  // there.
  Box->Properties()->SetAllowGrayed(true);
  // The lower-case letter matches "&Option", and 1 says that the key was taken. For 'x' the answer
  // is 0 and the state stays.
  EXPECT_EQ(SendMessageA(Box->GetHandle(), CM_DIALOGCHAR, 'o', 0), 1);
  EXPECT_TRUE(Box->Focused());
  EXPECT_EQ(Box->GetState(), cbsGrayed);
  EXPECT_EQ(SendMessageA(Box->GetHandle(), CM_DIALOGCHAR, 'x', 0), 0);
  EXPECT_EQ(Box->GetState(), cbsGrayed);
}

TEST_F(CheckBoxOnForm, StateChangeRepaintsOnlyTheBox) {
  Shown.Form->Update();
  HWND wnd = Box->GetHandle();
  // Empties the update region, so that what is found below comes from SetChecked alone.
  ValidateRect(wnd, nullptr);
  Box->SetChecked(true);
  // GetUpdateRgn copies into a region that must already exist, hence the empty one.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetUpdateRgn(wnd, region, FALSE), ERROR);
  RECT bounds;
  GetRgnBox(region, &bounds);
  DeleteObject(region);
  const TRect box = Box->CheckBoxViewInfo()->CheckBoxArea;
  EXPECT_EQ((TRect{bounds.left, bounds.top, bounds.right, bounds.bottom}), box);
}

// Every border style in each state, classic and, where the system has a
// theme, native; the sheet goes to the build folder's screenshots.
TEST(CheckBoxForm, EveryBorderStyleAndState) {
  TDefaultController def;
  const TuiEditBorderStyle borders[] = {ebsNone, ebsSingle, ebsThick, ebsFlat, ebs3D, ebsUltraFlat, ebsOffice11};
  const char* names[] = {"None", "Single", "Thick", "Flat", "3D", "UltraFlat", "Office11"};
  const TuiCheckBoxState states[] = {cbsUnchecked, cbsChecked, cbsGrayed};
  const bool native = IsThemeActive() != FALSE;
  TShownForm f(4 * 110 + 30, 8 * 28 + 60);
  f.Form->SetColor(clBtnFace);
  std::vector<TuiCheckBox*> boxes;
  for (Integer row = 0; row < 8; ++row)
    for (Integer col = 0; col < 4; ++col) {
      // Row 7 is the native row and the last, so leaving the inner loop ends the sheet.
      if (row == 7 && !native) break;
      auto* box = new TuiCheckBox(f.Form);
      box->SetParent(f.Form);
      box->SetBounds(10 + col * 110, 10 + row * 28, 105, 24);
      auto* style = static_cast<TuiCustomEditStyle*>(box->GetStyle());
      style->GetLookAndFeel()->SetNativeStyle(row == 7);
      // There are seven border styles for eight rows; the native row takes entry 1.
      style->SetEditBorderStyle(borders[row < 7 ? row : 1]);
      if (col < 3) {
        box->SetState(states[col]);
        box->SetCaption(row == 7 ? "Native" : names[row]);
      } else {
        box->SetState(cbsChecked);
        box->SetEnabled(false);
        box->SetCaption("Disabled");
      }
      boxes.push_back(box);
    }
  f.Show();
  // Everything must be painted before the screenshot and the pixel reads below.
  f.Form->Repaint();
  Pump(50);

  SaveFormScreenshot(f.Form, "editors-check-boxes.bmp");

  // Each box drew something besides the form's face.
  for (TuiCheckBox* box : boxes) {
    const TRect area = box->CheckBoxViewInfo()->CheckBoxArea;
    Integer drawn = 0;
    HDC dc = GetDC(box->GetHandle());
    // Counts the pixels that differ from the form's face; an area left unpainted would give 0.
    for (Integer y = area.Top; y < area.Bottom; ++y)
      for (Integer x = area.Left; x < area.Right; ++x) drawn += GetPixel(dc, x, y) != ColorToRGB(clBtnFace);
    ReleaseDC(box->GetHandle(), dc);
    EXPECT_GT(drawn, 0) << box->GetCaption();
  }
}

}  // namespace
