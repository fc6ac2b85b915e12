#pragma once
// Layout and painting of a text editor: the text is measured for auto-size
// and drawn whenever the inner edit does not show it.
#include <functional>

#include "uiEditViewInfo.h"
#include "uiTextEdit.h"

class TuiCustomTextEditViewData : public TuiCustomEditViewData {
  RTL_CLASS(TuiCustomTextEditViewData, TuiCustomEditViewData)

 public:
  using TuiCustomEditViewData::TuiCustomEditViewData;
  void PrepareFromProperties() override;
  void GetDisplayTextOf(const TVariant& Value, String& Text) override;
  void GetContentSize(TuiCanvas* Canvas, const TVariant& Value, TSize& Size,
                      const TuiEditSizeProperties& SizeProperties) override;
  void CalculateLayout(TuiCanvas* Canvas, const TRect& ABounds, const TPoint& P, Integer Button, TShiftState Shift,
                       TuiCustomEditViewInfo* ViewInfo, bool IsMouseEvent) override;
  void CalculateEditContent(TuiCanvas* Canvas, const TVariant& Value, TuiCustomEditViewInfo* ViewInfo) override;

  virtual bool CanShowSelection();
  virtual Integer GetTextOutFlags();
  virtual void GetTextMarginsExt(TRect& R);
  TuiCustomTextEditProperties* TextProperties() const {
    return static_cast<TuiCustomTextEditProperties*>(Properties);
  }

  bool PlainValueText = false;
};

class TuiCustomTextEditViewInfo : public TuiCustomEditViewInfo {
 public:
  void DrawOnCanvas(TuiCanvas* ACanvas) override;
  void ShiftBy(Integer DX, Integer DY) override;
  virtual void PaintText(TuiCanvas* ACanvas);

  bool DrawsAsComboBox = false;
  // Draws the content instead of the text while HasCustomDraw is set.
  std::function<void(TuiCanvas* ACanvas, TRect& R)> CustomDrawHandler;
  bool HasCustomDraw = false;
  bool SelectionBarVisible = false;
  Integer TextFlags = 0;
  TuiTextEditingStyle EditStyleKind = tesEdit;
  bool PopupShown = false;
  bool InnerShowsText = false;
  Integer LineLimit = 0;
  String DisplayText;
  TRect TextArea;
};
