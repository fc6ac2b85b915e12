/*
 * Measures how many lookups by key a server answers for a number of clients at once. The table is
 * filled through a local session, then the server starts and an admin session registers the user
 * and the database. For each mode and client count, threads log in, make one lookup, wait at a
 * gate and then look up random keys until told to stop. Two shared flags say when lookups count
 * and when to end. Each thread writes a result of its own, which is merged after the threads are
 * joined.
 */
#include "tools/ServerBenchLookups.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/FieldDescriptor.h"
#include "engine/core/net/DatabaseRight.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "platform/os/OsCallCounts.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/StringList.h"
#include "tools/ServerBenchFigures.h"
#include "tools/ServerBenchLookup.h"
#include "tools/ServerBenchPgbench.h"
#include "tools/ServerBenchProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* DatabaseName = "Bench";
constexpr const char* TableName = LookupTableName;

TTableCreateParams ItemsTable() {
  TTableCreateParams p;
  const auto field = [&](const char* name, Byte type, Word size) {
    TFieldDesc f;
    // Field numbers start at 1: the size is read before the field is added, so the first field
    // gets 1.
    f.FieldNo = SmallInt(p.Fields.size() + 1);
    f.FieldName = name;
    f.DataType = type;
    f.Size = size;
    p.Fields.push_back(f);
  };
  field("Id", FIELD_TYPE_INTEGER, 0);
  field("Name", FIELD_TYPE_STRING, 20);
  field("Val", FIELD_TYPE_INTEGER, 0);
  TIndexDesc primary;
  primary.Unique = true;
  primary.FieldCount = 1;
  // The index covers field 1, Id, the field that the lookups search by.
  primary.FieldNumbers[0] = 1;
  p.Indexes = {primary};
  p.IndexPageSize = 4096;
  return p;
}

// Ids 1..rows, through a local session: the server has not started yet.
void FillTable(TDataEngine& engine, const std::string& folder, int rows) {
  if (!OsCreateDirectory(folder)) BenchFail("cannot make " + folder);
  TDataSession local(&engine);
  local.SetPrivateDir(folder);
  TDataDirectory* dir = local.OpenDataDirectory("fill", folder, false, false, false);
  // Opened exclusively, so the cursor has to be closed again before the server can serve the
  // table.
  TDataCursor items(dir, {.TableName = TableName, .Exclusive = true});
  items.CreateTable(ItemsTable(), nullptr, TTextCharSet(), TTextCharSet(), false);
  items.OpenCursor();
  std::vector<Byte> record(size_t(items.GetRecordSize()));
  for (int i = 1; i <= rows; ++i) {
    // One buffer serves all rows, so it is cleared before each row is written into it.
    items.ClearRecord(record.data());
    PutIntegerField(*items.GetFieldDesc(1), record.data(), i);
    PutStringField(*items.GetFieldDesc(2), record.data(), "item " + std::to_string(i), 0);
    // The largest table the options allow, 100,000,000 rows, ends at 700,000,000, which still fits
    // a 32-bit integer.
    PutIntegerField(*items.GetFieldDesc(3), record.data(), i * 7);
    items.AppendRecord(record.data());
  }
  items.CloseCursor(true);
}

// Clients wait here with their sessions open until every one is ready.
class TStartGate {
 public:
  // The count must equal the number of threads, and each must arrive exactly once, or WaitForAll
  // would return too early or not at all.
  explicit TStartGate(int clients) : FWaiting(clients) {}
  // A client that could not get ready arrives too, without waiting.
  void Arrive(bool wait) {
    std::unique_lock<std::mutex> lock(FLock);
    --FWaiting;
    // Clients and the starting thread wait on the same condition variable. Waking just one could
    // pick a client, which would go back to sleep while the starting thread missed the last
    // arrival.
    FChanged.notify_all();
    // The condition is tested under the lock before sleeping, so a gate that is already open lets
    // the client straight through.
    if (wait) FChanged.wait(lock, [&] { return FOpen; });
  }
  void WaitForAll() {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [&] { return FWaiting == 0; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(FLock);
    FOpen = true;
    FChanged.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FWaiting;
  bool FOpen = false;
};

// Each client thread writes its own every lookup: one to a cache line, or neighbours' writes
// would pull the line back and forth between their cores.
struct alignas(64) TClientResult {
  std::vector<uint32_t> LatencyNs;  // of the lookups of the measured time
  uint64_t Requests = 0;            // the client thread's sends during them
  long long WrongRows = 0;
  std::string Error;
};

// Flags from the starting thread to the clients. They carry no other data, so relaxed loads
// suffice: the results are read after the joins, which make the threads' writes visible.
struct TRunState {
  std::atomic<bool> Measuring{false};
  std::atomic<bool> Stop{false};
};

// Body of one client thread. It owns its session and writes to nothing but its own result, and an
// exception ends this client alone: the message is kept for the summary and the other clients go
// on.
void RunClient(TServerProcess& server, TServerBenchMode mode, int rows, unsigned seed, TStartGate& gate,
               TRunState& state, TClientResult& result) {
  bool arrived = false;
  try {
    auto session = server.NewSession(false, BenchUser, BenchPassword);
    session->GetLink().Connect();
    session->GetLink().Login();
    TDataDirectory* dir = session->OpenDataDirectory(DatabaseName, "", false, false, false);
    std::unique_ptr<TLookupClient> client = MakeLookupClient(mode, dir);
    // Seeds are 1000 times the client count plus the client's number, for example 8000 to 8007 for
    // eight clients. Clients of one run thus draw from different seeds, while another round or
    // mode repeats the same ones.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> keys(1, rows);
    // Room for 65,536 latencies up front, so that the list seldom has to grow between lookups.
    result.LatencyNs.reserve(1 << 16);
    // The first lookup opens the table and prepares on the server: outside the measured time, or a
    // short window on a loaded machine can pass without one lookup finished.
    const int firstKey = keys(random);
    // This lookup is not timed, yet a wrong row here still makes the run fail.
    if (client->Lookup(firstKey) != firstKey) ++result.WrongRows;
    // Set before arriving, so that an exception in the loop below does not count this client at
    // the gate a second time.
    arrived = true;
    gate.Arrive(true);
    while (!state.Stop.load(std::memory_order_relaxed)) {
      const int key = keys(random);
      // The counter belongs to the thread, so the difference is what this client sent during this
      // one lookup.
      const uint64_t sendsBefore = OsGetThreadSocketCalls().Sends;
      const auto before = Clock::now();
      const Integer found = client->Lookup(key);
      const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count();
      // Tested after the lookup, so a lookup counts by when it ends: one begun in the warm-up may
      // count, one that finishes after the window does not.
      if (!state.Measuring.load(std::memory_order_relaxed)) continue;
      result.Requests += OsGetThreadSocketCalls().Sends - sendsBefore;
      // Held in 32 bits to keep the list small; a lookup longer than about 4.29 seconds is
      // recorded as that maximum.
      result.LatencyNs.push_back(uint32_t(std::min<long long>(took, UINT32_MAX)));
      if (found != key) ++result.WrongRows;
    }
    // The cursor or statement works on the session's database, so it goes before the session logs
    // out.
    client.reset();
    session->GetLink().Logout();
  } catch (const std::exception& e) {
    result.Error = e.what();
    // Without this arrival the starting thread would wait forever for a client that failed during
    // login or its first lookup.
    if (!arrived) gate.Arrive(false);
  }
}

// Runs one client count from start to figures. The gate, the flags and the results live on this
// stack frame and the threads hold references to them, so every thread is joined before the
// function returns.
TRunFigures RunClients(TServerProcess& server, const TServerBenchOptions& options, TServerBenchMode mode,
                       int clients) {
  TStartGate gate(clients);
  TRunState state;
  // Sized once and never resized, since each thread keeps a reference to its element.
  std::vector<TClientResult> results(static_cast<size_t>(clients));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back(RunClient, std::ref(server), mode, options.Rows, unsigned(1000 * clients + c), std::ref(gate),
                         std::ref(state), std::ref(results[size_t(c)]));
  gate.WaitForAll();
  gate.Open();
  // The clients already look up keys during this sleep, but Measuring is still false and nothing
  // is recorded.
  std::this_thread::sleep_for(std::chrono::duration<double>(options.WarmUpSeconds));

  // Starts from a real reading, so even a very short run has a memory figure.
  std::atomic<long> peakKb{ResidentKb(server.Pid())};
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    while (sampling) {
      // The sampler is the one thread that writes the peak, so a separate load and store lose no
      // update.
      peakKb = std::max(peakKb.load(), ResidentKb(server.Pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const double cpuBefore = CpuSeconds(server.Pid());
  const auto started = Clock::now();
  state.Measuring = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(options.Seconds));
  state.Measuring = false;
  // The time that really passed, as a sleep may last longer than asked; rate and CPU share are
  // divided by it.
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const double cpuAfter = CpuSeconds(server.Pid());
  // Set after the second CPU reading, so the clients' logouts stay out of the CPU figure.
  state.Stop = true;
  sampling = false;
  sampler.join();
  for (std::thread& t : threads) t.join();

  TRunFigures figures;
  figures.Seconds = seconds;
  // 100 % is one core fully used: 20 CPU seconds within 10 seconds print as 200 %.
  figures.ServerCpuPercent = (cpuAfter - cpuBefore) / seconds * 100;
  figures.ServerPeakMb = double(peakKb.load()) / 1024;
  std::vector<uint32_t> all;
  uint64_t requests = 0;
  for (TClientResult& r : results) {
    requests += r.Requests;
    all.insert(all.end(), r.LatencyNs.begin(), r.LatencyNs.end());
    figures.WrongRows += r.WrongRows;
    // The increment runs for each failed client, but only the first in thread order leaves its
    // message, which need not be the earliest failure.
    if (!r.Error.empty() && figures.FailedClients++ == 0) figures.FirstError = r.Error;
  }
  figures.Transactions = (long long)all.size();
  if (!all.empty()) figures.RequestsPerLookup = double(requests) / double(all.size());
  figures.P50Us = PercentileUs(all, 0.50);
  figures.P99Us = PercentileUs(all, 0.99);
  return figures;
}

const char* ModeTitle(TServerBenchMode mode) {
  switch (mode) {
    case TServerBenchMode::Cursor:
      return "FindKey of a random key through a remote cursor";
    case TServerBenchMode::Sql:
      return "a new SQL statement selecting a random key, its row read";
    case TServerBenchMode::Prepared:
      return "a prepared SELECT executed with a random key, its row read";
    case TServerBenchMode::Sessions:
      break;
  }
  return "";
}

// True for a run without failures; otherwise one line with both counts goes to the error stream,
// followed by the first message if there is one.
bool Report(const TRunFigures& f, std::FILE* err) {
  if (f.FailedClients == 0 && f.WrongRows == 0) return true;
  std::fprintf(err, "zdb-server-bench: %d clients failed, %lld lookups found a wrong row%s%s\n", f.FailedClients,
               f.WrongRows, f.FirstError.empty() ? "" : "; first failure: ", f.FirstError.c_str());
  return false;
}

}  // namespace

bool RunLookupModes(TServerProcess& server, const TServerBenchOptions& options, std::FILE* out, std::FILE* err) {
  server.Engine.Activate("zdb.lck");
  const std::string folder = server.Folder + "/bench";
  const auto fillStarted = Clock::now();
  FillTable(server.Engine, folder, options.Rows);
  const double fillSeconds = std::chrono::duration<double>(Clock::now() - fillStarted).count();
  server.Start(options.PageCacheMb, options.PageCacheRecords);
  {
    const int most = *std::max_element(options.Clients.begin(), options.Clients.end());
    // With 64 clients at most this gives 114, so the clients alone do not fill the limit. The cap
    // of 65,000 keeps the value within 16 bits.
    const Word room = Word(std::min(most + 50, 65000));
    auto admin = server.NewAdminSession();
    TStringList all, none;
    all.Add("*");
    admin->GetLink().ModifyRemoteConfig(false, room, 300, 30, 43200, 64, "", all, none);
    admin->GetLink().AddRemoteUser(BenchUser, BenchPassword, "", false, room);
    admin->GetLink().AddRemoteDatabase(DatabaseName, "", folder);
    // The rights are a bit mask, and the clients get the read bit alone, as they do nothing but
    // look up rows.
    admin->GetLink().AddRemoteDatabaseUser(DatabaseName, BenchUser, 1u << drRead);
    admin->GetLink().Logout();
  }
  std::fprintf(out, "# a table of %d rows (filled in %.1f s); %g s per client count after %g s of warm-up",
               options.Rows, fillSeconds, options.Seconds, options.WarmUpSeconds);
  if (options.Rounds > 1) std::fprintf(out, ", %d rounds, each count's median round last", options.Rounds);
  std::fprintf(out, "\n");
  bool clean = true;
  for (const TServerBenchMode mode : options.Modes) {
    std::fprintf(out, "# rirada, %s mode: %s\n", ModeName(mode), ModeTitle(mode));
    PrintFiguresHeader(out);
    if (options.Rounds == 1) {
      for (const int clients : options.Clients) {
        const TRunFigures f = RunClients(server, options, mode, clients);
        PrintFiguresLine(out, clients, f);
        // Report stands first so that a failure is printed even after an earlier run has already
        // cleared the flag.
        clean = Report(f, err) && clean;
      }
      continue;
    }
    // The counts take turns, so that a machine that grows busier or quieter meanwhile moves all alike.
    std::vector<std::vector<TRunFigures>> rounds(options.Clients.size());
    // Rounds outside, counts inside: two rounds of counts 1 and 8 run as 1, 8, 1, 8.
    for (int round = 1; round <= options.Rounds; ++round)
      for (size_t c = 0; c < options.Clients.size(); ++c) {
        const TRunFigures f = RunClients(server, options, mode, options.Clients[c]);
        // The prefix turns the figures line into a comment, so the median line below is the one
        // plain line per count.
        std::fprintf(out, "# round %d: ", round);
        PrintFiguresLine(out, options.Clients[c], f);
        clean = Report(f, err) && clean;
        rounds[c].push_back(f);
      }
    for (size_t c = 0; c < options.Clients.size(); ++c) {
      PrintRoundsSpread(out, options.Clients[c], rounds[c]);
      // Prints one real run whole, so its percentiles, CPU and memory belong to the rate beside
      // them.
      PrintFiguresLine(out, options.Clients[c], rounds[c][MedianRun(rounds[c])]);
    }
  }
  // The call comes first, so the comparison runs even when a lookup run has failed.
  if (options.Pgbench) clean = RunPgbenchBeside(options, out, err) && clean;
  return clean;
}
