// A process killed between the file renames that put a rebuilt table in place, or at
// any write of a flush: the next opening finds the whole table, old or new.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/core/storage/DatabaseBackup.h"
#include "engine/core/storage/TableJournal.h"
#include "engine/core/storage/TableSwap.h"
#include "engine/core/testsupport/KillAtEachWrite.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/cursor/testsupport/LegacyTable.h"
#include "engine/cursor/tests/EditFixture.h"
#include "engine/core/storage/StorageSeams.h"
#include "platform/os/testsupport/ChildProcess.h"
#include "platform/rtl/StringList.h"

namespace {

// Kills a child process at a chosen point of a table operation, then opens the same folder in the
// parent and checks that the table is whole. The point moves on by one per run until a child
// reaches the end alive, which shows that no later point was left to try. The swap tests expect
// the new table after a kill between renames; the flush test accepts the rows from before or after
// the operation, but no mixture. Opening is what completes or clears away interrupted work, so
// leftovers are looked for after an open. The constant is the step of a run in which the operation
// kills itself before the swap.
constexpr Integer NoSwapStep = -1;

class CursorKillTest : public EditFixture {
 protected:
  // Runs op in a child process that kills itself at swap step `step` (or when op's own
  // kill point fires); true when it died there, false when it ran to the end.
  static bool DiesAt(Integer step, const std::function<void()>& op) {
    return KilledInChild([&] {
      // The hook is installed inside the child, so swaps that the parent finishes later are not
      // hit. SIGKILL cannot be caught: no destructor or buffered write runs, and the files stay as
      // they were at that step.
      TStorageSeamsScope seams({.SwapStep = [step](Integer at) {
        if (at == step) raise(SIGKILL);
      }});
      op();
    });
  }

  // The codes of "items" through its unique index, and a clean verification.
  std::vector<String> ItemCodes(Integer& fieldCount) {
    TDataCursor* c = Open();
    // Handed back so that the caller can tell the old table layout from the new one.
    fieldCount = c->GetFieldCount();
    c->SetIndexName("ByCode");
    std::vector<Byte> r(c->GetRecordSize(), 0);
    std::vector<String> codes;
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) codes.push_back(CodeOf(*c, r.data()));
    c->CloseCursor(true);
    EXPECT_TRUE(Cursor("items")->RepairTable({.VerifyOnly = true}));
    return codes;
  }

  // Opens the folder afresh, as the next process would, and lists what temporary tables
  // (named by digits) and their records are left.
  std::vector<std::string> TempFilesAfterReopen() {
    {
      // The inner block ends the session before the folder is listed, so files it removes while
      // opening or closing no longer count.
      TDataSession session(ActiveEngine());
      session.OpenDataDirectory("", Folder.Path(), false, false, false);
    }
    std::vector<std::string> left;
    // The cast is needed because isdigit is undefined for negative char values, which a file name
    // outside ASCII can contain.
    for (const String& name : FolderListing(Folder.Path()))
      if (!name.empty() && (std::isdigit(static_cast<unsigned char>(name[0])) || name.ends_with(".tmr")))
        left.push_back(name);
    return left;
  }

  // Opens the folder afresh and lists the work files (index file copies, restored files and
  // their records) left.
  std::vector<std::string> WorkFilesAfterReopen() {
    {
      TDataSession session(ActiveEngine());
      session.OpenDataDirectory("", Folder.Path(), false, false, false);
    }
    std::vector<std::string> left;
    for (const String& name : FolderListing(Folder.Path()))
      if (name.ends_with(".ibk") || name.ends_with(".rst") || name.ends_with(".tmf")) left.push_back(name);
    return left;
  }

  void FillItems() {
    TDataCursor* c = Open();
    for (const char* code : {"a", "b", "c"}) Append(*c, Item(*c, code, 1, "bob"));
    c->CloseCursor(true);
  }

  void ResetItems() {
    // Deletes by the prefix with its dot, so side files a killed run left under that name go too,
    // while the rows of the last step cannot leak into the next.
    for (const String& name : FolderListing(Folder.Path()))
      if (name.rfind("items.", 0) == 0) OsDeleteFile(Folder / name);
    Cursor("items")->CreateTable(ItemsDefinition(), nullptr, {}, {}, true);
    FillItems();
  }
};

CURSOR_LOCAL_TEST(CursorKillTest, RewriteAndOptimiseKilledBetweenRenames) {
  TTableCreateParams dropped = ItemsDefinition();
  // Dropping the last field takes the table from 6 fields to 5, which makes a finished rewrite
  // visible; optimising keeps 6.
  dropped.Fields.pop_back();
  struct TCase {
    const char* Name;
    std::function<void(TDataCursor&)> Run;
    Integer NewFieldCount;
  };
  const TCase cases[] = {
      {"rewrite", [&](TDataCursor& c) { c.AlterTable(dropped, false, false, false, nullptr, {}, {}, -1); }, 5},
      {"rewrite without backup",
       [&](TDataCursor& c) { c.AlterTable(dropped, false, false, true, nullptr, {}, {}, -1); }, 5},
      {"optimise", [](TDataCursor& c) { c.OptimizeTable("ByName", true, false); }, 6},
  };
  for (const TCase& test : cases) {
    bool finished = false;
    // Ends at the first step the child survives. If a swap had steps 0 to 3, the run for step 4
    // would finish. The bound of 20 stops a loop that would not end, and the check after it then
    // fails.
    for (Integer step = 0; !finished && step < 20; ++step) {
      SCOPED_TRACE(std::string(test.Name) + " killed at step " + std::to_string(step));
      ResetItems();
      finished = !DiesAt(step, [&] { test.Run(*Cursor("items")); });
      Integer fields = 0;
      EXPECT_EQ(ItemCodes(fields), (std::vector<String>{"a", "b", "c"}));
      // The new field count is expected even after a kill at step 0, so an interrupted swap is
      // completed and not undone. ItemCodes has to run first, because its open does that work
      // before the swap record is looked for.
      EXPECT_EQ(fields, test.NewFieldCount);
      EXPECT_FALSE(OsFileExists(TTableSwap::JournalName(Folder.Path(), "items")));
      EXPECT_EQ(TempFilesAfterReopen(), std::vector<std::string>{});
    }
    EXPECT_TRUE(finished);
  }
}

CURSOR_LOCAL_TEST(CursorKillTest, UpgradeKilledBeforeOrBetweenRenames) {
  bool finished = false;
  for (Integer step = NoSwapStep; !finished && step < 20; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    // Each step gets a table of its own, from legacy0 for step -1 upwards, so nothing has to be
    // reset.
    const std::string table = "legacy" + std::to_string(step + 1);
    WriteLegacyTable(Folder.Path(), table, 3);
    // Before the swap the child dies while it writes the new records.
    finished = !DiesAt(step, [&] {
      TDataCursor* c = Cursor(table);
      if (step == NoSwapStep)
        c->SetSteppedProgressEvent(nullptr, [](TObject*, const String& text, Word) {
          if (text.rfind("Upgrading records", 0) == 0) raise(SIGKILL);
        });
      c->UpgradeTable();
    });
    // Killed while it writes the new table, the child leaves it to the next open.
    EXPECT_EQ(TempFilesAfterReopen(), std::vector<std::string>{});
    // A kill before the swap must leave the old table in place: byte 8 still reads 3 and there is
    // no .dup file yet.
    if (step == NoSwapStep) {
      ASSERT_FALSE(finished);
      EXPECT_EQ(ReadWholeFile(Folder / (table + ".dat"))[8], 3);
      EXPECT_FALSE(OsFileExists(Folder / (table + ".dup")));
    }
    // Upgrading again reads the files directly: it finishes the swap before it looks.
    std::vector<String> lines;
    TDataCursor* again = Cursor(table);
    again->SetLogEvent(nullptr, [&](TObject*, const String& line) { lines.push_back(line); });
    again->UpgradeTable();
    // After a kill during the swap, or a finished run, the second upgrade finds the table already
    // at 4.00 and logs just that line. After the earlier kill it does the whole upgrade, so its
    // log is not compared.
    if (step != NoSwapStep) {
      EXPECT_EQ(lines, std::vector<String>{table + " is already at the highest table version of 4.00, upgrade aborted"});
    }
    TDataCursor* c = Cursor(table, false);
    c->OpenCursor();
    EXPECT_EQ(c->GetTableVersion(), "4.00");
    c->SetIndexName("ByName");
    std::vector<Byte> r(c->GetRecordSize(), 0);
    std::vector<String> names;
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) names.push_back(GetStringField(*c->GetFieldDescByIndex(2), r.data()));
    EXPECT_EQ(names, (std::vector<String>{"ann", "bob", "cyd"}));
    c->CloseCursor(true);
    EXPECT_TRUE(Cursor(table)->RepairTable({.VerifyOnly = true}));
    EXPECT_TRUE(OsFileExists(Folder / (table + ".dup")));
  }
  EXPECT_TRUE(finished);
}

// "items" with a binary BLOB beside its memo.
TTableCreateParams CrashDefinition() {
  TTableCreateParams p = ItemsDefinition();
  p.Fields.push_back(MakeField(7, "Pic", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_BINARY));
  return p;
}

class CursorFlushKillTest : public CursorKillTest {
 protected:
  static constexpr Integer kMemo = 5;
  static constexpr Integer kPic = 7;

  // Puts a row into one comparable string. A memo is cut to its first two characters and its
  // length, so 700 times the letter m becomes mm700 and a truncated memo still shows.
  static std::string RowText(TDataCursor& c, const std::vector<Byte>& r) {
    const std::string memo = BlobText(c, r, kMemo);
    return std::to_string(IdOf(c, r.data())) + "|" + CodeOf(c, r.data()) + "|" +
           GetStringField(*c.GetFieldDescByIndex(4), r.data()) + "|" + memo.substr(0, 2) + std::to_string(memo.size()) +
           "|" + BlobText(c, r, kPic);
  }

  // The rows as every index and the physical order list them; they must agree.
  std::vector<std::string> Rows() {
    TDataCursor* c = Open();
    std::vector<std::string> first;
    std::vector<Integer> orders{PhysicalOrderIndex};
    for (Integer n = 0; n <= c->GetIndexCount(); ++n) orders.push_back(n);
    for (size_t i = 0; i < orders.size(); ++i) {
      c->SetIndexNumber(orders[i]);
      std::vector<Byte> r(c->GetRecordSize(), 0);
      std::vector<std::string> rows;
      c->SetToBegin();
      while (c->GetNextRecord(r.data()) == 0) rows.push_back(RowText(*c, r));
      // The orders list the same rows in different sequences, so the lists are sorted before they
      // are compared with the first one, taken in physical order.
      std::sort(rows.begin(), rows.end());
      if (i == 0) first = rows;
      EXPECT_EQ(rows, first) << "index " << orders[i];
    }
    // Adding an index changes no row; without this entry the states before and after that case
    // would look the same.
    first.push_back("indexes " + std::to_string(c->GetIndexCount()));
    c->CloseCursor(true);
    return first;
  }

  void Reset() {
    for (const String& name : FolderListing(Folder.Path()))
      if (name.rfind("items.", 0) == 0) OsDeleteFile(Folder / name);
    Cursor("items")->CreateTable(CrashDefinition(), nullptr, {}, {}, true);
    TDataCursor* c = Open();
    const char* names[] = {"bob", "cyd", "dan", "eve"};
    // The memos are 700, 1400, 2100 and 2800 characters long, each of a different letter, so a
    // mixed-up BLOB shows in the row text.
    for (Integer i = 0; i < 4; ++i) {
      std::vector<Byte> r = Item(*c, std::string(1, char('a' + i)), i, names[i]);
      PutBlobText(*c, r.data(), kMemo, std::string(size_t(700 * (i + 1)), char('m' + i)));
      PutBlobText(*c, r.data(), kPic, "pic" + std::to_string(i));
      Append(*c, r);
    }
    c->CloseCursor(true);
  }
};

// For each operation, the rows found after every kill must equal those from before it or those of
// the run that was not killed. This relies on reset building the same table each time.
CURSOR_LOCAL_TEST(CursorFlushKillTest, EveryFlushKilledAtEachWriteLeavesBeforeOrAfter) {
  struct TCase {
    const char* Name;
    std::function<void(TDataCursor&)> Run;
    // Restore works on the closed table, after the parent took its backup.
    bool Restore = false;
    bool Exclusive = false;
  };
  const String archive = Folder / "items.bak";
  TStringList names;
  names.Add("items");
  // Changes the memo and field 4 together, so a half-done update would match neither state. Row a
  // grows from 700 to 2600 characters and row d shrinks from 2800 to 10.
  auto edit = [](TDataCursor& c, const char* code, size_t memoSize) {
    std::vector<Byte> r = Seek(c, code);
    ASSERT_EQ(c.GetCurrentRecord(r.data(), true), 0);
    PutBlobText(c, r.data(), kMemo, std::string(memoSize, 'u'));
    PutStringField(*c.GetFieldDescByIndex(4), r.data(), "vic", 0);
    c.ModifyRecord(r.data(), true, false, true);
  };
  const TCase cases[] = {
      {"append",
       [](TDataCursor& c) {
         std::vector<Byte> r = Item(c, "z", 9, "wes");
         PutBlobText(c, r.data(), kMemo, std::string(1800, 'z'));
         PutBlobText(c, r.data(), kPic, "new pic");
         Append(c, r);
       }},
      {"update growing a memo", [&](TDataCursor& c) { edit(c, "a", 2600); }},
      {"update shrinking a memo", [&](TDataCursor& c) { edit(c, "d", 10); }},
      {"delete",
       [](TDataCursor& c) {
         std::vector<Byte> r = Seek(c, "b");
         c.DeleteRecord(r.data(), true);
       }},
      {"index add", [](TDataCursor& c) { c.AddSecondaryIndex(MakeIndex("ByNote", {6})); }, false, true},
      {"restore", nullptr, true},
  };
  for (const TCase& test : cases) {
    // For the restore case the backup holds four rows and row y is added afterwards. The state
    // before therefore has five rows and the restored one four; without y the two could not be
    // told apart.
    auto reset = [&] {
      Reset();
      if (!test.Restore) return;
      ASSERT_TRUE(BackupDatabase(*Dir, archive, "", 0, names, false, false));
      TDataCursor* c = Open();
      Append(*c, Item(*c, "y", 5, "tom"));
      c->CloseCursor(true);
    };
    reset();
    const std::vector<std::string> before = Rows();
    std::vector<std::vector<std::string>> seen;
    SCOPED_TRACE(test.Name);
    const TKillRuns runs = KillAtEachWrite(
        200, reset,
        [&](Integer point) {
          // Armed before the table is opened, so writes made by the open and the close are covered
          // as well as those of the operation.
          KillAtWrite(point);
          if (test.Restore) {
            // Leaves the child with a nonzero code and without running exit handlers inherited
            // from the parent.
            if (!RestoreDatabase(*Dir, archive, names, false, false)) _exit(2);
          } else {
            TDataCursor* c = Open(nullptr, test.Exclusive);
            test.Run(*c);
            c->CloseCursor(true);
          }
        },
        [&](bool) {
          // Goes first because it reopens the folder, and the later checks look at the state after
          // that recovery.
          EXPECT_EQ(WorkFilesAfterReopen(), std::vector<std::string>{});
          seen.push_back(Rows());
          EXPECT_FALSE(TTableJournal::Pending(Folder / "items.rbj"));
          EXPECT_FALSE(OsFileExists(TTableSwap::JournalName(Folder.Path(), "items")));
          EXPECT_TRUE(Cursor("items")->RepairTable({.VerifyOnly = true}));
        });
    if (HasFailure()) return;
    ASSERT_TRUE(runs.Finished);
    // The last run is the one that was not killed, so its rows are the finished state. This holds
    // only once Finished is known to be true.
    const std::vector<std::string> after = seen.back();
    EXPECT_NE(after, before) << test.Name;
    for (size_t i = 0; i < seen.size(); ++i)
      EXPECT_TRUE(seen[i] == before || seen[i] == after) << test.Name << " killed at write " << i + 1;
  }
}

}  // namespace

#endif
