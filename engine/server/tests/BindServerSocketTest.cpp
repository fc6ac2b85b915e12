#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ServerTestSupport.h"
#include "engine/core/net/RemoteTransport.h"
#include "engine/core/codec/RequestCodes.h"
#include "platform/os/OsSystem.h"

using namespace servertest;

namespace {

TEST(BindServerSocket, StoppingClosesLiveConnectionsAndJoinsEveryThread) {
  auto server = std::make_unique<TTestServer>();
  const Integer before = TBaseThread::GetRunningCount();
  const uint16_t port = server->Port();
  std::vector<std::unique_ptr<TRawClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<TRawClient>(server->Engine, server->Port()));
    clients.back()->Connect(42600);
  }
  // One handler waits for a callback answer that never comes.
  std::vector<Byte> body;
  TRawClient::AddB2(body, CallbackKindPassword);
  clients[0]->Send(TestCallback, body);
  TRemotePacket packet;
  ASSERT_TRUE(clients[0]->Read(packet));
  ASSERT_EQ(packet.GetCode(), ZDB_REMOTECALLBACK);
  // And one thread waits idle in the cache.
  {
    TRawClient gone(server->Engine, server->Port());
    gone.Connect(42600);
  }
  ASSERT_TRUE(WaitUntil([&] { return server->Listener.GetIdleThreadCount() == 1; }));
  EXPECT_EQ(server->Listener.GetThreadCount(), 4u);
  EXPECT_EQ(TBaseThread::GetRunningCount(), before + 4);

  server->Listener.SetActive(false);
  EXPECT_FALSE(server->Listener.GetActive());
  EXPECT_EQ(server->Listener.GetThreadCount(), 0u);
  EXPECT_EQ(TBaseThread::GetRunningCount(), before);
  for (auto& client : clients) {
    std::vector<Byte> raw;
    // The waiting handler may still answer before its connection ends; nothing else comes.
    while (client->ReadRaw(raw, 2000)) EXPECT_EQ(client.get(), clients[0].get());
  }
  // A stopped listener takes no connections; a restarted one does.
  OsSocket probe;
  EXPECT_FALSE(probe.Connect("127.0.0.1", port, 500));
  server->Listener.SetActive(true);
  TRawClient again(server->Engine, server->Port());
  again.Connect(42600);
}

TEST(BindServerSocket, IdleThreadsServeLaterConnections) {
  TTestServer server;
  for (int i = 0; i < 5; ++i) {
    TRawClient client(server.Engine, server.Port());
    client.Connect(42600);
    client.Socket.Close();
    ASSERT_TRUE(server.WaitIdle());
  }
  EXPECT_EQ(server.Listener.GetThreadCount(), 1u);

  // More connections at once than the cache holds: the extra threads end afterwards.
  {
    std::vector<std::unique_ptr<TRawClient>> clients;
    for (int i = 0; i < 5; ++i) {
      clients.push_back(std::make_unique<TRawClient>(server.Engine, server.Port()));
      clients.back()->Connect(42600);
    }
    EXPECT_EQ(server.Listener.GetThreadCount(), 5u);
  }
  EXPECT_TRUE(WaitUntil([&] { return server.Listener.GetThreadCount() == 2; }));
  EXPECT_EQ(server.Listener.GetIdleThreadCount(), 2u);
}

TEST(BindServerSocket, ATakenPortIsRefused) {
  TTestServer server;
  TBindServerSocket second;
  second.Address = "127.0.0.1";
  second.Port = server.Port();
  EXPECT_THROW(second.SetActive(true), ESocketError);
  EXPECT_FALSE(second.GetActive());
}

}  // namespace
