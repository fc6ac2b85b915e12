// Load benchmark of the database server program. It starts rirada in a scratch folder, then in
// sessions mode (the default)
//   - opens many sessions at once, each running a few cheap requests, and prints the server's
//     resident size idle, at the peak and ten seconds after the last logout;
//   - times the round trip of a cheap request beside that of a bare TCP echo on loopback, both
//     from the same raw client, and prints what the server adds over an echo that, like the
//     server, runs in a process of its own;
// and in the lookup modes runs lookups by key through remote cursors or SQL statements from many
// clients at once (ServerBenchLookups.h). Linux only: it reads the server's /proc entry.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/codec/RemotePacket.h"
#include "engine/core/net/RemoteTransport.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "platform/os/OsSocket.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/StringList.h"
#include "tools/ServerBenchLookups.h"
#include "tools/ServerBenchOptions.h"
#include "tools/ServerBenchProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// --- many sessions ------------------------------------------------------------------------------------

void CheapRequest(TDataSession& session) {
  TSessionLock lock(session);
  session.GetLink().SetRequestCode(REQUEST_GETDATETIME);
  session.GetLink().ClearRequest();
  session.GetLink().FinishAndExchange();
  session.GetLink().GetReply().ReadDouble();
}

// The server's largest resident size, sampled every 20 ms until stopped.
class TPeakSampler {
 public:
  explicit TPeakSampler(intptr_t pid) : FPid(pid), FPeak(ResidentKb(pid)) {
    FThread = std::thread([this] {
      while (FSampling) {
        Note();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~TPeakSampler() { Stop(); }
  void Note() { FPeak = std::max(FPeak.load(), ResidentKb(FPid)); }
  long Stop() {
    FSampling = false;
    if (FThread.joinable()) FThread.join();
    return FPeak;
  }

 private:
  intptr_t FPid;
  std::atomic<long> FPeak;
  std::atomic<bool> FSampling{true};
  std::thread FThread;
};

// What the workers of the sessions load share: their counts, the first failure, and the gate
// that holds every session logged in until all have arrived.
struct TLoadState {
  std::atomic<int> Failures{0}, LoggedIn{0}, Arrived{0};
  std::atomic<long long> LoginNs{0};
  std::mutex FirstErrorLock;
  std::string FirstError;
  std::mutex GateLock;
  std::condition_variable Gate;
  bool Released = false;

  void Failed(const std::exception& e) {
    ++Failures;
    std::lock_guard<std::mutex> guard(FirstErrorLock);
    if (FirstError.empty()) FirstError = e.what();
  }
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(GateLock);
    ++Arrived;
    Gate.notify_all();
    Gate.wait(lock, [&] { return Released; });
  }
  void WaitForAll(int workers) {
    std::unique_lock<std::mutex> lock(GateLock);
    Gate.wait(lock, [&] { return Arrived == workers; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(GateLock);
      Released = true;
    }
    Gate.notify_all();
  }
};

// One worker: logs in its share of the sessions, runs their requests, waits at the gate, logs out.
void RunLoadWorker(TServerProcess& server, const TServerBenchOptions& options, TLoadState& state, int first,
                   int step) {
  std::vector<std::unique_ptr<TDataSession>> sessions;
  for (int i = first; i < options.Sessions; i += step) {
    try {
      auto session = server.NewSession(false, BenchUser, BenchPassword);
      const auto before = Clock::now();
      session->GetLink().Connect();
      session->GetLink().Login();
      state.LoginNs += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count();
      ++state.LoggedIn;
      sessions.push_back(std::move(session));
    } catch (const std::exception& e) {
      state.Failed(e);
    }
  }
  for (int r = 0; r < options.Requests; ++r)
    for (auto& session : sessions) try {
        CheapRequest(*session);
      } catch (const std::exception& e) {
        state.Failed(e);
      }
  state.ArriveAndWait();
  for (auto& session : sessions) try {
      session->GetLink().Logout();
    } catch (const std::exception& e) {
      state.Failed(e);
    }
}

// The server's sessions, all and connected, once both reach 0 or after 5 s.
void CountSessionsLeft(TServerProcess& server, Integer& sessionsLeft, Integer& connectedLeft) {
  const auto countDeadline = Clock::now() + std::chrono::seconds(5);
  do {
    auto admin = server.NewAdminSession();
    sessionsLeft = admin->GetLink().GetRemoteSessionCount();
    connectedLeft = admin->GetLink().GetRemoteConnectedSessionCount();
    admin->GetLink().Logout();
    if (sessionsLeft == 0 && connectedLeft == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < countDeadline);
}

// Every worker opens its share of the sessions; all are logged in together at the peak.
void RunLoad(TServerProcess& server, const TServerBenchOptions& options) {
  const long idle = ResidentKb(server.Pid());
  TPeakSampler sampler(server.Pid());
  const int workers = std::min(options.Sessions, 100);
  TLoadState state;
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w)
    threads.emplace_back([&, w] { RunLoadWorker(server, options, state, w, workers); });
  state.WaitForAll(workers);
  const double loadSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  // Every session is logged in and has run its requests.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  sampler.Note();
  state.Release();
  for (std::thread& t : threads) t.join();
  const auto lastLogout = Clock::now();
  const long peak = sampler.Stop();

  Integer sessionsLeft = -1, connectedLeft = -1;
  CountSessionsLeft(server, sessionsLeft, connectedLeft);
  std::this_thread::sleep_until(lastLogout + std::chrono::seconds(options.AfterSeconds));
  const long after = ResidentKb(server.Pid());

  const int loggedIn = state.LoggedIn;
  std::printf("sessions: %d logged in at once, %d requests each, %d failures%s%s\n", loggedIn, options.Requests,
              state.Failures.load(), state.FirstError.empty() ? "" : ", first: ", state.FirstError.c_str());
  std::printf("  connect and login: %.2f ms on average; all in %.2f s\n",
              loggedIn ? double(state.LoginNs) / loggedIn / 1e6 : 0.0, loadSeconds);
  std::printf("  server's sessions after: %d (live %d)\n", sessionsLeft, connectedLeft);
  std::printf("  server's resident size: idle %.1f MB, peak %.1f MB, %d s after %.1f MB\n", idle / 1024.0,
              peak / 1024.0, options.AfterSeconds, after / 1024.0);
}

// --- round trips ---------------------------------------------------------------------------------------

bool SendAll(OsSocket& socket, const Byte* data, size_t count) {
  while (count > 0) {
    const int64_t n = socket.Send(data, count);
    if (n <= 0) return false;
    data += n;
    count -= size_t(n);
  }
  return true;
}

bool ReceiveAll(OsSocket& socket, Byte* data, size_t count) {
  while (count > 0) {
    const int64_t n = socket.Receive(data, count);
    if (n <= 0) return false;
    data += n;
    count -= size_t(n);
  }
  return true;
}

// A packet as the engine's client writes it: plain, uncompressed.
std::vector<Byte> BuildPacket(TDataEngine& engine, Word code, const std::function<void(TRemotePacket&)>& items) {
  TRemotePacket packet;
  packet.SetCode(code);
  packet.Clear();
  if (items) items(packet);
  TPacketCodecSettings settings;
  settings.Digest = engine.GetOptions().SignatureDigest;
  packet.Finish(settings);
  return std::vector<Byte>(packet.Data(), packet.Data() + packet.Length());
}

// The next reply: its code, and its total length in `length`.
Word ReadReply(OsSocket& socket, std::vector<Byte>& raw) {
  raw.assign(20, 0);
  if (!ReceiveAll(socket, raw.data(), 20)) BenchFail("the server closed the connection");
  const Cardinal total = LoadU32(raw.data() + 16);
  if (total < RemoteHeaderSize || total > (1u << 20)) BenchFail("a reply of a strange length");
  raw.resize(total);
  if (!ReceiveAll(socket, raw.data() + 20, total - 20)) BenchFail("the server closed the connection");
  return LoadU16(raw.data() + 21);
}

// A logged-in data connection spoken by hand, so that both round trips run the same client code.
void RawLogin(TServerProcess& server, OsSocket& socket) {
  TDataEngine& engine = server.Engine;
  if (!socket.Connect("127.0.0.1", server.DataPort, 5000)) BenchFail("cannot reach the data port");
  socket.SetNoDelay(true);
  std::vector<Byte> raw;
  const std::vector<Byte> connect = BuildPacket(engine, REQUEST_CONNECTPARAMS, [](TRemotePacket& p) {
    p.WriteInt64(RemoteClientVersion);
    p.WriteBool(false);
    p.WriteText("BENCHCLIENT1");
    p.WriteCardinal(1);
  });
  if (!SendAll(socket, connect.data(), connect.size()) || ReadReply(socket, raw) != 0) BenchFail("connect refused");
  const TMD5Digest key = MD5DigestOfString(DefaultEncryptionPassword);
  TCryptoContext cipher = engine.InitCrypto(key.data(), Integer(key.size()));
  const String user = BenchUser, password = BenchPassword;
  std::vector<Byte> block((user.size() + password.size() + 2 + 7) / 8 * 8, 0);
  block[0] = Byte(user.size());
  std::memcpy(block.data() + 1, user.data(), user.size());
  block[1 + user.size()] = Byte(password.size());
  std::memcpy(block.data() + 2 + user.size(), password.data(), password.size());
  engine.EncryptBuffer(cipher, block.data(), Integer(block.size()));
  const std::vector<Byte> login = BuildPacket(engine, REQUEST_LOGIN, [&](TRemotePacket& p) {
    p.WriteCardinal(Cardinal(block.size()));
    p.WriteValue(block.data(), Cardinal(block.size()));
  });
  if (!SendAll(socket, login.data(), login.size()) || ReadReply(socket, raw) != 0) BenchFail("login refused");
}

// Times `count` exchanges of `request` for `replyBytes` bytes each, in nanoseconds.
void TimeRoundTrips(OsSocket& socket, const std::vector<Byte>& request, size_t replyBytes, int count,
                    std::vector<double>& times) {
  std::vector<Byte> reply(replyBytes);
  for (int i = 0; i < count; ++i) {
    const auto before = Clock::now();
    if (!SendAll(socket, request.data(), request.size()) || !ReceiveAll(socket, reply.data(), replyBytes))
      BenchFail("a round trip broke off");
    times.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count()));
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return values.empty() ? 0 : sum / double(values.size());
}

// Connections that send nothing hold a thread each until their login time is up; the ones after
// them must still be taken at once.
void RunIdleConnections(TServerProcess& server, int count) {
  std::vector<std::unique_ptr<OsSocket>> idle;
  const auto started = Clock::now();
  double slowest = 0;
  for (int i = 0; i < count; ++i) {
    const auto before = Clock::now();
    auto socket = std::make_unique<OsSocket>();
    if (!socket->Connect("127.0.0.1", server.DataPort, 5000)) BenchFail("cannot reach the data port");
    // A connect request answered proves the connection has its thread.
    const std::vector<Byte> connect = BuildPacket(server.Engine, REQUEST_CONNECTPARAMS, [&](TRemotePacket& p) {
      p.WriteInt64(RemoteClientVersion);
      p.WriteBool(false);
      p.WriteText("IDLE" + std::to_string(i));
      p.WriteCardinal(Cardinal(i));
    });
    std::vector<Byte> raw;
    if (!SendAll(*socket, connect.data(), connect.size()) || ReadReply(*socket, raw) != 0) BenchFail("connect refused");
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    idle.push_back(std::move(socket));
  }
  const double total = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  std::printf("%d connections that connect and never log in: %.2f ms each on average, %.2f ms the slowest\n", count,
              total / count, slowest);
}

// A bare TCP echo, the base line of the round trip. The one in a process of its own pays the
// switch between processes the server pays too; the one on a thread of this process does not.
class TEcho {
 public:
  explicit TEcho(bool ownProcess) {
    if (!FListener.Listen("127.0.0.1", 0)) BenchFail("no port for the echo");
    const uint16_t port = FListener.GetLocalPort();
    if (ownProcess) {
      FChild = ::fork();
      if (FChild < 0) BenchFail("cannot start the echo");
      if (FChild == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
        Serve();
        ::_exit(0);
      }
      FListener.Close();
    } else {
      FThread = std::thread([this] { Serve(); });
    }
    if (!Client.Connect("127.0.0.1", port, 5000)) BenchFail("cannot reach the echo");
    Client.SetNoDelay(true);
  }
  ~TEcho() {
    Client.Close();
    if (FChild > 0) ::waitpid(FChild, nullptr, 0);
    if (FThread.joinable()) FThread.join();
  }
  TEcho(const TEcho&) = delete;
  TEcho& operator=(const TEcho&) = delete;

  OsSocket Client;

 private:
  void Serve() {
    OsSocket peer;
    if (!FListener.Accept(peer)) return;
    peer.SetNoDelay(true);
    std::vector<Byte> buffer(65536);
    for (;;) {
      const int64_t n = peer.Receive(buffer.data(), buffer.size());
      if (n <= 0 || !SendAll(peer, buffer.data(), size_t(n))) return;
    }
  }

  OsSocket FListener;
  pid_t FChild = 0;
  std::thread FThread;
};

void RunRoundTrips(TServerProcess& server, const TServerBenchOptions& options) {
  OsSocket data;
  RawLogin(server, data);
  const std::vector<Byte> request = BuildPacket(server.Engine, REQUEST_GETDATETIME, nullptr);
  std::vector<Byte> raw;
  if (!SendAll(data, request.data(), request.size()) || ReadReply(data, raw) != 0)
    BenchFail("the cheap request failed");
  const size_t replyBytes = raw.size();

  TEcho echoProcess(true), echoThread(false);

  // Alternating batches, so that the shared machine's ups and downs fall on all alike.
  std::vector<double> serverTimes, processTimes, threadTimes, ignored;
  TimeRoundTrips(data, request, replyBytes, 1000, ignored);
  TimeRoundTrips(echoProcess.Client, request, request.size(), 1000, ignored);
  TimeRoundTrips(echoThread.Client, request, request.size(), 1000, ignored);
  const int batches = 20;
  for (int b = 0; b < batches; ++b) {
    TimeRoundTrips(data, request, replyBytes, options.RoundTrips / batches, serverTimes);
    TimeRoundTrips(echoProcess.Client, request, request.size(), options.RoundTrips / batches, processTimes);
    TimeRoundTrips(echoThread.Client, request, request.size(), options.RoundTrips / batches, threadTimes);
  }
  data.Close();

  const double serverMedian = Median(serverTimes) / 1000, echoMedian = Median(processTimes) / 1000;
  std::printf("round trips (%zu each; request %zu bytes, reply %zu):\n", serverTimes.size(), request.size(),
              replyBytes);
  std::printf("  server:                   median %.1f us, mean %.1f us\n", serverMedian, Mean(serverTimes) / 1000);
  std::printf("  echo in its own process:  median %.1f us, mean %.1f us\n", echoMedian, Mean(processTimes) / 1000);
  std::printf("  echo on a client thread:  median %.1f us, mean %.1f us\n", Median(threadTimes) / 1000,
              Mean(threadTimes) / 1000);
  std::printf("  the server adds %.1f us (median, over the echo in its own process)\n", serverMedian - echoMedian);
}

}  // namespace

int main(int argc, char** argv) {
  TServerBenchOptions options;
  try {
    options = ParseServerBenchOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "zdb-server-bench: %s\n%s", e.what(), ServerBenchUsage);
    return 2;
  }
  if (options.Rirada.empty())
    options.Rirada =
        (std::filesystem::path(OsGetExecutablePath()).parent_path().parent_path() / "rirada" / "rirada").string();
  try {
    TServerProcess server(options.Rirada);
    if (options.LookupModes()) return RunLookupModes(server, options, stdout, stderr) ? 0 : 1;
    server.Start();
    {
      auto admin = server.NewAdminSession();
      TStringList all, none;
      all.Add("*");
      const Word room = Word(std::min(options.Sessions + 50, 65000));
      admin->GetLink().ModifyRemoteConfig(false, room, 300, 30, 43200, 64, "", all, none);
      admin->GetLink().AddRemoteUser(BenchUser, BenchPassword, "", false, room);
      admin->GetLink().Logout();
    }
    // The server settles after its start and the set-up sessions.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    RunLoad(server, options);
    RunRoundTrips(server, options);
    RunIdleConnections(server, 200);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zdb-server-bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
