#include "gxBarHookInputServices.h"

#include "gxBarHooks.h"
#include "gxBarItemControl.h"
#include "gxBarLongMenus.h"
#include "gxBarManager.h"
#include "gxBarServices.h"

TgxBarHookInputServices::TgxBarHookInputServices(TgxBarManager* Manager) : FManager(Manager) {
  RegisterManager(Manager);
}

TgxBarHookInputServices::~TgxBarHookInputServices() { UnregisterManager(FManager); }

void TgxBarHookInputServices::HideHint() { BarManagerHideHint(FManager); }

void TgxBarHookInputServices::ShowHintFor(TCustomgxBarControl*, TgxBarItemControl* Control) {
  if (Control == nullptr) {
    BarManagerHideHint(FManager);
    return;
  }
  FManager->SetHintObject(Control);
  BarManagerShowHint(FManager, true, String(), Control);
}

void TgxBarHookInputServices::ShowHintText(const String& Text) { BarManagerShowHint(FManager, true, Text, nullptr); }

TgxBarHintWindow* TgxBarHookInputServices::HintWindow() { return BarHintWindow(); }

void TgxBarHookInputServices::BeginDragItem(TgxBarItem* Item, TgxBarItemLink* Link) {
  BarServices().StartItemDrag(FManager, Item, Link);
}

// The designer keeps its own selection; nothing joins it here yet.
void TgxBarHookInputServices::SelectDesignObject(TObject*, Integer) {}

void TgxBarHookInputServices::ShowCustomizingPopup(TCustomgxBarControl* Bar, TgxBarItemLink* Link) {
  BarServices().ShowItemLinkPopup(Bar, Link);
}

// A menu's own fill of the customizing popup is still to come.
void TgxBarHookInputServices::ShowMenuLinkPopup(TCustomgxBarControl*, TgxBarItemLink*) {}

void TgxBarHookInputServices::ShowToolbarsPopup(TCustomgxBarControl*, TgxBarPainter* Painter) {
  BarServices().ShowToolbarsPopup(FManager, Painter);
}

void TgxBarHookInputServices::MenusActivated(bool Customizing) { MenuActivationBegun(Customizing); }
