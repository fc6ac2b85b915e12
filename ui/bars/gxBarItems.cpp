#include "ui/bars/gxBarItems.h"

#include "ui/bars/gxBarItemRegistry.h"
#include "ui/bars/gxBarManager.h"

TgxBarItem::TgxBarItem(TComponent* AOwner) : TgxBarComponent(AOwner) {
  TgxBarManager* manager = dynamic_cast<TgxBarManager*>(AOwner);
  for (Integer i = 0; manager == nullptr && i < GetBarManagerCount(); ++i)
    if (::GetBarManager(i)->GetOwner() == AOwner) manager = ::GetBarManager(i);
  if (manager == nullptr) manager = ::GetBarManager(0);
  if (manager != nullptr) manager->AddItem(this);
}

TgxBarItem::~TgxBarItem() {
  if (FBarManager != nullptr) FBarManager->RemoveItem(this);
}

const TMetaClass* TgxBarItem::GetControlClass(bool) { return GetItemClassRegistry()->ControlClassOf(ClassType()); }

void TgxBarItem::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  NotifyChangeListeners();
}

void TgxBarItem::SetVisible(TgxBarItemVisible Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  NotifyChangeListeners();
}
