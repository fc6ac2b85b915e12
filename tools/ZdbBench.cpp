// zdbbench [COUNT] [--median N]: the same work through this engine and through SQLite, timed
// side by side; with --median each side runs N times and every line shows its median.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/DataEngine.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Strings.h"
#include "tools/ZdbBenchEngine.h"
#include "tools/ZdbBenchSqlite.h"
#include "tools/ZdbBenchWork.h"

namespace {

constexpr const char* Usage = "usage: zdbbench [COUNT] [--median N]   (COUNT at least 1, 1000000 by default; N at least 1)\n";

void RemoveFolder(const std::string& path) {
  std::vector<OsFileInfo> entries;
  OsListFolder(path + OS_PATH_DELIMITER + "*", entries);
  for (const OsFileInfo& e : entries) OsDeleteFile(path + OS_PATH_DELIMITER + e.Name);
  OsRemoveDirectory(path);
}

// A folder of its own for each run, removed after it whatever happens.
template <class TRun>
TSideTimes InFolder(const std::string& path, TRun run) {
  OsCreateDirectory(path);
  struct TRemove {
    const std::string& Path;
    ~TRemove() { RemoveFolder(Path); }
  } remove{path};
  return run(path);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  Integer count = 1000000;
  Integer runs = 1;
  bool counted = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--median" && i + 1 < argc && TryStrToInt(argv[i + 1], runs) && runs >= 1) {
      ++i;
    } else if (!counted && TryStrToInt(a, count) && count >= 1) {
      counted = true;
    } else {
      std::fputs(Usage, stderr);
      return 2;
    }
  }
  const std::string base = OsGetTempDirectory() + "zdbbench-" + std::to_string(OsGetProcessId());
  int status = 0;
  try {
    TDataEngine* e = Engine();
    e->SetMaxTableDataBufferSize(CacheKiB / 2 * 1024);
    e->SetMaxTableIndexBufferSize(CacheKiB / 2 * 1024);
    e->Activate("zdb.lck");
    OsCreateDirectory(base);
    struct TRemove {
      const std::string& Path;
      ~TRemove() { RemoveFolder(Path); }
    } remove{base};
    const TBenchWork work = MakeBenchWork(count, base);
    std::vector<std::vector<double>> engine(blLineCount), lite(blLineCount);
    for (Integer run = 0; run < runs; ++run) {
      const std::string suffix = std::to_string(run);
      const TSideTimes a = InFolder(base + "/engine" + suffix, [&](const std::string& f) { return RunEngineBench(f, work); });
      const TSideTimes b = InFolder(base + "/sqlite" + suffix, [&](const std::string& f) { return RunSqliteBench(f, work); });
      for (int l = 0; l < blLineCount; ++l) {
        if (a.Rows[size_t(l)] != b.Rows[size_t(l)])
          throw std::runtime_error("the sides did different work on '" + BenchLineName(TBenchLine(l), work) + "': " +
                                   std::to_string(a.Rows[size_t(l)]) + " rows against " + std::to_string(b.Rows[size_t(l)]));
        engine[size_t(l)].push_back(a.Seconds[size_t(l)]);
        lite[size_t(l)].push_back(b.Seconds[size_t(l)]);
      }
    }
    std::printf("zdbbench: %d records, %d KiB of cache on each side, %s\n", count, CacheKiB,
                runs == 1 ? "one run" : ("median of " + std::to_string(runs) + " runs").c_str());
    std::printf("%-40s %12s %12s %8s\n", "work (time per repetition)", "engine ms", "sqlite ms", "ratio");
    double worst = 0;
    std::string worstName;
    for (int l = 0; l < blLineCount; ++l) {
      const std::string name = BenchLineName(TBenchLine(l), work);
      const double a = Median(engine[size_t(l)]), b = Median(lite[size_t(l)]);
      const double ratio = b > 0 ? a / b : 0;
      std::printf("%-40s %12.3f %12.3f %8.2f\n", name.c_str(), a * 1000, b * 1000, ratio);
      if (ratio > worst) worst = ratio, worstName = name;
    }
    std::printf("worst ratio %.2f (%s)\n", worst, worstName.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zdbbench: %s\n", e.what());
    status = 1;
  }
  return status;
}
