// The remote branches of the table maintenance operations: the server does the work on its
// own cursor and forwards the callbacks the client asked for.
#include <algorithm>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Sends a 16-bit value as a two-byte item. StoreU16 fixes the byte layout first, so what travels
// does not depend on how the host stores a Word.
void PutWordItem(TDataCursor& c, Word value) {
  Byte bytes[2];
  StoreU16(bytes, value);
  c.PutItem(bytes, 2);
}

}  // namespace

// The false passed to RemoteCall goes with a request whose item list has no leading position. In
// MaintenanceWireRequests the sent position stands only in the requests called here with true. The
// reply has no items, hence no reader.
void TDataCursor::RemoteOptimize(const String& indexName, bool noBackup, bool progress) {
  RemoteCall(
      REQUEST_OPTIMIZETABLE, false,
      [&] {
        PutTextItem(FTableName);
        PutTextItem(indexName);
        PutByteItem(noBackup ? 1 : 0);
        PutByteItem(progress ? 1 : 0);
      },
      nullptr);
}

// The two flags travel in the opposite order to the parameters, copyIndexes before progress. The
// server's reply carries a position, which ReadPosition takes over into this cursor.
void TDataCursor::RemoteCopy(const String& databaseName, const String& tableName, bool progress, bool copyIndexes) {
  RemoteCall(
      REQUEST_COPYTABLE, false,
      [&] {
        PutTextItem(databaseName);
        PutTextItem(tableName);
        PutByteItem(copyIndexes ? 1 : 0);
        PutByteItem(progress ? 1 : 0);
      },
      [&](TRemotePacket&) { ReadPosition(); });
}

// Mode 0 passes with every server version. Any other mode needs a server of at least
// StreamModeVersion, otherwise RemoteNotAvailable is called with the request code. Both stream
// methods call this before they send anything.
void TDataCursor::CheckRemoteStreamMode(Word code, Byte mode) const {
  // A server that takes no mode would treat the block as mode 0 and misread or mis-save it.
  if (mode != 0 && GetServerVersion() < StreamModeVersion) RemoteNotAvailable(code);
}

void TDataCursor::RemoteSaveToStream(std::vector<Byte>& block, Byte mode, bool progress) {
  CheckRemoteStreamMode(REQUEST_SAVETOSTREAM, mode);
  RemoteCall(
      REQUEST_SAVETOSTREAM, true,
      [&] {
        // The mode byte is left out for an older server, whose layout has only the progress flag
        // here. Sent regardless, it would be read as that flag.
        if (GetServerVersion() >= StreamModeVersion) PutByteItem(mode);
        PutByteItem(progress ? 1 : 0);
      },
      [&](TRemotePacket& reply) {
        const Integer length = reply.ReadInteger();
        std::vector<Byte> bytes = reply.ReadBytes();
        // The length travels apart from the bytes, and the two must agree: a length of 10 with 8
        // bytes raises ZDB_UNCOMPRESS. The negative test comes first because size_t would turn a
        // negative length into a huge one.
        if (length < 0 || size_t(length) != bytes.size()) GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
        ReadPosition();
        // The caller's block is replaced last, so an exception while the reply is being read
        // leaves its old contents in place.
        block = std::move(bytes);
      });
}

void TDataCursor::RemoteLoadFromStream(const Byte* block, Integer length, Byte mode, bool progress,
                                       bool errorHandler) {
  CheckRemoteStreamMode(REQUEST_LOADFROMSTREAM, mode);
  // A negative length is sent as an empty block, so the length item and the block item that
  // follows agree.
  if (length < 0) length = 0;
  // One answer decides both version-dependent items, so they go together or not at all. An older
  // server gets length, block and progress only, and errorHandler is then not passed on.
  const bool modeSent = GetServerVersion() >= StreamModeVersion;
  RemoteCall(
      REQUEST_LOADFROMSTREAM, true,
      [&] {
        PutIntegerItem(length);
        PutItem(block, length);
        if (modeSent) PutByteItem(mode);
        PutByteItem(progress ? 1 : 0);
        if (modeSent) PutByteItem(errorHandler ? 1 : 0);
      },
      [&](TRemotePacket&) { ReadPosition(); });
}

// Serves both import and export, which share one item layout and differ only in the request code.
// The reply brings back a position and no record count, so the return value is 0 whatever was
// transferred.
Integer TDataCursor::RemoteTextTransfer(Word code, const String& fileName, char delimiter,
                                        const std::vector<const TFieldDesc*>& fields, const String& dateFormat,
                                        const String& timeFormat, char decimalSeparator, bool fieldNames,
                                        bool progress) {
  // The name travels as a short string; a cut one would name another file on the server.
  if (fileName.size() > MaxRemoteTextLength) {
    // The error context carries the file name in its Table field.
    TEngineErrorContext context;
    context.Table = fileName;
    context.Database = FDatabase->GetDisplayName();
    GetSession()->GetEngine()->RaiseError(ZDB_OSEACCES, context);
  }
  RemoteCall(
      code, true,
      [&] {
        PutTextItem(fileName);
        PutByteItem(Byte(delimiter));
        // The count includes the empty entries, since each of them also sends a descriptor. Three
        // entries with a null in the middle send 3 and then three descriptors, the second all
        // zeros, so later columns keep their place.
        PutWordItem(*this, Word(fields.size()));
        // An empty entry (a skipped column) goes as a zeroed descriptor.
        std::vector<Byte> none(size_t(FieldDescSize), 0);
        for (const TFieldDesc* f : fields) {
          if (!f) {
            PutItem(none.data(), FieldDescSize);
            continue;
          }
          const std::vector<Byte> image = EncodeFieldDescriptors({*f});
          PutItem(image.data(), FieldDescSize);
        }
        PutTextItem(dateFormat);
        PutTextItem(timeFormat);
        PutByteItem(Byte(decimalSeparator));
        PutByteItem(fieldNames ? 1 : 0);
        PutByteItem(progress ? 1 : 0);
      },
      [&](TRemotePacket&) { ReadPosition(); });
  return 0;
}

// The items do not follow the parameter order: forceRebuild is third in the signature but goes
// last. The result is taken from the single flag in the reply.
bool TDataCursor::RemoteRepair(bool verifyOnly, bool upgrade, bool forceRebuild, bool steppedProgressWanted,
                               bool logWanted) {
  bool result = false;
  RemoteCall(
      REQUEST_REPAIRTABLE, false,
      [&] {
        PutTextItem(FTableName);
        PutByteItem(verifyOnly ? 1 : 0);
        PutByteItem(upgrade ? 1 : 0);
        PutByteItem(steppedProgressWanted ? 1 : 0);
        PutByteItem(logWanted ? 1 : 0);
        PutByteItem(forceRebuild ? 1 : 0);
      },
      [&](TRemotePacket& reply) { result = reply.ReadBool(); });
  return result;
}

// Sends the table name and the two callback wishes. No outcome comes back in the reply, unlike
// RemoteRepair.
void TDataCursor::RemoteUpgrade(bool steppedProgressWanted, bool logWanted) {
  RemoteCall(
      REQUEST_UPGRADETABLE, false,
      [&] {
        PutTextItem(FTableName);
        PutByteItem(steppedProgressWanted ? 1 : 0);
        PutByteItem(logWanted ? 1 : 0);
      },
      nullptr);
}

// Sends the whole new definition in one request: table settings, text index parameters, flags,
// fields, then indexes. The items are told apart by position alone, so their order must match the
// alter table entry in MaintenanceWireRequests.
void TDataCursor::RemoteAlter(const TTableCreateParams& definition, bool dataLostWanted, bool progressWanted,
                              bool noBackup, const TStrings* stopWords, const TTextCharSet& spaceChars,
                              const TTextCharSet& includeChars, Integer lastAutoInc) {
  RemoteCall(
      REQUEST_ALTERTABLE, false,
      [&] {
        PutTextItem(FTableName);
        PutIntegerItem(Integer(definition.LocaleId));
        PutWordItem(*this, definition.UserMajorVersion);
        PutWordItem(*this, definition.UserMinorVersion);
        PutByteItem(definition.Encrypted ? 1 : 0);
        PutTextItem(definition.Password);
        PutTextItem(definition.Description);
        // Both sizes pass through RoundUpToMultiple with 8, so the server receives the adjusted
        // values and not the ones in the definition.
        PutIntegerItem(RoundUpToMultiple(definition.IndexPageSize, 8));
        PutIntegerItem(RoundUpToMultiple(definition.BlobBlockSize, 8));
        PutIntegerItem(lastAutoInc);
        PutTextIndexParams(stopWords, spaceChars, includeChars);
        PutByteItem(noBackup ? 1 : 0);
        PutByteItem(progressWanted ? 1 : 0);
        PutByteItem(dataLostWanted ? 1 : 0);
        // The fields keep the numbers that identify them; the server renumbers.
        PutWordItem(*this, Word(definition.Fields.size()));
        const std::vector<Byte> fields = EncodeFieldDescriptors(definition.Fields);
        // The descriptors are encoded into one buffer and cut into an item per field, at offsets
        // 0, FieldDescSize, twice FieldDescSize and so on.
        for (size_t i = 0; i < fields.size(); i += FieldDescSize) PutItem(fields.data() + i, FieldDescSize);
        // This count covers the secondary indexes only. With SecondaryCount 2 four descriptors
        // follow: the primary in slot 0, slots 1 and 2, and the text index.
        PutByteItem(Byte(definition.SecondaryCount));
        std::vector<Byte> image(size_t(IndexDescSize), 0);
        for (Integer slot = 0; slot <= definition.SecondaryCount; ++slot) {
          // A slot the definition does not fill still sends a descriptor, the default primary for
          // slot 0 and a blank one for the rest. This keeps the number of items in line with the
          // count sent before.
          const TIndexDesc desc = size_t(slot) < definition.Indexes.size()
                                      ? definition.Indexes[size_t(slot)]
                                      : (slot == 0 ? DefaultPrimaryIndexDesc() : TIndexDesc{});
          // The buffer is reused for each slot, so it is cleared to keep bytes of the previous
          // descriptor out of this one.
          std::fill(image.begin(), image.end(), Byte(0));
          WriteIndexDesc(desc, image.data());
          PutItem(image.data(), IndexDescSize);
        }
        // The text index is recognised by position, as an entry beyond the primary and the
        // secondaries. With SecondaryCount 2, four entries make the last one the text index, while
        // three send the default.
        const bool textGiven = definition.Indexes.size() > size_t(definition.SecondaryCount) + 1;
        std::fill(image.begin(), image.end(), Byte(0));
        WriteIndexDesc(textGiven ? definition.Indexes.back() : DefaultTextIndexDesc(), image.data());
        PutItem(image.data(), IndexDescSize);
      },
      nullptr);
}
