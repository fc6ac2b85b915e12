/*
 * Tests the label from its plain calculations up to its painted pixels. The first tests call the
 * angle, text-flag and shadow functions or set properties on labels without a form, and check that
 * linked settings follow or exclude each other. The last two look at pixels: one copies a shown
 * label off the screen to see the parent's colour behind the text, the other lays a label out by
 * hand and draws it into a bitmap with no window.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/ScopeExit.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiEditUnit.h"
#include "uiLabel.h"
#include "uiTextEdit.h"

using namespace editors_test;

namespace {

TEST(LabelTest, RegisteredWithTheEditorRegistry) {
  TuiRegisteredClasses* registry = GetEditPropertiesRegistry();
  const Integer label = registry->IndexOfClass(TuiLabelProperties::StaticClass());
  ASSERT_GE(label, 0);
  EXPECT_EQ(registry->GetDescription(label), "Label|Represents a Label");
  EXPECT_GE(registry->IndexOfClass(TuiTextEditProperties::StaticClass()), 0);
}

TEST(LabelTest, AnglesAndFlags) {
  // Whole turns are added or taken off until the angle lies from 0 to 359: 450 - 360 = 90, -90 +
  // 360 = 270, and a full turn is 0.
  EXPECT_EQ(NormalizedAngle(450), 90);
  EXPECT_EQ(NormalizedAngle(-90), 270);
  EXPECT_EQ(NormalizedAngle(360), 0);
  // Leaving ShowPrefix unset adds DT_NOPREFIX, so an ampersand is drawn as it stands. In the
  // second call a tab count above zero asks for tabs to be expanded.
  EXPECT_EQ(ComposeDrawTextFlags(0, {.Horz = taRightJustify, .Vert = taVCenter, .EndEllipsis = true, .WordWrap = true}),
            DT_RIGHT | DT_VCENTER | DT_END_ELLIPSIS | DT_WORDBREAK | DT_NOPREFIX);
  EXPECT_EQ(ComposeCanvasTextFlags(0, {.Horz = taCenter, .Vert = taBottomJustify, .TabCount = 2, .ShowPrefix = true}),
            ctfHorzCenter | ctfBottom | ctfShowPrefix | ctfExpandTabs);
}

TEST(LabelTest, ShadowExtentFollowsEffectAndOrientation) {
  std::unique_ptr<TuiLabel> label(new TuiLabel(nullptr));
  TuiLabelProperties* p = label->Properties();
  p->SetDepth(5);
  TSize s;
  p->GetShadowExtent(s);
  // The depth of 5 does not count until an effect is chosen.
  EXPECT_EQ(s, (TSize{0, 0}));  // no effect
  p->SetLabelEffect(uileFun);
  const struct {
    TuiLabelOrientation Orientation;
    TSize Expected;
  } cases[] = {{uioLeft, {5, 0}}, {uioBottom, {0, 5}}, {uioRightBottom, {5, 5}}};
  // The depth is added just along the axes the shadow falls on: sideways for uioLeft, downwards
  // for uioBottom, both for uioRightBottom.
  for (const auto& c : cases) {
    p->SetOrientation(c.Orientation);
    p->GetShadowExtent(s);
    EXPECT_EQ(s, c.Expected) << c.Orientation;
  }
}

TEST(LabelTest, CaptionAndValueFollowEachOther) {
  std::unique_ptr<TuiLabel> label(new TuiLabel(nullptr));
  label->SetCaption("Current Folder");
  EXPECT_EQ(VarToStr(label->GetEditValue()), "Current Folder");
  label->SetEditValue(TVariant(String("Other")));
  EXPECT_EQ(label->GetCaption(), "Other");
  // The label itself is never its own focus control.
  label->SetFocusControl(label.get());
  EXPECT_EQ(label->GetFocusControl(), nullptr);
}

TEST(LabelTest, AutoSizeAndTheLineExcludeEachOther) {
  std::unique_ptr<TuiLabel> label(new TuiLabel(nullptr));
  ASSERT_TRUE(label->GetAutoSize());
  // Whichever is switched on last wins: showing the line turns auto-sizing off, and auto-sizing
  // then hides the line.
  label->Properties()->GetLineOptions()->SetVisible(true);
  EXPECT_FALSE(label->GetAutoSize());
  label->ApplyAutoSize(true);
  EXPECT_FALSE(label->Properties()->GetLineOptions()->GetVisible());
}

// The folder dialog's upper part: a transparent, auto-sized label over a
// coloured form, above a read-only field.
TEST(LabelTest, ATransparentLabelShowsItsParentUnderTheText) {
  TShownForm f(320, 120);
  f.Form->SetColor(clTeal);
  auto* label = new TuiLabel(f.Form);
  label->SetTransparent(true);
  label->SetParent(f.Form);
  // Far too small for the caption on purpose of the check below: a width over 40 can come only
  // from auto-sizing.
  label->SetBounds(12, 8, 10, 10);
  label->SetCaption("Current Folder");
  auto* edit = new TuiTextEdit(f.Form);
  edit->Properties()->SetReadOnly(true);
  edit->SetBounds(12, 24, 284, 21);
  edit->SetParent(f.Form);
  f.Show();
  label->Repaint();
  Pump(30);
  EXPECT_GT(label->GetWidth(), 40);
  EXPECT_LT(label->GetHeight(), 30);
  RECT wr;
  GetWindowRect(label->GetHandle(), &wr);
  TBitmap shot(wr.right - wr.left, wr.bottom - wr.top, pf24bit);
  HDC screen = GetDC(nullptr);
  // Copied from the screen and not from the label's own drawing, because the colour behind a
  // transparent label comes from its parent. The source starts at the label's window corner.
  BitBlt(shot.GetCanvas()->GetHandle(), 0, 0, shot.GetWidth(), shot.GetHeight(), screen, wr.left, wr.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  Integer teal = 0, ink = 0;
  for (Integer x = 0; x < shot.GetWidth(); ++x)
    for (Integer y = 0; y < shot.GetHeight(); ++y) {
      const Cardinal c = PixelAt(shot, x, y);
      // Each comparison adds 0 or 1, and just exact colours count; smoothed edge pixels fall in
      // neither sum.
      teal += c == RGBOf(clTeal);
      ink += c == RGBOf(clWindowText);
    }
  EXPECT_GT(teal, shot.GetWidth() * shot.GetHeight() / 2);  // the parent shows through
  EXPECT_GT(ink, 0);                                           // and the caption is drawn
}

// Counts the pixels of Color when a one-letter label in a Size-point font
// with Style is painted.
Integer CountStylePixels(TuiLabelStyle Style, Integer Size, TColor Color) {
  std::unique_ptr<TuiLabel> label(new TuiLabel(nullptr));
  label->GetStyle()->SetColor(clWhite);
  label->GetStyle()->GetFont()->SetName("Arial");
  label->GetStyle()->GetFont()->SetSize(Size);
  label->Properties()->SetLabelStyle(Style);
  // Auto-sizing goes off before the bounds are set, or the label could shrink from the 60 by 40
  // that the bitmap has.
  label->ApplyAutoSize(false);
  label->SetBounds(0, 0, 60, 40);
  label->SetCaption("W");
  TBitmap bitmap(60, 40, pf24bit);
  TuiCanvas canvas(bitmap.GetCanvas());
  std::unique_ptr<TuiCustomEditViewData> data = label->CreateViewData();
  // Belongs to the label and is not freed here, unlike the view data above, which this function
  // owns.
  auto* vi = static_cast<TuiCustomLabelViewInfo*>(label->ViewInfo());
  vi->DisplayText = "W";
  // The layout must be worked out before drawing. The mouse position of -1, -1 lies outside the
  // rectangle, so the label is not drawn as if pointed at.
  data->CalculateLayout(&canvas, TRect{0, 0, 60, 40}, TPoint{-1, -1}, cebNone, {}, vi, false);
  vi->DrawOnCanvas(&canvas);
  Integer n = 0;
  for (Integer x = 0; x < 60; ++x)
    for (Integer y = 0; y < 40; ++y) n += PixelAt(bitmap, x, y) == RGBOf(Color);
  return n;
}

TEST(LabelTest, RaisedTextHasAShadowLayerFromTwelvePoints) {
  EXPECT_EQ(CountStylePixels(uilsRaised, 8, clBtnShadow), 0);
  EXPECT_GT(CountStylePixels(uilsRaised, 12, clBtnShadow), 0);
  // Shows that the zero for 8 points means a missing shadow layer and not a label that painted
  // nothing.
  EXPECT_GT(CountStylePixels(uilsRaised, 8, clWindowText), 0);
}

}  // namespace
