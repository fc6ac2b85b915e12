// The engine's own remote cursor against a live server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "DataServerTestSupport.h"
#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/EngineError.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpTreeStream.h"
#include "engine/server/DatabaseRights.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/cursor/testsupport/CursorOptions.h"

using namespace dataservertest;

namespace {

// Field numbers count from 1 and are what GetFieldValue, OpenBlob and TIndexDesc::FieldNumbers
// take, while GetFieldDescs() is a plain vector from 0. The Id column is therefore field 1 but
// GetFieldDescs()[0]. These four constants must follow the order of the field() calls in
// PeopleParams.
constexpr Integer IdField = 1;
constexpr Integer NameField = 2;
constexpr Integer FirstMemo = 3;
constexpr Integer SecondMemo = 4;

TTableCreateParams PeopleParams() {
  TTableCreateParams p;
  // Numbers a field from the size of the list before it is pushed, so the first call gives 1 and
  // the fourth gives 4. Inserting a call in the middle shifts every later field and breaks the
  // constants above.
  auto field = [&](const char* name, Byte type, Word size, Byte subType = 0) {
    TFieldDesc f;
    f.FieldNo = SmallInt(p.Fields.size() + 1);
    f.FieldName = name;
    f.DataType = type;
    f.Size = size;
    f.SubType = subType;
    p.Fields.push_back(f);
  };
  field("Id", FIELD_TYPE_INTEGER, 0);
  field("Name", FIELD_TYPE_STRING, 20);
  field("Memo", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO);
  field("Other", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO);
  TIndexDesc byId;
  byId.IndexName = "ById";
  byId.FieldCount = 1;
  byId.FieldNumbers[0] = 1;
  byId.KeyLength = 5 + 4;
  // The primary index comes first in the list, and SecondaryCount counts only what follows it,
  // here the single index ById.
  p.Indexes = {DefaultPrimaryIndexDesc(), byId};
  p.SecondaryCount = 1;
  return p;
}

// A server with the database "Sales" holding the empty table "people", and users of differing
// rights on it.
class ServerCursorTest : public ::testing::Test {
 protected:
  // Builds the fixture in an order the steps depend on: engines active, configuration filled,
  // folders made, and only then the table, because creating it needs a working login and an
  // existing folder. Each test thus starts with one session already in Clients and an empty,
  // closed "people".
  ServerCursorTest() {
    // Table and record locks need the engines' lock layouts, or their waits spin.
    if (!h.Engine.Active) h.Engine.Activate("zdb.lck");
    if (!h.ClientEngine.Active) h.ClientEngine.Activate("client.lck");
    SalesFolder = h.Folder / "sales";
    h.SetConfig([&](TServerConfigValues& values, TStringList&, TStringList&) { values.TempDirectory = h.Folder / "tmp"; });
    bool failed = false;
    EXPECT_TRUE(h.Config().AddDatabase("Sales", "", SalesFolder, failed));
    // Rights are a bit mask with one bit per right. Writer holds all of them on Sales, while
    // Reader holds only the read bit, so a refusal seen by Reader and not by Writer comes from the
    // rights alone.
    const struct {
      const char* name;
      Cardinal rights;
    } users[] = {{"Writer", AllDatabaseRights}, {"Reader", 1u << RightRead}};
    EXPECT_TRUE(h.Config().AddDatabase("Archive", "", h.Folder / "archive", failed));
    OsCreateDirectory(h.Folder / "archive");
    for (const auto& u : users) {
      EXPECT_TRUE(h.Config().AddUser(u.name, "pw", "", false, 10));
      EXPECT_TRUE(h.Config().AddDatabaseUser("Sales", u.name, u.rights));
      // On Archive both users get no more than the read right, Writer included. The copy test
      // relies on this to have a request refused because of its target database and not its
      // source.
      EXPECT_TRUE(h.Config().AddDatabaseUser("Archive", u.name, 1u << RightRead));
    }
    OsCreateDirectory(SalesFolder);
    // The table is made through the server, as any client would.
    TDataDirectory* sales = Sales();
    // The cursor must stay closed here, since there is no table to open yet. The unique_ptr ends
    // with the constructor, so this exclusive cursor is gone before a test body opens its own.
    std::unique_ptr<TDataCursor> maker(Open(sales, false));
    ChangeOpenOptions(*maker, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    maker->CreateTable(PeopleParams(), nullptr, TTextCharSet(), TTextCharSet(), false);
  }

  // Ends the sessions before touching the folders, so that their files are no longer in use when
  // they are deleted. Cursors held by a test are locals of its body and have been destroyed by
  // then. The files go first because a folder has to be empty to be removed.
  ~ServerCursorTest() override {
    for (auto& c : Clients) c.reset();
    for (const char* name : {"sales", "archive", "tmp"}) {
      const String folder = h.Folder / name;
      std::vector<OsFileInfo> entries;
      OsListFolder(AppendPathDelimiter(folder) + "*", entries);
      for (const OsFileInfo& e : entries) OsDeleteFile(AppendPathDelimiter(folder) + e.Name);
      OsRemoveDirectory(folder);
    }
  }

  // Logs in a new session on each call and keeps it in Clients, which owns it; the directory
  // returned belongs to that session and must not be deleted by the caller. Right after a call
  // Clients.back() is the session of that directory, and a later call changes what back() means.
  // Clients[0] is the one made by the constructor.
  TDataDirectory* Sales(const String& user = "Writer") {
    auto client = h.NewClient(user, "pw");
    client->GetLink().Connect();
    client->GetLink().Login();
    TDataDirectory* dir = client->OpenDataDirectory("Sales", "", false, false, false);
    Clients.push_back(std::move(client));
    return dir;
  }

  // Returns a cursor the caller owns. With open false it only has its table name set, which leaves
  // room to change the name or the open options before OpenCursor, or to create, repair or delete
  // the table without opening it.
  static TDataCursor* Open(TDataDirectory* dir, bool open = true) {
    auto* c = new TDataCursor(dir, false);
    c->SetTableName("people");
    if (open) c->OpenCursor();
    return c;
  }

  // Builds a record buffer with Id and Name filled and everything else zero, so both memo fields
  // start without a BLOB. The same buffer serves as a key or as search values, where the fields
  // not asked for are ignored.
  static std::vector<Byte> Row(TDataCursor& c, Integer id, const String& name) {
    std::vector<Byte> r(c.GetRecordSize(), 0);
    PutIntegerField(c.GetFieldDescs()[0], r.data(), id);
    PutStringField(c.GetFieldDescs()[1], r.data(), name, 0);
    return r;
  }

  // The BLOB has to be opened and written before the append, because the record buffer carries its
  // handle and the append stores what is behind it. An empty memo skips both calls and leaves the
  // field as zeroes. The buffers are released at the end, or they would stay open across the
  // following edits.
  static void Append(TDataCursor& c, Integer id, const String& name, const std::string& memo = "") {
    std::vector<Byte> r = Row(c, id, name);
    Integer size = 0;
    if (!memo.empty()) c.OpenBlob(FirstMemo, r.data(), false, size, false, false, BLOB_OPEN_READWRITE);
    if (!memo.empty()) c.PutBlob(FirstMemo, r.data(), false, Integer(memo.size()), memo.data(), 0);
    c.AppendRecord(r.data(), {.Reposition = true});
    c.FreeAllBlobs(true, false);
  }

  // Gives -1 for a null Id, which cannot be mistaken for a row of these tests because they append
  // positive ids only.
  static Integer IdOf(TDataCursor& c, const Byte* record) {
    bool isNull = false;
    Byte value[8] = {};
    c.GetFieldValue(IdField, record, isNull, value);
    return isNull ? -1 : LoadI32(value);
  }

  // Reads from the start until GetNextRecord returns anything but 0, so the list follows the
  // current index, range and active filters. The cursor is left at the end, and a test that needs
  // a certain record afterwards has to position itself again.
  static std::vector<Integer> Ids(TDataCursor& c) {
    std::vector<Byte> r(c.GetRecordSize());
    std::vector<Integer> ids;
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) ids.push_back(IdOf(c, r.data()));
    return ids;
  }

  // Opening reports the length, which sizes the string before the bytes are fetched. An empty BLOB
  // skips the read and gives an empty string. The buffer is freed again each time, so repeated
  // calls on one record do not pile up open BLOBs.
  static std::string Memo(TDataCursor& c, Byte* record, Integer field) {
    Integer size = 0;
    c.OpenBlob(field, record, false, size, false, false, 0);
    std::string text(size_t(size), '\0');
    Integer count = 0;
    if (size > 0) c.GetBlob(field, record, false, count, size, text.data(), 0);
    c.FreeBlob(field, record, false, false);
    return text;
  }

  // Sends one raw request over the client's connection; a failure raises the engine error.
  static TRemotePacket& Call(TDataSession& session, Word code, const std::function<void(TRemotePacket&)>& write) {
    // The lock covers the whole exchange, because code, request and reply all live in the
    // session's one link. The returned reply is a reference into that link and outlives the lock,
    // so take out what is needed before the next request on the same session.
    TSessionLock lock(session);
    session.GetLink().SetRequestCode(code);
    session.GetLink().ClearRequest();
    write(session.GetLink().GetRequest());
    session.GetLink().FinishAndExchange();
    return session.GetLink().GetReply();
  }

  // Writes the position block that many cursor requests carry after the handle: the bookmark key
  // and two flags. The buffer has the largest key size, but only GetKeySize() bytes are sent,
  // since the server checks the length; a key one byte short is refused in
  // MalformedCursorRequestsFailCleanly.
  static void WritePosition(TRemotePacket& p, TDataCursor& c) {
    std::vector<Byte> key(size_t(KeyBufferSize), 0);
    c.GetBookmark(key.data());
    p.WriteValue(key.data(), Cardinal(c.GetKeySize()));
    p.WriteBool(false);
    p.WriteBool(false);
  }

  // Declared before Clients and so destroyed after it: the sessions never outlive the harness they
  // were made from.
  TServerHarness h;
  String SalesFolder;
  std::vector<std::unique_ptr<TDataSession>> Clients;
};

TEST_F(ServerCursorTest, OpeningSendsTheLayoutOnceAndHonoursRights) {
  TDataDirectory* writer = Sales();
  std::unique_ptr<TDataCursor> first(Open(writer));
  EXPECT_FALSE(first->GetTable()->IsReadOnly());
  Append(*first, 1, "one");
  // A second cursor on the same table shares its layout: the server sends none.
  std::unique_ptr<TDataCursor> second(Open(writer));
  EXPECT_EQ(second->GetRecordSize(), first->GetRecordSize());
  EXPECT_EQ(Ids(*second), std::vector<Integer>{1});

  // Without insert, update and delete rights the table is read-only, whatever the file says.
  std::unique_ptr<TDataCursor> read(Open(Sales("Reader")));
  EXPECT_TRUE(read->GetTable()->IsReadOnly());
  EXPECT_EQ(Ids(*read), std::vector<Integer>{1});
  std::vector<Byte> r = Row(*read, 2, "two");
  // The server refuses a write even when a client ignores the flag.
  TDataSession& readerSession = *Clients.back();
  // The body is a complete append: handle, position, record, a flag and a count of 0 BLOBs. With
  // nothing malformed in it, the refusal can only come from the missing right.
  EXPECT_EQ(EngineErrorCodeOf([&] {
              Call(readerSession, REQUEST_APPENDRECORD, [&](TRemotePacket& p) {
                p.WriteCardinal(read->GetRemoteHandle());
                WritePosition(p, *read);
                p.WriteValue(r.data(), Cardinal(r.size()));
                p.WriteBool(true);
                p.WriteInteger(0);
              });
            }),
            ZDB_REMOTENOTAUTH);
  // Record blocks change data too: they need the same rights.
  for (Word code : {REQUEST_DELETERECORDBLOCK, REQUEST_ADDRECORDBLOCK, REQUEST_UPDATERECORDBLOCK}) {
    // A count of 0 would change no record, yet the answer is still the rights error, so the check
    // does not depend on there being work to do.
    EXPECT_EQ(EngineErrorCodeOf([&] {
                Call(readerSession, code, [&](TRemotePacket& p) {
                  p.WriteCardinal(read->GetRemoteHandle());
                  p.WriteInteger(0);
                });
              }),
              ZDB_REMOTENOTAUTH)
        << code;
  }
}

TEST_F(ServerCursorTest, NavigationReadsAndReadAhead) {
  TDataDirectory* dir = Sales();
  std::unique_ptr<TDataCursor> c(Open(dir));
  for (Integer i = 1; i <= 5; ++i) Append(*c, i, "n" + std::to_string(i));
  EXPECT_EQ(c->GetRecordCount(), 5);
  // Five records with a read-ahead of three do not divide evenly, so the walk has to cross from
  // one block into a second, partly filled one without losing or repeating a record.
  c->SetReadAheadCount(3);
  EXPECT_EQ(Ids(*c), (std::vector<Integer>{1, 2, 3, 4, 5}));
  // A positional request after a read-ahead block puts the server back where the client is.
  c->SetToBegin();
  std::vector<Byte> r(c->GetRecordSize());
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  // The client has consumed records 1 and 2, while the block it reads from may already hold 3. The
  // current record must be 2 and the prior one 1; a server left at its read-ahead position would
  // answer with later records.
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 2);
  ASSERT_EQ(c->GetPriorRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 1);

  // Ten asked for at the last record: one entry, the end of the set.
  ASSERT_TRUE(c->SetToRecordNumber(5));
  TDataSession& session = *Clients.back();
  TRemotePacket& reply = Call(session, REQUEST_GETNEXTRECORD, [&](TRemotePacket& p) {
    p.WriteCardinal(c->GetRemoteHandle());
    WritePosition(p, *c);
    p.WriteInteger(10);
  });
  // One entry is this status word followed by eleven items. The end of the set is reported in the
  // entry itself and not as a failure of the request, which is why Call does not raise here.
  EXPECT_EQ(reply.ReadWord(), ZDB_EOF);
  for (int i = 0; i < 11; ++i) reply.ReadBytes();
  // Landing exactly on the end of the body proves that no second entry follows, although ten were
  // asked for.
  EXPECT_EQ(reply.Position(), RemoteHeaderSize + reply.Header().BodyLength);

  // This cursor comes from the same directory and so shares the session. Its handle can then be
  // named in the other cursor's request, whereas a handle the session does not know is refused
  // below.
  std::unique_ptr<TDataCursor> other(Open(dir));
  ASSERT_TRUE(other->SetToRecordNumber(4));
  c->SetToCursor(*other);
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 4);
  EXPECT_EQ(EngineErrorCodeOf([&] {
              Call(session, REQUEST_SETTOCURSOR, [&](TRemotePacket& p) {
                p.WriteCardinal(c->GetRemoteHandle());
                WritePosition(p, *c);
                p.WriteCardinal(other->GetRemoteHandle() + 1000);
                WritePosition(p, *c);
              });
            }),
            ZDB_REMOTEINVREQUEST);

  // The cursor still stands on record 4, where SetToCursor put it, as the refused raw request did
  // not move the client. Going to the beginning in between makes sure that the bookmark, and not
  // the old position, leads back to 4.
  std::vector<Byte> bookmark(size_t(KeyBufferSize), 0);
  c->GetBookmark(bookmark.data());
  c->SetToBegin();
  EXPECT_TRUE(c->SetToBookmark(bookmark.data(), false, false));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 4);
}

TEST_F(ServerCursorTest, EditsWithBlobsAndTheCloneReply) {
  TDataDirectory* dir = Sales();
  std::unique_ptr<TDataCursor> c(Open(dir));
  Append(*c, 1, "one", "first memo");
  Append(*c, 2, "two");
  std::vector<Byte> r(c->GetRecordSize());
  // Record numbers count from 1 in the order of the current index, so 1 is the row with the memo
  // and 2 the one without.
  ASSERT_TRUE(c->SetToRecordNumber(1));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(Memo(*c, r.data(), FirstMemo), "first memo");

  // Modify with a changed BLOB.
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  const std::string changed = "changed text";
  Integer size = 0;
  c->OpenBlob(FirstMemo, r.data(), false, size, false, false, BLOB_OPEN_READWRITE);
  // Writing at offset 0 replaces only the bytes it covers. The new text has 12 bytes and the old
  // one 10, so it would hide a leftover tail here, but a shorter text would not; truncating first
  // makes the result independent of the lengths.
  c->TruncateBlob(FirstMemo, r.data(), false, 0);
  c->PutBlob(FirstMemo, r.data(), false, Integer(changed.size()), changed.data(), 0);
  c->ModifyRecord(r.data(), true, false, true);
  c->FreeAllBlobs(true, false);
  ASSERT_TRUE(c->SetToRecordNumber(1));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(Memo(*c, r.data(), FirstMemo), changed);

  // The clone sends size and bytes of the filled BLOB and a bare size 0 for the empty one.
  TRemotePacket& reply = Call(*Clients.back(), REQUEST_CLONECURRECORD, [&](TRemotePacket& p) {
    p.WriteCardinal(c->GetRemoteHandle());
    WritePosition(p, *c);
  });
  // The reply is a status word, ten items, the record, and then the BLOBs in field order. The ten
  // items are skipped because only the record and BLOB part is under test.
  EXPECT_EQ(reply.ReadWord(), 0);
  for (int i = 0; i < 10; ++i) reply.ReadBytes();
  EXPECT_EQ(reply.ReadBytes().size(), size_t(c->GetRecordSize()));
  EXPECT_EQ(reply.ReadInteger(), Integer(changed.size()));
  const std::vector<Byte> bytes = reply.ReadBytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), changed);
  // The second memo is a size of 0 with no bytes item behind it. Reading one anyway would run past
  // the body, whose end is checked next.
  EXPECT_EQ(reply.ReadInteger(), 0);
  EXPECT_EQ(reply.Position(), RemoteHeaderSize + reply.Header().BodyLength);
  // The raw clone left its buffers open on the server.
  c->FreeAllBlobs(true, false);

  ASSERT_TRUE(c->SetToRecordNumber(2));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  c->DeleteRecord(r.data(), true);
  EXPECT_EQ(Ids(*c), std::vector<Integer>{1});
}

TEST_F(ServerCursorTest, LocksSemaphoresAndTableFacts) {
  TDataDirectory* dir = Sales();
  std::unique_ptr<TDataCursor> c(Open(dir));
  Append(*c, 1, "one");
  // The second cursor gets a session of its own, so that the two compete for the semaphore as
  // separate users would. From here on Clients.back() is this second session.
  std::unique_ptr<TDataCursor> other(Open(Sales()));
  // The same semaphore number goes through the full cycle: taken by the first, refused to the
  // second, released, then granted to the second. The refusal is a false result, not an exception.
  EXPECT_TRUE(c->LockSemaphore(3));
  EXPECT_FALSE(other->LockSemaphore(3));
  EXPECT_TRUE(c->UnlockSemaphore(3));
  EXPECT_TRUE(other->LockSemaphore(3));

  // A pessimistic lock is recorded on the client and a modify with unlock drops it.
  std::vector<Byte> r(c->GetRecordSize());
  ASSERT_TRUE(c->SetToRecordNumber(1));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  // The first read takes no lock, the second, with its flag set, does. The physical number is
  // fetched while the cursor is on the record, because the client's table keeps its locks under
  // that number and not under the record number.
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  const Integer physical = c->GetPhysicalRecordNumber();
  EXPECT_TRUE(c->GetTable()->IsRecordLocked(physical));
  PutStringField(c->GetFieldDescs()[1], r.data(), "uno", 0);
  c->ModifyRecord(r.data(), true, false, true);
  EXPECT_FALSE(c->GetTable()->IsRecordLocked(physical));

  // These calls give no result to compare. They pass by not raising, which shows that the server
  // accepted each request as the client wrote it.
  c->LockTable();
  c->UnlockTable();
  c->FlushBuffers({.Force = true, .BlobsChanged = true, .IndexChanged = true, .DataChanged = true});
  EXPECT_GT(c->GetTableSize(), 0);
}

TEST_F(ServerCursorTest, SearchesRangesAndRecordBlocks) {
  TDataDirectory* dir = Sales();
  std::unique_ptr<TDataCursor> c(Open(dir));
  for (Integer i = 1; i <= 6; ++i) Append(*c, i, "n" + std::to_string(i));
  // The range and the nearest search below compare the fields of the current index, so ById must
  // be chosen first for the Id values in their buffers to count.
  c->SetIndexName("ById");
  std::vector<Byte> low = Row(*c, 2, "");
  std::vector<Byte> high = Row(*c, 4, "");
  // Both ends are inclusive: with Ids 1 to 6 and bounds 2 and 4 the range shows 2, 3 and 4. The
  // field count of 1 on each side limits the comparison to Id, so the empty names do not matter.
  c->SetRange(low.data(), 1, high.data(), 1, false);
  EXPECT_EQ(Ids(*c), (std::vector<Integer>{2, 3, 4}));
  c->ResetRange();
  EXPECT_EQ(c->GetRecordCount(), 6);
  std::vector<Byte> found(c->GetRecordSize());
  std::vector<Byte> key = Row(*c, 5, "");
  EXPECT_TRUE(c->FindNearest(key.data(), false, 1, false, 0, found.data()));
  EXPECT_EQ(IdOf(*c, found.data()), 5);
  // Only the fields listed in the request are compared, so the Id of 0 plays no part. The text is
  // "N3" while the row holds "n3", and it is found, so this search ignores case.
  std::vector<Byte> values = Row(*c, 0, "N3");
  const Word fields[] = {NameField};
  EXPECT_TRUE(c->Locate(1, fields, values.data(), true, 0, found.data()));
  EXPECT_EQ(IdOf(*c, found.data()), 3);

  const size_t rs = c->GetRecordSize();
  // Records lie one record size apart. The key array is sized for four keys of the largest length,
  // which is enough whatever the real key size is.
  std::vector<Byte> records(rs * 4);
  std::vector<Byte> keys(size_t(KeyBufferSize) * 4);
  // The count goes in as the number asked for and comes back as the number delivered, so it has to
  // be set again before each block. Of six records the first block gives four, Ids 1 to 4, and the
  // next one only the remaining two, 5 and 6.
  Integer count = 4;
  EXPECT_EQ(c->ReadFirstRecordBlock(count, records.data(), keys.data()), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(IdOf(*c, records.data() + 3 * rs), 4);
  count = 4;
  c->ReadNextRecordBlock(count, records.data(), keys.data());
  ASSERT_EQ(count, 2);
  EXPECT_EQ(IdOf(*c, records.data()), 5);
  count = 2;
  c->ReadLastRecordBlock(count, records.data(), keys.data());
  ASSERT_EQ(count, 2);
  count = 2;
  c->ReadPriorRecordBlock(count, records.data(), keys.data());
  EXPECT_EQ(count, 2);
  count = 2;
  c->ReadAbsoluteRecordBlock(3, count, records.data(), keys.data());
  ASSERT_EQ(count, 2);
  // The test does not fix which record the block starts with, only that the two are neighbours.
  // The Id found is kept to work out which rows must be missing after the delete.
  const Integer picked = IdOf(*c, records.data());
  EXPECT_EQ(IdOf(*c, records.data() + rs), picked + 1);
  // Keys lie side by side at the key size, in the reply as in the caller's array.
  std::memset(records.data(), 0, records.size());
  c->RefreshRecordBlock(count, records.data(), keys.data());
  EXPECT_EQ(IdOf(*c, records.data()), picked);
  EXPECT_EQ(IdOf(*c, records.data() + rs), picked + 1);
  Integer deleted = 0;
  // The count is still 2 and the keys are still those of the block, so exactly the two refreshed
  // records are named for deletion.
  c->DeleteRecordBlock(count, deleted, records.data(), keys.data());
  EXPECT_EQ(deleted, 2);
  std::vector<Integer> rest = {1, 2, 3, 4, 5, 6};
  // Ids equal their position plus one. If the block began at 3, this erases positions 2 and 3, the
  // Ids 3 and 4, and leaves 1, 2, 5 and 6.
  rest.erase(rest.begin() + (picked - 1), rest.begin() + (picked + 1));
  EXPECT_EQ(Ids(*c), rest);
}

TEST_F(ServerCursorTest, TableOperationsWithRightsAndCallbacks) {
  TDataDirectory* dir = Sales();
  // -1 stop words hands the create no list (the defaults hold), 0 an empty one.
  TStringList none;
  // The two tables differ only in the pointer passed: null for "defaults" and an empty list for
  // "bare". If the wire did not keep them apart, both would end up with the same number of stop
  // words below.
  for (const auto& [name, words] : {std::pair<const char*, const TStrings*>{"defaults", nullptr}, {"bare", &none}}) {
    std::unique_ptr<TDataCursor> maker(Open(dir, false));
    maker->SetTableName(name);
    ChangeOpenOptions(*maker, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    maker->CreateTable(PeopleParams(), words, TTextCharSet(), TTextCharSet(), false);
  }
  TStringList defaults;
  TTextCharSet spaces, includes;
  // The expected number is asked of the server's engine, so the test holds whatever the default
  // list contains.
  h.Engine.GetTextIndexDefaults(&defaults, spaces, includes);
  for (const auto& [name, count] : {std::pair<const char*, Integer>{"defaults", defaults.GetCount()}, {"bare", 0}}) {
    std::unique_ptr<TDataCursor> c(Open(dir, false));
    c->SetTableName(name);
    c->OpenCursor();
    c->LoadTextIndexParams();
    EXPECT_EQ(c->GetStopWords().GetCount(), count) << name;
  }

  // Index changes on an exclusive cursor, progress reported through the callback.
  {
    // Open options take effect at opening, hence the closed cursor first. The enclosing block ends
    // this exclusive cursor before other cursors work in the same database.
    std::unique_ptr<TDataCursor> c(Open(dir, false));
    ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    c->OpenCursor();
    for (Integer i = 1; i <= 3; ++i) Append(*c, i, "n" + std::to_string(i));
    std::vector<Word> progress;
    c->SetProgressEvent(nullptr, [&](TObject*, Word percent) { progress.push_back(percent); });
    TIndexDesc byName;
    byName.IndexName = "ByName";
    byName.FieldCount = 1;
    byName.FieldNumbers[0] = NameField;
    c->AddSecondaryIndex(byName, {.Progress = true});
    EXPECT_FALSE(progress.empty());
    // The primary index is not counted: the table starts with ById alone, so adding one gives 2
    // and deleting it gives 1 again.
    EXPECT_EQ(c->GetIndexCount(), 2);
    // The new index is made current before it is deleted, which covers removal of the index the
    // cursor is using. The cursor must remain usable for the EmptyTable that follows.
    c->SetIndexName("ByName");
    c->DeleteIndex("ByName");
    EXPECT_EQ(c->GetIndexCount(), 1);
    c->EmptyTable();
    EXPECT_EQ(c->GetRecordCount(), 0);
  }

  // A user with only the read right may neither rename, delete nor empty.
  TDataDirectory* reader = Sales("Reader");
  // The cursor stays closed, as renaming and deleting work on the table by name. The refusals must
  // leave "bare" in place, because the writer renames that same table next.
  std::unique_ptr<TDataCursor> r(Open(reader, false));
  r->SetTableName("bare");
  EXPECT_EQ(EngineErrorCodeOf([&] { r->RenameTable("other"); }), ZDB_REMOTENOTAUTH);
  EXPECT_EQ(EngineErrorCodeOf([&] { r->DeleteTable(); }), ZDB_REMOTENOTAUTH);

  std::unique_ptr<TDataCursor> w(Open(dir, false));
  w->SetTableName("bare");
  w->RenameTable("renamed");
  EXPECT_TRUE(dir->TableExists("renamed", false, false));
  EXPECT_FALSE(dir->TableExists("bare", false, false));
  // The cursor is given the new name before the delete, since "bare" no longer exists under the
  // old one.
  w->SetTableName("renamed");
  w->DeleteTable();
  EXPECT_FALSE(dir->TableExists("renamed", false, false));
}

TEST_F(ServerCursorTest, StreamsCopyExportAndRepairThroughRawRequests) {
  TDataDirectory* dir = Sales();
  std::unique_ptr<TDataCursor> c(Open(dir, false));
  ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  c->OpenCursor();
  for (Integer i = 1; i <= 3; ++i) Append(*c, i, "n" + std::to_string(i));
  // The reference stays valid when Sales("Reader") adds to Clients later, because the vector moves
  // the owning pointers and not the sessions. The repair request at the end still goes out through
  // this one.
  TDataSession& session = *Clients.back();
  const Cardinal handle = c->GetRemoteHandle();

  TRemotePacket& saved = Call(session, REQUEST_SAVETOSTREAM, [&](TRemotePacket& p) {
    p.WriteCardinal(handle);
    WritePosition(p, *c);
    p.WriteByte(0);
    p.WriteBool(false);
  });
  // Size and bytes are copied out before EmptyTable, since the reply lives in the link that the
  // next request uses.
  const Integer size = saved.ReadInteger();
  const std::vector<Byte> stream = saved.ReadBytes();
  ASSERT_EQ(size_t(size), stream.size());
  ASSERT_GT(size, 0);
  c->EmptyTable();
  EXPECT_EQ(c->GetRecordCount(), 0);
  // The request repeats the size in front of the bytes, and the two must agree. The stream goes
  // back into the same open cursor, whose records are then readable without reopening.
  Call(session, REQUEST_LOADFROMSTREAM, [&](TRemotePacket& p) {
    p.WriteCardinal(handle);
    WritePosition(p, *c);
    p.WriteInteger(size);
    p.WriteValue(stream.data(), Cardinal(stream.size()));
    p.WriteByte(0);
    p.WriteBool(false);
    p.WriteBool(false);
  });
  EXPECT_EQ(Ids(*c), (std::vector<Integer>{1, 2, 3}));
  // A stream size that disagrees with the bytes is a broken request.
  EXPECT_EQ(EngineErrorCodeOf([&] {
              Call(session, REQUEST_LOADFROMSTREAM, [&](TRemotePacket& p) {
                p.WriteCardinal(handle);
                WritePosition(p, *c);
                p.WriteInteger(size + 100);
                p.WriteValue(stream.data(), Cardinal(stream.size()));
                p.WriteByte(0);
                p.WriteBool(false);
                p.WriteBool(false);
              });
            }),
            ZDB_UNCOMPRESS);

  // Copying into a database without the create right names that database.
  try {
    // A plain try block is used because two parts of the error matter, its code and the database
    // it names. If the call returned normally, ADD_FAILURE reports it instead of letting the test
    // pass.
    Call(session, REQUEST_COPYTABLE, [&](TRemotePacket& p) {
      p.WriteCardinal(handle);
      p.WriteText("Archive");
      p.WriteText("copy");
      p.WriteBool(true);
      p.WriteBool(false);
    });
    ADD_FAILURE() << "copy allowed";
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_REMOTENOTAUTH);
    EXPECT_EQ(e.ContextDatabase, "Archive");
  }

  // Gives up the exclusive hold on "people", without which the reader could not open it.
  c.reset();
  // Export needs only the read right; its file stays inside the user's folders.
  std::unique_ptr<TDataCursor> r(Open(Sales("Reader")));
  TDataSession& reader = *Clients.back();
  // Sends a one-column export. The word 1 is the number of columns and must match the encoded
  // descriptors behind it, which hold the Id field only.
  auto exportTo = [&](const String& file) {
    Call(reader, REQUEST_EXPORTTABLE, [&](TRemotePacket& p) {
      p.WriteCardinal(r->GetRemoteHandle());
      WritePosition(p, *r);
      p.WriteText(file);
      p.WriteByte(',');
      p.WriteWord(1);
      const std::vector<Byte> id = EncodeFieldDescriptors({r->GetFieldDescs()[0]});
      p.WriteValue(id.data(), Cardinal(id.size()));
      p.WriteText("");
      p.WriteText("");
      p.WriteByte('.');
      p.WriteBool(true);
      p.WriteBool(false);
    });
  };
  exportTo("people.txt");
  EXPECT_TRUE(OsFileExists(SalesFolder + "/people.txt"));
  // A plain name lands in the database folder. A name climbing out of it and an absolute path both
  // get the access error, and the check below makes sure that no file was left behind by the
  // refused export.
  EXPECT_EQ(EngineErrorCodeOf([&] { exportTo("../outside.txt"); }), ZDB_OSEACCES);
  EXPECT_EQ(EngineErrorCodeOf([&] { exportTo(h.Folder / "outside.txt"); }), ZDB_OSEACCES);
  EXPECT_FALSE(OsFileExists(h.Folder / "outside.txt"));

  // Repair of the closed table answers whether it was sound.
  r.reset();
  std::unique_ptr<TDataCursor> closed(Open(dir, false));
  TRemotePacket& repaired = Call(session, REQUEST_REPAIRTABLE, [&](TRemotePacket& p) {
    p.WriteCardinal(closed->GetRemoteHandle());
    p.WriteText("people");
    // The request has five flags, and all are off here. Two of them turn on callbacks, as
    // CallbacksFollowTheRequestFlags shows.
    for (int i = 0; i < 5; ++i) p.WriteBool(false);
  });
  EXPECT_TRUE(repaired.ReadBool());
}

// The prepared tree of a filter text, as a client sends it.
std::vector<Byte> FilterTree(TDataCursor& c, const String& text) {
  // The steps build on each other: the text is parsed, verified against the cursor's columns, its
  // comparisons normalized, and only then is a second, prepared tree made and written out as
  // bytes. Both trees are owned here and end with the function, so only the bytes leave it. The
  // cursor must be open for its columns to be known.
  TExpTreePtr parsed(c.ParseFilterExpression(text));
  c.VerifyFilterExpression(parsed.get());
  TDataCursor::NormalizeFilterComparisons(parsed.get());
  TExpTreePtr prepared(
      PrepareExpTree(parsed.get(), c.GetLocale(), &TDataCursor::GetFilterColumnValue, &c, false, false));
  std::vector<Byte> bytes;
  WriteExpTree(prepared.get(), bytes);
  return bytes;
}

TEST_F(ServerCursorTest, ExpressionAndCallbackFilters) {
  TDataDirectory* dir = Sales();
  std::unique_ptr<TDataCursor> c(Open(dir));
  for (Integer i = 1; i <= 4; ++i) Append(*c, i, "n" + std::to_string(i));
  TDataSession& session = *Clients.back();
  const Cardinal handle = c->GetRemoteHandle();
  // Registers a filter from the bytes of a tree and returns the handle the server gave it. The
  // length is taken from the vector, so it always agrees with the bytes sent, even for a tree that
  // was cut.
  auto addExpression = [&](const std::vector<Byte>& tree) {
    TRemotePacket& reply = Call(session, REQUEST_ADDEXPRFILTER, [&](TRemotePacket& p) {
      p.WriteCardinal(handle);
      p.WriteInteger(Integer(tree.size()));
      p.WriteValue(tree.data(), Cardinal(tree.size()));
      p.WriteBool(true);
      p.WriteBool(false);
      p.WriteBool(false);
    });
    const Cardinal filter = reply.ReadCardinal();
    EXPECT_LE(reply.ReadByte(), 2);
    return filter;
  };
  // Position, filter handle; the reply's items after the optional filter time.
  auto change = [&](Word code, Cardinal filter) -> TRemotePacket& {
    return Call(session, code, [&](TRemotePacket& p) {
      p.WriteCardinal(handle);
      WritePosition(p, *c);
      p.WriteCardinal(filter);
    });
  };
  // Of the Ids 1 to 4 this leaves 3 and 4, which is the 2 expected as the visible count after
  // activation. Adding the filter only registers it; activating is a request of its own.
  const Cardinal big = addExpression(FilterTree(*c, "Id > 2"));
  ASSERT_NE(big, 0u);
  TRemotePacket& activated = change(REQUEST_ACTIVATEFILTER, big);
  EXPECT_EQ(activated.ReadBytes().size(), 8u);  // the filter time
  activated.ReadInteger();
  activated.ReadInteger();
  EXPECT_EQ(activated.ReadInteger(), 2);  // visible records
  change(REQUEST_DEACTIVATEFILTER, big);
  change(REQUEST_DROPFILTER, big);
  // The handle is dead once dropped, which is a different error from naming an unknown cursor.
  EXPECT_EQ(EngineErrorCodeOf([&] { change(REQUEST_ACTIVATEFILTER, big); }), ZDB_NOSUCHFILTER);

  // A cut tree is refused.
  const std::vector<Byte> tree = FilterTree(*c, "Id > 2");
  // The stated length is 3 as well, so the request itself is consistent and the refusal comes from
  // reading the tree.
  EXPECT_EQ(EngineErrorCodeOf([&] { addExpression(std::vector<Byte>(tree.begin(), tree.begin() + 3)); }), ZDB_INVALIDFILTER);

  // A callback filter is the server's; handle 0 drops every filter.
  TRemotePacket& added = Call(session, REQUEST_ADDCALLBACKFILTER, [&](TRemotePacket& p) {
    p.WriteCardinal(handle);
    p.WriteBool(false);
    p.WriteBool(false);
  });
  // The filter is registered but never gets active, so the server has no occasion to ask this
  // client about a record. The handle is kept to show that the drop below removed it.
  const Cardinal asked = added.ReadCardinal();
  EXPECT_NE(asked, 0u);
  change(REQUEST_DROPFILTER, 0);
  EXPECT_EQ(EngineErrorCodeOf([&] { change(REQUEST_ACTIVATEFILTER, asked); }), ZDB_NOSUCHFILTER);
  EXPECT_EQ(c->GetRecordCount(), 4);
}

TEST_F(ServerCursorTest, BlobRequestsReadWriteTruncateAndSize) {
  TDataDirectory* dir = Sales();
  std::unique_ptr<TDataCursor> c(Open(dir));
  Append(*c, 1, "one", "abcdefgh");
  TDataSession& session = *Clients.back();
  std::vector<Byte> r(c->GetRecordSize());
  ASSERT_TRUE(c->SetToRecordNumber(1));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  // Open on the server; the reply's record holds the buffer's handle.
  TRemotePacket& opened = Call(session, REQUEST_OPENBLOB, [&](TRemotePacket& p) {
    p.WriteCardinal(c->GetRemoteHandle());
    p.WriteWord(FirstMemo);
    p.WriteValue(r.data(), Cardinal(r.size()));
    p.WriteByte(BLOB_OPEN_READWRITE);
    p.WriteBool(false);
    p.WriteBool(false);
  });
  // This copy, and not the client's own buffer, goes into each later BLOB request, because it is
  // the one that carries the handle of the server's buffer.
  std::vector<Byte> record = opened.ReadBytes();
  ASSERT_EQ(record.size(), r.size());
  EXPECT_EQ(opened.ReadInteger(), 8);
  // Wraps what the BLOB requests have in common: cursor handle, field number and record in front,
  // one flag at the end, with the items of the single request in between.
  auto blobCall = [&](Word code, const std::function<void(TRemotePacket&)>& values) -> TRemotePacket& {
    return Call(session, code, [&](TRemotePacket& p) {
      p.WriteCardinal(c->GetRemoteHandle());
      p.WriteWord(FirstMemo);
      p.WriteValue(record.data(), Cardinal(record.size()));
      values(p);
      p.WriteBool(false);
    });
  };
  // Offset 2 and length 3 of "abcdefgh" give "cde", as offsets count from 0.
  TRemotePacket& part = blobCall(REQUEST_GETBLOB, [](TRemotePacket& p) {
    p.WriteInteger(2);
    p.WriteInteger(3);
  });
  EXPECT_EQ(part.ReadInteger(), 3);
  const std::vector<Byte> bytes = part.ReadBytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "cde");
  // Offset 8 is just past the last byte, so the two bytes are appended and the size grows from 8
  // to 10. The truncation then brings it down to 4.
  blobCall(REQUEST_PUTBLOB, [](TRemotePacket& p) {
    p.WriteInteger(8);
    p.WriteInteger(2);
    p.WriteValue("XY", 2);
  });
  EXPECT_EQ(blobCall(REQUEST_GETBLOBSIZE, [](TRemotePacket&) {}).ReadInteger(), 10);
  blobCall(REQUEST_TRUNCATEBLOB, [](TRemotePacket& p) { p.WriteInteger(4); });
  EXPECT_EQ(blobCall(REQUEST_GETBLOBSIZE, [](TRemotePacket&) {}).ReadInteger(), 4);
  // A length the request does not carry, or a negative offset, is a broken request.
  EXPECT_EQ(EngineErrorCodeOf([&] {
              blobCall(REQUEST_PUTBLOB, [](TRemotePacket& p) {
                p.WriteInteger(0);
                p.WriteInteger(1000);
                p.WriteValue("XY", 2);
              });
            }),
            ZDB_UNCOMPRESS);
  EXPECT_EQ(EngineErrorCodeOf([&] {
              blobCall(REQUEST_GETBLOB, [](TRemotePacket& p) {
                p.WriteInteger(-1);
                p.WriteInteger(2);
              });
            }),
            ZDB_UNCOMPRESS);
  c->FreeAllBlobs(true, false);
}

// Random bodies for every cursor request code, from a fixed seed: the server answers each with
// a reply or a failure, and another session goes on undisturbed.
TEST_F(ServerCursorTest, MalformedRequestFuzzNeverHurtsTheServer) {
  TDataDirectory* dir = Sales();
  std::unique_ptr<TDataCursor> c(Open(dir));
  Append(*c, 1, "one", "memo");
  TDataDirectory* otherDir = Sales();
  std::unique_ptr<TDataCursor> bystander(Open(otherDir));
  // Index 0 is the constructor's session, so 1 is the first one logged in by this test and 2 is
  // the bystander's. Clients.back() would pick the wrong one here.
  TDataSession& session = *Clients[1];
  // The two codes left out would end the cursor on the server, and the remaining requests would
  // then stop at an unknown handle instead of reaching the code behind it.
  std::vector<Word> codes;
  for (const TWireRequest& r : CursorWireCatalogue())
    if (r.Code != REQUEST_FREECURSOR && r.Code != REQUEST_CLOSECURSOR) codes.push_back(r.Code);
  for (Word code : {REQUEST_ALTERTABLE, REQUEST_REPAIRTABLE, REQUEST_UPGRADETABLE, REQUEST_OPTIMIZETABLE,
                    REQUEST_COPYTABLE, REQUEST_IMPORTTABLE, REQUEST_EXPORTTABLE, REQUEST_LOADFROMSTREAM,
                    REQUEST_SAVETOSTREAM, REQUEST_GETBLOB, REQUEST_PUTBLOB, REQUEST_TRUNCATEBLOB,
                    REQUEST_GETBLOBSIZE, REQUEST_ADDEXPRFILTER, REQUEST_ADDCALLBACKFILTER, REQUEST_DROPFILTER,
                    REQUEST_ACTIVATEFILTER, REQUEST_DEACTIVATEFILTER})
    codes.push_back(code);
  // The fixed seed makes the same build send the same bodies on each run, so a failure can be
  // repeated.
  std::mt19937 random(4401);
  // Values around the limits of small integer types, the extremes of a 32-bit integer, and sizes
  // one off from the real record and key lengths, where a wrong comparison is most likely to show.
  const Integer edges[] = {0,    1,    -1,         127,
                           128,  129,  255,        256,
                           1024, 1025, 0x7FFFFFFF, Integer(0x80000000),
                           c->GetRecordSize(), c->GetRecordSize() + 1, c->GetKeySize() - 1};
  for (int round = 0; round < 3; ++round) {
    for (Word code : codes) {
      const int items = int(random() % 8);
      // About one request in four names a random handle. The others name the live cursor, since a
      // body with an unknown handle is refused before its other items matter.
      const Cardinal target = random() % 4 == 0 ? Cardinal(random()) : c->GetRemoteHandle();
      std::vector<std::vector<Byte>> values;
      for (int i = 0; i < items; ++i) {
        std::vector<Byte> v;
        switch (random() % 4) {
          case 0:
            v.resize(4);
            StoreI32(v.data(), edges[random() % std::size(edges)]);
            break;
          case 1:
            v.resize(2);
            // The cast keeps the low 16 bits, so -1 and 0x7FFFFFFF both become 0xFFFF and
            // 0x80000000 becomes 0.
            StoreU16(v.data(), Word(edges[random() % std::size(edges)]));
            break;
          case 2:
            v.push_back(Byte(random()));
            break;
          default:
            // A run of 0 to 299 equal bytes, which includes the empty item and lengths that fit no
            // number type.
            v.assign(random() % 300, Byte(random()));
        }
        values.push_back(std::move(v));
      }
      // A refusal is the expected answer; only a crash or a hang would fail here.
      EngineErrorCodeOf([&] {
        Call(session, code, [&](TRemotePacket& p) {
          // Mostly our own cursor, so the values behind the handle are reached.
          p.WriteCardinal(target);
          for (const auto& v : values) p.WriteValue(v.data(), Cardinal(v.size()));
        });
      });
    }
  }
  // The other session goes on, and a new cursor of this one opens.
  ASSERT_TRUE(bystander->GetActive());
  // The records are not compared, since random requests may well have changed the table. What
  // counts is that the bystander's request is answered and does not raise.
  bystander->SetToBegin();
  std::unique_ptr<TDataCursor> fresh(Open(dir));
  EXPECT_TRUE(fresh->GetActive());
}

// Old clients number the tree's node kinds their own way up to 40500; from 40600 they do not.
TEST_F(ServerCursorTest, FilterTreesOfOldClientsAreRenumbered) {
  using servertest::TRawClient;
  TDataDirectory* dir = Sales();
  std::unique_ptr<TDataCursor> c(Open(dir));
  for (Integer i = 1; i <= 4; ++i) Append(*c, i, "n" + std::to_string(i));
  const std::vector<Byte> modern = FilterTree(*c, "Id > 2");
  std::vector<Byte> legacy;
  {
    // ReadExpTree hands out a raw pointer, which the TExpTreePtr takes over at once. The kinds are
    // rewritten in place in this copy, so the modern bytes stay as they were.
    TExpToken* read = nullptr;
    ReadExpTree(modern.data(), modern.size(), read);
    TExpTreePtr tree(read);
    EncodeLegacyTokenKinds(tree.get());
    WriteExpTree(tree.get(), legacy);
  }
  // If renumbering changed nothing, both rounds would send the same tree and the test would prove
  // nothing.
  ASSERT_NE(legacy, modern);
  const Integer keySize = c->GetKeySize();
  // Each client version is paired with the tree it would really send, and both must end with the
  // same two visible records. Sending either tree under the other version would no longer test the
  // renumbering.
  for (const auto& [version, tree] : {std::pair<Int64, const std::vector<Byte>*>{40500, &legacy}, {40600, &modern}}) {
    SCOPED_TRACE(version);
    TRawSession raw(h.ClientEngine, h.Port());
    ASSERT_EQ(raw.Connect(version), 0);
    ASSERT_EQ(raw.Login("Writer", "pw"), 0);
    // Sends one body and returns the code of the reply, leaving the reply's items for the caller.
    // The body must be cleared between requests, because the Add functions append to it.
    auto exchange = [&](Word code, const std::vector<Byte>& body, TRemotePacket& reply) {
      raw.Client.Send(code, body);
      EXPECT_TRUE(raw.Client.Read(reply));
      return reply.GetCode();
    };
    TRemotePacket reply;
    std::vector<Byte> body;
    TRawClient::AddText(body, "Sales");
    ASSERT_EQ(exchange(REQUEST_OPENDATADIR, body, reply), 0);
    const Cardinal database = reply.ReadCardinal();
    body.clear();
    TRawClient::AddB4(body, database);
    ASSERT_EQ(exchange(REQUEST_CREATECURSOR, body, reply), 0);
    const Cardinal cursor = reply.ReadCardinal();
    body.clear();
    TRawClient::AddB4(body, cursor);
    TRawClient::AddText(body, "people");
    TRawClient::AddB1(body, 0);
    TRawClient::AddB1(body, 0);
    ASSERT_EQ(exchange(REQUEST_OPENCURSOR, body, reply), 0);
    body.clear();
    TRawClient::AddB4(body, cursor);
    // The tree's length goes ahead of its bytes, as in the request that a cursor sends. Four flags
    // follow in this hand-made body.
    TRawClient::AddB4(body, Cardinal(tree->size()));
    TRawClient::AddItem(body, tree->data(), tree->size());
    TRawClient::AddB1(body, 1);
    TRawClient::AddB1(body, 0);
    TRawClient::AddB1(body, 0);  // read and ignored below 41100
    TRawClient::AddB1(body, 0);
    ASSERT_EQ(exchange(REQUEST_ADDEXPRFILTER, body, reply), 0);
    const Cardinal filter = reply.ReadCardinal();
    body.clear();
    TRawClient::AddB4(body, cursor);
    // A raw session has no cursor object to take a bookmark from, so it sends a zeroed key of the
    // right length. The key size is borrowed from the real cursor, because a wrong length would be
    // refused.
    const std::vector<Byte> key(size_t(keySize), 0);
    TRawClient::AddItem(body, key.data(), key.size());
    TRawClient::AddB1(body, 1);
    TRawClient::AddB1(body, 0);
    TRawClient::AddB4(body, filter);
    ASSERT_EQ(exchange(REQUEST_ACTIVATEFILTER, body, reply), 0);
    // The reply to the older client starts directly with the integers. Reading a time there, or
    // leaving it out for the newer one, would shift all the items after it.
    if (version >= 40600) {
      EXPECT_EQ(reply.ReadBytes().size(), 8u);  // the filter time
    }
    reply.ReadInteger();
    reply.ReadInteger();
    EXPECT_EQ(reply.ReadInteger(), 2);
    raw.Close();
  }
}

// Each flag of a long operation turns on its own kind of callback, for that request only.
TEST_F(ServerCursorTest, CallbacksFollowTheRequestFlags) {
  using servertest::TRawClient;
  {
    // The cursor lives only in this block, so "people" is closed by the time the raw session
    // optimizes and repairs it.
    TDataDirectory* dir = Sales();
    std::unique_ptr<TDataCursor> c(Open(dir));
    for (Integer i = 1; i <= 20; ++i) Append(*c, i, "n" + std::to_string(i));
  }
  TRawSession raw(h.ClientEngine, h.Port());
  ASSERT_EQ(raw.Connect(42600), 0);
  ASSERT_EQ(raw.Login("Writer", "pw"), 0);
  // The callback kinds seen before the final reply, whose code is returned.
  auto exchange = [&](Word code, const std::vector<Byte>& body, TRemotePacket& reply, std::vector<Word>& kinds) {
    raw.Client.Send(code, body);
    for (;;) {
      // A failed read ends the loop with a code that no caller accepts as success, so a lost
      // connection shows as a failed assertion and not as an endless wait.
      if (!raw.Client.Read(reply)) return Word(0xFFFF);
      if (reply.GetCode() != ZDB_REMOTECALLBACK) return reply.GetCode();
      // Kinds are added to the caller's list and never cleared here; each round below has to empty
      // it first, or it would count callbacks of an earlier request.
      kinds.push_back(reply.ReadWord());
    }
  };
  TRemotePacket reply;
  std::vector<Word> kinds;
  std::vector<Byte> body;
  TRawClient::AddText(body, "Sales");
  // This body has one more byte after the name than the same request in the test of the older
  // versions above.
  TRawClient::AddB1(body, 0);
  ASSERT_EQ(exchange(REQUEST_OPENDATADIR, body, reply, kinds), 0);
  const Cardinal database = reply.ReadCardinal();
  body.clear();
  TRawClient::AddB4(body, database);
  ASSERT_EQ(exchange(REQUEST_CREATECURSOR, body, reply, kinds), 0);
  const Cardinal cursor = reply.ReadCardinal();
  auto has = [&](Word kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };

  // The round with the flag comes first. A setting that outlived its request would then show up as
  // callbacks in the second round, where none are expected.
  for (bool progress : {true, false}) {
    kinds.clear();
    body.clear();
    TRawClient::AddB4(body, cursor);
    TRawClient::AddText(body, "people");
    TRawClient::AddText(body, "");
    TRawClient::AddB1(body, 1);
    TRawClient::AddB1(body, progress ? 1 : 0);
    ASSERT_EQ(exchange(REQUEST_OPTIMIZETABLE, body, reply, kinds), 0);
    EXPECT_EQ(has(CallbackKindProgress), progress);
  }
  for (bool flags : {true, false}) {
    kinds.clear();
    body.clear();
    TRawClient::AddB4(body, cursor);
    TRawClient::AddText(body, "people");
    TRawClient::AddB1(body, 0);
    TRawClient::AddB1(body, 0);
    // The third and fourth of the five flags are switched together, and the two callback kinds,
    // stepped progress and log, must come and go with them. The repair result is the same either
    // way.
    TRawClient::AddB1(body, flags ? 1 : 0);
    TRawClient::AddB1(body, flags ? 1 : 0);
    TRawClient::AddB1(body, 0);
    ASSERT_EQ(exchange(REQUEST_REPAIRTABLE, body, reply, kinds), 0);
    EXPECT_TRUE(reply.ReadBool());
    EXPECT_EQ(has(CallbackKindSteppedProgress), flags);
    EXPECT_EQ(has(CallbackKindLog), flags);
  }
  raw.Close();
}

TEST_F(ServerCursorTest, MalformedCursorRequestsFailCleanly) {
  TDataDirectory* dir = Sales();
  std::unique_ptr<TDataCursor> c(Open(dir));
  Append(*c, 1, "one");
  TDataSession& session = *Clients.back();
  // In this test h is the cursor's handle and hides the fixture's harness of the same name.
  const Cardinal h = c->GetRemoteHandle();
  const Integer keySize = c->GetKeySize();
  const Integer rs = c->GetRecordSize();
  // Each case is a request with one thing wrong and the error it must give. Handles that lead to
  // nothing usable answer ZDB_REMOTEINVREQUEST, while lengths and counts that cannot be right
  // answer ZDB_UNCOMPRESS. The writers capture locals by reference, so they may run only inside
  // this test.
  const struct {
    const char* what;
    Word code;
    std::function<void(TRemotePacket&)> write;
    Word error;
  } cases[] = {
      {"unknown cursor", REQUEST_SETTOBEGIN, [](TRemotePacket& p) { p.WriteCardinal(0x7777); }, ZDB_REMOTEINVREQUEST},
      {"a database as a cursor", REQUEST_SETTOBEGIN, [&](TRemotePacket& p) { p.WriteCardinal(dir->RemoteHandle); },
       ZDB_REMOTEINVREQUEST},
      {"short key", REQUEST_REFRESH,
       [&](TRemotePacket& p) {
         p.WriteCardinal(h);
         std::vector<Byte> k(size_t(keySize - 1), 0);
         p.WriteValue(k.data(), Cardinal(k.size()));
       },
       ZDB_UNCOMPRESS},
      {"negative read-ahead", REQUEST_GETNEXTRECORD,
       [&](TRemotePacket& p) {
         p.WriteCardinal(h);
         WritePosition(p, *c);
         p.WriteInteger(-1);
       },
       ZDB_UNCOMPRESS},
      {"huge block", REQUEST_READNEXTRECORDBLOCK,
       [&](TRemotePacket& p) {
         p.WriteCardinal(h);
         p.WriteInteger(0x7FFFFFFF);
       },
       ZDB_UNCOMPRESS},
      {"long record", REQUEST_GETCURRECORD,
       [&](TRemotePacket& p) {
         p.WriteCardinal(h);
         WritePosition(p, *c);
         // One byte more than the record size: the server wants the exact length, not merely
         // enough bytes.
         std::vector<Byte> r(size_t(rs + 1), 0);
         p.WriteValue(r.data(), Cardinal(r.size()));
         p.WriteBool(false);
       },
       ZDB_UNCOMPRESS},
      {"too many locate fields", REQUEST_LOCATE,
       [&](TRemotePacket& p) {
         p.WriteCardinal(h);
         WritePosition(p, *c);
         p.WriteWord(129);
       },
       ZDB_UNCOMPRESS},
      {"foreign blob buffer", REQUEST_APPENDRECORD,
       [&](TRemotePacket& p) {
         p.WriteCardinal(h);
         WritePosition(p, *c);
         std::vector<Byte> r = Row(*c, 9, "x");
         p.WriteValue(r.data(), Cardinal(r.size()));
         p.WriteBool(true);
         // One BLOB entry follows, and its buffer number 12345 is not one this session was given.
         // The record in front of it is sound, so the error comes from the entry.
         p.WriteInteger(1);
         p.WriteInteger(12345);
         p.WriteByte(0);
         p.WriteInteger(0);
       },
       ZDB_REMOTEINVREQUEST},
      {"negative blob count", REQUEST_APPENDRECORD,
       [&](TRemotePacket& p) {
         p.WriteCardinal(h);
         WritePosition(p, *c);
         std::vector<Byte> r = Row(*c, 9, "x");
         p.WriteValue(r.data(), Cardinal(r.size()));
         p.WriteBool(true);
         p.WriteInteger(-5);
       },
       ZDB_UNCOMPRESS},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    // All cases share one connection, so each also shows that the failure before it left the
    // stream in step; leftover bytes would spoil the next answer.
    EXPECT_EQ(EngineErrorCodeOf([&] { Call(session, t.code, t.write); }), t.error);
  }
  // Nothing of it reached the table or the connection.
  EXPECT_EQ(Ids(*c), std::vector<Integer>{1});
}

}  // namespace

// The engine's own remote cursor drives each table request end to end; any item the two ends
// read differently shows as a refused request or wrong records.
TEST_F(ServerCursorTest, RemoteCursorFiltersThroughTheServer) {
  std::unique_ptr<TDataCursor> c(Open(Sales()));
  for (Integer i = 1; i <= 4; ++i) Append(*c, i, "n" + std::to_string(i));
  TFilter* big = c->AddFilter(nullptr, "Id > 2");
  ASSERT_NE(big, nullptr);
  EXPECT_NE(big->RemoteHandle, 0u);
  c->ActivateFilter(big);
  EXPECT_EQ(Ids(*c), (std::vector<Integer>{3, 4}));
  EXPECT_EQ(c->GetRecordCount(), 2);
  TFilter* odd = c->AddFilter(nullptr, "Id <> 4");
  // Active filters combine, so a record must pass all of them. "Id > 2" leaves 3 and 4, and "Id <>
  // 4" then takes away 4.
  c->ActivateFilter(odd);
  EXPECT_EQ(Ids(*c), std::vector<Integer>{3});
  // Dropping the first filter leaves the second one active alone, which gives 1, 2 and 3.
  // Deactivating that one brings back all four records, though it stays registered.
  c->DropFilter(big);
  EXPECT_EQ(Ids(*c), (std::vector<Integer>{1, 2, 3}));
  c->DeactivateFilter(odd);
  EXPECT_EQ(Ids(*c), (std::vector<Integer>{1, 2, 3, 4}));

  // The server asks the client about each record of a callback filter.
  Integer asked = 0;
  TFilter* even = c->AddFilter(nullptr, "", {}, [&](TObject*, Integer size, const Byte* record, Integer) {
    ++asked;
    EXPECT_EQ(size, c->GetRecordSize());
    // The stored value begins one byte after the field's offset, hence the + 1. For Ids 1 to 4 the
    // test keeps 2 and 4.
    return LoadI32(record + c->GetFieldDescs()[0].Offset + 1) % 2 == 0;
  });
  ASSERT_NE(even, nullptr);
  EXPECT_NE(even->RemoteHandle, 0u);
  c->ActivateFilter(even);
  EXPECT_EQ(Ids(*c), (std::vector<Integer>{2, 4}));
  // Only that the callback ran is checked, not how often, as the server may ask about a record
  // more than once.
  EXPECT_GT(asked, 0);
  // A null filter drops all of them, the callback filter as well as the inactive "Id <> 4" still
  // registered.
  c->DropFilter(nullptr);
  EXPECT_EQ(Ids(*c), (std::vector<Integer>{1, 2, 3, 4}));
}

TEST_F(ServerCursorTest, RemoteCursorTableMaintenanceThroughTheServer) {
  TDataDirectory* dir = Sales();
  // Makes a cursor with exclusive use requested, opened or not. An exclusive hold on a table shuts
  // out other cursors, so the callers below end one such cursor on "people" before making the
  // next.
  auto exclusive = [&](const String& table, bool open) {
    std::unique_ptr<TDataCursor> c(Open(dir, false));
    c->SetTableName(table);
    ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    if (open) c->OpenCursor();
    return c;
  };
  const std::vector<Integer> all{1, 2, 3};
  {
    auto c = exclusive("people", true);
    for (Integer i : all) Append(*c, i, "n" + std::to_string(i), "memo" + std::to_string(i));

    // Delimited text out and back into an empty twin.
    std::vector<const TFieldDesc*> columns{&c->GetFieldDescs()[0], &c->GetFieldDescs()[1]};
    c->ExportTable("people.txt", ',', columns, "", "", '.', false, false);
    EXPECT_TRUE(OsFileExists(SalesFolder + "/people.txt"));
    {
      auto twin = exclusive("twin", false);
      twin->CreateTable(PeopleParams(), nullptr, TTextCharSet(), TTextCharSet(), false);
      twin->OpenCursor();
      // The name column skipped: a zeroed descriptor on the wire.
      std::vector<const TFieldDesc*> into{&twin->GetFieldDescs()[0], nullptr};
      // The file has two columns, so the list needs two entries even though only Id is wanted. The
      // null entry makes the import pass over the name, which is why Name is null in the twin.
      twin->ImportTable("people.txt", ',', into, "", "", '.', false, false);
      EXPECT_EQ(Ids(*twin), all);
      std::vector<Byte> r(twin->GetRecordSize());
      twin->SetToBegin();
      ASSERT_EQ(twin->GetNextRecord(r.data()), 0);
      bool isNull = false;
      Byte value[32] = {};
      twin->GetFieldValue(NameField, r.data(), isNull, value);
      EXPECT_TRUE(isNull);
    }

    // A stream of the table (mode 0) restores it after emptying, memos included.
    std::vector<Byte> block;
    c->SaveToStream(block, 0, false);
    ASSERT_FALSE(block.empty());
    c->EmptyTable();
    EXPECT_EQ(c->GetRecordCount(), 0);
    c->LoadFromStream(block.data(), Integer(block.size()), 0, false, false);
    EXPECT_EQ(Ids(*c), all);
    std::vector<Byte> r(c->GetRecordSize());
    c->SetToBegin();
    ASSERT_EQ(c->GetNextRecord(r.data()), 0);
    EXPECT_EQ(Memo(*c, r.data(), FirstMemo), "memo1");

    // Source and target are in the same database, where Writer has all rights. The copy is opened
    // through a cursor of its own, while the source remains open exclusively.
    c->CopyTable("Sales", "copied", false, true);
    auto copied = exclusive("copied", true);
    EXPECT_EQ(Ids(*copied), all);
  }

  // Both statements use a temporary cursor that is destroyed at the semicolon, so the table is
  // free again for the next one.
  exclusive("people", false)->OptimizeTable("", true, false);
  EXPECT_TRUE(exclusive("people", false)->RepairTable({.VerifyOnly = true}));

  // A restructure that adds a field keeps the records and leaves the new field empty.
  {
    // The new layout starts from the old one, so the first four fields keep their numbers and
    // data, and the added one takes number 5.
    TTableCreateParams wider = PeopleParams();
    TFieldDesc extra;
    extra.FieldNo = 5;
    extra.FieldName = "Extra";
    extra.DataType = FIELD_TYPE_INTEGER;
    wider.Fields.push_back(extra);
    TStringList words;
    words.Add("alpha");
    words.Add("beta");
    auto alter = exclusive("people", false);
    std::vector<Word> progress;
    alter->SetProgressEvent(nullptr, [&](TObject*, Word percent) { progress.push_back(percent); });
    alter->AlterTable(wider, false, true, true, &words, TTextCharSet(), TTextCharSet(), -1);
    // The callback was set on a cursor that is not open, so the progress must reach the client
    // without an open table.
    EXPECT_FALSE(progress.empty());
  }
  // A new cursor is opened to get the layout from the server again. It has to show the two stop
  // words given above and the fifth field.
  auto c = exclusive("people", true);
  c->LoadTextIndexParams();
  EXPECT_EQ(c->GetStopWords().GetCount(), 2);
  // A failed size check must stop the test, because the next line reads element 4.
  ASSERT_EQ(c->GetFieldDescs().size(), 5u);
  EXPECT_EQ(c->GetFieldDescs()[4].FieldName, "Extra");
  EXPECT_EQ(Ids(*c), all);
  std::vector<Byte> r(c->GetRecordSize());
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  bool isNull = false;
  Byte value[8] = {};
  c->GetFieldValue(5, r.data(), isNull, value);
  EXPECT_TRUE(isNull);
  // Memos are stored apart from the records, so the intact Ids alone would not show that the
  // restructure carried them over.
  EXPECT_EQ(Memo(*c, r.data(), FirstMemo), "memo1");
}

namespace {

// A table without BLOB fields has no BLOB header to send when it is opened.
TEST_F(ServerCursorTest, TableWithoutBlobFieldsOpensAndReads) {
  TDataDirectory* sales = Sales();
  {
    TTableCreateParams p;
    // The layout is a single integer field with neither indexes nor BLOBs, the smallest table of
    // these tests.
    TFieldDesc f;
    f.FieldNo = 1;
    f.FieldName = "Id";
    f.DataType = FIELD_TYPE_INTEGER;
    p.Fields.push_back(f);
    auto maker = std::make_unique<TDataCursor>(sales, false);
    maker->SetTableName("plain");
    ChangeOpenOptions(*maker, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    maker->CreateTable(p, nullptr, TTextCharSet(), TTextCharSet(), false);
  }
  auto c = std::make_unique<TDataCursor>(sales, false);
  c->SetTableName("plain");
  c->OpenCursor();
  std::vector<Byte> r(c->GetRecordSize(), 0);
  // The value 7 is put into a zeroed buffer, and no BLOB calls are needed around the append.
  PutIntegerField(c->GetFieldDescs()[0], r.data(), 7);
  c->AppendRecord(r.data(), {.Reposition = true});
  EXPECT_EQ(c->GetTableRecordCount(), 1);
  EXPECT_EQ(c->GetBlobFieldCount(), 0);
  c->CloseCursor(true);
}

#ifndef _WIN32
// A server whose exclusive tables read through views: another program cuts a table's data
// file short under a client's scan. The client gets 9217; the server and its sessions go on.
TEST_F(ServerCursorTest, AFileCutShortUnderAViewFailsTheRequestNotTheServer) {
  // Declared before the cursors of this test, so it is destroyed after them and the limits hold as
  // long as they are in use.
  TScopedEngineSettings settings(h.Engine);
  // A small cache, so that a second scan reads the file again.
  settings.Limits([](TEngineLimits& limits) {
    limits.MappedReads = true;
    limits.MaxTableDataBufferCount = 16;
  });
  TDataDirectory* dir = Sales();
  auto exclusive = [&] {
    std::unique_ptr<TDataCursor> c(Open(dir, false));
    ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    c->OpenCursor();
    return c;
  };
  std::vector<Integer> all;
  {
    // The writer has its own block, so its changes are written and its exclusive hold is gone
    // before the reading cursor opens.
    std::unique_ptr<TDataCursor> writer = exclusive();
    for (Integer id = 1; id <= 400; ++id) {
      Append(*writer, id, "row " + IntToStr(id));
      all.push_back(id);
    }
  }
  std::unique_ptr<TDataCursor> c = exclusive();
  // A full scan before the cut proves that all 400 rows were readable, so the later failure comes
  // from the shortened file.
  ASSERT_EQ(Ids(*c), all);

  // The cut is made by a separate process, so the server's process does not learn of it. The child
  // leaves through _exit, which skips destructors and exit handlers that would otherwise act on
  // its copy of the server and the test framework.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(::truncate(OsResolvePath(AppendPathDelimiter(SalesFolder) + "people.dat").c_str(), 20000) == 0 ? 0 : 1);
  int status = 0;
  // Waiting makes sure the file has its new length before the second scan starts, and the exit
  // status tells whether truncate succeeded.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(EngineErrorCodeOf([&] { Ids(*c); }), ZDB_READERR);
  // The same session reads what is left, and a new one logs in.
  std::vector<Byte> r(c->GetRecordSize());
  c->SetToBegin();
  // The first record lies within the 20000 bytes that remain, so it can still be read through the
  // same cursor after the failed scan.
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 1);
  // A new login also passes through the server's connection handling, which shows that more than
  // the old session survived.
  EXPECT_NE(Sales("Reader"), nullptr);
}
#endif

}  // namespace
