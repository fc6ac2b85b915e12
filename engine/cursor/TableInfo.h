#pragma once
// The table-level values a cursor reports. An open cursor asks its open table;
// a closed one reads the data header (and the password found with it) that
// its header read produced. The file counts exist only for an open table.
#include "platform/rtl/Types.h"

class TDataTable;

// Where a cursor's table values come from: the open table, else the header.
struct TTableInfoSource {
  const TDataTable* Table = nullptr;
  // The 512 bytes of the data header; used only without a table.
  const Byte* DataHeader = nullptr;
  // The password the header read found for the table, empty when none.
  String HeaderPassword;
};

// The upper bounds that record, page and block numbers are checked against;
// free and deleted entries included.
Integer GetTablePhysicalRecordCount(const TDataTable& table);
Integer GetTableIndexPageCount(const TDataTable& table);
// 0 for a table without BLOB fields.
Integer GetTableBlobBlockCount(const TDataTable& table);

// With neither a table nor a header these give the empty value (empty text,
// 0, false).
String GetTableDescription(const TTableInfoSource& source);
TDateTime GetTableLastUpdated(const TTableInfoSource& source);
bool GetTableEncrypted(const TTableInfoSource& source);
String GetTablePassword(const TTableInfoSource& source);
