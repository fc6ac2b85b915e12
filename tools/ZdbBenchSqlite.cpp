/*
 * Runs the benchmark's workload against SQLite and gathers seconds, row counts and sums for its
 * lines. TSqlite owns a connection and turns error codes into exceptions; TStatement does the same
 * for one prepared statement. TSqliteBench goes through its phases in a fixed order, because later
 * phases query, change or delete rows that earlier ones stored. Timed hands the work to
 * PerRepetition, so preparing statements and committing count towards the time while clearing a
 * table does not. Bulk lines use an exclusively locked database; the commit lines use a second one
 * with ordinary locking.
 */
#include "tools/ZdbBenchSqlite.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace {

// An empty field and a number too large for Integer both set ec, so either one throws instead of
// yielding 0.
Integer ToInteger(std::string_view text) {
  Integer v = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), v).ec != std::errc())
    throw std::runtime_error("sqlite side: bad number in the import file");
  return v;
}

// The import file's lines: comma-separated fields, strings in double quotes, CR LF; read in
// blocks as the engine's import reads it.
template <class TRow>
Integer ForEachTextRow(const std::string& fileName, TRow row) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot read " + fileName);
  std::string buffer;
  std::vector<char> block(64 * 1024);
  // The views point into buffer and are rebuilt for each line, so row must use or copy them before
  // it returns.
  std::vector<std::string_view> fields;
  Integer rows = 0;
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), f);
    // A block may end in the middle of a line; the unfinished tail stays at the front of buffer
    // and the next block is appended to it.
    buffer.append(block.data(), got);
    size_t start = 0, end = 0;
    while ((end = buffer.find("\r\n", start)) != std::string::npos) {
      fields.clear();
      size_t at = start;
      // For 7,"name 7",42 the CR is at 13: fields start at 0, 2 and 11, then at becomes 14 and the
      // loop ends. Using <= rather than < lets a comma right before the CR produce an empty last
      // field.
      while (at <= end) {
        size_t stop = 0;
        if (buffer[at] == '"') {
          // Commas between the quotes stay in the field. The next quote always ends it, so doubled
          // quotes are not understood as an escape.
          stop = buffer.find('"', at + 1);
          fields.emplace_back(buffer.data() + at + 1, stop - at - 1);
          ++stop;
        } else {
          // The comma found may belong to a later line, or there may be none at all (npos); min
          // with end stops the line's last field at its CR.
          stop = std::min(buffer.find(',', at), end);
          fields.emplace_back(buffer.data() + at, stop - at);
        }
        at = stop + 1;
      }
      row(fields);
      ++rows;
      start = end + 2;
    }
    // Done once per block, not once per line, so the remaining bytes are moved only once for up to
    // 64 KiB of lines.
    buffer.erase(0, start);
    if (got == 0) break;
  }
  std::fclose(f);
  return rows;
}

class TSqlite {
 public:
  TSqlite(const std::string& file, bool exclusive, bool tuned) : Tuned(tuned) {
    if (sqlite3_open(file.c_str(), &Db) != SQLITE_OK) throw std::runtime_error("sqlite: cannot open " + file);
    // A negative cache_size is taken as KiB; the same number without the sign would mean pages.
    Exec("PRAGMA cache_size=-" + std::to_string(CacheKiB));
    // The engine's cursors hold their tables: no lock taken and dropped for every statement.
    if (exclusive) Exec("PRAGMA locking_mode=EXCLUSIVE");
    if (tuned) {
      // Room to map every file of the run whole.
      Exec("PRAGMA mmap_size=" + std::to_string(Int64(1) << 30));
      Exec("PRAGMA journal_mode=WAL");
    }
    // In WAL mode NORMAL syncs at checkpoints rather than at each commit; FULL on the plain
    // connection waits for the disk at each commit.
    Exec(std::string("PRAGMA synchronous=") + (tuned ? "NORMAL" : "FULL"));
  }
  // Statements must be finalized before their connection goes: sqlite3_close refuses with
  // SQLITE_BUSY while one remains, and TStatement holds a reference to this object.
  ~TSqlite() { sqlite3_close(Db); }
  TSqlite(const TSqlite&) = delete;
  TSqlite& operator=(const TSqlite&) = delete;

  // The message comes from the connection's latest error, so Check has to follow the failing call
  // directly, before another call on Db.
  void Check(int rc, int expected = SQLITE_OK) const {
    if (rc != expected) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(Db));
  }
  void Exec(const std::string& sql) const { Check(sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, nullptr)); }
  // Covers only the latest finished INSERT, UPDATE or DELETE, so it must be read before the next
  // such statement runs.
  Integer Changes() const { return sqlite3_changes(Db); }
  Int64 Count(const std::string& table) const;

  sqlite3* Db = nullptr;
  const bool Tuned;
};

// A prepared statement for repeated use: bind, step, reset, bind again. SQLite rejects new
// bindings while a statement is still running, so Done or Reset must come between two uses. A
// reset keeps the old bindings.
class TStatement {
 public:
  TStatement(const TSqlite& db, const std::string& sql) : Db(db) {
    Db.Check(sqlite3_prepare_v2(db.Db, sql.c_str(), -1, &S, nullptr));
  }
  ~TStatement() { sqlite3_finalize(S); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  TStatement& Bind(int n, Integer v) {
    sqlite3_bind_int(S, n, v);
    return *this;
  }
  TStatement& Bind(int n, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text. The binding outlives the call, while the
    // callers pass temporaries and views into the import buffer.
    sqlite3_bind_text(S, n, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Returns true while there is a row to read and false at the end of the result; other codes
  // throw.
  bool Step() {
    const int rc = sqlite3_step(S);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Db.Check(rc);
    return rc == SQLITE_ROW;
  }
  // For statements that return no rows: a row here counts as an error. The reset makes the
  // statement ready for the next bindings.
  void Done() {
    Db.Check(sqlite3_step(S), SQLITE_DONE);
    sqlite3_reset(S);
  }
  void Reset() { sqlite3_reset(S); }
  Int64 Column64(int n) const { return sqlite3_column_int64(S, n); }
  sqlite3_stmt* Stmt() const { return S; }
  // The three columns the engine's record holds.
  Int64 ReadRow() const {
    // Reads all three columns, so that fetching them is part of the measured work. The row 7,
    // "name 7", 42 adds 7 + 42 + 6 = 55; in keys the middle column is a number and is added as it
    // is.
    Int64 sum = sqlite3_column_int(S, 0) + sqlite3_column_int(S, 2);
    if (sqlite3_column_type(S, 1) == SQLITE_TEXT)
      sum += Int64(std::string(reinterpret_cast<const char*>(sqlite3_column_text(S, 1))).size());
    else
      sum += sqlite3_column_int(S, 1);
    return sum;
  }

 private:
  const TSqlite& Db;
  sqlite3_stmt* S = nullptr;
};

Int64 TSqlite::Count(const std::string& table) const {
  TStatement s(*this, "SELECT COUNT(*) FROM " + table);
  s.Step();
  return s.Column64(0);
}

class TSqliteBench {
 public:
  TSqliteBench(const std::string& folder, const TBenchWork& work, bool tuned)
      : W(work), Folder(folder), Db(folder + "/bench.sqlite", true, tuned) {}

  // Scans and key reads of small must precede ChangeRows, which deletes from it, and
  // FullSizeQueries needs the tables filled by Import and Keys.
  TSideTimes Run() {
    Records();
    Import();
    Keys();
    ChangeRows();
    SqlTables();
    FullSizeQueries();
    TSqlite shared(Folder + "/shared.sqlite", false, Db.Tuned);
    Commits(shared, blSharedCommits, "shared", W.SharedRows, false);
    Commits(shared, blDurableCommits, "durable", W.DurableRows, true);
    // Gives Sum a visible use, so the compiler cannot treat the additions made while reading rows
    // as dead code.
    if (Sum == 42) std::printf(" ");
    return T;
  }

 private:
  static std::string Name(Integer i) { return "name " + std::to_string(i); }

  // Seconds per repetition of a wanted line into its column; a line left out runs once, untimed,
  // when later lines read what it stores.
  void Timed(TBenchLine line, const std::function<void(Integer)>& work, const std::function<void()>& reset = {},
             Integer maxRepetitions = 1000000) {
    // The untimed run gets repetition 0, as the first timed one does, so work that records its row
    // count at rep 0 records it here too.
    if (!W.Wants(line)) {
      if (TBenchWork::Builds(line)) work(0);
      return;
    }
    T.Seconds[line] = PerRepetition(work, reset, maxRepetitions);
  }

  // Rows inserted in one transaction, to disk at its commit.
  template <class TFill>
  void Inserted(TBenchLine line, const std::string& table, const std::string& sql, TFill fill) {
    // The reset runs between repetitions but not after the last, so the table is left holding
    // exactly one full set of rows for the lines that follow.
    Timed(
        line,
        [&](Integer) {
          Db.Exec("BEGIN");
          TStatement s(Db, sql);
          fill(s);
          Db.Exec("COMMIT");
        },
        [&] { Db.Exec("DELETE FROM " + table); });
  }

  void Records() {
    Db.Exec("CREATE TABLE small(id INTEGER PRIMARY KEY, name TEXT, val INTEGER)");
    Inserted(blAppend, "small", "INSERT INTO small(id, name, val) VALUES(?, ?, ?)", [&](TStatement& s) {
      for (Integer i = 1; i <= W.Count; ++i) s.Bind(1, i).Bind(2, Name(i)).Bind(3, W.Values[size_t(i - 1)]).Done();
    });
    T.Rows[blAppend] = Db.Count("small");
    Timed(blReadByKey, [&](Integer rep) {
      TStatement s(Db, "SELECT id, name, val FROM small WHERE id = ?");
      Int64 found = 0;
      // Order holds each id from 1 to Count once, shuffled, so every lookup must find its row and
      // the accesses jump about the table.
      for (Integer i : W.Order) {
        s.Bind(1, i);
        if (!s.Step()) throw std::runtime_error("sqlite: key not found");
        Sum += s.ReadRow();
        s.Reset();
        ++found;
      }
      if (rep == 0) T.Rows[blReadByKey] = found;
    });
    Timed(blScan, [&](Integer rep) {
      TStatement s(Db, "SELECT id, name, val FROM small");
      Int64 seen = 0;
      while (s.Step()) Sum += s.ReadRow(), ++seen;
      if (rep == 0) T.Rows[blScan] = seen;
    });
  }

  void Import() {
    Db.Exec("CREATE TABLE imported(id INTEGER PRIMARY KEY, name TEXT, val INTEGER)");
    Inserted(blImport, "imported", "INSERT INTO imported(id, name, val) VALUES(?, ?, ?)", [&](TStatement& s) {
          const Integer n = ForEachTextRow(W.TextFile, [&](const std::vector<std::string_view>& f) {
            if (f.size() != 3) throw std::runtime_error("sqlite side: bad line in the import file");
            s.Bind(1, ToInteger(f[0])).Bind(2, f[1]).Bind(3, ToInteger(f[2])).Done();
          });
          // The fill is not told its repetition; a negative count marks the line as not yet
          // counted, so only the first pass stores it.
          if (T.Rows[blImport] < 0) T.Rows[blImport] = n;
        });
  }

  // The rows are stored in a table, as the engine stores a query's result.
  void SelectLine(TBenchLine line, const std::string& sql) {
    // Without this return the count below would read a temp.result that does not exist or still
    // holds another line's rows.
    if (!W.Wants(line)) return;
    Timed(line, [&](Integer) {
      // All query lines and their repetitions share this one table name, so the previous result
      // has to go first.
      Db.Exec("DROP TABLE IF EXISTS temp.result");
      Db.Exec("CREATE TEMP TABLE result AS " + sql);
    });
    T.Rows[line] = Db.Count("temp.result");
  }
  // A statement whose first column counts the rows and whose second, if any, sums a value.
  void CountLine(TBenchLine line, const std::string& sql) {
    if (!W.Wants(line)) return;
    // SelectLine leaves the number of result rows, which is 1 for an aggregate; the count held
    // inside that row replaces it below. A SUM over no rows is NULL and reads as 0.
    SelectLine(line, sql);
    TStatement s(Db, "SELECT * FROM temp.result");
    if (!s.Step()) throw std::runtime_error("sqlite: no row from " + sql);
    T.Rows[line] = s.Column64(0);
    if (sqlite3_column_count(s.Stmt()) > 1) T.Values[line] = s.Column64(1);
  }

  void Keys() {
    Db.Exec("CREATE TABLE keys(id INTEGER PRIMARY KEY, k INTEGER, val INTEGER)");
    // The index exists before the first insert, so the timed inserts include keeping it up to
    // date.
    Db.Exec("CREATE INDEX keys_k ON keys(k)");
    Inserted(blIndexInsert, "keys", "INSERT INTO keys(id, k, val) VALUES(?, ?, ?)", [&](TStatement& s) {
      for (Integer i = 1; i <= W.Count; ++i)
        s.Bind(1, i).Bind(2, W.Keys[size_t(i - 1)]).Bind(3, W.Others[size_t(i - 1)]).Done();
    });
    T.Rows[blIndexInsert] = Db.Count("keys");
    Timed(blIndexLookup, [&](Integer rep) {
      TStatement s(Db, "SELECT id, k, val FROM keys WHERE k = ?");
      Int64 found = 0;
      // Random keys can repeat. One row is read for each lookup, so found ends as the number of
      // keys, not of matching rows.
      for (Integer key : W.Keys) {
        s.Bind(1, key);
        if (!s.Step()) throw std::runtime_error("sqlite: index key not found");
        Sum += s.ReadRow();
        s.Reset();
        ++found;
      }
      if (rep == 0) T.Rows[blIndexLookup] = found;
    });
    // Takes a statement that is already bound, reads it to the end and resets it, so the equality
    // loop can bind its next key at once.
    auto selected = [&](TStatement& s) {
      Int64 seen = 0;
      while (s.Step()) Sum += s.ReadRow(), ++seen;
      s.Reset();
      return seen;
    };
    Timed(blFilterRange, [&](Integer rep) {
      TStatement s(Db, "SELECT id, k, val FROM keys WHERE k >= ? AND k <= ?");
      const Int64 n = selected(s.Bind(1, RangeLow).Bind(2, RangeLow + RangeWidth));
      if (rep == 0) T.Rows[blFilterRange] = n;
    });
    Timed(blFilterEqual, [&](Integer rep) {
      TStatement s(Db, "SELECT id, k, val FROM keys WHERE k = ?");
      Int64 n = 0;
      for (Integer j = 0; j < W.EqualityCount(); ++j) n += selected(s.Bind(1, W.EqualityKey(j)));
      if (rep == 0) T.Rows[blFilterEqual] = n;
    });
    Timed(blCreateIndex, [&](Integer) { Db.Exec("CREATE INDEX keys_val ON keys(val)"); },
                                             [&] { Db.Exec("DROP INDEX keys_val"); });
  }

  // Slices are hundredths of the value range. The updates take 0-49, 50-73 and 74-97, the deletes
  // 50-99, 0-19 and 20-47. The repetition limits keep them apart, so no delete meets a slice that
  // another delete has emptied; change start, width and limit together.
  void ChangeRows() {
    ChangeLine(blUpdate, "UPDATE small SET name = 'changed'", 0, 1, 50);
    ChangeLine(blUpdate2, "UPDATE small SET name = 'changed'", 50, 2, 12);
    ChangeLine(blUpdate4, "UPDATE small SET name = 'changed'", 74, 4, 6);
    ChangeLine(blDelete, "DELETE FROM small", 50, 1, 50);
    ChangeLine(blDelete2, "DELETE FROM small", 0, 2, 10);
    ChangeLine(blDelete4, "DELETE FROM small", 20, 4, 7);
  }

  void ChangeLine(TBenchLine line, const std::string& statement, Integer first, Integer width, Integer repetitions) {
    Timed(
        line,
        [&](Integer rep) {
          // No reset is given: each repetition moves on by width instead. For blUpdate2, rep 3
          // starts at slice 50 + 3 * 2 = 56.
          Db.Exec(statement + TBenchWork::SliceCondition(first + rep * width, width));
          if (rep == 0) T.Rows[line] = Db.Changes();
        },
        {}, repetitions);
  }

  void SqlTables() {
    if (!W.WantsAny({blOrderTop, blGroupBy, blJoinPrimary, blJoinSecondary, blJoinPrimaryCount, blJoinSecondaryCount}))
      return;
    Db.Exec("CREATE TABLE grouped(id INTEGER PRIMARY KEY, grp INTEGER, val INTEGER)");
    Db.Exec("CREATE TABLE partner(id INTEGER PRIMARY KEY, ref INTEGER, val INTEGER)");
    Db.Exec("CREATE INDEX partner_ref ON partner(ref)");
    Db.Exec("BEGIN");
    {
      TStatement g(Db, "INSERT INTO grouped VALUES(?, ?, ?)");
      TStatement p(Db, "INSERT INTO partner VALUES(?, ?, ?)");
      for (Integer i = 1; i <= W.SqlRows; ++i) {
        const size_t at = size_t(i - 1);
        // The ids arrive in shuffled order, and i % SqlGroups spreads the rows evenly over groups
        // 0 to SqlGroups - 1.
        g.Bind(1, W.GroupedIds[at]).Bind(2, i % SqlGroups).Bind(3, W.GroupedValues[at]).Done();
        p.Bind(1, W.PartnerIds[at]).Bind(2, W.PartnerRefs[at]).Bind(3, i * 3).Done();
      }
    }
    Db.Exec("COMMIT");
    SelectLine(blOrderTop, std::string(OrderTopSql) + " LIMIT 10");
    SelectLine(blGroupBy, GroupBySql);
    SelectLine(blJoinPrimary, JoinPrimarySql);
    SelectLine(blJoinSecondary, JoinSecondarySql);
    CountLine(blJoinPrimaryCount, JoinPrimaryCountSql);
    CountLine(blJoinSecondaryCount, JoinSecondaryCountSql);
  }

  void FullSizeQueries() {
    if (!W.WantsAny({blKeyRangeAggregate, blIndexRangeAggregate, blJoinPrimaryFiltered, blJoinSecondaryFiltered,
                     blUpdateIndexed}))
      return;
    Db.Exec("CREATE TABLE detail(id INTEGER PRIMARY KEY, ref INTEGER, val INTEGER)");
    Db.Exec("CREATE INDEX detail_ref ON detail(ref)");
    Db.Exec("BEGIN");
    {
      TStatement d(Db, "INSERT INTO detail VALUES(?, ?, ?)");
      for (Integer i = 1; i <= W.Count; ++i) {
        const size_t at = size_t(i - 1);
        d.Bind(1, W.Order[at]).Bind(2, W.DetailRefs[at]).Bind(3, W.Others[at]).Done();
      }
    }
    Db.Exec("COMMIT");
    CountLine(blKeyRangeAggregate, W.KeyRangeAggregateSql());
    CountLine(blIndexRangeAggregate, W.IndexRangeAggregateSql());
    CountLine(blJoinPrimaryFiltered, W.JoinPrimaryFilteredSql());
    CountLine(blJoinSecondaryFiltered, W.JoinSecondaryFilteredSql());
    // Each of the at most 50 repetitions takes another slice of ref. Only val changes, so the
    // slices stay the same size and detail_ref needs no update.
    Timed(blUpdateIndexed, 
        [&](Integer rep) {
          Db.Exec(W.UpdateIndexedSql(rep));
          if (rep == 0) T.Rows[blUpdateIndexed] = Db.Changes();
        },
        {}, 50);
  }

  // Autocommit on a connection that locks for each statement; synchronous=FULL waits for the
  // disk at every commit, OFF leaves the writes to the operating system.
  // Tuned as WAL is run: NORMAL where the plain connection does not wait for the disk.
  void Commits(TSqlite& db, TBenchLine line, const std::string& table, Integer rows, bool flush) {
    if (!W.Wants(line)) return;
    // Both commit lines share one connection, so each sets its own level rather than inheriting
    // the other's.
    db.Exec("PRAGMA synchronous=" + std::string(flush ? "FULL" : db.Tuned ? "NORMAL" : "OFF"));
    db.Exec("CREATE TABLE " + table + "(id INTEGER PRIMARY KEY, name TEXT, val INTEGER)");
    Timed(
        line,
        [&](Integer) {
          TStatement s(db, "INSERT INTO " + table + "(id, name, val) VALUES(?, ?, ?)");
          // There is no BEGIN, so every Done is a transaction of its own. rows may not exceed
          // W.Values.size().
          for (Integer i = 1; i <= rows; ++i) s.Bind(1, i).Bind(2, Name(i)).Bind(3, W.Values[size_t(i - 1)]).Done();
        },
        [&] { db.Exec("DELETE FROM " + table); });
    T.Rows[line] = db.Count(table);
  }

  const TBenchWork& W;
  std::string Folder;
  TSqlite Db;
  TSideTimes T;
  Int64 Sum = 0;
};

}  // namespace

// The tables are created without IF NOT EXISTS, so database files left in folder by an earlier run
// would make this throw.
TSideTimes RunSqliteBench(const std::string& folder, const TBenchWork& work, bool tuned) {
  return TSqliteBench(folder, work, tuned).Run();
}
