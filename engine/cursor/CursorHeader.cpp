// A table's data header read through a cursor: from the open table, or from
// the data file while the cursor is closed (older table versions presented in
// the current layout), with the password the session knows for the table.
#include <algorithm>
#include <cstring>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/LocalCursorBackend.h"
#include "engine/cursor/RemoteCursorBackend.h"
#include "platform/rtl/ByteIO.h"

namespace {

// The first bytes of a data file before version 6.
constexpr Integer LegacyHeaderSize = 127;
// The slots lie end to end: the description takes bytes 35 to 85, the encrypted flag byte 86 and
// the password bytes 87 to 102, right before the locale words read at 103. Widening one slot alone
// would make it overlap its neighbour.
constexpr Integer LegacyDescriptionOffset = 35;
constexpr Integer LegacyDescriptionSlot = 51;
constexpr Integer LegacyEncryptedOffset = 86;
constexpr Integer LegacyPasswordOffset = 87;
constexpr Integer LegacyPasswordSlot = 16;
// No index page size is read from a legacy header, so a closed legacy table reports this one.
constexpr Integer LegacyIndexPageSize = 4096;
// The key that scrambles a legacy password and description. Ours: tables that an
// older engine encrypted are not readable here.
constexpr Byte LegacyKeyLow = 0x5A;
constexpr Byte LegacyKeyHigh = 0xC3;

// The slot's first byte is the text length. It is capped at the slot size less one, so a damaged
// length cannot read into the next field: in a 16-byte slot a length byte of 200 gives 15
// characters.
String ShortStringAt(const Byte* slot, Integer slotSize) {
  const Integer length = std::min<Integer>(slot[0], slotSize - 1);
  return String(reinterpret_cast<const char*>(slot + 1), size_t(length));
}

// Maps the legacy header into a zeroed current image; the legacy password comes
// back only for an encrypted table.
void MapLegacyHeader(const Byte* source, const TMD5Digest& signature, TTableHeaderImage& image,
                     String& legacyPassword) {
  // A copy, because the unscrambling below works in place and the source is const. The caller must
  // have checked that 127 bytes are there.
  std::array<Byte, LegacyHeaderSize> legacy{};
  std::copy(source, source + LegacyHeaderSize, legacy.begin());
  const Byte* l = legacy.data();
  image.fill(0);
  Byte* h = image.data();
  TDataHeader header(h);
  header.SetChangeCount(LoadI32(l + 0));
  header.SetBlobBlockSize(LoadI32(l + 4));
  // The file's own version is kept although the layout is now the current one, so GetTableVersion
  // still names the old version of a closed table.
  header.SetVersion(l[TableHeaderVersionOffset]);
  header.SetFreeHead(LoadI32(l + 9));
  header.SetNextRecord(LoadI32(l + 13));
  header.SetLastRecordID(LoadI32(l + 17));
  // One legacy value at offset 17 feeds both the last record ID and the last autoinc value.
  header.SetLastAutoInc(LoadI32(l + 17));
  // Set to 0, not taken from the file: a header mapped from a legacy table says nothing about how
  // many records it has.
  header.SetRecordCount(0);
  header.SetRecordLength(LoadU16(l + 21));
  header.SetFieldCount(LoadU16(l + 23));
  header.SetBlobFieldCount(LoadU16(l + 25));
  header.SetLastUpdatedRaw(LoadDouble(l + 27));
  const bool encrypted = l[LegacyEncryptedOffset] != 0;
  // Both slots are unscrambled before ShortStringAt reads them, because their length bytes are
  // scrambled too. The flag at 86 lies outside both slots and is read as it is.
  if (encrypted) {
    ScrambleBuffer(legacy.data() + LegacyPasswordOffset, LegacyPasswordSlot, LegacyKeyLow, LegacyKeyHigh);
    ScrambleBuffer(legacy.data() + LegacyDescriptionOffset, LegacyDescriptionSlot, LegacyKeyLow, LegacyKeyHigh);
    legacyPassword = ShortStringAt(l + LegacyPasswordOffset, LegacyPasswordSlot);
  }
  header.SetDescription(ShortStringAt(l + LegacyDescriptionOffset, LegacyDescriptionSlot));
  header.SetEncrypted(encrypted);
  header.SetLocaleId(MakeLocaleId(LoadU16(l + 103), LoadU16(l + 105)));
  header.SetUserMajorVersion(LoadU16(l + 107));
  header.SetUserMinorVersion(LoadU16(l + 109));
  header.SetLastBlobId(LoadI32(l + 112));
  header.SetIndexPageSize(LegacyIndexPageSize);
  header.SetSignature(signature);
  // With a blank check there is no digest to look up, so ReadClosedDataHeader compares the legacy
  // password as text instead.
  header.SetPasswordCheck(TPasswordCheck{});
}

}  // namespace

// The image has the current layout whether the table is open or closed. A negative
// maxPasswordLength returns the password whole; otherwise it is cut, so a limit of 8 shortens a
// 12-character password to 8.
void TDataCursor::GetDataHeader(TTableHeaderImage& header, String& password, Integer maxPasswordLength) {
  password.clear();
  if (FTable) {
    std::copy(FTable->GetDataHeader(), FTable->GetDataHeader() + TableHeaderSize, header.begin());
    if (FTable->GetEncrypted()) {
      const TPasswordCheck check = TDataHeader(header.data()).GetPasswordCheck();
      // On an open table an unknown password is no error: the text stays empty and the session is
      // not asked for one, unlike the closed local path.
      if (const TDataPassword* entry = GetSession()->FindPasswordForDigest(check.data())) password = entry->Password;
    }
  } else {
    FBackend->ReadClosedDataHeader(header, password);
  }
  if (maxPasswordLength >= 0 && Integer(password.size()) > maxPasswordLength) password.resize(size_t(maxPasswordLength));
}

// Reads the data file directly: the version byte picks the current or the legacy path, and an
// encrypted table then needs a password the session holds before the call succeeds.
void TLocalCursorBackend::ReadClosedDataHeader(TTableHeaderImage& header, String& password) {
  TDataCursor& c = FCursor;
  TDataEngine* engine = c.GetSession()->GetEngine();
  TEngineFile file;
  const auto& options = engine->GetOptions();
  file.FileName = c.FDatabase->GetDirectory() + c.FOptions.TableName +
                  (c.FOptions.Temporary ? options.TableDataTempExtension : options.TableDataExtension);
  file.SetOpenOptions({.InMemory = c.FDatabase->IsMemory()});
  file.Open();

  TTableHeaderImage raw{};
  const Integer read = file.ReadAt(0, raw.data(), TableHeaderSize, true);
  // A file too short to reach the version byte counts as 0xFF, which the next check turns down as
  // newer than the current format.
  const Byte version = read > TableHeaderVersionOffset ? raw[TableHeaderVersionOffset] : Byte(0xFF);
  if (version > TableFormatVersion) c.Fail(ZDB_BADSIGNATURE);
  // A view over the caller's buffer, so it sees whatever either branch below puts there.
  TDataHeader current(header.data());
  String legacyPassword;
  bool legacy = false;
  if (version == TableFormatVersion) {
    if (read < TableHeaderSize) c.Fail(ZDB_BADSIGNATURE);
    if (!IsAcceptedSignature(TDataHeader(raw.data()).GetSignature())) c.Fail(ZDB_BADSIGNATURE);
    header = raw;
  } else {
    // A legacy file needs only 127 bytes, so the length is checked per branch and not right after
    // the read.
    if (read < LegacyHeaderSize) c.Fail(ZDB_BADSIGNATURE);
    MapLegacyHeader(raw.data(), c.GetSession()->GetEngine()->GetOptions().SignatureDigest, header, legacyPassword);
    legacy = true;
  }
  if (!current.GetEncrypted()) return;

  TDataSession* session = c.GetSession();
  if (legacy) {
    // Asks again until the session holds exactly this text; DoPassword returning false ends the
    // loop with the rights error.
    while (!session->HasPassword(legacyPassword))
      if (!session->DoPassword()) c.Fail(ZDB_NOTSUFFTABLERIGHTS);
    password = legacyPassword;
    return;
  }
  // The current header holds only a check value, so the password text has to come from the
  // matching session entry.
  const TPasswordCheck check = current.GetPasswordCheck();
  for (;;) {
    if (const TDataPassword* entry = session->FindPasswordForDigest(check.data())) {
      password = entry->Password;
      return;
    }
    if (!session->DoPassword()) c.Fail(ZDB_NOTSUFFTABLERIGHTS);
  }
}

// --- header values -------------------------------------------------------------------------------

namespace {
// Nothing is cached: each getter called on a closed cursor reads the header again. It also runs
// the password step, so on an encrypted local table even asking for a page size can fail with the
// rights error.
TTableHeaderImage ClosedHeader(TDataCursor& cursor) {
  TTableHeaderImage image{};
  String password;
  cursor.GetDataHeader(image, password);
  return image;
}
}  // namespace

Integer TDataCursor::GetLastAutoIncValue() {
  if (FTable) return FTable->GetLastAutoIncValue();
  TTableHeaderImage image = ClosedHeader(*this);
  return TDataHeader(image.data()).GetLastAutoInc();
}

Integer TDataCursor::GetBlobBlockSize() {
  if (FTable) return FTable->GetBlobBlockSize();
  TTableHeaderImage image = ClosedHeader(*this);
  return TDataHeader(image.data()).GetBlobBlockSize();
}

Integer TDataCursor::GetIndexPageSize() {
  if (FTable) return FTable->GetIndexPageSize();
  TTableHeaderImage image = ClosedHeader(*this);
  return TDataHeader(image.data()).GetIndexPageSize();
}

// On an open cursor the locale comes from the cursor's own field layout, not from the table as in
// the neighbouring getters.
Cardinal TDataCursor::GetLocaleID() {
  if (FTable) return FLayout.Locale;
  TTableHeaderImage image = ClosedHeader(*this);
  return TDataHeader(image.data()).GetLocaleId();
}

Word TDataCursor::GetUserMajorVersion() {
  if (FTable) return FTable->GetUserMajorVersion();
  TTableHeaderImage image = ClosedHeader(*this);
  return TDataHeader(image.data()).GetUserMajorVersion();
}

Word TDataCursor::GetUserMinorVersion() {
  if (FTable) return FTable->GetUserMinorVersion();
  TTableHeaderImage image = ClosedHeader(*this);
  return TDataHeader(image.data()).GetUserMinorVersion();
}

// The room for data in one block, after its header. On a closed cursor this costs a header read,
// as does the index page counterpart below.
Integer TDataCursor::GetBlobBlockDataSize() { return GetBlobBlockSize() - BlobBlockHeaderBytes; }

Integer TDataCursor::GetIndexPageDataSize() { return GetIndexPageSize() - PAGEH_ENTRIES; }

String TDataCursor::GetTableVersion() {
  if (FTable) return TDataEngine::GetTableVersionText(FTable->GetTableVersion());
  TTableHeaderImage image = ClosedHeader(*this);
  return TDataEngine::GetTableVersionText(TDataHeader(image.data()).GetVersion());
}

// The buffer must hold TableHeaderSize bytes. A closed cursor gets false and the buffer is left
// untouched.
bool TDataCursor::GetIndexHeader(Byte* header) const {
  if (!FTable) return false;
  std::copy(FTable->GetIndexHeader(), FTable->GetIndexHeader() + TableHeaderSize, header);
  return true;
}

// False can also mean an open table that has no blob header to give.
bool TDataCursor::GetBlobHeader(Byte* header) const {
  const Byte* source = FTable ? FTable->GetBlobHeader() : nullptr;
  if (source == nullptr) return false;
  std::copy(source, source + TableHeaderSize, header);
  return true;
}

// There is no closed path here: header values can be read from a closed cursor but set only on an
// open one.
void TDataCursor::SetTableHeaderInfo(Cardinal localeId, Word userMajorVersion, Integer lastAutoInc,
                                     Integer blobBlockSize, Integer indexPageSize, const String& description,
                                     const String& password, bool encrypted, Word userMinorVersion) {
  CheckOpen();
  FTable->SetHeaderInfo(localeId, userMajorVersion, lastAutoInc, blobBlockSize, indexPageSize, description, password,
                        encrypted, userMinorVersion);
}

void TRemoteCursorBackend::ReadClosedDataHeader(TTableHeaderImage& header, String& password) {
  TDataCursor& c = FCursor;
  RemoteCall(REQUEST_GETDATAHEADER, false, [&] { PutTextItem(c.FOptions.TableName); },
               [&](TRemotePacket& reply) {
                 // The reply carries the image first and the password text after it, so the two
                 // reads must keep this order. A short image is refused before the password is
                 // read.
                 if (reply.ReadValue(header.data(), header.size()) != Integer(header.size())) c.Fail(ZDB_HEADERCORRUPT);
                 password = reply.ReadText();
               });
}
