/*
 * Decides whether a toolbar window's mark and its MDI child buttons may fade, and links them to
 * the global fader. Both helpers share CanToolbarWindowFade, which answers no without a window, a
 * skin interface or a fader. Each helper leaves the fader when destroyed, and repaints its own
 * part of the window once a fade ends.
 */
#include "gxBarFadingHelpers.h"

#include "GraphicsTypes.h"

// The null test comes first, so a null window gives false instead of being dereferenced.
bool CanToolbarWindowFade(IgxBarToolbarWindow* AWindow) {
  return AWindow != nullptr && AWindow->PainterOffersSkinInterface() && GetFader() != nullptr;
}

// ---------------------------------------------------------------- mark

TgxBarControlMarkFadingHelper::~TgxBarControlMarkFadingHelper() {
  if (TgxFader* fader = GetFader()) fader->StopFade(this);
}

bool TgxBarControlMarkFadingHelper::IsFadingAvailable() {
  // CanToolbarWindowFade must stay first: it proves FWindow non-null for the two calls after it.
  return CanToolbarWindowFade(FWindow) && FWindow->HasMark() && FWindow->GetMarkState() != 2;
}

void TgxBarControlMarkFadingHelper::FadingFinished() {
  if (FWindow->GetWindowHandle() != nullptr) FWindow->InvalidateMark();
}

void TgxBarControlMarkFadingHelper::GetFadingImages(std::unique_ptr<TBitmap>&, std::unique_ptr<TBitmap>&,
                                                    Integer&, Integer&, Integer&, Integer&) {
  // The two pictures come from the painter's skin interface, which no look
  // of this library offers: no pictures, no fade.
}

// ---------------------------------------------------------------- MDI buttons

TgxBarControlMDIButtonFadingHelper::~TgxBarControlMDIButtonFadingHelper() {
  if (TgxFader* fader = GetFader()) fader->StopFade(this);
}

bool TgxBarControlMDIButtonFadingHelper::IsFadingAvailable() {
  return CanToolbarWindowFade(FWindow) && FWindow->ShowsMDIButtons();
}

void TgxBarControlMDIButtonFadingHelper::FadingFinished() {
  HWND wnd = FWindow->GetWindowHandle();
  // Without a handle there is nothing to repaint, and InvalidateRect with a null window would
  // redraw every window.
  if (wnd == nullptr) return;
  const TRect r = FWindow->GetMDIButtonRect(FIndex);
  InvalidateRect(wnd, AsRECT(&r), TRUE);
}

void TgxBarControlMDIButtonFadingHelper::GetFadingImages(std::unique_ptr<TBitmap>&, std::unique_ptr<TBitmap>&,
                                                         Integer&, Integer&, Integer&, Integer&) {}

void TgxBarControlMDIButtonFadingHelper::FadeIn() {
  // IsFadingAvailable has already found a fader, hence no null test here.
  if (IsFadingAvailable()) GetFader()->FadeIn(this);
}

void TgxBarControlMDIButtonFadingHelper::FadeOut() {
  if (IsFadingAvailable()) GetFader()->FadeOut(this);
}
