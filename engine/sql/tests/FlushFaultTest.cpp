// A failing disk inside every kind of table write: a write error, a sync error or a full disk
// at each point of the operation leaves the table as it was before the operation, verified and
// whole, and the same operation works once the fault is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/DatabaseBackup.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryStatement.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/FileFaults.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/StringList.h"

namespace {

enum class TOp { Append, UpdateMemo, DeleteBlob, DeleteRows, InsertSelect, CreateIndex, AlterAdd, Optimize, Restore };

struct TOpCase {
  const char* Name;
  TOp Op;
  const char* Sql;
};

const std::string LongMemo(20000, 'm');

const TOpCase OpCases[] = {
    {"Append", TOp::Append, nullptr},
    {"UpdateMemo", TOp::UpdateMemo, nullptr},
    {"DeleteBlob", TOp::DeleteBlob, "DELETE FROM items WHERE Id = 3"},
    // Rows with BLOBs, memos and keys in every index, one commit.
    {"DeleteRows", TOp::DeleteRows, "DELETE FROM items WHERE Qty >= 1 AND Qty <= 2 COMMIT INTERVAL 100"},
    // One commit at the end: a small cache would otherwise commit on the way.
    {"InsertSelect", TOp::InsertSelect, "INSERT INTO items SELECT * FROM more COMMIT INTERVAL 100"},
    {"CreateIndex", TOp::CreateIndex, "CREATE INDEX ByQtyCode ON items (Qty, Code)"},
    {"AlterAdd", TOp::AlterAdd, "ALTER TABLE items ADD Extra INTEGER"},
    {"Optimize", TOp::Optimize, "OPTIMIZE TABLE items"},
    {"Restore", TOp::Restore, nullptr},
};

String SqlOf(const TOpCase& c) {
  if (c.Op == TOp::Append)
    return "INSERT INTO items (Id, Code, Qty, Notes, Pic) VALUES (50, 'C50', 3, '" + LongMemo + "', NULL)";
  if (c.Op == TOp::UpdateMemo) return "UPDATE items SET Notes = '" + LongMemo + "' WHERE Id = 2";
  return c.Sql;
}

void RunSql(TDataDirectory* dir, const String& sql) {
  TQueryStatement statement(dir);
  statement.Prepare(sql);
  String plan;
  statement.Execute({}, false, plan);
}

std::string Hex(const Byte* bytes, size_t size) {
  std::string text;
  char digits[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

// Every row of "items" through each of its indexes, BLOBs by their contents.
std::vector<std::string> Rows(TDataDirectory* dir) {
  std::vector<std::string> rows;
  TDataCursor c(dir, false);
  c.SetTableName("items");
  c.OpenCursor();
  std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
  for (Integer index = 0; index <= c.GetIndexCount(); ++index) {
    c.SetIndexNumber(index);
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) {
      std::string row = std::to_string(index) + ":";
      for (Integer f = 1; f <= c.GetFieldCount(); ++f) {
        const TFieldDesc& d = *c.GetFieldDescByIndex(f);
        if (d.DataType == FIELD_TYPE_BLOB) {
          Integer size = 0, count = 0;
          c.OpenBlob(f, r.data(), false, size, false, false, 0);
          std::string content(size_t(size), '\0');
          if (size > 0) c.GetBlob(f, r.data(), false, count, size, content.data(), 0);
          c.FreeBlob(f, r.data(), false, false);
          row += "|" + content;
        } else {
          bool isNull = false;
          std::vector<Byte> value(size_t(d.PhysicalSize) + 8, 0);
          c.GetFieldValue(f, r.data(), isNull, value.data());
          row += "|" + (isNull ? std::string("null") : Hex(value.data(), size_t(d.PhysicalSize)));
        }
      }
      rows.push_back(row);
    }
  }
  c.CloseCursor(true);
  return rows;
}

bool Verifies(TDataDirectory* dir) {
  TDataCursor c(dir, false);
  c.SetTableName("items");
  c.SetOpenOptions({.TableName = "items", .Exclusive = true});
  return c.RepairTable({.VerifyOnly = true});
}

void CopyFolder(const std::string& from, const std::string& to) {
  std::vector<OsFileInfo> entries;
  OsListFolder(from + OS_PATH_DELIMITER + "*", entries);
  for (const OsFileInfo& e : entries) {
    // Without the journal of the template's writer: the operation makes it, so a full disk
    // hits it too.
    if (e.IsDirectory || e.Name == "zdb.lck" || e.Name.ends_with(".rbj")) continue;
    std::error_code error;
    std::filesystem::copy_file(from + OS_PATH_DELIMITER + e.Name, to + OS_PATH_DELIMITER + e.Name, error);
    ASSERT_FALSE(error) << e.Name;
  }
}

class FlushFaultTest : public ::testing::TestWithParam<std::tuple<TOpCase, bool>> {
 protected:
  // The table with a primary key, two secondary indexes, a MEMO and a BLOB; a source for
  // INSERT ... SELECT; and an archive of the table, which has changed since.
  static void SetUpTestSuite() {
    Template = std::make_unique<TestFolder>();
    Archives = std::make_unique<TestFolder>();
    TTestDatabase db(Template->Path());
    RunSql(db.Dir, "CREATE TABLE items (Id INTEGER, Code VARCHAR(10), Qty INTEGER, Notes MEMO, Pic BLOB, "
                   "PRIMARY KEY (Id))");
    RunSql(db.Dir, "CREATE UNIQUE INDEX ByCode ON items (Code)");
    RunSql(db.Dir, "CREATE INDEX ByQty ON items (Qty)");
    for (Integer i = 1; i <= 6; ++i) {
      const std::string n = std::to_string(i);
      // A BLOB takes the value of a memo.
      RunSql(db.Dir, "INSERT INTO items (Id, Code, Qty, Notes) VALUES (" + n + ", 'C" + n + "', " +
                         std::to_string(i * 3 % 4) + ", '" + std::string(size_t(700 * i), char('p' + i)) + "')");
      RunSql(db.Dir, "UPDATE items SET Pic = Notes WHERE Id = " + n);
      RunSql(db.Dir, "UPDATE items SET Notes = '" + std::string(size_t(300 * i), char('a' + i)) + "' WHERE Id = " + n);
    }
    RunSql(db.Dir, "CREATE TABLE more (Id INTEGER, Code VARCHAR(10), Qty INTEGER, Notes MEMO, Pic BLOB)");
    for (Integer i = 101; i <= 103; ++i) {
      const std::string n = std::to_string(i);
      RunSql(db.Dir, "INSERT INTO more (Id, Code, Qty, Notes) VALUES (" + n + ", 'C" + n + "', 1, '" +
                         std::string(1200, 'b') + "')");
    }
    RunSql(db.Dir, "UPDATE more SET Pic = Notes, Notes = 'more'");
    TStringList tables;
    tables.Add("items");
    ASSERT_TRUE(BackupDatabase(*db.Dir, Archive(), "", 0, tables, false, false));
    RunSql(db.Dir, "DELETE FROM items WHERE Id = 5");
    RunSql(db.Dir, "UPDATE items SET Notes = 'changed after the backup' WHERE Id = 1");
  }
  static void TearDownTestSuite() {
    Template.reset();
    Archives.reset();
  }
  static std::string Archive() { return *Archives / "items.bck"; }

  // Runs the operation; false when it failed the way the engine reports failures.
  static bool Run(const TOpCase& c, TDataDirectory* dir) {
    if (c.Op == TOp::Restore) {
      TStringList tables;
      tables.Add("items");
      return RestoreDatabase(*dir, Archive(), tables, false, false);
    }
    try {
      RunSql(dir, SqlOf(c));
    } catch (const EZDBEngineError& e) {
      EXPECT_NE(e.EngineErrorCode, 0);
      return false;
    }
    return true;
  }

  // A copy of the template in a folder of its own, as a database with the forced flush.
  struct TCopy {
    TCopy() {
      CopyFolder(Template->Path(), Folder.Path());
      Db = std::make_unique<TTestDatabase>(Folder.Path());
      Db->Session.SetForceBufferFlush(true);
    }
    TestFolder Folder;
    std::unique_ptr<TTestDatabase> Db;
  };

  static std::unique_ptr<TestFolder> Template;
  static std::unique_ptr<TestFolder> Archives;
};

std::unique_ptr<TestFolder> FlushFaultTest::Template;
std::unique_ptr<TestFolder> FlushFaultTest::Archives;

// Up to `most` points spread over 1..count, the first and the last among them.
std::vector<uint64_t> Points(uint64_t count, uint64_t most) {
  std::vector<uint64_t> points;
  if (count == 0) return points;
  const uint64_t taken = std::min(count, most);
  for (uint64_t i = 0; i < taken; ++i) {
    const uint64_t p = taken == 1 ? 1 : 1 + i * (count - 1) / (taken - 1);
    if (points.empty() || points.back() != p) points.push_back(p);
  }
  return points;
}

TEST_P(FlushFaultTest, AFaultAtAnyPointLeavesTheTableAsBefore) {
  const TOpCase& op = std::get<0>(GetParam());
  // Caches of a few buffers write in the middle of the operation, not only at its end.
  TScopedEngineSettings settings(*ActiveEngine());
  if (std::get<1>(GetParam()))
    settings.Limits([](TEngineLimits& l) {
      l.MaxTableDataBufferCount = 2;
      l.MaxTableIndexBufferCount = 2;
      l.MaxTableBlobBufferCount = 2;
    });
  std::vector<std::string> before, after;
  uint64_t writes = 0, flushes = 0, growth = 0;
  {
    TCopy copy;
    before = Rows(copy.Db->Dir);
    FileFaults counting(copy.Folder.Path());
    ASSERT_TRUE(Run(op, copy.Db->Dir));
    counting.Stop();
    writes = counting.Writes();
    flushes = counting.Flushes();
    growth = counting.Growth();
    after = Rows(copy.Db->Dir);
    // Optimising changes where the rows lie, not what they are.
    if (op.Op != TOp::Optimize) {
      ASSERT_NE(after, before);
    }
  }
  ASSERT_GT(writes, 0u);
  ASSERT_GT(flushes, 0u);

  struct TRun {
    FileFaults::Kind Kind;
    uint64_t At;
  };
  std::vector<TRun> runs;
  for (uint64_t at : Points(writes, 10)) runs.push_back({FileFaults::Kind::Write, at});
  for (uint64_t at : Points(flushes, 6)) runs.push_back({FileFaults::Kind::Flush, at});
  for (uint64_t i = 0; i < 5; ++i) runs.push_back({FileFaults::Kind::DiskFull, growth * i / 5});

  const char* const kinds[] = {"none", "write", "sync", "disk full", "device"};
  for (const TRun& run : runs) {
    SCOPED_TRACE(std::string(op.Name) + ", " + kinds[int(run.Kind)] + " at " + std::to_string(run.At));
    TCopy copy;
    bool done = false, fired = false;
    {
      FileFaults fault(copy.Folder.Path(), run.Kind, run.At);
      done = Run(op, copy.Db->Dir);
      fired = fault.Fired();
    }
    EXPECT_TRUE(fired);
    // No success over a failed write or sync, and nothing of the operation left.
    EXPECT_FALSE(done);
    EXPECT_EQ(Rows(copy.Db->Dir), before);
    EXPECT_TRUE(Verifies(copy.Db->Dir));
    EXPECT_TRUE(Run(op, copy.Db->Dir));
    EXPECT_EQ(Rows(copy.Db->Dir), after);
    EXPECT_TRUE(Verifies(copy.Db->Dir));
  }
}

// A device that fails every write from some point on fails the rollback too: the journal stays,
// and once the device works again the next writer puts the table back before its own change.
TEST_P(FlushFaultTest, AFailedRollbackIsFinishedByTheNextWriter) {
  const TOpCase& op = std::get<0>(GetParam());
  if (std::get<1>(GetParam()) || (op.Op != TOp::UpdateMemo && op.Op != TOp::DeleteBlob && op.Op != TOp::DeleteRows &&
                                   op.Op != TOp::InsertSelect))
    GTEST_SKIP() << "a statement over a shared table";
  std::vector<std::string> after;
  uint64_t writes = 0;
  {
    TCopy copy;
    FileFaults counting(copy.Folder.Path());
    ASSERT_TRUE(Run(op, copy.Db->Dir));
    counting.Stop();
    writes = counting.Writes();
    after = Rows(copy.Db->Dir);
  }
  for (uint64_t at : Points(writes, 6)) {
    SCOPED_TRACE(std::string(op.Name) + ", device failing from write " + std::to_string(at));
    TCopy copy;
    {
      FileFaults fault(copy.Folder.Path(), FileFaults::Kind::Device, at);
      EXPECT_FALSE(Run(op, copy.Db->Dir));
    }
    EXPECT_TRUE(Run(op, copy.Db->Dir));
    EXPECT_EQ(Rows(copy.Db->Dir), after);
    EXPECT_TRUE(Verifies(copy.Db->Dir));
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, FlushFaultTest, ::testing::Combine(::testing::ValuesIn(OpCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TOpCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "SmallCache" : "");
                         });

}  // namespace
