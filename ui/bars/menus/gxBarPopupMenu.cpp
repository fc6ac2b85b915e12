/*
 * Shows a collection of links as a menu window at a screen point and, by default, pumps messages
 * until that window closes. PopupEx, PopupFromCursorPos and DropDownFrom all end in Popup, which
 * creates the window through the link collection, hands it the owner settings and shows it. The
 * options PopupEx takes live in fields that Popup reads and that return to their defaults when the
 * call ends. The window reports back through its OnPopup and OnCloseUp, which switch FMenuVisible
 * and so end the loop. A list kept by constructor and destructor lets AnyPopupMenuShown look
 * across the living menus.
 */
#include "gxBarPopupMenu.h"

#include <algorithm>
#include <vector>

#include "gxBarButtonControls.h"
#include "gxBarControl.h"
#include "gxBarManager.h"
#include "gxBarStrs.h"
#include "gxBarSubMenu.h"
#include "gxBarToolkit.h"
#include "gxBarViewInfo.h"
#include "Application.h"
#include "platform/rtl/ScopeExit.h"
#include "gxCore.h"
#include "uiWindowUtils.h"

namespace {

// The class library's cancel-mode control message.
constexpr UINT kCancelModeMessage = 0xB004;

// The owner itself may be the manager; else the first manager among the owner's components is
// taken, and last the manager at index 0. The constructor checks the manager count beforehand, so
// index 0 exists here.
TgxBarManager* managerForPopup(TComponent* AOwner) {
  if (auto* manager = dynamic_cast<TgxBarManager*>(AOwner)) return manager;
  if (AOwner != nullptr)
    for (Integer i = 0; i < AOwner->GetComponentCount(); ++i)
      if (auto* manager = dynamic_cast<TgxBarManager*>(AOwner->GetComponent(i))) return manager;
  return GetBarManager(0);
}

std::vector<TgxBarCustomPopupMenu*>& LivePopupMenus() {
  static std::vector<TgxBarCustomPopupMenu*> list;
  return list;
}

}  // namespace

bool AnyPopupMenuShown() {
  for (TgxBarCustomPopupMenu* menu : LivePopupMenus())
    if (menu->IsMenuVisible() && menu->GetBarManager() != nullptr && !menu->GetBarManager()->IsDestroying())
      return true;
  return false;
}

TgxBarCustomPopupMenu::TgxBarCustomPopupMenu(TComponent* AOwner) : TgxBarComponent(AOwner) {
  if (GetBarManagerCount() == 0) throw EgxException(GetResourceStringText(&gxSBAR_NOBARMANAGERS));
  FBackgroundBitmap = std::make_unique<TBitmap>();
  FBarManager = managerForPopup(AOwner);
  FEditFont = std::make_unique<TFont>();
  FFont = std::make_unique<TFont>();
  FFont->Assign(FBarManager->GetFont());
  // Hooked up after the first Assign: a change reported by that copy would reach FontChanged and
  // turn the manager's font into an own font.
  FFont->OnChange = [this](TObject*) { FontChanged(); };
  FItemLinks = std::make_unique<TgxBarItemLinks>(FBarManager, this);
  SetUseRecentItems(false);
  LivePopupMenus().push_back(this);
}

TgxBarCustomPopupMenu::~TgxBarCustomPopupMenu() {
  IncludeState(csDestroying);
  auto& live = LivePopupMenus();
  // Taken off the list before the links go, so AnyPopupMenuShown can't meet a menu that is half
  // torn down.
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (FItemLinks) FItemLinks->DestroyBarControl();
  FItemLinks.reset();
  FFont.reset();
  FEditFont.reset();
  FBackgroundBitmap.reset();
}

const TMetaClass* TgxBarCustomPopupMenu::GetSubMenuControlClass() { return TgxBarSubMenuControl::StaticClass(); }

IgxBarLinksWindow* TgxBarCustomPopupMenu::CreateBarControl() {
  return static_cast<TgxBarSubMenuControl*>(GetSubMenuControlClass()->Create(FBarManager));
}

void TgxBarCustomPopupMenu::DoPaintBar(TuiCanvas* Canvas, const TRect& R) {
  if (OnPaintBar) OnPaintBar(this, Canvas, R);
}

bool TgxBarCustomPopupMenu::CanContainItem(TgxBarItem* Item, String& Message) {
  if (!Item->CanPlaceOnBar(pkMenu, nullptr, Message)) return false;
  TgxBarItemLinks* own = Item->GetItemLinks();
  if (own != nullptr && own->ContainsOwner(this)) {
    Message = GetResourceStringText(&gxSBAR_RECURSIVEMENUS);
    return false;
  }
  return true;
}

TgxBarSubMenuControl* TgxBarCustomPopupMenu::BarControl() const {
  return FItemLinks ? dynamic_cast<TgxBarSubMenuControl*>(FItemLinks->GetBarControl()) : nullptr;
}

void TgxBarCustomPopupMenu::SetBarManager(TgxBarManager* Value) {
  if (Value == nullptr || Value == FBarManager) return;
  FBarManager = Value;
  FItemLinks->SetManager(Value);
}

void TgxBarCustomPopupMenu::SetUseOwnFont(bool Value) {
  if (FUseOwnFont == Value) return;
  FUseOwnFont = Value;
  // While the flag is set FontChanged leaves FUseOwnFont alone; without it, copying the manager's
  // font back would at once switch the own font on again.
  FInternalFontChange = true;
  TScopeExit reset([this] { FInternalFontChange = false; });
  if (Value)
    FontChanged();
  else if (FBarManager != nullptr)
    FFont->Assign(FBarManager->GetFont());
}

void TgxBarCustomPopupMenu::FontChanged() {
  if (!FInternalFontChange) FUseOwnFont = true;
  if (FUseOwnFont) UpdateEditFont(FFont.get(), FEditFont.get(), false);
}

void TgxBarCustomPopupMenu::SetUseRecentItems(bool Value) {
  FUseRecentItems = Value;
  FItemLinks->SetUsesRecent(Value);
}

void TgxBarCustomPopupMenu::Loaded() { TgxBarComponent::Loaded(); }

bool TgxBarCustomPopupMenu::IsShortCut(const MSG& Message) {
  const TShortCut shortCut = KeyToShortCut(static_cast<Word>(Message.wParam), Message.lParam);
  return shortCut != 0 && FItemLinks->DispatchShortCut(shortCut);
}

void TgxBarCustomPopupMenu::PopupEx(Integer X, Integer Y, TWinControl* OwnerControl, bool UseOwnMessageLoop,
                                    const TRect* OwnerBounds, bool ShowAnimation, Integer OwnerHeight,
                                    Integer OwnerWidth) {
  FOwnerControl = OwnerControl;
  FUseOwnMessageLoop = UseOwnMessageLoop;
  FOwnerBounds = OwnerBounds;
  FShowAnimation = ShowAnimation;
  FOwnerHeight = OwnerHeight;
  FOwnerWidth = OwnerWidth;
  // Runs on every way out of Popup, an exception included. A later plain Popup then starts from
  // the defaults, and the FOwnerBounds pointer isn't kept past the call that lent it.
  TScopeExit defaults([this] {
    FUseOwnMessageLoop = true;
    FOwnerControl = nullptr;
    FOwnerBounds = nullptr;
    FOwnerWidth = FOwnerHeight = 0;
    FShowAnimation = true;
  });
  Popup(X, Y);
}

void TgxBarCustomPopupMenu::PopupFromCursorPos() {
  const TPoint p = GetSafeCursorPos();
  Popup(p.X, p.Y);
}

void TgxBarCustomPopupMenu::DropDownFrom(TgxBarItemControl* Control, Integer X, Integer Y, bool Opening) {
  SetOwnerItemControl(Control);
  TScopeExit clear([this] { SetOwnerItemControl(nullptr); });
  TCustomgxBarControl* bar = Control->GetParent();
  const TRect bounds = Control->GetViewInfo()->GetBounds();
  // An 80 by 22 button on a horizontal bar of a kind other than 2 passes height 22 and width 0; on
  // a vertical bar or one of kind 2 it passes height 0 and width 80. With the own loop off,
  // PopupEx returns while the menu is still open, so its window can be set up below.
  const bool beside = bar->GetBarKind() == 2 || bar->IsRealVertical();
  auto* buttonLike = dynamic_cast<TgxBarButtonLikeControl*>(Control);
  PopupEx(X, Y, bar, false, nullptr, buttonLike == nullptr || buttonLike->ShowAnimation, beside ? 0 : bounds.Height(),
          beside ? bounds.Width() : 0);
  TgxBarSubMenuControl* window = BarControl();
  if (window == nullptr) return;
  window->SetOwnerButtonControl(Control);
  if (!Opening)
    if (TgxBarItemLink* first = window->GetItemLinks()->FirstSelectableLink(); first && first->GetControl())
      window->SetSelectedItemControl(first->GetControl());
  if (bar->GetBarKind() == 2) bar->SetChildBar(window);
}

void TgxBarCustomPopupMenu::Popup(Integer X, Integer Y) {
  if (FItemLinks->GetBarControl() != nullptr) return;
  SendCancelModeToActiveForm();
  if (FBarManager != nullptr && !FBarManager->IsCustomizingOrDesigning()) {
    if (HWND capture = GetCapture()) {
      SendMessageA(capture, kCancelModeMessage, 0, 0);
      ReleaseCapture();
    }
  }
  if (FOwnerControl == nullptr) {
    TCustomgxBarControl* active = TopActiveBarControl();
    if (active != nullptr) {
      HWND focus = GetFocus();
      bool inChain = false;
      for (TCustomgxBarControl* b = active; b != nullptr && !inChain; b = b->GetParentBar())
        inChain = b->HandleAllocated() && b->GetHandle() == focus;
      if (!inChain) active->HandleKillFocus();
    }
  }
  auto* menu = dynamic_cast<TgxBarSubMenuControl*>(FItemLinks->CreateBarControl());
  if (menu == nullptr) return;
  menu->SetLeft(X);
  menu->SetTop(Y);
  if (FOwnerItemControl != nullptr && FOwnerItemControl->GetParent() != nullptr)
    FOwnerItemControl->GetParent()->SetChildBar(menu);
  if (FOwnerBounds != nullptr) menu->SetOwnerBounds(*FOwnerBounds);
  menu->SetOwnerWindowControl(FOwnerControl);
  menu->SetOwnerWidth(FOwnerWidth);
  menu->SetOwnerHeight(FOwnerHeight);
  if (auto* owner = dynamic_cast<TWinControl*>(GetOwner())) menu->SetOwnerWindow(owner->GetHandle());
  menu->OnCloseUp = [this](TObject*) {
    FMenuVisible = false;
    if (OnCloseUp) OnCloseUp(this);
  };
  menu->OnPopup = [this](TObject*) {
    FMenuVisible = true;
    if (OnPopup) OnPopup(this);
  };
  menu->SetShowAnimation(FShowAnimation);
  {
    bool shown = false;
    // ShowMenu may leave by an exception, and the window may already be gone by then, so it is
    // closed only while it is still alive.
    TScopeExit closeOnFailure([&] {
      if (!shown && IsBarControlAlive(menu)) menu->Close();
    });
    menu->ShowMenu();
    shown = true;
  }
  if (!FUseOwnMessageLoop) return;
  // The menu's own loop: the application's loop gets back whatever ends it.
  while (FMenuVisible) {
    MSG msg;
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    // WM_QUIT is posted again with its exit code, since this loop has taken it from the queue and
    // the outer loop needs it to end.
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // GetMessage also delivers sent messages while it waits, so the menu can close inside the
    // call. The message it then brings goes back to the queue for the outer loop.
    if (!FMenuVisible) {
      PostMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
      break;
    }
    if (msg.message == WM_COMMAND) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
