/*
 * Exercises toolbar windows from the outside: bars are added to a form's dock sites or floated,
 * then real window messages are sent and the answers, pixels, rectangles and docking state are
 * checked. Pump runs after layout changes so that the windows have settled before they are
 * measured. A bar's control or handle is usually fetched again after its docking style changes,
 * because a docked bar and a floating bar use different windows. The mouse tests depend on order:
 * WM_NCHITTEST leaves a remembered hit test in the control, which the following cursor or
 * double-click message relies on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gxBarCaptionButtons.h"
#include "gxBarComponents.h"
#include "gxBarDockSites.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MDIFrame.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "ui/bars/testsupport/ToolbarFixture.h"

using namespace bars_test;

namespace {

// Changes one source at a time on the same bar, so each check also shows which source wins: red
// alone, then the blue picture over the red that is still set, then the manager's lime picture
// once the bar has nothing of its own and floats.
TEST(ToolbarWindow, BackgroundOwnPictureColourThenTheManagersForFloatingBars) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("B", {30});
  bar->SetVisible(true);
  Pump();
  // Asks for the control on each call, so the lambda still works after the bar has been floated.
  const auto drawn = [bar] {
    TPaintSurface surface(6, 6, bars_test::kSurfaceFill, pf32bit);
    bar->GetControl()->DrawBackground(surface.DC(), TRect{0, 0, 6, 6}, false, 0, false);
    return surface.Pixel(3, 3);
  };
  // The bitmap dies at the end of the statement that passes it on, so the later drawn() calls rely
  // on the setters not keeping the pointer.
  const auto tile = [](TColor Color) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetWidth(2);
    bitmap->SetHeight(2);
    bitmap->GetCanvas()->GetBrush()->SetColor(Color);
    bitmap->GetCanvas()->FillRect(TRect{0, 0, 2, 2});
    return bitmap;
  };
  bar->SetColor(clRed);
  EXPECT_EQ(drawn(), RGB(255, 0, 0));
  bar->SetBackgroundBitmap(tile(clBlue).get());
  EXPECT_EQ(drawn(), RGB(0, 0, 255));
  // Both of the bar's own sources are taken away first, so lime can come only from the manager's
  // picture.
  bar->GetBackgroundBitmap()->Assign(nullptr);
  bar->SetColor(clDefault);
  f.Manager->GetBackgrounds()->SetBar(tile(clLime).get());
  bar->SetDockingStyle(dsNone);
  Pump();
  EXPECT_EQ(drawn(), RGB(0, 255, 0));
}

TEST(ToolbarWindow, TheDockSitesPictureRunsOnUnderItsToolbars) {
  TToolbarFixture f;
  // Every pixel of the site's picture tells where it lies in the site.
  TBitmap picture;
  picture.SetWidth(16);
  picture.SetHeight(16);
  // Column goes into red and row into green, in steps of 16: pixel (3, 9) becomes RGB(48, 144, 0).
  // The largest value is 15 * 16 = 240, which still fits a colour byte.
  for (Integer y = 0; y < 16; ++y)
    for (Integer x = 0; x < 16; ++x) SetPixel(picture.GetCanvas()->GetHandle(), x, y, RGB(x * 16, y * 16, 0));
  f.Dock(dsTop)->GetBackgroundBitmap()->Assign(&picture);
  // The picture repeats every 16 pixels, so the low four bits of a site coordinate select the
  // picture pixel. Site point (37, 5) gives 37 & 15 = 5, hence RGB(80, 80, 0).
  const auto expected = [](TPoint InSite) { return RGB((InSite.X & 15) * 16, (InSite.Y & 15) * 16, 0); };
  TgxBar* a = f.AddBar("A", {30});
  TgxBar* b = f.AddBar("B", {37});
  a->SetVisible(true);
  b->SetVisible(true);
  Pump();
  for (TgxBar* bar : {a, b}) {
    TgxBarControl* control = bar->GetControl();
    RECT w;
    GetWindowRect(control->GetHandle(), &w);
    // A RECT is converted here as two consecutive points, from screen coordinates to those of the
    // dock site.
    MapWindowPoints(nullptr, f.Dock(dsTop)->GetHandle(), reinterpret_cast<POINT*>(&w), 2);
    // DrawBackground works from the client origin while w starts at the window's outer corner, so
    // the offset between them has to be added. With w.left at 20 and an offset of 10, the probe at
    // x = 5 lies at site x = 35, which is picture column 3.
    const TPoint client = control->ClientOffset();
    TPaintSurface surface(6, 6, bars_test::kSurfaceFill, pf32bit);
    control->DrawBackground(surface.DC(), TRect{0, 0, 6, 6}, false, 0, false);
    for (TPoint p : {TPoint{0, 0}, TPoint{5, 3}})
      EXPECT_EQ(surface.Pixel(p.X, p.Y), expected(TPoint{w.left + client.X + p.X, w.top + client.Y + p.Y}))
          << bar->GetCaption();
  }
  // The frame (window coordinates): the Office 11 look repaints the site at
  // the toolbar's start.
  f.Manager->SetStyle(bmsOffice11);
  Pump();
  TgxBarControl* control = b->GetControl();
  RECT w;
  GetWindowRect(control->GetHandle(), &w);
  TPaintSurface frame(w.right - w.left, w.bottom - w.top, bars_test::kSurfaceFill, pf32bit);
  control->DrawNonClientArea(frame.DC());
  MapWindowPoints(nullptr, f.Dock(dsTop)->GetHandle(), reinterpret_cast<POINT*>(&w), 2);
  EXPECT_EQ(frame.Pixel(0, 4), expected(TPoint{w.left, w.top + 4}));
  EXPECT_EQ(frame.Pixel(1, 9), expected(TPoint{w.left + 1, w.top + 9}));
  // Floating, the site has nothing to say.
  b->SetDockingStyle(dsNone);
  Pump();
  EXPECT_FALSE(b->GetControl()->PaintDockBackground(frame.DC(), TRect{0, 0, 4, 4}));
}

// A toolbar window that sizes and hit-tests as a floating one while docked
// (behaviour bit 0x80), and the site that makes such windows.
class TFloatLikeBarControl : public TgxBarControl {
  RTL_CLASS(TFloatLikeBarControl, TgxBarControl)

 public:
  using TgxBarControl::TgxBarControl;
  // The bit is added to the inherited flags so that the others keep their effect. The cast is
  // needed because the | operator yields an int.
  Word GetBehaviorFlags() override { return static_cast<Word>(TgxBarControl::GetBehaviorFlags() | 0x80); }
};

class TFloatLikeDockControl : public TgxBarDockControl {
  RTL_CLASS(TFloatLikeDockControl, TgxBarDockControl)

 public:
  using TgxBarDockControl::TgxBarDockControl;
  // The site's choice of window class: this is what turns the bar placed in it into a
  // TFloatLikeBarControl, as the dynamic_cast in the test confirms.
  const TMetaClass* GetBarControlClass() override { return TFloatLikeBarControl::StaticClass(); }
};

// Two bars with the same items and the same float width differ only in their site, so the plain
// one in the ordinary top site serves as the control case for every check on the flagged one.
TEST(ToolbarWindow, BehaviourBit0x80SizesAndHitTestsADockedBarAsFloating) {
  TToolbarFixture f;
  auto* site = new TFloatLikeDockControl(f.Form);
  site->SetBarManager(f.Manager);
  site->SetParent(f.Form);
  site->SetBounds(0, 200, 600, 60);
  TgxBar* plain = f.AddBar("P", {30, 30});
  TgxBar* flagged = f.AddBar("F", {30, 30});
  flagged->SetDockControl(site);
  for (TgxBar* bar : {plain, flagged}) {
    bar->SetFloatClientWidth(40);
    bar->SetVisible(true);
  }
  Pump();
  TgxBarControl* control = flagged->GetControl();
  ASSERT_TRUE(dynamic_cast<TFloatLikeBarControl*>(control) != nullptr);
  EXPECT_FALSE(control->IsFloating());
  // Any docking style gives the floating size, frames included.
  const TSize floating = control->GetSizeForDockingStyle(dsNone);
  EXPECT_EQ(control->GetSizeForDockingStyle(dsTop).cx, floating.cx);
  EXPECT_EQ(control->GetSizeForDockingStyle(dsLeft).cy, floating.cy);
  // The plain bar must show a real difference between docked and floating width, otherwise the
  // equalities above would prove nothing about the flag.
  EXPECT_NE(plain->GetControl()->GetSizeForDockingStyle(dsTop).cx, plain->GetControl()->GetSizeForDockingStyle(dsNone).cx);
  // Over the grip strip the default answer stands: no drag from there.
  for (TgxBar* bar : {plain, flagged}) {
    HWND h = bar->GetControl()->GetHandle();
    RECT wr;
    GetWindowRect(h, &wr);
    // Asks Windows directly for its default answer at the same point, so that the flagged bar is
    // compared with it rather than with a fixed code.
    const LRESULT def = DefWindowProcA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 1, wr.top + 5));
    const LRESULT code = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 1, wr.top + 5));
    // The plain bar gives two answers: Windows is told HTCLIENT, so clicks on the grip arrive as
    // ordinary client mouse messages, while the control remembers HTCAPTION for its own use.
    if (bar == plain) {
      EXPECT_EQ(code, HTCLIENT);
      EXPECT_EQ(bar->GetControl()->GetHitTest(), HTCAPTION);
    } else {
      EXPECT_EQ(code, def);
      EXPECT_EQ(bar->GetControl()->GetHitTest(), def);
    }
  }
}

TEST(ToolbarWindow, StylesMinMaxAndHitTests) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("W", {30, 30});
  bar->SetVisible(true);
  Pump();
  HWND h = bar->GetControl()->GetHandle();
  // WS_VISIBLE is masked out so that only the lasting style bits are compared. The floating window
  // further down must give a different value.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)) & ~WS_VISIBLE, 0x46000000u);
  EXPECT_EQ(GetClassLongA(h, GCL_STYLE), 11);
  EXPECT_EQ(SendMessageA(h, WM_GETDLGCODE, 0, 0), 7);
  // Starts zeroed, so the limits checked below can only have been filled in while the message was
  // handled.
  MINMAXINFO info{};
  SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 10);
  EXPECT_EQ(info.ptMaxTrackSize.y, 30000);
  // The grip strip before the client area drags the bar.
  RECT wr;
  GetWindowRect(h, &wr);
  const LRESULT code = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 1, wr.top + 5));
  EXPECT_EQ(code, HTCLIENT);
  EXPECT_EQ(bar->GetControl()->GetHitTest(), HTCAPTION);

  // The bar is hidden while its style and float position change, so it first appears as a floating
  // window already at (300, 300).
  bar->SetVisible(false);
  bar->SetDockingStyle(dsNone);
  bar->SetFloatLeft(300);
  bar->SetFloatTop(300);
  bar->SetVisible(true);
  Pump();
  // The handle of the docked window must not be used any more; from here on h is the floating
  // window.
  h = bar->GetControl()->GetHandle();
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)) & ~WS_VISIBLE, 0x86000000u);
  GetWindowRect(h, &wr);
  std::vector<LRESULT> edges;
  // Probes the middle of the top, right, bottom and left edges, in the order of the expected
  // codes. The right and bottom of a RECT lie just outside the window, hence the - 1.
  for (POINT p : {POINT{(wr.left + wr.right) / 2, wr.top}, POINT{wr.right - 1, (wr.top + wr.bottom) / 2},
                  POINT{(wr.left + wr.right) / 2, wr.bottom - 1}, POINT{wr.left, (wr.top + wr.bottom) / 2}})
    edges.push_back(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)));
  EXPECT_EQ(edges, (std::vector<LRESULT>{HTTOP, HTRIGHT, HTBOTTOM, HTLEFT}));
  EXPECT_GE(bar->GetControl()->GetWidth() - f.Manager->DefaultPainter()->GetFloatingFrameWidth() * 2, 51);

  // A corner drag keeps the bounds; the top never goes above -15.
  RECT r{wr.left - 50, wr.top - 50, wr.right, wr.bottom};
  SendMessageA(h, WM_SIZING, WMSZ_TOPLEFT, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, wr.left);
  // Proposes the bar's present size moved up to -100, so that only the upper limit is at work.
  RECT high{wr.left, -100, wr.right, -100 + (wr.bottom - wr.top)};
  SendMessageA(h, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(high.top, -15);
}

TEST(ToolbarWindow, DoubleClickFloatsAndDocksAndHandlesSwitchWhileMoving) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("M", {30, 30});
  bar->SetVisible(true);
  Pump();
  TgxBarControl* w = bar->GetControl();
  w->ToggleDocking();
  ASSERT_NE(bar->GetControl(), nullptr);
  EXPECT_EQ(bar->GetDockingStyle(), dsNone);
  // Goes through the bar again instead of w, because toggling may have given it another control.
  bar->GetControl()->ToggleDocking();
  EXPECT_EQ(bar->GetDockingStyle(), dsTop);

  // Refuses every request whatever the target style, so floating the docked bar is turned down too
  // and it stays at the top.
  f.Manager->OnDocking = [](TgxBar*, TgxBarDockingStyle, TgxDockControl*, bool& can) { can = false; };
  bar->GetControl()->ToggleDocking();
  EXPECT_EQ(bar->GetDockingStyle(), dsTop);
  f.Manager->OnDocking = nullptr;

  // Both handles exist while moving; one shows; one remains afterwards.
  w = bar->GetControl();
  w->SetMoving(true);
  ASSERT_NE(w->GetDockedHandle(), nullptr);
  ASSERT_NE(w->GetFloatingHandle(), nullptr);
  EXPECT_TRUE(IsWindow(w->GetDockedHandle()));
  EXPECT_TRUE(IsWindow(w->GetFloatingHandle()));
  EXPECT_EQ(w->GetHandle(), w->GetDockedHandle());
  EXPECT_FALSE(IsWindowVisible(w->GetFloatingHandle()));
  // Kept before the move ends, since afterwards only the old value can show that this window has
  // been destroyed.
  HWND floating = w->GetFloatingHandle();
  w->SetMoving(false);
  EXPECT_FALSE(IsWindow(floating));
  EXPECT_TRUE(IsWindow(w->GetHandle()));
}

// Builds its own MDI frame and manager, because the buttons need a maximized child to act on.
// Button 0 minimizes, 1 restores and 2 closes.
TEST(ToolbarWindow, MDIButtonsOfAMainMenu) {
  TMDIFrame mdi(100, 100, 600, 450);
  TForm* frame = mdi.Frame();
  auto* manager = new TgxBarManager(frame);
  manager->SetStyle(bmsStandard);
  TForm* child = mdi.AddChild();
  child->SetWindowState(wsMaximized);
  Pump();
  TgxBar* menu = manager->GetBars()->Add();
  menu->SetCaption("Menu");
  menu->GetItemLinks()->AddItem(new TSizedItem(frame));
  menu->SetIsMainMenu(true);
  menu->SetDockingStyle(dsTop);
  menu->SetVisible(true);
  manager->SetIsMDIMaximized(true);
  Pump();
  TgxBarControl* w = menu->GetControl();
  w->RebuildBar();
  // Three buttons of this width plus a gap of 2 before the close button make up the whole width. A
  // menu button size of 19 gives 17 per button, 53 in all, and puts button 2 at 19 pixels right of
  // button 1.
  const Integer bw = GetSystemMetrics(SM_CXMENUSIZE) - 2;
  ASSERT_TRUE(w->HasMDIButtons());
  EXPECT_EQ(w->MDIButtonsWidth(), 3 * bw + 2);
  EXPECT_EQ(w->MDIButtonRect(2).Left - w->MDIButtonRect(1).Left, bw + 2);
  HWND h = w->GetHandle();
  // Presses in the middle of one button and releases in the middle of another. Both rectangles are
  // taken beforehand because the click may change the layout, and the pressed state is read before
  // the release, while the button is still held.
  auto press = [&](Integer from, Integer to) {
    const TRect a = w->MDIButtonRect(from), b = w->MDIButtonRect(to);
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2));
    const bool pressed = TgxBarControl::MDIButtonPressed();
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2));
    SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2));
    Pump();
    return pressed;
  };
  // Released over another button, the press counts but triggers nothing, so the child stays
  // maximized.
  EXPECT_TRUE(press(1, 2));
  EXPECT_TRUE(IsZoomed(child->GetHandle()));
  // Greying the command in the child's system menu is enough to make button 0 refuse the press.
  EnableMenuItem(GetSystemMenu(child->GetHandle(), FALSE), SC_MINIMIZE, MF_BYCOMMAND | MF_GRAYED);
  EXPECT_FALSE(press(0, 0));
  EXPECT_TRUE(press(1, 1));
  EXPECT_FALSE(IsZoomed(child->GetHandle()));

  // The close button alone.
  manager->SetIsMDIMaximized(false);
  manager->SetShowCloseButton(true);
  int clicks = 0;
  manager->OnCloseButtonClick = [&](TObject*) { ++clicks; };
  // The rebuild makes the bar take up the changed settings. The lone close button still answers to
  // index 2.
  w->RebuildBar();
  ASSERT_FALSE(w->HasMDIButtons());
  ASSERT_TRUE(w->HasCloseOrMDIButtons());
  EXPECT_TRUE(press(2, 2));
  EXPECT_EQ(clicks, 1);
  // Freed by hand while the frame it was created on still exists; mdi goes only at the end of the
  // scope.
  FreeObject(manager);
}

// Only the form's window state changes between the two checks, so the loss of the grip is due to
// maximizing alone.
TEST(ToolbarWindow, StatusBarSizeGripOnlyWhileNotMaximized) {
  TToolbarFixture f;
  TgxBar* status = f.AddBar("S", {30}, dsBottom);
  status->SetBorderStyle(bbsNone);
  status->SetWholeRow(true);
  status->SetVisible(true);
  Pump();
  EXPECT_TRUE(status->HasSizeGrip());
  f.Form->SetWindowState(wsMaximized);
  Pump();
  EXPECT_FALSE(status->HasSizeGrip());
}

// Fills the top, bottom and a user-made dock site plus one floating bar, checks the resulting
// rows, and then saves a picture of the whole arrangement in each look. It reads the real screen,
// so the form must not be covered by other windows.
TEST(ToolbarScreenshot, FormWithDockedFloatingMenuAndStatusBars) {
  TToolbarFixture f;
  f.Form->SetBounds(60, 60, 520, 320);
  auto* user = new TgxBarDockControl(f.Form);
  user->SetBarManager(f.Manager);
  user->SetParent(f.Form);
  user->SetDockAlign(dalBottom);
  TgxBar* menu = f.AddBar("Menu", {40, 40, 40});
  menu->SetIsMainMenu(true);
  menu->SetVisible(true);
  TgxBar* first = f.AddBar("First", {30, 30, 30});
  first->SetRow(1);
  first->SetVisible(true);
  TgxBar* second = f.AddBar("Second", {30, 30});
  second->SetRow(2);
  second->SetVisible(true);
  TgxBar* inUser = f.AddBar("User", {30, 30});
  inUser->SetDockControl(user);
  inUser->SetVisible(true);
  TgxBar* status = f.AddBar("Status", {60}, dsBottom);
  status->SetBorderStyle(bbsNone);
  status->SetWholeRow(true);
  status->SetVisible(true);
  TgxBar* floating = f.AddBar("Floating", {30, 30, 30}, dsNone);
  floating->SetFloatLeft(620);
  floating->SetFloatTop(120);
  floating->SetFloatClientWidth(100);
  floating->SetVisible(true);
  Pump();
  TgxDockControl* top = f.Dock(dsTop);
  // Only the menu, First and Second lie in the top site; the status bar and the user bar count in
  // their own sites.
  EXPECT_EQ(top->RowCount(), 3);
  EXPECT_EQ(menu->GetRow(), 0);
  EXPECT_EQ(first->GetRow(), 1);
  EXPECT_EQ(second->GetRow(), 2);
  EXPECT_EQ(top->GetHeight(), top->GetRowsSize());
  EXPECT_EQ(user->RowCount(), 1);
  EXPECT_TRUE(status->GetControl()->GetHasSizeGrip());
  EXPECT_TRUE(IsWindowVisible(floating->GetControl()->GetHandle()));
  // Pixels: the first item of the top row is painted in the items' colour.
  HDC screen = GetDC(nullptr);
  TgxBarItemLink* link = menu->GetItemLinks()->GetLink(0);
  const TRect r = link->GetItemRect();
  POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  ClientToScreen(menu->GetControl()->GetHandle(), &p);
  // Forces the painting to happen now, because GetPixel reads what is on the screen at that
  // moment.
  RedrawWindow(f.Form->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  EXPECT_EQ(GetPixel(screen, p.x, p.y), static_cast<COLORREF>(ColorToRGB(clRed)));
  // For a person to look at: the form and the floating bar.
  RECT fr;
  GetWindowRect(f.Form->GetHandle(), &fr);
  RECT br;
  GetWindowRect(floating->GetControl()->GetHandle(), &br);
  // One picture takes in both windows: the form spans 60 to 580 and the floating bar starts at
  // 620, so the width runs from the form's left edge to 10 pixels past the bar.
  const int width = br.right - fr.left + 10, height = fr.bottom - fr.top;
  TBitmap shot(width, height, pf24bit);
  // The result is ignored because the folder may already be there from an earlier run. The path is
  // relative to the working directory.
  CreateDirectoryA("..\\..\\screenshots", nullptr);
  // The same form in every look.
  const std::pair<TgxBarManagerStyle, const char*> looks[] = {
      {bmsStandard, "standard"}, {bmsEnhanced, "enhanced"}, {bmsFlat, "flat"}, {bmsOffice11, "office11"}, {bmsXP, "xp"}};
  for (const auto& [style, name] : looks) {
    f.Manager->SetStyle(style);
    RedrawWindow(f.Form->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    // The floating bar is a window of its own outside the form, so redrawing the form's children
    // does not reach it.
    RedrawWindow(floating->GetControl()->GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Pump();
    BitBlt(shot.GetCanvas()->GetHandle(), 0, 0, width, height, screen, fr.left, fr.top, SRCCOPY);
    const String file = String("..\\..\\screenshots\\bars-toolbars-") + name + ".bmp";
    shot.SaveToFile(file);
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  ReleaseDC(nullptr, screen);
}

// The bar has been floating since it was added, so there is no earlier docked place to go back to.
// Row 0 belongs to D, which leaves row 1 for the newcomer.
TEST(ToolbarWindow, DoubleClickOnTheCaptionDocksANeverDockedBarOnANewTopRow) {
  TToolbarFixture f;
  TgxBar* docked = f.AddBar("D", {30});
  docked->SetVisible(true);
  TgxBar* bar = f.AddBar("N", {30, 30}, dsNone);
  bar->SetFloatLeft(400);
  bar->SetFloatTop(400);
  bar->SetVisible(true);
  Pump();
  HWND h = bar->GetControl()->GetHandle();
  RECT wr;
  GetWindowRect(h, &wr);
  // The caption strip: the remembered hit test is HTCAPTION.
  const TRect caption = f.Manager->DefaultPainter()->CalcFloatingCaptionRect(bar->GetControl()->WindowRectAtZero());
  SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.left + caption.Left + 3, wr.top + (caption.Top + caption.Bottom) / 2));
  ASSERT_EQ(bar->GetControl()->GetHitTest(), HTCAPTION);
  // The message carries position 0, so it is the hit test remembered from the previous message
  // that marks this as a caption click.
  SendMessageA(h, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
  Pump();
  EXPECT_EQ(bar->GetDockingStyle(), dsTop);
  EXPECT_EQ(bar->GetRow(), 1);
  EXPECT_EQ(f.Dock(dsTop)->RowCount(), 2);
}

TEST(ToolbarWindow, OffScreenFloatingBarComesBackAndImmovableBarsShowNoMoveCursor) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("O", {30, 30}, dsNone);
  bar->SetFloatLeft(400);
  bar->SetFloatTop(400);
  bar->SetVisible(true);
  Pump();
  TgxBarControl* w = bar->GetControl();
  // The bar is expected back on the monitor under the cursor, so the cursor is put at the same
  // point that MonitorFromPoint is asked about below.
  SetCursorPos(300, 300);
  SetWindowPos(w->GetHandle(), nullptr, -5000, -5000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r;
  GetWindowRect(w->GetHandle(), &r);
  MONITORINFO info{};
  // GetMonitorInfo fails unless the size is filled in first.
  info.cbSize = sizeof info;
  GetMonitorInfoA(MonitorFromPoint(POINT{300, 300}, MONITOR_DEFAULTTONEAREST), &info);
  EXPECT_EQ(r.left, info.rcWork.left);
  EXPECT_EQ(r.top, info.rcWork.top);

  TgxBar* docked = f.AddBar("G", {30});
  docked->SetVisible(true);
  Pump();
  TgxBarControl* d = docked->GetControl();
  // The first pass forbids all styles on the bar, the second on the manager, with the other set
  // emptied, so each prohibition is shown to be enough by itself.
  for (bool own : {true, false}) {
    const TgxBarDockingStyles all{dsNone, dsLeft, dsTop, dsRight, dsBottom};
    docked->SetNotDocking(own ? all : TgxBarDockingStyles{});
    f.Manager->SetNotDocking(own ? TgxBarDockingStyles{} : all);
    EXPECT_FALSE(d->CanMoveBar());
    d->SetCursor(crDefault);
    RECT dr;
    GetWindowRect(d->GetHandle(), &dr);
    SetCursorPos(dr.left + 1, dr.top + 5);
    // The hit test has to come first, since the cursor message is answered for the part of the bar
    // remembered from it.
    SendMessageA(d->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(dr.left + 1, dr.top + 5));
    SendMessageA(d->GetHandle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(d->GetHandle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(d->GetCursor(), crDefault);
    f.Manager->GetBars()->MoveBarControl(d);
    EXPECT_FALSE(f.Manager->GetBars()->IsMoving());
    EXPECT_EQ(docked->GetDockingStyle(), dsTop);
  }
  // The counter-check: with both sets empty the same message gives the move cursor. It relies on
  // the grip hit test left over from the last pass.
  docked->SetNotDocking({});
  f.Manager->SetNotDocking({});
  EXPECT_TRUE(d->CanMoveBar());
  SendMessageA(d->GetHandle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(d->GetHandle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(d->GetCursor(), crSizeAll);
}

}  // namespace
