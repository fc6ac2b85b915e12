/*
 * Runs client requests against a data server and checks replies, refusals and what they change in
 * the server's own session. Each test builds a TRightsFixture, which sets up databases and users
 * of differing rights, and logs in through Client. Most requests go through the client's ordinary
 * methods or Call, which raise a refusal as an engine error; TOldClient sends raw bytes and looks
 * at reply codes instead. Many checks then reach past the connection through ServerSession, which
 * picks out one session reliably only while a single client is logged in.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "DataServerTestSupport.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DatabaseBackup.h"
#include "engine/core/EngineError.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/server/DatabaseRights.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/StringList.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/FileResultChecks.h"

using namespace dataservertest;
using servertest::TRawClient;

namespace {

// The Right constants are bit positions, while the stored rights are a mask, so a position has to
// be shifted before it is given to AddDatabaseUser.
constexpr Cardinal ReadRight = 1u << RightRead;

// A server with the database "Sales" and users of differing rights on it.
struct TRightsFixture {
  // The lock layout and the temporary folder are set before any database or user is added, so
  // every test starts from a server that can already lock tables and place archives.
  TRightsFixture() {
    SalesFolder = h.Folder / "sales";
    // Table locks need the engine's lock layout.
    if (!h.Engine.Active) h.Engine.Activate(h.Folder / "zdb.lck");
    // Archives may go to the server's temporary folder, so it must not hold the others.
    h.SetConfig([&](TServerConfigValues& values, TStringList&, TStringList&) { values.TempDirectory = h.Folder / "tmp"; });
    bool failed = false;
    EXPECT_TRUE(h.Config().AddDatabase("Sales", "", SalesFolder, failed));
    EXPECT_TRUE(h.Config().AddDatabase("Hidden", "", h.Folder / "hidden", failed));
    const struct {
      const char* name;
      bool admin;
      // Clerk's 3 is bits 0 and 1, enough to read and insert but not to update. Keeper has
      // everything except restore, which separates the backup right from the restore right.
      Cardinal rights;  // on Sales
    } users[] = {{"Reader", false, ReadRight},
                 {"Clerk", false, 3},
                 {"Keeper", false, AllDatabaseRights & ~(1u << RightRestore)},
                 {"Boss", true, 0},
                 {"Nobody", false, 0}};
    for (const auto& u : users) {
      EXPECT_TRUE(h.Config().AddUser(u.name, "pw", "", u.admin, 10));
      // A mask of 0 adds no entry here, so Nobody is a valid user whom Sales does not know at all.
      if (u.rights) {
        EXPECT_TRUE(h.Config().AddDatabaseUser("Sales", u.name, u.rights));
      }
    }
    // Boss is listed on Sales with no bits set, so whatever Boss may do there comes from being an
    // administrator and not from the entry.
    EXPECT_TRUE(h.Config().AddDatabaseUser("Sales", "Boss", 0));
  }

  // Each folder is emptied before it is removed. The sweep goes one level deep and does not look
  // at the results, as a test may not have created all three folders. The harness is a member and
  // is still alive while this body runs.
  ~TRightsFixture() {
    for (const char* name : {"sales", "hidden", "tmp"}) {
      const String folder = h.Folder / name;
      std::vector<OsFileInfo> entries;
      OsListFolder(AppendPathDelimiter(folder) + "*", entries);
      for (const OsFileInfo& e : entries) OsDeleteFile(AppendPathDelimiter(folder) + e.Name);
      OsRemoveDirectory(folder);
    }
  }

  // Returns a session that is connected and logged in, in that order. Every user the fixture adds
  // has the password "pw"; the Admin account is not added here and has its own.
  std::unique_ptr<TDataSession> Client(const String& user) {
    auto client = h.NewClient(user, user == "Admin" ? String(AdminPassword) : String("pw"));
    client->GetLink().Connect();
    client->GetLink().Login();
    return client;
  }

  // The engine session of the server's only data session.
  TServerSession* ServerSession() {
    // With several sessions the last one visited wins, and with none the result is null. Tests
    // with two clients therefore take what they need from here before the second logs in, or do
    // not call it.
    TServerSession* found = nullptr;
    h.Server->ForEachSession([&](TServerSession* s) { found = s; });
    return found;
  }

  TServerHarness h;
  String SalesFolder;
};

// Sends one request over the client's connection; a failure raises the engine error.
TRemotePacket& Call(TDataSession& session, Word code, const std::function<void(TRemotePacket&)>& write = {}) {
  // The lock covers the whole exchange, so the code, the body and the reply belong to one request.
  // It is released on return while the reply is handed out by reference, which is why callers here
  // read the reply in the same expression.
  TSessionLock lock(session);
  session.GetLink().SetRequestCode(code);
  session.GetLink().ClearRequest();
  if (write) write(session.GetLink().GetRequest());
  session.GetLink().FinishAndExchange();
  return session.GetLink().GetReply();
}

// RemoteHandle is the number the server gave the directory when it was opened; it equals GetHandle
// of the server's own directory object.
void WriteHandle(TRemotePacket& request, TDataDirectory* database) { request.WriteCardinal(database->RemoteHandle); }

TEST(SessionRequests, DatabasesOpenByReadRightAndMemoryForEveryone) {
  TRightsFixture f;
  ASSERT_TRUE(OsCreateDirectory(f.SalesFolder) || OsDirectoryExists(f.SalesFolder));
  // The contents are no valid table, which does not matter as the listing goes by file name. Two
  // .dat files are expected back without their extension, and notes.txt is left out.
  for (const char* name : {"Orders.dat", "Clients.dat", "notes.txt"}) {
    std::ofstream(AppendPathDelimiter(f.SalesFolder) + name) << "x";
  }
  auto reader = f.Client("Reader");
  TDataDirectory* sales = reader->OpenDataDirectory("Sales", "", false, false, false);
  ASSERT_NE(sales->RemoteHandle, 0u);
  TStringList names;
  sales->GetTableNames(names);
  // Sorting makes the two checks below independent of the order in which the folder is listed.
  names.Sort();
  ASSERT_EQ(names.GetCount(), 2);
  EXPECT_EQ(names.Get(0), "Clients");
  EXPECT_EQ(names.Get(1), "Orders");
  TDataDirectory* memory = reader->OpenDataDirectory("memory", "", false, false, false);
  EXPECT_EQ(f.ServerSession()->EngineSession->GetDatabases().size(), 2u);
  Cardinal rights = 0;
  TDataDirectory* serverMemory = nullptr;
  // The server's directory is found by handle and not by position, as both Sales and the memory
  // database are open in this session.
  for (TDataDirectory* d : f.ServerSession()->EngineSession->GetDatabases())
    if (d->GetHandle() == memory->RemoteHandle) serverMemory = d;
  ASSERT_TRUE(serverMemory);
  ASSERT_TRUE(f.ServerSession()->FindDatabaseRights(serverMemory, rights));
  // Reader has only the read bit on Sales, yet full rights on the memory database, which needs no
  // entry for the user.
  EXPECT_EQ(rights, AllDatabaseRights);
  reader->CloseDataDirectory(sales, false);
  reader->CloseDataDirectory(memory, false);
  // Closing on the client must also close the server's directories, or they would pile up for as
  // long as the session lives.
  EXPECT_TRUE(f.ServerSession()->EngineSession->GetDatabases().empty());

  // Unreadable and unknown databases look alike.
  auto nobody = f.Client("Nobody");
  // Sales exists without an entry for Nobody, Hidden exists with no entries at all, and Nowhere
  // does not exist. All three must give the same code, so the answer does not reveal which names
  // are real.
  for (const char* name : {"Sales", "Hidden", "Nowhere"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(EngineErrorCodeOf([&] { nobody->OpenDataDirectory(name, "", false, false, false); }), ZDB_REMOTENODB);
  }
  nobody->OpenDataDirectory("Memory", "", false, false, false);
}

TEST(SessionRequests, PasswordsAreAddedAndRemoved) {
  TRightsFixture f;
  auto client = f.Client("Reader");
  // The checks read the server's session directly, so they show that the requests arrived and not
  // merely that the client keeps its own list.
  TDataSession* server = f.ServerSession()->EngineSession;
  client->AddPassword("alpha");
  client->AddPassword("beta");
  EXPECT_TRUE(server->HasPassword("alpha"));
  EXPECT_TRUE(server->HasPassword("beta"));
  client->RemovePassword("alpha");
  EXPECT_FALSE(server->HasPassword("alpha"));
  EXPECT_TRUE(server->HasPassword("beta"));
  client->RemoveAllPasswords();
  EXPECT_TRUE(server->GetPasswords().empty());
}

TEST(SessionRequests, TransactionsStartCommitAndRollBack) {
  TRightsFixture f;
  auto client = f.Client("Clerk");
  TDataDirectory* memory = client->OpenDataDirectory("Memory", "", false, false, false);
  // Only one database is open in the session, so the front one is the partner of the client's
  // memory directory.
  TDataDirectory* server = f.ServerSession()->EngineSession->GetDatabases().front();
  // The listed table reaches the engine, which finds no such table.
  const std::vector<String> tables{"Orders"};
  try {
    memory->StartTransaction(false, &tables);
    // Reached only if the start succeeds, which would otherwise let the test pass without an
    // exception.
    ADD_FAILURE();
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_OSENOENT);
    // The table name has to travel back with the code, so the client can say which table of the
    // list was at fault.
    EXPECT_EQ(e.ContextTable, "Orders");
  }
  // A start that fails part way must leave no transaction open, or the next start would meet one.
  EXPECT_FALSE(server->InTransaction());
  memory->StartTransaction(false, nullptr);
  EXPECT_TRUE(server->InTransaction());
  // The first byte is the client's own; the server reads the flush flag after it.
  Call(*client, REQUEST_COMMITTRANS, [&](TRemotePacket& r) {
    WriteHandle(r, memory);
    r.WriteBool(false);
    r.WriteBool(true);
  });
  // This commit was written by hand, so the server has ended its transaction while the client's
  // own state is unchanged. The next request opens one on the server again to bring both sides
  // level before the rollback.
  EXPECT_FALSE(server->InTransaction());
  // The client still counts itself in the transaction and rolls it back.
  Call(*client, REQUEST_STARTTRANS, [&](TRemotePacket& r) {
    WriteHandle(r, memory);
    // The table count: 0 means no names follow.
    r.WriteInteger(0);
  });
  EXPECT_TRUE(server->InTransaction());
  memory->RollbackTransaction(false);
  EXPECT_FALSE(server->InTransaction());
}

// A client of the given version that writes its requests by hand.
struct TOldClient {
  // The version is set on the raw client before the first message, as well as being passed to
  // Connect. Both steps expect code 0, so a failed login shows up here and not in a later request.
  TOldClient(TServerHarness& h, Int64 version) : Raw(h.ClientEngine, h.Port()) {
    Raw.Client.Version = version;
    EXPECT_EQ(Raw.Connect(version), 0);
    EXPECT_EQ(Raw.Login("Admin", AdminPassword), 0);
  }
  // Returns the reply whatever its code, where Call would raise an error, so the caller must check
  // GetCode before reading the body.
  TRemotePacket Ask(Word code, const std::vector<Byte>& body = {}) {
    Raw.Client.Send(code, body);
    TRemotePacket reply;
    EXPECT_TRUE(Raw.Client.Read(reply));
    return reply;
  }
  TRawSession Raw;
};

TEST(SessionRequests, AnOldClientStartsATransactionOverAllTables) {
  TRightsFixture f;
  // 40500 lies below both 40600 and 41700, so the server has to read the two shorter request
  // bodies used here. If it expected the newer fields it would read past the end of them.
  TOldClient old(f.h, 40500);
  std::vector<Byte> body;
  TRawClient::AddText(body, "Memory");  // no open flag before 41700
  TRemotePacket reply = old.Ask(REQUEST_OPENDATADIR, body);
  ASSERT_EQ(reply.GetCode(), 0);
  // The handle follows only in a successful reply, hence the ASSERT on the code before it is read.
  const Cardinal handle = reply.ReadCardinal();
  body.clear();
  TRawClient::AddB4(body, handle);  // no table count before 40600
  EXPECT_EQ(old.Ask(REQUEST_STARTTRANS, body).GetCode(), 0);
  EXPECT_TRUE(f.ServerSession()->EngineSession->GetDatabases().front()->InTransaction());
}

TEST(SessionRequests, HandlesOfOtherSessionsFreedOrMadeUpAreInvalid) {
  TRightsFixture f;
  // Both sessions belong to the same user, so a refusal of the other's handle comes from the
  // session it was opened in and not from missing rights.
  auto mine = f.Client("Reader");
  auto other = f.Client("Reader");
  TDataDirectory* theirs = other->OpenDataDirectory("Memory", "", false, false, false);
  TDataDirectory* freed = mine->OpenDataDirectory("Sales", "", false, false, false);
  // Copied before the close, after which the directory object is no longer touched.
  const Cardinal freedHandle = freed->RemoteHandle;
  mine->CloseDataDirectory(freed, false);
  // In turn: a handle that is live in another session, one already closed in this one, zero, and a
  // number far above those given out. Each must end in an ordinary error reply.
  for (Cardinal handle : {theirs->RemoteHandle, freedHandle, Cardinal(0), Cardinal(0x7FFFFFF0)}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(EngineErrorCodeOf([&] { Call(*mine, REQUEST_GETTABLENAMES, [&](TRemotePacket& r) { r.WriteCardinal(handle); }); }),
              ZDB_REMOTEINVREQUEST);
  }
  // The connection still serves.
  mine->OpenDataDirectory("Memory", "", false, false, false);
}

TEST(SessionRequests, CodesServedElsewhereOrNeverAnswerInvalidRequest) {
  TRightsFixture f;
  // Admin is used so that a refusal cannot be put down to missing rights.
  auto client = f.Client("Admin");
  for (Word code : {REQUEST_GETFILTEROPTIMIZELEVEL, REQUEST_CALLBACKRESPONSE, Word(850), Word(1000), Word(1230)}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(EngineErrorCodeOf([&] { Call(*client, code); }), ZDB_REMOTEINVREQUEST);
  }
  // The statement requests are served, and an unknown handle is refused as invalid.
  for (Word code : {REQUEST_CREATESTMT, REQUEST_PREPARESTMT, REQUEST_EXECUTESTMT, REQUEST_FREESTMT,
                    REQUEST_SAVERESULT}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(EngineErrorCodeOf([&] { Call(*client, code, [](TRemotePacket& r) { r.WriteCardinal(0x7FFFFFF0); }); }),
              ZDB_REMOTEINVREQUEST);
  }
}

TEST(SessionRequests, LookupsAreFilteredByTheUsersRights) {
  TRightsFixture f;
  ASSERT_TRUE(f.h.Config().AddProcedure("Open", ""));
  ASSERT_TRUE(f.h.Config().AddProcedure("Closed", ""));
  // Reader has an entry on both procedures, but with different bits. Only the mask with bit 0
  // makes a procedure visible, so "Closed" stays out of the list although the user is known to it.
  ASSERT_TRUE(f.h.Config().AddProcedureUser("Open", "Reader", 1));
  ASSERT_TRUE(f.h.Config().AddProcedureUser("Closed", "Reader", 2));
  auto reader = f.Client("Reader");
  // Hidden is missing because Reader has no entry there.
  EXPECT_EQ(Call(*reader, REQUEST_GETDBNAMES).ReadTexts(), (std::vector<String>{"Sales"}));
  EXPECT_EQ(Call(*reader, REQUEST_GETPROCNAMES).ReadTexts(), (std::vector<String>{"Open"}));
  const auto dbUser = [&](const String& database, const String& user) {
    return Call(*reader, REQUEST_GETDBUSER, [&](TRemotePacket& r) {
             r.WriteText(database);
             r.WriteText(user);
           }).ReadCardinal();
  };
  // Database and user are found without regard to case, and the reply is the plain rights mask.
  EXPECT_EQ(dbUser("sales", "READER"), ReadRight);
  // Clerk does have an entry on Sales, but Reader may ask only about Reader, so it is reported as
  // missing.
  EXPECT_EQ(EngineErrorCodeOf([&] { dbUser("Sales", "Clerk"); }), ZDB_REMOTENODBUSER);
  // The database is looked up before the user: Nowhere fails on the database, while Hidden is
  // found and fails on the user.
  EXPECT_EQ(EngineErrorCodeOf([&] { dbUser("Nowhere", "Reader"); }), ZDB_REMOTENODB);
  EXPECT_EQ(EngineErrorCodeOf([&] { dbUser("Hidden", "Reader"); }), ZDB_REMOTENODBUSER);
  EXPECT_EQ(Call(*reader, REQUEST_GETSERVERNAME).ReadText(), "Test server");
  const double utc = Call(*reader, REQUEST_GETUTCDATETIME).ReadDouble();
  // The value comes from the server's clock, so only a lower bound can be tested.
  EXPECT_GT(utc, 40000.0);
}

TEST(SessionRequests, ProceduresNeedTheExecuteRightAndRoundTripTheirParameters) {
  TRightsFixture f;
  ASSERT_TRUE(f.h.Config().AddProcedure("Double", ""));
  ASSERT_TRUE(f.h.Config().AddProcedureUser("Double", "Reader", 1));
  ASSERT_TRUE(f.h.Config().AddProcedure("Secret", ""));
  String seenName;
  // Works on a copy of the incoming block, so the results keep its parameters and layout. Each
  // value starts one byte after its parameter's Offset, which is why 1 is added. The integer is
  // doubled in place; the blob grows by one byte, so its length in the record must be stored
  // again, 3 becoming 4.
  f.h.Engine.SetOnServerProcedure([&](TDataSession*, const String& name, const TParamBlock& params,
                                      TParamBlock& results) {
    seenName = name;
    results = params;
    Byte* value = results.Record.data() + results.Params[0].Offset + 1;
    StoreU32(value, LoadU32(value) * 2);
    results.Blobs[1].push_back('!');
    StoreU32(results.Record.data() + results.Params[1].Offset + 1, Cardinal(results.Blobs[1].size()));
  });
  TParamBlock params;
  TFieldDesc number;
  number.FieldNo = 1;
  number.FieldName = "N";
  number.DataType = FIELD_TYPE_INTEGER;
  number.PhysicalSize = 4;
  number.Offset = 0;
  TFieldDesc blob = number;
  blob.FieldNo = 2;
  blob.FieldName = "B";
  blob.DataType = FIELD_TYPE_BLOB;
  blob.PhysicalSize = 8;
  blob.Offset = 5;
  params.Params = {number, blob};
  // The record is 14 bytes: one lead byte and 4 of integer at offset 0, then one lead byte and 8
  // for the blob at offset 5. So the integer's value is at 1, and the blob's two 32-bit words are
  // at 6 and 10.
  params.Record.assign(14, 0);
  params.Record[0] = 1;
  StoreU32(params.Record.data() + 1, 21);
  params.Record[5] = 1;
  // Blobs runs parallel to Params, so the integer has an empty place and the bytes are at index 1.
  // The length stored at offset 6 has to match them.
  params.Blobs = {{}, {'a', 'b', 'c'}};
  StoreU32(params.Record.data() + 6, 3);
  StoreU32(params.Record.data() + 10, 2);

  auto reader = f.Client("Reader");
  const auto run = [&](const String& name) {
    return ReadParamBlock(Call(*reader, REQUEST_PROCEDURE, [&](TRemotePacket& r) {
      r.WriteText(name);
      WriteParamBlock(r, params);
    }));
  };
  // Secret exists but has no entry for Reader. The empty name afterwards shows that the refusal
  // came before the handler ran.
  EXPECT_EQ(EngineErrorCodeOf([&] { run("Secret"); }), ZDB_REMOTENOPROC);
  EXPECT_TRUE(seenName.empty());
  const TParamBlock results = run("Double");
  EXPECT_EQ(seenName, "Double");
  ASSERT_EQ(results.Params.size(), 2u);
  // 21 was sent and doubled by the handler.
  EXPECT_EQ(LoadU32(results.Record.data() + 1), 42u);
  EXPECT_EQ(results.Blobs[1], (std::vector<Byte>{'a', 'b', 'c', '!'}));
}

TEST(SessionRequests, BackupAndRestoreCheckRightsPathsAndSendCallbacks) {
  TRightsFixture f;
  ASSERT_TRUE(OsCreateDirectory(f.SalesFolder) || OsDirectoryExists(f.SalesFolder));
  const String archive = AppendPathDelimiter(f.SalesFolder) + "week.bck";
  const TStringList none;

  // Backup needs right 9, backup info and restore right 10.
  auto clerk = f.Client("Clerk");
  TDataDirectory* clerkSales = clerk->OpenDataDirectory("Sales", "", false, false, false);
  // Clerk can open Sales, so it is the backup itself that is refused: the mask 3 has no bit 9.
  EXPECT_EQ(EngineErrorCodeOf([&] { BackupDatabase(*clerkSales, archive, "d", 0, none, false, false); }), ZDB_REMOTENOTAUTH);
  clerk->CloseDataDirectory(clerkSales, false);

  auto keeper = f.Client("Keeper");
  TDataDirectory* sales = keeper->OpenDataDirectory("Sales", "", false, false, false);
  std::vector<String> messages;
  // The handler fills a local vector through a reference, so progress texts sent during the backup
  // can be checked once it has returned.
  sales->SetMessageHandler([&](const String& text) { messages.push_back(text); });
  EXPECT_TRUE(BackupDatabase(*sales, archive, "weekly", 1, none, false, true));
  EXPECT_TRUE(OsFileExists(archive));
  EXPECT_FALSE(messages.empty());
  String description;
  TStringList tables;
  TDateTime when = 0;
  // Keeper may write an archive but not look into it, as reading its description counts as part of
  // restoring.
  EXPECT_EQ(EngineErrorCodeOf([&] { GetBackupInfo(*sales, archive, description, tables, when); }), ZDB_REMOTENOTAUTH);
  EXPECT_EQ(EngineErrorCodeOf([&] { RestoreDatabase(*sales, archive, none, false, false); }), ZDB_REMOTENOTAUTH);

  // Outside every allowed folder, for a user who is no administrator.
  const String outside = f.h.Folder / "elsewhere.bck";
  // Starts with the Sales folder but climbs out of it, ending in the fixture's folder. A plain
  // comparison of the path's beginning would let it through.
  const String escaping = AppendPathDelimiter(f.SalesFolder) + ".." + PathDelimiter() + "escape.bck";
  for (const String& name : {outside, escaping, String("C:\\escape.bck")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(EngineErrorCodeOf([&] { BackupDatabase(*sales, name, "d", 0, none, false, false); }), ZDB_OSEACCES);
  }
  // The refusal has to come before any file is created; a file left behind would mean the path was
  // checked too late.
  EXPECT_FALSE(OsFileExists(outside));
  EXPECT_FALSE(OsFileExists(f.h.Folder / "escape.bck"));

  // An administrator reads the archive back and restores it, from any folder.
  auto boss = f.Client("Boss");
  TDataDirectory* bossSales = boss->OpenDataDirectory("Sales", "", false, false, false);
  // The same call that Keeper was refused. It also proves the archive sound, since the description
  // given at backup time comes back.
  ASSERT_TRUE(GetBackupInfo(*bossSales, archive, description, tables, when));
  EXPECT_EQ(description, "weekly");
  EXPECT_GT(when, 0);
  std::vector<Word> progress;
  bossSales->SetProgressHandler([&](const String&, Word percent) { progress.push_back(percent); });
  EXPECT_TRUE(RestoreDatabase(*bossSales, archive, none, true, false));
  // Same path as in the refused attempt above, so only the user makes the difference.
  EXPECT_TRUE(BackupDatabase(*bossSales, outside, "any", 0, none, false, false));
  EXPECT_TRUE(OsFileExists(outside));
}

TEST(SessionRequests, MemoryCleanUpStaysInsideTheClientsOwnRoot) {
  TRightsFixture f;
  auto client = f.Client("Reader");
  const String own = f.ServerSession()->ClientName;
  // Begins with the client's own name, so a clean-up that matched by prefix without the closing
  // delimiter would also take files under this root.
  const String other = own + "X";
  // Creates an in-memory file and closes it again. The file stays registered after the close,
  // which is what the later FileExists checks depend on.
  const auto make = [](const String& name) {
    TBaseFile* file = nullptr;
    const Integer handle = ValueOf(FileRegistry().CreateFile(name, {.InMemory = true}, file));
    ASSERT_GT(handle, 0);
    ExpectOk(FileRegistry().CloseFile(file, true, handle));
  };
  const String mine = AppendPathDelimiter(own) + "t.dat";
  const String mineText = AppendPathDelimiter(own) + "t.txt";
  const String theirs = AppendPathDelimiter(other) + "t.dat";
  for (const String& name : {mine, mineText, theirs}) make(name);
  // Neither another root's name nor no name at all may widen the clean-up beyond the client's own
  // root.
  for (const String& prefix : {other, String()}) {
    Call(*client, REQUEST_DELALLMEMTABLES, [&](TRemotePacket& r) { r.WriteText(prefix); });
    EXPECT_TRUE(FileRegistry().FileExists(theirs, true));
  }
  EXPECT_FALSE(FileRegistry().FileExists(mine, true));
  // The clean-up removes the table file but not the .txt file next to it.
  EXPECT_TRUE(FileRegistry().FileExists(mineText, true));
  // These two survive the requests and the fixture does not remove them, so the test does.
  ExpectOk(FileRegistry().DeleteFile(mineText, true));
  ExpectOk(FileRegistry().DeleteFile(theirs, true));
}

// The checks behind the cursor and table requests, with the thread of a logged-in session.
TEST(SessionRequests, RightsOfRequestsFollowTheDatabasesRightsSet) {
  TRightsFixture f;
  const struct {
    Word code;
    Integer right;
  } table[] = {{REQUEST_OPENCURSOR, RightRead},       {REQUEST_APPENDRECORD, RightInsert},
               {REQUEST_ADDRECORDBLOCK, RightInsert}, {REQUEST_MODIFYRECORD, RightUpdate},
               {REQUEST_UPDATERECORDBLOCK, RightUpdate}, {REQUEST_DELETERECORD, RightDelete},
               {REQUEST_DELETERECORDBLOCK, RightDelete}, {REQUEST_SAVERESULT, RightCreate},
               {REQUEST_BACKUP, RightBackup},         {REQUEST_BACKUPINFO, RightRestore},
               {REQUEST_EXPORTTABLE, -1},             {REQUEST_READNEXTRECORDBLOCK, -1}};
  for (const auto& c : table) EXPECT_EQ(RequiredRight(c.code), c.right) << c.code;
  EXPECT_TRUE(IsReadOnlyRights(ReadRight));
  // Bit 1 allows inserting, so 3 is more than reading.
  EXPECT_FALSE(IsReadOnlyRights(3));

  for (const char* user : {"Clerk", "Boss"}) {
    SCOPED_TRACE(user);
    auto client = f.Client(user);
    client->OpenDataDirectory("Sales", "", false, false, false);
    TServerSession* session = f.ServerSession();
    TDataDirectory* sales = session->EngineSession->GetDatabases().front();
    // A thread object that only lends its Session to the check functions, called here directly
    // from the test.
    TServerThread thread(f.h.Server.get());
    thread.Session = session;
    const bool admin = String(user) == "Boss";
    EXPECT_EQ(GetDirectoryRights(thread, sales), admin ? AllDatabaseRights : 3u);
    // Passes for both users, as Clerk's mask includes insert; an exception here would fail the
    // test.
    CheckInsertRight(thread, user, sales);
    try {
      CheckUpdateRight(thread, user, sales);
      // Reached when the update check lets the user through, which only Boss may see; Clerk must
      // arrive in the handler below.
      EXPECT_TRUE(admin);
    } catch (const EZDBEngineError& e) {
      EXPECT_FALSE(admin);
      EXPECT_EQ(e.EngineErrorCode, ZDB_REMOTENOTAUTH);
      EXPECT_EQ(e.ContextUser, user);
      EXPECT_EQ(e.ContextDatabase, "Sales");
    }
    // The hook statements and table copies ask through.
    TDataSession* engineSession = session->EngineSession;
    // EngineErrorCodeOf gives 0 when nothing is raised. The lower-case name shows that the hook
    // finds the database without regard to case.
    EXPECT_EQ(EngineErrorCodeOf([&] { engineSession->DoCheckRight("sales", RightUpdate); }), admin ? 0 : ZDB_REMOTENOTAUTH);
    EXPECT_EQ(EngineErrorCodeOf([&] { engineSession->DoCheckRight("Memory", RightDrop); }), 0);
    // Right number 11 is refused to nobody, not even to Clerk.
    EXPECT_EQ(EngineErrorCodeOf([&] { engineSession->DoCheckRight("Sales", 11); }), 0);
    // The session is taken back from the thread before the logout ends it.
    thread.Session = nullptr;
    client->GetLink().Logout();
    // Waiting until the server counts nothing more ensures that ServerSession finds the next
    // user's session in the following round.
    ASSERT_TRUE(f.h.WaitCounts(0, 0));
  }
}

}  // namespace
