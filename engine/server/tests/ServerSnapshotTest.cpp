// Two sessions of one server on one table: the reader's statements and block reads see each of
// the writer's commits whole or not at all.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "DataServerTestSupport.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/server/DatabaseRights.h"
#include "engine/sql/tests/SnapshotWorkload.h"
#include "platform/os/OsFileSystem.h"

using namespace dataservertest;

namespace snapshotwork {
namespace {

TEST(ServerSnapshotTest, AReadingSessionSeesWholeCommitsOfAWritingOne) {
  TServerHarness h;
  if (!h.Engine.Active) h.Engine.Activate("zdb.lck");
  if (!h.ClientEngine.Active) h.ClientEngine.Activate("client.lck");
  h.SetConfig([&](TServerConfigValues& values, TStringList&, TStringList&) { values.TempDirectory = h.Folder / "tmp"; });
  bool failed = false;
  for (const char* name : {"sales", "tmp"}) OsCreateDirectory(h.Folder / name);
  ASSERT_TRUE(h.Config().AddDatabase("Sales", "", h.Folder / "sales", failed));
  ASSERT_TRUE(h.Config().AddUser("Writer", "pw", "", false, 10));
  ASSERT_TRUE(h.Config().AddDatabaseUser("Sales", "Writer", AllDatabaseRights));
  std::vector<std::unique_ptr<TDataSession>> clients;
  auto open = [&] {
    clients.push_back(h.NewClient("Writer", "pw"));
    clients.back()->GetLink().Connect();
    clients.back()->GetLink().Login();
    return clients.back()->OpenDataDirectory("Sales", "", false, false, false);
  };
  TDataDirectory* writing = open();
  TDataDirectory* readingDir = open();
  Create(writing);

  // The writer starts once the reader has read everything once, so that reads overlap its
  // commits however the threads are scheduled.
  std::atomic<bool> reading{false}, done{false};
  std::string writerError;
  std::thread writer([&] {
    try {
      TServerHarness::WaitUntil([&] { return reading.load(); });
      for (Integer step = 1; step <= kCommits; ++step) Rewrite(writing, step);
    } catch (const std::exception& e) {
      writerError = e.what();
    }
    done = true;
  });
  TDataCursor reader(readingDir, false);
  reader.SetTableName("pairs");
  reader.OpenCursor();
  Integer rounds = 0;
  while (!done && !HasFailure()) {
    ++rounds;
    EXPECT_EQ(EngineErrorCodeOf([&] { ReadAll(reader, readingDir); }), 0);
    reading = true;
  }
  reading = true;
  writer.join();
  EXPECT_EQ(writerError, "");
  EXPECT_GT(rounds, 1);
  ReadAll(reader, readingDir);
  reader.CloseCursor(true);
}

}  // namespace
}  // namespace snapshotwork
