/*
 * Supplies the fixed texts the console shares, such as titles, server file names, database names
 * and the backup file name, and keeps the program options as one byte image. Longer texts are put
 * together from shorter ones, so a change of the version text reaches both the full title and the
 * backup names. The table passwords are deciphered at each call under a session key built anew.
 * Each option string is a length byte followed by its characters at a fixed offset.
 */
#include "console/ProgramNames.h"

#include <cstring>

#include "console/CryptoTwofish.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// Key material of the session key: characters 2 to 15 of the first are
// enciphered under the second.
constexpr char KeyMaterial[] = "q7Tn-4wLx9Rb2Ke0Zs";
constexpr char KeyMaterialKey[] = "Vm3h8Pd1Jc6Y";

// The table passwords as enciphered under the session key.
constexpr Byte StoredTablePassword[] = {0xE6, 0xE5, 0x50, 0x18, 0x45, 0x96, 0x1D, 0x52, 0x1C, 0x24};
constexpr Byte StoredTablePassword2[] = {0xFA, 0xDA, 0x91, 0x1A, 0xB1, 0x11, 0xE0, 0x1D, 0xE6, 0x87};

String Decipher(const Byte* Stored, size_t Length) {
  // The stored bytes have no terminator, so their length must be passed along with them.
  return Desencripta(String(reinterpret_cast<const char*>(Stored), Length), BuildSessionKey());
}

}  // namespace

String GetVersionText() { return "1.50"; }
TDateTime GetBuildDate() { return EncodeDate(2013, 2, 4); }
String GetLongTitle() { return "Administrator of Zuv Brevanor"; }
String GetTitleWithVersion() { return GetLongTitle() + " " + GetVersionText(); }
String GetShortTitle() { return "Admin Zuv Brevanor"; }

String GetProductDataSubPath() {
  return Trim(GetMakerFolderName() + "\\" + ProductFolderWord + GetEditionSuffix() + "\\Servidor");
}

String ServerExeNameFor(bool Local) {
  return Local ? String("Rirada.exe") : String("Rirada_") + ProductFolderWord + GetEditionSuffix() + ".exe";
}

String ServerIniNameFor(const String& ExeName) { return ChangeFileExt(ExeName, ".ini"); }

// Looks at the first element only, so the list must not begin with the program's own path.
bool IsLocalSwitch(const std::vector<String>& Args) { return !Args.empty() && LowerCase(Args[0]) == "local"; }

String GetDatabaseName(Integer Code) {
  static const char* const Names[] = {"BdPpal", "BdDocs", "BdGrupos", "BdAgenda", "BdTiposFichero", "BdGruposPpal"};
  return Code >= 1 && Code <= 6 ? String(Names[Code - 1]) : String();
}

// Counts from zero where GetDatabaseName counts from one: 0 gives "BdPpal", 5 gives
// "BdGruposPpal", and anything above gives an empty string.
String GetDatabaseNameByIndex(Byte Index) { return Index <= 5 ? GetDatabaseName(Index + 1) : String(); }

// With a date of 4 February 2013 the result is "Backup Admin Zuv Brevanor 1.50 2013-02-04.bck".
// The restore dialog rebuilds this name to find the last backup, so a changed pattern no longer
// matches files already written.
String BuildBackupFileName(bool WithoutDate, TDateTime Date) {
  String name = "Backup Admin Zuv Brevanor " + GetVersionText().substr(0, 4);
  if (!WithoutDate) {
    Word y, m, d;
    DecodeDate(Date, y, m, d);
    name += Format(" %.4d-%.2d-%.2d", y, m, d);
  }
  return name + ".bck";
}

String BuildSessionKey() { return Encripta(String(KeyMaterial).substr(1, 14), KeyMaterialKey); }

String GetTablePassword() { return Decipher(StoredTablePassword, sizeof StoredTablePassword); }
String GetTablePassword2() { return Decipher(StoredTablePassword2, sizeof StoredTablePassword2); }

void TProgramOptions::Reset() {
  std::memset(FBytes, 0, sizeof FBytes);
  SetLastUser(DefaultAdminUser);
}

TDateTime TProgramOptions::GetLastBackup() const {
  return LoadDouble(FBytes + LastBackupOffset);
}

void TProgramOptions::SetLastBackup(TDateTime Value) {
  StoreDouble(FBytes + LastBackupOffset, Value);
}

String TProgramOptions::GetShort(Integer Offset, Integer Slot) const {
  const Integer length = FBytes[Offset] > Slot ? Slot : FBytes[Offset];
  return String(reinterpret_cast<const char*>(FBytes + Offset + 1), length);
}

// Cuts the value to its slot so that it can't run into the next option. A user name of 20
// characters is stored as 15, filling bytes 265 to 279, right before the data version's length
// byte at 280.
void TProgramOptions::SetShort(Integer Offset, Integer Slot, const String& Value) {
  const size_t length = Value.size() > size_t(Slot) ? size_t(Slot) : Value.size();
  FBytes[Offset] = Byte(length);
  std::memcpy(FBytes + Offset + 1, Value.data(), length);
}
