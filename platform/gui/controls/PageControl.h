#pragma once
// The system tab control as a page control: one tab sheet per page, the
// active one shown under the tabs; a sheet's tab can be hidden. Changes made
// by the user ask OnChanging first and report OnChange; changes made in code
// fire neither.
#include <functional>
#include <vector>

#include "Controls.h"

class TPageControl;

class TTabSheet : public TWinControl {
 public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;

  TPageControl* GetPageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* Value);
  // The position among all pages, or -1 without a page control.
  Integer GetPageIndex() const;
  // The position among the shown tabs, or -1 when the tab is hidden.
  Integer GetTabIndex() const;
  bool GetTabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value);

 protected:
  void CMTextChanged(TMessage& Message) override;

 private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
};

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class TPageControl : public TWinControl {
 public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;

  Integer GetPageCount() const { return Integer(FPages.size()); }
  TTabSheet* GetPage(Integer Index) const { return FPages.at(size_t(Index)); }
  TTabSheet* GetActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* Page);
  Integer GetActivePageIndex() const;
  void SetActivePageIndex(Integer Index);
  // The shown tabs; the active page's tab, or -1.
  Integer GetTabCount() const;
  Integer GetTabIndex() const;
  // The next (or previous) page with a visible tab, wrapping; nullptr when none.
  TTabSheet* FindNextPage(TTabSheet* Current, bool GoForward) const;
  // As the user does it: asks OnChanging and reports OnChange.
  void SelectNextPage(bool GoForward);
  // As a click on the tab of Page would.
  bool ChangeActivePage(TTabSheet* Page);
  // The area the pages cover, in client coordinates.
  TRect GetDisplayRect();

  TTabChangingEvent OnChanging;
  TNotifyEvent OnChange;

  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void AdjustClientRect(TRect& Rect) override;
  virtual bool CanChange();
  virtual void Change();

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  void UpdateTabs();
  void ShowActivePage();
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
  bool FUpdating = false;
};
