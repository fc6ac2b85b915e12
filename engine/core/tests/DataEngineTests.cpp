#include <gtest/gtest.h>

#include "engine/core/DataEngine.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/testsupport/FileResultChecks.h"

namespace {

TEST(DataEngine, FreshEngineHasEveryDefault) {
  TDataEngine e;
  EXPECT_FALSE(e.Active);
  EXPECT_FALSE(e.ServerEngine);
  EXPECT_FALSE(e.Server);
  EXPECT_EQ(e.LastOSError, 0);
  EXPECT_EQ(e.LastSocketError, 0);
  const std::pair<const String*, const char*> extensions[] = {
      {&e.TableDataExtension, ".dat"},        {&e.TableIndexExtension, ".idx"},
      {&e.TableBlobExtension, ".blb"},        {&e.TableDataBackupExtension, ".dbk"},
      {&e.TableIndexBackupExtension, ".ibk"}, {&e.TableBlobBackupExtension, ".bbk"},
      {&e.TableDataUpgradeExtension, ".dup"}, {&e.TableIndexUpgradeExtension, ".iup"},
      {&e.TableBlobUpgradeExtension, ".bup"}, {&e.TableDataTempExtension, ".dat"},
      {&e.TableIndexTempExtension, ".idx"},   {&e.TableBlobTempExtension, ".blb"}};
  for (const auto& [field, value] : extensions) EXPECT_EQ(*field, value);
  EXPECT_EQ(e.MaxTableDataBufferSize, 32768u);
  EXPECT_EQ(e.MaxTableDataBufferCount, 8192u);
  EXPECT_EQ(e.MaxTableIndexBufferSize, 65536u);
  EXPECT_EQ(e.MaxTableIndexBufferCount, 8192u);
  EXPECT_EQ(e.MaxTableBlobBufferSize, 32768u);
  EXPECT_EQ(e.MaxTableBlobBufferCount, 8192u);
  EXPECT_EQ(e.TableReadLockWaitTime, 3);
  EXPECT_EQ(e.TableReadLockRetryCount, 32768);
  EXPECT_EQ(e.TableWriteLockWaitTime, 3);
  EXPECT_EQ(e.TableWriteLockRetryCount, 32768);
  EXPECT_EQ(e.TableTransLockWaitTime, 3);
  EXPECT_EQ(e.TableTransLockRetryCount, 32768);
  EXPECT_EQ(e.TableMaxReadLockCount, 100);
  EXPECT_EQ(e.TableFilterIndexThreshhold, 1);
  EXPECT_FALSE(e.CreateTempTablesInDatabase);
  EXPECT_FALSE(e.LargeFileSupport);
  EXPECT_EQ(e.LockFileName, "zdb.lck");
  EXPECT_EQ(e.Signature, "HDPEDL_TOX");
  EXPECT_EQ(DigestToHex(e.SignatureDigest), "c044c61453a4cbeabac97c1020ef86a7");
  EXPECT_EQ(e.SessionCount(), 0);
}

TEST(DataEngine, SetSignatureStoresItsDigest) {
  TDataEngine e;
  e.SetSignature("abc");
  EXPECT_EQ(e.Signature, "abc");
  EXPECT_EQ(DigestToHex(e.SignatureDigest), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(DataEngine, LockGeometryInBothModes) {
  TDataEngine normal;
  normal.Activate("x.lck");
  EXPECT_TRUE(normal.Active);
  EXPECT_EQ(normal.LockFileName, "x.lck");
  EXPECT_EQ(normal.MaxTableFileSize, 4000000000LL);
  EXPECT_EQ(normal.MaxRecordNumber, 200000000);
  EXPECT_EQ(normal.LockFileTop, 4294967295LL);
  EXPECT_EQ(normal.DataFileLockTop, 4294967295LL);
  EXPECT_EQ(normal.DatabaseRegionBase, 4294901760LL);
  EXPECT_EQ(normal.TableReadRegionBase, 4294897664LL);
  EXPECT_EQ(normal.TableWriteRegionBase, 4294897664LL);
  EXPECT_EQ(normal.SemaphoreBase, 4094967295LL);
  EXPECT_EQ(normal.AllTablesRegionSize, 4096LL * 65535);
  EXPECT_EQ(normal.DatabaseRegionSize, 65535);
  EXPECT_EQ(normal.TableSlotCount, 4096);
  EXPECT_EQ(normal.TableReadRegionSize, 65535);
  EXPECT_EQ(normal.TableWriteRegionSize, 65535);
  EXPECT_EQ(normal.MaxSemaphores, 1024);

  TDataEngine large;
  large.SetLargeFileSupport(true);
  large.Activate("zdb.lck");
  EXPECT_EQ(large.MaxTableFileSize, 128000000000LL);
  EXPECT_EQ(large.MaxRecordNumber, 1000000000);
  EXPECT_EQ(large.LockFileTop, INT64_MAX);
  EXPECT_EQ(large.DatabaseRegionBase, 9223372036854710272LL);
  EXPECT_EQ(large.TableReadRegionBase, 9223372036854706176LL);
  EXPECT_EQ(large.TableWriteRegionBase, 9223372036854706176LL);
  EXPECT_EQ(large.SemaphoreBase, 9223372035854775807LL);

  large.Deactivate();
  EXPECT_FALSE(large.Active);
}

TEST(DataEngine, SettingsRefusedWhileActive) {
  TDataEngine e;
  e.Activate("zdb.lck");
  const auto expectRefused = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no refusal";
    } catch (const EEngineSettingError& err) {
      EXPECT_EQ(err.Message(), "Cannot perform this operation when the engine is active");
    }
  };
  expectRefused([&] { e.SetMaxTableDataBufferSize(100000); });
  expectRefused([&] { e.SetTableMaxReadLockCount(5); });
  expectRefused([&] { e.SetLargeFileSupport(true); });
  expectRefused([&] { e.SetEngineSignature("x"); });
  expectRefused([&] { e.SetExtension(&TDataEngine::TableDataExtension, ".xyz"); });
  EXPECT_EQ(e.MaxTableDataBufferSize, 32768u);
  EXPECT_EQ(e.TableDataExtension, ".dat");
  e.Deactivate();
  e.SetExtension(&TDataEngine::TableDataExtension, ".xyz");
  EXPECT_EQ(e.TableDataExtension, ".xyz");
}

TEST(DataEngine, SettingClamps) {
  TDataEngine e;
  struct Case {
    void (TDataEngine::*set)(Cardinal);
    Cardinal TDataEngine::*field;
    Cardinal minimum;
  };
  const Case cases[] = {
      {&TDataEngine::SetMaxTableDataBufferSize, &TDataEngine::MaxTableDataBufferSize, 8192},
      {&TDataEngine::SetMaxTableDataBufferCount, &TDataEngine::MaxTableDataBufferCount, 16},
      {&TDataEngine::SetMaxTableIndexBufferSize, &TDataEngine::MaxTableIndexBufferSize, 32768},
      {&TDataEngine::SetMaxTableIndexBufferCount, &TDataEngine::MaxTableIndexBufferCount, 8},
      {&TDataEngine::SetMaxTableBlobBufferSize, &TDataEngine::MaxTableBlobBufferSize, 8192},
      {&TDataEngine::SetMaxTableBlobBufferCount, &TDataEngine::MaxTableBlobBufferCount, 32},
  };
  for (const Case& c : cases) {
    (e.*c.set)(0);
    EXPECT_EQ(e.*c.field, c.minimum);
    (e.*c.set)(c.minimum - 1);
    EXPECT_EQ(e.*c.field, c.minimum);
    (e.*c.set)(c.minimum + 1);
    EXPECT_EQ(e.*c.field, c.minimum + 1);
  }
  e.SetTableFilterIndexThreshhold(100);
  EXPECT_EQ(e.TableFilterIndexThreshhold, 100);
  e.SetTableFilterIndexThreshhold(101);  // ignored
  EXPECT_EQ(e.TableFilterIndexThreshhold, 100);
  e.SetTableMaxReadLockCount(0);  // ignored
  EXPECT_EQ(e.TableMaxReadLockCount, 100);
  e.SetTableMaxReadLockCount(1);
  EXPECT_EQ(e.TableMaxReadLockCount, 1);
}

TEST(DataEngine, TableVersions) {
  const char* texts[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  for (Byte v = 0; v <= 6; ++v) {
    EXPECT_TRUE(TDataEngine::IsKnownTableVersion(v));
    EXPECT_EQ(TDataEngine::GetTableVersionText(v), texts[v]);
  }
  for (int v : {7, 8, 255}) {
    EXPECT_FALSE(TDataEngine::IsKnownTableVersion(static_cast<Byte>(v)));
    EXPECT_EQ(TDataEngine::GetTableVersionText(static_cast<Byte>(v)), "");
  }
}

TEST(DataEngine, OSErrorMap) {
  const std::pair<Cardinal, Word> cases[] = {
      {2, 11010},  {3, 11010},  {4, 11012},  {5, 11013},  {32, 11013}, {65, 11013}, {183, 11013},
      {6, 11014},  {8, 11016},  {14, 11016}, {15, 11023}, {17, 11025}, {0, 11047},  {1, 11047},
      {7, 11047},  {16, 11047}, {112, 11047}, {0xFFFFFFFF, 11047}};
  TDataEngine e;
  for (const auto& [os, code] : cases) {
    EXPECT_EQ(TDataEngine::OSErrorToEngineCode(os), code) << os;
    EXPECT_EQ(e.RecordOSError(os), code);
    EXPECT_EQ(e.LastOSError, code);
  }
}

// Sessions are owned through the disposer their creator registers.
struct FakeSessionLog {
  static inline std::vector<int> freed;
};

TEST(DataEngine, SessionListFreesLastFirstAndIgnoresStrangers) {
  FakeSessionLog::freed.clear();
  int ids[3] = {1, 2, 3};
  auto* s = reinterpret_cast<TDataSession*>(ids);
  auto dispose = [](TDataSession* p) { FakeSessionLog::freed.push_back(*reinterpret_cast<int*>(p)); };
  {
    TDataEngine e;
    for (int i = 0; i < 3; ++i) e.AddSession(reinterpret_cast<TDataSession*>(&ids[i]), dispose);
    EXPECT_EQ(e.SessionCount(), 3);
    int stranger = 9;
    e.FreeSession(reinterpret_cast<TDataSession*>(&stranger));
    EXPECT_EQ(e.SessionCount(), 3);
    EXPECT_TRUE(FakeSessionLog::freed.empty());
    e.FreeSession(reinterpret_cast<TDataSession*>(&ids[1]));
    EXPECT_EQ(FakeSessionLog::freed, std::vector<int>({2}));
    EXPECT_FALSE(e.HasSession(reinterpret_cast<TDataSession*>(&ids[1])));
    EXPECT_EQ(e.GetSession(0), s);
  }
  EXPECT_EQ(FakeSessionLog::freed, std::vector<int>({2, 3, 1}));
}

TEST(DataEngine, DeactivatingTheProcessEngineDropsInMemoryFiles) {
  TDataEngine* engine = Engine();
  // Other tests of this program may have left the process engine active.
  if (engine->Active) engine->Deactivate();
  TBaseFile* file = nullptr;
  const Integer handle = ValueOf(FileRegistry().CreateFile("Memory\\gone.dat", true, file, false, false));
  ASSERT_GT(handle, 0);
  ExpectOk(FileRegistry().CloseFile(file, true, handle));
  engine->Activate("zdb.lck");
  EXPECT_TRUE(FileRegistry().FileExists("Memory\\gone.dat", true));
  engine->Deactivate();
  EXPECT_FALSE(FileRegistry().FileExists("Memory\\gone.dat", true));
  EXPECT_EQ(FileRegistry().FileCount(true), 0);
  engine->Activate("zdb.lck");
  EXPECT_FALSE(FileRegistry().FileExists("Memory\\gone.dat", true));
  engine->Deactivate();

  // Another engine object leaves the process's registry alone.
  const Integer again = ValueOf(FileRegistry().CreateFile("Memory\\kept.dat", true, file, false, false));
  ASSERT_GT(again, 0);
  ExpectOk(FileRegistry().CloseFile(file, true, again));
  TDataEngine other;
  other.Activate("zdb.lck");
  other.Deactivate();
  EXPECT_TRUE(FileRegistry().FileExists("Memory\\kept.dat", true));
  ExpectOk(FileRegistry().DeleteFile("Memory\\kept.dat", true));
}

TEST(DataEngine, ProcessEngineIsOneObject) {
  EXPECT_NE(Engine(), nullptr);
  EXPECT_EQ(Engine(), Engine());
}

TEST(DataEngine, LocalesAreForwardedAndFreed) {
  TDataEngine e;
  e.LoadLocales();
  EXPECT_TRUE(e.LocaleExists("ANSI Standard"));
  EXPECT_EQ(e.GetLocaleId("ANSI Standard"), 0u);
  EXPECT_TRUE(e.IsValidLocale(0));
  EXPECT_NE(e.GetLocaleCharOrder(0), nullptr);
  e.FreeLocales();
  EXPECT_EQ(e.GetLocales().Count(), 0);
}

}  // namespace
