#pragma once
// Backup archives of a database: a header (signature digest, version, date, description,
// table names) and per table its data, index and BLOB files, each one compressed section.
// A remote database runs them on its server; progress and log lines come back as callbacks.
//
// These are the directory's backup operations; TDataDirectory forwards to them.
#include "platform/rtl/Types.h"

class TDataDirectory;
class TDataEngine;
class TStrings;

inline constexpr Int64 BackupFormatVersion = 42600;

// Never raises locally: a failure is one "Error during backup ..." log line and false. The
// archive is made only when the whole backup succeeds.
bool BackupDatabase(TDataDirectory& directory, const String& backupFileName, const String& description,
                    Byte compression, const TStrings& tables, bool sendProgress, bool sendMessages);
// False for any unreadable or foreign file; the outputs change only on success (the list is
// cleared in any case).
bool GetBackupInfo(TDataDirectory& directory, const String& backupFileName, String& description, TStrings& tables,
                   TDateTime& backupDateTime);
// Never raises locally. Only the listed tables are written, each all or nothing: its files
// are expanded under temporary names and moved into place once all of them are complete.
bool RestoreDatabase(TDataDirectory& directory, const String& backupFileName, const TStrings& tables,
                     bool sendProgress, bool sendMessages);

// The progress text of a local table file: its name without extension followed by
// " (data)", " (indexes)" or " (BLOBs)"; empty (nothing to report) for other extensions.
String BackupProgressText(const TDataEngine& engine, const String& fileName);
