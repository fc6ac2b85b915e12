/*
 * Exercises data directories, tables, locks, transactions and remote requests on real folders, on
 * the in-memory database and over a faked server link. A session opens directories, a directory
 * creates and opens tables, and a table opened for sharing carries a lock entry through which
 * sessions on the same folder see each other's locks. The lock tests therefore open one folder
 * from two sessions, so that the conflicts are real. The remote tests replace the link's exchange
 * with a callback that decodes the request and builds the reply, which lets them compare request
 * bodies byte for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/PathRoutines.h"
#include "platform/os/OsCallCounts.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/core/testsupport/SmallTable.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Format.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/TestDatabase.h"

namespace {

struct Db : TTestDatabase {
  using TTestDatabase::TTestDatabase;
  // The new table is closed and opened again, so the caller gets one that went through OpenTable
  // with the wanted sharing.
  TDataTable* Create(const String& name, bool exclusive = false) {
    TDataTable* t = Dir->CreateTable(name, "", exclusive, false, SmallTableParams(false));
    Dir->CloseTable(t);
    return Dir->OpenTable(name, "", {.Exclusive = exclusive});
  }
};

}  // namespace

TEST(DataDirectory, SharingNamesAndTempNames) {
  TDataSession session(ActiveEngine());
  TDataDirectory* m1 = session.OpenDataDirectory("Memory", "", false, false, false);
  // Names match ignoring case, so this returns the same object and raises UseCount to 2. It then
  // takes two closes to remove the directory from the session.
  TDataDirectory* m2 = session.OpenDataDirectory("MEMORY", "", false, false, false);
  EXPECT_EQ(m1, m2);
  EXPECT_EQ(m1->UseCount, 2);
  EXPECT_TRUE(m1->IsMemory());
  EXPECT_EQ(m1->GetDirectory(), "");
  session.CloseDataDirectory(m1, false);
  EXPECT_EQ(session.GetDatabases().size(), 1u);
  session.CloseDataDirectory(m1, false);
  EXPECT_TRUE(session.GetDatabases().empty());
  session.CloseDataDirectory(m1, false);  // ignored

  TestFolder folder;
  // Database names are cut to 60 characters, so 70 go in and 60 are stored.
  const String longName(70, 'n');
  TDataDirectory* d = session.OpenDataDirectory(longName, folder.Path(), false, false, false);
  EXPECT_EQ(d->GetDatabaseName(), String(60, 'n'));
  EXPECT_EQ(d->GetDisplayName(), folder.Path());
  // For a folder the path decides: another name with the same path gives the same directory. With
  // the last argument true a separate one is made all the same.
  EXPECT_EQ(session.OpenDataDirectory("other", folder.Path(), false, false, false), d);
  EXPECT_NE(session.OpenDataDirectory("other", folder.Path(), false, false, true), d);

  const String first = d->MakeTempTableName();
  // Five characters of prefix, the number 0 and the four of .dat make ten.
  ASSERT_EQ(first.size(), 10u);
  const String prefix = first.substr(0, 5);
  EXPECT_EQ(first, prefix + "0.dat");
  std::ofstream(folder / (prefix + "0.dat")).put('x');
  EXPECT_EQ(d->MakeTempTableName(), prefix + "1.dat");
  // Another directory of the process on the same folder (a server's sessions share one) names
  // its tables apart.
  TDataSession second(ActiveEngine());
  TDataDirectory* other = second.OpenDataDirectory("", folder.Path(), false, false, false);
  EXPECT_NE(other->MakeTempTableName().substr(0, 5), prefix);
  // The file holds a single byte, so existence goes by the file name and not by valid table
  // content.
  EXPECT_TRUE(d->TableExists(prefix + "0", false, false));
  EXPECT_FALSE(d->TableExists(prefix + "0", true, false));
}

// The names it makes are spelt one way by every maker: a temporary table's whole life asks for no
// listing of the folder, where a missing name would otherwise be searched for under other spellings.
TEST(DataDirectory, MadeTempTablesAreNeverSearchedFor) {
  TestFolder folder;
  TDataSession session(ActiveEngine());
  TDataDirectory* d = session.OpenDataDirectory("", folder.Path(), false, false, false);
  const String ext = ActiveEngine()->GetOptions().TableDataTempExtension;
  // Puts a foreign file at number 1 under this directory's own prefix, so the names made below
  // have to step over it.
  std::ofstream(folder / (d->MakeTempTableName().substr(0, 5) + "1" + ext)).put('x');
  OsSetCallCounting(true);
  // The guard switches counting off on every way out, an exception included, so later tests do not
  // run with it on.
  TScopeExit off([] { OsSetCallCounting(false); });
  // Only the difference from this snapshot is checked, so listings made by the setup above do not
  // matter.
  const OsCallCounts before = OsGetCallCounts();
  for (int round = 0; round < 2; ++round) {
    const String name = RemoveFileExt(d->MakeTempTableName(), ext);
    EXPECT_NE(name.back(), '1');  // taken by a file: the next name
    EXPECT_FALSE(d->TableExists(name, false, true));
    TDataTable* t = d->CreateTable(name, "", true, true, SmallTableParams(false));
    EXPECT_TRUE(OsFileExistsExact(folder / (name + ext)));
    EXPECT_TRUE(d->TableExists(name, false, true));
    d->CloseTable(t);
    d->DeleteTable(name, true);
    EXPECT_FALSE(OsFileExistsExact(folder / (name + ext)));
  }
  EXPECT_EQ((OsGetCallCounts() - before).Listings, 0u);
}

// Only what a temporary name's record vouches for goes, and only once nobody holds it.
TEST(DataDirectory, TheNextOpenRemovesRecordedLeftoverTempTables) {
  TestFolder folder;
  // As a killed process leaves them: 900 recorded, 901 not, 902 recorded but open
  // elsewhere, 903 a record whose table had already gone.
  // Work files likewise: an index file's copy and a restore's file recorded, one copy not,
  // and a restore's file whose maker still holds its record.
  for (const char* name : {"900.dat", "900.idx", "900.blb", "900.rbj", "900.tmr", "901.dat", "901.idx", "902.dat",
                           "902.idx", "902.tmr", "903.tmr", "t.ibk", "t.ibk.tmf", "u.ibk", "904.rst", "904.rst.tmf",
                           "905.rst", "905.rst.tmf"})
    std::ofstream(folder / name).put('x');
  // Open handles play a maker that is still alive: 902 is held by its data file, 905 by its
  // record. Even a read handle that denies nothing to others must keep the files from being
  // removed.
  OsFile holder, fileHolder;
  ASSERT_TRUE(holder.Open(folder / "902.dat", OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  ASSERT_TRUE(fileHolder.Open(folder / "905.rst.tmf", OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  TDataSession maker(ActiveEngine());
  TDataDirectory* d = maker.OpenDataDirectory("", folder.Path(), false, false, false);
  // The maker's own temporary table is closed here, but its directory stays open. The other
  // session must therefore leave both the table and its record alone.
  const String work = RemoveFileExt(d->MakeTempTableName(), ".dat");
  d->CloseTable(d->CreateTable(work, "", true, false, SmallTableParams(false)));
  {
    // The maker's open has already passed over the folder; this second one also meets the maker's
    // live work table.
    TDataSession other(ActiveEngine());
    other.OpenDataDirectory("", folder.Path(), false, false, false);
  }
  // The flag tells whether the file must survive. 901 and u.ibk have no record, 902 and 905 have a
  // holder, and the work table belongs to a directory that is still open.
  const std::pair<std::string, bool> expected[] = {
      {"900.dat", false}, {"900.idx", false}, {"900.blb", false}, {"900.rbj", false}, {"900.tmr", false},
      {"901.dat", true},  {"901.idx", true},  {"902.dat", true},  {"902.idx", true},  {"902.tmr", true},
      {"903.tmr", false}, {work + ".dat", true}, {work + ".tmr", true},
      {"t.ibk", false},   {"t.ibk.tmf", false}, {"u.ibk", true},  {"904.rst", false}, {"904.rst.tmf", false},
      {"905.rst", true},  {"905.rst.tmf", true}};
  for (const auto& [name, kept] : expected) EXPECT_EQ(OsFileExists(folder / name), kept) << name;

  // Its maker deletes it, and the record goes with it.
  d->DeleteTable(work);
  EXPECT_FALSE(OsFileExists(folder / (work + ".tmr")));
  // A database closed with its table still there leaves the record to the next open.
  const String left = RemoveFileExt(d->MakeTempTableName(), ".dat");
  d->CloseTable(d->CreateTable(left, "", true, false, SmallTableParams(false)));
  maker.CloseDataDirectory(d, false);
  EXPECT_TRUE(OsFileExists(folder / (left + ".tmr")));
  // With the handle gone the next open may take 902 too, while 901 still has no record and stays.
  holder.Close();
  {
    TDataSession next(ActiveEngine());
    next.OpenDataDirectory("", folder.Path(), false, false, false);
  }
  for (const std::string& name : {left + ".dat", left + ".tmr", std::string("902.dat"), std::string("902.tmr")})
    EXPECT_FALSE(OsFileExists(folder / name)) << name;
  EXPECT_TRUE(OsFileExists(folder / "901.dat"));
}

// A folder of result tables keeps a few records of gone tables open for the next names instead
// of creating and deleting one each time; they go with the folder's directory.
TEST(DataDirectory, RecordsOfGoneTempTablesServeTheNextNames) {
  TestFolder folder;
  TDataSession session(ActiveEngine());
  TDataDirectory* d = session.OpenDataDirectory("", folder.Path(), false, false, false);
  d->KeepTempRecordsForReuse();
  const String ext = ActiveEngine()->GetOptions().TableDataTempExtension;
  auto records = [&] {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) n += entry.path().extension() == ".tmr";
    return n;
  };
  std::vector<String> names;
  for (int i = 0; i < 6; ++i) {
    names.push_back(RemoveFileExt(d->MakeTempTableName(), ext));
    d->CloseTable(d->CreateTable(names.back(), "", true, true, SmallTableParams(false)));
  }
  for (const String& name : names) {
    d->DeleteTable(name, true);
    EXPECT_FALSE(d->TableExists(name, false, true)) << name;
  }
  // Six tables were made and deleted, but only four records remain: that is the most the directory
  // keeps for reuse, and the other two went with their tables.
  EXPECT_EQ(records(), 4u);
  // The kept ones are taken again before any new one is made, and only by one table at a time.
  const String again = RemoveFileExt(d->MakeTempTableName(), ext);
  // The kept records belong to the first four tables deleted, so the new name must be among the
  // first four in names.
  EXPECT_NE(std::find(names.begin(), names.begin() + 4, again), names.begin() + 4) << again;
  // The name just handed out counts as taken, although no table exists under it yet, so this call
  // gets another. The number of records stays at four because taking a kept one creates no file.
  EXPECT_NE(RemoveFileExt(d->MakeTempTableName(), ext), again);
  EXPECT_EQ(records(), 4u);
  TDataTable* t = d->CreateTable(again, "", true, true, SmallTableParams(false));
  EXPECT_TRUE(d->TableExists(again, false, true));
  d->CloseTable(t);
  d->DeleteTable(again, true);
  // Closing has to remove the free records and also that of the second name, which was made above
  // but never used for a table.
  session.CloseDataDirectory(d, false);
  EXPECT_EQ(records(), 0u);
}

TEST(DataTable, OpenCloseAndLockEntries) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* shared = db.Create("shared");
  EXPECT_NE(shared->GetLockEntry(), nullptr);
  EXPECT_EQ(shared->GetUseCount(), 1);
  // The shared open already has the table, so an exclusive open must fail with an access error
  // instead of returning the same object.
  EXPECT_EQ(EngineErrorCodeOf([&] { db.Dir->OpenTable("shared", "", {.Exclusive = true}); }), ZDB_OSEACCES);
  TDataTable* excl = db.Create("excl", true);
  // A table opened exclusively gets no lock entry, neither on itself nor among the directory's
  // locks.
  EXPECT_EQ(excl->GetLockEntry(), nullptr);
  EXPECT_EQ(db.Dir->GetLocks()->FindTableLocks("excl"), nullptr);

  // A deleted index file is made again and flagged.
  db.Dir->CloseTable(excl);
  std::remove((folder / "excl.idx").c_str());
  TDataTable* again = db.Dir->OpenTable("excl", "", {});
  EXPECT_TRUE(again->GetIndexRecreated());
  EXPECT_TRUE(DiskFileExists(folder / "excl.idx"));
  db.Dir->CloseTable(again);

  // Read-only files: no lock entry, read-only table.
  db.Dir->CloseTable(shared);
  db.Create("ro");
  db.Dir->CloseTable("ro");
  // Marking the data file alone is enough to make the whole table read-only. The table has to be
  // closed before this, so that the next open meets the attribute.
  OsSetReadOnly(folder / "ro.dat", true);
  TDataTable* ro = db.Dir->OpenTable("ro", "", {});
  EXPECT_TRUE(ro->IsReadOnly());
  EXPECT_TRUE(ro->GetReadOnlyFiles());
  EXPECT_EQ(ro->GetLockEntry(), nullptr);
  db.Dir->CloseTable(ro);
  // The attribute is taken off again because Windows refuses to delete a read-only file.
  OsSetReadOnly(folder / "ro.dat", false);
  // Closing by a name that is not open is reported as not found.
  EXPECT_EQ(EngineErrorCodeOf([&] { db.Dir->CloseTable("nothere"); }), ZDB_OSENOENT);

  // Keeping tables open; deleting such a table closes it first.
  db.Dir->KeepTablesOpen = true;
  TDataTable* kept = db.Dir->OpenTable("shared", "", {});
  // With KeepTablesOpen set, CloseTable leaves the table open and listed in the directory. That is
  // why kept may still be used after this call.
  db.Dir->CloseTable(kept);
  EXPECT_EQ(db.Dir->FindTable("shared"), kept);
  EXPECT_TRUE(kept->IsOpen());
  db.Dir->DeleteTable("shared");
  EXPECT_EQ(db.Dir->FindTable("shared"), nullptr);
  EXPECT_FALSE(DiskFileExists(folder / "shared.dat"));
}

TEST(DataTable, AllocRecordIDWraps) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Create("ids");
  // The stored number is the last ID given out. AllocRecordID steps from 2147483647, the largest
  // Integer, to 1, passing over the negative numbers and 0, and stores the 1 it returns.
  t->SetNextRecordID(2147483647);
  EXPECT_EQ(t->AllocRecordID(), 1);
  EXPECT_EQ(t->GetNextRecordID(), 1);
  EXPECT_EQ(t->GetFreeRecordHead(), 1);  // empty chain: the next physical record
}

TEST(DataTable, PasswordHandlerAskedUntilNoneSupplied) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Create("secret");
  TDataPassword right(db.Session.GetEngine());
  right.SetPassword("right");
  // Builds by hand the 16 bytes that CheckPassword takes: the password's digest, encrypted in
  // place with the cipher made from that same password.
  Byte stored[16];
  std::memcpy(stored, right.Digest.data(), 16);
  db.Session.GetEngine()->EncryptBuffer(right.Cipher, stored, 16);
  int asked = 0;
  // The handler is called again after a password that does not fit. Its first call adds a wrong
  // one and its second the right one, and the match ends the asking at 2. A return of false means
  // there is nothing more to offer.
  db.Session.SetPasswordHandler([&] {
    ++asked;
    if (asked == 1) db.Session.AddPassword("wrong");
    if (asked == 2) db.Session.AddPassword("right");
    return asked <= 2;
  });
  t->CheckPassword(stored);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(t->GetPassword(), "right");
  db.Session.RemoveAllPasswords();
  // From 10 the handler's next call counts to 11, adds nothing and returns false. With the
  // session's passwords removed as well, the check has to give up with an error.
  asked = 10;
  EXPECT_EQ(EngineErrorCodeOf([&] { t->CheckPassword(stored); }), ZDB_NOTSUFFTABLERIGHTS);
}

TEST(TableLocks, RecordTableAndSemaphoreLocks) {
  TestFolder folder;
  Db a(folder.Path());
  Db b(folder.Path());
  TDataTable* ta = a.Create("t");
  TDataTable* tb = b.Dir->OpenTable("t", "", {});

  ta->LockRecord(5);
  EXPECT_EQ(EngineErrorCodeOf([&] { ta->LockRecord(5); }), ZDB_RECLOCKFAILED);  // same table: at once
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(EngineErrorCodeOf([&] { tb->LockRecord(5); }), ZDB_RECLOCKFAILED);
  // Another session's lock is retried before the call fails. The bound equals two retries of 10 ms
  // each, the values also set further down.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  EXPECT_FALSE(tb->IsRecordLocked(5));
  EXPECT_EQ(tb->GetLockEntry()->Held, 0);  // no read lock left after the failure

  b.Session.SetLockRetryCount(0);
  b.Session.SetLockWaitTime(2000);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(EngineErrorCodeOf([&] { tb->LockRecord(5); }), ZDB_RECLOCKFAILED);
  // No retry means no wait: only a wait of its own could take the whole wait time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  b.Session.SetLockWaitTime(10);
  b.Session.SetLockRetryCount(2);

  // A table lock needs every record free. One held by another session blocks it, and so does one
  // held by the caller itself.
  EXPECT_EQ(EngineErrorCodeOf([&] { tb->LockTable(); }), ZDB_LOCKED);
  EXPECT_EQ(EngineErrorCodeOf([&] { ta->LockTable(); }), ZDB_LOCKED);  // holds a record itself
  EXPECT_EQ(EngineErrorCodeOf([&] { ta->UnlockRecord(6); }), ZDB_UNLOCKFAILED);
  ta->UnlockRecord(5);
  // From here the table lock answers for all records. The holder's own LockRecord returns false
  // without an error, while the other session's attempt on record 7 fails.
  tb->LockTable();
  EXPECT_FALSE(tb->LockRecord(7));  // covered by the table lock
  EXPECT_EQ(EngineErrorCodeOf([&] { ta->LockRecord(7); }), ZDB_RECLOCKFAILED);
  tb->UnlockTable();
  EXPECT_EQ(EngineErrorCodeOf([&] { tb->UnlockTable(); }), ZDB_UNLOCKFAILED);

  // Semaphore numbers run from 1 to 1024. Those outside, such as 0 and 1025, are refused with
  // false and raise no error.
  EXPECT_FALSE(ta->LockSemaphore(0));
  EXPECT_FALSE(ta->LockSemaphore(1025));
  EXPECT_TRUE(ta->LockSemaphore(1024));
  EXPECT_FALSE(tb->LockSemaphore(1024));
  EXPECT_FALSE(tb->UnlockSemaphore(1024));  // not its own: the holder keeps it
  EXPECT_TRUE(ta->UnlockSemaphore(1024));
  EXPECT_TRUE(tb->LockSemaphore(1024));
  tb->UnlockAllSemaphores();

#ifdef __linux__
  // A record lock is a single byte counted down from the top of the lock range: 4294967295 - 3 =
  // 4294967292. /proc/locks prints the first and the last offset of a lock, so the same number
  // appears twice.
  ta->LockRecord(3);
  std::ifstream in("/proc/locks");
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_NE(all.str().find(" 4294967292 4294967292"), std::string::npos) << all.str();
  ta->UnlockRecord(3);
#endif
}

TEST(TableLocks, TransactionsDeferUnlocks) {
  TestFolder folder;
  Db a(folder.Path());
  Db b(folder.Path());
  TDataTable* ta = a.Create("t");
  TDataTable* tb = b.Dir->OpenTable("t", "", {});

  a.Dir->StartTransaction(false);
  a.Dir->StartTransaction(false);  // nothing
  EXPECT_TRUE(ta->InTransaction());
  ta->LockRecord(4);
  // Inside a transaction this only marks the lock for release. The operating system lock stays,
  // which is why the other session is still refused.
  ta->UnlockRecord(4);
  EXPECT_TRUE(ta->IsRecordUnlockPending(4));
  EXPECT_EQ(EngineErrorCodeOf([&] { tb->LockRecord(4); }), ZDB_RECLOCKFAILED);
  ta->LockRecord(4);  // again, without the operating system
  ta->UnlockRecord(4);
  // The pending unlock outlives a commit that keeps the transaction going. Only the commit with
  // true as its second argument ends it and lets record 4 go.
  a.Dir->CommitTransaction(false, false, false);  // goes on
  EXPECT_TRUE(a.Dir->InTransaction());
  EXPECT_TRUE(ta->IsRecordUnlockPending(4));
  EXPECT_EQ(EngineErrorCodeOf([&] { tb->LockRecord(4); }), ZDB_RECLOCKFAILED);
  a.Dir->CommitTransaction(false, true, false);
  EXPECT_FALSE(a.Dir->InTransaction());
  EXPECT_FALSE(ta->IsRecordUnlockPending(4));
  // This call is itself the check: it would fail with an error if the first session still held the
  // record.
  tb->LockRecord(4);
  tb->UnlockRecord(4);

  // Rollback drops what the caches hold.
  InsertSmallRow(*ta, 1, "one");
  std::vector<String> list{"t"};
  // Naming tables makes the transaction restricted, and the listed table holds its transaction
  // lock from the start on.
  a.Dir->StartTransaction(false, &list);
  EXPECT_TRUE(a.Dir->IsRestrictedTransaction());
  EXPECT_TRUE(ta->GetLockEntry()->Holds(LockHeldTrans));
  TBuffer* buffer = nullptr;
  // Reading the row puts one buffer into the data file's cache. ReleaseRecord gives the buffer
  // back but leaves it cached, so the rollback has something to drop.
  ASSERT_TRUE(ta->GetRecord(nullptr, 1, false, 0, buffer));
  ta->ReleaseRecord(buffer);
  EXPECT_EQ(ta->GetDataFile()->GetCachedCount(), 1);
  a.Dir->RollbackTransaction(false);
  EXPECT_EQ(ta->GetDataFile()->GetCachedCount(), 0);
  EXPECT_FALSE(ta->GetLockEntry()->Holds(LockHeldTrans));
}

TEST(TableLocks, RestrictedTransactionOpensListedTables) {
  TestFolder folder;
  Db a(folder.Path());
  a.Create("one");
  a.Create("two");
  a.Dir->CloseTable("two");
  ASSERT_EQ(a.Dir->FindTable("two"), nullptr);
  // A listed name may carry the data file's extension. Table two is closed at this point, so
  // starting the transaction has to open it, while one is open already.
  std::vector<String> list{"two.dat", "one"};
  a.Dir->StartTransaction(false, &list);
  ASSERT_NE(a.Dir->FindTable("two"), nullptr);
  const auto& tables = a.Dir->GetTransactionTables();
  ASSERT_EQ(tables.size(), 2u);
  // The tables are kept in order of lock slot, not in the order of the list. Taking locks in one
  // fixed order keeps two sessions from each holding what the other waits for.
  EXPECT_LT(tables[0]->GetLockSlot(), tables[1]->GetLockSlot());
  a.Dir->CommitTransaction(false, true, false);
  // A table that the transaction opened for itself is closed again when it ends.
  EXPECT_EQ(a.Dir->FindTable("two"), nullptr);
}

namespace {

// The fixture's link is marked as connected and logged in without any network. The requests vector
// keeps the decoded packets in sending order, so its last element belongs to the latest call.
struct RemoteDb : ::testing::Test {
  TDataSession session{ActiveEngine()};
  std::vector<TRemotePacket> requests;
  // Writes the body of the replies until it is replaced. When empty, the reply is just code 0 with
  // no items.
  std::function<void(TRemotePacket&)> answer;

  void SetUp() override {
    session.SetRemote(true);
    session.GetLink().ServerVersion = 42600;
    session.GetLink().Connected = true;
    session.GetLink().LoggedIn = true;
    session.GetLink().SetExchange([this](TRemoteLink& s) {
      // Request and reply are coded with the engine's own signature digest and with the version
      // set on the link, since both ends must use the same settings.
      TPacketCodecSettings settings;
      settings.Digest = s.GetEngine()->GetOptions().SignatureDigest;
      settings.PeerVersion = 42600;
      TRemotePacket request;
      request.Assign(s.GetRequest().Data(), s.GetRequest().Length());
      request.Decode(settings);
      requests.push_back(request);
      TRemotePacket reply;
      reply.SetCode(0);
      reply.Clear();
      if (answer) answer(reply);
      // Finish closes the packet, so the answer must have written its items before this.
      reply.Finish(settings);
      s.GetReply().Assign(reply.Data(), reply.Length());
    });
  }

  // The body of the last request: its items as (length, bytes).
  std::vector<Byte> LastBody() {
    // Needs at least one request. The body starts right after the fixed-size header, and the
    // header's own length tells where it ends.
    const TRemotePacket& r = requests.back();
    return std::vector<Byte>(r.Data() + RemoteHeaderSize, r.Data() + RemoteHeaderSize + r.Header().BodyLength);
  }
};

// Builds an expected body, in which each item is a four-byte length followed by its bytes. For
// example, Sales and a one-byte flag take 4 + 5 + 4 + 1 = 14 bytes.
std::vector<Byte> Items(std::initializer_list<std::vector<Byte>> items) {
  std::vector<Byte> out;
  for (const auto& item : items) {
    Byte len[4];
    StoreU32(len, Cardinal(item.size()));
    out.insert(out.end(), len, len + 4);
    out.insert(out.end(), item.begin(), item.end());
  }
  return out;
}

std::vector<Byte> Text(const String& s) { return std::vector<Byte>(s.begin(), s.end()); }

}  // namespace

TEST_F(RemoteDb, RequestsAreByteExact) {
  answer = [](TRemotePacket& reply) {
    // The open reply carries the handle, then the read-only flag. The four bytes of the handle all
    // differ, so the later bodies prove their order: 4, 3, 2, 1, lowest byte first.
    reply.WriteCardinal(0x01020304);
    reply.WriteBool(true);
  };
  TDataDirectory* d = session.OpenDataDirectory("Sales", "", true, false, false);
  EXPECT_EQ(requests.back().GetCode(), REQUEST_OPENDATADIR);
  EXPECT_EQ(LastBody(), Items({Text("Sales"), {1}}));
  EXPECT_EQ(d->RemoteHandle, 0x01020304u);
  EXPECT_TRUE(d->ReadOnly);
  EXPECT_EQ(session.OpenDataDirectory("SALES", "", true, false, false), d);
  EXPECT_EQ(d->UseCount, 2);
  d->ReadOnly = false;

  answer = [](TRemotePacket& reply) {
    // A list of names comes as a count and then that many texts.
    reply.WriteInteger(2);
    reply.WriteText("a");
    reply.WriteText("bb");
  };
  TStringList names;
  d->GetTableNames(names);
  EXPECT_EQ(requests.back().GetCode(), REQUEST_GETTABLENAMES);
  EXPECT_EQ(LastBody(), Items({{4, 3, 2, 1}}));
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[1], "bb");

  answer = [](TRemotePacket& reply) { reply.WriteBool(true); };
  EXPECT_TRUE(d->TableExists("x", false, false));
  EXPECT_EQ(requests.back().GetCode(), REQUEST_TABLEEXISTS);
  EXPECT_EQ(LastBody(), Items({{4, 3, 2, 1}, Text("x")}));

  // Replies without items are enough for the transaction calls, which read nothing back here.
  answer = nullptr;
  std::vector<String> list{"x"};
  d->StartTransaction(false, &list);
  EXPECT_EQ(requests.back().GetCode(), REQUEST_STARTTRANS);
  // After the handle comes the number of tables as a four-byte integer, then their names.
  EXPECT_EQ(LastBody(), Items({{4, 3, 2, 1}, {1, 0, 0, 0}, Text("x")}));
  d->CommitTransaction(true, false, false);
  EXPECT_EQ(requests.back().GetCode(), REQUEST_COMMITTRANS);
  // The flags do not go out in the order of the arguments: the true passed first is the last item
  // of the body.
  EXPECT_EQ(LastBody(), Items({{4, 3, 2, 1}, {0}, {1}}));
  d->RollbackTransaction(false);
  EXPECT_EQ(requests.back().GetCode(), REQUEST_ROLLBACKTRANS);
  EXPECT_EQ(LastBody(), Items({{4, 3, 2, 1}}));

  // The first close only lowers UseCount from 2 to 1 and sends nothing, so the rollback is still
  // the latest request. The second close tells the server.
  session.CloseDataDirectory(d, false);
  EXPECT_EQ(requests.back().GetCode(), REQUEST_ROLLBACKTRANS);
  session.CloseDataDirectory(d, false);
  EXPECT_EQ(requests.back().GetCode(), REQUEST_CLOSEDATADIR);
  EXPECT_EQ(LastBody(), Items({{4, 3, 2, 1}}));
}

namespace {

// A statement as the SQL layer keeps one: registered while it lives.
struct TFakeStatement : IDirectoryMember {
  TDataDirectory* Dir;
  TObject* Thread = nullptr;
  // Points at a flag in the test that the destructor sets, so the flag must outlive the statement.
  bool* Freed;
  TFakeStatement(TDataDirectory* dir, bool* freed) : Dir(dir), Freed(freed) { Dir->AddStatement(this); }
  void SetCallbackThread(TObject* thread) override { Thread = thread; }
  ~TFakeStatement() override {
    // Leaving the list here keeps the directory from holding a pointer to a deleted statement.
    Dir->RemoveStatement(this);
    *Freed = true;
  }
};

}  // namespace

TEST(DataDirectory, StatementsAreRepointedAndFreedWithTheDatabase) {
  TDataSession session(ActiveEngine());
  TDataDirectory* d = session.OpenDataDirectory("Memory", "", false, false, false);
  bool kept = false, left = false;
  auto* first = new TFakeStatement(d, &left);
  delete first;  // unregisters itself
  EXPECT_TRUE(d->GetStatements().empty());
  left = false;
  auto* statement = new TFakeStatement(d, &kept);
  TObject thread;
  // The new owner also reaches a statement that registered before this call, through its
  // SetCallbackThread.
  d->SetHandlerOwner(&thread);
  EXPECT_EQ(statement->Thread, &thread);
  // The last close frees the statement that is still registered, so the test must not delete it.
  // Its destructor is what turns kept to true.
  session.CloseDataDirectory(d, false);
  EXPECT_TRUE(kept);
}

TEST(DataDirectory, LongRemoteNameIsSharedAsStored) {
  TDataSession session(ActiveEngine());
  session.SetRemote(true);
  const String longName(70, 'r');
  TDataDirectory* d = session.OpenDataDirectory(longName, "", false, true, false);
  EXPECT_EQ(d->GetDatabaseName(), String(60, 'r'));
  // The lookup must cut the wanted name as the stored one was cut. Comparing 70 characters with 60
  // would never match and would open a second directory.
  EXPECT_EQ(session.OpenDataDirectory(longName, "", false, true, false), d);
  EXPECT_EQ(d->UseCount, 2);
  session.CloseDataDirectory(d, true);
  session.CloseDataDirectory(d, true);
  EXPECT_TRUE(session.GetDatabases().empty());
}
