#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/tests/FileTestFolder.h"
#include "engine/core/tests/SmallTable.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Format.h"

namespace {

TDataEngine* ActiveEngine() {
  TDataEngine* e = Engine();
  if (!e->Active) e->Activate("zdb.lck");
  return e;
}

Word CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EZDBEngineError& e) {
    return e.EngineErrorCode;
  }
  return 0;
}

struct Db {
  TDataSession session{ActiveEngine()};
  TDataDirectory* dir;
  Db(const String& path, Byte retries = 2, Word wait = 10) {
    session.SetLockRetryCount(retries);
    session.SetLockWaitTime(wait);
    dir = session.OpenDataDirectory("db", path, false, false, false);
  }
  TDataTable* Create(const String& name, bool exclusive = false) {
    TDataTable* t = dir->CreateTable(name, "", exclusive, false, SmallTableParams(false));
    dir->CloseTable(t);
    return dir->OpenTable(name, "", exclusive, false);
  }
};

}  // namespace

TEST(DataDirectory, SharingNamesAndTempNames) {
  TDataSession session(ActiveEngine());
  TDataDirectory* m1 = session.OpenDataDirectory("Memory", "", false, false, false);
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

  FileTestFolder folder;
  const String longName(70, 'n');
  TDataDirectory* d = session.OpenDataDirectory(longName, folder.Path(), false, false, false);
  EXPECT_EQ(d->GetDatabaseName(), String(60, 'n'));
  EXPECT_EQ(d->GetDisplayName(), folder.Path());
  EXPECT_EQ(session.OpenDataDirectory("other", folder.Path(), false, false, false), d);
  EXPECT_NE(session.OpenDataDirectory("other", folder.Path(), false, false, true), d);

  const String prefix = IntToStr(Int64(GetThreadIdValue())).substr(0, 5);
  EXPECT_EQ(d->MakeTempTableName(), prefix + "0.dat");
  std::ofstream(folder / (prefix + "0.dat")).put('x');
  EXPECT_EQ(d->MakeTempTableName(), prefix + "1.dat");
  EXPECT_TRUE(d->TableExists(prefix + "0", false, false));
  EXPECT_FALSE(d->TableExists(prefix + "0", true, false));
}

TEST(DataTable, OpenCloseAndLockEntries) {
  FileTestFolder folder;
  Db db(folder.Path());
  TDataTable* shared = db.Create("shared");
  EXPECT_NE(shared->GetLockEntry(), nullptr);
  EXPECT_EQ(shared->GetUseCount(), 1);
  EXPECT_EQ(CodeOf([&] { db.dir->OpenTable("shared", "", true, false); }), ZDB_OSEACCES);
  TDataTable* excl = db.Create("excl", true);
  EXPECT_EQ(excl->GetLockEntry(), nullptr);
  EXPECT_EQ(db.dir->GetLocks()->FindTableLocks("excl"), nullptr);

  // A deleted index file is made again and flagged.
  db.dir->CloseTable(excl);
  std::remove((folder / "excl.idx").c_str());
  TDataTable* again = db.dir->OpenTable("excl", "", false, false);
  EXPECT_TRUE(again->GetIndexRecreated());
  EXPECT_TRUE(DiskFileExists(folder / "excl.idx"));
  db.dir->CloseTable(again);

  // Read-only files: no lock entry, read-only table.
  db.dir->CloseTable(shared);
  db.Create("ro");
  db.dir->CloseTable("ro");
  OsSetReadOnly(folder / "ro.dat", true);
  TDataTable* ro = db.dir->OpenTable("ro", "", false, false);
  EXPECT_TRUE(ro->ReadOnly);
  EXPECT_TRUE(ro->ReadOnlyFiles);
  EXPECT_EQ(ro->GetLockEntry(), nullptr);
  db.dir->CloseTable(ro);
  OsSetReadOnly(folder / "ro.dat", false);
  EXPECT_EQ(CodeOf([&] { db.dir->CloseTable("nothere"); }), ZDB_OSENOENT);

  // Keeping tables open; deleting such a table closes it first.
  db.dir->KeepTablesOpen = true;
  TDataTable* kept = db.dir->OpenTable("shared", "", false, false);
  db.dir->CloseTable(kept);
  EXPECT_EQ(db.dir->FindTable("shared"), kept);
  EXPECT_TRUE(kept->IsOpen());
  db.dir->DeleteTable("shared");
  EXPECT_EQ(db.dir->FindTable("shared"), nullptr);
  EXPECT_FALSE(DiskFileExists(folder / "shared.dat"));
}

TEST(DataTable, AllocRecordIDWraps) {
  FileTestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Create("ids");
  t->SetNextRecordID(2147483647);
  EXPECT_EQ(t->AllocRecordID(), 1);
  EXPECT_EQ(t->GetNextRecordID(), 1);
  EXPECT_EQ(t->GetFreeRecordHead(), 1);  // empty chain: the next physical record
}

TEST(DataTable, PasswordHandlerAskedUntilNoneSupplied) {
  FileTestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Create("secret");
  TDataPassword right(&db.session);
  right.SetPassword("right");
  Byte stored[16];
  std::memcpy(stored, right.Digest.data(), 16);
  db.session.GetEngine()->EncryptBuffer(right.Cipher, stored, 16);
  int asked = 0;
  db.session.SetPasswordHandler([&] {
    ++asked;
    if (asked == 1) db.session.AddPassword("wrong");
    if (asked == 2) db.session.AddPassword("right");
    return asked <= 2;
  });
  t->CheckPassword(stored);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(t->GetPassword(), "right");
  db.session.RemoveAllPasswords();
  asked = 10;
  EXPECT_EQ(CodeOf([&] { t->CheckPassword(stored); }), ZDB_NOTSUFFTABLERIGHTS);
}

TEST(TableLocks, RecordTableAndSemaphoreLocks) {
  FileTestFolder folder;
  Db a(folder.Path());
  Db b(folder.Path());
  TDataTable* ta = a.Create("t");
  TDataTable* tb = b.dir->OpenTable("t", "", false, false);

  ta->LockRecord(5);
  EXPECT_EQ(CodeOf([&] { ta->LockRecord(5); }), ZDB_RECLOCKFAILED);  // same table: at once
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CodeOf([&] { tb->LockRecord(5); }), ZDB_RECLOCKFAILED);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  EXPECT_FALSE(tb->IsRecordLocked(5));
  EXPECT_EQ(tb->GetLockEntry()->Held, 0);  // no read lock left after the failure

  b.session.SetLockRetryCount(0);
  b.session.SetLockWaitTime(2000);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(CodeOf([&] { tb->LockRecord(5); }), ZDB_RECLOCKFAILED);
  // No retry means no wait: only a wait of its own could take the whole wait time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  b.session.SetLockWaitTime(10);
  b.session.SetLockRetryCount(2);

  EXPECT_EQ(CodeOf([&] { tb->LockTable(); }), ZDB_LOCKED);
  EXPECT_EQ(CodeOf([&] { ta->LockTable(); }), ZDB_LOCKED);  // holds a record itself
  EXPECT_EQ(CodeOf([&] { ta->UnlockRecord(6); }), ZDB_UNLOCKFAILED);
  ta->UnlockRecord(5);
  tb->LockTable();
  EXPECT_FALSE(tb->LockRecord(7));  // covered by the table lock
  EXPECT_EQ(CodeOf([&] { ta->LockRecord(7); }), ZDB_RECLOCKFAILED);
  tb->UnlockTable();
  EXPECT_EQ(CodeOf([&] { tb->UnlockTable(); }), ZDB_UNLOCKFAILED);

  EXPECT_FALSE(ta->LockSemaphore(0));
  EXPECT_FALSE(ta->LockSemaphore(1025));
  EXPECT_TRUE(ta->LockSemaphore(1024));
  EXPECT_FALSE(tb->LockSemaphore(1024));
  EXPECT_FALSE(tb->UnlockSemaphore(1024));  // not its own: the holder keeps it
  EXPECT_TRUE(ta->UnlockSemaphore(1024));
  EXPECT_TRUE(tb->LockSemaphore(1024));
  tb->UnlockAllSemaphores();

#ifdef __linux__
  ta->LockRecord(3);
  std::ifstream in("/proc/locks");
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_NE(all.str().find(" 4294967292 4294967292"), std::string::npos) << all.str();
  ta->UnlockRecord(3);
#endif
}

TEST(TableLocks, TransactionsDeferUnlocks) {
  FileTestFolder folder;
  Db a(folder.Path());
  Db b(folder.Path());
  TDataTable* ta = a.Create("t");
  TDataTable* tb = b.dir->OpenTable("t", "", false, false);

  a.dir->StartTransaction(false);
  a.dir->StartTransaction(false);  // nothing
  EXPECT_TRUE(ta->InTransaction());
  ta->LockRecord(4);
  ta->UnlockRecord(4);
  EXPECT_TRUE(ta->IsRecordUnlockPending(4));
  EXPECT_EQ(CodeOf([&] { tb->LockRecord(4); }), ZDB_RECLOCKFAILED);
  ta->LockRecord(4);  // again, without the operating system
  ta->UnlockRecord(4);
  a.dir->CommitTransaction(false, false, false);  // goes on
  EXPECT_TRUE(a.dir->InTransaction());
  EXPECT_TRUE(ta->IsRecordUnlockPending(4));
  EXPECT_EQ(CodeOf([&] { tb->LockRecord(4); }), ZDB_RECLOCKFAILED);
  a.dir->CommitTransaction(false, true, false);
  EXPECT_FALSE(a.dir->InTransaction());
  EXPECT_FALSE(ta->IsRecordUnlockPending(4));
  tb->LockRecord(4);
  tb->UnlockRecord(4);

  // Rollback drops what the caches hold.
  InsertSmallRow(*ta, 1, "one");
  std::vector<String> list{"t"};
  a.dir->StartTransaction(false, &list);
  EXPECT_TRUE(a.dir->IsRestrictedTransaction());
  EXPECT_TRUE(ta->GetLockEntry()->Holds(LockHeldTrans));
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(ta->GetRecord(nullptr, 1, false, 0, buffer));
  ta->ReleaseRecord(buffer);
  EXPECT_EQ(ta->GetDataFile()->GetCachedCount(), 1);
  a.dir->RollbackTransaction(false);
  EXPECT_EQ(ta->GetDataFile()->GetCachedCount(), 0);
  EXPECT_FALSE(ta->GetLockEntry()->Holds(LockHeldTrans));
}

TEST(TableLocks, RestrictedTransactionOpensListedTables) {
  FileTestFolder folder;
  Db a(folder.Path());
  a.Create("one");
  a.Create("two");
  a.dir->CloseTable("two");
  ASSERT_EQ(a.dir->FindTable("two"), nullptr);
  std::vector<String> list{"two.dat", "one"};
  a.dir->StartTransaction(false, &list);
  ASSERT_NE(a.dir->FindTable("two"), nullptr);
  const auto& tables = a.dir->GetTransactionTables();
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_LT(tables[0]->GetLockSlot(), tables[1]->GetLockSlot());
  a.dir->CommitTransaction(false, true, false);
  EXPECT_EQ(a.dir->FindTable("two"), nullptr);
}

namespace {

struct RemoteDb : ::testing::Test {
  TDataSession session{ActiveEngine()};
  std::vector<TRemotePacket> requests;
  std::function<void(TRemotePacket&)> answer;

  void SetUp() override {
    session.SetRemote(true);
    session.ServerVersion = 42600;
    session.Connected = true;
    session.LoggedIn = true;
    session.SetExchange([this](TDataSession& s) {
      TPacketCodecSettings settings;
      settings.Digest = s.GetEngine()->SignatureDigest;
      settings.PeerVersion = 42600;
      TRemotePacket request;
      request.Assign(s.GetRequest().Data(), s.GetRequest().Length());
      request.Decode(settings);
      requests.push_back(request);
      TRemotePacket reply;
      reply.SetCode(0);
      reply.Clear();
      if (answer) answer(reply);
      reply.Finish(settings);
      s.GetReply().Assign(reply.Data(), reply.Length());
    });
  }

  // The body of the last request: its items as (length, bytes).
  std::vector<Byte> LastBody() {
    const TRemotePacket& r = requests.back();
    return std::vector<Byte>(r.Data() + RemoteHeaderSize, r.Data() + RemoteHeaderSize + r.Header().BodyLength);
  }
};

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

  answer = nullptr;
  std::vector<String> list{"x"};
  d->StartTransaction(false, &list);
  EXPECT_EQ(requests.back().GetCode(), REQUEST_STARTTRANS);
  EXPECT_EQ(LastBody(), Items({{4, 3, 2, 1}, {1, 0, 0, 0}, Text("x")}));
  d->CommitTransaction(true, false, false);
  EXPECT_EQ(requests.back().GetCode(), REQUEST_COMMITTRANS);
  EXPECT_EQ(LastBody(), Items({{4, 3, 2, 1}, {0}, {1}}));
  d->RollbackTransaction(false);
  EXPECT_EQ(requests.back().GetCode(), REQUEST_ROLLBACKTRANS);
  EXPECT_EQ(LastBody(), Items({{4, 3, 2, 1}}));

  session.CloseDataDirectory(d, false);
  EXPECT_EQ(requests.back().GetCode(), REQUEST_ROLLBACKTRANS);
  session.CloseDataDirectory(d, false);
  EXPECT_EQ(requests.back().GetCode(), REQUEST_CLOSEDATADIR);
  EXPECT_EQ(LastBody(), Items({{4, 3, 2, 1}}));
}

namespace {

// A statement as the SQL layer keeps one: registered while it lives.
struct TFakeStatement : TObject {
  TDataDirectory* Dir;
  TObject* Thread = nullptr;
  bool* Freed;
  TFakeStatement(TDataDirectory* dir, bool* freed) : Dir(dir), Freed(freed) { Dir->AddStatement(this); }
  ~TFakeStatement() override {
    Dir->RemoveStatement(this);
    *Freed = true;
  }
};

}  // namespace

TEST(DataDirectory, StatementsAreRepointedAndFreedWithTheDatabase) {
  TDataDirectory::StatementDisposer = [](TObject* s) { delete s; };
  TDataDirectory::StatementCallbackThreadSetter = [](TObject* s, TObject* thread) {
    static_cast<TFakeStatement*>(s)->Thread = thread;
  };
  TDataSession session(ActiveEngine());
  TDataDirectory* d = session.OpenDataDirectory("Memory", "", false, false, false);
  bool kept = false, left = false;
  auto* first = new TFakeStatement(d, &left);
  delete first;  // unregisters itself
  EXPECT_TRUE(d->GetStatements().empty());
  left = false;
  auto* statement = new TFakeStatement(d, &kept);
  TObject thread;
  d->SetHandlerOwner(&thread);
  EXPECT_EQ(statement->Thread, &thread);
  session.CloseDataDirectory(d, false);
  EXPECT_TRUE(kept);
  TDataDirectory::StatementDisposer = nullptr;
  TDataDirectory::StatementCallbackThreadSetter = nullptr;
}

TEST(DataDirectory, LongRemoteNameIsSharedAsStored) {
  TDataSession session(ActiveEngine());
  session.SetRemote(true);
  const String longName(70, 'r');
  TDataDirectory* d = session.OpenDataDirectory(longName, "", false, true, false);
  EXPECT_EQ(d->GetDatabaseName(), String(60, 'r'));
  EXPECT_EQ(session.OpenDataDirectory(longName, "", false, true, false), d);
  EXPECT_EQ(d->UseCount, 2);
  session.CloseDataDirectory(d, true);
  session.CloseDataDirectory(d, true);
  EXPECT_TRUE(session.GetDatabases().empty());
}
