// A statement reads each table under one read lock: another process's or session's commits
// never show half done, and a scan costs system calls by the page, not by the record.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/sql/tests/SnapshotWorkload.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/os/testsupport/FileCallCounts.h"
#include "platform/os/testsupport/WaitUntil.h"

namespace snapshotwork {
namespace {

const char* const kWriterVariable = "ZDB_SNAPSHOT_WRITER_CHILD";
// Made by the reader after its first round: the writer starts then, so that reads overlap its
// commits however the two processes are scheduled.
const char* const kReadingFile = "reading";

class ReadSnapshotTest : public EngineFixture {};

// Each statement reads the tables many times their data cache. A read from disk used to re-read
// the table's header and take and drop the read lock: those are now once per statement, and a
// scan in physical order reads its records by the block.
TEST_F(ReadSnapshotTest, StatementsCheckAndLockOncePerTable) {
  RunSql(Dir, "CREATE TABLE wide (id INTEGER, val INTEGER, pad VARCHAR(120), PRIMARY KEY (id))");
  struct TCase {
    const char* Sql;
    bool ByBlock;
  } const cases[] = {
      {"SELECT id FROM wide WHERE val = 3", true},
      {"SELECT id FROM wide WHERE id >= 10 AND val <> 3", false},
      {"SELECT a.id FROM wide a INNER JOIN wide b ON a.id = b.id WHERE b.val = 5", false},
      // A range of the key filters the scan: its records, in one physical run, still come by the block.
      {"SELECT COUNT(*), SUM(val) FROM wide WHERE id >= 100 AND id <= 900", true},
  };
  for (Integer id = 1; id <= 16; ++id)
    RunSql(Dir, "INSERT INTO wide (id, val, pad) VALUES (" + std::to_string(id) + ", " + std::to_string(id % 7) +
                    ", '" + std::string(100, 'p') + "')");
  Integer rows = 16;
  std::vector<std::pair<uint64_t, uint64_t>> fewer;
  for (Integer total : {1024, 4096}) {
    for (; rows < total; rows *= 2)
      RunSql(Dir, "INSERT INTO wide (id, val, pad) SELECT id + " + std::to_string(rows) + ", val, pad FROM wide");
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].Sql + std::string(" over ") + std::to_string(total) + " rows");
      TFileCallCounts counts(Folder.Path());
      TQueryStatement s(Dir);
      s.Prepare(cases[i].Sql);
      String plan;
      s.Execute({}, false, plan);
      const std::pair<uint64_t, uint64_t> checks{counts.HeaderReads(), counts.Locks()};
      EXPECT_LE(checks.first, 24u);
      EXPECT_LE(checks.second, 12u);
      if (cases[i].ByBlock) {
        EXPECT_LE(counts.Reads(), uint64_t(total / 25));
      }
      if (total == 1024) {
        fewer.push_back(checks);
      } else {
        EXPECT_EQ(checks, fewer[i]);
      }
    }
  }
}

#ifndef _WIN32

// The writer: a process of its own, so that its locks are another process's.
TEST(ReadSnapshotChild, DISABLED_Writer) {
  std::string folder;
  if (!OsGetEnvironmentVariable(kWriterVariable, folder)) return;  // selected only by a parent
  int code = 2;
  try {
    TTestDatabase db(folder, 200, 10);
    WaitUntil([&] { return OsFileExists(folder + "/" + kReadingFile); });
    for (Integer step = 1; step <= kCommits; ++step) Rewrite(db.Dir, step);
    code = 0;
  } catch (const std::exception& e) {
    fprintf(stderr, "writer: %s\n", e.what());
  }
  std::exit(code);
}

bool StartWriter(OsProcess& writer, const std::string& folder) {
  if (!OsSetEnvironmentVariable(kWriterVariable, folder)) return false;
  const bool started =
      writer.Start(OsGetExecutablePath(), {"--gtest_filter=ReadSnapshotChild.DISABLED_Writer", "--gtest_also_run_disabled_tests"});
  OsUnsetEnvironmentVariable(kWriterVariable);
  return started;
}

// The rows the other process rewrote hold its last versions.
void CheckLastVersions(TDataDirectory* dir) {
  for (const TRow& row : ReadBySelect(dir))
    if (row.Id <= kMoved) {
      EXPECT_EQ(row.Qty, 100 + kCommits - (kCommits - row.Id + 1) % kMoved) << row.Id;
    }
}

TEST_F(ReadSnapshotTest, ReadersSeeWholeCommitsOfAnotherProcess) {
  Create(Dir);
  OsProcess writer;
  ASSERT_TRUE(StartWriter(writer, Folder.Path()));

  TDataCursor reader(Dir, false);
  reader.SetTableName("pairs");
  reader.OpenCursor();
  int code = -1;
  Integer rounds = 0;
  while (!writer.Wait(0, code)) {
    ++rounds;
    EXPECT_EQ(EngineErrorCodeOf([&] { ReadAll(reader, Dir); }), 0);
    if (rounds == 1) std::ofstream(Folder / kReadingFile);
    if (HasFailure()) {
      writer.Kill();
      writer.Wait(-1, code);
      break;
    }
  }
  ASSERT_EQ(code, 0) << "the writer failed";
  EXPECT_GT(rounds, 1);
  ReadAll(reader, Dir);
  CheckLastVersions(Dir);
  reader.CloseCursor(true);
}

// Sessions of this process that share the table's disk images read beside a writer of this
// process and one of another: whatever comes from the shared images is of the state each
// statement started in, never a page from before a commit it sees.
TEST_F(ReadSnapshotTest, SessionsSharingImagesSeeWholeCommitsOfThisProcessAndAnother) {
  TScopedEngineSettings settings(*ActiveEngine());
  settings.Limits([](TEngineLimits& l) { l.SharedPageCacheSize = 4u << 20; });
  Create(Dir);
  OsProcess writer;
  ASSERT_TRUE(StartWriter(writer, Folder.Path()));

  std::atomic<bool> done{false};
  std::string localError;
  std::thread local([&] {
    try {
      TTestDatabase db(Folder.Path(), 200, 10);
      for (Integer step = 1; step <= kCommits && !done; ++step) RewriteOther(db.Dir, step);
    } catch (const std::exception& e) {
      localError = e.what();
    }
  });
  std::atomic<Integer> otherRounds{0};
  std::thread other([&] {
    TTestDatabase db(Folder.Path());
    TDataCursor reader(db.Dir, false);
    reader.SetTableName("pairs");
    reader.OpenCursor();
    while (!done) {
      EXPECT_EQ(EngineErrorCodeOf([&] { ReadAll(reader, db.Dir); }), 0);
      ++otherRounds;
    }
    reader.CloseCursor(true);
  });

  TDataCursor reader(Dir, false);
  reader.SetTableName("pairs");
  reader.OpenCursor();
  int code = -1;
  Integer rounds = 0;
  while (!writer.Wait(0, code)) {
    ++rounds;
    EXPECT_EQ(EngineErrorCodeOf([&] { ReadAll(reader, Dir); }), 0);
    if (rounds == 1) std::ofstream(Folder / kReadingFile);
    if (HasFailure()) {
      writer.Kill();
      writer.Wait(-1, code);
      break;
    }
  }
  done = true;
  local.join();
  other.join();
  ASSERT_EQ(code, 0) << "the writer failed";
  EXPECT_EQ(localError, "");
  EXPECT_GT(rounds, 1);
  EXPECT_GT(otherRounds.load(), 0);
  ReadAll(reader, Dir);
  CheckLastVersions(Dir);
  reader.CloseCursor(true);
}

#endif

}  // namespace
}  // namespace snapshotwork
