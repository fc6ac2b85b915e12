// A table's records in the stream format: header, field definitions, then records,
// matched to the loading table by field name.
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
#include "engine/cursor/LocalCursorBackend.h"
#include "engine/cursor/RemoteCursorBackend.h"
#include "engine/cursor/RemoteTableMaintenance.h"
#include "engine/cursor/StepProgress.h"
#include "engine/expr/ExpConvert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

namespace {

constexpr Int64 StreamVersion = 42600;
// From this version on, a field's size takes two bytes in the stream; older streams give it one
// byte.
constexpr Int64 StreamWideSizesVersion = 40200;
// From this version on, the system values before each record include the 16-byte record hash. For
// older streams the loader computes the hash itself.
constexpr Int64 StreamRecordHashVersion = 41800;
constexpr Integer StreamMaxFields = 1024;
constexpr size_t StreamStagingSize = 65536;

// Small values gather in a staging buffer that goes into the block when it would overflow;
// BLOB bytes go straight into the block.
class TStreamWriter {
 public:
  // Keeps a reference to the block, which must outlive the writer. Staged bytes reach it only
  // through Flush, and no destructor does that, so the user has to call Flush at the end.
  explicit TStreamWriter(std::vector<Byte>& block) : FBlock(block) { FStaging.reserve(StreamStagingSize); }
  void Put(const void* data, size_t count) {
    // Flushing before the insert keeps the staging buffer within its reserved size. With 65530
    // bytes staged, an 8-byte value first sends those out and then starts the buffer anew.
    if (FStaging.size() + count > StreamStagingSize) Flush();
    if (count > StreamStagingSize) {
      Direct(data, count);
      return;
    }
    const Byte* p = static_cast<const Byte*>(data);
    FStaging.insert(FStaging.end(), p, p + count);
  }
  void Direct(const void* data, size_t count) {
    // Staged bytes are older than the new ones, so they must go out first or the stream would be
    // out of order.
    Flush();
    const Byte* p = static_cast<const Byte*>(data);
    FBlock.insert(FBlock.end(), p, p + count);
  }
  void Byte1(Byte v) { Put(&v, 1); }
  void U16(Word v) {
    Byte b[2];
    StoreU16(b, v);
    Put(b, 2);
  }
  void I32(Integer v) {
    Byte b[4];
    StoreI32(b, v);
    Put(b, 4);
  }
  void I64(Int64 v) {
    Byte b[8];
    StoreI64(b, v);
    Put(b, 8);
  }
  void Flush() {
    FBlock.insert(FBlock.end(), FStaging.begin(), FStaging.end());
    FStaging.clear();
  }

 private:
  std::vector<Byte>& FBlock;
  std::vector<Byte> FStaging;
};

// One field definition as read from the stream. TableField is the number of the table's field with
// the same name, filled in once the whole header is read.
struct TStreamField {
  Byte DataType = 0;
  Word Size = 0;
  Byte Decimals = 0;
  String Name;
  Integer TableField = 0;
};

}  // namespace

void TDataCursor::SaveToStream(std::vector<Byte>& block, Byte mode, bool progress) {
  FBackend->SaveToStream(block, mode, progress);
}

void TDataCursor::LoadFromStream(const Byte* block, Integer length, Byte mode, bool progress, bool errorHandler) {
  FBackend->LoadFromStream(block, length, mode, progress, errorHandler);
}

void TRemoteCursorBackend::SaveToStream(std::vector<Byte>& block, Byte mode, bool progress) {
  TRemoteTableMaintenance(*this).SaveToStream(block, mode, progress);
}

void TRemoteCursorBackend::LoadFromStream(const Byte* block, Integer length, Byte mode, bool progress,
                                          bool errorHandler) {
  TRemoteTableMaintenance(*this).LoadFromStream(block, length, mode, progress, errorHandler);
}

// Mode 0 writes field values alone. Modes 1 and 2 put the system values before each record. Modes
// 0 and 1 walk the cursor's records, while mode 2 goes through the physical slots and writes only
// those whose status is not 0.
void TLocalCursorBackend::SaveToStream(std::vector<Byte>& block, Byte mode, bool progress) {
  TDataCursor& c = FCursor;
  (void)progress;
  c.CheckOpen();
  block.clear();
  // Mode 2 reads the slots by number, so the cursor's index, range and place stay as they are.

  TStreamWriter out(block);
  const TMD5Digest& digest = c.GetSession()->GetEngine()->GetOptions().SignatureDigest;
  out.Put(digest.data(), digest.size());
  out.I64(StreamVersion);
  const Integer fieldCount = c.GetFieldCount();
  out.U16(Word(fieldCount));
  for (Integer j = 1; j <= fieldCount; ++j) {
    const TFieldDesc& f = *c.GetFieldDesc(j);
    out.Byte1(f.DataType);
    out.U16(f.PhysicalSize);
    out.Byte1(f.PhysicalDecimals);
    // The name's length is written as one byte, so a longer name is cut to the 255 bytes that byte
    // can express.
    const String name = f.FieldName.substr(0, 255);
    out.Byte1(Byte(name.size()));
    out.Put(name.data(), name.size());
  }

  std::vector<Byte> value(size_t(c.FLayout.RecordSize) + 8, 0);
  TStepProgress steps(c);
  // Writes one record as its system values, where the mode asks for them, and then each field as a
  // not-null byte followed by the value. A null field takes the single byte 0.
  auto writeRecord = [&](Byte* record, bool deleted) {
    if (mode == 1 || mode == 2) {
      // These pieces add up to 25 bytes: 4 + 4 + 16 and one for the status. LoadFromStream reads
      // them in the same order and must change along with them.
      out.Put(record + 1, 4);
      out.Put(record + 5, 4);
      out.Put(record + 9, 16);
      out.Byte1(c.GetRecordStatus(record));
    }
    for (Integer j = 1; j <= fieldCount; ++j) {
      const TFieldDesc& f = *c.GetFieldDesc(j);
      bool isNull = false;
      // Without a target buffer this call is used only for the null state; the value is fetched
      // further down.
      c.GetFieldValue(j, record, isNull, nullptr);
      // A deleted record's BLOB chain is free space; its values are never loaded anyway.
      if (isNull || (deleted && f.DataType == FIELD_TYPE_BLOB)) {
        out.Byte1(0);
        continue;
      }
      out.Byte1(1);
      if (f.DataType == FIELD_TYPE_BLOB) {
        // The BLOB opened for this field is freed at the end of the field, also on an exception,
        // so contents do not pile up over a long table.
        TScopeExit freeBlobs([&c] { c.FreeAllBlobs(true, true); });
        Integer size = 0;
        c.OpenBlob(j, record, true, size, true, false, 0);
        std::vector<Byte> content(size_t(size), 0);
        Integer count = 0;
        if (size > 0) c.GetBlob(j, record, false, count, size, content.data(), 0);
        // The length written is the count GetBlob reported, the same number of bytes that follows,
        // so the reader's position stays right.
        out.I32(count);
        out.Direct(content.data(), size_t(count));
        continue;
      }
      // The buffer is shared by all fields and written at full physical size. Clearing it keeps
      // bytes of an earlier, longer value out of the stream.
      std::fill(value.begin(), value.end(), Byte(0));
      c.GetFieldValue(j, record, isNull, value.data());
      out.Put(value.data(), f.PhysicalSize);
    }
  };

  std::vector<Byte> record(size_t(c.FLayout.RecordSize), 0);
  if (mode == 2) {
    const Integer total = c.GetPhysicalRecordCount();
    for (Integer n = 1; n <= total; ++n) {
      TBuffer* buffer = nullptr;
      while (!c.ReadRecord(n, BufferDirectionNone, false, buffer, false)) {
      }
      // The slot is copied so that its buffer can be released before the fields are written.
      std::memcpy(record.data(), buffer->GetDataPtr(),
                  size_t(std::min<Integer>(c.FLayout.RecordSize, buffer->GetSize())));
      c.ReleaseRecord(buffer);
      if (c.GetRecordStatus(record.data()) != 0) writeRecord(record.data(), true);
      // The product is formed in 64 bits because a 32-bit one would overflow beyond some 21
      // million records. Inside the loop total is at least 1, so the division is sound.
      if (progress) steps.Report(Integer(Int64{n} * 100 / total));
    }
  } else {
    const Integer total = c.GetRecordCount();
    Integer done = 0;
    c.SetToBegin();
    while (c.GetNextRecord(record.data()) == 0) {
      writeRecord(record.data(), false);
      ++done;
      if (progress && total > 0) steps.Report(Integer(Int64{done} * 100 / total));
    }
  }
  out.Flush();
  if (progress) steps.Finish();
}

// Reads the header, matches its fields to the table by name, then handles one record per pass.
// Mode 0 appends records as new ones. Mode 1 appends them with their physical numbers, ids and
// hashes and skips those with a status. Mode 2 deletes, changes or appends according to status and
// physical number.
void TLocalCursorBackend::LoadFromStream(const Byte* block, Integer length, Byte mode, bool progress,
                                         bool errorHandler) {
  TDataCursor& c = FCursor;
  c.CheckOpen();
  TStepProgress steps(c);
  if (length < 1) {
    steps.Finish();
    return;
  }
  // Every bounds check below relies on this call not returning, since the read behind the check
  // goes ahead without another test.
  auto fail = [&](const String& text, const String& field = String()) {
    TEngineErrorContext context;
    context.Table = c.FOptions.TableName;
    context.Database = c.FDatabase->GetDisplayName();
    context.Message = text;
    context.Field = field;
    c.GetSession()->GetEngine()->RaiseError(ZDB_LOADSTREAMERROR, context);
  };
  size_t pos = 0;
  const size_t size = size_t(length);
  // Bytes not yet read. Since pos never passes size, the unsigned subtraction cannot wrap; each
  // check compares against it before pos moves.
  auto left = [&] { return size - pos; };

  const TMD5Digest& own = c.GetSession()->GetEngine()->GetOptions().SignatureDigest;
  if (left() < 16) fail("Invalid signature in stream data");
  TMD5Digest digest{};
  std::memcpy(digest.data(), block, 16);
  if (digest != own && digest != MD5DigestOfString("HDPEDL_TOX")) fail("Invalid signature in stream data");
  pos = 16;
  if (left() < 8) fail("Invalid engine version number in stream data");
  const Int64 version = LoadI64(block + pos);
  pos += 8;
  if (left() < 2) fail("Invalid field count in stream data");
  const Integer fieldCount = LoadU16(block + pos);
  pos += 2;
  if (fieldCount > StreamMaxFields) fail("Invalid field count in stream data");
  const bool wideSizes = version >= StreamWideSizesVersion;
  const bool hashes = version >= StreamRecordHashVersion;
  std::vector<TStreamField> fields(static_cast<size_t>(fieldCount));
  for (TStreamField& f : fields) {
    // Type, size, decimals and name length: 5 bytes with a two-byte size, 4 with a one-byte size.
    // The name is checked separately once its length is known.
    const size_t fixed = wideSizes ? 5 : 4;
    if (left() < fixed) fail("Invalid field definitions in stream data");
    f.DataType = block[pos++];
    if (wideSizes) {
      f.Size = LoadU16(block + pos);
      pos += 2;
    } else {
      f.Size = block[pos++];
    }
    f.Decimals = block[pos++];
    const size_t nameLength = block[pos++];
    if (left() < nameLength) fail("Invalid field definitions in stream data");
    f.Name.assign(reinterpret_cast<const char*>(block + pos), nameLength);
    pos += nameLength;
  }
  // All fields are matched before the first record is stored, so a name the table lacks fails the
  // load while the table is still unchanged.
  for (TStreamField& f : fields) {
    TFieldDesc* target = c.GetFieldDescByName(f.Name);
    if (!target) c.FailField(f.Name);
    f.TableField = target->FieldNo;
  }

  // Repositions the cursor on every way out except in mode 1. An exception must not leave this
  // guard: it runs in a destructor, where it would end the program, so it is only reported.
  TScopeExit resync([&c, wanted = mode != 1] {
    if (!wanted) return;
    try {
      c.Resync();
    } catch (...) {
      ReportUnthrowable("Internal error repositioning after a stream load");
    }
  });

  std::vector<Byte> record(size_t(c.FLayout.RecordSize), 0);
  std::vector<Byte> work;
  // With hashes 4 + 4 + 16 + 1 = 25 bytes, without them 9.
  const size_t systemBytes = 4 + 4 + (hashes ? 16 : 0) + 1;
  while (pos < size) {
    // BLOBs opened for this record have to stay open until it is stored, so they are freed at the
    // end of the pass, not after each field.
    TScopeExit freeBlobs([&c] { c.FreeAllBlobs(true, true); });
    // Fields of the table that the stream does not name keep the values set here.
    c.InitRecordDefaults(record.data());
    Integer physical = 0;
    Integer recordId = 0;
    TMD5Digest hash{};
    Byte status = 0;
    if (mode == 1 || mode == 2) {
      if (left() < systemBytes) fail("Invalid data value in stream data");
      physical = LoadI32(block + pos);
      recordId = LoadI32(block + pos + 4);
      pos += 8;
      if (hashes) {
        std::memcpy(hash.data(), block + pos, 16);
        pos += 16;
      }
      status = block[pos++];
    }
    // The values of a record with a status are read over but not set. They still have to be
    // parsed, because the next record starts right behind them.
    const bool store = status == 0;
    for (const TStreamField& f : fields) {
      const TFieldDesc& target = *c.GetFieldDesc(f.TableField);
      if (left() < 1) fail("Invalid NULL byte in stream data", f.Name);
      const Byte notNull = block[pos++];
      if (notNull == 0) {
        if (store) c.SetFieldValue(f.TableField, record.data(), false, nullptr);
        continue;
      }
      if (target.DataType == FIELD_TYPE_BLOB || f.DataType == FIELD_TYPE_BLOB) {
        // BLOBs are never converted: both sides must be BLOBs, or the load fails.
        if (target.DataType != f.DataType) fail("Invalid data value in stream data", f.Name);
        if (left() < 4) fail("Invalid BLOB field size in stream data", f.Name);
        const Integer blobSize = LoadI32(block + pos);
        pos += 4;
        // The negative check has to come first, as the cast to size_t would turn a negative size
        // into a huge one.
        if (blobSize < 0 || left() < size_t(blobSize)) fail("Invalid BLOB data value in stream data", f.Name);
        if (store) {
          Integer ignored = 0;
          c.OpenBlob(f.TableField, record.data(), true, ignored, true, false, BLOB_OPEN_READWRITE);
          c.PutBlob(f.TableField, record.data(), false, blobSize, block + pos, 0);
        }
        pos += size_t(blobSize);
        continue;
      }
      // Exactly the stream's value bytes, into room for the larger of the two sizes.
      if (left() < f.Size) fail("Invalid data value in stream data", f.Name);
      work.assign(std::max<size_t>(f.Size, target.PhysicalSize) + 1, 0);
      std::memcpy(work.data(), block + pos, f.Size);
      pos += f.Size;
      if (!store) continue;
      // Conversion is needed when type, size or decimals differ. A text field of 20 bytes loaded
      // into one of 30 is converted, while equal definitions go in as they are.
      if (f.DataType != target.DataType || f.Size != target.PhysicalSize || f.Decimals != target.PhysicalDecimals) {
        // ConvertFieldValue works in place, so the buffer is enlarged to its working size first.
        // The value bytes at the front are kept.
        if (work.size() < size_t(ExpConvertBufferSize)) work.resize(size_t(ExpConvertBufferSize), 0);
        if (!ConvertFieldValue(f.DataType, f.Size, f.Decimals, target.DataType, target.PhysicalSize,
                               target.PhysicalDecimals, work.data(), Integer(work.size())))
          fail("Invalid data value in stream data", f.Name);
      }
      c.SetFieldValue(f.TableField, record.data(), false, work.data());
    }

    // Only a live slot of the table can be changed or deleted.
    auto positionOn = [&](Integer n) {
      if (n < 1 || n > c.GetPhysicalRecordCount()) c.Fail(ZDB_RECNOTFOUND);
      c.SetCurrentRecord(n);
      if (c.GetRecordStatus(c.GetCurrentRecordBuffer()) == RECORD_STATUS_DELETED) c.Fail(ZDB_RECNOTFOUND);
    };
    // Stores the parsed record according to mode, status and physical number. It can run more than
    // once for the same record when the error handler asks for a retry.
    auto storeRecord = [&]() -> Byte {
      if (mode == 0) {
        c.AppendRecord(record.data());
        return 0;
      }
      if (status != 0 && (mode == 1 || physical == 0)) return 0;
      if (status != 0) {
        positionOn(physical);
        c.DeleteRecord(c.GetCurrentRecordBuffer(), false);
        return 2;
      }
      c.SetRecordID(record.data(), recordId);
      if (hashes) {
        c.SetRecordHash(record.data(), hash);
      } else {
        TMD5Digest computed{};
        c.ComputeRecordHash(record.data(), computed);
        c.SetRecordHash(record.data(), computed);
      }
      // Ids from the stream must survive the store, so the switch is on just for this call and
      // then returns to its former value, also after an exception.
      TScopeExit keep([&c, saved = c.FSwitches.KeepRecordIDs] { c.FSwitches.KeepRecordIDs = saved; });
      c.FSwitches.KeepRecordIDs = true;
      if (mode == 2 && physical != 0) {
        positionOn(physical);
        c.GetCurrentRecord(nullptr, true);
        StoreI32(record.data() + 1, physical);
        c.ModifyRecord(record.data(), true, false, false);
        return 1;
      }
      StoreI32(record.data() + 1, physical);
      // ComputeHash is off because the hash has already been set above, either from the stream or
      // computed.
      c.AppendRecord(record.data(), {.KeepPhysicalNumber = mode == 1, .KeepAutoIncValues = true, .ComputeHash = false});
      return 0;
    };
    // Tells the error handler what was being tried: 2 for a delete, 1 for a change, 0 for an
    // append. It follows the same order of tests as storeRecord.
    const Byte operation = mode != 2 ? 0 : status != 0 ? 2 : physical != 0 ? 1 : 0;
    bool retry = false;
    for (;;) {
      // Only mode 2 with an error handler catches failures. Otherwise an exception ends the load
      // at once.
      if (mode != 2 || !errorHandler) {
        storeRecord();
        break;
      }
      try {
        storeRecord();
        break;
      } catch (const Exception& e) {
        Byte action = 0;
        c.CallErrorHandler(physical, record.data(), action, retry, operation, &e, nullptr);
        // The handler chooses through action: 0 passes the error on, 1 ends the load without an
        // error, and any other value tries the same record again.
        if (action == 0) throw;
        if (action == 1) return;
        retry = true;
      }
    }
    if (progress) steps.Report(Integer(Int64(pos) * 100 / Int64(size)));
  }
  if (progress) steps.Finish();
}
