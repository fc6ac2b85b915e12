/*
 * Checks that a bar item which mirrors a window's system menu shows the same entries, sends the
 * same commands and draws the window's small icon. A child window with a recording window
 * procedure gets extra entries in its system menu. The item is rebuilt from that menu, and its
 * links are compared with what ReadMenu reads from the same handle. Clicks and a double click then
 * come back through gCommands, which the test clears before each round it checks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarManager.h"
#include "gxBarSystemMenu.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "Menus.h"
#include "ui/bars/testsupport/BarsTestSupport.h"

using namespace bars_test;

namespace {

// Filled by ChildProc in order of arrival, so a comparison checks both the commands and their
// sequence.
std::vector<WPARAM> gCommands;

// A window that records its system commands instead of carrying them out.
LRESULT CALLBACK ChildProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  // Returning 0 without calling DefWindowProcA keeps a command such as close or move from acting
  // on the window the test still needs.
  if (Msg == WM_SYSCOMMAND) {
    gCommands.push_back(WParam);
    return 0;
  }
  return DefWindowProcA(Wnd, Msg, WParam, LParam);
}

HWND CreateChildWindow() {
  // The static initializer registers the class once per process; registering the same name again
  // would fail.
  static const ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ChildProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BarSystemMenuTestChild";
    return RegisterClassA(&wc);
  }();
  (void)atom;
  return CreateWindowExA(0, "BarSystemMenuTestChild", "Child", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

struct TEntry {
  String Caption;
  String ShortCut;
  bool BeginGroup;
  bool Enabled;
  bool Checked;
};

// What the menu shows, read the way the system gives it.
std::vector<TEntry> ReadMenu(HMENU Menu) {
  std::vector<TEntry> entries;
  // A separator makes no entry of its own but marks the next one as a group start. Two in a row
  // therefore count as one, and a trailing one leaves no trace.
  bool group = false;
  for (int i = 0; i < GetMenuItemCount(Menu); ++i) {
    char text[1024] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
    info.dwTypeData = text;
    // One byte stays free for the terminator. The call overwrites cch with the text's length, so
    // the structure is set up afresh for each item.
    info.cch = sizeof text - 1;
    GetMenuItemInfoA(Menu, static_cast<UINT>(i), TRUE, &info);
    if (info.fType & MFT_SEPARATOR) {
      group = true;
      continue;
    }
    String caption(text), shortCut;
    // The system keeps caption and short cut in one string: "Cus&tom\tCtrl+K" gives "Cus&tom" and
    // "Ctrl+K". The short cut has to be taken before resize cuts it off.
    if (const size_t tab = caption.find('\t'); tab != String::npos) {
      shortCut = caption.substr(tab + 1);
      caption.resize(tab);
    }
    entries.push_back({caption, shortCut, group, (info.fState & (MF_GRAYED | MF_DISABLED)) == 0,
                       (info.fState & MFS_CHECKED) != 0});
    group = false;
  }
  return entries;
}

}  // namespace

TEST(BarSystemMenu, BuiltFromTheWindowsSystemMenu) {
  TBarUnitUser unit;
  TForm* form = NewForm<TForm>(nullptr);
  form->SetBounds(100, 100, 500, 300);
  auto* manager = new TgxBarManager(form);
  HWND child = CreateChildWindow();
  ASSERT_NE(child, nullptr);
  // FALSE gives the window its own copy of the menu to change; TRUE would put the default menu
  // back.
  HMENU menu = GetSystemMenu(child, FALSE);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, 0x100, "Cus&tom\tCtrl+K");
  AppendMenuA(menu, MF_STRING | MF_CHECKED, 0x110, "Checked");
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 0x120, "Grayed");
  HMENU more = CreatePopupMenu();
  AppendMenuA(more, MF_STRING, 0x130, "Inner");
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "More");
  MENUITEMINFOA shut{};
  shut.cbSize = sizeof shut;
  shut.fMask = MIIM_ID | MIIM_STRING | MIIM_BITMAP;
  shut.wID = 0x140;
  shut.dwTypeData = const_cast<char*>("Shut");
  shut.hbmpItem = HBMMENU_POPUP_CLOSE;
  InsertMenuItemA(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &shut);
  // FALSE means that 0x110 is a command and not a position. The double click at the end expects
  // this command.
  SetMenuDefaultItem(menu, 0x110, FALSE);

  auto* item = new TSystemMenuSubItem(form);
  item->SetChild(child);
  item->Rebuild();
  // The standard entries' captions depend on the system's language, so the expected values are
  // read from the menu instead of being written here.
  const std::vector<TEntry> expected = ReadMenu(menu);
  TgxBarItemLinks* links = item->GetItemLinks();
  ASSERT_EQ(links->GetCount(), static_cast<Integer>(expected.size()));
  for (Integer i = 0; i < links->GetCount(); ++i) {
    const TEntry& e = expected[static_cast<size_t>(i)];
    TgxBarItemLink* link = links->GetLink(i);
    TgxBarItem* built = link->GetItem();
    EXPECT_EQ(built->GetCaption(), e.Caption) << i;
    EXPECT_EQ(built->GetShortCut(), TextToShortCut(e.ShortCut)) << i;
    EXPECT_EQ(link->GetBeginGroup(), e.BeginGroup) << i;
    EXPECT_EQ(built->GetEnabled(), e.Enabled) << i;
    if (auto* button = dynamic_cast<TgxBarButton*>(built)) {
      EXPECT_EQ(button->GetButtonStyle() == bsChecked, e.Checked) << i;
      EXPECT_EQ(button->GetDown(), e.Checked) << i;
    }
  }
  // The entries added here, from the end: the picture, the sub-menu, the
  // states and the short cut.
  const Integer n = links->GetCount();
  // Separators take no link, so the five added entries sit at n - 5 (custom), n - 4 (checked), n -
  // 3 (grayed), n - 2 (More) and n - 1 (Shut).
  TgxBarItem* shutItem = links->GetLink(n - 1)->GetItem();
  EXPECT_FALSE(shutItem->GetGlyph()->GetEmpty());
  auto* moreItem = dynamic_cast<TgxBarSubItem*>(links->GetLink(n - 2)->GetItem());
  ASSERT_NE(moreItem, nullptr);
  ASSERT_EQ(moreItem->GetItemLinks()->GetCount(), 1);
  EXPECT_EQ(moreItem->GetItemLinks()->GetLink(0)->GetItem()->GetCaption(), "Inner");
  EXPECT_FALSE(links->GetLink(n - 3)->GetItem()->GetEnabled());
  TgxBarItem* custom = links->GetLink(n - 5)->GetItem();
  EXPECT_EQ(custom->GetCaption(), "Cus&tom");
  EXPECT_EQ(custom->GetShortCut(), TextToShortCut("Ctrl+K"));
  EXPECT_TRUE(links->GetLink(n - 5)->GetBeginGroup());

  // A click sends the entry's command to the window.
  gCommands.clear();
  // No messages are pumped before the comparison, so each command must have reached the window by
  // the time DoClick returns.
  custom->DoClick();
  moreItem->GetItemLinks()->GetLink(0)->GetItem()->DoClick();
  EXPECT_EQ(gCommands, (std::vector<WPARAM>{0x100, 0x130}));

  // A rebuild replaces the entries.
  const Integer made = item->BuiltItemCount();
  item->Rebuild();
  EXPECT_EQ(item->BuiltItemCount(), made);
  EXPECT_EQ(links->GetCount(), n);

  // On a bar: the child's small icon's size; a double click sends the
  // default command.
  TgxBar* bar = manager->GetBars()->Add();
  bar->GetItemLinks()->AddItem(item);
  bar->SetDockingStyle(dsTop);
  bar->SetVisible(true);
  form->Show();
  Pump();
  auto* control = dynamic_cast<TSystemMenuSubItemControl*>(bar->GetItemLinks()->GetLink(0)->GetControl());
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetCalculatedWidth(), GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(control->CalcVerticalExtent(), GetSystemMetrics(SM_CYSMICON));
  EXPECT_FALSE(control->CanCustomize());
  // It draws the child's small icon over its whole rectangle.
  std::unique_ptr<TBitmap> red = RedGlyph();
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = red->GetHandle();
  info.hbmMask = CreateBitmap(16, 16, 1, 1, nullptr);
  // A monochrome row of 16 pixels takes 2 bytes, so 16 rows take 32. Zero bits in the mask make
  // the icon opaque, so all its pixels come from the red bitmap.
  std::vector<BYTE> zeros(32, 0);
  SetBitmapBits(info.hbmMask, 32, zeros.data());
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so the mask can go at once while red keeps its own
  // handle.
  DeleteObject(info.hbmMask);
  SendMessageA(child, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  TPaintSurface surface(16, 16, kSurfaceFill);
  control->PaintTo(&surface.Canvas, surface.Rect(), 0);
  EXPECT_EQ(surface.Count(clRed), 16 * 16);
  EXPECT_TRUE(control->HandlesDoubleClick());
  gCommands.clear();
  control->DoubleClick();
  EXPECT_EQ(gCommands, (std::vector<WPARAM>{0x110}));

  FreeObject(manager);
  FreeObject(form);
  DestroyWindow(child);
  // WM_SETICON leaves the icon with the caller, so it is destroyed here, after the window that
  // used it.
  DestroyIcon(icon);
}
