// The requests on a record's BLOB fields and on the cursor's filters.
#include <vector>

#include "engine/core/net/RequestCodes.h"
#include "engine/cursor/CursorRequestServer.h"
#include "engine/cursor/CursorRequestSupport.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpTreeStream.h"

void TCursorRequestServer::ServeBlobOrFilter(Word code, TDataCursor& cursor) {
  using namespace cursorrequests;
  TRemotePacket& request = FRequest;
  TRemotePacket& reply = FReply;
  TCursorRequestReader in(FHost, request, cursor);
  const Integer recordSize = cursor.GetRecordSize();
  switch (code) {
    case REQUEST_GETBLOB: {
      const Integer field = in.Field();
      const std::vector<Byte> record = in.Record();
      const Integer offset = request.ReadInteger();
      const Integer length = request.ReadInteger();
      const bool physical = request.ReadBool();
      if (offset < 0 || length < 0 || size_t(length) > MaxReplyBytes) in.Bad();
      std::vector<Byte> bytes(size_t(length), 0);
      Integer count = 0;
      cursor.GetBlob(field, record.data(), physical, count, length, bytes.data(), offset);
      if (count < 0 || count > length) count = 0;
      reply.WriteInteger(count);
      reply.WriteValue(bytes.data(), Cardinal(count));
      return;
    }
    case REQUEST_PUTBLOB: {
      const Integer field = in.Field();
      std::vector<Byte> record = in.Record();
      const Integer offset = request.ReadInteger();
      const Integer length = request.ReadInteger();
      if (offset < 0 || length < 0 || size_t(length) > request.Length()) in.Bad();
      const std::vector<Byte> bytes = in.Exact(size_t(length));
      const bool physical = request.ReadBool();
      cursor.PutBlob(field, record.data(), physical, length, bytes.data(), offset);
      reply.WriteValue(record.data(), Cardinal(recordSize));
      return;
    }
    case REQUEST_TRUNCATEBLOB: {
      const Integer field = in.Field();
      std::vector<Byte> record = in.Record();
      const Integer size = request.ReadInteger();
      const bool physical = request.ReadBool();
      if (size < 0) in.Bad();
      cursor.TruncateBlob(field, record.data(), physical, size);
      reply.WriteValue(record.data(), Cardinal(recordSize));
      return;
    }
    case REQUEST_GETBLOBSIZE: {
      const Integer field = in.Field();
      const std::vector<Byte> record = in.Record();
      const bool physical = request.ReadBool();
      reply.WriteInteger(cursor.GetBlobSize(field, record.data(), physical));
      return;
    }
    case REQUEST_ADDEXPRFILTER: {
      const Integer size = request.ReadInteger();
      if (size < 0 || size_t(size) > request.Length()) in.Bad();
      const std::vector<Byte> bytes = in.Exact(size_t(size));
      const bool legacy = FHost.GetClientVersion() <= LegacyTokenKindsVersion;
      TExpToken* read = nullptr;
      ReadExpTree(bytes.data(), bytes.size(), read, legacy);
      TExpTreePtr tree(read);
      if (legacy) DecodeLegacyTokenKinds(tree.get());
      if (!tree || !cursor.FitsReceivedFilterTree(tree.get()))
        FHost.Fail(ZDB_INVALIDFILTER, TEngineErrorContext{.Table = cursor.GetTableName()});
      request.ReadBool();  // the client's own tree ownership; the server's copy is the filter's
      const bool incremental = request.ReadBool();
      if (FHost.GetClientVersion() < FilterSpareByteVersion) in.Exact(1);
      const bool estimate = request.ReadBool();
      TFilter* filter = cursor.AddFilter(nullptr, "", false, false, estimate, incremental, {}, true, tree.get());
      tree.release();
      reply.WriteCardinal(filter ? filter->GetHandle() : 0);
      reply.WriteByte(filter ? filter->OptimizationLevel : 0);
      return;
    }
    case REQUEST_ADDCALLBACKFILTER: {
      const bool incremental = request.ReadBool();
      if (FHost.GetClientVersion() < FilterSpareByteVersion) in.Exact(1);
      const bool estimate = request.ReadBool();
      TFilter* filter = cursor.AddFilter(
          nullptr, "", false, false, estimate, incremental,
          [ask = FHost.ClientFilter()](TObject*, Integer size, const Byte* record, Integer physical) {
            return ask(record, size, physical);
          },
          false, nullptr);
      reply.WriteCardinal(filter->GetHandle());
      return;
    }
    case REQUEST_DROPFILTER:
    case REQUEST_ACTIVATEFILTER:
    case REQUEST_DEACTIVATEFILTER: {
      cursor.ReadRequestPosition(request);
      const Cardinal handle = request.ReadCardinal();
      // Handle 0 stands for every filter; any other must be a filter of this cursor.
      TFilter* filter = handle == 0 ? nullptr : cursor.GetFilterByHandle(handle);
      if (handle != 0 && !filter) FHost.Fail(ZDB_NOSUCHFILTER, TEngineErrorContext{.Table = cursor.GetTableName()});
      if (code == REQUEST_DROPFILTER) {
        cursor.DropFilter(filter);
      } else if (code == REQUEST_ACTIVATEFILTER) {
        cursor.ActivateFilter(filter);
        if (FHost.GetClientVersion() >= FilterTimeVersion) reply.WriteDouble(cursor.GetFilterTime());
      } else {
        cursor.DeactivateFilter(filter);
      }
      cursor.PutReplyPosition(reply);
      return;
    }
    default:
      FHost.Fail(ZDB_REMOTEINVREQUEST);
  }
}
