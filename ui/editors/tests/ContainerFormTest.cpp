/*
 * Puts nine list containers with different border settings on one form, shows it, saves a
 * screenshot and compares single pixels of it with the expected border colours. The sample table
 * drives the set-up: a sample's place in it is also the index of its container in boxes, so
 * reordering the table breaks the pixel checks. The styles are set before the form is shown, and
 * the screenshot is taken after a repaint and a short run of the message loop.
 */
#include <gtest/gtest.h>

#include "ui/editors/tests/EditorsTestControls.h"
#include "ui/editors/tests/EditorsTestSupport.h"

using namespace editors_test;

namespace {

struct TSample {
  const char* Name;
  TuiContainerBorderStyle Border;
  bool Shadow;
  bool Native;
};

// One container per border style, each with a list box, for a person to
// look at; the screenshot goes to the build folder's screenshots.
TEST(UiContainerForm, EveryBorderStyleOnOneForm) {
  TDefaultController def;
  std::optional<TFakeThemeScope> theme;
  if (!IsThemeActive()) theme.emplace();  // native style needs a theme
  const TSample samples[] = {{"None", cbsNone, false, false},         {"Single", cbsSingle, false, false},
                             {"Thick", cbsThick, false, false},       {"Flat", cbsFlat, false, false},
                             {"3D", cbs3D, false, false},             {"UltraFlat", cbsUltraFlat, false, false},
                             {"Office11", cbsOffice11, false, false}, {"Shadowed", cbsSingle, true, false},
                             {"Native", cbsSingle, false, true}};
  TShownForm f(5 * 130 + 40, 2 * 130 + 80);
  f.Form->SetColor(clBtnFace);
  std::vector<TListContainer*> boxes;
  Integer i = 0;
  for (const TSample& s : samples) {
    auto* c = new TListContainer(f.Form);
    // Five columns to a row, 130 pixels apart: sample 7 lands in column 2 of row 1, at (270, 140).
    c->SetBounds(10 + (i % 5) * 130, 10 + (i / 5) * 130, 120, 110);
    c->Style()->SetBorderStyle(s.Border);
    c->Style()->SetBorderColor(clNavy);
    c->Style()->SetShadow(s.Shadow);
    c->Style()->SetTransparentBorder(false);
    c->Style()->GetLookAndFeel()->SetNativeStyle(s.Native);
    c->SetParent(f.Form);
    c->AddItems(3 + i, s.Name);
    boxes.push_back(c);
    ++i;
  }
  f.Show();
  for (TListContainer* c : boxes) c->UpdateMouseState(false);
  f.Form->Repaint();
  Pump(50);

  const TFormScreenshot saved = SaveFormScreenshot(f.Form, "editors-container-borders.bmp");
  const RECT wr = saved.Window;
  TBitmap& shot = *saved.Shot;

  auto pixel = [&](TListContainer* c, Integer X, Integer Y) {
    // The screenshot starts at the window's top-left corner, frame included, so client coordinates
    // go through screen coordinates first.
    const TPoint p = c->ClientToScreen(TPoint{X, Y});
    return PixelAt(shot, p.X - wr.left, p.Y - wr.top);
  };
  // Half of the height of 110, well away from the corners, where shadow and border differ.
  const Integer midY = 55;
  EXPECT_EQ(pixel(boxes[1], 0, midY), RGBOf(clNavy)) << "single";
  EXPECT_EQ(pixel(boxes[2], 1, midY), RGBOf(clNavy)) << "thick";
  EXPECT_EQ(pixel(boxes[3], 0, midY), RGBOf(clBtnShadow)) << "flat";
  EXPECT_EQ(pixel(boxes[4], 1, midY), RGBOf(cl3DDkShadow)) << "3-D";
  EXPECT_EQ(pixel(boxes[5], 0, midY), RGBOf(clBtnShadow)) << "UltraFlat";
  // The shadowed container is 120 wide and column 118 lies in the shadow strip right of its
  // border.
  EXPECT_EQ(pixel(boxes[7], 118, midY), RGBOf(clBtnShadow)) << "shadow";
  EXPECT_EQ(pixel(boxes[7], 118, 1), RGBOf(clBtnFace)) << "the form shows through the corner";
  TColor nativeBorder = clNone;
  ASSERT_TRUE(TuiContainerViewInfo::GetNativeBorderColor(nativeBorder));
  EXPECT_EQ(pixel(boxes[8], 0, midY), RGBOf(nativeBorder)) << "native";
  // Each list box sits inside its border.
  for (TListContainer* c : boxes)
    EXPECT_EQ(c->List->GetBoundsRect(), c->GetViewInfo()->ClientArea) << c->List->GetItems()->Get(0);
}

}  // namespace
