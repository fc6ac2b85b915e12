/*
 * Answers a painter's questions about a toolbar from plain public fields, so that painting can be
 * tested without a real bar. A test sets the fields, hands the object to the painter and reads
 * back what was asked of it: the close button's rectangle and the number of marks drawn. Only the
 * dock background is really painted here, and mark invalidation goes back to the painter.
 */
#pragma once
// A toolbar window as the painter sees it, with every answer settable.
#include "gxBarPainterInterface.h"
#include "Colors.h"
#include "GraphicsTypes.h"

struct TFakeToolbar : IgxBarToolbarWindow {
  TgxBarBorderStyle Border = bbsSingle;
  TgxBarDockingStyle Docking = dsTop;
  bool WholeRow = false, SizeGrip = false, Grip = false, Caption = false, CloseButton = false, Mark = true,
       Hidden = false;
  // The default caption, 92 x 16 pixels, lies inside the 100 x 22 client area: 4 pixels free at
  // the left, top and right, 2 at the bottom.
  TSize Client{100, 22};
  TRect CaptionRect{4, 4, 96, 20};
  Integer MarkSize = 11;

  TgxBarBorderStyle GetBorderStyle() const override { return Border; }
  TgxBarDockingStyle GetDockingStyle() const override { return Docking; }
  bool GetWholeRow() const override { return WholeRow; }
  bool HasSizeGrip() const override { return SizeGrip; }
  bool ShowsGrip() const override { return Grip; }
  bool ShowsCaption() const override { return Caption; }
  bool ShowsCloseButton() const override { return CloseButton; }
  bool HasMark() const override { return Mark; }
  bool HasHiddenLinks() const override { return Hidden; }
  TSize GetClientSize() const override { return Client; }
  TRect GetCaptionRect() const override { return CaptionRect; }
  Integer GetMarkSize() const override { return MarkSize; }
  TgxBarManager* GetBarManager() const override { return Manager; }
  TBitmap* GetBackgroundBitmap() const override { return Bitmap; }
  // With DockColor at clNone nothing is painted and false tells the caller so; any other colour
  // fills the whole of R.
  bool PaintDockBackground(HDC DC, const TRect& R) override {
    if (DockColor == clNone) return false;
    HBRUSH b = CreateSolidBrush(ColorToRGB(DockColor));
    FillRect(DC, AsRECT(&R), b);
    DeleteObject(b);
    return true;
  }
  String GetCaption() const override { return CaptionText; }
  bool IsMainMenu() const override { return MainMenu; }
  Integer GetMarkState() const override { return MarkState; }
  IgxBarPainter* GetPainter() const override { return Painter; }
  // Without a painter the answer is false, so the fake also works where none is set.
  bool PainterOffersSkinInterface() const override { return Painter != nullptr && Painter->SupportsSkinInterface(); }
  void InvalidateMark() override {
    if (Painter != nullptr) Painter->InvalidateBarMark(this);
  }
  bool ShowsMDIButtons() const override { return MDIButtons; }
  Integer GetCaptionButtonsRight() const override { return ButtonsRight; }
  // Nothing is drawn: CloseRect keeps the rectangle of the latest call, while MarksDrawn adds up
  // over all calls until a test resets it.
  void DrawCloseButton(HDC, const TRect& R) override { CloseRect = R; }
  void DrawMark(HDC) override { ++MarksDrawn; }

  // The manager, bitmap and painter pointers are borrowed: the fake frees none of them, so they
  // must live as long as it is asked for them.
  TgxBarManager* Manager = nullptr;
  TBitmap* Bitmap = nullptr;
  TColor DockColor = clNone;
  String CaptionText;
  Integer ButtonsRight = 0;
  TRect CloseRect{};
  Integer MarksDrawn = 0;
  bool MainMenu = false;
  Integer MarkState = 0;
  IgxBarPainter* Painter = nullptr;
  bool MDIButtons = false;
};
