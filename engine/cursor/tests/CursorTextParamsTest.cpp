// A cursor's text-index parameters: defaults of a new table, changes kept on
// disk, and one read of the pages per open.
#include <gtest/gtest.h>

#include "engine/core/text/DefaultStopWords.h"
#include "engine/core/text/TextWords.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

class CursorTextParamsTest : public TableDefinitionFixture {};

std::vector<String> Words(const TStrings& list) {
  std::vector<String> words;
  for (Integer i = 0; i < list.GetCount(); ++i) words.push_back(list.Get(i));
  return words;
}

TEST_F(CursorTextParamsTest, NewTableWritesTheDefaultsAtClose) {
  ASSERT_EQ(CreateCode("plain", PlainDefinition()), 0);
  const std::vector<Byte> idx = ReadWholeFile(Folder / "plain.idx");
  EXPECT_NE(LoadI32(&idx[162 + 4 * 31]), 0);

  TLocaleStringList defaults;
  TTextCharSet spaces, includes;
  GetTextIndexDefaults(&defaults, spaces, includes);
  ASSERT_EQ(defaults.GetCount(), 22);
  TDataCursor* c = Cursor("plain", false);
  c->OpenCursor();
  EXPECT_EQ(Words(c->GetStopWords()), Words(defaults));
  TTextCharSet read;
  c->GetSpaceChars(read);
  EXPECT_EQ(read, spaces);
  c->GetIncludeChars(read);
  EXPECT_EQ(read, includes);
}

TEST_F(CursorTextParamsTest, ChangedParametersSurviveCloseAndReopen) {
  TStringList given;
  given.Add("only");
  TTextCharSet spaces;
  spaces.Include('#');
  TTextCharSet includes;
  includes.Include('-');
  ASSERT_EQ(CreateCode("custom", PlainDefinition(), false, &given), 0);

  TDataCursor* c = Cursor("custom");
  c->OpenCursor();
  EXPECT_EQ(Words(c->GetStopWords()), std::vector<String>{"only"});
  TStringList words;
  for (Integer i = 0; i < 300; ++i) words.Add("word" + IntToStr(i));  // more than one page holds
  c->SetTextIndexParams(&words, spaces, includes);
  c->CloseCursor(true);

  c->OpenCursor();
  const TLocaleStringList& read = c->GetStopWords();
  ASSERT_EQ(read.GetCount(), 300);
  for (Integer i = 0; i < 300; ++i) EXPECT_NE(read.IndexOf("word" + IntToStr(i)), -1);
  TTextCharSet readSet;
  c->GetSpaceChars(readSet);
  EXPECT_EQ(readSet, spaces);
  c->GetIncludeChars(readSet);
  EXPECT_EQ(readSet, includes);
}

TEST_F(CursorTextParamsTest, OneCursorReadsThePagesOnce) {
  ASSERT_EQ(CreateCode("shared", PlainDefinition()), 0);
  TDataCursor* reader = Cursor("shared", false);
  reader->OpenCursor();
  const std::vector<String> first = Words(reader->GetStopWords());

  // Another cursor of the same table writes new parameters to the pages.
  TDataCursor* writer = Cursor("shared", false);
  writer->OpenCursor();
  TStringList replaced;
  replaced.Add("new");
  writer->SetTextIndexParams(&replaced, {}, {});
  writer->CloseCursor(true);

  EXPECT_EQ(Words(reader->GetStopWords()), first);
  TDataCursor* fresh = Cursor("shared", false);
  fresh->OpenCursor();
  EXPECT_EQ(Words(fresh->GetStopWords()), std::vector<String>{"new"});
  // Reopening is a new table for the cursor: it reads again.
  reader->CloseCursor(true);
  reader->OpenCursor();
  EXPECT_EQ(Words(reader->GetStopWords()), std::vector<String>{"new"});
}

// One list of the defaults per locale serves every table: creating, reading, emptying and copying
// a table with them fills none; a table with words of its own fills its own.
TEST_F(CursorTextParamsTest, TheDefaultStopWordsAreSharedNotRebuilt) {
  ASSERT_EQ(CreateCode("first", PlainDefinition()), 0);  // the locale's list, unless already built
  const UInt64 before = StopWordListsFilled();
  ASSERT_EQ(CreateCode("second", PlainDefinition()), 0);
  TDataCursor* c = Cursor("second");
  c->OpenCursor();
  const TLocaleStringList& words = c->GetStopWords();
  EXPECT_EQ(&words, &DefaultStopWords(c->GetTable()->GetLocaleId()));
  c->EmptyTable();
  ASSERT_EQ(CreateCode("copy", PlainDefinition(), false, &words), 0);
  c->CloseCursor(true);
  c->OpenCursor();
  EXPECT_EQ(&c->GetStopWords(), &words);
  EXPECT_EQ(StopWordListsFilled(), before);

  TStringList given;
  given.Add("only");
  ASSERT_EQ(CreateCode("custom", PlainDefinition(), false, &given), 0);
  EXPECT_EQ(StopWordListsFilled(), before + 1);
}

}  // namespace
