#pragma once
// The kind of a statement, by its opening words; stored and sent as one byte.
#include "platform/rtl/Types.h"

enum TStatementKind : Byte {
  skNone = 0,
  skSelect = 1,
  skInsert = 2,
  skUpdate = 3,
  skDelete = 4,
  skCreateTable = 5,
  skAlterTable = 6,
  skEmptyTable = 7,
  skOptimizeTable = 8,
  skExportTable = 9,
  skImportTable = 10,
  skVerifyTable = 11,
  skRepairTable = 12,
  skUpgradeTable = 13,
  skDropTable = 14,
  skRenameTable = 15,
  skCreateIndex = 16,
  skDropIndex = 17,
  skStartTransaction = 18,
  skRollback = 19,
  skCommit = 20,
};

// The database right a kind needs (0 read .. 8 maintain); -1 for the transaction statements.
Integer StatementKindRight(TStatementKind kind);
