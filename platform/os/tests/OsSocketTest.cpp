/*
 * Exercises the socket wrapper over real loopback TCP connections, along with the host and service
 * lookups. Two of the tests build a connected pair: a listener on a system-chosen port, a client
 * that connects to it, and a server socket filled in by Accept. Bytes, waits and shutdown are then
 * checked from both ends. Helper threads send while the test thread receives, and each is joined
 * before its results are judged or its sockets are used further.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/os/OsError.h"
#include "platform/os/OsSocket.h"
#include "platform/os/OsSystem.h"

TEST(OsSocket, LoopbackPairExchangesDataAndTimesOut) {
  OsSocket listener;
  // Port 0 lets the system pick a free port, so the real number has to be read back before a
  // client can connect.
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
  uint16_t port = listener.GetLocalPort();
  ASSERT_NE(port, 0);
  EXPECT_EQ(listener.WaitReadable(0), 0);  // no pending connection yet

  OsSocket client, server;
  ASSERT_TRUE(client.Connect("127.0.0.1", port, 5000));
  EXPECT_EQ(listener.WaitReadable(5000), 1);
  ASSERT_TRUE(listener.Accept(server));
  EXPECT_TRUE(client.SetNoDelay(true));
  EXPECT_EQ(server.GetPeerAddress(), "127.0.0.1");
  EXPECT_EQ(server.GetPeerPort(), client.GetLocalPort());
  EXPECT_EQ(client.GetPeerPort(), port);

  // Nothing sent: the wait ends after its time-out, not before.
  uint64_t start = OsGetTickCount64();
  EXPECT_EQ(server.WaitReadable(150), 0);
  // The bound is 50 ms below the requested 150 ms, which leaves room for a coarse clock.
  EXPECT_GE(OsGetTickCount64() - start, 100u);

  // A large block, sent from another thread so that neither side stalls.
  std::string block(300000, '\0');
  // Multiplying by 7 steps through all 256 byte values before repeating, so lost or shifted data
  // is likely to show up.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  std::thread sender([&] {
    size_t sent = 0;
    while (sent < block.size()) {
      // Send may accept only part of the block, so the loop advances by the count returned.
      int64_t n = client.Send(block.data() + sent, block.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  });
  std::string received;
  char buffer[65536];
  // The 300000 bytes exceed the 65536-byte buffer, so at least five receives are needed; the wait
  // keeps a stalled sender from hanging the test.
  while (received.size() < block.size() && server.WaitReadable(5000) == 1) {
    int64_t n = server.Receive(buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  sender.join();
  EXPECT_TRUE(received == block);

  EXPECT_EQ(server.Send("ok", 2), 2);
  ASSERT_EQ(client.WaitReadable(5000), 1);
  EXPECT_EQ(client.Receive(buffer, sizeof buffer), 2);

  // A closed peer reads as readable with 0 bytes.
  client.Shutdown();
  client.Close();
  EXPECT_EQ(server.WaitReadable(5000), 1);
  EXPECT_EQ(server.Receive(buffer, sizeof buffer), 0);
}

TEST(OsSocket, ConnectFailuresAndNames) {
  uint16_t port;
  {
    // The probe lives only in this scope, which yields a port number that had just been free and
    // has no listener afterwards.
    OsSocket probe;
    ASSERT_TRUE(probe.Listen("127.0.0.1", 0));
    port = probe.GetLocalPort();
  }
  OsSocket client;
  EXPECT_FALSE(client.Connect("127.0.0.1", port, 5000));
  EXPECT_EQ(OsGetLastError(), OS_WSAECONNREFUSED);

  std::string address;
  ASSERT_TRUE(OsResolveHost("localhost", address));
  // Searching backwards from position 0 can match only at the start, making this a prefix test.
  EXPECT_EQ(address.rfind("127.", 0), 0u);
  ASSERT_TRUE(OsResolveHost("10.1.2.3", address));
  EXPECT_EQ(address, "10.1.2.3");
  EXPECT_FALSE(OsResolveHost("no-such-host.invalid", address));
  EXPECT_FALSE(OsGetLocalHostName().empty());
  EXPECT_FALSE(OsGetLocalHostAddress().empty());

  int servicePort = 0;
  ASSERT_TRUE(OsResolveService("12006", servicePort));
  EXPECT_EQ(servicePort, 12006);
  ASSERT_TRUE(OsResolveService("http", servicePort));
  EXPECT_EQ(servicePort, 80);
  // Port numbers are 16-bit, so 70000 is above the 65535 maximum.
  EXPECT_FALSE(OsResolveService("70000", servicePort));
  EXPECT_FALSE(OsResolveService("no-such-service", servicePort));
  EXPECT_FALSE(OsResolveService("", servicePort));
}

TEST(OsSocket, ReceiveWithinTimesOutThenTakesDataAndLeavesPlainReceiveUnbounded) {
  OsSocket listener, client, server;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
  ASSERT_TRUE(client.Connect("127.0.0.1", listener.GetLocalPort(), 5000));
  ASSERT_TRUE(listener.Accept(server));
  char buffer[16];

  EXPECT_EQ(server.ReceiveWithin(buffer, sizeof buffer, 0), OsSocket::ReceiveTimedOut);
  uint64_t start = OsGetTickCount64();
  EXPECT_EQ(server.ReceiveWithin(buffer, sizeof buffer, 150), OsSocket::ReceiveTimedOut);
  EXPECT_GE(OsGetTickCount64() - start, 100u);

  // Bytes already there come at once, whatever the time-out; a shorter one is taken up too.
  ASSERT_EQ(client.Send("abc", 3), 3);
  EXPECT_EQ(server.ReceiveWithin(buffer, sizeof buffer, 5000), 3);
  start = OsGetTickCount64();
  EXPECT_EQ(server.ReceiveWithin(buffer, sizeof buffer, 50), OsSocket::ReceiveTimedOut);
  // Well under the earlier 5000 ms, so a time-out left over from the previous call would fail
  // here.
  EXPECT_LT(OsGetTickCount64() - start, 2000u);

  // A plain receive after a timed one still waits for its bytes.
  std::thread late([&] {
    // The 400 ms delay outlasts the preceding 50 ms time-out; if that still applied, Receive would
    // give up before the byte arrived.
    OsSleep(400);
    client.Send("z", 1);
  });
  EXPECT_EQ(server.Receive(buffer, sizeof buffer), 1);
  late.join();

  // A moved socket keeps its handle's time-out in step.
  EXPECT_EQ(server.ReceiveWithin(buffer, sizeof buffer, 100), OsSocket::ReceiveTimedOut);
  OsSocket moved = std::move(server);
  std::thread later([&] {
    OsSleep(400);
    client.Send("y", 1);
  });
  EXPECT_EQ(moved.Receive(buffer, sizeof buffer), 1);
  later.join();

  client.Shutdown();
  // An orderly shutdown gives 0, distinct from the time-out result.
  EXPECT_EQ(moved.ReceiveWithin(buffer, sizeof buffer, 5000), 0);
}
