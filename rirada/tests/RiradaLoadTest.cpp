// Many clients at once against the server program. The suite runs 200 sessions; set
// ZDB_LOAD_SESSIONS and ZDB_LOAD_ROUNDS for a longer run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "RiradaProcess.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/StringList.h"

#ifndef _WIN32
#include <dirent.h>

namespace {

constexpr Integer TableRecords = 1000;

// Anything that doesn't parse to a positive number counts as not set: a missing variable, "abc",
// "0" and "-5" all give `fallback`, while "500" gives 500.
int EnvCount(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

// What /proc says of the server process.
struct TProcessFacts {
  int Threads = 0;
  int OpenFiles = 0;
  long ResidentKb = 0;
};

// Takes one sample, so callers compare two of them, one from before the load and one from after.
// Whatever can't be read keeps its 0.
TProcessFacts FactsOf(intptr_t pid) {
  TProcessFacts facts;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The number starts behind the 8 characters of "Threads:"; atoi skips the blanks in between.
    // The VmRSS line works the same way with 6 characters, and its value is in kB.
    if (line.rfind("Threads:", 0) == 0) facts.Threads = std::atoi(line.c_str() + 8);
    if (line.rfind("VmRSS:", 0) == 0) facts.ResidentKb = std::atol(line.c_str() + 6);
  }
  // Each entry of the fd folder is one open descriptor of the server, sockets included. The names
  // "." and ".." are no descriptors and are left out.
  if (DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++facts.OpenFiles;
    closedir(dir);
  }
  return facts;
}

// The order of the fields matters: SetUp fills them by position, Id as descriptor 0 and Name as
// descriptor 1.
TTableCreateParams ItemsTable() {
  TTableCreateParams p;
  TFieldDesc id;
  id.FieldNo = 1;
  id.FieldName = "Id";
  id.DataType = FIELD_TYPE_INTEGER;
  TFieldDesc name;
  name.FieldNo = 2;
  name.FieldName = "Name";
  name.DataType = FIELD_TYPE_STRING;
  name.Size = 20;
  p.Fields = {id, name};
  p.Indexes = {DefaultPrimaryIndexDesc()};
  return p;
}

// SetUp brings up a server that holds one user, one database and one filled table before the test
// body runs. If the server doesn't start, the ASSERT there ends SetUp and the body is skipped. The
// process belongs to the fixture, so its destructor ends a server that a failed test left running.
class RiradaLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rirada.ClientEngine.Active) rirada.ClientEngine.Activate(rirada.Folder / "client.lck");
    ASSERT_TRUE(rirada.Start());
    auto admin = rirada.NewClient(true);
    admin->GetLink().Connect();
    admin->GetLink().Login();
    TStringList all, none;
    all.Add("*");
    // A fresh server allows 100 connections, too few for the default 200 sessions. This 250 and
    // the user's own 250 below are both ceilings for ZDB_LOAD_SESSIONS, so a larger run needs both
    // raised.
    admin->GetLink().ModifyRemoteConfig(false, 250, 300, 30, 43200, 64, "", all, none);
    // One user for every client: its own limit must allow them all too.
    admin->GetLink().AddRemoteUser("loader", "pw", "", false, 250);
    admin->GetLink().Logout();
    // The database and its table are made through the ports, as any client would.
    OsCreateDirectory(rirada.Folder / "load");
    // Comes after the folder and the user were made, because the database points to the one and
    // its access entry names the other.
    AddDatabase();
    auto writer = rirada.NewClient(false, "loader", "pw");
    writer->GetLink().Connect();
    writer->GetLink().Login();
    TDataDirectory* database = writer->OpenDataDirectory("Load", "", false, false, false);
    {
      // The block ends this exclusive cursor before the next one opens the same table to fill it.
      TDataCursor maker(database, false);
      maker.SetOpenOptions({.TableName = "items", .Exclusive = true});
      maker.CreateTable(ItemsTable(), nullptr, TTextCharSet(), TTextCharSet(), false);
    }
    {
      TDataCursor items(database, false);
      items.SetTableName("items");
      items.OpenCursor();
      std::vector<Byte> record(items.GetRecordSize());
      for (Integer i = 1; i <= TableRecords; ++i) {
        // The buffer is used again for each record, so it is cleared first and nothing of the
        // previous one stays behind. The longest name, "item 1000", has 9 characters and fits the
        // field's 20.
        std::fill(record.begin(), record.end(), 0);
        PutIntegerField(items.GetFieldDescs()[0], record.data(), i);
        PutStringField(items.GetFieldDescs()[1], record.data(), "item " + std::to_string(i), 0);
        items.AppendRecord(record.data(), {.Reposition = true});
      }
      items.CloseCursor(true);
    }
    writer->CloseDataDirectory(database, false);
    writer->GetLink().Logout();
  }

  void AddDatabase() {
    auto admin = rirada.NewClient(true);
    admin->GetLink().Connect();
    admin->GetLink().Login();
    admin->GetLink().AddRemoteDatabase("Load", "", rirada.Folder / "load");
    admin->GetLink().AddRemoteDatabaseUser("Load", "loader", 2047);
    admin->GetLink().Logout();
  }

  // The -1 can't be mistaken for the 0 of an idle server.
  struct TCounters {
    Integer Sessions = -1;
    Integer Connected = -1;
  };
  // Logs in anew for each reading. The test expects 0 sessions while this administrator is
  // connected, so the administration login isn't part of the count.
  TCounters Counters() {
    auto admin = rirada.NewClient(true);
    admin->GetLink().Connect();
    admin->GetLink().Login();
    TCounters c{admin->GetLink().GetRemoteSessionCount(), admin->GetLink().GetRemoteConnectedSessionCount()};
    admin->GetLink().Logout();
    return c;
  }

  TRiradaProcess rirada;
};

TEST_F(RiradaLoad, ManySessionsReadATableAtOnceAndTheServerReturnsToIdle) {
  const int sessions = EnvCount("ZDB_LOAD_SESSIONS", 200);
  const int rounds = EnvCount("ZDB_LOAD_ROUNDS", 1);
  // The baseline is taken after SetUp logged its own clients out and before the first thread
  // starts; the limits at the end are all relative to it.
  const TProcessFacts idle = FactsOf(rirada.Id());
  std::atomic<int> failures{0}, completed{0};
  std::atomic<long long> recordsRead{0};
  std::mutex firstErrorLock;
  std::string firstError;
  const auto started = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::thread> clients;
    for (int i = 0; i < sessions; ++i)
      clients.emplace_back([&] {
        // An exception that left the thread's function would end the whole test program, so each
        // client catches its own and only counts it. The text of the first one is kept for the
        // message of the failure check.
        try {
          // Every thread has a session, a database handle and a cursor of its own; only the
          // counters and the first error are shared, as atomics and under the lock.
          auto session = rirada.NewClient(false, "loader", "pw");
          session->GetLink().Connect();
          session->GetLink().Login();
          TDataDirectory* database = session->OpenDataDirectory("Load", "", false, false, false);
          {
            TDataCursor items(database, false);
            items.SetTableName("items");
            items.SetReadAheadCount(100);
            items.OpenCursor();
            std::vector<Byte> record(items.GetRecordSize());
            items.SetToBegin();
            // Any result other than 0 ends the scan, whatever its reason. A scan that stopped
            // early shows up in the total of records below.
            long long count = 0;
            while (items.GetNextRecord(record.data()) == 0) ++count;
            recordsRead += count;
            items.CloseCursor(true);
          }
          session->CloseDataDirectory(database, false);
          session->GetLink().Logout();
          // Reached only after the logout, so a client that fails at any step is counted in
          // `failures` and not here.
          ++completed;
        } catch (const std::exception& e) {
          ++failures;
          std::lock_guard<std::mutex> guard(firstErrorLock);
          if (firstError.empty()) firstError = e.what();
        }
      });
    // A round ends with all of its clients, so no more than `sessions` of them run at once,
    // however many rounds there are.
    for (std::thread& t : clients) t.join();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The time goes into the test report only; no limit is checked.
  RecordProperty("seconds", std::to_string(seconds));
  EXPECT_EQ(failures, 0) << firstError;
  EXPECT_EQ(completed, sessions * rounds);
  // With the defaults this is 200 * 1 * 1000 = 200000 records. The cast comes first so that a long
  // run multiplies in 64 bits.
  EXPECT_EQ(recordsRead, (long long)sessions * rounds * TableRecords);

  // The server's own counters and its process settle back to idle; its listener keeps a few
  // idle threads cached.
  constexpr int cachedThreads = 10;
  TCounters after;
  TProcessFacts facts;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The server may still be ending sessions after the clients have logged out, so it is sampled
  // every 100 ms for up to a minute. When the time runs out, the checks below see the last sample
  // and name the value that didn't settle.
  do {
    after = Counters();
    facts = FactsOf(rirada.Id());
    if (after.Sessions == 0 && facts.Threads <= idle.Threads + cachedThreads && facts.OpenFiles <= idle.OpenFiles)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(after.Sessions, 0);
  EXPECT_EQ(after.Connected, 0);
  EXPECT_LE(facts.Threads, idle.Threads + cachedThreads);
  EXPECT_LE(facts.OpenFiles, idle.OpenFiles);
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
  // Both values are in kB, so the server may grow by just under 64 MB. Debug and address-sanitized
  // builds are left out, as their memory use says little about the program's own.
  EXPECT_LT(facts.ResidentKb, idle.ResidentKb + 64 * 1024);
#endif
  EXPECT_EQ(rirada.Stop(), 0);
}

}  // namespace
#endif
