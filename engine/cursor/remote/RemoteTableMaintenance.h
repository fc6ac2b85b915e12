#pragma once
// The table maintenance operations of a remote cursor: the server does the work on its own
// cursor and forwards the callbacks the client asked for.
#include <vector>

#include "engine/cursor/RepairOptions.h"
#include "platform/rtl/Types.h"

class TDataCursor;
class TRemoteCursorBackend;
class TStrings;
struct TFieldDesc;
struct TTableCreateParams;
struct TTextCharSet;

class TRemoteTableMaintenance {
 public:
  explicit TRemoteTableMaintenance(TRemoteCursorBackend& remote);

  void Optimize(const String& indexName, bool noBackup, bool progress);
  void Copy(const String& databaseName, const String& tableName, bool progress, bool copyIndexes);
  void SaveToStream(std::vector<Byte>& block, Byte mode, bool progress);
  void LoadFromStream(const Byte* block, Integer length, Byte mode, bool progress, bool errorHandler);
  // An import or export request (code) of a delimited text file on the server.
  Integer TextTransfer(Word code, const String& fileName, char delimiter, const std::vector<const TFieldDesc*>& fields,
                       const String& dateFormat, const String& timeFormat, char decimalSeparator, bool fieldNames,
                       bool progress);
  bool Repair(const TRepairOptions& options);
  void Upgrade(bool steppedProgressWanted, bool logWanted);
  void Alter(const TTableCreateParams& definition, bool dataLostWanted, bool progressWanted, bool noBackup,
             const TStrings* stopWords, const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
             Integer lastAutoInc);

 private:
  void CheckStreamMode(Word code, Byte mode) const;

  TRemoteCursorBackend& FRemote;
  TDataCursor& FCursor;
};
