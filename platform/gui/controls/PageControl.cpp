/*
 * Keeps a list of pages, shows the active one and mirrors the pages with a visible tab into the
 * system tab control. Page indices count all pages, tab indices only those with visible tabs.
 * Changes to the list or the active page go through ShowActivePage and then UpdateTabs, while a
 * click on a tab arrives as a notification in WndProc. OnChanging and OnChange run for clicks and
 * ChangeActivePage; SetActivePage raises neither.
 */
#include "PageControl.h"

#include <commctrl.h>

#include <algorithm>

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle.Include(csAcceptsControls);
  FAlign = alClient;
  // The sheet starts hidden; ShowActivePage makes it visible once it is the active page.
  FVisible = false;
}

TTabSheet::~TTabSheet() {
  if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* Value) {
  if (FPageControl == Value) return;
  // The old control must drop the sheet before InsertPage points FPageControl at the new one.
  if (FPageControl) FPageControl->RemovePage(this);
  SetParent(Value);
  if (Value) Value->InsertPage(this);
}

Integer TTabSheet::GetPageIndex() const {
  if (!FPageControl) return -1;
  const auto& pages = FPageControl->FPages;
  return Integer(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

// With pages A, B and C and B's tab hidden, C has page index 2 but tab index 1. A sheet whose own
// tab is hidden gives -1.
Integer TTabSheet::GetTabIndex() const {
  if (!FPageControl || !FTabVisible) return -1;
  Integer index = 0;
  for (TTabSheet* page : FPageControl->FPages) {
    if (page == this) return index;
    if (page->FTabVisible) ++index;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool Value) {
  if (FTabVisible == Value) return;
  FTabVisible = Value;
  if (!FPageControl) return;
  if (!Value && FPageControl->FActivePage == this) {
    // FTabVisible is already false here, so the search passes over this sheet and gives nullptr
    // when no other tab is visible.
    TTabSheet* next = FPageControl->FindNextPage(this, true);
    FPageControl->FActivePage = next == this ? nullptr : next;
    FPageControl->ShowActivePage();
  } else if (Value && !FPageControl->FActivePage) {
    FPageControl->FActivePage = this;
    FPageControl->ShowActivePage();
  }
  FPageControl->UpdateTabs();
}

void TTabSheet::CMTextChanged(TMessage& Message) {
  TWinControl::CMTextChanged(Message);
  if (FPageControl) FPageControl->UpdateTabs();
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle.Include(csAcceptsControls);
  // The tab window handles its own clicks; a page change may run messages
  // (the button's release among them) before its press returns.
  FControlStyle.Exclude(csCaptureMouse);
  FTabStop = true;
  SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
  // Cuts the link from each sheet first, so that a sheet destroyed later does not call RemovePage
  // on a control that is gone.
  for (TTabSheet* page : FPages) page->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
}

void TPageControl::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, WC_TABCONTROLA);
  Params.Style |= WS_CLIPCHILDREN;
  // Without these class styles a change of size does not repaint the whole control.
  Params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TPageControl::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()->GetHandle()), 0);
  // UpdateTabs does nothing while there is no window, so the tabs of pages added earlier are made
  // here.
  UpdateTabs();
}

void TPageControl::InsertPage(TTabSheet* Page) {
  FPages.push_back(Page);
  Page->FPageControl = this;
  if (!FActivePage && Page->FTabVisible) {
    FActivePage = Page;
    ShowActivePage();
  }
  UpdateTabs();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  // The successor is sought before the erase, while Page still marks the starting place. Removing
  // the active C from A, B, C wraps round to A. If Page has the only visible tab the search
  // returns Page itself, which becomes nullptr below.
  TTabSheet* next = FActivePage == Page ? FindNextPage(Page, true) : FActivePage;
  FPages.erase(std::remove(FPages.begin(), FPages.end(), Page), FPages.end());
  Page->FPageControl = nullptr;
  FActivePage = next == Page ? nullptr : next;
  ShowActivePage();
  UpdateTabs();
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* Current, bool GoForward) const {
  const Integer count = GetPageCount();
  if (count == 0) return nullptr;
  auto it = std::find(FPages.begin(), FPages.end(), Current);
  // For a page not in the list, nullptr included, the start is chosen so that the first step lands
  // on an end: with three pages, forward goes from 2 to 0 and backward from 0 to 2.
  Integer start = it == FPages.end() ? (GoForward ? count - 1 : 0) : Integer(it - FPages.begin());
  Integer i = start;
  // Taking count steps brings the search back to Current last, so Current is returned when it
  // alone has a visible tab.
  for (Integer n = 0; n < count; ++n) {
    i = GoForward ? (i + 1) % count : (i + count - 1) % count;
    if (FPages[size_t(i)]->FTabVisible) return FPages[size_t(i)];
  }
  return nullptr;
}

void TPageControl::SetActivePage(TTabSheet* Page) {
  if (Page && Page->FPageControl != this) return;
  if (FActivePage == Page) return;
  FActivePage = Page;
  ShowActivePage();
  UpdateTabs();
}

Integer TPageControl::GetActivePageIndex() const { return FActivePage ? FActivePage->GetPageIndex() : -1; }

void TPageControl::SetActivePageIndex(Integer Index) {
  // An index out of range clears the active page.
  SetActivePage(Index >= 0 && Index < GetPageCount() ? FPages[size_t(Index)] : nullptr);
}

Integer TPageControl::GetTabCount() const {
  return Integer(std::count_if(FPages.begin(), FPages.end(), [](TTabSheet* p) { return p->FTabVisible; }));
}

Integer TPageControl::GetTabIndex() const { return FActivePage ? FActivePage->GetTabIndex() : -1; }

bool TPageControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TPageControl::Change() {
  if (OnChange) OnChange(this);
}

// Asks CanChange before anything moves and calls Change once the new page is shown. False means
// that nothing changed, also for nullptr or the page already active, which FindNextPage may hand
// to SelectNextPage.
bool TPageControl::ChangeActivePage(TTabSheet* Page) {
  if (!Page || Page == FActivePage || Page->FPageControl != this || !Page->FTabVisible) return false;
  if (!CanChange()) return false;
  SetActivePage(Page);
  Change();
  return true;
}

void TPageControl::SelectNextPage(bool GoForward) { ChangeActivePage(FindNextPage(FActivePage, GoForward)); }

void TPageControl::ShowActivePage() {
  for (TTabSheet* page : FPages) page->SetVisible(page == FActivePage);
  if (FActivePage) FActivePage->BringToFront();
}

void TPageControl::UpdateTabs() {
  if (!FHandle || FUpdating) return;
  // The messages below can lead back into this method; the flag keeps a nested call from
  // rebuilding half-made tabs.
  FUpdating = true;
  SendMessageA(FHandle, TCM_DELETEALLITEMS, 0, 0);
  Integer index = 0;
  for (TTabSheet* page : FPages) {
    if (!page->FTabVisible) continue;
    String text = page->GetText();
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    // The index rises only for visible tabs, which keeps the control's numbering equal to
    // GetTabIndex.
    SendMessageA(FHandle, TCM_INSERTITEMA, WPARAM(index++), reinterpret_cast<LPARAM>(&item));
  }
  // TCM_SETCURSEL sends no change notification, so OnChange does not run from here. A value of -1
  // leaves no tab selected.
  SendMessageA(FHandle, TCM_SETCURSEL, WPARAM(GetTabIndex()), 0);
  FUpdating = false;
  // The number of tab rows may have changed.
  Realign();
  Invalidate();
}

TRect TPageControl::GetDisplayRect() {
  TRect r = GetClientRect();
  AdjustClientRect(r);
  return r;
}

void TPageControl::AdjustClientRect(TRect& Rect) {
  if (!FHandle) return;
  RECT r{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
  // FALSE asks for the page area inside the given window rectangle, without the tabs and borders.
  SendMessageA(FHandle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  Rect = TRect{r.left, r.top, r.right, r.bottom};
}

void TPageControl::WndProc(TMessage& Message) {
  if (Message.Msg == CN_NOTIFY) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(Message.LParam);
    if (hdr->code == UINT(TCN_SELCHANGING)) {
      // The tab control reads TRUE as a refusal and stays on its tab.
      Message.Result = CanChange() ? FALSE : TRUE;
      return;
    }
    if (hdr->code == UINT(TCN_SELCHANGE)) {
      // The control has already moved its selection, so the page with that tab index becomes
      // active without rebuilding the tabs.
      const Integer tab = Integer(SendMessageA(FHandle, TCM_GETCURSEL, 0, 0));
      for (TTabSheet* page : FPages) {
        if (page->GetTabIndex() != tab) continue;
        FActivePage = page;
        ShowActivePage();
        Change();
        // Leaving the loop right after Change matters, since a handler may have altered FPages.
        break;
      }
      return;
    }
  }
  TWinControl::WndProc(Message);
}
