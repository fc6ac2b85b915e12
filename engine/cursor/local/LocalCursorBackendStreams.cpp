// The local implementation's streams.
#include <algorithm>
#include <cstring>
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/StreamFormat.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "engine/cursor/StepProgress.h"
#include "engine/expr/ExpConvert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

// Turns records into a byte block and stores such a block back into the table. Saving writes a
// signature, a version and the field definitions, then each record through WriteStreamRecord.
// Loading calls ReadStreamFields once, then ReadStreamRecord and StoreStreamRecord in turn until
// the bytes run out; the three share one TStreamLoad, whose Pos only moves forward. The block does
// not record its mode, so the loader has to be told it: mode 0 holds field values alone, while
// modes 1 and 2 put system items before them. A mode 2 save writes just the slots whose status is
// not zero.
void TLocalCursorBackend::SaveToStream(std::vector<Byte>& block, Byte mode, bool progress) {
  TDataCursor& c = FCursor;
  (void)progress;
  c.CheckOpen();
  block.clear();
  // Mode 2 reads the slots by number, so the cursor's index, range and place stay as they are.

  streamformat::TStreamWriter out(block);
  const TMD5Digest& digest = c.GetSession()->GetEngine()->GetOptions().SignatureDigest;
  out.Put(digest.data(), digest.size());
  // A load derives the field size width and the presence of record hashes from this number, so the
  // layout written below has to agree with it.
  out.I64(streamformat::StreamVersion);
  const Integer fieldCount = c.GetFieldCount();
  out.U16(Word(fieldCount));
  for (Integer j = 1; j <= fieldCount; ++j) {
    const TFieldDesc& f = *c.GetFieldDesc(j);
    out.Byte1(f.DataType);
    out.U16(f.PhysicalSize);
    out.Byte1(f.PhysicalDecimals);
    // The length goes out as one byte; a longer name would wrap that count and misalign all that
    // follows.
    const String name = f.FieldName.substr(0, 255);
    out.Byte1(Byte(name.size()));
    out.Put(name.data(), name.size());
  }

  std::vector<Byte> value(size_t(FState.Layout.RecordSize) + 8, 0);
  TStepProgress steps(c);


  std::vector<Byte> record(size_t(FState.Layout.RecordSize), 0);
  if (mode == 2) {
    const Integer total = c.GetPhysicalRecordCount();
    for (Integer n = 1; n <= total; ++n) {
      TBuffer* buffer = nullptr;
      // The call itself is repeated until it returns true; buffer is used only after that.
      while (!c.ReadRecord(n, BufferDirectionNone, false, buffer, false)) {
      }
      // Copied out so that the buffer can be released before the record is written. The smaller of
      // the two sizes bounds the copy.
      std::memcpy(record.data(), buffer->GetDataPtr(),
                  size_t(std::min<Integer>(FState.Layout.RecordSize, buffer->GetSize())));
      c.ReleaseRecord(buffer);
      if (c.GetRecordStatus(record.data()) != 0) WriteStreamRecord(out, mode, record.data(), true, value);
      // Widened before multiplying: 30,000,000 * 100 no longer fits a 32-bit integer. A total of 0
      // never gets here, as the loop does not run.
      if (progress) steps.Report(Integer(Int64{n} * 100 / total));
    }
  } else {
    // The other modes walk the cursor's view from its start and so move the cursor. The first
    // non-zero result of GetNextRecord ends the walk.
    const Integer total = c.GetRecordCount();
    Integer done = 0;
    c.SetToBegin();
    while (c.GetNextRecord(record.data()) == 0) {
      WriteStreamRecord(out, mode, record.data(), false, value);
      ++done;
      if (progress && total > 0) steps.Report(Integer(Int64{done} * 100 / total));
    }
  }
  out.Flush();
  if (progress) steps.Finish();
}

// One record's system items (modes 1 and 2) and field values, as a load reads them back.
void TLocalCursorBackend::WriteStreamRecord(streamformat::TStreamWriter& out, Byte mode, Byte* record, bool deleted,
                                            std::vector<Byte>& value) {
  TDataCursor& c = FCursor;
  const Integer fieldCount = c.GetFieldCount();
  if (mode == 1 || mode == 2) {
    // Bytes 1, 5 and 9 of the record hold its physical number, record ID and hash.
    // ReadStreamRecord takes them back in this order, followed by the status byte.
    out.Put(record + 1, 4);
    out.Put(record + 5, 4);
    out.Put(record + 9, 16);
    out.Byte1(c.GetRecordStatus(record));
  }
  for (Integer j = 1; j <= fieldCount; ++j) {
    const TFieldDesc& f = *c.GetFieldDesc(j);
    bool isNull = false;
    // Without a destination the call only tells whether the field is null.
    c.GetFieldValue(j, record, isNull, nullptr);
    // A deleted record's BLOB chain is free space; its values are never loaded anyway.
    if (isNull || (deleted && f.DataType == FIELD_TYPE_BLOB)) {
      // A 0 stands for null and nothing follows it; a 1 announces a value.
      out.Byte1(0);
      continue;
    }
    out.Byte1(1);
    if (f.DataType == FIELD_TYPE_BLOB) {
      // Runs at the end of each BLOB field, also when reading it throws, so open BLOBs do not pile
      // up over the records.
      TScopeExit freeBlobs([&c] { c.FreeAllBlobs(true, true); });
      Integer size = 0;
      c.OpenBlob(j, record, true, size, true, false, 0);
      std::vector<Byte> content(size_t(size), 0);
      Integer count = 0;
      // An empty BLOB skips the read and goes out as a 1 with length 0, which keeps it distinct
      // from null.
      if (size > 0) c.GetBlob(j, record, false, count, size, content.data(), 0);
      out.I32(count);
      out.Direct(content.data(), size_t(count));
      continue;
    }
    // All PhysicalSize bytes are written, so those a short value leaves untouched must be zero and
    // not remains of the previous field.
    std::fill(value.begin(), value.end(), Byte(0));
    c.GetFieldValue(j, record, isNull, value.data());
    out.Put(value.data(), f.PhysicalSize);
  }
}

// One stream block as a load reads it front to back, and the record it is on. A short or bad item
// fails with the load error naming the table.
struct TLocalCursorBackend::TStreamLoad {
  // Borrowed from the caller, who has to keep the block alive for the whole load.
  const Byte* Block;
  size_t Size;
  Byte Mode;
  TDataEngine& Engine;
  TEngineErrorContext Context;
  // Index of the next unread byte. It must not pass Size, or Left() would wrap to a huge number;
  // the readers therefore check Left() before they advance.
  size_t Pos = 0;
  // Whether each record carries 16 hash bytes, decided by the block's version.
  bool Hashes = false;
  std::vector<streamformat::TStreamField> Fields{};
  // The system items of the record being read (modes 1 and 2).
  Integer Physical = 0;
  Integer RecordId = 0;
  TMD5Digest Hash{};
  // 0 for a record to store; other values mean one to delete or skip.
  Byte Status = 0;
  // A field value's bytes on their way into the record.
  std::vector<Byte> Work{};

  size_t Left() const { return Size - Pos; }
  // Context already holds the table and database, so only the text and the field change from one
  // failure to the next.
  [[noreturn]] void Fail(const String& text, const String& field = String()) {
    Context.Message = text;
    Context.Field = field;
    Engine.RaiseError(ZDB_LOADSTREAMERROR, Context);
  }
};

void TLocalCursorBackend::LoadFromStream(const Byte* block, Integer length, Byte mode, bool progress,
                                         bool errorHandler) {
  TDataCursor& c = FCursor;
  c.CheckOpen();
  TStepProgress steps(c);
  // A block without bytes loads nothing and is no error, so no signature is asked for.
  if (length < 1) {
    steps.Finish();
    return;
  }
  TStreamLoad load{block, size_t(length), mode, *c.GetSession()->GetEngine(), {}};
  load.Context.Table = FState.Options.TableName;
  load.Context.Database = c.GetDatabase()->GetDisplayName();
  // Has to come before the first record: it fills Fields and Hashes, which decide how record bytes
  // are parsed, and leaves Pos on the first record.
  ReadStreamFields(load);
  // Modes 0 and 2 resync the cursor on every way out, early return and exception included. An
  // error from Resync is reported here because it must not leave the scope exit while another
  // exception may be under way.
  TScopeExit resync([&c, wanted = mode != 1] {
    if (!wanted) return;
    try {
      c.Resync();
    } catch (...) {
      ReportUnthrowable("Internal error repositioning after a stream load");
    }
  });
  std::vector<Byte> record(size_t(FState.Layout.RecordSize), 0);
  // The block holds no record count; records follow each other until the bytes end.
  while (load.Pos < load.Size) {
    // BLOBs opened while the record is filled must stay open until it is stored, and be gone
    // before the next record starts.
    TScopeExit freeBlobs([&c] { c.FreeAllBlobs(true, true); });
    ReadStreamRecord(load, record.data());
    // What the error handler is told was tried: 2 for a delete, 1 for a change, 0 for an append.
    // In mode 2 with status 0, physical number 17 gives 1 and physical number 0 gives 0.
    const Byte operation = mode != 2 ? 0 : load.Status != 0 ? 2 : load.Physical != 0 ? 1 : 0;
    bool retry = false;
    for (;;) {
      // Outside mode 2, or without a handler, the first failure goes straight to the caller.
      if (mode != 2 || !errorHandler) {
        StoreStreamRecord(load, record.data());
        break;
      }
      try {
        StoreStreamRecord(load, record.data());
        break;
      } catch (const Exception& e) {
        Byte action = 0;
        c.CallErrorHandler(load.Physical, record.data(), action, retry, operation, &e, nullptr);
        // Action 0, also the preset value, raises the error again; 1 ends the load without an
        // error; any other value tries the same record again with retry set.
        if (action == 0) throw;
        if (action == 1) return;
        retry = true;
      }
    }
    if (progress) steps.Report(Integer(Int64(load.Pos) * 100 / Int64(load.Size)));
  }
  if (progress) steps.Finish();
}

// The signature, the writer's version and the field definitions, each matched to a field of the table.
void TLocalCursorBackend::ReadStreamFields(TStreamLoad& load) {
  TDataCursor& c = FCursor;
  const Byte* block = load.Block;
  size_t& pos = load.Pos;
  const TMD5Digest& own = load.Engine.GetOptions().SignatureDigest;
  if (load.Left() < 16) load.Fail("Invalid signature in stream data");
  TMD5Digest digest{};
  std::memcpy(digest.data(), block, 16);
  // Two signatures are accepted: the digest from this engine's options and the digest of one fixed
  // string.
  if (digest != own && digest != MD5DigestOfString("HDPEDL_TOX")) load.Fail("Invalid signature in stream data");
  pos = 16;
  if (load.Left() < 8) load.Fail("Invalid engine version number in stream data");
  const Int64 version = LoadI64(block + pos);
  pos += 8;
  if (load.Left() < 2) load.Fail("Invalid field count in stream data");
  const Integer fieldCount = LoadU16(block + pos);
  pos += 2;
  if (fieldCount > streamformat::StreamMaxFields) load.Fail("Invalid field count in stream data");
  // Blocks of lower versions have one-byte field sizes and no record hashes; each change has its
  // own version threshold.
  const bool wideSizes = version >= streamformat::StreamWideSizesVersion;
  load.Hashes = version >= streamformat::StreamRecordHashVersion;
  load.Fields.resize(static_cast<size_t>(fieldCount));
  for (streamformat::TStreamField& f : load.Fields) {
    // Type, decimals and name length take one byte each and the size two or one, which makes 5 or
    // 4. One check covers them all; the name is checked once its length is known.
    const size_t fixed = wideSizes ? 5 : 4;
    if (load.Left() < fixed) load.Fail("Invalid field definitions in stream data");
    f.DataType = block[pos++];
    if (wideSizes) {
      f.Size = LoadU16(block + pos);
      pos += 2;
    } else {
      f.Size = block[pos++];
    }
    f.Decimals = block[pos++];
    const size_t nameLength = block[pos++];
    if (load.Left() < nameLength) load.Fail("Invalid field definitions in stream data");
    f.Name.assign(reinterpret_cast<const char*>(block + pos), nameLength);
    pos += nameLength;
  }
  // Fields are matched by name, so their order may differ from the table's. A name the table lacks
  // stops the load, while a table field missing from the stream keeps its value from
  // InitRecordDefaults.
  for (streamformat::TStreamField& f : load.Fields) {
    TFieldDesc* target = c.GetFieldDescByName(f.Name);
    if (!target) FState.Steps.FailField(f.Name);
    f.TableField = target->FieldNo;
  }
}

// The record's system items (modes 1 and 2) and its field values; a deleted record's values are
// read past, not stored.
void TLocalCursorBackend::ReadStreamRecord(TStreamLoad& load, Byte* record) {
  TDataCursor& c = FCursor;
  const Byte* block = load.Block;
  size_t& pos = load.Pos;
  c.InitRecordDefaults(record);
  // Mode 0 reads none of these and a block without hashes leaves Hash alone, so values of the
  // previous record must not linger.
  load.Physical = load.RecordId = 0;
  load.Hash = TMD5Digest{};
  load.Status = 0;
  if (load.Mode == 1 || load.Mode == 2) {
    // 25 bytes with a hash, 9 without.
    const size_t systemBytes = 4 + 4 + (load.Hashes ? 16 : 0) + 1;
    if (load.Left() < systemBytes) load.Fail("Invalid data value in stream data");
    load.Physical = LoadI32(block + pos);
    load.RecordId = LoadI32(block + pos + 4);
    pos += 8;
    if (load.Hashes) {
      std::memcpy(load.Hash.data(), block + pos, 16);
      pos += 16;
    }
    load.Status = block[pos++];
  }
  // A record carries no length of its own, so even a deleted one has to be parsed field by field
  // to find where the next begins.
  const bool store = load.Status == 0;
  std::vector<Byte>& work = load.Work;
  for (const streamformat::TStreamField& f : load.Fields) {
    const TFieldDesc& target = *c.GetFieldDesc(f.TableField);
    if (load.Left() < 1) load.Fail("Invalid NULL byte in stream data", f.Name);
    const Byte notNull = block[pos++];
    if (notNull == 0) {
      if (store) c.SetFieldValue(f.TableField, record, false, nullptr);
      continue;
    }
    // A BLOB is not converted to or from another type, so both sides must be BLOBs. A null value
    // was handled above and does not fail on a mismatch.
    if (target.DataType == FIELD_TYPE_BLOB || f.DataType == FIELD_TYPE_BLOB) {
      if (target.DataType != f.DataType) load.Fail("Invalid data value in stream data", f.Name);
      if (load.Left() < 4) load.Fail("Invalid BLOB field size in stream data", f.Name);
      const Integer blobSize = LoadI32(block + pos);
      pos += 4;
      if (blobSize < 0 || load.Left() < size_t(blobSize)) load.Fail("Invalid BLOB data value in stream data", f.Name);
      if (store) {
        Integer ignored = 0;
        c.OpenBlob(f.TableField, record, true, ignored, true, false, BLOB_OPEN_READWRITE);
        c.PutBlob(f.TableField, record, false, blobSize, block + pos, 0);
      }
      pos += size_t(blobSize);
      continue;
    }
    // Exactly the stream's value bytes, into room for the larger of the two sizes.
    if (load.Left() < f.Size) load.Fail("Invalid data value in stream data", f.Name);
    // Zero-filled, so a value shorter than the target ends in zeros. A stream size of 10 and a
    // table size of 20 give 21 bytes.
    work.assign(std::max<size_t>(f.Size, target.PhysicalSize) + 1, 0);
    std::memcpy(work.data(), block + pos, f.Size);
    pos += f.Size;
    if (!store) continue;
    // Any difference in type, size or decimals needs a conversion. It works in place, so the
    // buffer first grows to at least ExpConvertBufferSize.
    if (f.DataType != target.DataType || f.Size != target.PhysicalSize || f.Decimals != target.PhysicalDecimals) {
      if (work.size() < size_t(ExpConvertBufferSize)) work.resize(size_t(ExpConvertBufferSize), 0);
      if (!ConvertFieldValue(f.DataType, f.Size, f.Decimals, target.DataType, target.PhysicalSize,
                             target.PhysicalDecimals, work.data(), Integer(work.size())))
        load.Fail("Invalid data value in stream data", f.Name);
    }
    c.SetFieldValue(f.TableField, record, false, work.data());
  }
}

// Appends, changes or deletes as the mode and the record's system items say.
void TLocalCursorBackend::StoreStreamRecord(TStreamLoad& load, Byte* record) {
  TDataCursor& c = FCursor;
  const Integer physical = load.Physical;
  // Only a live slot of the table can be changed or deleted.
  auto positionOn = [&](Integer n) {
    // The number is checked before moving there; the status can be tested only afterwards, when
    // the slot's record is in the cursor's buffer.
    if (n < 1 || n > c.GetPhysicalRecordCount()) FState.Steps.Fail(ZDB_RECNOTFOUND);
    c.SetCurrentRecord(n);
    if (c.GetRecordStatus(c.GetCurrentRecordBuffer()) == RECORD_STATUS_DELETED) FState.Steps.Fail(ZDB_RECNOTFOUND);
  };
  if (load.Mode == 0) {
    c.AppendRecord(record);
    return;
  }
  // Mode 1 skips deleted records, and mode 2 skips those without a physical number, since there is
  // no slot to look for.
  if (load.Status != 0 && (load.Mode == 1 || physical == 0)) return;
  if (load.Status != 0) {
    positionOn(physical);
    c.DeleteRecord(c.GetCurrentRecordBuffer(), false);
    return;
  }
  c.SetRecordID(record, load.RecordId);
  // The append below runs with ComputeHash off, so the hash has to be set here: the stream's own,
  // or one computed from the loaded values when the block has none.
  if (load.Hashes) {
    c.SetRecordHash(record, load.Hash);
  } else {
    TMD5Digest computed{};
    c.ComputeRecordHash(record, computed);
    c.SetRecordHash(record, computed);
  }
  // Restores the earlier setting even when the change or append throws.
  TScopeExit keep([this, saved = FState.Switches.KeepRecordIDs] { FState.Switches.KeepRecordIDs = saved; });
  FState.Switches.KeepRecordIDs = true;
  if (load.Mode == 2 && physical != 0) {
    positionOn(physical);
    c.GetCurrentRecord(nullptr, true);
    StoreI32(record + 1, physical);
    c.ModifyRecord(record, true, false, false);
    return;
  }
  StoreI32(record + 1, physical);
  // Only mode 1 keeps the stream's physical number; a mode 2 record that gets here has number 0
  // and is added as a new one.
  c.AppendRecord(record, {.KeepPhysicalNumber = load.Mode == 1, .KeepAutoIncValues = true, .ComputeHash = false});
}
