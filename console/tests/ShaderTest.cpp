#include "console/Shader.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>

#include "Bitmap.h"
#include "Forms.h"
#include "ui/foundation/testsupport/PaintSurface.h"

namespace {

// The colour the band fill leaves at offset Pos of a length Length, computed
// from the rule itself: band i starts at round(i * L / 128), is trunc(L / 128)
// + 1 long, and a later band paints over an earlier one.
COLORREF Expected(COLORREF From, COLORREF To, Integer Pos, Integer Length) {
  const double band = Length / 128.0;
  for (Integer i = 127; i >= 0; --i) {
    const Integer start = static_cast<Integer>(std::nearbyint(i * band));
    if (Pos < start || Pos >= start + static_cast<Integer>(band) + 1) continue;
    auto ch = [&](Integer f, Integer t) { return f + static_cast<Integer>(std::nearbyint(i * ((t - f) / 128.0))); };
    return RGB(ch(GetRValue(From), GetRValue(To)), ch(GetGValue(From), GetGValue(To)),
               ch(GetBValue(From), GetBValue(To)));
  }
  return CLR_INVALID;
}

struct TRendered : TPaintSurface {
  TForm* form = NewForm<TForm>(nullptr);
  TShader* shader = new TShader(form);
  TRendered(Integer W, Integer H) : TPaintSurface(W, H, clLime) {
    form->SetBounds(0, 0, W + 40, H + 60);
    shader->SetParent(form);
    shader->SetBounds(0, 0, W, H);
  }
  ~TRendered() { FreeObject(form); }
  void Render() {
    Clear();
    shader->PaintTo(DC(), 0, 0);
  }
};

TEST(Shader, PixelsFollowTheBandRule) {
  const COLORREF a = RGB(255, 255, 255), b = RGB(0x20, 0x90, 0xEC), c = RGB(200, 0, 10), d = RGB(0, 90, 250);
  struct {
    bool horizontal, mirror;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << "horizontal " << k.horizontal << " mirror " << k.mirror);
    TRendered r(301, 203);
    r.shader->SetFromColor(static_cast<TColor>(a));
    r.shader->SetToColor(static_cast<TColor>(b));
    if (k.mirror) {
      r.shader->SetFromColorMirror(static_cast<TColor>(c));
      r.shader->SetToColorMirror(static_cast<TColor>(d));
    }
    r.shader->SetDirection(k.horizontal);
    r.Render();
    const Integer length = k.horizontal ? 301 : 203, middle = length / 2;
    int mismatches = 0;
    for (Integer pos = 0; pos < length; ++pos) {
      COLORREF want = !k.mirror          ? Expected(a, b, pos, length)
                      : pos < middle     ? Expected(a, b, pos, middle)
                                         : Expected(c, d, pos - middle, length - middle);
      for (Integer across : {0, 57, k.horizontal ? 202 : 300}) {
        COLORREF got = k.horizontal ? r.Pixel(pos, across) : r.Pixel(across, pos);
        if (got != want && ++mismatches < 5) ADD_FAILURE() << "at " << pos << "," << across << std::hex << " got " << got << " want " << want;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(Shader, NoFromColourPaintsNothingAndTheVersionIsFixed) {
  TRendered r(20, 20);
  EXPECT_EQ(r.shader->GetFromColor(), clBlue);
  EXPECT_EQ(r.shader->GetToColor(), clBlack);
  EXPECT_EQ(r.shader->GetFromColorMirror(), clNone);
  EXPECT_EQ(r.shader->GetSteps(), 20);
  r.shader->SetSteps(3);
  r.shader->SetFromColor(clNone);
  r.shader->PaintGradient(r.Bitmap.GetCanvas(), TRect{0, 0, 20, 20});
  EXPECT_PIXEL(r, 10, 10, clLime);
  r.shader->SetVersion("9.9.9.9");
  EXPECT_EQ(r.shader->GetVersion(), "1.2.1.1");
  EXPECT_EQ(r.shader->VersionNumber(), 0x01020101u);
}

}  // namespace
