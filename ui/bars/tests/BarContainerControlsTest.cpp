/*
 * Puts large buttons, list items and container items on a real bar window and checks the controls
 * made for them: measured size, chosen glyph, graying, captions and drop-down menus. A test builds
 * a fixture, adds items to the bar's links, shows the bar and reads the resulting control through
 * its link. Changing an item or the customizing state can replace that control, so the tests fetch
 * it again after such changes. Two tests count pixels, one on the bar's window and one on an
 * off-screen surface.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarContainerControls.h"
#include "gxBarControl.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/foundation/testsupport/PaintSurface.h"

using namespace bars_test;

namespace {

// The caller owns the bitmap. FillRect leaves out the right and bottom edges, so a rectangle of
// 0..Size covers exactly the whole glyph. GDI does not free the brush, hence the delete once it
// has been used.
std::unique_ptr<TBitmap> SolidGlyph(Integer Size, COLORREF Color) {
  auto b = std::make_unique<TBitmap>(Size, Size, pf24bit);
  HBRUSH brush = CreateSolidBrush(Color);
  const RECT r{0, 0, Size, Size};
  FillRect(b->GetCanvas()->GetHandle(), &r, brush);
  DeleteObject(brush);
  return b;
}

// Unit is declared first, so it is constructed before the form and outlives the destructor body.
// Tests create their items with Form as owner and do not free them.
struct TBarFixture {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  TgxBar* Bar;

  TBarFixture() {
    // Away from the bar: a cursor left over it by an earlier test makes a button hot.
    SetCursorPos(0, 0);
    Form->SetBounds(100, 100, 600, 300);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    Bar = Manager->GetBars()->Add();
    Bar->SetCaption("Tools");
  }
  // Open menus are closed while the manager and form still exist, and the manager goes before the
  // form that was passed to it as owner.
  ~TBarFixture() {
    TMenuCloser::CloseOpenMenus();
    FreeObject(Manager);
    FreeObject(Form);
  }
  void Show(TgxBarDockingStyle Dock = dsTop) {
    Form->Show();
    Bar->SetDockingStyle(Dock);
    Bar->SetVisible(true);
    Pump();
  }
  // The result belongs to the link's current state: fetch it again after a rebuild instead of
  // keeping the pointer.
  TgxBarItemControl* Control(Integer I) { return Bar->GetItemLinks()->GetLink(I)->GetControl(); }
};

}  // namespace

TEST(BarContainerControls, LargeButtonMeasuresItsFixedSize) {
  // The same 80 and 60 are expected docked at the top and at the left, so a vertical bar must not
  // swap the extents. Each pass gets its own fixture.
  for (TgxBarDockingStyle dock : {dsTop, dsLeft}) {
    TBarFixture f;
    auto* b = new TgxBarLargeButton(f.Form);
    b->SetCaption("Big");
    b->SetWidth(80);
    b->SetHeight(60);
    f.Bar->GetItemLinks()->AddItem(b);
    f.Show(dock);
    auto* c = dynamic_cast<TgxBarLargeButtonControl*>(f.Control(0));
    ASSERT_NE(c, nullptr);
    // This view size is the 2 passed to GetGlyphSize and GetGlyphSource in the next test.
    EXPECT_EQ(c->GetViewSize(), 2);
    EXPECT_EQ(c->CalcHorizontalExtent(), 80);
    EXPECT_EQ(c->CalcVerticalExtent(), 60);
    // A new large glyph repaints only: the control stays.
    auto glyph = SolidGlyph(32, RGB(0, 0, 255));
    b->SetLargeGlyph(glyph.get());
    Pump();
    EXPECT_EQ(f.Control(0), c) << dock;
  }
}

TEST(BarContainerControls, LargeButtonGlyphSources) {
  TBarFixture f;
  auto* b = new TgxBarLargeButton(f.Form);
  b->SetCaption("Big");
  f.Bar->GetItemLinks()->AddItem(b);
  f.Show();
  auto* c = dynamic_cast<TgxBarLargeButtonControl*>(f.Control(0));
  ASSERT_NE(c, nullptr);
  // Without any glyph a 20 x 20 one is measured.
  EXPECT_EQ(c->GetGlyphSize(2).cx, 20);
  EXPECT_EQ(c->GetGlyphSize(2).cy, 20);

  auto large = SolidGlyph(32, RGB(0, 0, 255));
  auto hot = SolidGlyph(24, RGB(255, 0, 0));
  b->SetLargeGlyph(large.get());
  b->SetHotGlyph(hot.get());
  Pump();
  c = dynamic_cast<TgxBarLargeButtonControl*>(f.Control(0));
  Integer index;
  TCustomImageList* list;
  TBitmap* bitmap;
  // The three outputs start uninitialised, so they are read only after the call has returned true.
  ASSERT_TRUE(c->GetGlyphSource(2, index, list, bitmap));
  EXPECT_EQ(bitmap, b->GetLargeGlyph());
  // Selecting the control makes it hot, and the hot glyph then takes the place of the large one.
  f.Bar->GetControl()->SetSelectedItemControl(c);
  ASSERT_TRUE(c->IsDrawnSelected());
  ASSERT_TRUE(c->GetGlyphSource(2, index, list, bitmap));
  EXPECT_EQ(bitmap, b->GetHotGlyph());
  // Hot: not gray.
  EXPECT_FALSE(c->DrawsGrayScale());
  f.Bar->GetControl()->SetSelectedItemControl(nullptr);
  EXPECT_TRUE(c->DrawsGrayScale());
  b->SetAutoGrayScale(false);
  c = dynamic_cast<TgxBarLargeButtonControl*>(f.Control(0));
  EXPECT_FALSE(c->DrawsGrayScale());
  b->SetAutoGrayScale(true);
  // Graying is switched on again first, so the false below comes from the disabled state alone.
  b->SetEnabled(false);
  c = dynamic_cast<TgxBarLargeButtonControl*>(f.Control(0));
  EXPECT_FALSE(c->DrawsGrayScale());
}

TEST(BarContainerControls, AutoGrayScaleDrawsGray) {
  TBarFixture f;
  auto* b = new TgxBarLargeButton(f.Form);
  b->SetCaption("Big");
  auto glyph = SolidGlyph(32, RGB(255, 0, 0));
  // This is the bottom-left corner of the 32 x 32 glyph. Left red, it would make red the
  // transparent colour, and no red would be counted even without graying.
  SetPixel(glyph->GetCanvas()->GetHandle(), 0, 31, RGB(255, 255, 255));  // the transparent colour
  b->SetLargeGlyph(glyph.get());
  f.Bar->GetItemLinks()->AddItem(b);
  f.Show();
  // Counts the pure red pixels inside the control's bounds on the window itself. The control is
  // looked up on each call, so the lambda still works after RebuildBar.
  auto redPixels = [&] {
    TgxBarItemControl* c = f.Control(0);
    HWND bar = f.Bar->GetControl()->GetHandle();
    InvalidateRect(bar, nullptr, TRUE);
    // Paints at once instead of waiting for the message loop, so GetPixel reads fresh pixels.
    UpdateWindow(bar);
    const TRect r = c->GetViewInfo()->GetBounds();
    HDC dc = GetDC(bar);
    Integer n = 0;
    for (Integer y = r.Top; y < r.Bottom; ++y)
      for (Integer x = r.Left; x < r.Right; ++x) n += GetPixel(dc, x, y) == RGB(255, 0, 0);
    ReleaseDC(bar, dc);
    return n;
  };
  EXPECT_EQ(redPixels(), 0);
  b->SetAutoGrayScale(false);
  f.Bar->GetControl()->RebuildBar();
  Pump();
  EXPECT_GT(redPixels(), 0);
}

TEST(BarContainerControls, ContainerCaptionsAndCustomizing) {
  TBarFixture f;
  auto* list = new TgxBarListItem(f.Form);
  list->SetCaption("Recent");
  list->GetItems()->Add("a.txt");
  auto* container = new TgxBarContainerItem(f.Form);
  container->SetCaption("More");
  f.Bar->GetItemLinks()->AddItem(list);
  f.Bar->GetItemLinks()->AddItem(container);
  f.Show();
  auto* c = dynamic_cast<TgxBarContainerItemControl*>(f.Control(0));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetCaption(), "Recent");
  EXPECT_TRUE(c->HasSubMenu());

  // In a menu the item's own entry is in parentheses.
  auto menuLinks = std::make_unique<TgxBarItemLinks>(f.Manager);
  menuLinks->AddItem(container);
  auto* menu = new TgxBarSubMenuControl(f.Manager);
  menu->AssignItemLinks(menuLinks.get());
  // Menus expand the item in place; its own entry shows while customizing.
  std::unique_ptr<TgxBarItemControl> own(
      CreateItemControl(TgxBarContainerItemControl::StaticClass(), menuLinks->GetLink(0)));
  EXPECT_EQ(static_cast<TgxBarContainerItemControl*>(own.get())->GetCaption(), "(More)");
  // The control goes before the menu, and the menu before the links assigned to it.
  own.reset();
  FreeObject(menu);
  menuLinks.reset();

  f.Manager->SetCustomizing(true);
  Pump();
  c = dynamic_cast<TgxBarContainerItemControl*>(f.Control(0));
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->HasSubMenu());
  // While customizing, this call opens nothing, so the list's links still have no bar control.
  c->CreateSubMenu();
  EXPECT_EQ(list->GetItemLinks()->GetBarControl(), nullptr);
  f.Manager->SetCustomizing(false);
}

TEST(BarContainerControls, ListItemMenuIsFilledAtEveryOpening) {
  TBarFixture f;
  auto* list = new TgxBarListItem(f.Form);
  list->SetCaption("Recent");
  list->GetItems()->Add("a.txt");
  Integer gets = 0;
  list->OnGetData = [&](TObject*) { ++gets; };
  f.Bar->GetItemLinks()->AddItem(list);
  f.Show();
  auto* c = dynamic_cast<TgxBarContainerItemControl*>(f.Control(0));
  ASSERT_NE(c, nullptr);
  c->CreateSubMenu();
  EXPECT_EQ(gets, 1);
  EXPECT_EQ(list->GetItemLinks()->GetCount(), 1);
  ASSERT_NE(list->GetItemLinks()->GetBarControl(), nullptr);
  list->GetItems()->Add("b.txt");
  Pump();
  // The new line rebuilt the toolbar.
  c = dynamic_cast<TgxBarContainerItemControl*>(f.Control(0));
  ASSERT_NE(c, nullptr);
  // The first menu was not explicitly destroyed. The count of 2 below shows that the links are
  // refilled: appending to the earlier entry would give 3.
  c->CreateSubMenu();
  EXPECT_EQ(gets, 2);
  ASSERT_EQ(list->GetItemLinks()->GetCount(), 2);
  // The caption is the one-based position, marked as the accelerator, followed by the line's text:
  // index 1 gives "&2 b.txt".
  EXPECT_EQ(list->GetItemLinks()->GetLink(1)->GetItem()->GetCaption(), "&2 b.txt");
  EXPECT_FALSE(list->GetItemLinks()->GetBarControl()->IsCustomizing());
  list->GetItemLinks()->DestroyBarControl();
}

TEST(BarContainerControls, AContainersOwnMenuEntryDrawsItsCaptionOnly) {
  TBarFixture f;
  f.Show();
  auto* container = new TgxBarContainerItem(f.Form);
  container->SetCaption("More");
  std::unique_ptr<TBitmap> glyph = RedGlyph();
  SetPixel(glyph->GetCanvas()->GetHandle(), 0, 15, RGB(255, 255, 255));  // the transparent colour
  container->SetGlyph(glyph.get());
  // Something to expand into: an empty container is disabled.
  auto* entry = new TgxBarButton(f.Form);
  entry->SetCaption("Entry");
  container->GetItemLinks()->AddItem(entry);
  auto links = std::make_unique<TgxBarItemLinks>(f.Manager);
  links->AddItem(container);
  auto* menu = new TgxBarSubMenuControl(f.Manager);
  menu->AssignItemLinks(links.get());
  menu->HandleNeeded();
  const Integer iconArea = menu->GetIconAreaSize();
  std::unique_ptr<TgxBarItemControl> c(CreateItemControl(TgxBarContainerItemControl::StaticClass(), links->GetLink(0)));
  // The glyph is part of the view structure, so the absence of red below is decided while
  // painting.
  ASSERT_TRUE(c->GetViewStructure().Contains(vsGlyph));
  ASSERT_TRUE(c->HasSubMenu());
  TPaintSurface own(200, 22, kSurfaceFill);
  c->PaintTo(&own.Canvas, own.Rect(), 1);
  // Counts nearly black pixels: all three channels must be below 80. Pure red fails on its 255 and
  // is counted separately.
  const auto dark = [&](const TRect& R) {
    Integer n = 0;
    for (Integer y = R.Top; y < R.Bottom; ++y)
      for (Integer x = R.Left; x < R.Right; ++x) {
        const Cardinal p = own.Pixel(x, y);
        n += p != ColorToRGB(kSurfaceFill) && GetRValue(p) < 80 && GetGValue(p) < 80 && GetBValue(p) < 80;
      }
    return n;
  };
  // "(More)" after the glyph column; no glyph, nothing where the arrow goes.
  EXPECT_EQ(own.Count(clRed), 0);
  // The 200 pixel row is checked in bands: text between the icon area and 150, nothing dark in the
  // icon area or from 170 on.
  EXPECT_GT(dark(TRect{iconArea, 0, 150, 22}), 0);
  EXPECT_EQ(dark(TRect{0, 0, iconArea, 22}), 0);
  EXPECT_EQ(dark(TRect{170, 0, 200, 22}), 0);
  // Freed by hand before the menu; the links follow at the end of the scope, ahead of the fixture.
  c.reset();
  FreeObject(menu);
}
