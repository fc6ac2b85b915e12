#include <gtest/gtest.h>

#include <cstdio>

#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarFlatPainter.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarOffice11Painter.h"
#include "gxBarPopupMenu.h"
#include "gxBarSubItemControl.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"

using namespace bars_test;

namespace {

struct TJoinFixture {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  TgxBar* Bar;
  TgxBarSubItem* File;

  explicit TJoinFixture(TgxBarManagerStyle Style) {
    Form->SetBounds(100, 100, 500, 400);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(Style);
    File = new TgxBarSubItem(Form);
    File->SetCaption("&File");
    for (const char* caption : {"&New", "&Save"}) {
      auto* b = new TgxBarButton(Form);
      b->SetCaption(caption);
      File->GetItemLinks()->AddItem(b);
    }
    Bar = Manager->GetBars()->Add();
    Bar->SetCaption("Tools");
    Bar->GetItemLinks()->AddItem(File);
    Form->Show();
    Bar->SetDockingStyle(dsTop);
    Bar->SetVisible(true);
    Pump();
  }
  ~TJoinFixture() {
    TMenuCloser::CloseOpenMenus();
    FreeObject(Manager);
    FreeObject(Form);
  }
  TgxBarControl* Toolbar() { return Bar->GetControl(); }
  TgxBarSubItemControl* FileControl() {
    return dynamic_cast<TgxBarSubItemControl*>(Bar->GetItemLinks()->GetLink(0)->GetControl());
  }
  TgxBarSubMenuControl* Open() {
    Toolbar()->SetSelectedItemControl(FileControl());
    Toolbar()->SetPressed(true);
    FileControl()->ClickPart(true, false);
    Pump();
    auto* menu = dynamic_cast<TgxBarSubMenuControl*>(File->GetItemLinks()->GetBarControl());
    if (menu != nullptr) {
      RedrawWindow(menu->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
      RedrawWindow(Toolbar()->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
      Pump();
    }
    return menu;
  }
};

// A popup menu of two buttons under one look, opened at a point.
struct TPopupFixture {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  TgxBarPopupMenu* Menu;

  explicit TPopupFixture(TgxBarManagerStyle Style) {
    Form->SetBounds(100, 100, 400, 300);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(Style);
    Menu = new TgxBarPopupMenu(Form);
    for (const char* caption : {"&Open", "&Close"}) {
      auto* b = new TgxBarButton(Form);
      b->SetCaption(caption);
      Menu->GetItemLinks()->AddItem(b);
    }
    Form->Show();
    Pump();
  }
  ~TPopupFixture() {
    TMenuCloser::CloseOpenMenus();
    FreeObject(Form);
  }
  TgxBarSubMenuControl* Open(TWinControl* Owner = nullptr, const TRect* OwnerBounds = nullptr) {
    Menu->PopupEx(150, 150, Owner, false, OwnerBounds, true, 0, 0);
    TgxBarSubMenuControl* menu = Menu->BarControl();
    if (menu != nullptr) RedrawWindow(menu->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    Pump();
    return menu;
  }
};

}  // namespace

// A toolbar's sub-item and its open menu share one outline: the item's
// three free sides and the menu's frame in the border colour, and where
// they meet, the item's bottom row and the menu's top row in one colour of
// the item's inside, so that no line runs between them.
TEST(BarJoinedMenus, ItemAndMenuShareOneOutline) {
  for (TgxBarManagerStyle style : {bmsFlat, bmsOffice11}) {
    SCOPED_TRACE(style == bmsFlat ? "flat" : "Office 11");
    TJoinFixture f(style);
    TgxBarSubMenuControl* menu = f.Open();
    ASSERT_NE(menu, nullptr);
    const TRect item = f.Toolbar()->ControlScreenRect(f.FileControl());
    RECT m;
    GetWindowRect(menu->GetHandle(), &m);
    ASSERT_EQ(m.top, item.Bottom) << "the menu opens right under its item";
    ASSERT_EQ(m.left, item.Left);
    ASSERT_GT(m.right, item.Right + 4);
    const Integer midY = (item.Top + item.Bottom) / 2, midX = (item.Left + item.Right) / 2;
    const TColor border = ScreenPixel(item.Left, midY);
    const TColor link = ScreenPixel(midX, item.Bottom - 1);
    EXPECT_NE(border, link);
    EXPECT_NE(border, ScreenPixel(item.Left - 1, midY)) << "the item is framed";
    // The item: top, both sides and its two lower corners in the border.
    EXPECT_EQ(ScreenPixel(midX, item.Top), border);
    EXPECT_EQ(ScreenPixel(item.Right - 1, midY), border);
    EXPECT_EQ(ScreenPixel(item.Left, item.Bottom - 1), border);
    EXPECT_EQ(ScreenPixel(item.Right - 1, item.Bottom - 1), border);
    // The menu: its sides, its top beyond the item and its corner.
    EXPECT_EQ(ScreenPixel(m.left, m.top + 5), border);
    EXPECT_EQ(ScreenPixel(m.right - 1, m.top + 5), border);
    EXPECT_EQ(ScreenPixel(item.Right + 2, m.top), border);
    EXPECT_EQ(ScreenPixel(m.left, m.top), border);
    // The joint: both rows in the link colour from one pixel in.
    for (Integer x : {item.Left + 1, midX, item.Right - 2}) {
      EXPECT_EQ(ScreenPixel(x, item.Bottom - 1), link) << x;
      EXPECT_EQ(ScreenPixel(x, m.top), link) << x;
    }
    if (style == bmsOffice11) {
      EXPECT_EQ(link, ColorToRGB(GetOffice11RoleColor(o11ToolbarLight)));
      EXPECT_EQ(border, ColorToRGB(GetOffice11RoleColor(o11Border)));
    }
  }
}

// Every pixel of a menu's frame is painted: the window frame outside the
// client, the inner border inside it (no ring is left to the system).
TEST(BarMenuFrames, TheWholeFrameIsPainted) {
  const struct {
    TgxBarManagerStyle Style;
    TColor Inner;  // just inside the window frame, along the top
  } cases[] = {
      {bmsStandard, clBtnHighlight},
      {bmsFlat, clWindow},
      {bmsOffice11, GetOffice11RoleColor(o11Window)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Style);
    TPopupFixture f(c.Style);
    TgxBarSubMenuControl* menu = f.Open();
    ASSERT_NE(menu, nullptr);
    RECT m;
    GetWindowRect(menu->GetHandle(), &m);
    EXPECT_EQ(ScreenPixel(m.left + 10, m.top + 1), ColorToRGB(c.Inner));
    EXPECT_NE(ScreenPixel(m.left + 1, m.top + 10), RGB(0, 0, 0));
    EXPECT_NE(ScreenPixel(m.right - 2, m.top + 10), RGB(0, 0, 0));
    EXPECT_NE(ScreenPixel(m.left + 10, m.bottom - 2), RGB(0, 0, 0));
  }
}

// The flat looks' sub-menu frame fills the free area between its outline and
// the items: with the parent brush, in Office 11 with the window brush.
namespace {
class TWideFlatPainter : public TgxBarFlatPainter {
 public:
  Integer GetMenuOuterBorder() override { return 3; }
};
class TWideOffice11Painter : public TgxBarOffice11Painter {
 public:
  Integer GetMenuOuterBorder() override { return 3; }
};
}  // namespace

TEST(BarMenuFrames, TheFlatFrameFillsTheFreeAreaInsideItsOutline) {
  const auto brushColour = [](HBRUSH Brush) {
    LOGBRUSH lb{};
    GetObjectA(Brush, sizeof(lb), &lb);
    return static_cast<TColor>(lb.lbColor);
  };
  TWideFlatPainter flat;
  TWideOffice11Painter office11;
  const struct {
    TgxBarManagerStyle Style;
    TgxBarPainter* Painter;
    bool Window;
  } cases[] = {{bmsFlat, &flat, false}, {bmsOffice11, &office11, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Style);
    TPopupFixture f(c.Style);
    TgxBarSubMenuControl* menu = f.Open();
    ASSERT_NE(menu, nullptr);
    c.Painter->SetBarManager(f.Manager);
    menu->SetPainter(c.Painter);
    SetWindowPos(menu->GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(menu->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    Pump();
    ASSERT_EQ(menu->ClientRectInWindow().Left, 3);
    const TColor expected =
        brushColour(c.Window ? c.Painter->GetToolbarBrush() : f.Manager->GetFlatToolbarsBrush(1));
    RECT m;
    GetWindowRect(menu->GetHandle(), &m);
    const Integer midY = (m.top + m.bottom) / 2;
    EXPECT_EQ(ScreenPixel(m.left + 1, midY), expected);
    EXPECT_EQ(ScreenPixel(m.left + 2, midY), expected);
    EXPECT_EQ(ScreenPixel(m.right - 2, midY), expected);
    EXPECT_EQ(ScreenPixel(m.left + 10, m.bottom - 3), expected);
    EXPECT_NE(ScreenPixel(m.left, midY), expected) << "the outline stays";
    menu->SetPainter(nullptr);
  }
}

// Office 11: the client frame's left column continues the glyph band, but
// a menu without band (over a picture, or beside its owner's band) gets a
// plain frame in the window colour.
TEST(BarMenuFrames, Office11ClientFrameWithoutGlyphBand) {
  TOffice11SchemeForce scheme(Office11SchemeNone);
  const TColor window = ColorToRGB(GetOffice11RoleColor(o11Window));
  const TColor band = ColorToRGB(GetOffice11RoleColor(o11MenuBandLight));
  ASSERT_NE(window, band);
  auto leftColumn = [](TgxBarSubMenuControl* Menu) {
    TPaintSurface s(Menu->GetClientWidth(), Menu->GetClientHeight(), kSurfaceFill, pf32bit);
    SendMessageA(Menu->GetHandle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(s.DC()), PRF_CLIENT);
    return s.Pixel(0, Menu->GetClientHeight() / 2);
  };
  TPopupFixture f(bmsOffice11);
  EXPECT_EQ(leftColumn(f.Open()), band);
  TMenuCloser::CloseOpenMenus();
  Pump();

  f.Menu->SetBarSize(20);
  f.Menu->OnPaintBar = [](TObject*, TuiCanvas* Canvas, const TRect& R) {
    FillRect(Canvas->GetDeviceContext(), AsRECT(&R), static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  };
  EXPECT_EQ(leftColumn(f.Open()), window) << "beside the owner's band";
  TMenuCloser::CloseOpenMenus();
  Pump();

  f.Menu->SetBarSize(0);
  TBitmap picture(4, 4, pf24bit);
  picture.GetCanvas()->GetBrush()->SetColor(clRed);
  const RECT all{0, 0, 4, 4};
  FillRect(picture.GetCanvas()->GetHandle(), &all, picture.GetCanvas()->GetBrush()->GetHandle());
  f.Manager->GetBackgrounds()->SetSubMenu(&picture);
  EXPECT_EQ(leftColumn(f.Open()), window) << "over a picture";
}

// From outside, a menu takes a point as a mouse move of its window there,
// unless it is scrolling; its owner's window is the ready one.
TEST(BarMenuFrames, SelectionFromOutsideAndTheOwnersWindow) {
  TPopupFixture f(bmsFlat);
  const TRect owner{130, 130, 170, 150};
  TgxBarSubMenuControl* menu = f.Open(f.Form, &owner);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->IsWindowReady(f.Form->GetHandle()));
  EXPECT_FALSE(menu->IsWindowReady(menu->GetHandle()));
  EXPECT_FALSE(menu->IsWindowReady(nullptr));

  TgxBarItemControl* close = f.Menu->GetItemLinks()->GetLink(1)->GetControl();
  ASSERT_NE(close, nullptr);
  const TRect r = menu->ControlScreenRect(close);
  SetCursorPos((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  bool accepted = true;
  menu->SendSelectionChanged((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(menu->GetSelectedControl(), close);

  struct TScrollingMenu : TgxBarSubMenuControl {
    using TgxBarSubMenuControl::TgxBarSubMenuControl;
    bool IsScrolling() const override { return true; }
  };
  auto* scrolling = new TScrollingMenu(f.Manager);
  accepted = true;
  scrolling->SendSelectionChanged(r.Left + 2, r.Top + 2, accepted);
  EXPECT_FALSE(accepted);
  FreeObject(scrolling);
}

// Office 11 measures two things from the control: the edit button border
// (a menu's caption indent, a toolbar's text spacing) and the caption shift
// (the glyph column for a menu item without glyph).
TEST(BarMenuFrames, Office11MeasuresFromTheControl) {
  TPopupFixture f(bmsOffice11);
  auto glyph = RedGlyph();
  auto* withGlyph = new TgxBarButton(f.Form);
  withGlyph->SetCaption("&Print");
  withGlyph->SetGlyph(glyph.get());
  f.Menu->GetItemLinks()->AddItem(withGlyph);
  TgxBarSubMenuControl* menu = f.Open();
  ASSERT_NE(menu, nullptr);
  IgxBarPainter* painter = menu->GetPainter();
  TgxBarItemControl* plain = f.Menu->GetItemLinks()->GetLink(0)->GetControl();
  TgxBarItemControl* pictured = f.Menu->GetItemLinks()->GetLink(2)->GetControl();
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(pictured, nullptr);
  EXPECT_GT(painter->GetMenuGlyphColumnWidth(menu), 0);
  EXPECT_EQ(painter->GetMenuCaptionShift(plain), painter->GetMenuGlyphColumnWidth(menu));
  EXPECT_EQ(painter->GetMenuCaptionShift(pictured), 0);
  EXPECT_EQ(painter->GetEditButtonBorder(plain), painter->GetMenuItemCaptionIndent(plain));
  EXPECT_NE(painter->GetEditButtonBorder(plain), painter->GetEditButtonBorder());
  TMenuCloser::CloseOpenMenus();
  Pump();

  TJoinFixture bar(bmsOffice11);
  TgxBarItemControl* onToolbar = bar.FileControl();
  ASSERT_NE(onToolbar, nullptr);
  IgxBarPainter* barPainter = bar.Toolbar()->GetPainter();
  EXPECT_EQ(barPainter->GetMenuCaptionShift(onToolbar), 0);
  EXPECT_EQ(barPainter->GetEditButtonBorder(onToolbar), onToolbar->GetTextSpacing());
  // The looks that do not measure from the control keep their one value.
  TJoinFixture flat(bmsFlat);
  EXPECT_EQ(flat.Toolbar()->GetPainter()->GetEditButtonBorder(flat.FileControl()), 6);
  EXPECT_EQ(flat.Toolbar()->GetPainter()->GetMenuCaptionShift(flat.FileControl()), 0);
}

// A menu beside its owner opens the touching side instead: the owner edge
// runs down the menu's left column, one pixel in from both ends of the
// owner, and the flat look draws it in the owner's inside colour.
TEST(BarMenuFrames, AMenuBesideItsOwnerJoinsOnItsSide) {
  TPopupFixture f(bmsFlat);
  const TRect owner{110, 150, 150, 170};
  TgxBarSubMenuControl* menu = f.Open(f.Form, &owner);
  ASSERT_NE(menu, nullptr);
  RECT m;
  GetWindowRect(menu->GetHandle(), &m);
  ASSERT_EQ(m.left, 150);
  ASSERT_EQ(m.top, 150);
  EXPECT_EQ(menu->OwnerEdgeRect(false), (TRect{0, 1, 1, 19}));
  EXPECT_EQ(menu->OwnerEdgeRect(true), (TRect{149, 151, 150, 169}));
  const TColor border = ScreenPixel(m.left, m.top + 30);
  EXPECT_EQ(ScreenPixel(m.left, m.top), border);
  EXPECT_EQ(ScreenPixel(m.left, m.top + 19), border);
  EXPECT_NE(ScreenPixel(m.left, m.top + 10), border);
}
