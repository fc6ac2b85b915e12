#pragma once
// The quick-customization window a toolbar's mark opens, the check entries
// of its "&Add or Remove Buttons" menu (one per link of the toolbar) and the
// command entries beside them.
#include <memory>

#include "gxBarButtonControls.h"
#include "gxBarButtons.h"
#include "gxBarControlToolbar.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"

class TuiTimer;

// Stands for one link of the customized toolbar: the link showing it
// carries that link in its Data.
class TgxBarQuickCustItem : public TgxBarButton {
  RTL_CLASS(TgxBarQuickCustItem, TgxBarButton)

 public:
  using TgxBarButton::TgxBarButton;
};

// A command entry of the quick-customization menu.
class TgxBarQuickCustExtButton : public TgxBarButton {
  RTL_CLASS(TgxBarQuickCustExtButton, TgxBarButton)

 public:
  using TgxBarButton::TgxBarButton;
};

class TgxCustomQuickCustItemControl : public TgxBarButtonControl {
  RTL_CLASS(TgxCustomQuickCustItemControl, TgxBarButtonControl)

 public:
  virtual bool IsChecked() = 0;
  void Draw(const TRect& R, Integer Orientation) override;
  // A square check area as wide as the entry is high.
  Integer GetCalculatedWidth() override { return TgxBarButtonControl::GetCalculatedWidth() + CalcHeight(); }
  // The check area the last drawing used (client coordinates).
  const TRect& GetCheckRect() const { return FCheckRect; }

 private:
  TRect FCheckRect{};
};

class TgxBarQuickCustItemControl : public TgxCustomQuickCustItemControl {
  RTL_CLASS(TgxBarQuickCustItemControl, TgxCustomQuickCustItemControl)

 public:
  // The toolbar link the entry stands for.
  TgxBarItemLink* TargetLink();
  bool IsChecked() override;
  // The menu stays open: the user toggles several buttons in a row.
  bool ClosesMenuOnClick() override { return false; }
  // Toggles the target link's Visible; the toolbar rebuilds.
  void Click(bool ByMouse) override;
};

class TgxBarQuickCustExtButtonControl : public TgxCustomQuickCustItemControl {
  RTL_CLASS(TgxBarQuickCustExtButtonControl, TgxCustomQuickCustItemControl)

 public:
  bool IsChecked() override { return false; }
};

// The menu window of the quick-access item.
class TgxBarQuickAccessSubControl : public TgxBarSubMenuControl {
  RTL_CLASS(TgxBarQuickAccessSubControl, TgxBarSubMenuControl)

 public:
  using TgxBarSubMenuControl::TgxBarSubMenuControl;
  bool IsInQuickControl() override { return true; }
};

// "&Add or Remove Buttons": its menu lists the toolbar's links.
class TgxBarQuickAccessItem : public TgxBarSubItem {
  RTL_CLASS(TgxBarQuickAccessItem, TgxBarSubItem)

 public:
  explicit TgxBarQuickAccessItem(TComponent* AOwner);
  IgxBarLinksWindow* CreateBarControl() override;
  // The toolbar window whose mark opened the quick-customization window.
  TgxBarControl* BarControl = nullptr;
};

// The window under (or beside) a toolbar's mark.
class TgxBarQuickControl : public TgxBarControl {
  RTL_CLASS(TgxBarQuickControl, TgxBarControl)

 public:
  // Parent: the toolbar window whose mark opens it; ABar: that toolbar.
  TgxBarQuickControl(TgxBarControl* AParent, TgxBar* ABar);
  ~TgxBarQuickControl() override;

  // The bar whose item selection starts the hiding timer.
  void StartHidingTimer();
  bool IsHidingTimerRunning() const;
  // The hiding timer's tick (tests fire it through here).
  void HidingTimerTick();
  bool HadHitTest() const { return FHadHitTest; }

  bool IsPopup() override { return true; }
  bool IsInQuickControl() override { return true; }
  bool HasCaption() override { return false; }
  bool HasMark() override { return false; }
  Integer GetBarKind() override { return 1; }
  TSize GetPopupSize() override;
  HBRUSH GetToolbarBrush() override;
  TWinControl* GetOwnerControl() override;
  bool IsOwnerRectVisible() override { return TCustomgxBarControl::IsOwnerRectVisible(); }
  void ShowAtRect(const TRect& R) override;
  void DoKillFocus() override;
  // An inactive window closes a moment after another bar took the selection.
  void SelectionTakenBy(TCustomgxBarControl* Other) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;

 private:
  std::unique_ptr<TuiTimer> FHidingTimer;
  bool FHadHitTest = false;
};

// The toolbar window of a quick-customization window's parent, or nil.
TgxBarControl* QuickControlParent(TCustomgxBarControl* AControl);

// Adds to a toolbar's hidden links the entry whose sub-menu lists the
// toolbar's buttons to show or hide.
void AddQuickAccessItemTo(TgxBarControl* Toolbar, TgxBarItemLinks* Links);
