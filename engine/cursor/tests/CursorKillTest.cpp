// A process killed between the file renames that put a rebuilt table in place:
// the next opening finds the whole table, old or new, under its name.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "engine/core/storage/TableSwap.h"
#include "engine/cursor/testsupport/LegacyTable.h"
#include "engine/cursor/tests/EditFixture.h"

namespace {

constexpr Integer NoSwapStep = -1;

class CursorKillTest : public EditFixture {
 protected:
  // Runs op in a child process that kills itself at swap step `step` (or when op's own
  // kill point fires); true when it died there, false when it ran to the end.
  static bool DiesAt(Integer step, const std::function<void()>& op) {
    const pid_t pid = fork();
    if (pid == 0) {
      TTableSwap::OnStep = [step](Integer at) {
        if (at == step) raise(SIGKILL);
      };
      try {
        op();
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0) << "the child failed";
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // The codes of "items" through its unique index, and a clean verification.
  std::vector<String> ItemCodes(Integer& fieldCount) {
    TDataCursor* c = Open();
    fieldCount = c->GetFieldCount();
    c->SetIndexName("ByCode");
    std::vector<Byte> r(c->GetRecordSize(), 0);
    std::vector<String> codes;
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) codes.push_back(CodeOf(*c, r.data()));
    c->CloseCursor(true);
    EXPECT_TRUE(Cursor("items")->RepairTable(true, false, false));
    return codes;
  }

  void FillItems() {
    TDataCursor* c = Open();
    for (const char* code : {"a", "b", "c"}) Append(*c, Item(*c, code, 1, "bob"));
    c->CloseCursor(true);
  }

  void ResetItems() {
    for (const String& name : FolderListing(Folder.Path()))
      if (name.rfind("items.", 0) == 0) OsDeleteFile(Folder / name);
    Cursor("items")->CreateTable(ItemsDefinition(), nullptr, {}, {}, true);
    FillItems();
  }
};

CURSOR_LOCAL_TEST(CursorKillTest, RewriteAndOptimiseKilledBetweenRenames) {
  TTableCreateParams dropped = ItemsDefinition();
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
    for (Integer step = 0; !finished && step < 20; ++step) {
      SCOPED_TRACE(std::string(test.Name) + " killed at step " + std::to_string(step));
      ResetItems();
      finished = !DiesAt(step, [&] { test.Run(*Cursor("items")); });
      Integer fields = 0;
      EXPECT_EQ(ItemCodes(fields), (std::vector<String>{"a", "b", "c"}));
      EXPECT_EQ(fields, test.NewFieldCount);
      EXPECT_FALSE(OsFileExists(TTableSwap::JournalName(Folder.Path(), "items")));
    }
    EXPECT_TRUE(finished);
  }
}

CURSOR_LOCAL_TEST(CursorKillTest, UpgradeKilledBeforeOrBetweenRenames) {
  bool finished = false;
  for (Integer step = NoSwapStep; !finished && step < 20; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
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
    EXPECT_TRUE(Cursor(table)->RepairTable(true, false, false));
    EXPECT_TRUE(OsFileExists(Folder / (table + ".dup")));
  }
  EXPECT_TRUE(finished);
}

}  // namespace

#endif
