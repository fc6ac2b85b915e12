/*
 * Tracks weak links to objects through one shared controller, created by the first AddObjectLink
 * and deleted with the last RemoveObjectLink. The links don't notice a destruction themselves:
 * ClearObjectLinks has to be called for the object that goes away. TuiFreeNotificator is separate
 * and passes removal notices on to an event.
 */
#include "uiObjectLinks.h"

namespace {
TuiObjectLinkController* Controller = nullptr;
}

TuiObjectLinkController* GetObjectLinkController() { return Controller; }

TuiObjectLink* AddObjectLink(TObject* Object) {
  if (Object == nullptr) return nullptr;
  if (Controller == nullptr) Controller = new TuiObjectLinkController;
  // Counted apart from Links, because a cleared link leaves the list but still belongs to its
  // holder.
  ++Controller->LinkCount;
  auto* link = new TuiObjectLink;
  link->Ref = Object;
  Controller->Links.Add(link);
  return link;
}

void RemoveObjectLink(TuiObjectLink* Link) {
  if (Link == nullptr) return;
  // A cleared link has already left the list, so there is nothing to remove.
  if (Controller != nullptr && Link->Ref != nullptr) Controller->Links.Remove(Link);
  delete Link;
  if (Controller != nullptr && --Controller->LinkCount <= 0) {
    delete Controller;
    Controller = nullptr;
  }
}

void ClearObjectLinks(TObject* Object) {
  if (Controller == nullptr || Object == nullptr) return;
  TList& links = Controller->Links;
  // Runs downwards so that Delete shifts only entries already visited.
  for (Integer i = links.GetCount() - 1; i >= 0; --i) {
    auto* link = static_cast<TuiObjectLink*>(links.Get(i));
    if (link->Ref == Object) {
      link->Ref = nullptr;
      links.Delete(i);
    }
  }
}

// ---------------------------------------------------------------- TuiFreeNotificator

void TuiFreeNotificator::AddSender(TComponent* Component) {
  if (Component != nullptr) Component->FreeNotification(this);
}

void TuiFreeNotificator::RemoveSender(TComponent* Component) {
  if (Component != nullptr) Component->RemoveFreeNotification(this);
}

void TuiFreeNotificator::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && OnFreeNotification) OnFreeNotification(AComponent);
}
