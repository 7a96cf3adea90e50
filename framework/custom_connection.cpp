/*
 * Runs the connect and disconnect sequences with their events, defers Connected while loading, and
 * keeps a client list without duplicates.
 */
#include "framework/custom_connection.h"

#include <algorithm>

namespace tessil {

void TCustomConnection::SetConnected(bool connected) {
  if (Loading()) {
    streamed_connected_ = connected;
    return;
  }
  // Asking for the state already held fires no events.
  if (connected == GetConnected()) return;
  if (connected) {
    Fire(BeforeConnect);
    DoConnect();
    Fire(AfterConnect);
  } else {
    Fire(BeforeDisconnect);
    DoDisconnect();
    Fire(AfterDisconnect);
  }
}

void TCustomConnection::Loaded() {
  TComponent::Loaded();
  // Only a streamed true is applied; a streamed false leaves the connection closed.
  if (streamed_connected_) SetConnected(true);
}

void TCustomConnection::RegisterClient(TDataSet& client) {
  if (std::find(clients_.begin(), clients_.end(), &client) == clients_.end()) {
    clients_.push_back(&client);
  }
}

void TCustomConnection::UnRegisterClient(TDataSet& client) {
  std::erase(clients_, &client);
}

}  // namespace tessil
