#pragma once
// The base of the item controls: the windowless objects through which a bar
// control shows its links, one per link, created and destroyed with the bar
// control's window. Here are the parts the bar control and its painter use;
// the control kinds build on them.
#include "platform/gui/Canvas.h"
#include "platform/rtl/ClassRef.h"
#include "ui/foundation/uiCanvas.h"

class TCustomgxBarControl;
class TgxBarItemControl;
class TgxBarItemLink;
class TgxBarPainter;

// Where the bar's layout put one control; it leaves its bar's view info
// with it.
class TgxBarItemControlViewInfo : public TObject {
 public:
  explicit TgxBarItemControlViewInfo(TgxBarItemControl* AControl) : FControl(AControl) {}
  ~TgxBarItemControlViewInfo() override;
  TgxBarItemControl* GetControl() const { return FControl; }
  // The link's item rectangle.
  TRect GetBounds() const;
  TRect ImageBounds{};

 private:
  TgxBarItemControl* FControl;
};

class TgxBarItemControl : public TObject {
  RTL_CLASS(TgxBarItemControl, TObject)

 public:
  TgxBarItemControl() = default;
  ~TgxBarItemControl() override;

  TgxBarItemLink* GetItemLink() const { return FItemLink; }
  TCustomgxBarControl* GetParent() const { return FParent; }
  TgxBarItemControlViewInfo* GetViewInfo() const { return FViewInfo.get(); }
  TgxBarPainter* GetPainter() const;

  virtual bool CanCustomize() { return true; }
  virtual bool CanFocus() { return IsFocusable(); }
  virtual bool IsFocusable() { return true; }
  // Height in a column (menus); the control kinds measure their content.
  virtual Integer CalcHeight() { return 1; }
  // Paints into Canvas within R; Orientation as the bar's GetOrientationKind.
  virtual void PaintTo(TuiCanvas* Canvas, const TRect& R, Integer Orientation) {}
  virtual void Repaint();
  // A click of the keyboard (ByMouse false) or the mouse; the kinds that
  // can be clicked drop down and click here.
  virtual void ClickPart(bool ByMouse, bool Flag) {}
  // Its own text size when its style font sets one, else 0.
  Integer GetTextSize() const { return FTextSize; }

  bool IsActive = false;
  bool NonRecent = false;
  bool RecentGroupStart = false;
  bool LastInRow = false;

 protected:
  friend TgxBarItemControl* CreateItemControl(const TMetaClass* AClass, TgxBarItemLink* ALink);
  // The constructor's body: the link is known only once the class made the
  // object.
  virtual void Attach(TgxBarItemLink* ALink);
  Integer FTextSize = 0;

 private:
  TgxBarItemLink* FItemLink = nullptr;
  TCustomgxBarControl* FParent = nullptr;
  std::unique_ptr<TgxBarItemControlViewInfo> FViewInfo;
};

// The control of AClass (a TgxBarItemControl class) for ALink.
TgxBarItemControl* CreateItemControl(const TMetaClass* AClass, TgxBarItemLink* ALink);
