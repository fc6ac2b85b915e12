#pragma once
// The base of the item controls: the windowless objects through which a bar
// control shows its links, one per link, created and destroyed with the bar
// control's window. Here are the parts the bar control and its painter use;
// the control kinds build on them.
#include <array>
#include <vector>

#include "gxBarItemControlDrawParams.h"
#include "gxBarLinkControl.h"
#include "gxBarToolkit.h"
#include "gxBarViewInfo.h"
#include "gxCachedImageOptions.h"
#include "Canvas.h"
#include "platform/rtl/ClassRef.h"
#include "uiCanvas.h"

class TCustomgxBarControl;
class TgxBarItemControl;
class TgxBarItemLink;
struct IgxBarPainter;
class TgxBarManager;
class TCustomImageList;

// The canvas font a control replaced for its style, to be given back.
struct TgxBarSavedFont {
  bool Changed = false;
  LOGFONTA Font{};
};

class TgxBarItemControl : public TObject, public IgxBarLinkControl {
  RTL_CLASS(TgxBarItemControl, TObject)

 public:
  TgxBarItemControl() = default;
  ~TgxBarItemControl() override;

  // ---- what the links ask of their control
  TgxBarItemControl* AsItemControl() override { return this; }
  TObject* AsObject() override { return this; }
  TgxBarItemLink* ShownLink() override { return FItemLink; }
  IgxBarLinksWindow* ShowingWindow() override;
  bool IsActiveControl() override { return IsActive; }
  void ResetMeasuredWidths() override;
  void PlaceParts() override;

  TgxBarItemLink* GetItemLink() const { return FItemLink; }
  TCustomgxBarControl* GetParent() const { return FParent; }
  TgxBarItemControlViewInfo* GetViewInfo() const { return FViewInfo.get(); }
  IgxBarPainter* GetPainter() const;

  virtual bool CanCustomize() { return true; }
  // The effective alignment in a toolbar row: the item's.
  virtual TgxBarItemAlign GetAlign();
  virtual bool CanFocus() { return IsFocusable(); }
  // For a walk over links of Manager's bars (merged links can belong to
  // another manager's items).
  virtual bool CanFocus(TgxBarManager* AManager) { return CanFocus(); }
  virtual bool IsFocusable() { return true; }
  // Height in a column (menus); the control kinds measure their content.
  // In a menu the menu's item height for the control; 1 elsewhere.
  virtual Integer CalcHeight();
  // Paints into ACanvas within R through Draw; the canvas comes back as it
  // was, also when drawing raises.
  void PaintTo(TuiCanvas* ACanvas, const TRect& R, Integer Orientation);
  virtual void Draw(const TRect& R, Integer Orientation) {}
  // The canvas of a paint in progress, else the parent's.
  TuiCanvas* GetCanvas() const;
  virtual void Repaint();
  // A click of the keyboard (ByMouse false) or the mouse: when enabled,
  // DoDropDown, then Click while the parent still shows this control.
  virtual void ClickPart(bool ByMouse, bool Flag);
  virtual void Activate(bool Immediate, bool ByMouse) { IsActive = true; }
  virtual void Deactivate(bool Immediate) { IsActive = false; }

  // ---- clicks, drop-downs and keys (the input itself: gxBarControlInput.cpp)
  virtual TCustomgxBarControl* GetSubMenuControl() { return nullptr; }
  virtual void PaintStyleChanged() {}
  virtual bool DrawsGrayScale() { return false; }
  // Enabled, the cursor over the control and the left button down.
  bool IsMouseHeldInside();

  // ---- reactions to the item's changes; a rebuild of the parent frees
  // this control, so nothing may follow them.
  virtual void RebuildParent();
  virtual void CaptionChanged() { RebuildParent(); }
  virtual void EnabledChanged();
  // Rebuilds when the glyph changes the levels or whether a glyph shows.
  virtual void GlyphChanged();
  virtual void LargeGlyphChanged();
  virtual void WidthChanged() { RebuildParent(); }
  void Refresh();
  virtual void UpdateAndRepaint();

  // ---- draw parameters
  TgxBarItemControlDrawParams* GetDrawParams() const { return FDrawParams.get(); }
  // The rendered copy of the glyph the painter keeps while the manager
  // caches glyphs; a new view size or InvalidateCaches drops it.
  TgxCachedImageOptions* GetCachedImageOptions();
  void InvalidateCaches();
  // Full also takes the texts and states; always the canvas, view size and
  // structure and the glyph areas.
  virtual void CalcDrawParams(bool Full);
  virtual bool HasDropDown() { return false; }
  virtual bool AcceptsMouseByState() { return true; }
  virtual String GetDescription() { return String(); }
  // Height across a toolbar, or the menu row's.
  Integer CalcHeightInParent();
  virtual Integer GetMinimumHeight() { return 1; }
  Integer GetCalculatedHeight();

  // ---- fonts
  // The canvas takes FontHandle (else a copy of its font) or, when given,
  // StyleFont turned as that font, so that text on rotated bars stays
  // rotated. Nothing with neither.
  void PrepareFont(HFONT FontHandle, TFont* StyleFont, TgxBarSavedFont& Saved);
  void RestoreDrawFont(const TgxBarSavedFont& Saved);

  // ---- parts and hot tracking
  virtual Integer GetPartCount() { return 1; }
  // Every part is the whole control in the base.
  virtual void CalcParts();
  // -1 outside the control, 100 inside it but in no part.
  Integer GetPartAt(const TPoint& P);
  Integer GetHotPartIndex() const { return FHotPartIndex; }
  virtual void UpdateHotPart(const TPoint& P);
  virtual bool CanFade() { return false; }
  // Asks the fader to fade this control in or out.
  virtual void FadeHotPart(bool In) {}
  virtual void MouseEnter(TShiftState Shift, Integer X, Integer Y) { UpdateHotPart(TPoint{X, Y}); }
  virtual void MouseMove(TShiftState Shift, Integer X, Integer Y) { UpdateHotPart(TPoint{X, Y}); }
  virtual void MouseLeave() { UpdateHotPart(TPoint{-1, -1}); }

  // ---- input the bar control forwards (gxBarControlInput.cpp)
  virtual bool AcceptsMouseByKind() { return true; }
  virtual bool IsInteractive() { return AcceptsMouseByState(); }
  bool AcceptsMouseInput() { return AcceptsMouseByState() || AcceptsMouseByKind(); }
  virtual void DoDropDown(bool ByMouse, bool Flag) {}
  // Closes the menu chain (when the click closes menus) and runs the item's
  // click; survives a handler that frees this control.
  virtual void Click(bool ByMouse);
  // A press on this control of an active bar: the parent selects it again.
  virtual void CloseUp(bool IsSelected, bool& Handled);
  // Keys the control handles itself (KeyDown) instead of the bar.
  virtual bool IsDropDownKey(Word Key) { return false; }
  virtual bool HandlesDoubleClick();
  virtual void DoubleClick() {}
  virtual void KeyDown(Word& Key, TShiftState Shift) {}
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {}
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {}
  virtual bool HasSubMenu() { return false; }
  // An edit-like control whose window takes the keys while editing.
  virtual bool HasInnerWindow() { return false; }
  // An edit item's own window and the brush behind its text: the bar
  // answers that window's colour messages with them.
  virtual HWND GetEditWindow() { return nullptr; }
  virtual HBRUSH GetEditBackgroundBrush() { return nullptr; }
  // The text and background colours of that window: the painter's edit colours.
  virtual void CalcEditWindowColors(TColor& Text, TColor& Back);
  // A window item whose inner window holds the focus.
  virtual bool HoldsFocus() { return false; }
  virtual bool IsDroppedDown() { return false; }
  virtual bool NeedsMouseCapture() { return false; }
  virtual bool ClosesMenuOnClick() { return true; }
  // Whether the item wants the control released after its click (buttons
  // ask their item); a control that releases shows pressed during it.
  virtual bool ReleasesAfterClick() { return true; }
  // Menus opened from a button animate only when the mouse opened them.
  virtual void SetShowAnimation(bool Value) {}
  virtual TCursor GetCursor() { return crDefault; }

  // ---- window items (gxBarWinControl.h) and edit widths sized while
  // customizing (gxBarEditControls.h)
  virtual bool OwnsWindow(HWND Wnd) { return false; }
  virtual bool IsSizingPoint(const TPoint& P) { return false; }
  virtual void StartSizing(const TPoint& P) {}
  virtual void DoSizing(const TPoint& P) {}
  virtual void EndSizing(bool Accept) {}

  // ---- state
  bool GetPressed() const { return FPressed; }
  void SetPressed(bool Value);
  virtual void RepaintIfNotPressed() {
    if (!FPressed) Repaint();
  }
  bool GetSelectedByMouse() const { return FSelectedByMouse; }
  void SetSelectedByMouse(bool Value) { FSelectedByMouse = Value; }
  // The parent's selected control, unless disabled and reached by the mouse.
  virtual bool IsDrawnSelected();
  // Its own text size when its style font sets one, else 0.
  Integer GetTextSize() const { return FTextSize; }

  // ---- layout
  // The levels the class can show; callers use GetCheckedPossibleViewLevels.
  virtual TgxBarItemViewLevels GetPossibleViewLevels();
  TgxBarItemViewLevels GetCheckedPossibleViewLevels();
  // The possible levels the link allows; all possible when it allows none.
  TgxBarItemViewLevels GetAllowedViewLevels();
  virtual TgxBarViewStructure GetDefaultViewStructure() { return {}; }
  virtual TgxBarViewStructure GetViewStructure();
  // 0 small, 1 large icons, 2 large glyph.
  Integer GetViewSize();
  virtual Integer GetGlyphSizeKind();
  // 0 horizontal bar, 1 menu, 2 vertical bar.
  // 1 in a menu, 2 on a vertical bar, else 0; a control may lie in its
  // bar's other way (the application menu's bottom buttons).
  virtual Integer GetParentOrientation();
  bool IsInMenu() { return GetParentOrientation() == 1; }
  bool IsVerticalParent() { return GetParentOrientation() == 2; }
  virtual TgxBarGlyphLayout GetGlyphLayout() { return glLeft; }
  virtual bool IsButtonLike() { return false; }

  // ---- glyph sources
  // The link's glyph (its own one or the item's), the item's large glyph and
  // indexes.
  virtual TBitmap* GetGlyph();
  virtual TBitmap* GetLargeGlyph();
  virtual Integer GetImageIndex();
  virtual Integer GetLargeImageIndex();
  virtual bool IsEnabled();
  TCustomImageList* GetSmallImageList();
  TCustomImageList* GetLargeImageList();
  bool LargeImagesApply(Integer ViewSize);
  bool LargeImageExists(Integer ViewSize);
  TCustomImageList* GetImageListFor(Integer ViewSize);
  Integer GetImageIndexFor(Integer ViewSize);
  // False when neither the bitmap nor the list has an image; Bitmap is then
  // the parent's default glyph, and the answer whether there is one.
  virtual bool GetGlyphSource(Integer ViewSize, Integer& Index, TCustomImageList*& List, TBitmap*& Bitmap);
  bool HasGlyph(Integer ViewSize);
  bool IsGlyphAvailable(Integer ViewSize);
  TSize GetGlyphSize(Integer ViewSize);

  // ---- extents
  Integer GetTextSpacing();
  // The caption's width on the bar's canvas.
  virtual Integer CalcDefaultWidth();
  virtual Integer GetEditAreaWidth() { return 0; }
  virtual TRect GetContentMargins() { return TRect{}; }
  virtual String GetShortCutText() { return String(); }
  Integer CalcWidth();
  virtual Integer CalcHorizontalExtent();
  virtual Integer CalcVerticalExtent();
  Integer CalcContentWidth();
  virtual Integer GetGlyphAreaWidth();
  Integer CalcCaptionWidth();
  Integer CalcLargeHorizontalExtent();
  Integer CalcLargeVerticalExtent();
  virtual Integer CalcVerticalContentExtent();
  virtual Integer GetMinimumSize() { return 1; }
  // The width at the current view level, at least GetMinimumSize.
  virtual Integer GetCalculatedWidth();

  bool IsActive = false;
  bool NonRecent = false;
  bool RecentGroupStart = false;
  bool LastInRow = false;

 protected:
  friend TgxBarItemControl* CreateItemControl(const TMetaClass* AClass, TgxBarItemLink* ALink);
  // The constructor's body: the link is known only once the class made the
  // object.
  void Attach(TgxBarItemLink* ALink) override;
  TgxBarManager* Manager() const;
  TuiCanvas* Canvas() const;
  Integer FTextSize = 0;
  // In parent client coordinates.
  std::vector<TRect> FParts;

 private:
  TgxBarItemLink* FItemLink = nullptr;
  TCustomgxBarControl* FParent = nullptr;
  TuiCanvas* FActiveCanvas = nullptr;
  Integer FHotPartIndex = -1;
  bool FPressed = false;
  bool FSelectedByMouse = false;
  std::unique_ptr<TgxBarItemControlViewInfo> FViewInfo;
  std::unique_ptr<TgxBarItemControlDrawParams> FDrawParams;
  std::unique_ptr<TgxCachedImageOptions> FCachedImageOptions;
};

// The control of AClass (a TgxBarItemControl class) for ALink.
TgxBarItemControl* CreateItemControl(const TMetaClass* AClass, TgxBarItemLink* ALink);
