/*
 * Actions hold one copy of a command's caption, hint and state and push it to whatever shows the
 * command. A setter that gets a new value stores it and calls Changed, which refreshes menu items,
 * controls and clients in turn and then fires OnChange. A click, or a shortcut matched by the
 * action list, comes back through Execute. The objects refer to each other by plain pointers,
 * which destructors and free notifications clear.
 */
#include "platform/gui/ActnList.h"

#include "platform/gui/Controls.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/Menus.h"

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

TAction::~TAction() {
  if (FActionList != nullptr) std::erase(FActionList->FActions, this);
}

void TAction::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Changed();
}

void TAction::SetHint(const String& Value) {
  if (FHint == Value) return;
  FHint = Value;
  Changed();
}

void TAction::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Changed();
}

void TAction::SetShortCut(Word Value) {
  if (FShortCut == Value) return;
  FShortCut = Value;
  Changed();
}

void TAction::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Changed();
}

void TAction::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  Changed();
}

void TAction::AddClient(TObject* Client, std::function<void(TAction* Sender)> Changed) {
  // Drops an earlier entry for the same client, so a client is told once per change.
  Unlink(Client);
  FClients.emplace_back(Client, std::move(Changed));
}

bool TAction::Execute() {
  if (!FEnabled) return false;
  return TBasicAction::Execute();
}

void TAction::Link(TMenuItem* Item) {
  FItems.push_back(Item);
  Item->OnClick = [this](TObject*) { Execute(); };
  Changed();
}

void TAction::Link(TControl* Control) {
  FControls.push_back(Control);
  Control->OnClick = [this](TObject*) { Execute(); };
  Changed();
}

void TAction::Unlink(TObject* Client) {
  std::erase(FItems, Client);
  std::erase(FControls, Client);
  std::erase_if(FClients, [Client](const auto& C) { return C.first == Client; });
}

void TAction::Changed() {
  for (TMenuItem* i : FItems) {
    i->Caption = FCaption;
    i->Hint = FHint;
    i->Enabled = FEnabled;
    i->ShortCut = FShortCut;
    i->ImageIndex = FImageIndex;
  }
  for (TControl* c : FControls) {
    c->SetCaption(FCaption);
    c->SetHint(FHint);
    c->SetEnabled(FEnabled);
  }
  // A client may unlink itself while it is told.
  const auto clients = FClients;
  for (const auto& c : clients) c.second(this);
  if (OnChange) OnChange(this);
}

TActionList::~TActionList() {
  // The actions are not deleted here and may outlive the list; ~TAction would otherwise erase
  // itself from a list that is gone.
  for (TAction* a : FActions) a->FActionList = nullptr;
}

void TActionList::Add(TAction* Action) {
  FActions.push_back(Action);
  Action->FActionList = this;
}

void TActionList::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages != nullptr) FImages->FreeNotification(this);
  for (TAction* a : FActions) a->Changed();
}

void TActionList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Going through SetImages also makes each action refresh what shows it.
  if (Operation == opRemove && AComponent == FImages) SetImages(nullptr);
}

// Takes back the callback the action holds, which captures this link.
TActionClientLink::~TActionClientLink() { SetAction(nullptr, false); }

void TActionClientLink::SetAction(TAction* Value, bool CheckDefaults) {
  if (Value == FAction) return;
  if (FAction != nullptr) {
    FAction->Unlink(this);
    FAction->RemoveFreeNotification(this);
  }
  FAction = Value;
  if (FAction == nullptr) return;
  FAction->FreeNotification(this);
  // CheckDefaults counts for the first call below only; later changes are passed on with false.
  FAction->AddClient(this, [this](TAction* Sender) { FChanged(Sender, false); });
  FChanged(FAction, CheckDefaults);
}

void TActionClientLink::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The action is going away together with its client list, so nothing is unlinked and the handler
  // is not called.
  if (Operation == opRemove && AComponent == FAction) FAction = nullptr;
}

bool TActionList::IsShortCut(Word ShortCut) {
  // The first enabled match ends the search and its own result is returned, which is false when it
  // has no OnExecute. A shortcut of 0 matches nothing.
  for (TAction* a : FActions)
    if (ShortCut != 0 && a->GetShortCut() == ShortCut && a->GetEnabled()) return a->Execute();
  return false;
}
