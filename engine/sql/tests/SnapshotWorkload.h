#pragma once
// A writer that rewrites a few rows of a table at a time (key, name and memo together, one
// commit each) and the readers that check what they see of it: every row whole (its name and
// memo of the same version), none twice, none missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/CursorSnapshot.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryStatement.h"

namespace snapshotwork {

inline constexpr Integer kRows = 40;
inline constexpr Integer kMoved = 4;  // the writer rewrites rows 1..kMoved
inline constexpr Integer kCommits = 60;

// The version a row holds shows in its quantity; its name and memo follow it, the memo long
// enough to span several BLOB blocks.
inline std::string NameFor(Integer qty) { return "n" + std::to_string(qty); }
inline std::string MemoFor(Integer qty) { return std::string(size_t(600 + 131 * (qty % 17)), char('a' + qty % 26)); }
// Unique by the id, ordered by the version, so that a rewrite moves the row in the code index.
inline std::string CodeFor(Integer id, Integer qty) {
  return std::string(1, char('a' + (qty * 7) % 26)) + "-" + std::to_string(id);
}

inline void RunSql(TDataDirectory* dir, const String& sql) {
  TQueryStatement s(dir);
  s.Prepare(sql);
  String plan;
  s.Execute({}, false, plan);
}

inline void Create(TDataDirectory* dir) {
  RunSql(dir, "CREATE TABLE pairs (id INTEGER, code VARCHAR(12), qty INTEGER, name VARCHAR(20), memo MEMO, "
           "PRIMARY KEY (id))");
  RunSql(dir, "CREATE UNIQUE INDEX bycode ON pairs (code)");
  RunSql(dir, "CREATE INDEX byqty ON pairs (qty)");
  RunSql(dir, "CREATE INDEX byname ON pairs (name)");
  for (Integer id = 1; id <= kRows; ++id) {
    const Integer qty = id;
    RunSql(dir, "INSERT INTO pairs (id, code, qty, name, memo) VALUES (" + std::to_string(id) + ", '" +
                 CodeFor(id, qty) + "', " + std::to_string(qty) + ", '" + NameFor(qty) + "', '" + MemoFor(qty) + "')");
  }
}

// Commit `step` of the writer.
inline void Rewrite(TDataDirectory* dir, Integer step) {
  const Integer id = 1 + step % kMoved;
  const Integer qty = 100 + step;
  RunSql(dir, "UPDATE pairs SET code = '" + CodeFor(id, qty) + "', qty = " + std::to_string(qty) + ", name = '" +
               NameFor(qty) + "', memo = '" + MemoFor(qty) + "' WHERE id = " + std::to_string(id));
}

// Commit `step` of a second writer, on rows the first leaves alone.
inline void RewriteOther(TDataDirectory* dir, Integer step) {
  const Integer id = kMoved + 1 + step % kMoved;
  const Integer qty = 1000 + step;
  RunSql(dir, "UPDATE pairs SET code = '" + CodeFor(id, qty) + "', qty = " + std::to_string(qty) + ", name = '" +
               NameFor(qty) + "', memo = '" + MemoFor(qty) + "' WHERE id = " + std::to_string(id));
}

struct TRow {
  Integer Id = 0;
  std::string Code, Name, Memo;
  Integer Qty = 0;
};

// A row of a record buffer in the table's layout (id, code, qty, name, memo), its memo read
// first: the fields are taken from the buffer as the BLOB's reading left it.
inline TRow RowOf(TDataCursor& c, std::vector<Byte>& r) {
  TRow row;
  Integer size = 0;
  c.OpenBlob(5, r.data(), false, size, false, false, 0);
  row.Memo.assign(size_t(size), '\0');
  Integer count = 0;
  if (size > 0) c.GetBlob(5, r.data(), false, count, size, row.Memo.data(), 0);
  c.FreeBlob(5, r.data(), false, false);
  row.Id = GetIntegerField(*c.GetFieldDescByIndex(1), r.data());
  row.Code = GetStringField(*c.GetFieldDescByIndex(2), r.data());
  row.Qty = GetIntegerField(*c.GetFieldDescByIndex(3), r.data());
  row.Name = GetStringField(*c.GetFieldDescByIndex(4), r.data());
  return row;
}

// What a reader saw: each row of one version, every id once.
inline void Check(const std::vector<TRow>& rows, const std::string& how) {
  std::set<Integer> ids;
  for (const TRow& row : rows) {
    EXPECT_TRUE(ids.insert(row.Id).second) << how << ": id " << row.Id << " twice";
    EXPECT_EQ(row.Name, NameFor(row.Qty)) << how << ": id " << row.Id;
    EXPECT_EQ(row.Code, CodeFor(row.Id, row.Qty)) << how << ": id " << row.Id;
    EXPECT_TRUE(row.Memo == MemoFor(row.Qty)) << how << ": id " << row.Id << " memo of " << row.Memo.size()
                                              << " bytes with qty " << row.Qty;
  }
  EXPECT_EQ(ids.size(), size_t(kRows)) << how;
}

// The whole table through the cursor in the order of an index (0: physical order). A local
// cursor reads it under one snapshot, a remote one as one block of records.
inline std::vector<TRow> ReadThrough(TDataCursor& c, Integer index) {
  if (index <= 1)
    c.SetIndexNumber(index == 0 ? 255 : 0);
  else
    c.SetIndexName(index == 2 ? "bycode" : index == 3 ? "byqty" : "byname");
  const size_t size = size_t(c.GetRecordSize());
  std::vector<TRow> rows;
  if (c.IsRemote()) {
    Integer count = kRows * 2;
    std::vector<Byte> records(size * size_t(count), 0), keys(size_t(c.GetKeySize()) * size_t(count) + 1, 0);
    c.ReadFirstRecordBlock(count, records.data(), keys.data());
    for (Integer i = 0; i < count; ++i) {
      std::vector<Byte> r(records.begin() + std::ptrdiff_t(size * size_t(i)),
                          records.begin() + std::ptrdiff_t(size * size_t(i + 1)));
      rows.push_back(RowOf(c, r));
    }
    return rows;
  }
  TCursorSnapshot snapshot(c);
  std::vector<Byte> r(size, 0);
  c.SetToBegin();
  while (c.GetNextRecord(r.data()) == 0) rows.push_back(RowOf(c, r));
  return rows;
}

inline std::vector<TRow> ReadBySelect(TDataDirectory* dir) {
  TQueryStatement s(dir);
  s.Prepare("SELECT id, code, qty, name, memo FROM pairs WHERE qty >= 0");
  String plan;
  TDataCursor* result = s.Execute({}, false, plan);
  std::vector<TRow> rows;
  if (result == nullptr) return rows;
  std::vector<Byte> r(size_t(result->GetRecordSize()), 0);
  result->SetToBegin();
  while (result->GetNextRecord(r.data()) == 0) rows.push_back(RowOf(*result, r));
  return rows;
}

// One round of every reader (physical order for a local cursor only: a remote one has none).
inline void ReadAll(TDataCursor& c, TDataDirectory* dir) {
  for (Integer index = c.IsRemote() ? 1 : 0; index <= 4; ++index) Check(ReadThrough(c, index), "index " + std::to_string(index));
  Check(ReadBySelect(dir), "select");
}

}  // namespace snapshotwork
