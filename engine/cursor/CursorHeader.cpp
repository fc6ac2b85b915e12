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
#include "engine/cursor/LegacyDataHeader.h"
#include "platform/rtl/ByteIO.h"

void TDataCursor::GetDataHeader(TTableHeaderImage& header, String& password, Integer maxPasswordLength) {
  password.clear();
  if (FTable) {
    std::copy(FTable->GetDataHeader(), FTable->GetDataHeader() + TableHeaderSize, header.begin());
    if (FTable->GetEncrypted()) {
      const TPasswordCheck check = TDataHeader(header.data()).GetPasswordCheck();
      if (const TDataPassword* entry = GetSession()->FindPasswordForDigest(check.data())) password = entry->Password;
    }
  } else {
    FBackend->ReadClosedDataHeader(header, password);
  }
  if (maxPasswordLength >= 0 && Integer(password.size()) > maxPasswordLength) password.resize(size_t(maxPasswordLength));
}

// --- header values -------------------------------------------------------------------------------

Integer TDataCursor::GetLastAutoIncValue() {
  if (FTable) return FTable->GetLastAutoIncValue();
  TTableHeaderImage image = legacyheader::ClosedHeader(*this);
  return TDataHeader(image.data()).GetLastAutoInc();
}

Integer TDataCursor::GetBlobBlockSize() {
  if (FTable) return FTable->GetBlobBlockSize();
  TTableHeaderImage image = legacyheader::ClosedHeader(*this);
  return TDataHeader(image.data()).GetBlobBlockSize();
}

Integer TDataCursor::GetIndexPageSize() {
  if (FTable) return FTable->GetIndexPageSize();
  TTableHeaderImage image = legacyheader::ClosedHeader(*this);
  return TDataHeader(image.data()).GetIndexPageSize();
}

Cardinal TDataCursor::GetLocaleID() {
  if (FTable) return FLayout.Locale;
  TTableHeaderImage image = legacyheader::ClosedHeader(*this);
  return TDataHeader(image.data()).GetLocaleId();
}

Word TDataCursor::GetUserMajorVersion() {
  if (FTable) return FTable->GetUserMajorVersion();
  TTableHeaderImage image = legacyheader::ClosedHeader(*this);
  return TDataHeader(image.data()).GetUserMajorVersion();
}

Word TDataCursor::GetUserMinorVersion() {
  if (FTable) return FTable->GetUserMinorVersion();
  TTableHeaderImage image = legacyheader::ClosedHeader(*this);
  return TDataHeader(image.data()).GetUserMinorVersion();
}

Integer TDataCursor::GetBlobBlockDataSize() { return GetBlobBlockSize() - BlobBlockHeaderBytes; }

Integer TDataCursor::GetIndexPageDataSize() { return GetIndexPageSize() - PAGEH_ENTRIES; }

String TDataCursor::GetTableVersion() {
  if (FTable) return TDataEngine::GetTableVersionText(FTable->GetTableVersion());
  TTableHeaderImage image = legacyheader::ClosedHeader(*this);
  return TDataEngine::GetTableVersionText(TDataHeader(image.data()).GetVersion());
}

bool TDataCursor::GetIndexHeader(Byte* header) const {
  if (!FTable) return false;
  std::copy(FTable->GetIndexHeader(), FTable->GetIndexHeader() + TableHeaderSize, header);
  return true;
}

bool TDataCursor::GetBlobHeader(Byte* header) const {
  const Byte* source = FTable ? FTable->GetBlobHeader() : nullptr;
  if (source == nullptr) return false;
  std::copy(source, source + TableHeaderSize, header);
  return true;
}

void TDataCursor::SetTableHeaderInfo(Cardinal localeId, Word userMajorVersion, Integer lastAutoInc,
                                     Integer blobBlockSize, Integer indexPageSize, const String& description,
                                     const String& password, bool encrypted, Word userMinorVersion) {
  CheckOpen();
  FTable->SetHeaderInfo(localeId, userMajorVersion, lastAutoInc, blobBlockSize, indexPageSize, description, password,
                        encrypted, userMinorVersion);
}
