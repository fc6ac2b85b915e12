/*
 * Checks the names the console builds, the round trip of its cipher, and the byte image of its
 * options record. The name tests compare literal results for fixed inputs. The options tests write
 * through the setters and then look at raw offsets, or damage raw bytes and read back through the
 * getters, so a shifted field shows up on either side.
 */
#include <gtest/gtest.h>

#include "console/CryptoTwofish.h"
#include "console/ProgramNames.h"
#include "platform/rtl/DateTime.h"

TEST(ProgramNames, NamesAndBackupFile) {
  EXPECT_EQ(BuildBackupFileName(false, EncodeDate(2013, 2, 4)), "Backup Admin Zuv Brevanor 1.50 2013-02-04.bck");
  EXPECT_EQ(BuildBackupFileName(true, EncodeDate(2013, 2, 4)), "Backup Admin Zuv Brevanor 1.50.bck");
  EXPECT_EQ(GetTitleWithVersion(), "Administrator of Zuv Brevanor 1.50");
  EXPECT_EQ(ServerExeNameFor(true), "Rirada.exe");
  EXPECT_EQ(ServerExeNameFor(false), "Rirada_ZuvBrevanorMU_Eng.exe");
  EXPECT_EQ(ServerIniNameFor("Rirada.exe"), "Rirada.ini");
  EXPECT_TRUE(IsLocalSwitch({"LOCAL", "other"}));
  // The word counts in first place only, and the capitals above show that case does not matter.
  EXPECT_FALSE(IsLocalSwitch({"remote", "local"}));
  EXPECT_FALSE(IsLocalSwitch({}));
  // Indexes 6 and 7 have no database and must answer an empty name.
  const String names[] = {"BdPpal", "BdDocs", "BdGrupos", "BdAgenda", "BdTiposFichero", "BdGruposPpal", "", ""};
  for (Byte i = 0; i < 8; ++i) EXPECT_EQ(GetDatabaseNameByIndex(i), names[i]) << int(i);
  EXPECT_EQ(GetDatabaseName(0), "");
  EXPECT_EQ(GetDatabaseName(int(TProductDatabase::pdAgenda)), "BdAgenda");
}

TEST(ProgramNames, SessionKeyDeciphersWhatItEnciphered) {
  const String key = BuildSessionKey();
  ASSERT_EQ(key.size(), 14u);
  const String title = "Backup Admin Zuv Brevanor 1.50";
  const String sealed = Encripta(title, key);
  EXPECT_NE(sealed, title);
  // The key is built a second time here, so this fails if two calls give different keys.
  EXPECT_EQ(Desencripta(sealed, BuildSessionKey()), title);
  EXPECT_EQ(GetTablePassword().size(), 10u);
  EXPECT_NE(GetTablePassword(), GetTablePassword2());
}

TEST(ProgramNames, OptionsImageLayout) {
  TProgramOptions o;
  for (Integer i = 0; i < ProgramOptionsSize; ++i)
    if (i < 264 || i > 269) {
      EXPECT_EQ(o.Bytes()[i], 0) << i;
    }
  EXPECT_EQ(o.Bytes()[264], 5);
  EXPECT_EQ(o.GetLastUser(), "Admin");
  o.SetLastBackup(41309.5);
  o.SetBackupFolder("C:\\Backups");
  o.SetDataVersion("1.50");
  EXPECT_EQ(o.Bytes()[7], 0x40);  // high byte of 41309.5 as a little-endian double
  EXPECT_EQ(o.Bytes()[8], 10);
  EXPECT_EQ(o.Bytes()[9], 'C');
  EXPECT_EQ(o.Bytes()[280], 4);
  // Length at 280, then '1', '.', '5' and '0' at 281 to 284.
  EXPECT_EQ(o.Bytes()[284], '0');
  // A shorter value leaves the old bytes behind its length.
  o.SetBackupFolder("D:");
  EXPECT_EQ(o.GetBackupFolder(), "D:");
  // "D:" rewrites bytes 8 to 10 only, so the 'B' of the earlier path stays at 12.
  EXPECT_EQ(o.Bytes()[12], 'B');
  // Longer values are cut to their slot.
  o.SetLastUser("a-user-name-of-twenty");
  EXPECT_EQ(o.GetLastUser(), "a-user-name-of-");
  EXPECT_EQ(o.GetLastBackup(), 41309.5);
}

TEST(ProgramNames, DamagedLengthBytesStayInTheirSlots) {
  TProgramOptions o;
  o.Bytes()[264] = 200;  // LastUser would run into DataVersion
  o.Bytes()[280] = 255;  // DataVersion would run past the record
  // The slot runs from length byte 8 through 263, right up to LastUser's length byte at 264.
  o.Bytes()[8] = 255;    // BackupFolder's slot is 255: full, not beyond
  EXPECT_EQ(o.GetLastUser().size(), 15u);
  EXPECT_EQ(o.GetDataVersion().size(), 4u);
  EXPECT_EQ(o.GetBackupFolder().size(), 255u);
}
