/*
 * Gives a control a bar popup menu as its context menu. SetControl wraps the control's window
 * procedure; on WM_CONTEXTMENU LinkWndProc puts its handler into OnContextPopup for the length of
 * that one message, and the handler leads through ContextPopup to Popup. Short cuts take a
 * separate path: the collection's IsShortCut finds the links on or around the given control and
 * asks their menus. Both paths let OnAction refuse. The manager gets the free notifications of
 * controls and menus, and ComponentRemoved clears links to what goes away.
 */
#include "gxBarPopupMenuLinks.h"

#include <algorithm>
#include <vector>

#include "gxBarManager.h"
#include "gxBarPopupMenu.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Controls whose OnContextPopup is a link's handler right now: a second
// link meeting the same message leaves it alone.
std::vector<TControl*> gHandlerInstalled;

}  // namespace

// ---------------------------------------------------------------- link

TgxBarPopupMenuLink::TgxBarPopupMenuLink(TCollection* Collection) : TCollectionItem(Collection) {}

TgxBarPopupMenuLink::~TgxBarPopupMenuLink() {
  Unhook();
  if (FPopupMenu != nullptr && Manager() != nullptr) FPopupMenu->RemoveFreeNotification(Manager());
}

TgxBarManager* TgxBarPopupMenuLink::Manager() const {
  auto* links = static_cast<TgxBarPopupMenuLinks*>(GetCollection());
  return links != nullptr ? links->GetManager() : nullptr;
}

void TgxBarPopupMenuLink::Unhook() {
  if (FControl == nullptr) return;
  FControl->WindowProc = std::move(FPrevWndProc);
  FPrevWndProc = nullptr;
}

void TgxBarPopupMenuLink::SetControl(TControl* Value) {
  TgxBarManager* manager = Manager();
  auto* owner = manager != nullptr ? dynamic_cast<TWinControl*>(manager->GetOwner()) : nullptr;
  if (Value != nullptr && (owner == nullptr || !owner->ContainsControl(Value))) Value = nullptr;
  if (Value == FControl) return;
  Unhook();
  FControl = Value;
  if (FControl == nullptr) return;
  if (manager != nullptr) FControl->FreeNotification(manager);
  FPrevWndProc = FControl->WindowProc;
  FControl->WindowProc = [this](TMessage& Message) { LinkWndProc(Message); };
}

void TgxBarPopupMenuLink::SetPopupMenu(TgxBarPopupMenu* Value) {
  if (Value == FPopupMenu) return;
  TgxBarManager* manager = Manager();
  if (FPopupMenu != nullptr && manager != nullptr) FPopupMenu->RemoveFreeNotification(manager);
  FPopupMenu = Value;
  if (FPopupMenu != nullptr && manager != nullptr) FPopupMenu->FreeNotification(manager);
}

void TgxBarPopupMenuLink::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TgxBarPopupMenuLink*>(Source);
  if (other == nullptr) {
    TCollectionItem::Assign(Source);
    return;
  }
  TgxBarManager* manager = Manager();
  TComponent* root = manager != nullptr ? manager->GetOwner() : nullptr;
  auto find = [root](TComponent* C) -> TComponent* {
    return root != nullptr && C != nullptr ? root->FindComponent(C->GetName()) : nullptr;
  };
  // Both are looked up by name under this manager's owner, so a copied link points at the objects
  // of its own form. A name that isn't found, or a match of the wrong type, gives nil.
  SetControl(dynamic_cast<TWinControl*>(find(other->FControl)));
  SetPopupMenu(dynamic_cast<TgxBarPopupMenu*>(find(other->FPopupMenu)));
  ProcessChildren = other->ProcessChildren;
}

// Of two links on one control, the one hooked last has the outer procedure. It installs its
// handler and lists the control; the inner link finds it listed and only passes the message on, so
// the handlers don't stack.
void TgxBarPopupMenuLink::LinkWndProc(TMessage& Message) {
  TControl* control = FControl;
  auto passOn = [&] {
    if (FPrevWndProc)
      FPrevWndProc(Message);
    else
      control->WndProc(Message);
  };
  const bool designing = Manager() != nullptr && Manager()->IsDesigning();
  if (Message.Msg != WM_CONTEXTMENU || designing ||
      std::find(gHandlerInstalled.begin(), gHandlerInstalled.end(), control) != gHandlerInstalled.end()) {
    passOn();
    return;
  }
  FSavedContextPopup = control->OnContextPopup;
  control->OnContextPopup = [this](TObject* Sender, TPoint MousePos, bool& Handled) {
    ContextPopup(Sender, MousePos, Handled);
  };
  gHandlerInstalled.push_back(control);
  TScopeExit restore([this, control] {
    std::erase(gHandlerInstalled, control);
    control->OnContextPopup = std::move(FSavedContextPopup);
    FSavedContextPopup = nullptr;
  });
  passOn();
}

void TgxBarPopupMenuLink::ContextPopup(TObject* Sender, TPoint MousePos, bool& Handled) {
  if (FSavedContextPopup) FSavedContextPopup(Sender, MousePos, Handled);
  if (Handled) return;
  // A position of (-1, -1) comes from the keyboard and never counts as over a child. With
  // ProcessChildren off, a click at a child control is left unhandled here.
  auto* windowed = dynamic_cast<TWinControl*>(FControl);
  const bool overChild = windowed != nullptr && !(MousePos.X == -1 && MousePos.Y == -1) &&
                         windowed->ControlAtPos(MousePos, true, true) != nullptr;
  if (ProcessChildren || !overChild) Handled = Popup(MousePos);
}

bool TgxBarPopupMenuLink::Popup(TPoint P) {
  const bool byMouse = !(P.X == -1 && P.Y == -1);
  // Without a menu allow starts false, but OnAction may set it. The answer is then true with
  // nothing shown here, which marks the message as handled, so a handler can show a menu of its
  // own.
  bool allow = FPopupMenu != nullptr;
  Integer x = P.X, y = P.Y;
  if (OnAction) OnAction(this, x, y, byMouse, allow);
  if (allow && FPopupMenu != nullptr) {
    const TPoint screen = FControl != nullptr ? FControl->ClientToScreen(TPoint{x, y}) : TPoint{x, y};
    FPopupMenu->Popup(screen.X, screen.Y);
  }
  return allow;
}

bool TgxBarPopupMenuLink::HandleShortCut(Word ShortCut) {
  if (OnAction) {
    Integer x = -1, y = -1;
    bool allow = true;
    OnAction(this, x, y, false, allow);
    if (!allow) return false;
  }
  return FPopupMenu != nullptr && FPopupMenu->GetItemLinks()->DispatchShortCut(ShortCut);
}

// ---------------------------------------------------------------- collection

TgxBarPopupMenuLinks::TgxBarPopupMenuLinks(TgxBarManager* AManager)
    : TCollection(TgxBarPopupMenuLink::StaticClass()), FManager(AManager) {}

// Clear runs here rather than in the base destructor because each link's destructor asks this
// collection for its manager.
TgxBarPopupMenuLinks::~TgxBarPopupMenuLinks() {
  BeginUpdate();
  Clear();
}

TPersistent* TgxBarPopupMenuLinks::GetOwner() const { return FManager; }

bool TgxBarPopupMenuLinks::IsShortCut(TWinControl* Control, Word ShortCut) {
  if (Control == nullptr) return false;
  // Links on the control itself go before links on controls around it, and the parent manager's
  // links come last. For an edit inside a panel the edit's link is asked first, then the panel's
  // if it has ProcessChildren set. The first link that dispatches the short cut ends the search.
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetLink(i)->GetControl() == Control && GetLink(i)->HandleShortCut(ShortCut)) return true;
  for (Integer i = 0; i < GetCount(); ++i) {
    TgxBarPopupMenuLink* link = GetLink(i);
    auto* around = dynamic_cast<TWinControl*>(link->GetControl());
    if (link->ProcessChildren && around != nullptr && around != Control && around->ContainsControl(Control) &&
        link->HandleShortCut(ShortCut))
      return true;
  }
  TgxBarManager* parent = FManager != nullptr ? FManager->ParentBarManager() : nullptr;
  return parent != nullptr && parent != FManager && parent->GetPopupMenuLinks() != nullptr &&
         parent->GetPopupMenuLinks()->IsShortCut(Control, ShortCut);
}

void TgxBarPopupMenuLinks::ComponentRemoved(TComponent* AComponent) {
  for (Integer i = 0; i < GetCount(); ++i) {
    TgxBarPopupMenuLink* link = GetLink(i);
    // SetControl(nullptr) writes the old window procedure back into the control, so this has to
    // run while the control can still take it.
    if (link->GetControl() == AComponent) link->SetControl(nullptr);
    if (static_cast<TComponent*>(link->GetPopupMenu()) == AComponent) link->SetPopupMenu(nullptr);
  }
}
