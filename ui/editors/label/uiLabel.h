/*
 * Declares the label in the layers of the edit framework. The properties hold the settings, the
 * view data measures the caption and places the separator, the view info keeps the results and
 * paints from them, and the control connects all this to its text. Settings therefore flow one
 * way, from properties through the layout calculation into the view info. Since the view info
 * buffers its picture, a change that affects the look also has to mark that buffer stale.
 */
#pragma once
// The label: an editor without an inner control whose value is its caption,
// drawn through an off-screen bitmap with rotation, depth effects, raised,
// lowered or outlined styles, a texture and a separator line.
#include <memory>

#include "uiBitmaps.h"
#include "uiEdit.h"
#include "uiTextEditViewInfo.h"

enum TuiLabelEffect { uileNormal, uileFun, uileExtrude, uileCool };
enum TuiLabelStyle { uilsNormal, uilsRaised, uilsLowered, uilsOutLine };
// Four sides and four corners. uioRightBottom is the starting value in both the properties and the
// view info, so a different default has to be set in both.
enum TuiLabelOrientation {
  uioLeft, uioRight, uioTop, uioBottom, uioLeftTop, uioLeftBottom, uioRightTop, uioRightBottom
};
enum TuiLabelLineAlignment { uillaTop, uillaCenter, uillaBottom };

// How a label lays out its text.
struct TuiLabelTextOptions {
  // The defaults describe text at the top left without ellipsis, wrapping, tabs or prefix
  // handling, so a caller fills in just what differs.
  TAlignment Horz = taLeftJustify;
  TuiEditVertAlignment Vert = taTopJustify;
  bool EndEllipsis = false;
  bool WordWrap = false;
  Integer TabCount = 0;
  bool ShowPrefix = false;
};
// Flags plus the alignment and option bits: as DrawText flags, and as the
// canvas's text flags.
Integer ComposeDrawTextFlags(Integer Flags, const TuiLabelTextOptions& Options);
Integer ComposeCanvasTextFlags(Integer Flags, const TuiLabelTextOptions& Options);
// Whether Font is TrueType; a TrueType font is then rotated on the canvas by
// the normalised Angle.
bool IsTrueTypeFontFor(TCanvas* Canvas, TFont* Font, Integer Angle);
// The C++ remainder keeps the sign of the dividend, hence the added 360 and the second remainder.
// -90 gives -90, then 270, and stays 270; 450 gives 90, then 450, then 90 again. The result lies
// in 0..359.
inline Integer NormalizedAngle(Integer Angle) { return ((Angle % 360) + 360) % 360; }

// Settings of the separator line, held in one persistent object that the label properties own. A
// setter stores first and notifies afterwards, so a handler of OnChange already reads the new
// value.
class TuiLabelLineOptions : public TPersistent {
  RTL_CLASS(TuiLabelLineOptions, TPersistent)

 public:
  TuiLabelLineOptions() = default;
  void Assign(TPersistent* Source) override;
  // Without a handler this does nothing, so the object also works on its own. An override has to
  // call this version or raise OnChange itself, otherwise the owner is not told.
  virtual void Changed() {
    if (OnChange) OnChange(this);
  }
  TuiLabelLineAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TuiLabelLineAlignment Value) { SetField(FAlignment, Value); }
  TColor GetInnerColor() const { return FInnerColor; }
  void SetInnerColor(TColor Value) { SetField(FInnerColor, Value); }
  TColor GetOuterColor() const { return FOuterColor; }
  void SetOuterColor(TColor Value) { SetField(FOuterColor, Value); }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value) { SetField(FVisible, Value); }

  TNotifyEvent OnChange;

 private:
  template <typename T>
  void SetField(T& Field, T Value) {
    // An equal value leaves before the notification. Setting the same colour twice notifies once,
    // and a handler that writes the current value back does not start another round.
    if (Field == Value) return;
    Field = Value;
    Changed();
  }
  TuiLabelLineAlignment FAlignment = uillaCenter;
  TColor FInnerColor = clDefault;
  TColor FOuterColor = clDefault;
  bool FVisible = false;
};

class TuiLabelEditStyle : public TuiEditStyle {
 public:
  using TuiEditStyle::TuiEditStyle;
  // A style class is handed around as a pointer to a creating function, and GetStyleClass of the
  // label properties returns the address of this one. Its signature must therefore keep matching
  // TuiContainerStyleClass.
  static TuiContainerStyle* CreateInstance(TPersistent* AOwner, TuiStyleStateIndex AStateIndex,
                                           TuiContainerStyle* ANormalStyle, bool APassThrough);
  TuiContainerBorderStyle GetFallbackBorderStyle() const override;
  bool GetFallbackHotTrack() const override { return false; }
};

class TuiCustomLabelProperties : public TuiCustomEditProperties {
  RTL_CLASS(TuiCustomLabelProperties, TuiCustomEditProperties)

 public:
  explicit TuiCustomLabelProperties(TPersistent* AOwner);
  ~TuiCustomLabelProperties() override;
  void Assign(TPersistent* Source) override;
  Byte GetDisplayFormatOptions() override { return 0; }
  TuiCustomEditViewDataClass GetViewDataClass() override;
  TuiContainerViewInfoClass GetPaintInfoClass() override;
  TuiContainerStyleClass GetStyleClass() override { return &TuiLabelEditStyle::CreateInstance; }
  bool InnerEditFiresChange() override { return true; }
  bool TracksEditValueChanges() override { return true; }
  void GetDisplayTextOf(const TVariant& Value, std::wstring& Text) override;
  Word GetCapabilityBits() override { return 0x58A; }
  // The label shows its edit value as plain text, the number 12 as the string 12. IsFocused is not
  // consulted, because the text does not differ between a focused and an unfocused label.
  void PrepareDisplayValue(const TVariant& EditValue, TVariant& DisplayValue, bool IsFocused) override {
    DisplayValue = TVariant(VarToStr(EditValue));
  }
  bool HasOwnDisplayValueCheck(bool Flag) override { return true; }
  virtual void GetShadowExtent(TSize& Size);

  Integer GetAngle() const { return FAngle; }
  // The angle is passed on as given, not reduced to one turn. Code that compares angles should go
  // through NormalizedAngle, since -90 and 270 mean the same rotation.
  void SetAngle(Integer Value) { SetField(FAngle, Value); }
  Word GetDepth() const { return FDepth; }
  void SetDepth(Word Value) { SetField(FDepth, Value); }
  TBitmap* GetGlyph();
  // Being const, this cannot create a bitmap and returns null when there is none. Use it where
  // merely asking must not alter the properties.
  TBitmap* PeekGlyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  TuiLabelEffect GetLabelEffect() const { return FLabelEffect; }
  void SetLabelEffect(TuiLabelEffect Value) { SetField(FLabelEffect, Value); }
  TuiLabelStyle GetLabelStyle() const { return FLabelStyle; }
  void SetLabelStyle(TuiLabelStyle Value) { SetField(FLabelStyle, Value); }
  TuiLabelLineOptions* GetLineOptions() const { return FLineOptions.get(); }
  // Copies the settings into the owned object instead of taking over Value. The caller keeps its
  // object, and pointers obtained from GetLineOptions stay valid.
  void SetLineOptions(TuiLabelLineOptions* Value) { FLineOptions->Assign(Value); }
  TuiLabelOrientation GetOrientation() const { return FOrientation; }
  void SetOrientation(TuiLabelOrientation Value) { SetField(FOrientation, Value); }
  Integer GetPenWidth() const { return FPenWidth; }
  void SetPenWidth(Integer Value) { SetField(FPenWidth, Value); }
  TColor GetShadowedColor() const { return FShadowedColor; }
  void SetShadowedColor(TColor Value) { SetField(FShadowedColor, Value); }
  bool GetShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value) { SetField(FShowAccelChar, Value); }
  bool GetShowEndEllipsis() const { return FShowEndEllipsis; }
  void SetShowEndEllipsis(bool Value) { SetField(FShowEndEllipsis, Value); }
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value) { SetField(FWordWrap, Value); }

 private:
  // In degrees, with 360 as a full turn.
  Integer FAngle = 0;
  Word FDepth = 0;
  std::unique_ptr<TBitmap> FGlyph;
  TuiLabelEffect FLabelEffect = uileNormal;
  TuiLabelStyle FLabelStyle = uilsNormal;
  std::unique_ptr<TuiLabelLineOptions> FLineOptions;
  TuiLabelOrientation FOrientation = uioRightBottom;
  Integer FPenWidth = 1;
  TColor FShadowedColor = clGrayText;
  bool FShowAccelChar = true;
  bool FShowEndEllipsis = false;
  bool FWordWrap = false;
};

// Adds no members, just a class identity of its own. TuiLabel hands this class to its base
// constructor, which is what entitles TuiLabel::Properties to cast to it.
class TuiLabelProperties : public TuiCustomLabelProperties {
  RTL_CLASS(TuiLabelProperties, TuiCustomLabelProperties)

 public:
  using TuiCustomLabelProperties::TuiCustomLabelProperties;
};

// Does the measuring for a label. Style shift, separator placement, text size and text alignment
// are separate virtual steps, so a descendant can replace one without rewriting the whole layout.
class TuiCustomLabelViewData : public TuiCustomEditViewData {
  RTL_CLASS(TuiCustomLabelViewData, TuiCustomEditViewData)

 public:
  using TuiCustomEditViewData::TuiCustomEditViewData;
  void GetDisplayTextOf(const TVariant& Value, String& Text) override { Text = VarToStr(Value); }
  void CalculateLayout(TuiCanvas* Canvas, const TRect& ABounds, const TPoint& P, Integer Button, TShiftState Shift,
                       TuiCustomEditViewInfo* ViewInfo, bool IsMouseEvent) override;
  void CalculateEditContent(TuiCanvas* Canvas, const TVariant& Value, TuiCustomEditViewInfo* ViewInfo) override;
  void GetContentSizeForLayout(TuiCanvas* Canvas, const TVariant& Value, TSize& Size,
                               const TuiEditSizeProperties& SizeProperties) override;

  virtual Integer GetStyleShift(TuiCanvas* Canvas);
  virtual void CalculateSeparatorRect(TRect& SeparatorRect, TRect& TextRect, const TRect& ClientRect, bool IsVertical,
                                      bool Visible);
  virtual void AlignTextRect(const TRect& ContentRect, const TSize& Size, TRect& TextRect, Integer Angle);
  virtual void CalculateTextSize(TuiCanvas* Canvas, const TRect& R, TSize& Size, const String& Text, Integer Angle);
  virtual Integer GetLabelTextFlags();
  virtual Integer GetSeparatorThickness();
  virtual bool HasSeparator(Integer Angle);
  // The cast is unchecked, so this view data may be paired with label properties or their
  // descendants and nothing else.
  TuiCustomLabelProperties* LabelProperties() const { return static_cast<TuiCustomLabelProperties*>(Properties); }
};

// Holds what painting needs, so that drawing works from stored values instead of asking the
// properties again. PaintBuffer keeps the rendered label between paints, and PaintBufferStale
// tells that it has to be rendered anew.
class TuiCustomLabelViewInfo : public TuiCustomTextEditViewInfo {
 public:
  TuiCustomLabelViewInfo();
  ~TuiCustomLabelViewInfo() override;
  // The buffered picture depends on the background colour, so it is marked stale after the base
  // class has taken the colour. This happens even for an unchanged colour, at the price of one
  // extra rendering.
  void AssignBackgroundColor(TColor Color) override {
    TuiCustomTextEditViewInfo::AssignBackgroundColor(Color);
    PaintBufferStale = true;
  }
  void ShiftBy(Integer DX, Integer DY) override;
  void DrawOnCanvas(TuiCanvas* ACanvas) override;
  virtual void DrawLabelBackground(TuiCanvas* ACanvas, const TRect& R, const TPoint& Origin);
  virtual void PaintLabel(TuiCanvas* ACanvas);

  std::unique_ptr<TuiEditAlignment> Alignment;
  // The starting values here and below repeat those of the properties, for example pen width 1 and
  // clGrayText for the shadow. Keep the two sets equal.
  Integer Angle = 0;
  Word Depth = 0;
  TSize ShadowExtent{0, 0};
  std::unique_ptr<TuiBitmap> PaintBuffer;
  // A plain pointer, unlike the owning Alignment and PaintBuffer, so the bitmap behind it has to
  // stay alive as long as it is used here.
  TBitmap* Glyph = nullptr;
  // Starts true because no picture has been rendered yet.
  bool PaintBufferStale = true;
  TuiLabelEffect LabelEffect = uileNormal;
  TuiLabelStyle LabelStyle = uilsNormal;
  Integer StyleShift = 0;
  TRect CaptionRect;
  TColor SeparatorInnerColor = clDefault;
  bool SeparatorIsVertical = false;
  TColor SeparatorOuterColor = clDefault;
  TuiLabelLineAlignment SeparatorAlignment = uillaCenter;
  TRect SeparatorRect;
  TuiLabelOrientation Orientation = uioRightBottom;
  Integer PenWidth = 1;
  TColor ShadowedColor = clGrayText;
  bool WordWrap = false;
  TRect CaptionMargins;
  TRect FocusFrame;
  TPoint HostOffset{2147483647, 2147483647};
  bool ShowAccelChar = true;

 private:
  void DrawContent(TuiCanvas* ACanvas, const TRect& ContentRect, const TPoint& Origin);
  void DrawTextCopy(TCanvas* Canvas, const TPoint& Point, TColor Color, bool Main);
};

class TuiCustomLabel : public TuiCustomEdit {
 public:
  explicit TuiCustomLabel(TComponent* AOwner, bool AInPlace = false,
                          TuiCustomEditPropertiesClass APropertiesClass = nullptr);
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiCustomLabelProperties::StaticClass(); }
  // These are the properties in effect, which need not be the control's own; TuiLabel::Properties
  // returns the own ones. The cast is unchecked, so both must be label properties.
  TuiCustomLabelProperties* ActiveProperties() {
    return static_cast<TuiCustomLabelProperties*>(EffectiveProperties());
  }
  TWinControl* GetFocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);
  // The caption has no storage of its own here. Reading and writing it go straight to the editor's
  // text.
  String GetCaption() { return GetText(); }
  void SetCaption(const String& Value) { SetText(Value); }

  void SetValueCore(const TVariant& Value, bool FromUser) override;
  void HandlePropertiesChange(TuiCustomEditProperties* AProperties) override;
  void PutValueIntoInnerEdit(const TVariant& Value) override;
  // Wrapped lines break according to the width, so with word wrap the width is given and
  // auto-sizing may adapt the height. Without it the width can follow the text.
  bool AutoSizeKeepsWidth() override { return ActiveProperties()->GetWordWrap(); }
  bool AutoSizeFitsWidth() override { return true; }
  void AutoSizeChanged() override;
  // Left or top aligned text keeps its place when the far edge moves, so an anchor is asked for
  // with the other alignments alone.
  bool HasHorzAnchor() override { return ActiveProperties()->GetAlignment()->GetHorz() != taLeftJustify; }
  bool HasVertAnchor() override { return ActiveProperties()->GetAlignment()->GetVert() != taTopJustify; }
  // A free-standing label does not take the focus; one that serves as an in-place editor has to.
  bool CanFocus() override { return GetInPlace(); }

 protected:
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  bool UsesParentColorByDefault() override { return true; }
  // State 0 is enabled and 1 is disabled; hovering and focus do not lead to a colour state of
  // their own.
  Integer GetColorState() override { return GetEnabled() ? 0 : 1; }

 private:
  // Refers to a control that belongs to someone else, so the pointer has to be cleared when that
  // control goes away.
  TWinControl* FFocusControl = nullptr;
  bool FCaptionSync = false;
};

class TuiLabel : public TuiCustomLabel {
 public:
  explicit TuiLabel(TComponent* AOwner, bool AInPlace = false)
      : TuiCustomLabel(AOwner, AInPlace, TuiLabelProperties::StaticClass()) {}
  // Hides the static function of the base class rather than overriding it. Which one runs depends
  // on the class it is called through.
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiLabelProperties::StaticClass(); }
  TuiLabelProperties* Properties() const { return static_cast<TuiLabelProperties*>(GetOwnProperties()); }
};

void InitializeLabelUnit();
void FinalizeLabelUnit();
