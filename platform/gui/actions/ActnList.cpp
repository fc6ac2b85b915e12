/*
 * Keeps the properties of a command in one action and pushes each change out to the menu items,
 * controls, client callbacks and action links attached to it. A property setter tells the links
 * while the old value can still be read, then stores the new one, and Changed brings the rest up
 * to date. Clicks and shortcuts travel the other way and end in TAction::Execute, which refuses a
 * disabled action. Actions, links and lists point at each other without ownership, so their
 * destructors clear the pointer held on the other side.
 */
#include "ActnList.h"

#include <algorithm>

#include "Controls.h"
#include "ImageList.h"
#include "Menus.h"

bool SameEventCode(const TNotifyEvent& A, const TNotifyEvent& B) {
  if (!A || !B) return !A && !B;
  if (A.target_type() != B.target_type()) return false;
  using TPlain = void (*)(TObject*);
  // Plain functions of this signature all share one target type, so their addresses must be
  // compared as well.
  if (const TPlain* a = A.target<TPlain>()) return *a == *B.target<TPlain>();
  return true;
}

TAction::~TAction() {
  if (FActionList != nullptr) std::erase(FActionList->FActions, this);
  // FAction is cleared directly because SetAction would erase from FActionLinks while this loop
  // walks it.
  for (TActionLink* link : FActionLinks) link->FAction = nullptr;
}

template <typename F>
void TAction::TellLinks(F Tell) {
  // A link may let go of the action while it is told.
  const auto links = FActionLinks;
  // The loop runs over the copy, and the lookup in the live list compares addresses only, so a
  // link detached or destroyed by an earlier one is skipped without being touched.
  for (TActionLink* link : links)
    if (std::find(FActionLinks.begin(), FActionLinks.end(), link) != FActionLinks.end()) Tell(link);
}

void TAction::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  // Telling comes before storing: when "Open" becomes "Load", a link can still compare its
  // client's caption with "Open" to see whether the client follows the action. The other setters
  // keep the same order.
  TellLinks([&](TActionLink* L) { L->SetCaption(Value); });
  FCaption = Value;
  Changed();
}

void TAction::SetHint(const String& Value) {
  if (FHint == Value) return;
  TellLinks([&](TActionLink* L) { L->SetHint(Value); });
  FHint = Value;
  Changed();
}

void TAction::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  TellLinks([&](TActionLink* L) { L->SetEnabled(Value); });
  FEnabled = Value;
  Changed();
}

void TAction::SetShortCut(Word Value) {
  if (FShortCut == Value) return;
  TellLinks([&](TActionLink* L) { L->SetShortCut(Value); });
  FShortCut = Value;
  Changed();
}

void TAction::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  TellLinks([&](TActionLink* L) { L->SetImageIndex(Value); });
  FImageIndex = Value;
  Changed();
}

void TAction::SetChecked(bool Value) {
  if (FChecked == Value) return;
  TellLinks([&](TActionLink* L) { L->SetChecked(Value); });
  FChecked = Value;
  Changed();
}

void TAction::SetHelpContext(Integer Value) {
  if (FHelpContext == Value) return;
  TellLinks([&](TActionLink* L) { L->SetHelpContext(Value); });
  FHelpContext = Value;
  Changed();
}

void TAction::SetVisible(bool Value) {
  if (FVisible == Value) return;
  TellLinks([&](TActionLink* L) { L->SetVisible(Value); });
  FVisible = Value;
  Changed();
}

// Function objects cannot be compared for equality, so there is no early return here and every
// call notifies.
void TAction::SetOnExecute(const TNotifyEvent& Value) {
  TellLinks([&](TActionLink* L) { L->SetOnExecute(Value); });
  OnExecute = Value;
  Changed();
}

bool TAction::DoHint(String& HintStr) {
  bool canShow = true;
  if (OnHint) OnHint(HintStr, canShow);
  return canShow;
}

// ---------------------------------------------------------------- action link

TActionLink::~TActionLink() { SetAction(nullptr); }

void TActionLink::SetAction(TBasicAction* Value) {
  if (FAction == Value) return;
  // CustomAction reads FAction, so the old action has to be left before the new one is stored. An
  // action that is not a TAction is stored but keeps no list of links.
  if (TAction* old = CustomAction()) std::erase(old->FActionLinks, this);
  FAction = Value;
  if (TAction* action = CustomAction()) action->FActionLinks.push_back(this);
}

bool TActionLink::Execute() { return FAction != nullptr && FAction->Execute(); }

bool TActionLink::Update() { return FAction != nullptr && FAction->Update(); }

void TAction::AddClient(TObject* Client, std::function<void(TAction* Sender)> Changed) {
  // Dropping an earlier entry first keeps one callback for each client. The callback is not run
  // here; TActionClientLink::SetAction makes that first call itself.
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
  TellLinks([&](TActionLink* L) {
    if (L->OnChange) L->OnChange(this);
  });
  // This comes last, so the handler finds the linked items and controls already updated.
  if (OnChange) OnChange(this);
}

TActionList::~TActionList() {
  // The list does not free its actions; it clears their back pointers so that their destructors do
  // not reach for a list that is gone.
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
  // The actions themselves have not changed, but their image indexes now refer to other images, so
  // each one notifies again.
  for (TAction* a : FActions) a->Changed();
}

void TActionList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) SetImages(nullptr);
}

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
  FAction->AddClient(this, [this](TAction* Sender) { FChanged(Sender, false); });
  // CheckDefaults applies to this first call only; later changes arrive through the callback above
  // with false.
  FChanged(FAction, CheckDefaults);
}

void TActionClientLink::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FAction) FAction = nullptr;
}

bool TActionList::IsShortCut(Word ShortCut) {
  // The first enabled match in list order ends the search, and its Execute result is returned even
  // when that is false.
  for (TAction* a : FActions)
    if (ShortCut != 0 && a->GetShortCut() == ShortCut && a->GetEnabled()) return a->Execute();
  return false;
}
