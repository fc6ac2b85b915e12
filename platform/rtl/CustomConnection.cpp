/*
 * Runs the opening and closing of a connection and keeps the list of clients that hear about it.
 * Open, Close and a finished load go through SetConnected, which wraps the virtual DoConnect and
 * DoDisconnect in the events. Registering a component also asks for its free notification, so that
 * Notification can drop it from the list when it is destroyed.
 */
#include "platform/rtl/CustomConnection.h"

#include <algorithm>

#include "platform/rtl/DataSet.h"

TCustomConnection::~TCustomConnection() {
  // Clients outlive nothing here: forget them and their notifications.
  for (const TClient& c : FClients)
    if (auto* comp = dynamic_cast<TComponent*>(c.Object)) comp->RemoveFreeNotification(this);
}

void TCustomConnection::SetConnected(bool Value) {
  if (IsLoading()) {
    FStreamedConnected = Value;
    return;
  }
  // Compared with the actual state, so asking for the state the connection is already in fires no
  // events.
  if (Value == GetConnected()) return;
  if (Value) {
    if (BeforeConnect) BeforeConnect(this);
    DoConnect();
    SendConnectEvent(true);
    if (AfterConnect) AfterConnect(this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(this);
    // Clients hear of closing before DoDisconnect runs, but of opening only after DoConnect has
    // returned.
    SendConnectEvent(false);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(this);
  }
}

void TCustomConnection::Loaded() {
  TComponent::Loaded();
  if (!FStreamedConnected) return;
  try {
    SetConnected(true);
  } catch (...) {
    // At design time a failed connect is swallowed, so the component still finishes loading.
    if (!IsDesigning()) throw;
  }
}

void TCustomConnection::DoDisconnect() {
  for (Integer i = GetDataSetCount() - 1; i >= 0; --i) {
    // Closing a dataset may unregister clients, so the index is checked again against the
    // shortened list.
    if (i >= GetDataSetCount()) continue;
    if (TDataSet* ds = GetDataSet(i)) ds->Close();
  }
}

TDataSet* TCustomConnection::GetDataSet(Integer Index) const {
  return dynamic_cast<TDataSet*>(FClients.at(static_cast<size_t>(Index)).Object);
}

void TCustomConnection::RegisterClient(TObject* Client, TConnectChangeEvent Event) {
  for (const TClient& c : FClients)
    if (c.Object == Client) return;
  FClients.push_back({Client, std::move(Event)});
  if (auto* comp = dynamic_cast<TComponent*>(Client)) comp->FreeNotification(this);
}

void TCustomConnection::UnRegisterClient(TObject* Client) {
  auto it = std::find_if(FClients.begin(), FClients.end(), [Client](const TClient& c) { return c.Object == Client; });
  if (it == FClients.end()) return;
  FClients.erase(it);
  if (auto* comp = dynamic_cast<TComponent*>(Client); comp != nullptr && !comp->IsDestroying())
    comp->RemoveFreeNotification(this);
}

void TCustomConnection::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  std::erase_if(FClients, [AComponent](const TClient& c) { return c.Object == static_cast<TObject*>(AComponent); });
}

void TCustomConnection::SendConnectEvent(bool Connecting) {
  // Iterates a copy, since an event may register or unregister clients.
  const std::vector<TClient> clients = FClients;
  for (const TClient& c : clients)
    if (c.Event) c.Event(this, Connecting);
}
