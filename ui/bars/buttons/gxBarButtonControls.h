#pragma once
// The item controls of labels, separators and buttons, and the button-like
// base that sub-item controls build on: the bar's button-down mode, the two
// hover timers that open or close a drop-down, and the button's face and
// arrow parts.
#include "gxBarItemControl.h"
#include "gxBarItemFadingPainter.h"
#include "gxBarItems.h"
#include "uiFading.h"

class TgxBarButton;

// How long the mouse rests on (or away from) a drop-down in a menu before it
// opens (or closes), ms.
inline constexpr UINT gxBarHoverDelay = 400;

// ---------------------------------------------------------------- static

class TgxBarCustomStaticControl : public TgxBarItemControl {
  RTL_CLASS(TgxBarCustomStaticControl, TgxBarItemControl)

 public:
  bool AcceptsMouseByKind() override { return false; }
  // Only while customizing or designing.
  bool AcceptsMouseByState() override;
  void Draw(const TRect& R, Integer Orientation) override;
  TgxBarViewStructure GetDefaultViewStructure() override;
};

class TgxBarSeparatorControl : public TgxBarCustomStaticControl {
  RTL_CLASS(TgxBarSeparatorControl, TgxBarCustomStaticControl)

 public:
  // The first link of its collection.
  bool IsFirstLink();
  void Draw(const TRect& R, Integer Orientation) override;
  // A captioned separator: the text row and the painter's spacing, once
  // above the first link, twice elsewhere; else the parent's separator size.
  Integer CalcHeight() override;
  Integer GetMinimumSize() override;
  TgxBarViewStructure GetDefaultViewStructure() override;
  Integer GetGlyphAreaWidth() override { return 0; }
  Integer CalcVerticalExtent() override { return GetTextSize(); }
  Integer CalcHorizontalExtent() override;
};

// ---------------------------------------------------------------- button-like

class TgxBarButtonLikeControl : public TgxBarItemControl, public IgxFadingObject {
  RTL_CLASS(TgxBarButtonLikeControl, TgxBarItemControl)

 public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IgxFadingObject>(this, IID, Obj);
  }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // Cancels its pending timers and closes an open drop-down.
  ~TgxBarButtonLikeControl() override;

  // ---- new virtual operations
  // In a sub-menu the menu arrow's width, elsewhere the painter's.
  virtual Integer GetArrowWidth();
  // Enabled, or the manager is designing.
  virtual bool CanDropDown();
  // Puts the parent in button-down mode.
  virtual void EnterButtonDownMode(bool ByMouse);
  // The bar control the drop-down shows in; nil here.
  virtual TCustomgxBarControl* GetDropDownBarControl() { return nullptr; }
  virtual bool IsCaptionShadowAllowed();
  virtual bool IsCaptionSelected();
  // Cancels this control's pending timers; with Flag closes the open
  // drop-down bar control.
  virtual void CloseDropDown(bool Flag);
  virtual void OpenDropDown(bool ByMouse) = 0;

  // ---- overrides
  bool IsButtonLike() override { return true; }
  // On a toolbar whose look draws fading pictures, while a fader exists and
  // the drop-down is closed.
  bool CanFade() override;
  void FadeHotPart(bool In) override;

  // ---- what the fader asks
  void FadingFrameChanged() override { Repaint(); }
  void SetFadingElementData(IgxFadingElementData* AData) override { FFadingData = AData; }
  void ClearFadingElementData() override { FFadingData = nullptr; }
  // Outside menus, when the look draws fading pictures: the control drawn
  // not selected and with no hot part, then selected.
  void GetFadingImages(std::unique_ptr<TBitmap>& ANormalBitmap, std::unique_ptr<TBitmap>& AHotBitmap,
                       Integer& AFadeOutFrameDelay, Integer& AFadeOutFrameCount, Integer& AFadeInFrameDelay,
                       Integer& AFadeInFrameCount) override;
  bool IsFading() const { return FFadingData != nullptr; }
  // In a menu a drop-down opens after the hover delay unless Immediate; on
  // a toolbar only in button-down mode (then at once).
  void Activate(bool Immediate, bool ByMouse) override;
  // In a menu an open drop-down closes after the hover delay unless
  // Immediate; elsewhere at once.
  void Deactivate(bool Immediate) override;
  void CalcDrawParams(bool Full) override;
  void Draw(const TRect& R, Integer Orientation) override;
  // VK_RIGHT in a sub-menu, VK_UP and VK_DOWN elsewhere, for a drop-down.
  bool IsDropDownKey(Word Key) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void CloseUp(bool IsSelected, bool& Handled) override;

  // Set by the parent when the mouse hot-selects or presses the control;
  // handed to the drop-down so that it animates.
  bool ShowAnimation = false;

  // ---- the hover timers: one pending open and one pending close for all
  // controls. Starting a pending open cancels the one before.
  static TgxBarButtonLikeControl* GetPendingOpenControl();
  static TgxBarButtonLikeControl* GetPendingCloseControl();
  // What the timers do when they fire; tests call them in place of the wait.
  static void FirePendingOpen();
  static void FirePendingClose();

 protected:
  void CancelPendingTimers();
  // Bar kinds: 0 toolbar window, 2 menu.
  bool IsInToolbar();
  bool IsInSubMenu();
  // The look's fading pictures, when it draws them.
  IgxBarItemFadingPainter* FadingPainter();

 private:
  std::unique_ptr<TBitmap> DrawFadingImage(bool Selected);

  IgxFadingElementData* FFadingData = nullptr;
  // While a fading picture is drawn: whether it is the selected one.
  std::optional<bool> FFadingImageSelected;
};

// ---------------------------------------------------------------- button

class TgxBarButtonControl : public TgxBarButtonLikeControl {
  RTL_CLASS(TgxBarButtonControl, TgxBarButtonLikeControl)

 public:
  // The item as a button; nullptr for other items, whose button values
  // count as false.
  TgxBarButton* ButtonItem() const;

  // The link's paint style; on a toolbar psStandard goes through
  // AdjustPaintStyle.
  virtual TgxBarPaintStyle GetPaintStyle();
  // psStandard without a glyph for the view size shows the caption.
  virtual TgxBarPaintStyle AdjustPaintStyle(TgxBarPaintStyle Value);

  TgxBarViewStructure GetDefaultViewStructure() override;
  TgxBarViewStructure GetViewStructure() override;
  // Part 0 the face, part 1 the arrow of the drop-down styles.
  Integer GetPartCount() override;
  void CalcParts() override;
  bool HasDropDown() override;
  bool ClosesMenuOnClick() override;
  // The item's UnclickAfterDoing.
  bool ReleasesAfterClick() override;
  bool IsDrawnSelected() override;
  bool IsDroppedDown() override;
  TCustomgxBarControl* GetSubMenuControl() override { return GetDropDownBarControl(); }
  TCustomgxBarControl* GetDropDownBarControl() override;
  bool NeedsMouseCapture() override;
  void PaintStyleChanged() override;
  bool DrawsGrayScale() override;
  String GetShortCutText() override;
  Integer CalcHeight() override;
  Integer CalcVerticalContentExtent() override;
  Integer GetCalculatedWidth() override;
  bool IsCaptionSelected() override;
  bool IsCaptionShadowAllowed() override;
  void CalcDrawParams(bool Full) override;

  // Held over the face while selected in the active bar, or pressed by a
  // click of a style without the check bit.
  bool IsPressedLook();
  bool GetDroppedDown() const { return FDroppedDown; }

  // A click on the arrow part does nothing; the check styles toggle Down.
  void Click(bool ByMouse) override;
  void DoDropDown(bool ByMouse, bool Flag) override;
  void CloseUp(bool IsSelected, bool& Handled) override;
  void EnterButtonDownMode(bool ByMouse) override;
  void OpenDropDown(bool ByMouse) override;
  void CloseDropDown(bool Flag) override;

 private:
  bool FDroppedDown = false;
};
