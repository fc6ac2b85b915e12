/*
 * Declares the two halves of an editor's drawing. TuiCustomEditViewData gathers properties, a
 * style, bounds and control state, and its layout methods take the TuiCustomEditViewInfo they work
 * on as an argument. The view info owns its button views and stores its own copies of state such
 * as focus, colours and rectangles, so its paint and hit-test methods need a canvas or a point but
 * no view data. Layout therefore has to come before painting and hit testing, and Initialize
 * before layout. In both classes -1 is the starting value of a button index and means no button.
 */
#pragma once
// Layout and painting of an editor in two steps: a short-lived view data
// computes a long-lived view info (bounds, borders, colours, native part
// and one view per visible button), which paints and answers hit tests.
#include <functional>
#include <memory>
#include <vector>

#include "Controls.h"
#include "uiContainerViewInfo.h"
#include "uiEditButtons.h"
#include "uiEditProperties.h"
#include "uiEditStyles.h"

// Forward declarations are enough because these types are used here only through pointers; a
// member held by value would need the full definition.
class TuiCustomEdit;
class TuiCustomEditViewInfo;
struct IuiCustomInnerEdit;

// Handed to the size calculation; the default is (-1, 0, -1).
struct TuiEditSizeProperties {
  // Height and Width start negative, which no real extent can be, so a default object stays
  // distinct from a request for size zero.
  Integer Height = -1;
  Integer LineLimit = 0;
  Integer Width = -1;
};

// What an in-place host gives the text editor for its inner edit.
struct TuiInplaceLayout {
  TRect Rect;
  // Holds four distances, not two corners, so rectangle arithmetic does not apply: margins of 2,
  // 1, 2, 1 would measure as 0 wide and 0 high.
  TRect Margins;  // left, top, right, bottom
  Byte Flags = 2;
  Integer HorzExtra = 0;
  Integer VertExtra = 0;
};

using TuiButtonWidthEvent = std::function<void(TObject* Sender, Integer ButtonIndex, Integer& Width)>;
using TuiDisplayTextEvent = std::function<void(TObject* Sender, String& Text)>;
using TuiEditDrawBackgroundEvent = std::function<void(TObject* Sender, TuiCanvas* Canvas, bool& Handled)>;
using TuiDrawButtonEvent = std::function<void(TObject* Sender, TuiCanvas* Canvas, bool& Handled, Integer ButtonIndex)>;
using TuiDrawButtonBackgroundEvent =
    std::function<void(TObject* Sender, TuiCanvas* Canvas, bool& Handled, Integer ButtonIndex, const TRect& R)>;
using TuiDrawButtonBorderEvent = std::function<void(TObject* Sender, TuiCanvas* Canvas, bool& Handled, TRect& R,
                                                    TRect& ContentRect, Integer ButtonIndex)>;
using TuiButtonStateEvent = std::function<void(TuiEditButtonState& State)>;
using TuiViewInfoPaintEvent = std::function<void(TObject* Sender, TuiCanvas* Canvas)>;

// Mouse buttons of a layout pass.
inline constexpr Integer cebNone = 0;
// Plain Integers, like button indexes, so the compiler does not notice when a mouse button and an
// index are swapped in a call.
inline constexpr Integer cebLeft = 1;

class TuiCustomEditViewData : public TPersistent {
  RTL_CLASS(TuiCustomEditViewData, TPersistent)

 public:
  TuiCustomEditViewData(TuiCustomEditProperties* AProperties, TuiCustomEditStyle* AStyle, bool AIsInplace);
  ~TuiCustomEditViewData() override;
  // The steps of construction that ask virtual questions; CreateViewData
  // runs them once the object is whole.
  virtual void Initialize();

  virtual void CalculateNativeInfo(TuiEditButtonViewInfo* Button);
  // Permits whichever index is asked and reads neither argument; a class with buttons that must
  // refuse a press has to override it.
  virtual bool CanPressButton(TuiCustomEditViewInfo* ViewInfo, Integer Index) { return true; }
  virtual TuiContainerStateFlags CalculateContainerState(const TPoint& P, Integer Button, TShiftState Shift);
  virtual void GetTextMargins(TRect& R);
  virtual Integer GetNativeEditState();
  virtual void PrepareFromProperties();
  virtual Integer InitInplaceRects(TuiInplaceLayout& Layout);
  virtual void ClearInplaceRect();
  // Clears Text instead of leaving it alone, so a caller that reuses one string does not carry
  // over the text of the previous value.
  virtual void GetDisplayTextOf(const TVariant& Value, String& Text) { Text.clear(); }
  virtual void CalculateEditSize(TuiCanvas* Canvas, bool AIsInplace, const TuiEditSizeProperties& SizeProperties,
                                 TSize& MinContentSize, TuiCustomEditViewInfo* ViewInfo, TSize& FrameSize);
  // The base has no content to measure. It still writes Size, so the caller need not initialise it
  // and gets 0 by 0 unless an override says otherwise.
  virtual void GetContentSize(TuiCanvas* Canvas, const TVariant& Value, TSize& Size,
                              const TuiEditSizeProperties& SizeProperties) {
    Size = TSize{0, 0};
  }
  virtual bool IsButtonDown(TuiCustomEditViewInfo* ViewInfo, Integer ButtonIndex) { return false; }
  virtual void CalculateLayout(TuiCanvas* Canvas, const TRect& ABounds, const TPoint& P, Integer Button,
                               TShiftState Shift, TuiCustomEditViewInfo* ViewInfo, bool IsMouseEvent);
  virtual void CalculateButtonBounds(TuiCanvas* Canvas, TuiCustomEditViewInfo* ViewInfo, TRect& R,
                                     Integer VisibleIndex);
  // The mouse arguments come as Shift, Button, P here but as P, Button, Shift in CalculateLayout;
  // keep this in mind when passing them on.
  virtual void CalculateButtons(TuiCanvas* Canvas, const TRect& ABounds, bool IsMouseEvent,
                                TuiCustomEditViewInfo* ViewInfo, TShiftState Shift, Integer Button, const TPoint& P);
  // Definition is passed beside VisibleIndex because the two numberings differ. With three
  // definitions and the second hidden there are two views, 0 and 1, so the third definition's own
  // index 2 names no view.
  virtual void FillButtonViewInfo(TuiCanvas* Canvas, TuiCustomEditViewInfo* ViewInfo, TRect& R,
                                  Integer VisibleIndex, TuiEditButton* Definition);
  virtual void DistributeButtonsWidth(TuiCustomEditViewInfo* ViewInfo, Integer FullWidth, Integer Spare);
  virtual void CalculateEditContent(TuiCanvas* Canvas, const TVariant& Value, TuiCustomEditViewInfo* ViewInfo) {}
  virtual TColor GetEditBorderColor();
  virtual void GetEditClientExtent(TRect& R);
  virtual void GetEdgesExtent(Integer Width, TRect& R);
  virtual void GetEditBorderExtent(TRect& R);
  virtual TuiEditBorderStyle GetEditBorderStyle();
  virtual void GetEditContentExtent(TuiCanvas* Canvas, TRect& R);
  virtual void CalculateClientExtent(TuiCanvas* Canvas, TuiCustomEditViewInfo* ViewInfo, TRect& R);
  virtual void CalculateEditorFrameSize(TuiCanvas* Canvas, const TuiEditSizeProperties& SizeProperties,
                                        TuiCustomEditViewInfo* ViewInfo, TSize& MinContentSize, TSize& FrameSize);
  virtual void GetContentSizeForLayout(TuiCanvas* Canvas, const TVariant& Value, TSize& Size,
                                       const TuiEditSizeProperties& SizeProperties);
  virtual void GetFrameSize(TSize& Size);
  virtual bool HasShadowNow();
  static bool IsNativeLook(TuiLookAndFeel* LookAndFeel);

  // Not virtual, unlike the similarly named GetDisplayTextOf. A derived class that redeclares it
  // only hides it, and calls through a pointer to this class still land here.
  void GetDisplayTextFor(const TVariant& Value, String& Text);
  TuiEditButtonStyle ResolveButtonStyle();
  Integer GetCapturedButton();
  bool UsesEditFormatNow();
  Byte CollectPaintOptions();
  void GetEditSize(TuiCanvas* Canvas, const TVariant& Value, TSize& Size, TuiCustomEditViewInfo* ViewInfo,
                   const TuiEditSizeProperties& SizeProperties);
  TuiCustomEditStyle* ActiveStyle() const { return Style; }
  // Stores the pointer and recalculates nothing, so a view info laid out under the former style
  // keeps its values until the next layout.
  void SetActiveStyle(TuiCustomEditStyle* Value) { Style = Value; }
  // The button width rule: theme margins or 4, the explicit width, the
  // glyph or caption; narrows the view's UseTheme to an open theme.
  static Integer CalculateButtonWidth(TuiCanvas* Canvas, TuiEditButtonViewInfo* Button);

  // Has no default here, and neither do Properties and Style; they correspond to the constructor's
  // three parameters, and any added constructor must set them too.
  bool IsInplace;
  // Test for -1 before walking a side's buttons: with first and last both -1, an inclusive loop
  // would still run once, at index -1.
  Integer FirstLeftButton = -1;
  Integer LastLeftButton = -1;
  Integer FirstRightButton = -1;
  Integer LastRightButton = -1;
  TuiButtonWidthEvent DefaultButtonWidthHandler;
  TuiDisplayTextEvent DisplayTextHandler;
  // Null until assigned, so a view data can exist without an editor control and code must test
  // this before using it.
  TuiCustomEdit* Edit = nullptr;
  TuiCustomEditProperties* Properties;
  TuiCustomEditStyle* Style;
  TRect Bounds;
  bool ButtonsFillWidth = false;
  // A stored number, whereas the view info's ButtonCount() reads the size of its vector. Nothing
  // in the declarations ties the two together, so code that changes one must mind the other.
  Integer ButtonCount = 0;
  TuiContainerStateFlags ControlStateSet;
  TRect InplaceContentRect;
  TuiInplaceLayout InplaceLayout;
  bool Enabled = true;
  bool Focused = false;
  TAlignment HorzAlignment = taLeftJustify;
  TWinControl* HorzScrollBar = nullptr;
  IuiCustomInnerEdit* InnerEdit = nullptr;
  bool IsDesigning = false;
  bool NoOwnDisplayCheck = true;
  bool NativeStyle = false;
  Byte HostPaintOptions = 0;
  bool CreationFlag = false;
  bool IsSelected = false;
  // clDefault is a placeholder and not a colour to paint with, so it has to be resolved first. The
  // view info's TextColor starts from a real system colour instead.
  TColor Color = clDefault;
  TColor TextColor = clDefault;
  TuiEditVertAlignment VertAlignment = taTopJustify;
  TWinControl* VertScrollBar = nullptr;
  HWND WindowHandle = nullptr;

 private:
  // The earlier pressed index and state arrive by value, so the caller has to read them from the
  // view info before overwriting them there.
  TuiEditButtonState ButtonStateFor(TuiCustomEditViewInfo* ViewInfo, Integer VisibleIndex, Integer PressedBefore,
                                    TuiEditButtonState PreviousState, Integer Button, TShiftState Shift,
                                    const TPoint& P);
  TuiLookAndFeel* LookAndFeel() const;
  TuiCustomEditStyle* BaseStyle() const;
};

class TuiCustomEditViewInfo : public TuiContainerViewInfo {
 public:
  TuiCustomEditViewInfo();
  ~TuiCustomEditViewInfo() override;

  TuiContainerBorderStyle GetEffectiveBorderStyle() const override {
    // Converts by number, not by name: the container's border code receives the ordinal of
    // EditBorderStyle. The two enumerations must keep matching values, since an enumerator
    // inserted into one would change the border without a compile error.
    return static_cast<TuiContainerBorderStyle>(EditBorderStyle);
  }
  void PaintBackgroundAndBorder(TuiCanvas* ACanvas) override;
  // Buttons holds unique_ptr, so member-wise copying does not compile and a copy needs button
  // views of its own. The parameter is the container type, so edit fields are reachable only after
  // a cast.
  void CopyFrom(TuiContainerViewInfo* ViewInfo) override;
  // The caller owns the returned region.
  std::unique_ptr<TuiRegion> CreateUpdateRegion(TuiContainerViewInfo* OtherViewInfo) override;
  void ShiftBy(Integer DX, Integer DY) override;
  void DrawOnCanvas(TuiCanvas* ACanvas) override;

  virtual TuiEditButtonViewInfoClass GetButtonViewInfoClass();
  virtual void GetEditPainterColors(TColor& Color, TColor& TextColor);
  // -1: no button but inside the border rectangle; -2: outside.
  virtual Integer GetButtonIndexAt(const TPoint& P);
  virtual void GetButtonRect(Integer Index, TRect& R);
  virtual bool ReservedTrueQuery() { return true; }
  virtual void PaintButton(TuiCanvas* ACanvas, Integer Index);
  // Keeps a copy of the handler; passing an empty one removes it. Assigning the public field
  // directly bypasses any override of this method.
  virtual void SetDrawBackgroundHandler(const TuiEditDrawBackgroundEvent& Handler) { DrawBackgroundHandler = Handler; }
  // Call it before the indexes are updated. If HotButton is 0 now and then becomes 1, the pair 0
  // and 1 shows which buttons changed; called afterwards it would record 1 and 1, and the change
  // would be lost.
  virtual void RememberButtonStates() {
    PrevPressedButton = PressedIndex;
    PrevHotButton = HotButton;
  }
  // Content, Bk and Tx are references, so a style painter can alter the rectangle and colours its
  // caller goes on to use.
  virtual void PaintButton3D(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TRect& Content, TColor& Bk, TColor& Tx);
  virtual void PaintButtonFlat(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TRect& Content, TColor& Bk, TColor& Tx);
  virtual void PaintButtonHotFlat(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TRect& Content, TColor& Bk,
                                  TColor& Tx);
  // Takes no colour references, unlike the other styles, so it cannot hand changed colours back
  // through its arguments.
  virtual void PaintButtonNative(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TRect& Content);
  virtual void PaintButtonSimple(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TRect& Content, TColor& Bk,
                                 TColor& Tx);
  virtual void PaintButtonUltraFlat(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TRect& Content, TColor& Bk,
                                    TColor& Tx);
  virtual void PaintNativeButtonPart(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, const TRect& R);
  virtual void PaintButtonClipped(TuiCanvas* ACanvas, Integer Index);
  virtual void PaintNativeFrame(TuiCanvas* ACanvas, bool FillBackground, HBRUSH Brush, Integer NativeVariant);
  // The colours, the content and the face rectangle of one button.
  virtual void PaintButtonFrame(TuiCanvas* ACanvas, Integer Index, TColor& Bk, TColor& Tx, TRect& Content,
                                TRect& Face);
  virtual void PaintButtonBackgroundFill(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TColor Color,
                                         const TRect& R);
  virtual void PaintButtonFace(TuiCanvas* ACanvas, Integer Index, bool Shifted, TColor Color, TColor TextColor,
                               const TRect& R);
  virtual bool HasHotButton();
  virtual bool IsPointOnButton(const TPoint& P);
  virtual bool GetHintText(const TPoint& P, String& Text);
  virtual bool NeedsHint(const TPoint& P, TRect& R, bool& IsMultiLine, String& Text);
  // Passes an empty inner rectangle. The call is virtual, so overriding RepaintChanges changes the
  // result of this method as well.
  virtual bool RepaintRegionOf(TWinControl* Control, TuiCustomEditViewInfo* Old) {
    return RepaintChanges(Control, TRect{}, Old);
  }
  virtual bool RepaintChanges(TWinControl* Control, const TRect& AInnerRect, TuiCustomEditViewInfo* Old);

  void SetButtonCount(Integer N);
  // The cast to a signed type keeps comparisons with -1 meaningful: against an unsigned size, -1
  // would convert to a huge number and -1 < size would be false.
  Integer ButtonCount() const { return static_cast<Integer>(Buttons.size()); }
  // Index must lie from 0 to ButtonCount() - 1, as the vector does not check it; filter out the -1
  // and -2 of GetButtonIndexAt first. The view info keeps ownership of the result.
  TuiEditButtonViewInfo* ButtonAt(Integer Index) const { return Buttons[Index].get(); }
  bool HasCustomBackground(TuiCanvas* ACanvas);
  bool HasCustomButtonDrawing(Integer Index);
  // 0 custom, 1 frame painter, 2 nothing, 3 fill, 4 parent control, 5 themed parent.
  Integer GetBackgroundMode();
  // Only the frame painter (1) and the plain fill (3) count as covering. Modes 0, 2, 4 and 5 give
  // true, so a custom-drawn background is treated as see-through too.
  bool IsBackgroundSeeThrough() {
    const Integer mode = GetBackgroundMode();
    return mode != 1 && mode != 3;
  }
  bool UsesParentBackground();
  bool IsTransparentNow();
  void PaintBackdrop(TuiCanvas* ACanvas, const TRect& R, bool NoExclude, const TRect& ExcludeRect);
  void PaintAllButtons(TuiCanvas* ACanvas);

  // Test a handler before calling it, because an empty std::function throws. Handled is a
  // reference the handler may leave untouched, so give it a value before the call.
  TuiEditDrawBackgroundEvent DrawBackgroundHandler;
  TuiDrawButtonEvent DrawButtonHandler;
  TuiDrawButtonBackgroundEvent DrawButtonBackgroundHandler;
  TuiDrawButtonBorderEvent DrawButtonBorderHandler;
  // Receives only the state, with no sender or index, so a handler cannot tell from its argument
  // which button is meant.
  TuiButtonStateEvent GetButtonStateHandler;
  TuiViewInfoPaintEvent PaintEventHook;
  TuiCustomEdit* Edit = nullptr;
  Byte PaintGuard = 0;
  TRect BorderExtent;
  TuiEditBorderStyle EditBorderStyle = ebsNone;
  // Each view is a separate heap object, so pointers from ButtonAt survive growth of the vector
  // but not removal of their entry.
  std::vector<std::unique_ptr<TuiEditButtonViewInfo>> Buttons;
  TuiCustomEditProperties* PropertiesRef = nullptr;
  bool Enabled = true;
  bool Focused = false;
  TFont* Font = nullptr;
  bool PaintsBackground = false;
  bool HasInplaceContentRect = false;
  bool InnerEditVisible = false;
  Byte HotTrackState = 0;
  TRect InnerEditRect;
  bool MouseIsDown = false;
  bool IsContainerInner = false;
  bool PaintingCopy = false;
  bool IsDesigning = false;
  bool IsInplace = false;
  bool ReservedFlag = false;
  // Starts equal to PressedIndex, as PrevHotButton does to HotButton, so a new view info shows no
  // button change.
  Integer PrevPressedButton = -1;
  Integer PrevHotButton = -1;
  Integer Left = 0;
  Integer Top = 0;
  Byte DrawOptionSet = 0;
  TuiEditPopupBorderStyle PopupBorderStyle = epbsDefault;
  Integer PressedIndex = -1;
  Integer HotButton = -1;
  TRect ContentRect;
  TColor TextColor = clWindowText;
  bool Transparent = false;
  HWND WindowHandle = nullptr;
};

// The frame, background and buttons of an editor as its view info lays them out.
void PaintEditorFrame(TuiCanvas* Canvas, TuiCustomEditViewInfo* ViewInfo, bool FillBackground, Integer NativeVariant);
