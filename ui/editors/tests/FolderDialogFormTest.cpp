/*
 * Two tests put editor controls on a real window and judge them by the pixels that reach the
 * screen. The first builds a label, a read-only field and two modal buttons, takes a screenshot,
 * looks for caption ink on each button and then sends Enter as a dialog key. The second reads the
 * desktop's pixels to find where right-aligned text ends. Both must show the form and pump
 * messages before they look, or there is nothing painted to measure.
 */
#include <gtest/gtest.h>

#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiButtons.h"
#include "uiLabel.h"
#include "uiTextEdit.h"

using namespace editors_test;

namespace {

// A form laid out like the browse-for-folder form's controls, for a person
// to look at; the screenshot goes to the build folder's screenshots.
TEST(FolderDialogFormTest, LabelFieldAndButtons) {
  TShownForm f(320, 160);
  f.Form->SetColor(clBtnFace);
  auto* label = new TuiLabel(f.Form);
  label->SetTransparent(true);
  label->SetBounds(12, 8, 10, 10);
  label->SetParent(f.Form);
  label->SetCaption("Current Folder");
  auto* edit = new TuiTextEdit(f.Form);
  edit->Properties()->SetReadOnly(true);
  edit->SetBounds(12, 28, 284, 21);
  edit->SetParent(f.Form);
  edit->SetText("C:\\Program Files\\Product\\Data");
  auto* ok = new TuiButton(f.Form);
  ok->SetCaption("OK");
  ok->SetDefault(true);
  ok->SetModalResult(1);
  ok->SetBounds(140, 120, 75, 25);
  ok->SetAnchors(TAnchors{akRight, akBottom});
  ok->SetParent(f.Form);
  auto* cancel = new TuiButton(f.Form);
  cancel->SetCaption("Cancel");
  cancel->SetCancel(true);
  cancel->SetModalResult(2);
  cancel->SetBounds(222, 120, 75, 25);
  cancel->SetAnchors(TAnchors{akRight, akBottom});
  cancel->SetParent(f.Form);
  f.Show();
  f.Form->Repaint();
  Pump(50);

  const TFormScreenshot saved = SaveFormScreenshot(f.Form, "editors-folder-dialog.bmp");
  const RECT wr = saved.Window;
  TBitmap& shot = *saved.Shot;

  // Each button paints its caption over its face.
  for (TuiButton* b : {ok, cancel}) {
    // The button's origin is in screen coordinates while the bitmap starts at the window's corner,
    // so the window's left and top are subtracted: an origin at 340 in a window at 200 is column
    // 140 of the shot.
    const TPoint origin = b->ClientToScreen(TPoint{0, 0});
    Integer ink = 0;
    // Samples columns 20 to 54 and rows 8 to 17 of the 75 by 25 button, which keeps its edges out
    // of the count.
    for (Integer x = 20; x < 55; ++x)
      for (Integer y = 8; y < 18; ++y) ink += PixelAt(shot, origin.X - wr.left + x, origin.Y - wr.top + y) == RGBOf(clBtnText);
    EXPECT_GT(ink, 0) << b->GetCaption();
  }
  // The result 1 means that the key was handled; the default button answers it by putting its
  // modal result on the form.
  EXPECT_EQ(ok->Perform(CM_DIALOGKEY, VK_RETURN, 0), 1);
  EXPECT_EQ(f.Form->GetModalResult(), 1);
}

// Unfocused, right-aligned text is painted by the inner edit itself, with
// its right margin of one pixel.
TEST(FolderDialogFormTest, RightAlignedTextWhileUnfocused) {
  TShownForm f(320, 100);
  auto* edit = new TuiTextEdit(f.Form);
  edit->Properties()->GetAlignment()->SetHorz(taRightJustify);
  edit->SetBounds(12, 20, 200, 21);
  edit->SetParent(f.Form);
  edit->SetText("IIIIIIII");
  auto* other = new TuiTextEdit(f.Form);
  other->SetBounds(12, 60, 100, 21);
  other->SetParent(f.Form);
  f.Show();
  // Focus has to sit on another control, or the first edit would paint its focused state.
  other->SetFocus();
  Pump(30);
  ASSERT_FALSE(edit->GetInnerEdit()->GetControl()->Focused());
  edit->GetInnerEdit()->GetControl()->Repaint();
  Pump(30);
  TWinControl* inner = edit->GetInnerEdit()->GetControl();
  RECT client;
  ::GetClientRect(inner->GetHandle(), &client);
  const TPoint origin = inner->ClientToScreen(TPoint{0, 0});
  HDC screen = GetDC(nullptr);
  // Columns are scanned left to right, so the last hit is the rightmost one. An edit that painted
  // no text leaves -1 and fails the first check below.
  Integer rightmost = -1;
  for (Integer x = 0; x < client.right; ++x)
    for (Integer y = 0; y < client.bottom; ++y)
      if (::GetPixel(screen, origin.X + x, origin.Y + y) != static_cast<COLORREF>(RGBOf(clWindow))) rightmost = x;
  ReleaseDC(nullptr, screen);
  EXPECT_GT(rightmost, client.right / 2);
  // The last column is client.right - 1 and has to stay blank: in a client area 196 wide, ink may
  // reach column 194 but not 195.
  EXPECT_LE(rightmost, client.right - 2);
}

}  // namespace
