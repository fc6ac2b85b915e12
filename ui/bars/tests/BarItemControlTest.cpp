/*
 * Drives bar item controls on a live form through mouse moves, selection, painting and
 * destruction, then checks the state and pixels they leave. An item names its control class in
 * GetControlClass, the bar is laid out, and the tests fetch the control from its link and call it
 * directly. The fixture does this for two items, while the last test builds its own bar showing
 * four states. A bar holds a plain pointer to its links, so teardown frees the bar, then the
 * links, then the form.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarToolkit.h"
#include "Forms.h"
#include "GraphicsTypes.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"

using namespace bars_test;

namespace {

// Two parts side by side with a gap between them; fades are recorded.
class TPartsControl : public TTestItemControl {
  RTL_CLASS(TPartsControl, TTestItemControl)

 public:
  Integer GetPartCount() override { return 2; }
  // Leaves a ten pixel gap around the middle that belongs to no part. Bounds from 0 to 120 give
  // mid 60 and the parts 0 to 55 and 65 to 120. The inherited calculation runs first, so these
  // rectangles are the ones that stay.
  void CalcParts() override {
    TgxBarItemControl::CalcParts();
    const TRect b = GetViewInfo()->GetBounds();
    const Integer mid = (b.Left + b.Right) / 2;
    FParts[0] = TRect{b.Left, b.Top, mid - 5, b.Bottom};
    FParts[1] = TRect{mid + 5, b.Top, b.Right, b.Bottom};
  }
  bool CanFade() override { return true; }
  void FadeHotPart(bool In) override { Fades.push_back(In ? "in" : "out"); }
  // Leaves a different brush and font size behind, which PaintTo has to undo. The canvas is noted
  // before the throw, so the raising run records it too.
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
  // The bar goes first because it was given a raw pointer to the links. The alive check covers a
  // bar that is already gone, which must not be freed twice.
  ~TControlFixture() {
    if (IsBarControlAlive(Bar)) FreeObject(Bar);
    Links.reset();
    FreeObject(Form);
  }
  // The cast is unchecked and holds because the fixture adds TPartsItem objects only.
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
  // Hit testing gives the part's index, 100 for a point inside the bounds but on no part, and -1
  // outside the bounds. Here mid falls into the gap from mid - 5 to mid + 5.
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
  // The point is still over part 0, so the -1 comes from the disabled state and not from the
  // position.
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
  // Disabling the item drops the selection; the keyboard may select it again.
  c->GetItemLink()->GetItem()->SetEnabled(false);
  EXPECT_FALSE(c->IsDrawnSelected());
  f.Bar->SetSelectedItemControl(c);
  // The selection stays as it is from here on and only the flag changes, so the two opposite
  // results depend on how the item was selected.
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
  // Baseline taken once, before both passes. Draw selects the black stock brush and sets size 40,
  // so a state left over from either pass shows up in the comparisons.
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
  // Left and right are both 5, so the width is zero although the height is 15. The marker stays
  // null only if Draw was not called.
  c->PaintTo(canvas, TRect{5, 5, 5, 20}, 0);
  EXPECT_EQ(c->ActiveDuringDraw, nullptr);
}

TEST(ItemControl, DestructionClearsTheParentsSelection) {
  TControlFixture f;
  TgxBarItemLink* link = f.Links->GetLink(1);
  f.Bar->SetSelectedItemControl(f.Control(1));
  // Asserted because the null check below would prove nothing if the selection had never been set.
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
  // A height of -12 asks for character height, and 900 tenths of a degree turn the text by 90
  // degrees. TrueType only output keeps the font mapper from choosing a raster font that cannot
  // rotate.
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
  // The name comes from the style while angle and output precision come from the bar's font; a
  // style font selected as it is would draw horizontally.
  const LOGFONTA used = logFont(c->GetCanvas()->GetFont());
  EXPECT_STREQ(used.lfFaceName, "Courier New");
  EXPECT_EQ(used.lfEscapement, 900);
  EXPECT_EQ(used.lfOrientation, 900);
  EXPECT_EQ(used.lfOutPrecision, OUT_TT_ONLY_PRECIS);

  c->RestoreDrawFont(saved);
  const LOGFONTA after = logFont(c->GetCanvas()->GetFont());
  EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
}

namespace {

// A glyph (the item's colour), a caption and a drop-down part, drawn
// through the painter in the control's states.
class TShowcaseControl : public TTestItemControl {
  RTL_CLASS(TShowcaseControl, TTestItemControl)

 public:
  Integer GetPartCount() override { return 2; }
  void CalcParts() override {
    TgxBarItemControl::CalcParts();
    // Uses the same width of 11 as Draw, so the part that reacts to the mouse is the one that is
    // painted.
    GetPainter()->CalcButtonPartBounds(GetViewInfo()->GetBounds(), true, 11, FParts[0], FParts[1]);
  }
  void Draw(const TRect& R, Integer) override {
    CalcDrawParams(true);
    IgxBarPainter* painter = GetPainter();
    TuiCanvas* canvas = GetCanvas();
    HDC dc = canvas->GetDeviceContext();
    TRect main, drop;
    painter->CalcButtonPartBounds(R, true, 11, main, drop);
    const bool selected = GetDrawParams()->DrawnSelected;
    FillRect(dc, AsRECT(&R), GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    if (GetPressed() || GetHotPartIndex() >= 0) {
      // A pressed control with no hot part gets its edge around the main part, since the index is
      // then -1 and not 1.
      TRect edge = GetHotPartIndex() == 1 ? drop : main;
      DrawEdge(dc, AsRECT(&edge), GetPressed() ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
    // Works on a copy, so a pressed control moves its glyph and caption while the edge and the
    // arrow keep their place.
    TRect content = main;
    painter->OffsetItemRect(false, GetPressed(), content);
    const TRect area{content.Left, content.Top, content.Left + 22, content.Bottom};
    const TRect glyph = painter->CalcLayoutGlyphRect(area, TSize{16, 16}, false, glLeft, false);
    GetViewInfo()->ImageBounds = glyph;
    canvas->FillRectColor(glyph, Item()->Color);
    painter->DrawItemCaption(canvas, TRect{area.Right, content.Top, content.Right, content.Bottom},
                             GetItemLink()->GetCaption(), DT_SINGLELINE | DT_VCENTER, IsEnabled(), selected, false);
    DrawItemArrow(dc, drop, clDefault, {.Enabled = IsEnabled(), .Selected = selected}, 5);
  }
};

class TShowcaseItem : public TTestBarItem {
  RTL_CLASS(TShowcaseItem, TTestBarItem)

 public:
  using TTestBarItem::TTestBarItem;
  const TMetaClass* GetControlClass(bool) override { return TShowcaseControl::StaticClass(); }
};

}  // namespace

TEST(ItemControl, TestBarShowsRealItemControls) {
  TForm* form = NewForm<TForm>(nullptr);
  // Scope exits run in reverse order of declaration, so the bar and the links are gone before the
  // form is freed, also when the test leaves early.
  TScopeExit freeForm([&] { FreeObject(form); });
  form->SetBounds(40, 40, 300, 260);
  auto* manager = new TgxBarManager(form);
  auto links = std::make_unique<TgxBarItemLinks>(manager);
  const char* captions[] = {"Plain", "Hot", "Pressed", "Selected"};
  const TColor colours[] = {clRed, clLime, clBlue, clFuchsia};
  for (int i = 0; i < 4; ++i) {
    auto* item = new TShowcaseItem(form);
    item->SetCaption(captions[i]);
    item->Color = colours[i];
    item->Height = 24;
    links->AddItem(item);
  }
  auto* bar = new TTestBarControl(form);
  TScopeExit freeBar([&] {
    if (IsBarControlAlive(bar)) FreeObject(bar);
    links.reset();
  });
  bar->AssignItemLinks(links.get());
  bar->SetParent(form);
  bar->SetBounds(10, 10, 140, 120);
  form->Show();
  bar->Show();
  bar->HandleNeeded();
  bar->Layout();
  auto control = [&](int i) { return static_cast<TShowcaseControl*>(links->GetLink(i)->GetControl()); };
  for (int i = 0; i < 4; ++i) control(i)->CalcParts();
  const TRect hot = control(1)->GetViewInfo()->GetBounds();
  // Three pixels from the right edge lies within the drop-down part's 11, which makes part 1 hot.
  control(1)->MouseMove({}, hot.Right - 3, hot.Top + 5);
  control(2)->SetPressed(true);
  bar->SetSelectedItemControl(control(3));

  TBitmap shot(140, 120, pf32bit);
  SendMessageA(bar->GetHandle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(shot.GetCanvas()->GetHandle()),
               PRF_CLIENT);
  HDC dc = shot.GetCanvas()->GetHandle();
  auto pixel = [&](const TPoint& P) { return GetPixel(dc, P.X, P.Y); };
  // The glyph where the view info says; pressed shifts it by one.
  for (int i = 0; i < 4; ++i) {
    // Valid only after the painting above, because Draw fills in ImageBounds. Eight pixels in is
    // the middle of the 16 by 16 glyph.
    const TRect g = control(i)->GetViewInfo()->ImageBounds;
    EXPECT_EQ(pixel(TPoint{g.Left + 8, g.Top + 8}), ColorToRGB(colours[i])) << i;
  }
  EXPECT_EQ(control(2)->GetViewInfo()->ImageBounds.Left, control(0)->GetViewInfo()->ImageBounds.Left + 1);
  // Hot on the drop-down part: its raised edge; pressed: a sunken one.
  EXPECT_EQ(control(1)->GetHotPartIndex(), 1);
  const TRect b1 = control(1)->GetViewInfo()->GetBounds();
  EXPECT_EQ(pixel(TPoint{b1.Right - 11, b1.Top + 5}), ColorToRGB(clBtnHighlight));
  const TRect b2 = control(2)->GetViewInfo()->GetBounds();
  EXPECT_EQ(pixel(TPoint{b2.Left, b2.Top + 5}), ColorToRGB(clBtnShadow));
  const TRect b3 = control(3)->GetViewInfo()->GetBounds();
  EXPECT_EQ(pixel(TPoint{b3.Left + 1, b3.Top + 1}), ColorToRGB(clHighlight));

  CreateDirectoryA("..\\..\\screenshots", nullptr);
  shot.SaveToFile("..\\..\\screenshots\\bars-item-controls.bmp");
  bar->SetSelectedItemControl(nullptr);
}
