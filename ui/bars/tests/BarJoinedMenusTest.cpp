#include <gtest/gtest.h>

#include <cstdio>

#include "platform/gui/Forms.h"
#include "ui/bars/gxBarButtons.h"
#include "ui/bars/gxBarItemLinks.h"
#include "ui/bars/gxBarManager.h"
#include "ui/bars/gxBarOffice11Painter.h"
#include "ui/bars/gxBarSubItemControl.h"
#include "ui/bars/gxBarSubItems.h"
#include "ui/bars/gxBarSubMenu.h"
#include "ui/bars/gxBarToolbarWindow.h"
#include "ui/bars/gxBarToolbars.h"
#include "ui/bars/tests/BarsTestSupport.h"
#include "ui/bars/tests/MenuTestSupport.h"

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

TColor ScreenPixel(Integer X, Integer Y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, X, Y);
  ReleaseDC(nullptr, screen);
  return static_cast<TColor>(c);
}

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
