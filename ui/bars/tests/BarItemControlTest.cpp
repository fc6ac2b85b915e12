#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/GraphicsTypes.h"
#include "ui/bars/gxBarItemControl.h"
#include "ui/bars/gxBarItemLinks.h"
#include "ui/bars/gxBarManager.h"
#include "ui/bars/tests/BarsTestSupport.h"
#include "ui/bars/tests/TestBarControl.h"

using namespace bars_test;

namespace {

// Two parts side by side with a gap between them; fades are recorded.
class TPartsControl : public TTestItemControl {
  RTL_CLASS(TPartsControl, TTestItemControl)

 public:
  Integer GetPartCount() override { return 2; }
  void CalcParts() override {
    TgxBarItemControl::CalcParts();
    const TRect b = GetViewInfo()->GetBounds();
    const Integer mid = (b.Left + b.Right) / 2;
    FParts[0] = TRect{b.Left, b.Top, mid - 5, b.Bottom};
    FParts[1] = TRect{mid + 5, b.Top, b.Right, b.Bottom};
  }
  bool CanFade() override { return true; }
  void FadeHotPart(bool In) override { Fades.push_back(In ? "in" : "out"); }
  void Draw(const TRect& R, Integer Orientation) override {
    TuiCanvas* c = GetCanvas();
    SelectObject(c->GetDeviceContext(), GetStockObject(BLACK_BRUSH));
    c->GetFont()->SetSize(40);
    ActiveDuringDraw = c;
    if (Raise) throw std::runtime_error("draw");
  }
  std::vector<std::string> Fades;
  TuiCanvas* ActiveDuringDraw = nullptr;
  bool Raise = false;
};

class TPartsItem : public TTestBarItem {
  RTL_CLASS(TPartsItem, TTestBarItem)

 public:
  using TTestBarItem::TTestBarItem;
  const TMetaClass* GetControlClass(bool) override { return TPartsControl::StaticClass(); }
};

struct TControlFixture {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  std::unique_ptr<TgxBarItemLinks> Links;
  TTestBarControl* Bar;

  TControlFixture() {
    Form->SetBounds(40, 40, 300, 260);
    Manager = new TgxBarManager(Form);
    Links = std::make_unique<TgxBarItemLinks>(Manager);
    for (int i = 0; i < 2; ++i) Links->AddItem(new TPartsItem(Form));
    Bar = new TTestBarControl(Form);
    Bar->AssignItemLinks(Links.get());
    Bar->SetParent(Form);
    Bar->SetBounds(10, 10, 120, 200);
    Form->Show();
    Bar->Show();
    Bar->HandleNeeded();
    Bar->Layout();
  }
  ~TControlFixture() {
    if (IsBarControlAlive(Bar)) FreeObject(Bar);
    Links.reset();
    FreeObject(Form);
  }
  TPartsControl* Control(Integer I) const { return static_cast<TPartsControl*>(Links->GetLink(I)->GetControl()); }
};

}  // namespace

TEST(ItemControl, PartsAndHotPart) {
  TControlFixture f;
  TPartsControl* c = f.Control(0);
  c->CalcParts();
  const TRect b = c->GetViewInfo()->GetBounds();
  const Integer mid = (b.Left + b.Right) / 2, y = (b.Top + b.Bottom) / 2;
  EXPECT_EQ(c->GetPartAt(TPoint{b.Left + 1, y}), 0);
  EXPECT_EQ(c->GetPartAt(TPoint{b.Right - 1, y}), 1);
  EXPECT_EQ(c->GetPartAt(TPoint{mid, y}), 100);
  EXPECT_EQ(c->GetPartAt(TPoint{b.Right + 1, y}), -1);

  // -1 to a part fades in, part to part does not fade, part to -1 fades out.
  c->MouseEnter({}, b.Left + 1, y);
  c->MouseMove({}, b.Right - 1, y);
  EXPECT_EQ(c->GetHotPartIndex(), 1);
  c->MouseLeave();
  EXPECT_EQ(c->GetHotPartIndex(), -1);
  EXPECT_EQ(c->Fades, (std::vector<std::string>{"in", "out"}));

  // Disabled: no hot part and no fade.
  c->MouseMove({}, b.Left + 1, y);
  c->Fades.clear();
  c->GetItemLink()->GetItem()->SetEnabled(false);
  c->UpdateHotPart(TPoint{b.Left + 1, y});
  EXPECT_EQ(c->GetHotPartIndex(), -1);
  EXPECT_TRUE(c->Fades.empty());
}

TEST(ItemControl, DrawnSelectedByKeyboardOnlyWhenDisabled) {
  TControlFixture f;
  TPartsControl* c = f.Control(0);
  EXPECT_FALSE(c->IsDrawnSelected());
  f.Bar->SetSelectedItemControl(c);
  EXPECT_TRUE(c->IsDrawnSelected());
  c->GetItemLink()->GetItem()->SetEnabled(false);
  c->SetSelectedByMouse(false);
  EXPECT_TRUE(c->IsDrawnSelected());
  c->SetSelectedByMouse(true);
  EXPECT_FALSE(c->IsDrawnSelected());
  EXPECT_FALSE(f.Control(1)->IsDrawnSelected());
}

TEST(ItemControl, PaintToRestoresTheCanvasAlsoWhenDrawingRaises) {
  TControlFixture f;
  TPartsControl* c = f.Control(0);
  TPaintSurface surface(50, 50, clWhite, pf32bit);
  TuiCanvas* canvas = &surface.Canvas;
  HDC dc = canvas->GetDeviceContext();
  const HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
  const Integer size = canvas->GetFont()->GetSize();
  for (bool raise : {false, true}) {
    c->Raise = raise;
    if (raise)
      EXPECT_THROW(c->PaintTo(canvas, TRect{0, 0, 20, 20}, 0), std::runtime_error);
    else
      c->PaintTo(canvas, TRect{0, 0, 20, 20}, 0);
    EXPECT_EQ(c->ActiveDuringDraw, canvas);
    EXPECT_EQ(c->GetCanvas(), f.Bar->GetBarCanvas());
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    EXPECT_EQ(canvas->GetFont()->GetSize(), size);
  }
  // An empty rectangle draws nothing.
  c->ActiveDuringDraw = nullptr;
  c->PaintTo(canvas, TRect{5, 5, 5, 20}, 0);
  EXPECT_EQ(c->ActiveDuringDraw, nullptr);
}

TEST(ItemControl, DestructionClearsTheParentsSelection) {
  TControlFixture f;
  TgxBarItemLink* link = f.Links->GetLink(1);
  f.Bar->SetSelectedItemControl(f.Control(1));
  ASSERT_EQ(f.Bar->GetSelectedLink(), link);
  link->DestroyControl();
  EXPECT_EQ(f.Bar->GetSelectedLink(), nullptr);
  EXPECT_EQ(link->GetControl(), nullptr);
}

TEST(ItemControl, StyleFontKeepsTheBarsRotation) {
  TControlFixture f;
  TPartsControl* c = f.Control(0);
  TFont* barFont = c->GetCanvas()->GetFont();
  LOGFONTA rotated{};
  rotated.lfHeight = -12;
  rotated.lfEscapement = rotated.lfOrientation = 900;
  rotated.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  strcpy(rotated.lfFaceName, "Arial");
  barFont->SetHandle(CreateFontIndirectA(&rotated));
  auto logFont = [](TFont* F) {
    LOGFONTA lf{};
    GetObjectA(F->GetHandle(), sizeof lf, &lf);
    return lf;
  };
  const LOGFONTA before = logFont(barFont);

  TgxBarSavedFont saved;
  c->PrepareFont(nullptr, nullptr, saved);
  EXPECT_FALSE(saved.Changed);

  TFont style;
  style.SetName("Courier New");
  style.SetSize(20);
  c->PrepareFont(nullptr, &style, saved);
  ASSERT_TRUE(saved.Changed);
  const LOGFONTA used = logFont(c->GetCanvas()->GetFont());
  EXPECT_STREQ(used.lfFaceName, "Courier New");
  EXPECT_EQ(used.lfEscapement, 900);
  EXPECT_EQ(used.lfOrientation, 900);
  EXPECT_EQ(used.lfOutPrecision, OUT_TT_ONLY_PRECIS);

  c->RestoreDrawFont(saved);
  const LOGFONTA after = logFont(c->GetCanvas()->GetFont());
  EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
}
