// The requests on a table as a whole: restructure, repair, upgrade, optimise, copy, import and
// export of delimited text, and table streams. Long operations report to the client through the
// callbacks their flags ask for.
#include <algorithm>
#include <vector>

#include "engine/core/codec/RequestCodes.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/cursor/CursorRequestServer.h"
#include "engine/cursor/CursorRequestSupport.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/ServedCursor.h"
#include "platform/rtl/StringList.h"

using namespace cursorrequests;

namespace {

// A stream load's failing record goes to the client, whose answer is the action.
class TStreamErrorCallback {
 public:
  // Installs the handler for the lifetime of this object. When it isn't wanted, no handler is set
  // and the load runs without asking the client.
  TStreamErrorCallback(TDataCursor& cursor, TCursorRequestHost& host, bool wanted) : FCursor(cursor) {
    if (!wanted) return;
    // The handler keeps the host's address, so the host must outlive this object.
    TCursorRequestHost* h = &host;
    cursor.SetErrorHandler(nullptr, [h](TObject*, Integer physical, Integer recordSize, Byte& action, bool retry,
                                        Byte operation, const Exception* error, const Byte* second,
                                        const Byte* record) {
      // Stands in for a record the engine did not pass, so the client is sent recordSize bytes in
      // either case.
      const std::vector<Byte> none(size_t(recordSize), 0);
      // Used when the engine reports no exception, because the callback takes one by reference.
      const Exception fallback("");
      // Waits for the client's answer and hands it to the engine through `action`, a reference.
      action = h->CallbackStreamError(record ? record : none.data(), second ? second : none.data(), recordSize,
                                      physical, operation, retry, error ? *error : fallback);
    });
  }
  ~TStreamErrorCallback() {
    // The load calls out to the client, so the cursor is checked before it is touched here.
    // Clearing the handler also runs when the load raises.
    if (TSafeObject::IsValid(&FCursor)) FCursor.SetErrorHandler(nullptr, nullptr);
  }
  // A copy's destructor would remove the handler while the original still needed it.
  TStreamErrorCallback(const TStreamErrorCallback&) = delete;
  TStreamErrorCallback& operator=(const TStreamErrorCallback&) = delete;

 private:
  TDataCursor& FCursor;
};

void AlterTable(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  cursor.SetTableName(r.In.ReadText(255));
  TTableCreateParams params;
  // The reads down to the descriptors follow the wire order, so a new item has to go where the
  // client sends it.
  ReadTableAttributes(r.In, params);
  const Integer lastAutoInc = r.In.ReadInteger();
  TStringList stopWords;
  TTextCharSet spaces, includes;
  // When this returns false, the cursor gets a null stop-word list below; the two character sets
  // are passed either way.
  const bool words = ReadTextParams(r, stopWords, spaces, includes);
  const bool noBackup = r.In.ReadBool();
  const bool progress = r.In.ReadBool();
  const bool dataLost = r.In.ReadBool();
  ReadTableDescriptors(r, params);
  // Set up only after the whole request is read. `dataLost` and `progress` are used twice: here to
  // connect the client's callbacks, and in the call to tell the engine to report.
  TCursorCallbacks callbacks(cursor, r.Host, {.Progress = progress, .DataLost = dataLost});
  // Lives until the handler ends, also by an exception, and is destroyed before `callbacks`, which
  // was made first.
  TWholeTableMode mode(cursor);
  cursor.AlterTable(params, dataLost, progress, noBackup, words ? &stopWords : nullptr, spaces, includes,
                    lastAutoInc);
}

void RepairTable(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  cursor.SetTableName(r.In.ReadText(255));
  const bool verifyOnly = r.In.ReadBool();
  const bool upgrade = r.In.ReadBool();
  const bool stepped = r.In.ReadBool();
  const bool log = r.In.ReadBool();
  const bool force = r.In.ReadBool();
  // The stepped and log flags only choose callbacks here; RepairTable itself is not given them,
  // unlike UpgradeTable.
  TCursorCallbacks callbacks(cursor, r.Host, {.Stepped = stepped, .Log = log});
  TWholeTableMode mode(cursor);
  // The cursor's own true or false is the whole reply.
  r.Out.WriteBool(cursor.RepairTable({.VerifyOnly = verifyOnly, .Upgrade = upgrade, .ForceRebuild = force}));
}

void UpgradeTable(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  cursor.SetTableName(r.In.ReadText(255));
  const bool stepped = r.In.ReadBool();
  const bool log = r.In.ReadBool();
  TCursorCallbacks callbacks(cursor, r.Host, {.Stepped = stepped, .Log = log});
  TWholeTableMode mode(cursor);
  // Nothing is written on success, so a client learns of a failure only through the error raised.
  cursor.UpgradeTable(stepped, log);
}

void OptimizeTable(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  cursor.SetTableName(r.In.ReadText(255));
  // The index name follows the table's name; both are read with the same limit of 255.
  const String index = r.In.ReadText(255);
  const bool noBackup = r.In.ReadBool();
  const bool progress = r.In.ReadBool();
  TCursorCallbacks callbacks(cursor, r.Host, {.Progress = progress});
  TWholeTableMode mode(cursor);
  cursor.OptimizeTable(index, noBackup, progress);
}

void CopyTable(TCursorRequest& r) {
  const String database = r.In.ReadText(255);
  const String table = r.In.ReadText(255);
  const bool copyIndexes = r.In.ReadBool();
  const bool progress = r.In.ReadBool();
  // Unlike the operations above, a copy sets no table name and no whole-table mode on the source
  // cursor. It does answer with the cursor's position.
  TCursorCallbacks callbacks(r.Cursor(), r.Host, {.Progress = progress});
  // The engine asks the session's right check for the create right on the target.
  r.Cursor().CopyTable(database, table, progress, copyIndexes);
  r.PutPosition();
}

// --- streams -----------------------------------------------------------------------------------

void SaveToStream(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  // The position leads the request, so it must be read before the mode, and the cursor is moved
  // before the save begins.
  TServedCursor(cursor).ReadRequestPosition(r.In);
  const Byte mode = r.ReadGated("mode");
  const bool progress = r.In.ReadBool();
  TCursorCallbacks callbacks(cursor, r.Host, {.Progress = progress});
  std::vector<Byte> block;
  cursor.SaveToStream(block, mode, progress);
  // The stream is complete in memory by now. The limit is tested before the size is narrowed to
  // Integer for the reply.
  if (block.size() > MaxReplyBytes) r.Bad();
  r.Out.WriteInteger(Integer(block.size()));
  r.Out.WriteValue(block.data(), Cardinal(block.size()));
  r.PutPosition();
}

void LoadFromStream(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  TServedCursor(cursor).ReadRequestPosition(r.In);
  const Integer length = r.Length();
  const std::vector<Byte> block = r.In.ReadBytes(size_t(length));
  // A request that ends early can give fewer bytes than announced, and LoadFromStream is told
  // `length`, so the two must agree.
  if (block.size() != size_t(length)) r.Bad();
  const Byte mode = r.ReadGated("mode");
  const bool progress = r.In.ReadBool();
  // Read into a variable of its own on purpose. Written as `mode == 2 && r.ReadGated(...)`, the
  // read would be skipped for other modes.
  const bool asked = r.ReadGated("error handler") != 0;
  // The client is asked about failing records only in mode 2; in other modes its wish is read and
  // ignored.
  const bool errorHandler = mode == 2 && asked;
  TCursorCallbacks callbacks(cursor, r.Host, {.Progress = progress});
  // The same flag decides the installed handler and the call's last argument, so the engine is
  // told of a handler exactly when there is one.
  TStreamErrorCallback onError(cursor, r.Host, errorHandler);
  cursor.LoadFromStream(block.data(), length, mode, progress, errorHandler);
  r.PutPosition();
}

// --- delimited text ------------------------------------------------------------------------------

// The field descriptors of a text file's columns; an all-zero one is a column skipped.
struct TTextFileFields {
  // Fields points into this vector, so it must not grow or be copied away once Fields is filled.
  std::vector<TFieldDesc> Descs;
  // One entry per column in file order, null for a column to skip.
  std::vector<const TFieldDesc*> Fields;
};

void ReadTextFileFields(TCursorRequest& r, TTextFileFields& columns) {
  // Read as an unsigned word, so it can't be negative and only the upper limit is tested.
  const Integer count = r.In.ReadWord();
  if (count > MaxDescriptorFields) r.Bad();
  std::vector<bool> skipped;
  for (Integer i = 0; i < count; ++i) {
    const std::vector<Byte> image = r.Exact(FieldDescSize);
    columns.Descs.push_back(ReadFieldDesc(image.data()));
    // Tested on the raw bytes rather than on the parsed descriptor, since the all-zero image is
    // the mark.
    skipped.push_back(std::all_of(image.begin(), image.end(), [](Byte b) { return b == 0; }));
  }
  // A second loop, because push_back in the first may move the descriptors and leave earlier
  // pointers dangling. Three columns with the middle one all zero give &Descs[0], null, &Descs[2].
  for (size_t i = 0; i < columns.Descs.size(); ++i)
    columns.Fields.push_back(skipped[i] ? nullptr : &columns.Descs[i]);
}

void ImportOrExportTable(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  TServedCursor(cursor).ReadRequestPosition(r.In);
  // The cursor keeps a server session's file names inside the database's folder.
  const String file = r.In.ReadText();
  const char delimiter = char(r.In.ReadByte());
  // Has to live until the import or export is done, because the cursor is handed pointers into it.
  TTextFileFields columns;
  ReadTextFileFields(r, columns);
  const String dateFormat = r.In.ReadText();
  const String timeFormat = r.In.ReadText();
  const char decimal = char(r.In.ReadByte());
  const bool names = r.In.ReadBool();
  const bool progress = r.In.ReadBool();
  TCursorCallbacks callbacks(cursor, r.Host, {.Progress = progress});
  // Both requests carry the same items in the same order, so only this choice separates them.
  if (r.Code == REQUEST_IMPORTTABLE)
    cursor.ImportTable(file, delimiter, columns.Fields, dateFormat, timeFormat, decimal, names, progress);
  else
    cursor.ExportTable(file, delimiter, columns.Fields, dateFormat, timeFormat, decimal, names, progress);
  r.PutPosition();
}

}  // namespace

// Built once on the first call. Import and export share a handler, which reads the request's code.
const std::vector<TCursorHandlerRow>& CursorMaintenanceHandlers() {
  static const std::vector<TCursorHandlerRow> rows = {
      {REQUEST_ALTERTABLE, AlterTable},
      {REQUEST_REPAIRTABLE, RepairTable},
      {REQUEST_UPGRADETABLE, UpgradeTable},
      {REQUEST_OPTIMIZETABLE, OptimizeTable},
      {REQUEST_COPYTABLE, CopyTable},
      {REQUEST_SAVETOSTREAM, SaveToStream},
      {REQUEST_LOADFROMSTREAM, LoadFromStream},
      {REQUEST_IMPORTTABLE, ImportOrExportTable},
      {REQUEST_EXPORTTABLE, ImportOrExportTable},
  };
  return rows;
}
