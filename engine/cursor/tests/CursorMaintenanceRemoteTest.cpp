// Table maintenance through a remote session: each request's items, the work done by the
// server's cursor, and the callbacks forwarded only when the client asked for them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "RemoteCursorFixture.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "platform/os/OsFileSystem.h"
#include "engine/cursor/testsupport/CursorOptions.h"

namespace {

using TItems = std::vector<std::vector<Byte>>;

// Each test starts a server on a filled table, runs one maintenance call through a remote cursor,
// and then checks three things: the items of the request the server recorded, the callbacks
// gathered by Watch, and the table as a fresh cursor reads it. Exclusive work goes through Closed,
// since OptimizeTable, for one, refuses a cursor that is open.
class CursorMaintenanceRemoteTest : public RemoteCursorFixture {
 protected:
  TItems LastRequest(Word code) {
    // Later matches overwrite earlier ones, so the newest request with this code wins. With no
    // match the list stays empty, which is why tests that index into the result assert its size
    // first.
    TItems last;
    for (const TFakeRequest& r : Harness->Server.Requests())
      if (r.Code == code) last = r.Items;
    return last;
  }

  // A closed remote cursor with the exclusive option.
  TDataCursor* Closed(const String& table = "people") {
    TDataCursor* c = Keep(Harness->NewRemoteCursor(table, false));
    ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    return c;
  }

  // Ids and RecordIDs of a table in physical order, read through a remote cursor freed after.
  std::vector<std::pair<Integer, Integer>> Rows(const String& table = "people") {
    // Owned here rather than by the fixture, so the table is not left open when a test goes on to
    // an exclusive call on it.
    std::unique_ptr<TDataCursor> c(Harness->NewRemoteCursor(table));
    std::vector<Byte> r(c->GetRecordSize());
    std::vector<std::pair<Integer, Integer>> rows;
    while (c->GetNextRecord(r.data()) == 0) rows.emplace_back(IdOf(*c, r.data()), GetRecordID(r.data()));
    return rows;
  }

  // Binary mode keeps "\r\n" as two characters on Windows, which the export test compares
  // literally. A file that can't be opened gives an empty text, not an error.
  static String FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // These three grow over all calls of a test. Clear them before a call whose callbacks are to be
  // judged alone.
  std::vector<Word> Progress;
  std::vector<String> Steps;
  std::vector<String> Lines;

  // Setting the handlers does not make the server send anything to them: the flags of each
  // maintenance call decide that, so a silent handler after Watch proves the flag was honoured.
  void Watch(TDataCursor& c) {
    c.SetProgressEvent(nullptr, [this](TObject*, Word p) { Progress.push_back(p); });
    c.SetSteppedProgressEvent(nullptr, [this](TObject*, const String& s, Word) { Steps.push_back(s); });
    c.SetLogEvent(nullptr, [this](TObject*, const String& line) { Lines.push_back(line); });
  }
};

TEST_F(CursorMaintenanceRemoteTest, OptimiseRunsOnTheServer) {
  Start(5);
  const auto before = Rows();
  TDataCursor* c = Closed();
  Watch(*c);
  c->OptimizeTable("ById", false, true);
  // The two flags follow the order of the arguments: false, true goes out as 0, 1. The first keeps
  // the backup people.dbk, the second asks for progress.
  EXPECT_EQ(LastRequest(REQUEST_OPTIMIZETABLE),
            (TItems{ItemB4(c->GetRemoteHandle()), ItemText("people"), ItemText("ById"), ItemB1(0), ItemB1(1)}));
  ASSERT_FALSE(Progress.empty());
  EXPECT_EQ(Progress.back(), 100);
  EXPECT_TRUE(OsFileExists(Folder / "people.dbk"));
  EXPECT_EQ(Rows(), before);

  // Without progress wanted the server keeps its progress to itself.
  Progress.clear();
  // With the flags turned round no backup is kept, and the people.dbk that the first call left is
  // gone afterwards too.
  c->OptimizeTable("", true, false);
  EXPECT_TRUE(Progress.empty());
  EXPECT_FALSE(OsFileExists(Folder / "people.dbk"));
  EXPECT_EQ(Rows(), before);

  // The preconditions are the client's: nothing is sent for an open cursor.
  const int sent = Harness->Count(REQUEST_OPTIMIZETABLE);
  TDataCursor* open = Keep(Remote());
  EXPECT_EQ(EngineErrorCodeOf([&] { open->OptimizeTable("", false, false); }), ZDB_TABLEOPEN);
  EXPECT_EQ(Harness->Count(REQUEST_OPTIMIZETABLE), sent);
}

TEST_F(CursorMaintenanceRemoteTest, CopyTakesTheServerCursorsRangeAndKeepsRecordIDs) {
  Start(6);
  // Taken in physical order with ids from 1, so the row with id n is all[n - 1]; the range 2 to 4
  // below is therefore all[1] to all[3].
  const auto all = Rows();
  TDataCursor* c = Keep(Remote());
  c->SetIndexName("ById");
  std::vector<Byte> low(c->GetRecordSize(), 0);
  std::vector<Byte> high(c->GetRecordSize(), 0);
  // Only the first index field is compared (the count of 1 passed to SetRange), so the rest of
  // both buffers can stay zero.
  PutIntegerField(c->GetFieldDescs()[0], low.data(), 2);
  PutIntegerField(c->GetFieldDescs()[0], high.data(), 4);
  c->SetRange(low.data(), 1, high.data(), 1, false);
  Watch(*c);
  c->CopyTable("", "copied", true, false);
  // The range is not among the items; the handle names the server's cursor, which already has it.
  // The two flags travel in the reverse of the argument order: true, false goes out as 0, 1.
  EXPECT_EQ(LastRequest(REQUEST_COPYTABLE),
            (TItems{ItemB4(c->GetRemoteHandle()), ItemText(""), ItemText("copied"), ItemB1(0), ItemB1(1)}));
  ASSERT_FALSE(Progress.empty());
  EXPECT_EQ(Progress.back(), 100);
  EXPECT_EQ(Rows("copied"), (std::vector<std::pair<Integer, Integer>>{all[1], all[2], all[3]}));
  // The reply's position leaves the client where the server's cursor is.
  EXPECT_EQ(c->GetRecordCount(), 3);
}

TEST_F(CursorMaintenanceRemoteTest, StreamsMoveInOneRequest) {
  Start(3);
  std::vector<Byte> local;
  {
    TDataCursor* l = NewCursor();
    // The local cursor's bytes are the reference that the remote stream must equal byte for byte.
    l->SaveToStream(local, 1, false);
    delete l;
  }
  TDataCursor* c = Keep(Remote());
  std::vector<Byte> block;
  c->SaveToStream(block, 1, false);
  EXPECT_EQ(block, local);
  const TItems save = LastRequest(REQUEST_SAVETOSTREAM);
  // The handle is item 0 and the position takes items 1 to 3, so a request's own values start at
  // index 4. The load and export requests below are laid out the same way.
  ASSERT_EQ(save.size(), 6u);  // handle, position, mode, progress
  EXPECT_EQ(save[4], ItemB1(1));

  TDataCursor* made = Keep(Harness->NewRemoteCursor("twin", false));
  // Exclusive is on for creating the table and off again before the open, because Rows("twin")
  // opens a second cursor while this one is still open.
  ChangeOpenOptions(*made, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  made->CreateTable(CursorTableParams(), nullptr, TTextCharSet{}, TTextCharSet{}, false);
  ChangeOpenOptions(*made, [&](TCursorOpenOptions& o) { o.Exclusive = false; });
  made->OpenCursor();
  Watch(*made);
  made->LoadFromStream(block.data(), Integer(block.size()), 1, true, false);
  EXPECT_EQ(made->GetRecordCount(), 3);
  EXPECT_EQ(Progress.back(), 100);
  EXPECT_EQ(Rows("twin"), Rows());
  const TItems load = LastRequest(REQUEST_LOADFROMSTREAM);
  // Four leading items, then the length and the block, then three for mode, progress and the
  // error-handler flag.
  ASSERT_EQ(load.size(), 9u);
  EXPECT_EQ(load[4], ItemB4(Cardinal(block.size())));
  EXPECT_EQ(load[5], block);
}

TEST_F(CursorMaintenanceRemoteTest, AModeTwoFailureAsksTheClientsErrorHandler) {
  Start(2);
  // A mode-2 stream that modifies physical record 9, which the table does not have.
  std::vector<Byte> block;
  Integer physical = 0;
  {
    TDataCursor* l = NewCursor();
    l->SaveToStream(block, 2, false);
    std::vector<Byte> record(l->GetRecordSize(), 0);
    l->SetToBegin();
    ASSERT_EQ(l->GetNextRecord(record.data()), 0);
    const Byte* r = record.data();
    Byte number[4];
    // The entry is built by hand in the stream's layout: a 4-byte physical number, 20 bytes taken
    // from the record at offsets 5 to 24, a zero byte, then for each field a flag byte and, if the
    // flag is 1, its value.
    StoreI32(number, 9);
    block.insert(block.end(), number, number + 4);
    block.insert(block.end(), r + 5, r + 25);
    block.push_back(0);
    for (const TFieldDesc& f : l->GetFieldDescs()) {
      bool isNull = false;
      std::vector<Byte> value(size_t(f.PhysicalSize) + 8, 0);
      // The first call passes no buffer and only learns whether the field is null. Null and BLOB
      // fields are written as a lone 0 without a value.
      l->GetFieldValue(f.FieldNo, r, isNull, nullptr);
      if (isNull || f.DataType == FIELD_TYPE_BLOB) {
        block.push_back(0);
        continue;
      }
      l->GetFieldValue(f.FieldNo, r, isNull, value.data());
      block.push_back(1);
      // Exactly PhysicalSize bytes go in; the 8 spare bytes of the buffer must not, or the fields
      // after it would be read from the wrong place.
      block.insert(block.end(), value.begin(), value.begin() + f.PhysicalSize);
    }
    delete l;
  }
  TDataCursor* c = Keep(Remote());
  std::vector<std::pair<Byte, bool>> asked;
  c->SetErrorHandler(nullptr, [&](TObject*, Integer number, Integer, Byte& action, bool retry, Byte operation,
                                  const Exception*, const Byte*, const Byte*) {
    physical = number;
    asked.emplace_back(operation, retry);
    // The first answer, 2, makes the server try the same operation again and ask with retry set.
    // The second answer, 1, gives the entry up, and the load ends without an error.
    action = asked.size() == 1 ? 2 : 1;
  });
  c->LoadFromStream(block.data(), Integer(block.size()), 2, false, true);
  EXPECT_EQ(physical, 9);
  EXPECT_EQ(asked, (std::vector<std::pair<Byte, bool>>{{1, false}, {1, true}}));
  EXPECT_EQ(Rows().size(), 2u);

  // Without the flag the failure comes back as the load's own error.
  EXPECT_NE(EngineErrorCodeOf([&] { c->LoadFromStream(block.data(), Integer(block.size()), 2, false, false); }), 0);
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(CursorMaintenanceRemoteTest, StreamModesNeedAServerThatTakesThem) {
  // The second argument makes this a server that knows no stream modes: the save sends five items
  // here, against six in the test above.
  Start(2, 41600);
  TDataCursor* c = Keep(Remote());
  std::vector<Byte> block;
  c->SaveToStream(block, 0, false);
  EXPECT_EQ(LastRequest(REQUEST_SAVETOSTREAM).size(), 5u);  // no mode item
  TDataCursor* l = NewCursor();
  std::vector<Byte> local;
  l->SaveToStream(local, 0, false);
  delete l;
  EXPECT_EQ(block, local);
  c->LoadFromStream(block.data(), Integer(block.size()), 0, false, false);
  EXPECT_EQ(LastRequest(REQUEST_LOADFROMSTREAM).size(), 7u);  // no mode, no error-handler flag
  // A load adds to the table and replaces nothing: the 2 rows saved from it come in again beside
  // the originals, 2 + 2 = 4.
  EXPECT_EQ(c->GetRecordCount(), 4);

  // Such a server would take a mode-1 block for a mode-0 one: refused before anything is sent.
  const int sent = Harness->Count(REQUEST_LOADFROMSTREAM);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->LoadFromStream(block.data(), Integer(block.size()), 1, false, false); }),
            ZDB_REMOTEINVREQUEST);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->SaveToStream(block, 2, false); }), ZDB_REMOTEINVREQUEST);
  EXPECT_EQ(Harness->Count(REQUEST_LOADFROMSTREAM), sent);
  EXPECT_EQ(c->GetRecordCount(), 4);
}

TEST_F(CursorMaintenanceRemoteTest, DelimitedTextIsWrittenAndReadByTheServer) {
  Start(2);
  TDataCursor* c = Keep(Remote());
  const std::vector<TFieldDesc>& f = c->GetFieldDescs();
  const std::string file = Folder / "out.txt";
  Watch(*c);
  EXPECT_EQ(c->ExportTable(file, ';', {&f[0], &f[1]}, "yyyy-mm-dd", "hh:nn", ',', true, true), 0);
  EXPECT_EQ(FileText(file), "Id;Name\r\n1;\"n1\"\r\n2;\"n2\"\r\n");
  EXPECT_EQ(Progress.back(), 100);
  const TItems exported = LastRequest(REQUEST_EXPORTTABLE);
  // Handle and position, then file, delimiter and field count, then one item per field, then five
  // for formats and flags. With two fields the date format is at 4 + 3 + 2 = 9 and the decimal
  // separator at 11; another field would shift both.
  ASSERT_EQ(exported.size(), 4u + 3u + 2u + 5u);
  EXPECT_EQ(exported[4], ItemText(file));
  EXPECT_EQ(exported[5], ItemB1(';'));
  EXPECT_EQ(exported[6], ItemB2(2));
  EXPECT_EQ(exported[9], ItemText("yyyy-mm-dd"));
  EXPECT_EQ(exported[11], ItemB1(','));

  // An empty entry skips its column.
  {
    std::ofstream out(Folder / "in.txt", std::ios::binary);
    // The second line has neither quotes nor a closing line break, so it also shows that bare text
    // is accepted and that the end of the file ends a record.
    out << "7;skipped;\"n7\"\r\n8;x;n8";
  }
  // The list needs one entry per column of the file, three here. The call further down gives one
  // entry for the same file and fails.
  EXPECT_EQ(c->ImportTable(Folder / "in.txt", ';', {&f[0], nullptr, &f[1]}, "", "", '.', false, false), 0);
  EXPECT_EQ(c->GetRecordCount(), 4);
  std::vector<Byte> r(c->GetRecordSize());
  c->SetToEnd();
  ASSERT_EQ(c->GetPriorRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 8);

  // The server's errors come back as they are.
  EZDBEngineError e(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->ImportTable(Folder / "in.txt", ';', {&f[0]}, "", "", '.', false, false); }, &e),
            ZDB_IMPORTERROR);
  EXPECT_NE(e.Message().find("Invalid number of fields"), String::npos);
  // A name too long for the request is refused, not cut to another file's name.
  const int sent = Harness->Count(REQUEST_EXPORTTABLE);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->ExportTable(String(300, 'x'), ';', {&f[0]}, "", "", '.', false, false); }),
            ZDB_OSEACCES);
  EXPECT_EQ(Harness->Count(REQUEST_EXPORTTABLE), sent);
}

TEST_F(CursorMaintenanceRemoteTest, RepairForwardsStepsAndLogLinesOnlyWhenAsked) {
  Start(3);
  {
    // A wrong record count in the header.
    TDataCursor* l = NewCursor();
    // The count goes from 3 to 4 with no record added. The flush writes the headers out, so the
    // server's repair finds the wrong number in the file.
    l->GetTable()->IncRecordCount();
    l->GetTable()->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
    delete l;
  }
  TDataCursor* c = Closed();
  Watch(*c);
  EXPECT_FALSE(c->RepairTable({.VerifyOnly = true}));
  EXPECT_TRUE(Lines.empty() && Steps.empty());
  EXPECT_EQ(LastRequest(REQUEST_REPAIRTABLE),
            (TItems{ItemB4(c->GetRemoteHandle()), ItemText("people"), ItemB1(1), ItemB1(0), ItemB1(0), ItemB1(0),
                    ItemB1(0)}));

  // The error is reported again because the first run only verified and changed nothing.
  EXPECT_FALSE(c->RepairTable({.VerifyOnly = true, .SteppedProgressWanted = true, .LogWanted = true}));
  ASSERT_EQ(Lines.size(), 3u);
  EXPECT_EQ(Lines[0].rfind("Verification of table people started at ", 0), 0u);
  EXPECT_EQ(Lines[1], "Invalid total record count of 4");
  EXPECT_EQ(Steps.front(), "Verifying headers");

  Lines.clear();
  // A repair that had something to fix returns false even though it fixed it; only the next
  // verification, finding nothing, returns true.
  EXPECT_FALSE(c->RepairTable({.LogWanted = true}));
  EXPECT_EQ(Lines[1], "Invalid total record count of 4, error fixed");
  EXPECT_TRUE(c->RepairTable({.VerifyOnly = true, .ForceRebuild = true}));
  EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(CursorMaintenanceRemoteTest, UpgradeOfACurrentTableOnlySaysSo) {
  Start(1);
  TDataCursor* c = Closed();
  Watch(*c);
  c->UpgradeTable(true, true);
  EXPECT_EQ(LastRequest(REQUEST_UPGRADETABLE),
            (TItems{ItemB4(c->GetRemoteHandle()), ItemText("people"), ItemB1(1), ItemB1(1)}));
  EXPECT_EQ(Lines, (std::vector<String>{"people is already at the highest table version of 4.00, upgrade aborted"}));
  Lines.clear();
  c->UpgradeTable(false, false);
  EXPECT_TRUE(Lines.empty());
}

TEST_F(CursorMaintenanceRemoteTest, RestructureAsksTheClientAboutLostData) {
  Start(3);
  TTableCreateParams p = CursorTableParams();
  // Names such as "n1" have no integer value, so each record's Name raises a question with cause
  // 4.
  p.Fields[1].DataType = FIELD_TYPE_INTEGER;
  p.Fields[1].Size = 0;
  TDataCursor* c = Closed();
  Watch(*c);
  std::vector<std::pair<Byte, String>> lost;
  c->SetDataLostEvent(nullptr, [&](TObject*, Byte cause, const String& context, bool& go, bool& stop) {
    lost.emplace_back(cause, context);
    go = true;
    // stop ends the questions and go lets the restructure carry on. With three records, the second
    // answer sets both, so the third loss is accepted without being asked about.
    stop = lost.size() == 2;
  });
  c->AlterTable(p, true, true, false, nullptr, {}, {}, -1);
  EXPECT_EQ(lost, (std::vector<std::pair<Byte, String>>{{4, "Name"}, {4, "Name"}}));
  EXPECT_EQ(Progress.back(), 100);
  EXPECT_TRUE(OsFileExists(Folder / "people.dbk"));
  const TItems sent = LastRequest(REQUEST_ALTERTABLE);
  // The sum follows the item groups, so the indexes can be read from it: 1 + 10 = 11, + 3 = 14, +
  // 3 = 17, the field count, with the six fields after it.
  ASSERT_EQ(sent.size(), 1u + 10u + 3u + 3u + 1u + 6u + 1u + 2u + 1u);  // no stop words
  EXPECT_EQ(sent[11], ItemB4(Cardinal(-1)));
  EXPECT_EQ(sent[14], ItemB1(0));  // no-backup
  EXPECT_EQ(sent[16], ItemB1(1));  // data lost wanted
  EXPECT_EQ(sent[17], ItemB2(6));

  // The Name column is an integer now; the records kept their ids.
  TDataCursor* r = Keep(Remote());
  EXPECT_EQ(r->GetFieldDescs()[1].DataType, FIELD_TYPE_INTEGER);
  EXPECT_EQ(r->GetRecordCount(), 3);
  // Closed by hand because Keep leaves it open, and the next AlterTable needs the table
  // exclusively.
  r->CloseCursor(false);

  // Given up on the first question: the table stays as it is and no backup is left behind.
  lost.clear();
  TTableCreateParams back = CursorTableParams();
  // Dropping the last field, Notes, raises cause 3 instead. Refusing it makes AlterTable return
  // without an error, and the count of 6 below shows that the field is still there.
  back.Fields.pop_back();
  c->SetDataLostEvent(nullptr, [&](TObject*, Byte cause, const String& context, bool& go, bool&) {
    lost.emplace_back(cause, context);
    go = false;
  });
  c->AlterTable(back, true, false, true, nullptr, {}, {}, -1);
  EXPECT_EQ(lost, (std::vector<std::pair<Byte, String>>{{3, "Notes"}}));
  TDataCursor* again = Keep(Remote());
  EXPECT_EQ(again->GetCursorFieldCount(), 6);
}

}  // namespace
