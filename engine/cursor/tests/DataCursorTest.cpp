// Cursor life cycle over a real table: names, open and close, state checks,
// the change snapshot, the directory's registration, events.
#include "engine/cursor/DataCursor.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/file/FileRegistry.h"
#include "engine/cursor/tests/CursorFixture.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"
#include "engine/cursor/testsupport/CursorOptions.h"

namespace {

// Drives cursors over the "people" table through naming, opening, checking and closing, and looks
// at what each step leaves in the cursor, in the shared table object and in the directory.
// NewCursor(false) hands back a closed cursor, so a test can still change its name or open options
// before OpenCursor reads them; NewCursor() hands back one that is already open. Error cases go
// through EngineErrorCodeOf, which turns a raised engine error into its code, 0 meaning that
// nothing was raised. Cursors opened on the same directory share one table object, whose use count
// and registration show whether an open or close was complete.
class DataCursorTest : public CursorFixture, public ::testing::WithParamInterface<TCursorTestMode> {};

TEST_P(DataCursorTest, TableNameRules) {
  TDataCursor* c = NewCursor(false);
  // The folder and the extension are dropped, so only the bare name is kept.
  c->SetTableName(Folder / "Customers.dat");
  EXPECT_EQ(c->GetTableName(), "Customers");
  // Names are cut at 60 characters, not refused: 70 letters go in and 60 come back. The display
  // name follows the table name until one is set explicitly.
  c->SetTableName(String(70, 'a'));
  EXPECT_EQ(c->GetTableName(), String(60, 'a'));
  EXPECT_EQ(c->GetDisplayName(), String(60, 'a'));
  c->SetDisplayName("Shown");
  EXPECT_EQ(c->GetDisplayName(), "Shown");

  c->SetTableName("people");
  c->OpenCursor();
  // The check looks at the open state and not at the name, so even setting the name the cursor
  // already has is refused.
  EXPECT_EQ(EngineErrorCodeOf([&] { c->SetTableName("people"); }), ZDB_TABLEOPEN);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->SetTableName("other"); }), ZDB_TABLEOPEN);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->CheckClosed(); }), ZDB_TABLEOPEN);
  EXPECT_EQ(c->GetTableName(), "people");
}

// Open and close must mirror each other: what the open fills in (table, fields, record size,
// buffers) reads null or 0 again after the close.
CURSOR_LOCAL_TEST(DataCursorTest, OpenCopiesLayoutAndCloseReleasesIt) {
  TDataCursor* c = NewCursor(false);
  c->OpenCursor();
  ASSERT_TRUE(c->GetActive());
  TDataTable* table = c->GetTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(c->GetCursorFieldCount(), 6);
  EXPECT_EQ(c->GetRecordSize(), table->GetRecordSize());
  for (Integer i = 0; i < CursorRecordBufferCount; ++i) {
    // Each buffer is sized for exactly one record of this table, so the sizes have to be set anew
    // on every open.
    ASSERT_NE(c->GetRecordBuffer(i), nullptr);
    EXPECT_EQ(c->GetRecordBuffer(i)->GetSize(), c->GetRecordSize());
  }
  EXPECT_EQ(c->GetIndexNumber(), 0);
  EXPECT_TRUE(c->GetBOF());
  EXPECT_TRUE(c->GetEOF());  // an empty table: the empty state, both ends set
  const TFieldDesc* name = c->GetFieldDesc(2);
  // The origin name joins table and field, so a field can still be traced to its source when
  // descriptors are passed on.
  EXPECT_EQ(name->OriginName, "people.Name");
  EXPECT_EQ(name->OriginFieldNo, 2);
  EXPECT_EQ(name->OriginDatabase, Dir->GetDirectory());

  // A second open changes nothing; the table keeps one user for this cursor.
  c->OpenCursor();
  EXPECT_EQ(c->GetTable(), table);
  EXPECT_EQ(table->GetUseCount(), 1);

  c->CloseCursor(true);
  EXPECT_FALSE(c->GetActive());
  EXPECT_EQ(c->GetTable(), nullptr);
  EXPECT_EQ(c->GetCursorFieldCount(), 0);
  EXPECT_EQ(c->GetRecordSize(), 0);
  EXPECT_EQ(c->GetRecordBuffer(0), nullptr);
  // This cursor was the table's only user, so its close also takes the table out of the directory.
  EXPECT_EQ(Dir->FindTable("people"), nullptr);
  c->CloseCursor(true);  // closing a closed cursor changes nothing
  EXPECT_FALSE(c->GetActive());
}

// A source cursor begins in physical order, where a plain open begins on index 0. The option has
// to be in place before the open, which picks the starting index.
CURSOR_LOCAL_TEST(DataCursorTest, SourceCursorStartsInPhysicalOrderAndFlagsFollowTheFields) {
  TDataCursor* c = NewCursor(false);
  ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.SourceCursor = true; });
  c->OpenCursor();
  EXPECT_EQ(c->GetIndexNumber(), PhysicalOrderIndex);
  EXPECT_FALSE(c->HasAutoInc());
  EXPECT_FALSE(c->HasConstraints());
  EXPECT_FALSE(c->HasComputedFields());
}

CURSOR_LOCAL_TEST(DataCursorTest, StateChecksNameTheDisplayNameAndDatabase) {
  TDataCursor* c = NewCursor();
  // Serves only as a holder: EngineErrorCodeOf copies the error it caught into it, so that the
  // context can be read afterwards.
  EZDBEngineError error(ZDB_NONE);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->CheckExclusive(); }, &error), ZDB_NEEDEXCLACCESS);
  EXPECT_EQ(error.ContextTable, "people");
  EXPECT_EQ(error.ContextDatabase, Folder.Path());
  c->CloseCursor(true);
  c->SetDisplayName("Customers");
  ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.ReadOnly = true; });
  // The cursor is still closed here. The ReadOnly option alone is enough for the refusal, and the
  // error carries the display name instead of the table name.
  EXPECT_EQ(EngineErrorCodeOf([&] { c->CheckWritable(); }, &error), ZDB_OSEACCES);
  EXPECT_EQ(error.ContextTable, "Customers");

  TDataCursor* unnamed = NewCursor(false);
  unnamed->SetTableName("");
  // With neither a name nor an open table the check must still raise its error, with an empty
  // table context.
  EXPECT_EQ(EngineErrorCodeOf([&] { unnamed->CheckExclusive(); }, &error), ZDB_NEEDEXCLACCESS);
  EXPECT_EQ(error.ContextTable, "");

  ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; o.ReadOnly = false; });
  c->OpenCursor();
  EXPECT_EQ(EngineErrorCodeOf([&] { c->CheckExclusive(); }), 0);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->CheckWritable(); }), 0);
}

// An open that fails halfway must undo its own part: the cursor stays inactive, and neither the
// directory nor the use count keeps a trace of it.
TEST_P(DataCursorTest, FailedOpenLeavesNothingOpen) {
  TDataCursor* c = NewCursor(false);
  c->SetTableName("missing");
  EXPECT_EQ(EngineErrorCodeOf([&] { c->OpenCursor(); }), ZDB_OSENOENT);
  EXPECT_FALSE(c->GetActive());
  EXPECT_EQ(c->GetTable(), nullptr);
  EXPECT_EQ(Dir->FindTable("missing"), nullptr);
  // The exclusive-use clash of the directory closes the cursor the same way.
  TDataCursor* first = NewCursor(false);
  ChangeOpenOptions(*first, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  first->OpenCursor();
  TDataCursor* second = NewCursor(false);
  // The second cursor asks for shared use only. It is refused because the first holds the table
  // exclusively, and the count of 1 below shows that the refused open was not counted.
  EXPECT_EQ(EngineErrorCodeOf([&] { second->OpenCursor(); }), ZDB_OSEACCES);
  EXPECT_FALSE(second->GetActive());
  EXPECT_EQ(first->GetTable()->GetUseCount(), 1);
}

TEST_P(DataCursorTest, MissingIndexFileOpensWithTheDefaultPrimaryIndexOnly) {
  TDataCursor* writer = NewCursor();
  for (Integer id : {30, 10, 20}) AddRow(*writer, id, "row" + IntToStr(id));
  writer->CloseCursor(true);
  ASSERT_TRUE(OsDeleteFile(Folder / "people.idx"));

  // Every record is found again, in RecordID order, now and after the next open.
  for (Integer pass = 0; pass < 2; ++pass) {
    // The second pass shows that opening without the index file left the table in a state that
    // opens the same way again.
    TDataCursor* c = NewCursor();
    ASSERT_TRUE(c->GetActive());
    EXPECT_TRUE(c->GetTable()->IsDefaultPrimaryIndex());
    // The count covers secondary indexes only: it is 0 although the default primary index is in
    // use and the text index slot still has its descriptor.
    EXPECT_EQ(c->GetTable()->GetIndexCount(), 0);
    EXPECT_FALSE(c->IndexExists("ById"));
    EXPECT_EQ(c->GetIndexDesc(TextIndexSlot).IndexName, "Sys Text");
    EXPECT_EQ(c->GetRecordCount(), 3);
    std::vector<Integer> ids;
    std::vector<Byte> record(c->GetRecordSize(), 0);
    while (c->GetNextRecord(record.data()) == 0) ids.push_back(TDataCursor::GetRecordID(record.data()));
    // RecordIDs follow the order of appending, so 1, 2, 3 stand for the rows with Id 30, 10 and
    // 20.
    EXPECT_EQ(ids, (std::vector<Integer>{1, 2, 3}));
    c->CloseCursor(true);
  }
}

// An uncounted cursor gets past the exclusive-use check and borrows the holder's table. Since it
// never adds to the use count, its close must not take from it either, or the holder would lose
// its table.
CURSOR_LOCAL_TEST(DataCursorTest, UncountedCursorSharesATableHeldExclusively) {
  TDataCursor* holder = NewCursor(false);
  ChangeOpenOptions(*holder, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  holder->OpenCursor();
  TDataCursor* counted = NewCursor(false);
  EXPECT_EQ(EngineErrorCodeOf([&] { counted->OpenCursor(); }), ZDB_OSEACCES);

  TDataCursor* work = NewCursor(false);
  ChangeOpenOptions(*work, [&](TCursorOpenOptions& o) { o.Uncounted = true; });
  work->OpenCursor();
  EXPECT_EQ(work->GetTable(), holder->GetTable());
  EXPECT_EQ(holder->GetTable()->GetUseCount(), 1);
  work->CloseCursor(true);
  EXPECT_TRUE(holder->GetTable()->IsOpen());
  EXPECT_EQ(holder->GetTable()->GetUseCount(), 1);
  holder->CloseCursor(true);
  EXPECT_EQ(Dir->FindTable("people"), nullptr);
}

TEST_P(DataCursorTest, ResultFieldsAreCheckedAsForCreation) {
  TDataCursor* c = NewCursor();
  // A copy of the descriptors: changes to it reach the cursor only if SetResultFields accepts the
  // whole list.
  std::vector<TFieldDesc> fields = c->GetFieldDescs();
  fields[1].FieldName = " id ";
  EXPECT_EQ(EngineErrorCodeOf([&] { c->SetResultFields(fields); }), ZDB_INVALIDFIELDNAME);
  // The valid name is put back so that the zero size is the only fault left for the second call.
  fields[1].FieldName = "Name";
  fields[1].Size = 0;
  EXPECT_EQ(EngineErrorCodeOf([&] { c->SetResultFields(fields); }), ZDB_INVALIDFLDTYPE);
  EXPECT_EQ(c->GetCursorFieldCount(), 6);  // a refused list changes nothing
}

TEST_P(DataCursorTest, MessagesNameTheTable) {
  TDataCursor* c = NewCursor();
  const struct {
    std::function<void()> action;
    const char* message;
  } cases[] = {
      {[&] { c->SetTableName("x"); }, "ZDB Engine Error # 10031 The table 'people' is already in use"},
      {[&] { c->CheckExclusive(); }, "ZDB Engine Error # 10253 The table 'people' must be opened exclusively"},
      {[&] {
         // A ReadOnly change takes effect through a fresh open, hence the close first.
         c->CloseCursor(true);
         ChangeOpenOptions(*c, [](TCursorOpenOptions& o) { o.ReadOnly = true; });
         c->OpenCursor();
         c->CheckWritable();
       },
       "ZDB Engine Error # 11013 Access denied to table or backup file 'people'"},
      {[&] {
         c->CloseCursor(true);
         ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.ReadOnly = false; o.Exclusive = true; });
         c->CreateTable(CursorTableParams(), nullptr, {}, {}, false);
       },
       "ZDB Engine Error # 13060 The table 'people' already exists"},
      {[&] {
         // The last argument, true, lets creation go past the existing table, so the key size
         // check is reached. "ById" now covers field 2 widened to 400 characters, too long a key
         // for pages of 1024 bytes.
         TTableCreateParams p = CursorTableParams();
         p.IndexPageSize = 1024;
         p.Fields[1].Size = 400;
         p.Indexes[1].FieldNumbers[0] = 2;
         c->CreateTable(p, nullptr, {}, {}, true);
       },
       "ZDB Engine Error # 10026 Invalid key size specified in the index 'ById' for the table 'people'"},
  };
  // The cases share one cursor and depend on their order: the first two need it open and shared,
  // and the later ones close it and change its options.
  for (const auto& test : cases) {
    EZDBEngineError error(ZDB_NONE);
    EXPECT_NE(EngineErrorCodeOf(test.action, &error), 0);
    EXPECT_EQ(error.Message(), test.message);
  }
}

CURSOR_LOCAL_TEST(DataCursorTest, TableChangedIgnoresExclusiveCursors) {
  TDataCursor* shared = NewCursor();
  EXPECT_FALSE(shared->TableChanged());
  Byte* header = shared->GetTable()->GetDataFile()->GetHeader();
  // The integer at the start of the header is compared with the cursor's snapshot;
  // SaveChangeCounters takes a new snapshot, after which the same header counts as unchanged.
  StoreI32(header, LoadI32(header) + 1);  // what another process's write leaves
  EXPECT_TRUE(shared->TableChanged());
  shared->SaveChangeCounters();
  EXPECT_FALSE(shared->TableChanged());
  shared->CloseCursor(true);

  TDataCursor* exclusive = NewCursor(false);
  ChangeOpenOptions(*exclusive, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  exclusive->OpenCursor();
  Byte* h = exclusive->GetTable()->GetDataFile()->GetHeader();
  StoreI32(h, LoadI32(h) + 5);
  // The header does differ by 5, yet no change is reported: with exclusive use no other process
  // can have written the table.
  EXPECT_FALSE(exclusive->TableChanged());
}

TEST_P(DataCursorTest, DirectoryRegistrationAndDisposal) {
  const size_t before = Dir->GetCursors().size();
  auto* c = new TDataCursor(Dir, false);
  EXPECT_EQ(Dir->GetCursors().size(), before + 1);
  delete c;
  EXPECT_EQ(Dir->GetCursors().size(), before);
  // Cursors left open are closed and freed with their database (ASan sees any leak).
  NewCursor();
  NewCursor();
  Session->CloseDataDirectory(Dir, true);
  // The directory is gone after the close, so the fixture must not find the old pointer when it
  // cleans up.
  Dir = nullptr;
}

TEST_P(DataCursorTest, EventsCallWithTheirUserObjectAndFollowTheCallbackThread) {
  TDataCursor* c = NewCursor(false);
  // Without listeners both calls have to do nothing instead of calling an empty function.
  c->DoLogMessage("nobody listens");
  bool go = true, stop = false;
  c->DoDataLost(1, "x", go, stop);

  TObject owner, thread;
  std::vector<TObject*> seen;
  c->SetLogEvent(&owner, [&](TObject* user, const String&) { seen.push_back(user); });
  c->SetDataLostEvent(&owner, [&](TObject* user, Byte cause, const String&, bool& doContinue, bool& stopAsking) {
    seen.push_back(user);
    EXPECT_EQ(cause, 3);
    doContinue = false;
    stopAsking = true;
  });
  c->DoLogMessage("line");
  // From here on the data-lost event gets the thread object in place of the owner it was
  // registered with, which is why the list below holds owner first and thread second.
  c->SetCallbackThread(&thread);
  c->DoDataLost(3, "ctx", go, stop);
  EXPECT_EQ(seen, (std::vector<TObject*>{&owner, &thread}));
  EXPECT_FALSE(go);
  EXPECT_TRUE(stop);

  // A value that no handler chose, to show that a call without a handler sets the action to 0.
  Byte action = 9;
  c->CallErrorHandler(4, nullptr, action, false, 0, nullptr, nullptr);
  EXPECT_EQ(action, 0);
  c->OpenCursor();
  c->SetErrorHandler(&owner, [&](TObject* user, Integer rec, Integer size, Byte& act, bool, Byte op, const Exception*,
                                 const Byte*, const Byte*) {
    // The error handler still gets its own user object although a callback thread is set.
    EXPECT_EQ(user, &owner);
    EXPECT_EQ(rec, 4);
    EXPECT_EQ(size, c->GetRecordSize());
    EXPECT_EQ(op, 1);
    EXPECT_EQ(act, 0);
    act = 2;
  });
  c->CallErrorHandler(4, nullptr, action, true, 1, nullptr, nullptr);
  EXPECT_EQ(action, 2);
  // Closing clears the four events.
  c->CloseCursor(true);
  seen.clear();
  c->DoLogMessage("after close");
  EXPECT_TRUE(seen.empty());
}

TEST_P(DataCursorTest, FindFilteredKeyBinarySearch) {
  TDataCursor* c = NewCursor();
  c->SelectIndex(PhysicalOrderIndex);  // 4-byte keys in record-number order
  auto key = [](Integer n) {
    std::vector<Byte> k(4);
    StoreI32(k.data(), n);
    return k;
  };
  Integer index = -1;
  EXPECT_FALSE(c->FindFilteredKey(key(5).data(), index));
  EXPECT_EQ(index, 0);
  for (Integer n : {10, 20, 30, 40}) c->GetFilteredKeys().Add(key(n).data(), 4);
  // For a missing key the index is the place where it would be inserted: 25 lies between 20 at 1
  // and 30 at 2 and gives 2, while 45 lies past the end and gives 4, the number of keys.
  const struct {
    Integer wanted;
    bool found;
    Integer index;
  } cases[] = {{10, true, 0}, {40, true, 3}, {30, true, 2}, {5, false, 0}, {25, false, 2}, {15, false, 1},
               {45, false, 4}};
  for (const auto& t : cases) {
    EXPECT_EQ(c->FindFilteredKey(key(t.wanted).data(), index), t.found) << t.wanted;
    EXPECT_EQ(index, t.index) << t.wanted;
  }
}

}  // namespace

// The TEST_P bodies run only for the modes instantiated here.
CURSOR_TEST_MODES(DataCursorTest);
