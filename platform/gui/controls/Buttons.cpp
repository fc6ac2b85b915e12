/*
 * Adds a glyph to TButton by drawing it on the window after the system has painted the button. A
 * new glyph, a change inside the bitmap or a new margin only invalidates; WndProc then calls
 * PaintGlyph on the repaint.
 */
#include "Buttons.h"

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner), FGlyph(std::make_unique<TBitmap>()) {
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
}

// The handler captures this, so it is cleared before the bitmap goes.
TBitBtn::~TBitBtn() { FGlyph->OnChange = nullptr; }

void TBitBtn::SetGlyph(TBitmap* Value) {
  if (Value)
    FGlyph->Assign(Value);
  else
    FGlyph->SetWidth(0);
  Invalidate();
}

void TBitBtn::SetMargin(Integer Value) {
  if (FMargin == Value) return;
  FMargin = Value;
  Invalidate();
}

void TBitBtn::PaintGlyph() {
  if (!HandleAllocated() || FGlyph->GetEmpty()) return;
  HDC dc = GetDC(FHandle);
  TCanvas canvas;
  canvas.SetHandle(dc);
  TSize text{};
  {
    HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
    GetTextExtentPoint32A(dc, FText.c_str(), static_cast<int>(FText.size()), reinterpret_cast<SIZE*>(&text));
    SelectObject(dc, old);
  }
  // With a width of 75, text 25 wide and a 16-pixel glyph, x is 25 - 16 - 4 = 5; a 45-pixel text
  // gives -5, which is raised to 2.
  const Integer gw = FGlyph->GetWidth(), gh = FGlyph->GetHeight();
  // The system centres the caption; the glyph goes just left of it.
  Integer x = FMargin >= 0 ? FMargin : (FWidth - text.cx) / 2 - gw - 4;
  if (x < 2) x = 2;
  FGlyph->SetTransparent(true);
  canvas.Draw(x, (FHeight - gh) / 2, FGlyph.get());
  canvas.SetHandle(nullptr);
  ReleaseDC(FHandle, dc);
}

void TBitBtn::WndProc(TMessage& Message) {
  TButton::WndProc(Message);
  // The system paints face and caption; the glyph goes over the face after it.
  if (Message.Msg == WM_PAINT || Message.Msg == BM_SETSTATE || Message.Msg == WM_SETFOCUS ||
      Message.Msg == WM_KILLFOCUS)
    PaintGlyph();
}
