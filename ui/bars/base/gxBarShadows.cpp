/*
 * Draws a drop shadow to the right of and below a bar window and the rectangle it opened from,
 * using separate borderless strip windows. SetRects stores both rectangles, decides whether they
 * meet along a horizontal edge and rebuilds the strips from CalcParts. Each strip gets its bounds,
 * computes its alpha image and, if the shadow is already shown, appears at once; otherwise
 * SetPartsShown shows it later. Where layered windows are available the strips are blended per
 * pixel, else they are painted in the plain system shadow colour.
 */
#include "gxBarShadows.h"

#include "gxBarToolkit.h"
#include "GraphicsTypes.h"
#include "platform/rtl/Assert.h"

namespace {

bool isEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

}  // namespace

// ---------------------------------------------------------------- part

TgxBarShadowPart::TgxBarShadowPart(TgxBarShadow* AShadow, Integer AKind, Byte ACorners)
    : TCustomControl(nullptr), FShadow(AShadow), FKind(AKind), FCorners(ACorners) {
  SetVisible(false);
}

TgxBarShadowPart::~TgxBarShadowPart() = default;

void TgxBarShadowPart::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style = WS_POPUP;
  Params.ExStyle = 0;
  if (TgxBarShadow::IsLayered()) Params.ExStyle |= WS_EX_LAYERED;
  TWinControl* bar = FShadow->GetBarWindow();
  if (bar != nullptr && bar->HandleAllocated()) {
    // For a WS_POPUP window this is the owner, not a parent: the strip stays above the bar in the
    // z-order and is hidden when the bar is minimized. A topmost bar needs topmost strips, hence
    // the copied style.
    Params.WndParent = bar->GetHandle();
    if (GetWindowLongPtrA(bar->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST) Params.ExStyle |= WS_EX_TOPMOST;
  }
  Params.WindowClass.style = 0;
}

void TgxBarShadowPart::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    // Lets the mouse through to the window of the same thread underneath, so the strip never takes
    // clicks.
    case WM_NCHITTEST: Message.Result = HTTRANSPARENT; return;
    case WM_ERASEBKGND: Message.Result = 1; return;
  }
  TCustomControl::WndProc(Message);
}

void TgxBarShadowPart::Paint() {
  // A layered strip gets its pixels from UpdateLayeredWindow in ShowPart, not from painting.
  if (TgxBarShadow::IsLayered()) return;
  const TRect r{0, 0, GetWidth(), GetHeight()};
  FillRect(GetCanvas()->GetHandle(), AsRECT(&r), GetSysColorBrush(COLOR_BTNSHADOW));
}

bool TgxBarShadowPart::CanShow() {
  const Integer s = FShadow->ShadowExtent();
  // A faded corner takes a square of the shadow's extent, so a strip with corners must be at least
  // that large both ways. A strip without corners may be shorter.
  return FCorners == 0 || (GetWidth() >= s && GetHeight() >= s);
}

void TgxBarShadowPart::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The image has to match the new size before ShowPart hands it to the system.
  RebuildImage();
  if (FShadow->GetPartsShown()) ShowPart();
}

std::vector<Byte> TgxBarShadowPart::CalcAlpha(Integer Kind, Byte Corners, Integer Width, Integer Height,
                                              Integer S) {
  std::vector<Byte> alpha(static_cast<size_t>(std::max(Width, 0) * std::max(Height, 0)));
  auto at = [&](Integer X, Integer Y) -> Byte* {
    if (X < 0 || Y < 0 || X >= Width || Y >= Height) return nullptr;
    return &alpha[static_cast<size_t>(Y * Width + X)];
  };
  // Kind 0 fades downwards, kind 1 to the right, by 15 per pixel: a strip 4 high has rows of 60,
  // 45, 30 and 15. A Byte holds this up to a thickness of 17.
  for (Integer y = 0; y < Height; ++y)
    for (Integer x = 0; x < Width; ++x)
      *at(x, y) = static_cast<Byte>(15 * (Kind == 0 ? Height - y : Width - x));
  for (Integer i = 0; i < S; ++i)
    for (Integer j = 0; j < S; ++j) {
      auto fade = [&](Byte* p) {
        // Scales the alpha up from the strip's outer end: with S = 4 the steps are 1/5, 2/5, 3/5
        // and 4/5, so a 60 at the very end becomes 12. Pixels outside a short strip come as
        // nullptr and are skipped.
        if (p != nullptr) *p = static_cast<Byte>(MulDiv(*p, i + 1, S + 1));
      };
      if (Kind == 0 && (Corners & gxShadowCornerLeft)) fade(at(i, j));
      if (Kind == 0 && (Corners & gxShadowCornerRight)) fade(at(Width - 1 - i, j));
      if (Kind == 1 && (Corners & gxShadowCornerTop)) fade(at(j, i));
    }
  return alpha;
}

void TgxBarShadowPart::RebuildImage() {
  const Integer w = GetWidth(), h = GetHeight();
  if (!TgxBarShadow::IsLayered() || w <= 0 || h <= 0) {
    FImage.reset();
    return;
  }
  FImage = std::make_unique<TuiBitmap32>(w, h, true);
  const std::vector<Byte> alpha = CalcAlpha(FKind, FCorners, w, h, FShadow->ShadowExtent());
  for (Integer y = 0; y < h; ++y) {
    auto* row = static_cast<RGBQUAD*>(FImage->ScanLine(y));
    // Black, premultiplied: only the alpha is set.
    for (Integer x = 0; x < w; ++x) row[x] = RGBQUAD{0, 0, 0, alpha[static_cast<size_t>(y * w + x)]};
  }
}

void TgxBarShadowPart::ShowPart() {
  if (!CanShow() || GetWidth() <= 0 || GetHeight() <= 0) {
    HidePart();
    return;
  }
  // Creates the window if there is none yet, which runs CreateParams.
  HWND wnd = GetHandle();
  if (TgxBarShadow::IsLayered() && FImage != nullptr) {
    if (TUpdateLayeredWindow update = GetUpdateLayeredWindowProc()) {
      HDC screen = GetDC(nullptr);
      POINT position{GetLeft(), GetTop()}, source{0, 0};
      SIZE size{GetWidth(), GetHeight()};
      // The constant alpha of 255 leaves the image's own alpha as the only transparency.
      BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      update(wnd, screen, &position, &size, FImage->GetCanvas()->GetHandle(), &source, 0, &blend, ULW_ALPHA);
      ReleaseDC(nullptr, screen);
    }
  }
  // Asked to go right below the bar; being owned by it, the system keeps
  // the part just above it, which it does not overlap.
  TWinControl* bar = FShadow->GetBarWindow();
  // A child bar window (a docked toolbar) stands in the z-order through its
  // top window.
  HWND after = bar != nullptr && bar->HandleAllocated() ? GetAncestor(bar->GetHandle(), GA_ROOT) : HWND_TOP;
  SetWindowPos(wnd, after, GetLeft(), GetTop(), GetWidth(), GetHeight(),
               SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
}

void TgxBarShadowPart::HidePart() {
  if (!HandleAllocated()) return;
  ShowWindow(GetHandle(), SW_HIDE);
  // The handle is dropped rather than kept hidden, so the next ShowPart creates the window anew
  // and reads the bar's handle and topmost state again.
  DestroyHandle();
}

// ---------------------------------------------------------------- shadow

TgxBarShadow::TgxBarShadow(TWinControl* ABarWindow) : FBarWindow(ABarWindow) {}

TgxBarShadow::~TgxBarShadow() { FreeParts(); }

bool TgxBarShadow::IsLayered() { return GetUpdateLayeredWindowProc() != nullptr && GetScreenBitsPerPixel() > 8; }

void TgxBarShadow::FreeParts() {
  for (auto& part : FParts) part.reset();
}

Integer TgxBarShadow::PartCount() const {
  Integer n = 0;
  for (const auto& part : FParts)
    if (part) ++n;
  return n;
}

TgxBarShadowPart* TgxBarShadow::Part(Integer Index) const {
  // RebuildParts fills the slots from 0 without gaps, so the count of parts is also the limit for
  // the index.
  ZDB_ASSERT(Index >= 0 && Index < PartCount());
  return FParts[static_cast<size_t>(Index)].get();
}

void TgxBarShadow::SetRects(const TRect& OwnerRect, const TRect& WindowRect) {
  FOwnerRect = OwnerRect;
  FWindowRect = WindowRect;
  const TRect& o = OwnerRect;
  const TRect& w = WindowRect;
  // An owner at {0,0,50,20} with a window at {0,20,100,200} meets it at 20 and counts as
  // horizontal. An empty owner does too, and then only the window casts a shadow.
  FHorizontal = isEmpty(o) || o.Bottom == w.Top || o.Top == w.Bottom;
  RebuildParts();
}

// Expects A above or to the left of B. For A {0,0,50,20}, B {0,20,100,200}, horizontal and S = 4,
// the strips are {50,4,54,20} right of A, {4,200,104,204} below B and {100,24,104,200} right of B.
// The offset of S at the start of a strip gives the shadow its shift from the top left. Empty
// strips are dropped by add, so callers get between none and five.
std::vector<TgxBarShadow::TPartSpec> TgxBarShadow::CalcParts(const TRect& A, const TRect& B, bool Horizontal,
                                                             Integer S) {
  std::vector<TPartSpec> parts;
  auto add = [&](Integer Kind, Byte Corners, const TRect& R) {
    if (!isEmpty(R)) parts.push_back(TPartSpec{Kind, Corners, R});
  };
  const bool aEmpty = isEmpty(A);
  const Byte left = gxShadowCornerLeft, right = gxShadowCornerRight, top = gxShadowCornerTop;
  if (Horizontal) {
    if (!aEmpty) add(1, top, TRect{A.Right, A.Top + S, A.Right + S, A.Bottom});
    add(0, left | right, TRect{B.Left + S, B.Bottom, B.Right + S, B.Bottom + S});
    if (!aEmpty) {
      if (A.Left + S < B.Left) add(0, left, TRect{A.Left + S, A.Bottom, B.Left, A.Bottom + S});
      if (B.Right < A.Right) add(0, right, TRect{B.Right, A.Bottom, A.Right + S, A.Bottom + S});
    }
    // If B sticks out beyond A, or stands alone, its right strip starts S lower with a faded top.
    // Otherwise it lies under A's edge and runs on from B.Top without a fade.
    if (aEmpty || A.Right < B.Right)
      add(1, top, TRect{B.Right, B.Top + S, B.Right + S, B.Bottom});
    else
      add(1, 0, TRect{B.Right, B.Top, B.Right + S, B.Bottom});
  } else {
    add(1, top, TRect{B.Right, B.Top + S, B.Right + S, B.Bottom});
    if (A.Top + S < B.Top) add(1, top, TRect{A.Right, A.Top + S, A.Right + S, B.Top});
    if (B.Bottom < A.Bottom) {
      add(0, left | right, TRect{A.Left + S, A.Bottom, A.Right + S, A.Bottom + S});
      add(1, 0, TRect{A.Right, B.Bottom, A.Right + S, A.Bottom});
    } else {
      add(0, left, TRect{A.Left + S, A.Bottom, A.Right, A.Bottom + S});
    }
    if (A.Bottom < B.Bottom)
      add(0, left | right, TRect{B.Left + S, B.Bottom, B.Right + S, B.Bottom + S});
    else
      add(0, right, TRect{B.Left, B.Bottom, B.Right + S, B.Bottom + S});
  }
  return parts;
}

void TgxBarShadow::RebuildParts() {
  FreeParts();
  TRect a = FOwnerRect, b = FWindowRect;
  // A is always the upper (or left) rectangle, B the lower (or right).
  if ((FHorizontal && a.Top == b.Bottom && !isEmpty(a)) || (!FHorizontal && a.Left == b.Right)) std::swap(a, b);
  const std::vector<TPartSpec> specs = CalcParts(a, b, FHorizontal, ShadowExtent());
  ZDB_ASSERT(specs.size() <= FParts.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    FParts[i] = std::make_unique<TgxBarShadowPart>(this, specs[i].Kind, specs[i].Corners);
    const TRect& r = specs[i].Bounds;
    // Also shows the strip if the shadow is visible, so moving a shown shadow needs no further
    // call.
    FParts[i]->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  }
}

void TgxBarShadow::SetPartsShown(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (Value)
    ShowParts();
  else
    HideParts();
}

void TgxBarShadow::ShowParts() {
  for (auto& part : FParts)
    if (part) part->ShowPart();
}

void TgxBarShadow::HideParts() {
  for (auto& part : FParts)
    if (part) part->HidePart();
}
