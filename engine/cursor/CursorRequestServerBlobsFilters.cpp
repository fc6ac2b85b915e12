// The requests on a record's BLOB fields and on the cursor's filters.
#include <vector>

#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/CursorRequestServer.h"
#include "engine/cursor/CursorRequestSupport.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/ServedCursor.h"
#include "engine/expr/ExpTreeStream.h"

using namespace cursorrequests;

namespace {

// --- BLOBs -------------------------------------------------------------------------------------

void OpenBlob(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  const Integer field = r.Field();
  // The cursor works on this copy of the client's record and the reply returns it, so a change
  // OpenBlob makes to the BLOB's slot reaches the client. An open BLOB's slot holds a negative
  // handle, which is what WriteClonedBlobs tests for.
  std::vector<Byte> record = r.Record();
  const Byte mode = r.In.ReadByte();
  const bool physical = r.In.ReadBool();
  const bool autoFree = r.In.ReadBool();
  Integer size = 0;
  // OpenBlob reports the BLOB's size through `size`; the contents are fetched separately below.
  cursor.OpenBlob(field, record.data(), false, size, autoFree, physical, mode);
  // Must stay ahead of the allocation: a negative size cast to size_t would ask for a huge buffer.
  if (size < 0 || size_t(size) > MaxReplyBytes) r.Bad();
  std::vector<Byte> bytes(size_t(size), 0);
  Integer copied = 0;
  if (size > 0) cursor.GetBlob(field, record.data(), physical, copied, size, bytes.data(), 0);
  // The reply is record, size, contents. The client learns from the size whether contents follow:
  // an empty BLOB ends the reply at 0.
  r.Out.WriteValue(record.data(), Cardinal(record.size()));
  r.Out.WriteInteger(size);
  if (size > 0) r.Out.WriteValue(bytes.data(), Cardinal(size));
}

void FreeBlob(TCursorRequest& r) {
  const Integer field = r.Field();
  std::vector<Byte> record = r.Record();
  // The wire carries `physical` before `passThrough`, while the cursor's FreeBlob takes them the
  // other way round. Swapping the two reads would swap the flags without any type error.
  const bool physical = r.In.ReadBool();
  const bool passThrough = r.In.ReadBool();
  r.Cursor().FreeBlob(field, record.data(), passThrough, physical);
}

// Reads no items beyond the cursor and writes nothing to the reply.
void FreeAllBlobs(TCursorRequest& r) { r.Cursor().FreeAllBlobs(true, false); }

void GetBlob(TCursorRequest& r) {
  const Integer field = r.Field();
  const std::vector<Byte> record = r.Record();
  const Integer offset = r.In.ReadInteger();
  const Integer length = r.In.ReadInteger();
  const bool physical = r.In.ReadBool();
  // The client chooses the chunk length, so it is bounded before it sizes the buffer.
  if (offset < 0 || length < 0 || size_t(length) > MaxReplyBytes) r.Bad();
  std::vector<Byte> bytes(size_t(length), 0);
  Integer count = 0;
  r.Cursor().GetBlob(field, record.data(), physical, count, length, bytes.data(), offset);
  // A count outside 0..length is answered as no bytes read. With length 100, a count of 120 or -1
  // goes out as 0.
  if (count < 0 || count > length) count = 0;
  // Only the bytes read are sent, not the zeroed rest of the buffer: asking for 4096 where 1000
  // remain gives a count of 1000 and 1000 bytes.
  r.Out.WriteInteger(count);
  r.Out.WriteValue(bytes.data(), Cardinal(count));
}

void PutBlob(TCursorRequest& r) {
  const Integer field = r.Field();
  std::vector<Byte> record = r.Record();
  const Integer offset = r.In.ReadInteger();
  const Integer length = r.In.ReadInteger();
  // The contents travel in this same request, so a length above the request's own is refused
  // before Exact tries to read it.
  if (offset < 0 || length < 0 || size_t(length) > r.In.Length()) r.Bad();
  const std::vector<Byte> bytes = r.Exact(size_t(length));
  // This flag follows the contents on the wire, so they must be taken first.
  const bool physical = r.In.ReadBool();
  r.Cursor().PutBlob(field, record.data(), physical, length, bytes.data(), offset);
  // The record goes back because PutBlob is given it writable and may have changed the BLOB's
  // slot.
  r.Out.WriteValue(record.data(), Cardinal(record.size()));
}

void TruncateBlob(TCursorRequest& r) {
  const Integer field = r.Field();
  std::vector<Byte> record = r.Record();
  const Integer size = r.In.ReadInteger();
  const bool physical = r.In.ReadBool();
  // Zero is accepted and empties the BLOB; only a negative size is refused.
  if (size < 0) r.Bad();
  r.Cursor().TruncateBlob(field, record.data(), physical, size);
  r.Out.WriteValue(record.data(), Cardinal(record.size()));
}

void GetBlobSize(TCursorRequest& r) {
  const Integer field = r.Field();
  const std::vector<Byte> record = r.Record();
  const bool physical = r.In.ReadBool();
  r.Out.WriteInteger(r.Cursor().GetBlobSize(field, record.data(), physical));
}

// --- filters -----------------------------------------------------------------------------------

// The filter's tree as the client sent it, in this server's token kinds.
TExpTreePtr ReadFilterTree(TCursorRequest& r) {
  const Integer size = r.Length();
  const std::vector<Byte> bytes = r.Exact(size_t(size));
  // Clients up to this version number their token kinds differently, so the reader is told and the
  // kinds are converted afterwards.
  const bool legacy = r.Host.GetClientVersion() <= LegacyTokenKindsVersion;
  TExpToken* read = nullptr;
  ReadExpTree(bytes.data(), bytes.size(), read, legacy);
  // Takes ownership at once, so the tree is freed if a check below raises.
  TExpTreePtr tree(read);
  // Must come before FitsReceivedFilterTree, which judges the tree by this server's kinds.
  if (legacy) DecodeLegacyTokenKinds(tree.get());
  // The null test comes first so that the fit check is never handed an absent tree.
  if (!tree || !r.Cursor().Served().FitsReceivedFilterTree(tree.get()))
    r.Host.Fail(ZDB_INVALIDFILTER, TEngineErrorContext{.Table = r.Cursor().GetTableName()});
  return tree;
}

void AddExpressionFilter(TCursorRequest& r) {
  TExpTreePtr tree = ReadFilterTree(r);
  r.In.ReadBool();  // the client's own tree ownership; the server's copy is the filter's
  const bool incremental = r.In.ReadBool();
  // Taken only to keep the reader in step: `estimate` would otherwise be read from the spare byte.
  if (r.Sends("spare")) r.Exact(1);
  const bool estimate = r.In.ReadBool();
  TFilter* filter = r.Cursor().AddFilter(
      nullptr, "", {.Estimate = estimate, .Incremental = incremental, .OwnsTree = true}, {}, tree.get());
  // Released only once AddFilter has returned. If it raises, `tree` still owns the tokens;
  // afterwards the filter does, as OwnsTree says.
  tree.release();
  // With no filter made, the client gets handle 0 and level 0.
  r.Out.WriteCardinal(filter ? filter->GetHandle() : 0);
  r.Out.WriteByte(filter ? filter->OptimizationLevel : 0);
}

void AddCallbackFilter(TCursorRequest& r) {
  const bool incremental = r.In.ReadBool();
  if (r.Sends("spare")) r.Exact(1);
  const bool estimate = r.In.ReadBool();
  // The client's callback is fetched once, when the filter is added, and kept inside the filter's
  // function. Each record the filter tests is then a question to the client.
  TFilter* filter =
      r.Cursor().AddFilter(nullptr, "", {.Estimate = estimate, .Incremental = incremental},
                           [ask = r.Host.ClientFilter()](TObject*, Integer size, const Byte* record, Integer physical) {
                             return ask(record, size, physical);
                           });
  r.Out.WriteCardinal(filter->GetHandle());
}

// Handle 0 stands for every filter; any other must be a filter of this cursor.
TFilter* ReadFilter(TCursorRequest& r) {
  // The position leads the request, so the cursor has been moved by the time the handle is looked
  // up.
  TServedCursor(r.Cursor()).ReadRequestPosition(r.In);
  const Cardinal handle = r.In.ReadCardinal();
  TFilter* filter = handle == 0 ? nullptr : r.Cursor().Served().GetFilterByHandle(handle);
  if (handle != 0 && !filter) r.Host.Fail(ZDB_NOSUCHFILTER, TEngineErrorContext{.Table = r.Cursor().GetTableName()});
  return filter;
}

void DropFilter(TCursorRequest& r) {
  // ReadFilter runs first, as the argument, so the position is applied before the drop. A null
  // result drops every filter.
  r.Cursor().DropFilter(ReadFilter(r));
  r.PutPosition();
}

void ActivateFilter(TCursorRequest& r) {
  r.Cursor().ActivateFilter(ReadFilter(r));
  // Sits between the activation and the position, and only for clients that expect it; others
  // would take it for the start of the position.
  if (r.Expects("filter time")) r.Out.WriteDouble(r.Cursor().Served().GetFilterTime());
  r.PutPosition();
}

void DeactivateFilter(TCursorRequest& r) {
  r.Cursor().DeactivateFilter(ReadFilter(r));
  r.PutPosition();
}

}  // namespace

// The table is built on the first call and the same vector is returned afterwards, so references
// to it stay valid.
const std::vector<TCursorHandlerRow>& CursorBlobFilterHandlers() {
  static const std::vector<TCursorHandlerRow> rows = {
      {REQUEST_OPENBLOB, OpenBlob},
      {REQUEST_FREEBLOB, FreeBlob},
      {REQUEST_FREEALLBLOBS, FreeAllBlobs},
      {REQUEST_GETBLOB, GetBlob},
      {REQUEST_PUTBLOB, PutBlob},
      {REQUEST_TRUNCATEBLOB, TruncateBlob},
      {REQUEST_GETBLOBSIZE, GetBlobSize},
      {REQUEST_ADDEXPRFILTER, AddExpressionFilter},
      {REQUEST_ADDCALLBACKFILTER, AddCallbackFilter},
      {REQUEST_DROPFILTER, DropFilter},
      {REQUEST_ACTIVATEFILTER, ActivateFilter},
      {REQUEST_DEACTIVATEFILTER, DeactivateFilter},
  };
  return rows;
}
