#pragma once
// One table of a FROM clause, or the table a LASTAUTOINC or IDENT_CURRENT call names.
#include <memory>
#include <vector>

#include "engine/core/sys/WorkVector.h"
#include "engine/expr/ExpOwner.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/Join.h"
#include "engine/sql/JoinLookup.h"
#include "platform/rtl/Types.h"

class TDataQuery;
class TDataDirectory;
class TDataCursor;

class TSourceTable : public IExpColumnSource {
 public:
  explicit TSourceTable(TDataQuery* query) : Query(query) {}
  ~TSourceTable() override;
  TSourceTable(const TSourceTable&) = delete;
  TSourceTable& operator=(const TSourceTable&) = delete;

  // Splits a name into database and table; ignored while the cursor is open.
  void SetTableName(const String& name);
  void SetCorrelationName(const String& name);
  // Opens the database and a cursor on the table, read-only unless writable.
  void Open(TDataQuery* query, bool writable);
  void AllocateBuffer();
  // The cursor's field number of the name, 0 when it has none.
  SmallInt GetFieldNumber(const String& name) const;
  void GetFirstField(SmallInt& number, String& name) const;
  bool IsOpen() const;
  void FreeJoins();

  // IExpColumnSource
  bool IsQuerySourceTable() const override { return true; }
  String GetSourceTableName() const override { return TableName; }
  // The table's cursor answers, by its own words, stop words and locale.
  bool TextSearch(SmallInt fieldNumber, const String& columnName, Integer columnSize, const Byte* columnValue,
                  const String& searchText) override;
  Integer TextOccurs(SmallInt fieldNumber, const String& columnName, Integer columnLength, const Byte* columnValue,
                     const String& searchText) override;
  Integer GetLastAutoIncValue() override;

  TDataQuery* Query;
  TDataDirectory* Database = nullptr;  // released through the session
  TDataCursor* Cursor = nullptr;       // owned
  Word Position = 0;                   // in join order, 1 = driver
  Word Number = 0;                     // in declaration order, from 1
  String DatabaseName;                 // a database name or a directory
  String TableName;
  String CorrelationName;
  bool Exclusive = false;
  Word RecordSize = 0;
  std::vector<Byte> RecordBuffer;
  std::vector<std::unique_ptr<TJoin>> Joins;  // joins with this table as source
  bool AtBeginning = false;
  bool AtEnd = false;
  // The empty row of a LEFT OUTER join target that matched nothing: every column is NULL.
  bool NullRow = false;
  // Set when the join that targets this table finds its rows by key or hash, not by its filter.
  std::unique_ptr<TJoinLookup> Lookup;
  // The WHERE filter a prepared SELECT keeps on the cursor between executions (its handle, 0 for
  // none) and the condition it was made of: the next execution binds its values into it instead
  // of building and estimating it again.
  Cardinal KeptFilter = 0;
  const TExpToken* KeptCondition = nullptr;
  // The rows a range carried over a join's equality leaves the table, by its index's counts
  // (-1: none). Such a range is applied only when the table drives: a join target gets only the
  // values its source's rows hold already, and a filtered target costs its view rebuilt when the
  // lookup picks its index, so the range does not make the table the driver either.
  Integer CarriedRows = -1;
  // While set, forward steps take the cursor's records many at a time and hand them out from
  // Ahead: the cursor is on the last record taken, not on the row handed out. Only the rows taken
  // are ever read, so the batches are not cleared first.
  bool ReadAhead = false;
  TWorkVector<Byte> Ahead;
  TWorkVector<Integer> AheadNumbers;
  Integer AheadAt = 0;
  Integer AheadCount = 0;
  // While at least 0, the rows read ahead come in larger batches, each ordered by the integer
  // field at this offset: the index a join probes with it is then walked in key order.
  Integer AheadSortOffset = -1;
  Byte AheadSortType = 0;
  TExpToken* RowExpression = nullptr;  // owned
  Integer Line = 0;
  Integer Column = 0;

 private:
  void CloseCursor();
};

// FROM-list orders: by declaration number, by join position.
bool SourceTableNumberLess(const TSourceTable* a, const TSourceTable* b);
bool SourceTablePositionLess(const TSourceTable* a, const TSourceTable* b);
