/*
 * Looks up one row by its Id in three ways behind one interface, and MakeLookupClient picks the
 * class for the mode. What a mode does once sits in the constructor, what it repeats sits in
 * Lookup, so a caller timing Lookup measures the repeated part alone. The objects reuse their row
 * buffers from call to call, so each belongs to a single thread. The two SQL ways share FirstRowId
 * to read the answer.
 */
#include "tools/ServerBenchLookup.h"

#include <string>
#include <vector>

#include "engine/core/FieldDescriptor.h"
#include "engine/core/ParamBlock.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryStatement.h"
#include "platform/rtl/Assert.h"

namespace {

constexpr const char* SelectColumns = "SELECT Id, Name, Val FROM items WHERE Id = ";

// The first row of a statement's result.
Integer FirstRowId(TDataCursor* result, std::vector<Byte>& row) {
  // No result and an empty result both come back as -1, which cannot equal a key of the table, as
  // the Ids start at 1.
  if (result == nullptr) return -1;
  row.resize(size_t(result->GetRecordSize()));
  result->SetToBegin();
  if (result->GetNextRecord(row.data()) != 0) return -1;
  return GetIntegerField(*result->GetFieldDesc(1), row.data());
}

// Keeps one cursor open for its whole life and closes it in the destructor. The probe holds the
// key looked for, and the found row goes to a buffer of its own.
class TCursorLookup final : public TLookupClient {
 public:
  explicit TCursorLookup(TDataDirectory* database) : FCursor(database, TCursorOpenOptions{.TableName = LookupTableName}) {
    FCursor.OpenCursor();
    FProbe.resize(size_t(FCursor.GetRecordSize()));
    FFound.resize(FProbe.size());
    // Cleared once is enough: a lookup then overwrites the Id field of the probe and leaves its
    // other fields alone.
    FCursor.ClearRecord(FProbe.data());
  }
  ~TCursorLookup() override { FCursor.CloseCursor(true); }

  Integer Lookup(Integer key) override {
    const TFieldDesc& id = *FCursor.GetFieldDesc(1);
    PutIntegerField(id, FProbe.data(), key);
    if (!FCursor.FindKey(FProbe.data(), FFound.data())) return -1;
    return GetIntegerField(id, FFound.data());
  }

 private:
  TDataCursor FCursor;
  std::vector<Byte> FProbe, FFound;
};

class TSqlLookup final : public TLookupClient {
 public:
  explicit TSqlLookup(TDataDirectory* database) : FDatabase(database) {}

  Integer Lookup(Integer key) override {
    // The statement lives for one call, so its preparation and destruction are part of what each
    // lookup costs.
    TQueryStatement statement(FDatabase);
    statement.Prepare(SelectColumns + std::to_string(key));
    String plan;
    return FirstRowId(statement.Execute({}, false, plan), FRow);
  }

 private:
  TDataDirectory* FDatabase;
  std::vector<Byte> FRow;
};

class TPreparedLookup final : public TLookupClient {
 public:
  explicit TPreparedLookup(TDataDirectory* database) : FStatement(database) {
    FStatement.Prepare(std::string(SelectColumns) + "?");
    // The code below supplies exactly one value, so the statement must have found one parameter in
    // the text.
    ZDB_ASSERT(FStatement.ParamCount == 1);
    TFieldDesc key;
    key.DataType = FIELD_TYPE_INTEGER;
    key.PhysicalSize = 4;
    FParams.Params = {key};
    // One flag byte followed by the four bytes of the integer, matching PhysicalSize above.
    FParams.Record.assign(5, 0);
    FParams.Record[0] = 1;  // not null
  }

  Integer Lookup(Integer key) override {
    // Lowest byte first, after the flag byte: key 258 is stored as 2, 1, 0, 0 in bytes 1 to 4.
    for (int i = 0; i < 4; ++i) FParams.Record[size_t(1 + i)] = Byte(uint32_t(key) >> (8 * i));
    String plan;
    return FirstRowId(FStatement.Execute(FParams, false, plan), FRow);
  }

 private:
  TQueryStatement FStatement;
  TParamBlock FParams;
  std::vector<Byte> FRow;
};

}  // namespace

std::unique_ptr<TLookupClient> MakeLookupClient(TServerBenchMode mode, TDataDirectory* database) {
  switch (mode) {
    case TServerBenchMode::Cursor:
      return std::make_unique<TCursorLookup>(database);
    case TServerBenchMode::Sql:
      return std::make_unique<TSqlLookup>(database);
    case TServerBenchMode::Prepared:
      return std::make_unique<TPreparedLookup>(database);
    case TServerBenchMode::Sessions:
      break;
  }
  ZDB_ASSERT(false);  // the sessions mode looks nothing up
  return nullptr;
}
