// The server program killed while a client streams writes to it: after a restart every
// statement it acknowledged is there, memos whole, and the table verifies clean.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "RiradaProcess.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/storage/TableJournal.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/testsupport/BlobText.h"
#include "engine/server/ConfigRecords.h"
#include "engine/server/Configuration.h"
#include "engine/sql/QueryStatement.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "rirada/RiradaKillPoint.h"

namespace {

// id → quantity and, for the memo the BLOB holds, its quantity modulo 26 (−1: none): memos
// repeat every 26 quantities.
using TModel = std::map<Integer, std::pair<Integer, Integer>>;

std::string MemoFor(Integer qty) { return std::string(size_t(150 + 173 * (qty % 13)), char('a' + qty % 26)); }

// Statement n of the stream and what it does to the model: an insert, an update of one row or
// (wide) of many, each growing or shrinking memos and moving the old ones to the BLOB.
std::string Statement(Integer n, bool wide, TModel& model) {
  const Integer rows = Integer(model.size());
  if (rows < 2 || (!wide && n % 2 == 1)) {
    const Integer id = rows + 1;
    model[id] = {0, -1};
    const std::string i = std::to_string(id);
    return "INSERT INTO items (id, code, qty, note) VALUES (" + i + ", 'c" + i + "', 0, '" + MemoFor(0) + "')";
  }
  const Integer first = wide ? 1 : (n * 7) % rows + 1;
  const Integer last = wide ? rows : first;
  const Integer qty = n % 100;
  for (Integer id = first; id <= last; ++id) model[id] = {qty, model[id].first % 26};
  return "UPDATE items SET qty = " + std::to_string(qty) + ", note = '" + MemoFor(qty) +
         "', pic = note WHERE id BETWEEN " + std::to_string(first) + " AND " + std::to_string(last);
}

class RiradaKill : public ::testing::Test {
 protected:
  RiradaKill() {
    OsCreateDirectory(Rirada.Folder / "db");
    TConfiguration config(Rirada.ClientEngine, nullptr);
    config.SetFileName(Rirada.Folder / "rirada.scf");
    config.SetDefaults();
    bool failed = false;
    EXPECT_TRUE(config.AddDatabase("Db", "", Rirada.Folder / "db", failed));
    EXPECT_TRUE(config.AddDatabaseUser("Db", "Admin", AllDatabaseRights));
    config.SaveToFileNow();
  }

  TDataDirectory* Connect(std::unique_ptr<TDataSession>& session) {
    session = Rirada.NewClient(false);
    session->GetLink().Connect();
    session->GetLink().Login();
    return session->OpenDataDirectory("Db", "", false, false, false);
  }

  static void Run(TDataDirectory* dir, const std::string& sql) {
    TQueryStatement statement(dir);
    statement.Prepare(sql);
    String plan;
    statement.Execute({}, false, plan);
  }

  // The rows as every index lists them (they must agree), each memo and BLOB checked; then a
  // verification.
  TModel Stored() {
    std::unique_ptr<TDataSession> session;
    TDataDirectory* dir = Connect(session);
    TModel first;
    {
      TDataCursor c(dir, false);
      c.SetTableName("items");
      c.OpenCursor();
      std::vector<Integer> orders;
      for (Integer n = 0; n <= c.GetIndexCount(); ++n) orders.push_back(n);
      for (size_t i = 0; i < orders.size(); ++i) {
        c.SetIndexNumber(orders[i]);
        TModel rows;
        std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
        c.SetToBegin();
        while (c.GetNextRecord(r.data()) == 0) {
          const Integer id = GetIntegerField(*c.GetFieldDescByIndex(1), r.data());
          const Integer qty = GetIntegerField(*c.GetFieldDescByIndex(3), r.data());
          EXPECT_EQ(BlobText(c, r, 4), MemoFor(qty)) << "row " << id;
          const std::string pic = BlobText(c, r, 5);
          Integer picQty = -1;
          for (Integer q = 0; q < 26 && picQty < 0 && !pic.empty(); ++q)
            if (pic == MemoFor(q)) picQty = q;
          EXPECT_TRUE(pic.empty() || picQty >= 0) << "row " << id;
          rows[id] = {qty, picQty};
        }
        if (i == 0) first = rows;
        EXPECT_EQ(rows, first) << "index " << orders[i];
      }
      c.CloseCursor(true);
    }
    TDataCursor verify(dir, false);
    verify.SetOpenOptions({.TableName = "items", .Exclusive = true});
    EXPECT_TRUE(verify.RepairTable({.VerifyOnly = true}));
    return first;
  }

  TRiradaProcess Rirada;
};

TEST_F(RiradaKill, EveryAcknowledgedStatementSurvivesAKilledServer) {
  ASSERT_TRUE(Rirada.Start());
  {
    std::unique_ptr<TDataSession> session;
    TDataDirectory* dir = Connect(session);
    Run(dir, "CREATE TABLE items (id INTEGER, code VARCHAR(12), qty INTEGER, note MEMO, pic BLOB, PRIMARY KEY (id))");
    Run(dir, "CREATE INDEX ByCode ON items (code)");
    Run(dir, "CREATE INDEX ByQty ON items (qty)");
  }
  TModel model;
  Integer next = 1;
  for (const Integer k : {3, 12, 30, 45, 70}) {
    SCOPED_TRACE("killed after acknowledgement " + std::to_string(k));
    // The stream ahead and the model after each of its statements. The one after the k-th
    // updates every row, a long write for the kill to land in.
    std::vector<std::string> stream;
    std::vector<TModel> models{model};
    for (Integer i = 0; i < k + 400; ++i) {
      models.push_back(models.back());
      stream.push_back(Statement(next + i, i == k, models.back()));
    }
    std::atomic<Integer> acknowledged{0};
    std::atomic<bool> ended{false};
    std::string failure;
    std::thread client([&] {
      try {
        std::unique_ptr<TDataSession> session;
        TDataDirectory* dir = Connect(session);
        for (const std::string& sql : stream) {
          Run(dir, sql);
          ++acknowledged;
        }
      } catch (const std::exception& e) {
        // The server went away under a statement.
        failure = e.what();
      }
      ended = true;
    });
    while (acknowledged < k && !ended) std::this_thread::sleep_for(std::chrono::microseconds(100));
    // Killed as soon as a flush is under way (its journal valid), or when none shows in time.
    const String journal = Rirada.Folder / "db/items.rbj";
    const auto armed = std::chrono::steady_clock::now();
    auto waited = [&] { return std::chrono::steady_clock::now() - armed > std::chrono::seconds(2); };
    while (!ended && !TTableJournal::Pending(journal) && !waited()) {
    }
    ASSERT_TRUE(Rirada.Kill());
    client.join();
    const size_t done = size_t(acknowledged.load());
    ASSERT_GE(done, size_t(k)) << failure;
    ASSERT_LT(done, stream.size()) << "the stream ran out before the kill";

    ASSERT_TRUE(Rirada.Start());
    const TModel stored = Stored();
    // Every acknowledged statement is there; of the one under way, each row it changes is
    // wholly old or wholly new.
    const TModel& acked = models[done];
    const TModel& underWay = models[done + 1];
    EXPECT_TRUE(stored.size() == acked.size() || stored.size() == underWay.size()) << stored.size() << " rows";
    for (const auto& [id, row] : stored) {
      const auto old = acked.find(id);
      EXPECT_TRUE((old != acked.end() && old->second == row) || underWay.at(id) == row) << "row " << id;
    }
    if (HasFailure()) return;
    model = stored;
    next += Integer(done) + 1;
  }
  EXPECT_EQ(Rirada.Stop(), 0);
}


// A COMMIT over two and over three listed tables through the server, the server ending as if
// killed at each write of it in turn: after a restart every table holds the transaction's rows or
// none does, and verifies.
class RiradaCommitKill : public RiradaKill {
 protected:
  // Every table's rows as each of its indexes lists them, and whether each verifies.
  std::string State(const std::vector<std::string>& tables) {
    std::unique_ptr<TDataSession> session;
    TDataDirectory* dir = Connect(session);
    std::string all;
    for (const std::string& t : tables) {
      {
        TDataCursor c(dir, false);
        c.SetTableName(t);
        c.OpenCursor();
        std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
        for (Integer index = 0; index <= c.GetIndexCount(); ++index) {
          all += t + "/" + std::to_string(index) + ":";
          c.SetIndexNumber(index);
          c.SetToBegin();
          while (c.GetNextRecord(r.data()) == 0)
            all += " " + std::to_string(GetIntegerField(*c.GetFieldDescByIndex(1), r.data())) + "|" +
                   GetStringField(*c.GetFieldDescByIndex(2), r.data()) + "|" + BlobText(c, r, 3);
          all += "\n";
        }
        c.CloseCursor(true);
      }
      TDataCursor verify(dir, false);
      verify.SetOpenOptions({.TableName = t, .Exclusive = true});
      if (!verify.RepairTable({.VerifyOnly = true})) all += t + " does not verify\n";
    }
    return all;
  }

  // The database's files put back as the template holds them.
  void Restore(const std::string& from) {
    const std::filesystem::path db = Rirada.Folder / "db";
    std::filesystem::remove_all(db);
    std::filesystem::copy(from, db);
  }
};

TEST_F(RiradaCommitKill, EveryTableHoldsTheTransactionOrNoneDoes) {
  const std::vector<std::string> names = {"a", "b", "c"};
  const std::string memo(1500, 'm');
  for (const size_t count : {size_t(2), size_t(3)}) {
    SCOPED_TRACE(std::to_string(count) + " tables");
    const std::vector<std::string> tables(names.begin(), names.begin() + std::ptrdiff_t(count));
    const std::filesystem::path db = Rirada.Folder / "db";
    std::filesystem::remove_all(db);
    std::filesystem::create_directory(db);
    ASSERT_TRUE(Rirada.Start());
    {
      std::unique_ptr<TDataSession> session;
      TDataDirectory* dir = Connect(session);
      for (const std::string& t : tables) {
        Run(dir, "CREATE TABLE " + t + " (Id INTEGER, Txt VARCHAR(12), Notes MEMO, PRIMARY KEY (Id))");
        Run(dir, "CREATE INDEX ByTxt ON " + t + " (Txt)");
        Run(dir, "INSERT INTO " + t + " VALUES (1, 'old', '" + memo + "')");
      }
    }
    const std::string before = State(tables);
    ASSERT_EQ(Rirada.Stop(), 0);
    const std::string template_ = Rirada.Folder / ("template" + std::to_string(count));
    std::filesystem::copy(db, template_);

    std::vector<std::string> seen;
    bool finished = false;
    size_t inCommit = 0;  // kills that came during the COMMIT, not under an earlier statement
    for (Integer point = 1; !finished && point <= 60; ++point) {
      SCOPED_TRACE("killed at write " + std::to_string(point));
      Restore(template_);
      ASSERT_TRUE(OsSetEnvironmentVariable(RiradaKillAtWriteVariable, std::to_string(point)));
      const bool started = Rirada.Start();
      OsUnsetEnvironmentVariable(RiradaKillAtWriteVariable);
      ASSERT_TRUE(started);
      bool committing = false;
      try {
        std::unique_ptr<TDataSession> session;
        TDataDirectory* dir = Connect(session);
        const std::vector<String> listed(tables.begin(), tables.end());
        dir->StartTransaction(false, &listed);
        for (const std::string& t : tables) {
          Run(dir, "INSERT INTO " + t + " VALUES (2, 'new', NULL)");
          Run(dir, "UPDATE " + t + " SET Txt = 'changed', Notes = '" + std::string(2500, 'n') + "' WHERE Id = 1");
        }
        committing = true;
        dir->CommitTransaction(false, true, false);
        finished = true;
      } catch (const std::exception&) {
        // The server ended under the request.
        inCommit += committing ? 1 : 0;
      }
      if (finished) {
        EXPECT_EQ(Rirada.Stop(), 0);
      } else {
        ASSERT_TRUE(Rirada.Kill());
      }
      ASSERT_TRUE(Rirada.Start());
      seen.push_back(State(tables));
      ASSERT_EQ(Rirada.Stop(), 0);
      if (HasFailure()) return;
    }
    ASSERT_TRUE(finished);
    // Killed at its first write the server had changed nothing; let through, it changed every
    // table; every point between left one of the two.
    EXPECT_EQ(seen.front(), before);
    EXPECT_NE(seen.back(), before);
    EXPECT_EQ(seen.back().find("verify"), std::string::npos) << seen.back();
    for (size_t i = 0; i < seen.size(); ++i)
      EXPECT_TRUE(seen[i] == before || seen[i] == seen.back()) << "killed at write " << i + 1 << ":\n" << seen[i];
    EXPECT_GT(inCommit, 3 * count);
  }
}

}  // namespace

#endif
