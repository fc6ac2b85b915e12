// The remote requests that read a record or move the cursor: next and prior reads with their
// read-ahead, the open, record numbers, the current record and bookmarks.
#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/cursor/CursorWire.h"
#include "engine/expr/ExpTreeStream.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"

// --- request path ------------------------------------------------------------------------------------------

// --- position items -------------------------------------------------------------------------------------------

// --- read-ahead -------------------------------------------------------------------------------------------------

Word TRemoteCursorBackend::ReadRecord(Word code, Byte* buffer) {
  TDataCursor& c = FCursor;
  // Taken before the flag is cleared below: it counts for one step only, and only when that step
  // goes forward.
  const bool fromExecutedBegin = FState.Remote.AtExecutedBegin && code == REQUEST_GETNEXTRECORD;
  FState.Remote.AtExecutedBegin = false;
  FState.Remote.ServerAhead = false;
  // When no fetch is needed, the step is served from the block already held and nothing goes over
  // the wire.
  if (c.NeedsFetch(code)) {
    // The old block is dropped before the request, so a failed exchange cannot leave its records
    // to be read as current.
    FState.Remote.ReadAhead.reset();
    TSessionLock lock(*c.GetSession());
    c.CheckConnected();
    c.SetRequestCode(code);
    c.ClearRequest();
    c.PutItem(&FState.Remote.Handle, 4);
    PutPosition(c, FState.View);
    Integer count = FState.Switches.ReadAheadCount < 1 ? 1 : FState.Switches.ReadAheadCount;
    // A ReadAheadCount of 0 asks for 1 record; with an ExecutedReadAhead of 50 the first step
    // forward asks for 50, and a ReadAheadCount of 100 would stay 100.
    if (fromExecutedBegin) count = std::max(count, FState.Remote.ExecutedReadAhead);
    Byte countBytes[4];
    StoreI32(countBytes, count);
    c.PutItem(countBytes, 4);
    c.FinishRequest();
    c.SendRequest();
    c.CheckReplyError();
    // Loaded while the session is still locked; the items below are then read from the block
    // without the lock.
    c.LoadReadAheadBlock();
  }
  Byte resultBytes[2] = {0, 0};
  // Each step in the block is a result word, a position and a record. All three are consumed every
  // time, or the next step would start in the middle of this one.
  c.GetBlockItem(resultBytes, 2);
  const Word result = LoadU16(resultBytes);
  c.ReadBlockPosition();
  if (result == 0 && buffer) {
    c.GetBlockItem(buffer, FState.Layout.RecordSize);
  } else {
    // The record item is passed over when the step failed or the caller wants no record; a failed
    // step leaves the buffer cleared, not holding old data.
    c.SkipBlockItem();
    if (buffer) c.ClearRecord(buffer);
  }
  return result;
}

// --- operations of the cursor's own life cycle ------------------------------------------------------------------

void TRemoteCursorBackend::SimpleRequest(Word code) { RemoteCall(code, false, nullptr, nullptr); }

void TRemoteCursorBackend::PositionRequest(Word code) {
  TDataCursor& c = FCursor;
  // Only a refresh sends the client's position; for other codes the cursor just takes the position
  // that comes back.
  RemoteCall(code, code == REQUEST_REFRESH, nullptr, [&](TRemotePacket&) { c.ReadPosition(); });
}

void TRemoteCursorBackend::OpenRequest(bool inExchange) {
  TDataCursor& c = FCursor;
  TDataSession& s = *c.GetSession();
  std::optional<TSessionLock> lock;
  // With inExchange the open request is not sent from here and no lock is taken; the reply is read
  // from the link as it stands.
  if (!inExchange) {
    lock.emplace(s);
    c.CheckConnected();
    c.SetRequestCode(REQUEST_OPENCURSOR);
    c.ClearRequest();
    c.PutItem(&FState.Remote.Handle, 4);
    c.PutItem(FState.Options.TableName.data(), Integer(FState.Options.TableName.size()));
    const Byte exclusive = FState.Options.Exclusive ? 1 : 0;
    const Byte readOnly = FState.Options.ReadOnly ? 1 : 0;
    c.PutItem(&exclusive, 1);
    c.PutItem(&readOnly, 1);
    c.FinishRequest();
    c.SendRequest();
    c.CheckReplyError();
  }
  // Skipped only when the two cursors are the same and the layout's use count is not 1, for
  // example 2.
  if (FState.Switches.ResultCursor != FState.Options.SourceCursor || c.GetTable()->GetLayoutUseCount() == 1)
    c.GetTable()->LoadRemoteLayout();
  // A full-sized zeroed key is in place before the position is read.
  FState.View.CurrentKey.assign(size_t(KeyBufferSize), 0);
  c.ReadPosition();
  // Follows the position in the reply, so it must be read after it and before the lock is
  // released.
  const Byte indexNo = s.GetLink().GetReply().ReadByte();
  // Nothing below reads the reply, so the session is given up before the table is taken over.
  lock.reset();

  FState.Steps.TakeOpenTable();
  // The cursor starts unfiltered and unranged, and both are reset before the index is selected.
  FState.FilterSet.Filtered = false;
  FState.View.Ranged = false;
  c.SelectIndex(indexNo);
}

// --- navigation -------------------------------------------------------------------------------------------------

bool TRemoteCursorBackend::SetToRecordNumberRequest(Integer n) {
  TDataCursor& c = FCursor;
  RemoteCall(REQUEST_SETTORECNO, false, [&] { PutIntegerItem(n); }, [&](TRemotePacket&) { c.ReadPosition(); });
  // Success is judged by where the cursor ended: asking for record 10 and landing on 9 returns
  // false.
  return c.GetRecordNumber() == n;
}

Word TRemoteCursorBackend::CurrentRecord(Word code, Byte* buffer, bool lock) {
  TDataCursor& c = FCursor;
  const size_t size = FState.Layout.RecordSize;
  Word result = 0;
  RemoteCall(
      code, true,
      [&] {
        // Other codes sharing this method send just the handle and position.
        if (code != REQUEST_GETCURRECORD) return;
        // Without a buffer a zeroed record goes out, so the item has the record's size either way.
        std::vector<Byte> record(size, 0);
        if (buffer) std::memcpy(record.data(), buffer, size);
        c.PutItem(record.data(), Integer(size));
        PutByteItem(lock ? 1 : 0);
      },
      [&](TRemotePacket& reply) {
        result = reply.ReadWord();
        c.ReadPosition();
        // Read into a scratch record so that the item is consumed even with no buffer, and so that
        // a nonzero result clears the caller's buffer instead of filling it.
        std::vector<Byte> record(size, 0);
        c.GetItem(record.data(), Integer(size));
        if (buffer) {
          if (result == 0)
            std::memcpy(buffer, record.data(), size);
          else
            c.ClearRecord(buffer);
        }
        // Under the pessimistic protocol a successful locking read is entered in the client's
        // table as well. A record already locked there is not locked again, and a physical number
        // of 0 or less is passed over.
        if (result == 0 && lock && c.GetTable() && c.GetSession()->GetOptions().LockProtocol == lpPessimistic &&
            FState.View.PhysicalRecNo > 0 && !c.GetTable()->IsRecordLocked(FState.View.PhysicalRecNo))
          c.GetTable()->LockRecord(FState.View.PhysicalRecNo);
      });
  return result;
}

bool TRemoteCursorBackend::SetToBookmarkRequest(const Byte* bookmark, bool restore, bool readLockHeld) {
  TDataCursor& c = FCursor;
  bool found = false;
  RemoteCall(
      REQUEST_SETTOBOOKMARK, false,
      [&] {
        // The bookmark must hold at least the current index's key size in bytes, since that many
        // are sent.
        c.PutItem(bookmark, c.GetKeySize());
        PutByteItem(restore ? 1 : 0);
        PutByteItem(readLockHeld ? 1 : 0);
      },
      [&](TRemotePacket& reply) {
        found = reply.ReadBool();
        // The position follows the flag and is taken over even when the bookmark was not found.
        c.ReadPosition();
      });
  return found;
}

// --- result fields -------------------------------------------------------------------------------------------
