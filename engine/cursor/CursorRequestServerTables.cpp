// The requests on a table as a whole: restructure, repair, upgrade, optimise, copy, import and
// export of delimited text, and table streams. Long operations report to the client through the
// callbacks their flags ask for.
#include <algorithm>
#include <vector>

#include "engine/core/net/RequestCodes.h"
#include "engine/core/storage/FieldDescriptor.h"
#include "engine/cursor/CursorRequestServer.h"
#include "engine/cursor/CursorRequestSupport.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/StringList.h"

namespace {

// A stream load's failing record goes to the client, whose answer is the action.
class TStreamErrorCallback {
 public:
  TStreamErrorCallback(TDataCursor& cursor, TCursorRequestHost& host, bool wanted) : FCursor(cursor) {
    if (!wanted) return;
    TCursorRequestHost* h = &host;
    cursor.SetErrorHandler(nullptr, [h](TObject*, Integer physical, Integer recordSize, Byte& action, bool retry,
                                        Byte operation, const Exception* error, const Byte* second,
                                        const Byte* record) {
      const std::vector<Byte> none(size_t(recordSize), 0);
      const Exception fallback("");
      action = h->CallbackStreamError(record ? record : none.data(), second ? second : none.data(), recordSize,
                                      physical, operation, retry, error ? *error : fallback);
    });
  }
  ~TStreamErrorCallback() {
    if (TSafeObject::IsValid(&FCursor)) FCursor.SetErrorHandler(nullptr, nullptr);
  }
  TStreamErrorCallback(const TStreamErrorCallback&) = delete;
  TStreamErrorCallback& operator=(const TStreamErrorCallback&) = delete;

 private:
  TDataCursor& FCursor;
};

}  // namespace

void TCursorRequestServer::ServeTable(Word code, TDataCursor& cursor) {
  using namespace cursorrequests;
  TRemotePacket& request = FRequest;
  TRemotePacket& reply = FReply;
  TCursorRequestReader in(FHost, request, cursor);
  const bool modeSent = FHost.GetClientVersion() >= StreamModeVersion;
  switch (code) {
    case REQUEST_ALTERTABLE: {
      cursor.SetTableName(request.ReadText(255));
      TTableCreateParams params;
      ReadTableAttributes(request, params);
      const Integer lastAutoInc = request.ReadInteger();
      TStringList stopWords;
      TTextCharSet spaces, includes;
      const bool words = ReadTextParams(request, in, stopWords, spaces, includes);
      const bool noBackup = request.ReadBool();
      const bool progress = request.ReadBool();
      const bool dataLost = request.ReadBool();
      ReadTableDescriptors(request, in, params);
      TCursorCallbacks callbacks(cursor, FHost, progress, false, false, dataLost);
      TWholeTableMode mode(cursor);
      cursor.AlterTable(params, dataLost, progress, noBackup, words ? &stopWords : nullptr, spaces, includes,
                        lastAutoInc);
      return;
    }
    case REQUEST_REPAIRTABLE: {
      cursor.SetTableName(request.ReadText(255));
      const bool verifyOnly = request.ReadBool();
      const bool upgrade = request.ReadBool();
      const bool stepped = request.ReadBool();
      const bool log = request.ReadBool();
      const bool force = request.ReadBool();
      TCursorCallbacks callbacks(cursor, FHost, false, stepped, log, false);
      TWholeTableMode mode(cursor);
      reply.WriteBool(cursor.RepairTable(verifyOnly, upgrade, force));
      return;
    }
    case REQUEST_UPGRADETABLE: {
      cursor.SetTableName(request.ReadText(255));
      const bool stepped = request.ReadBool();
      const bool log = request.ReadBool();
      TCursorCallbacks callbacks(cursor, FHost, false, stepped, log, false);
      TWholeTableMode mode(cursor);
      cursor.UpgradeTable(stepped, log);
      return;
    }
    case REQUEST_OPTIMIZETABLE: {
      cursor.SetTableName(request.ReadText(255));
      const String index = request.ReadText(255);
      const bool noBackup = request.ReadBool();
      const bool progress = request.ReadBool();
      TCursorCallbacks callbacks(cursor, FHost, progress, false, false, false);
      TWholeTableMode mode(cursor);
      cursor.OptimizeTable(index, noBackup, progress);
      return;
    }
    case REQUEST_COPYTABLE: {
      const String database = request.ReadText(255);
      const String table = request.ReadText(255);
      const bool copyIndexes = request.ReadBool();
      const bool progress = request.ReadBool();
      TCursorCallbacks callbacks(cursor, FHost, progress, false, false, false);
      // The engine asks the session's right check for the create right on the target.
      cursor.CopyTable(database, table, progress, copyIndexes);
      cursor.PutReplyPosition(reply);
      return;
    }
    case REQUEST_SAVETOSTREAM: {
      cursor.ReadRequestPosition(request);
      const Byte mode = modeSent ? request.ReadByte() : 0;
      const bool progress = request.ReadBool();
      TCursorCallbacks callbacks(cursor, FHost, progress, false, false, false);
      std::vector<Byte> block;
      cursor.SaveToStream(block, mode, progress);
      if (block.size() > MaxReplyBytes) in.Bad();
      reply.WriteInteger(Integer(block.size()));
      reply.WriteValue(block.data(), Cardinal(block.size()));
      cursor.PutReplyPosition(reply);
      return;
    }
    case REQUEST_LOADFROMSTREAM: {
      cursor.ReadRequestPosition(request);
      const Integer length = request.ReadInteger();
      if (length < 0 || size_t(length) > request.Length()) in.Bad();
      const std::vector<Byte> block = request.ReadBytes(size_t(length));
      if (block.size() != size_t(length)) in.Bad();
      const Byte mode = modeSent ? request.ReadByte() : 0;
      const bool progress = request.ReadBool();
      const bool errorHandler = modeSent ? request.ReadBool() : false;
      TCursorCallbacks callbacks(cursor, FHost, progress, false, false, false);
      TStreamErrorCallback onError(cursor, FHost, mode == 2 && errorHandler);
      cursor.LoadFromStream(block.data(), length, mode, progress, mode == 2 && errorHandler);
      cursor.PutReplyPosition(reply);
      return;
    }
    case REQUEST_IMPORTTABLE:
    case REQUEST_EXPORTTABLE: {
      cursor.ReadRequestPosition(request);
      // The cursor keeps a server session's file names inside the database's folder.
      const String file = request.ReadText();
      const char delimiter = char(request.ReadByte());
      const Integer count = request.ReadWord();
      if (count > MaxDescriptorFields) in.Bad();
      std::vector<TFieldDesc> descs;
      std::vector<bool> skipped;
      for (Integer i = 0; i < count; ++i) {
        const std::vector<Byte> image = in.Exact(FieldDescSize);
        descs.push_back(ReadFieldDesc(image.data()));
        skipped.push_back(std::all_of(image.begin(), image.end(), [](Byte b) { return b == 0; }));
      }
      std::vector<const TFieldDesc*> fields;
      for (size_t i = 0; i < descs.size(); ++i) fields.push_back(skipped[i] ? nullptr : &descs[i]);
      const String dateFormat = request.ReadText();
      const String timeFormat = request.ReadText();
      const char decimal = char(request.ReadByte());
      const bool names = request.ReadBool();
      const bool progress = request.ReadBool();
      TCursorCallbacks callbacks(cursor, FHost, progress, false, false, false);
      if (code == REQUEST_IMPORTTABLE)
        cursor.ImportTable(file, delimiter, fields, dateFormat, timeFormat, decimal, names, progress);
      else
        cursor.ExportTable(file, delimiter, fields, dateFormat, timeFormat, decimal, names, progress);
      cursor.PutReplyPosition(reply);
      return;
    }
    default:
      ServeBlobOrFilter(code, cursor);
  }
}
