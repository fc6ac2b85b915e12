#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarCategories.h"
#include "gxBarControl.h"
#include "gxBarCustomCustomizationForm.h"
#include "gxBarCustomizingPopups.h"
#include "gxBarDesignController.h"
#include "gxBarDragDrop.h"
#include "gxBarHooks.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPopupMenuEd.h"
#include "gxBarServices.h"
#include "gxBarSubItemControl.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "Bitmap.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "platform/rtl/Strings.h"
#include "platform/os/testsupport/WaitUntil.h"
#include "ui/bars/testsupport/BarsTestSupport.h"

using namespace bars_test;

namespace {

// Ends any drag loop that a failing test leaves running.
class TDragWatchdog {
 public:
  TDragWatchdog() { FTimer = SetTimer(nullptr, 0, GenerousWaitMs, Tick); }
  ~TDragWatchdog() { KillTimer(nullptr, FTimer); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { ReleaseCapture(); }
  UINT_PTR FTimer = 0;
};

// A customizing form with toolbar "Tools" (buttons A, B, C, D) on the top
// row and an empty toolbar "Empty" on the second.
struct TDragFixture {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = nullptr;
  TgxBar* Tools = nullptr;
  TgxBar* Empty = nullptr;
  TDragWatchdog Watchdog;

  TDragFixture() {
    ParkPointer();
    Form->SetBounds(100, 100, 600, 400);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    Tools = Manager->GetBars()->Add();
    Tools->SetCaption("Tools");
    for (const char* caption : {"A", "B", "C", "D"}) Tools->GetItemLinks()->AddItem(NewButton(caption));
    Empty = Manager->GetBars()->Add();
    Empty->SetCaption("Empty");
    Form->Show();
    Tools->SetDockingStyle(dsTop);
    Tools->SetVisible(true);
    Empty->SetDockingStyle(dsTop);
    Empty->SetRow(1);
    Empty->SetVisible(true);
    Manager->SetCustomizing(true);
    Pump();
  }
  ~TDragFixture() {
    Manager->SetCustomizing(false);
    FreeObject(Manager);
    FreeObject(Form);
  }
  TgxBarButton* NewButton(const String& Caption) {
    auto* b = new TgxBarButton(Form);
    b->SetCaption(Caption);
    return b;
  }
  TgxBarDragInfo* Info() { return DragInfoOf(Manager); }
  TgxBarItemLinks* Links() { return Tools->GetItemLinks(); }
  TgxBarItemLink* Link(Integer Index) { return Links()->GetLink(Index); }
  // A point of a link on the screen: Fraction across its width, centred in height.
  TPoint At(TgxBarItemLink* Link, double Fraction = 0.5) {
    const TRect r = Link->GetItemRect();
    POINT p{r.Left + static_cast<LONG>((r.Right - r.Left) * Fraction), (r.Top + r.Bottom) / 2};
    ClientToScreen(Link->BarControl()->GetHandle(), &p);
    return TPoint{p.x, p.y};
  }
  void MoveTo(const TPoint& P) {
    SetCursorPos(P.X, P.Y);
    Info()->MouseMovedTo(P);
  }
  // Starts the drag of a link (or an item) with the cursor on Start.
  void Begin(TgxBarItemLink* Link, const TPoint& Start, TgxBarItem* Item = nullptr) {
    SetCursorPos(Start.X, Start.Y);
    Info()->BeginDrag(Link != nullptr ? Link->GetItem() : Item, Link);
  }
  // Posts the messages and runs the loop to its end.
  void Loop(std::vector<std::pair<UINT, WPARAM>> Messages) {
    HWND capture = GetCapture();
    for (auto [msg, w] : Messages) PostMessageA(capture, msg, w, 0);
    Info()->DragLoop();
    Info()->EndDrag();
    Pump();
  }
  std::string Captions() {
    std::string s;
    for (Integer i = 0; i < Links()->GetCount(); ++i) {
      if (i > 0) s += Link(i)->GetStoredBeginGroup() ? "|" : ",";
      s += Link(i)->GetCaption();
    }
    return s;
  }
};

}  // namespace

TEST(BarDragDrop, ALinkDroppedOffEveryBarIsDeleted) {
  TDragFixture f;
  f.Begin(f.Link(1), f.At(f.Link(1)));
  RECT fr;
  GetWindowRect(f.Form->GetHandle(), &fr);
  f.MoveTo(TPoint{fr.right + 40, fr.bottom + 40});
  EXPECT_EQ(f.Info()->GetState(), dsgNoDrop);
  EXPECT_EQ(f.Info()->GetStateCursor(), crgxBarDragNoDrop);
  EXPECT_FALSE(f.Info()->IsLineVisible());
  f.Loop({{WM_LBUTTONUP, 0}});
  EXPECT_EQ(f.Captions(), "A,C,D");
  EXPECT_EQ(f.Info()->GetState(), dsgNone);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(BarDragDrop, CtrlSwitchesBetweenMoveAndCopyWithoutAMove) {
  TDragFixture f;
  f.Begin(f.Link(0), f.At(f.Link(0)));
  f.MoveTo(f.At(f.Link(2), 0.25));
  EXPECT_EQ(f.Info()->GetState(), dsgMove);
  EXPECT_EQ(f.Info()->GetStateCursor(), crgxBarDrag);
  EXPECT_TRUE(f.Info()->IsLineVisible());
  f.Info()->SetCtrlDown(true);
  EXPECT_EQ(f.Info()->GetState(), dsgCopy);
  EXPECT_EQ(f.Info()->GetStateCursor(), crgxBarDragCopy);
  f.Info()->SetCtrlDown(false);
  EXPECT_EQ(f.Info()->GetState(), dsgMove);
  // Escape: nothing changes.
  f.Loop({{WM_KEYDOWN, VK_CONTROL}, {WM_KEYUP, VK_CONTROL}, {WM_KEYDOWN, VK_ESCAPE}});
  EXPECT_EQ(f.Captions(), "A,B,C,D");

  // The loop takes Ctrl from its key messages: a copy lands before C.
  f.Begin(f.Link(0), f.At(f.Link(0)));
  f.MoveTo(f.At(f.Link(2), 0.25));
  f.Loop({{WM_KEYDOWN, VK_CONTROL}, {WM_LBUTTONUP, 0}});
  EXPECT_EQ(f.Captions(), "A,B,A,C,D");
  // And a move without it.
  f.Begin(f.Link(0), f.At(f.Link(0)));
  f.MoveTo(f.At(f.Link(4), 0.75));
  f.Loop({{WM_LBUTTONUP, 0}});
  EXPECT_EQ(f.Captions(), "B,A,C,D,A");
}

TEST(BarDragDrop, ANudgeSidewaysBeginsOrEndsAGroup) {
  struct Case {
    bool BeginsGroup;
    Integer Dx;
    bool Expected;
  };
  const Case cases[] = {{false, 3, false}, {false, 4, true}, {true, -3, true}, {true, -4, false}, {false, -4, false}};
  for (const Case& c : cases) {
    TDragFixture f;
    f.Link(2)->SetBeginGroup(c.BeginsGroup);
    Pump();
    const TPoint start = f.At(f.Link(2));
    f.Begin(f.Link(2), start);
    f.MoveTo(TPoint{start.X + c.Dx, start.Y});
    EXPECT_EQ(f.Info()->GetState(), dsgSamePlace) << c.Dx;
    EXPECT_FALSE(f.Info()->IsLineVisible());
    f.Loop({{WM_LBUTTONUP, 0}});
    EXPECT_EQ(f.Link(2)->GetStoredBeginGroup(), c.Expected) << c.BeginsGroup << " " << c.Dx;
    EXPECT_EQ(f.Links()->GetCount(), 4);
  }
}

TEST(BarDragDrop, TheSecondHalfOfThePreviousLinkChangesNothing) {
  TDragFixture f;
  f.Begin(f.Link(2), f.At(f.Link(2)));
  f.MoveTo(f.At(f.Link(1), 0.75));
  EXPECT_EQ(f.Info()->GetState(), dsgSamePlace);
  EXPECT_FALSE(f.Info()->IsLineVisible());
  // Its first half is a real move.
  f.MoveTo(f.At(f.Link(1), 0.25));
  EXPECT_EQ(f.Info()->GetState(), dsgMove);
  EXPECT_TRUE(f.Info()->IsLineVisible());
  EXPECT_TRUE(f.Info()->GetLineFirstPart());
  f.Loop({{WM_LBUTTONUP, 0}});
  EXPECT_EQ(f.Captions(), "A,C,B,D");
}

TEST(BarDragDrop, AnItemFromTheCommandListBecomesTheOnlyLinkOfAnEmptyToolbar) {
  TDragFixture f;
  TgxBarButton* item = f.NewButton("New");
  TgxBarControl* empty = f.Empty->GetControl();
  ASSERT_NE(empty, nullptr);
  RECT r;
  GetWindowRect(empty->GetHandle(), &r);
  f.Begin(nullptr, TPoint{10, 10}, item);
  f.MoveTo(TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  EXPECT_EQ(f.Info()->GetOverBarControl(), empty);
  EXPECT_EQ(f.Info()->GetState(), dsgCopy);
  EXPECT_TRUE(f.Info()->IsLineVisible());
  f.Loop({{WM_LBUTTONUP, 0}});
  ASSERT_EQ(f.Empty->GetItemLinks()->GetCount(), 1);
  EXPECT_EQ(f.Empty->GetItemLinks()->GetLink(0)->GetItem(), item);
  EXPECT_EQ(f.Captions(), "A,B,C,D");
}

TEST(BarDragDrop, AToolbarThatDisallowsCustomizingRefusesDropsOnlyAtRunTime) {
  TDragFixture f;
  f.Tools->AllowCustomizing = false;
  f.Begin(f.Link(0), f.At(f.Link(0)));
  f.MoveTo(f.At(f.Link(2), 0.25));
  EXPECT_EQ(f.Info()->GetState(), dsgNoDrop);
  f.Info()->EndDrag();
  f.Manager->SetDesigning(true);
  f.Begin(f.Link(0), f.At(f.Link(0)));
  f.MoveTo(f.At(f.Link(2), 0.25));
  EXPECT_EQ(f.Info()->GetState(), dsgMove);
  f.Info()->EndDrag();
  f.Manager->SetDesigning(false);
}

TEST(BarDragDrop, TheInsertionLineInvertsItsSixStrokesAndDrawingItTwiceRestores) {
  const Integer W = 40, H = 30;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = W;
  bi.bmiHeader.biHeight = -H;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  auto* px = static_cast<uint32_t*>(bits);
  using Seg = std::array<Integer, 4>;
  struct Case {
    bool Vertical, First;
  };
  const TRect r{5, 4, 30, 24};
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    for (Integer i = 0; i < W * H; ++i) px[i] = 0x00336699u + static_cast<uint32_t>(i);
    std::vector<uint32_t> before(px, px + W * H);
    std::vector<Seg> segs;
    if (c.Vertical) {
      const Integer T = c.First ? r.Top : r.Bottom - 6, L = r.Left, R = r.Right;
      segs = {{L, T, L, T + 6},         {L + 1, T + 1, L + 1, T + 5}, {L + 2, T + 2, R - 2, T + 2},
              {L + 2, T + 3, R - 2, T + 3}, {R - 2, T + 1, R - 2, T + 5}, {R - 1, T, R - 1, T + 6}};
    } else {
      const Integer X = c.First ? r.Left : r.Right - 6, T = r.Top, B = r.Bottom;
      segs = {{X, T, X + 6, T},         {X + 1, T + 1, X + 5, T + 1}, {X + 2, T + 2, X + 2, B - 2},
              {X + 3, T + 2, X + 3, B - 2}, {X + 1, B - 2, X + 5, B - 2}, {X, B - 1, X + 6, B - 1}};
    }
    // Each stroke covers its first point up to, not including, its last.
    std::set<Integer> inverted;
    for (const Seg& s : segs) {
      const Integer dx = (s[2] > s[0]) - (s[2] < s[0]), dy = (s[3] > s[1]) - (s[3] < s[1]);
      for (Integer x = s[0], y = s[1]; x != s[2] || y != s[3]; x += dx, y += dy) {
        const Integer k = y * W + x;
        if (!inverted.erase(k)) inverted.insert(k);
      }
    }
    DrawDragInsertionLine(dc, r, c.Vertical, c.First);
    GdiFlush();
    for (Integer k = 0; k < W * H; ++k) {
      const uint32_t expected = inverted.count(k) ? (~before[k] & 0x00FFFFFFu) : before[k];
      ASSERT_EQ(px[k] & 0x00FFFFFFu, expected & 0x00FFFFFFu) << c.Vertical << c.First << " at " << k % W << "," << k / W;
    }
    DrawDragInsertionLine(dc, r, c.Vertical, c.First);
    GdiFlush();
    for (Integer k = 0; k < W * H; ++k) ASSERT_EQ(px[k] & 0x00FFFFFFu, before[k] & 0x00FFFFFFu);
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
}

TEST(BarDragDrop, ScreenshotOfADragWithItsInsertionLine) {
  TDragFixture f;
  f.Form->SetCaption("Dragging");
  f.Begin(f.Link(0), f.At(f.Link(0)));
  f.MoveTo(f.At(f.Link(2), 0.25));
  ASSERT_TRUE(f.Info()->IsLineVisible());
  // The window surface reaches the screen.
  Pump();
  RECT fr;
  GetWindowRect(f.Form->GetHandle(), &fr);
  EXPECT_TRUE(SaveScreenArea(RECT{fr.left, fr.top, fr.right, fr.top + 120}, "bars-drag-insertion-line.bmp"));
  f.Info()->EndDrag();
}

TEST(BarDragDrop, ASubMenuClosedDuringADragOfItsLinkKeepsItsWindowUntilTheEnd) {
  TDragFixture f;
  f.Manager->SetCustomizing(false);
  auto* file = new TgxBarSubItem(f.Form);
  file->SetCaption("File");
  file->GetItemLinks()->AddItem(f.NewButton("Open"));
  f.Links()->AddItem(file);
  Pump();
  auto* control = dynamic_cast<TgxBarSubItemControl*>(f.Link(4)->GetControl());
  ASSERT_NE(control, nullptr);
  f.Tools->GetControl()->SetSelectedItemControl(control);
  f.Tools->GetControl()->SetPressed(true);
  control->ClickPart(false, false);
  Pump();
  auto* menu = dynamic_cast<TgxBarSubMenuControl*>(file->GetItemLinks()->GetBarControl());
  ASSERT_NE(menu, nullptr);
  const HWND wnd = menu->GetHandle();
  TgxBarItemLink* open = file->GetItemLinks()->GetLink(0);
  f.Begin(open, f.At(open));
  menu->Close();
  EXPECT_EQ(f.Info()->GetKeptWindow(), wnd);
  EXPECT_TRUE(IsWindow(wnd));
  EXPECT_FALSE(IsWindowVisible(wnd));
  f.Info()->EndDrag();
  EXPECT_FALSE(IsWindow(wnd));
  EXPECT_EQ(f.Info()->GetKeptWindow(), nullptr);
}

namespace {

// Posts the messages to the drag's capture window once its loop runs.
void PostIntoTheLoop(std::vector<std::pair<UINT, WPARAM>> Messages) {
  static std::vector<std::pair<UINT, WPARAM>> pending;
  pending = std::move(Messages);
  SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR Id, DWORD) {
    if (!BarDesignController()->Dragging) return;
    KillTimer(nullptr, Id);
    for (auto [msg, w] : pending) PostMessageA(GetCapture(), msg, w, 0);
  });
}

// The cursor and mouse messages two windows get.
struct TMouseLog {
  struct TSeen {
    HWND Wnd;
    UINT Msg;
    LPARAM L;
  };
  static inline std::vector<TSeen> Seen;
  static inline WNDPROC Previous[2] = {};
  template <int Slot>
  static LRESULT CALLBACK Proc(HWND W, UINT M, WPARAM P, LPARAM L) {
    if (M == WM_SETCURSOR || (M >= WM_MOUSEMOVE && M <= WM_MBUTTONDBLCLK) ||
        (M >= WM_NCMOUSEMOVE && M <= WM_NCMBUTTONDBLCLK))
      Seen.push_back({W, M, L});
    return CallWindowProcA(Previous[Slot], W, M, P, L);
  }
  static void Watch(HWND Wnd, int Slot) {
    Previous[Slot] = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Wnd, GWLP_WNDPROC));
    SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Slot == 0 ? &Proc<0> : &Proc<1>));
  }
  static void Unwatch(HWND Wnd, int Slot) {
    SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Previous[Slot]));
  }
};

POINT CentreOf(HWND Wnd) {
  RECT r;
  GetWindowRect(Wnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

TEST(BarDragDrop, TheCommandListsDragDropsItsItemOnAToolbar) {
  TDragFixture f;
  TgxBarButton* item = f.NewButton("New");
  const POINT at = CentreOf(f.Empty->GetControl()->GetHandle());
  SetCursorPos(at.x, at.y);
  // The sub-menu editor learns what is dragged while the drag runs.
  static TgxBarItem* seenByEditor;
  seenByEditor = nullptr;
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR Id, DWORD) {
    if (!BarDesignController()->Dragging) return;
    KillTimer(nullptr, Id);
    seenByEditor = BarServices().DraggedItem();
  });
  PostIntoTheLoop({{WM_MOUSEMOVE, 0}, {WM_LBUTTONUP, 0}});
  BarServices().StartItemDrag(f.Manager, item, nullptr);
  Pump();
  EXPECT_EQ(seenByEditor, item);
  EXPECT_EQ(BarServices().DraggedItem(), nullptr);
  ASSERT_EQ(f.Empty->GetItemLinks()->GetCount(), 1);
  EXPECT_EQ(f.Empty->GetItemLinks()->GetLink(0)->GetItem(), item);
  EXPECT_EQ(f.Info()->GetState(), dsgNone);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(BarDragDrop, AtDesignTimeAnItemDroppedOnTheCategoryListChangesItsCategory) {
  TDragFixture f;
  f.Manager->SetCustomizing(false);
  f.Manager->GetCategories()->Put(0, "File");
  f.Manager->GetCategories()->Add("Edit");
  f.Manager->GetCategories()->Add("View");
  f.Manager->SetDesigning(true);
  f.Manager->SetCustomizing(true);
  TgxBarCustomCustomizationForm* form = GetCustomizationForm();
  ASSERT_NE(form, nullptr);
  form->ShowCommandsPage();
  Pump();
  TListBox* list = form->GetCategoryListBox();
  ASSERT_EQ(list->GetItems()->GetCount(), 3);
  auto rowOnScreen = [&](Integer Row) {
    const TRect r = list->ItemRect(Row);
    POINT p{r.Left + 10, (r.Top + r.Bottom) / 2};
    ClientToScreen(list->GetHandle(), &p);
    return TPoint{p.x, p.y};
  };
  TgxBarItem* item = f.Link(0)->GetItem();
  item->SetCategory(0);
  list->SetItemIndex(0);
  f.Begin(nullptr, f.At(f.Link(0)), item);
  f.MoveTo(rowOnScreen(1));
  EXPECT_EQ(f.Info()->GetState(), dsgCategory);
  EXPECT_EQ(f.Info()->GetStateCursor(), crgxBarDrag);
  EXPECT_FALSE(f.Info()->IsLineVisible());
  EXPECT_EQ(list->GetItemIndex(), 1);
  // Below the rows the item's own category shows again, and nothing drops.
  const TRect last = list->ItemRect(2);
  POINT below{last.Left + 10, last.Bottom + 20};
  ClientToScreen(list->GetHandle(), &below);
  f.MoveTo(TPoint{below.x, below.y});
  EXPECT_EQ(f.Info()->GetState(), dsgNoDrop);
  EXPECT_EQ(list->GetItemIndex(), 0);
  // Back over a toolbar the list keeps it too.
  f.MoveTo(rowOnScreen(2));
  f.MoveTo(f.At(f.Link(2), 0.25));
  EXPECT_EQ(f.Info()->GetState(), dsgCopy);
  EXPECT_EQ(list->GetItemIndex(), 0);
  f.MoveTo(rowOnScreen(2));
  f.Loop({{WM_LBUTTONUP, 0}});
  EXPECT_EQ(item->GetCategory(), 2);
  EXPECT_EQ(f.Captions(), "A,B,C,D");

  // A dragged link does not take part.
  f.Begin(f.Link(1), f.At(f.Link(1)));
  f.MoveTo(rowOnScreen(1));
  EXPECT_NE(f.Info()->GetState(), dsgCategory);
  f.Info()->EndDrag();
  f.Manager->SetCustomizing(false);
  f.Manager->SetDesigning(false);
}

TEST(BarDragDrop, WhileTheFormIsOpenTheMouseOverAChildOwnerReachesItsToolbar) {
  TBarUnitUser unit;
  TForm* form = NewForm<TForm>(nullptr);
  form->SetBounds(100, 100, 400, 300);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(0, 0, 300, 200);
  auto* inner = new TPanel(form);
  inner->SetParent(panel);
  inner->SetBounds(150, 100, 100, 80);
  auto* manager = new TgxBarManager(panel);
  form->Show();
  // The first toolbar takes no drops: the second gets the mouse.
  TgxBar* locked = manager->GetBars()->Add();
  locked->SetCaption("Locked");
  locked->AllowCustomizing = false;
  locked->SetVisible(true);
  TgxBar* bar = manager->GetBars()->Add();
  bar->SetCaption("Tools");
  bar->SetVisible(true);
  Pump();
  ASSERT_NE(bar->GetControl(), nullptr);
  ASSERT_NE(locked->GetControl(), nullptr);
  std::vector<TMouseLog::TSeen>& seen = TMouseLog::Seen;
  seen.clear();
  HWND barWnd = bar->GetControl()->GetHandle();
  HWND lockedWnd = locked->GetControl()->GetHandle();
  TMouseLog::Watch(barWnd, 0);
  TMouseLog::Watch(lockedWnd, 1);
  // What the hook gets for a press: the form's controls are disabled while
  // the customization form is open, so the form itself is the target.
  auto press = [&](POINT Client, HWND Of) {
    MOUSEHOOKSTRUCT data{};
    data.hwnd = form->GetHandle();
    data.pt = Client;
    ClientToScreen(Of, &data.pt);
    data.wHitTestCode = HTCLIENT;
    const LRESULT down = BarMouseHookProc(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&data));
    const LRESULT up = BarMouseHookProc(HC_ACTION, WM_LBUTTONUP, reinterpret_cast<LPARAM>(&data));
    EXPECT_EQ(down, up);
    return down;
  };
  EXPECT_EQ(press(POINT{20, 180}, panel->GetHandle()), 0);  // not customizing
  manager->SetCustomizing(true);
  Pump();
  TgxBarCustomCustomizationForm* customization = GetCustomizationForm();
  ASSERT_NE(customization, nullptr);
  SetForegroundWindow(customization->GetHandle());
  SetActiveWindow(customization->GetHandle());
  Pump();
  seen.clear();
  EXPECT_EQ(press(POINT{20, 180}, panel->GetHandle()), 1);
  // The toolbar is asked for its cursor, then gets the press at the point in
  // its own coordinates.
  POINT at{20, 180};
  ClientToScreen(panel->GetHandle(), &at);
  ScreenToClient(barWnd, &at);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].Wnd, barWnd);
  EXPECT_EQ(seen[0].Msg, UINT(WM_SETCURSOR));
  EXPECT_EQ(HIWORD(seen[0].L), UINT(WM_NCLBUTTONDOWN));
  EXPECT_EQ(seen[1].Wnd, barWnd);
  EXPECT_EQ(seen[1].Msg, UINT(WM_LBUTTONDOWN));
  EXPECT_EQ(static_cast<short>(LOWORD(seen[1].L)), at.x);
  EXPECT_EQ(static_cast<short>(HIWORD(seen[1].L)), at.y);
  for (const TMouseLog::TSeen& s : seen) EXPECT_EQ(s.Wnd, barWnd);
  // Over a child of the owner too; beside the owner the form keeps it.
  EXPECT_EQ(press(POINT{10, 10}, inner->GetHandle()), 1);
  seen.clear();
  EXPECT_EQ(press(POINT{350, 250}, form->GetHandle()), 0);
  EXPECT_TRUE(seen.empty());
  TMouseLog::Unwatch(barWnd, 0);
  TMouseLog::Unwatch(lockedWnd, 1);
  manager->SetCustomizing(false);
  FreeObject(manager);
  FreeObject(form);
}

TEST(BarDragDrop, TheCustomizationFormHidesAndShowsWithItsManagersForm) {
  TDragFixture f;
  TgxBarCustomCustomizationForm* form = GetCustomizationForm();
  ASSERT_NE(form, nullptr);
  Pump();
  ASSERT_TRUE(IsWindowVisible(form->GetHandle()));
  ShowWindow(f.Form->GetHandle(), SW_HIDE);
  Pump();
  EXPECT_FALSE(IsWindowVisible(form->GetHandle()));
  ShowWindow(f.Form->GetHandle(), SW_SHOWNA);
  Pump();
  EXPECT_TRUE(IsWindowVisible(form->GetHandle()));
}

TEST(BarDragDrop, WhichSubMenusTakeDrops) {
  TDragFixture f;
  auto* sub = new TgxBarSubItem(f.Form);
  sub->GetItemLinks()->AddItem(f.NewButton("Open"));
  auto* popup = new TgxBarPopupMenu(f.Form);
  popup->GetItemLinks()->AddItem(f.NewButton("Cut"));
  struct Case {
    TgxBarItemLinks* Links;
    bool AllowCustomizing, Designing, Expected;
  };
  const Case cases[] = {
      {sub->GetItemLinks(), true, false, true},      {sub->GetItemLinks(), false, false, false},
      {sub->GetItemLinks(), false, true, true},      {popup->GetItemLinks(), false, false, true},
  };
  for (const Case& c : cases) {
    sub->AllowCustomizing = c.AllowCustomizing;
    f.Manager->SetDesigning(c.Designing);
    TCustomgxBarControl* menu = c.Links->CreateBarControl();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(AcceptsCustomizationDrop(menu), c.Expected) << c.AllowCustomizing << c.Designing;
    FreeObject(menu);
  }
  f.Manager->SetDesigning(false);
  // The library's own popups never.
  auto* own = new TgxBarCustomizingPopup(f.Manager);
  own->GetItemLinks()->AddItem(f.NewButton("Entry"));
  TCustomgxBarControl* menu = own->GetItemLinks()->CreateBarControl();
  EXPECT_FALSE(AcceptsCustomizationDrop(menu));
  FreeObject(menu);
  FreeObject(own);
}
