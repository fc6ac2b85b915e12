#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Strings.h"
#include "ui/bars/gxBarButtons.h"
#include "ui/bars/gxBarDragDrop.h"
#include "ui/bars/gxBarItemLinks.h"
#include "ui/bars/gxBarManager.h"
#include "ui/bars/gxBarSubItemControl.h"
#include "ui/bars/gxBarSubItems.h"
#include "ui/bars/gxBarSubMenu.h"
#include "ui/bars/gxBarToolbarWindow.h"
#include "ui/bars/gxBarToolbars.h"
#include "ui/bars/gxBarToolkit.h"
#include "ui/bars/tests/BarsTestSupport.h"

using namespace bars_test;

namespace {

// Ends any drag loop that a failing test leaves running.
class TDragWatchdog {
 public:
  TDragWatchdog() { FTimer = SetTimer(nullptr, 0, 1000, Tick); }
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
