#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gxBarControl.h"
#include "gxBarEditControls.h"
#include "gxBarEditItems.h"
#include "gxBarHooks.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Application.h"
#include "Forms.h"
#include "WindowHook.h"
#include "platform/rtl/Exceptions.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/EditBarFixture.h"
#include "ui/bars/testsupport/MDIFrame.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/foundation/testsupport/PaintSurface.h"
#include "uiStyles.h"

using namespace bars_test;

namespace {

// The screen under both windows, saved under the build folder's
// screenshots (tests run two folders below it).
void SaveScreenRect(HWND A, HWND B, const char* FileName) {
  RECT a, b, u;
  GetWindowRect(A, &a);
  GetWindowRect(B, &b);
  UnionRect(&u, &a, &b);
  SaveScreenArea(u, FileName);
}

TEST(BarEditControls, TheLiveEditShowsOnlyWhileEditing) {
  TEditBarFixture f(8);
  TgxBarEditControl* c = f.EditControl();
  ASSERT_NE(c, nullptr);
  HWND inner = c->GetInnerWindow();
  ASSERT_NE(inner, nullptr);
  EXPECT_FALSE(IsWindowVisible(inner));
  EXPECT_TRUE(c->DrawsText());
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(inner, GWL_STYLE)) & 0x40000084u, 0x40000084u);

  inner = f.StartEditing();
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(IsWindowVisible(inner));
  EXPECT_TRUE(f.EditControl()->GetFocused());
  EXPECT_FALSE(f.EditControl()->DrawsText());
  EXPECT_EQ(GetFocus(), inner);
  EXPECT_EQ(f.InnerText(inner), "hello");
  EXPECT_EQ(SendMessageA(inner, EM_GETLIMITTEXT, 0, 0), 8);
  DWORD from = 1, to = 0;
  SendMessageA(inner, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 5u);
  EXPECT_EQ(GetWindowLongA(inner, GWL_STYLE) & ES_READONLY, 0);
}

TEST(BarEditControls, EnterStoresEscapeDoesNot) {
  TEditBarFixture f;
  HWND other = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 150, 100, 20, f.Form->GetHandle(), nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  SetFocus(other);
  HWND inner = f.StartEditing();
  ASSERT_NE(inner, nullptr);
  SetWindowTextA(inner, "world");
  TapKey(VK_RETURN);
  EXPECT_EQ(f.Edit->GetText(), "world");
  EXPECT_EQ(f.Events, (std::vector<std::string>{"change:world"}));
  EXPECT_FALSE(IsWindowVisible(inner));
  EXPECT_FALSE(f.EditControl()->GetFocused());
  EXPECT_FALSE(f.Toolbar()->GetActive());
  // The focus goes back where it was.
  EXPECT_EQ(GetFocus(), other);

  inner = f.StartEditing();
  SetWindowTextA(inner, "lost");
  TapKey(VK_ESCAPE);
  EXPECT_EQ(f.Edit->GetText(), "world");
  EXPECT_FALSE(f.EditControl()->GetFocused());
}

TEST(BarEditControls, LeavingStoresOnlyWithAlwaysSaveText) {
  for (bool always : {false, true}) {
    TEditBarFixture f;
    f.Manager->AlwaysSaveText = always;
    HWND inner = f.StartEditing();
    ASSERT_NE(inner, nullptr);
    SetWindowTextA(inner, "left");
    SetFocus(f.Form->GetHandle());
    Pump();
    EXPECT_FALSE(f.EditControl()->GetFocused()) << always;
    EXPECT_EQ(f.Edit->GetText(), always ? "left" : "hello") << always;
  }
  // With AlwaysSaveText, Escape alone still leaves without storing.
  TEditBarFixture f;
  f.Manager->AlwaysSaveText = true;
  HWND inner = f.StartEditing();
  SetWindowTextA(inner, "esc");
  TapKey(VK_ESCAPE);
  EXPECT_EQ(f.Edit->GetText(), "hello");
}

TEST(BarEditControls, FocusStartsEditingOnAToolbarOnly) {
  TEditBarFixture f;
  f.Edit->Focus(true);
  ASSERT_NE(f.EditControl(), nullptr);
  EXPECT_TRUE(f.EditControl()->GetFocused());
  EXPECT_EQ(GetFocus(), f.EditControl()->GetInnerWindow());
  SetFocus(f.Form->GetHandle());
  Pump();

  auto* menuEdit = new TgxBarEdit(f.Form);
  auto links = std::make_unique<TgxBarItemLinks>(f.Manager);
  links->AddItem(menuEdit);
  auto* menu = new TgxBarSubMenuControl(f.Manager);
  menu->AssignItemLinks(links.get());
  menu->HandleNeeded();
  menu->CreateLinkControls();
  ASSERT_NE(dynamic_cast<TgxBarWinControl*>(links->GetLink(0)->GetControl()), nullptr);
  EXPECT_THROW(menuEdit->Focus(false), EInvalidCast);
  // Only shown links: the hidden menu is passed over.
  EXPECT_NO_THROW(menuEdit->Focus(true));
  FreeObject(menu);
}

TEST(BarEditControls, EditingInAMenu) {
  TEditBarFixture f;
  auto* menuEdit = new TgxBarEdit(f.Form);
  menuEdit->SetCaption("Name");
  menuEdit->SetText("abc");
  TMenuCloser closer(MenuWatchdogMs);
  TgxBarSubItem* sub = f.OpenMenuOf({menuEdit});
  auto* menu = dynamic_cast<TgxBarSubMenuControl*>(sub->GetItemLinks()->GetBarControl());
  ASSERT_NE(menu, nullptr);
  auto* c = dynamic_cast<TgxBarEditControl*>(sub->GetItemLinks()->GetLink(0)->GetControl());
  ASSERT_NE(c, nullptr);
  // The open menu takes the wheel while nothing edits.
  MOUSEHOOKSTRUCT over{};
  over.hwnd = menu->GetHandle();
  EXPECT_EQ(BarMouseHookProc(HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&over)), 1);
  // A menu always shows the caption.
  EXPECT_TRUE(c->GetViewStructure().Contains(vsCaption));
  TRect box;
  c->GetEditRect(box);
  POINT p{(box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2};
  ClientToScreen(menu->GetHandle(), &p);
  ClickAt(TPoint{p.x, p.y});
  ASSERT_TRUE(c->GetFocused());
  HWND inner = c->GetInnerWindow();
  EXPECT_TRUE(IsWindowVisible(inner));
  EXPECT_EQ(GetFocus(), inner);
  // The wheel stays with the edit while it edits in the open menu.
  MOUSEHOOKSTRUCT wheel{};
  wheel.hwnd = inner;
  EXPECT_EQ(BarMouseHookProc(HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&wheel)), 0);
  SetWindowTextA(inner, "xyz");
  TapKey(VK_RETURN);
  EXPECT_EQ(menuEdit->GetText(), "xyz");
  // Enter closes the menus.
  EXPECT_EQ(sub->GetItemLinks()->GetBarControl(), nullptr);
}

TEST(BarEditControls, TheLiveEditTakesTheTextAreaStyleColour) {
  TEditBarFixture f;
  auto* style = new TuiStyle(f.Form);
  style->SetColor(static_cast<TColor>(RGB(255, 255, 0)));
  f.Edit->SetStyleEdit(style);
  Pump();
  HWND inner = f.StartEditing();
  ASSERT_NE(inner, nullptr);
  SetWindowTextA(inner, "");
  InvalidateRect(inner, nullptr, TRUE);
  UpdateWindow(inner);
  RECT r;
  GetClientRect(inner, &r);
  HDC dc = GetDC(inner);
  const COLORREF px = GetPixel(dc, r.right - 3, r.bottom / 2);
  ReleaseDC(inner, dc);
  EXPECT_EQ(px, RGB(255, 255, 0));
  f.Edit->SetStyleEdit(nullptr);
}

TEST(BarEditControls, ReadOnlyEditKeepsItsWindowReadOnly) {
  TEditBarFixture f;
  f.Edit->SetReadOnly(true);
  HWND inner = f.StartEditing();
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(GetWindowLongA(inner, GWL_STYLE) & ES_READONLY, 0);
}

TEST(BarEditControls, LongTextRoundTrips) {
  TEditBarFixture f;
  HWND inner = f.StartEditing();
  ASSERT_NE(inner, nullptr);
  String text;
  for (int i = 0; i < 400; ++i) text += static_cast<char>('a' + i % 26);
  SetWindowTextA(inner, text.c_str());
  EXPECT_EQ(f.EditControl()->GetInnerText().size(), 400u);
  TapKey(VK_RETURN);
  EXPECT_EQ(f.Edit->GetText(), text);
}

TEST(BarEditControls, CaptionClickFocusesTheEdit) {
  TEditBarFixture f;
  f.Edit->SetShowCaption(true);
  Pump();
  TgxBarEditControl* c = f.EditControl();
  ASSERT_NE(c, nullptr);
  c->CalcParts();
  TRect caption = c->GetViewInfo()->GetBounds();
  TRect box;
  c->GetEditRect(box);
  ASSERT_GT(box.Left, caption.Left + 4);
  ClickAt(f.ScreenOf(c, TPoint{caption.Left + 3, (caption.Top + caption.Bottom) / 2}));
  EXPECT_TRUE(c->GetFocused());
  EXPECT_EQ(GetFocus(), c->GetInnerWindow());
}

TEST(BarEditControls, AltAndF10InsideTheEdit) {
  TEditBarFixture f;
  std::vector<std::string> hook;
  f.Services.Hook = [&](WPARAM Key, bool Up, bool AltReleased) {
    hook.push_back(std::to_string(Key) + (Up ? " up" : " down") + (AltReleased ? " alt" : ""));
    return true;
  };
  HWND inner = f.StartEditing();
  ASSERT_NE(inner, nullptr);
  // Alt alone: handed to the hook on its release.
  SendKey(VK_MENU, false);
  SendKey(VK_MENU, true);
  EXPECT_EQ(hook, (std::vector<std::string>{"18 up alt"}));
  EXPECT_FALSE(f.EditControl()->GetFocused());

  // Alt with another key between: not handed on.
  hook.clear();
  inner = f.StartEditing();
  SendKey(VK_MENU, false);
  TapKey('X');
  SendKey(VK_MENU, true);
  EXPECT_TRUE(hook.empty());

  // F10 closes the bar's focus.
  hook.clear();
  inner = f.StartEditing();
  ASSERT_TRUE(f.EditControl()->GetFocused());
  TapKey(VK_F10);
  EXPECT_FALSE(f.EditControl()->GetFocused());
  EXPECT_EQ(hook, (std::vector<std::string>{"121 down"}));
}

TEST(BarEditControls, AltReleasedAloneHandsTheFocusToTheMainMenu) {
  for (bool own : {false, true}) {
  TEditBarFixture f;
  // The main menu is another bar, or the edit's bar itself.
  TgxBar* mainBar = own ? f.Bar : f.Manager->GetBars()->Add();
  mainBar->SetIsMainMenu(true);
  auto* file = new TgxBarButton(f.Form);
  file->SetCaption("&File");
  if (own) {
    f.Bar->GetItemLinks()->AddItem(file);
  } else {
    mainBar->GetItemLinks()->AddItem(file);
    mainBar->SetDockingStyle(dsTop);
    mainBar->SetVisible(true);
  }
  Pump();
  HWND inner = f.StartEditing();
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(GetFocus(), inner);
  // Through the bars' own keyboard hook: no replacement set.
  SendKey(VK_MENU, false);
  SendKey(VK_MENU, true);
  Pump();
  ASSERT_NE(mainBar->GetControl(), nullptr);
  EXPECT_EQ(TopActiveBarControl(), mainBar->GetControl()) << own;
  EXPECT_FALSE(f.EditControl()->GetFocused()) << own;
  EXPECT_FALSE(IsWindowVisible(inner)) << own;
  EXPECT_NE(GetFocus(), inner) << own;
  // The text was not stored: leaving by Alt is no Enter.
  EXPECT_EQ(f.Edit->GetText(), "hello");
  TapKey(VK_ESCAPE);
  ASSERT_EQ(TopActiveBarControl(), nullptr);

  // F10 likewise, on its release.
  inner = f.StartEditing();
  ASSERT_EQ(GetFocus(), inner);
  TapKey(VK_F10);
  Pump();
  EXPECT_EQ(TopActiveBarControl(), mainBar->GetControl());
  EXPECT_FALSE(f.EditControl()->GetFocused());
  EXPECT_NE(GetFocus(), inner);
  TapKey(VK_ESCAPE);
  }
}

TEST(BarEditControls, RightClickReachesTheBar) {
  TEditBarFixture f;
  HWND inner = f.StartEditing();
  ASSERT_NE(inner, nullptr);
  std::vector<TPoint> presses;
  TWindowProcHook watch([&](TMessage& M) {
    if (M.Msg == WM_RBUTTONDOWN)
      presses.push_back(TPoint{static_cast<short>(LOWORD(M.LParam)), static_cast<short>(HIWORD(M.LParam))});
    watch.CallPrevious(M);
  });
  ASSERT_TRUE(watch.Hook(f.Toolbar()->GetHandle()));
  // Posted: a real click would also open the system edit's own menu.
  SendMessageA(inner, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 4));
  watch.Unhook();
  ASSERT_EQ(presses.size(), 1u);
  POINT p{5, 4};
  MapWindowPoints(inner, f.Toolbar()->GetHandle(), &p, 1);
  EXPECT_EQ(presses[0].X, p.x);
  EXPECT_EQ(presses[0].Y, p.y);
}

TEST(BarEditControls, OnlyAVerticalBarRunsTheItemClick) {
  TEditBarFixture f;
  Integer clicks = 0;
  f.Edit->OnClick = [&](TObject*) { ++clicks; };
  EXPECT_FALSE(f.EditControl()->AcceptsMouseByKind());
  ASSERT_NE(f.StartEditing(), nullptr);
  EXPECT_EQ(clicks, 0);
  TapKey(VK_ESCAPE);
  f.Bar->SetDockingStyle(dsLeft);
  Pump();
  // On a vertical bar the window item shows as a button, which clicks.
  TgxBarItemControl* c = f.Bar->GetItemLinks()->GetLink(0)->GetControl();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(dynamic_cast<TgxBarWinControl*>(c), nullptr);
  EXPECT_TRUE(c->AcceptsMouseByKind());
  const TRect b = c->GetViewInfo()->GetBounds();
  ClickAt(f.ScreenOf(c, TPoint{(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2}));
  EXPECT_EQ(clicks, 1);
}

TEST(BarEditControls, ExceptionsInTheWindowProcedureGoToTheApplication) {
  TEditBarFixture f;
  std::vector<std::string> caught;
  TExceptionEvent previous = Application->OnException;
  Application->OnException = [&](TObject*, const std::exception& E) { caught.push_back(E.what()); };
  f.Edit->OnKeyDown = [](TObject*, Word&, TShiftState) { throw Exception("boom"); };
  HWND inner = f.StartEditing();
  ASSERT_NE(inner, nullptr);
  SendMessageA(inner, WM_KEYDOWN, 'A', 0);
  Application->OnException = previous;
  EXPECT_EQ(caught, (std::vector<std::string>{"boom"}));
}

TEST(BarEditControls, MovingAToolbarRecreatesTheInnerWindows) {
  TEditBarFixture f;
  ASSERT_NE(f.EditControl()->GetInnerWindow(), nullptr);
  f.Toolbar()->SetMoving(true);
  Pump();
  TgxBarEditControl* moving = f.EditControl();
  if (moving != nullptr) {
    EXPECT_EQ(moving->GetInnerWindow(), nullptr);
  }
  f.Toolbar()->SetMoving(false);
  Pump();
  ASSERT_NE(f.EditControl(), nullptr);
  EXPECT_NE(f.EditControl()->GetInnerWindow(), nullptr);
}

TEST(BarEditControls, SizingTheEditWhileCustomizing) {
  TEditBarFixture f;
  f.Edit->SetShowCaption(true);
  Pump();
  TgxBarEditControl* c = f.EditControl();
  const TRect b = c->GetViewInfo()->GetBounds();
  EXPECT_FALSE(c->IsSizingPoint(TPoint{b.Right - 2, b.Top + 2}));
  f.Manager->SetCustomizing(true);
  Pump();
  c = f.EditControl();
  ASSERT_NE(c, nullptr);
  const struct {
    Integer X;
    bool Sizing;
  } points[] = {{b.Left, true}, {b.Left + 6, true}, {b.Left + 7, false}, {b.Right - 8, false}, {b.Right - 7, true},
                {b.Right - 1, true}, {b.Right, false}};
  for (const auto& p : points) EXPECT_EQ(c->IsSizingPoint(TPoint{p.X, b.Top + 2}), p.Sizing) << p.X - b.Left;

  // Drawn twice the frame leaves the screen as it was.
  RECT wr;
  GetWindowRect(f.Form->GetHandle(), &wr);
  const TRect screen{wr.left, wr.top, wr.left + 200, wr.top + 60};
  auto grab = [&] {
    HDC sdc = GetDC(nullptr);
    std::vector<COLORREF> px;
    for (Integer y = screen.Top; y < screen.Bottom; y += 3)
      for (Integer x = screen.Left; x < screen.Right; x += 3) px.push_back(GetPixel(sdc, x, y));
    ReleaseDC(nullptr, sdc);
    return px;
  };
  const auto before = grab();
  TgxBarCustomEditControl::DrawSizingFrame(screen, 120, true);
  EXPECT_NE(grab(), before);
  TgxBarCustomEditControl::DrawSizingFrame(screen, 120, true);
  EXPECT_EQ(grab(), before);

  // Never narrower than the caption and 20 pixels.
  c->StartSizing(TPoint{b.Right - 2, b.Top + 2});
  c->DoSizing(TPoint{b.Left + 1, b.Top + 2});
  EXPECT_EQ(c->GetSizingWidth(), c->EditCaptionWidth() + 20);
  c->DoSizing(TPoint{b.Right + 30, b.Top + 2});
  const Integer wanted = b.Width() + 30 - c->EditCaptionWidth();
  TgxBarItemLink* link = c->GetItemLink();
  c->EndSizing(true);
  EXPECT_EQ(link->GetUserWidth(), wanted);
  EXPECT_TRUE(link->GetUserDefine().Contains(udWidth));
  f.Manager->SetCustomizing(false);
}

TEST(BarEditControls, Screenshot) {
  TEditBarFixture f;
  f.Edit->SetShowCaption(true);
  auto* large = new TgxBarLargeButton(f.Form);
  large->SetCaption("Large");
  std::unique_ptr<TBitmap> glyph = RedGlyph();
  large->SetLargeGlyph(glyph.get());
  f.Bar->GetItemLinks()->AddItem(large);
  Pump();
  f.DropDownCombo();
  UpdateWindow(f.Toolbar()->GetHandle());
  // The edit draws its own text until it is clicked.
  TgxBarEditControl* e = f.EditControl();
  TRect box = e->GetWindowRect();
  ASSERT_FALSE(box.Right <= box.Left);
  HDC dc = GetDC(f.Toolbar()->GetHandle());
  bool dark = false;
  for (Integer x = box.Left; x < box.Right && !dark; ++x)
    for (Integer y = box.Top; y < box.Bottom && !dark; ++y) {
      const COLORREF px = GetPixel(dc, x, y);
      dark = GetRValue(px) < 80 && GetGValue(px) < 80 && GetBValue(px) < 80;
    }
  ReleaseDC(f.Toolbar()->GetHandle(), dc);
  EXPECT_TRUE(dark);
  SaveScreenRect(f.Form->GetHandle(), f.Combo->GetListBox()->GetHandle(), "bars-edit-combo.bmp");
}

TEST(BarEditControls, EnterAndAListReleaseRecordTheToolbarLinkAsUsed) {
  TEditBarFixture f;
  // Usage is kept only outside the standard style.
  f.Manager->SetStyle(bmsFlat);
  Pump();
  ASSERT_TRUE(f.Bar->GetItemLinks()->UsesRecentItems());
  TgxBarItemLink* edit = f.Bar->GetItemLinks()->GetLink(0);
  TgxBarItemLink* combo = f.Bar->GetItemLinks()->GetLink(1);
  const Cardinal editUses = edit->GetUseCount(), comboUses = combo->GetUseCount();
  ASSERT_NE(f.StartEditing(), nullptr);
  TapKey(VK_ESCAPE);
  EXPECT_EQ(edit->GetUseCount(), editUses);
  ASSERT_NE(f.StartEditing(), nullptr);
  TapKey(VK_RETURN);
  EXPECT_EQ(edit->GetUseCount(), editUses + 1);
  EXPECT_EQ(edit->RecentIndex(), 0);

  f.DropDownCombo();
  f.ClickListEntry(1);
  EXPECT_EQ(f.Combo->GetItemIndex(), 1);
  EXPECT_EQ(combo->GetUseCount(), comboUses + 1);
  EXPECT_EQ(combo->RecentIndex(), 0);
  EXPECT_EQ(edit->GetUseCount(), editUses + 1);
}

// The red pixels the control paints over its own rectangle.
TRect RedPixelsOf(TgxBarItemControl* C) {
  const TRect b = C->GetViewInfo()->GetBounds();
  TPaintSurface s(b.Right + 4, b.Bottom + 4, kSurfaceFill);
  C->PaintTo(&s.Canvas, b, C->GetParent()->GetOrientationKind());
  return PixelBox(s, clRed);
}

TEST(BarEditControls, TheGlyphPartOnAToolbar) {
  // Away from where an earlier test's click left the pointer: a hot edit paints otherwise.
  SetCursorPos(0, 0);
  TEditBarFixture f;
  std::unique_ptr<TBitmap> glyph = RedGlyph();
  SetPixel(glyph->GetCanvas()->GetHandle(), 0, 15, RGB(255, 255, 255));  // the transparent colour
  f.Edit->SetShowCaption(true);
  f.Edit->SetGlyph(glyph.get());
  Pump();
  TgxBarEditControl* c = f.EditControl();
  ASSERT_NE(c, nullptr);
  // A toolbar asks for no glyph at its default level.
  EXPECT_FALSE(c->GetViewStructure().Contains(vsGlyph));
  EXPECT_EQ(c->GetGlyphAreaWidth(), 0);
  EXPECT_GT(RedPixelsOf(c).Left, RedPixelsOf(c).Right);
  const Integer plain = c->CalcHorizontalExtent();

  // At a level with icons the glyph part comes first, the caption after it.
  c->GetViewInfo()->SetViewLevel(ivlSmallIconWithText);
  ASSERT_TRUE(c->GetViewStructure().Contains(vsGlyph));
  const Integer area = 16 + c->GetPainter()->GetButtonHorzPadding();
  EXPECT_EQ(c->GetGlyphAreaWidth(), area);
  EXPECT_EQ(c->CalcHorizontalExtent(), plain + area);
  EXPECT_EQ(c->GetMinimumSize(), area + c->EditCaptionWidth() + 20);
  const TRect b = c->GetViewInfo()->GetBounds();
  const TRect red = RedPixelsOf(c);
  EXPECT_EQ(red.Width(), 16);
  EXPECT_GE(red.Top, b.Top);
  EXPECT_LE(red.Bottom, b.Bottom);
  EXPECT_GE(red.Left, b.Left);
  EXPECT_LE(red.Right, b.Left + area);
  TRect box;
  c->GetEditRect(box);
  EXPECT_EQ(box.Left, b.Left + area + c->EditCaptionWidth());
}

TEST(BarEditControls, TheGlyphPartInAMenuFollowsTheLook) {
  for (TgxBarManagerStyle style : {bmsStandard, bmsOffice11}) {
    TEditBarFixture f;
    f.Manager->SetStyle(style);
    std::unique_ptr<TBitmap> glyph = RedGlyph();
    SetPixel(glyph->GetCanvas()->GetHandle(), 0, 15, RGB(255, 255, 255));  // the transparent colour
    auto* menuEdit = new TgxBarEdit(f.Form);
    menuEdit->SetCaption("Name");
    menuEdit->SetGlyph(glyph.get());
    auto* plainEdit = new TgxBarEdit(f.Form);
    plainEdit->SetCaption("Plain");
    TMenuCloser closer(MenuWatchdogMs);
    TgxBarSubItem* sub = f.OpenMenuOf({menuEdit, plainEdit});
    auto* menu = sub->GetItemLinks()->GetBarControl();
    ASSERT_NE(menu, nullptr);
    auto* c = dynamic_cast<TgxBarEditControl*>(sub->GetItemLinks()->GetLink(0)->GetControl());
    auto* plain = dynamic_cast<TgxBarEditControl*>(sub->GetItemLinks()->GetLink(1)->GetControl());
    ASSERT_NE(c, nullptr);
    ASSERT_NE(plain, nullptr);
    const bool shown = style == bmsOffice11;
    EXPECT_EQ(c->GetViewStructure().Contains(vsGlyph), shown) << style;
    EXPECT_FALSE(plain->GetViewStructure().Contains(vsGlyph)) << style;
    // Captions line up with the glyph column either way.
    EXPECT_EQ(c->GetGlyphAreaWidth(), menu->GetIconAreaSize());
    EXPECT_EQ(c->GetGlyphAreaWidth(), plain->GetGlyphAreaWidth());
    const TRect red = RedPixelsOf(c);
    if (shown) {
      const TRect b = c->GetViewInfo()->GetBounds();
      EXPECT_EQ(red.Width(), 16);
      EXPECT_GE(red.Left, b.Left);
      EXPECT_LE(red.Right, b.Left + menu->GetIconAreaSize());
    } else {
      EXPECT_GT(red.Left, red.Right);
    }
  }
}

// An edit control whose loading of the text a test can switch on.
class TLoadingEditControl : public TgxBarEditControl {
  RTL_CLASS(TLoadingEditControl, TgxBarEditControl)

 public:
  void SetLoadingText(bool Value) { FLoadingText = Value; }
};

TEST(BarEditControls, CanFocusForAnotherManagerOnlyFromAnMDIFrame) {
  TBarUnitUser unit;
  TMDIFrame mdi(10, 10, 600, 450);
  TForm* frame = mdi.Frame();
  TForm* child = mdi.AddChild();
  TForm* plain = NewForm<TForm>(nullptr);
  plain->Show();
  auto* frameManager = new TgxBarManager(frame);
  auto* childManager = new TgxBarManager(child);
  auto* plainManager = new TgxBarManager(plain);
  auto* childEdit = new TgxBarEdit(child);
  auto* frameEdit = new TgxBarEdit(frame);
  ASSERT_EQ(childEdit->GetBarManager(), childManager);
  // The frame's bar shows the child's item (as a merge does).
  auto links = std::make_unique<TgxBarItemLinks>(frameManager);
  links->AddItem(childEdit);
  links->AddItem(frameEdit);
  std::unique_ptr<TgxBarItemControl> merged(CreateItemControl(TLoadingEditControl::StaticClass(), links->GetLink(0)));
  std::unique_ptr<TgxBarItemControl> own(CreateItemControl(TLoadingEditControl::StaticClass(), links->GetLink(1)));
  auto* m = static_cast<TLoadingEditControl*>(merged.get());

  const struct {
    TgxBarItemControl* Control;
    TgxBarManager* Asking;
    bool Loading;
    bool Can;
  } cases[] = {
      {m, childManager, false, true},  {m, frameManager, false, true}, {m, frameManager, true, false},
      {m, childManager, true, true},   {m, plainManager, false, false}, {own.get(), frameManager, false, true},
      {own.get(), childManager, false, false},
  };
  for (const auto& c : cases) {
    m->SetLoadingText(c.Loading);
    EXPECT_EQ(c.Control->CanFocus(c.Asking), c.Can)
        << (c.Control == m ? "child's edit" : "frame's edit") << " asked by " << c.Asking->GetOwner()->GetName()
        << (c.Loading ? " loading" : "");
  }
  m->SetLoadingText(false);
  merged.reset();
  own.reset();
  links.reset();
  FreeObject(plainManager);
  FreeObject(childManager);
  FreeObject(frameManager);
  FreeObject(plain);
}

}  // namespace
