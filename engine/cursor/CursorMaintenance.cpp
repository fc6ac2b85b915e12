// The cursor's table maintenance entry points: the checks every operation makes on the
// cursor, then the local operation's class or, on a remote cursor, the request.
#include <algorithm>

#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/ValueText.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

// Guards the maintenance operations and hands the work to the backend. Repair, alter, optimize and
// upgrade first commit the pending transaction, then require a closed, exclusive cursor, and a
// writable one unless a repair only verifies. Copying only commits first, and text import and
// export go straight to the backend. Header repair is the exception that needs an open table and
// calls it directly.
bool TDataCursor::RepairTable(const TRepairOptions& options) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  if (!options.VerifyOnly) CheckWritable();
  return FBackend->RepairTable(options);
}

void TDataCursor::RepairHeaders(bool verifyOnly, Byte& dataResult, Byte& indexResult, Byte& blobResult) {
  CheckOpen();
  FTable->RepairHeaders(this, verifyOnly, dataResult, indexResult, blobResult);
  // The open took the layout as it found it; records are read through the repaired one.
  if (!verifyOnly) ReloadFieldLayout();
}

bool TDataCursor::CheckBlobChain(bool verifyOnly, Integer& firstBlock, bool upgrade, Integer recordID,
                                 Integer physicalRecord, Integer blobId) {
  return FBackend->CheckBlobChain(verifyOnly, firstBlock, upgrade, recordID, physicalRecord, blobId);
}

// The list must be set and sorted ascending, as this is a binary search. When the ID is missing,
// index is where it would be inserted: in 2, 5, 9 the ID 5 gives true and 1, while 6 gives false
// and 2, and 12 gives false and 3, one past the end.
bool TDataCursor::FindRepairRecordID(Integer recordID, Integer& index) const {
  const std::vector<Integer>& list = *FRepairList;
  const auto at = std::lower_bound(list.begin(), list.end(), recordID);
  index = Integer(at - list.begin());
  return at != list.end() && *at == recordID;
}

void TDataCursor::AlterTable(const TTableCreateParams& definition, bool dataLostWanted, bool progressWanted,
                             bool noBackup, const TStrings* stopWords, const TTextCharSet& spaceChars,
                             const TTextCharSet& includeChars, Integer lastAutoInc) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  CheckWritable();
  // Field identity is the number the caller gave; the table is laid out by position.
  const std::vector<TFieldDesc> identity = definition.Fields;
  // Adjusted on a copy, because the backend receives the caller's definition as well as the
  // laid-out one.
  TTableCreateParams params = definition;
  // Rounding and renumbering come before validation, so that the sizes and field numbers checked
  // are the ones the backend gets. A page size of 4097 becomes 4104, while 4096 stays.
  params.IndexPageSize = RoundUpToMultiple(params.IndexPageSize, 8);
  params.BlobBlockSize = RoundUpToMultiple(params.BlobBlockSize, 8);
  RenumberFields(params);
  ValidateTableDefinition(params.LocaleId, params.Encrypted, params.Password, params.Fields, params.Indexes,
                          params.SecondaryCount, params.IndexPageSize, params.BlobBlockSize);
  FBackend->AlterTable(definition, params, identity, dataLostWanted, progressWanted, noBackup, stopWords, spaceChars,
                       includeChars, lastAutoInc);
}

void TDataCursor::OptimizeTable(const String& indexName, bool noBackup, bool progress) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  CheckWritable();
  FBackend->OptimizeTable(indexName, noBackup, progress);
}

void TDataCursor::CopyTable(const String& databaseName, const String& tableName, bool progress, bool copyIndexes) {
  CommitPendingTransaction();
  FBackend->CopyTable(databaseName, tableName, progress, copyIndexes);
}

// Import and export share one backend call, and the request code tells it the direction. The field
// list is taken by value here so that it can be moved on.
Integer TDataCursor::ImportTable(const String& fileName, char delimiter, std::vector<const TFieldDesc*> fields,
                                 const String& dateFormat, const String& timeFormat, char decimalSeparator,
                                 bool fieldNames, bool progress) {
  return FBackend->TransferText(REQUEST_IMPORTTABLE, fileName, delimiter, std::move(fields), dateFormat, timeFormat,
                                decimalSeparator, fieldNames, progress);
}

Integer TDataCursor::ExportTable(const String& fileName, char delimiter, const std::vector<const TFieldDesc*>& fields,
                                 const String& dateFormat, const String& timeFormat, char decimalSeparator,
                                 bool fieldNames, bool progress) {
  return FBackend->TransferText(REQUEST_EXPORTTABLE, fileName, delimiter, fields, dateFormat, timeFormat,
                                decimalSeparator, fieldNames, progress);
}

void TDataCursor::UpgradeTable(bool steppedProgressWanted, bool logWanted) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  CheckWritable();
  FBackend->UpgradeTable(steppedProgressWanted, logWanted);
}

// Rewrites a legacy value text in the current form. A text that does not parse comes back
// unchanged, so nothing is lost and no error is raised. Keywords are matched on a trimmed,
// upper-case copy, so " now " for a timestamp gives CURRENT_TIMESTAMP, while parsing uses the text
// as it came.
String TDataCursor::ConvertLegacyValueText(const String& text, Byte type) {
  if (text.empty()) return text;
  const String upper = UpperCase(Trim(text));
  // Old texts were written in the table locale's formats, which the caller has installed.
  TDateTime when = 0;
  switch (type) {
    case FIELD_TYPE_DATE:
      if (upper == "DATE") return "CURRENT_DATE";
      return TryStrToDate(text, when) ? DateToText(when) : text;
    case FIELD_TYPE_TIME:
      if (upper == "TIME") return "CURRENT_TIME";
      return TryStrToTime(text, when) ? TimeToText(true, when) : text;
    case FIELD_TYPE_TIMESTAMP:
      if (upper == "NOW") return "CURRENT_TIMESTAMP";
      if (upper == "DATE") return "CURRENT_DATE";
      if (upper == "TIME") return "CURRENT_TIME";
      // The partial forms are tried before the full one, so a timestamp text that parses as a date
      // alone stays a date, with no time added.
      if (TryStrToDate(text, when)) return DateToText(when);
      if (TryStrToTime(text, when)) return TimeToText(true, when);
      if (TryStrToDateTime(text, when)) return DateTimeToText(true, when);
      return text;
    case FIELD_TYPE_FLOAT: {
      double value = 0;
      return TryStrToFloat(text, value) ? FloatToText(value) : text;
    }
    case FIELD_TYPE_BCD: {
      Currency value;
      return TryStrToCurr(text, value) ? CurrencyToText(value) : text;
    }
    // Other types have no format to convert and pass through as they are.
    default:
      return text;
  }
}
