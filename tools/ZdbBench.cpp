// zdbbench [COUNT] [--median N] [--sqlite-tuned] [--only REGEX]: the same work through this engine and
// through SQLite, timed side by side; with --median each side runs N times and every line shows its
// median; --sqlite-tuned adds SQLite as its users tune it, and the engine tuned to match it (reads
// through file views), as two more sides whose ratio is a column of its own; --only times the lines whose names the expression finds a match in, and skips the others (a
// profile of one line need not run them all).
// Each run of a side is a process of its own, so that the memory it ends with is its own to count.
// zdbbench [COUNT] --audit [--sqlite-tuned]: the engine's side alone (tuned, with the flag), each line
// once, with the system calls its files made.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/sys/MemoryPolicies.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Strings.h"
#include "tools/ZdbBenchEngine.h"
#include "tools/ZdbBenchSqlite.h"
#include "tools/ZdbBenchWork.h"

namespace {

constexpr const char* Usage =
    "usage: zdbbench [COUNT] [--median N] [--sqlite-tuned] [--only REGEX] | zdbbench [COUNT] --audit [--sqlite-tuned]\n"
    "       [--only REGEX]\n"
    "       (COUNT at least 1, 1000000 by default; N at least 1; REGEX picks lines by their names)\n";

void RemoveFolder(const std::string& path) {
  std::vector<OsFileInfo> entries;
  OsListFolder(path + OS_PATH_DELIMITER + "*", entries);
  for (const OsFileInfo& e : entries) OsDeleteFile(path + OS_PATH_DELIMITER + e.Name);
  OsRemoveDirectory(path);
}

// Removed whatever happens.
struct TFolder {
  explicit TFolder(std::string path) : Path(std::move(path)) { OsCreateDirectory(Path); }
  ~TFolder() { RemoveFolder(Path); }
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;
  const std::string Path;
};

// Anonymous resident memory in KiB, as the kernel counts it: the heap and caches, not the program
// or mapped files.
Int64 RssAnonKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::strtoll(line.c_str() + 8, nullptr, 10);
  return -1;
}

struct TSideRun {
  TSideTimes Times;
  Int64 RssAnonKiB = -1;
};

void WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) throw std::runtime_error("could not report a side's figures");
    p += n, size -= size_t(n);
  }
}

// The side's figures travel back through a pipe; the child ends through exit() so that the engine
// closes its files as it would at the end of a program.
TSideRun RunInChild(const std::function<TSideTimes()>& side) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("could not make a pipe for a side");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("could not start a side's process");
  if (pid == 0) {
    close(fds[0]);
    int code = 0;
    try {
      const TSideTimes times = side();
      const Int64 rss = RssAnonKiB();
      WriteAll(fds[1], times.Seconds.data(), times.Seconds.size() * sizeof(double));
      WriteAll(fds[1], times.Rows.data(), times.Rows.size() * sizeof(Int64));
      WriteAll(fds[1], times.Values.data(), times.Values.size() * sizeof(Int64));
      WriteAll(fds[1], &rss, sizeof rss);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zdbbench: %s\n", e.what());
      code = 1;
    }
    close(fds[1]);
    std::exit(code);
  }
  close(fds[1]);
  std::vector<char> bytes;
  char chunk[4096];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) != 0;) {
    if (n < 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  TSideRun run;
  const size_t seconds = run.Times.Seconds.size() * sizeof(double);
  const size_t rows = run.Times.Rows.size() * sizeof(Int64);
  const size_t values = run.Times.Values.size() * sizeof(Int64);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() != seconds + rows + values + sizeof(Int64))
    throw std::runtime_error("a side's process failed");
  std::memcpy(run.Times.Seconds.data(), bytes.data(), seconds);
  std::memcpy(run.Times.Rows.data(), bytes.data() + seconds, rows);
  std::memcpy(run.Times.Values.data(), bytes.data() + seconds + rows, values);
  std::memcpy(&run.RssAnonKiB, bytes.data() + seconds + rows + values, sizeof(Int64));
  return run;
}

// The engine's side only: the other keeps its library's defaults. Tuned, as tuned SQLite maps its
// file, the engine reads its files through views.
void ConfigureEngine(bool tuned = false) {
  OsApplyMemoryPolicy(EngineMemoryPolicy());
  TDataEngine* e = Engine();
  e->SetMaxTableDataBufferSize(CacheKiB / 2 * 1024);
  e->SetMaxTableIndexBufferSize(CacheKiB / 2 * 1024);
  e->SetMappedReads(tuned);
  e->Activate("zdb.lck");
}

void PrintAudit(Integer count, bool tuned, const std::vector<TAuditLine>& lines) {
  std::printf("zdbbench --audit: %d records, system calls of the engine's files%s, each line run once\n", count,
              tuned ? " (tuned: reads through file views)" : "");
  std::printf("%-46s %10s %10s %10s %10s %8s %8s %12s\n", "work", "rows", "reads", "writes", "locks", "syncs", "sizes",
              "calls/row");
  for (const TAuditLine& l : lines) {
    const OsCallCounts& c = l.Calls;
    const uint64_t all = c.Reads + c.Writes + c.Locks + c.Syncs + c.Sizes;
    // A line whose rows are not counted (building an index) shows its calls alone.
    const std::string rows = l.Rows >= 0 ? std::to_string(l.Rows) : "-";
    char perRow[32] = "-";
    if (l.Rows > 0) std::snprintf(perRow, sizeof perRow, "%.4f", double(all) / double(l.Rows));
    std::printf("%-46s %10s %10llu %10llu %10llu %8llu %8llu %12s\n", l.Name.c_str(), rows.c_str(),
                (unsigned long long)c.Reads, (unsigned long long)c.Writes, (unsigned long long)c.Locks,
                (unsigned long long)c.Syncs, (unsigned long long)c.Sizes, perRow);
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A side whose rows or values differ from the engine's did other work: no time of that run means
// anything.
void CheckSameWork(const TSideTimes& engine, const TSideTimes& other, const char* otherName, const TBenchWork& work) {
  for (int l = 0; l < blLineCount; ++l) {
    const size_t at = size_t(l);
    const bool rows = engine.Rows[at] != other.Rows[at];
    if (!rows && engine.Values[at] == other.Values[at]) continue;
    const std::vector<Int64>& a = rows ? engine.Rows : engine.Values;
    const std::vector<Int64>& b = rows ? other.Rows : other.Values;
    throw std::runtime_error("the engine and " + std::string(otherName) + " did different work on '" +
                             BenchLineName(TBenchLine(l), work) + "': " + (rows ? "rows " : "value ") +
                             std::to_string(a[at]) + " against " + std::to_string(b[at]));
  }
}

struct TSideSeconds {
  std::vector<std::vector<double>> Seconds = std::vector<std::vector<double>>(blLineCount);
  Int64 RssAnonKiB = 0;
  void Add(const TSideRun& run) {
    for (int l = 0; l < blLineCount; ++l) Seconds[size_t(l)].push_back(run.Times.Seconds[size_t(l)]);
    RssAnonKiB = std::max(RssAnonKiB, run.RssAnonKiB);
  }
  double At(int line) const { return Median(Seconds[size_t(line)]); }
};

struct TWorst {
  double Ratio = 0;
  std::string Name;
  void See(double ratio, const std::string& name) {
    if (ratio > Ratio) Ratio = ratio, Name = name;
  }
};

struct TBenchArgs {
  Integer Count = 1000000;
  Integer Runs = 1;
  bool Audit = false;
  bool Tuned = false;
  std::string Only;
};

// False on anything the usage does not allow.
bool ParseArgs(int argc, char** argv, TBenchArgs& args) {
  bool counted = false, medianGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--median" && !args.Audit && i + 1 < argc && TryStrToInt(argv[i + 1], args.Runs) && args.Runs >= 1) {
      medianGiven = true;
      ++i;
    } else if (a == "--sqlite-tuned" && !args.Tuned) {
      args.Tuned = true;
    } else if (a == "--only" && args.Only.empty() && i + 1 < argc && argv[i + 1][0] != 0) {
      args.Only = argv[++i];
    } else if (a == "--audit" && !medianGiven && !args.Audit) {
      args.Audit = true;
    } else if (!counted && TryStrToInt(a, args.Count) && args.Count >= 1) {
      counted = true;
    } else {
      return false;
    }
  }
  return true;
}

void PickLines(TBenchWork& work, const std::string& only) {
  const std::regex pattern(only);
  bool any = false;
  for (int l = 0; l < blLineCount; ++l) {
    work.Wanted[size_t(l)] = std::regex_search(BenchLineName(TBenchLine(l), work), pattern);
    any = any || work.Wanted[size_t(l)];
  }
  if (!any) throw std::runtime_error("no line's name matches '" + only + "'");
}

struct TBenchSides {
  TSideSeconds Engine, Lite, TunedEngine, TunedLite;
};

TBenchSides RunSides(const TBenchArgs& args, const std::string& base, const TBenchWork& work) {
  TBenchSides sides;
  for (Integer run = 0; run < args.Runs; ++run) {
    const std::string suffix = std::to_string(run);
    const TFolder engineFolder(base + "/engine" + suffix), liteFolder(base + "/sqlite" + suffix);
    const TSideRun engineRun = RunInChild([&] {
      ConfigureEngine();
      return RunEngineBench(engineFolder.Path, work);
    });
    const TSideRun liteRun = RunInChild([&] { return RunSqliteBench(liteFolder.Path, work, false); });
    CheckSameWork(engineRun.Times, liteRun.Times, "SQLite", work);
    sides.Engine.Add(engineRun);
    sides.Lite.Add(liteRun);
    if (args.Tuned) {
      const TFolder tunedEngineFolder(base + "/enginetuned" + suffix);
      const TSideRun tunedEngineRun = RunInChild([&] {
        ConfigureEngine(true);
        return RunEngineBench(tunedEngineFolder.Path, work);
      });
      CheckSameWork(engineRun.Times, tunedEngineRun.Times, "the tuned engine", work);
      sides.TunedEngine.Add(tunedEngineRun);
      const TFolder tunedFolder(base + "/tuned" + suffix);
      const TSideRun tunedRun = RunInChild([&] { return RunSqliteBench(tunedFolder.Path, work, true); });
      CheckSameWork(engineRun.Times, tunedRun.Times, "tuned SQLite", work);
      sides.TunedLite.Add(tunedRun);
    }
  }
  return sides;
}

void PrintLines(const TBenchArgs& args, const TBenchWork& work, const TBenchSides& sides) {
  std::printf("zdbbench: %d records, %d KiB of cache on each side, %s\n", args.Count, CacheKiB,
              args.Runs == 1 ? "one run" : ("median of " + std::to_string(args.Runs) + " runs").c_str());
  std::printf("%-50s %12s %12s %8s", "work (time per repetition)", "engine ms", "sqlite ms", "ratio");
  if (args.Tuned) std::printf(" %15s %15s %8s", "engine tuned ms", "sqlite tuned ms", "ratio");
  std::printf("\n");
  TWorst worst, worstTuned;
  for (int l = 0; l < blLineCount; ++l) {
    if (!work.Wants(TBenchLine(l))) continue;
    const std::string name = BenchLineName(TBenchLine(l), work);
    const double a = sides.Engine.At(l), b = sides.Lite.At(l);
    const double ratio = b > 0 ? a / b : 0;
    std::printf("%-50s %12.3f %12.3f %8.2f", name.c_str(), a * 1000, b * 1000, ratio);
    worst.See(ratio, name);
    if (args.Tuned) {
      const double t = sides.TunedEngine.At(l), c = sides.TunedLite.At(l);
      const double tunedRatio = c > 0 ? t / c : 0;
      std::printf(" %15.3f %15.3f %8.2f", t * 1000, c * 1000, tunedRatio);
      worstTuned.See(tunedRatio, name);
    }
    std::printf("\n");
  }
  std::printf("worst ratio %.2f (%s)\n", worst.Ratio, worst.Name.c_str());
  if (args.Tuned)
    std::printf("worst ratio of the tuned engine against tuned SQLite %.2f (%s)\n", worstTuned.Ratio,
                worstTuned.Name.c_str());
}

// The work's own tables (shared by both sides from the parent) are counted on both.
void PrintMemory(const TBenchArgs& args, const TBenchSides& sides) {
  const auto mib = [](Int64 kib) { return double(kib) / 1024; };
  std::printf(
      "anonymous resident memory at the end of a side (RssAnon, largest run): engine %.1f MiB, "
      "sqlite %.1f MiB, ratio %.2f",
      mib(sides.Engine.RssAnonKiB), mib(sides.Lite.RssAnonKiB),
      sides.Lite.RssAnonKiB > 0 ? double(sides.Engine.RssAnonKiB) / double(sides.Lite.RssAnonKiB) : 0.0);
  if (args.Tuned)
    std::printf(", tuned engine %.1f MiB, tuned sqlite %.1f MiB", mib(sides.TunedEngine.RssAnonKiB),
                mib(sides.TunedLite.RssAnonKiB));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  TBenchArgs args;
  if (!ParseArgs(argc, argv, args)) {
    std::fputs(Usage, stderr);
    return 2;
  }
  const std::string base = OsGetTempDirectory() + "zdbbench-" + std::to_string(OsGetProcessId());
  int status = 0;
  try {
    const TFolder folder(base);
    TBenchWork work = MakeBenchWork(args.Count, base);
    if (!args.Only.empty()) PickLines(work, args.Only);
    if (args.Audit) {
      const TFolder engineFolder(base + "/engine");
      ConfigureEngine(args.Tuned);
      PrintAudit(args.Count, args.Tuned, RunEngineAudit(engineFolder.Path, work));
      return 0;
    }
    const TBenchSides sides = RunSides(args, base, work);
    PrintLines(args, work, sides);
    PrintMemory(args, sides);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zdbbench: FAILED: %s\n", e.what());
    status = 1;
  }
  return status;
}
