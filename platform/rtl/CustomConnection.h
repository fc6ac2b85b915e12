#pragma once
// A connection component: Connected opens and closes it through DoConnect,
// DoDisconnect and GetConnected, with the four connect events; the datasets
// registered as its clients are closed when it closes.
#include <functional>
#include <vector>

#include "platform/rtl/ClassRef.h"

class TDataSet;

// Told when the connection opens (true) or closes (false).
using TConnectChangeEvent = std::function<void(TObject* Sender, bool Connecting)>;

class TCustomConnection : public TComponent {
  RTL_CLASS(TCustomConnection, TComponent)
 public:
  explicit TCustomConnection(TComponent* AOwner) : TComponent(AOwner) {}
  ~TCustomConnection() override;

  // Whether the connection is open; a concrete connection answers it.
  virtual bool GetConnected() const { return false; }
  // While loading only recorded; Loaded applies it.
  void SetConnected(bool Value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // The client datasets in registration order.
  Integer GetDataSetCount() const { return static_cast<Integer>(FClients.size()); }
  TDataSet* GetDataSet(Integer Index) const;
  // Registers a client; Event (may be empty) hears the connection open and close.
  virtual void RegisterClient(TObject* Client, TConnectChangeEvent Event = nullptr);
  virtual void UnRegisterClient(TObject* Client);

  TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

 protected:
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void DoConnect() {}
  // Closes the client datasets, the last registered first.
  virtual void DoDisconnect();
  void SendConnectEvent(bool Connecting);
  bool GetStreamedConnected() const { return FStreamedConnected; }

 private:
  struct TClient {
    TObject* Object;
    TConnectChangeEvent Event;
  };
  std::vector<TClient> FClients;
  bool FStreamedConnected = false;
};
