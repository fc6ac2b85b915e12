/*
 * Runs table maintenance on a server: each operation packs its arguments as items, sends them
 * through the cursor's RemoteCall and reads what it needs from the reply. One lambda writes the
 * request and another reads the answer, with nullptr where nothing is read. The order of the items
 * is the protocol, so it must stay as the server expects even where it differs from the parameter
 * order. Stream requests also change their layout with the server's version.
 */
#include "engine/cursor/RemoteTableMaintenance.h"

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
#include "platform/rtl/ByteIO.h"

namespace {

void PutWordItem(TDataCursor& c, Word value) {
  Byte bytes[2];
  StoreU16(bytes, value);
  c.PutItem(bytes, 2);
}

}  // namespace

void TRemoteTableMaintenance::Optimize(const String& indexName, bool noBackup, bool progress) {
  FCursor.RemoteCall(
      REQUEST_OPTIMIZETABLE, false,
      [&] {
        FCursor.PutTextItem(FCursor.FOptions.TableName);
        FCursor.PutTextItem(indexName);
        FCursor.PutByteItem(noBackup ? 1 : 0);
        FCursor.PutByteItem(progress ? 1 : 0);
      },
      nullptr);
}

// The index flag is sent before the progress flag, the reverse of the parameters.
void TRemoteTableMaintenance::Copy(const String& databaseName, const String& tableName, bool progress,
                                   bool copyIndexes) {
  FCursor.RemoteCall(
      REQUEST_COPYTABLE, false,
      [&] {
        FCursor.PutTextItem(databaseName);
        FCursor.PutTextItem(tableName);
        FCursor.PutByteItem(copyIndexes ? 1 : 0);
        FCursor.PutByteItem(progress ? 1 : 0);
      },
      [&](TRemotePacket&) { FCursor.ReadPosition(); });
}

// Mode 0 passes with any server version. The check runs before a request is built, so an
// unsupported mode sends nothing.
void TRemoteTableMaintenance::CheckStreamMode(Word code, Byte mode) const {
  // A server that takes no mode would treat the block as mode 0 and misread or mis-save it.
  if (mode != 0 && FCursor.GetServerVersion() < StreamModeVersion) FCursor.RemoteNotAvailable(code);
}

void TRemoteTableMaintenance::SaveToStream(std::vector<Byte>& block, Byte mode, bool progress) {
  CheckStreamMode(REQUEST_SAVETOSTREAM, mode);
  FCursor.RemoteCall(
      REQUEST_SAVETOSTREAM, true,
      [&] {
        // An older server gets the progress flag alone. No mode is lost by that, since the check
        // above let only mode 0 through.
        if (FCursor.GetServerVersion() >= StreamModeVersion) FCursor.PutByteItem(mode);
        FCursor.PutByteItem(progress ? 1 : 0);
      },
      [&](TRemotePacket& reply) {
        const Integer length = reply.ReadInteger();
        std::vector<Byte> bytes = reply.ReadBytes();
        // The reply states the length apart from the bytes, and the two must agree. The negative
        // test comes first because the cast would turn such a length into a huge one.
        if (length < 0 || size_t(length) != bytes.size())
          FCursor.GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
        FCursor.ReadPosition();
        // Assigned last, so an exception while the reply is read leaves the caller's block as it
        // was.
        block = std::move(bytes);
      });
}

void TRemoteTableMaintenance::LoadFromStream(const Byte* block, Integer length, Byte mode, bool progress,
                                             bool errorHandler) {
  CheckStreamMode(REQUEST_LOADFROMSTREAM, mode);
  // A negative length is sent as an empty block.
  if (length < 0) length = 0;
  // One test decides both optional items, so they are sent or left out together: five items for a
  // server that knows modes, three for an older one, which is not told about the error handler.
  const bool modeSent = FCursor.GetServerVersion() >= StreamModeVersion;
  FCursor.RemoteCall(
      REQUEST_LOADFROMSTREAM, true,
      [&] {
        FCursor.PutIntegerItem(length);
        FCursor.PutItem(block, length);
        if (modeSent) FCursor.PutByteItem(mode);
        FCursor.PutByteItem(progress ? 1 : 0);
        if (modeSent) FCursor.PutByteItem(errorHandler ? 1 : 0);
      },
      [&](TRemotePacket&) { FCursor.ReadPosition(); });
}

// The request code picks the operation; the items are the same for each code passed in.
Integer TRemoteTableMaintenance::TextTransfer(Word code, const String& fileName, char delimiter,
                                              const std::vector<const TFieldDesc*>& fields, const String& dateFormat,
                                              const String& timeFormat, char decimalSeparator, bool fieldNames,
                                              bool progress) {
  // The name travels as a short string; a cut one would name another file on the server.
  if (fileName.size() > MaxRemoteTextLength) {
    TEngineErrorContext context;
    // The error's context has the file name in its table field, uncut, so the message can show
    // which name was too long.
    context.Table = fileName;
    context.Database = FCursor.FDatabase->GetDisplayName();
    FCursor.GetSession()->GetEngine()->RaiseError(ZDB_OSEACCES, context);
  }
  FCursor.RemoteCall(
      code, true,
      [&] {
        FCursor.PutTextItem(fileName);
        FCursor.PutByteItem(Byte(delimiter));
        // The count includes the skipped columns, because each entry sends one descriptor, empty
        // or not. With entries A, null, B the count is 3 and the second descriptor is all zeros,
        // which keeps B in third place.
        PutWordItem(FCursor, Word(fields.size()));
        // An empty entry (a skipped column) goes as a zeroed descriptor.
        std::vector<Byte> none(size_t(FieldDescSize), 0);
        for (const TFieldDesc* f : fields) {
          if (!f) {
            FCursor.PutItem(none.data(), FieldDescSize);
            continue;
          }
          const std::vector<Byte> image = EncodeFieldDescriptors({*f});
          FCursor.PutItem(image.data(), FieldDescSize);
        }
        FCursor.PutTextItem(dateFormat);
        FCursor.PutTextItem(timeFormat);
        FCursor.PutByteItem(Byte(decimalSeparator));
        FCursor.PutByteItem(fieldNames ? 1 : 0);
        FCursor.PutByteItem(progress ? 1 : 0);
      },
      [&](TRemotePacket&) { FCursor.ReadPosition(); });
  return 0;
}

// The force flag is sent last, although it is the third parameter. The result is the single
// Boolean that the server returns.
bool TRemoteTableMaintenance::Repair(bool verifyOnly, bool upgrade, bool forceRebuild, bool steppedProgressWanted,
                                     bool logWanted) {
  bool result = false;
  FCursor.RemoteCall(
      REQUEST_REPAIRTABLE, false,
      [&] {
        FCursor.PutTextItem(FCursor.FOptions.TableName);
        FCursor.PutByteItem(verifyOnly ? 1 : 0);
        FCursor.PutByteItem(upgrade ? 1 : 0);
        FCursor.PutByteItem(steppedProgressWanted ? 1 : 0);
        FCursor.PutByteItem(logWanted ? 1 : 0);
        FCursor.PutByteItem(forceRebuild ? 1 : 0);
      },
      [&](TRemotePacket& reply) { result = reply.ReadBool(); });
  return result;
}

void TRemoteTableMaintenance::Upgrade(bool steppedProgressWanted, bool logWanted) {
  FCursor.RemoteCall(
      REQUEST_UPGRADETABLE, false,
      [&] {
        FCursor.PutTextItem(FCursor.FOptions.TableName);
        FCursor.PutByteItem(steppedProgressWanted ? 1 : 0);
        FCursor.PutByteItem(logWanted ? 1 : 0);
      },
      nullptr);
}

// Sends the whole new definition: table settings, text index parameters, flags, fields, then the
// index descriptors. Counts go before the fields and the secondary indexes so that the server
// knows how many descriptors follow.
void TRemoteTableMaintenance::Alter(const TTableCreateParams& definition, bool dataLostWanted, bool progressWanted,
                                    bool noBackup, const TStrings* stopWords, const TTextCharSet& spaceChars,
                                    const TTextCharSet& includeChars, Integer lastAutoInc) {
  FCursor.RemoteCall(
      REQUEST_ALTERTABLE, false,
      [&] {
        FCursor.PutTextItem(FCursor.FOptions.TableName);
        FCursor.PutIntegerItem(Integer(definition.LocaleId));
        PutWordItem(FCursor, definition.UserMajorVersion);
        PutWordItem(FCursor, definition.UserMinorVersion);
        FCursor.PutByteItem(definition.Encrypted ? 1 : 0);
        FCursor.PutTextItem(definition.Password);
        FCursor.PutTextItem(definition.Description);
        // Both sizes are rounded up to a multiple of 8 before they are sent: 4096 stays, 4100
        // becomes 4104.
        FCursor.PutIntegerItem(RoundUpToMultiple(definition.IndexPageSize, 8));
        FCursor.PutIntegerItem(RoundUpToMultiple(definition.BlobBlockSize, 8));
        FCursor.PutIntegerItem(lastAutoInc);
        FCursor.PutTextIndexParams(stopWords, spaceChars, includeChars);
        FCursor.PutByteItem(noBackup ? 1 : 0);
        FCursor.PutByteItem(progressWanted ? 1 : 0);
        FCursor.PutByteItem(dataLostWanted ? 1 : 0);
        // The fields keep the numbers that identify them; the server renumbers.
        PutWordItem(FCursor, Word(definition.Fields.size()));
        // The encoder puts all descriptors in one buffer, which is cut here into items of
        // FieldDescSize bytes, one for each field.
        const std::vector<Byte> fields = EncodeFieldDescriptors(definition.Fields);
        for (size_t i = 0; i < fields.size(); i += FieldDescSize) FCursor.PutItem(fields.data() + i, FieldDescSize);
        // Travels as one byte, so the count must not exceed 255.
        FCursor.PutByteItem(Byte(definition.SecondaryCount));
        std::vector<Byte> image(size_t(IndexDescSize), 0);
        // The bound is inclusive, since slot 0 is the primary index. With a SecondaryCount of 2,
        // three descriptors go out. If Indexes has just one entry, slots 1 and 2 are sent as empty
        // descriptors; if it has none, slot 0 takes the default primary index.
        for (Integer slot = 0; slot <= definition.SecondaryCount; ++slot) {
          const TIndexDesc desc = size_t(slot) < definition.Indexes.size()
                                      ? definition.Indexes[size_t(slot)]
                                      : (slot == 0 ? DefaultPrimaryIndexDesc() : TIndexDesc{});
          // The buffer is reused for each slot, so it is zeroed to keep bytes of the previous
          // descriptor out of this one.
          std::fill(image.begin(), image.end(), Byte(0));
          WriteIndexDesc(desc, image.data());
          FCursor.PutItem(image.data(), IndexDescSize);
        }
        // A text index counts as given only when an entry follows the primary and secondary ones.
        // With a SecondaryCount of 2, three entries mean that the default is sent, while a fourth
        // is taken as the text index. A descriptor goes out either way, so the request keeps its
        // shape.
        const bool textGiven = definition.Indexes.size() > size_t(definition.SecondaryCount) + 1;
        std::fill(image.begin(), image.end(), Byte(0));
        WriteIndexDesc(textGiven ? definition.Indexes.back() : DefaultTextIndexDesc(), image.data());
        FCursor.PutItem(image.data(), IndexDescSize);
      },
      nullptr);
}
