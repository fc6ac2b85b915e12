// The text index kept by the record edits, and the word searches over it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/cursor/Filter.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"
#include "engine/core/storage/DataFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Unthrowable.h"
#include "platform/rtl/RtlHooks.h"

namespace {

// Edits records of one table with a title string and a memo, and checks that its text index
// follows each insert, change and delete. The index is looked at in three ways: by counting the
// keys of a word, by running text filters with and without the index, and by verifying or
// repairing the table. The tests share one open cursor, which has to be closed before another
// cursor can take the table exclusively for a repair or restructure. The constants are the field
// numbers of the two indexed fields.
constexpr SmallInt kTitle = 2;
constexpr SmallInt kNotes = 3;

class TextIndexTest : public TableDefinitionFixture {
 protected:
  // The table is created through an exclusive cursor and then opened shared through C. No stop
  // words or character sets are given, yet the tests count on words being split at spaces and on
  // "the" being a stop word.
  TextIndexTest() {
    Cursor("docs")->CreateTable(Definition(), nullptr, {}, {}, false);
    C = Cursor("docs", false);
    C->OpenCursor();
  }

  static TTableCreateParams Definition() {
    TTableCreateParams p;
    p.Fields = {MakeField(1, "Id", FIELD_TYPE_INTEGER), MakeField(2, "Title", FIELD_TYPE_STRING, 40),
                MakeField(3, "Notes", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO)};
    // The list needs an entry for every slot, since the text index has a fixed slot of its own
    // behind the others. It is not a secondary index, so SecondaryCount stays 0.
    p.Indexes.assign(size_t(IndexSlotCount), TIndexDesc{});
    p.Indexes[0] = DefaultPrimaryIndexDesc();
    p.Indexes[size_t(TextIndexSlot)].FieldNumbers[0] = kTitle;
    p.Indexes[size_t(TextIndexSlot)].FieldNumbers[1] = kNotes;
    p.SecondaryCount = 0;
    p.IndexPageSize = 4096;
    p.BlobBlockSize = 512;
    return p;
  }

  // Verification or repair of "docs" with C closed; the lines between start and end.
  std::vector<String> Check(bool verifyOnly, bool& result) {
    std::vector<String> lines;
    // The cursor for the repair is exclusive, so C has to let go of the table first. It is opened
    // again before returning, and callers must set its position anew.
    C->CloseCursor(true);
    TDataCursor* c = Cursor("docs");
    c->SetLogEvent(nullptr, [&](TObject*, const String& line) { lines.push_back(line); });
    result = c->RepairTable({.VerifyOnly = verifyOnly});
    C->OpenCursor();
    // Drops the first and last log lines, so a table with nothing wrong gives an empty list. This
    // counts on the run logging at least those two.
    return std::vector<String>(lines.begin() + 1, lines.end() - 1);
  }

  // An empty title or memo is left unset in the record. Returns the physical record number, which
  // is not the Id passed in.
  Integer Add(Integer id, const String& title, const std::string& notes) {
    std::vector<Byte> r(C->GetRecordSize(), 0);
    C->ClearRecord(r.data());
    PutIntegerField(*C->GetFieldDescByIndex(1), r.data(), id);
    if (!title.empty()) PutStringField(*C->GetFieldDescByIndex(kTitle), r.data(), title, 0);
    if (!notes.empty()) {
      // The memo is put into the record buffer before the append, so the append finds its words
      // and can index them.
      Integer size = 0;
      C->OpenBlob(kNotes, r.data(), false, size, false, false, BLOB_OPEN_READWRITE);
      C->PutBlob(kNotes, r.data(), false, Integer(notes.size()), notes.data(), 0);
    }
    C->AppendRecord(r.data(), {.Reposition = true});
    // The append leaves the number of the new record in the buffer's link field.
    const Integer n = ::GetRecordLink(r.data());
    // The blob was opened on this local buffer, so it is released before the buffer goes away.
    if (!notes.empty()) C->FreeBlob(kNotes, r.data(), false, false);
    return n;
  }

  void SetNotes(Integer n, const std::string& notes) {
    C->SetCurrentRecord(n);
    std::vector<Byte> r(C->GetRecordSize(), 0);
    ASSERT_EQ(C->GetCurrentRecord(r.data(), false), 0);
    ASSERT_EQ(C->GetCurrentRecord(r.data(), true), 0);
    Integer size = 0;
    C->OpenBlob(kNotes, r.data(), false, size, true, false, BLOB_OPEN_READWRITE);
    // Cuts the old text to nothing first; a shorter new text would otherwise keep the end of the
    // old one.
    C->TruncateBlob(kNotes, r.data(), false, 0);
    C->PutBlob(kNotes, r.data(), false, Integer(notes.size()), notes.data(), 0);
    C->ModifyRecord(r.data(), true, false, true);
  }

  // Keys of the word (or prefix with "*") in the text index.
  Integer Keys(SmallInt field, const String& word) {
    // For a single word or prefix the estimate is used as the exact number of keys, so a word
    // found in two records gives 2.
    return C->EstimateTextSearch(field, "", Integer(word.size()), word.c_str());
  }

  // The record ID is a different number from the physical one, and the word check needs both. The
  // buffer must be handed back after reading.
  Integer RecordIdOf(Integer n) {
    TBuffer* b = nullptr;
    EXPECT_TRUE(C->ReadRecord(n, BufferDirectionNone, false, b, false));
    const Integer id = ::GetRecordID(b->GetDataPtr());
    C->ReleaseRecord(b);
    return id;
  }

  // Returns the values of the Id field, not record numbers. With byRecord the filter is tested on
  // each record without index help, so the two ways can be compared.
  std::set<Integer> Filtered(const String& text, bool byRecord = false) {
    C->NoFilterIndexes = byRecord;
    TFilter* f = C->AddFilter(nullptr, text, {.Estimate = true});
    C->ActivateFilter(f);
    std::set<Integer> ids;
    std::vector<Byte> r(C->GetRecordSize(), 0);
    C->SetToBegin();
    while (C->GetNextRecord(r.data()) == 0) ids.insert(GetIntegerField(*C->GetFieldDescByIndex(1), r.data()));
    C->DropFilter(f);
    // C serves the whole test, so the switch is put back for later filters.
    C->NoFilterIndexes = false;
    return ids;
  }

  TDataCursor* C = nullptr;
};

// The text filter runs while the edit holds its record lock: it takes the lock away behind the
// table's back, so the edit's own unlock fails after the record is written.
TEST_F(TextIndexTest, AnUnlockThatFailsAfterAnEditIsReportedNotLost) {
  TDataEngine* engine = Dir->GetSession()->GetEngine();
  std::vector<String> reported;
  TRtlHookScope hook(&TRtlHooks::Unthrowable, [&](const String& text) { reported.push_back(text); });
  // The filter refers to objects of this test, so it must come off the engine even when an ASSERT
  // returns early.
  TScopeExit unhook([engine] { engine->SetOnTextIndexFilter(nullptr); });
  engine->SetOnTextIndexFilter([&](const String&, const String&, String&) {
    // Record 1 is locked at one byte, DataFileLockTop - 1. The new record is the first in the
    // table and so gets number 1.
    C->GetTable()->GetDataFile()->TryLockRegion(false, engine->GetLimits().DataFileLockTop - 1, 1);
  });
  // The append still returns its number: the record is already written when the unlock fails, so
  // the failure goes to the hook and is not thrown.
  EXPECT_EQ(Add(1, "alpha", ""), 1);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].rfind("Internal error unlocking a record after an edit [", 0), 0u) << reported[0];
  EXPECT_NE(reported[0].find("Cannot unlock"), String::npos) << reported[0];
}

TEST_F(TextIndexTest, ChangingAMemoMovesOnlyTheChangedWords) {
  const Integer n = Add(1, "", "red green");
  EXPECT_EQ(Keys(kNotes, "red"), 1);
  EXPECT_EQ(Keys(kNotes, "green"), 1);
  SetNotes(n, "green blue");
  // "red" is only in the old text and loses its key, "blue" is only in the new one and gains one,
  // and "green" is in both and must still have exactly one.
  EXPECT_EQ(Keys(kNotes, "red"), 0);
  EXPECT_EQ(Keys(kNotes, "blue"), 1);
  EXPECT_EQ(Keys(kNotes, "green"), 1);
  const std::string kept = "green";
  // Compares the index with a text given by hand; the next check takes the text from the cursor's
  // current record.
  EXPECT_TRUE(C->CheckTextWords(kNotes, "Notes", n, RecordIdOf(n), Integer(kept.size()), kept.c_str()));
  EXPECT_TRUE(C->TextIndexCheckRecord(C->GetRecordBuffer(0)->GetDataPtr()));
}

TEST_F(TextIndexTest, StringFieldsAndDeletesKeepTheIndexCurrent) {
  const Integer n = Add(1, "Quick brown fox", "slow");
  Add(2, "brown bear", "");
  EXPECT_EQ(Keys(kTitle, "brown"), 2);
  EXPECT_EQ(Keys(kNotes, "brown"), 0);  // the field is part of the key
  C->SetCurrentRecord(n);
  std::vector<Byte> r(C->GetRecordSize(), 0);
  ASSERT_EQ(C->GetCurrentRecord(r.data(), false), 0);
  PutStringField(*C->GetFieldDescByIndex(kTitle), r.data(), "Quick red fox", 0);
  // Only the first record changes, so "brown" drops from 2 keys to 1, the one belonging to the
  // bear.
  C->ModifyRecord(r.data(), true, false, true);
  EXPECT_EQ(Keys(kTitle, "brown"), 1);
  EXPECT_EQ(Keys(kTitle, "red"), 1);
  // Reads the record again, since the delete has to work on its present contents.
  ASSERT_EQ(C->GetCurrentRecord(r.data(), false), 0);
  C->DeleteRecord(r.data(), true);
  // The title has "Quick"; the lower-case search shows that words are matched without regard to
  // case.
  EXPECT_EQ(Keys(kTitle, "quick"), 0);
  EXPECT_EQ(Keys(kNotes, "slow"), 0);
  EXPECT_EQ(Keys(kTitle, "bear"), 1);
}

TEST_F(TextIndexTest, StopWordsGetNoKeyAndLongWordsAreCut) {
  Add(1, "the cat", "");
  EXPECT_EQ(Keys(kTitle, "the*"), 0);
  EXPECT_EQ(Keys(kTitle, "cat"), 1);
  TLocaleStringList words;
  const std::string text = "x " + std::string(70, 'w');
  C->SplitTextWords("docs", "Notes", false, false, words, Integer(text.size()), text.c_str());
  ASSERT_EQ(words.GetCount(), 2);
  // The list is sorted, so the word of 70 'w' comes before "x" and stands at index 0, cut to 61
  // characters.
  EXPECT_EQ(words[0].size(), 61u);
}

TEST_F(TextIndexTest, TextOccursCountsPrefixMatches) {
  const std::string notes = "green grey green red";
  // Repeats count: "green", "grey" and "green" make 3, and "red" does not match the prefix.
  EXPECT_EQ(C->TextOccurs(kNotes, "Notes", Integer(notes.size()), reinterpret_cast<const Byte*>(notes.c_str()),
                          "gre*"),
            3);
  // "green" occurs twice and "the" adds nothing, so the sum is 2.
  EXPECT_EQ(C->TextOccurs(kNotes, "Notes", Integer(notes.size()), reinterpret_cast<const Byte*>(notes.c_str()),
                          "green the"),
            2);
  Add(1, "", notes);
  Add(2, "", "grey");
  // Record 2 has one match, "grey", so only record 1 reaches 3.
  EXPECT_EQ(Filtered("TEXTOCCURS('gre*' IN Notes) = 3"), (std::set<Integer>{1}));
}

TEST_F(TextIndexTest, TextSearchNeedsEveryWordAndIgnoresStopWords) {
  Add(1, "", "red green");
  Add(2, "", "red blue");
  Add(3, "", "green");
  Add(4, "Green red", "");
  // Each search must give the same records through the index and record by record. Record 2 lacks
  // "green", record 3 lacks "red", and record 4 has both words but in Title, so only record 1
  // satisfies the two-word search in Notes.
  for (bool byRecord : {false, true}) {
    EXPECT_EQ(Filtered("TEXTSEARCH('red green' IN Notes)", byRecord), (std::set<Integer>{1})) << byRecord;
    EXPECT_EQ(Filtered("TEXTSEARCH('the red green' IN Notes)", byRecord), (std::set<Integer>{1})) << byRecord;
    EXPECT_EQ(Filtered("TEXTSEARCH('gr*' IN Notes)", byRecord), (std::set<Integer>{1, 3})) << byRecord;
    EXPECT_EQ(Filtered("TEXTSEARCH('RED' IN Title)", byRecord), (std::set<Integer>{4})) << byRecord;
    EXPECT_EQ(Filtered("TEXTSEARCH('red' IN Notes) AND NOT TEXTSEARCH('blue' IN Notes)", byRecord),
              (std::set<Integer>{1}))
        << byRecord;
  }
  TFilter* f = C->AddFilter(nullptr, "TEXTSEARCH('red' IN Notes)", {.Estimate = true});
  EXPECT_EQ(f->OptimizationLevel, 2);
}

TEST_F(TextIndexTest, RepairChecksTheWordsAndRebuildsThem) {
  const Integer n = Add(1, "red fox", "quick brown");
  Add(2, "blue whale", "");
  bool result = false;
  EXPECT_EQ(Check(true, result), std::vector<String>{});
  EXPECT_TRUE(result);

  // The first record's words go missing from the text index alone.
  std::vector<Byte> r(C->GetRecordSize(), 0);
  // The record is read while C is open, because its contents and number are needed to find the
  // keys to remove after C has closed.
  C->SetCurrentRecord(n);
  ASSERT_EQ(C->GetCurrentRecord(r.data(), false), 0);
  ::SetRecordLink(r.data(), n);
  C->CloseCursor(true);
  TDataCursor* exclusive = Cursor("docs");
  exclusive->OpenCursor();
  exclusive->TextIndexDeleteRecord(r.data());
  exclusive->CloseCursor(true);
  C->OpenCursor();
  // Makes sure the damage took effect before the repair is tried.
  ASSERT_EQ(Keys(kTitle, "fox"), 0);
  // Verifying alone may report the fault but must leave the index file the same, byte for byte.
  const std::vector<Byte> before = ReadWholeFile(Folder / "docs.idx");

  EXPECT_EQ(Check(true, result), std::vector<String>{"Indexes do not match record data and are invalid"});
  EXPECT_FALSE(result);
  EXPECT_EQ(ReadWholeFile(Folder / "docs.idx"), before);
  EXPECT_EQ(Check(false, result), (std::vector<String>{"Indexes do not match record data and are invalid, "
                                                       "starting to fix indexes",
                                                       "Invalid indexes fixed"}));
  // Looks for words of both records and both fields, so a repair that put back only the lost keys
  // and harmed the others would show.
  EXPECT_EQ(Keys(kTitle, "fox"), 1);
  EXPECT_EQ(Keys(kNotes, "brown"), 1);
  EXPECT_EQ(Keys(kTitle, "whale"), 1);
  EXPECT_EQ(Check(true, result), std::vector<String>{});
  EXPECT_TRUE(result);
}

TEST_F(TextIndexTest, RestructuringWithNewStopWordsRebuildsTheWords) {
  Add(1, "red fox", "quick brown");
  Add(2, "red whale", "");
  C->CloseCursor(true);
  TStringList stopWords;
  stopWords.Add("red");
  TDataCursor* c = Cursor("docs");
  // The definition is unchanged; what differs is the stop word list, which must be enough to have
  // the words indexed afresh.
  c->AlterTable(Definition(), false, false, true, &stopWords, {}, {}, -1);
  C->OpenCursor();
  EXPECT_EQ(Keys(kTitle, "red"), 0);
  EXPECT_EQ(Keys(kTitle, "fox"), 1);
  EXPECT_EQ(Keys(kNotes, "quick"), 1);
  bool result = false;
  // Verification has to use the new stop words as well, or it would report the missing keys for
  // "red" as an error.
  EXPECT_EQ(Check(true, result), std::vector<String>{});
  EXPECT_TRUE(result);
}

}  // namespace
