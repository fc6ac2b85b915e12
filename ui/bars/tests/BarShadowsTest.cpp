#include <gtest/gtest.h>

#include "gxBarShadows.h"
#include "gxBarToolkit.h"
#include "Forms.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"

using namespace bars_test;

using TSpec = TgxBarShadow::TPartSpec;

std::ostream& operator<<(std::ostream& S, const TSpec& P) {
  return S << "{kind " << P.Kind << ", corners " << int(P.Corners) << ", " << P.Bounds.Left << "," << P.Bounds.Top
           << "," << P.Bounds.Right << "," << P.Bounds.Bottom << "}";
}

namespace {

// Forces the shadow's form for one test.
struct TShadowForm {
  TShadowForm(bool Layered, Integer Bits) {
    ForceBarLayeredWindows(Layered);
    ForceBarScreenBitsPerPixel(Bits);
  }
  ~TShadowForm() {
    ForceBarLayeredWindows(std::nullopt);
    ForceBarScreenBitsPerPixel(std::nullopt);
  }
};

// A shown window at (100, 100), 120 x 80, standing in for a bar window;
// made before the shadow, so that it outlives it.
struct TShownBar {
  TForm* Form = NewForm<TForm>(nullptr);
  TShownBar() {
    Form->SetBounds(100, 100, 120, 80);
    Form->Show();
  }
  ~TShownBar() { FreeObject(Form); }
};

}  // namespace

TEST(BarShadow, PartRectangles) {
  const Integer S = 4;
  const TRect menu{20, 20, 120, 100};
  // Opened below a button whose left edge lies right of the menu's left:
  // nothing under the button, the menu's right part starts S below its top.
  EXPECT_EQ(TgxBarShadow::CalcParts(TRect{50, 0, 80, 20}, menu, true, S),
            (std::vector<TSpec>{{1, 4, {80, 4, 84, 20}},
                                {0, 3, {24, 100, 124, 104}},
                                {1, 4, {120, 24, 124, 100}}}));
  // The button sticks out right of the menu: a bottom part under it where it
  // does, and the menu's right part runs from its top.
  EXPECT_EQ(TgxBarShadow::CalcParts(TRect{100, 0, 140, 20}, menu, true, S),
            (std::vector<TSpec>{{1, 4, {140, 4, 144, 20}},
                                {0, 3, {24, 100, 124, 104}},
                                {0, 2, {120, 20, 144, 24}},
                                {1, 0, {120, 20, 124, 100}}}));
  // The button sticks out left.
  EXPECT_EQ(TgxBarShadow::CalcParts(TRect{0, 0, 30, 20}, menu, true, S)[2], (TSpec{0, 1, {4, 20, 20, 24}}));
  // No owner.
  EXPECT_EQ(TgxBarShadow::CalcParts(TRect{}, menu, true, S),
            (std::vector<TSpec>{{0, 3, {24, 100, 124, 104}}, {1, 4, {120, 24, 124, 100}}}));
  // Beside its owner (A the owner at the left), the owner reaching lower.
  EXPECT_EQ(TgxBarShadow::CalcParts(TRect{0, 0, 20, 120}, menu, false, S),
            (std::vector<TSpec>{{1, 4, {120, 24, 124, 100}},
                                {1, 4, {20, 4, 24, 20}},
                                {0, 3, {4, 120, 24, 124}},
                                {1, 0, {20, 100, 24, 120}},
                                {0, 2, {20, 100, 124, 104}}}));
}

TEST(BarShadow, SetRectsOrdersTheRectangles) {
  TShadowForm form(true, 32);
  TForm* bar = NewForm<TForm>(nullptr);
  TgxBarShadow shadow(bar);
  const TRect menu{20, 20, 120, 100};
  // Opened above its owner: the menu becomes A, the owner B.
  shadow.SetRects(TRect{50, 100, 80, 120}, menu);
  EXPECT_TRUE(shadow.IsHorizontal());
  ASSERT_EQ(shadow.PartCount(), 5);
  EXPECT_EQ(shadow.Part(0)->GetKind(), 1);
  EXPECT_EQ(shadow.Part(0)->GetLeft(), 120);
  EXPECT_EQ(shadow.Part(0)->GetTop(), 24);
  // Opened to the left of its owner.
  shadow.SetRects(TRect{120, 20, 140, 60}, menu);
  EXPECT_FALSE(shadow.IsHorizontal());
  EXPECT_EQ(shadow.Part(0)->GetLeft(), 140);
  FreeObject(bar);
}

TEST(BarShadow, PartImage) {
  // S = 4, away from the element: 60, 45, 30, 15.
  const auto strip = TgxBarShadowPart::CalcAlpha(0, 0, 10, 4, 4);
  for (Integer y = 0; y < 4; ++y) EXPECT_EQ(strip[static_cast<size_t>(y * 10 + 5)], 60 - 15 * y);
  const auto column = TgxBarShadowPart::CalcAlpha(1, 0, 4, 10, 4);
  for (Integer x = 0; x < 4; ++x) EXPECT_EQ(column[static_cast<size_t>(5 * 4 + x)], 60 - 15 * x);
  // Corner fades: alpha x (i + 1) / (S + 1), i the distance from the corner
  // side.
  const auto ends = TgxBarShadowPart::CalcAlpha(0, gxShadowCornerLeft | gxShadowCornerRight, 10, 4, 4);
  for (Integer i = 0; i < 4; ++i)
    for (Integer j = 0; j < 4; ++j) {
      const Integer base = 15 * (4 - j);
      EXPECT_EQ(ends[static_cast<size_t>(j * 10 + i)], MulDiv(base, i + 1, 5)) << i << "," << j;
      EXPECT_EQ(ends[static_cast<size_t>(j * 10 + 9 - i)], MulDiv(base, i + 1, 5)) << i << "," << j;
    }
  EXPECT_EQ(ends[4 + 0], 60);
  const auto top = TgxBarShadowPart::CalcAlpha(1, gxShadowCornerTop, 4, 10, 4);
  for (Integer i = 0; i < 4; ++i)
    for (Integer j = 0; j < 4; ++j)
      EXPECT_EQ(top[static_cast<size_t>(i * 4 + j)], MulDiv(15 * (4 - j), i + 1, 5)) << i << "," << j;

  // The part's image holds the same alpha, in black.
  TShadowForm form(true, 32);
  TForm* bar = NewForm<TForm>(nullptr);
  TgxBarShadow shadow(bar);
  shadow.SetRects(TRect{}, TRect{20, 20, 120, 100});
  TgxBarShadowPart* bottom = shadow.Part(0);
  ASSERT_NE(bottom->GetImage(), nullptr);
  const auto* row = static_cast<RGBQUAD*>(bottom->GetImage()->ScanLine(1));
  EXPECT_EQ(row[50].rgbReserved, 45);
  EXPECT_EQ(row[50].rgbRed, 0);
  FreeObject(bar);
}

TEST(BarShadow, SolidWithoutLayeredWindowsOrAt256Colours) {
  for (const auto& [layered, bits] : {std::pair{false, 32}, std::pair{true, 8}}) {
    TShadowForm form(layered, bits);
    EXPECT_FALSE(TgxBarShadow::IsLayered());
    TShownBar bar;
    {
      TgxBarShadow shadow(bar.Form);
      EXPECT_EQ(shadow.ShadowExtent(), 2);
      shadow.SetRects(TRect{}, TRect{100, 100, 220, 180});
      shadow.SetPartsShown(true);
      Pump();
      TgxBarShadowPart* bottom = shadow.Part(0);
      EXPECT_EQ(bottom->GetHeight(), 2);
      EXPECT_EQ(bottom->GetImage(), nullptr);
      EXPECT_EQ(GetWindowLongPtrA(bottom->GetHandle(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
      // Painted in the button shadow.
      TPaintSurface s(10, 2, kSurfaceFill, pf32bit);
      bottom->PaintTo(s.DC(), 0, 0);
      EXPECT_PIXEL(s, 5, 1, clBtnShadow);
    }
  }
}

TEST(BarShadow, PartsAreClickThroughAndRightBelowTheirBar) {
  TShadowForm form(true, 32);
  TShownBar shown;
  TForm* bar = shown.Form;
  TgxBarShadow shadow(bar);
  shadow.SetRects(TRect{130, 80, 160, 100}, TRect{100, 100, 220, 180});
  shadow.SetPartsShown(true);
  Pump();
  ASSERT_EQ(shadow.PartCount(), 3);
  std::vector<HWND> parts;
  for (Integer i = 0; i < shadow.PartCount(); ++i) {
    TgxBarShadowPart* part = shadow.Part(i);
    ASSERT_TRUE(part->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(part->GetHandle()));
    EXPECT_NE(GetWindowLongPtrA(part->GetHandle(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    EXPECT_EQ(GetWindow(part->GetHandle(), GW_OWNER), bar->GetHandle());
    EXPECT_EQ(SendMessageA(part->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(part->GetLeft() + 1, part->GetTop() + 1)),
              HTTRANSPARENT);
    parts.push_back(part->GetHandle());
  }
  // Next to the bar in z-order: owned windows stay above their owner, so
  // the parts come right before it.
  HWND next = GetWindow(bar->GetHandle(), GW_HWNDPREV);
  for (size_t i = 0; i < parts.size(); ++i, next = GetWindow(next, GW_HWNDPREV))
    EXPECT_NE(std::find(parts.begin(), parts.end(), next), parts.end()) << i;
  // Hiding destroys the parts' windows.
  shadow.SetPartsShown(false);
  for (Integer i = 0; i < shadow.PartCount(); ++i) EXPECT_FALSE(shadow.Part(i)->HandleAllocated());
}

TEST(BarShadow, ACornerPartSmallerThanTheShadowIsNotShown) {
  TShadowForm form(true, 32);
  TShownBar shown;
  TForm* bar = shown.Form;
  TgxBarShadow shadow(bar);
  // Beside an owner whose top lies 5 pixels above the menu's: its right
  // part (corner 4) is 1 pixel high.
  shadow.SetPartsShown(true);
  shadow.SetRects(TRect{60, 95, 100, 150}, TRect{100, 100, 220, 180});
  Integer small = -1;
  for (Integer i = 0; i < shadow.PartCount(); ++i)
    if (shadow.Part(i)->GetHeight() == 1) small = i;
  ASSERT_GE(small, 0);
  EXPECT_FALSE(shadow.Part(small)->CanShow());
  EXPECT_FALSE(shadow.Part(small)->HandleAllocated());
  EXPECT_TRUE(shadow.Part(0)->HandleAllocated());
}

namespace {

// A look that draws a shadow.
class TShadowPainter : public TgxBarPainter {
 public:
  bool HasShadow(TCustomgxBarControl*) override { return true; }
};

}  // namespace

TEST(BarShadow, ABarWindowPlacesItsShadow) {
  TShadowForm form(true, 32);
  TForm* host = NewForm<TForm>(nullptr);
  host->SetBounds(40, 40, 300, 200);
  auto* manager = new TgxBarManager(host);
  TgxBarItemLinks links(manager);
  auto* bar = new TTestBarControl(host);
  bar->SetParent(host);
  bar->SetBounds(10, 10, 100, 60);
  host->Show();
  bar->Show();
  bar->HandleNeeded();
  Pump();
  // No look of the library draws one.
  EXPECT_EQ(bar->GetShadow(), nullptr);
  TShadowPainter painter;
  bar->SetPainter(&painter);
  bar->SetBounds(20, 20, 100, 60);
  Pump();
  ASSERT_NE(bar->GetShadow(), nullptr);
  RECT w{};
  GetWindowRect(bar->GetHandle(), &w);
  // Without an owner: the bottom strip and the right one.
  ASSERT_EQ(bar->GetShadow()->PartCount(), 2);
  EXPECT_EQ(bar->GetShadow()->Part(0)->GetTop(), w.bottom);
  EXPECT_EQ(bar->GetShadow()->Part(1)->GetLeft(), w.right);
  EXPECT_TRUE(bar->GetShadow()->GetPartsShown());
  EXPECT_TRUE(IsWindowVisible(bar->GetShadow()->Part(0)->GetHandle()));
  bar->Hide();
  Pump();
  EXPECT_FALSE(bar->GetShadow()->GetPartsShown());
  bar->SetPainter(nullptr);
  FreeObject(bar);
  FreeObject(host);
}
