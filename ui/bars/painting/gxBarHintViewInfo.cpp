/*
 * Measures and paints the text hint of the bars and prepares the window that shows it. CalcBounds
 * sizes the text and stores the bounds that GetTextRect, Paint and DrawText then work from, so it
 * has to run before painting. Empty text leaves empty bounds.
 */
#include "gxBarHintViewInfo.h"

#include "Application.h"
#include "Canvas.h"
#include "GraphicsTypes.h"
#include "uiWindowUtils.h"

namespace {

// Shared by measuring and drawing so that lines break by the same rules; DT_NOPREFIX keeps an
// ampersand as a plain character.
constexpr UINT kHintTextFormat = DT_WORDBREAK | DT_NOPREFIX;

}  // namespace

// ---------------------------------------------------------------- view info

TgxBarHintViewInfo::TgxBarHintViewInfo(IgxBarManagerView* AManager, const String& AText, const String& AShortCut,
                                       const TPoint& APosition)
    : TgxBarCustomHintViewInfo(AManager), FText(AText.empty() ? String() : AText + AShortCut), FPosition(APosition) {}

void TgxBarHintViewInfo::CalcBounds(TCanvas* ACanvas) {
  if (FText.empty()) {
    FBounds = TRect{};
    return;
  }
  const TRect work = GetMonitorWorkAreaAt(FPosition);
  // Only the width limits the text; DT_CALCRECT fills in the height. Text of 100 by 13 gives
  // bounds of 106 by 19.
  RECT r{0, 0, work.Right - work.Left, 0};
  ::DrawTextA(ACanvas->GetHandle(), FText.data(), static_cast<int>(FText.size()), &r, kHintTextFormat | DT_CALCRECT);
  const TSize size = AdjustSize(TSize{r.right - r.left, r.bottom - r.top});
  FBounds = TRect{0, 0, size.cx, size.cy};
}

TRect TgxBarHintViewInfo::GetTextRect() {
  // For bounds of 106 by 19 this is 3, 3, 105, 18: 102 by 15.
  return TRect{FBounds.Left + 3, FBounds.Top + 3, FBounds.Right - 1, FBounds.Bottom - 1};
}

void TgxBarHintViewInfo::Paint(TCanvas* ACanvas) {
  TRect r = FBounds;
  DrawEdge(ACanvas->GetHandle(), AsRECT(&r), BDR_RAISEDOUTER, BF_RECT);
  DrawText(ACanvas);
}

void TgxBarHintViewInfo::DrawText(TCanvas* ACanvas) {
  HDC dc = ACanvas->GetHandle();
  TRect r = GetTextRect();
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  ::DrawTextA(dc, FText.data(), static_cast<int>(FText.size()), AsRECT(&r), kHintTextFormat | DT_NOCLIP);
  SetBkMode(dc, oldMode);
}

void TgxBarHintViewInfo::InitializeWindow(TuiBaseHintWindow* AWindow) {
  AWindow->HandleNeeded();
  AWindow->SetCaption(FText);
  SetupFont(AWindow);
  AWindow->SetColor(Application != nullptr ? Application->HintColor : clInfoBk);
}

void TgxBarHintViewInfo::SetupFont(TuiBaseHintWindow* AWindow) {
  // The window's font goes to its canvas with every paint.
  TFont* font = AWindow->GetFont();
  if (FBarManager == nullptr || FBarManager->GetUseSystemFont()) {
    NONCLIENTMETRICSA metrics{};
    // Windows reads cbSize to recognise the structure, so it is set before the call.
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
      font->SetHandle(CreateFontIndirectA(&metrics.lfStatusFont));
    else
      font->SetSize(8);
  } else {
    font->Assign(FBarManager->GetFont());
  }
  // Set last, to override the colour of whichever font was chosen above.
  if (Screen != nullptr && Screen->GetHintFont() != nullptr) font->SetColor(Screen->GetHintFont()->GetColor());
  AWindow->GetCanvas()->GetFont()->Assign(font);
}
