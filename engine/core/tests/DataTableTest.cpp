// The open table over real table files: create, reopen, rename, delete, the recreated
// index, header repair, encrypted tables, the remote layout, and what a second process
// sees (the test binary runs itself as the child).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/ScopedFaultSeam.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/core/testsupport/SmallTable.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/ByteIO.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/TestDatabase.h"

namespace {

// Opens with sharing allowed, so it can read a file that the engine holds open in shared mode. A
// file that can't be opened gives an empty vector.
std::vector<Byte> ReadAll(const std::string& name) {
  OsFile f;
  if (!f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone)) return {};
  std::vector<Byte> bytes(size_t(f.GetSize()));
  f.ReadAt(0, bytes.data(), bytes.size());
  return bytes;
}

// Writes into an existing file in place. With create the old content is thrown away first, which
// is how the tests cut a file short, put a saved copy back or drop a flag file. Callers wrap it in
// ASSERT_NO_FATAL_FAILURE because a failed ASSERT leaves only the helper.
void WriteAt(const std::string& name, int64_t offset, const std::vector<Byte>& bytes, bool create = false) {
  OsFile f;
  ASSERT_TRUE(f.Open(name, create ? OsOpenMode::CreateAlways : OsOpenMode::OpenExisting, OsAccess::ReadWrite,
                     OsShare::DenyNone));
  f.WriteAt(offset, bytes.data(), bytes.size());
}

// A database folder opened by a session of its own. Two of them on one folder act as two users in
// the same process.
struct Db : TTestDatabase {
  using TTestDatabase::TTestDatabase;
  // Created, then opened again: the creator's handles are exclusive.
  TDataTable* Make(const String& name, bool withBlob = true) {
    Dir->CloseTable(Dir->CreateTable(name, "", false, false, SmallTableParams(withBlob)));
    return Dir->OpenTable(name, "", {.Verify = true});
  }
};

// Reads the record from the data file by its physical number and then follows it to its BLOB text.
String ReadNotes(TDataTable& t, Integer number) {
  std::vector<Byte> record(size_t(t.GetRecordSize()));
  EXPECT_TRUE(t.GetDataFile()->ReadRecord(nullptr, number, record.data()));
  return ReadSmallNotes(t, record.data());
}

String ReadName(TDataTable& t, Integer number) {
  std::vector<Byte> record(size_t(t.GetRecordSize()));
  EXPECT_TRUE(t.GetDataFile()->ReadRecord(nullptr, number, record.data()));
  return GetStringField(*t.GetFieldDesc(2), record.data());
}

// Carries the action to the child process. The child inherits it through the environment, because
// its command line only selects the test to run.
const char* const kChildVariable = "ZDB_CORE_TABLE_CHILD";

// The parts must not hold the delimiter themselves. Empty text gives no parts, and an empty part
// after the last delimiter is dropped.
std::vector<std::string> Split(const std::string& text, char delimiter = '|') {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, delimiter);) parts.push_back(part);
  return parts;
}

// Runs this same binary with a filter for the single child test, which is disabled in normal runs
// and therefore needs the second switch. The variable is set before the start, so that the child
// inherits it, and removed afterwards, so that later processes don't.
bool StartChild(OsProcess& child, const std::string& action) {
  EXPECT_TRUE(OsSetEnvironmentVariable(kChildVariable, action));
  // A fresh Wine prefix can refuse the very first spawn; one retry tells that apart from a fault.
  bool started = child.Start(OsGetExecutablePath(), {"--gtest_filter=DataTableChild.DISABLED_Act", "--gtest_also_run_disabled_tests"});
  if (!started) {
    OsSleep(500);
    started = child.Start(OsGetExecutablePath(), {"--gtest_filter=DataTableChild.DISABLED_Act", "--gtest_also_run_disabled_tests"});
  }
  OsUnsetEnvironmentVariable(kChildVariable);
  return started;
}

// Looks for the file every 20 ms. The time spent looking isn't counted, so the real wait can be a
// little longer than timeoutMs.
bool WaitForFile(const std::string& name, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (OsFileExists(name)) return true;
    OsSleep(20);
  }
  return false;
}

}  // namespace

// Follows one table through its life. Each reopen goes to the files again, so the values checked
// after it have been on disk.
TEST(DataTable, CreateWriteReopenRenameDelete) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Make("people");
  EXPECT_EQ(InsertSmallRow(*t, 7, "Ana", "first note"), 1);
  EXPECT_EQ(InsertSmallRow(*t, 9, "Luis", String(1500, 'x')), 2);
  db.Dir->CloseTable(t);
  // Once its last user has closed it, the directory no longer lists the table.
  ASSERT_EQ(db.Dir->FindTable("people"), nullptr);

  t = db.Dir->OpenTable("people", "People", {.Verify = true});
  EXPECT_FALSE(t->GetIndexRecreated());
  EXPECT_EQ(t->GetTableName(), "People");
  EXPECT_EQ(t->GetRecordCount(), 2);
  EXPECT_EQ(t->GetPhysicalRecordCount(), 2);
  // The free chain is empty, so the table gives the number that the next record would get: 2 + 1.
  EXPECT_EQ(t->GetFreeRecordHead(), 3);
  // After two inserts this reads 2, the last identifier handed out, and not 3.
  EXPECT_EQ(t->GetNextRecordID(), 2);
  EXPECT_EQ(t->GetFieldCount(), 3);
  EXPECT_EQ(t->GetBlobFieldCount(), 1);
  EXPECT_EQ(t->GetDescription(), "small");
  EXPECT_EQ(t->GetFieldNumber("NAME"), 2);
  EXPECT_EQ(t->GetFieldNumber("RecordHash"), -2);
  EXPECT_EQ(t->GetFieldNumber("nothing"), 0);
  ASSERT_NE(t->FindFieldDesc(3), nullptr);
  EXPECT_EQ(t->FindFieldDesc(3)->FieldName, "Notes");
  EXPECT_EQ(t->GetIndexCount(), 1);
  EXPECT_TRUE(t->IsDefaultPrimaryIndex());
  EXPECT_TRUE(t->IndexExists("byid"));
  EXPECT_EQ(t->GetIndexDesc(TextIndexSlot).IndexName, TextIndexName);
  EXPECT_EQ(t->GetFreePageHead(), 1);  // no pages yet: the next one
  EXPECT_EQ(t->GetFreeBlockHead(), t->GetBlobBlockCount() + 1);
  EXPECT_EQ(ReadName(*t, 2), "Luis");
  EXPECT_EQ(ReadNotes(*t, 1), "first note");
  EXPECT_EQ(ReadNotes(*t, 2), String(1500, 'x'));
  // The file is exactly the header, three descriptors and two records, with nothing behind them.
  EXPECT_EQ(t->GetDataFileSize(), DataFileFirstRecordOffset(3) + 2 * t->GetRecordSize());

  // A changed field text reaches the file with the next flush.
  TFieldDesc renamed = *t->GetFieldDesc(2);
  renamed.FieldName = "FullName";
  renamed.DataType = FIELD_TYPE_INTEGER;  // not a changeable part
  // Takes over the new name and leaves the type alone; the reopen further down finds FullName
  // still a string. Until the flush the change exists in memory and is marked as modified.
  t->SetFieldDesc(2, renamed);
  EXPECT_TRUE(t->GetDataFile()->GetDescriptorsModified());
  t->FlushBuffers({});
  EXPECT_FALSE(t->GetDataFile()->GetDescriptorsModified());
  auto record = t->CreateRecordBuffer();
  EXPECT_EQ(record->GetSize(), t->GetRecordSize());
  // Takes the pointer by reference and clears it, so the caller isn't left with a dangling one.
  t->FreeRecordBuffer(record);
  EXPECT_EQ(record, nullptr);

  EXPECT_EQ(EngineErrorCodeOf([&] { db.Dir->RenameTable("people", "folks"); }), ZDB_OSEACCES);  // in use
  // A rename is refused while the table is open, so it is closed first. The data, index and BLOB
  // files then move together.
  db.Dir->CloseTable(t);
  db.Dir->RenameTable("people", "folks");
  EXPECT_FALSE(OsFileExists(folder / "people.dat"));
  for (const char* ext : {".dat", ".idx", ".blb"}) EXPECT_TRUE(OsFileExists(folder / ("folks" + std::string(ext))));
  t = db.Dir->OpenTable("folks", "", {.Verify = true});
  EXPECT_EQ(t->GetFieldDesc(2)->FieldName, "FullName");
  EXPECT_EQ(t->GetFieldDesc(2)->DataType, FIELD_TYPE_STRING);
  db.Dir->CloseTable(t);
  db.Dir->DeleteTable("folks");
  for (const char* ext : {".dat", ".idx", ".blb"}) EXPECT_FALSE(OsFileExists(folder / ("folks" + std::string(ext))));
}

// A table filled right after its creation (a query's result table) has the cache of an opened one,
// not one that starts empty and grows a few buffers at a time.
TEST(DataTable, ANewTablesCachesAreSizedAsAnOpenSizesThem) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* created = db.Dir->CreateTable("fresh", "", false, false, SmallTableParams(true));
  // These pointers belong to the table and end with it, which is why the capacities are copied
  // before CloseTable.
  const std::vector<TBufferedFile*> createdFiles = {created->GetDataFile(), created->GetIndexFile(),
                                                    created->GetBlobFile()};
  std::vector<Integer> capacities;
  for (TBufferedFile* f : createdFiles) {
    EXPECT_GT(f->GetCacheCapacity(), 1);
    // The cache must have its full size at once, not just room for more than one buffer.
    EXPECT_EQ(f->GetCacheCapacity(), f->GetMaxCacheCount());
    capacities.push_back(f->GetCacheCapacity());
  }
  db.Dir->CloseTable(created);
  TDataTable* t = db.Dir->OpenTable("fresh", "", {});
  const std::vector<TBufferedFile*> openedFiles = {t->GetDataFile(), t->GetIndexFile(), t->GetBlobFile()};
  for (size_t i = 0; i < openedFiles.size(); ++i) EXPECT_EQ(openedFiles[i]->GetCacheCapacity(), capacities[i]) << i;
  db.Dir->CloseTable(t);
}

TEST(DataTable, OnlyAMissingIndexIsRecreatedAReadErrorFailsTheOpen) {
  TestFolder folder;
  Db db(folder.Path());
  db.Dir->CloseTable(db.Make("t"));

  // Deleted: an empty index, flagged, and the open is not refused by verification.
  OsDeleteFile(folder / "t.idx");
  TDataTable* t = db.Dir->OpenTable("t", "", {.Verify = true});
  EXPECT_TRUE(t->GetIndexRecreated());
  EXPECT_EQ(t->GetIndexCount(), 0);
  EXPECT_FALSE(OsFileExists(folder / "t.ibk"));
  db.Dir->CloseTable(t);

  // Present but unreadable, cut short or failing on the disk: the open fails with 9217 and
  // leaves the file as it was. The data and BLOB files alike: a read error is never taken
  // for a missing file.
  const std::vector<Byte> whole = ReadAll(folder / "t.idx");
  // The recreated index file, kept so that it can be put back after the case that cuts it short.
  const struct {
    const char* file;
    const char* label;
    uint64_t failingRead;  // the position of the read that fails, or none
  } cases[] = {
      {"t.idx", "cut short", UINT64_MAX},
      {"t.idx", "header read fails", 0},
      {"t.idx", "descriptors read fail", uint64_t(IndexHeaderSize)},
      {"t.dat", "header read fails", 0},
      {"t.blb", "header read fails", 0},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.file) + ", " + c.label;
    // UINT64_MAX marks the case in which no read is made to fail; the file itself is replaced by
    // 100 filler bytes.
    if (c.failingRead == UINT64_MAX) {
      ASSERT_NO_FATAL_FAILURE(WriteAt(folder / c.file, 0, std::vector<Byte>(100, 0x5A), true));
    }
    const std::vector<Byte> before = ReadAll(folder / c.file);
    {
      // Fails the read that starts at the given position of the given file and lets the others
      // through. The seam ends with this block, so the ReadAll below sees the disk without faults.
      TScopedFaultSeam seam([&](OsFileOp op, const std::string& name, uint64_t position, size_t) {
        const bool hit = op == OsFileOp::Read && position == c.failingRead && TScopedFaultSeam::NameEndsWith(name, c.file);
        return hit ? OS_ERROR_IO_DEVICE : OS_ERROR_SUCCESS;
      });
      EXPECT_EQ(EngineErrorCodeOf([&] { db.Dir->OpenTable("t", "", {.Verify = true}); }), ZDB_READERR) << label;
      // A count of 1 proves that the planned read took place, and that it wasn't tried again after
      // failing.
      EXPECT_EQ(seam.Failed(), c.failingRead == UINT64_MAX ? 0 : 1) << label;
    }
    // The failed open must leave no trace: the same bytes in the file, no .ibk file beside it and
    // no entry in the directory.
    EXPECT_EQ(ReadAll(folder / c.file), before) << label;
    EXPECT_FALSE(OsFileExists(folder / "t.ibk")) << label;
    EXPECT_EQ(db.Dir->FindTable("t", false), nullptr) << label;
    // The following cases and the last open need a whole index again, or they would fail for the
    // wrong reason.
    if (c.failingRead == UINT64_MAX) {
      ASSERT_NO_FATAL_FAILURE(WriteAt(folder / "t.idx", 0, whole, true));
    }
  }

  // Once the disk reads again the table opens as it was.
  t = db.Dir->OpenTable("t", "", {.Verify = true});
  EXPECT_FALSE(t->GetIndexRecreated());
  db.Dir->CloseTable(t);
}

// Unlike a missing index, a missing BLOB file can't be made anew, so the open fails with its error
// code. The table is built outside the directory's list so that its state can still be looked at
// after the failure.
TEST(DataTable, FailedOpenClosesWhatItOpened) {
  TestFolder folder;
  Db db(folder.Path());
  db.Dir->CloseTable(db.Make("t"));
  OsDeleteFile(folder / "t.blb");

  TDataTable t(db.Dir);
  t.TableName = "t";
  EXPECT_EQ(EngineErrorCodeOf([&] { t.Open({}); }), ZDB_OSENOENT);
  EXPECT_FALSE(t.IsOpen());
  EXPECT_EQ(t.GetUseCount(), 0);
  EXPECT_FALSE(t.GetDataFile()->IsOpen());
  EXPECT_FALSE(t.GetIndexFile()->IsOpen());
}

// Other processes watch the change counter in the data header. A change that touches BLOB blocks
// alone must therefore raise that counter too, or they would keep stale text.
TEST(DataTable, BlobOnlyFlushRaisesTheDataCounter) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Make("docs");
  InsertSmallRow(*t, 1, "a", "some text");
  // Taken after the insert, so the differences below come from the block change alone.
  const Integer data = t->GetDataChangeCount();
  const Integer blob = t->GetBlobChangeCount();
  TBuffer* block = nullptr;
  ASSERT_TRUE(t->GetBlobBlock(nullptr, 1, false, 0, block));
  // The new text has the nine bytes of the old one, so the record itself needs no change and the
  // data file stays untouched.
  static_cast<TBlock*>(block)->WriteData(0, 9, "SOME text");
  t->ReleaseBlobBlock(block);
  // Shows that nothing has marked the data header yet, so its raised counter must come from the
  // flush.
  EXPECT_FALSE(t->GetDataFile()->GetHeaderModified());
  t->FlushBuffers({});
  EXPECT_EQ(t->GetBlobChangeCount(), blob + 1);
  EXPECT_EQ(t->GetDataChangeCount(), data + 1);
  Db other(folder.Path());  // reads the header from the disk, as other processes poll it
  EXPECT_EQ(other.Dir->OpenTable("docs", "", {})->GetDataChangeCount(), data + 1);
  EXPECT_EQ(ReadNotes(*t, 1), "SOME text");

  // Without BLOB fields nothing of the BLOB file is used.
  TDataTable* plain = db.Make("plain", false);
  EXPECT_FALSE(OsFileExists(folder / "plain.blb"));
  EXPECT_EQ(plain->GetBlobChangeCount(), 0);
  EXPECT_EQ(plain->GetBlobFileSize(), 0);
  EXPECT_EQ(plain->GetBlobHeader(), nullptr);
}

// Spoils one descriptor on disk, shows that a normal open refuses the table, and then opens it for
// repair.
TEST(DataTable, BrokenDescriptorsOpenForRepairAndAreFixed) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Make("broken");
  InsertSmallRow(*t, 1, "a");
  db.Dir->CloseTable(t);
  // Field 2 claims an offset that overlaps field 1.
  std::vector<Byte> bytes = ReadAll(folder / "broken.dat");
  std::vector<TFieldDesc> fields = DecodeFieldDescriptors(bytes.data() + TableHeaderSize, 3);
  // The first field begins at 25, so an offset of 27 falls inside it.
  fields[1].Offset = 27;
  const std::vector<Byte> encoded = EncodeFieldDescriptors(fields);
  ASSERT_NO_FATAL_FAILURE(WriteAt(folder / "broken.dat", TableHeaderSize, encoded));
  EXPECT_EQ(EngineErrorCodeOf([&] { db.Dir->OpenTable("broken", "", {.Exclusive = true, .Verify = true}); }),
            ZDB_HEADERCORRUPT);
  ASSERT_EQ(db.Dir->FindTable("broken"), nullptr);

  // The repair open: the table opens, the verification reports, the repair fixes.
  auto table = std::make_unique<TDataTable>(db.Dir);
  table->TableName = "broken";
  // Has to come before Open: without Repair the same descriptors end the open with
  // ZDB_HEADERCORRUPT, as shown above.
  table->SetOpenOptions({.Exclusive = true, .Repair = true});
  table->Open({});
  // Starting at 9, which is neither 0 nor 1, shows that the results were really set.
  Byte data = 9, index = 9, blob = 9;
  // With true the call only verifies: 0 reports the bad data file, 1 the good index and BLOB
  // files, and nothing is marked as changed.
  table->RepairHeaders(nullptr, true, data, index, blob);
  EXPECT_EQ(data, 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(blob, 1);
  EXPECT_FALSE(table->GetDataFile()->GetDescriptorsModified());
  // With false the descriptors are corrected. The data result is still 0, because it tells what
  // was found and not what is left.
  table->RepairHeaders(nullptr, false, data, index, blob);
  EXPECT_EQ(data, 0);
  EXPECT_TRUE(table->GetDataFile()->GetDescriptorsModified());
  // The correction was held in memory until now. The verified open below succeeds, so it has
  // reached the file by then.
  table->Close(false, false);
  table.reset();

  t = db.Dir->OpenTable("broken", "", {.Verify = true});
  EXPECT_EQ(ReadName(*t, 1), "a");
}

TEST(DataTable, EncryptedTableReopensWithThePasswordHandler) {
  TestFolder folder;
  Db db(folder.Path());
  TTableCreateParams params = SmallTableParams();
  params.Encrypted = true;
  params.Password = "Kelmar";
  TDataTable* t = db.Dir->CreateTable("vault", "", false, false, params);
  EXPECT_TRUE(t->GetEncrypted());
  InsertSmallRow(*t, 1, "hidden", "secret notes");
  db.Dir->CloseTable(t);
  const std::vector<Byte> disk = ReadAll(folder / "vault.dat");
  EXPECT_EQ(std::string(disk.begin(), disk.end()).find("hidden"), std::string::npos);

  // A new session doesn't know the password used for the creation, so the open has to ask.
  Db other(folder.Path());
  int asked = 0;
  // Returning true means that a password was added and should be tried. The first one is wrong, so
  // the handler is called again, and the open succeeds after the second call. Returning false ends
  // the asking with a rights error.
  other.Session.SetPasswordHandler([&] {
    ++asked;
    other.Session.AddPassword(asked == 1 ? "wrong" : "Kelmar");
    return true;
  });
  t = other.Dir->OpenTable("vault", "", {.Verify = true});
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(t->GetPassword(), "Kelmar");
  EXPECT_EQ(ReadName(*t, 1), "hidden");
  EXPECT_EQ(ReadNotes(*t, 1), "secret notes");

  Db none(folder.Path());
  none.Session.SetPasswordHandler([] { return false; });
  EXPECT_EQ(EngineErrorCodeOf([&] { none.Dir->OpenTable("vault", "", {}); }), ZDB_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(none.Dir->FindTable("vault"), nullptr);
}

// Plays the server inside the test: the exchange hook skips the network and fills the reply from
// answer, using the layout of a real local table.
TEST(DataTable, RemoteLayoutIsLoadedFromTheReply) {
  TestFolder folder;
  Db local(folder.Path());
  TDataTable* source = local.Make("remote");
  InsertSmallRow(*source, 1, "x", "y");

  TDataSession session(ActiveEngine());
  session.SetRemote(true);
  session.GetLink().ServerVersion = 42600;
  session.GetLink().Connected = true;
  session.GetLink().LoggedIn = true;
  // The hook calls whatever answer holds at that moment, so assigning a new function changes the
  // next reply. This first one serves OpenDataDirectory.
  std::function<void(TRemotePacket&)> answer = [](TRemotePacket& reply) {
    reply.WriteCardinal(5);
    reply.WriteBool(false);
  };
  session.GetLink().SetExchange([&](TRemoteLink& s) {
    TRemotePacket reply;
    reply.SetCode(0);
    reply.Clear();
    answer(reply);
    reply.Finish(s.GetCodecSettings());
    s.GetReply().Assign(reply.Data(), reply.Length());
  });
  TDataDirectory* dir = session.OpenDataDirectory("Remote", "", true, false, false);
  // The order of the values is the contract: LoadRemoteLayout and LoadRemoteCounters read them one
  // after another in this sequence. The second flag is the one that comes back as read-only files.
  answer = [&](TRemotePacket& reply) {
    reply.WriteBool(false);
    reply.WriteBool(true);
    reply.WriteValue(source->GetDataHeader(), TableHeaderSize);
    reply.WriteText("");
    const std::vector<Byte> fields = EncodeFieldDescriptors(source->GetDataFile()->GetFieldDescs());
    // Descriptors are sent as separate values, one for each field, and not as one block.
    for (size_t i = 0; i < fields.size(); i += FieldDescSize) reply.WriteValue(fields.data() + i, FieldDescSize);
    const std::vector<Byte> index = source->GetIndexFile()->GetRemoteHeader();
    reply.WriteValue(index.data(), IndexHeaderSize);
    for (size_t i = IndexHeaderSize; i < index.size(); i += IndexDescSize) reply.WriteValue(index.data() + i, IndexDescSize);
    reply.WriteValue(source->GetBlobHeader(), TableHeaderSize);
    // The counters follow the layout: physical count, last autoincrement value, update time and
    // record count. They differ, 41 against 40 for the two counts, so a swap would show.
    reply.WriteInteger(41);
    reply.WriteInteger(12);
    reply.WriteDouble(45000.5);
    reply.WriteInteger(40);
  };
  TDataTable table(dir);
  // A request is coded, cleared and finished before it is sent, and the reply is checked before
  // the table reads from it.
  session.GetLink().SetRequestCode(REQUEST_OPENDATADIR);
  session.GetLink().ClearRequest();
  session.GetLink().FinishRequest();
  session.GetLink().SendAndReceive();
  session.GetLink().CheckReply();
  // The layout must be loaded first, since the counters lie behind it in the same reply.
  table.LoadRemoteLayout();
  table.LoadRemoteCounters();
  EXPECT_TRUE(table.GetReadOnlyFiles());
  EXPECT_TRUE(table.IsReadOnly());
  EXPECT_EQ(table.GetFieldCount(), 3);
  EXPECT_EQ(table.GetFieldDesc(2)->FieldName, "Name");
  EXPECT_TRUE(table.IndexExists("ById"));
  EXPECT_EQ(table.GetPhysicalRecordCount(), 41);
  EXPECT_EQ(table.GetLastAutoIncValue(), 12);
  EXPECT_DOUBLE_EQ(table.GetLastUpdated(), 45000.5);
  EXPECT_EQ(table.GetRecordCount(), 40);
  table.Open({});  // a remote table opens no files
  EXPECT_FALSE(table.GetDataFile()->IsOpen());
  table.Close(false, false);

  // A reply cut short is a bad packet, not a crash.
  answer = [&](TRemotePacket& reply) {
    reply.WriteBool(false);
    reply.WriteBool(false);
    // Sends 100 bytes where the table header has TableHeaderSize. The load must raise some error;
    // which one is left open.
    reply.WriteValue(source->GetDataHeader(), 100);
  };
  session.GetLink().SetRequestCode(REQUEST_OPENDATADIR);
  session.GetLink().ClearRequest();
  session.GetLink().FinishRequest();
  session.GetLink().SendAndReceive();
  TDataTable cut(dir);
  EXPECT_NE(EngineErrorCodeOf([&] { cut.LoadRemoteLayout(); }), 0);
}

// --- a second process ---------------------------------------------------------------------------

// The child's actions; exit code 0 when the action succeeded.
TEST(DataTableChild, DISABLED_Act) {
  std::string action;
  if (!OsGetEnvironmentVariable(kChildVariable, action)) return;  // selected only by a parent
  const std::vector<std::string> a = Split(action);
  int code = 2;
  try {
    // Lives inside the try block, so its files and locks are let go before std::exit, which
    // doesn't destroy local objects.
    Db db(a.at(1));
    if (a.at(0) == "create") {
      db.Dir->CloseTable(db.Make(a.at(2), false));
      code = 0;
    } else if (a.at(0) == "hold") {
      TDataTable* t = db.Dir->OpenTable(a.at(2), "", {});
      t->LockRecord(std::stoi(a.at(3)));
      // The flag file is written after the lock is taken, so a parent that sees it can count on
      // record 2 being held.
      ASSERT_NO_FATAL_FAILURE(WriteAt(a.at(4), 0, {1}, true));
      code = WaitForFile(a.at(5), 60000) ? 0 : 3;
      t->UnlockRecord(std::stoi(a.at(3)));
    } else if (a.at(0) == "try") {
      // Each listed record in turn (0: the table lock); bit i of the code tells that the i-th was
      // refused.
      TDataTable* t = db.Dir->OpenTable(a.at(2), "", {});
      const std::vector<std::string> records = Split(a.at(3), ',');
      // This bit sets a finished trial apart from codes 2, 4 and 6. With "1,7,0", a refused record
      // 1 and a refused table give 0x40 + 1 + 4 = 0x45.
      code = 0x40;
      for (size_t i = 0; i < records.size(); ++i) {
        const Integer n = std::stoi(records[i]);
        const Word refused = n == 0 ? ZDB_LOCKED : ZDB_RECLOCKFAILED;
        const Word error = EngineErrorCodeOf([&] { n == 0 ? (void)t->LockTable() : (void)t->LockRecord(n); });
        // A lock that was granted is released at once, so it can't get in the way of the next one
        // in the list.
        if (error == 0) {
          n == 0 ? t->UnlockTable() : t->UnlockRecord(n);
        } else if (error == refused) {
          code |= 1 << i;
        } else {
          code = 6;
          break;
        }
      }
    }
  } catch (...) {
    code = 4;
  }
  // Leaves with the action's own code, which would otherwise be replaced by the test runner's
  // result.
  std::exit(code);
}

// Processes must agree on the slot of a table. A table added elsewhere therefore takes the slot
// after the highest, and the earlier ones keep theirs.
TEST(DataTableChildProcess, TableAddedByAnotherProcessKeepsSlots) {
  TestFolder folder;
  Db db(folder.Path());
  db.Dir->CloseTable(db.Make("alpha", false));
  db.Dir->CloseTable(db.Make("beta", false));
  TDataDirectoryLocks* locks = db.Dir->GetLocks();
  const Integer alpha = locks->GetTableLocks("alpha")->Slot;
  const Integer beta = locks->GetTableLocks("beta")->Slot;

  OsProcess child;
  ASSERT_TRUE(StartChild(child, "create|" + folder.Path() + "|gamma"));
  int exitCode = -1;
  ASSERT_TRUE(child.Wait(120000, exitCode));
  ASSERT_EQ(exitCode, 0);

  // The list in memory was read before the child ran, so it is read again to learn about gamma.
  locks->ReadTableList();
  ASSERT_NE(locks->FindTableLocks("gamma"), nullptr);
  EXPECT_EQ(locks->FindTableLocks("gamma")->Slot, std::max(alpha, beta) + 1);
  EXPECT_EQ(locks->FindTableLocks("alpha")->Slot, alpha);
  EXPECT_EQ(locks->FindTableLocks("beta")->Slot, beta);
  TDataTable* gamma = db.Dir->OpenTable("gamma", "", {.Verify = true});
  EXPECT_EQ(gamma->GetLockSlot(), std::max(alpha, beta) + 1);
}

// The child holds record 2 while this process tries its own locks. Two flag files keep them in
// step: ready says that the lock is held, done lets the child release it.
TEST(DataTableChildProcess, TableLockAgainstAnotherProcessesRecord) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Make("shared", false);
  InsertSmallRow(*t, 1, "a");
  InsertSmallRow(*t, 2, "b");

  OsProcess child;
  const std::string ready = folder / "ready.flag", done = folder / "done.flag";
  ASSERT_TRUE(StartChild(child, "hold|" + folder.Path() + "|shared|2|" + ready + "|" + done));
  ASSERT_TRUE(WaitForFile(ready, 60000));
  EXPECT_EQ(EngineErrorCodeOf([&] { t->LockTable(); }), ZDB_LOCKED);
  EXPECT_FALSE(t->GetTableLocked());
  // A bulk change needs the whole table too, but it reports the refusal by returning false, where
  // LockTable raises an error.
  EXPECT_FALSE(t->BeginBulkChange());
  EXPECT_EQ(EngineErrorCodeOf([&] { t->LockRecord(2); }), ZDB_RECLOCKFAILED);
  t->LockRecord(1);  // other records stay free
  t->UnlockRecord(1);
  ASSERT_NO_FATAL_FAILURE(WriteAt(done, 0, {1}, true));
  int exitCode = -1;
  // Waiting for the child to end makes sure that its record lock is gone before the table lock is
  // tried again.
  ASSERT_TRUE(child.Wait(120000, exitCode));
  EXPECT_EQ(exitCode, 0);
  t->LockTable();
  EXPECT_TRUE(t->GetTableLocked());
  t->UnlockTable();
}

// What another process meets: a record locked through its own byte, or, while a bulk change holds
// the table's range (taken around a record held before), every record and the table, until the
// process lets the range go.
TEST(DataTableChildProcess, AnotherProcessMeetsTheRecordAndBulkLocks) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Make("shared", false);
  InsertSmallRow(*t, 1, "a");
  // The child tries records 1 and 7 and the table lock; the bits of those it was refused.
  auto childRefused = [&] {
    OsProcess child;
    EXPECT_TRUE(StartChild(child, "try|" + folder.Path() + "|shared|1,7,0"));
    int exitCode = -1;
    EXPECT_TRUE(child.Wait(120000, exitCode));
    // The bits above the lowest three must be exactly 0x40. Without this check, exit code 4 for an
    // exception would look like a refused table lock.
    EXPECT_EQ(exitCode & ~7, 0x40) << exitCode;
    return exitCode & 7;
  };
  struct Phase {
    const char* what;
    std::function<void()> step;
    // Expected refusals: bit 0 for record 1, bit 1 for record 7, bit 2 for the table.
    int refused;
  } phases[] = {
      {"record 1 locked", [&] { t->LockRecord(1); }, 0b101},
      {"a bulk change around record 1", [&] { ASSERT_TRUE(t->BeginBulkChange()); }, 0b111},
      {"record 1 released under it, record 2 taken",
       [&] {
         t->UnlockRecord(1);
         t->LockRecord(2);
       },
       0b111},
      {"the bulk ended, its record held", [&] { t->EndBulkChange(); }, 0b111},
      {"all released", [&] { t->UnlockRecord(2); }, 0},
  };
  // A new child is started after each step and meets the locks as this process holds them at that
  // point.
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.what);
    phase.step();
    EXPECT_EQ(childRefused(), phase.refused);
  }
}
