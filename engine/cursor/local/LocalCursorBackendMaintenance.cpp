// The local implementation's maintenance.
#include <algorithm>
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "engine/cursor/maintenance/TableCopy.h"
#include "engine/cursor/maintenance/TableImportExport.h"
#include "engine/cursor/maintenance/TableRepair.h"
#include "engine/cursor/maintenance/TableRestructure.h"
#include "engine/cursor/maintenance/TableUpgrade.h"
#include "engine/core/sys/SysWrappers.h"

// Hands the maintenance requests of a cursor to worker objects that do the actual work. Each
// method builds its worker on the spot from the cursor and its state, runs one operation and lets
// the worker go, so nothing is kept here between calls. The copy and the text transfers call
// CheckOpen before they build theirs.
bool TLocalCursorBackend::RepairTable(const TRepairOptions& options) {
  return TTableRepair(FCursor, FState, options.VerifyOnly, options.Upgrade, options.ForceRebuild).Run();
}

// The new structure is taken from params alone, with identity passed beside it. The definition and
// the two wanted flags are accepted but have no effect here.
void TLocalCursorBackend::AlterTable(const TTableCreateParams& definition, const TTableCreateParams& params,
                                     const std::vector<TFieldDesc>& identity, bool dataLostWanted,
                                     bool progressWanted, bool noBackup, const TStrings* stopWords,
                                     const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
                                     Integer lastAutoInc) {
  (void)definition;
  (void)dataLostWanted;
  (void)progressWanted;
  TTableRestructure(FCursor, FState).Run(params, identity, noBackup, stopWords, spaceChars, includeChars, lastAutoInc);
}

// Uses the same worker as CopyTable, built on the cursor's own database, options and layout. The
// progress flag is not used.
void TLocalCursorBackend::OptimizeTable(const String& indexName, bool noBackup, bool progress) {
  (void)progress;
  TTableCopy(FCursor, *FCursor.GetDatabase(), FState.Options, FState.Layout).Optimize(indexName, noBackup);
}

void TLocalCursorBackend::CopyTable(const String& databaseName, const String& tableName, bool progress,
                                    bool copyIndexes) {
  (void)progress;
  FCursor.CheckOpen();
  TTableCopy(FCursor, *FCursor.GetDatabase(), FState.Options, FState.Layout)
      .CopyTo(databaseName, tableName, copyIndexes);
}

// One entry point serves both directions, and any code other than REQUEST_IMPORTTABLE exports. The
// field list arrives by value, so the import can take it over by move while the export only passes
// it along.
Integer TLocalCursorBackend::TransferText(Word code, const String& fileName, char delimiter,
                                          std::vector<const TFieldDesc*> fields, const String& dateFormat,
                                          const String& timeFormat, char decimalSeparator, bool fieldNames,
                                          bool progress) {
  FCursor.CheckOpen();
  TTableImportExport transfer(FCursor, FState);
  if (code == REQUEST_IMPORTTABLE)
    return transfer.Import(fileName, delimiter, std::move(fields), dateFormat, timeFormat, decimalSeparator,
                           fieldNames, progress);
  return transfer.Export(fileName, delimiter, fields, dateFormat, timeFormat, decimalSeparator, fieldNames, progress);
}

void TLocalCursorBackend::UpgradeTable(bool steppedProgressWanted, bool logWanted) {
  TTableUpgrade(FCursor, FState).Run(steppedProgressWanted, logWanted);
}

// Checks a single chain with a repair object made for this call, with its rebuild flag off. Since
// firstBlock is a reference handed straight through, the caller must expect its value to differ
// afterwards.
bool TLocalCursorBackend::CheckBlobChain(bool verifyOnly, Integer& firstBlock, bool upgrade, Integer recordID,
                                         Integer physicalRecord, Integer blobId) {
  return TTableRepair(FCursor, FState, verifyOnly, upgrade, false).CheckBlobChain(firstBlock, recordID, physicalRecord, blobId);
}
