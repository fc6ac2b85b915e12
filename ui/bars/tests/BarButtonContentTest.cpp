/*
 * Paints a one-item bar into a bitmap and checks, by counting and sampling pixel colours, where
 * the standard painter puts a button's glyph, caption, drop-down arrow, highlight and check mark.
 * The test control copies its public fields into the draw params on each paint, so a test changes
 * a field, prints again and looks at the new shot. Image bounds and glyph area size are read only
 * after a print, because painting goes through the calculation of the draw params.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gxBarManager.h"
#include "gxBarStandardPainters.h"
#include "Forms.h"
#include "GraphicsTypes.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"

using namespace bars_test;

namespace {

// Draws itself through the painter's button content, with a red glyph and
// the states the test sets.
class TContentControl : public TTestItemControl {
  RTL_CLASS(TContentControl, TTestItemControl)

 public:
  TBitmap* GetGlyph() override { return Glyph.get(); }
  TgxBarViewStructure GetViewStructure() override { return Structure; }
  // The fields are written after CalcDrawParams so that the test's values, not the calculated
  // ones, reach the painter. DropDown sets both HasDropDown and Split, and the width of 11 is the
  // strip that OnABar searches for the arrow.
  void Draw(const TRect& R, Integer) override {
    CalcDrawParams(true);
    TgxBarItemControlDrawParams* p = GetDrawParams();
    p->PaintType = PaintType;
    p->Down = Down;
    p->HasDropDown = DropDown;
    p->Split = DropDown;
    p->DropDownWidth = 11;
    if (Static)
      GetPainter()->DrawStaticItem(this, R, Centered);
    else
      GetPainter()->DrawButtonContent(this, R);
  }
  // FillRect leaves out the right and bottom edges, so red covers pixels 1 to 14 and a one-pixel
  // black frame remains. The tests sample 8 pixels in from the corner, well inside the red.
  std::unique_ptr<TBitmap> Glyph = [] {
    auto b = std::make_unique<TBitmap>(16, 16, pf24bit);
    const RECT r{0, 0, 16, 16};
    FillRect(b->GetCanvas()->GetHandle(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT inner{1, 1, 15, 15};
    FillRect(b->GetCanvas()->GetHandle(), &inner, red);
    DeleteObject(red);
    return b;
  }();
  TgxBarViewStructure Structure{vsGlyph, vsCaption};
  Integer PaintType = 0;
  bool Down = false;
  bool DropDown = false;
  bool Static = false;
  bool Centered = false;
};

class TContentItem : public TTestBarItem {
  RTL_CLASS(TContentItem, TTestBarItem)

 public:
  using TTestBarItem::TTestBarItem;
  // Makes the link create a TContentControl, which the unchecked cast in the fixture's Control()
  // relies on.
  const TMetaClass* GetControlClass(bool) override { return TContentControl::StaticClass(); }
};

struct TContentFixture : ::testing::Test {
  void SetUp() override {
    form = NewForm<TForm>(nullptr);
    form->SetBounds(40, 40, 300, 200);
    manager = new TgxBarManager(form);
    manager->SetStyle(bmsStandard);
    links = std::make_unique<TgxBarItemLinks>(manager);
    auto* item = new TContentItem(form);
    item->SetCaption("Open");
    item->Height = 24;
    links->AddItem(item);
    bar = new TTestBarControl(form);
    bar->AssignItemLinks(links.get());
    bar->SetParent(form);
    bar->SetBounds(10, 10, 160, 40);
    form->Show();
    bar->Show();
    bar->HandleNeeded();
    bar->Layout();
  }
  void TearDown() override {
    // The bar goes first because it still refers to the links; the form goes last because it is
    // the owner given to the manager and the item.
    FreeObject(bar);
    links.reset();
    FreeObject(form);
  }
  TContentControl* Control() { return static_cast<TContentControl*>(links->GetLink(0)->GetControl()); }
  TRect Bounds() { return Control()->GetViewInfo()->GetBounds(); }
  // The bar printed into Shot.
  void Print() {
    // A new surface for each print keeps pixels of an earlier state out of the counts. Its size
    // equals the bar's, 160 by 40.
    shot = std::make_unique<TPaintSurface>(160, 40, kSurfaceFill, pf32bit);
    // SendMessage returns only after the bar has handled the message, so the shot can be read at
    // once.
    SendMessageA(bar->GetHandle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(shot->DC()), PRF_CLIENT);
  }
  TForm* form = nullptr;
  TgxBarManager* manager = nullptr;
  std::unique_ptr<TgxBarItemLinks> links;
  TTestBarControl* bar = nullptr;
  std::unique_ptr<TPaintSurface> shot;
};

}  // namespace

TEST_F(TContentFixture, OnABar) {
  Print();
  // A copy, so the second print cannot change the rectangle that the shifted one is compared with.
  const TRect glyph = Control()->GetViewInfo()->ImageBounds;
  const TRect item = Bounds();
  // Centred in the glyph area at the item's left.
  const Integer area = Control()->GetDrawParams()->HorzGlyphAreaSize;
  // With an area of 22 the 16 pixel glyph starts 3 pixels in; an area of 23 also gives 3, as the
  // division drops the remainder.
  EXPECT_EQ(glyph.Left, item.Left + (area - 16) / 2);
  EXPECT_EQ(glyph.Width(), 16);
  EXPECT_PIXEL(*shot, glyph.Left + 8, glyph.Top + 8, static_cast<TColor>(RGB(255, 0, 0)));
  // The caption after the glyph area.
  EXPECT_GT(shot->Count(TRect{item.Left + area, item.Top, item.Right, item.Bottom}, clBtnText), 0);
  EXPECT_EQ(shot->Count(TRect{item.Left, item.Top, item.Left + area, item.Bottom}, clBtnText), 0);
  // Down: the glyph shifts by one and gets a sunken edge.
  Control()->Down = true;
  Print();
  const TRect down = Control()->GetViewInfo()->ImageBounds;
  EXPECT_EQ(down, RectOffset(glyph, 1, 1));
  // A split drop-down part: its arrow in the last 11 pixels.
  Control()->Down = false;
  Control()->DropDown = true;
  Print();
  EXPECT_GT(shot->Count(TRect{item.Right - 11, item.Top, item.Right, item.Bottom}, clBtnText), 0);
}

TEST_F(TContentFixture, InAMenu) {
  // The bar is the same as in OnABar; PaintType and the selection are what turn this into a
  // highlighted menu row.
  Control()->PaintType = 1;
  bar->SetSelectedItemControl(Control());
  Print();
  const TRect item = Bounds();
  const Integer iconArea = bar->GetIconAreaSize();
  // The classic highlight behind the text, the glyph in its column.
  EXPECT_PIXEL(*shot, item.Right - 3, item.Top + 2, clHighlight);
  const TRect glyph = Control()->GetViewInfo()->ImageBounds;
  EXPECT_GE(glyph.Left, item.Left);
  EXPECT_LE(glyph.Right, item.Left + iconArea);
  EXPECT_PIXEL(*shot, glyph.Left + 8, glyph.Top + 8, static_cast<TColor>(RGB(255, 0, 0)));
  EXPECT_GT(shot->Count(TRect{item.Left + iconArea + 3, item.Top, item.Right, item.Bottom}, clHighlightText), 0);
  // A down item without a glyph gets the check mark; up, it gets none.
  bar->SetSelectedItemControl(nullptr);
  // GetGlyph still returns the bitmap; leaving vsGlyph out of the structure is what makes the item
  // count as having no glyph.
  Control()->Structure = TgxBarViewStructure{vsCaption};
  Control()->Down = true;
  Print();
  const TRect column{item.Left, item.Top, item.Left + iconArea, item.Bottom};
  EXPECT_GT(shot->Count(column, clBlack), 0);
  Control()->Down = false;
  Print();
  // This zero shows that the black found before came from the down state and not from the caption
  // or the background.
  EXPECT_EQ(shot->Count(column, clBlack), 0);
}

TEST_F(TContentFixture, StaticItems) {
  Control()->Static = true;
  Print();
  const TRect item = Bounds();
  const Integer area = Control()->GetDrawParams()->HorzGlyphAreaSize;
  const TRect glyph = Control()->GetViewInfo()->ImageBounds;
  EXPECT_PIXEL(*shot, glyph.Left + 8, glyph.Top + 8, static_cast<TColor>(RGB(255, 0, 0)));
  // The caption 2 pixels after the glyph area, never before.
  EXPECT_EQ(shot->Count(TRect{item.Left + area, item.Top, item.Left + area + 2, item.Bottom}, clBtnText), 0);
  EXPECT_GT(shot->Count(TRect{item.Left + area + 2, item.Top, item.Right, item.Bottom}, clBtnText), 0);
  // Without a glyph: a quarter of the text size in, or centred.
  Control()->Structure = TgxBarViewStructure{vsCaption};
  Print();
  // A text size of 20, for example, gives an indent of 5 pixels that must stay free of text.
  const Integer indent = bar->GetTextSize() / 4;
  EXPECT_EQ(shot->Count(TRect{item.Left, item.Top, item.Left + indent, item.Bottom}, clBtnText), 0);
  const Integer left = shot->Count(TRect{item.Left, item.Top, item.Left + item.Width() / 2, item.Bottom}, clBtnText);
  Control()->Centered = true;
  Print();
  const Integer centredLeft =
      shot->Count(TRect{item.Left, item.Top, item.Left + item.Width() / 2, item.Bottom}, clBtnText);
  // Centring moves the short caption to the right, so fewer of its pixels fall in the left half
  // than when it starts at the indent.
  EXPECT_LT(centredLeft, left);
}
