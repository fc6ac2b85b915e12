// The remote branches of the record edits, ranges, index management, search, locks and
// table operations: one exchange each, with the items of the wire catalogue.
#include <algorithm>
#include <cstring>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ByteIO.h"

void TDataCursor::RemoteCall(Word code, bool positional, const std::function<void()>& items,
                             const std::function<void(TRemotePacket& reply)>& reply) {
  TSessionLock lock(*GetSession());
  CheckConnected();
  SetRequestCode(code);
  ClearRequest();
  PutItem(&FRemoteHandle, 4);
  if (positional) PutPosition();
  if (items) items();
  FinishRequest();
  SendRequest();
  CheckReplyError();
  if (reply) reply(GetSession()->GetLink().GetReply());
}

void TDataCursor::PutIntegerItem(Integer value) {
  Byte bytes[4];
  StoreI32(bytes, value);
  PutItem(bytes, 4);
}

void TDataCursor::PutChangedBlobs() {
  Integer count = 0;
  for (const auto& blob : FOpenBlobs)
    if (blob->Modified && blob->OpenMode != BLOB_OPEN_TRIGGER) ++count;
  PutIntegerItem(count);
  for (const auto& blob : FOpenBlobs) {
    if (!blob->Modified || blob->OpenMode == BLOB_OPEN_TRIGGER) continue;
    PutIntegerItem(Integer(blob->ServerHandle));
    PutByteItem(blob->AutoFree);
    PutIntegerItem(blob->GetSize());
    if (blob->GetSize() > 0) PutItem(blob->Data.data(), blob->GetSize());
  }
}

void TDataCursor::DropClientLock(Integer physicalRecord) {
  if (FTable && physicalRecord > 0 && FTable->IsRecordLocked(physicalRecord)) FTable->UnlockRecord(physicalRecord);
}

// --- record edits ------------------------------------------------------------------------------------------

void TDataCursor::RemoteAppend(Byte* record, bool reposition) {
  std::vector<Byte> image;
  RemoteCall(
      REQUEST_APPENDRECORD, true,
      [&] {
        PutItem(ServerBlobHandles(record, image), FRecordSize);
        PutByteItem(reposition ? 1 : 0);
        PutChangedBlobs();
      },
      [&](TRemotePacket&) { ReadPosition(); });
  if (GetBlobFieldCount() > 0) FreeAllBlobs(false, true);
}

void TDataCursor::RemoteModify(Byte* record, bool unlock, bool reposition) {
  const Integer locked = FPhysicalRecNo;
  std::vector<Byte> image;
  RemoteCall(
      REQUEST_MODIFYRECORD, true,
      [&] {
        PutItem(ServerBlobHandles(record, image), FRecordSize);
        PutByteItem(unlock ? 1 : 0);
        PutByteItem(reposition ? 1 : 0);
        PutChangedBlobs();
      },
      [&](TRemotePacket&) { ReadPosition(); });
  FreeAllBlobs(false, true);
  // The client's own record of a pessimistic lock goes with the server's.
  if (unlock && GetSession()->GetOptions().LockProtocol == lpPessimistic) DropClientLock(locked);
}

void TDataCursor::RemoteDelete(Byte* record, bool reposition) {
  RemoteCall(
      REQUEST_DELETERECORD, true,
      [&] {
        PutItem(record, FRecordSize);
        PutByteItem(reposition ? 1 : 0);
      },
      [&](TRemotePacket&) { ReadPosition(); });
}

void TDataCursor::RemoteCancel() {
  const Integer locked = FPhysicalRecNo;
  RemoteCall(REQUEST_CANCELRECORD, false, nullptr, nullptr);
  if (GetSession()->GetOptions().LockProtocol == lpPessimistic) DropClientLock(locked);
}

// --- ranges and indexes ----------------------------------------------------------------------------------

void TDataCursor::RemoteSetRange(const Byte* startKey, Integer startCount, const Byte* endKey, Integer endCount) {
  RemoteCall(
      REQUEST_SETRANGE, true,
      [&] {
        PutItem(startKey, GetKeySize());
        PutIntegerItem(startCount);
        PutItem(endKey, GetKeySize());
        PutIntegerItem(endCount);
      },
      [&](TRemotePacket&) { ReadPosition(); });
  FRanged = true;
}

void TDataCursor::RemoteResetRange() {
  RemoteCall(REQUEST_RESETRANGE, true, nullptr, [&](TRemotePacket&) { ReadPosition(); });
  std::fill(FRangeLowKey.begin(), FRangeLowKey.end(), Byte(0));
  std::fill(FRangeHighKey.begin(), FRangeHighKey.end(), Byte(0));
  FRanged = false;
}

void TDataCursor::RemoteSetIndexName(const String& name, Integer slot) {
  // The position that comes back is in the new index's keys.
  RemoteCall(REQUEST_SETINDEXNAME, true, [&] { PutTextItem(name); }, nullptr);
  std::fill(FRangeLowKey.begin(), FRangeLowKey.end(), Byte(0));
  std::fill(FRangeHighKey.begin(), FRangeHighKey.end(), Byte(0));
  FRanged = false;
  SelectIndex(slot);
  ReadPosition();
}

void TDataCursor::RemoteAddIndex(Word code, const TIndexDesc& desc, bool dataLost, bool progress) {
  std::vector<Byte> image(size_t(IndexDescSize), 0);
  WriteIndexDesc(desc, image.data());
  RemoteCall(
      code, true,
      [&] {
        PutItem(image.data(), Integer(image.size()));
        PutByteItem(progress ? 1 : 0);
        if (GetServerVersion() >= DataLostFlagVersion) PutByteItem(dataLost ? 1 : 0);
      },
      [&](TRemotePacket&) { ReadPosition(); });
  // Our copy of the table's descriptors learns the new index.
  Integer total = 0;
  TIndexDesc added = SizedIndexDesc(desc, code == REQUEST_ADDPRIMARYINDEX, total);
  if (code == REQUEST_ADDPRIMARYINDEX) {
    added.IndexName.clear();
    FTable->SetIndexDesc(0, added);
  } else {
    const Integer slot = FTable->GetIndexCount() + 1;
    FTable->SetIndexCount(slot);
    FTable->SetIndexDesc(slot, added);
  }
}

void TDataCursor::RemoteDeleteIndex(Word code, const String& name) {
  RemoteCall(
      code, true, [&] { if (code == REQUEST_DELETEINDEX) PutTextItem(name); },
      [&](TRemotePacket&) { ReadPosition(); });
  if (code == REQUEST_DELETEALLINDEXES) {
    FTable->SetIndexCount(0);
    FTable->SetIndexDesc(0, DefaultPrimaryIndexDesc());
  } else {
    Integer found = -1;
    for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot)
      if (AnsiSameText(FTable->GetIndexDesc(slot).IndexName, name)) found = slot;
    if (found == 0) {
      FTable->SetIndexDesc(0, DefaultPrimaryIndexDesc());
    } else if (found > 0) {
      const Integer count = FTable->GetIndexCount();
      for (Integer slot = found; slot < count; ++slot) FTable->SetIndexDesc(slot, FTable->GetIndexDesc(slot + 1));
      FTable->SetIndexCount(count - 1);
    }
  }
  std::fill(FRangeLowKey.begin(), FRangeLowKey.end(), Byte(0));
  std::fill(FRangeHighKey.begin(), FRangeHighKey.end(), Byte(0));
  FRanged = false;
  SelectIndex(0);
}

// --- tables ----------------------------------------------------------------------------------------------

void TDataCursor::RemoteCreateTable(const TTableCreateParams& params, const TStrings* stopWords,
                                    const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
                                    bool replaceExisting) {
  RemoteCall(
      REQUEST_CREATETABLE, false,
      [&] {
        PutTextItem(FTableName);
        PutByteItem(Temporary ? 1 : 0);
        PutIntegerItem(Integer(params.LocaleId));
        Byte word[2];
        StoreU16(word, params.UserMajorVersion);
        PutItem(word, 2);
        StoreU16(word, params.UserMinorVersion);
        PutItem(word, 2);
        PutByteItem(params.Encrypted ? 1 : 0);
        PutTextItem(params.Password);
        PutTextItem(params.Description);
        PutIntegerItem(params.IndexPageSize);
        PutIntegerItem(params.BlobBlockSize);
        PutIntegerItem(params.FirstAutoInc);
        PutTextIndexParams(stopWords, spaceChars, includeChars);
        PutByteItem(replaceExisting ? 1 : 0);
        StoreU16(word, Word(params.Fields.size()));
        PutItem(word, 2);
        const std::vector<Byte> fields = EncodeFieldDescriptors(params.Fields);
        for (size_t i = 0; i < fields.size(); i += FieldDescSize) PutItem(fields.data() + i, FieldDescSize);
        PutByteItem(Byte(params.SecondaryCount));
        std::vector<Byte> image(size_t(IndexDescSize), 0);
        for (Integer slot = 0; slot <= params.SecondaryCount; ++slot) {
          const TIndexDesc desc = size_t(slot) < params.Indexes.size()
                                      ? params.Indexes[size_t(slot)]
                                      : (slot == 0 ? DefaultPrimaryIndexDesc() : TIndexDesc{});
          std::fill(image.begin(), image.end(), Byte(0));
          WriteIndexDesc(desc, image.data());
          PutItem(image.data(), IndexDescSize);
        }
        const bool textGiven = params.Indexes.size() > size_t(params.SecondaryCount) + 1;
        std::fill(image.begin(), image.end(), Byte(0));
        WriteIndexDesc(textGiven ? params.Indexes.back() : DefaultTextIndexDesc(), image.data());
        PutItem(image.data(), IndexDescSize);
      },
      nullptr);
}
