/*
 * Builds small integer tables straight through a storage cursor, without SQL, and turns the rows
 * of a statement into strings so that a test can compare whole vectors. A statement's rows are
 * read at two stages: Rows and Walk step through the join's candidate rows after a prepare alone,
 * while ResultRows reads the result cursor and so needs the statement executed first. Both work on
 * the fixture's current Statement, which the next NewStatement call replaces. Candidate rows
 * separate fields with commas and result rows with "|", so a test comparing the two must convert
 * one of them.
 */
#pragma once
// Generated integer tables (id, x, y, z) whose rows and deletions are deterministic, and the
// candidate rows of a checked statement over them, as text.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/text/ValueText.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/tests/SqlFixture.h"
#include "engine/cursor/testsupport/CursorOptions.h"

namespace sqltest {

// INT_MIN is thereby not usable as a test value: a field given it is never written.
inline constexpr Integer NullValue = INT_MIN;

struct TTableRows {
  // A row may be shorter than three values, its last fields then staying NULL, but not longer, as
  // value f goes to field f + 2 and the table ends at field 4.
  std::vector<std::vector<Integer>> Rows;  // x, y, z; NullValue for NULL
};

class JoinFixture : public SqlFixture {
 protected:
  // id is 1..n in row order; the named fields get secondary indexes, unique ones for uniqueIndexed.
  void MakeTable(const String& name, const TTableRows& rows, const std::vector<const char*>& indexed = {},
                 const std::vector<Integer>& deletedIds = {}, const std::vector<const char*>& uniqueIndexed = {}) {
    TTableCreateParams p;
    p.IndexPageSize = 4096;
    p.BlobBlockSize = 512;
    const char* names[] = {"id", "x", "y", "z"};
    for (SmallInt i = 0; i < 4; ++i) {
      TFieldDesc d;
      d.FieldNo = SmallInt(i + 1);
      d.FieldName = names[i];
      d.DataType = FIELD_TYPE_INTEGER;
      p.Fields.push_back(d);
    }
    // The primary index stays first and the secondary ones follow it, which the count below relies
    // on: x and y indexed and id unique make four entries, three of them secondary.
    p.Indexes = {DefaultPrimaryIndexDesc()};
    std::vector<const char*> all = indexed;
    all.insert(all.end(), uniqueIndexed.begin(), uniqueIndexed.end());
    for (const char* field : all) {
      TIndexDesc d;
      d.IndexName = String("By") + field;
      // This compares pointers, not characters; it works because the list walked holds copies of
      // the very pointers in uniqueIndexed.
      d.Unique = std::find(uniqueIndexed.begin(), uniqueIndexed.end(), field) != uniqueIndexed.end();
      // Field numbers start at 1, so "y", at position 2, gives 3. A name not in the list would
      // give 5, which is no field.
      const SmallInt number = SmallInt(std::find_if(std::begin(names), std::end(names),
                                                    [&](const char* n) { return String(n) == field; }) -
                                       std::begin(names) + 1);
      d.FieldNumbers[0] = number;
      p.Indexes.push_back(d);
    }
    p.SecondaryCount = Integer(p.Indexes.size()) - 1;
    TDataCursor c(Dir, false);
    c.SetTableName(name);
    ChangeOpenOptions(c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    c.CreateTable(p, nullptr, {}, {}, false);
    ChangeOpenOptions(c, [&](TCursorOpenOptions& o) { o.Exclusive = false; });
    c.OpenCursor();
    std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
    TDataTable& t = *c.GetTable();
    Integer id = 0;
    for (const auto& row : rows.Rows) {
      // One buffer serves every row, so without the clearing a skipped NULL would keep the value
      // of the row before.
      c.ClearRecord(r.data());
      PutIntegerField(*t.GetFieldDesc(1), r.data(), ++id);
      for (size_t f = 0; f < row.size(); ++f)
        if (row[f] != NullValue) PutIntegerField(*t.GetFieldDesc(Integer(f + 2)), r.data(), row[f]);
      c.AppendRecord(r.data(), {.Reposition = true});
    }
    // Each id is looked for from the start of the table; one that is not found is passed over
    // silently.
    for (Integer gone : deletedIds) {
      c.SetToBegin();
      while (c.GetNextRecord(r.data()) == 0)
        if (GetIntegerField(*t.GetFieldDesc(1), r.data()) == gone) {
          // A failed assertion leaves only this method: the test goes on with the remaining
          // deletions not made.
          ASSERT_EQ(c.GetCurrentRecord(r.data(), true), 0);
          c.DeleteRecord(r.data(), true);
          break;
        }
    }
    c.CloseCursor(true);
  }

  // id 1..n the primary key, x, y and z as given; the rows appended in one exclusive run, as a large
  // table is best made.
  void MakeKeyedTable(const String& name, const TTableRows& rows) {
    TTableCreateParams p;
    p.IndexPageSize = 4096;
    const char* names[] = {"id", "x", "y", "z"};
    for (SmallInt i = 0; i < 4; ++i) {
      TFieldDesc d;
      d.FieldNo = SmallInt(i + 1);
      d.FieldName = names[i];
      d.DataType = FIELD_TYPE_INTEGER;
      p.Fields.push_back(d);
    }
    TIndexDesc key;
    key.Unique = true;
    key.FieldCount = 1;
    key.FieldNumbers[0] = 1;
    // The key is the file's only index, unlike in MakeTable, where secondary indexes may share the
    // file.
    p.Indexes = {key};
    TDataCursor c(Dir, false);
    c.SetTableName(name);
    ChangeOpenOptions(c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    c.CreateTable(p, nullptr, {}, {}, false);
    c.OpenCursor();
    std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
    TDataTable& t = *c.GetTable();
    Integer id = 0;
    for (const auto& row : rows.Rows) {
      c.ClearRecord(r.data());
      // Ids ascend with the appends, so the key's entries arrive already in order.
      PutIntegerField(*t.GetFieldDesc(1), r.data(), ++id);
      for (size_t f = 0; f < row.size(); ++f)
        if (row[f] != NullValue) PutIntegerField(*t.GetFieldDesc(Integer(f + 2)), r.data(), row[f]);
      c.AppendRecord(r.data());
    }
    c.CloseCursor(true);
  }

  // Every FROM table's fields in declaration order, NULL for an empty outer-join row.
  static std::string CurrentRow(const TDataQuery& q) {
    // The pointers are sorted in a list of their own: the query's order of tables is left alone,
    // and the text is the same whichever table drives the join.
    std::vector<const TSourceTable*> tables;
    for (const auto& t : q.FromTables) tables.push_back(t.get());
    std::sort(tables.begin(), tables.end(), SourceTableNumberLess);
    std::string s;
    for (const TSourceTable* t : tables) {
      TDataTable& table = *t->Cursor->GetTable();
      for (const TFieldDesc& field : t->Cursor->GetFieldDescs()) {
        const TFieldDesc& d = *table.GetFieldDesc(field.FieldNo);
        if (!s.empty()) s += ",";
        // NullRow is asked first, since an empty outer-join row is NULL in every field whatever
        // its buffer holds.
        if (t->NullRow || IsFieldNull(d, t->RecordBuffer.data()))
          s += "NULL";
        else if (d.DataType == FIELD_TYPE_STRING)
          s += GetStringField(d, t->RecordBuffer.data());
        else
          s += std::to_string(GetIntegerField(d, t->RecordBuffer.data()));
      }
    }
    return s;
  }

  // Checks the statement, then walks its candidate rows forward (or backward).
  std::vector<std::string> Rows(const String& sql, bool backward = false) {
    NewStatement().Prepare(sql);
    return Walk(backward);
  }
  std::vector<std::string> Walk(bool backward = false) {
    // The candidate rows must be prepared before the first step in either direction. A backward
    // walk returns its rows last to first; they are not turned round.
    TDataQuery& q = *Statement->Query;
    q.PrepareCandidateRows();
    std::vector<std::string> rows;
    bool more = backward ? q.LastCandidateRow() : q.FirstCandidateRow();
    while (more) {
      rows.push_back(CurrentRow(q));
      more = backward ? q.PriorCandidateRow() : q.NextCandidateRow();
    }
    return rows;
  }

  // Every visible column of every result row, "|" between columns.
  std::vector<std::string> ResultRows() {
    TDataCursor& c = *Statement->GetResultCursor();
    // The hidden columns of aggregates and set operations follow the visible ones.
    Integer visible = 0;
    while (visible < Integer(c.GetFieldDescs().size()) && !c.GetFieldDescs()[size_t(visible)].Excluded) ++visible;
    std::vector<std::string> rows;
    std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) {
      std::string s;
      for (Integer f = 1; f <= visible; ++f) {
        if (f > 1) s += "|";
        s += FieldText(c, r.data(), f);
      }
      rows.push_back(s);
    }
    return rows;
  }
  static std::string FieldText(TDataCursor& c, const Byte* r, Integer f) {
    const TFieldDesc* d = c.GetFieldDescByNumber(f);
    // The eight spare zero bytes let the copies of 4 or 8 bytes here and in TypedFieldText stay
    // inside the buffer for a narrower field, and end a text that fills its field.
    std::vector<Byte> v(size_t(d->PhysicalSize) + 8, 0);
    bool isNull = false;
    c.GetFieldValue(f, r, isNull, v.data());
    if (isNull) return "NULL";
    switch (d->DataType) {
      case FIELD_TYPE_STRING:
        return reinterpret_cast<const char*>(v.data());
      case FIELD_TYPE_INTEGER: {
        Integer n;
        std::memcpy(&n, v.data(), 4);
        return std::to_string(n);
      }
      case FIELD_TYPE_LARGEINT: {
        Int64 n;
        std::memcpy(&n, v.data(), 8);
        return std::to_string(n);
      }
      case FIELD_TYPE_FLOAT: {
        double x;
        std::memcpy(&x, v.data(), 8);
        char text[40];
        // Six significant digits are kept, so 0.1 + 0.2 shows as 0.3 and 1234567 as 1.23457e+06;
        // expected texts must be written the same way.
        std::snprintf(text, sizeof text, "%g", x);
        return text;
      }
      default:
        return TypedFieldText(*d, v.data());
    }
  }
  // Dates, times, Booleans and BCD in the engine's own text forms.
  static std::string TypedFieldText(const TFieldDesc& d, const Byte* v) {
    // Both readings are taken before the type is known, so v must have at least 8 readable bytes
    // even for a Boolean.
    Integer n = 0;
    double x = 0;
    std::memcpy(&n, v, 4);
    std::memcpy(&x, v, 8);
    switch (d.DataType) {
      case FIELD_TYPE_DATE:
        return DateToText(DayNumberToDateTime(n));
      case FIELD_TYPE_TIME:
        return TimeToText(true, TimeMSecsToDateTime(n));
      case FIELD_TYPE_TIMESTAMP: {
        TDateTime moment = 0;
        // A timestamp is held as a double of milliseconds; one that can't be converted shows as
        // "?".
        return TryTimeStampMSecsToDateTime(x, moment) ? DateTimeToText(true, moment) : "?";
      }
      case FIELD_TYPE_BOOLEAN:
        // Either of the two bytes being set counts as true.
        return BooleanToText((v[0] | v[1]) != 0);
      case FIELD_TYPE_BCD:
        return BcdToStr(BcdFromBytes(v), '.');
      default:
        // Values of a type not listed all look alike, so a test can't tell them apart by this
        // text.
        return "?";
    }
  }

  std::vector<String> Plan() const {
    std::vector<String> lines;
    for (Integer i = 0; i < Statement->PlanLines.GetCount(); ++i) lines.push_back(Statement->PlanLines.Get(i));
    return lines;
  }
};

}  // namespace sqltest
