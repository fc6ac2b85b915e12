/*
 * Gives keyboard navigation and key tips one way to talk to quite different bar parts: where a
 * part is on the screen, whether it can be selected, who its parent and neighbours are, and what
 * its key tip does. Item objects pass keys and neighbour questions up to the object of the window
 * that holds them, which knows the order of the items. Key tips go the other way, from an object's
 * ExecuteKeyTip down to a click, a drop-down or a selection in the control. Owners can vanish
 * during such calls, so the objects look them up again instead of keeping pointers.
 */
#pragma once
// The accessibility objects of dock sites, bar windows, a toolbar's mark and
// caption buttons, menus and item controls: the tree keyboard navigation
// walks. Each is made on the first request for its owner and let go with the
// owner; the objects hold nothing, they read their owners.
#include <functional>

#include "gxBarAccessibilityBase.h"

class TCustomgxBarControl;
class TgxBarCaptionButton;
class TgxBarCaptionButtons;
class TgxBarControl;
class TgxBarItemControl;
class TgxBarItemLink;
class TgxBarSubMenuControl;
class TgxDockControl;

class TgxDockControlAccessibilityHelper : public TgxBarAccessibilityHelper {
 public:
  using TgxBarAccessibilityHelper::TgxBarAccessibilityHelper;
  TgxDockControl* DockControl() const;
  TuiAccessibilityHelper* GetChildHelper(Integer Index) override;
  Integer GetChildHelperCount() override;
  HWND GetOwnerWindow() override;
  TRect GetScreenRect(Integer Index) override;
  Integer GetStateValue(Integer Index) override;
  TgxBarManager* GetOwningManager() override;
};

// Common base of the windows that hold item controls. An item object reaches it through
// ParentObject and leans on AreItemsHidden, GetItemNeighbour, GetItemKeyTipPosition,
// GetChildHelperIndex and ClearItemSelection, so a changed answer here changes the behaviour of
// the items inside.
class TCustomgxBarControlAccessibilityHelper : public TgxBarAccessibilityHelper {
 public:
  using TgxBarAccessibilityHelper::TgxBarAccessibilityHelper;
  TuiAccessibilityHelper* GetChildHelper(Integer Index) override;
  Integer GetChildHelperCount() override;
  // A hidden item's key tip takes its index from here and runs the child at the same index in the
  // hidden items' host. Both windows therefore have to number their items alike. A negative answer
  // means that there is no such child.
  Integer GetChildHelperIndex(TuiAccessibilityHelper* AChild) override;
  HWND GetOwnerWindow() override;
  TRect GetScreenRect(Integer Index) override;
  Integer GetStateValue(Integer Index) override;
  bool WantsNavigationKey(Word Key) override;
  TgxBarAccessibilityHelper* FindNextSelectable(Integer Index, TShiftState Shift) override;

  // Raises EgxException: nothing here shows hidden items elsewhere.
  virtual TgxBarAccessibilityHelper* GetHiddenItemsHost();
  virtual TCustomgxBarControl* GetBarControl() = 0;
  // Called by an item object while its key tip is visible, after the base class has filled in the
  // key tip info. The arguments are fields of that info, so an override that leaves one alone
  // keeps the earlier value. P is a screen point.
  virtual void GetItemKeyTipPosition(TgxBarItemControl* Control, TPoint& P, Byte& VertAlign, Byte& HorzAlign);
  // Null when there is nowhere to go from Control; the item object hands the answer on unchanged
  // as its next object.
  virtual TgxBarAccessibilityHelper* GetItemNeighbour(TgxBarItemControl* Control, Integer Direction);
  // While this is true the items report themselves invisible, even when their window is on the
  // screen.
  virtual bool AreItemsHidden() { return false; }
  // Called when the selection leaves an item for something outside this window. A step between two
  // items of the same window skips it, because the next item sets the new selection itself.
  virtual void ClearItemSelection();
};

class TgxBarControlAccessibilityHelper : public TCustomgxBarControlAccessibilityHelper {
 public:
  using TCustomgxBarControlAccessibilityHelper::TCustomgxBarControlAccessibilityHelper;
  TgxBarControl* BarControl() const;
  TCustomgxBarControl* GetBarControl() override;
  TuiAccessibilityHelper* GetChildHelper(Integer Index) override;
  Integer GetChildHelperCount() override;
  Integer GetChildHelperIndex(TuiAccessibilityHelper* AChild) override;
  TuiAccessibilityHelper* GetParentHelper() override;
  TgxBarManager* GetOwningManager() override;
  TgxBarAccessibilityHelper* GetDefaultObject() override { return this; }
  // Also serves the items of the bar, whose objects forward their keys here. Key comes by
  // reference, so an implementation can change what the caller goes on with.
  bool TryNavigationKey(Word& Key) override;
  void TakeSelection(bool ByTab) override;
  void ReleaseSelection(TgxBarAccessibilityHelper* Next) override;
  TgxBarAccessibilityHelper* GetItemNeighbour(TgxBarItemControl* Control, Integer Direction) override;
  // Raises EgxException: caption buttons have no key tip place here.
  virtual void GetCaptionButtonKeyTipPosition(TgxBarCaptionButton* Button, Integer& Y, Byte& VertAlign);
};

class TgxBarControlMarkAccessibilityHelper : public TgxBarAccessibilityHelper {
 public:
  using TgxBarAccessibilityHelper::TgxBarAccessibilityHelper;
  TgxBarControl* BarControl() const;
  TgxBarManager* GetOwningManager() override;
  HWND GetOwnerWindow() override;
  TuiAccessibilityHelper* GetParentHelper() override;
  TRect GetScreenRect(Integer Index) override;
  // Being visible is the whole condition here, while an item control must also accept the mouse in
  // its present state.
  Integer GetSelectableFlag() override { return IsVisible() ? 1 : 0; }
  Integer GetStateValue(Integer Index) override;
  bool TreatsAsNavigationKey(Word Key) override;
  bool TryNavigationKey(Word& Key) override;
  void TakeSelection(bool ByTab) override;
  void ReleaseSelection(TgxBarAccessibilityHelper* Next) override;

 private:
  void RepaintMark();
};

class TgxBarCaptionButtonsAccessibilityHelper : public TgxBarAccessibilityHelper {
 public:
  using TgxBarAccessibilityHelper::TgxBarAccessibilityHelper;
  TgxBarCaptionButtons* Buttons() const;
  // The window of the bar the buttons belong to.
  TgxBarControl* BarControl() const;
  TuiAccessibilityHelper* GetChildHelper(Integer Index) override;
  Integer GetChildHelperCount() override;
  TuiAccessibilityHelper* GetParentHelper() override;
  TgxBarManager* GetOwningManager() override;
  HWND GetOwnerWindow() override;
  TRect GetScreenRect(Integer Index) override;
  Integer GetStateValue(Integer Index) override;
  void ReleaseSelection(TgxBarAccessibilityHelper* Next) override;
  void UpdateButtonStates();
};

class TgxBarCaptionButtonAccessibilityHelper : public TgxBarAccessibilityHelper {
 public:
  using TgxBarAccessibilityHelper::TgxBarAccessibilityHelper;
  TgxBarCaptionButton* Button() const;
  TuiAccessibilityHelper* GetParentHelper() override;
  TgxBarManager* GetOwningManager() override;
  HWND GetOwnerWindow() override;
  TRect GetScreenRect(Integer Index) override;
  Integer GetSelectableFlag() override { return IsVisible() ? 1 : 0; }
  Integer GetStateValue(Integer Index) override;
  bool TreatsAsNavigationKey(Word Key) override;
  bool TryNavigationKey(Word& Key) override;
  void TakeSelection(bool ByTab) override;
  void ReleaseSelection(TgxBarAccessibilityHelper* Next) override;
  String GetExplicitKeyTip() override;
  // The same last resort that item controls use, so several objects in one bar can offer the same
  // default text.
  String GetDefaultKeyTip() override { return "Y"; }
  void GetKeyTipInfo(TgxBarKeyTipInfo& Info) override;
  void ExecuteKeyTip() override;
};

class TgxBarSubMenuControlAccessibilityHelper : public TCustomgxBarControlAccessibilityHelper {
 public:
  using TCustomgxBarControlAccessibilityHelper::TCustomgxBarControlAccessibilityHelper;
  TgxBarSubMenuControl* Menu() const;
  TCustomgxBarControl* GetBarControl() override;
  TgxBarManager* GetOwningManager() override;
  TgxBarAccessibilityHelper* GetKeyTipParent() override;
  bool IsKeyTipContainer() override { return true; }
  void ClearItemSelection() override;
  void GetItemKeyTipPosition(TgxBarItemControl* Control, TPoint& P, Byte& VertAlign, Byte& HorzAlign) override;
  bool TryNavigationKey(Word& Key) override;
  void ReturnToParentKeyTips() override;
  // The step that moving through a menu is built on; the application menu overrides it to walk
  // over several groups of links. There a null Link asks for a place to start, and a null answer
  // means that no link can be reached.
  virtual TgxBarItemLink* GetAdjacentLink(TgxBarItemLink* Link, bool Forward);
  virtual void MoveHorizontally(bool Left);
  virtual void MoveVertically(bool Up, bool ByTab);
};

// Object of one control in a bar or menu. Its methods start from Control(), which turns null when
// the control goes, and have to give a harmless answer then: an empty rectangle, an empty string,
// null or false.
class TgxBarItemControlAccessibilityHelper : public TgxBarAccessibilityHelper {
 public:
  using TgxBarAccessibilityHelper::TgxBarAccessibilityHelper;
  TgxBarItemControl* Control() const;
  TCustomgxBarControlAccessibilityHelper* ParentObject();
  TgxBarManager* GetOwningManager() override;
  HWND GetOwnerWindow() override;
  TuiAccessibilityHelper* GetParentHelper() override;
  TRect GetScreenRect(Integer Index) override;
  Integer GetSelectableFlag() override;
  Integer GetStateValue(Integer Index) override;
  TgxBarAccessibilityHelper* GetNextObject(Integer Direction) override;
  bool TryNavigationKey(Word& Key) override;
  void TakeSelection(bool ByTab) override;
  void ReleaseSelection(TgxBarAccessibilityHelper* Next) override;
  String GetExplicitKeyTip() override;
  String GetDefaultKeyTip() override;
  void GetKeyTipInfo(TgxBarKeyTipInfo& Info) override;
  // True when a hidden item's key tip cannot be carried out on this object and must run on its
  // counterpart in the window that shows the hidden items.
  virtual bool NeedsVisibleHost() { return false; }
  // Put into the key tip info for items whose key tip is not visible; visible ones run
  // ExecuteKeyTip instead.
  void ExecuteHiddenKeyTip();
};

// Splits a key tip into two outcomes. OpensDropDownByKeyTip picks between ShowDropDownKeyTips and
// ClickByKeyTip, and a subclass that opens something overrides both that question and
// DropDownByKeyTip. With the defaults, which are both false, the key tip clicks.
class TgxBarButtonLikeControlAccessibilityHelper : public TgxBarItemControlAccessibilityHelper {
 public:
  using TgxBarItemControlAccessibilityHelper::TgxBarItemControlAccessibilityHelper;
  // A drop-down has to open from a control that can be seen, whereas a click is carried out on the
  // hidden control directly.
  bool NeedsVisibleHost() override { return OpensDropDownByKeyTip(); }
  void ExecuteKeyTip() override;
  virtual void ClickByKeyTip();
  virtual bool OpensDropDownByKeyTip() { return false; }
  // True when the drop-down is open afterwards.
  virtual bool DropDownByKeyTip() { return false; }
  // Selects the control, opens its drop-down and moves the key tips to the window on top. If
  // nothing opened, the key tips are left as they were.
  void ShowDropDownKeyTips();

 protected:
  // The control's button-down mode; true when its drop-down is open after.
  bool EnterDropDown(bool ByMouse);
};

class TgxBarButtonControlAccessibilityHelper : public TgxBarButtonLikeControlAccessibilityHelper {
 public:
  using TgxBarButtonLikeControlAccessibilityHelper::TgxBarButtonLikeControlAccessibilityHelper;
  bool OpensDropDownByKeyTip() override;
  bool DropDownByKeyTip() override;
};

// Unlike a button, which asks its style, this takes the drop-down branch for its key tip in every
// case.
class TgxBarSubItemControlAccessibilityHelper : public TgxBarButtonLikeControlAccessibilityHelper {
 public:
  using TgxBarButtonLikeControlAccessibilityHelper::TgxBarButtonLikeControlAccessibilityHelper;
  bool OpensDropDownByKeyTip() override { return true; }
  bool DropDownByKeyTip() override;
};

// Its key tip selects the control rather than clicking it, and so needs a host in which the
// control shows.
class TgxBarWinControlAccessibilityHelper : public TgxBarItemControlAccessibilityHelper {
 public:
  using TgxBarItemControlAccessibilityHelper::TgxBarItemControlAccessibilityHelper;
  bool NeedsVisibleHost() override { return true; }
  void ExecuteKeyTip() override;
};

// A maker of objects for owners of a class the built-in choice does not
// know (or should not answer for); nil passes on. Later makers are asked
// first.
using TgxBarAccessibilityHelperMaker = std::function<TgxBarAccessibilityHelper*(TObject* Owner)>;
// Register answers a handle that Unregister takes back.
Integer RegisterAccessibilityHelperMaker(TgxBarAccessibilityHelperMaker Maker);
// The maker is a stored function that can be called until this point, so whatever it captures must
// live at least as long as the registration.
void UnregisterAccessibilityHelperMaker(Integer Handle);
// A new object for Owner (Kind 0) or for a toolbar window's mark (Kind 1);
// nil when no class answers for the owner. The unit's services make the
// objects through this.
TgxBarAccessibilityHelper* MakeAccessibilityHelper(TObject* Owner, Integer Kind);
