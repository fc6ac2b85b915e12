/*
 * Paints the frame of a drop-down window directly into its window DC, working from front to back.
 * The border, the line beside the client, the grip and the close button come first; the parts
 * inside the band are cut out of the clip region once drawn, so the closing fill colours just what
 * is left of the band. The grip and button rectangles are worked out in window coordinates and
 * handed back in screen coordinates.
 */
#include "gxBarCommon.h"

#include <algorithm>

#include "Colors.h"
#include "GraphicsTypes.h"
#include "platform/rtl/ScopeExit.h"
#include "gxThemes.h"
#include "uiCanvas.h"
#include "uiGeometry.h"

void DrawDropDownWindowNonClient(HWND Wnd, const TgxDropDownFrameState& State, TRect& GripRect, TRect& CloseRect) {
  HDC dc = GetWindowDC(Wnd);
  TuiPaintCanvas* canvas = GetPaintCanvas();
  canvas->BeginPaintDC(dc);
  TScopeExit done([&] {
    canvas->EndPaint();
    ReleaseDC(Wnd, dc);
  });

  TRect windowRect, clientRect;
  GetWindowRect(Wnd, AsRECT(&windowRect));
  GetClientRect(Wnd, AsRECT(&clientRect));
  MapWindowPoints(Wnd, nullptr, reinterpret_cast<POINT*>(&clientRect), 2);
  // Client and window are both brought to window coordinates, so the client's left offset is the
  // border width: a window at x = 100 with its client at 103 gives 3.
  clientRect = RectOffset(clientRect, windowRect.Left, windowRect.Top, false);
  const TRect whole = RectOffset(windowRect, windowRect.Left, windowRect.Top, false);
  const Integer border = clientRect.Left;

  const TColor borderColor = State.Flat ? clBtnShadow : clWindowFrame;
  canvas->FrameRect(whole, borderColor, border);
  if (!State.WithBand) {
    GripRect = TRect{};
    CloseRect = TRect{};
    return;
  }

  const bool bottomBand = State.Corner == 2 || State.Corner == 3;
  TRect band = RectInflate(whole, -border, -border);
  if (bottomBand)
    band.Top = clientRect.Bottom;
  else
    band.Bottom = clientRect.Top;
  canvas->ClipToRect(band);

  // The line between band and client.
  TRect line = band;
  if (bottomBand)
    line.Bottom = line.Top + border;
  else
    line.Top = line.Bottom - border;
  canvas->FillRectColor(line, borderColor);
  canvas->ClipOutRect(line);

  GripRect = band;
  PaintCornerSizeGrip(dc, GripRect, State.Corner);
  canvas->ClipOutRect(GripRect);
  GripRect = RectOffset(GripRect, windowRect.Left, windowRect.Top);

  // A band 20 high allows 16, made odd as 15 (given a large enough SM_CXSIZE); the strip is then
  // 19 wide and leaves 2 on both sides.
  Integer size = std::min<Integer>(GetSystemMetrics(SM_CXSIZE), (band.Bottom - band.Top) - 4);
  if (size % 2 == 0) --size;
  TRect strip = band;
  if (State.Corner == 0 || State.Corner == 2)
    strip.Left = strip.Right - (size + 4);
  else
    strip.Right = strip.Left + size + 4;
  TRect button;
  button.Left = strip.Left + (strip.Right - strip.Left - size) / 2;
  button.Top = strip.Top + (strip.Bottom - strip.Top - size) / 2;
  button.Right = button.Left + size;
  button.Bottom = button.Top + size;
  if (bottomBand) button = RectOffset(button, 0, 1);

  const bool hot = State.CloseHot || State.ClosePressed;
  // A press dragged off the button has ClosePressed without CloseHot, so it shows raised, not
  // sunken.
  const bool pressed = State.CloseHot && State.ClosePressed;
  UINT state = DFCS_CAPTIONCLOSE | DFCS_FLAT;
  if (pressed && !State.Flat) state |= DFCS_PUSHED;
  TRect glyph = button;
  DrawFrameControl(dc, AsRECT(&glyph), DFC_CAPTION, state);
  if (!hot || State.Flat)
    canvas->FrameRect(button, clBtnFace);
  else {
    TRect edge = button;
    DrawEdge(dc, AsRECT(&edge), pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  }
  canvas->FrameRect(RectInflate(button, -1, -1), clBtnFace);
  canvas->ClipOutRect(button);
  CloseRect = RectOffset(button, windowRect.Left, windowRect.Top);

  canvas->FillRectColor(band, clBtnFace);
}
