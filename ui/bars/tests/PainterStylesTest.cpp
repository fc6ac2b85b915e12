#include <gtest/gtest.h>

#include <cwchar>
#include <memory>

#include "platform/gui/Forms.h"
#include "ui/bars/gxBarFlatPainter.h"
#include "ui/bars/gxBarManager.h"
#include "ui/bars/gxBarOffice11Painter.h"
#include "ui/bars/gxBarToolbarWindow.h"
#include "ui/bars/gxBarToolbars.h"
#include "ui/bars/gxBarXPPainter.h"
#include "ui/bars/tests/BarsTestSupport.h"
#include "ui/bars/tests/FakeToolbarWindow.h"
#include "ui/foundation/gxOffice11.h"

using namespace bars_test;

namespace {

// The process's GDI objects. Where the system does not count them (Wine
// answers 0), the live handles of the 16-bit handle space are counted.
Integer GdiObjects() {
  const Integer counted = static_cast<Integer>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
  if (counted > 0) return counted;
  Integer live = 0;
  for (ULONG_PTR h = 1; h < 0x10000; ++h)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(h)) != 0) ++live;
  return live;
}

// The palette under one scheme (0: none) while the object lives.
class TScheme {
 public:
  explicit TScheme(Byte Scheme) {
    static const wchar_t* const names[] = {L"", L"NormalColor", L"HomeStead", L"Metallic"};
    TOffice11ThemeBinding b;
    b.ThemesUsable = [Scheme] { return Scheme != Office11SchemeNone; };
    b.GetCurrentThemeName = [Scheme](LPWSTR File, int FileSize, LPWSTR Color, int ColorSize, LPWSTR, int) {
      wcsncpy(File, L"luna.msstyles", FileSize);
      wcsncpy(Color, names[Scheme], ColorSize);
      return S_OK;
    };
    SetOffice11ThemeBinding(b);
    ReloadOffice11Palette();
  }
  ~TScheme() {
    SetOffice11ThemeBinding(TOffice11ThemeBinding{});
    ReloadOffice11Palette();
  }
  TScheme(const TScheme&) = delete;
  TScheme& operator=(const TScheme&) = delete;
};

// One sheet of a look's bar parts, for a person to look at: a docked
// toolbar with its grip, separator and mark, hot, pressed and down glyphs,
// a status-bar-like band, a floating frame, menu rows and check marks.
void DrawSheet(TgxBarPainter& P, const char* File) {
  TPaintSurface s(260, 150, clBtnFace, pf32bit);
  HDC dc = s.DC();
  TFakeToolbar bar;
  bar.Grip = true;
  bar.Hidden = true;
  bar.Client = TSize{176, 22};
  bar.DockColor = P.IsOffice11Style() ? GetOffice11RoleColor(o11DockColor1) : clBtnFace;
  const TRect window{0, 0, 200, 26};
  P.PaintDockedBarBackground(&bar, dc, P.GetBarBrush(&bar), window);
  P.DrawDockedBarFrame(&bar, dc, window);
  SelectClipRgn(dc, nullptr);
  HBRUSH brush = P.GetBarBrush(&bar);
  const Integer x0 = 2 + P.GetFingerSize();
  TgxBarGlyphStates hot, pressed, down;
  hot.DrawnSelected = true;
  pressed.PressedLook = pressed.DrawnSelected = true;
  down.Down = true;
  Integer x = x0 + 2;
  for (const TgxBarGlyphStates& st : {hot, pressed, down}) {
    P.DrawGlyphHighlight(dc, TRect{x, 3, x + 22, 23}, st, true, brush);
    x += 24;
  }
  P.DrawBarSeparator(false, dc, brush, TRect{x, 2, x + P.GetSeparatorSize(), 24});
  TRect mark{200 - 2 - 13, 2, 200 - 2, 24};
  bar.MarkState = 1;
  P.DrawMarkBackground(&bar, dc, brush, mark);
  P.DrawMarkGlyphs(&bar, dc, mark);
  TFakeToolbar status;
  status.Border = bbsNone;
  status.Docking = dsBottom;
  status.WholeRow = true;
  const TRect statusBand{0, 128, 260, 150};
  FillRect(dc, AsRECT(&statusBand), P.GetBarBrush(&status));
  TFakeToolbar floating;
  floating.Docking = dsNone;
  P.DrawFloatingFrame(&floating, dc, TRect{0, 34, 60, 80});
  HBRUSH menu = P.GetMenuBrush();
  P.DrawButtonBackground(dc, TRect{70, 34, 250, 56}, TRect{71, 37, 93, 53}, 24, menu, true, true, false);
  P.DrawButtonBackground(dc, TRect{70, 56, 250, 78}, TRect{71, 59, 93, 75}, 24, menu, false, true, false);
  P.DrawMenuSeparatorRow(nullptr, dc, menu, TRect{70, 78, 250, 84});
  P.DrawGlyphTick(dc, TRect{76, 42, 85, 49}, 1, true);
  P.DrawGlyphTick(dc, TRect{74, 90, 92, 104}, 2, true);
  P.DrawGlyphTick(dc, TRect{100, 92, 109, 99}, 1, false);
  TRect button{120, 90, 146, 112};
  P.DrawButtonFrame(dc, false, true, true, brush, button);
  CreateDirectoryA("..\\..\\screenshots", nullptr);
  s.Bitmap.SaveToFile(File);
  EXPECT_NE(GetFileAttributesA(File), INVALID_FILE_ATTRIBUTES) << File;
}

}  // namespace

TEST(PainterStyles, SwitchingStyleRecreatesThePainterAndRepaintsEveryBar) {
  TForm* form = NewForm<TForm>(nullptr);
  form->SetBounds(40, 40, 400, 200);
  auto* manager = new TgxBarManager(form);
  form->Show();
  TgxBar* bar = manager->AddToolBar(false, false);
  ASSERT_NE(bar, nullptr);
  bar->SetVisible(true);
  Pump();
  ASSERT_NE(bar->GetControl(), nullptr);
  ASSERT_TRUE(bar->GetControl()->HandleAllocated());
  const HWND wnd = bar->GetControl()->GetHandle();
  const Integer paletteUsers = Office11Palette().RefCount;
  // One round first, so that whatever is made once and kept is made.
  const TgxBarManagerStyle styles[] = {bmsEnhanced, bmsFlat, bmsXP, bmsOffice11, bmsUseLookAndFeel, bmsStandard};
  for (TgxBarManagerStyle style : styles) manager->SetStyle(style);
  manager->SetStyle(bmsStandard);
  Pump();
  const Integer before = GdiObjects();
  ASSERT_GT(before, 0);
  for (TgxBarManagerStyle style : styles) {
    ValidateRect(wnd, nullptr);
    manager->SetStyle(style);
    EXPECT_EQ(manager->DefaultPainter()->ClassType(), manager->GetPainterClass()) << style;
    EXPECT_EQ(manager->DefaultPainter()->GetBarManager(), manager);
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(wnd, &update, FALSE)) << "style " << style << " left the bar unpainted";
    Pump();
  }
  manager->SetStyle(bmsStandard);
  Pump();
  EXPECT_EQ(GdiObjects(), before);
  EXPECT_EQ(Office11Palette().RefCount, paletteUsers);
  FreeObject(form);
}

TEST(PainterStyles, SheetsOfTheFlatOffice11AndXPLooks) {
  TForm* form = NewForm<TForm>(nullptr);
  auto* manager = new TgxBarManager(form);
  {
    TgxBarFlatPainter flat;
    flat.SetBarManager(manager);
    DrawSheet(flat, "..\\..\\screenshots\\bars-flat-painter.bmp");
  }
  const struct {
    Byte Scheme;
    const char* File;
  } schemes[] = {{Office11SchemeNone, "..\\..\\screenshots\\bars-office11-painter.bmp"},
                 {Office11SchemeBlue, "..\\..\\screenshots\\bars-office11-blue-painter.bmp"},
                 {Office11SchemeOlive, "..\\..\\screenshots\\bars-office11-olive-painter.bmp"},
                 {Office11SchemeSilver, "..\\..\\screenshots\\bars-office11-silver-painter.bmp"}};
  for (const auto& c : schemes) {
    TScheme scheme(c.Scheme);
    TgxBarOffice11Painter office11;
    office11.SetBarManager(manager);
    DrawSheet(office11, c.File);
  }
  TgxBarXPPainter xp;
  xp.SetBarManager(manager);
  DrawSheet(xp, "..\\..\\screenshots\\bars-xp-painter.bmp");
  FreeObject(form);
}
