// The requests on a table's definition: create, delete, rename, empty, its header and size, its
// indexes and its text-index parameters.
#include <vector>

#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/cursor/CursorRequestServer.h"
#include "engine/cursor/CursorRequestSupport.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/ServedCursor.h"
#include "engine/cursor/TextIndexParams.h"
#include "platform/rtl/StringList.h"

using namespace cursorrequests;

namespace {

// The request is read in one fixed order, and all of it before the table mode is set. A request
// that fails halfway therefore leaves the exclusive and read-only flags alone, though the cursor
// already carries the new table name.
void CreateTable(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  TCursorOpenOptions options = cursor.GetOpenOptions();
  options.TableName = r.In.ReadText(255);
  options.Temporary = r.In.ReadBool();
  cursor.SetOpenOptions(options);
  TTableCreateParams params;
  ReadTableAttributes(r.In, params);
  params.FirstAutoInc = r.In.ReadInteger();
  // -1 hands the create no list at all, 0 an empty one.
  TStringList stopWords;
  TTextCharSet spaces, includes;
  const bool words = ReadTextParams(r, stopWords, spaces, includes);
  const bool replace = r.In.ReadBool();
  // Leaves params.Indexes with 32 entries. With a SecondaryCount of 2, three descriptors fill
  // slots 0 to 2, slots 3 to 30 are padded with default ones and the text index lands in slot 31.
  ReadTableDescriptors(r, params);
  // Bound to the scope: the flags go back on return or on an exception, provided the cursor is
  // still valid and closed by then.
  TWholeTableMode mode(cursor);
  cursor.CreateTable(params, words ? &stopWords : nullptr, spaces, includes, replace);
}

void DeleteTable(TCursorRequest& r) {
  r.Cursor().SetTableName(r.In.ReadText(255));
  TWholeTableMode mode(r.Cursor());
  r.Cursor().DeleteTable();
}

void RenameTable(TCursorRequest& r) {
  r.Cursor().SetTableName(r.In.ReadText(255));
  const String newName = r.In.ReadText(255);
  TWholeTableMode mode(r.Cursor());
  r.Cursor().RenameTable(newName);
}

void EmptyTable(TCursorRequest& r) {
  // Unlike delete and rename, this takes no name and sets no table mode: it works on the cursor as
  // it stands.
  r.Cursor().EmptyTable();
  r.PutPosition();
}

void GetDataHeader(TCursorRequest& r) {
  r.Cursor().SetTableName(r.In.ReadText(255));
  TTableHeaderImage header{};
  String password;
  r.Cursor().GetDataHeader(header, password);
  r.Out.WriteValue(header.data(), Cardinal(header.size()));
  r.Out.WriteText(password);
}

void TableSize(TCursorRequest& r) { r.Out.WriteInt64(r.Cursor().GetTableSize()); }

// --- indexes -----------------------------------------------------------------------------------

void AddIndex(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  // The position precedes the index descriptor in the request, so it has to be taken off first or
  // every later read would be misaligned.
  TServedCursor(cursor).ReadRequestPosition(r.In);
  const std::vector<Byte> image = r.Exact(IndexDescSize);
  const bool progress = r.In.ReadBool();
  const bool dataLost = r.ReadGated("data lost") != 0;
  // Must outlive the index build below. Its destructor clears all four events, also when the build
  // throws, so none keeps pointing at this request's host.
  TCursorCallbacks callbacks(cursor, r.Host, {.Progress = progress, .DataLost = dataLost});
  // Both add requests share this handler, and only the code tells them apart.
  if (r.Code == REQUEST_ADDPRIMARYINDEX)
    cursor.AddPrimaryIndex(ReadIndexDesc(image.data()), {.DataLost = dataLost, .Progress = progress});
  else
    cursor.AddSecondaryIndex(ReadIndexDesc(image.data()), {.DataLost = dataLost, .Progress = progress});
  r.PutPosition();
}

void DeleteIndex(TCursorRequest& r) {
  TServedCursor(r.Cursor()).ReadRequestPosition(r.In);
  r.Cursor().DeleteIndex(r.In.ReadText(255));
  r.PutPosition();
}

void DeleteAllIndexes(TCursorRequest& r) {
  TServedCursor(r.Cursor()).ReadRequestPosition(r.In);
  r.Cursor().DeleteAllIndexes();
  r.PutPosition();
}

void TextIndexParams(TCursorRequest& r) {
  TTextCharSet spaces;
  TTextCharSet includes;
  r.Cursor().GetSpaceChars(spaces);
  r.Cursor().GetIncludeChars(includes);
  // The list pointer is never null here, whereas a create may pass null for it.
  PutTextIndexParams(r.Out, &r.Cursor().GetStopWords(), spaces, includes);
}

}  // namespace

// The rows are built on the first call and live until the program ends, so callers may keep the
// reference.
const std::vector<TCursorHandlerRow>& CursorTableHandlers() {
  static const std::vector<TCursorHandlerRow> rows = {
      {REQUEST_CREATETABLE, CreateTable},
      {REQUEST_DELETETABLE, DeleteTable},
      {REQUEST_RENAMETABLE, RenameTable},
      {REQUEST_EMPTYTABLE, EmptyTable},
      {REQUEST_GETDATAHEADER, GetDataHeader},
      {REQUEST_TABLESIZE, TableSize},
      {REQUEST_ADDPRIMARYINDEX, AddIndex},
      {REQUEST_ADDSECONDARYINDEX, AddIndex},
      {REQUEST_DELETEINDEX, DeleteIndex},
      {REQUEST_DELETEALLINDEXES, DeleteAllIndexes},
      {REQUEST_TEXTINDEXPARAMS, TextIndexParams},
  };
  return rows;
}
