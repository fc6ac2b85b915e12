// zdbbench [COUNT]: the same work through this engine and through SQLite, timed
// side by side. Both keep their data durable at the end of each write phase (one
// flush to disk, no flush per record) and both get about 2 MB of cache.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatementServices.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr Cardinal CacheBytesPerFile = 1024 * 1024;  // data and index: 2 MB together
constexpr int SqliteCacheKiB = 2048;

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Check(int rc, sqlite3* db, int expected = SQLITE_OK) {
  if (rc != expected) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

struct TTimes {
  double Append = 0, ReadByKey = 0, Scan = 0, IndexInsert = 0, IndexLookup = 0, FilterRange = 0, FilterEqual = 0;
  double GroupBy = 0, Join = 0;
};

// The SQL lines work on at most this many rows per table.
constexpr Integer SqlRows = 100000;
constexpr Integer SqlGroups = 100;
const char* const GroupBySql = "SELECT grp, COUNT(*), SUM(val) FROM grouped GROUP BY grp";
const char* const JoinSql = "SELECT grouped.id, partner.val FROM grouped, partner WHERE grouped.id = partner.id";

// A statement as a local Prepare sets one up: its parser and verifier in the database's name.
class TBenchStatement : public TQueryStatementServices {
 public:
  explicit TBenchStatement(TDataDirectory* database)
      : FDatabase(database), FParser(this), FVerifier(nullptr), Query(std::make_unique<TDataQuery>(this)) {}
  TDataDirectory* GetDatabase() const override { return FDatabase; }
  TExpressionParser& GetParser() override { return FParser; }
  TExpressionVerifier& GetVerifier() override { return FVerifier; }
  // Rows produced.
  Integer Run(const String& text) {
    FParser.ErrorCode = ZDB_SQLPARSE;
    FParser.DatabaseName = FDatabase->GetDisplayName();
    FParser.Context = "SQL statement";
    FParser.CurrentQuery = Query.get();
    FParser.SetText(text, 1, 1);
    FParser.NextToken();
    FVerifier.ErrorCode = ZDB_SQLPARSE;
    FVerifier.DatabaseName = FDatabase->GetDisplayName();
    FVerifier.Context = "SQL statement";
    Query->Parse(nullptr);
    Query->Validate();
    Query->ExecuteSelect();
    return Query->RowsAffected;
  }

 private:
  TDataDirectory* FDatabase;
  TExpressionParser FParser;
  TExpressionVerifier FVerifier;

 public:
  std::unique_ptr<TDataQuery> Query;
};

// The filtered ranges: about 1 % of the random keys, and equalities on keys that exist.
constexpr Integer RangeWidth = 0x7FFFFFFF / 100;
constexpr Integer RangeLow = 0x40000000;
Integer EqualityCount(Integer count) { return std::min<Integer>(count, 100); }

// --- this engine -------------------------------------------------------------------------------------

TTableCreateParams SmallTable(bool keyed) {
  TTableCreateParams p;
  auto field = [&](const char* name, Byte type, Word size) {
    TFieldDesc f;
    f.FieldNo = SmallInt(p.Fields.size() + 1);
    f.FieldName = name;
    f.DataType = type;
    f.Size = size;
    p.Fields.push_back(f);
  };
  field("Id", FIELD_TYPE_INTEGER, 0);
  field("Name", FIELD_TYPE_STRING, 20);
  field("Val", FIELD_TYPE_INTEGER, 0);
  p.IndexPageSize = 4096;
  TIndexDesc primary;
  primary.Unique = true;
  primary.FieldNumbers[0] = 1;
  if (keyed) {
    p.Indexes = {primary};
  } else {
    TIndexDesc byVal;
    byVal.IndexName = "ByVal";
    byVal.FieldNumbers[0] = 3;
    p.Indexes = {DefaultPrimaryIndexDesc(), byVal};
    p.SecondaryCount = 1;
  }
  return p;
}

TTimes RunEngine(const std::string& folder, Integer count, const std::vector<Integer>& order,
                 const std::vector<Integer>& randomKeys) {
  TDataEngine* e = Engine();
  e->SetMaxTableDataBufferSize(CacheBytesPerFile);
  e->SetMaxTableIndexBufferSize(CacheBytesPerFile);
  e->Activate("zdb.lck");
  TDataSession session(e);
  TDataDirectory* dir = session.OpenDataDirectory("bench", folder, false, false, false);
  auto cursor = [&](const char* table) {
    auto* c = new TDataCursor(dir, false);
    c->SetTableName(table);
    c->FExclusive = true;
    return c;
  };
  cursor("small")->CreateTable(SmallTable(true), nullptr, {}, {}, false);
  cursor("keys")->CreateTable(SmallTable(false), nullptr, {}, {}, false);
  TTimes t;

  TDataCursor* c = cursor("small");
  c->OpenCursor();
  TDataTable& table = *c->GetTable();
  const TFieldDesc& id = *table.GetFieldDesc(1);
  const TFieldDesc& name = *table.GetFieldDesc(2);
  const TFieldDesc& val = *table.GetFieldDesc(3);
  std::vector<Byte> r(c->GetRecordSize(), 0);
  t.Append = Seconds([&] {
    for (Integer i = 1; i <= count; ++i) {
      c->ClearRecord(r.data());
      PutIntegerField(id, r.data(), i);
      PutStringField(name, r.data(), "name " + IntToStr(i), 0);
      PutIntegerField(val, r.data(), i * 7);
      c->AppendRecord(r.data(), false, false, false, false, true);
    }
    c->FlushBuffers(true, false, false, true, true);
    c->FlushOSBuffers();
  });
  Int64 sum = 0;
  t.ReadByKey = Seconds([&] {
    std::vector<Byte> probe(c->GetRecordSize(), 0);
    for (Integer i : order) {
      PutIntegerField(id, probe.data(), i);
      if (!c->FindKey(probe.data(), r.data())) throw std::runtime_error("engine: key not found");
      sum += GetIntegerField(val, r.data());
    }
  });
  t.Scan = Seconds([&] {
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) sum += GetIntegerField(val, r.data());
  });
  delete c;

  c = cursor("keys");
  c->OpenCursor();
  const TFieldDesc& keyId = *c->GetTable()->GetFieldDesc(1);
  const TFieldDesc& keyVal = *c->GetTable()->GetFieldDesc(3);
  t.IndexInsert = Seconds([&] {
    for (Integer k : randomKeys) {
      c->ClearRecord(r.data());
      PutIntegerField(keyId, r.data(), k);
      PutIntegerField(keyVal, r.data(), k);
      c->AppendRecord(r.data(), false, false, false, false, true);
    }
    c->FlushBuffers(true, false, false, true, true);
    c->FlushOSBuffers();
  });
  c->SetIndexName("ByVal");
  t.IndexLookup = Seconds([&] {
    std::vector<Byte> probe(c->GetRecordSize(), 0);
    for (Integer k : randomKeys) {
      PutIntegerField(keyVal, probe.data(), k);
      if (!c->FindKey(probe.data(), r.data())) throw std::runtime_error("engine: index key not found");
      sum += GetIntegerField(keyId, r.data());
    }
  });
  // Filters answered by the index on Val, each walked to its end.
  auto filtered = [&](const String& text) {
    TFilter* f = c->AddFilter(nullptr, text, false, false, false, false, {}, false, nullptr);
    c->ActivateFilter(f);
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) sum += GetIntegerField(keyId, r.data());
    c->DropFilter(f);
  };
  t.FilterRange = Seconds([&] {
    filtered("Val >= " + IntToStr(RangeLow) + " AND Val <= " + IntToStr(RangeLow + RangeWidth));
  });
  t.FilterEqual = Seconds([&] {
    const Integer n = EqualityCount(count);
    for (Integer j = 0; j < n; ++j) filtered("Val = " + IntToStr(randomKeys[size_t(j * (count / n))]));
  });
  delete c;

  // SQL over two tables of up to 100,000 rows: grouped (id, grp, val) and partner (id, val).
  const Integer rows = std::min(count, SqlRows);
  TTableCreateParams grouped = SmallTable(true);
  grouped.Fields[1].FieldName = "grp";
  grouped.Fields[1].DataType = FIELD_TYPE_INTEGER;
  grouped.Fields[1].Size = 0;
  cursor("grouped")->CreateTable(grouped, nullptr, {}, {}, false);
  cursor("partner")->CreateTable(grouped, nullptr, {}, {}, false);
  for (const char* name : {"grouped", "partner"}) {
    c = cursor(name);
    c->OpenCursor();
    std::vector<Byte> row(c->GetRecordSize(), 0);
    TDataTable& g = *c->GetTable();
    for (Integer i = 1; i <= rows; ++i) {
      c->ClearRecord(row.data());
      PutIntegerField(*g.GetFieldDesc(1), row.data(), order[size_t(i - 1)] % rows + 1);
      PutIntegerField(*g.GetFieldDesc(2), row.data(), i % SqlGroups);
      PutIntegerField(*g.GetFieldDesc(3), row.data(), i * 3);
      c->AppendRecord(row.data(), false, false, false, false, true);
    }
    c->FlushBuffers(true, false, false, true, true);
    delete c;
  }
  session.SetPrivateDir(folder);
  Integer produced = 0;
  t.GroupBy = Seconds([&] { produced += TBenchStatement(dir).Run(GroupBySql); });
  t.Join = Seconds([&] { produced += TBenchStatement(dir).Run(JoinSql); });
  if (produced != SqlGroups + rows) throw std::runtime_error("engine: SQL results have " + std::to_string(produced) + " rows");
  if (sum == 42) std::printf(" ");  // keeps the reads from being optimised away
  return t;
}

// --- SQLite --------------------------------------------------------------------------------------------

TTimes RunSqlite(const std::string& file, Integer count, const std::vector<Integer>& order,
                 const std::vector<Integer>& randomKeys) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite: cannot open " + file);
  auto exec = [&](const std::string& sql) { Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db); };
  exec("PRAGMA cache_size=-" + std::to_string(SqliteCacheKiB));
  exec("PRAGMA synchronous=FULL");
  exec("CREATE TABLE small(id INTEGER PRIMARY KEY, name TEXT, val INTEGER)");
  exec("CREATE TABLE keys(id INTEGER PRIMARY KEY, k INTEGER, val INTEGER)");
  exec("CREATE INDEX keys_k ON keys(k)");
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
    return s;
  };
  TTimes t;
  Int64 sum = 0;
  t.Append = Seconds([&] {
    exec("BEGIN");
    sqlite3_stmt* s = prepare("INSERT INTO small(id, name, val) VALUES(?, ?, ?)");
    for (Integer i = 1; i <= count; ++i) {
      const std::string name = "name " + std::to_string(i);
      sqlite3_bind_int(s, 1, i);
      sqlite3_bind_text(s, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(s, 3, i * 7);
      Check(sqlite3_step(s), db, SQLITE_DONE);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    exec("COMMIT");
  });
  t.ReadByKey = Seconds([&] {
    sqlite3_stmt* s = prepare("SELECT val FROM small WHERE id = ?");
    for (Integer i : order) {
      sqlite3_bind_int(s, 1, i);
      Check(sqlite3_step(s), db, SQLITE_ROW);
      sum += sqlite3_column_int(s, 0);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  });
  t.Scan = Seconds([&] {
    sqlite3_stmt* s = prepare("SELECT id, name, val FROM small");
    while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int(s, 2);
    sqlite3_finalize(s);
  });
  t.IndexInsert = Seconds([&] {
    exec("BEGIN");
    sqlite3_stmt* s = prepare("INSERT INTO keys(k, val) VALUES(?, ?)");
    for (Integer k : randomKeys) {
      sqlite3_bind_int(s, 1, k);
      sqlite3_bind_int(s, 2, k);
      Check(sqlite3_step(s), db, SQLITE_DONE);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    exec("COMMIT");
  });
  t.IndexLookup = Seconds([&] {
    sqlite3_stmt* s = prepare("SELECT id FROM keys WHERE k = ?");
    for (Integer k : randomKeys) {
      sqlite3_bind_int(s, 1, k);
      Check(sqlite3_step(s), db, SQLITE_ROW);
      sum += sqlite3_column_int(s, 0);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  });
  auto selected = [&](sqlite3_stmt* s) {
    while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int(s, 0);
    sqlite3_reset(s);
  };
  t.FilterRange = Seconds([&] {
    sqlite3_stmt* s = prepare("SELECT id FROM keys WHERE k >= ? AND k <= ?");
    sqlite3_bind_int(s, 1, RangeLow);
    sqlite3_bind_int(s, 2, RangeLow + RangeWidth);
    selected(s);
    sqlite3_finalize(s);
  });
  t.FilterEqual = Seconds([&] {
    sqlite3_stmt* s = prepare("SELECT id FROM keys WHERE k = ?");
    const Integer n = EqualityCount(count);
    for (Integer j = 0; j < n; ++j) {
      sqlite3_bind_int(s, 1, randomKeys[size_t(j * (count / n))]);
      selected(s);
    }
    sqlite3_finalize(s);
  });
  const Integer rows = std::min(count, SqlRows);
  exec("CREATE TABLE grouped(id INTEGER PRIMARY KEY, grp INTEGER, val INTEGER)");
  exec("CREATE TABLE partner(id INTEGER PRIMARY KEY, grp INTEGER, val INTEGER)");
  exec("BEGIN");
  for (const char* name : {"grouped", "partner"}) {
    const std::string insert = std::string("INSERT INTO ") + name + " VALUES(?, ?, ?)";
    sqlite3_stmt* s = prepare(insert.c_str());
    for (Integer i = 1; i <= rows; ++i) {
      sqlite3_bind_int(s, 1, order[size_t(i - 1)] % rows + 1);
      sqlite3_bind_int(s, 2, i % SqlGroups);
      sqlite3_bind_int(s, 3, i * 3);
      Check(sqlite3_step(s), db, SQLITE_DONE);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  }
  exec("COMMIT");
  // Each query's rows are stored, as the engine stores its canned result.
  auto stored = [&](const char* sql) {
    exec("DROP TABLE IF EXISTS result");
    exec(std::string("CREATE TEMP TABLE result AS ") + sql);
  };
  t.GroupBy = Seconds([&] { stored(GroupBySql); });
  t.Join = Seconds([&] { stored(JoinSql); });
  sqlite3_close(db);
  if (sum == 42) std::printf(" ");
  return t;
}

void RemoveFolder(const std::string& path) {
  std::vector<OsFileInfo> entries;
  OsListFolder(path + OS_PATH_DELIMITER + "*", entries);
  for (const OsFileInfo& e : entries) OsDeleteFile(path + OS_PATH_DELIMITER + e.Name);
  OsRemoveDirectory(path);
}

}  // namespace

int main(int argc, char** argv) {
  Integer count = 1000000;
  if (argc > 1 && (!TryStrToInt(argv[1], count) || count < 1)) {
    std::fprintf(stderr, "usage: zdbbench [COUNT]   (COUNT at least 1; default 1000000)\n");
    return 2;
  }
  const std::string folder = OsGetTempDirectory() + "zdbbench-" + std::to_string(OsGetProcessId());
  OsCreateDirectory(folder);
  std::mt19937 rng(20261212);
  std::vector<Integer> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<Integer> randomKeys(static_cast<size_t>(count));
  for (Integer& k : randomKeys) k = Integer(rng() & 0x7FFFFFFF);
  int status = 0;
  try {
    const TTimes engine = RunEngine(folder, count, order, randomKeys);
    const TTimes lite = RunSqlite(folder + OS_PATH_DELIMITER + "bench.sqlite", count, order, randomKeys);
    std::printf("zdbbench: %d records, about 2 MB of cache on each side\n", count);
    std::printf("%-34s %10s %10s %7s\n", "work", "engine s", "sqlite s", "ratio");
    double worst = 0;
    const char* worstName = "";
    auto line = [&](const char* name, double a, double b) {
      const double ratio = b > 0 ? a / b : 0;
      std::printf("%-34s %10.3f %10.3f %7.2f\n", name, a, b, ratio);
      if (ratio > worst) worst = ratio, worstName = name;
    };
    line("append", engine.Append, lite.Append);
    line("read by primary key", engine.ReadByKey, lite.ReadByKey);
    line("scan", engine.Scan, lite.Scan);
    line("insert into secondary index", engine.IndexInsert, lite.IndexInsert);
    line("look up in secondary index", engine.IndexLookup, lite.IndexLookup);
    line("filter by index: range of ~1 %", engine.FilterRange, lite.FilterRange);
    line("filter by index: 100 equalities", engine.FilterEqual, lite.FilterEqual);
    line("SQL GROUP BY, 100,000 rows", engine.GroupBy, lite.GroupBy);
    line("SQL two-table join, 100,000 rows", engine.Join, lite.Join);
    std::printf("worst ratio %.2f (%s)\n", worst, worstName);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zdbbench: %s\n", e.what());
    status = 1;
  }
  RemoveFolder(folder);
  return status;
}
