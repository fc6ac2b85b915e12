// Verification and repair of whole tables with injected faults: the log lines,
// files left untouched by verification, and a sound table after repair.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "engine/core/storage/BlobFile.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/FieldDescriptorPatch.h"
#include "engine/cursor/tests/EditFixture.h"
#include "engine/cursor/testsupport/CursorOptions.h"

namespace {

// Number of the memo field in the items table, used for all the BLOB calls here. Field 2 is the
// code, and fields 4 and 6 are the ones the descriptor tests damage.
constexpr Integer kMemo = 5;

struct TRunLog {
  // False whenever faults were found, even if all of them were fixed, so a successful repair of a
  // damaged table also gives false. Only a run that finds nothing wrong gives true.
  bool Result = false;
  std::vector<String> Lines;  // without the start and end lines
  std::vector<std::pair<String, Word>> Steps;
};

// A typical test damages the populated table with `Inject`, or patches its file directly, and then
// calls `Run` to verify, repair and verify again. Helpers close their cursors so that the next
// step can open the table exclusively.
class CursorRepairTest : public EditFixture {
 protected:
  // Records a (qty 1, a memo of three blocks), b (qty 2, a short memo), c (qty 3, no memo).
  CursorRepairTest() { Populate(); }

  void Populate() {
    TDataCursor* c = Open();
    AddWithMemo(*c, "a", 1, std::string(1200, 'x'));
    AddWithMemo(*c, "b", 2, "short");
    AddWithMemo(*c, "c", 3, "");
    c->CloseCursor(true);
  }

  // The memo is written before the record is appended, so that the appended buffer already refers
  // to its blocks. The open BLOB is released only afterwards. With an empty text none is opened,
  // and the record has no memo.
  void AddWithMemo(TDataCursor& c, const String& code, Integer qty, const std::string& text) {
    std::vector<Byte> r = Item(c, code, qty, "bob");
    if (!text.empty()) {
      Integer size = 0;
      c.OpenBlob(kMemo, r.data(), false, size, false, false, BLOB_OPEN_READWRITE);
      c.PutBlob(kMemo, r.data(), false, Integer(text.size()), text.data(), 0);
    }
    Append(c, r);
    if (!text.empty()) c.FreeBlob(kMemo, r.data(), false, false);
  }

  TRunLog Run(bool verifyOnly, bool force = false) {
    TRunLog log;
    // The cursor is named but not opened here, which lets the same helper run on tables whose
    // damaged headers keep them from opening.
    TDataCursor* c = Cursor("items");
    c->SetLogEvent(nullptr, [&](TObject*, const String& line) { log.Lines.push_back(line); });
    c->SetSteppedProgressEvent(nullptr, [&](TObject*, const String& s, Word p) { log.Steps.emplace_back(s, p); });
    log.Result = c->RepairTable(
        {.VerifyOnly = verifyOnly, .ForceRebuild = force, .SteppedProgressWanted = true, .LogWanted = true});
    EXPECT_GE(log.Lines.size(), 2u);
    // The `EXPECT` above does not stop the method, so this return protects the `front`, `back` and
    // `pop_back` calls below from a log that is too short.
    if (log.Lines.size() < 2) return log;
    const String mode = verifyOnly ? "Verification" : "Repair";
    // `rfind` with position 0 matches only at the start of the line. The time that follows differs
    // from run to run and is left unchecked.
    EXPECT_EQ(log.Lines.front().rfind(mode + " of table items started at ", 0), 0u) << log.Lines.front();
    EXPECT_EQ(log.Lines.back().rfind(mode + " of table items completed at ", 0), 0u) << log.Lines.back();
    log.Lines.erase(log.Lines.begin());
    log.Lines.pop_back();
    return log;
  }

  // Changes the table through an exclusive cursor and writes it back.
  void Inject(const std::function<void(TDataCursor&)>& change) {
    TDataCursor* c = Open(nullptr, true);
    change(*c);
    c->GetTable()->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
    c->CloseCursor(true);
  }

  // Changes the stored bytes in the buffer and bypasses the normal record update. The hash and the
  // index keys are not adjusted, and that mismatch is what several of the cases rely on.
  static void PatchRecord(TDataCursor& c, Integer n, const std::function<void(Byte*)>& change) {
    TBuffer* b = nullptr;
    ASSERT_TRUE(c.ReadRecord(n, BufferDirectionNone, false, b, false));
    change(b->GetDataPtr());
    // Without this mark the buffer would count as unchanged and the patch might not reach the
    // file.
    b->SetModified(true);
    c.ReleaseRecord(b);
  }

  // The block numbers of record n's memo chain.
  std::vector<Integer> Chain(TDataCursor& c, Integer n) {
    std::vector<Integer> blocks;
    Integer next = GetBlobFirstBlock(Memo(c), Stored(c, n).data());
    // Zero ends a chain. The limit of 10 blocks stops the walk on a chain that runs in a circle.
    while (next != 0 && blocks.size() < 10) {
      blocks.push_back(next);
      TBlock* block = nullptr;
      EXPECT_TRUE(c.ReadBlobBlock(next, BufferDirectionNone, block, 1));
      // The link is read while the block is still held, before the release below gives it back.
      next = block->GetNextBlock();
      c.ReleaseBlobBlock(block);
    }
    return blocks;
  }

  static void SetNextBlock(TDataCursor& c, Integer number, Integer next) {
    TBlock* block = nullptr;
    ASSERT_TRUE(c.ReadBlobBlock(number, BufferDirectionNone, block, 1));
    block->SetNextBlock(next);
    block->SetModified(true);
    c.ReleaseBlobBlock(block);
  }

  static const TFieldDesc& Memo(TDataCursor& c) { return *c.GetFieldDescByIndex(kMemo); }

  std::vector<std::vector<Byte>> AllFiles() { return {FileBytes(".dat"), FileBytes(".idx"), FileBytes(".blb")}; }

  Word OpenError() {
    return EngineErrorCodeOf([this] {
      // A separate cursor, local to the lambda, so that it is destroyed when the open throws and
      // does not hold the files for the next step.
      TDataCursor c(Dir, false);
      c.SetTableName("items");
      c.OpenCursor();
    });
  }

  static String Fixed(const String& line) { return line + ", error fixed"; }
};

// One fault with the exact lines each mode must log. `Inject` starts from a freshly populated
// table and leaves it closed.
struct TFaultCase {
  const char* Name;
  std::function<void()> Inject;
  std::vector<String> VerifyLines;
  std::vector<String> RepairLines;
};

CURSOR_LOCAL_TEST(CursorRepairTest, SoundTableVerifiesWithNothingToSay) {
  const TRunLog log = Run(true);
  EXPECT_TRUE(log.Result);
  EXPECT_TRUE(log.Lines.empty());
}

CURSOR_LOCAL_TEST(CursorRepairTest, InjectedFaultsAreReportedUnchangedThenFixed) {
  // Both prefixes stop before the closing parenthesis, which the cases add together with the rest
  // of the line.
  const String record2 = " for physical record # 2 (logical record ID of 2";
  const String record1 = " for physical record # 1 (logical record ID of 1";
  const String invalid = "Indexes do not match record data and are invalid";
  const std::vector<TFaultCase> cases = {
      {"duplicate RecordID",
       [this] {
         // Record 2 takes the ID of record 1. The index findings follow from the same patch, so
         // the repair has to correct the ID and rebuild the indexes.
         Inject([](TDataCursor& c) { PatchRecord(c, 2, [](Byte* r) { ::SetRecordID(r, 1); }); });
       },
       {"Record ID 1 for physical record # 2 is invalid", invalid},
       {"Record ID 1 for physical record # 2 is invalid, error fixed", invalid + ", starting to fix indexes",
        "Invalid indexes fixed"}},
      {"wrong RecordHash",
       [this] {
         // An XOR with a nonzero value is sure to change the byte. The data and keys stay as they
         // were, so the checksum is the only finding.
         Inject([this](TDataCursor& c) { PatchRecord(c, 2, [](Byte* r) { r[RecordHashOffset + 3] ^= 0x5A; }); });
       },
       {"Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is most likely corrupted"},
       {"Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is most likely "
        "corrupted, error fixed"}},
      {"BLOB chain missing its last block",
       [this] {
         Inject([this](TDataCursor& c) {
           const std::vector<Integer> chain = Chain(c, 1);
           ASSERT_EQ(chain.size(), 3u);
           // The second of three blocks now points one past the last block in the file, which cuts
           // off the third.
           SetNextBlock(c, chain[1], c.GetBlobBlockCount() + 1);
         });
       },
       {"Invalid intra-block pointer in BLOB file" + record1 + ")"},
       {"Invalid intra-block pointer in BLOB file" + record1 + "), error fixed"}},
      {"a cycle of three BLOB blocks",
       [this] {
         Inject([this](TDataCursor& c) {
           const std::vector<Integer> chain = Chain(c, 1);
           ASSERT_EQ(chain.size(), 3u);
           // The last block points back to the first, so following the links would go round for
           // ever without a check for blocks already seen.
           SetNextBlock(c, chain[2], chain[0]);
         });
       },
       {"Recursive intra-block pointer in BLOB file" + record1 + ")"},
       {"Recursive intra-block pointer in BLOB file" + record1 + "), error fixed"}},
      {"index file replaced by an older copy",
       [this] {
         // The copy must be taken before "d" is added. Put back after the cursor has closed, it
         // gives an index that knows three records beside a data file with four.
         const std::vector<Byte> older = FileBytes(".idx");
         Inject([this](TDataCursor& c) { AddWithMemo(c, "d", 4, ""); });
         WriteWholeFile(Folder / "items.idx", older);
       },
       {invalid},
       {invalid + ", starting to fix indexes", "Invalid indexes fixed"}},
      {"wrong header counters",
       [this] {
         // The table holds ids 1 to 3, so a next ID of 1, an auto-increment value of 2 and a count
         // of 7 are all wrong. The log repeats exactly these numbers.
         Inject([](TDataCursor& c) {
           c.GetTable()->SetNextRecordID(1);
           c.GetTable()->SetLastAutoIncValue(2);
           c.GetTable()->SetRecordCount(7);
         });
       },
       {"Invalid next available record ID of 1", "Invalid next available auto-increment value of 2",
        "Invalid total record count of 7"},
       {"Invalid next available record ID of 1, error fixed",
        "Invalid next available auto-increment value of 2, error fixed", "Invalid total record count of 7, error fixed"}},
      {"text parameters on a page the index file lacks",
       [this] {
         Inject([](TDataCursor& c) {
           // Five pages beyond the page count cannot exist in the file. This single pointer leads
           // to three findings, the last of which makes the repair rebuild the indexes.
           c.SetTextParamsPage(c.GetIndexPageCount() + 5);
           c.GetTable()->TouchHeaders(false, true, false);
         });
       },
       {"Invalid data root page pointer for index Sys Text", "Invalid or corrupt text indexing parameters in index",
        invalid},
       {"Invalid data root page pointer for index Sys Text, error fixed",
        "Invalid or corrupt text indexing parameters in index, error fixed",
        invalid + ", starting to fix indexes", "Invalid indexes fixed"}},
      {"deleted record still pointing at BLOB blocks",
       [this] {
         Inject([this](TDataCursor& c) {
           // The BLOB reference is saved before the delete and written back into physical record 2
           // afterwards, which gives a deleted record that still claims blocks.
           std::vector<Byte> r = Stored(c, 2);
           const Integer first = GetBlobFirstBlock(Memo(c), r.data());
           const Integer id = GetBlobFieldId(Memo(c), r.data());
           std::vector<Byte> current = Seek(c, "b");
           c.DeleteRecord(current.data(), false);
           PatchRecord(c, 2, [&](Byte* data) { PutBlobField(Memo(c), data, first, id); });
         });
       },
       {"Invalid BLOB offset into BLOB file" + record2 + ")"},
       {"Invalid BLOB offset into BLOB file" + record2 + "), error fixed"}},
  };

  for (const TFaultCase& fault : cases) {
    SCOPED_TRACE(fault.Name);
    // Creates the table anew, so that nothing left by the previous case or its repair can add
    // lines to this one.
    Cursor("items")->CreateTable(ItemsDefinition(), nullptr, {}, {}, true);
    Populate();
    fault.Inject();
    // Taken after the damage and before the verification, so any later difference was made by the
    // verification itself.
    const std::vector<std::vector<Byte>> before = AllFiles();
    const TRunLog verified = Run(true);
    EXPECT_FALSE(verified.Result);
    EXPECT_EQ(verified.Lines, fault.VerifyLines);
    // Compared inside `EXPECT_TRUE` because `EXPECT_EQ` would print the contents of the files on
    // failure.
    EXPECT_TRUE(AllFiles() == before) << "verification changed the files";

    const TRunLog repaired = Run(false);
    EXPECT_FALSE(repaired.Result);
    EXPECT_EQ(repaired.Lines, fault.RepairLines);

    // The repair's own log only says that it fixed the faults. This second verification confirms
    // it from the files.
    const TRunLog again = Run(true);
    EXPECT_TRUE(again.Result);
    EXPECT_TRUE(again.Lines.empty()) << (again.Lines.empty() ? "" : again.Lines.front());
  }
}

CURSOR_LOCAL_TEST(CursorRepairTest, RawCopyRecordStaysLiveThroughRepair) {
  // Only the status byte changes. The repair must count such a record as live: the total stays 3
  // and the status is left as it was.
  Inject([](TDataCursor& c) { PatchRecord(c, 2, [](Byte* r) { ::SetRecordStatus(r, RECORD_STATUS_RAWCOPY); }); });
  const TRunLog repaired = Run(false);
  EXPECT_TRUE(repaired.Result);
  EXPECT_TRUE(repaired.Lines.empty());
  TDataCursor* c = Open();
  EXPECT_EQ(c->GetTableRecordCount(), 3);
  EXPECT_EQ(::GetRecordStatus(Stored(*c, 2).data()), RECORD_STATUS_RAWCOPY);
  c->CloseCursor(true);
}

CURSOR_LOCAL_TEST(CursorRepairTest, ForcedRebuildOfSoundTableSucceeds) {
  const TRunLog log = Run(false, true);
  EXPECT_TRUE(log.Result);
  EXPECT_TRUE(log.Lines.empty());
  // A sound table gives no log lines, so the stepped progress is the only sign in the log that the
  // indexes were in fact rebuilt.
  EXPECT_NE(std::find(log.Steps.begin(), log.Steps.end(), std::pair<String, Word>("Rebuilding indexes", 100)),
            log.Steps.end());
  EXPECT_TRUE(Run(true).Result);
  TDataCursor* c = Open();
  EXPECT_EQ(CodeOf(*c, Seek(*c, "b").data()), "b");
  c->CloseCursor(true);
}

CURSOR_LOCAL_TEST(CursorRepairTest, UniqueRebuildKeepsFirstRecordInPhysicalOrder) {
  Inject([](TDataCursor& c) {
    // Records 2 and 3 get the code of record 1, which makes three equal keys where one is allowed.
    for (Integer n : {2, 3})
      PatchRecord(c, n, [&](Byte* r) {
        PutStringField(*c.GetFieldDescByIndex(2), r, "a", 0);
        TMD5Digest hash{};
        // The hash is computed again after the change. Otherwise checksum findings for both
        // records would mix with the lines expected below.
        c.ComputeRecordHash(r, hash);
        ::SetRecordHash(r, hash);
      });
  });
  const TRunLog repaired = Run(false);
  EXPECT_FALSE(repaired.Result);
  // The order shows the stages: the mismatch is found, records 2 and 3 are rejected as the keys
  // are built in physical order, and the count of 3 is corrected last, once both are gone.
  const std::vector<String> expected = {
      "Indexes do not match record data and are invalid, starting to fix indexes",
      "Error rebuilding index keys for physical record # 2 (logical record ID of 2), error fixed but physical "
      "record deleted",
      "Error rebuilding index keys for physical record # 3 (logical record ID of 3), error fixed but physical "
      "record deleted",
      "Invalid indexes fixed", "Invalid total record count of 3, error fixed"};
  EXPECT_EQ(repaired.Lines, expected);
  EXPECT_TRUE(Run(true).Result);
  TDataCursor* c = Open();
  EXPECT_EQ(c->GetTableRecordCount(), 1);
  // The surviving "a" has ID 1, so the first record was kept and not one of the patched ones.
  EXPECT_EQ(IdOf(*c, Seek(*c, "a").data()), 1);
  c->CloseCursor(true);
}

CURSOR_LOCAL_TEST(CursorRepairTest, SteppedProgressNamesEachStage) {
  const TRunLog log = Run(true);
  // A stage counts as reached only when it reported 100 percent; having merely started is not
  // enough.
  auto reached = [&](const String& text) {
    return std::find(log.Steps.begin(), log.Steps.end(), std::pair<String, Word>(text, 100)) != log.Steps.end();
  };
  EXPECT_EQ(log.Steps.front(), (std::pair<String, Word>("Verifying headers", 0)));
  EXPECT_TRUE(reached("Verifying headers"));
  EXPECT_TRUE(reached("Verifying record, index, and BLOB data"));
  EXPECT_TRUE(reached("Verifying index data"));
}

// Descriptors broken on disk keep a table from opening, but not from its verification and
// repair: the header findings, then records read through the repaired layout.
TEST_P(CursorRepairTest, BrokenFieldDescriptorsAreReportedThenFixed) {
  const String duplicate = "Invalid field name (duplicate) for field ";
  struct TCase {
    const char* Name;
    Integer Position;
    std::function<void(TFieldDesc&)> Break;
    std::vector<String> VerifyLines;
    std::vector<String> RepairLines;
    String RepairedName;
  };
  // Names clash regardless of case. Verification therefore reports both "Name" and "NAME", while
  // the repair logs one line: renaming field 4 to "_4Name" already removes the clash with field 6.
  const std::vector<TCase> cases = {
      {"Name and NAME", 6, [](TFieldDesc& f) { f.FieldName = "NAME"; },
       {duplicate + "Name in table header", duplicate + "NAME in table header"},
       {Fixed(duplicate + "Name in table header")},
       "_4Name"},
      {"blank name", 6, [](TFieldDesc& f) { f.FieldName.clear(); },
       {"Invalid field name (blank) for field # 6 in table header"},
       {Fixed("Invalid field name (blank) for field # 6 in table header")},
       "Repaired_Fld6"},
      {"offset past the record", 6, [](TFieldDesc& f) { f.Offset = 2000; },
       {"Invalid field offset for field Note in table header"},
       {Fixed("Invalid field offset for field Note in table header")},
       "Note"},
  };
  for (const TCase& broken : cases) {
    SCOPED_TRACE(broken.Name);
    Cursor("items")->CreateTable(ItemsDefinition(), nullptr, {}, {}, true);
    Populate();
    // Patched in the file itself, after `Populate` has closed its cursor. The open that follows
    // must fail, which shows that the damage is real.
    PatchFieldDescriptor(Folder / "items.dat", broken.Position, broken.Break);
    EXPECT_EQ(OpenError(), ZDB_HEADERCORRUPT);

    const std::vector<std::vector<Byte>> before = AllFiles();
    const TRunLog verified = Run(true);
    EXPECT_FALSE(verified.Result);
    EXPECT_EQ(verified.Lines, broken.VerifyLines);
    EXPECT_TRUE(AllFiles() == before) << "verification changed the files";

    const TRunLog repaired = Run(false);
    EXPECT_FALSE(repaired.Result);
    EXPECT_EQ(repaired.Lines, broken.RepairLines);
    const TRunLog again = Run(true);
    EXPECT_TRUE(again.Result);
    EXPECT_TRUE(again.Lines.empty()) << (again.Lines.empty() ? "" : again.Lines.front());

    std::unique_ptr<TDataCursor> c(Open());
    // In the duplicate case field 6 was damaged but field 4 is the one renamed. The `std::string`
    // makes this a comparison of text and not of pointers.
    const Integer renamed = broken.Name == std::string("Name and NAME") ? 4 : broken.Position;
    EXPECT_EQ(c->GetFieldDescByIndex(renamed)->FieldName, broken.RepairedName);
    EXPECT_EQ(c->GetTableRecordCount(), 3);
    const std::vector<Byte> b = Seek(*c, "b");
    EXPECT_EQ(IdOf(*c, b.data()), 2);
    // Reading "bob" from field 4 shows that the repaired layout still finds the old data, even
    // where that field was given a new name.
    EXPECT_EQ(GetStringField(*c->GetFieldDescByIndex(4), b.data()), "bob");
    c->CloseCursor(true);
  }
}

// A type the repair cannot know: reported in both modes, no record is read through a layout
// that gives the field no bytes, and the records stay where they are.
TEST_P(CursorRepairTest, UnknownFieldTypeCannotBeFixed) {
  PatchFieldDescriptor(Folder / "items.dat", 6, [](TFieldDesc& f) { f.DataType = 0; });
  const String unknown = "Invalid field data type (Unknown) for field Note in table header";
  // Returns the data file from the first record of a six-field table onwards. The header in front
  // is left out, since the repair may write to it.
  auto records = [this] {
    const std::vector<Byte> bytes = FileBytes(".dat");
    return std::vector<Byte>(bytes.begin() + DataFileFirstRecordOffset(6), bytes.end());
  };
  const std::vector<Byte> before = records();
  const TRunLog verified = Run(true);
  EXPECT_FALSE(verified.Result);
  EXPECT_EQ(verified.Lines, std::vector<String>{unknown});
  const TRunLog repaired = Run(false);
  EXPECT_FALSE(repaired.Result);
  // The finding is the same as in verification, with a different ending. The type cannot be worked
  // out, so the table still refuses to open at the end of the test.
  EXPECT_EQ(repaired.Lines, std::vector<String>{unknown + ", error cannot be fixed"});
  EXPECT_TRUE(records() == before) << "the repair moved or cut records";
  EXPECT_EQ(OpenError(), ZDB_HEADERCORRUPT);
}

TEST_P(CursorRepairTest, VerificationNeedsExclusiveAndRepairWritable) {
  // A cursor without exclusive access is refused even for verification, which writes nothing.
  TDataCursor* shared = Cursor("items", false);
  EXPECT_THROW(shared->RepairTable({.VerifyOnly = true}), EZDBEngineError);
  TDataCursor* readOnly = Cursor("items");
  // Read-only access is enough for verification but not for repair, so the same cursor fails the
  // first call and passes the second.
  ChangeOpenOptions(*readOnly, [&](TCursorOpenOptions& o) { o.ReadOnly = true; });
  EXPECT_THROW(readOnly->RepairTable({}), EZDBEngineError);
  EXPECT_TRUE(readOnly->RepairTable({.VerifyOnly = true}));
}

}  // namespace

CURSOR_TEST_MODES(CursorRepairTest);
