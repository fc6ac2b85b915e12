/*
 * Puts the benchmark's work through the engine and returns, for each timed line, its seconds and
 * the row counts and sums that the caller compares with the other sides. One bench object holds a
 * session and a directory open on the given folder and runs the groups in a fixed order, because
 * later groups use tables that earlier ones filled. The timed work passes through one gate, which
 * skips lines that are not wanted but still runs, untimed, those that build a table. The audit
 * takes the same path, with each line run once and its system calls recorded as before-and-after
 * differences.
 */
#include "tools/ZdbBenchEngine.h"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/sql/QueryStatement.h"
#include "platform/os/OsCallCounts.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

struct TField {
  const char* Name;
  Byte Type;
  Word Size;
};

// indexes: the first names the primary index's field (0: the default primary index), the
// others get secondary indexes of their own.
TTableCreateParams MakeTable(std::initializer_list<TField> fields, std::initializer_list<int> indexes) {
  TTableCreateParams p;
  for (const TField& f : fields) {
    TFieldDesc d;
    // Numbers count from 1 in list order: the size is taken before the push, so the first field
    // gets 1. GetFieldDesc and the index lists use the same numbers.
    d.FieldNo = SmallInt(p.Fields.size() + 1);
    d.FieldName = f.Name;
    d.DataType = f.Type;
    d.Size = f.Size;
    p.Fields.push_back(d);
  }
  p.IndexPageSize = 4096;
  bool primary = true;
  for (int field : indexes) {
    // For "keys" the list {0, 2} gives the default primary index first, then a secondary index on
    // field 2. A 0 has a meaning in the first place only.
    TIndexDesc i = primary && field == 0 ? DefaultPrimaryIndexDesc() : TIndexDesc();
    if (field != 0) {
      // The secondary name is built from the field's own: field 2 of "keys" is k, so its index is
      // "Byk", the name later given to SetIndexName. Renaming the field breaks those calls.
      i.IndexName = primary ? String() : "By" + String(p.Fields[size_t(field - 1)].FieldName);
      i.Unique = primary;
      i.FieldCount = 1;
      i.FieldNumbers[0] = SmallInt(field);
    }
    // The first index is in Indexes but is not counted here, so {1, 2} gives two entries and a
    // SecondaryCount of 1.
    if (!primary) ++p.SecondaryCount;
    p.Indexes.push_back(i);
    primary = false;
  }
  return p;
}

// Three integer fields: id, second and val.
TTableCreateParams IntegerTable(const char* second, std::initializer_list<int> indexes) {
  return MakeTable({{"id", FIELD_TYPE_INTEGER, 0}, {second, FIELD_TYPE_INTEGER, 0}, {"val", FIELD_TYPE_INTEGER, 0}},
                   indexes);
}

// ReadRecord relies on this shape, with integers in fields 1 and 3, and the import fills the
// fields in this order from the text file.
TTableCreateParams RecordsTable() {
  return MakeTable({{"id", FIELD_TYPE_INTEGER, 0}, {"name", FIELD_TYPE_STRING, 20}, {"val", FIELD_TYPE_INTEGER, 0}},
                   {1});
}

// One pass over one folder: construct, call Run once, then read AuditLines if auditing. Run
// creates its tables by fixed names, so the folder has to be without them, and the work passed in
// must outlive the object, which keeps only a reference.
class TEngineBench {
 public:
  // audit: each line runs once, its system calls counted.
  TEngineBench(const std::string& folder, const TBenchWork& work, bool audit)
      : W(work), Session(Engine()), FAudit(audit) {
    Session.SetPrivateDir(folder);
    Dir = Session.OpenDataDirectory("bench", folder, false, false, false);
  }

  TSideTimes Run() {
    Records();
    Import();
    Keys();
    // Needs the rows and the Byk index that Keys leaves behind, and comes before any statement
    // changes them.
    if (FAudit) SharedReads();
    ChangeRows();
    SqlTables();
    FullSizeQueries();
    Commits(blSharedCommits, "shared", W.SharedRows, false);
    Commits(blDurableCommits, "durable", W.DurableRows, true);
    if (Sum == 42) std::printf(" ");  // keeps the reads from being optimised away
    return T;
  }

  std::vector<TAuditLine> AuditLines() const {
    std::vector<TAuditLine> lines;
    // Unwanted lines are left out here, whereas the shared-open lines added below appear whatever
    // lines were picked.
    for (int l = 0; l < blLineCount; ++l)
      if (W.Wants(TBenchLine(l))) lines.push_back({BenchLineName(TBenchLine(l), W), T.Rows[size_t(l)], FCalls[size_t(l)]});
    lines.insert(lines.end(), FSharedLines.begin(), FSharedLines.end());
    return lines;
  }

 private:
  void Time(TBenchLine line, const std::function<void(Integer)>& work, const std::function<void()>& reset = {},
            Integer maxRepetitions = 1000000) {
    if (!W.Wants(line)) {
      // A line that fills a table others read must still do so when it is not picked. It runs once
      // as repetition 0, so its row count is recorded too, but no time or calls are.
      if (TBenchWork::Builds(line)) work(0);
      return;
    }
    const OsCallCounts before = OsGetCallCounts();
    // An audit allows a single repetition, so that the calls divided by the rows of that one pass
    // mean something.
    T.Seconds[line] = PerRepetition(work, reset, FAudit ? 1 : maxRepetitions);
    FCalls[line] = OsGetCallCounts() - before;
  }

  // Reads through a shared open, as SQL statements and server sessions open tables: the ones whose
  // calls should grow with the pages read, not the records.
  void SharedReads() {
    TDataCursor* c = Cursor("keys", false);
    c->OpenCursor();
    std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
    const auto audited = [&](const std::string& name, const std::function<Int64()>& work) {
      // The counters only grow while work runs, so the difference belongs to this step alone.
      // Opening the cursor and choosing its index stay outside it.
      const OsCallCounts before = OsGetCallCounts();
      const Int64 rows = work();
      FSharedLines.push_back({name, rows, OsGetCallCounts() - before});
    };
    audited("scan, shared open", [&] { return ReadAll(*c, r.data()); });
    c->SetIndexName("Byk");
    audited("filter by index: range of ~1 %, shared open", [&] { return Filtered(*c, RangeFilter(), r.data()); });
    delete c;
  }

  // The directory frees its cursors.
  TDataCursor* Cursor(const char* table, bool exclusive) {
    return new TDataCursor(Dir, {.TableName = table, .Exclusive = exclusive});
  }
  // The first shared open of a new table writes its name into the database's lock file and syncs
  // it, once for the life of that file: part of making the table, not of the first line whose
  // statement opens it (a sync waits on whatever the disk still writes of the lines before).
  void Register(std::initializer_list<const char*> tables) {
    for (const char* table : tables) {
      TDataCursor* c = Cursor(table, false);
      c->OpenCursor();
      delete c;
    }
  }
  void Create(const char* table, const TTableCreateParams& p) {
    Cursor(table, true)->CreateTable(p, nullptr, {}, {}, false);
  }
  // The rows of a SELECT's result, or the rows a change affected.
  Integer Sql(const String& text) {
    TQueryStatement s(Dir);
    s.Prepare(text);
    String plan;
    TDataCursor* result = s.Execute({}, false, plan);
    // A null result means that the statement returns no rows of its own, so the count is that of
    // the rows it changed. A SELECT's rows are counted here, not fetched one by one.
    return result != nullptr ? result->GetRecordCount() : s.RowsAffected;
  }
  void SqlLine(TBenchLine line, const String& text) {
    Time(line, [&](Integer rep) {
      // The statement is prepared again on each repetition, so the line's time includes preparing
      // it as well as running it.
      const Integer n = Sql(text);
      if (rep == 0) T.Rows[line] = n;
    });
  }
  // The numbers of a SELECT's first row, each as a whole number.
  std::vector<Int64> SqlRow(const String& text) {
    TQueryStatement s(Dir);
    s.Prepare(text);
    String plan;
    TDataCursor* result = s.Execute({}, false, plan);
    if (result == nullptr) throw std::runtime_error("engine: no result from " + text);
    std::vector<Byte> r(size_t(result->GetRecordSize()), 0);
    // The cursor is put before the first record, so that GetNextRecord reads the first one;
    // anything but 0 from it means that no record was read.
    result->SetToBegin();
    if (result->GetNextRecord(r.data()) != 0) throw std::runtime_error("engine: no row from " + text);
    std::vector<Int64> row;
    for (const TFieldDesc& f : result->GetFieldDescs()) row.push_back(WholeNumber(f, r.data()));
    return row;
  }
  static Int64 WholeNumber(const TFieldDesc& f, const Byte* r) {
    // A sum over no rows is null in SQL. Taken as 0, it can be compared as a plain number with the
    // other side's.
    if (IsFieldNull(f, r)) return 0;
    switch (f.DataType) {
      case FIELD_TYPE_SMALLINT:
        return GetSmallIntField(f, r);
      case FIELD_TYPE_WORD:
        return GetWordField(f, r);
      case FIELD_TYPE_INTEGER:
        return GetIntegerField(f, r);
      case FIELD_TYPE_LARGEINT:
        return GetLargeIntField(f, r);
      case FIELD_TYPE_FLOAT:
        // Rounded, not cut: a sum held as 41.9999999 gives 42, where a cast would give 41 and look
        // like different work.
        return std::llround(GetFloatField(f, r));
      default:
        throw std::runtime_error("engine: a result column that is not a number");
    }
  }
  // A statement whose first column counts the rows and whose second, if any, sums a value.
  void CountLine(TBenchLine line, const String& text) {
    Time(line, [&](Integer rep) {
      const std::vector<Int64> row = SqlRow(text);
      if (rep > 0) return;
      // Only the first column is required. With a single column the line's value keeps what it
      // started with.
      T.Rows[line] = row.at(0);
      if (row.size() > 1) T.Values[line] = row[1];
    });
  }
  void Empty(const char* table) {
    // Opened exclusively, so a caller holding its own cursor on the table deletes it first and
    // opens it again afterwards.
    TDataCursor* c = Cursor(table, true);
    c->OpenCursor();
    c->EmptyTable();
    delete c;
  }
  // To disk, as SQLite's commit: what a statement wrote is in the operating system's buffers.
  void ToDisk(const char* table) {
    TDataCursor* c = Cursor(table, false);
    c->OpenCursor();
    c->FlushOSBuffers();
    delete c;
  }
  // Every record from the start, each one read; their count.
  Int64 ReadAll(TDataCursor& c, Byte* r) {
    // Walks in the order of the cursor's current index and within its active filter. The loop ends
    // at the first result other than 0, and r must hold a whole record of this cursor.
    Int64 seen = 0;
    c.SetToBegin();
    while (c.GetNextRecord(r) == 0) ReadRecord(c, r), ++seen;
    return seen;
  }
  // A filter answered by the cursor's index on k, walked to its end.
  Int64 Filtered(TDataCursor& c, const String& text, Byte* r) {
    TFilter* f = c.AddFilter(nullptr, text);
    c.ActivateFilter(f);
    const Int64 seen = ReadAll(c, r);
    // Dropped before returning, so that the next filter on the same cursor stands alone; the
    // equality line adds one filter after another to a single cursor.
    c.DropFilter(f);
    return seen;
  }
  // Both ends are included, so the range covers RangeWidth + 1 key values: a low of 100 and a
  // width of 10 would take 100 to 110, eleven values.
  static String RangeFilter() { return "k >= " + IntToStr(RangeLow) + " AND k <= " + IntToStr(RangeLow + RangeWidth); }
  void ReadRecord(TDataCursor& c, const Byte* r) {
    // Takes something from each of the three fields, so that a read has to deliver them all. Id
    // 12, name "name 12" and val 5 add 12 + 5 + 7 = 24, a string counting by its length.
    Sum += GetIntegerField(*c.GetFieldDesc(1), r) + GetIntegerField(*c.GetFieldDesc(3), r);
    if (c.GetFieldDesc(2)->DataType == FIELD_TYPE_STRING)
      Sum += Int64(GetStringField(*c.GetFieldDesc(2), r).size());
    else
      Sum += GetIntegerField(*c.GetFieldDesc(2), r);
  }

  void Records() {
    Create("small", RecordsTable());
    TDataCursor* c = Cursor("small", true);
    c->OpenCursor();
    const TFieldDesc& id = *c->GetFieldDesc(1);
    const TFieldDesc& name = *c->GetFieldDesc(2);
    const TFieldDesc& val = *c->GetFieldDesc(3);
    std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
    Time(
        blAppend,
        [&](Integer) {
          // Ids run from 1 while the work's arrays start at 0, hence the i - 1. Ids rise with each
          // append, so the primary index is filled in key order.
          for (Integer i = 1; i <= W.Count; ++i) {
            // One buffer serves every record, so it is cleared before each is filled.
            c->ClearRecord(r.data());
            PutIntegerField(id, r.data(), i);
            PutStringField(name, r.data(), "name " + IntToStr(i), 0);
            PutIntegerField(val, r.data(), W.Values[size_t(i - 1)]);
            c->AppendRecord(r.data());
          }
          // Both flushes are inside the timed work, so the line ends with its rows on disk. The
          // order matters: the first hands the engine's buffers to the operating system, the
          // second sends those on to the disk.
          c->FlushBuffers({.Force = true, .IndexChanged = true, .DataChanged = true});
          c->FlushOSBuffers();
        },
        [&] { c->EmptyTable(); });
    // Read from the table outside the timed work, so it is also set when the line only built the
    // table. The reset empties the table between fills, so the count is that of one fill.
    T.Rows[blAppend] = c->GetRecordCount();
    Time(blReadByKey, [&](Integer rep) {
      // Only the key field of the probe is set; the record found goes to r, so the probe is never
      // overwritten.
      std::vector<Byte> probe(size_t(c->GetRecordSize()), 0);
      Int64 found = 0;
      for (Integer i : W.Order) {
        PutIntegerField(id, probe.data(), i);
        // A missing key ends the side at once, since a time with fewer reads would not compare.
        if (!c->FindKey(probe.data(), r.data())) throw std::runtime_error("engine: key not found");
        ReadRecord(*c, r.data());
        ++found;
      }
      if (rep == 0) T.Rows[blReadByKey] = found;
    });
    Time(blScan, [&](Integer rep) {
      const Int64 seen = ReadAll(*c, r.data());
      if (rep == 0) T.Rows[blScan] = seen;
    });
    // The exclusive cursor has to be gone before ChangeRows opens the table through SQL.
    delete c;
  }

  // As zdbtool imports: a shared cursor, every field in file order.
  void Import() {
    Create("imported", RecordsTable());
    TDataCursor* c = nullptr;
    // Captures c by reference, because the reset replaces the cursor and the next repetition must
    // use the new one.
    auto open = [&] {
      c = Cursor("imported", false);
      c->OpenCursor();
    };
    open();
    Time(
        blImport,
        [&](Integer rep) {
          // Gathered again each time: the descriptions come from the cursor, and the reset deletes
          // that cursor.
          std::vector<const TFieldDesc*> fields;
          for (Integer j = 1; j <= c->GetFieldCount(); ++j) fields.push_back(c->GetFieldDesc(j));
          const Integer n = c->ImportTable(W.TextFile, ',', fields, "yyyy-mm-dd", "hh:mm:ss", '.', false, false);
          c->FlushOSBuffers();
          if (rep == 0) T.Rows[blImport] = n;
        },
        [&] {
          // The shared cursor goes first, then the table is emptied through an exclusive one, then
          // a new shared one is opened. Any other order would have the two opens meet.
          delete c;
          Empty("imported");
          open();
        });
    delete c;
  }

  void Keys() {
    Create("keys", IntegerTable("k", {0, 2}));
    TDataCursor* c = Cursor("keys", true);
    c->OpenCursor();
    const TFieldDesc& id = *c->GetFieldDesc(1);
    const TFieldDesc& k = *c->GetFieldDesc(2);
    const TFieldDesc& val = *c->GetFieldDesc(3);
    std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
    Time(
        blIndexInsert,
        [&](Integer) {
          for (Integer i = 1; i <= W.Count; ++i) {
            c->ClearRecord(r.data());
            PutIntegerField(id, r.data(), i);
            PutIntegerField(k, r.data(), W.Keys[size_t(i - 1)]);
            PutIntegerField(val, r.data(), W.Others[size_t(i - 1)]);
            c->AppendRecord(r.data());
          }
          c->FlushBuffers({.Force = true, .IndexChanged = true, .DataChanged = true});
          c->FlushOSBuffers();
        },
        [&] { c->EmptyTable(); });
    T.Rows[blIndexInsert] = c->GetRecordCount();
    // From here FindKey and the walks go by k instead of id. It is set after the inserts, which
    // need no particular order.
    c->SetIndexName("Byk");
    Time(blIndexLookup, [&](Integer rep) {
      std::vector<Byte> probe(size_t(c->GetRecordSize()), 0);
      Int64 found = 0;
      for (Integer key : W.Keys) {
        PutIntegerField(k, probe.data(), key);
        if (!c->FindKey(probe.data(), r.data())) throw std::runtime_error("engine: index key not found");
        ReadRecord(*c, r.data());
        // Counts lookups, not distinct records: a key that occurs twice in W.Keys is looked up
        // twice and adds 2.
        ++found;
      }
      if (rep == 0) T.Rows[blIndexLookup] = found;
    });
    Time(blFilterRange, [&](Integer rep) {
      const Int64 n = Filtered(*c, RangeFilter(), r.data());
      if (rep == 0) T.Rows[blFilterRange] = n;
    });
    Time(blFilterEqual, [&](Integer rep) {
      Int64 n = 0;
      for (Integer j = 0; j < W.EqualityCount(); ++j) n += Filtered(*c, "k = " + IntToStr(W.EqualityKey(j)), r.data());
      if (rep == 0) T.Rows[blFilterEqual] = n;
    });
    // Closed here because the CREATE INDEX and DROP INDEX statements below open the table
    // themselves.
    delete c;
    Time(
        blCreateIndex,
        [&](Integer) {
          Sql("CREATE INDEX Byval ON keys (val)");
          // Inside the timed work, so the line pays for getting the new index to disk as the fills
          // do for their rows.
          ToDisk("keys");
        },
        [&] { Sql("DROP INDEX keys.Byval"); });
  }

  void ChangeRows() {
    // Slices of their own: no DELETE meets rows another deleted, repeated as often as they may be.
    if (W.WantsAny({blUpdate, blUpdate2, blUpdate4, blDelete, blDelete2, blDelete4})) Register({"small"});
    // The last three numbers are first slice, width and most repetitions. The updates cover slices
    // 0 to 49, then 50 to 73 (12 times 2), then 74 to 97 (6 times 4), so none meets another's
    // rows.
    ChangeLine(blUpdate, "UPDATE small SET name = 'changed'", 0, 1, 50);
    ChangeLine(blUpdate2, "UPDATE small SET name = 'changed'", 50, 2, 12);
    ChangeLine(blUpdate4, "UPDATE small SET name = 'changed'", 74, 4, 6);
    // The deletes take 50 to 99, then 0 to 19 (10 times 2), then 20 to 47 (7 times 4). They reuse
    // the updates' slices, so they must come after them. When changing a width or a limit, check
    // that first + width * repetitions stays clear of the next range.
    ChangeLine(blDelete, "DELETE FROM small", 50, 1, 50);
    ChangeLine(blDelete2, "DELETE FROM small", 0, 2, 10);
    ChangeLine(blDelete4, "DELETE FROM small", 20, 4, 7);
  }

  void ChangeLine(TBenchLine line, const std::string& statement, Integer first, Integer width, Integer repetitions) {
    Time(
        line,
        [&](Integer rep) {
          // The repetition picks the slice: with first 74 and width 4, repetition 3 starts at 74 +
          // 3 * 4 = 86. That is why no reset is needed.
          const Integer n =
              Sql(statement + TBenchWork::SliceCondition(first + rep * width, width) + " COMMIT FLUSH");
          if (rep == 0) T.Rows[line] = n;
        },
        {}, repetitions);
  }

  void SqlTables() {
    if (!W.WantsAny({blOrderTop, blGroupBy, blJoinPrimary, blJoinSecondary, blJoinPrimaryCount, blJoinSecondaryCount}))
      return;
    Create("grouped", IntegerTable("grp", {1}));
    Create("partner", IntegerTable("ref", {1, 2}));
    for (const char* name : {"grouped", "partner"}) {
      // One loop fills both tables, and the first letter of the name tells them apart; a renamed
      // table needs this test changed as well.
      const bool grouped = name[0] == 'g';
      TDataCursor* c = Cursor(name, true);
      c->OpenCursor();
      std::vector<Byte> row(size_t(c->GetRecordSize()), 0);
      for (Integer i = 1; i <= W.SqlRows; ++i) {
        const size_t at = size_t(i - 1);
        c->ClearRecord(row.data());
        PutIntegerField(*c->GetFieldDesc(1), row.data(), grouped ? W.GroupedIds[at] : W.PartnerIds[at]);
        // Spreads the rows evenly over groups 0 to SqlGroups - 1; with 100 groups, row 100 falls
        // in group 0 and row 101 in group 1.
        PutIntegerField(*c->GetFieldDesc(2), row.data(), grouped ? i % SqlGroups : W.PartnerRefs[at]);
        PutIntegerField(*c->GetFieldDesc(3), row.data(), grouped ? W.GroupedValues[at] : i * 3);
        c->AppendRecord(row.data());
      }
      c->FlushBuffers({.Force = true, .IndexChanged = true, .DataChanged = true});
      delete c;
    }
    Register({"grouped", "partner"});
    // The shared text carries no row limit, so the engine's own form of it is added here.
    SqlLine(blOrderTop, String(OrderTopSql) + " TOP 10");
    SqlLine(blGroupBy, GroupBySql);
    SqlLine(blJoinPrimary, JoinPrimarySql);
    SqlLine(blJoinSecondary, JoinSecondarySql);
    CountLine(blJoinPrimaryCount, JoinPrimaryCountSql);
    CountLine(blJoinSecondaryCount, JoinSecondaryCountSql);
  }

  // Ranges, filtered joins and an indexed update over tables of the full count.
  void FullSizeQueries() {
    // Filling a table of the full count is costly and untimed, so it is skipped when none of these
    // lines is wanted.
    if (!W.WantsAny({blKeyRangeAggregate, blIndexRangeAggregate, blJoinPrimaryFiltered, blJoinSecondaryFiltered,
                     blUpdateIndexed}))
      return;
    Create("detail", IntegerTable("ref", {1, 2}));
    TDataCursor* c = Cursor("detail", true);
    c->OpenCursor();
    std::vector<Byte> row(size_t(c->GetRecordSize()), 0);
    for (Integer i = 1; i <= W.Count; ++i) {
      const size_t at = size_t(i - 1);
      c->ClearRecord(row.data());
      // Ids follow W.Order, the sequence the key reads probe with, instead of the loop counter.
      // The primary index is unique, so W.Order must not repeat an id.
      PutIntegerField(*c->GetFieldDesc(1), row.data(), W.Order[at]);
      PutIntegerField(*c->GetFieldDesc(2), row.data(), W.DetailRefs[at]);
      PutIntegerField(*c->GetFieldDesc(3), row.data(), W.Others[at]);
      c->AppendRecord(row.data());
    }
    c->FlushBuffers({.Force = true, .IndexChanged = true, .DataChanged = true});
    delete c;
    // "imported" and "keys" were filled by Import and Keys, which therefore have to run first.
    Register({"imported", "keys", "detail"});
    CountLine(blKeyRangeAggregate, W.KeyRangeAggregateSql());
    CountLine(blIndexRangeAggregate, W.IndexRangeAggregateSql());
    CountLine(blJoinPrimaryFiltered, W.JoinPrimaryFilteredSql());
    CountLine(blJoinSecondaryFiltered, W.JoinSecondaryFilteredSql());
    Time(
        blUpdateIndexed,
        [&](Integer rep) {
          // The statement is built from the repetition number and nothing puts the old values
          // back. "keys" stays changed afterwards, which is harmless only because the commit lines
          // that follow use tables of their own.
          const Integer n = Sql(W.UpdateIndexedSql(rep) + " COMMIT FLUSH");
          if (rep == 0) T.Rows[blUpdateIndexed] = n;
        },
        {}, 50);
  }

  // Each append on a shared cursor is written through at once; with the session's forced flush
  // it also reaches the disk before the append returns.
  void Commits(TBenchLine line, const char* table, Integer rows, bool flush) {
    // Time makes this check too, but only after the table would have been created and opened.
    if (!W.Wants(line)) return;
    Create(table, RecordsTable());
    // The setting belongs to the session, not to the cursor, so it is turned off again at the end
    // and does not slow whatever runs next.
    Session.SetForceBufferFlush(flush);
    TDataCursor* c = nullptr;
    auto open = [&] {
      c = Cursor(table, false);
      c->OpenCursor();
    };
    open();
    std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
    Time(
        line,
        [&](Integer) {
          for (Integer i = 1; i <= rows; ++i) {
            c->ClearRecord(r.data());
            PutIntegerField(*c->GetFieldDesc(1), r.data(), i);
            PutStringField(*c->GetFieldDesc(2), r.data(), "name " + IntToStr(i), 0);
            // The values are borrowed from the full-count work, so rows must not exceed the length
            // of W.Values.
            PutIntegerField(*c->GetFieldDesc(3), r.data(), W.Values[size_t(i - 1)]);
            c->AppendRecord(r.data());
          }
        },
        [&] {
          delete c;
          Empty(table);
          open();
        });
    T.Rows[line] = c->GetRecordCount();
    delete c;
    Session.SetForceBufferFlush(false);
  }

  const TBenchWork& W;
  TDataSession Session;
  TDataDirectory* Dir = nullptr;
  TSideTimes T;
  // Gathers what the reads delivered; Run tests it once so that the reads have a visible use.
  Int64 Sum = 0;
  const bool FAudit;
  // Indexed by line number; a line that was not timed keeps its initial entry.
  std::vector<OsCallCounts> FCalls = std::vector<OsCallCounts>(blLineCount);
  std::vector<TAuditLine> FSharedLines;
};

}  // namespace

// The engine must already be configured and activated in this process, as the caller does just
// before. The bench lives only for this call, and its figures are returned by value.
TSideTimes RunEngineBench(const std::string& folder, const TBenchWork& work) {
  return TEngineBench(folder, work, false).Run();
}

std::vector<TAuditLine> RunEngineAudit(const std::string& folder, const TBenchWork& work) {
  TEngineBench bench(folder, work, true);
  OsSetCallCounting(true);
  // Counting is switched off on every way out, also when a line throws.
  TScopeExit off([] { OsSetCallCounting(false); });
  bench.Run();
  return bench.AuditLines();
}
