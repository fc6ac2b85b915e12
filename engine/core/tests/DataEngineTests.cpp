/*
 * Checks the engine object by itself: its defaults, the lock offsets it has after activation,
 * which settings it refuses or clamps, how it maps operating system errors, and how it handles
 * sessions and locales. Most tests make an engine of their own, so they start from defaults and
 * share nothing. Settings have to be made before Activate, since an active engine refuses them.
 * Engine() instead returns one object for the whole process, and its deactivation also clears the
 * in-memory files of the process's file registry, which other engine objects leave alone.
 */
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
  const TEngineOptions& options = e.GetOptions();
  const TEngineLimits& limits = e.GetLimits();
  // Pairs of field address and expected value let one loop check all twelve. Temporary tables have
  // the same extensions as ordinary ones by default.
  const std::pair<const String*, const char*> extensions[] = {
      {&options.TableDataExtension, ".dat"},        {&options.TableIndexExtension, ".idx"},
      {&options.TableBlobExtension, ".blb"},        {&options.TableDataBackupExtension, ".dbk"},
      {&options.TableIndexBackupExtension, ".ibk"}, {&options.TableBlobBackupExtension, ".bbk"},
      {&options.TableDataUpgradeExtension, ".dup"}, {&options.TableIndexUpgradeExtension, ".iup"},
      {&options.TableBlobUpgradeExtension, ".bup"}, {&options.TableDataTempExtension, ".dat"},
      {&options.TableIndexTempExtension, ".idx"},   {&options.TableBlobTempExtension, ".blb"}};
  for (const auto& [field, value] : extensions) EXPECT_EQ(*field, value);
  EXPECT_EQ(limits.MaxTableDataBufferSize, 32768u);
  EXPECT_EQ(limits.MaxTableDataBufferCount, 8192u);
  EXPECT_EQ(limits.MaxTableIndexBufferSize, 65536u);
  EXPECT_EQ(limits.MaxTableIndexBufferCount, 8192u);
  EXPECT_EQ(limits.MaxTableBlobBufferSize, 32768u);
  EXPECT_EQ(limits.MaxTableBlobBufferCount, 8192u);
  EXPECT_EQ(limits.TableReadLockWaitTime, 3);
  EXPECT_EQ(limits.TableReadLockRetryCount, 32768);
  EXPECT_EQ(limits.TableWriteLockWaitTime, 3);
  EXPECT_EQ(limits.TableWriteLockRetryCount, 32768);
  EXPECT_EQ(limits.TableTransLockWaitTime, 3);
  EXPECT_EQ(limits.TableTransLockRetryCount, 32768);
  EXPECT_EQ(limits.TableMaxReadLockCount, 100);
  EXPECT_EQ(limits.TableFilterIndexThreshhold, 1);
  EXPECT_FALSE(options.CreateTempTablesInDatabase);
  EXPECT_FALSE(limits.LargeFileSupport);
  EXPECT_EQ(options.LockFileName, "zdb.lck");
  EXPECT_EQ(e.GetSignature(), "HDPEDL_TOX");
  EXPECT_EQ(DigestToHex(options.SignatureDigest), "c044c61453a4cbeabac97c1020ef86a7");
  EXPECT_EQ(e.SessionCount(), 0);
}

TEST(DataEngine, SetSignatureStoresItsDigest) {
  TDataEngine e;
  e.SetSignature("abc");
  EXPECT_EQ(e.GetSignature(), "abc");
  // This is the well-known MD5 result for abc, so the digest is plain MD5 over the signature's
  // characters.
  EXPECT_EQ(DigestToHex(e.GetOptions().SignatureDigest), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(DataEngine, LockGeometryInBothModes) {
  TDataEngine normal;
  normal.Activate("x.lck");
  EXPECT_TRUE(normal.Active);
  const TEngineLimits& geometry = normal.GetLimits();
  EXPECT_EQ(normal.GetOptions().LockFileName, "x.lck");
  // Table data ends at 4000000000, below the semaphore base of 4094967295 and the record locks
  // above it, so those lock bytes lie beyond the data.
  EXPECT_EQ(geometry.MaxTableFileSize, 4000000000LL);
  EXPECT_EQ(geometry.MaxRecordNumber, 200000000);
  EXPECT_EQ(geometry.LockFileTop, 4294967295LL);
  EXPECT_EQ(geometry.DataFileLockTop, 4294967295LL);
  // The regions are stacked downwards from the top of the lock file: 4294967295 - 65535 =
  // 4294901760 for the database region, and 4096 less, 4294897664, for the table regions.
  EXPECT_EQ(geometry.DatabaseRegionBase, 4294901760LL);
  EXPECT_EQ(geometry.TableReadRegionBase, 4294897664LL);
  EXPECT_EQ(geometry.TableWriteRegionBase, 4294897664LL);
  // This lies MaxRecordNumber below the data file's lock top: 4294967295 - 200000000 = 4094967295.
  // The range between the two is left to the record locks.
  EXPECT_EQ(geometry.SemaphoreBase, 4094967295LL);
  EXPECT_EQ(geometry.AllTablesRegionSize, 4096LL * 65535);
  EXPECT_EQ(geometry.DatabaseRegionSize, 65535);
  EXPECT_EQ(geometry.TableSlotCount, 4096);
  EXPECT_EQ(geometry.TableReadRegionSize, 65535);
  EXPECT_EQ(geometry.TableWriteRegionSize, 65535);
  EXPECT_EQ(geometry.MaxSemaphores, 1024);

  TDataEngine large;
  // Must come before Activate: an active engine refuses this setting, and the offsets checked
  // below depend on it.
  large.SetLargeFileSupport(true);
  large.Activate("zdb.lck");
  const TEngineLimits& largeGeometry = large.GetLimits();
  EXPECT_EQ(largeGeometry.MaxTableFileSize, 128000000000LL);
  EXPECT_EQ(largeGeometry.MaxRecordNumber, 1000000000);
  EXPECT_EQ(largeGeometry.LockFileTop, INT64_MAX);
  // The same steps as above from the higher top: INT64_MAX less 65535, and then less another 4096
  // for the table regions.
  EXPECT_EQ(largeGeometry.DatabaseRegionBase, 9223372036854710272LL);
  EXPECT_EQ(largeGeometry.TableReadRegionBase, 9223372036854706176LL);
  EXPECT_EQ(largeGeometry.TableWriteRegionBase, 9223372036854706176LL);
  EXPECT_EQ(largeGeometry.SemaphoreBase, 9223372035854775807LL);

  large.Deactivate();
  EXPECT_FALSE(large.Active);
}

TEST(DataEngine, SettingsRefusedWhileActive) {
  TDataEngine e;
  e.Activate("zdb.lck");
  // A call that returns normally is reported as a failure. An exception of another type passes
  // through the lambda and fails the test too.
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
  expectRefused([&] { e.SetExtension(&TEngineOptions::TableDataExtension, ".xyz"); });
  // A refused call must leave the old value in place. The same extension change goes through once
  // the engine is inactive.
  EXPECT_EQ(e.GetLimits().MaxTableDataBufferSize, 32768u);
  EXPECT_EQ(e.GetOptions().TableDataExtension, ".dat");
  e.Deactivate();
  e.SetExtension(&TEngineOptions::TableDataExtension, ".xyz");
  EXPECT_EQ(e.GetOptions().TableDataExtension, ".xyz");
}

TEST(DataEngine, SettingClamps) {
  TDataEngine e;
  // Ties a setter to the field it writes and to that field's lowest value, so one loop can run the
  // same three checks on each.
  struct Case {
    void (TDataEngine::*set)(Cardinal);
    Cardinal TEngineLimits::*field;
    Cardinal minimum;
  };
  const Case cases[] = {
      {&TDataEngine::SetMaxTableDataBufferSize, &TEngineLimits::MaxTableDataBufferSize, 8192},
      {&TDataEngine::SetMaxTableDataBufferCount, &TEngineLimits::MaxTableDataBufferCount, 16},
      {&TDataEngine::SetMaxTableIndexBufferSize, &TEngineLimits::MaxTableIndexBufferSize, 32768},
      {&TDataEngine::SetMaxTableIndexBufferCount, &TEngineLimits::MaxTableIndexBufferCount, 8},
      {&TDataEngine::SetMaxTableBlobBufferSize, &TEngineLimits::MaxTableBlobBufferSize, 8192},
      {&TDataEngine::SetMaxTableBlobBufferCount, &TEngineLimits::MaxTableBlobBufferCount, 32},
  };
  // Values below the minimum are raised to it, and others are kept without rounding. For a minimum
  // of 8192, the inputs 0, 8191 and 8193 give 8192, 8192 and 8193.
  for (const Case& c : cases) {
    (e.*c.set)(0);
    EXPECT_EQ(e.GetLimits().*c.field, c.minimum);
    (e.*c.set)(c.minimum - 1);
    EXPECT_EQ(e.GetLimits().*c.field, c.minimum);
    (e.*c.set)(c.minimum + 1);
    EXPECT_EQ(e.GetLimits().*c.field, c.minimum + 1);
  }
  // Unlike the buffer settings, these two ignore a value out of range instead of raising or
  // lowering it. After 100, a call with 101 leaves 100.
  e.SetTableFilterIndexThreshhold(100);
  EXPECT_EQ(e.GetLimits().TableFilterIndexThreshhold, 100);
  e.SetTableFilterIndexThreshhold(101);  // ignored
  EXPECT_EQ(e.GetLimits().TableFilterIndexThreshhold, 100);
  e.SetTableMaxReadLockCount(0);  // ignored
  EXPECT_EQ(e.GetLimits().TableMaxReadLockCount, 100);
  e.SetTableMaxReadLockCount(1);
  EXPECT_EQ(e.GetLimits().TableMaxReadLockCount, 1);
}

TEST(DataEngine, TableVersions) {
  // The index is the table version number, so version 0 reads 1.00 and version 6 reads 4.00.
  const char* texts[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  for (Byte v = 0; v <= 6; ++v) {
    EXPECT_TRUE(TDataEngine::IsKnownTableVersion(v));
    EXPECT_EQ(TDataEngine::GetTableVersionText(v), texts[v]);
  }
  // Covers the first number past the known range and the largest Byte. An unknown version gives an
  // empty text and no error.
  for (int v : {7, 8, 255}) {
    EXPECT_FALSE(TDataEngine::IsKnownTableVersion(static_cast<Byte>(v)));
    EXPECT_EQ(TDataEngine::GetTableVersionText(static_cast<Byte>(v)), "");
  }
}

TEST(DataEngine, OSErrorMap) {
  // Several system errors share one engine code, as 5, 32, 65 and 183 do. Numbers without a code
  // of their own fall to 11047, including 0 and the largest Cardinal.
  const std::pair<Cardinal, Word> cases[] = {
      {2, 11010},  {3, 11010},  {4, 11012},  {5, 11013},  {32, 11013}, {65, 11013}, {183, 11013},
      {6, 11014},  {8, 11016},  {14, 11016}, {15, 11023}, {17, 11025}, {0, 11047},  {1, 11047},
      {7, 11047},  {16, 11047}, {112, 11047}, {0xFFFFFFFF, 11047}};
  TDataEngine e;
  for (const auto& [os, code] : cases) {
    EXPECT_EQ(TDataEngine::OSErrorToEngineCode(os), code) << os;
    EXPECT_EQ(e.RecordOSError(os), code);
    // LastOSError keeps the mapped engine code, not the number the system gave.
    EXPECT_EQ(e.LastOSError, code);
  }
}

// Sessions are owned through the disposer their creator registers.
struct FakeSessionLog {
  // Static because the disposer captures nothing and needs a fixed place to write to. The test
  // clears it first, since it outlives a single run.
  static inline std::vector<int> freed;
};

TEST(DataEngine, SessionListFreesLastFirstAndIgnoresStrangers) {
  FakeSessionLog::freed.clear();
  int ids[3] = {1, 2, 3};
  // The addresses of plain integers play the sessions here, and the disposer reads the number back
  // to log which one was freed.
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
  // Session 2 was freed by hand. The engine's destructor then disposes of the rest from the end of
  // the list, 3 before 1.
  EXPECT_EQ(FakeSessionLog::freed, std::vector<int>({2, 3, 1}));
}

TEST(DataEngine, DeactivatingTheProcessEngineDropsInMemoryFiles) {
  TDataEngine* engine = Engine();
  // Other tests of this program may have left the process engine active.
  if (engine->Active) engine->Deactivate();
  TBaseFile* file = nullptr;
  const Integer handle = ValueOf(FileRegistry().CreateFile("Memory\\gone.dat", {.InMemory = true}, file));
  ASSERT_GT(handle, 0);
  // An in-memory file stays in the registry after its last close, so the test can look for it
  // later by name.
  ExpectOk(FileRegistry().CloseFile(file, true, handle));
  engine->Activate("zdb.lck");
  EXPECT_TRUE(FileRegistry().FileExists("Memory\\gone.dat", true));
  // The file was made before activation and survives Activate; it is this call that removes it.
  // The next activation must not bring it back.
  engine->Deactivate();
  EXPECT_FALSE(FileRegistry().FileExists("Memory\\gone.dat", true));
  EXPECT_EQ(FileRegistry().FileCount(true), 0);
  engine->Activate("zdb.lck");
  EXPECT_FALSE(FileRegistry().FileExists("Memory\\gone.dat", true));
  engine->Deactivate();

  // Another engine object leaves the process's registry alone.
  const Integer again = ValueOf(FileRegistry().CreateFile("Memory\\kept.dat", {.InMemory = true}, file));
  ASSERT_GT(again, 0);
  ExpectOk(FileRegistry().CloseFile(file, true, again));
  TDataEngine other;
  other.Activate("zdb.lck");
  other.Deactivate();
  EXPECT_TRUE(FileRegistry().FileExists("Memory\\kept.dat", true));
  // The registry belongs to the process, so without this the file would still be there for later
  // tests.
  ExpectOk(FileRegistry().DeleteFile("Memory\\kept.dat", true));
}

TEST(DataEngine, ProcessEngineIsOneObject) {
  EXPECT_NE(Engine(), nullptr);
  EXPECT_EQ(Engine(), Engine());
}

TEST(DataEngine, LocalesAreForwardedAndFreed) {
  TDataEngine e;
  // The locale calls work on an engine that was never activated, but the list has to be loaded
  // first.
  e.LoadLocales();
  EXPECT_TRUE(e.LocaleExists("ANSI Standard"));
  EXPECT_EQ(e.GetLocaleId("ANSI Standard"), 0u);
  EXPECT_TRUE(e.IsValidLocale(0));
  EXPECT_NE(e.GetLocaleCharOrder(0), nullptr);
  e.FreeLocales();
  EXPECT_EQ(e.GetLocales().Count(), 0);
}

}  // namespace
