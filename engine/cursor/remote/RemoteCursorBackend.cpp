// The remote implementation's life cycle (the server's cursor is made with this object and
// opened, closed and freed with the client's), its record edits, ranges, indexes and table
// creation: one exchange each, with the items of the wire catalogue.
#include "engine/cursor/remote/RemoteCursorBackend.h"

#include <algorithm>
#include <cstring>

#include "engine/core/DataEngine.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"

// With noServerCursor the object is made without an exchange, and the handle in the state is left
// as it is.
std::unique_ptr<TCursorBackend> MakeRemoteCursorBackend(TDataCursor& cursor, const TCursorState& state,
                                                        bool noServerCursor) {
  return std::make_unique<TRemoteCursorBackend>(cursor, state, noServerCursor);
}

// Asks the server for a cursor on the remote database and keeps the handle from the reply. The
// session lock covers the whole exchange, since request and reply pass over the session's one
// link. The reply is checked for an error before the handle is read, as an error reply carries
// none.
TRemoteCursorBackend::TRemoteCursorBackend(TDataCursor& cursor, const TCursorState& state, bool noServerCursor)
    : FCursor(cursor), FState(state) {
  if (noServerCursor) return;
  TDataCursor& c = FCursor;
  TSessionLock lock(*c.GetSession());
  c.CheckConnected();
  c.SetRequestCode(REQUEST_CREATECURSOR);
  c.ClearRequest();
  const Cardinal database = c.GetDatabase()->RemoteHandle;
  c.PutItem(&database, 4);
  c.FinishRequest();
  c.SendRequest();
  c.CheckReplyError();
  FState.Remote.Handle = c.GetSession()->GetLink().GetReply().ReadCardinal();
}

void TRemoteCursorBackend::Open(bool inExchange) { OpenRequest(inExchange); }

// Drops the records read ahead before telling the server, so nothing fetched by this opening
// survives it. An error in the exchange is swallowed and failure stays untouched, so closing goes
// on locally.
void TRemoteCursorBackend::BeginClose(std::exception_ptr& failure) {
  (void)failure;
  FState.Remote.ReadAhead.reset();
  FState.Remote.AtExecutedBegin = false;
  // A result cursor goes with its statement on the server.
  if (FState.Switches.ResultCursor) return;
  try {
    SimpleRequest(REQUEST_CLOSECURSOR);
  } catch (...) {
    // The server closes the cursor with the session when it cannot be told now.
  }
}

// Frees the server's cursor when the client's goes. A handle of 0 means there is none to free, and
// a result cursor is left to its statement, as in BeginClose.
void TRemoteCursorBackend::Discard() {
  if (FState.Switches.ResultCursor || FState.Remote.Handle == 0) return;
  try {
    SimpleRequest(REQUEST_FREECURSOR);
  } catch (...) {
    // The server frees the cursor with the session when it cannot be told now.
  }
}

void TRemoteCursorBackend::Refresh() { PositionRequest(REQUEST_REFRESH); }

// --- record edits ------------------------------------------------------------------------------------------

void TRemoteCursorBackend::Append(Byte* record, bool reposition) {
  TDataCursor& c = FCursor;
  // Declared outside the callback so that whatever ServerBlobHandles builds in it lives as long as
  // the exchange.
  std::vector<Byte> image;
  RemoteCall(
      REQUEST_APPENDRECORD, true,
      [&] {
        c.PutItem(ServerBlobHandles(record, image), FState.Layout.RecordSize);
        PutByteItem(reposition ? 1 : 0);
        PutChangedBlobs();
      },
      [&](TRemotePacket&) { c.ReadPosition(); });
  // The client's BLOBs are freed only after the call, because PutChangedBlobs still reads them
  // while the request is built.
  if (c.GetBlobFieldCount() > 0) c.FreeAllBlobs(false, true);
}

// Sends the record, the two flags and the changed BLOBs, in that order, and takes over the
// position from the reply.
void TRemoteCursorBackend::Modify(Byte* record, bool unlock, bool reposition) {
  TDataCursor& c = FCursor;
  // Remembered before the exchange: ReadPosition may move the view to another record, and the lock
  // to drop is the one on the record that was edited.
  const Integer locked = FState.View.PhysicalRecNo;
  std::vector<Byte> image;
  RemoteCall(
      REQUEST_MODIFYRECORD, true,
      [&] {
        c.PutItem(ServerBlobHandles(record, image), FState.Layout.RecordSize);
        PutByteItem(unlock ? 1 : 0);
        PutByteItem(reposition ? 1 : 0);
        PutChangedBlobs();
      },
      [&](TRemotePacket&) { c.ReadPosition(); });
  c.FreeAllBlobs(false, true);
  // The client's own record of a pessimistic lock goes with the server's.
  if (unlock && c.GetSession()->GetOptions().LockProtocol == lpPessimistic) DropClientLock(locked);
}

// The record goes out as it is, without the exchange of BLOB handles that Append and Modify need
// for storing it.
void TRemoteCursorBackend::Delete(Byte* record, bool reposition) {
  TDataCursor& c = FCursor;
  RemoteCall(
      REQUEST_DELETERECORD, true,
      [&] {
        c.PutItem(record, FState.Layout.RecordSize);
        PutByteItem(reposition ? 1 : 0);
      },
      [&](TRemotePacket&) { c.ReadPosition(); });
}

void TRemoteCursorBackend::CancelRecord() {
  TDataCursor& c = FCursor;
  const Integer locked = FState.View.PhysicalRecNo;
  RemoteCall(REQUEST_CANCELRECORD, false, nullptr, nullptr);
  // Cancelling ends the edit, so unlike in Modify no unlock flag is asked before the client's lock
  // entry is dropped.
  if (c.GetSession()->GetOptions().LockProtocol == lpPessimistic) DropClientLock(locked);
}

// --- ranges and indexes ----------------------------------------------------------------------------------

void TRemoteCursorBackend::SetRange(const Byte* startKey, Integer startCount, const Byte* endKey, Integer endCount) {
  // Both keys are sent at the full key size whatever the counts say, so the buffers must be at
  // least that long. The counts travel as items of their own.
  TDataCursor& c = FCursor;
  RemoteCall(
      REQUEST_SETRANGE, true,
      [&] {
        c.PutItem(startKey, c.GetKeySize());
        PutIntegerItem(startCount);
        c.PutItem(endKey, c.GetKeySize());
        PutIntegerItem(endCount);
      },
      [&](TRemotePacket&) { c.ReadPosition(); });
  // Set after the exchange, so a refused range does not mark the view as ranged.
  FState.View.Ranged = true;
}

void TRemoteCursorBackend::ResetRange() {
  TDataCursor& c = FCursor;
  RemoteCall(REQUEST_RESETRANGE, true, nullptr, [&](TRemotePacket&) { c.ReadPosition(); });
  // The stored limits are cleared along with the flag, so no later range starts from old key
  // bytes.
  std::fill(FState.View.RangeLowKey.begin(), FState.View.RangeLowKey.end(), Byte(0));
  std::fill(FState.View.RangeHighKey.begin(), FState.View.RangeHighKey.end(), Byte(0));
  FState.View.Ranged = false;
}

void TRemoteCursorBackend::SetIndexName(const String& name, Integer slot) {
  TDataCursor& c = FCursor;
  // The position that comes back is in the new index's keys.
  RemoteCall(REQUEST_SETINDEXNAME, true, [&] { PutTextItem(name); }, nullptr);
  std::fill(FState.View.RangeLowKey.begin(), FState.View.RangeLowKey.end(), Byte(0));
  std::fill(FState.View.RangeHighKey.begin(), FState.View.RangeHighKey.end(), Byte(0));
  FState.View.Ranged = false;
  // The index must be selected before the position is read. No reply handler was passed above, so
  // the position is still waiting in the reply at this point.
  c.SelectIndex(slot);
  c.ReadPosition();
}

// Adds a primary or secondary index on the server, then repeats the change in the client's
// descriptors, which the exchange itself does not update.
void TRemoteCursorBackend::AddIndexRequest(Word code, const TIndexDesc& desc, bool dataLost, bool progress) {
  TDataCursor& c = FCursor;
  std::vector<Byte> image(size_t(IndexDescSize), 0);
  WriteIndexDesc(desc, image.data());
  RemoteCall(
      code, true,
      [&] {
        c.PutItem(image.data(), Integer(image.size()));
        PutByteItem(progress ? 1 : 0);
        // The item is sent only to servers that know it; an older one would find an item it does
        // not expect.
        if (c.GetServerVersion() >= DataLostFlagVersion) PutByteItem(dataLost ? 1 : 0);
      },
      [&](TRemotePacket&) { c.ReadPosition(); });
  // Our copy of the table's descriptors learns the new index.
  Integer total = 0;
  // The sizes are worked out locally from the description. The total is handed back as well but
  // not needed here.
  TIndexDesc added = FState.Steps.SizedIndexDesc(desc, code == REQUEST_ADDPRIMARYINDEX, total);
  if (code == REQUEST_ADDPRIMARYINDEX) {
    // The primary index lives in slot 0 and has no name.
    added.IndexName.clear();
    c.GetTable()->SetIndexDesc(0, added);
  } else {
    // A secondary index goes behind the last one: with 2 present it takes slot 3. The count is
    // raised first, so the slot is in range when its descriptor is set.
    const Integer slot = c.GetTable()->GetIndexCount() + 1;
    c.GetTable()->SetIndexCount(slot);
    c.GetTable()->SetIndexDesc(slot, added);
  }
}

// Serves the deletion of one index, of the primary one and of all, told apart by the request code.
// The name is an item only for the single deletion.
void TRemoteCursorBackend::DeleteIndexRequest(Word code, const String& name) {
  TDataCursor& c = FCursor;
  RemoteCall(
      code, true, [&] { if (code == REQUEST_DELETEINDEX) PutTextItem(name); },
      [&](TRemotePacket&) { c.ReadPosition(); });
  if (code == REQUEST_DELETEALLINDEXES) {
    c.GetTable()->SetIndexCount(0);
    c.GetTable()->SetIndexDesc(0, DefaultPrimaryIndexDesc());
  } else {
    // Stays -1 when no name matches, and then no descriptor is changed. The search includes slot 0
    // and ignores case.
    Integer found = -1;
    for (Integer slot = 0; slot <= c.GetTable()->GetIndexCount(); ++slot)
      if (AnsiSameText(c.GetTable()->GetIndexDesc(slot).IndexName, name)) found = slot;
    if (found == 0) {
      // The primary slot is never removed, only set back to the default description.
      c.GetTable()->SetIndexDesc(0, DefaultPrimaryIndexDesc());
    } else if (found > 0) {
      const Integer count = c.GetTable()->GetIndexCount();
      // Closes the gap by moving the later descriptors down: with 4 indexes and slot 2 deleted, 3
      // goes to 2 and 4 to 3, and the count becomes 3.
      for (Integer slot = found; slot < count; ++slot) c.GetTable()->SetIndexDesc(slot, c.GetTable()->GetIndexDesc(slot + 1));
      c.GetTable()->SetIndexCount(count - 1);
    }
  }
  std::fill(FState.View.RangeLowKey.begin(), FState.View.RangeLowKey.end(), Byte(0));
  std::fill(FState.View.RangeHighKey.begin(), FState.View.RangeHighKey.end(), Byte(0));
  FState.View.Ranged = false;
  // The deleted index may have been the current one, so the cursor goes back to slot 0, which
  // always exists. The range went before, as its keys belonged to the old index.
  c.SelectIndex(0);
}

// --- tables ----------------------------------------------------------------------------------------------

void TRemoteCursorBackend::CreateTable(const TTableCreateParams& params, const TStrings* stopWords,
                                    const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
                                    bool replaceExisting) {
  // Sends the whole definition in one request. The server reads the items by position, so their
  // order and sizes are part of the protocol.
  TDataCursor& c = FCursor;
  RemoteCall(
      REQUEST_CREATETABLE, false,
      [&] {
        PutTextItem(FState.Options.TableName);
        PutByteItem(FState.Options.Temporary ? 1 : 0);
        PutIntegerItem(Integer(params.LocaleId));
        // One buffer serves all 16-bit items, so each value has to be put before the next is
        // stored.
        Byte word[2];
        StoreU16(word, params.UserMajorVersion);
        c.PutItem(word, 2);
        StoreU16(word, params.UserMinorVersion);
        c.PutItem(word, 2);
        PutByteItem(params.Encrypted ? 1 : 0);
        PutTextItem(params.Password);
        PutTextItem(params.Description);
        PutIntegerItem(params.IndexPageSize);
        PutIntegerItem(params.BlobBlockSize);
        PutIntegerItem(params.FirstAutoInc);
        c.PutTextIndexParams(stopWords, spaceChars, includeChars);
        PutByteItem(replaceExisting ? 1 : 0);
        StoreU16(word, Word(params.Fields.size()));
        c.PutItem(word, 2);
        const std::vector<Byte> fields = EncodeFieldDescriptors(params.Fields);
        // Each descriptor is an item of its own, cut from the encoded block in steps of the
        // descriptor size; the count before it tells how many follow.
        for (size_t i = 0; i < fields.size(); i += FieldDescSize) c.PutItem(fields.data() + i, FieldDescSize);
        PutByteItem(Byte(params.SecondaryCount));
        std::vector<Byte> image(size_t(IndexDescSize), 0);
        // The count leaves out the primary index, so with 2 secondary ones three descriptors
        // follow. Slots the caller did not supply are filled in, so the number of items always
        // matches the count.
        for (Integer slot = 0; slot <= params.SecondaryCount; ++slot) {
          const TIndexDesc desc = size_t(slot) < params.Indexes.size()
                                      ? params.Indexes[size_t(slot)]
                                      : (slot == 0 ? DefaultPrimaryIndexDesc() : TIndexDesc{});
          // Cleared for every index, so that no bytes of the previous descriptor are sent with
          // this one.
          std::fill(image.begin(), image.end(), Byte(0));
          WriteIndexDesc(desc, image.data());
          c.PutItem(image.data(), IndexDescSize);
        }
        // A text index is present only if the list has more entries than the primary and secondary
        // ones need. With 2 secondary indexes, 3 entries mean none and the default is sent; from 4
        // on, the last entry is taken.
        const bool textGiven = params.Indexes.size() > size_t(params.SecondaryCount) + 1;
        std::fill(image.begin(), image.end(), Byte(0));
        WriteIndexDesc(textGiven ? params.Indexes.back() : DefaultTextIndexDesc(), image.data());
        c.PutItem(image.data(), IndexDescSize);
      },
      nullptr);
}
