#pragma once
// The drop shadow of menus and floating bars: up to five click-through
// popup windows right below the bar window in z-order, strips along its
// bottom and right edges that leave out the element the bar was opened
// from. With layered windows on a screen of more than 256 colours the
// strips fade out over 4 pixels; otherwise they are 2 pixels of solid
// button shadow.
#include <array>
#include <memory>
#include <vector>

#include "Controls.h"
#include "uiBitmaps.h"

class TgxBarShadow;

// Corner bits of a part: fades at its ends.
inline constexpr Byte gxShadowCornerLeft = 1;
inline constexpr Byte gxShadowCornerRight = 2;
inline constexpr Byte gxShadowCornerTop = 4;

class TgxBarShadowPart : public TCustomControl {
 public:
  // Kind 0: a horizontal strip below an element; 1: a vertical strip to
  // the right of one.
  TgxBarShadowPart(TgxBarShadow* AShadow, Integer AKind, Byte ACorners);
  ~TgxBarShadowPart() override;

  Integer GetKind() const { return FKind; }
  Byte GetCorners() const { return FCorners; }
  TuiBitmap32* GetImage() const { return FImage.get(); }
  // Without corners always; with them only when at least S wide and high.
  bool CanShow();
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void ShowPart();
  void HidePart();

  // The alpha of every pixel, rows top down, for a part of this size.
  static std::vector<Byte> CalcAlpha(Integer Kind, Byte Corners, Integer Width, Integer Height, Integer S);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void Paint() override;

 private:
  void RebuildImage();

  TgxBarShadow* FShadow;
  Integer FKind;
  Byte FCorners;
  std::unique_ptr<TuiBitmap32> FImage;
};

class TgxBarShadow : public TObject {
 public:
  explicit TgxBarShadow(TWinControl* ABarWindow);
  ~TgxBarShadow() override;

  // Owner rectangle (the element opened from, may be empty) and window
  // rectangle, in screen coordinates; rebuilds the parts.
  void SetRects(const TRect& OwnerRect, const TRect& WindowRect);
  bool GetPartsShown() const { return FVisible; }
  void SetPartsShown(bool Value);
  void RebuildParts();
  void ShowParts();
  void HideParts();
  // S: 4 with layered windows, else 2.
  Integer ShadowExtent() const { return IsLayered() ? 4 : 2; }
  // The layered-window entry was found and the screen has more than 8 bits
  // per pixel.
  static bool IsLayered();

  TWinControl* GetBarWindow() const { return FBarWindow; }
  bool IsHorizontal() const { return FHorizontal; }
  Integer PartCount() const;
  // The parts that exist, in the order they were made.
  TgxBarShadowPart* Part(Integer Index) const;

  struct TPartSpec {
    Integer Kind;
    Byte Corners;
    TRect Bounds;
    bool operator==(const TPartSpec&) const = default;
  };
  // The parts for the upper (or left) rectangle A and the lower (or right)
  // B; empty rectangles are left out.
  static std::vector<TPartSpec> CalcParts(const TRect& A, const TRect& B, bool Horizontal, Integer S);

 private:
  void FreeParts();

  TWinControl* FBarWindow;
  std::array<std::unique_ptr<TgxBarShadowPart>, 5> FParts;
  bool FVisible = false;
  bool FHorizontal = true;
  TRect FOwnerRect{};
  TRect FWindowRect{};
};
