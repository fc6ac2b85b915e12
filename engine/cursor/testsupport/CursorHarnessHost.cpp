// The harness's answers to the table maintenance requests, with the server cursor's
// callbacks forwarded to the client when the request asks for them.
#include <algorithm>
#include <cstring>

#include "engine/cursor/testsupport/CursorHarness.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/TextIndexParams.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Installs the forwarding handlers on the server cursor for one request and removes them after.
class TForwardCallbacks {
 public:
  TForwardCallbacks(TFakeConnection& c, TDataCursor& cursor, Int64 serverVersion)
      : FConnection(c), FCursor(cursor), FServerVersion(serverVersion) {}
  ~TForwardCallbacks() {
    FCursor.SetProgressEvent(nullptr, {});
    FCursor.SetSteppedProgressEvent(nullptr, {});
    FCursor.SetLogEvent(nullptr, {});
    FCursor.SetDataLostEvent(nullptr, {});
    FCursor.SetErrorHandler(nullptr, {});
  }

  void Progress(bool wanted) {
    if (!wanted) return;
    FCursor.SetProgressEvent(nullptr, [this](TObject*, Word percent) {
      Send([&](TRemotePacket& p) { p.WriteWord(2), p.WriteWord(percent); });
    });
  }
  void Stepped(bool wanted) {
    if (!wanted) return;
    FCursor.SetSteppedProgressEvent(nullptr, [this](TObject*, const String& step, Word percent) {
      Send([&](TRemotePacket& p) { p.WriteWord(4), p.WriteText(step), p.WriteWord(percent); });
    });
  }
  void Log(bool wanted) {
    if (!wanted) return;
    FCursor.SetLogEvent(nullptr, [this](TObject*, const String& line) {
      Send([&](TRemotePacket& p) { p.WriteWord(5), p.WriteText(line); });
    });
  }
  void DataLost(bool wanted) {
    if (!wanted) return;
    FCursor.SetDataLostEvent(nullptr, [this](TObject*, Byte cause, const String& context, bool& doContinue,
                                             bool& stopAsking) {
      Send([&](TRemotePacket& p) {
        p.WriteWord(6), p.WriteByte(cause), p.WriteText(context), p.WriteBool(doContinue), p.WriteBool(stopAsking);
      });
      const std::vector<std::vector<Byte>> answer = Answer();
      // A client that does not answer gives the operation up.
      doContinue = answer.size() == 2 && answer[0].size() == 1 && answer[0][0] != 0;
      stopAsking = answer.size() == 2 && answer[1].size() == 1 && answer[1][0] != 0;
    });
  }
  void ErrorAction(bool wanted) {
    if (!wanted) return;
    FCursor.SetErrorHandler(nullptr, [this](TObject*, Integer physical, Integer recordSize, Byte& action, bool retry,
                                            Byte operation, const Exception* error, const Byte* second,
                                            const Byte* record) {
      TEngineErrorContext context;
      if (const auto* e = dynamic_cast<const EZDBEngineError*>(error)) {
        context.Table = e->ContextTable;
        context.Field = e->ContextField;
        context.Index = e->ContextIndex;
        context.Message = e->ContextMessage;
      }
      const std::vector<Byte> none(size_t(recordSize), 0);
      Send([&](TRemotePacket& p) {
        p.WriteWord(8);
        p.WriteValue(record ? record : none.data(), Cardinal(recordSize));
        p.WriteValue(second ? second : none.data(), Cardinal(recordSize));
        p.WriteInteger(physical);
        p.WriteByte(operation);
        if (FServerVersion >= ErrorActionRetryVersion) p.WriteBool(retry);
        WriteFailureBody(p, context, FConnection.ClientVersion);
      });
      const std::vector<std::vector<Byte>> answer = Answer();
      action = answer.size() == 1 && answer[0].size() == 1 ? answer[0][0] : 0;
    });
  }

 private:
  void Send(const std::function<void(TRemotePacket&)>& items) { FConnection.Reply(ZDB_REMOTECALLBACK, items); }
  std::vector<std::vector<Byte>> Answer() {
    TRemotePacket packet;
    TFakeRequest seen;
    if (!FConnection.ReadRequest(packet, seen, 5000) || seen.Code != REQUEST_CALLBACKRESPONSE) return {};
    return seen.Items;
  }

  TFakeConnection& FConnection;
  TDataCursor& FCursor;
  Int64 FServerVersion;
};

// The client checked the exclusive option on its own cursor; the server's follows it for the call.
struct TExclusiveFor {
  TDataCursor& c;
  bool saved;
  explicit TExclusiveFor(TDataCursor& cursor) : c(cursor), saved(cursor.FExclusive) { c.FExclusive = true; }
  ~TExclusiveFor() { c.FExclusive = saved; }
};

}  // namespace

bool TCursorHarness::ServeMaintenance(TFakeConnection& c, TRemotePacket& request, TRemotePacket& reply,
                                      TDataCursor& cursor) {
  const Word code = request.GetCode();
  TForwardCallbacks forward(c, cursor, Server.Version);
  const bool modeSent = Server.Version >= StreamModeVersion;
  switch (code) {
    case REQUEST_OPTIMIZETABLE: {
      cursor.SetTableName(request.ReadText());
      const String index = request.ReadText();
      const bool noBackup = request.ReadBool();
      const bool progress = request.ReadBool();
      forward.Progress(progress);
      TExclusiveFor exclusive(cursor);
      cursor.OptimizeTable(index, noBackup, progress);
      return true;
    }
    case REQUEST_COPYTABLE: {
      const String database = request.ReadText();
      const String table = request.ReadText();
      const bool copyIndexes = request.ReadBool();
      const bool progress = request.ReadBool();
      forward.Progress(progress);
      cursor.CopyTable(database, table, progress, copyIndexes);
      cursor.PutReplyPosition(reply);
      return true;
    }
    case REQUEST_SAVETOSTREAM: {
      cursor.ReadRequestPosition(request);
      const Byte mode = modeSent ? request.ReadByte() : 0;
      const bool progress = request.ReadBool();
      forward.Progress(progress);
      std::vector<Byte> block;
      cursor.SaveToStream(block, mode, progress);
      reply.WriteInteger(Integer(block.size()));
      reply.WriteValue(block.data(), Cardinal(block.size()));
      cursor.PutReplyPosition(reply);
      return true;
    }
    case REQUEST_LOADFROMSTREAM: {
      cursor.ReadRequestPosition(request);
      const Integer length = request.ReadInteger();
      const std::vector<Byte> block = request.ReadBytes();
      if (length < 0 || size_t(length) != block.size()) RaiseEngineError(ZDB_REMOTEINVREQUEST);
      const Byte mode = modeSent ? request.ReadByte() : 0;
      const bool progress = request.ReadBool();
      const bool errorHandler = modeSent ? request.ReadBool() : false;
      forward.Progress(progress);
      forward.ErrorAction(mode == 2 && errorHandler);
      cursor.LoadFromStream(block.data(), length, mode, progress, errorHandler);
      cursor.PutReplyPosition(reply);
      return true;
    }
    case REQUEST_IMPORTTABLE:
    case REQUEST_EXPORTTABLE: {
      cursor.ReadRequestPosition(request);
      const String file = request.ReadText();
      const char delimiter = char(request.ReadByte());
      const Integer count = request.ReadWord();
      std::vector<TFieldDesc> descs;
      std::vector<bool> empty;
      std::vector<Byte> image(size_t(FieldDescSize), 0);
      for (Integer i = 0; i < count; ++i) {
        request.ReadValue(image.data(), image.size());
        descs.push_back(ReadFieldDesc(image.data()));
        empty.push_back(std::all_of(image.begin(), image.end(), [](Byte b) { return b == 0; }));
      }
      std::vector<const TFieldDesc*> fields;
      for (size_t i = 0; i < descs.size(); ++i) fields.push_back(empty[i] ? nullptr : &descs[i]);
      const String dateFormat = request.ReadText();
      const String timeFormat = request.ReadText();
      const char decimal = char(request.ReadByte());
      const bool names = request.ReadBool();
      const bool progress = request.ReadBool();
      forward.Progress(progress);
      if (code == REQUEST_IMPORTTABLE)
        cursor.ImportTable(file, delimiter, fields, dateFormat, timeFormat, decimal, names, progress);
      else
        cursor.ExportTable(file, delimiter, fields, dateFormat, timeFormat, decimal, names, progress);
      cursor.PutReplyPosition(reply);
      return true;
    }
    case REQUEST_REPAIRTABLE: {
      cursor.SetTableName(request.ReadText());
      const bool verifyOnly = request.ReadBool();
      const bool upgrade = request.ReadBool();
      const bool stepped = request.ReadBool();
      const bool log = request.ReadBool();
      const bool force = request.ReadBool();
      forward.Stepped(stepped);
      forward.Log(log);
      TExclusiveFor exclusive(cursor);
      reply.WriteBool(cursor.RepairTable(verifyOnly, upgrade, force));
      return true;
    }
    case REQUEST_UPGRADETABLE: {
      cursor.SetTableName(request.ReadText());
      const bool stepped = request.ReadBool();
      const bool log = request.ReadBool();
      forward.Stepped(stepped);
      forward.Log(log);
      TExclusiveFor exclusive(cursor);
      cursor.UpgradeTable(stepped, log);
      return true;
    }
    case REQUEST_ALTERTABLE: {
      cursor.SetTableName(request.ReadText());
      TTableCreateParams params;
      params.LocaleId = request.ReadCardinal();
      params.UserMajorVersion = request.ReadWord();
      params.UserMinorVersion = request.ReadWord();
      params.Encrypted = request.ReadBool();
      params.Password = request.ReadText();
      params.Description = request.ReadText();
      params.IndexPageSize = request.ReadInteger();
      params.BlobBlockSize = request.ReadInteger();
      const Integer lastAutoInc = request.ReadInteger();
      // A count of -1 (no list) keeps the table's stop words.
      const bool wordsGiven = LoadI32(request.Data() + request.Position() + 4) >= 0;
      TTextIndexParams text;
      text.ReadReply(request);
      const bool noBackup = request.ReadBool();
      const bool progress = request.ReadBool();
      const bool dataLost = request.ReadBool();
      const Integer fieldCount = request.ReadWord();
      std::vector<Byte> fields(size_t(fieldCount) * FieldDescSize);
      for (Integer i = 0; i < fieldCount; ++i)
        request.ReadValue(fields.data() + size_t(i) * FieldDescSize, FieldDescSize);
      params.Fields = DecodeFieldDescriptors(fields.data(), fieldCount);
      params.SecondaryCount = request.ReadByte();
      std::vector<Byte> image(size_t(IndexDescSize), 0);
      for (Integer slot = 0; slot <= params.SecondaryCount; ++slot) {
        request.ReadValue(image.data(), image.size());
        params.Indexes.push_back(ReadIndexDesc(image.data()));
      }
      request.ReadValue(image.data(), image.size());
      params.Indexes.resize(31);
      params.Indexes.push_back(ReadIndexDesc(image.data()));
      forward.Progress(progress);
      forward.DataLost(dataLost);
      TExclusiveFor exclusive(cursor);
      cursor.AlterTable(params, dataLost, progress, noBackup, wordsGiven ? &text.GetStopWords() : nullptr,
                        text.GetSpaceChars(), text.GetIncludeChars(), lastAutoInc);
      return true;
    }
    default:
      return false;
  }
}
