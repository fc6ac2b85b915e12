// Long menus under real input: scrolling a menu taller than the screen,
// the expand button of shortened menus, and tearing a menu off.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarHintWindow.h"
#include "gxBarHooks.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarLongMenus.h"
#include "gxBarManager.h"
#include "gxBarSubMenuTearOff.h"
#include "gxBarPainter.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "gxBarViewInfo.h"
#include "Application.h"
#include "Forms.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/foundation/testsupport/MessagePump.h"

using namespace bars_test;

namespace {


void MoveMouse(const TPoint& P) {
  SetCursorPos(P.X, P.Y);
  Pump();
}

// A key through the input queue, left there for a modal loop to take.
void KeyByInput(WORD Key, bool Up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = Key;
  in.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof(in));
}

// A move through the input queue (a modal loop with the capture sees it).
void MoveMouseByInput(const TPoint& P) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  in.mi.dx = MulDiv(P.X, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  in.mi.dy = MulDiv(P.Y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  SendInput(1, &in, sizeof(in));
}

void MouseButton(bool Up) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = Up ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &in, sizeof(in));
}

class TQuickHintWindow : public TgxBarHintWindow {
 public:
  using TgxBarHintWindow::TgxBarHintWindow;
  Integer GetShowPause() override { return 60; }
  Integer GetHidePause() override { return 5000; }
};

struct TQuickHints : TBarServicesStandIn {
  TgxBarHintWindow* CreateHintWindow() override { return new TQuickHintWindow(nullptr); }
};

String ShownHint() {
  TgxBarHintWindow* w = BarHintWindow();
  if (w == nullptr || !w->HandleAllocated() || !IsWindowVisible(w->GetHandle())) return "<none>";
  auto* info = dynamic_cast<TgxBarHintViewInfo*>(w->GetViewInfo());
  return info != nullptr ? info->GetText() : String();
}

// Steps of input run from a thread timer, so that they also reach a modal
// loop the first step starts. A step returns false while what it waits for
// has not come yet (input comes late on a busy machine) and runs again at the
// next tick; past a generous bound the script goes on regardless, so that a
// loop still ends and the test's checks tell what was missing.
class TInputScript {
 public:
  using TStep = std::function<bool()>;
  explicit TInputScript(std::vector<TStep> Steps) : FSteps(std::move(Steps)) {
    gScript = this;
    FStepStart = GetTickCount();
    FTimer = SetTimer(nullptr, 0, 40, Tick);
  }
  ~TInputScript() {
    KillTimer(nullptr, FTimer);
    gScript = nullptr;
  }
  bool Done() const { return FNext >= FSteps.size(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    TInputScript* s = gScript;
    if (s == nullptr || s->Done()) return;
    if (!s->FSteps[s->FNext]() && GetTickCount() - s->FStepStart < DWORD(GenerousWaitMs)) return;
    ++s->FNext;
    s->FStepStart = GetTickCount();
  }
  static inline TInputScript* gScript = nullptr;
  std::vector<TStep> FSteps;
  size_t FNext = 0;
  DWORD FStepStart = 0;
  UINT_PTR FTimer = 0;
};

// An input step that waits for nothing.
template <typename F>
TInputScript::TStep Act(F Action) {
  return [Action] {
    Action();
    return true;
  };
}

// A form whose main menu has "File" with Count numbered buttons.
struct TLongMenuFixture {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  TgxBar* Main;
  TgxBarSubItem* File;
  std::vector<TgxBarButton*> Buttons;
  TMenuCloser Closer{MenuWatchdogMs};

  explicit TLongMenuFixture(Integer Count) {
    Form->SetBounds(100, 100, 500, 300);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    Manager->SetShowHint(false);
    Manager->SetMenuAnimations(maNone);
    File = new TgxBarSubItem(Form);
    File->SetCaption("&File");
    for (Integer i = 0; i < Count; ++i) Buttons.push_back(AddButton(File->GetItemLinks(), "Item " + IntToStr(i)));
    Main = Manager->GetBars()->Add();
    Main->SetCaption("Menu");
    Main->SetIsMainMenu(true);
    Manager->SetMainMenuBar(Main);
    Main->GetItemLinks()->AddItem(File);
    Form->Show();
    Main->SetDockingStyle(dsTop);
    Main->SetVisible(true);
    SetForegroundWindow(Form->GetHandle());
    ::SetFocus(Form->GetHandle());
    // Menus open away from the mouse.
    MoveMouse(TPoint{1200, 1000});
  }
  ~TLongMenuFixture() {
    TMenuCloser::CloseOpenMenus();
    for (WORD k : {VK_MENU, VK_SHIFT, VK_CONTROL})
      if (GetAsyncKeyState(k) < 0) SendKey(k, true);
    if (GetAsyncKeyState(VK_LBUTTON) < 0) MouseButton(true);
    Pump();
    FreeObject(Manager);
    FreeObject(Form);
  }
  TgxBarButton* AddButton(TgxBarItemLinks* Links, const String& Caption) {
    auto* b = new TgxBarButton(Form);
    b->SetCaption(Caption);
    Links->AddItem(b);
    return b;
  }
  void AltF() {
    // A hint or a floating toolbar may have taken the activation.
    SetForegroundWindow(Form->GetHandle());
    ::SetFocus(Form->GetHandle());
    Pump();
    SendKey(VK_MENU, false);
    SendKey('F', false);
    SendKey('F', true);
    SendKey(VK_MENU, true);
  }
  TgxBarSubMenuControl* Menu() {
    return dynamic_cast<TgxBarSubMenuControl*>(File->GetItemLinks()->GetBarControl());
  }
  TgxBarControl* MainBar() { return Main->GetControl(); }
  // A client point of the menu on the screen.
  TPoint OnScreen(const TRect& R) {
    return Menu()->ClientToScreen(TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2});
  }
  Integer SelectedIndex() {
    TgxBarSubMenuControl* m = Menu();
    return m != nullptr && m->GetSelectedLink() != nullptr ? File->GetItemLinks()->VisibleIndexOf(m->GetSelectedLink())
                                                          : -1;
  }
  // The links that show a row (not under an arrow).
  std::vector<Integer> ShownIndexes() {
    std::vector<Integer> shown;
    TCustomgxBarControlViewInfo* info = Menu()->GetViewInfo();
    for (Integer i = 0; i < info->ItemViewInfoCount(); ++i)
      shown.push_back(File->GetItemLinks()->VisibleIndexOf(info->ItemViewInfos(i)->GetControl()->GetItemLink()));
    return shown;
  }
};

}  // namespace

// ---------------------------------------------------------------- scrolling

TEST(BarLongMenus, AMenuTallerThanTheScreenShowsArrowsAndScrollsWhileTheMouseRests) {
  TLongMenuFixture f(80);
  f.AltF();
  TgxBarSubMenuControl* menu = f.Menu();
  ASSERT_NE(menu, nullptr);
  RECT wr;
  GetWindowRect(menu->GetHandle(), &wr);
  EXPECT_LE(wr.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_FALSE(menu->IsTopArrowShown());
  ASSERT_TRUE(menu->IsBottomArrowShown());
  const std::vector<Integer> first = f.ShownIndexes();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), 0);
  EXPECT_LT(first.back(), 79);
  SaveScreenArea(wr, "bars-scrolling-menu.bmp");

  // Resting on the bottom arrow steps one link per tick.
  MoveMouse(f.OnScreen(menu->GetScrollArrowRect(true)));
  EXPECT_TRUE(menu->IsScrolling());
  EXPECT_EQ(menu->GetSelectedLink(), nullptr);
  // Each value it takes, seen after every message: a late pump may serve
  // several ticks at once.
  std::vector<Integer> tops;
  ASSERT_TRUE(WaitUntil([&] {
    MSG msg;
    while (menu->GetTopIndex() < 4 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (menu->GetTopIndex() != (tops.empty() ? 0 : tops.back())) tops.push_back(menu->GetTopIndex());
    }
    return menu->GetTopIndex() >= 4;
  }));
  EXPECT_EQ(tops, (std::vector<Integer>{1, 2, 3, 4}));
  EXPECT_TRUE(menu->IsTopArrowShown());
  // The top arrow covers the row at TopIndex.
  EXPECT_EQ(f.ShownIndexes().front(), menu->GetTopIndex() + 1);

  // Off the arrow it stops, and hot tracking resumes.
  const TRect middle = menu->GetItemsRect();
  MoveMouse(f.OnScreen(TRect{middle.Left, middle.Top + middle.Height() / 2, middle.Right, middle.Top + middle.Height() / 2 + 1}));
  EXPECT_FALSE(menu->IsScrolling());
  const Integer stopped = menu->GetTopIndex();
  PumpFor(300);
  EXPECT_EQ(menu->GetTopIndex(), stopped);
  EXPECT_NE(menu->GetSelectedLink(), nullptr);

  // The top arrow scrolls back.
  MoveMouse(f.OnScreen(menu->GetScrollArrowRect(false)));
  ASSERT_TRUE(PumpUntil([&] { return menu->GetTopIndex() == 0; }));
  EXPECT_FALSE(menu->IsTopArrowShown());
  EXPECT_TRUE(PumpUntil([&] { return !menu->IsScrolling(); })) << "no arrow left under the mouse";
}

TEST(BarLongMenus, EveryLookDrawsTheArrowsOverTheRowsTheyCover) {
  struct TCase {
    TgxBarManagerStyle Style;
    const char* Shot;
  };
  for (const TCase c : {TCase{bmsStandard, "bars-scrolling-menu-standard.bmp"},
                        TCase{bmsEnhanced, "bars-scrolling-menu-enhanced.bmp"},
                        TCase{bmsFlat, "bars-scrolling-menu-flat.bmp"},
                        TCase{bmsOffice11, "bars-scrolling-menu-office11.bmp"},
                        TCase{bmsXP, "bars-scrolling-menu-xp.bmp"}}) {
    SCOPED_TRACE(c.Shot);
    TLongMenuFixture f(80);
    f.Manager->SetStyle(c.Style);
    f.AltF();
    TgxBarSubMenuControl* menu = f.Menu();
    ASSERT_NE(menu, nullptr);
    menu->SetTopIndex(3);
    RedrawWindow(menu->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    ASSERT_TRUE(menu->IsTopArrowShown());
    ASSERT_TRUE(menu->IsBottomArrowShown());
    HDC dc = GetDC(menu->GetHandle());
    for (bool bottom : {false, true}) {
      const TRect r = menu->GetScrollArrowRect(bottom);
      Integer arrow = 0, text = 0;
      for (Integer y = r.Top; y < r.Bottom; ++y)
        for (Integer x = r.Left; x < r.Right; ++x) {
          const COLORREF p = GetPixel(dc, x, y);
          // The arrow alone, no caption of the row it covers.
          arrow += p == ColorToRGB(clBtnText) && x > r.Left + r.Width() / 3 && x < r.Right - r.Width() / 3 ? 1 : 0;
          text += p == ColorToRGB(clBtnText) && (x <= r.Left + r.Width() / 3 || x >= r.Right - r.Width() / 3) ? 1 : 0;
        }
      EXPECT_GT(arrow, 3) << (bottom ? "bottom" : "top");
      EXPECT_EQ(text, 0) << (bottom ? "bottom" : "top");
    }
    ReleaseDC(menu->GetHandle(), dc);
    RECT wr;
    GetWindowRect(menu->GetHandle(), &wr);
    SaveScreenArea(RECT{wr.left, wr.top, wr.right, wr.top + 120}, c.Shot);
  }
}

TEST(BarLongMenus, AKeyboardSelectionScrollsIntoViewAndTheWheelLeavesTheMenuAlone) {
  TLongMenuFixture f(80);
  f.AltF();
  TgxBarSubMenuControl* menu = f.Menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(f.SelectedIndex(), 0);

  // Up from the first link wraps to the last: the end of the menu shows.
  TapKey(VK_UP);
  ASSERT_EQ(f.SelectedIndex(), 79);
  EXPECT_FALSE(menu->IsBottomArrowShown());
  EXPECT_TRUE(menu->IsTopArrowShown());
  EXPECT_EQ(f.ShownIndexes().back(), 79);
  const TRect last = f.File->GetItemLinks()->VisibleLinks(79)->GetItemRect();
  EXPECT_LE(last.Bottom, menu->GetItemsRect().Bottom);

  // Down wraps to the first and Up goes past the first shown row.
  TapKey(VK_DOWN);
  ASSERT_EQ(f.SelectedIndex(), 0);
  EXPECT_EQ(menu->GetTopIndex(), 0);
  const Integer lastShown = f.ShownIndexes().back();
  for (Integer i = 0; i <= lastShown; ++i) TapKey(VK_DOWN);
  ASSERT_EQ(f.SelectedIndex(), lastShown + 1);
  EXPECT_EQ(f.ShownIndexes().back(), lastShown + 1) << "one step, not a page";
  const Integer top = menu->GetTopIndex();
  TapKey(VK_UP);
  EXPECT_EQ(menu->GetTopIndex(), top);

  // The wheel is the hook's: the open menu neither scrolls nor closes.
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  in.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
  MoveMouse(f.OnScreen(menu->GetItemsRect()));
  SendInput(1, &in, sizeof(in));
  PumpFor(100);
  ASSERT_EQ(f.Menu(), menu);
  EXPECT_EQ(menu->GetTopIndex(), top);
}

TEST(BarLongMenus, NoEmptySpaceStaysAtTheBottomWhenTheMenuIsLaidOutAgain) {
  TLongMenuFixture f(80);
  f.AltF();
  TgxBarSubMenuControl* menu = f.Menu();
  ASSERT_NE(menu, nullptr);
  TapKey(VK_UP);
  const Integer scrolled = menu->GetTopIndex();
  ASSERT_GT(scrolled, 0);
  // Three links go from the end; the menu, still as tall as the screen
  // allows, scrolls up.
  for (Integer i = 0; i < 3; ++i) f.Buttons[79 - i]->DeleteAllLinks();
  menu->RebuildLayout(true);
  Pump();

  EXPECT_LT(menu->GetTopIndex(), scrolled);
  EXPECT_FALSE(menu->IsBottomArrowShown());
  const std::vector<Integer> shown = f.ShownIndexes();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), 76);
  const TRect last = f.File->GetItemLinks()->VisibleLinks(76)->GetItemRect();
  EXPECT_LT(menu->GetItemsRect().Bottom - last.Bottom, last.Height()) << "at most a part of a row is left";
}

// ---------------------------------------------------------------- the expand button

namespace {

// Item 0 used often: shortened, the menu shows it and the expand button.
struct TShortMenuFixture : TLongMenuFixture {
  TShortMenuFixture() : TLongMenuFixture(4) {
    Manager->SetStyle(bmsEnhanced);
    Manager->SetMostRecentItemsPercents(10);
    for (Integer i = 0; i < 10; ++i) File->GetItemLinks()->GetLink(0)->MakeRecentlyUsed(true);
    Pump();
  }
};

}  // namespace

TEST(BarLongMenus, TheExpandButtonShowsChevronsItsHintAndExpandsOnClick) {
  TQuickHints quick;
  TShortMenuFixture f;
  f.Manager->SetShowHint(true);
  f.Manager->SetShowFullMenusAfterDelay(false);
  f.AltF();
  TgxBarSubMenuControl* menu = f.Menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->HasMark());
  const TRect button = menu->GetMarkRect();
  EXPECT_EQ(button.Height(), menu->GetMarkSizeIfShown());
  EXPECT_GE(button.Top, f.File->GetItemLinks()->VisibleLinks(0)->GetItemRect().Bottom);
  RECT wr;
  GetWindowRect(menu->GetHandle(), &wr);
  SaveScreenArea(wr, "bars-shortened-menu-expand-button.bmp");
  SaveScreenOfForm(f.Form->GetHandle(), menu->GetHandle(), "bars-shortened-menu-on-form.bmp");
  HDC dc = GetWindowDC(menu->GetHandle());
  auto countIn = [&](const TRect& R, COLORREF C) {
    Integer n = 0;
    const TPoint o = menu->ClientOffset();
    for (Integer y = R.Top; y < R.Bottom; ++y)
      for (Integer x = R.Left; x < R.Right; ++x) n += GetPixel(dc, x + o.X, y + o.Y) == C ? 1 : 0;
    return n;
  };
  EXPECT_GT(countIn(button, ColorToRGB(clBtnText)), 4) << "the chevrons";

  // Hot under the mouse: its frame and, without the delayed expansion, the hint.
  MoveMouse(f.OnScreen(button));
  EXPECT_EQ(menu->GetMarkState(), 1);
  Pump();
  EXPECT_GT(countIn(button, ColorToRGB(GetLightBrushColor())), 0) << "the hot button's light face";
  EXPECT_TRUE(PumpUntil([] { return ShownHint() == "Expand (Ctrl-Down)"; }));
  ReleaseDC(menu->GetHandle(), dc);
  // Moving on inside the menu takes the hint away.
  TPoint further = f.OnScreen(button);
  ++further.X;
  MoveMouse(further);
  EXPECT_TRUE(PumpUntil([] { return ShownHint() == "<none>"; }));

  // A click expands; the rarely used links lie on the light brush. (The
  // hint goes first: under Wine it would take the click.)
  BarManagerHideHint(f.Manager);
  ClickAt(f.OnScreen(button));
  ASSERT_EQ(f.Menu(), menu);
  EXPECT_EQ(f.File->GetItemLinks()->VisibleCount(), 4);
  EXPECT_FALSE(menu->HasMark());
  // The row now under the mouse would be drawn hot.
  menu->SetSelectedItemControl(nullptr);
  RedrawWindow(menu->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  dc = GetDC(menu->GetHandle());
  auto pixelRight = [&](Integer Index) {
    const TRect r = f.File->GetItemLinks()->VisibleLinks(Index)->GetItemRect();
    return GetPixel(dc, r.Right - 2, r.Top + r.Height() / 2);
  };
  EXPECT_TRUE(f.Buttons[1]->Links(0)->GetControl()->NonRecent);
  EXPECT_EQ(pixelRight(1), ColorToRGB(GetLightBrushColor()));
  EXPECT_EQ(pixelRight(3), ColorToRGB(GetLightBrushColor()));
  EXPECT_NE(pixelRight(0), ColorToRGB(GetLightBrushColor())) << "the recent link keeps the menu's brush";
  ReleaseDC(menu->GetHandle(), dc);
  SaveScreenArea(RECT{wr.left, wr.top, wr.right, wr.top + 200}, "bars-expanded-menu-non-recent.bmp");
}

// With 256 colours or fewer the light brush is the one entry of a palette
// of the menu's own; with more it is a plain colour.
TEST(BarLongMenus, OnAPaletteScreenTheLightBrushIsAPaletteEntry) {
  for (const Integer bits : {8, 24}) {
    ForceBarScreenBitsPerPixel(bits);
    TScopeExit unforce([] { ForceBarScreenBitsPerPixel(std::nullopt); });
    TShortMenuFixture f;
    f.AltF();
    TgxBarSubMenuControl* menu = f.Menu();
    ASSERT_NE(menu, nullptr);
    ExpandMenu(menu);
    ASSERT_EQ(f.Menu(), menu);
    RedrawWindow(menu->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    HPALETTE palette = menu->GetLightPalette();
    if (bits > 8) {
      EXPECT_EQ(palette, nullptr);
      continue;
    }
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entry{};
    ASSERT_EQ(GetPaletteEntries(palette, 0, 1, &entry), 1u);
    EXPECT_EQ(RGB(entry.peRed, entry.peGreen, entry.peBlue), ColorToRGB(GetLightBrushColor()));
    EXPECT_EQ(GetPaletteEntries(palette, 1, 1, &entry), 0u) << "one entry";
  }
}

TEST(BarLongMenus, WithTheDelayTheHotButtonExpandsAfterTheHintPause) {
  TQuickHints quick;
  TShortMenuFixture f;
  f.Manager->SetShowHint(true);
  ASSERT_TRUE(f.Manager->GetShowFullMenusAfterDelay());
  f.AltF();
  TgxBarSubMenuControl* menu = f.Menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->HasMark());
  MoveMouse(f.OnScreen(menu->GetMarkRect()));
  EXPECT_EQ(menu->GetMarkState(), 1);
  EXPECT_TRUE(PumpUntil([&] { return f.File->GetItemLinks()->VisibleCount() == 4; }));
  EXPECT_NE(ShownHint(), "Expand (Ctrl-Down)");
}

TEST(BarLongMenus, AMenuOpenedAboveItsItemStaysAboveItWhenItExpands) {
  TLongMenuFixture f(10);
  f.Manager->SetStyle(bmsEnhanced);
  f.Manager->SetMostRecentItemsPercents(10);
  for (Integer i = 0; i < 10; ++i) f.File->GetItemLinks()->GetLink(0)->MakeRecentlyUsed(true);
  // The menu bar ends a little above the screen's bottom: even the
  // shortened menu opens above it.
  RECT bar;
  GetWindowRect(f.MainBar()->GetHandle(), &bar);
  f.Form->SetTop(f.Form->GetTop() + (GetSystemMetrics(SM_CYSCREEN) - 20) - bar.bottom);
  Pump();
  GetWindowRect(f.MainBar()->GetHandle(), &bar);
  f.AltF();
  TgxBarSubMenuControl* menu = f.Menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->HasMark());
  RECT before;
  GetWindowRect(menu->GetHandle(), &before);
  ASSERT_LE(before.bottom, bar.bottom) << "opened above";
  SendKey(VK_CONTROL, false);
  TapKey(VK_DOWN);
  SendKey(VK_CONTROL, true);
  ASSERT_EQ(f.File->GetItemLinks()->VisibleCount(), 10);
  RECT after;
  GetWindowRect(menu->GetHandle(), &after);
  EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
  EXPECT_EQ(after.bottom, before.bottom) << "it grows upwards from the same edge";
}

// ---------------------------------------------------------------- tear-off

namespace {

// File is detachable into the hidden toolbar "File bar".
struct TTearOffFixture : TLongMenuFixture {
  TgxBar* Bar;
  TTearOffFixture() : TLongMenuFixture(3) {
    Bar = Manager->GetBars()->Add();
    Bar->SetCaption("File bar");
    AddButton(Bar->GetItemLinks(), "Torn");
    Bar->SetDockingStyle(dsNone);
    Bar->SetVisible(false);
    File->SetDetachable(true);
    File->SetDetachingBar(Bar->GetIndex());
    File->OnDetaching = [this](TObject*) { ++Detaching; };
    Pump();
  }
  Integer Detaching = 0;
  TPoint StripCentre() { return OnScreen(Menu()->GetDetachCaptionRect()); }
  bool BarShown() {
    return Bar->GetVisible() && Bar->GetControl() != nullptr && Bar->GetControl()->HandleAllocated() &&
           IsWindowVisible(Bar->GetControl()->GetHandle());
  }
  // Presses on the strip and, once the press has reached the menu (a drag
  // loop, if one starts, runs by then), the rest of the input from a timer.
  void Drag(std::vector<TInputScript::TStep> Steps) {
    MoveMouse(StripCentre());
    MouseButton(false);
    const Integer before = Detaching;
    Steps.insert(Steps.begin(), [this, before] { return Detaching > before; });
    TInputScript script(std::move(Steps));
    EXPECT_TRUE(PumpUntil([&] { return script.Done(); }));
    PumpFor(50);
  }
};

}  // namespace

TEST(BarLongMenus, TheCaptionStripOfADetachableMenuShowsItsHintAndCursor) {
  TQuickHints quick;
  TTearOffFixture f;
  f.Manager->SetShowHint(true);
  f.AltF();
  TgxBarSubMenuControl* menu = f.Menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->IsDetachable());
  const Integer h = menu->GetDetachCaptionHeight();
  EXPECT_GT(h, 0);
  // The strip lies inside the whole frame, the inner border included.
  EXPECT_EQ(menu->GetBorderRect(true).Top, menu->GetPainter()->GetMenuBorderSize() + h);
  const TRect strip = menu->GetDetachCaptionRect();
  EXPECT_LT(strip.Bottom, 1) << "above the client area";
  EXPECT_FALSE(menu->GetDetachCaptionSelected());
  MoveMouse(f.StripCentre());
  EXPECT_TRUE(menu->GetDetachCaptionSelected());
  EXPECT_EQ(::GetCursor(), Screen->GetCursors(crSizeAll));
  EXPECT_TRUE(PumpUntil([] { return ShownHint() == "Drag to make this menu float"; }));
  RECT wr;
  GetWindowRect(menu->GetHandle(), &wr);
  SaveScreenArea(wr, "bars-tear-off-strip.bmp");
  MoveMouse(f.OnScreen(menu->GetItemsRect()));
  EXPECT_FALSE(menu->GetDetachCaptionSelected());

  // A menu whose parent lacks behaviour bit 0x01, or whose sub-item is not
  // detachable, has no strip.
  BarManagerHideHint(f.Manager);
  TMenuCloser::CloseOpenMenus();
  f.File->SetDetachable(false);
  f.MainBar()->LeaveBar();
  f.AltF();

  ASSERT_NE(f.Menu(), nullptr);
  EXPECT_FALSE(f.Menu()->IsDetachable());
  EXPECT_EQ(f.Menu()->GetDetachCaptionHeight(), 0);
}

TEST(BarLongMenus, DraggingTheStripAwayFloatsTheToolbarUnderTheCursor) {
  TTearOffFixture f;
  f.AltF();
  ASSERT_NE(f.Menu(), nullptr);
  const TPoint start = f.StripCentre();
  const TPoint away{start.X + 40, start.Y + 120};
  bool shownWhileDragging = false;
  f.Drag({Act([&] { MoveMouseByInput(TPoint{start.X, start.Y + 10}); }),
          Act([&] { MoveMouseByInput(away); }),
          [&] { return shownWhileDragging = f.BarShown() && f.Menu() == nullptr; },
          Act([&] { MouseButton(true); })});
  EXPECT_EQ(f.Detaching, 1);
  EXPECT_TRUE(shownWhileDragging);
  EXPECT_EQ(f.Menu(), nullptr);
  ASSERT_TRUE(f.BarShown());
  EXPECT_EQ(f.Bar->GetDockingStyle(), dsNone);
  RECT r;
  GetWindowRect(f.Bar->GetControl()->GetHandle(), &r);
  EXPECT_NEAR((r.left + r.right) / 2, away.X, 1) << "the cursor at the middle of its top";
  EXPECT_GT(away.Y, r.top);
  EXPECT_LT(away.Y - r.top, 20);
  EXPECT_EQ(f.Bar->GetFloatLeft(), r.left) << "the place is stored";
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(BarLongMenus, DraggingBackOrEscapeReopensTheMenuAndHidesTheToolbar) {
  TTearOffFixture f;
  struct TCase {
    const char* Name;
    bool Escape;
  };
  for (const TCase c : {TCase{"back", false}, TCase{"escape", true}}) {
    SCOPED_TRACE(c.Name);
    f.AltF();
    ASSERT_NE(f.Menu(), nullptr);
    const TPoint start = f.StripCentre();
    bool floated = false;
    std::vector<TInputScript::TStep> steps{Act([&] { MoveMouseByInput(TPoint{start.X, start.Y + 150}); }),
                                           [&] { return floated = f.BarShown(); }};
    if (c.Escape) {
      steps.push_back(Act([] { KeyByInput(VK_ESCAPE, false); }));
      steps.push_back(Act([] { KeyByInput(VK_ESCAPE, true); }));
    } else {
      // Back within reach of the strip, beside the menu (not over an item).
      const Integer half = f.Menu()->GetDetachCaptionRect().Width() / 2;
      steps.push_back(Act([&, half] { MoveMouseByInput(TPoint{start.X + half + 10, start.Y}); }));
    }
    steps.push_back(Act([] { MouseButton(true); }));
    f.Drag(steps);
    EXPECT_TRUE(floated);
    EXPECT_FALSE(f.BarShown());
    ASSERT_NE(f.Menu(), nullptr) << "the menu opens again";
    EXPECT_EQ(GetCapture(), nullptr);
    TMenuCloser::CloseOpenMenus();
    f.MainBar()->LeaveBar();
    Pump();
  }
}

TEST(BarLongMenus, AToolbarAtTheRootOfTheChainDoesNotTearOff) {
  TTearOffFixture f;
  f.File->SetDetachingBar(f.Main->GetIndex());
  f.AltF();
  ASSERT_NE(f.Menu(), nullptr);
  const TPoint start = f.StripCentre();
  f.Drag({Act([&] { MoveMouseByInput(TPoint{start.X, start.Y + 150}); }), Act([] { MouseButton(true); })});
  EXPECT_EQ(f.Detaching, 1) << "the event still fires";
  EXPECT_NE(f.Menu(), nullptr);
  EXPECT_EQ(f.Main->GetDockingStyle(), dsTop);
}
