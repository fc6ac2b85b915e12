#pragma once
// The popup window of a menu: a sub-item's sub-menu, a button's drop-down
// menu and a popup menu shown at a point. Here is what a menu adds to the
// bar window: where it opens and how it stays on screen, how it shows, its
// column layout and painting, Escape, Left and Right, and how it closes.
#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

#include "gxBarAnimation.h"
#include "gxBarControl.h"
#include "gxBarPopupMenu.h"
#include "gxBarViewInfo.h"

class TCustomgxBarSubItem;

class TgxBarSubMenuControlViewInfo : public TCustomgxBarControlViewInfo {
 public:
  using TCustomgxBarControlViewInfo::TCustomgxBarControlViewInfo;
  void Calculate() override;
};

class TgxBarSubMenuControl : public TCustomgxBarControl, public TgxBarAnimatedWindow {
  RTL_CLASS(TgxBarSubMenuControl, TCustomgxBarControl)

 public:
  explicit TgxBarSubMenuControl(TComponent* AOwner);
  ~TgxBarSubMenuControl() override;

  // ---- the opening animation
  TWinControl* GetAnimatedControl() override { return this; }
  bool IsAnimatedWindowGoing() override { return IsDestroyingBar() || IsClosing(); }
  void AnimationEnding() override { SetShowAnimation(false); }

  // ---- new virtual operations
  virtual void DrawBorder(HDC DC, const TRect& R);
  // No child control asks for another size here.
  virtual bool GetChildRequestedSize(TSize& Size) { return false; }
  // True, except for a menu opened from an owner item whose parent is not a
  // sub-menu answering true.
  virtual bool IsRightButtonAsLeft();
  // The widest control and the sum of the spacings and heights from TopIndex.
  virtual TSize CalcItemsSize();
  virtual bool CanShrinkWidth() { return false; }
  virtual Integer GetScrollInterval() { return 80; }
  virtual TSize CalcSize();
  virtual void ShowWindowAnimated();
  virtual void DrawItems(HDC DC);
  virtual void DrawMenuBackground(HDC DC, const TRect& R);
  // The painter's frame on all sides; WithCaption adds the detach caption.
  virtual TRect GetBorderRect(bool WithCaption);
  virtual TRect GetContentOffsets();
  virtual void DoPopup();

  // ---- opening and closing
  // Left/Top, OwnerWidth/OwnerHeight, the parent bar, the opening control
  // and the show-animation flag are the opener's; then this.
  void ShowMenu();
  // With an empty size the size is computed. The window takes the bounds.
  void PlaceMenu(TSize Size, bool& FlippedX, bool& FlippedY);
  void PlaceMenu() {
    bool x = false, y = false;
    PlaceMenu(TSize{}, x, y);
  }
  // Destroys the window and frees the object (once).
  void Close();
  bool IsClosing() const { return FClosing; }
  void CloseDropDownBar() override { Close(); }

  // ---- what the opener sets
  Integer GetOwnerWidth() const { return FOwnerWidth; }
  void SetOwnerWidth(Integer Value) { FOwnerWidth = Value; }
  Integer GetOwnerHeight() const { return FOwnerHeight; }
  void SetOwnerHeight(Integer Value) { FOwnerHeight = Value; }
  bool GetShowAnimation() const { return FShowAnimation; }
  void SetShowAnimation(bool Value) { FShowAnimation = Value; }
  // The control that opened the menu (a sub-item's), and the button whose
  // drop-down menu this is.
  TgxBarItemControl* GetSubItemControl() const { return FSubItemControl; }
  void SetSubItemControl(TgxBarItemControl* Value) { FSubItemControl = Value; }
  TgxBarItemControl* GetOwnerButtonControl() const { return FOwnerButtonControl; }
  void SetOwnerButtonControl(TgxBarItemControl* Value) { FOwnerButtonControl = Value; }
  HWND GetOwnerWindow() const { return FOwnerWindow; }
  void SetOwnerWindow(HWND Value) { FOwnerWindow = Value; }
  Integer GetTopIndex() const { return FTopIndex; }
  // The animation of this showing, maRandom resolved.
  TgxBarMenuAnimations GetMenuAnimation() const { return FMenuAnimation; }

  // ---- accessors of the item controls
  Integer GetTopOffset();
  Integer GetSeparatorSize();
  // The text-based item height; doubled for large items, 2.5 times with
  // descriptions.
  Integer GetControlSize(TgxBarItemControl* AControl);
  Integer CalcMenuItemHeight(TgxBarItemControl* AControl) override;
  // Spacing before a link: the recent-group indent and its group line.
  Integer GetLinkSpacing(TgxBarItemLink* ALink);

  // ---- owner band and background
  // The owner of the links when it keeps a band along the left of the items.
  IgxBarSubMenuOwner* GetSubMenuOwner();
  // The band's width (0 without one); the items start after it.
  Integer GetOwnerBandWidth();
  TRect GetOwnerBandRect();
  // In design mode a black to blue gradient, else the owner's own painting.
  void DrawOwnerBand(TuiCanvas* ACanvas);
  // A popup menu's own picture, else the manager's sub-menu picture; nil
  // when both are empty.
  TBitmap* GetMenuBackgroundBitmap();
  bool HasBackgroundBitmap() override {
    TBitmap* picture = GetMenuBackgroundBitmap();
    return picture != nullptr && !picture->GetEmpty();
  }

  // ---- selection from outside and the owner's window
  // A mouse move to the window at the screen point; refused while the menu
  // scrolls.
  void SendSelectionChanged(Integer X, Integer Y, bool& Accepted) override;
  // The window is the owner control's.
  bool IsWindowReady(HWND Wnd);

  // ---- the frame joined to the opening item
  // Where the look joins the menu to its owner, the frame along the owner
  // takes the owner's inside, so that both share one outline.
  void DrawJoinedOwnerEdge(HDC DC, const TRect& R);

  // ---- refinements of the bar base
  // Also remembered by the manager as the last menu that showed them.
  bool ShowsAccelerators();
  // Item hints show in a menu only when behaviour bit 0x04 is set.
  bool AllowsItemHints() override { return (GetBehaviorFlags() & 0x04) != 0; }

  TNotifyEvent OnPopup;

  // ---- overrides of the bar base
  Integer GetBarKind() override { return 2; }
  Integer GetOrientationKind() override { return 1; }
  bool BehavesAsMenu() override { return true; }
  bool IsPopup() override { return true; }
  Word GetBehaviorFlags() override;
  TCustomgxBarControlViewInfo* CreateViewInfo() override { return new TgxBarSubMenuControlViewInfo(this); }
  Integer GetGroupSeparatorSize() override { return GetSeparatorSize(); }
  Integer GetLinkGroupGap(TgxBarItemLink* ALink) override { return GetLinkSpacing(ALink); }
  bool IsMainMenuBar() override { return false; }
  bool IsStatusBar() override { return false; }
  void ApplyBarFont() override;
  TFont* GetEditFont() override;
  void RepaintItemControl(TgxBarItemControl* AControl) override;
  void DrawBackground(HDC DC, const TRect& R, bool WithSizeGrip, Integer Limit, bool Extra) override;
  void CalcItemsRect() override;
  void CalcTextMetrics() override;
  // With a background picture the items are drawn over it.
  HBRUSH GetToolbarBrush() override;
  // Never inside quick-customization controls nor for the menu of a
  // sub-item the item editor made.
  bool IsCustomizing() override;
  // Also for a sub-item that allows customizing, and for popup menus.
  bool CanCustomizeLinks() override;
  void RebuildLayout(bool Recreate) override;
  void HandleKeyChar(Word Key) override;
  // Up and Down step through the links; Left and Right are the menu's own.
  Word TranslateNavigationKey(Word Key) override {
    return Key == VK_UP ? VK_LEFT : Key == VK_DOWN ? VK_RIGHT : Key == VK_LEFT || Key == VK_RIGHT ? 0 : Key;
  }
  // With a parent bar the chain above closes too; a root menu closes.
  void DoKillFocus() override;
  // The mouse in the menu keeps the item that opened it selected in the
  // parent (its pending close is dropped).
  void DoMouseMove(TShiftState Shift, const TPoint& P, TgxBarItemControl* AControl) override;
  // The explicit owner window when there is one.
  void FocusOwnerForm() override;
  // At run time the customizing popup of the control's link; in design mode
  // as the base, an empty menu asking for its parent's selected control.
  void ShowContextPopup(TgxBarItemControl* AControl) override;
  // Container items expand in place while the controls exist.
  void CreateLinkControls() override;
  void DestroyLinkControls() override;
  void ExpandContainerLinks();
  void CollapseContainerLinks();

  // ---- long menus: scrolling, the expand button and the tear-off strip
  // Clamped to 0; the items are repainted when it changes.
  void SetTopIndex(Integer Value);
  bool IsTopArrowShown();
  bool IsBottomArrowShown();
  TRect GetScrollArrowRect(bool Bottom);
  // The links that show a row: from TopIndex to the last one placed, less
  // the ones under the arrows.
  void GetShownLinks(Integer& First, Integer& Last);
  // True while the scroll timer runs.
  virtual bool IsScrolling() const { return FScrollTimer != 0; }
  // After re-showing: scrolled back up while the bottom arrow is not needed.
  void ScrollUpWhileRoom();
  // A control selected by keyboard is scrolled into view.
  void ControlSelected(TgxBarItemControl* AControl) override;
  // The mark of a menu is its expand button.
  bool HasMark() override;
  TRect GetMarkRect() override;
  // 0 normal, 1 hot, 2 pressed (expands).
  void SetMarkState(Byte State) override;
  void DoMouseLeave() override;
  // Detachable: behaviour bit 0x01 of the parent and a detachable sub-item.
  TCustomgxBarSubItem* GetDetachableSubItem();
  bool IsDetachable() { return GetDetachableSubItem() != nullptr; }
  Integer GetDetachCaptionHeight();
  // In client coordinates (above the client area).
  TRect GetDetachCaptionRect();
  bool GetDetachCaptionSelected() const { return FDetachCaptionSelected; }
  void SetDetachCaptionSelected(bool Value);
  HBRUSH GetLightBrush();
  // On screens of 256 colours or fewer the light brush is a palette entry.
  HPALETTE GetLightPalette() const { return FLightPalette; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& Message) override;
  void Paint() override;

 private:
  void Layout();
  // The opener's control in the parent bar closes this menu, else Close.
  void CloseThroughParent();
  TCustomgxBarControl* RootBar();

  bool FClosing = false;
  bool FWindowDestroyed = false;
  Integer FOnShowLeft = 0;
  Integer FOnShowTop = 0;
  Integer FOwnerWidth = 0;
  Integer FOwnerHeight = 0;
  bool FShowAnimation = true;
  bool FPlaceLock = false;
  Integer FTopIndex = 0;
  TgxBarMenuAnimations FMenuAnimation = maNone;
  TgxBarItemControl* FSubItemControl = nullptr;
  TgxBarItemControl* FOwnerButtonControl = nullptr;
  HWND FOwnerWindow = nullptr;
  HBRUSH FPictureBrush = nullptr;
  // Where the window opened relative to its opener (the animation keeps
  // that edge fixed).
  bool FOpenedLeftward = false;
  bool FOpenedUpward = false;
  // Container links expanded into the collection, by their index.
  std::vector<std::pair<TgxBarItemLink*, Integer>> FExpandedLinks;
  // Long menus.
  bool LongMenuInput(TMessage& Message);
  void DrawScrollArrows(HDC DC, HBRUSH Brush);
  void ScrollTimer();
  UINT_PTR FScrollTimer = 0;
  TPoint FScrollMousePos{-1, -1};
  bool FDetachCaptionSelected = false;
  HBRUSH FLightBrush = nullptr;
  HPALETTE FLightPalette = nullptr;
  bool FPaintingNonRecent = false;
};

