#pragma once
// Weak object links that read nullptr once their object is gone, and a
// component that turns free notifications into an event.
#include <functional>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Lists.h"

class TuiObjectLink : public TObject {
 public:
  TObject* Ref = nullptr;
};

// Keeps the live links; exists exactly while links handed out exist.
class TuiObjectLinkController : public TObject {
 public:
  TList Links;  // not owning
  Integer LinkCount = 0;
};

// A new link to Object, owned by the caller; nullptr for nullptr.
TuiObjectLink* AddObjectLink(TObject* Object);
// Frees Link (nullptr is ignored); the last one frees the controller.
void RemoveObjectLink(TuiObjectLink* Link);
// Every link to Object reads nullptr from now on; the links stay with their
// holders, who still remove them.
void ClearObjectLinks(TObject* Object);
// The controller while links exist, else nullptr.
TuiObjectLinkController* GetObjectLinkController();

using TuiFreeNotificationEvent = std::function<void(TComponent* Sender)>;

class TuiFreeNotificator : public TComponent {
 public:
  explicit TuiFreeNotificator(TComponent* AOwner) : TComponent(AOwner) {}

  // Asks Component (nullptr ignored) for its free notification.
  void AddSender(TComponent* Component);
  void RemoveSender(TComponent* Component);

  // Called for every removal notice, with the component removed.
  TuiFreeNotificationEvent OnFreeNotification;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
};
