/*
 * Checks when a button fades between its normal and hot pictures, and what it paints while the
 * fade runs. A test painter supplies the pictures as plain fills and logs each request, and the
 * test manager chooses between that painter and the inherited one by a flag. Mouse entry makes the
 * control request both pictures and register an element with the fader; the test then ticks that
 * element by hand. The fader, the log and the forced display settings outlive a single test, so
 * the fixture resets them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gxBarButtonControls.h"
#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarFlatPainter.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPopupMenu.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"

using namespace bars_test;

namespace {

// Red and green rise from normal to hot while blue falls from 30 to 0, so a blended pixel can be
// told from either picture in every channel.
constexpr COLORREF kNormal = RGB(10, 20, 30), kHot = RGB(200, 100, 0);

// A look that draws fading pictures: the normal one in one colour, the
// selected one in another, and it notes how it was asked.
class TFadingPainter : public TgxBarFlatPainter, public IgxBarItemFadingPainter {
  RTL_CLASS(TFadingPainter, TgxBarFlatPainter)

 public:
  struct TCall {
    bool Selected;
    Integer HotPart;
    TRect R;
    POINT Origin;
  };
  // Static because the painter is created from its class, which leaves the tests no instance to
  // ask. The list lasts from test to test, so SetUp clears it.
  static std::vector<TCall>& Calls() {
    static std::vector<TCall> calls;
    return calls;
  }
  bool SupportsSkinInterface() override { return true; }
  void DrawFadingImage(TgxBarItemControl* AControl, TuiCanvas* ACanvas, const TRect& R) override {
    const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
    HDC dc = ACanvas->GetDeviceContext();
    POINT origin;
    // The origin tells where the picture lands: with bounds starting at 12, an origin of -12 puts
    // the control's corner at 0 of the target.
    GetViewportOrgEx(dc, &origin);
    Calls().push_back(TCall{p->DrawnSelected, p->HotPartIndex, R, origin});
    TSolidBrush brush(static_cast<TColor>(p->DrawnSelected ? kHot : kNormal));
    FillRect(dc, AsRECT(&R), brush);
  }
};

class TFadingManager : public TgxBarManager {
 public:
  using TgxBarManager::TgxBarManager;
  bool Fades = true;
  // Changing Fades has no effect until the manager asks for a painter class again, so the tests
  // follow it with a style change.
  const TMetaClass* GetPainterClass() override {
    return Fades ? TFadingPainter::StaticClass() : TgxBarManager::GetPainterClass();
  }
};

struct BarButtonFading : ::testing::Test {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TFadingManager* Manager = nullptr;
  TgxBar* Bar = nullptr;
  TgxBarButton* Button = nullptr;

  void SetUp() override {
    // Forcing animation and 32 bits per pixel makes the result independent of the desktop the test
    // runs on.
    ForceFadingMenuAnimation(true);
    ForceFadingScreenBitsPerPixel(32);
    GetFader()->Clear();
    TFadingPainter::Calls().clear();
    Form->SetBounds(100, 100, 400, 300);
    Manager = new TFadingManager(Form);
    Manager->SetStyle(bmsFlat);
    Button = new TgxBarButton(Form);
    Button->SetCaption("Bold");
    Bar = Manager->GetBars()->Add();
    Bar->GetItemLinks()->AddItem(Button);
    Form->Show();
    Bar->SetDockingStyle(dsTop);
    Bar->SetVisible(true);
    // The toolbar's controls must exist before Control() is used.
    Pump();
  }
  void TearDown() override {
    // Open menus are closed while the form that owns them is still alive. The two empty values at
    // the end lift the forced settings for later tests.
    TMenuCloser::CloseOpenMenus();
    GetFader()->Clear();
    FreeObject(Form);
    ForceFadingScreenBitsPerPixel(std::nullopt);
    ForceFadingMenuAnimation(std::nullopt);
  }
  TgxBarButtonControl* Control() {
    // Looked up anew on each call, since a change of style or button kind may replace the control.
    return dynamic_cast<TgxBarButtonControl*>(Bar->GetItemLinks()->GetLink(0)->GetControl());
  }
  TPoint Inside() {
    const TRect r = Control()->GetViewInfo()->GetBounds();
    return TPoint{r.Left + 2, r.Top + 2};
  }
};

}  // namespace

// Entering the button fades it in: the look draws the two pictures at the
// control's origin, the normal one unselected without hot part, the hot
// one selected; while the fade runs the control shows its frames, and
// leaving turns the fade round.
TEST_F(BarButtonFading, ALookThatDrawsPicturesFadesToolbarButtons) {
  TgxBarButtonControl* control = Control();
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->CanFade());
  control->MouseEnter(TShiftState{}, Inside().X, Inside().Y);
  ASSERT_EQ(GetFader()->GetCount(), 1);
  TgxFadingElement* fade = GetFader()->Find(control);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->GetState(), fsFadeIn);
  EXPECT_TRUE(control->IsFading());

  const auto& calls = TFadingPainter::Calls();
  // Both pictures are requested on entry, before the first tick.
  ASSERT_EQ(calls.size(), 2u);
  const TRect bounds = control->GetViewInfo()->GetBounds();
  EXPECT_FALSE(calls[0].Selected);
  EXPECT_EQ(calls[0].HotPart, -1);
  EXPECT_TRUE(calls[1].Selected);
  for (const auto& call : calls) {
    EXPECT_EQ(call.R, bounds);
    EXPECT_EQ(call.Origin.x, -bounds.Left);
    EXPECT_EQ(call.Origin.y, -bounds.Top);
  }

  // A few frames in, the button shows a blend of the two pictures.
  for (Integer i = 0; i < 10 && fade->GetStage() < 1; ++i) fade->Tick();
  TPaintSurface s(bounds.Right + 4, bounds.Bottom + 4, kSurfaceFill, pf32bit);
  control->PaintTo(&s.Canvas, bounds, 0);
  const COLORREF blend = s.Pixel(bounds.Left + 3, bounds.Top + 3);
  EXPECT_GT(GetRValue(blend), GetRValue(kNormal));
  EXPECT_LT(GetRValue(blend), GetRValue(kHot));
  EXPECT_GT(GetGValue(blend), GetGValue(kNormal));
  EXPECT_LT(GetBValue(blend), GetBValue(kNormal));
  EXPECT_EQ(TFadingPainter::Calls().size(), 2u) << "a running fade draws its frame, not the look";

  control->MouseLeave();
  // The same element is expected, so leaving reverses the running fade and does not start a second
  // one.
  ASSERT_EQ(GetFader()->Find(control), fade);
  EXPECT_EQ(fade->GetState(), fsFadeOut);
  // Destroying the control ends its fade.
  FreeObject(Form);
  // TearDown needs a form to free. Manager, Bar, Button and the control went with the old one, so
  // nothing after this may call Control() or Inside().
  Form = NewForm<TForm>(nullptr);
  EXPECT_EQ(GetFader()->GetCount(), 0);
}

// No fade where the pictures cannot come: the library's own looks, a
// button in a menu, a button whose drop-down is open.
TEST_F(BarButtonFading, NoFadeWithoutPictures) {
  Manager->Fades = false;
  for (TgxBarManagerStyle style : {bmsStandard, bmsEnhanced, bmsFlat, bmsOffice11, bmsXP}) {
    Manager->SetStyle(style);
    Pump();
    ASSERT_NE(Control(), nullptr);
    EXPECT_FALSE(Control()->CanFade()) << style;
    Control()->MouseEnter(TShiftState{}, Inside().X, Inside().Y);
    Control()->MouseLeave();
    EXPECT_EQ(GetFader()->GetCount(), 0) << style;
  }
  Manager->Fades = true;
  // The loop ended on another style; going through bmsStandard to bmsFlat makes the manager take
  // up the fading painter again.
  Manager->SetStyle(bmsStandard);
  Manager->SetStyle(bmsFlat);
  Pump();
  ASSERT_TRUE(Control()->CanFade());

  auto* popup = new TgxBarPopupMenu(Form);
  auto* item = new TgxBarButton(Form);
  item->SetCaption("Italic");
  popup->GetItemLinks()->AddItem(item);
  popup->PopupEx(150, 150, nullptr, false, nullptr, true, 0, 0);
  Pump();
  ASSERT_NE(popup->BarControl(), nullptr);
  auto* inMenu = dynamic_cast<TgxBarButtonControl*>(popup->GetItemLinks()->GetLink(0)->GetControl());
  ASSERT_NE(inMenu, nullptr);
  // The manager still has the fading painter, so it is being in a menu that rules out the fade
  // here.
  EXPECT_FALSE(inMenu->CanFade());
  // The popup is closed first because it serves next as the button's drop-down menu.
  TMenuCloser::CloseOpenMenus();
  Pump();

  Button->SetButtonStyle(bsDropDown);
  Button->SetDropDownMenu(popup);
  Pump();
  // Fetched only after the new style and menu are set and the messages have run, so the pointer is
  // to the current control.
  TgxBarButtonControl* drop = Control();
  Bar->GetControl()->SetSelectedItemControl(drop);
  Bar->GetControl()->SetPressed(true);
  drop->OpenDropDown(true);
  Pump();
  // Without this check the last expectation could pass although the menu had never opened.
  ASSERT_TRUE(drop->IsDroppedDown());
  EXPECT_FALSE(drop->CanFade());
}
