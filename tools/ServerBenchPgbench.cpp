/*
 * Runs PostgreSQL's own benchmark on a throwaway cluster, so that its figures can stand beside the
 * lookup modes. It finds the newest installed programs, creates a cluster in a temporary folder,
 * fills it and runs pgbench for each client count, first with simple and then with prepared
 * queries. Rates come from pgbench's output, latencies from its transaction logs, and CPU and
 * memory from /proc, starting at the postmaster's process id. The cluster's destructor stops the
 * server and removes the folder on every return path.
 */
#include "tools/ServerBenchPgbench.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/OsSocket.h"
#include "tools/ServerBenchFigures.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The newest installed version's programs, or empty.
std::string FindBinaries() {
  std::string best;
  int bestVersion = -1;
  std::error_code ignored;
  // With the error code passed, a missing folder yields an empty iteration instead of an
  // exception, and the result stays empty.
  for (const fs::directory_entry& e : fs::directory_iterator("/usr/lib/postgresql", ignored)) {
    const fs::path bin = e.path() / "bin";
    if (!fs::exists(bin / "pgbench") || !fs::exists(bin / "initdb") || !fs::exists(bin / "pg_ctl")) continue;
    // Compared as numbers, so 16 beats 9, which a comparison of the names as text would get wrong.
    const int version = std::atoi(e.path().filename().c_str());
    if (version > bestVersion) {
      bestVersion = version;
      best = bin.string();
    }
  }
  return best;
}

// /proc/PID/stat's fields: field n of the line at index n - 1 (the command name left empty).
// A backend may end while its entry is read; the stream library throws on that read, this doesn't.
std::string ProcText(int pid, const char* entry) {
  std::string text;
  // Close-on-exec matters because the sampler reads these files while another thread starts
  // pgbench, which would otherwise inherit the descriptor.
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/" + entry).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  // A read error ends the loop like the end of the file, so a process that vanishes leaves a short
  // or empty text, which the callers have to expect.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  ::close(fd);
  return text;
}

std::vector<std::string> StatFields(int pid) {
  const std::string text = ProcText(pid, "stat");
  std::vector<std::string> fields;
  // The command name stands in parentheses and may itself hold blanks or a closing parenthesis, so
  // splitting starts after the last one.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return fields;
  // Two placeholders keep the numbering: the first word after the name is field 3 and lands at
  // index 2.
  fields = {"", ""};  // pid and name: fields 1 and 2
  std::istringstream rest(text.substr(close + 1));
  for (std::string f; rest >> f;) fields.push_back(f);
  return fields;
}

// The cluster's CPU so far: the postmaster's own and that of the backends it has reaped.
double ClusterCpuSeconds(int postmaster) {
  const std::vector<std::string> f = StatFields(postmaster);
  if (f.size() < 18) return 0;
  unsigned long long ticks = 0;
  // Fields 14 to 17 are user and system time of the process itself, then of the children it has
  // waited for. With 100 ticks a second, 150 + 50 + 600 + 200 ticks make 10 seconds.
  for (int n = 14; n <= 17; ++n) ticks += std::stoull(f[size_t(n - 1)]);
  return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

// Reads one figure of the status file, 0 when the process or the key is gone. The key includes its
// colon; atol skips the blanks after it and stops before the unit.
long StatusKb(int pid, const char* key) {
  std::istringstream status(ProcText(pid, "status"));
  const size_t length = std::strlen(key);
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, length, key) == 0) return std::atol(line.c_str() + length);
  return 0;
}

// The cluster's memory: every process's private pages, and the shared buffers once.
long ClusterKb(int postmaster) {
  // A process reports the shared pages that it has touched itself, so adding them up would count
  // the same buffers again for each backend. Private pages are summed, and for shared ones the
  // largest figure is taken.
  long anonymous = StatusKb(postmaster, "RssAnon:"), shared = StatusKb(postmaster, "RssShmem:");
  DIR* proc = opendir("/proc");
  if (!proc) return anonymous + shared;
  while (dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    // Names that are not numbers, such as "self", turn into 0 and are skipped.
    if (pid <= 0 || pid == postmaster) continue;
    const std::vector<std::string> f = StatFields(pid);
    // Keeps the direct children of the postmaster, which its backends are. A process that ended
    // meanwhile has too few fields and is passed over.
    if (f.size() < 4 || std::atoi(f[3].c_str()) != postmaster) continue;  // field 4: the parent
    anonymous += StatusKb(pid, "RssAnon:");
    shared = std::max(shared, StatusKb(pid, "RssShmem:"));
  }
  closedir(proc);
  return anonymous + shared;
}

// Owns a temporary folder and the server that runs in it. Start has to succeed before Bench is
// called, because Bench needs the port and the postmaster's process id. After a failed Start the
// destructor still removes what was made.
class TScratchCluster {
 public:
  explicit TScratchCluster(std::string binaries) : FBin(std::move(binaries)) {
    // mkdtemp writes the chosen name into this array, so it cannot be a constant. On failure
    // Folder stays empty, which Start reports.
    char pattern[] = "/tmp/zdb-pgbench-XXXXXX";
    if (mkdtemp(pattern)) Folder = pattern;
    OsSocket probe;
    // Listening on port 0 makes the system choose a free port, whose number is then read back.
    // Port stays 0 if that fails.
    if (probe.Listen("127.0.0.1", 0)) Port = probe.GetLocalPort();
  }
  ~TScratchCluster() {
    // Must come before the folder is removed, as pg_ctl finds the server through its data
    // directory. An immediate stop skips the orderly shutdown, which data about to be deleted does
    // not need.
    if (FStarted) Run(Program("pg_ctl") + " -D " + Folder + "/data -m immediate stop");
    std::error_code ignored;
    if (!Folder.empty()) fs::remove_all(Folder, ignored);
  }

  // The steps build on each other: folder ownership, data directory, running server, filled table,
  // process id. The first that fails ends the start with its name in the error.
  bool Start(int maxConnections, int scale, std::string& error) {
    if (Folder.empty() || Port == 0) return Fail("no scratch folder or port", error);
    // The cluster's programs refuse to run as root: they run as the system's postgres user.
    if (geteuid() == 0) {
      const passwd* user = getpwnam("postgres");
      if (!user) return Fail("running as root, and there is no postgres user", error);
      // Program puts this before each command, so it has to be set before the first Run.
      FAs = "runuser -u postgres -- ";
      // mkdtemp makes a folder that only its owner can enter, so the postgres user must own it
      // before initdb can write there.
      if (chown(Folder.c_str(), user->pw_uid, user->pw_gid) != 0) return Fail("cannot hand the folder over", error);
    }
    // With trust authentication the later commands need no password, and Target passes none.
    // Skipping the sync saves time on data that is thrown away.
    if (!Run(Program("initdb") + " -D " + Folder + "/data -U postgres -A trust --no-sync")) return Fail("initdb", error);
    // The -w makes pg_ctl wait until the server is ready, so the fill right after it can connect.
    // The server's Unix socket goes into the folder as well, away from that of an installed
    // server.
    FStarted = Run(Program("pg_ctl") + " -D " + Folder + "/data -l " + Folder + "/server.log -w -o \"-p " +
                   std::to_string(Port) + " -k " + Folder + " -c listen_addresses=127.0.0.1 -c max_connections=" +
                   std::to_string(maxConnections) + " -c fsync=off\" start");
    if (!FStarted) return Fail("pg_ctl start (see " + Folder + "/server.log)", error);
    if (!Run(Program("pgbench") + " -i -q -s " + std::to_string(scale) + Target())) return Fail("pgbench -i", error);
    std::ifstream pidFile(Folder + "/data/postmaster.pid");
    // The first line of this file is the postmaster's process id, the root of all CPU and memory
    // readings.
    pidFile >> Postmaster;
    return Postmaster > 0 || Fail("no postmaster.pid", error);
  }

  // Measures one client count. The CPU and memory readings surround the whole pgbench command, so
  // they include connecting; rate and latencies are pgbench's own.
  TRunFigures Bench(int clients, int seconds, bool prepared, std::string& error) {
    TRunFigures figures;
    const std::string prefix = Folder + "/latency";
    const int threads = std::min(clients, int(std::thread::hardware_concurrency()));
    std::atomic<long> peakKb{ClusterKb(Postmaster)};
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
      while (sampling) {
        peakKb = std::max(peakKb.load(), ClusterKb(Postmaster));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    // Backends of the previous run were reaped before that call returned, so their time is already
    // in this reading and drops out of the difference.
    const double cpuBefore = ClusterCpuSeconds(Postmaster);
    // -S runs the select-only script, -n skips the vacuum beforehand, and -l writes the
    // transaction logs that are read below.
    const bool ran = Run(Program("pgbench") + " -n -S -M " + (prepared ? "prepared" : "simple") + " -c " +
                         std::to_string(clients) + " -j " + std::to_string(threads) + " -T " + std::to_string(seconds) +
                         " -l --log-prefix=" + prefix + Target(),
                         Folder + "/run.out");
    // The backends end with their connections and are reaped a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double cpuAfter = ClusterCpuSeconds(Postmaster);
    // The sampler is stopped before the failure check: leaving the function with an unjoined
    // thread would end the whole program.
    sampling = false;
    sampler.join();
    if (!ran) {
      error = "pgbench -S failed";
      return figures;
    }
    std::ifstream output(Folder + "/run.out");
    double tps = 0;
    for (std::string line; std::getline(output, line);) {
      if (line.rfind("number of transactions actually processed:", 0) == 0)
        figures.Transactions = std::atoll(line.c_str() + line.find(':') + 1);
      // Six is the length of the prefix just matched; atof stops at the first character after the
      // number.
      if (line.rfind("tps = ", 0) == 0) tps = std::atof(line.c_str() + 6);
    }
    // Derived from the reported rate, so that dividing again when printing gives back pgbench's
    // own tps: 500,000 transactions at 50,000 a second make 10 seconds.
    figures.Seconds = tps > 0 ? double(figures.Transactions) / tps : double(seconds);
    std::vector<uint32_t> latencyNs;
    latencyNs.reserve(size_t(std::max<long long>(figures.Transactions, 0)));
    std::error_code ignored;
    for (const fs::directory_entry& e : fs::directory_iterator(Folder, ignored)) {
      // pgbench may write several logs, one per thread, and all of their names begin with the
      // prefix given to it.
      if (e.path().filename().string().rfind("latency", 0) != 0) continue;
      // Each line: client, transaction, latency in microseconds, script, epoch seconds, microseconds.
      std::ifstream log(e.path());
      long long client = 0, transaction = 0, micros = 0, script = 0, epoch = 0, epochMicros = 0;
      // Converted to nanoseconds so that PercentileUs serves both benchmarks, and capped at what
      // 32 bits hold, about 4.29 seconds. Reading ends at the first line that is not six numbers.
      while (log >> client >> transaction >> micros >> script >> epoch >> epochMicros)
        latencyNs.push_back(uint32_t(std::min<long long>(micros * 1000, UINT32_MAX)));
      // The next run uses the same prefix, so a log left here would be mixed into its latencies.
      fs::remove(e.path(), ignored);
    }
    figures.P50Us = PercentileUs(latencyNs, 0.50);
    figures.P99Us = PercentileUs(latencyNs, 0.99);
    figures.ServerCpuPercent = (cpuAfter - cpuBefore) / figures.Seconds * 100;
    figures.ServerPeakMb = double(peakKb.load()) / 1024;
    return figures;
  }

  std::string Folder;
  uint16_t Port = 0;
  int Postmaster = 0;

 private:
  // Prefixes the path with the change of user when one is set, so callers need not know whether
  // they run as root.
  std::string Program(const char* name) const { return FAs + FBin + "/" + name; }
  std::string Target() const { return " -h 127.0.0.1 -p " + std::to_string(Port) + " -U postgres postgres"; }
  // Output goes to the folder's log (or to `output`): only the figures reach the benchmark's own.
  bool Run(const std::string& command, const std::string& output = std::string()) const {
    const std::string to = output.empty() ? " >> " + Folder + "/steps.log" : " > " + output;
    return std::system((command + to + " 2>> " + Folder + "/steps.log").c_str()) == 0;
  }
  // Returns false so that a failing step can set its message and leave in one statement.
  static bool Fail(const std::string& what, std::string& error) {
    error = what;
    return false;
  }

  std::string FBin;
  std::string FAs;
  bool FStarted = false;
};

}  // namespace

// A machine without PostgreSQL is no failure: a comment line says so and the result is true. A
// cluster that cannot start or a run that fails ends the comparison with false.
bool RunPgbenchBeside(const TServerBenchOptions& options, std::FILE* out, std::FILE* err) {
  const std::string binaries = FindBinaries();
  if (binaries.empty()) {
    std::fprintf(out, "# PostgreSQL is not installed (apt-get install postgresql): no pgbench figures\n");
    return true;
  }
  // pgbench's table grows by 100,000 rows a scale step; its run by whole seconds.
  const int scale = std::max(1, int(std::lround(double(options.Rows) / 100000)));
  // Rounded up, so 0.5 runs for 1 second and 2.3 for 3.
  const int seconds = std::max(1, int(std::ceil(options.Seconds)));
  const int most = *std::max_element(options.Clients.begin(), options.Clients.end());
  TScratchCluster cluster(binaries);
  std::string error;
  // Ten connections more than the largest client count, so 64 clients get a limit of 74.
  if (!cluster.Start(most + 10, scale, error)) {
    std::fprintf(err, "zdb-server-bench: PostgreSQL: %s\n", error.c_str());
    return false;
  }
  for (const bool prepared : {false, true}) {
    // The version is the name of the folder above bin, for example 16 in
    // /usr/lib/postgresql/16/bin.
    std::fprintf(out, "# PostgreSQL (%s), pgbench -S on %d rows, %s queries, %d s per client count\n",
                 fs::path(binaries).parent_path().filename().c_str(), scale * 100000,
                 prepared ? "prepared" : "simple", seconds);
    PrintFiguresHeader(out);
    for (const int clients : options.Clients) {
      const TRunFigures f = cluster.Bench(clients, seconds, prepared, error);
      // A successful Start leaves the message empty, so any text here comes from the run just
      // made, and its figures are not printed.
      if (!error.empty()) {
        std::fprintf(err, "zdb-server-bench: PostgreSQL: %s\n", error.c_str());
        return false;
      }
      PrintFiguresLine(out, clients, f);
    }
  }
  return true;
}
