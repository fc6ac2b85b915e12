// Loading and saving the configuration: defaults, the backup copy, unusable files,
// failed saves, file names and the cipher password.
#include <gtest/gtest.h>

#include "engine/core/text/PathRoutines.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/server/tests/ConfigTestSupport.h"

using namespace configtest;

namespace {

// Drives a configuration object against real files in a private folder and checks both its
// in-memory state and the bytes left on disk. Changes such as adding or deleting a user save at
// once, so the tests create a file and its backup copy by making successive changes. They then
// damage, rename or re-key those files and load them through a second, fresh object, so what is
// compared comes from disk and not from memory. Recorded log entries tell a quiet start from a
// reported one.
class ConfigLoadSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { Config.SetFileName(Folder / "server.cfg"); }
  std::string File() { return Folder / "server.cfg.scf"; }
  std::string Backup() { return Folder / "server.cfg.scb"; }

  // The sink inside the returned object points at the caller's log, so that log must outlive the
  // object. It is separate from the fixture's log so that entries from this load can be counted
  // alone.
  std::unique_ptr<TConfiguration> Reload(RecordingLog& log) {
    auto other = std::make_unique<TConfiguration>(log.Sink());
    other->SetFileName(Folder / "server.cfg");
    other->LoadFromFile();
    return other;
  }

  static std::string Names(const TConfiguration& c) {
    TStringList names;
    c.GetUserNames(&names);
    return names.GetCommaText();
  }

  // Usable on any instance. The ASSERT inside returns only from this helper, so a calling test
  // carries on after it fails.
  static void ExpectDefaults(const TConfiguration& c) {
    TServerConfigValues v;
    TStringList allowed, blocked;
    c.GetServerConfig(v, &allowed, &blocked);
    EXPECT_EQ(allowed.GetCommaText(), "*");
    EXPECT_EQ(blocked.GetCount(), 0);
    EXPECT_FALSE(v.DenyLogins);
    EXPECT_EQ(std::make_tuple(v.MaxConnections, v.SessionTimeout, v.DeadSessionInterval, v.DeadSessionExpiry,
                              v.MaxDeadSessions),
              std::make_tuple(100, 300, 30, 43200, 64));
    EXPECT_EQ(v.TempDirectory, GetTempDirectory());
    EXPECT_EQ(Names(c), "Admin");
    String password, description;
    bool admin = false;
    Word maxConnections = 0;
    // The lookup uses lower case while the listed name is "Admin", so this also holds user names
    // to case-insensitive matching.
    ASSERT_TRUE(c.GetUser("admin", password, description, admin, maxConnections));
    EXPECT_EQ(password, "KRVetno");
    EXPECT_TRUE(admin);
    EXPECT_EQ(maxConnections, 100);
    TStringList databases;
    c.GetDatabaseNames("Admin", false, &databases);
    EXPECT_EQ(databases.GetCount(), 0);
  }

  ConfigFolder Folder;
  // Declared before Config because the sink holds a pointer to this log. Members are destroyed in
  // reverse order, so the log and the folder both outlive the configuration.
  RecordingLog Log;
  TConfiguration Config{Log.Sink()};
};

TEST_F(ConfigLoadSaveTest, MissingFileGivesDefaultsAndWritesNothingUntilAChange) {
  Config.LoadFromFile();
  ExpectDefaults(Config);
  EXPECT_TRUE(Log.Entries.empty());
  EXPECT_FALSE(Config.GetChanged());
  // With no change pending, an explicit save must not create the file.
  Config.SaveToFile();
  EXPECT_FALSE(OsFileExists(File()));

  ASSERT_TRUE(Config.AddUser("bob", "b", "", false, 1));
  EXPECT_TRUE(Config.GetChanged());
  EXPECT_TRUE(OsFileExists(File()));
  // The first save found no earlier file to copy, so there is no backup yet.
  EXPECT_FALSE(OsFileExists(Backup()));
  // The default user's full name is kept in the file.
  const std::vector<Byte> body = UnpackFile(ReadFileBytes(File())).Body;
  BodyReader b(body);
  b.R.Skip(4 + 4 + 1 + 4);  // the allowed "*", no blocked pattern
  // Steps over one flag byte and five 16-bit numbers, 11 bytes; the text read next is the temp
  // directory. The count after it is 2, for Admin and bob.
  b.R.Skip(1 + 2 * 5);
  b.Text();
  ASSERT_EQ(b.R.I32(), 2);
  EXPECT_EQ(b.Text(), "Admin");
  EXPECT_EQ(b.Text(), "Server Administrator");
}

TEST_F(ConfigLoadSaveTest, EverySaveFirstRefreshesTheCopy) {
  Config.LoadFromFile();
  ASSERT_TRUE(Config.AddUser("one", "", "", false, 1));
  const std::vector<Byte> first = ReadFileBytes(File());
  ASSERT_TRUE(Config.AddUser("two", "", "", false, 1));
  // The copy is always one save behind: after "two" is added it holds the bytes written for "one".
  EXPECT_EQ(ReadFileBytes(Backup()), first);
  const std::vector<Byte> second = ReadFileBytes(File());
  EXPECT_NE(second, first);
  ASSERT_TRUE(Config.DeleteUser("one"));
  EXPECT_EQ(ReadFileBytes(Backup()), second);
  EXPECT_FALSE(OsFileExists(Config.GetTempFileName()));
  EXPECT_EQ(Names(*Reload(Log)), "Admin,two");
}

TEST_F(ConfigLoadSaveTest, FileNameRules) {
  TConfiguration c;
  c.SetFileName("");
  EXPECT_EQ(c.GetFileName(), AppendPathDelimiter(GetCurrentDir()) + "rirada.scf");
  c.SetFileName(Folder / "server.cfg");
  EXPECT_EQ(c.GetFileName(), Folder / "server.cfg.scf");
  EXPECT_EQ(c.GetBackupFileName(), Folder / "server.cfg.scb");
  // An existing .scf extension is recognised whatever its case and kept as typed, while
  // "server.cfg" gets a second extension. The backup name replaces the extension rather than
  // adding to it.
  c.SetFileName(Folder / "Other.SCF");
  EXPECT_EQ(c.GetFileName(), Folder / "Other.SCF");
  EXPECT_EQ(c.GetBackupFileName(), Folder / "Other.scb");
}

TEST_F(ConfigLoadSaveTest, GarbledFileWithAGoodCopyLoadsTheCopy) {
  Config.LoadFromFile();
  ASSERT_TRUE(Config.AddUser("good", "", "", false, 1));
  ASSERT_TRUE(Config.AddUser("later", "", "", false, 1));
  // Taken after two saves, so the copy knows "good" but not "later"; that difference shows which
  // file was loaded.
  const std::vector<Byte> goodCopy = ReadFileBytes(Backup());
  std::vector<Byte> garbled = ReadFileBytes(File());
  garbled.resize(garbled.size() / 2);
  WriteFileBytes(File(), garbled);

  RecordingLog log;
  auto loaded = Reload(log);
  EXPECT_EQ(Names(*loaded), "Admin,good");
  ASSERT_EQ(log.Entries.size(), 1u);
  EXPECT_EQ(log.Entries[0].Category, 2);
  EXPECT_EQ(log.Entries[0].EventType, 14);
  EXPECT_FALSE(loaded->GetChanged());
  // The bad file is kept aside, the file itself comes back from the copy, and the
  // copy stays good through the next save.
  EXPECT_EQ(ReadFileBytes(loaded->GetBadFileName()), garbled);
  EXPECT_EQ(ReadFileBytes(File()), goodCopy);
  ASSERT_TRUE(loaded->AddUser("new", "", "", false, 1));
  // This save copies the current file over the backup first. Had the garbled file still been in
  // place, it would have replaced the only good copy.
  EXPECT_EQ(ReadFileBytes(Backup()), goodCopy);
}

TEST_F(ConfigLoadSaveTest, BothGarbledGiveCleanDefaultsOnceAndTheLogEntry) {
  // A body that breaks off after an allowed pattern and one user: nothing of it may stay.
  BodyWriter w;
  // Three users are announced, but the body holds one whole record and the first text of a second.
  // It is packed with the right key, so deciphering and inflating succeed and the failure comes
  // only while the items are read.
  w.ServerValues("10.0.0.*").Count(3).Text("half").Text("").Text("pw").Text("").U8(0).U16(5).Text("Adm");
  WriteFileBytes(File(), PackFile(42600, w.Take()));
  WriteFileBytes(Backup(), {1, 2, 3});

  Config.LoadFromFile();
  ExpectDefaults(Config);
  ASSERT_EQ(Log.Entries.size(), 1u);
  EXPECT_EQ(Log.Entries[0].Category, 2);
  EXPECT_EQ(Log.Entries[0].EventType, 14);
  EXPECT_EQ(Log.Entries[0].Message,
            "Configuration file corrupted or invalid, server starting using default settings");
  EXPECT_FALSE(Config.GetChanged());
}

TEST_F(ConfigLoadSaveTest, UnreadableShortAndWronglyKeyedFilesAreCorrupt) {
  Config.LoadFromFile();
  ASSERT_TRUE(Config.AddUser("x", "", "", false, 1));
  const std::vector<Byte> good = ReadFileBytes(File());
  // In order: an empty file, one too short for the 8-byte version, a version with no body, and a
  // sound body enciphered under a different password.
  const std::vector<std::vector<Byte>> bad = {
      {}, {0x68, 0xA6}, std::vector<Byte>(good.begin(), good.begin() + 8),
      PackFile(42600, UnpackFile(good).Body, "another password")};
  for (const auto& bytes : bad) {
    WriteFileBytes(File(), bytes);
    // Without a copy to recover from, each bad file has to end in defaults.
    OsDeleteFile(Backup());
    RecordingLog log;
    auto loaded = Reload(log);
    EXPECT_EQ(Names(*loaded), "Admin");
    EXPECT_EQ(log.Entries.size(), 1u);
  }
}

TEST_F(ConfigLoadSaveTest, FailedSaveIsReportedAndKeepsTheOldFile) {
  // The switch is shared with every file the factory makes, so flipping it here also affects files
  // created later. It stays off until two saves have produced both a file and a copy.
  auto fail = std::make_shared<bool>(false);
  Config.SetFileFactory([fail] { return std::make_unique<FailingFile>(fail); });
  Config.LoadFromFile();
  ASSERT_TRUE(Config.AddUser("kept", "", "", false, 1));
  ASSERT_TRUE(Config.AddUser("kept2", "", "", false, 1));
  const std::vector<Byte> file = ReadFileBytes(File());
  const std::vector<Byte> copy = ReadFileBytes(Backup());

  *fail = true;
  try {
    Config.AddUser("lost?", "", "", false, 1);
    FAIL() << "the failed save was not reported";
  } catch (const EConfigSaveError& e) {
    // rfind with position 0 tests for a prefix, leaving the reason after the dash open.
    EXPECT_EQ(std::string(e.what()).rfind("Server could not save configuration file to disk - ", 0), 0u);
  }
  ASSERT_EQ(Log.Entries.size(), 1u);
  EXPECT_EQ(Log.Entries[0].EventType, 14);
  EXPECT_EQ(ReadFileBytes(File()), file);
  // The copy holds only "kept" while the file also holds "kept2", so a save that refreshed the
  // copy before its write failed would show here.
  EXPECT_EQ(ReadFileBytes(Backup()), copy);
  EXPECT_FALSE(OsFileExists(Config.GetTempFileName()));
  EXPECT_EQ(Names(Config), "Admin,kept,kept2,lost?");  // the change stays in memory

  *fail = false;
  // No new change is made first, so this works only if the failed save left its change pending.
  Config.SaveToFile();
  RecordingLog log;
  EXPECT_EQ(Names(*Reload(log)), "Admin,kept,kept2,lost?");
}

TEST_F(ConfigLoadSaveTest, SaveInterruptedBetweenItsRenamesIsTakenUpAtTheNextStart) {
  Config.LoadFromFile();
  ASSERT_TRUE(Config.AddUser("finished", "", "", false, 1));
  // Recreates the moment when the new content is complete under the temporary name but nothing
  // stands under the real one.
  ASSERT_TRUE(OsRenameFile(File(), Config.GetTempFileName()));
  RecordingLog log;
  auto loaded = Reload(log);
  EXPECT_EQ(Names(*loaded), "Admin,finished");
  EXPECT_TRUE(log.Entries.empty());
  EXPECT_TRUE(OsFileExists(File()));
}

TEST_F(ConfigLoadSaveTest, ConfigPasswordKeysTheFile) {
  const TMD5Digest defaultKey = MD5DigestOfString("quarnivelto");
  EXPECT_EQ(Config.GetConfigKey(), defaultKey);
  Config.SetConfigPassword("QUARNIVELTO");
  // The built-in password is matched without regard to case, whereas "Secret" below is digested
  // exactly as typed.
  EXPECT_EQ(Config.GetConfigKey(), defaultKey);
  EXPECT_EQ(Config.GetConfigPassword(), "quarnivelto");
  Config.SetConfigPassword("");
  EXPECT_EQ(Config.GetConfigKey(), defaultKey);

  Config.SetConfigPassword("Secret");
  EXPECT_EQ(Config.GetConfigKey(), MD5DigestOfString("Secret"));
  Config.LoadFromFile();
  ASSERT_TRUE(Config.AddUser("s", "", "", false, 1));
  // Unpacking throws if the deciphered bytes are not a zlib stream, so getting through shows which
  // key was used.
  EXPECT_NO_THROW(UnpackFile(ReadFileBytes(File()), "Secret"));

  RecordingLog log;
  auto keyed = std::make_unique<TConfiguration>(log.Sink());
  keyed->SetFileName(Folder / "server.cfg");
  // The password must be set before loading, since the key is needed to decipher the body.
  keyed->SetConfigPassword("Secret");
  keyed->LoadFromFile();
  EXPECT_EQ(Names(*keyed), "Admin,s");
  EXPECT_TRUE(log.Entries.empty());
}

TEST_F(ConfigLoadSaveTest, TempDirectoryIsCreatedOrFallsBack) {
  Config.LoadFromFile();
  TServerConfigValues v;
  // Reads the current values first, so that writing them back alters the temp directory alone.
  Config.GetServerConfig(v, nullptr, nullptr);
  // Neither "deep" nor "temp" exists yet, so two levels have to be created.
  v.TempDirectory = Folder / "deep" + OS_PATH_DELIMITER + "temp";
  Config.SetServerConfig(v, nullptr, nullptr);
  Config.CheckTempDirectory();
  EXPECT_TRUE(OsDirectoryExists(Folder / "deep" + OS_PATH_DELIMITER + "temp"));

  // An ordinary file where the parent directory should be makes creation impossible, which forces
  // the fallback to the system's temp directory.
  WriteFileBytes(Folder / "plain", {1});
  v.TempDirectory = Folder / "plain" + OS_PATH_DELIMITER + "temp";
  Config.SetServerConfig(v, nullptr, nullptr);
  Config.CheckTempDirectory();
  EXPECT_EQ(Config.GetTempDirectory(), GetTempDirectory());
}

}  // namespace
