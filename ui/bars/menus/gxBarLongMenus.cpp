/*
 * Shortens menus to their recently used entries and brings the rest back through an expand button,
 * a timer or the keyboard. A single flag, gFullMenus, is shared by all menus: MenuActivationBegun
 * sets its starting value and ExpandMenu raises it. While it is off, ApplyMenuShortening writes a
 * limit into the links, and the expand button shows as long as that limit hides something. Once it
 * is on, no limit is given and UpdateRecentFlags marks the entries that would have been hidden, so
 * that they can be drawn differently.
 */
#include "gxBarLongMenus.h"

#include <algorithm>

#include "gxBarHintWindow.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "gxBarStrs.h"
#include "gxBarSubMenu.h"
#include "gxBarToolkit.h"
#include "Colors.h"

namespace {

bool gFullMenus = false;

}  // namespace

// Each channel stops at 255: a step of 20 turns (192, 240, 250) into (212, 255, 255). System
// colours are resolved to RGB first.
TColor LightenColorBySteps(TColor Color, Integer Step) {
  const Cardinal rgb = ColorToRGB(Color);
  auto up = [Step](Integer c) { return std::min(c + Step, 255); };
  return static_cast<TColor>(RGB(up(GetRValue(rgb)), up(GetGValue(rgb)), up(GetBValue(rgb))));
}

TColor GetLightBrushColor() { return LightenColorBySteps(clBtnFace, gxBarLightBrushStep); }

void MenuActivationBegun(bool Customizing) { gFullMenus = Customizing; }
void SetFullMenus(bool Value) { gFullMenus = Value; }
bool FullMenusNow() { return gFullMenus; }

// A result of -1 means no limit. It is given without a manager, when the manager does not put
// recent items first, and while full menus are on.
Integer ShortenedLinkCount(TgxBarManager* Manager, TgxBarItemLinks* Links) {
  if (Manager == nullptr || !Manager->GetMenusShowRecentItemsFirst() || gFullMenus) return -1;
  return Links->CalcRecentItemCount();
}

// Entries are marked only in full menus with recent items first; otherwise the flags are cleared.
// For example, with 3 recent entries and shown links of recent order 0, 5 and 1, the second is
// non-recent, and the second and third each start a group because the state changes there.
void UpdateRecentFlags(TgxBarManager* Manager, TgxBarItemLinks* Links, Integer TopIndex, bool Detachable) {
  const bool marks = Manager != nullptr && Manager->GetMenusShowRecentItemsFirst() && gFullMenus;
  Integer recent = marks ? Links->CalcRecentItemCount() : -1;
  // A negative count means no limit, so it is replaced by the number of all links that can be
  // visible.
  if (recent < 0) recent = Links->CanVisibleCount();
  bool previous = false;
  for (Integer i = std::max(TopIndex, 0); i < Links->VisibleCount(); ++i) {
    TgxBarItemLink* link = Links->VisibleLinks(i);
    TgxBarItemControl* control = link->GetControl();
    if (control == nullptr) continue;
    const bool nonRecent = marks && Links->RecentOrderIndexOf(link) >= recent;
    control->NonRecent = nonRecent;
    control->GetDrawParams()->NonRecent = nonRecent;
    // The top row has no row above to compare with, so it starts a group only when it is
    // non-recent and the menu is detachable.
    control->RecentGroupStart = marks && (i == std::max(TopIndex, 0) ? Detachable && nonRecent : nonRecent != previous);
    previous = nonRecent;
  }
}

// ---------------------------------------------------------------- the menu window

UINT gxBarMenuExpandDelay = 4000;

namespace {

bool isLastShownLink(TgxBarSubMenuControl* Menu) {
  TgxBarItemLinks* links = Menu->GetItemLinks();
  TgxBarItemLink* selected = Menu->GetSelectedLink();
  return selected != nullptr && links != nullptr && links->LastSelectableLink() == selected;
}

}  // namespace

// The manager of the outermost parent bar decides, so a chain of nested menus follows one set of
// options; the menu's own manager serves only when the root has none.
TgxBarManager* LongMenuManager(TgxBarSubMenuControl* Menu) {
  TCustomgxBarControl* root = Menu;
  while (root->GetParentBar() != nullptr) root = root->GetParentBar();
  return root->GetBarManager() != nullptr ? root->GetBarManager() : Menu->GetBarManager();
}

void RefreshRecentFlags(TgxBarSubMenuControl* Menu) {
  if (Menu->GetItemLinks() == nullptr) return;
  UpdateRecentFlags(LongMenuManager(Menu), Menu->GetItemLinks(), Menu->GetTopIndex(), Menu->IsDetachable());
}

void ApplyMenuShortening(TgxBarSubMenuControl* Menu, TgxBarManager* Manager) {
  TgxBarItemLinks* links = Menu->GetItemLinks();
  // During customizing or designing the links keep the count they have.
  if (links == nullptr || (Manager != nullptr && Manager->IsCustomizingOrDesigning())) return;
  links->SetRecentItemCount(ShortenedLinkCount(Manager, links));
}

// Compares what the limit lets through with what could be shown: 4 visible links out of 9 give a
// button, 9 out of 9 give none.
bool MenuShowsExpandButton(TgxBarSubMenuControl* Menu) {
  TgxBarManager* manager = LongMenuManager(Menu);
  TgxBarItemLinks* links = Menu->GetItemLinks();
  return manager != nullptr && links != nullptr && !manager->IsCustomizingOrDesigning() &&
         manager->GetMenusShowRecentItemsFirst() && links->VisibleCount() < links->CanVisibleCount();
}

Integer ExpandButtonExtent(TgxBarSubMenuControl* Menu) { return Menu->GetMarkSizeIfShown(); }

TRect ExpandButtonRect(TgxBarSubMenuControl* Menu) {
  const Integer h = ExpandButtonExtent(Menu);
  if (h == 0) return TRect{};
  const TRect client = Menu->GetClientRect();
  const TRect c = Menu->GetContentOffsets();
  // A strip at the bottom, inside the content offsets. A client area of 120 by 200 with offsets of
  // 2 and a height of 14 gives (2, 184, 118, 198).
  return TRect{client.Left + c.Left, client.Bottom - c.Bottom - h, client.Right - c.Right, client.Bottom - c.Bottom};
}

void PaintExpandButton(TgxBarSubMenuControl* Menu, HDC DC) {
  const TRect r = ExpandButtonRect(Menu);
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  IgxBarPainter* painter = Menu->GetPainter();
  painter->PaintExpandButton(DC, r, Menu->GetMarkState() != 0, Menu->GetMarkSizeIfShown(),
                             painter->AssignMenuItemBrush(Menu->GetToolbarBrush()), Menu->GetLightBrush());
}

void ExpandButtonStateChanged(TgxBarSubMenuControl* Menu, Byte State) {
  TgxBarManager* manager = LongMenuManager(Menu);
  if (State == 2) {
    ExpandMenu(Menu);
    // Expanding recreates the controls, and the menu may not outlive that.
    if (!IsBarControlAlive(Menu)) return;
  } else if (Menu->HandleAllocated()) {
    const TRect r = ExpandButtonRect(Menu);
    InvalidateRect(Menu->GetHandle(), AsRECT(&r), FALSE);
  }
  if (manager == nullptr) return;
  if (manager->GetShowFullMenusAfterDelay()) {
    if (!Menu->HandleAllocated()) return;
    // Any change of state cancels the pending expansion, so moving off the button stops it.
    KillTimer(Menu->GetHandle(), gxBarExpandTimerId);
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(Menu->GetHandle(), &p);
    const TRect r = ExpandButtonRect(Menu);
    const bool over = p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom;
    // The state can become 1 without the pointer being over the button, so the position is checked
    // before the countdown starts. It lasts as long as the hint's pause, or 1000 ms without a hint
    // window.
    if (State == 1 && over) {
      TgxBarHintWindow* hint = manager->GetInputServices().HintWindow();
      const Integer pause = hint != nullptr ? hint->GetShowPause() : 1000;
      SetTimer(Menu->GetHandle(), gxBarExpandTimerId, static_cast<UINT>(pause), nullptr);
    }
  } else if (State == 1) {
    // Without expansion after a delay, resting on the button explains it with a hint instead.
    manager->GetInputServices().ShowHintText(GetResourceStringText(&gxSBAR_EXPAND));
  } else {
    manager->GetInputServices().HideHint();
  }
}

void ExpandMenu(TgxBarSubMenuControl* Menu) {
  if (!MenuShowsExpandButton(Menu)) return;
  // Raised for all menus, so menus shortened after this get no limit either, until the flag is set
  // back.
  SetFullMenus(true);
  if (Menu->HandleAllocated()) KillTimer(Menu->GetHandle(), gxBarExpandTimerId);
  // The link is remembered and not its control, because RecreateControls replaces the controls.
  TgxBarItemLink* selected = Menu->GetSelectedLink();
  Menu->GetItemLinks()->SetRecentItemCount(-1);
  Menu->RecreateControls();
  if (!IsBarControlAlive(Menu)) return;
  Menu->RebuildLayout(false);
  // The new controls keep the selection where it was.
  if (selected != nullptr && selected->GetControl() != nullptr) Menu->SetSelectedItemControl(selected->GetControl());
  Menu->RepaintAll();
}

void StartExpandTimer(TgxBarSubMenuControl* Menu) {
  TgxBarManager* manager = LongMenuManager(Menu);
  if (manager == nullptr || gFullMenus || !manager->GetMenusShowRecentItemsFirst() ||
      !manager->GetShowFullMenusAfterDelay() || !MenuShowsExpandButton(Menu) || !Menu->HandleAllocated())
    return;
  // Uses the same timer id as the expand button, so for one window the later SetTimer replaces the
  // earlier countdown.
  SetTimer(Menu->GetHandle(), gxBarExpandTimerId, gxBarMenuExpandDelay, nullptr);
}

// True means that the message is used up; on false the caller goes on with its own handling.
bool LongMenuMessage(TgxBarSubMenuControl* Menu, TMessage& Message) {
  switch (Message.Msg) {
    case WM_TIMER:
      if (Message.WParam != gxBarExpandTimerId) return false;
      KillTimer(Menu->GetHandle(), gxBarExpandTimerId);
      // The timer fires once. If a child menu is open at that moment, the expansion lapses and is
      // not retried here.
      if (Menu->GetChildBar() == nullptr) ExpandMenu(Menu);
      return true;
    case WM_KEYDOWN: {
      const Word key = static_cast<Word>(Message.WParam);
      if (key != VK_DOWN && key != VK_TAB) return false;
      if (!MenuShowsExpandButton(Menu)) return false;
      const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0,
                 alt = GetKeyState(VK_MENU) < 0;
      // Ctrl+Down expands from any selection, while plain Down or Tab does so only from the last
      // selectable link.
      if (key == VK_DOWN && ctrl && !shift && !alt) {
        ExpandMenu(Menu);
        return true;
      }
      if (ctrl || shift || alt || !isLastShownLink(Menu)) return false;
      // The key is sent again after the expansion. With nothing hidden any more,
      // MenuShowsExpandButton is false, so the second message falls through to normal handling
      // instead of coming back here.
      ExpandMenu(Menu);
      // The selection moves on into the links that came.
      if (IsBarControlAlive(Menu) && Menu->HandleAllocated())
        SendMessageA(Menu->GetHandle(), WM_KEYDOWN, Message.WParam, Message.LParam);
      return true;
    }
    case WM_LBUTTONDOWN: {
      // The casts to short keep the sign, so a coordinate word of 0xFFFF is read as -1.
      const TPoint p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
      if (!Menu->IsMarkAt(p)) return false;
      // An already marked button goes to state 2, which ExpandButtonStateChanged answers by
      // expanding; an unmarked one only becomes marked.
      if (Menu->GetMarkState() != 0) {
        Menu->SetIgnoreNextClick(true);
        Menu->SetMarkState(2);
      } else {
        Menu->SetSelectedItemControl(nullptr);
        // Dropping the selection may end the menu, so it is checked before the mark is set.
        if (IsBarControlAlive(Menu)) Menu->SetMarkState(1);
      }
      return true;
    }
    default:
      return false;
  }
}
