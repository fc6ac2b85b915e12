#pragma once
// The program-wide vocabulary of the console: titles, version, the names of
// the server program and of the product's databases, the backup file name,
// the options record's byte image and the run-time secrets. Portable, so the
// first-run kit writes exactly what the console reads.
#include <vector>

#include "platform/rtl/Types.h"

String GetVersionText();
TDateTime GetBuildDate();
String GetLongTitle();
String GetTitleWithVersion();
String GetShortTitle();
inline constexpr const char* ProductFolderWord = "ZuvBrevanorMU";
// Maker's folder, a backslash, the product word with the edition suffix, a
// backslash, "Servidor"; trimmed.
String GetProductDataSubPath();

// The server executable's bare name: "Rirada.exe" for a local run, else the
// edition's own name; its ini shares the name with ".ini".
String ServerExeNameFor(bool Local);
String ServerIniNameFor(const String& ExeName);
// True when the first argument is "local" in any case.
bool IsLocalSwitch(const std::vector<String>& Args);

// The product's remote database, its tables and the password a first run
// offers its administrator (also written by the kit and listed in its readme).
inline constexpr const char* RemoteDatabaseName = "ZuvTarvelinMU";
inline constexpr const char* DefaultAdminUser = "Admin";
inline constexpr const char* FirstRunPassword = "zuvb5";

// The product's six local databases by code 1-6.
enum class TProductDatabase : Byte { pdPpal = 1, pdDocs, pdGrupos, pdAgenda, pdTiposFichero, pdGruposPpal };
String GetDatabaseName(Integer Code);
String GetDatabaseNameByIndex(Byte Index);

String BuildBackupFileName(bool WithoutDate, TDateTime Date);

// Built afresh at each use; never stored or shown.
String BuildSessionKey();
// The passwords of the product's encrypted tables: the users table's, and
// the one the structure upgrade needs besides it.
String GetTablePassword();
String GetTablePassword2();

// The options record: the byte image of its file. A stored string keeps the
// bytes beyond its length as they were.
inline constexpr Integer ProgramOptionsSize = 285;
class TProgramOptions {
 public:
  static constexpr Integer LastBackupOffset = 0;
  static constexpr Integer BackupFolderOffset = 8;
  static constexpr Integer BackupFolderSlot = 255;
  static constexpr Integer LastUserOffset = 264;
  static constexpr Integer LastUserSlot = 15;
  static constexpr Integer DataVersionOffset = 280;
  static constexpr Integer DataVersionSlot = 4;

  TProgramOptions() { Reset(); }
  // All zero but LastUser "Admin".
  void Reset();
  TDateTime GetLastBackup() const;
  void SetLastBackup(TDateTime Value);
  String GetBackupFolder() const { return GetShort(BackupFolderOffset, BackupFolderSlot); }
  void SetBackupFolder(const String& Value) { SetShort(BackupFolderOffset, BackupFolderSlot, Value); }
  String GetLastUser() const { return GetShort(LastUserOffset, LastUserSlot); }
  void SetLastUser(const String& Value) { SetShort(LastUserOffset, LastUserSlot, Value); }
  String GetDataVersion() const { return GetShort(DataVersionOffset, DataVersionSlot); }
  void SetDataVersion(const String& Value) { SetShort(DataVersionOffset, DataVersionSlot, Value); }

  Byte* Bytes() { return FBytes; }
  const Byte* Bytes() const { return FBytes; }

 private:
  // A length byte beyond its slot (a damaged file) reads as the full slot.
  String GetShort(Integer Offset, Integer Slot) const;
  void SetShort(Integer Offset, Integer Slot, const String& Value);
  Byte FBytes[ProgramOptionsSize];
};
