// The local implementation's header.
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
#include "engine/cursor/local/LocalCursorBackend.h"
#include "platform/rtl/ByteIO.h"

// Reads a table's header straight from its data file and, for an encrypted table, obtains the
// password from the session. The version byte decides whether the header is taken over as it is or
// mapped from the legacy layout into the current one. Both paths fill the caller's header, so the
// encryption test after them is shared. For a table that is not encrypted, password is left
// untouched.
void TLocalCursorBackend::ReadClosedDataHeader(TTableHeaderImage& header, String& password) {
  TDataCursor& c = FCursor;
  TDataEngine* engine = c.GetSession()->GetEngine();
  TEngineFile file;
  const auto& options = engine->GetOptions();
  file.FileName = c.GetDatabase()->GetDirectory() + FState.Options.TableName +
                  (FState.Options.Temporary ? options.TableDataTempExtension : options.TableDataExtension);
  file.SetOpenOptions({.InMemory = c.GetDatabase()->IsMemory()});
  file.Open();

  TTableHeaderImage raw{};
  const Integer read = file.ReadAt(0, raw.data(), TableHeaderSize, true);
  // 0xFF marks a file too short to contain the version byte, so that the next test rejects it
  // along with versions newer than TableFormatVersion.
  const Byte version = read > TableHeaderVersionOffset ? raw[TableHeaderVersionOffset] : Byte(0xFF);
  if (version > TableFormatVersion) FState.Steps.Fail(ZDB_BADSIGNATURE);
  TDataHeader current(header.data());
  String legacyPassword;
  bool legacy = false;
  if (version == TableFormatVersion) {
    // The length is checked only once the version is known, because each format has its own
    // minimum size.
    if (read < TableHeaderSize) FState.Steps.Fail(ZDB_BADSIGNATURE);
    if (!IsAcceptedSignature(TDataHeader(raw.data()).GetSignature())) FState.Steps.Fail(ZDB_BADSIGNATURE);
    header = raw;
  } else {
    if (read < legacyheader::LegacyHeaderSize) FState.Steps.Fail(ZDB_BADSIGNATURE);
    legacyheader::MapLegacyHeader(raw.data(), c.GetSession()->GetEngine()->GetOptions().SignatureDigest, header,
                                 legacyPassword);
    legacy = true;
  }
  if (!current.GetEncrypted()) return;

  TDataSession* session = c.GetSession();
  if (legacy) {
    // The legacy header yields the password itself, so the session is asked for that very text.
    // Each miss calls DoPassword for another try, and the loop ends in failure once that returns
    // false.
    while (!session->HasPassword(legacyPassword))
      if (!session->DoPassword()) FState.Steps.Fail(ZDB_NOTSUFFTABLERIGHTS);
    password = legacyPassword;
    return;
  }
  // The current format holds a check value in place of the password. The session looks for an
  // entry whose digest matches it, and the password returned is the one from that entry.
  const TPasswordCheck check = current.GetPasswordCheck();
  for (;;) {
    if (const TDataPassword* entry = session->FindPasswordForDigest(check.data())) {
      password = entry->Password;
      return;
    }
    if (!session->DoPassword()) FState.Steps.Fail(ZDB_NOTSUFFTABLERIGHTS);
  }
}
