// The same cursor scenarios on a local cursor and on a remote one through the harness: every
// observable result must agree.
#include <gtest/gtest.h>

#include "RemoteCursorFixture.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/testsupport/CursorOptions.h"

namespace {

using TTrace = std::vector<String>;

// Turns what a cursor does into a list of strings. Scenario runs once on a local cursor and once
// on a remote one, and the two lists must be equal, so a new step needs no expected value of its
// own.
class CursorBothSidesTest : public RemoteCursorFixture {
 protected:
  // The table of a second folder with the same rows, for the local run.
  TDataCursor* LocalTwin(Integer rows) {
    // The local run gets its own folder because Scenario changes the table; on a shared one the
    // second run would start from the edits of the first.
    TDataDirectory* dir = Session->OpenDataDirectory("twin", Twin.Path(), false, false, false);
    TDataTable* t = dir->CreateTable("people", "", false, false, CursorTableParams());
    dir->CloseTable(t);
    auto* c = new TDataCursor(dir, false);
    c->SetTableName("people");
    c->OpenCursor();
    // The rows are ids 1 to rows with the names "n1", "n2" and so on. They must match those of the
    // remote table or the traces differ from the start. The caller deletes the cursor.
    for (Integer i = 1; i <= rows; ++i) AddRow(*c, i, "n" + std::to_string(i));
    c->SetToBegin();
    return c;
  }

  static String State(TDataCursor& c) {
    // Gives for example "#3/6", with " bof" or " eof" added when the cursor reports it.
    return "#" + std::to_string(c.GetRecordNumber()) + "/" + std::to_string(c.GetRecordCount()) +
           (c.GetBOF() ? " bof" : "") + (c.GetEOF() ? " eof" : "");
  }

  static TTrace Walk(TDataCursor& c) {
    TTrace trace;
    std::vector<Byte> r(c.GetRecordSize());
    c.SetToBegin();
    trace.push_back(State(c));
    while (c.GetNextRecord(r.data()) == 0) trace.push_back(std::to_string(IdOf(c, r.data())) + " " + State(c));
    // The way back starts from where the forward walk ran out, without a SetToEnd, so the trace
    // also covers turning round at the end.
    trace.push_back(State(c));
    while (c.GetPriorRecord(r.data()) == 0) trace.push_back(std::to_string(IdOf(c, r.data())));
    trace.push_back(State(c));
    return trace;
  }

  // Appends, modifies and deletes records and drops an index, so it can run just once on a table.
  static TTrace Scenario(TDataCursor& c) {
    TTrace trace = Walk(c);
    std::vector<Byte> r(c.GetRecordSize(), 0);
    const TFieldDesc& id = c.GetFieldDescs()[0];
    const TFieldDesc& name = c.GetFieldDescs()[1];
    auto code = [&](const std::function<void()>& action) { trace.push_back("error " + std::to_string(EngineErrorCodeOf(action))); };

    trace.push_back(c.SetToRecordNumber(3) ? "at 3" : "not at 3");
    trace.push_back(c.SetToRecordNumber(99) ? "at 99" : "not at 99 " + State(c));
    c.SetToEnd();
    trace.push_back(State(c));
    // No record has been fetched or locked for this modify. The trace keeps the resulting error
    // code, whatever it is, and both sides must give the same one.
    code([&] { c.ModifyRecord(r.data(), false, false, true); });

    c.SetIndexName("ById");
    std::vector<Byte> low(c.GetRecordSize(), 0);
    std::vector<Byte> high(c.GetRecordSize(), 0);
    PutIntegerField(id, low.data(), 2);
    PutIntegerField(id, high.data(), 4);
    // Limits the index to ids 2 to 4, with one key field in each bound. Walk then records numbers,
    // counts and both ends under the range.
    c.SetRange(low.data(), 1, high.data(), 1, false);
    const TTrace ranged = Walk(c);
    trace.insert(trace.end(), ranged.begin(), ranged.end());
    c.ResetRange();
    trace.push_back(State(c));

    PutIntegerField(id, low.data(), 5);
    trace.push_back(c.FindNearest(low.data(), false, 1, false, 0, r.data()) ? "found " + std::to_string(IdOf(c, r.data()))
                                                                             : "not found");
    // 50 is above the id of every row, so this search has no exact match and the trace keeps where
    // the nearest one leaves the cursor.
    PutIntegerField(id, low.data(), 50);
    trace.push_back(c.FindNearest(low.data(), false, 1, true, 0, nullptr) ? "found" : "nearest " + State(c));
    std::vector<Byte> values(c.GetRecordSize(), 0);
    PutStringField(name, values.data(), "N4", 0);
    // Field numbers start at 1 while GetFieldDescs is indexed from 0, so 2 here is the field at
    // [1], the name.
    const Word fields[] = {2};
    trace.push_back(c.Locate(1, fields, values.data(), true, 0, r.data()) ? "located " + std::to_string(IdOf(c, r.data()))
                                                                          : "not located");

    // Edits, then the whole table again.
    std::vector<Byte> fresh(c.GetRecordSize(), 0);
    PutIntegerField(id, fresh.data(), 0);
    PutStringField(name, fresh.data(), "zero", 0);
    c.AppendRecord(fresh.data(), {.Reposition = true});
    trace.push_back("appended " + State(c));
    c.SetToRecordNumber(3);
    c.GetCurrentRecord(r.data(), false);
    c.GetCurrentRecord(r.data(), true);
    // 30 is above the ids the rows began with, so under ById the edited record also changes its
    // place in the order.
    PutIntegerField(id, r.data(), 30);
    c.ModifyRecord(r.data(), true, false, true);
    trace.push_back("modified " + State(c));
    c.SetToRecordNumber(2);
    c.GetCurrentRecord(r.data(), false);
    c.DeleteRecord(r.data(), true);
    trace.push_back("deleted " + State(c));
    std::vector<Byte> mark(size_t(KeyBufferSize), 0);
    c.GetBookmark(mark.data());
    // Moves away first, so that going back to the bookmark is a real move.
    c.SetToBegin();
    trace.push_back(c.SetToBookmark(mark.data(), false, false) ? "back " + State(c) : "lost");
    const TTrace after = Walk(c);
    trace.insert(trace.end(), after.begin(), after.end());

    trace.push_back(c.LockSemaphore(4) ? "semaphore" : "no semaphore");
    trace.push_back(c.UnlockSemaphore(4) ? "released" : "not released");
    c.LockTable();
    c.UnlockTable();
    // ById is the index in use at this point, so the trace shows which index number a cursor falls
    // back to.
    c.DeleteIndex("ById");
    trace.push_back("indexes " + std::to_string(c.GetIndexCount()) + " " + std::to_string(c.GetIndexNumber()));
    return trace;
  }

  TestFolder Twin;
};

TEST_F(CursorBothSidesTest, LocalAndRemoteCursorsAgree) {
  Start(6);
  TDataCursor* local = LocalTwin(6);
  local->CloseCursor(true);
  // Options are changed while the cursor is closed and apply from the next open. Both cursors run
  // exclusively, so the table lock and the index deletion meet the same conditions.
  ChangeOpenOptions(*local, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  local->OpenCursor();
  const TTrace expected = Scenario(*local);
  delete local;
  // Guards against two traces that agree just because both ended early.
  ASSERT_GT(expected.size(), 40u);

  TDataCursor* remote = Remote(false);
  ChangeOpenOptions(*remote, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  remote->OpenCursor();
  Keep(remote);
  const TTrace seen = Scenario(*remote);
  EXPECT_EQ(seen, expected);
}

}  // namespace
