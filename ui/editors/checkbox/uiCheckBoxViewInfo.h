#pragma once
// Layout and painting of the check box: where the box, the caption and the
// focus frame go, the box's hover and press state, and the box drawn from a
// glyph strip, a skin painter, the "Button" theme or classically.
#include "uiCheckBox.h"
#include "uiTextEditViewInfo.h"

// Shows no border and reserves none.
class TuiCheckBoxStyle : public TuiEditStyle {
 public:
  using TuiEditStyle::TuiEditStyle;
  static TuiContainerStyle* CreateInstance(TPersistent* AOwner, TuiStyleStateIndex AStateIndex,
                                           TuiContainerStyle* ANormalStyle, bool APassThrough);
  bool IsBorderShown() const override { return false; }
};

// Box button states of the view info.
inline constexpr Byte cbbsNormal = 0;
inline constexpr Byte cbbsHot = 1;
inline constexpr Byte cbbsPressed = 2;
inline constexpr Byte cbbsDisabled = 3;

class TuiCustomCheckBoxViewData : public TuiCustomEditViewData {
  RTL_CLASS(TuiCustomCheckBoxViewData, TuiCustomEditViewData)

 public:
  using TuiCustomEditViewData::TuiCustomEditViewData;
  void CalculateLayout(TuiCanvas* Canvas, const TRect& ABounds, const TPoint& P, Integer Button, TShiftState Shift,
                       TuiCustomEditViewInfo* ViewInfo, bool IsMouseEvent) override;
  void CalculateEditContent(TuiCanvas* Canvas, const TVariant& Value, TuiCustomEditViewInfo* ViewInfo) override;
  void CalculateEditSize(TuiCanvas* Canvas, bool AIsInplace, const TuiEditSizeProperties& SizeProperties,
                         TSize& MinContentSize, TuiCustomEditViewInfo* ViewInfo, TSize& FrameSize) override;
  TuiEditBorderStyle GetEditBorderStyle() override { return ebsNone; }
  // Canvas text flags of the caption.
  virtual Integer GetDrawTextFlags();
  TuiCustomCheckBoxProperties* CheckBoxProperties() const {
    return static_cast<TuiCustomCheckBoxProperties*>(Properties);
  }

 private:
  void CalculateFocusFrame(TuiCanvas* Canvas, TuiCustomCheckBoxViewInfo* ViewInfo);
};

class TuiCustomCheckBoxViewInfo : public TuiCustomTextEditViewInfo {
 public:
  void PaintBackgroundAndBorder(TuiCanvas* ACanvas) override;
  void DrawOnCanvas(TuiCanvas* ACanvas) override;
  void CopyFrom(TuiContainerViewInfo* ViewInfo) override;
  std::unique_ptr<TuiRegion> CreateUpdateRegion(TuiContainerViewInfo* OtherViewInfo) override;
  void ShiftBy(Integer DX, Integer DY) override;
  bool RepaintChanges(TWinControl* Control, const TRect& AInnerRect, TuiCustomEditViewInfo* Old) override;
  void RememberButtonStates() override {
    TuiCustomTextEditViewInfo::RememberButtonStates();
    PrevBoxButtonState = BoxButtonState;
  }

  TAlignment BoxAlignment = taLeftJustify;
  Integer BoxBorderInset = 0;
  TuiEditBorderStyle BoxBorderStyle = ebsNone;
  TBitmap* BoxGlyph = nullptr;
  Integer BoxGlyphCount = 0;
  Byte PrevBoxButtonState = cbbsNormal;
  TRect CheckBoxArea;
  Byte BoxButtonState = cbbsNormal;
  TRect FocusFrameRect;
  bool BoxHasGlyph = false;
  bool TextColorSet = false;
  TuiCheckBoxNullValueShowingStyle BoxNullStyle = nssGrayedChecked;
  TuiCheckBoxState BoxState = cbsUnchecked;
};

// ---------------------------------------------------------------- box painting

// 1 + 4 * state + button state.
Integer CheckBoxThemeState(TuiCheckBoxState State, Byte ButtonState);
// The border look of the box for the view info's hot-track state.
TuiEditBorderStyle CheckBoxBorderStyleFor(Byte HotTrackState, TuiEditBorderStyle StyleBorder);
// The DrawFrameControl flags of the classic box.
UINT ClassicCheckBoxFrameFlags(TuiCheckBoxState State, TuiCheckBoxNullValueShowingStyle NullStyle, Byte ButtonState,
                               TuiEditBorderStyle BorderStyle);
// The strip image for a state; with fewer images than asked for, the
// unpressed image, and past the strip's end its last image.
Integer CheckBoxGlyphIndex(TuiCheckBoxState State, Byte ButtonState, Integer GlyphCount);
void GetCheckBoxSize(bool NativeStyle, TBitmap* Glyph, const TuiCustomLookAndFeelPainter* SkinPainter,
                     Integer GlyphCount, TSize& Size);
// What the box is drawn from: its state and how a null value shows, then
// the first look that applies (a glyph strip, a skin painter, the native
// theme, else the classic frame in BorderStyle) and the colours behind it.
struct TuiCheckBoxDrawState {
  TuiCheckBoxState State = cbsUnchecked;
  TuiCheckBoxNullValueShowingStyle NullStyle = nssGrayedChecked;
  Byte ButtonState = cbbsNormal;
  const TuiCustomLookAndFeelPainter* SkinPainter = nullptr;
  bool Focused = false;
  bool IsDesigning = false;
  bool PaintBackdrop = true;
  TColor BackColor = clWindow;
  TColor FrameColor = clBtnText;
  bool NativeStyle = false;
  TuiEditBorderStyle BorderStyle = ebsSingle;
  Integer GlyphCount = 0;
  TBitmap* Glyph = nullptr;
};
void DrawCheckBoxImage(TuiCanvas* Canvas, const TRect& Rect, const TuiCheckBoxDrawState& Box);
void DrawCheckText(TuiCanvas* Canvas, const String& Text, TFont* Font, bool Enabled, Integer Flags, const TRect& Rect,
                   TColor TextColor);
// The tick in Color through the mask, clipped to Rect.
void DrawCheckBoxTick(TuiCanvas* Canvas, const TRect& Rect, TColor Color);

// The mask of the classic tick: black where the tick is, white elsewhere.
// Built from the system's check-box bitmap at start-up.
void BuildTickMask();
void FreeTickMask();
TBitmap* GetTickMask();
