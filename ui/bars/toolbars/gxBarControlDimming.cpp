// A toolbar drawn dimmed while another manager's toolbars are customized, so
// that the user sees which bars the customization form edits.
#include "gxBarControlToolbar.h"
#include "Colors.h"
#include "uiImageBlending.h"

namespace {

// The dimming of the whole window: a fine checkerboard of the face colour
// and black over what was drawn.
void Dim(HDC DC, const TRect& R) { BlendDCRect(DC, R, clBtnFace, static_cast<TColor>(0), 2, 170, 20); }

}  // namespace

bool TgxBarControl::IsDimmedByOtherCustomizing() {
  if (IsDestroyingBar()) return false;
  for (Integer i = 0; i < GetBarManagerCount(); ++i) {
    TgxBarManager* m = ::GetBarManager(i);
    if (m != FBarManager && m->IsCustomizing()) return true;
  }
  return false;
}

HDC TgxBarControl::GetNonClientDC(HRGN UpdateRegion) {
  if (!IsDimmedByOtherCustomizing()) return TCustomgxBarControl::GetNonClientDC(UpdateRegion);
  RECT w{};
  GetWindowRect(GetHandle(), &w);
  const TRect window = WindowRectAtZero();
  FDrawBitmap = std::make_unique<TBitmap>(window.Width(), window.Height(), pf32bit);
  // The update region arrives in screen coordinates; 1 means the whole window.
  FDrawClip = CreateRectRgn(window.Left, window.Top, window.Right, window.Bottom);
  if (UpdateRegion != nullptr && reinterpret_cast<ULONG_PTR>(UpdateRegion) != 1) {
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    if (CombineRgn(update, UpdateRegion, nullptr, RGN_COPY) != ERROR) {
      OffsetRgn(update, -w.left, -w.top);
      CombineRgn(FDrawClip, FDrawClip, update, RGN_AND);
    }
    DeleteObject(update);
  }
  const TRect client = ClientRectInWindow();
  HRGN inner = CreateRectRgn(client.Left, client.Top, client.Right, client.Bottom);
  CombineRgn(FDrawClip, FDrawClip, inner, RGN_DIFF);
  DeleteObject(inner);
  HDC dc = FDrawBitmap->GetCanvas()->GetHandle();
  SelectClipRgn(dc, FDrawClip);
  return dc;
}

void TgxBarControl::ReleaseNonClientDC(HDC DC) {
  if (FDrawBitmap != nullptr && DC == FDrawBitmap->GetCanvas()->GetHandle()) {
    FDrawBitmap.reset();
    DeleteObject(FDrawClip);
    FDrawClip = nullptr;
    return;
  }
  TCustomgxBarControl::ReleaseNonClientDC(DC);
}

void TgxBarControl::DimNonClientArea(HDC DC) {
  if (FDrawBitmap == nullptr || DC != FDrawBitmap->GetCanvas()->GetHandle()) return;
  const TRect window = WindowRectAtZero();
  Dim(DC, window);
  HDC target = GetWindowDC(GetHandle());
  SelectClipRgn(target, FDrawClip);
  BitBlt(target, 0, 0, window.Width(), window.Height(), DC, 0, 0, SRCCOPY);
  ReleaseDC(GetHandle(), target);
}

void TgxBarControl::PrepareClientForDimming(HDC DC) {
  const bool dimmed = IsDimmedByOtherCustomizing();
  if (dimmed || FClientDimmed) DrawBackground(DC, GetClientRect(), false, 0, false);
  FClientDimmed = dimmed;
}

void TgxBarControl::DimClientArea(HDC DC) {
  if (FClientDimmed) Dim(DC, GetClientRect());
}
