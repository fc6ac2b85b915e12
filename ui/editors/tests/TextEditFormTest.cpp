#include <gtest/gtest.h>

#include "platform/rtl/ScopeExit.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiTextEdit.h"

using namespace editors_test;

namespace {

// The upper part of the folder dialog: a read-only field that shows a long
// path and keeps its height when the form grows; the screenshot goes to the
// build folder's screenshots.
TEST(TextEditFormTest, AReadOnlyFieldShowsProgramText) {
  TShownForm f(320, 120);
  f.Form->SetColor(clBtnFace);
  auto* edit = new TuiTextEdit(f.Form);
  edit->Properties()->SetReadOnly(true);
  edit->SetBounds(12, 24, 284, 21);
  edit->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  edit->SetParent(f.Form);
  const String path = "C:\\Documents and Settings\\Administrator\\Local Settings\\Application Data\\Product";
  edit->SetText(path);
  f.Show();
  Pump(50);
  const Integer height = edit->GetHeight();
  f.Form->SetBounds(20, 20, 400, 200);
  Pump(30);
  EXPECT_EQ(edit->GetHeight(), height);
  EXPECT_EQ(edit->GetText(), path);
  EXPECT_EQ(edit->GetInnerEdit()->GetControl()->GetText(), path);

  const TFormScreenshot saved = SaveFormScreenshot(f.Form, "editors-text-edit.bmp");
  const RECT wr = saved.Window;
  TBitmap& shot = *saved.Shot;
  // Some text pixels differ from the field's background.
  const TPoint origin = edit->GetInnerEdit()->GetControl()->ClientToScreen(TPoint{0, 0});
  Integer inked = 0;
  for (Integer x = 0; x < 60; ++x)
    for (Integer y = 0; y < 12; ++y)
      inked += PixelAt(shot, origin.X - wr.left + x, origin.Y - wr.top + y) != RGBOf(clWindow);
  EXPECT_GT(inked, 0);
}

TEST(TextEditFormTest, ALocaleChangeReachesTheProperties) {
  // Counts the change reports of one live text edit's properties.
  std::unique_ptr<TuiTextEdit> edit(new TuiTextEdit(nullptr));
  Integer reports = 0;
  edit->GetOwnProperties()->OwnerChangedHandler = [&](TObject*) { ++reports; };
  TuiFormatController* controller = GetFormatController();
  ASSERT_NE(controller, nullptr);
  ASSERT_NE(controller->GetNotifyWindow(), nullptr);
  ::SendMessageA(controller->GetNotifyWindow(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("intl"));
  EXPECT_EQ(reports, 1);
}

}  // namespace
