// TCustomConnection: a component that connects to something datasets use
// (a database). It keeps the connected state, the connection events and the
// datasets that use it (its clients).
//
// States: disconnected -> Open (BeforeConnect, DoConnect, AfterConnect) ->
// connected -> Close (BeforeDisconnect, DoDisconnect, AfterDisconnect) ->
// disconnected. While loading, Connected is only remembered and applied by
// Loaded().
#pragma once

#include <functional>
#include <vector>

#include "framework/component.h"

namespace tessil {

class TDataSet;

class TCustomConnection : public TComponent {
 public:
  using TNotifyEvent = std::function<void(TCustomConnection& sender)>;

  explicit TCustomConnection(TComponent* owner = nullptr) : TComponent(owner) {}

  bool Connected() const { return GetConnected(); }
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // The datasets that hold the connection, in the order they registered.
  const std::vector<TDataSet*>& DataSets() const { return clients_; }
  void RegisterClient(TDataSet& client);
  void UnRegisterClient(TDataSet& client);

  TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

 protected:
  virtual bool GetConnected() const = 0;
  virtual void DoConnect() = 0;
  virtual void DoDisconnect() = 0;
  void Loaded() override;

 private:
  void Fire(const TNotifyEvent& event) {
    if (event) event(*this);
  }

  std::vector<TDataSet*> clients_;
  bool streamed_connected_ = false;
};

}  // namespace tessil
