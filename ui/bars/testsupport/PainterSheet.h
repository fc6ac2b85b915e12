#pragma once
// One sheet of a look's bar parts drawn into a BMP under the screenshots
// folder, for a person to look at.
#include <gtest/gtest.h>

#include "gxBarOffice11Painter.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/FakeToolbarWindow.h"

namespace bars_test {

// A docked
// toolbar with its grip, separator and mark, hot, pressed and down glyphs,
// a status-bar-like band, a floating frame, menu rows and check marks.
inline void DrawPainterSheet(TgxBarPainter& P, const char* File) {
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

}  // namespace bars_test
