/*
 * Writes the requests for maintenance of whole tables and reads their replies. The backend
 * supplies the call itself and the simple items, while the cursor supplies raw items, the server
 * version and the position. Items carry no names, so their order is the protocol and must not
 * change on one side alone. Operations whose reply carries a position pass it to the cursor; the
 * others leave the cursor as it was.
 */
#include "engine/cursor/remote/RemoteTableMaintenance.h"

#include <algorithm>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Sends a 16-bit value as a two-byte item, stored by StoreU16 so that its byte order does not
// depend on the machine.
void PutWordItem(TDataCursor& c, Word value) {
  Byte bytes[2];
  StoreU16(bytes, value);
  c.PutItem(bytes, 2);
}

}  // namespace

TRemoteTableMaintenance::TRemoteTableMaintenance(TRemoteCursorBackend& remote)
    : FRemote(remote), FCursor(remote.Cursor()) {}

void TRemoteTableMaintenance::Optimize(const String& indexName, bool noBackup, bool progress) {
  FRemote.RemoteCall(
      REQUEST_OPTIMIZETABLE, false,
      [&] {
        // The table is named explicitly, as in the repair, upgrade and alter requests.
        FRemote.PutTextItem(FCursor.GetTableName());
        FRemote.PutTextItem(indexName);
        FRemote.PutByteItem(noBackup ? 1 : 0);
        FRemote.PutByteItem(progress ? 1 : 0);
      },
      nullptr);
}

void TRemoteTableMaintenance::Copy(const String& databaseName, const String& tableName, bool progress,
                                   bool copyIndexes) {
  FRemote.RemoteCall(
      REQUEST_COPYTABLE, false,
      [&] {
        FRemote.PutTextItem(databaseName);
        FRemote.PutTextItem(tableName);
        // The flags go in the opposite order to the parameters: copyIndexes first, then progress.
        FRemote.PutByteItem(copyIndexes ? 1 : 0);
        FRemote.PutByteItem(progress ? 1 : 0);
      },
      [&](TRemotePacket&) { FCursor.ReadPosition(); });
}

// Must run before a stream request is built. Mode 0 passes with any server version; another mode
// on a server below StreamModeVersion is refused under the given request code.
void TRemoteTableMaintenance::CheckStreamMode(Word code, Byte mode) const {
  // A server that takes no mode would treat the block as mode 0 and misread or mis-save it.
  if (mode != 0 && FCursor.GetServerVersion() < StreamModeVersion) FRemote.RemoteNotAvailable(code);
}

void TRemoteTableMaintenance::SaveToStream(std::vector<Byte>& block, Byte mode, bool progress) {
  CheckStreamMode(REQUEST_SAVETOSTREAM, mode);
  FRemote.RemoteCall(
      REQUEST_SAVETOSTREAM, true,
      [&] {
        // An older server expects the progress flag as the first item, so the mode may be sent
        // only to one that reads it.
        if (FCursor.GetServerVersion() >= StreamModeVersion) FRemote.PutByteItem(mode);
        FRemote.PutByteItem(progress ? 1 : 0);
      },
      [&](TRemotePacket& reply) {
        const Integer length = reply.ReadInteger();
        std::vector<Byte> bytes = reply.ReadBytes();
        // The length is sent apart from the bytes, and both must agree before the block is
        // accepted.
        if (length < 0 || size_t(length) != bytes.size())
          FCursor.GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
        FCursor.ReadPosition();
        // Assigned at the very end, so the caller's block keeps its old contents if any part of
        // the reply fails.
        block = std::move(bytes);
      });
}

void TRemoteTableMaintenance::LoadFromStream(const Byte* block, Integer length, Byte mode, bool progress,
                                             bool errorHandler) {
  CheckStreamMode(REQUEST_LOADFROMSTREAM, mode);
  // A negative length is treated as an empty block, so that the length sent and the item after it
  // agree.
  if (length < 0) length = 0;
  // Decided once for the two optional items: a newer server gets length, block, mode, progress and
  // error handler, an older one only length, block and progress.
  const bool modeSent = FCursor.GetServerVersion() >= StreamModeVersion;
  FRemote.RemoteCall(
      REQUEST_LOADFROMSTREAM, true,
      [&] {
        FRemote.PutIntegerItem(length);
        FCursor.PutItem(block, length);
        if (modeSent) FRemote.PutByteItem(mode);
        FRemote.PutByteItem(progress ? 1 : 0);
        if (modeSent) FRemote.PutByteItem(errorHandler ? 1 : 0);
      },
      [&](TRemotePacket&) { FCursor.ReadPosition(); });
}

// Serves more than one kind of text transfer, told apart by code. The file name is checked before
// anything is sent, and a name of exactly MaxRemoteTextLength characters still passes. No row
// count is read from the reply, so the result is 0.
Integer TRemoteTableMaintenance::TextTransfer(Word code, const String& fileName, char delimiter,
                                              const std::vector<const TFieldDesc*>& fields, const String& dateFormat,
                                              const String& timeFormat, char decimalSeparator, bool fieldNames,
                                              bool progress) {
  // The name travels as a short string; a cut one would name another file on the server.
  if (fileName.size() > MaxRemoteTextLength) {
    TEngineErrorContext context;
    context.Table = fileName;
    context.Database = FCursor.GetDatabase()->GetDisplayName();
    FCursor.GetSession()->GetEngine()->RaiseError(ZDB_OSEACCES, context);
  }
  FRemote.RemoteCall(
      code, true,
      [&] {
        FRemote.PutTextItem(fileName);
        FRemote.PutByteItem(Byte(delimiter));
        // The count includes skipped columns, since each of them sends a descriptor too.
        PutWordItem(FCursor, Word(fields.size()));
        // An empty entry (a skipped column) goes as a zeroed descriptor.
        std::vector<Byte> none(size_t(FieldDescSize), 0);
        for (const TFieldDesc* f : fields) {
          if (!f) {
            FCursor.PutItem(none.data(), FieldDescSize);
            continue;
          }
          // Encoded one at a time so that null entries can keep their place in the column order.
          const std::vector<Byte> image = EncodeFieldDescriptors({*f});
          FCursor.PutItem(image.data(), FieldDescSize);
        }
        FRemote.PutTextItem(dateFormat);
        FRemote.PutTextItem(timeFormat);
        FRemote.PutByteItem(Byte(decimalSeparator));
        FRemote.PutByteItem(fieldNames ? 1 : 0);
        FRemote.PutByteItem(progress ? 1 : 0);
      },
      [&](TRemotePacket&) { FCursor.ReadPosition(); });
  return 0;
}

// Sends the options as single flag bytes in a fixed order and returns the server's verdict, the
// only thing read from the reply.
bool TRemoteTableMaintenance::Repair(const TRepairOptions& options) {
  bool result = false;
  FRemote.RemoteCall(
      REQUEST_REPAIRTABLE, false,
      [&] {
        FRemote.PutTextItem(FCursor.GetTableName());
        FRemote.PutByteItem(options.VerifyOnly ? 1 : 0);
        FRemote.PutByteItem(options.Upgrade ? 1 : 0);
        FRemote.PutByteItem(options.SteppedProgressWanted ? 1 : 0);
        FRemote.PutByteItem(options.LogWanted ? 1 : 0);
        FRemote.PutByteItem(options.ForceRebuild ? 1 : 0);
      },
      [&](TRemotePacket& reply) { result = reply.ReadBool(); });
  return result;
}

void TRemoteTableMaintenance::Upgrade(bool steppedProgressWanted, bool logWanted) {
  FRemote.RemoteCall(
      REQUEST_UPGRADETABLE, false,
      [&] {
        FRemote.PutTextItem(FCursor.GetTableName());
        FRemote.PutByteItem(steppedProgressWanted ? 1 : 0);
        FRemote.PutByteItem(logWanted ? 1 : 0);
      },
      nullptr);
}

// Sends the complete new definition in one request: general settings, text index parameters,
// flags, fields and then index descriptors. Counts go ahead of the lists they describe. No reply
// is read, so the cursor's position is not renewed here.
void TRemoteTableMaintenance::Alter(const TTableCreateParams& definition, bool dataLostWanted, bool progressWanted,
                                    bool noBackup, const TStrings* stopWords, const TTextCharSet& spaceChars,
                                    const TTextCharSet& includeChars, Integer lastAutoInc) {
  FRemote.RemoteCall(
      REQUEST_ALTERTABLE, false,
      [&] {
        FRemote.PutTextItem(FCursor.GetTableName());
        FRemote.PutIntegerItem(Integer(definition.LocaleId));
        PutWordItem(FCursor, definition.UserMajorVersion);
        PutWordItem(FCursor, definition.UserMinorVersion);
        FRemote.PutByteItem(definition.Encrypted ? 1 : 0);
        FRemote.PutTextItem(definition.Password);
        FRemote.PutTextItem(definition.Description);
        // Both sizes are rounded up to a multiple of 8 before they travel: 4097 becomes 4104,
        // while 4096 stays as it is.
        FRemote.PutIntegerItem(RoundUpToMultiple(definition.IndexPageSize, 8));
        FRemote.PutIntegerItem(RoundUpToMultiple(definition.BlobBlockSize, 8));
        FRemote.PutIntegerItem(lastAutoInc);
        FCursor.PutTextIndexParams(stopWords, spaceChars, includeChars);
        FRemote.PutByteItem(noBackup ? 1 : 0);
        FRemote.PutByteItem(progressWanted ? 1 : 0);
        FRemote.PutByteItem(dataLostWanted ? 1 : 0);
        // The fields keep the numbers that identify them; the server renumbers.
        PutWordItem(FCursor, Word(definition.Fields.size()));
        const std::vector<Byte> fields = EncodeFieldDescriptors(definition.Fields);
        // The encoded fields form one long image, cut here into an item for each descriptor.
        for (size_t i = 0; i < fields.size(); i += FieldDescSize) FCursor.PutItem(fields.data() + i, FieldDescSize);
        FRemote.PutByteItem(Byte(definition.SecondaryCount));
        std::vector<Byte> image(size_t(IndexDescSize), 0);
        // Slot 0 is the primary index, so one more descriptor is sent than SecondaryCount says.
        // Slots the definition does not fill get the default primary index for slot 0 and an empty
        // descriptor for the others, which keeps the number of items fixed for the server.
        for (Integer slot = 0; slot <= definition.SecondaryCount; ++slot) {
          const TIndexDesc desc = size_t(slot) < definition.Indexes.size()
                                      ? definition.Indexes[size_t(slot)]
                                      : (slot == 0 ? DefaultPrimaryIndexDesc() : TIndexDesc{});
          // The image is reused, so it is cleared to keep bytes of the previous descriptor from
          // travelling along.
          std::fill(image.begin(), image.end(), Byte(0));
          WriteIndexDesc(desc, image.data());
          FCursor.PutItem(image.data(), IndexDescSize);
        }
        // A text index is present only if the list goes beyond the primary and secondary slots.
        // With SecondaryCount 2, four entries make the last one the text index, while three mean
        // the default descriptor is sent.
        const bool textGiven = definition.Indexes.size() > size_t(definition.SecondaryCount) + 1;
        std::fill(image.begin(), image.end(), Byte(0));
        WriteIndexDesc(textGiven ? definition.Indexes.back() : DefaultTextIndexDesc(), image.data());
        FCursor.PutItem(image.data(), IndexDescSize);
      },
      nullptr);
}
