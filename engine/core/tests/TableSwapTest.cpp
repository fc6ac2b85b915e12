// The journal of a table swap: left behind by a dead process it is replayed, cut short
// it is dropped, and a swap still running is never replayed under it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/EngineErrorCodes.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/storage/TableSwap.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/storage/StorageSeams.h"
#include "platform/os/OsFileSystem.h"

namespace {

class TableSwapTest : public EngineFixture {
 protected:
  void Put(const std::string& name, const std::string& text) {
    std::ofstream(Folder / name, std::ios::binary | std::ios::trunc) << text;
  }
  std::string Get(const std::string& name) {
    std::ifstream in(Folder / name, std::ios::binary);
    if (!in) return "(none)";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string Journal() { return TTableSwap::JournalName(Folder.Path(), "t"); }

  // old t.dat and t.idx, new w.dat and w.idx, a stale backup in the way.
  void Prepare(TTableSwap& swap) {
    Put("t.dat", "old data");
    Put("t.idx", "old index");
    Put("t.dbk", "stale");
    Put("w.dat", "new data");
    Put("w.idx", "new index");
    swap.Rename("t.dat", "t.dbk");
    swap.Rename("t.idx", "t.ibk");
    swap.Rename("t.blb", "t.bbk");  // no such file: dropped
    swap.Rename("w.idx", "t.idx");
    swap.Rename("w.dat", "t.dat");
    swap.Delete("t.ibk");
  }

  void ExpectSwapped() {
    EXPECT_EQ(Get("t.dat"), "new data");
    EXPECT_EQ(Get("t.idx"), "new index");
    EXPECT_EQ(Get("t.dbk"), "old data");
    EXPECT_EQ(Get("t.ibk"), "(none)");
    EXPECT_EQ(Get("w.dat"), "(none)");
    EXPECT_FALSE(OsFileExists(Journal()));
  }
};

TEST_F(TableSwapTest, RunsTheStepsAndUndoesAFailedRename) {
  TTableSwap swap(Folder.Path(), "t", false);
  Prepare(swap);
  swap.Run();
  ExpectSwapped();

  TTableSwap failing(Folder.Path(), "t", false);
  Prepare(failing);
  TStorageSeamsScope seams({.SwapStep = [](Integer step) {
    if (step == 3) throw Exception("injected");
  }});
  EXPECT_THROW(failing.Run(), Exception);
  EXPECT_EQ(Get("t.dat"), "old data");
  EXPECT_EQ(Get("t.idx"), "old index");
  EXPECT_EQ(Get("w.dat"), "new data");
  EXPECT_EQ(Get("t.dbk"), "(none)");  // the stale one went before the journal was written
  EXPECT_FALSE(OsFileExists(Journal()));
}

// A rename refused because the file is open names that file, and the done ones go back.
TEST_F(TableSwapTest, ARefusedRenameNamesItsFile) {
  TTableSwap swap(Folder.Path(), "t", false);
  Prepare(swap);
  TEngineFile held;
  held.FileName = AppendPathDelimiter(Folder.Path()) + "w.idx";
  held.Open();
  EZDBEngineError error(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { swap.Run(); }, &error), ZDB_OSEACCES);
  EXPECT_EQ(error.ContextTable, held.FileName);
  EXPECT_EQ(Get("t.dat"), "old data");
  EXPECT_EQ(Get("t.idx"), "old index");
  EXPECT_FALSE(OsFileExists(Journal()));
}

// A running swap's journal can be read beside it only where files are not held exclusively.
#ifndef _WIN32
TEST_F(TableSwapTest, ARunningSwapIsNotReplayedAndALeftJournalIs) {
  TTableSwap swap(Folder.Path(), "t", false);
  Prepare(swap);
  std::string journal;
  {
    TStorageSeamsScope seams({.SwapStep = [&](Integer step) {
      if (step != 2) return;
      EXPECT_FALSE(TTableSwap::Recover(Folder.Path(), "t", false));
      EXPECT_EQ(Get("t.dat"), "(none)");
      journal = Get("t.jrn");
    }});
    swap.Run();
  }
  ExpectSwapped();

  // The journal of a swap that died after its first rename.
  Put("t.dat", "old data");
  Put("t.idx", "old index");
  Put("w.dat", "new data");
  Put("w.idx", "new index");
  OsDeleteFile(Folder / "t.dbk");
  OsRenameFile(Folder / "t.dat", Folder / "t.dbk");
  Put("t.jrn", journal);
  EXPECT_TRUE(TTableSwap::Recover(Folder.Path(), "t", false));
  ExpectSwapped();
  EXPECT_FALSE(TTableSwap::Recover(Folder.Path(), "t", false));
}

TEST_F(TableSwapTest, AJournalCutShortIsDroppedAndMovesNothing) {
  TTableSwap swap(Folder.Path(), "t", false);
  Prepare(swap);
  std::string journal;
  {
    TStorageSeamsScope seams({.SwapStep = [&](Integer step) {
      if (step == 1) journal = Get("t.jrn");
    }});
    swap.Run();
  }
  ASSERT_GT(journal.size(), 8u);
  for (size_t cut : {size_t(0), size_t(5), journal.size() - 1}) {
    SCOPED_TRACE(cut);
    Put("w.dat", "other");
    Put("t.jrn", journal.substr(0, cut));
    EXPECT_FALSE(TTableSwap::Recover(Folder.Path(), "t", false));
    EXPECT_EQ(Get("w.dat"), "other");
    EXPECT_EQ(Get("t.dat"), "new data");
    EXPECT_FALSE(OsFileExists(Journal()));
  }
}

#endif

}  // namespace
